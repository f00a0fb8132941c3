/*
 * Hashes a file with SHA-256 in 64 KiB chunks. A missing file is reported apart from errors, so
 * callers can treat absence as a normal state.
 */
#include "core/file_hash.h"

#include <vector>

#include "core/file_io.h"

namespace kv {

FileHash fileHash(const std::filesystem::path& path) {
    File file;
    bool notFound = false;
    Error err = file.open(path, File::Mode::Read, &notFound);
    // An absent file gives the default FileHash: present is false and there is no error.
    if (notFound)
        return {};
    if (failed(err))
        return {{}, false, err};

    Sha256 sha;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        size_t got = 0;
        err = file.read(buffer.data(), buffer.size(), got);
        if (failed(err))
            return {{}, false, err};
        if (got == 0)
            break;
        sha.update(buffer.data(), got);
    }
    return {sha.finish(), true, ""};
}

}  // namespace kv
