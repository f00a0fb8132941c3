// Windows command lines: each argument reaches the child as one argv element under the
// standard parsing rules (CommandLineToArgvW and the C runtime).
#pragma once

#include <string>
#include <vector>

namespace kv {

// One argument, quoted when needed; an empty argument becomes "".
std::string quoteArgument(const std::string& arg);
// The program followed by its quoted arguments, separated by single spaces.
std::string buildCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace kv
