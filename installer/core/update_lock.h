// Named operation locks: a file in %TEMP%\KAVELOREMOTE created exclusively, removed on release,
// and taken over by the next attempt once it is more than 10 minutes old.
#pragma once

#include <filesystem>
#include <string>

#include "core/error.h"
#include "core/platform.h"

namespace kv {

// A taken lock, or the error that kept it from being taken. Releases itself when destroyed.
class UpdateLock {
  public:
    UpdateLock() = default;
    UpdateLock(std::filesystem::path file, Error error)
        : m_file(std::move(file)), m_error(std::move(error)) {}
    ~UpdateLock() { release(); }
    UpdateLock(UpdateLock&& other) noexcept;
    UpdateLock& operator=(UpdateLock&& other) noexcept;
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    bool held() const { return !m_file.empty(); }
    const Error& error() const { return m_error; }
    // Removes the lock file; any failure, a vanished file included, is ignored. Idempotent.
    void release();

  private:
    std::filesystem::path m_file;
    Error m_error;
};

// Takes the lock of the given name ("update-check", "direct-install-customer", ...).
UpdateLock acquireUpdateLock(Environment& env, const std::string& name);

// The folder that holds the lock files.
std::filesystem::path lockFolder(Environment& env);

}  // namespace kv
