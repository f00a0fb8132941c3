// Environment, folders and clock of the running Windows process.
#pragma once

#include "core/platform.h"

namespace kv::win {

// Queries the running process and system on each call and keeps no state of its own.
class WinEnvironment final : public Environment {
  public:
    std::string variable(const std::string& name) override;
    std::filesystem::path systemDirectory() override;
    std::filesystem::path tempDirectory() override;
    PathResult homeDirectory() override;
    PathResult executablePath() override;
    std::uint32_t processId() override;
    PathResult specialFolder(SpecialFolder folder) override;
};

// Local wall time comes from GetLocalTime; steadyNow and sleepFor use the standard steady clock
// and block the calling thread.
class WinClock final : public Clock {
  public:
    LocalTime localNow() override;
    std::chrono::steady_clock::time_point steadyNow() override;
    void sleepFor(std::chrono::milliseconds duration) override;
};

}  // namespace kv::win
