/*
 * Named locks, one file each in the temporary lock folder. acquireUpdateLock clears a lock file
 * that is more than ten minutes old and then tries to create a new one. An UpdateLock owns the
 * path only while it holds the lock. Moves transfer that path, and release or the destructor
 * removes the file.
 */
#include "core/update_lock.h"

#include <chrono>
#include <system_error>

#include "core/file_io.h"
#include "core/install_root.h"

namespace kv {

namespace {
// Age after which an existing lock file is treated as abandoned and removed.
constexpr std::chrono::seconds kStaleAfter{600};
}

UpdateLock::UpdateLock(UpdateLock&& other) noexcept
    : m_file(std::move(other.m_file)), m_error(std::move(other.m_error)) {
    // Empties the source so its destructor does not remove the file now owned here.
    other.m_file.clear();
}

UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept {
    if (this != &other) {
        // Drops any lock this object already holds before taking over the other's.
        release();
        m_file = std::move(other.m_file);
        m_error = std::move(other.m_error);
        other.m_file.clear();
    }
    return *this;
}

void UpdateLock::release() {
    if (m_file.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
    m_file.clear();
}

std::filesystem::path lockFolder(Environment& env) {
    return env.tempDirectory() / layout::kTempFolder;
}

UpdateLock acquireUpdateLock(Environment& env, const std::string& name) {
    std::filesystem::path folder = lockFolder(env);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return {{}, systemError("mkdir", folder, ec)};

    std::filesystem::path file = folder / pathFromUtf8(name + ".lock");
    auto taken = std::filesystem::last_write_time(file, ec);
    // When last_write_time fails, e.g. because no lock file exists, ec is set and the age check is
    // skipped.
    if (!ec && std::filesystem::file_time_type::clock::now() - taken > kStaleAfter) {
        // A holder that died without releasing: its lock is stale.
        std::filesystem::remove(file, ec);
    }

    File lock;
    // The lock counts as taken only when this CreateNew open succeeds; otherwise its error comes
    // back inside an unheld lock.
    Error err = lock.open(file, File::Mode::CreateNew);
    if (failed(err))
        return {{}, err};
    // Writes the holder's process id into the lock file.
    std::string pid = std::to_string(env.processId());
    lock.write(pid.data(), pid.size());
    lock.close();
    return {file, ""};
}

}  // namespace kv
