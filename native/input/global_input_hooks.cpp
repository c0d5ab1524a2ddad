// The Win32 shell: the two low-level hook procedures and their installation. The procedures only forward
// to the controller, which decides from fixed tables without allocating or blocking.
#include "native/input/global_input_controller.h"

#include <cwchar>

namespace brisel {
namespace {

// The one controller whose hooks are installed in this process.
BriselGlobalInputController* g_hookOwner = nullptr;
std::uint32_t g_desktopSwitches = 0;

void CALLBACK DesktopSwitchProcedure(HWINEVENTHOOK, DWORD event, HWND, LONG, LONG, DWORD, DWORD) {
    if (event == EVENT_SYSTEM_DESKTOPSWITCH) ++g_desktopSwitches;
}

// The system's low-level hook time-out in milliseconds, 0 when it is not configured.
std::uint64_t ConfiguredHookTimeout() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LowLevelHooksTimeout", RRF_RT_REG_DWORD,
                       nullptr, &value, &size) == ERROR_SUCCESS) {
        return value;
    }
    wchar_t text[16] = {};
    size = sizeof(text);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LowLevelHooksTimeout", RRF_RT_REG_SZ, nullptr,
                       text, &size) == ERROR_SUCCESS) {
        return std::wcstoul(text, nullptr, 10);
    }
    return 0;
}

LRESULT CALLBACK KeyboardHookProcedure(int code, WPARAM wParam, LPARAM lParam) {
    bool swallow = false;
    if (code == HC_ACTION && g_hookOwner != nullptr) {
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        swallow = g_hookOwner->HandleKeyboardHook(info->vkCode, static_cast<unsigned>(wParam));
    }
    const LRESULT next = CallNextHookEx(nullptr, code, wParam, lParam);
    return swallow ? 1 : next;
}

LRESULT CALLBACK MouseHookProcedure(int code, WPARAM wParam, LPARAM lParam) {
    bool swallow = false;
    if (code == HC_ACTION && g_hookOwner != nullptr) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        swallow = g_hookOwner->HandleMouseHook(static_cast<unsigned>(wParam), *info);
    }
    const LRESULT next = CallNextHookEx(nullptr, code, wParam, lParam);
    return swallow ? 1 : next;
}

}  // namespace

std::uint32_t BriselDesktopSwitchCount() { return g_desktopSwitches; }

bool BriselGlobalInputController::InstallHooks() {
    if (keyboardHook_ != nullptr && mouseHook_ != nullptr) return true;
    if (g_hookOwner != nullptr && g_hookOwner != this) return false;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    keyboardHook_ = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProcedure, module, 0);
    if (keyboardHook_ == nullptr) return false;
    mouseHook_ = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProcedure, module, 0);
    if (mouseHook_ == nullptr) {
        UnhookWindowsHookEx(keyboardHook_);
        keyboardHook_ = nullptr;
        return false;
    }
    g_hookOwner = this;
    // Out of context: the notification arrives through this thread's message retrieval, like the hooks.
    desktopSwitchHook_ = SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr,
                                         DesktopSwitchProcedure, 0, 0, WINEVENT_OUTOFCONTEXT);
    lostReleases_.SetHookTimeout(ConfiguredHookTimeout());
    return true;
}

// The new hooks go in before the old come out, and no hook message can run in between (they run in
// this thread's message retrieval), so nothing is seen twice or missed.
bool BriselGlobalInputController::RenewHooks() {
    if (keyboardHook_ == nullptr || mouseHook_ == nullptr) return true;
    // Hook calls already waiting for this thread are answered by the old hooks first.
    MSG pending;
    PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProcedure, module, 0);
    const HHOOK mouse = keyboard != nullptr ? SetWindowsHookExW(WH_MOUSE_LL, MouseHookProcedure, module, 0) : nullptr;
    if (mouse == nullptr) {
        // Keep the hooks there are; whether they still run cannot be told.
        if (keyboard != nullptr) UnhookWindowsHookEx(keyboard);
        return true;
    }
    // A hook the system removed for its time-out is no longer a valid handle.
    const bool keyboardWasInstalled = UnhookWindowsHookEx(keyboardHook_) != FALSE;
    const bool mouseWasInstalled = UnhookWindowsHookEx(mouseHook_) != FALSE;
    keyboardHook_ = keyboard;
    mouseHook_ = mouse;
    ++hookRenewals_;
    return keyboardWasInstalled && mouseWasInstalled;
}

void BriselGlobalInputController::UninstallHooks() {
    if (desktopSwitchHook_ != nullptr) {
        UnhookWinEvent(desktopSwitchHook_);
        desktopSwitchHook_ = nullptr;
    }
    if (mouseHook_ != nullptr) {
        UnhookWindowsHookEx(mouseHook_);
        mouseHook_ = nullptr;
    }
    if (keyboardHook_ != nullptr) {
        UnhookWindowsHookEx(keyboardHook_);
        keyboardHook_ = nullptr;
    }
    if (g_hookOwner == this) g_hookOwner = nullptr;
    ResetAfterUnhook();
}

}  // namespace brisel
