// How the colour picker window reacts to pointer events, keyboard steps, right clicks and the
// colour state; see color_picker_window.h.
#include <commctrl.h>

#include <algorithm>

#include "native/color_picker/color_picker_window.h"

namespace brisel {

void BriselColorPickerWindow::ShowSessionColor() {
    if (session_ != nullptr && session_->IsColorAvailable() && !colorStale_) {
        graphics_.SetColor(session_->Current());
    }
}

// Takes one pointer message in screen coordinates and handles modes in priority order. A middle
// press starts a window move, an active move takes every later message, and a left press starts a
// colour edit that moves continue and the left release commits. Tooltip relaying comes first,
// whenever the label has text.
void BriselColorPickerWindow::HandlePointerEvent(UINT message, POINT point) {
    if (window_ == nullptr) return;
    HWND tooltip = label_.TooltipWindow();
    if (tooltip != nullptr && !label_.Text().empty()) {
        // The tooltip gets events only while the pointer is over this window; otherwise it is
        // popped. Its width of 520 at 96 DPI scales with dpi_; at 144 DPI MulDiv gives 780.
        if (shown_ && ::WindowFromPoint(point) == window_) {
            ::SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, ::MulDiv(520, static_cast<int>(dpi_), 96));
            POINT client = point;
            ::ScreenToClient(window_, &client);
            // TTM_RELAYEVENT takes client coordinates in lParam, while pt keeps the screen point.
            MSG relayed{window_, message, 0, MAKELPARAM(client.x, client.y), static_cast<DWORD>(::GetMessageTime()), point};
            ::SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        } else {
            ::SendMessageW(tooltip, TTM_POP, 0, 0);
        }
    }
    // A middle press is ignored during a colour edit, so a window move and a colour edit never run
    // together. Moves are measured from the stored press point and window rectangle, and clearing
    // the deferred flag limits replay to display changes that arrive during this drag.
    if (message == WM_MBUTTONDOWN && shown_ && !pointerEdit_) {
        RECT rect{};
        if (!::GetWindowRect(window_, &rect)) {
            Report("Could not read the picker position.");
            return;
        }
        dragWindowRect_ = rect;
        dragPress_ = point;
        dragActive_ = true;
        presentationChangeDeferred_ = false;
        return;
    }
    // An active drag takes every message, including left presses, so no colour edit can start
    // mid-drag.
    if (dragActive_) {
        HandleWindowDrag(message, point);
        return;
    }
    if (message == WM_LBUTTONDOWN && shown_) {
        POINT client = point;
        if (!::ScreenToClient(window_, &client)) {
            ReportFailure(HRESULT_FROM_WIN32(::GetLastError()), "map Q drag coordinates");
            return;
        }
        // The session edit is opened before the first pick and ended again if that pick fails, so
        // the session is not left held by the picker.
        if (session_ == nullptr || !session_->BeginEdit(kBriselColorEditOwnerPicker)) return;
        if (!PickAtPoint(client.x, client.y, false, false, false)) {
            session_->EndEdit(kBriselColorEditOwnerPicker);
            return;
        }
        // pointerEdit_ must be true before UpdateWindowRegion, because only then does the region
        // cover the whole client area and keep the dragged pointer on the window. WM_SETCURSOR
        // keeps the blank cursor while pointerEdit_ is set.
        pointerEdit_ = true;
        const HRESULT hr = UpdateWindowRegion();
        if (FAILED(hr)) {
            ReportFailure(hr, "begin Q drag region");
            return;
        }
        ::SetCursor(blankCursor_.Get());
        RequestRender();
        return;
    }
    if (!pointerEdit_) return;
    if (message == WM_CANCELMODE) {
        CancelPointerEdit();
        return;
    }
    // Inside an edit, other messages are ignored.
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONUP) return;
    POINT client = point;
    if (!::ScreenToClient(window_, &client)) {
        ReportFailure(HRESULT_FROM_WIN32(::GetLastError()), "map Q drag coordinates");
        return;
    }
    // Moves pick without committing. The release picks once more with commit, so the final point
    // is the committed one. EndPointerEdit(false) keeps the wheel state that pick set.
    if (message == WM_MOUSEMOVE) {
        PickAtPoint(client.x, client.y, true, false, true);
        return;
    }
    PickAtPoint(client.x, client.y, true, true, true);
    EndPointerEdit(false);
}

// Keeps the window at the pointer's offset from the press. On middle release the new centre goes
// to positionCommitHandler, and the window snaps back if there is no handler or it refuses.
void BriselColorPickerWindow::HandleWindowDrag(UINT message, POINT point) {
    // For example, a window left at 100, a press x of 500 and a pointer x of 530 give a new left
    // of 130.
    const auto move_by_pointer = [&]() {
        ::SetWindowPos(window_, nullptr, dragWindowRect_.left + point.x - dragPress_.x,
                       dragWindowRect_.top + point.y - dragPress_.y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    };
    if (message == WM_CANCELMODE) {
        CancelWindowDrag();
        return;
    }
    if (message == WM_MOUSEMOVE) {
        move_by_pointer();
        return;
    }
    if (message != WM_MBUTTONUP) return;
    move_by_pointer();
    RECT rect{};
    ::GetWindowRect(window_, &rect);
    // The stored position is the window centre. For a quick presentation it is relative to
    // invocation_, matching how Present and Represent add quickPosition back. For example, a
    // centre of 840 with an invocation of 800 stores 40.
    int x = rect.left + (rect.right - rect.left) / 2;
    int y = rect.top + (rect.bottom - rect.top) / 2;
    if (presentation_ != kBriselPickerPersistent) {
        x -= invocation_.x;
        y -= invocation_.y;
    }
    // layout_ changes only after the handler accepts, so it matches what was saved. Setting the
    // initialized flag lets Present show the persistent picker.
    const bool saved = positionCommitHandler && positionCommitHandler(presentation_, x, y);
    if (saved) {
        if (presentation_ == kBriselPickerPersistent) {
            layout_.persistentPositionX = x;
            layout_.persistentPositionY = y;
            layout_.persistentPositionInitialized = true;
        } else {
            layout_.quickPositionX = x;
            layout_.quickPositionY = y;
        }
    } else {
        ::SetWindowPos(window_, nullptr, dragWindowRect_.left, dragWindowRect_.top, 0, 0,
                       SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    }
    dragActive_ = false;
    // A display change held back during the drag is replayed now that dragActive_ is false.
    if (presentationChangeDeferred_) {
        presentationChangeDeferred_ = false;
        if (presentationChanged_) presentationChanged_();
    }
    // Places the window again from the stored centre, so a drop on a monitor with another DPI is
    // resized.
    const HRESULT hr = Represent();
    if (FAILED(hr)) ReportFailure(hr, "apply moved color picker display DPI");
}

// Does nothing without an active drag, so callers may call it freely. Otherwise the window returns
// to where the drag began, and a held-back display change is replayed.
void BriselColorPickerWindow::CancelWindowDrag() {
    if (!dragActive_) return;
    dragActive_ = false;
    if (window_ != nullptr) {
        ::SetWindowPos(window_, nullptr, dragWindowRect_.left, dragWindowRect_.top, 0, 0,
                       SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    }
    if (presentationChangeDeferred_) {
        presentationChangeDeferred_ = false;
        if (presentationChanged_) presentationChanged_();
        const HRESULT hr = Represent();
        if (FAILED(hr)) ReportFailure(hr, "reposition picker after display change");
    }
}

// Returns false when status text is shown, the pick fails, or PickAt returns a success code other
// than S_OK. With commit, false also means the session refused: the edit is ended, the session
// colour is shown again, and the reason is reported.
bool BriselColorPickerWindow::PickAtPoint(double x, double y, bool continuing, bool commit, bool repaint) {
    if (StatusShown()) return false;
    BriselOklchWheelState state;
    BriselPickerColor color;
    const HRESULT hr = graphics_.PickAt(x, y, continuing, &state, &color);
    if (FAILED(hr)) {
        if (window_ != nullptr) ReportFailure(hr, "pick Q foreground color");
        return false;
    }
    if (hr != S_OK) return false;
    if (session_ != nullptr) session_->UpdateEdit(kBriselColorEditOwnerPicker, color);
    // Shows the session's colour after the update rather than the raw pick, falling back to the
    // pick without a session.
    graphics_.SetColor(session_ != nullptr ? session_->Current() : color);
    BriselPickerInteractionState& picking = graphics_.State();
    const std::vector<std::int32_t>& profiles = graphics_.Profiles();
    const int active = picking.ActivePicker();
    // The bounds check covers an active index of -1 or one past the profile list.
    const bool wheel = picking.ActiveArc() != 0 ||
                       (active >= 0 && active < static_cast<int>(profiles.size()) &&
                        profiles[active] == kBriselPickerProfileOklch);
    // The marker stays under the pointer instead of being recomputed from the rounded colour.
    if (wheel) picking.SetWheelState(state);
    picking.SetHueOverrideFromLastSlicePick();
    if (repaint) RequestRender();
    if (!commit) return true;
    // The default reason is the one reported when there is no session.
    BriselColorEditReason reason = kBriselColorEditReasonNoCommandSink;
    if (session_ != nullptr && session_->Commit(kBriselColorEditOwnerPicker, false, &reason)) return true;
    if (session_ != nullptr) session_->EndEdit(kBriselColorEditOwnerPicker);
    ShowSessionColor();
    RequestRender();
    Report(BriselColorEditReasonText(reason));
    return false;
}

bool BriselColorPickerWindow::AdjustLightness(std::int32_t steps) { return AdjustColorStep(kBriselWheelStepLightness, steps); }

bool BriselColorPickerWindow::AdjustHue(std::int32_t steps) { return AdjustColorStep(kBriselWheelStepHue, steps); }

// Applies keyboard steps to one channel and commits at once. Every failure ends the picker edit
// only if no edit was active before, so a running edit survives a refused step.
bool BriselColorPickerWindow::AdjustColorStep(std::int32_t channel, std::int32_t steps) {
    if (!shown_ || StatusShown() || !graphics_.IsColorShown() || steps == 0 || session_ == nullptr) return false;
    const bool was_editing = session_->IsEditActive();
    if (!session_->BeginEdit(kBriselColorEditOwnerPicker)) return false;
    const auto end_own_edit = [&]() {
        if (!was_editing) session_->EndEdit(kBriselColorEditOwnerPicker);
    };
    // For example, steps -3 with hueStepDegrees 5 give -15; other channels use the lightness step.
    const double amount = channel == kBriselWheelStepHue
                              ? static_cast<double>(steps) * profiles_.hueStepDegrees
                              : static_cast<double>(steps) * profiles_.lightnessStepPercentagePoints;
    BriselOklchWheelState state;
    BriselPickerColor color;
    const HRESULT hr = graphics_.StepWheel(channel, amount, &state, &color);
    // S_FALSE means the step changed nothing; the call returns false with no report.
    if (hr == S_FALSE) {
        end_own_edit();
        return false;
    }
    if (FAILED(hr)) {
        end_own_edit();
        ReportFailure(hr, channel == kBriselWheelStepHue ? "adjust Q color picker hue" : "adjust Q color picker lightness");
        return false;
    }
    BriselColorEditReason reason = kBriselColorEditReasonNone;
    if (!session_->CommitColor(kBriselColorEditOwnerPicker, color, pointerEdit_, kBriselColorCommitKeyboardAdjustment,
                               &reason)) {
        end_own_edit();
        Report(BriselColorEditReasonText(reason));
        return false;
    }
    // The whole wheel may change, so a full render is requested.
    graphics_.SetColor(session_->Current());
    graphics_.State().SetWheelState(state);
    RequestFullRender();
    return true;
}

// Cycles the picker under a right click to the next profile in pickerProfiles, saves the result
// through profileCommit_, then lays the window out again. This needs at least two profiles and no
// running pointer edit.
void BriselColorPickerWindow::SwitchProfileAt(int x, int y) {
    if (pointerEdit_ || profiles_.pickerProfiles.size() < 2) return;
    const BriselPickerLayout layout = graphics_.State().ComputeLayout();
    const int picker = layout.PickerAt(x, y);
    std::vector<std::string> visible = VisibleProfiles(presentation_);
    if (picker < 0 || picker >= static_cast<int>(visible.size())) return;
    const std::vector<std::string>& cycle = profiles_.pickerProfiles;
    const auto found = std::find(cycle.begin(), cycle.end(), visible[picker]);
    // With a cycle {a, b, c}, b becomes c, c wraps to a, and a value not in the cycle becomes b.
    visible[picker] = found == cycle.end() ? cycle[1] : *(std::next(found) == cycle.end() ? cycle.begin() : std::next(found));
    if (!profileCommit_) {
        Report("Could not save the color picker selection: no settings owner is connected.");
        return;
    }
    // If the owner refuses to save, nothing changes here and nothing is reported.
    if (!profileCommit_(presentation_, visible)) return;
    BriselPickerProfileProductSettings updated = profiles_;
    (presentation_ == kBriselPickerPersistent ? updated.persistentVisiblePickerProfiles : updated.visiblePickerProfiles) =
        visible;
    const HRESULT hr = UpdateLayout(layout_, updated);
    if (FAILED(hr)) ReportFailure(hr, "switch Q color picker profile");
}

// Stops when the label reports no change. A pending flag or non-empty text cancels any edit and
// blocks picking, but only text is shown; pending alone blocks silently.
void BriselColorPickerWindow::SetColorSynchronizationStatus(std::uint8_t pending, std::string_view text) {
    if (!label_.SetText(pending, text)) return;
    if (pending != 0 || !text.empty()) {
        CancelPointerEdit();
        EndPointerEdit(false);
    }
    graphics_.SetBlocked(pending != 0 || !text.empty());
    graphics_.SetStatusTextShown(!text.empty());
    RequestFullRender();
}

// The shown colour stays cleared until ClearColorStateStale, which also suppresses
// ShowSessionColor and SyncColorFromSession.
void BriselColorPickerWindow::MarkColorStateStale() {
    CancelPointerEdit();
    EndPointerEdit(false);
    colorStale_ = true;
    graphics_.ClearColor();
    RequestFullRender();
}

void BriselColorPickerWindow::ClearColorStateStale() {
    colorStale_ = false;
    SyncColorFromSession();
}

// A render is requested only when the shown colour actually changed and the window is visible.
void BriselColorPickerWindow::SyncColorFromSession() {
    bool changed = false;
    if (session_ != nullptr && session_->IsColorAvailable() && !colorStale_) {
        if (!graphics_.IsColorShown() || !(graphics_.GetColor() == session_->Current())) {
            graphics_.SetColor(session_->Current());
            changed = true;
        }
    } else if (graphics_.IsColorShown()) {
        graphics_.ClearColor();
        changed = true;
    }
    if (changed && shown_) RequestRender();
}

// Ends the picker's session edit and shows the session colour again. The wheel state is marked
// stale only if an edit was running.
void BriselColorPickerWindow::CancelPointerEdit() {
    if (pointerEdit_ && session_ != nullptr) {
        session_->EndEdit(kBriselColorEditOwnerPicker);
        ShowSessionColor();
    }
    EndPointerEdit(pointerEdit_);
}

// Interaction is always reset. The cursor, region and render are touched only when an edit was
// running and the window exists, and the region shrinks back to the picker shapes.
void BriselColorPickerWindow::EndPointerEdit(bool resetWheelState) {
    const bool was_editing = pointerEdit_;
    pointerEdit_ = false;
    if (resetWheelState) graphics_.State().MarkWheelStateStale();
    graphics_.State().ResetInteraction();
    if (!was_editing || window_ == nullptr) return;
    if (shown_) ::SetCursor(pickerCursor_);
    const HRESULT hr = UpdateWindowRegion();
    if (FAILED(hr)) {
        ReportFailure(hr, "end Q drag region");
        return;
    }
    RequestRender();
}

}  // namespace brisel
