// The operations this build binds to the entry. Each later module replaces its one line in
// bound_operations.cpp.
#pragma once

#include <string>
#include <vector>

#include "core/operations.h"
#include "core/platform.h"

namespace kv {

class BoundOperations final : public Operations {
  public:
    BoundOperations(Platform& platform, std::vector<std::string> args)
        : m_platform(platform), m_args(std::move(args)) {}

    Error installCustomer() override;
    Error installStaff() override;
    Error installAutoConnect() override;
    UpdateCheck checkAndLaunchUpdate(const std::string& role, const std::string& code) override;
    Error upgradeInstalledPrograms(const std::string& role, const std::string& code) override;
    Error resumeInstalledRole(const std::string& role, const std::string& code) override;
    Error launchStaffApp() override;
    Error launchCustomerPortal() override;

  private:
    Platform& m_platform;
    std::vector<std::string> m_args;
};

}  // namespace kv
