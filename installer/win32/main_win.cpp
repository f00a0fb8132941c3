// The installer's process entry: converts the command line and hands it to the core.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "core/entry.h"
#include "win32/environment_win.h"
#include "win32/handles_win.h"
#include "win32/process_win.h"
#include "win32/text_win.h"
#include "win32/ui_win.h"

namespace {

// Returns every argument as UTF-8, with the program's own path first as CommandLineToArgvW gives
// it; if the split fails the list is empty rather than partial.
std::vector<std::string> commandLineArgs() {
    std::vector<std::string> args;
    int count = 0;
    // The argument array is one block that LocalMemory holds for the whole loop, so each pointer
    // read below stays valid until the function returns.
    kv::win::LocalMemory<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv.get())
        return args;
    for (int i = 0; i < count; ++i)
        args.push_back(kv::win::toUtf8(argv.get()[i]));
    return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Registers the standard control classes once, before any window or control is created.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    kv::win::WinProcesses processes;
    kv::win::WinEnvironment environment;
    kv::win::WinClock clock;
    kv::win::WinUi ui;
    kv::Platform platform{processes, environment, clock, ui};
    // The core's result becomes the process exit code.
    return kv::runInstaller(commandLineArgs(), platform);
}
