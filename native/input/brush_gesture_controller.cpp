/*
 * Drives one brush gesture at a time through four states. Key down arms it and, with a server,
 * asks for a fresh brush state; ResumeAfterStateRead, or Track when there is no server, then
 * starts the drag on the display. Pointer moves drag it, and while the size key is held, button
 * presses switch the mode and button releases commit and pause. Key up, a cancel message, a failed
 * step, a lost connection or a failed brush request all end in Cancel, which resets every field
 * and reports the ended session. Events carrying another session key are ignored.
 */
#include "native/input/brush_gesture_controller.h"

#include <string>

#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/snapshot_records.h"
#include "native/input/brush_parameter_hud.h"
#include "native/input/slider_hud_cursor_window.h"

namespace brisel {
namespace {

constexpr int kSize = kBriselBrushSize;
constexpr int kOpacity = kBriselBrushOpacity;
constexpr int kAngle = kBriselBrushAngle;

// The left button picks the angle; any other message picks the opacity.
int ModeForButton(UINT button) { return button == WM_LBUTTONDOWN ? kAngle : kOpacity; }

// These are the brush-change requests whose failure must stop a running drag or pause.
bool IsBrushChangeRequest(std::int32_t kind) {
    return kind == kBriselRequestBrushSizeCommit || kind == kBriselRequestBrushOpacityPreview ||
           kind == kBriselRequestBrushOpacityCommit || kind == kBriselRequestBrushAnglePreview ||
           kind == kBriselRequestBrushAngleCommit;
}

}  // namespace

BriselBrushGestureController::BriselBrushGestureController(BriselBrushParameterHud* display,
                                                           BriselSliderHudCursorWindow* cursorWindow,
                                                           BriselProtocolRuntimeServer* server)
    : display_(display), cursorWindow_(cursorWindow), server_(server) {}

BriselBrushGestureController::~BriselBrushGestureController() {
    // Cancel runs before the handlers are cleared, so a running gesture still reports its end.
    Cancel();
    // The display got this reporter through SetErrorReporter; clearing it keeps the display from
    // calling it after the controller is gone.
    if (display_ != nullptr) display_->SetErrorReporter(nullptr);
    gestureEnded_ = nullptr;
    reportError_ = nullptr;
    requestStateRead_ = nullptr;
}

void BriselBrushGestureController::SetErrorReporter(std::function<void(std::string_view)> reporter) {
    reportError_ = reporter;
    if (display_ != nullptr) display_->SetErrorReporter(std::move(reporter));
}

bool BriselBrushGestureController::Connected() const { return server_ != nullptr && server_->IsConnected(); }

int BriselBrushGestureController::EffectiveMode() const {
    // When a button was pressed while the size key was armed, the button's mode wins, so a left
    // press starts an angle drag.
    if (keyMode_ == kSize && pendingButton_ != 0) return ModeForButton(pendingButton_);
    return keyMode_;
}

void BriselBrushGestureController::HandleInputEvent(const BriselInputEvent& event) {
    if (event.kind == kBriselEventBrushGestureKey) HandleKey(event);
    if (event.kind == kBriselEventBrushGesturePointer) HandlePointer(event);
}

void BriselBrushGestureController::HandleKey(const BriselInputEvent& event) {
    if (event.message == WM_KEYDOWN) {
        if (state_ != kIdle || display_ == nullptr) return;
        gestureRootWindow_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(event.gestureRootWindow));
        keyMode_ = event.gestureMode;
        sessionKey_ = event.gestureSession;
        anchor_ = event.point;
        state_ = kArmed;
        if (server_ == nullptr) {
            // Nothing to read the brush state from: drag from the values at hand.
            if (!BeginDrag(anchor_)) Cancel();
            return;
        }
        std::uint64_t request_id = 0;
        // Without a connection, a requester or a successful request, there is no state to wait
        // for, so the gesture ends at once instead of staying armed.
        if (!server_->IsConnected() || !requestStateRead_ || !requestStateRead_(&request_id)) {
            Cancel();
            return;
        }
        // The gesture stays armed until HandleOperationResult sees this id fail or
        // ResumeAfterStateRead starts the drag.
        pendingStateReadId_ = request_id;
        return;
    }
    if (event.message == kBriselCancelMessage) {
        CancelIfActive();
        return;
    }
    // A key-up from another session must not end this one.
    if (event.message == WM_KEYUP && state_ != kIdle && event.gestureSession == sessionKey_) {
        // A drag gets one final Track at the key-up point, with the flag set, before Cancel hides
        // the display.
        if (state_ == kDragging && display_ != nullptr) display_->Track(event.point, true);
        Cancel();
    }
}

void BriselBrushGestureController::HandlePointer(const BriselInputEvent& event) {
    if (state_ == kIdle || event.gestureSession != sessionKey_) return;
    if (event.message == WM_MOUSEMOVE) {
        if (state_ == kDragging) Drag(event.point);
        return;
    }
    // Button switching belongs only to the size key; other modes ignore presses and releases.
    if (keyMode_ != kSize) return;
    const bool press = event.message == WM_LBUTTONDOWN || event.message == WM_RBUTTONDOWN;
    const bool release = event.message == WM_LBUTTONUP || event.message == WM_RBUTTONUP;
    if (press) {
        // A second button pressed while one is held is ignored until the first is released.
        if (activeButton_ != 0) return;
        activeButton_ = event.message;
        // While the state read is pending, the press is only remembered; it sets the drag's mode
        // and anchor when BeginDrag runs.
        if (state_ == kArmed) {
            anchor_ = event.point;
            pendingButton_ = event.message;
            return;
        }
        const int mode = ModeForButton(event.message);
        bool switched = display_ != nullptr && cursorWindow_ != nullptr && display_->CanShow(mode);
        if (switched) {
            // From a pause the display resumes in the new mode; during a drag it switches mode in
            // place.
            switched = state_ == kPaused ? display_->Resume(mode, event.point) : display_->SwitchMode(mode, event.point);
        }
        if (switched) {
            state_ = kDragging;
            if (mode == kOpacity) {
                switched = cursorWindow_->Capture(event.point);
            } else {
                // The angle follows the visible pointer.
                cursorWindow_->Release();
            }
        }
        if (!switched) Cancel();
        return;
    }
    // Each button-up message is one above its button-down (WM_LBUTTONUP is WM_LBUTTONDOWN + 1, and
    // likewise for the right), so this matches only the release of the held button.
    if (release && activeButton_ == event.message - 1) {
        activeButton_ = 0;
        // A release before the state read finished leaves activeButton_ unequal to pendingButton_,
        // and BeginDrag then commits at once.
        if (state_ == kArmed) return;
        if (display_ == nullptr || !display_->CommitAndPause(event.point)) {
            Cancel();
            return;
        }
        if (cursorWindow_ != nullptr) cursorWindow_->Release();
        state_ = kPaused;
    }
}

bool BriselBrushGestureController::BeginDrag(POINT point) {
    if (state_ != kArmed || display_ == nullptr || cursorWindow_ == nullptr) return false;
    const int mode = EffectiveMode();
    // A button pressed and released while armed means the change is already over, so the drag
    // begins, commits and pauses without capturing the pointer.
    const bool button_released = pendingButton_ != 0 && activeButton_ != pendingButton_;
    pendingButton_ = 0;
    if (!display_->Begin(point, gestureRootWindow_, mode)) return false;
    if (button_released) {
        if (!display_->CommitAndPause(point)) return false;
        state_ = kPaused;
        return true;
    }
    // Size and opacity drags capture the pointer through the cursor window; angle drags keep the
    // visible pointer.
    if ((mode == kSize || mode == kOpacity) && !cursorWindow_->Capture(point)) return false;
    state_ = kDragging;
    return true;
}

void BriselBrushGestureController::Drag(POINT point) {
    const int mode = display_ != nullptr ? display_->Mode() : 0;
    const bool needs_cursor = mode == kSize || mode == kOpacity;
    // Losing the cursor window's hold under the pointer, or a failed track, ends the gesture.
    if (display_ == nullptr || (needs_cursor && (cursorWindow_ == nullptr || !cursorWindow_->KeepUnderPointer(point))) ||
        !display_->Track(point, false)) {
        Cancel();
    }
}

void BriselBrushGestureController::ResumeAfterStateRead(std::uint64_t sessionKey, POINT cursor) {
    if (state_ != kArmed) return;
    pendingStateReadId_ = 0;
    // A session key of 0 never matches a live gesture, since Cancel stores 0.
    if (sessionKey == 0 || sessionKey != sessionKey_ || display_ == nullptr || !display_->CanShow(EffectiveMode())) {
        Cancel();
        return;
    }
    // A plain size drag begins at the key-down anchor, and the following Drag(cursor) applies the
    // travel made meanwhile; button modes begin at the current cursor.
    const bool plain_size = keyMode_ == kSize && pendingButton_ == 0;
    if (!BeginDrag(plain_size ? anchor_ : cursor)) {
        Cancel();
        return;
    }
    if (state_ == kDragging) Drag(cursor);
}

void BriselBrushGestureController::AbandonStateRead() {
    pendingStateReadId_ = 0;
    if (state_ == kArmed) Cancel();
}

void BriselBrushGestureController::Track(POINT cursor, bool force) {
    // With no server there is no state read to wait for, so the first Track starts the armed drag.
    if (state_ == kArmed && server_ == nullptr) {
        if (!BeginDrag(anchor_)) {
            Cancel();
            return;
        }
        if (state_ == kDragging) Drag(cursor);
        return;
    }
    // A lost connection ends any gesture that relies on the server.
    if (server_ != nullptr && state_ != kIdle && !server_->IsConnected()) {
        Cancel();
        return;
    }
    if (force && state_ == kDragging) Drag(cursor);
}

void BriselBrushGestureController::CancelIfActive() {
    if (state_ != kIdle) Cancel();
}

void BriselBrushGestureController::Cancel() {
    // The display and pointer are restored in every state, so Cancel also works while idle.
    if (display_ != nullptr) display_->End();
    if (cursorWindow_ != nullptr) cursorWindow_->Release();
    // The state and session are captured before the reset, so the handler gets the ended session
    // and is called only when a gesture was running.
    const int old_state = state_;
    const std::uint64_t old_session = sessionKey_;
    state_ = kIdle;
    keyMode_ = kSize;
    sessionKey_ = 0;
    activeButton_ = pendingButton_ = 0;
    anchor_ = POINT{};
    gestureRootWindow_ = nullptr;
    pendingStateReadId_ = 0;
    if (old_state != kIdle && gestureEnded_) gestureEnded_(old_session);
}

void BriselBrushGestureController::Revalidate() {
    if (state_ != kDragging && state_ != kPaused) return;
    // A drag or pause survives only while both windows exist and the display is active and has not
    // failed.
    bool alive = display_ != nullptr && display_->GetHwnd() != nullptr && display_->IsActive() && !display_->HasFailed() &&
                 cursorWindow_ != nullptr && cursorWindow_->GetHwnd() != nullptr;
    if (alive && state_ == kDragging && (display_->Mode() == kSize || display_->Mode() == kOpacity)) {
        // Size and opacity drags also need the cursor window to still hold the pointer.
        alive = cursorWindow_->IsHolding();
    }
    if (!alive) Cancel();
}

void BriselBrushGestureController::ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) {
    if (!snapshot.documentAvailable) {
        // No document: nothing to change, and the display must not keep values of the last one.
        CancelIfActive();
        if (display_ != nullptr) display_->ApplyBrushStateSnapshot(snapshot);
        return;
    }
    if (display_ != nullptr) display_->ApplyBrushStateSnapshot(snapshot);
    // The display stops a gesture whose kind the current tool no longer has.
    if ((state_ == kDragging || state_ == kPaused) && (display_ == nullptr || !display_->IsActive())) Cancel();
}

bool BriselBrushGestureController::HandleOperationResult(const BriselOperationResult& result) {
    // The reply to this gesture's state read is consumed here whatever its status; a success
    // leaves the start of the drag to ResumeAfterStateRead.
    if (pendingStateReadId_ != 0 && result.seq == pendingStateReadId_) {
        pendingStateReadId_ = 0;
        if (result.status != kBriselOperationSucceeded) {
            Cancel();
            std::string text;
            if (result.status == kBriselOperationConnectionClosed) {
                // After a closed connection the outcome is unknown, so a warning comes before the
                // server's text.
                text = "The Photoshop brush operation may have executed; check its current state before repeating it. " +
                       result.message;
            } else {
                text = result.message.empty() ? std::string("Photoshop rejected the brush operation.") : result.message;
            }
            if (reportError_) reportError_(text);
        }
        return true;
    }
    // Any other failed brush change stops a drag or pause, and false marks the result as not this
    // gesture's state read.
    if (result.status != kBriselOperationSucceeded && IsBrushChangeRequest(result.kind) &&
        (state_ == kDragging || state_ == kPaused)) {
        Cancel();
    }
    return false;
}

}  // namespace brisel
