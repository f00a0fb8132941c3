// The one set of window state of a process: the chooser or the progress window, never both.
// The window procedure needs it as a global; everything else reaches it through windowState().
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/operations.h"

namespace kv::win {

constexpr UINT kCompletionMessage = WM_APP + 1;
constexpr int kCustomerButtonId = 1001;
constexpr int kStaffButtonId = 1002;
constexpr int kAutoConnectButtonId = 1003;
constexpr DWORD kSelfCloseDelayMs = 520;

extern const wchar_t kChooserClass[];
extern const wchar_t kProgressClass[];

// A text shared between the worker and the window thread.
class AtomicText {
  public:
    void store(std::string text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text = std::move(text);
    }
    std::string load() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }

  private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

struct WindowState {
    // Plain fields: written before any worker starts, only read while one runs.
    bool progressMode = false;
    std::string progressTitle, progressStatus, progressDoneText;
    HWND mainWindow = nullptr;
    std::vector<HWND> chooserButtons;
    HFONT titleFont = nullptr;  // never deleted: they live as long as the window
    HFONT bodyFont = nullptr;
    Operations* operations = nullptr;  // the chooser's installs and resumption

    std::atomic<HWND> statusLabel{nullptr};  // read by setStatus on any thread
    std::atomic<std::uint32_t> operationBusy{0};
    std::atomic<std::int32_t> selectedRole{0};
    AtomicText chooserError;
    AtomicText progressError;

    // Worker and closing tasks; started and joined on the window thread only.
    std::vector<std::thread> tasks;
    void joinTasks();
};

WindowState& windowState();

// Replaces the status label's text; nothing while there is none. Any thread.
void setStatusText(const std::string& text);
// Modal box with an OK button and the caption "KAVELO 원격".
void showMessageBox(HWND owner, const std::string& text, UINT icon);

}  // namespace kv::win
