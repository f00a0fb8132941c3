/*
 * Converts paths to and from UTF-8 text, which is the encoding of the installer's strings.
 */
#include "core/platform.h"

namespace kv {

std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::u8path(text);
}

std::string pathToUtf8(const std::filesystem::path& path) {
    return path.u8string();
}

}  // namespace kv
