/*
 * Turns input-channel events into calls on the HUDs, the colour session and the command queue.
 * DispatchInputEvents drains the queue and DispatchInputEvent routes each event by kind; palette
 * keys go through per-palette handlers that record a pending activation and an owning session in
 * run.state.activations. Pointer events for a palette or the sliders reach it only from the
 * session that owns it. RunDeferredPaletteOpenings, run later, opens palettes whose key went down
 * before their hold was ready.
 */
#include "native/app/program/input_dispatch.h"

#include "native/app/program/run_components.h"
#include "native/bridge/command_queue.h"
#include "native/bridge/plugin_request.h"
#include "native/color_picker/color_edit_session.h"

namespace brisel::program {
namespace {

constexpr UINT kKeyDown = WM_KEYDOWN;
constexpr UINT kKeyUp = WM_KEYUP;
// The cancel and group-digit codes are the input channel's own messages; they share the switches
// with real key down and up.
constexpr UINT kCancel = kBriselCancelMessage;
constexpr UINT kDigit = kBriselGroupDigitMessage;

// Every opening and commit below checks this; cancel and close paths do not, so a lost connection
// still closes what is open.
bool Allowed(RunComponents& run) { return run.input.IsAcceptingInput() && run.server.IsConnected(); }

// Also refused while the plug-in is stopping; used only for colour reset, exchange and the hue and
// lightness steps.
bool ColorStepAllowed(RunComponents& run) {
    return run.input.IsAcceptingInput() && !run.server.IsPluginStopping() && run.server.IsConnected();
}

void Report(RunComponents& run, std::string_view text) { run.callbacks.report(text); }

// Key down opens the palette at the invocation point; a digit switches group only while it is
// shown and not sorting or assigning a slot; key up commits and cancel closes without a choice.
void DispatchCommandPaletteKey(RunComponents& run, const BriselInputEvent& event) {
    seam::CommandPaletteHud& palette = run.commandPalette;
    switch (event.message) {
        case kKeyDown:
            if (!Allowed(run)) return;
            if (event.positionValid) {
                palette.ShowAt(event.point);
                palette.TrackPointer(event.point);
                if (event.toolbarMiddleDrag) run.toolbar.BeginCopyToCommandPalette(event.point);
            } else {
                Report(run, "Could not capture the command palette invocation position.");
                // A middle-drag from the toolbar started this key; with no position, the toolbar
                // gets a cancel so its drag does not stay half begun.
                if (event.toolbarMiddleDrag) {
                    run.toolbar.HandlePointerEvent(kCancel, POINT{}, 0, false, false, false, std::nullopt);
                }
            }
            return;
        case kDigit:
            if (palette.IsShown() && Allowed(run) && !palette.IsSorting() && !palette.IsAssigningSlot()) {
                palette.SwitchGroup(event.param);
                palette.TrackPointer(event.point);
            }
            return;
        case kKeyUp:
        case kCancel:
            // A copy from the toolbar ends on every release or cancel, before the palette closes.
            run.toolbar.CancelCopyToCommandPalette();
            if (event.message == kCancel) {
                palette.Close(false);
            } else if (!palette.IsAssigningSlot()) {
                palette.TrackPointer(event.point);
                palette.Close(true);
            }
            return;
        default:
            return;
    }
}

// Only left and middle presses and releases refresh the toolbar context first; moves and wheel do
// not.
void DispatchToolbarPointer(RunComponents& run, const BriselInputEvent& event) {
    if (event.message == WM_LBUTTONDOWN || event.message == WM_LBUTTONUP || event.message == WM_MBUTTONDOWN ||
        event.message == WM_MBUTTONUP) {
        // Count taken before the refresh so a presentation change during it drops this event.
        const std::uint64_t before = run.state.presentationChanges;
        run.toolbar.RefreshContextNow(run.hostProcessId, HudInputAllowed(run));
        // The toolbar moved while its context was refreshed: the press no longer means what it meant.
        if (run.state.presentationChanges != before) return;
    }
    if (event.message == WM_MOUSEWHEEL) {
        run.toolbar.HandleMenuWheel(event.point, event.wheelDelta);
        return;
    }
    // Drag bounds arrive as left, top, right, bottom in array order; without them the toolbar gets
    // nullopt.
    std::optional<RECT> bounds;
    if (event.dragBoundsValid) {
        bounds = RECT{event.dragBounds[0], event.dragBounds[1], event.dragBounds[2], event.dragBounds[3]};
    }
    run.toolbar.HandlePointerEvent(event.message, event.point, event.tick, event.shift != 0, event.alt != 0,
                                   event.ctrl != 0, bounds);
}

// Key down always records the pending activation, even when input is not allowed, so
// RunDeferredPaletteOpenings can open it later. Variants 1 and 2 also queue a tool selection. The
// palette opens at once only for the brush palette session, with the hold ready and no other
// button held for another session.
void DispatchBrushPaletteKey(RunComponents& run, const BriselInputEvent& event) {
    ActivationState& a = run.state.activations;
    switch (event.message) {
        case kKeyDown: {
            a.brushPending = event.sessionKey;
            a.brushPendingVariant = event.variant;
            a.brushPendingCursor = event.activationCursor;
            // When another button is held, the palette position is the live cursor, not the
            // recorded one (see PalettePosition).
            a.brushPendingOtherButton = event.otherButtonHeld != 0 || run.input.IsButtonHeldForOtherSession(event.sessionKey);
            if (!Allowed(run)) return;
            if (event.variant == 1 || event.variant == 2) {
                const BriselPluginRequest request =
                    BriselMakeQuickActionRequest("tool", event.variant == 1 ? "eraserTool" : "smudgeTool");
                if (run.commands.Enqueue(request, nullptr) != kBriselEnqueueAccepted) {
                    Report(run, "Could not queue the Photoshop tool selection.");
                }
            }
            if (event.sessionKey == run.input.BrushPaletteSession() && run.input.IsBrushPaletteHoldReady() &&
                !run.input.IsButtonHeldForOtherSession(event.sessionKey)) {
                const std::optional<POINT> position = PalettePosition(run, a.brushPendingOtherButton, event.activationCursor);
                if (position) {
                    OpenBrushPalette(run, event.sessionKey, event.variant, *position, *position);
                } else {
                    // No position could be read: the pending activation is dropped so the deferred
                    // opening does not retry it.
                    a.brushPending = 0;
                }
            }
            return;
        }
        case kDigit:
            // Only the plain variant 0 takes digits, and only from the session whose activation is
            // pending; the pointer is re-tracked only if that session already owns the open
            // palette.
            if (Allowed(run) && a.brushPending == event.sessionKey && event.variant == 0 && !run.brushPalette.IsSorting()) {
                run.brushPalette.SwitchContext(0);
                run.brushPalette.SwitchGroup(event.param);
                if (a.brushOwner == event.sessionKey) run.brushPalette.TrackPointer(a.brushLastPointer);
            }
            return;
        case kKeyUp: {
            const bool allowed = Allowed(run);
            // A quick tap of the eraser or smudge key still shows its palette at the activation cursor.
            if (allowed && event.heldLong && event.variant != 0 && a.brushOwner != event.sessionKey &&
                !a.brushPendingOtherButton && !run.input.IsButtonHeldForOtherSession(event.sessionKey)) {
                OpenBrushPalette(run, event.sessionKey, event.variant, event.activationCursor, event.point);
            }
            // A commit needs both an allowed connection and a long hold; otherwise the palette
            // closes without a choice.
            ReleaseBrushPalette(run, event, allowed && event.heldLong);
            // Only this session's pending activation is cleared; another session's stays.
            if (a.brushPending == event.sessionKey) a.brushPending = 0;
            return;
        }
        // Cancel clears pending and owner whatever the session.
        case kCancel:
            run.brushPalette.Close(false);
            a.brushPending = 0;
            a.brushOwner = 0;
            return;
        default:
            return;
    }
}

// Like the brush palette but with no variant and no tool selection; the owner is set only when the
// palette became visible.
void DispatchBrushModePaletteKey(RunComponents& run, const BriselInputEvent& event) {
    ActivationState& a = run.state.activations;
    switch (event.message) {
        case kKeyDown: {
            a.modePending = event.sessionKey;
            a.modePendingPoint = event.point;
            a.modePendingOtherButton = event.otherButtonHeld != 0 || run.input.IsButtonHeldForOtherSession(event.sessionKey);
            if (Allowed(run) && event.sessionKey == run.input.BrushModePaletteSession() &&
                run.input.IsBrushModePaletteKeyHeld() && !run.input.IsButtonHeldForOtherSession(event.sessionKey)) {
                const std::optional<POINT> position = PalettePosition(run, a.modePendingOtherButton, event.point);
                if (!position) {
                    a.modePending = 0;
                    return;
                }
                run.modePalette.ShowAt(*position);
                if (run.modePalette.IsVisible()) {
                    a.modeOwner = event.sessionKey;
                    run.modePalette.TrackPointer(*position);
                }
            }
            return;
        }
        case kKeyUp:
            // Commits whenever input is allowed; unlike the brush palette there is no hold-length
            // test.
            ReleaseBrushModePalette(run, event, Allowed(run));
            if (a.modePending == event.sessionKey) a.modePending = 0;
            return;
        case kCancel:
            run.modePalette.Close(false);
            a.modePending = 0;
            a.modeOwner = 0;
            return;
        default:
            return;
    }
}

void DispatchColorSliderKey(RunComponents& run, const BriselInputEvent& event) {
    ActivationState& a = run.state.activations;
    switch (event.message) {
        case kKeyDown:
            if (Allowed(run) && event.sessionKey == run.input.ColorSliderSession() && run.input.IsColorSliderKeyHeld()) {
                // The sliders start without colour state; zeroing the slider's read mark makes it
                // read the colours anew.
                run.state.colorKnown = false;
                run.state.colorReads.slider = 0;
                run.sliders.SetColorStateAvailable(false);
                run.sliders.Show(event.point);
                if (run.sliders.IsVisible()) {
                    a.sliderOwner = event.sessionKey;
                    run.state.sliderOpened = true;
                }
            }
            return;
        case kKeyUp:
            // Only the owner's key up closes the sliders, committing when input is allowed.
            if (event.sessionKey == a.sliderOwner) {
                run.sliders.Close(Allowed(run));
                a.sliderOwner = 0;
            }
            return;
        case kCancel:
            run.sliders.Close(false);
            a.sliderOwner = 0;
            return;
        default:
            return;
    }
}

}  // namespace

// Without another button the fallback is returned unchanged; otherwise the live cursor is read,
// and a failed read is reported and returns nullopt, which every caller treats by dropping the
// pending activation.
std::optional<POINT> PalettePosition(RunComponents& run, bool otherButton, POINT fallback) {
    if (!otherButton) return fallback;
    POINT cursor{};
    if (!run.input.CursorPosition(&cursor)) {
        Report(run, "Could not capture the palette position after the previous pointer release.");
        return std::nullopt;
    }
    return cursor;
}

// The context is switched before showing so the palette shows the variant's content; owner and
// last pointer are recorded only if ShowAt really showed it, so pointer events for a palette that
// failed to open are ignored.
void OpenBrushPalette(RunComponents& run, std::uint64_t session, std::int32_t variant, POINT position, POINT pointer) {
    run.brushPalette.SwitchContext(variant);
    run.brushPalette.ShowAt(position);
    if (!run.brushPalette.IsShown()) return;
    run.state.activations.brushOwner = session;
    run.state.activations.brushLastPointer = pointer;
    run.brushPalette.TrackPointer(pointer);
}

// Does nothing and returns false unless this is a key up from the owning session; on commit the
// pointer is first moved to the release point so the choice under it is taken.
bool ReleaseBrushPalette(RunComponents& run, const BriselInputEvent& event, bool commit) {
    std::uint64_t& owner = run.state.activations.brushOwner;
    if (owner == 0 || event.message != kKeyUp || event.sessionKey != owner) return false;
    if (commit) run.brushPalette.TrackPointer(event.point);
    run.brushPalette.Close(commit);
    owner = 0;
    return true;
}

// Same rule as ReleaseBrushPalette, for the mode palette's owner.
bool ReleaseBrushModePalette(RunComponents& run, const BriselInputEvent& event, bool commit) {
    std::uint64_t& owner = run.state.activations.modeOwner;
    if (owner == 0 || event.message != kKeyUp || event.sessionKey != owner) return false;
    if (commit) run.modePalette.TrackPointer(event.point);
    run.modePalette.Close(commit);
    owner = 0;
    return true;
}

void DispatchInputEvent(RunComponents& run, const BriselInputEvent& event) {
    ActivationState& a = run.state.activations;
    switch (event.kind) {
        case kBriselEventColorPickerPointer:
            run.picker.HandlePointerEvent(event.message, event.point);
            return;
        case kBriselEventColorSliderPointer:
            // Slider pointer events count only from the session that opened the sliders.
            if (event.sessionKey == a.sliderOwner) run.sliders.HandlePointerEvent(event.message, event.point);
            return;
        case kBriselEventBrushGesturePointer:
        case kBriselEventBrushGestureKey:
            run.gestures.HandleInputEvent(event);
            return;
        case kBriselEventBrushPalettePointer:
            if (event.sessionKey == a.brushOwner) {
                a.brushLastPointer = event.point;
                run.brushPalette.HandlePointerEvent(event.message, event.point);
            }
            return;
        case kBriselEventBrushModePalettePointer:
            if (event.sessionKey == a.modeOwner) run.modePalette.TrackPointer(event.point);
            return;
        case kBriselEventCommandPalettePointer:
            if (event.message == WM_MOUSEWHEEL) {
                run.commandPalette.HandleMenuWheel(event.point, event.wheelDelta);
            } else {
                run.commandPalette.HandlePointerEvent(event.message, event.point, event.shift != 0, event.alt != 0);
            }
            // The engaged flag follows slot assignment after every command palette pointer or
            // wheel event.
            run.input.SetCommandPaletteEngaged(run.commandPalette.IsAssigningSlot());
            return;
        case kBriselEventCommandPaletteKey:
            DispatchCommandPaletteKey(run, event);
            return;
        case kBriselEventDocumentToolbarPointer:
            DispatchToolbarPointer(run, event);
            return;
        case kBriselEventResetColors:
        case kBriselEventExchangeColors: {
            // The picker is cancelled before the step is checked, so it is cancelled even when the
            // reset or exchange is refused.
            run.picker.HandlePointerEvent(kCancel, POINT{});
            if (!ColorStepAllowed(run)) return;
            const bool reset = event.kind == kBriselEventResetColors;
            const bool queued = reset ? run.colorSession.ResetDefaultColors() : run.colorSession.ExchangeColors();
            if (!queued) {
                Report(run, reset ? "Could not queue the Photoshop default-colors reset."
                                  : "Could not queue the Photoshop foreground/background exchange.");
            }
            return;
        }
        case kBriselEventLightnessStep:
        case kBriselEventHueStep:
            if (!ColorStepAllowed(run)) return;
            if (event.kind == kBriselEventHueStep) {
                run.picker.AdjustHue(event.param);
            } else {
                run.picker.AdjustLightness(event.param);
            }
            return;
        case kBriselEventPickerPresentation:
            // Presentation 0 hides; any other value presents only while the input channel reports
            // the picker shown, and is otherwise ignored.
            if (event.pickerPresentation == 0) {
                run.picker.Hide();
            } else if (run.input.IsColorPickerShown()) {
                if (event.positionValid) {
                    run.picker.Present(event.pickerPresentation, seam::PickerInvocationPosition{event.point, true});
                } else {
                    Report(run, "Could not capture the quick color picker invocation position.");
                    run.picker.Hide();
                }
            }
            return;
        case kBriselEventBrushPaletteKey:
            DispatchBrushPaletteKey(run, event);
            return;
        case kBriselEventBrushModePaletteKey:
            DispatchBrushModePaletteKey(run, event);
            return;
        case kBriselEventColorSliderKey:
            DispatchColorSliderKey(run, event);
            return;
        default:
            return;
    }
}

// Drains every queued event in order on each call.
void DispatchInputEvents(RunComponents& run) {
    BriselInputEvent event;
    while (run.input.TakeInputEvent(&event)) DispatchInputEvent(run, event);
}

// Retries activations recorded on key down that could not open then, e.g. a brush key pressed
// before its hold was ready. The checks repeat the immediate path plus owner != pending, so an
// already open palette is not reopened. Without another button the brush pointer starts at the
// activation cursor from the input channel.
void RunDeferredPaletteOpenings(RunComponents& run) {
    ActivationState& a = run.state.activations;
    if (a.brushPending != 0 && a.brushPending == run.input.BrushPaletteSession() && run.input.IsBrushPaletteHoldReady() &&
        a.brushOwner != a.brushPending && !run.input.IsButtonHeldForOtherSession(a.brushPending) && Allowed(run)) {
        const std::optional<POINT> position = PalettePosition(run, a.brushPendingOtherButton, a.brushPendingCursor);
        if (!position) {
            a.brushPending = 0;
        } else {
            const POINT pointer = a.brushPendingOtherButton ? *position : run.input.GetActivationCursorPosition();
            OpenBrushPalette(run, a.brushPending, a.brushPendingVariant, *position, pointer);
        }
    }
    if (a.modePending != 0 && a.modePending == run.input.BrushModePaletteSession() &&
        run.input.IsBrushModePaletteKeyHeld() && a.modeOwner != a.modePending &&
        !run.input.IsButtonHeldForOtherSession(a.modePending) && Allowed(run)) {
        const std::optional<POINT> position = PalettePosition(run, a.modePendingOtherButton, a.modePendingPoint);
        if (!position) {
            a.modePending = 0;
        } else {
            run.modePalette.ShowAt(*position);
            if (run.modePalette.IsVisible()) {
                a.modeOwner = a.modePending;
                run.modePalette.TrackPointer(*position);
            }
        }
    }
}

}  // namespace brisel::program
