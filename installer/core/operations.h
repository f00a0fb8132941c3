// The operations that the role, update and launch modules supply to the entry and the chooser.
// Each returns an error value (empty = success).
#pragma once

#include <string>

#include "core/error.h"

namespace kv {

// Result of an update check: 0 when nothing was started, 10 when a newer installer was started
// and the caller is to exit.
struct UpdateCheck {
    int result = 0;
    Error error;
};

struct Operations {
    virtual ~Operations() = default;
    virtual Error installCustomer() = 0;
    virtual Error installStaff() = 0;
    virtual Error installAutoConnect() = 0;
    virtual UpdateCheck checkAndLaunchUpdate(const std::string& role, const std::string& code) = 0;
    virtual Error upgradeInstalledPrograms(const std::string& role, const std::string& code) = 0;
    virtual Error resumeInstalledRole(const std::string& role, const std::string& code) = 0;
    virtual Error launchStaffApp() = 0;
    virtual Error launchCustomerPortal() = 0;
};

// The error of an operation that this build does not contain.
Error notInBuild(const std::string& operation);

}  // namespace kv
