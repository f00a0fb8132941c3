// Text helpers over UTF-8.
#pragma once

#include <string>

namespace kv {

// Removes Unicode white space at both ends.
std::string trimSpace(const std::string& text);
// Equal under simple Unicode case folding.
bool equalFold(const std::string& a, const std::string& b);
// Unicode lower case, character by character; bytes that are not UTF-8 are kept.
std::string toLower(const std::string& text);
// A tool's combined output as error messages quote it: trimmed, at most the last 1200 bytes.
std::string trimCompilerOutput(const std::string& output);

}  // namespace kv
