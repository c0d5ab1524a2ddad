#pragma once
// What the input controller asks of the system. The hook path decides from these answers only, so a
// table of cases can drive it with a fake; the Win32 implementation forwards to user32.

#include <windows.h>

#include <cstdint>

namespace brisel {

struct BriselGuiThreadState {
    HWND focus = nullptr;
    HWND caret = nullptr;
    RECT caretRect{};
};

class BriselInputEnvironment {
public:
    virtual ~BriselInputEnvironment() = default;
    virtual bool IsKeyDown(int virtualKey) const = 0;  // asynchronous state
    virtual HWND ForegroundWindow() const = 0;
    virtual HWND CaptureWindow() const = 0;
    virtual bool CursorPosition(POINT* point) const = 0;
    virtual std::uint64_t TickCount() const = 0;
    virtual HWND RootWindow(HWND window) const = 0;
    virtual bool IsEnabled(HWND window) const = 0;
    virtual bool IsVisible(HWND window) const = 0;
    virtual DWORD WindowProcessId(HWND window) const = 0;
    virtual DWORD CurrentProcessId() const = 0;
    // Copies the class name into buffer (always terminated); gives its length, 0 on failure.
    virtual int ClassName(HWND window, wchar_t* buffer, int capacity) const = 0;
    // Focus, caret window and caret rectangle of the thread that owns the window.
    virtual bool GuiThreadState(HWND window, BriselGuiThreadState* state) const = 0;
    // How many times the system reported a switch of the input desktop (lock screen, secure desktop).
    virtual std::uint32_t DesktopSwitchCount() const = 0;
    // Whether the desktop that takes input is this thread's desktop (true where that cannot be told).
    virtual bool OnInputDesktop() const = 0;

    // The low-level hooks (WH_KEYBOARD_LL, WH_MOUSE_LL), called in this thread's message retrieval.
    virtual HHOOK SetHook(int kind, HOOKPROC procedure) = 0;
    // False when the hook was no longer installed: the system removed it for its time-out.
    virtual bool RemoveHook(HHOOK hook) = 0;
    // Answers the hook calls already waiting for this thread.
    virtual void AnswerWaitingHookCalls() = 0;
    // The system's low-level hook time-out in milliseconds, 0 when it is not configured.
    virtual std::uint64_t HookTimeout() const = 0;
};

// Counts the system's desktop-switch notifications; the hooks' shell installs the notification.
std::uint32_t BriselDesktopSwitchCount();

// The process's user32-backed environment.
BriselInputEnvironment& BriselWin32InputEnvironment();

}  // namespace brisel
