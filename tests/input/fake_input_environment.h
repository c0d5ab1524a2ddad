/*
 * Answers every query of BriselInputEnvironment from public fields a test assigns, so the
 * controller sees exactly the keys, foreground, capture, cursor, tick, desktop and windows a case
 * scripts. Windows sit in a map keyed by handle. A handle missing from it answers as no window:
 * null root, disabled, invisible, process 0, empty class and no thread state. Only the hook calls
 * change state: SetHook hands out numbered handles and records them, RemoveHook erases them, and
 * AnswerWaitingHookCalls counts its calls. Time never moves by itself; tick changes only when a
 * test adds to it.
 */
#pragma once
// A scripted system for the input controller: key state, windows, foreground, capture, cursor and tick.

#include "native/input/input_environment.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace brisel::test {

struct FakeWindow {
    HWND root = nullptr;  // null: the window is its own root
    bool enabled = true;
    bool visible = true;
    DWORD processId = 0;
    std::wstring className;
    BriselGuiThreadState guiThread;
};

class FakeInputEnvironment final : public BriselInputEnvironment {
public:
    // Indexed by virtual-key code. IsKeyDown answers false for any code outside 0 to 255 rather
    // than reading past the array.
    bool keysDown[256] = {};
    HWND foreground = nullptr;
    HWND capture = nullptr;
    POINT cursor{100, 100};
    bool cursorAvailable = true;
    std::uint64_t tick = 1000;
    DWORD currentProcessId = 77;
    std::map<HWND, FakeWindow> windows;
    // Returned as is; a case increments it where a desktop switch happens.
    std::uint32_t desktopSwitches = 0;
    bool onInputDesktop = true;

    bool IsKeyDown(int virtualKey) const override {
        return virtualKey >= 0 && virtualKey < 256 && keysDown[virtualKey];
    }
    HWND ForegroundWindow() const override { return foreground; }
    HWND CaptureWindow() const override { return capture; }
    bool CursorPosition(POINT* point) const override {
        // When no cursor is available, the output point is left untouched.
        if (cursorAvailable) *point = cursor;
        return cursorAvailable;
    }
    std::uint64_t TickCount() const override { return tick; }
    HWND RootWindow(HWND window) const override {
        const FakeWindow* found = Find(window);
        return found == nullptr ? nullptr : (found->root != nullptr ? found->root : window);
    }
    bool IsEnabled(HWND window) const override { return Find(window) != nullptr && Find(window)->enabled; }
    bool IsVisible(HWND window) const override { return Find(window) != nullptr && Find(window)->visible; }
    DWORD WindowProcessId(HWND window) const override {
        return Find(window) == nullptr ? 0 : Find(window)->processId;
    }
    DWORD CurrentProcessId() const override { return currentProcessId; }
    int ClassName(HWND window, wchar_t* buffer, int capacity) const override {
        // buffer[0] is written before the lookup, so the buffer must hold one character even for
        // an unknown window. A class such as BriselHud with capacity 4 is cut to Bri, and 3 is
        // returned.
        buffer[0] = L'\0';
        const FakeWindow* found = Find(window);
        if (found == nullptr || found->className.empty()) return 0;
        const std::wstring name = found->className.substr(0, static_cast<size_t>(capacity - 1));
        name.copy(buffer, name.size());
        buffer[name.size()] = L'\0';
        return static_cast<int>(name.size());
    }
    bool GuiThreadState(HWND window, BriselGuiThreadState* state) const override {
        const FakeWindow* found = Find(window);
        if (found == nullptr) return false;
        *state = found->guiThread;
        return true;
    }
    std::uint32_t DesktopSwitchCount() const override { return desktopSwitches; }
    bool OnInputDesktop() const override { return onInputDesktop; }

    // Hooks: handles counted up from 1. A test empties installedHooks where the system removes the
    // hooks for their time-out.
    std::uint64_t hookTimeout = 0;
    int hookRefusedAfter = -1;  // how many SetHook calls succeed before one fails (-1: all do)
    std::set<HHOOK> installedHooks;
    int hooksSet = 0;
    // Counts AnswerWaitingHookCalls, which the renewal case expects exactly once.
    int waitingCallsAnswered = 0;

    HHOOK SetHook(int, HOOKPROC) override {
        // A refused call does not advance hooksSet. With hookRefusedAfter 1, the first call gets
        // handle 1 and every later call returns null, so successful handles stay consecutive.
        if (hookRefusedAfter >= 0 && hooksSet >= hookRefusedAfter) return nullptr;
        // Handle n is the integer n, which is what the fixture's Hook(n) builds for comparisons.
        const HHOOK hook = reinterpret_cast<HHOOK>(static_cast<std::uintptr_t>(++hooksSet));
        installedHooks.insert(hook);
        return hook;
    }
    // True only if the hook was still recorded, so removing one a test already cleared reports
    // failure.
    bool RemoveHook(HHOOK hook) override { return installedHooks.erase(hook) == 1; }
    void AnswerWaitingHookCalls() override { ++waitingCallsAnswered; }
    std::uint64_t HookTimeout() const override { return hookTimeout; }

private:
    const FakeWindow* Find(HWND window) const {
        const auto found = windows.find(window);
        return found == windows.end() ? nullptr : &found->second;
    }
};

}  // namespace brisel::test
