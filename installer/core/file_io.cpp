/*
 * Wraps a C runtime file descriptor in a move-only File that closes it on destruction. It also
 * builds "<operation> <path>: <reason>" error texts from errno values or error codes. Each Mode
 * maps to one set of open flags, so CreateNew fails when the file exists and Append writes at the
 * end. On both platforms, descriptors are opened in binary form and are not inherited by child
 * processes.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/platform.h"

namespace kv {
namespace {

int openFd(const std::filesystem::path& path, File::Mode mode) {
    int flags = 0;
    switch (mode) {
        case File::Mode::Read:
            flags = O_RDONLY;
            break;
        case File::Mode::WriteTruncate:
            flags = O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case File::Mode::CreateNew:
            flags = O_WRONLY | O_CREAT | O_EXCL;
            break;
        case File::Mode::Append:
            flags = O_WRONLY | O_CREAT | O_APPEND;
            break;
    }
#ifdef _WIN32
    return ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), flags | O_CLOEXEC, 0644);
#endif
}

}  // namespace

Error systemError(const std::string& operation, const std::filesystem::path& path, int err) {
    return operation + " " + pathToUtf8(path) + ": " + std::generic_category().message(err);
}

Error systemError(const std::string& operation, const std::filesystem::path& path,
                  const std::error_code& ec) {
    return operation + " " + pathToUtf8(path) + ": " + ec.message();
}

// Closes the current descriptor before taking the other's, and sets the other to -1 so its
// destructor does nothing. Self-assignment changes nothing.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_name = std::move(other.m_name);
        other.m_fd = -1;
    }
    return *this;
}

Error File::open(const std::filesystem::path& path, Mode mode, bool* notFound) {
    close();
    m_fd = openFd(path, mode);
    // errno is read right after the failed open, before pathToUtf8 or systemError run. ENOENT
    // covers both a missing file and a missing folder.
    if (notFound)
        *notFound = m_fd < 0 && errno == ENOENT;
    if (m_fd < 0)
        return systemError("open", path, errno);
    // The name is kept only for the messages of read, write and close.
    m_name = pathToUtf8(path);
    return "";
}

Error File::read(char* buffer, size_t size, size_t& got) {
    got = 0;
#ifdef _WIN32
    int n = ::_read(m_fd, buffer, static_cast<unsigned>(size));
#else
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, size);
    } while (n < 0 && errno == EINTR);
#endif
    if (n < 0)
        return "read " + m_name + ": " + std::generic_category().message(errno);
    got = static_cast<size_t>(n);
    return "";
}

Error File::write(const char* data, size_t size) {
    while (size > 0) {
#ifdef _WIN32
        int n = ::_write(m_fd, data, static_cast<unsigned>(size));
#else
        ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
#endif
        // A write that takes zero bytes would loop forever, so it fails and is reported as EIO.
        if (n <= 0) {
            return "write " + m_name + ": " + std::generic_category().message(n < 0 ? errno : EIO);
        }
        // A partial write moves past the bytes taken and writes the rest: 10 bytes with 6 written
        // leaves 4 for the next call.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return "";
}

Error File::close() {
    if (m_fd < 0)
        return "";
#ifdef _WIN32
    int rc = ::_close(m_fd);
#else
    int rc = ::close(m_fd);
#endif
    // The descriptor is marked closed even when close fails, so neither a second close nor the
    // destructor closes it again.
    m_fd = -1;
    if (rc != 0)
        return "close " + m_name + ": " + std::generic_category().message(errno);
    return "";
}

}  // namespace kv
