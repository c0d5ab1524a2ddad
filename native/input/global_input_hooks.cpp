// The Win32 shell: the two low-level hook procedures and their installation. The procedures only forward
// to the controller, which decides from fixed tables without allocating or blocking.
#include "native/input/global_input_controller.h"

namespace brisel {
namespace {

// The one controller whose hooks are installed in this process.
BriselGlobalInputController* g_hookOwner = nullptr;
std::uint32_t g_desktopSwitches = 0;

void CALLBACK DesktopSwitchProcedure(HWINEVENTHOOK, DWORD event, HWND, LONG, LONG, DWORD, DWORD) {
    if (event == EVENT_SYSTEM_DESKTOPSWITCH) ++g_desktopSwitches;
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
    keyboardHook_ = env_.SetHook(WH_KEYBOARD_LL, KeyboardHookProcedure);
    if (keyboardHook_ == nullptr) return false;
    mouseHook_ = env_.SetHook(WH_MOUSE_LL, MouseHookProcedure);
    if (mouseHook_ == nullptr) {
        env_.RemoveHook(keyboardHook_);
        keyboardHook_ = nullptr;
        return false;
    }
    g_hookOwner = this;
    // Out of context: the notification arrives through this thread's message retrieval, like the hooks.
    desktopSwitchHook_ = SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr,
                                         DesktopSwitchProcedure, 0, 0, WINEVENT_OUTOFCONTEXT);
    lostReleases_.SetHookTimeout(env_.HookTimeout());
    return true;
}

// The new hooks go in before the old come out, and no hook message can run in between (they run in
// this thread's message retrieval), so nothing is seen twice or missed.
std::optional<bool> BriselGlobalInputController::RenewHooks() {
    if (keyboardHook_ == nullptr || mouseHook_ == nullptr) return true;
    // Hook calls already waiting for this thread are answered by the old hooks first.
    env_.AnswerWaitingHookCalls();
    const HHOOK keyboard = env_.SetHook(WH_KEYBOARD_LL, KeyboardHookProcedure);
    const HHOOK mouse = keyboard != nullptr ? env_.SetHook(WH_MOUSE_LL, MouseHookProcedure) : nullptr;
    if (mouse == nullptr) {
        // Keep the hooks there are: whether they still run cannot be told until a renewal succeeds
        // and unhooks them.
        if (keyboard != nullptr) env_.RemoveHook(keyboard);
        if (!renewalFailureReported_ && reportError_) reportError_("Could not renew the keyboard and mouse hooks.");
        renewalFailureReported_ = true;
        return std::nullopt;
    }
    renewalFailureReported_ = false;
    // A hook the system removed for its time-out is no longer a valid handle.
    const bool keyboardWasInstalled = env_.RemoveHook(keyboardHook_);
    const bool mouseWasInstalled = env_.RemoveHook(mouseHook_);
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
        env_.RemoveHook(mouseHook_);
        mouseHook_ = nullptr;
    }
    if (keyboardHook_ != nullptr) {
        env_.RemoveHook(keyboardHook_);
        keyboardHook_ = nullptr;
    }
    if (g_hookOwner == this) g_hookOwner = nullptr;
    ResetAfterUnhook();
}

}  // namespace brisel
