/*
 * Replaces an installed file in stages. The source is streamed into "<target>.new", the existing
 * target is renamed to "<target>.previous", and then the new copy is renamed onto the target. A
 * failure before the last rename leaves the target as it was and removes the partial copy.
 */
#include "core/copy_replace.h"

#include <system_error>
#include <vector>

#include "core/file_io.h"
#include "core/install_root.h"

namespace kv {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

// Reads until a zero-byte read marks the end of the file. The first read or write error is
// returned unchanged.
Error streamCopy(File& from, File& to) {
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        size_t got = 0;
        Error err = from.read(buffer.data(), buffer.size(), got);
        if (failed(err))
            return err;
        if (got == 0)
            return "";
        err = to.write(buffer.data(), got);
        if (failed(err))
            return err;
    }
}

}  // namespace

Error copyReplace(const std::filesystem::path& source, const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return systemError("mkdir", target.parent_path(), ec);
    }

    File in;
    Error err = in.open(source, File::Mode::Read);
    if (failed(err))
        return err;

    // Writing to a sibling name keeps the target whole while the copy is incomplete; for example,
    // "a.exe" is written as "a.exe.new".
    const fs::path fresh = withSuffix(target, layout::kNewSuffix);
    File out;
    err = out.open(fresh, File::Mode::WriteTruncate);
    if (failed(err))
        return err;

    err = streamCopy(in, out);
    if (failed(err)) {
        // The stream error is the one reported, so the result of this close is discarded.
        out.close();
        fs::remove(fresh, ec);
        return err;
    }
    err = out.close();
    if (failed(err)) {
        fs::remove(fresh, ec);
        return err;
    }

    const fs::path previous = withSuffix(target, layout::kPreviousSuffix);
    bool movedAside = false;
    if (fs::exists(target, ec)) {
        fs::remove(previous, ec);  // the generation before the last one is dropped
        fs::rename(target, previous, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(fresh, ignored);
            return systemError("rename", target, ec);
        }
        movedAside = true;
    }

    // From here on the old target exists only as ".previous", which is why a failure below tries
    // to move it back.
    fs::rename(fresh, target, ec);
    if (ec) {
        Error renameError = systemError("rename", fresh, ec);
        std::error_code ignored;
        // Only the version this call displaced goes back: an older ".previous" never becomes
        // the target of a file that did not exist.
        if (movedAside && fs::exists(previous, ignored)) {
            fs::rename(previous, target, ignored);
        }
        return renameError;
    }
    return "";
}

}  // namespace kv
