// The seams through which the portable core touches the machine. The Windows side implements
// them; tests give recording fakes. Text is UTF-8; paths are std::filesystem::path (build them
// from UTF-8 with pathFromUtf8, never path(std::string), which uses the ANSI code page on Windows).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"

namespace kv {

struct Operations;

// Outcome of a hidden, awaited run of a program.
struct RunResult {
    Error startError;  // non-empty when the program could not be started
    std::uint32_t exitCode = 0;
    std::string output;  // standard output and standard error as one byte stream
};

struct Processes {
    virtual ~Processes() = default;
    // Starts the program without any window, waits for it and captures its combined output.
    virtual RunResult runHidden(const std::filesystem::path& program,
                                const std::vector<std::string>& args) = 0;
    // Starts the program as an ordinary visible process and does not wait for it.
    virtual Error startVisible(const std::filesystem::path& program,
                               const std::vector<std::string>& args) = 0;
};

struct PathResult {
    std::filesystem::path path;
    Error error;  // non-empty when the path could not be determined
};

enum class SpecialFolder { Desktop, StartMenuPrograms, Startup, Downloads };

struct Environment {
    virtual ~Environment() = default;
    // The variable's value, or the empty text when it is unset.
    virtual std::string variable(const std::string& name) = 0;
    // The system directory (GetSystemDirectoryW), where the Windows tools live.
    virtual std::filesystem::path systemDirectory() = 0;
    // The current user's temporary folder.
    virtual std::filesystem::path tempDirectory() = 0;
    // The current user's home folder.
    virtual PathResult homeDirectory() = 0;
    // Full path of the running executable.
    virtual PathResult executablePath() = 0;
    virtual std::uint32_t processId() = 0;
    virtual PathResult specialFolder(SpecialFolder folder) = 0;
};

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct Clock {
    virtual ~Clock() = default;
    virtual LocalTime localNow() = 0;
    virtual std::chrono::steady_clock::time_point steadyNow() = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

enum class MessageIcon : unsigned { Error = 0x10, Information = 0x40 };

struct Ui {
    virtual ~Ui() = default;
    // Replaces the status line of the open window; does nothing while no window exists.
    // Callable from any thread.
    virtual void setStatus(const std::string& text) = 0;
    // Modal box with an OK button and the caption "KAVELO 원격"; no owner window.
    virtual void messageBox(const std::string& text, MessageIcon icon) = 0;
    // Shows the progress window, runs the operation on a worker, returns once the window has
    // closed: the operation's error (blank counts as success) or the window's own error.
    virtual Error runProgressOperation(const std::string& title, const std::string& firstStatus,
                                       const std::string& doneStatus,
                                       const std::function<Error()>& operation) = 0;
    // Shows the chooser and runs its message loop until it closes. Its installs go through
    // runChooserInstall (core/chooser.h) and, on success, ops.resumeInstalledRole.
    virtual void runChooser(Operations& ops) = 0;
};

// Everything the core needs from the machine, passed by reference.
struct Platform {
    Processes& processes;
    Environment& environment;
    Clock& clock;
    Ui& ui;
};

// UTF-8 text to a path and back, the same on every platform.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace kv
