// A small owner of an open file, over the C runtime's descriptors (wide paths on Windows), so
// that exclusive creation, append and streaming behave the same on every platform.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/error.h"

namespace kv {

class File {
  public:
    enum class Mode { Read, WriteTruncate, CreateNew, Append };

    File() = default;
    ~File() { close(); }
    File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens the file; on failure the error reads "open <path>: <reason>".
    // notFound is set when the failure is that the file (or its folder) does not exist.
    Error open(const std::filesystem::path& path, Mode mode, bool* notFound = nullptr);
    bool isOpen() const { return m_fd >= 0; }
    // Reads up to size bytes; 0 at the end of the file.
    Error read(char* buffer, size_t size, size_t& got);
    // Writes all bytes in as few calls as the system allows (one for a short line).
    Error write(const char* data, size_t size);
    Error close();

  private:
    int m_fd = -1;
    std::string m_name;
};

// "<operation> <path>: <reason>" for an errno value.
Error systemError(const std::string& operation, const std::filesystem::path& path, int err);
// The same for a std::error_code.
Error systemError(const std::string& operation, const std::filesystem::path& path,
                  const std::error_code& ec);

}  // namespace kv
