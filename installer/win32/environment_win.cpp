/*
 * Windows implementations of Environment and Clock. Text lookups go through growingBuffer, which
 * calls a Win32 fill function again with a larger buffer until the text fits. Known folders come
 * from SHGetKnownFolderPath, and a failure becomes a PathResult whose error names the folder.
 */
#include "win32/environment_win.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <thread>

#include "win32/handles_win.h"
#include "win32/text_win.h"

namespace kv::win {

namespace {

// Calls a Win32 "fill this buffer" function, growing the buffer until the text fits.
template <typename Fill>
std::wstring growingBuffer(Fill fill) {
    // Fill functions return the length without terminator when the text fits, and the needed size
    // when it does not. With 260 slots and a 500-character value, the first call returns 501 and
    // the buffer grows to 520, then the second call returns 500.
    std::wstring buffer(MAX_PATH, L'\0');
    for (int i = 0; i < 8; ++i) {
        DWORD n = fill(&buffer[0], (DWORD)buffer.size());
        // Zero means failure or empty text; both give the empty string.
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        // Doubles the buffer, or goes to n + 1 when doubling is not enough.
        buffer.resize(buffer.size() * 2 > n ? buffer.size() * 2 : n + 1);
    }
    // After eight rounds without fitting, the result is empty, as on failure.
    return {};
}

PathResult knownFolder(REFKNOWNFOLDERID id, const char* name) {
    CoTaskText path;
    HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, path.receive());
    // A success without a path string is handled as a failure too; CoTaskText frees whatever was
    // returned either way.
    if (FAILED(hr) || !path.get()) {
        PathResult r;
        r.error = std::string(name) + " 폴더를 찾지 못했습니다: " + systemErrorText((DWORD)hr);
        return r;
    }
    PathResult r;
    r.path = std::filesystem::path(path.get());
    return r;
}

}  // namespace

std::string WinEnvironment::variable(const std::string& name) {
    std::wstring wide = toUtf16(name);
    SetLastError(0);
    std::wstring value = growingBuffer(
        [&](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(wide.c_str(), b, n); });
    // An unset variable makes the fill return 0, so the result is the empty text.
    return toUtf8(value);
}

std::filesystem::path WinEnvironment::systemDirectory() {
    return std::filesystem::path(
        growingBuffer([](wchar_t* b, DWORD n) { return GetSystemDirectoryW(b, n); }));
}

std::filesystem::path WinEnvironment::tempDirectory() {
    std::wstring temp = growingBuffer([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
    // Strips trailing separators but keeps a drive root such as "C:\", whose length is 3.
    while (temp.size() > 3 && (temp.back() == L'\\' || temp.back() == L'/'))
        temp.pop_back();
    return std::filesystem::path(temp);
}

PathResult WinEnvironment::homeDirectory() {
    PathResult r = knownFolder(FOLDERID_Profile, "사용자");
    // Falls back to USERPROFILE only when the known folder fails; when that is empty too, the
    // known-folder error is returned.
    if (!r.error.empty()) {
        std::string profile = variable("USERPROFILE");
        if (!profile.empty())
            return PathResult{pathFromUtf8(profile), {}};
    }
    return r;
}

PathResult WinEnvironment::executablePath() {
    std::wstring path = growingBuffer([](wchar_t* b, DWORD n) {
        DWORD got = GetModuleFileNameW(nullptr, b, n);
        // A cut path is reported as a full buffer, which makes the caller grow it.
        return got;
    });
    PathResult r;
    if (path.empty())
        r.error = "실행 파일 경로를 확인하지 못했습니다: " + systemErrorText(GetLastError());
    else
        r.path = std::filesystem::path(path);
    return r;
}

// Process id of the running installer.
std::uint32_t WinEnvironment::processId() {
    return GetCurrentProcessId();
}

PathResult WinEnvironment::specialFolder(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::Desktop:
            return knownFolder(FOLDERID_Desktop, "바탕 화면");
        case SpecialFolder::StartMenuPrograms:
            return knownFolder(FOLDERID_Programs, "시작 메뉴 프로그램");
        case SpecialFolder::Startup:
            return knownFolder(FOLDERID_Startup, "시작프로그램");
        case SpecialFolder::Downloads:
            return knownFolder(FOLDERID_Downloads, "다운로드");
    }
    // Reached only for a value outside the enumeration.
    return PathResult{{}, "알 수 없는 폴더입니다."};
}

LocalTime WinClock::localNow() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    LocalTime r;
    r.year = t.wYear;
    r.month = t.wMonth;
    r.day = t.wDay;
    r.hour = t.wHour;
    r.minute = t.wMinute;
    r.second = t.wSecond;
    return r;
}

std::chrono::steady_clock::time_point WinClock::steadyNow() {
    return std::chrono::steady_clock::now();
}

void WinClock::sleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace kv::win
