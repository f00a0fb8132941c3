/*
 * Starts other programs from the installer, always by absolute path. runHidden runs a program
 * without a window: stdin reads from NUL, and stdout and stderr share one pipe, which is drained
 * until the child closes it. It then waits for the child and returns the text and the exit code.
 * startVisible launches a program with its own folder as current directory and returns at once
 * without waiting. AttributeList owns the heap block that limits which handles the hidden child
 * inherits; both paths build the command line from UTF-8 arguments through buildCommandLine.
 */
#include "win32/process_win.h"

#include <windows.h>

#include <vector>

#include "core/command_line.h"
#include "win32/handles_win.h"
#include "win32/text_win.h"

namespace kv::win {

// Two-step setup: the first call only reports the needed size, and the second initialises the
// allocated block. If either step fails, m_list ends up null, and runHidden then does without the
// list.
AttributeList::AttributeList(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    m_list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (m_list && !InitializeProcThreadAttributeList(m_list, count, 0, &size)) {
        HeapFree(GetProcessHeap(), 0, m_list);
        m_list = nullptr;
    }
}

// Only a list that was fully initialised is deleted and freed; a failed constructor left nothing
// to release.
AttributeList::~AttributeList() {
    if (!m_list)
        return;
    DeleteProcThreadAttributeList(m_list);
    HeapFree(GetProcessHeap(), 0, m_list);
}

namespace {

// The error names the program's path and appends the system's text for the code, so the user can
// see which tool failed and why.
std::string startFailure(const std::filesystem::path& program, DWORD code) {
    return "프로그램을 시작하지 못했습니다 (" + pathToUtf8(program) + "): " + systemErrorText(code);
}

// NB: the program is always given as a full path in lpApplicationName. With a bare name,
// CreateProcessW would search the installer's own folder first, which for a downloaded setup is
// the Downloads folder: anything placed there under a tool's name would run instead.
bool checkAbsolute(const std::filesystem::path& program, std::string& error) {
    if (program.is_absolute())
        return true;
    error = startFailure(program, ERROR_BAD_PATHNAME);
    return false;
}

// CreateProcessW may write into its command-line argument, so the line is copied into a writable,
// NUL-terminated buffer instead of passing a const string.
std::vector<wchar_t> mutableCommandLine(const std::filesystem::path& program,
                                        const std::vector<std::string>& args) {
    std::wstring line = toUtf16(buildCommandLine(pathToUtf8(program), args));
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    return buffer;
}

}  // namespace

RunResult WinProcesses::runHidden(const std::filesystem::path& program,
                                  const std::vector<std::string>& args) {
    RunResult result;
    if (!checkAbsolute(program, result.startError))
        return result;

    // Both pipe ends and the NUL handle are created inheritable; the read end is excluded again
    // just below.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.receive(), writeEnd.receive(), &inherit, 0)) {
        result.startError = startFailure(program, GetLastError());
        return result;
    }
    // The child must not hold the read end, or the pipe would not signal its end to this process.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    // A child that reads its input gets end of file at once instead of waiting on the installer's
    // own stdin. If NUL cannot be opened, input stays empty and only the pipe is inherited.
    UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));

    // Only this run's own handles reach the child: a pipe end inherited by a sibling run on
    // another thread would keep this pipe open and the read below would never end.
    HANDLE inherited[2] = {writeEnd.get(), input.get()};
    DWORD inheritedCount = input ? 2 : 1;
    AttributeList attributes(1);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = input.get();
    si.StartupInfo.hStdOutput = writeEnd.get();
    si.StartupInfo.hStdError = writeEnd.get();
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    // Without a usable list the child is started with plain inheritance, which passes every
    // inheritable handle of the process.
    if (attributes &&
        UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  inheritedCount * sizeof(HANDLE), nullptr, nullptr)) {
        si.lpAttributeList = attributes.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    std::wstring application = program.wstring();
    std::vector<wchar_t> commandLine = mutableCommandLine(program, args);
    PROCESS_INFORMATION pi{};
    // bInheritHandles must be TRUE for the standard handles in si to reach the child.
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                        nullptr, nullptr, &si.StartupInfo, &pi)) {
        result.startError = startFailure(program, GetLastError());
        return result;
    }
    // The process and thread handles are owned from here on, so every return below closes them.
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    // Our copy of the write end must go, or the pipe never reports its end.
    writeEnd.reset();
    input.reset();

    char buffer[4096];
    DWORD got = 0;
    // Reading comes before waiting: a child that fills the pipe buffer would block until this
    // reads, so waiting first could hang both. ReadFile fails once every write end is closed,
    // which ends the loop. stdout and stderr arrive interleaved in one string.
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        result.output.append(buffer, got);

    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.exitCode = code;
    return result;
}

Error WinProcesses::startVisible(const std::filesystem::path& program,
                                 const std::vector<std::string>& args) {
    Error error;
    if (!checkAbsolute(program, error))
        return error;
    std::wstring application = program.wstring();
    // A program given as an absolute path normally has a parent folder; an empty one leaves the
    // current directory unchanged.
    std::wstring folder = program.parent_path().wstring();
    std::vector<wchar_t> commandLine = mutableCommandLine(program, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
        return startFailure(program, GetLastError());
    // The handles are closed at once; the started program keeps running on its own and is not
    // waited for.
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    return {};
}

}  // namespace kv::win
