/*
 * Presents the installer's two windows, the role chooser and the progress window, which share one
 * window procedure and one process-wide WindowState. Each entry point resets that state, registers
 * its class, and creates the window. During creation WM_CREATE builds the layout from the state.
 * Each then runs the message loop on the calling thread until a quit message arrives, and
 * afterwards joins every worker task. Work runs on worker threads that report back by posting
 * kCompletionMessage. setStatusText may be called from any thread because it reads the label
 * handle atomically.
 */
#include "win32/ui_win.h"

#include <windows.h>

#include "core/chooser.h"
#include "core/text.h"
#include "win32/text_win.h"
#include "win32/window_proc_win.h"
#include "win32/window_state_win.h"

namespace kv::win {

const wchar_t kChooserClass[] = L"KAVELOREMOTEUnifiedInstallerWindow";
const wchar_t kProgressClass[] = L"KAVELOREMOTEProgressWindow";

namespace {

constexpr wchar_t kCaption[] = L"KAVELO 원격";

// Registers the window class; a class that this process registered before is reused.
bool registerWindowClass(const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = name;
    // An already-registered class counts as success, so a second progress operation in the same
    // process can reuse it.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND createMainWindow(const wchar_t* cls, const std::string& title, DWORD style, int w, int h) {
    // The temporary Utf16Ptr lives until the end of this full expression, so the title pointer
    // stays valid for the whole call.
    return CreateWindowExW(0, cls, utf16Ptr(title).get(), style, CW_USEDEFAULT, CW_USEDEFAULT, w, h,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void runMessageLoop() {
    MSG msg;
    // GetMessageW returns -1 on failure; requiring a positive result ends the loop on that as well
    // as on WM_QUIT.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Drops the handles of an earlier window, so status updates are ignored until the new layout
// stores its own label.
void resetWindows(WindowState& state) {
    state.mainWindow = nullptr;
    state.statusLabel.store(nullptr);
    state.chooserButtons.clear();
}

}  // namespace

WindowState& windowState() {
    // Function-local static: built on first use, with initialisation the language makes safe
    // across threads.
    static WindowState state;
    return state;
}

void WindowState::joinTasks() {
    for (std::thread& t : tasks)
        if (t.joinable())
            t.join();
    // Emptied so the next window starts with no finished threads left in the list.
    tasks.clear();
}

void setStatusText(const std::string& text) {
    // Loaded once, so the null check and the call use the same handle.
    HWND label = windowState().statusLabel.load();
    // From a worker this hands the change to the window thread and waits for it.
    if (label)
        SetWindowTextW(label, utf16Ptr(text).get());
}

void showMessageBox(HWND owner, const std::string& text, UINT icon) {
    MessageBoxW(owner, utf16Ptr(text).get(), kCaption, MB_OK | icon);
}

void WinUi::setStatus(const std::string& text) {
    setStatusText(text);
}

void WinUi::messageBox(const std::string& text, MessageIcon icon) {
    // The enum value is passed straight through as the MB_ICON flag, so its values must be those
    // flags.
    showMessageBox(nullptr, text, static_cast<UINT>(icon));
}

Error WinUi::runProgressOperation(const std::string& title, const std::string& firstStatus,
                                  const std::string& doneStatus,
                                  const std::function<Error()>& operation) {
    WindowState& state = windowState();
    // Set before the window exists, because WM_CREATE runs inside CreateWindowExW and lays out the
    // controls from these fields. Busy is set now so a close request is refused from the first
    // moment.
    state.progressMode = true;
    state.progressTitle = title;
    state.progressStatus = firstStatus;
    state.progressDoneText = doneStatus;
    state.progressError.store({});
    state.operationBusy.store(1);
    resetWindows(state);

    if (!registerWindowClass(kProgressClass)) {
        DWORD code = GetLastError();
        // The busy flag is undone on failure, so a later window is not left refusing to close.
        state.progressMode = false;
        state.operationBusy.store(0);
        return "상태 화면을 시작하지 못했습니다: " + systemErrorText(code);
    }
    HWND window =
        createMainWindow(kProgressClass, title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 460, 205);
    if (!window) {
        DWORD code = GetLastError();
        state.progressMode = false;
        state.operationBusy.store(0);
        return "상태 창을 만들지 못했습니다: " + systemErrorText(code);
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);

    // The operation is copied into the task. A missing operation counts as success. The error is
    // stored before the post, so the window thread reads it after the message.
    state.tasks.emplace_back([&state, window, operation] {
        Error error = operation ? operation() : Error();
        state.progressError.store(error);
        PostMessageW(window, kCompletionMessage, 0, 0);
    });
    runMessageLoop();
    // The loop ends only after the completion message, so the tasks are done or about to be.
    state.joinTasks();

    state.progressMode = false;
    std::string error = state.progressError.load();
    // An error of only whitespace counts as success.
    return trimSpace(error).empty() ? Error() : error;
}

void WinUi::runChooser(Operations& ops) {
    WindowState& state = windowState();
    state.progressMode = false;
    // The chooser's buttons reach the operations through this pointer; it must be set before the
    // window can send commands.
    state.operations = &ops;
    state.chooserError.store({});
    resetWindows(state);

    if (!registerWindowClass(kChooserClass)) {
        // runChooser returns nothing, so failures to open the window are shown to the user
        // directly.
        showMessageBox(nullptr,
                       "설치 화면을 시작하지 못했습니다.\r\n" + systemErrorText(GetLastError()),
                       MB_ICONERROR);
        return;
    }
    HWND window =
        createMainWindow(kChooserClass, chooserTitle(),
                         WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 640, 430);
    if (!window) {
        showMessageBox(nullptr,
                       "설치 창을 만들지 못했습니다.\r\n" + systemErrorText(GetLastError()),
                       MB_ICONERROR);
        return;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    runMessageLoop();
    state.joinTasks();
    // Cleared only after the join, so no worker still uses the operations.
    state.operations = nullptr;
}

}  // namespace kv::win
