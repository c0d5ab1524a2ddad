#include "native/input/input_environment.h"

namespace brisel {
namespace {

class Win32InputEnvironment final : public BriselInputEnvironment {
public:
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
};

}  // namespace

BriselInputEnvironment& BriselWin32InputEnvironment() {
    static Win32InputEnvironment environment;
    return environment;
}

}  // namespace brisel
