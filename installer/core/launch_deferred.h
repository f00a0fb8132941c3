// While raised, installCustomer, installStaff and installAutoConnect do not start the installed
// program: their caller starts it afterwards with resumeInstalledRole.
#pragma once

#include <atomic>

namespace kv {

extern std::atomic<bool> launchDeferred;

// Raises launchDeferred for its lifetime.
class LaunchDeferredScope {
  public:
    LaunchDeferredScope() { launchDeferred.store(true); }
    ~LaunchDeferredScope() { launchDeferred.store(false); }
    LaunchDeferredScope(const LaunchDeferredScope&) = delete;
    LaunchDeferredScope& operator=(const LaunchDeferredScope&) = delete;
};

}  // namespace kv
