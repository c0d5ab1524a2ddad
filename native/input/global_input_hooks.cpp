// The Win32 shell: the two low-level hook procedures and their installation. The procedures only forward
// to the controller, which decides from fixed tables without allocating or blocking.
#include "native/input/global_input_controller.h"

namespace brisel {
namespace {

// The one controller whose hooks are installed in this process.
BriselGlobalInputController* g_hookOwner = nullptr;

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
    return true;
}

void BriselGlobalInputController::UninstallHooks() {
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
