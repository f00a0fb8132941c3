// Test-only Windows program of the Wine suite, built from the installer's own sources. It runs
// the real Win32 seams with operations the suite controls, which the product never offers:
//   kvtestsetup.exe hidden PROG ARGS...  one hidden run through the real process seam
//   kvtestsetup.exe visible PROG ARGS... one visible start, not awaited
//   kvtestsetup.exe touch FILE     writes its command line and working directory into FILE
//   kvtestsetup.exe tasks PATH     registerUpdateTasks with the real schtasks.exe
//   kvtestsetup.exe selfcopy       installSelf into the install root (copies this program)
//   kvtestsetup.exe run ARGS...    the installer's entry with gated operations (below)
// Results are printed as one JSON line on standard output.
//
// Gated operations: every install, upgrade and launch operation waits until the file named like
// the operation appears in the folder KV_TEST_GATE (at most 60 s) and returns that file's content
// as its error (empty: success). Calls are appended to KV_TEST_GATE\calls.log. So a test decides
// how long an operation stays busy and how it ends.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/entry.h"
#include "core/install_root.h"
#include "core/operations.h"
#include "core/update_tasks.h"
#include "win32/environment_win.h"
#include "win32/process_win.h"
#include "win32/text_win.h"
#include "win32/ui_win.h"

namespace {

using kv::Error;

std::string json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

void print(const std::string& line) {
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), (DWORD)text.size(), &written, nullptr);
}

class GatedOperations final : public kv::Operations {
  public:
    explicit GatedOperations(std::filesystem::path gate) : m_gate(std::move(gate)) {}

    Error installCustomer() override { return gated("installCustomer"); }
    Error installStaff() override { return gated("installStaff"); }
    Error installAutoConnect() override { return gated("installAutoConnect"); }
    kv::UpdateCheck checkAndLaunchUpdate(const std::string& role,
                                         const std::string& code) override {
        record("checkAndLaunchUpdate " + role + " " + code);
        return {0, kv::notInBuild("checkAndLaunchUpdate")};
    }
    Error upgradeInstalledPrograms(const std::string& role, const std::string& code) override {
        record("upgradeInstalledPrograms " + role + " " + code);
        return gated("upgradeInstalledPrograms");
    }
    Error resumeInstalledRole(const std::string& role, const std::string& code) override {
        record("resumeInstalledRole " + role + " " + code);
        return {};
    }
    Error launchStaffApp() override { return gated("launchStaffApp"); }
    Error launchCustomerPortal() override { return gated("launchCustomerPortal"); }

  private:
    std::filesystem::path m_gate;

    void record(const std::string& line) {
        std::ofstream(m_gate / "calls.log", std::ios::app | std::ios::binary) << line << "\n";
    }

    Error gated(const std::string& name) {
        record(name);
        std::filesystem::path file = m_gate / name;
        for (int waited = 0; waited < 60000; waited += 50) {
            std::ifstream in(file, std::ios::binary);
            if (in) {
                std::ostringstream content;
                content << in.rdbuf();
                return content.str();
            }
            Sleep(50);
        }
        return "gate " + name + " never opened";
    }
};

struct RealPlatform {
    kv::win::WinProcesses processes;
    kv::win::WinEnvironment environment;
    kv::win::WinClock clock;
    kv::win::WinUi ui;
    kv::Platform platform{processes, environment, clock, ui};
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(kv::win::toUtf8(argv[i]));
    if (args.size() < 2) {
        print("{\"error\":\"usage\"}");
        return 64;
    }
    RealPlatform real;
    const std::string& mode = args[1];
    if (mode == "tasks" && args.size() == 3) {
        Error error = kv::registerUpdateTasks(real.platform, args[2]);
        print("{\"error\":" + json(error) + "}");
        return 0;
    }
    if (mode == "hidden" && args.size() >= 3) {
        std::vector<std::string> toolArgs(args.begin() + 3, args.end());
        kv::RunResult r = real.processes.runHidden(kv::pathFromUtf8(args[2]), toolArgs);
        print("{\"startError\":" + json(r.startError) + ",\"exitCode\":" +
              std::to_string(r.exitCode) + ",\"output\":" + json(r.output) + "}");
        return 0;
    }
    if (mode == "visible" && args.size() >= 3) {
        std::vector<std::string> programArgs(args.begin() + 3, args.end());
        Error error = real.processes.startVisible(kv::pathFromUtf8(args[2]), programArgs);
        print("{\"error\":" + json(error) + "}");
        return 0;
    }
    if (mode == "touch" && args.size() == 3) {
        // Proof of a start: the arguments and the working directory this process received.
        wchar_t cwd[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, cwd);
        std::ofstream(kv::pathFromUtf8(args[2]), std::ios::binary)
            << kv::win::toUtf8(GetCommandLineW()) << "\n"
            << kv::win::toUtf8(cwd) << "\n";
        return 0;
    }
    if (mode == "selfcopy") {
        kv::PathResult root = kv::installRoot(real.environment);
        if (!root.error.empty()) {
            print("{\"error\":" + json(root.error) + "}");
            return 1;
        }
        kv::PathResult copy = kv::installSelf(real.platform, root.path);
        print("{\"path\":" + json(kv::pathToUtf8(copy.path)) + ",\"error\":" + json(copy.error) +
              "}");
        return 0;
    }
    if (mode == "run") {
        std::string gate = real.environment.variable("KV_TEST_GATE");
        if (gate.empty()) {
            print("{\"error\":\"KV_TEST_GATE is not set\"}");
            return 64;
        }
        GatedOperations ops(kv::pathFromUtf8(gate));
        std::vector<std::string> installerArgs;
        installerArgs.push_back(args[0]);
        installerArgs.insert(installerArgs.end(), args.begin() + 2, args.end());
        return kv::runInstaller(installerArgs, real.platform, ops);
    }
    print("{\"error\":\"unknown mode\"}");
    return 64;
}
