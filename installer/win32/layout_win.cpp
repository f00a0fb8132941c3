/*
 * Builds a window's child controls from fixed tables: the chooser's title, prompt, three role
 * buttons and footer, or the progress window's mark, title, status and notice. createLayout makes
 * the two fonts, creates each control and records the status label and chooser buttons in the
 * WindowState.
 */
#include "win32/layout_win.h"

#include "core/chooser.h"
#include "win32/text_win.h"

namespace kv::win {

namespace {

// Static text centred both ways; kLeft keeps it left-aligned but still centred vertically.
constexpr DWORD kCentred = WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE;
constexpr DWORD kLeft = WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

enum class Font { Title, Body };
enum class Role { Plain, Status, Button };

// One child control: window class, UTF-8 text, style, position and size in client pixels, control
// id (0 for statics), font and role.
struct ControlSpec {
    const wchar_t* cls;
    std::string text;
    DWORD style;
    int x, y, w, h;
    int id;
    Font font;
    Role role;
};

std::vector<ControlSpec> chooserLayout() {
    return {
        {L"STATIC", "KAVELO 원격 통합 설치", kCentred, 40, 24, 540, 52, 0, Font::Title,
         Role::Plain},
        {L"STATIC", "설치할 프로그램을 선택해 주세요.", kCentred, 40, 74, 540, 34, 0, Font::Body,
         Role::Plain},
        {L"BUTTON", "고객용 원격지원", kButton, 70, 124, 480, 58, kCustomerButtonId, Font::Body,
         Role::Button},
        {L"BUTTON", "상담원용", kButton, 70, 194, 480, 58, kStaffButtonId, Font::Body,
         Role::Button},
        {L"BUTTON", "가맹점 자동연결", kButton, 70, 264, 480, 58, kAutoConnectButtonId, Font::Body,
         Role::Button},
        {L"STATIC", chooserFooter(), kCentred, 40, 338, 540, 34, 0, Font::Body, Role::Status},
    };
}

// Copies the title and status from state when the layout is built; later status changes do not
// come from here.
std::vector<ControlSpec> progressLayout(const WindowState& state) {
    return {
        {L"STATIC", "KV", kCentred, 28, 24, 54, 48, 0, Font::Title, Role::Plain},
        {L"STATIC", state.progressTitle, kLeft, 96, 20, 320, 38, 0, Font::Title, Role::Plain},
        {L"STATIC", state.progressStatus, kLeft, 96, 58, 320, 52, 0, Font::Body, Role::Status},
        {L"STATIC", "창을 닫지 말고 잠시만 기다려 주세요.", kCentred, 28, 122, 388, 26, 0,
         Font::Body, Role::Plain},
    };
}

}  // namespace

HFONT makeFont(int height, int weight) {
    // A negative height asks for that character height in logical units; weights 700 and 500 are
    // bold and medium.
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"맑은 고딕");
}

void sendSetFont(HWND control, HFONT font) {
    // The final 1 asks the control to redraw with the new font; a control or font that failed to
    // be created is skipped.
    if (control && font)
        PostMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
}

HWND createControl(const wchar_t* cls, const std::string& text, DWORD style, int x, int y, int w,
                   int h, HWND parent, int id) {
    // The id travels in the menu parameter, which is how a child window gets its control id.
    return CreateWindowExW(0, cls, utf16Ptr(text).get(), style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

void createLayout(HWND window, WindowState& state) {
    state.titleFont = makeFont(-25, 700);
    state.bodyFont = makeFont(-16, 500);
    std::vector<ControlSpec> layout = state.progressMode ? progressLayout(state) : chooserLayout();
    // Cleared first so the button list holds only the controls of this layout, in table order.
    state.chooserButtons.clear();
    for (const ControlSpec& c : layout) {
        HWND control = createControl(c.cls, c.text, c.style, c.x, c.y, c.w, c.h, window, c.id);
        sendSetFont(control, c.font == Font::Title ? state.titleFont : state.bodyFont);
        if (c.role == Role::Status)
            state.statusLabel.store(control);
        if (c.role == Role::Button)
            state.chooserButtons.push_back(control);
    }
}

}  // namespace kv::win
