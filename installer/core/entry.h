// The installer's entry: picks one mode from the command line or the executable's own name,
// runs it and returns the process exit code (0, 2 or 10).
#pragma once

#include <string>
#include <vector>

#include "core/operations.h"
#include "core/platform.h"

namespace kv {

// args[0] is the program path and is never matched; every element is UTF-8.
int runInstaller(const std::vector<std::string>& args, Platform& platform, Operations& ops);

// The same with the operations this build binds (BoundOperations).
int runInstaller(const std::vector<std::string>& args, Platform& platform);

}  // namespace kv
