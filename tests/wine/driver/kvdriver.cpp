// Test window driver: runs in the same Wine prefix as the installer and drives its windows from
// outside, the way a user would. Every step that waits has a time-out, so a test never hangs on
// a modal box.
//
// Usage: kvdriver.exe STEP [ARGS...] [STEP [ARGS...]]...
// Steps (each prints one JSON line on success; the first failing step prints an error on stderr
// and ends the driver with exit code 1):
//   window CLASS MS        wait for a visible top-level window of CLASS; it becomes the current one
//   controls               list the current window's child controls in creation order
//   text REF               text of a control: a decimal id, or @N for the N-th child (0-based)
//   wait-text REF TEXT MS  wait until a control's text equals TEXT (TEXT as UTF-8 hex, see below)
//   enabled REF            1 when the control is enabled, else 0
//   click ID               click a button (BM_CLICK, posted)
//   command ID             post WM_COMMAND with ID to the current window, as a click would
//   close                  post WM_CLOSE to the current window
//   msgbox MS              wait for a message box; print its caption and text; it becomes current
//   no-msgbox MS           fail if a message box appears within MS
//   dismiss                press OK on the current message box and wait until it is gone
//   sleep MS
// Texts given on the command line are hex-encoded UTF-8, so that no code page can mangle them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string toUtf8(const std::wstring& w) {
    if (w.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

std::string fromHex(const std::wstring& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        wchar_t pair[3] = {hex[i], hex[i + 1], 0};
        out.push_back((char)wcstoul(pair, nullptr, 16));
    }
    return out;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back((char)c);
                }
        }
    }
    return out + "\"";
}

// Raw bytes to the standard handle: a pipe from the test harness must see UTF-8 unchanged.
void writeOut(HANDLE h, const std::string& s) {
    DWORD written = 0;
    WriteFile(h, s.data(), (DWORD)s.size(), &written, nullptr);
}
void emit(const std::string& json) {
    writeOut(GetStdHandle(STD_OUTPUT_HANDLE), json + "\n");
}
bool fail(const std::string& why) {
    writeOut(GetStdHandle(STD_ERROR_HANDLE), "kvdriver: " + why + "\n");
    return false;
}

std::wstring className(HWND h) {
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    return buf;
}

// WM_GETTEXT through SendMessageTimeout: a window whose thread is stuck must not stall the driver.
std::string textOf(HWND h) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 3000, &len))
        return {};
    std::wstring buf(len + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, len + 1, (LPARAM)&buf[0], SMTO_ABORTIFHUNG, 3000, &got))
        return {};
    buf.resize(got);
    return toUtf8(buf);
}

struct FindArgs {
    std::wstring cls;
    HWND found = nullptr;
};

BOOL CALLBACK findTopLevel(HWND h, LPARAM lp) {
    auto* a = reinterpret_cast<FindArgs*>(lp);
    if (IsWindowVisible(h) && className(h) == a->cls) {
        a->found = h;
        return FALSE;
    }
    return TRUE;
}

HWND waitForTopLevel(const std::wstring& cls, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        FindArgs a;
        a.cls = cls;
        EnumWindows(findTopLevel, (LPARAM)&a);
        if (a.found)
            return a.found;
        if (GetTickCount() - start >= ms)
            return nullptr;
        Sleep(50);
    }
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

HWND control(HWND parent, const std::wstring& ref) {
    if (!ref.empty() && ref[0] == L'@') {
        auto all = children(parent);
        size_t i = wcstoul(ref.c_str() + 1, nullptr, 10);
        return i < all.size() ? all[i] : nullptr;
    }
    return GetDlgItem(parent, (int)wcstoul(ref.c_str(), nullptr, 10));
}

// Which icon a message box shows, told by the colour it puts on the screen: icon handles are
// private to the process that loaded them, so they cannot be compared from here. The system's
// information icon is blue, its error icon red.
std::string messageBoxIcon(HWND box) {
    for (HWND c : children(box)) {
        if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            continue;
        RECT r{};
        GetWindowRect(c, &r);
        HDC screen = GetDC(nullptr);
        int red = 0, blue = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                COLORREF p = GetPixel(screen, x, y);
                int R = GetRValue(p), G = GetGValue(p), B = GetBValue(p);
                if (R > 150 && G < 110 && B < 110)
                    ++red;
                if (B > 150 && R < 120)
                    ++blue;
            }
        }
        ReleaseDC(nullptr, screen);
        if (red > 40 && red > 2 * blue)
            return "error";
        if (blue > 40 && blue > 2 * red)
            return "information";
        return "unknown";
    }
    return "none";
}

// The static control of a message box that carries the message (not the icon).
std::string messageBoxText(HWND box) {
    for (HWND c : children(box)) {
        if (_wcsicmp(className(c).c_str(), L"Static") != 0)
            continue;
        if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            continue;
        std::string t = textOf(c);
        if (!t.empty())
            return t;
    }
    return {};
}

class Driver {
  public:
    explicit Driver(std::vector<std::wstring> args) : m_args(std::move(args)) {}

    int run() {
        while (m_pos < m_args.size()) {
            std::wstring step = m_args[m_pos++];
            if (!runStep(step))
                return 1;
        }
        return 0;
    }

  private:
    std::vector<std::wstring> m_args;
    size_t m_pos = 0;
    HWND m_window = nullptr;
    HWND m_box = nullptr;

    bool next(std::wstring& out) {
        if (m_pos >= m_args.size())
            return false;
        out = m_args[m_pos++];
        return true;
    }
    bool nextMs(DWORD& ms) {
        std::wstring s;
        if (!next(s))
            return false;
        ms = wcstoul(s.c_str(), nullptr, 10);
        return true;
    }
    bool needWindow() {
        if (m_window && IsWindow(m_window))
            return true;
        return fail("no current window");
    }

    bool runStep(const std::wstring& step) {
        std::wstring a, b;
        DWORD ms = 0;
        if (step == L"window") {
            if (!next(a) || !nextMs(ms))
                return fail("window CLASS MS");
            m_window = waitForTopLevel(a, ms);
            if (!m_window)
                return fail("no window of class " + toUtf8(a));
            RECT r{};
            GetWindowRect(m_window, &r);
            char size[64];
            snprintf(size, sizeof size, "\"width\":%ld,\"height\":%ld", r.right - r.left,
                     r.bottom - r.top);
            char style[64];
            snprintf(style, sizeof style, "\"style\":%lu",
                     (unsigned long)GetWindowLongW(m_window, GWL_STYLE));
            emit("{\"window\":" + jsonString(toUtf8(a)) +
                 ",\"title\":" + jsonString(textOf(m_window)) + "," + size + "," + style + "}");
            return true;
        }
        if (step == L"controls") {
            if (!needWindow())
                return false;
            std::string out = "{\"controls\":[";
            bool first = true;
            for (HWND c : children(m_window)) {
                RECT r{};
                GetWindowRect(c, &r);
                MapWindowPoints(nullptr, m_window, (POINT*)&r, 2);
                char geo[160];
                snprintf(geo, sizeof geo,
                         "\"id\":%d,\"x\":%ld,\"y\":%ld,\"w\":%ld,\"h\":%ld,\"style\":%lu,"
                         "\"enabled\":%d",
                         GetDlgCtrlID(c), r.left, r.top, r.right - r.left, r.bottom - r.top,
                         (unsigned long)GetWindowLongW(c, GWL_STYLE), IsWindowEnabled(c) ? 1 : 0);
                out += std::string(first ? "" : ",") +
                       "{\"class\":" + jsonString(toUtf8(className(c))) +
                       ",\"text\":" + jsonString(textOf(c)) + "," + geo + "}";
                first = false;
            }
            emit(out + "]}");
            return true;
        }
        if (step == L"text" || step == L"enabled") {
            if (!next(a))
                return fail("text REF");
            if (!needWindow())
                return false;
            HWND c = control(m_window, a);
            if (!c)
                return fail("no control " + toUtf8(a));
            if (step == L"text")
                emit("{\"text\":" + jsonString(textOf(c)) + "}");
            else
                emit(std::string("{\"enabled\":") + (IsWindowEnabled(c) ? "1" : "0") + "}");
            return true;
        }
        if (step == L"wait-text") {
            if (!next(a) || !next(b) || !nextMs(ms))
                return fail("wait-text REF HEX MS");
            if (!needWindow())
                return false;
            std::string want = fromHex(b);
            DWORD start = GetTickCount();
            std::string last;
            for (;;) {
                HWND c = control(m_window, a);
                last = c ? textOf(c) : std::string();
                if (last == want)
                    break;
                if (GetTickCount() - start >= ms)
                    return fail("text stayed " + jsonString(last));
                Sleep(30);
            }
            emit("{\"text\":" + jsonString(last) + "}");
            return true;
        }
        if (step == L"click" || step == L"command") {
            if (!next(a))
                return fail("click ID");
            if (!needWindow())
                return false;
            int id = (int)wcstoul(a.c_str(), nullptr, 10);
            HWND c = GetDlgItem(m_window, id);
            if (!c)
                return fail("no control " + toUtf8(a));
            if (step == L"click")
                PostMessageW(c, BM_CLICK, 0, 0);
            else
                PostMessageW(m_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)c);
            emit("{\"posted\":" + jsonString(toUtf8(step)) + "}");
            return true;
        }
        if (step == L"close") {
            if (!needWindow())
                return false;
            PostMessageW(m_window, WM_CLOSE, 0, 0);
            emit("{\"posted\":\"close\"}");
            return true;
        }
        if (step == L"msgbox") {
            if (!nextMs(ms))
                return fail("msgbox MS");
            m_box = waitForTopLevel(L"#32770", ms);
            if (!m_box)
                return fail("no message box");
            // The box fills its controls while it is created; let that finish before reading.
            Sleep(200);
            emit("{\"caption\":" + jsonString(textOf(m_box)) +
                 ",\"icon\":" + jsonString(messageBoxIcon(m_box)) +
                 ",\"text\":" + jsonString(messageBoxText(m_box)) + "}");
            return true;
        }
        if (step == L"no-msgbox") {
            if (!nextMs(ms))
                return fail("no-msgbox MS");
            HWND box = waitForTopLevel(L"#32770", ms);
            if (box)
                return fail("unexpected message box: " + messageBoxText(box));
            emit("{\"msgbox\":null}");
            return true;
        }
        if (step == L"dismiss") {
            if (!m_box || !IsWindow(m_box))
                return fail("no current message box");
            PostMessageW(m_box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            DWORD start = GetTickCount();
            while (IsWindow(m_box) && IsWindowVisible(m_box)) {
                if (GetTickCount() - start >= 5000)
                    return fail("message box stays");
                Sleep(30);
            }
            m_box = nullptr;
            emit("{\"dismissed\":true}");
            return true;
        }
        if (step == L"sleep") {
            if (!nextMs(ms))
                return fail("sleep MS");
            Sleep(ms);
            emit("{\"slept\":" + std::to_string(ms) + "}");
            return true;
        }
        return fail("unknown step " + toUtf8(step));
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> args(argv + 1, argv + argc);
    return Driver(std::move(args)).run();
}
