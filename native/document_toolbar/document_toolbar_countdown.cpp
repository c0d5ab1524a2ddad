// The countdown entry's keyboard session. The toolbar never takes the activation, except here: a
// press on a duration field or on confirm is admitted by the input controller (it asks
// CountdownInputWindowAt and BeginCountdownSession), passes natively to the more window, which then
// activates, takes the focus and the typed keys, and hands the foreground back to the document
// window it took it from when the entry closes.
//
//   0 idle -> (admitted press) 1 admitted -> (deactivated, focus lost, foreground left Photoshop)
//   2 ending -> (CloseMenus) 0; closing an admitted session restores the previous foreground.

#include "native/document_toolbar/document_toolbar_window.h"

#include <windowsx.h>

namespace brisel {

// Returns the more window only while the toolbar is shown, its context is ready, surface kind 2 is
// open, the session is not ending, and the row under the screen point takes countdown input.
// Otherwise it returns null, so the press stays on its normal path.
HWND BriselDocumentToolbarWindow::CountdownInputWindowAt(POINT point) const {
    if (!shown_ || !contextReady_ || !surfaceOpen_ || surfaceKind_ != 2 || countdownPhase_ == 2 || !moreWindow_) {
        return nullptr;
    }
    return timerPopup_.TakesCountdownInput(MenuRowAt(point)) ? moreWindow_.Get() : nullptr;
}

bool BriselDocumentToolbarWindow::BeginCountdownSession(HWND window) {
    // Besides the hit-test conditions, admission needs the timer popup's countdown to be open and
    // the window to be the more window itself.
    if (window == nullptr || window != moreWindow_.Get() || !shown_ || !contextReady_ || !surfaceOpen_ ||
        surfaceKind_ != 2 || !timerPopup_.countdownOpen) {
        return false;
    }
    // An ending session refuses new admissions until CloseMenus brings the phase back to 0.
    if (countdownPhase_ == 2) return false;
    // A second admission of a live session changes nothing, so the foreground saved by the first
    // admission is not overwritten.
    if (countdownPhase_ == 1) return true;
    // Saved before the more window activates, so EndCountdownInput has a window to hand the
    // foreground back to.
    countdownPreviousForeground_ = ::GetForegroundWindow();
    countdownPhase_ = 1;
    countdownEndReason_ = {};
    WriteDiagnostic("countdown.admitted", "original-pointer-down");
    return true;
}

bool BriselDocumentToolbarWindow::CountdownInputHasFocus() const {
    HWND more = moreWindow_.Get();
    // Keys count as countdown input only when all of these hold: the session is admitted, the
    // popup is editing, and the more window is both foreground and focus.
    return countdownPhase_ == 1 && timerPopup_.editing && more != nullptr && ::GetForegroundWindow() == more &&
           ::GetFocus() == more;
}

void BriselDocumentToolbarWindow::BeginCountdownEnding(std::string_view reason) {
    // Only an admitted session moves to ending. Later deactivation or focus-loss messages keep the
    // first reason.
    if (countdownPhase_ != 1) return;
    countdownPhase_ = 2;
    countdownEndReason_ = reason;
    WriteDiagnostic("countdown.ending", reason);
}

void BriselDocumentToolbarWindow::EndCountdownInput(bool restoreFocus) {
    // All session state is cleared before the window check, so even a missing more window leaves
    // the phase at 0.
    HWND previous = countdownPreviousForeground_;
    countdownPreviousForeground_ = nullptr;
    // Read before the reset: the release handler runs only for a session that was actually open.
    const bool existed = countdownPhase_ != 0;
    countdownPhase_ = 0;
    countdownEndReason_ = {};
    HWND more = moreWindow_.Get();
    if (more == nullptr) return;
    // The input controller's claim on the press ends with the session.
    if (existed && pointerReleaseHandler_) pointerReleaseHandler_(more);
    if (::GetCapture() == more) ::ReleaseCapture();
    const LONG_PTR style = ::GetWindowLongPtrW(more, GWL_EXSTYLE);
    // Puts back WS_EX_NOACTIVATE so later clicks on the more window no longer activate it. The
    // style is written only when the bit is missing.
    if ((style & WS_EX_NOACTIVATE) == 0) ::SetWindowLongPtrW(more, GWL_EXSTYLE, style | WS_EX_NOACTIVATE);
    // The foreground is restored only when asked for, and only while the more window still holds
    // it, so a window the user has since activated is left alone. The saved window must also still
    // exist, be visible and enabled, and have photoshopRootWindow_ as its root.
    if (!restoreFocus || ::GetForegroundWindow() != more || !contextReady_ || previous == nullptr ||
        !::IsWindow(previous) || !::IsWindowVisible(previous) || !::IsWindowEnabled(previous) ||
        ::GetAncestor(previous, GA_ROOT) != photoshopRootWindow_) {
        return;
    }
    if (!::SetForegroundWindow(previous) && operationErrorHandler_) {
        operationErrorHandler_("Could not restore the document window after countdown input.");
    }
}

void BriselDocumentToolbarWindow::RenderCountdownInput() {
    // Rebuilds the menu rows from the popup's current state before drawing, so typed digits and
    // the focused field show up.
    menuItems_ = timerPopup_.BuildItems();
    const HRESULT result = RenderMoreSurface();
    if (FAILED(result)) ReportFailure(result, "render countdown duration input");
}

void BriselDocumentToolbarWindow::ActivateCountdownRow(int row) {
    // The pressed row is cleared first, so one press activates at most once. The release must land
    // on the row that was pressed.
    const int pressed = pressedMenuRow_;
    pressedMenuRow_ = -1;
    if (row != pressed || row < 0) return;
    // The release of the press that opened the surface is swallowed once instead of selecting a
    // row.
    if (pointer_.surfaceOpenedByPress) {
        pointer_.surfaceOpenedByPress = false;
        return;
    }
    SelectExpandedMenuItem(row);
}

void BriselDocumentToolbarWindow::CountdownButtonDown(POINT point) {
    HWND more = moreWindow_.Get();
    POINT release{};
    // Asks whether a hook already saw this button's release, and where it happened.
    const bool hookDelivered = hookPressQuery_ && hookPressQuery_(more, &release);
    const int row = MenuRowAt(point);
    if (timerPopup_.TakesCountdownInput(row)) {
        // Rows up to 5 map to field row - 3, so row 4 focuses field 1. Higher input rows keep the
        // field already focused.
        const int field = row <= 5 ? row - 3 : timerPopup_.focusedField;
        if (::GetForegroundWindow() == more) ::SetFocus(more);
        // If the more window cannot be foreground and focused, the session cannot receive keys, so
        // the menus close and the failure is reported.
        if (::GetForegroundWindow() != more || ::GetFocus() != more) {
            CloseMenus(false, "");
            if (operationErrorHandler_) operationErrorHandler_("Could not focus the countdown duration input.");
            return;
        }
        timerPopup_.FocusField(field);
        WriteDiagnostic("countdown.editing", "native-button-down");
    }
    if (!timerPopup_.editing || ::GetForegroundWindow() != more || ::GetFocus() != more) return;
    if (!hookDelivered) {
        ::SetCapture(more);
        if (::GetCapture() != more) {
            CloseMenus(false, "");
            if (operationErrorHandler_) operationErrorHandler_("Could not capture the countdown input click.");
            return;
        }
    }
    pressedMenuRow_ = row;
    RenderCountdownInput();
    if (hookDelivered) {
        // The button went up before the window took the press: its release is handled now.
        if (::GetCapture() == more) ::ReleaseCapture();
        // The row comes from where the hook saw the release, not from the press point.
        ActivateCountdownRow(MenuRowAt(release));
    }
}

void BriselDocumentToolbarWindow::CountdownButtonUp(POINT point) {
    HWND more = moreWindow_.Get();
    // Acts only on its own capture, so an up with no matching captured down is ignored.
    if (::GetCapture() != more) return;
    ::ReleaseCapture();
    if (countdownPhase_ == 1) ActivateCountdownRow(MenuRowAt(point));
}

LRESULT BriselDocumentToolbarWindow::HandleCountdownMessage(UINT message, WPARAM wparam, LPARAM lparam, bool* handled) {
    *handled = true;
    HWND more = moreWindow_.Get();
    switch (message) {
        case WM_ACTIVATE:
            *handled = false;
            if (countdownPhase_ == 0) return 0;
            if (LOWORD(wparam) != WA_INACTIVE) {
                WriteDiagnostic("countdown.activate", "window-activated");
            } else {
                BeginCountdownEnding("window-deactivated");
            }
            return 0;
        case WM_SETFOCUS:
            *handled = false;
            if (countdownPhase_ == 1) WriteDiagnostic("countdown.focus", "keyboard-focus-acquired");
            return 0;
        case WM_KILLFOCUS:
            BeginCountdownEnding("keyboard-focus-lost");
            return 0;
        // Grants activation only for a left press on an input row of an admitted session. Every
        // other click gets MA_NOACTIVATE, keeping the toolbar from taking activation.
        case WM_MOUSEACTIVATE: {
            POINT cursor{};
            if (countdownPhase_ == 1 && HIWORD(lparam) == WM_LBUTTONDOWN && ::GetCursorPos(&cursor) &&
                CountdownInputWindowAt(cursor) != nullptr) {
                WriteDiagnostic("countdown.mouse-activate", "activate-original-pointer");
                return MA_ACTIVATE;
            }
            return MA_NOACTIVATE;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ::ClientToScreen(more, &point);
            // An up is always routed, so a captured press can end. A down is acted on only in an
            // admitted session.
            if (message == WM_LBUTTONUP) {
                CountdownButtonUp(point);
            } else if (countdownPhase_ == 1) {
                CountdownButtonDown(point);
            }
            return 0;
        }
        case WM_KEYDOWN:
        case WM_CHAR: {
            // Keys pass through untouched unless the session is admitted and editing with the more
            // window as foreground and focus.
            if (countdownPhase_ != 1 || !timerPopup_.editing || ::GetForegroundWindow() != more || ::GetFocus() != more) {
                *handled = false;
                return 0;
            }
            // The high bit of GetKeyState is set while the key is down.
            const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
            switch (timerPopup_.HandleEntryKey(message, wparam, shift)) {
                case BriselCountdownKeyResult::Confirm:
                    // Confirm selects menu row 6 directly, the same path a release on that row
                    // takes.
                    SelectExpandedMenuItem(6);
                    return 0;
                case BriselCountdownKeyResult::Handled:
                    RenderCountdownInput();
                    return 0;
                case BriselCountdownKeyResult::NotHandled:
                    *handled = false;
                    return 0;
            }
            return 0;
        }
        default:
            *handled = false;
            return 0;
    }
}

}  // namespace brisel
