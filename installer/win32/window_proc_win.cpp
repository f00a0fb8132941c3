/*
 * Window procedure shared by the chooser and the progress window, with the completion handlers
 * behind it. WM_CREATE records the window and builds the layout. Chooser button commands start an
 * install on a worker through beginInstall. Workers post kCompletionMessage, which goes to
 * onProgressDone or onChooserDone depending on progressMode. WM_CLOSE is refused while
 * operationBusy is set; otherwise it ends the message loop. The progress window closes itself
 * after kSelfCloseDelayMs, through a task that posts WM_CLOSE.
 */
#include "win32/window_proc_win.h"

#include "core/chooser.h"
#include "core/text.h"
#include "win32/layout_win.h"
#include "win32/window_state_win.h"

namespace kv::win {

namespace {

void enableButtons(WindowState& state, bool enable) {
    for (HWND button : state.chooserButtons)
        EnableWindow(button, enable ? TRUE : FALSE);
}

void onClose(HWND window, WindowState& state) {
    if (state.operationBusy.load() != 0) {
        showMessageBox(window, "설치가 진행 중입니다. 완료된 뒤 창을 닫아 주세요.",
                       MB_ICONINFORMATION);
        return;
    }
    // The window is left standing: the loop ends and the process with it.
    PostQuitMessage(0);
}

void onProgressDone(WindowState& state) {
    // Cleared first, so the WM_CLOSE posted by the delay task below passes onClose.
    state.operationBusy.store(0);
    if (!trimSpace(state.progressError.load()).empty())
        setStatusText("작업을 완료하지 못했습니다.");
    else
        setStatusText(state.progressDoneText);
    HWND window = state.mainWindow;
    // The delay runs on a separate task that is joined with the others after the loop, so the
    // window thread stays responsive while the final status is shown.
    state.tasks.emplace_back([window] {
        Sleep(kSelfCloseDelayMs);
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
}

void onChooserDone(HWND window, WindowState& state) {
    // The buttons come back and the busy flag drops before any message box, so a failed install
    // can be retried from the same window.
    enableButtons(state, true);
    state.operationBusy.store(0);
    int choice = state.selectedRole.load();
    std::string error = state.chooserError.load();
    if (!error.empty()) {
        setStatusText("설치 중 오류가 발생했습니다.");
        showMessageBox(window, chooserFailureMessage(error), MB_ICONERROR);
        // Cleared so a stale error does not reach the next completion.
        state.chooserError.store({});
        return;
    }
    setStatusText("설치가 완료되었습니다.");
    showMessageBox(window, chooserDoneMessage(choice), MB_ICONINFORMATION);
    if (state.operations)
        state.operations->resumeInstalledRole(chooserRole(choice), "");
    PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace

void beginInstall(int choice) {
    WindowState& state = windowState();
    // Only the chooser has buttons; a stray command to the progress window installs nothing.
    if (state.progressMode || !state.operations)
        return;
    std::uint32_t idle = 0;
    // The swap from 0 to 1 succeeds for only one click. A click that arrives while an install runs
    // sees 1 and returns.
    if (!state.operationBusy.compare_exchange_strong(idle, 1))
        return;
    state.selectedRole.store(choice);
    state.chooserError.store({});
    enableButtons(state, false);
    setStatusText("설치 준비 중...");
    HWND window = state.mainWindow;
    // Copied, so the worker holds the pointer it was started with.
    Operations* ops = state.operations;
    state.tasks.emplace_back([window, ops, choice, &state] {
        Error error = runChooserInstall(choice, *ops);
        state.chooserError.store(error);
        PostMessageW(window, kCompletionMessage, 0, 0);
    });
}

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState& state = windowState();
    switch (message) {
        case WM_CREATE:
            // WM_CREATE arrives before CreateWindowExW returns, so mainWindow is set before the
            // layout or any later message uses it.
            state.mainWindow = window;
            createLayout(window, state);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_CLOSE:
            onClose(window, state);
            // Not passed to DefWindowProcW, whose default would destroy the window; onClose
            // decides instead.
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kCustomerButtonId:
                    beginInstall(kChooserCustomer);
                    break;
                case kStaffButtonId:
                    beginInstall(kChooserStaff);
                    break;
                case kAutoConnectButtonId:
                    beginInstall(kChooserAutoConnect);
                    break;
                default:
                    break;
            }
            return 0;
        case kCompletionMessage:
            if (state.progressMode)
                onProgressDone(state);
            else
                onChooserDone(window, state);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace kv::win
