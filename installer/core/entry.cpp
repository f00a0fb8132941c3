/*
 * Chooses one mode per run. The portal, update-check and upgrade flags come first and may appear
 * anywhere on the command line. Next, a role flag at position 1, or one implied by the
 * executable's name, starts direct mode. Otherwise an update check may hand over to a newer
 * installer before the chooser window opens.
 */
#include "core/entry.h"

#include "core/args.h"
#include "core/bound_operations.h"
#include "core/modes.h"

namespace kv {

int runInstaller(const std::vector<std::string>& args, Platform& platform, Operations& ops) {
    // The first step that applies decides; no later step runs.
    if (hasArg(args, "--open-customer-portal"))
        return portalMode(platform, ops);
    if (hasArg(args, "--check-update"))
        return updateCheckMode(args, platform, ops);
    if (hasArg(args, "--upgrade-installed"))
        return upgradeMode(args, platform, ops);

    std::string flag = roleFlag(args);
    if (flag.empty()) {
        // When the executable path is unknown, the name fallback is simply skipped.
        PathResult self = platform.environment.executablePath();
        if (!failed(self.error))
            flag = roleFromExecutableName(pathToUtf8(self.path));
    }
    if (!flag.empty()) {
        runDirect(flag, platform, ops);
        return kExitOk;
    }

    // A failed check is ignored here, and the chooser still opens.
    UpdateCheck check = ops.checkAndLaunchUpdate("unified", "");
    if (!failed(check.error) && check.result == kExitHandedOver)
        return kExitOk;
    platform.ui.runChooser(ops);
    return kExitOk;
}

int runInstaller(const std::vector<std::string>& args, Platform& platform) {
    BoundOperations ops(platform, args);
    return runInstaller(args, platform, ops);
}

}  // namespace kv
