// SHA-256 of a file that may be absent.
#pragma once

#include <filesystem>

#include "core/error.h"
#include "core/sha256.h"

namespace kv {

struct FileHash {
    Digest digest{};       // 32 zero bytes unless present
    bool present = false;  // false for an absent file, which is no error
    Error error;
};

FileHash fileHash(const std::filesystem::path& path);

}  // namespace kv
