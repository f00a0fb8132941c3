// The installer's modes; each returns the process exit code.
#pragma once

#include <string>

#include "core/args.h"
#include "core/operations.h"
#include "core/platform.h"

namespace kv {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 2;
constexpr int kExitHandedOver = 10;

// Opens the customer portal page under the "customer-portal-launch" lock.
int portalMode(Platform& platform, Operations& ops);
// Runs the update check with --resume-role / --resume-code; 0, 2 or 10.
int updateCheckMode(const Args& args, Platform& platform, Operations& ops);
// Upgrades the installed programs, then starts the caller's program again; 0 or 2.
int upgradeMode(const Args& args, Platform& platform, Operations& ops);
// Direct mode for one role flag ("--customer", "--staff", "--autoconnect", "--pos",
// "--launch-staff"); reports failures itself.
void runDirect(const std::string& flag, Platform& platform, Operations& ops);

}  // namespace kv
