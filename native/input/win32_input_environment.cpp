/*
 * Wraps the Win32 calls the input code needs (key state, foreground and capture windows, cursor,
 * window facts, hooks) behind the BriselInputEnvironment interface, so callers can be given a
 * different implementation. A single function-local instance is shared by every caller, so the one
 * cached answer about the input desktop holds for the whole process. Two helpers compare the
 * calling thread's desktop with the current input desktop by name.
 */
#include "native/input/input_environment.h"

#include <cwchar>

namespace brisel {
namespace {

// A desktop handle from OpenInputDesktop, closed once.
class ScopedDesktop {
public:
    // Takes ownership of whatever OpenInputDesktop returned, including null, and closes it on
    // scope exit.
    explicit ScopedDesktop(HDESK desktop) noexcept : desktop_(desktop) {}
    ~ScopedDesktop() {
        if (desktop_ != nullptr) ::CloseDesktop(desktop_);
    }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;
    HDESK Get() const noexcept { return desktop_; }

private:
    HDESK desktop_ = nullptr;
};

// The capacity is counted in characters and passed to the API in bytes. The buffer is emptied
// first so a failed query leaves an empty string. A null desktop returns false without calling the
// API.
bool DesktopName(HDESK desktop, wchar_t* buffer, DWORD capacity) {
    DWORD needed = 0;
    buffer[0] = L'\0';
    return desktop != nullptr &&
           ::GetUserObjectInformationW(desktop, UOI_NAME, buffer, capacity * sizeof(wchar_t), &needed) != FALSE;
}

// 1 the input desktop is ours, 0 another one (or one we may not open: the secure desktop), -1 unknown.
int CompareInputDesktop() {
    wchar_t own[256];
    if (!DesktopName(::GetThreadDesktop(::GetCurrentThreadId()), own, 256)) return -1;
    // The ScopedDesktop constructor makes no API calls, so the GetLastError on the next line still
    // reports the OpenInputDesktop failure.
    const ScopedDesktop input(::OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS));
    if (input.Get() == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED ? 0 : -1;
    wchar_t current[256];
    if (!DesktopName(input.Get(), current, 256)) return -1;
    // Desktop names are compared without regard to case.
    return _wcsicmp(own, current) == 0 ? 1 : 0;
}

class Win32InputEnvironment final : public BriselInputEnvironment {
public:
    // The high bit of GetAsyncKeyState means the key is down now. The low bit, which reports
    // presses since an earlier call, is ignored.
    bool IsKeyDown(int virtualKey) const override { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }
    HWND ForegroundWindow() const override { return GetForegroundWindow(); }
    HWND CaptureWindow() const override { return GetCapture(); }
    bool CursorPosition(POINT* point) const override { return GetCursorPos(point) != FALSE; }
    std::uint64_t TickCount() const override { return GetTickCount64(); }
    HWND RootWindow(HWND window) const override { return GetAncestor(window, GA_ROOT); }
    bool IsEnabled(HWND window) const override { return IsWindowEnabled(window) != FALSE; }
    bool IsVisible(HWND window) const override { return IsWindowVisible(window) != FALSE; }
    DWORD WindowProcessId(HWND window) const override {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        return processId;
    }
    DWORD CurrentProcessId() const override { return GetCurrentProcessId(); }
    int ClassName(HWND window, wchar_t* buffer, int capacity) const override {
        if (capacity <= 0) return 0;
        buffer[0] = L'\0';
        const int length = GetClassNameW(window, buffer, capacity);
        return length > 0 ? length : 0;
    }
    bool GuiThreadState(HWND window, BriselGuiThreadState* state) const override {
        const DWORD threadId = GetWindowThreadProcessId(window, nullptr);
        if (threadId == 0) return false;
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        if (!GetGUIThreadInfo(threadId, &info)) return false;
        state->focus = info.hwndFocus;
        state->caret = info.hwndCaret;
        state->caretRect = info.rcCaret;
        return true;
    }
    HHOOK SetHook(int kind, HOOKPROC procedure) override {
        // A thread id of 0 installs the hook for all threads on the desktop, with the executable's
        // module as the hook's module.
        return SetWindowsHookExW(kind, procedure, GetModuleHandleW(nullptr), 0);
    }
    bool RemoveHook(HHOOK hook) override { return UnhookWindowsHookEx(hook) != FALSE; }
    void AnswerWaitingHookCalls() override {
        MSG pending;
        // PeekMessageW dispatches any pending sent messages before it checks the queue. With
        // PM_QS_SENDMESSAGE and PM_NOREMOVE it handles only those and leaves posted messages
        // queued.
        PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    std::uint64_t HookTimeout() const override {
        DWORD value = 0;
        DWORD size = sizeof(value);
        // The value may be stored as a DWORD or as a decimal string, so the DWORD form is tried
        // first. The function returns 0 when neither is readable. Text that does not parse as a
        // number also yields 0, because wcstoul returns 0.
        if (::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LowLevelHooksTimeout", RRF_RT_REG_DWORD,
                           nullptr, &value, &size) == ERROR_SUCCESS) {
            return value;
        }
        wchar_t text[16] = {};
        size = sizeof(text);
        if (::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LowLevelHooksTimeout", RRF_RT_REG_SZ,
                           nullptr, text, &size) == ERROR_SUCCESS) {
            return std::wcstoul(text, nullptr, 10);
        }
        return 0;
    }
    std::uint32_t DesktopSwitchCount() const override { return BriselDesktopSwitchCount(); }
    bool OnInputDesktop() const override {
        // The first answer comes while a key our hooks saw is held, so the input desktop is ours then;
        // a system that answers otherwise (or cannot answer) is not asked again.
        if (inputDesktopUsable_ == 0) return true;
        // Traced: if the first comparison gives 1, the cache becomes 1. Later, 1 or -1 returns
        // true and 0 returns false. If the first comparison gives 0 or -1, the cache becomes 0 and
        // every call, this one included, returns true.
        const int compared = CompareInputDesktop();
        if (inputDesktopUsable_ < 0) inputDesktopUsable_ = compared == 1 ? 1 : 0;
        return inputDesktopUsable_ == 0 || compared != 0;
    }

private:
    // -1 means not yet asked, 1 means comparisons are trusted, 0 means they are ignored. It is
    // mutable because the const query fills it in.
    mutable int inputDesktopUsable_ = -1;
};

}  // namespace

// Constructed on first use. Every call returns the same object.
BriselInputEnvironment& BriselWin32InputEnvironment() {
    static Win32InputEnvironment environment;
    return environment;
}

}  // namespace brisel
