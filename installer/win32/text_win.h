// UTF-8 (the core's text) to UTF-16 (what Win32 takes) and back, at the boundary only.
#pragma once

#include <windows.h>

#include <string>

namespace kv::win {

std::wstring toUtf16(const std::string& text);
std::string toUtf8(const std::wstring& text);
std::string toUtf8(const wchar_t* text);

// A text as a NUL-terminated UTF-16 pointer for one Win32 call. A text that contains a NUL
// character yields no pointer, so the call gets a null text rather than a cut one.
class Utf16Ptr {
  public:
    explicit Utf16Ptr(const std::string& text);
    const wchar_t* get() const { return m_valid ? m_text.c_str() : nullptr; }

  private:
    std::wstring m_text;
    bool m_valid = true;
};

inline Utf16Ptr utf16Ptr(const std::string& text) {
    return Utf16Ptr(text);
}

// The system's own text for an error code, without its trailing line end.
std::string systemErrorText(DWORD code);

}  // namespace kv::win
