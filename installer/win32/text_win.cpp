/*
 * Converts text between the core's UTF-8 and Win32's UTF-16, and turns Windows error codes into
 * readable UTF-8 text. Both conversions ask the system for the output length first, then convert
 * into a string of that size. A failed conversion yields an empty string instead of an error.
 */
#include "win32/text_win.h"

#include "win32/handles_win.h"

namespace kv::win {

std::wstring toUtf16(const std::string& text) {
    if (text.empty())
        return {};
    // First pass with a null buffer returns the needed number of UTF-16 units without writing
    // anything.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n);
    return out;
}

std::string toUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                nullptr);
    if (n <= 0)
        return {};
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

std::string toUtf8(const wchar_t* text) {
    // A null pointer converts to an empty string, the same as an empty text.
    return text ? toUtf8(std::wstring(text)) : std::string();
}

Utf16Ptr::Utf16Ptr(const std::string& text)
    : m_text(toUtf16(text)), m_valid(text.find('\0') == std::string::npos) {}

std::string systemErrorText(DWORD code) {
    LocalMemory<wchar_t> buffer;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.receive()), 0, nullptr);
    // The buffer is not NUL-terminated by contract here, so the count n decides the length.
    std::wstring text = n && buffer.get() ? std::wstring(buffer.get(), n) : std::wstring();
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "Windows error " + std::to_string(code);
    return toUtf8(text);
}

}  // namespace kv::win
