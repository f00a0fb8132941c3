// Starting programs on Windows: hidden and awaited with captured output, or visible.
#pragma once

#include "core/platform.h"

namespace kv::win {

class WinProcesses final : public Processes {
  public:
    RunResult runHidden(const std::filesystem::path& program,
                        const std::vector<std::string>& args) override;
    Error startVisible(const std::filesystem::path& program,
                       const std::vector<std::string>& args) override;
};

}  // namespace kv::win
