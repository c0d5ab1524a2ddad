// The timer popup on the more surface: opened by the 450 ms hold on the timer control, its place
// beside the control, and what its mode, confirm and stop buttons send.

#include "native/app/popup_placement.h"
#include "native/document_toolbar/document_toolbar_window.h"

namespace brisel {
namespace {

constexpr const char* kTimerDoesNotFit = "Timer settings do not fit the Toolbar display.";

}  // namespace

void BriselDocumentToolbarWindow::OpenTimerPopup() {
    if (pointer_.pressedSpecialItem != kBriselToolbarTimerControl || !shown_ || !contextReady_) return;
    pointer_.timerHoldFired = true;
    if (!recording_.valid || !recordingActionHandler_) return;
    CloseMenus(false, "");
    surfaceKind_ = 2;
    // The press that opened it is still down; its release does nothing else.
    pointer_.surfaceOpenedByPress = true;
    pressedMenuRow_ = -1;
    timerPopup_.Reset(recording_.timerMode, recording_.durationSeconds);
    ShowTimerPopup();
}

bool BriselDocumentToolbarWindow::ShowTimerPopup() {
    menuItems_ = timerPopup_.BuildItems();
    menuLayout_ = timerPopup_.Layout(scale_);
    if (!menuLayout_.valid) {
        CloseMenus(false, "");
        if (operationErrorHandler_) operationErrorHandler_(kTimerDoesNotFit);
        return false;
    }
    const BriselPopupPlacement placed = BriselPlacePopupBesideAnchor(workArea_, placement_.timer, side_, menuLayout_.width,
                                                                     menuLayout_.height, scale_, false, true, 4);
    if (!placed.placed) {
        CloseMenus(false, "");
        if (operationErrorHandler_) operationErrorHandler_(kTimerDoesNotFit);
        return false;
    }
    surfaceRect_ = placed.popup;
    menuMarkerRect_ = placed.arrow;
    hoveredMenuRow_ = -1;
    return ShowExpandedMenu();
}

void BriselDocumentToolbarWindow::SelectTimerPopupRow(int row) {
    // The duration fields take their clicks and keys through the countdown entry's own session.
    if (timerPopup_.countdownOpen && row >= 3 && row <= 5) return;
    BriselTimerPopupAction action;
    if (timerPopup_.ActivateItem(row, &action)) {
        const bool stop = action.kind == 1;
        CloseMenus(false, stop ? "timer-stop" : "timer-commit");
        Render();
        if (recording_.valid && recordingActionHandler_) {
            recordingActionHandler_(stop ? "timer.stop" : "timer.select", action.mode,
                                    static_cast<double>(action.durationSeconds));
        }
        return;
    }
    // The countdown entry opened, or its confirm was refused: the popup shows it again.
    if (!timerPopup_.editing) EndCountdownInput(true);
    ShowTimerPopup();
}

}  // namespace brisel
