// The toolbar window's messages and timers, the more window's subclass procedure, and the three
// operations that end what goes on: CancelInteraction, CloseMenus and Hide.

#include "native/document_toolbar/document_toolbar_window.h"

#include <commctrl.h>

namespace brisel {

LRESULT BriselDocumentToolbarWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE: {
            // LOWORD and HIWORD of lparam carry the new client width and height, each in the range
            // 0 to 65535.
            const UINT width = LOWORD(lparam);
            const UINT height = HIWORD(lparam);
            // A zero side (minimised, or a transient size) leaves the surface as it is.
            if (presenter_ && presenter_->IsReady() && width != 0 && height != 0) {
                const HRESULT result = presenter_->Resize(width, height);
                // A failed resize is reported, but the message still returns 0 and the surface
                // keeps its previous size.
                if (FAILED(result)) ReportFailure(result, "resize document toolbar graphics");
            }
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            ::BeginPaint(window_, &paint);
            Render();
            ::EndPaint(window_, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // Returning 1 tells the system the background is already erased, so nothing is filled
            // in before Render draws over it.
            return 1;
        case WM_SETTINGCHANGE:
            // Only a work-area change matters here; any other setting change gets the default
            // handling.
            if (wparam != SPI_SETWORKAREA) return ::DefWindowProcW(window_, message, wparam, lparam);
            RevalidatePresentationAfterDisplayChange();
            return 0;
        case WM_DISPLAYCHANGE:
        case WM_DPICHANGED:
            RevalidatePresentationAfterDisplayChange();
            return 0;
        case WM_CANCELMODE:
            // The system's cancel-mode request ends whatever gesture is running, with an empty
            // reason.
            CancelInteraction("");
            return 0;
        case WM_MOUSEACTIVATE:
            // While the settings window is over Photoshop, a click on the toolbar asks it to close
            // (only if it is enabled) and the click is eaten without activating the toolbar.
            if (SettingsWindowOverPhotoshop()) {
                if (::IsWindowEnabled(settingsWindow_)) ::PostMessageW(settingsWindow_, WM_CLOSE, 0, 0);
                return MA_NOACTIVATEANDEAT;
            }
            // Otherwise the click goes through but the toolbar never takes activation, so the
            // keyboard stays where it was.
            return MA_NOACTIVATE;
        case WM_TIMER:
            switch (wparam) {
                case kBriselToolbarSortingTimer:
                case kBriselToolbarToolsTimer:
                case kBriselToolbarTimerHoldTimer:
                    // The three pointer-machine timers are handed to pointer_ with their id as an
                    // int; any other id falls to the inner switch's remaining cases.
                    pointer_.HandleTimer(static_cast<int>(wparam));
                    return 0;
                case 6: {
                    POINT cursor{};
                    // Timer 6 moves the item tooltip with the cursor, or hides it when the cursor
                    // position cannot be read, and then lets the tooltip advance its own timing.
                    if (::GetCursorPos(&cursor)) UpdateItemTooltip(cursor);
                    else itemTooltip_.Hide();
                    itemTooltip_.OnTimer();
                    return 0;
                }
                default:
                    return ::DefWindowProcW(window_, message, wparam, lparam);
            }
        default:
            return ::DefWindowProcW(window_, message, wparam, lparam);
    }
}

LRESULT CALLBACK BriselDocumentToolbarWindow::ContextSurfaceProc(HWND window, UINT message, WPARAM wparam,
                                                                 LPARAM lparam, UINT_PTR, DWORD_PTR data) {
    // The subclass reference data is the toolbar object itself; every message below reaches it
    // through this pointer.
    auto* self = reinterpret_cast<BriselDocumentToolbarWindow*>(data);
    switch (message) {
        case WM_CLOSE:
            // Closing the surface window only closes the menus and redraws the toolbar; returning
            // 0 keeps DefSubclassProc from destroying the window.
            self->CloseMenus(false, "window-close");
            self->Render();
            return 0;
        case WM_ACTIVATE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_MOUSEACTIVATE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_KEYDOWN:
        case WM_CHAR: {
            bool handled = false;
            // Activation, focus, click and key messages are offered to the countdown first; only
            // those it does not mark handled go on down the subclass chain.
            const LRESULT result = self->HandleCountdownMessage(message, wparam, lparam, &handled);
            return handled ? result : ::DefSubclassProc(window, message, wparam, lparam);
        }
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(window, ContextSurfaceProc, 1);
            return ::DefSubclassProc(window, message, wparam, lparam);
        default:
            return ::DefSubclassProc(window, message, wparam, lparam);
    }
}

void BriselDocumentToolbarWindow::CancelInteraction(std::string_view reason, std::source_location location) {
    // The reason and location are held only while pointer_.CancelInteraction runs, so the
    // callbacks it makes can read them; both are cleared again before returning.
    cancelReason_ = reason;
    cancelLocation_ = location;
    // The machine ends its gestures and comes back through the host for the menus and for the
    // window's own part (EndPointerInteraction).
    pointer_.CancelInteraction();
    cancelReason_ = {};
    cancelLocation_.reset();
}

void BriselDocumentToolbarWindow::EndPointerInteraction() {
    // Runs when a gesture ends: the tooltip hides, the brush request counters and kind go back to
    // zero, the drag preview hides and the whole window is invalidated for a redraw.
    itemTooltip_.Hide();
    firstBrushRequest_ = lastBrushRequest_ = 0;
    brushRequestKind_ = 0;
    RefreshRecordingStatus();
    if (dragPreviewWindow_) ::ShowWindow(dragPreviewWindow_.Get(), SW_HIDE);
    if (window_ != nullptr) ::InvalidateRect(window_, nullptr, FALSE);
}

void BriselDocumentToolbarWindow::CloseMenus(bool keepDrag, std::string_view reason, std::source_location location) {
    // In countdown phase 2 the stored end reason replaces the caller's reason, so the diagnostic
    // below names why the session ended.
    const bool sessionEnding = countdownPhase_ == 2;
    if (sessionEnding) reason = countdownEndReason_;
    // The diagnostic, with the reason and the calling function and line, is written only when a
    // kind-2 surface is open.
    if (surfaceOpen_ && surfaceKind_ == 2) {
        std::string detail(reason);
        detail += " source=";
        detail += location.function_name();
        detail += ":" + std::to_string(location.line());
        WriteDiagnostic("countdown.close", detail);
    }
    // keepDrag leaves a running drag untouched; otherwise the drag flags clear, every drag index
    // goes back to -1, timer 1 stops and the preview hides.
    if (!keepDrag && (pointer_.draggingGroupMember || pointer_.draggingMenuRow)) {
        pointer_.draggingGroupMember = pointer_.draggingMenuRow = false;
        pointer_.dragSourceGroup = pointer_.dragSourceMember = -1;
        pointer_.dragPhase = 0;
        pointer_.dragSource = pointer_.dragTarget = -1;
        if (window_ != nullptr) ::KillTimer(window_, 1);
        if (dragPreviewWindow_) ::ShowWindow(dragPreviewWindow_.Get(), SW_HIDE);
    }
    // Everything from here runs on every call, including when no surface is open.
    toolbarTools_.Reset();
    if (window_ != nullptr) ::KillTimer(window_, 4);
    surfaceKind_ = 0;
    pointer_.surfaceOpenedByPress = false;
    pressedMenuRow_ = -1;
    flyoutGroup_ = -1;
    groupHover_.tracking = false;
    surfaceOpen_ = false;
    if (contextStatusWindow_) ::ShowWindow(contextStatusWindow_.Get(), SW_HIDE);
    // The keyboard goes back to the document before the window that held it hides; a session that
    // ended because the user went elsewhere leaves the foreground where it went.
    EndCountdownInput(!sessionEnding);
    if (moreWindow_) ::ShowWindow(moreWindow_.Get(), SW_HIDE);
    if (menuMarkerWindow_) ::ShowWindow(menuMarkerWindow_.Get(), SW_HIDE);
    pointer_.awaitingToolbarTools = false;
    pointer_.toolbarToolsRequestTick = 0;
    hoveredMenuRow_ = -1;
    menuLayout_ = BriselMenuLayout{};
    menuItems_.clear();
    // With the menus gone, the brush context is placed again while the toolbar is shown with brush
    // controls.
    if (shown_ && placement_.brushControlCount > 0) PositionBrushContext();
    RefreshRecordingStatus();
}

void BriselDocumentToolbarWindow::Hide(std::string_view reason, std::source_location location) {
    // A visible settings window is asked to close before anything else, by a posted message, so it
    // closes later on its own thread's loop.
    if (settingsWindow_ != nullptr && ::IsWindowVisible(settingsWindow_)) ::PostMessageW(settingsWindow_, WM_CLOSE, 0, 0);
    itemTooltip_.Hide();
    toolNames_.Cancel();
    const bool wasShown = shown_;
    // shown_ is cleared before the cancel, so code reached through it, such as the brush-context
    // step in CloseMenus, sees the toolbar as hidden.
    shown_ = false;
    CancelInteraction(reason, location);
    // The window hides and presentationDirty_ is set only on the shown-to-hidden change; a
    // repeated Hide only repeats the cancel.
    if (wasShown) {
        presentationDirty_ = true;
        if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
        if (indicatorWindow_) ::ShowWindow(indicatorWindow_.Get(), SW_HIDE);
        RefreshRecordingStatus();
    }
}

}  // namespace brisel
