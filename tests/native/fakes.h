// Hand-written recording fakes of the core's seams, and a real temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/launch_deferred.h"
#include "core/operations.h"
#include "core/platform.h"

namespace kvtest {

namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    // Each name joins a random number with a process-wide counter. create_directory returns false
    // when the name already exists, so the loop retries with a new name until it makes a fresh
    // folder. Any other filesystem failure throws out of the constructor.
    TempDir() {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        for (;;) {
            fs::path candidate = fs::temp_directory_path() / ("kvcore-" + std::to_string(random()) +
                                                              "-" + std::to_string(counter++));
            if (fs::create_directory(candidate)) {
                m_path = candidate;
                return;
            }
        }
    }
    // Adds owner permissions back to the folder itself first, so a folder a test made read-only
    // can still be emptied. Both calls report into ec, so cleanup failures are ignored rather than
    // thrown from the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& content);

// One ordered record shared by the fakes, so tests can check the order across seams.
struct Journal {
    // Guards events in add, so fakes may record from more than one thread. Tests read events
    // directly, which is only sound once nothing can still be recording.
    std::mutex mutex;
    std::vector<std::string> events;
    void add(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
};

// One started process as a fake saw it: hidden is true for runHidden and false for startVisible.
struct ProcessCall {
    fs::path program;
    std::vector<std::string> args;
    bool hidden = true;
};

class FakeProcesses : public kv::Processes {
  public:
    std::vector<ProcessCall> calls;
    std::deque<kv::RunResult> results;  // handed out in order; then exit 0, no output

    // Records the call before handing out a result, so calls also lists runs that got the default
    // result.
    kv::RunResult runHidden(const fs::path& program,
                            const std::vector<std::string>& args) override {
        calls.push_back({program, args, true});
        if (results.empty())
            return {};
        kv::RunResult r = results.front();
        results.pop_front();
        return r;
    }
    // Never fails and takes nothing from results, so scripted results line up only with hidden
    // runs.
    kv::Error startVisible(const fs::path& program, const std::vector<std::string>& args) override {
        calls.push_back({program, args, false});
        return "";
    }
};

// Unset variables read as an empty string, the same as a variable set to blank. specialFolder
// always fails, and home stays a default PathResult until FakePlatform fills it.
class FakeEnvironment : public kv::Environment {
  public:
    std::map<std::string, std::string> variables;
    fs::path system = "/fake/Windows/System32";
    fs::path temp;
    kv::PathResult home;
    kv::PathResult executable{"/fake/Downloads/KAVELOREMOTE_Setup.exe", ""};
    std::uint32_t pid = 4242;

    std::string variable(const std::string& name) override {
        auto it = variables.find(name);
        return it == variables.end() ? "" : it->second;
    }
    fs::path systemDirectory() override { return system; }
    fs::path tempDirectory() override { return temp; }
    kv::PathResult homeDirectory() override { return home; }
    kv::PathResult executablePath() override { return executable; }
    std::uint32_t processId() override { return pid; }
    kv::PathResult specialFolder(kv::SpecialFolder) override { return {{}, "no special folder"}; }
};

// Local time is fixed, steadyNow always returns the same point, and sleepFor returns at once, so
// waits cost nothing and any measured elapsed time is zero.
class FakeClock : public kv::Clock {
  public:
    kv::LocalTime now{2024, 3, 5, 9, 7, 2};
    kv::LocalTime localNow() override { return now; }
    std::chrono::steady_clock::time_point steadyNow() override {
        return std::chrono::steady_clock::time_point{};
    }
    void sleepFor(std::chrono::milliseconds) override {}
};

// Records every call in the journal; runProgressOperation runs the operation in place.
class FakeUi : public kv::Ui {
  public:
    explicit FakeUi(Journal& journal) : m_journal(journal) {}
    struct Box {
        std::string text;
        kv::MessageIcon icon;
    };
    std::vector<Box> boxes;
    kv::Error progressWindowError;  // returned instead of running the operation when set

    void setStatus(const std::string& text) override { m_journal.add("status:" + text); }
    void messageBox(const std::string& text, kv::MessageIcon icon) override {
        boxes.push_back({text, icon});
        m_journal.add("box");
    }
    // Journals the three texts joined by '|' before checking progressWindowError, so a failing
    // window still leaves its progress entry; in that case the operation is never run.
    kv::Error runProgressOperation(const std::string& title, const std::string& firstStatus,
                                   const std::string& doneStatus,
                                   const std::function<kv::Error()>& operation) override {
        m_journal.add("progress:" + title + "|" + firstStatus + "|" + doneStatus);
        if (!progressWindowError.empty())
            return progressWindowError;
        return operation();
    }
    // Only records the call; nothing on the Operations is invoked.
    void runChooser(kv::Operations&) override { m_journal.add("chooser"); }

  private:
    Journal& m_journal;
};

// Records each call (with launchDeferred as "+deferred" when raised) and returns scripted errors.
class FakeOperations : public kv::Operations {
  public:
    explicit FakeOperations(Journal& journal) : m_journal(journal) {}
    std::map<std::string, kv::Error> errors;  // by operation name
    kv::UpdateCheck check;

    kv::Error installCustomer() override { return record("installCustomer"); }
    kv::Error installStaff() override { return record("installStaff"); }
    kv::Error installAutoConnect() override { return record("installAutoConnect"); }
    kv::UpdateCheck checkAndLaunchUpdate(const std::string& role,
                                         const std::string& code) override {
        record("checkAndLaunchUpdate(" + role + "," + code + ")");
        return check;
    }
    // The journal entry includes the arguments, but the error is looked up under the bare name,
    // and operator[] inserts an empty error when none was scripted. For example, role staff and
    // code 1234 are journaled as upgradeInstalledPrograms(staff,1234).
    kv::Error upgradeInstalledPrograms(const std::string& role, const std::string& code) override {
        record("upgradeInstalledPrograms(" + role + "," + code + ")");
        return errors["upgradeInstalledPrograms"];
    }
    kv::Error resumeInstalledRole(const std::string& role, const std::string& code) override {
        record("resumeInstalledRole(" + role + "," + code + ")");
        return errors["resumeInstalledRole"];
    }
    kv::Error launchStaffApp() override { return record("launchStaffApp"); }
    kv::Error launchCustomerPortal() override { return record("launchCustomerPortal"); }

  private:
    // The suffix reflects kv::launchDeferred at the moment of the call, while the error lookup
    // uses the call without the suffix. So installStaff made while deferred is journaled as
    // installStaff+deferred yet still returns the error scripted under installStaff.
    kv::Error record(const std::string& call) {
        m_journal.add(call + (kv::launchDeferred.load() ? "+deferred" : ""));
        auto it = errors.find(call);
        return it == errors.end() ? "" : it->second;
    }
    Journal& m_journal;
};

// A platform of fakes over a real temporary folder: TEMP and LOCALAPPDATA lie inside it.
struct FakePlatform {
    // Member order matters: dir is built first and destroyed last, journal exists before ui binds
    // to it, and the four fakes exist before platform is built over them.
    TempDir dir;
    Journal journal;
    FakeProcesses processes;
    FakeEnvironment environment;
    FakeClock clock;
    FakeUi ui{journal};
    kv::Platform platform{processes, environment, clock, ui};

    // Points TEMP, LOCALAPPDATA and the home folder inside dir without creating any of these
    // folders.
    FakePlatform() {
        environment.temp = dir.path() / "Temp";
        environment.variables["LOCALAPPDATA"] = (dir.path() / "Local").string();
        environment.home = {dir.path() / "home", ""};
    }
    // Matches the folder that installRoot builds from LOCALAPPDATA, as the install root tests
    // check.
    fs::path root() const { return dir.path() / "Local" / "KaveloRemote"; }
    fs::path logFile() const { return root() / "auto-update.log"; }
    // Returns an empty string when no log file was written, since readFile then reads nothing.
    std::string log() const { return readFile(logFile()); }
};

}  // namespace kvtest
