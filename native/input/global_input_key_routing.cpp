// The keyboard side of the controller: bindings, activations by shortcut and the key routing that
// decides whether a HUD consumes a key message.
#include "native/input/global_input_controller.h"

#include "native/input/input_messages.h"

namespace brisel {
namespace {

// Equals the Win32 virtual-key code of Escape, compared against the raw codes the hook passes in.
constexpr unsigned kRoutingEscape = 27;

// Group index 0..4 of the digit keys 1-5 and numpad 1-5, else -1.
int GroupIndexOfDigit(unsigned virtualKey) {
    // Digit-row virtual keys share their ASCII codes, so '3' gives 2; the numpad range is offset
    // the same way, so VK_NUMPAD3 also gives 2.
    if (virtualKey >= '1' && virtualKey <= '5') return static_cast<int>(virtualKey - '1');
    if (virtualKey >= VK_NUMPAD1 && virtualKey <= VK_NUMPAD5) return static_cast<int>(virtualKey - VK_NUMPAD1);
    return -1;
}

}  // namespace

// ---- Bindings ----

void BriselGlobalInputController::SetColorPickerShortcut(const BriselShortcutBinding& binding, std::int32_t mode) {
    BriselShortcutBinding& held = bindings_.byCode[kBriselShortcutColorPicker];
    // An unchanged binding and mode return before anything is hidden, so repeating the same
    // settings leaves an open quick picker alone; any change hides it before the new key takes
    // effect.
    if (held == binding && picker_.mode == mode) return;
    HideQuickPicker();
    held = binding;
    picker_.mode = mode;
}

void BriselGlobalInputController::SetSizeHudShortcut(const BriselShortcutBinding& binding) {
    BriselShortcutBinding& held = bindings_.byCode[kBriselShortcutSizeGesture];
    if (held == binding) return;
    // The gesture is cancelled before the binding changes, so a gesture started by the old key
    // does not outlive it.
    CancelBrushGesture(true);
    held = binding;
}

void BriselGlobalInputController::SetBrushOpacityAndAngleShortcuts(const BriselShortcutBinding& opacity,
                                                                   const BriselShortcutBinding& angle) {
    BriselShortcutBinding& heldOpacity = bindings_.byCode[kBriselShortcutOpacityGesture];
    BriselShortcutBinding& heldAngle = bindings_.byCode[kBriselShortcutAngleGesture];
    // Both bindings are compared together: a change to either one cancels the running gesture
    // once, then both are stored.
    if (heldOpacity == opacity && heldAngle == angle) return;
    CancelBrushGesture(true);
    heldOpacity = opacity;
    heldAngle = angle;
}

void BriselGlobalInputController::SetBrushPaletteShortcut(const BriselShortcutBinding& binding) {
    BriselShortcutBinding& held = bindings_.byCode[kBriselShortcutBrushPalette];
    if (held == binding) return;
    CancelBrushPalette(true);
    held = binding;
}

void BriselGlobalInputController::SetEraserAndSmudgePaletteShortcuts(const BriselShortcutBinding& eraser,
                                                                     const BriselShortcutBinding& smudge) {
    BriselShortcutBinding& heldEraser = bindings_.byCode[kBriselShortcutEraserPalette];
    BriselShortcutBinding& heldSmudge = bindings_.byCode[kBriselShortcutSmudgePalette];
    // As with the brush palette, a change to either binding cancels an open palette before the new
    // keys are stored.
    if (heldEraser == eraser && heldSmudge == smudge) return;
    CancelBrushPalette(true);
    heldEraser = eraser;
    heldSmudge = smudge;
}

void BriselGlobalInputController::SetCommandPaletteShortcut(const BriselShortcutBinding& binding) {
    BriselShortcutBinding& held = bindings_.byCode[kBriselShortcutCommandPalette];
    if (held == binding) return;
    CancelCommandPalette(true);
    held = binding;
}

void BriselGlobalInputController::SetBrushModePaletteShortcut(const BriselShortcutBinding& binding) {
    BriselShortcutBinding& held = bindings_.byCode[kBriselShortcutBrushModePalette];
    if (held == binding) return;
    CancelBrushModePalette(true);
    // Clearing the remembered key means the release of the old key no longer matches the
    // brush-mode release branch in RouteKey.
    brushMode_.key = 0;
    held = binding;
}

void BriselGlobalInputController::SetColorSliderShortcut(const BriselShortcutBinding& binding) {
    BriselShortcutBinding& held = bindings_.byCode[kBriselShortcutColorSlider];
    if (held == binding) return;
    CancelColorSlider();
    // With held cleared, the release branch in RouteKey that needs slider_.held is skipped for the
    // old key.
    slider_.held = false;
    held = binding;
}

void BriselGlobalInputController::SetLightnessStepShortcuts(const BriselShortcutBinding& decrease,
                                                            const BriselShortcutBinding& increase) {
    // Step bindings are stored without an equality check or cancel; any key already recorded in
    // heldDecreaseKey or heldIncreaseKey stays recorded until its release.
    lightnessSteps_.decrease = decrease;
    lightnessSteps_.increase = increase;
}

void BriselGlobalInputController::SetHueStepShortcuts(const BriselShortcutBinding& decrease,
                                                      const BriselShortcutBinding& increase) {
    hueSteps_.decrease = decrease;
    hueSteps_.increase = increase;
}

// ---- Key routing: true = the HUD consumes the message ----

bool BriselGlobalInputController::RouteKey(unsigned virtualKey, unsigned message) {
    const bool down = BriselIsKeyDownMessage(message);
    const bool up = BriselIsKeyUpMessage(message);
    // Only key down and up messages are routed, and codes of 256 or more are refused because they
    // index the per-key tables below.
    if ((!down && !up) || virtualKey >= 256) return false;
    std::uint32_t& state = keyStates_[virtualKey];

    // A key marked here is consumed on every message, auto-repeat included, until its release,
    // which clears the mark and is itself consumed.
    if (swallowUntilRelease_[virtualKey]) {
        if (up) swallowUntilRelease_[virtualKey] = 0;
        return true;
    }
    // D and X pressed during a quick hold keep being consumed, repeats and release included, so
    // the host never sees them.
    if ((virtualKey == 'D' && picker_.dHeld) || (virtualKey == 'X' && picker_.xHeld)) {
        if (up) (virtualKey == 'D' ? picker_.dHeld : picker_.xHeld) = false;
        return true;
    }
    for (BriselStepShortcuts* steps : {&lightnessSteps_, &hueSteps_}) {
        const bool heldDecrease = steps->heldDecreaseKey == virtualKey;
        // A zero code is skipped because zero in the held slots means no key is held; without the
        // check, key 0 would match both empty slots.
        if (virtualKey == 0 || (!heldDecrease && steps->heldIncreaseKey != virtualKey)) continue;
        if (up) {
            (heldDecrease ? steps->heldDecreaseKey : steps->heldIncreaseKey) = 0;
            return true;
        }
        // Auto-repeat keeps stepping, but only while the picker is still held in front of the host.
        RefreshForeground();
        // When the host is no longer eligible, the repeat is still consumed but no step is queued;
        // a match of 1 steps by -1, any other match by +1.
        if (!foregroundEligible_ || !shortcutsEnabled_ || suppressed_ || CutOff()) return true;
        const std::int32_t match =
            QuickHold() ? BriselMatchStepShortcut(virtualKey, CurrentModifiers(), *steps) : 0;
        if (match != 0) QueueAtCursor(steps->eventKind, 0, match == 1 ? -1 : 1);
        return true;
    }
    // Auto-repeat downs of the gesture key are consumed so they cannot start a second gesture.
    if (down && gesture_.key == virtualKey) return true;

    // While the toolbar is open, only Escape is taken. Its down queues a cancel and marks it to be
    // swallowed so its release is consumed too; a stray Escape release passes through.
    if (ToolbarInteractionOpen() && shortcutsEnabled_ && (!requireHostForeground_ || HostOrOwnProcessForeground())) {
        if (virtualKey == kRoutingEscape) {
            if (!down) return false;
            swallowUntilRelease_[kRoutingEscape] = 1;
            QueueAtCursor(kBriselEventDocumentToolbarPointer, kBriselCancelMessage);
            return true;
        }
        // A first non-modifier down records state 6 and passes through. Any nonzero state makes
        // RouteActivationShortcut consume only when the state is 2, so later repeats of this key
        // cannot start a gesture or the toggle picker.
        if (down && !BriselIsModifierKey(virtualKey) && state == 0) state = 6;
        return false;
    }

    RefreshForeground();

    // Releases of the gesture, picker and palette keys are handled before the eligibility checks,
    // so a session started earlier always ends even after shortcuts were disabled.
    if (up && virtualKey == gesture_.key) {
        gesture_.key = 0;
        if (gesture_.active) {
            PushInputEvent(kBriselEventBrushGestureKey, WM_KEYUP, lastCursor_, 0, true, nullptr, 0);
        }
        gesture_.active = false;
        buttonGestureFlag_[0] = false;
        buttonGestureFlag_[2] = false;
        return true;
    }
    if (up && virtualKey == picker_.key) {
        picker_.key = 0;
        // In mode 1 the picker stays shown after its key is released; in any other mode releasing
        // the key hides it.
        if (picker_.mode != 1) HideQuickPicker();
        return true;
    }
    if (up && virtualKey == brushPalette_.key) {
        brushPalette_.key = 0;
        if (brushPalette_.active) {
            // The eraser and smudge variants count as held long only after kPaletteHoldMs since
            // the press; the brush variant always does.
            const bool heldLong = brushPalette_.variant == 0 ||
                                  env_.TickCount() - brushPalette_.pressTick >= kPaletteHoldMs;
            PushActivationEvent(kBriselEventBrushPaletteKey, WM_KEYUP, lastCursor_, -1, brushPalette_.sessionKey,
                                brushPalette_.variant, heldLong, false);
        }
        brushPalette_.active = false;
        return true;
    }
    // Auto-repeats of the picker or palette key are consumed. The zero check stops key 0 from
    // matching an empty slot.
    if (down && (virtualKey == picker_.key || virtualKey == brushPalette_.key) && virtualKey != 0) return true;

    if (up && slider_.held && virtualKey == slider_.key) {
        slider_.held = false;
        // A release while ineligible cancels the slider instead of reporting a normal release.
        if (suppressed_ || !shortcutsEnabled_ || !foregroundEligible_) {
            CancelColorSlider();
        } else if (slider_.active) {
            slider_.active = false;
            PushActivationEvent(kBriselEventColorSliderKey, WM_KEYUP, lastCursor_, -1, slider_.sessionKey, 0, false,
                                false);
        }
        return true;
    }
    if (up && brushMode_.held && virtualKey == brushMode_.key) {
        if (suppressed_ || !shortcutsEnabled_ || !foregroundEligible_) {
            CancelBrushModePalette(true);
            CancelColorSlider();
        }
        if (brushMode_.active && !brushMode_.menuOpen) {
            PushActivationEvent(kBriselEventBrushModePaletteKey, WM_KEYUP, lastCursor_, -1, brushMode_.sessionKey, 0,
                                false, false);
        }
        // If the cancel above has already cleared held, the release passes through unconsumed.
        if (!brushMode_.held) return false;
        brushMode_.active = false;
        brushMode_.held = false;
        return true;
    }

    if (suppressed_ || !shortcutsEnabled_) {
        // Disabled or suppressed shortcuts cancel whatever activation is left and let the key
        // through.
        CancelActivations(false);
        return false;
    }
    if (!foregroundEligible_) return false;

    if (commandPaletteEngaged_) {
        const BriselShortcutBinding& binding = bindings_.byCode[kBriselShortcutCommandPalette];
        // An engaged command palette takes its own key, reporting the release only while active;
        // every other non-modifier down is swallowed until release, and Escape also queues a
        // cancel.
        if (binding.virtualKey != 0 && static_cast<unsigned>(binding.virtualKey) == virtualKey) {
            if (up && commandPalette_.active) {
                commandPalette_.active = false;
                commandPalette_.key = 0;
                PushInputEvent(kBriselEventCommandPaletteKey, WM_KEYUP, lastCursor_, -1, true, nullptr, 0);
            }
            return true;
        }
        if (BriselIsModifierKey(virtualKey) || up) return false;
        swallowUntilRelease_[virtualKey] = 1;
        if (virtualKey == kRoutingEscape) QueueAtCursor(kBriselEventCommandPalettePointer, kBriselCancelMessage);
        return true;
    }

    // Escape while the slider or command palette is active cancels on the down and consumes both
    // the down and the up.
    if (virtualKey == kRoutingEscape && slider_.active) {
        if (down) CancelColorSlider();
        return true;
    }
    if (virtualKey == kRoutingEscape && commandPalette_.active) {
        if (down) CancelCommandPalette(true);
        return true;
    }
    if (down && slider_.held && virtualKey == slider_.key) return true;

    // With the brush-mode menu open, only its own key is consumed; other downs pass through and
    // record state 6 as above.
    if (brushMode_.menuOpen) {
        const BriselShortcutBinding& binding = bindings_.byCode[kBriselShortcutBrushModePalette];
        if (binding.virtualKey != 0 && static_cast<unsigned>(binding.virtualKey) == virtualKey) return true;
        if (down && !BriselIsModifierKey(virtualKey) && state == 0) state = 6;
        return false;
    }

    // Apart from the release of the command palette key, every remaining key release passes
    // through.
    if (up) {
        if (commandPalette_.active && virtualKey == commandPalette_.key) {
            commandPalette_.active = false;
            commandPalette_.key = 0;
            PushInputEvent(kBriselEventCommandPaletteKey, WM_KEYUP, lastCursor_, -1, true, nullptr, 0);
            return true;
        }
        return false;
    }

    // Downs only from here.
    if (virtualKey == kRoutingEscape && picker_.mode == 1 && picker_.quickShown && state == 0) {
        // State 7 makes the state check above fail for repeats of this Escape, so holding it hides
        // the picker only once.
        state = 7;
        HideQuickPicker();
        return true;
    }
    // Auto-repeats of an activation key that is already held are consumed rather than matched
    // again.
    if ((brushMode_.held && virtualKey == brushMode_.key) || (brushPalette_.active && virtualKey == brushPalette_.key) ||
        (commandPalette_.active && virtualKey == commandPalette_.key)) {
        return true;
    }

    const BriselModifierState modifiers = CurrentModifiers();
    // D resets and X exchanges the colours only during a quick hold and only with no modifiers
    // down.
    if (QuickHold() && !modifiers.Any() && (virtualKey == 'D' || virtualKey == 'X')) {
        const bool reset = virtualKey == 'D';
        (reset ? picker_.dHeld : picker_.xHeld) = true;
        PushInputEvent(reset ? kBriselEventResetColors : kBriselEventExchangeColors, 0, lastCursor_, 0, true,
                       &modifiers, 0);
        return true;
    }

    const int groupIndex = GroupIndexOfDigit(virtualKey);
    if (groupIndex >= 0 && !modifiers.Any()) {
        // A digit selects a group in the brush-variant palette first and in the command palette
        // second; with neither open, the digit falls through to the shortcut matching below.
        if (brushPalette_.active && brushPalette_.variant == 0) {
            PushActivationEvent(kBriselEventBrushPaletteKey, kBriselGroupDigitMessage, lastCursor_, groupIndex,
                                brushPalette_.sessionKey, 0, false, false);
            return true;
        }
        if (commandPalette_.active) {
            PushInputEvent(kBriselEventCommandPaletteKey, kBriselGroupDigitMessage, lastCursor_, groupIndex, true,
                           nullptr, 0);
            return true;
        }
    }

    if (QuickHold()) {
        for (BriselStepShortcuts* steps : {&lightnessSteps_, &hueSteps_}) {
            const std::int32_t match = BriselMatchStepShortcut(virtualKey, modifiers, *steps);
            if (match == 0) continue;
            (match == 1 ? steps->heldDecreaseKey : steps->heldIncreaseKey) = virtualKey;
            QueueAtCursor(steps->eventKind, 0, match == 1 ? -1 : 1);
            return true;
        }
    }

    // Everything left is a fresh non-modifier-handled down, matched against the activation
    // bindings.
    return RouteActivationShortcut(virtualKey, modifiers);
}

bool BriselGlobalInputController::RouteActivationShortcut(unsigned virtualKey, const BriselModifierState& modifiers) {
    std::uint32_t& state = keyStates_[virtualKey];
    const std::int32_t code = BriselMatchShortcut(virtualKey, modifiers, bindings_);
    // A key bound to nothing passes through to the window.
    if (code == kBriselShortcutNone) return false;

    if (code == kBriselShortcutSizeGesture || code == kBriselShortcutOpacityGesture ||
        code == kBriselShortcutAngleGesture) {
        // A nonzero state means the key was already dealt with; only state 2 is consumed.
        if (state != 0) return state == 2;
        const bool free = gesture_.key == 0 && !QuickHold() && !brushPalette_.active && !commandPalette_.active &&
                          !slider_.active && !brushMode_.active;
        // A second gesture key while another gesture or HUD is live sets state 7 and is swallowed;
        // with state 7, its repeats are then passed through by the check above.
        if (!free) {
            // A second gesture key while anything else is live: swallowed until its release.
            state = 7;
            return true;
        }
        // The size, opacity and angle gestures get modes 1, 2 and 5.
        gesture_.mode = code == kBriselShortcutSizeGesture ? 1 : (code == kBriselShortcutOpacityGesture ? 2 : 5);
        CaptureCursor();
        // If the increment wraps the counter to 0, it is bumped to 1, so a gesture session key is
        // never 0.
        if (++gesture_.counter == 0) gesture_.counter = 1;
        gesture_.sessionKey = gesture_.counter;
        gesture_.active = true;
        gesture_.key = virtualKey;
        PushInputEvent(kBriselEventBrushGestureKey, WM_KEYDOWN, lastCursor_, 0, true, nullptr, 0);
        return true;
    }

    // While the slider is active, every other activation shortcut is consumed without effect.
    if (slider_.active) return true;
    if (code == kBriselShortcutColorSlider) {
        // The slider cannot start over another live HUD; the key is still consumed so it does not
        // reach the window.
        if (QuickHold() || brushPalette_.active || commandPalette_.active || gesture_.active || brushMode_.active) {
            return true;
        }
        slider_.held = true;
        slider_.key = virtualKey;
        CaptureCursor();
        slider_.sessionKey = NextSharedSession();
        slider_.active = true;
        PushActivationEvent(kBriselEventColorSliderKey, WM_KEYDOWN, lastCursor_, -1, slider_.sessionKey, 0, false,
                            IsButtonHeldForOtherSession(slider_.sessionKey));
        return true;
    }

    if (brushMode_.active) return true;
    if (code == kBriselShortcutBrushModePalette) {
        if (QuickHold() || brushPalette_.active || commandPalette_.active || gesture_.active) return true;
        CaptureCursor();
        brushMode_.activationCursor = lastCursor_;
        brushMode_.sessionKey = NextSharedSession();
        // When the key is already held or the menu is open, only a fresh session and cursor are
        // sent, and the held key is not replaced.
        if (!brushMode_.held && !brushMode_.menuOpen) {
            brushMode_.active = true;
            brushMode_.held = true;
            brushMode_.key = virtualKey;
        }
        PushActivationEvent(kBriselEventBrushModePaletteKey, WM_KEYDOWN, brushMode_.activationCursor, -1,
                            brushMode_.sessionKey, 0, false, IsButtonHeldForOtherSession(brushMode_.sessionKey));
        return true;
    }

    if (code == kBriselShortcutBrushPalette || code == kBriselShortcutEraserPalette ||
        code == kBriselShortcutSmudgePalette) {
        if (QuickHold() || commandPalette_.active || gesture_.active || brushPalette_.active) return true;
        // The brush, eraser and smudge palettes get variants 0, 1 and 2.
        brushPalette_.variant = code == kBriselShortcutBrushPalette ? 0 : (code == kBriselShortcutEraserPalette ? 1 : 2);
        CaptureCursor();
        brushPalette_.activationCursor = lastCursor_;
        brushPalette_.key = virtualKey;
        // The press tick is kept for the hold-length check made when the key is released.
        brushPalette_.pressTick = env_.TickCount();
        brushPalette_.sessionKey = NextSharedSession();
        brushPalette_.active = true;
        PushActivationEvent(kBriselEventBrushPaletteKey, WM_KEYDOWN, lastCursor_, -1, brushPalette_.sessionKey,
                            brushPalette_.variant, false, IsButtonHeldForOtherSession(brushPalette_.sessionKey));
        return true;
    }

    if (code == kBriselShortcutCommandPalette) {
        if (QuickHold() || brushPalette_.active || gesture_.active) return true;
        POINT point{};
        const bool positionValid = env_.CursorPosition(&point);
        // If the cursor query fails, point stays {0,0}, the event is flagged as having no valid
        // position, and lastCursor_ keeps its old value.
        if (positionValid) lastCursor_ = point;
        commandPalette_.key = virtualKey;
        commandPalette_.active = true;
        PushInputEvent(kBriselEventCommandPaletteKey, WM_KEYDOWN, point, -1, positionValid, nullptr, 0);
        return true;
    }

    // Colour picker.
    if (picker_.mode == 1) {
        // In mode 1 a repeated key is judged by its state; pressing the key again while the picker
        // is shown hides it, and storing the key makes the picker-release branch in RouteKey
        // consume its release.
        if (state != 0) return state == 2;
        if (picker_.quickShown) {
            picker_.key = virtualKey;
            HideQuickPicker();
            return true;
        }
    }
    // The picker opens only when no other HUD is live, but the key is consumed either way.
    if (!brushPalette_.active && !commandPalette_.active && !gesture_.active && !slider_.active && !brushMode_.active) {
        QueuePickerPointerCancel();
        picker_.key = virtualKey;
        picker_.quickShown = true;
        UpdatePickerPresentation();
    }
    return true;
}

}  // namespace brisel
