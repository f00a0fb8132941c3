// Owners of Win32 handles, so that clean-up never depends on control flow.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace kv::win {

// A kernel handle closed with CloseHandle (process, thread, pipe end, file).
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : m_h(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& o) noexcept : m_h(std::exchange(o.m_h, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) {
            reset();
            m_h = std::exchange(o.m_h, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return m_h; }
    HANDLE* receive() {
        reset();
        return &m_h;
    }
    explicit operator bool() const { return m_h != nullptr; }
    void reset() {
        if (m_h)
            CloseHandle(m_h);
        m_h = nullptr;
    }

  private:
    HANDLE m_h = nullptr;
};

// Memory handed out by the shell (SHGetKnownFolderPath), freed with CoTaskMemFree.
class CoTaskText {
  public:
    CoTaskText() = default;
    ~CoTaskText() {
        if (m_p)
            CoTaskMemFree(m_p);
    }
    CoTaskText(const CoTaskText&) = delete;
    CoTaskText& operator=(const CoTaskText&) = delete;
    PWSTR* receive() { return &m_p; }
    PCWSTR get() const { return m_p; }

  private:
    PWSTR m_p = nullptr;
};

// Memory handed out with LocalAlloc by the system (FormatMessageW, CommandLineToArgvW).
template <typename T>
class LocalMemory {
  public:
    LocalMemory() = default;
    explicit LocalMemory(T* p) : m_p(p) {}
    ~LocalMemory() {
        if (m_p)
            LocalFree(m_p);
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    T* get() const { return m_p; }
    T** receive() { return &m_p; }

  private:
    T* m_p = nullptr;
};

// A process-thread attribute list (STARTUPINFOEX), deleted and freed on scope exit.
class AttributeList {
  public:
    explicit AttributeList(DWORD count);
    ~AttributeList();
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return m_list; }
    explicit operator bool() const { return m_list != nullptr; }

  private:
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

}  // namespace kv::win
