/*
 * Drives the toolbar's pointer gestures as a state machine. `HandlePointerEvent` stamps a time,
 * records Ctrl as the group modifier and routes each message to the left-button, middle-button or
 * move handler. While a menu row or group member is being dragged, it routes every message to
 * `SurfaceDragEvent` instead. `HandleTimer` turns the three host timers into the sorting hold, the
 * toolbar-tools timeout and the timer control's hold. All gesture state lives in public fields
 * shared by these paths. `CancelInteraction` resets every one of those fields, so handlers that
 * finish a gesture first copy what they need into locals and only then cancel.
 */
#include "native/document_toolbar/toolbar_pointer_machine.h"

#include "native/document_toolbar/toolbar_special_actions.h"

#include <cstdlib>

namespace brisel {
namespace {

// Reported when a slot, the current tool or a color command could not be queued.
constexpr const char* kActionNotQueued = "Could not queue the Photoshop document-toolbar action.";

// Opacity and flow are the percent dials. Only these two get a dead zone and the click-to-100%
// reset.
bool IsPercentParameter(int parameter) {
    return parameter == kBriselBrushParameterOpacity || parameter == kBriselBrushParameterFlow;
}

}  // namespace

// Over the more surface or any other window this is false, so drop targets there are -1.
bool BriselToolbarPointerMachine::HitTest(POINT point) const {
    if (!host_.ShownAndReady()) return false;
    const BriselToolbarWindowAt at = host_.WindowAt(point);
    return at == BriselToolbarWindowAt::Toolbar || at == BriselToolbarWindowAt::Indicator;
}

// The order of steps matters. The palette copy is ended while `copyingToPalette` is still set, and
// that flag is cleared further down. The brush controls are redrawn only if a dial was active. The
// host's own cleanup runs last, after both timers are killed. `groupModifier` is cleared here too,
// so callers that need Ctrl must restore it afterwards.
void BriselToolbarPointerMachine::CancelInteraction() {
    statusAreaPressed = false;
    recordingStopArmed = false;
    if (copyingToPalette) host_.EndCommandPaletteCopy();
    host_.KillTimer(kBriselToolbarTimerHoldTimer);
    pressedSpecialItem = -1;
    updateButtonPressed = false;
    timerHoldFired = false;
    hoveredSlot = -1;
    currentToolPressed = false;
    swatchAction = kBriselSwatchNone;
    swatchClickPending = false;
    CloseMenus();
    const bool brushWasActive = activeBrushParameter != 0;
    activeBrushParameter = 0;
    brushDragging = 0;
    if (brushWasActive) host_.RenderBrushControls();
    dragKind = 0;
    groupDropTarget = -1;
    groupModifier = false;
    dropRemoves = false;
    copyingToPalette = false;
    draggingMenuRow = false;
    draggingGroupMember = false;
    dragSourceGroup = dragSourceMember = -1;
    dragPhase = 0;
    dragSource = dragTarget = -1;
    host_.KillTimer(kBriselToolbarSortingTimer);
    host_.CancelInteraction();
}

// Clears the tools wait before handing the close to the host. The default `source_location`
// argument lets the host's diagnostics name which operation closed the menus.
void BriselToolbarPointerMachine::CloseMenus(std::source_location location) {
    host_.KillTimer(kBriselToolbarToolsTimer);
    awaitingToolbarTools = false;
    surfaceOpenedByPress = false;
    toolbarToolsRequestTick = 0;
    host_.CloseMenus(location);
}

void BriselToolbarPointerMachine::HandlePointerEvent(const BriselToolbarPointerEvent& input) {
    // A zero time means "now" and is replaced with the host clock.
    BriselToolbarPointerEvent event = input;
    if (event.time == 0) event.time = host_.Now();
    // Keeps the previous event's Ctrl state, so `Move` can redraw the preview when only Ctrl
    // changed.
    previousGroupModifier_ = groupModifier;
    groupModifier = event.ctrl;
    if (draggingMenuRow || draggingGroupMember) {
        SurfaceDragEvent(event);
        return;
    }
    switch (event.message) {
        case WM_LBUTTONDOWN:
            // A left press during the tools wait, made after the release of the press that opened
            // it, cancels the wait instead of pressing anything.
            if (awaitingToolbarTools && !surfaceOpenedByPress) {
                CloseMenus();
                host_.Render();
                return;
            }
            LeftPress(event);
            return;
        case WM_LBUTTONUP:
            LeftRelease(event);
            return;
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (awaitingToolbarTools) {
                // A second button cancels the wait for Photoshop's toolbar tools.
                CloseMenus();
                host_.Render();
                return;
            }
            if (event.message == WM_MBUTTONDOWN) MiddlePress(event);
            // A right press on the strip only hides the item tooltip, which the window does for
            // every button message; during a drag of a strip item it is ignored as well.
            return;
        case WM_MBUTTONUP:
            MiddleRelease(event);
            return;
        case WM_MOUSEMOVE:
            Move(event);
            return;
        case WM_CANCELMODE:
            CancelInteraction();
            host_.Render();
            return;
        default:
            return;
    }
}

// Tests targets in a fixed priority: update button, special control, more button, swatch, brush
// dial, then current tool or slot. The first hit wins.
void BriselToolbarPointerMachine::LeftPress(const BriselToolbarPointerEvent& event) {
    const POINT p = event.point;
    // No left press acts while a middle drag is in its hold or preview phase.
    if (dragPhase == 1 || dragPhase == 2) return;
    if (host_.UpdateOffered() && host_.OnUpdateButton(p)) {
        updateButtonPressed = true;
        host_.Render();
        return;
    }
    const int special = host_.SpecialItemAt(p);
    if (special >= 0) {
        pressedSpecialItem = special;
        // Shift+Alt on the recording control arms the stop action for the release and skips the
        // hold timer.
        if (special == kBriselToolbarRecordingControl && event.shift && event.alt) {
            recordingStopArmed = true;
            timerHoldFired = false;
            host_.Render();
            return;
        }
        recordingStopArmed = false;
        timerHoldFired = false;
        // Only the timer control starts the 450 ms hold. If that timer cannot start, the press is
        // dropped, so the release does nothing.
        if (special == kBriselToolbarTimerControl &&
            !host_.StartTimer(kBriselToolbarTimerHoldTimer, kBriselToolbarTimerHoldMs)) {
            pressedSpecialItem = -1;
            host_.ReportError("Could not start timer mode selection hold.");
        }
        host_.Render();
        return;
    }
    if (host_.OnMoreButton(p)) {
        // A second press on the more button while already waiting is ignored.
        if (awaitingToolbarTools) return;
        awaitingToolbarTools = true;
        surfaceOpenedByPress = true;
        // Compared against the host clock by `ToolsTimeout`.
        toolbarToolsRequestTick = event.time;
        if (!host_.RequestToolbarTools()) {
            CloseMenus();
            host_.ReportError("Could not request the Photoshop toolbar tools.");
            return;
        }
        if (!host_.StartTimer(kBriselToolbarToolsTimer, kBriselToolbarToolsTimeoutMs)) {
            CloseMenus();
            host_.ReportError("Could not start the toolbar tools request timer.");
            return;
        }
        host_.Render();
        return;
    }
    const int swatch = host_.SwatchAt(p);
    // Alt or Shift on either swatch prepares a release action: reset for Alt, exchange for Shift.
    // Both keys together, Ctrl, or a visible color status prepare nothing. A pending single click
    // is dropped in every case.
    if (swatch != 0 && (event.alt || event.shift)) {
        swatchClickPending = false;
        if (host_.ColorStatusShown() || (event.shift && event.alt) || event.ctrl) {
            swatchAction = kBriselSwatchNone;
        } else {
            swatchAction = event.alt ? kBriselSwatchReset : kBriselSwatchExchange;
        }
        return;
    }
    // A plain press on the foreground swatch becomes a click, or a double click when it matches
    // the pending click. A plain press on the background swatch falls through to the checks below.
    if (swatch == 1 && !host_.ColorStatusShown()) {
        const bool doubleClick = IsDoubleClick(p, event.time);
        swatchClickPending = false;
        swatchAction = doubleClick ? kBriselSwatchDoubleClick : kBriselSwatchClick;
        return;
    }
    swatchClickPending = false;
    const int parameter = host_.BrushParameterAt(p);
    // Only records the press point. Whether this is a click or a drag is decided by later moves
    // and the release.
    if (parameter != 0) {
        brushDragging = 0;
        activeBrushParameter = parameter;
        brushPressPoint = p;
        host_.RenderBrushControls();
        return;
    }
    bool queued = true;
    if (host_.OnCurrentToolButton(p)) {
        currentToolPressed = true;
        host_.Render();
        queued = host_.RunCurrentTool();
    } else {
        hoveredSlot = host_.SlotAt(p);
        host_.Render();
        // The slot runs on the press, not the release; it shows pressed until the release.
        if (hoveredSlot >= 0 && host_.SlotHasKind(hoveredSlot)) queued = host_.RunSlot(hoveredSlot);
    }
    if (!queued) host_.ReportError(kActionNotQueued);
}

// Needs a pending click, a time no earlier than that click and within the double-click time, and a
// point within half the double-click box on each axis. Example: an 8×6 box allows 4 pixels in x
// and 3 in y.
bool BriselToolbarPointerMachine::IsDoubleClick(POINT point, std::uint64_t time) const {
    if (!swatchClickPending || time < swatchClickTime || time - swatchClickTime > host_.DoubleClickTime()) return false;
    const SIZE box = host_.DoubleClickSize();
    return std::abs(point.x - swatchClickPoint.x) <= box.cx / 2 && std::abs(point.y - swatchClickPoint.y) <= box.cy / 2;
}

// Finishes whichever left gesture the press started, checked in the same priority as `LeftPress`.
// Actions fire only while the window is shown and ready, and only over the same target that was
// pressed.
void BriselToolbarPointerMachine::LeftRelease(const BriselToolbarPointerEvent& event) {
    const POINT p = event.point;
    const bool ready = host_.ShownAndReady();
    if (updateButtonPressed) {
        updateButtonPressed = false;
        if (ready && host_.UpdateOffered() && host_.OnUpdateButton(p)) host_.InvokeUpdateAction();
        host_.Render();
        return;
    }
    if (pressedSpecialItem >= 0) {
        const int pressed = pressedSpecialItem;
        pressedSpecialItem = -1;
        host_.KillTimer(kBriselToolbarTimerHoldTimer);
        if (ready && host_.SpecialItemAt(p) == pressed) {
            host_.ReleaseSpecialControl(pressed, recordingStopArmed, timerHoldFired);
        }
        timerHoldFired = false;
        host_.Render();
        return;
    }
    if (awaitingToolbarTools) {
        // This is the release of the press that opened the wait. Off the more button, it cancels
        // the wait. On the button, and on every later release, the host is asked to open the menu.
        if (surfaceOpenedByPress) {
            surfaceOpenedByPress = false;
            if (!host_.OnMoreButton(p)) {
                CloseMenus();
                host_.Render();
                return;
            }
        }
        host_.OpenMoreMenuIfReady();
        host_.Render();
        return;
    }
    // Copied now because the swatch and brush handling below clear these fields.
    const int action = swatchAction;
    swatchAction = kBriselSwatchNone;
    const bool toolPressed = currentToolPressed;
    if (activeBrushParameter != 0 && ready) {
        const int parameter = activeBrushParameter;
        // A one-pixel box at the release point lets a release outside the dead zone still start a
        // drag, so the drag's value is committed.
        DragBrush(p, RECT{p.x, p.y, p.x + 1, p.y + 1});
        if (brushDragging != 0) {
            host_.SubmitBrushParameter(parameter, true, std::nullopt);
        } else if (IsPercentParameter(parameter) && host_.BrushParameterAt(p) == parameter) {
            // A click on opacity or flow sets it to 100 %.
            host_.SubmitBrushParameter(parameter, true, 1.0);
        }
        EndBrushGesture();
    }
    currentToolPressed = false;
    if (ready) {
        const bool statusShown = host_.ColorStatusShown();
        const int swatch = host_.SwatchAt(p);
        // Without a reset or exchange, or while the color status is shown, a foreground click arms
        // the pending click that the next press can match, and a double click opens the picker. A
        // reset or exchange runs over either swatch.
        if (statusShown || (action != kBriselSwatchReset && action != kBriselSwatchExchange)) {
            if (swatch == 1 && !statusShown) {
                if (action == kBriselSwatchClick) {
                    swatchClickPending = true;
                    swatchClickPoint = p;
                    swatchClickTime = event.time;
                } else if (action == kBriselSwatchDoubleClick) {
                    swatchClickPending = false;
                    if (!host_.OpenForegroundPicker()) {
                        host_.ReportError("Could not queue the Photoshop foreground color picker.");
                    }
                }
            }
        } else if (swatch != 0) {
            const char* command = action == kBriselSwatchReset ? "photoshop.color.reset" : "photoshop.color.exchange";
            if (!host_.RunColorCommand(command)) host_.ReportError(kActionNotQueued);
        }
    }
    if (hoveredSlot >= 0 || toolPressed) {
        hoveredSlot = -1;
        host_.Render();
    }
}

void BriselToolbarPointerMachine::MiddlePress(const BriselToolbarPointerEvent& event) {
    const POINT p = event.point;
    CancelInteraction();
    // Restores Ctrl, which `CancelInteraction` just cleared.
    groupModifier = event.ctrl;
    // The press is only marked here. `MiddleRelease` toggles the indicators if the release is on
    // the same circle.
    if (host_.OnCurrentToolCircle(p)) {
        statusAreaPressed = true;
        return;
    }
    int kind = -1;
    int source = -1;
    const int special = host_.SpecialItemAt(p);
    const int divider = host_.DividerAt(p);
    const int slot = host_.SlotAt(p);
    // Source priority: special control (the timer gets its own drag kind), then divider, then a
    // slot that has a kind.
    if (special >= 0) {
        kind = special == kBriselToolbarTimerControl ? kBriselToolbarDragTimer : kBriselToolbarDragSpecial;
        source = special;
    } else if (divider >= 0) {
        kind = kBriselToolbarDragDivider;
        source = divider;
    } else if (slot >= 0 && host_.SlotHasKind(slot)) {
        kind = kBriselToolbarDragSlot;
        source = slot;
    }
    if (kind < 0) {
        // With nothing to drag, the palette preview that `BeginCopyToCommandPalette` starts is
        // ended again at once, because no drag phase is set.
        if (host_.CommandPaletteOpen()) BeginCopyToCommandPalette(p);
        return;
    }
    dragKind = kind;
    dragPhase = 1;
    dragPoint = p;
    dragSource = dragTarget = source;
    // Sets the initial target and removal state before the hold fires.
    UpdateDrag(p);
    if (host_.CommandPaletteOpen()) BeginCopyToCommandPalette(p);
    // `BeginCopyToCommandPalette` may already have cancelled the drag or moved it to phase 2. Only
    // a drag still in phase 1 needs the 160 ms sorting timer.
    if (dragPhase == 1 && !host_.StartTimer(kBriselToolbarSortingTimer, kBriselToolbarSortingHoldMs)) {
        CancelInteraction();
        host_.ReportError("Could not start toolbar sorting timer.");
    }
}

void BriselToolbarPointerMachine::MiddleRelease(const BriselToolbarPointerEvent& event) {
    const POINT p = event.point;
    if (statusAreaPressed) {
        statusAreaPressed = false;
        if (host_.OnCurrentToolCircle(p)) host_.ToggleIndicators();
        return;
    }
    if (dragPhase != 1 && dragPhase != 2) return;
    // Only a slot drag is dropped on the palette. Any other kind ends without an edit.
    if (copyingToPalette) {
        const int source = dragSource;
        if (dragKind == kBriselToolbarDragSlot && source >= 0) host_.DropOnCommandPalette(p, source);
        copyingToPalette = false;
        CancelInteraction();
        return;
    }
    // Phase 1 here means the hold never fired, so this was a plain middle click on the recording
    // control.
    if (dragPhase == 1 && dragKind == kBriselToolbarDragSpecial && dragSource == kBriselToolbarRecordingControl &&
        host_.SpecialItemAt(p) == kBriselToolbarRecordingControl) {
        // A middle click on the recording control hides or shows its frame-count pill.
        CancelInteraction();
        host_.ToggleRecordingStatus();
        return;
    }
    groupDropTarget = -1;
    UpdateDrag(p);
    // The result is captured before `CancelInteraction` resets the fields it is built from.
    BriselToolbarDragResult drag{dragKind, dragSource, dragTarget, dropRemoves, groupModifier, groupDropTarget};
    const int phase = dragPhase;
    CancelInteraction();
    // Only a drag whose hold fired edits anything; a quick middle click changes nothing.
    if (phase == 2 && host_.ShownAndReady() && drag.source >= 0) host_.CommitDrag(drag);
}

// Checks gestures in the same priority as `LeftPress`. The first active gesture consumes the move.
void BriselToolbarPointerMachine::Move(const BriselToolbarPointerEvent& event) {
    const POINT p = event.point;
    if (updateButtonPressed) {
        if (!host_.OnUpdateButton(p)) {
            updateButtonPressed = false;
            host_.Render();
        }
        return;
    }
    if (pressedSpecialItem >= 0) {
        // Moving off a pressed control cancels its press (and the timer's hold); the release then
        // does nothing.
        if (host_.SpecialItemAt(p) != pressedSpecialItem) {
            host_.KillTimer(kBriselToolbarTimerHoldTimer);
            pressedSpecialItem = -1;
            host_.Render();
        }
        return;
    }
    if (awaitingToolbarTools) {
        if (surfaceOpenedByPress && !host_.OnMoreButton(p)) {
            CloseMenus();
            host_.Render();
            return;
        }
        host_.UpdateMenuHover(p);
        return;
    }
    if (activeBrushParameter != 0) {
        // Sends a live, uncommitted value only when `DragBrush` reports a change. The dials are
        // redrawn on every move.
        if (DragBrush(p, event.movementBox)) host_.SubmitBrushParameter(activeBrushParameter, false, std::nullopt);
        host_.RenderBrushControls();
        return;
    }
    if (dragPhase == 1 || dragPhase == 2) {
        // Opening the palette mid-drag turns the drag into a copy, which can cancel it. That is
        // why the phase is checked again.
        if (!copyingToPalette && host_.CommandPaletteOpen()) BeginCopyToCommandPalette(p);
        if (dragPhase == 0) return;
        const int target = dragTarget;
        const bool removes = dropRemoves;
        const int group = groupDropTarget;
        UpdateDrag(p);
        if (dragPhase == 2) {
            // The preview is redrawn only when Ctrl, the target, the removal flag or the group
            // target changed since the previous event. Otherwise it is only moved.
            host_.MoveDragPreview(dragPoint, previousGroupModifier_ != groupModifier || target != dragTarget ||
                                                 removes != dropRemoves || group != groupDropTarget);
        }
    }
}

// The row index serves as both source and target. A group member also keeps its group and member
// indices for the commit.
void BriselToolbarPointerMachine::BeginSurfaceDrag(int kind, int row, POINT point, bool groupMember, int group) {
    // The surface stays open until the hold fires.
    draggingGroupMember = groupMember;
    draggingMenuRow = !groupMember;
    dragSourceGroup = groupMember ? group : -1;
    dragSourceMember = groupMember ? row : -1;
    dragKind = kind;
    dragSource = dragTarget = row;
    dragPoint = point;
    dragPhase = 1;
    if (!host_.StartTimer(kBriselToolbarSortingTimer, kBriselToolbarSortingHoldMs)) {
        CancelInteraction();
        host_.ReportError("Could not start toolbar sorting timer.");
    }
}

// Returns -1 before the hold fires and for drags that come from a surface.
int BriselToolbarPointerMachine::StripItemDragged(int kind) const {
    if (dragPhase != 2 || dragKind != kind || draggingMenuRow || draggingGroupMember) return -1;
    return dragSource;
}

void BriselToolbarPointerMachine::SurfaceDragEvent(const BriselToolbarPointerEvent& event) {
    const POINT p = event.point;
    // Hiding the window or `WM_CANCELMODE` ends the drag without an edit.
    if (!host_.ShownAndReady() || event.message == WM_CANCELMODE) {
        CancelInteraction();
        host_.Render();
        return;
    }
    switch (event.message) {
        case WM_MOUSEMOVE:
            UpdateDrag(p);
            // Until the hold fires the surface is still open, so moves only update the menu's
            // hover.
            if (dragPhase == 2) {
                host_.MoveDragPreview(dragPoint, true);
            } else {
                host_.UpdateMenuHover(p);
            }
            return;
        case WM_MBUTTONUP: {
            // A member leaves its group only when released after the hold. An earlier release just
            // cancels.
            if (draggingGroupMember) {
                UpdateDrag(p);
                BriselToolbarDragResult drag{dragKind, dragSource, dragTarget, false, groupModifier, groupDropTarget};
                drag.groupMember = true;
                drag.sourceGroup = dragSourceGroup;
                drag.sourceMember = dragSourceMember;
                const int phase = dragPhase;
                CancelInteraction();
                if (phase == 2 && host_.ShownAndReady() && drag.source >= 0) host_.CommitDrag(drag);
                return;
            }
            // A row released on itself before the hold fired is added as if chosen for the strip.
            const bool sameRow = host_.OnMenuRow(p, dragSource);
            UpdateDrag(p);
            const int phase = dragPhase;
            const int target = dragTarget;
            CancelInteraction();
            // Past the hold, the row is inserted at the gap `UpdateDrag` found. With no gap
            // (target -1), nothing is added.
            if (phase == 2 && target >= 0) {
                host_.AddDraggedMenuRow(target);
            } else if (phase == 1 && sameRow) {
                host_.AddDraggedMenuRow(-1);
            }
            host_.Render();
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // Another button ends a row's drag without an edit.
            CancelInteraction();
            host_.Render();
            return;
        default:
            return;
    }
}

// Percent dials get a square zone of 4 DIP each way, converted to pixels with integer division (8
// at 192 DPI, 5 at 120 DPI). Other dials leave on any movement. The coalesced box is tested edge
// by edge, so movement that went out and came back still counts.
bool BriselToolbarPointerMachine::LeavesDeadZone(POINT point, const std::optional<RECT>& box) const {
    const int zone = IsPercentParameter(activeBrushParameter) ? static_cast<int>(4 * host_.Dpi() / 96) : 0;
    const RECT covered = box ? *box : RECT{point.x, point.y, point.x + 1, point.y + 1};
    // The box's right and bottom edges are outside it, as for every rectangle here.
    return covered.left < brushPressPoint.x - zone || covered.right - 1 > brushPressPoint.x + zone ||
           covered.top < brushPressPoint.y - zone || covered.bottom - 1 > brushPressPoint.y + zone;
}

// The start value is captured once, when the dead zone is first left. Every call then passes the
// total travel from the press point, not the step since the last move. Example: at 144 DPI, a
// 30-pixel move is 20 DIP. A DPI of 0 is treated as 96.
bool BriselToolbarPointerMachine::DragBrush(POINT point, const std::optional<RECT>& box) {
    if (brushDragging == 0) {
        if (!LeavesDeadZone(point, box)) return false;
        brushDragStartValue = host_.BrushValue(activeBrushParameter);
        brushDragging = 1;
    }
    const double dipPerPixel = 96.0 / static_cast<double>(host_.Dpi() == 0 ? 96 : host_.Dpi());
    return host_.DragBrushParameter(activeBrushParameter, brushDragStartValue,
                                    (point.x - brushPressPoint.x) * dipPerPixel,
                                    (point.y - brushPressPoint.y) * dipPerPixel);
}

void BriselToolbarPointerMachine::EndBrushGesture() {
    activeBrushParameter = 0;
    brushDragging = 0;
    host_.RenderBrushControls();
}

// Without Ctrl, or for a menu row, the target is a drop position: a special index, position 0 for
// a timer row over the toolbar, or a strip gap. With Ctrl, a slot drag targets a slot to group
// into, and the drop position stays -1.
void BriselToolbarPointerMachine::UpdateDrag(POINT point) {
    groupDropTarget = -1;
    if (copyingToPalette) {
        dropRemoves = false;
        dragPoint = point;
        dragTarget = -1;
        host_.PreviewOnCommandPalette(point);
        return;
    }
    int target = -1;
    if (!groupModifier || draggingMenuRow) {
        // Dropped outside the strip and the dials, a strip item leaves the toolbar; a row of the
        // menu or a flyout is only ever added.
        dropRemoves = !draggingMenuRow && !draggingGroupMember && !host_.InsideToolbarOrIndicator(point);
        switch (dragKind) {
            case kBriselToolbarDragSpecial: target = host_.SpecialDropIndex(point); break;
            case kBriselToolbarDragTimer: target = draggingMenuRow && HitTest(point) ? 0 : -1; break;
            default:
                if (host_.InStripBody(point) && HitTest(point)) target = host_.DropPositionAt(point);
                break;
        }
    } else {
        dropRemoves = false;
        const int slot = HitTest(point) ? host_.SlotAt(point) : -1;
        const bool allowed = slot >= 0 && (draggingGroupMember
                                               ? host_.CanMoveGroupMember(dragSourceGroup, dragSourceMember, slot)
                                               : host_.CanGroupInto(dragSource, slot));
        if (dragKind == kBriselToolbarDragSlot && allowed) {
            groupDropTarget = slot;
        }
    }
    dragPoint = point;
    // Outside a drag phase the target is left unchanged.
    if (dragPhase == 1 || dragPhase == 2) dragTarget = target;
}

// Starting a copy skips the rest of the hold: phase 1 goes straight to sorting. If the preview was
// showing a removal, it is redrawn as a copy. Any other drag kind or source ends the palette
// preview and cancels the drag.
void BriselToolbarPointerMachine::BeginCopyToCommandPalette(POINT point) {
    if (copyingToPalette) return;
    host_.PreviewOnCommandPalette(point);
    // Only a slot of the strip goes to the palette: a menu row's or a member's source is no slot.
    if ((dragPhase == 1 || dragPhase == 2) && dragKind == kBriselToolbarDragSlot && !draggingMenuRow &&
        !draggingGroupMember && host_.CanCopyToCommandPalette(dragSource)) {
        const bool removalShown = dropRemoves;
        copyingToPalette = true;
        dropRemoves = false;
        if (dragPhase == 1) {
            BeginSorting();
        } else if (removalShown && !host_.RenderCopyPreview()) {
            CancelInteraction();
        }
        return;
    }
    host_.EndCommandPaletteCopy();
    if (dragPhase == 1 || dragPhase == 2) CancelInteraction();
}

void BriselToolbarPointerMachine::HandleTimer(int id) {
    switch (id) {
        case kBriselToolbarSortingTimer: BeginSorting(); return;
        case kBriselToolbarToolsTimer: ToolsTimeout(); return;
        case kBriselToolbarTimerHoldTimer: TimerHold(); return;
        default: return;
    }
}

// Reached from the sorting timer or from a copy start. It acts only while still in phase 1 and
// shown. The surface closes before the preview appears, and a failed preview cancels the drag.
void BriselToolbarPointerMachine::BeginSorting() {
    host_.KillTimer(kBriselToolbarSortingTimer);
    if (!host_.ShownAndReady() || dragPhase != 1) return;
    dragPhase = 2;
    if (draggingMenuRow || draggingGroupMember) host_.CloseMenusKeepingDrag();
    UpdateDrag(dragPoint);
    if (!host_.ShowDragPreview(dragPoint)) CancelInteraction();
}

// Acts only once at least 5000 ms have passed since the request tick on the host clock.
void BriselToolbarPointerMachine::ToolsTimeout() {
    if (!awaitingToolbarTools) return;
    if (host_.Now() - toolbarToolsRequestTick < kBriselToolbarToolsTimeoutMs) return;
    CloseMenus();
    host_.ReportError("Photoshop toolbar tools did not arrive within 5 seconds.");
    host_.Render();
}

void BriselToolbarPointerMachine::TimerHold() {
    // The hold fires once. It is ignored if the press has since moved off the timer control or
    // ended.
    host_.KillTimer(kBriselToolbarTimerHoldTimer);
    if (pressedSpecialItem != kBriselToolbarTimerControl || !host_.ShownAndReady()) return;
    // The release that follows must not also run the timer control's click action.
    timerHoldFired = true;
    host_.OpenTimerPopup();
}

}  // namespace brisel
