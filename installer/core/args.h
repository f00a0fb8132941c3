// The installer's flag rules. args[0] is the program path and is never matched.
#pragma once

#include <string>
#include <vector>

namespace kv {

using Args = std::vector<std::string>;

// Presence flag: any argument after the program path equals the flag, ignoring case.
bool hasArg(const Args& args, const std::string& flag);
// Valued flag: the trimmed argument after the first match among positions 1..n-2 (case
// ignored), whatever it is; the empty text when there is none.
std::string argValue(const Args& args, const std::string& flag);
// Role flag: the argument at position 1 when it is exactly one of the five role flags.
std::string roleFlag(const Args& args);
// The role flag that the executable's own file name selects, or the empty text (also when
// the path is empty, i.e. unknown). Either separator is accepted.
std::string roleFromExecutableName(const std::string& executablePath);

}  // namespace kv
