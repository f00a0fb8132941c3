#include "core/launch_deferred.h"

namespace kv {

// Process-wide on purpose: the chooser's worker and the direct mode share it with the role modules.
std::atomic<bool> launchDeferred{false};

}  // namespace kv
