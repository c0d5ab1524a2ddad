// The mouse side of the controller: which HUD owns a move, press, release or wheel, and the hand-off of
// presses that HUD windows take natively after the hook has already seen them.
#include "native/input/global_input_controller.h"

#include "native/input/input_messages.h"

namespace brisel {
namespace {

// Aliases for the three button indexes that size routes_, claims_, pressSessions_ and
// buttonStates_.
constexpr int kRouteLeft = kBriselLeftButton;
constexpr int kRouteMiddle = kBriselMiddleButton;
constexpr int kRouteRight = kBriselRightButton;

}  // namespace

bool BriselGlobalInputController::RoutePointer(unsigned message, const MSLLHOOKSTRUCT* info) {
    const bool move = message == WM_MOUSEMOVE;
    const int button = BriselButtonOfMessage(message);
    const bool down = BriselIsButtonDownMessage(message);
    // A release is any button message that is not a press; other messages, such as horizontal
    // wheel, are not routed.
    const bool up = button >= 0 && !down;
    if (!move && button < 0 && message != WM_MOUSEWHEEL) return false;
    // Left and right buttons share one handling path; the middle button is checked on its own.
    const bool sideButton = button == kRouteLeft || button == kRouteRight;

    // Without hook data the last positions are kept, so routing below uses the previous cursor.
    if (info != nullptr) {
        lastMouse_ = info->pt;
        lastCursor_ = info->pt;
    }
    RefreshForeground();

    if (message == WM_MOUSEWHEEL) {
        // The wheel goes to a HUD only when nothing is claimed, routed or captured. Its delta is
        // the signed high word, so a high word of 0xFF88 gives -120.
        if (info == nullptr || !shortcutsEnabled_ || AnyClaimOrRoute() || CurrentCapture() != nullptr) return false;
        if (requireHostForeground_ && !HostOrOwnProcessForeground()) return false;
        const std::optional<BriselHudPointerTarget> target =
            wheelTargetQuery_ ? wheelTargetQuery_(lastCursor_) : std::nullopt;
        if (!target) return false;
        const std::int32_t delta = static_cast<short>(HIWORD(info->mouseData));
        return PushInputEvent(static_cast<std::int32_t>(*target), WM_MOUSEWHEEL, info->pt, 0, true, nullptr, delta);
    }

    // Moves during a left-button palette drag are queued but never consumed, so the real cursor
    // keeps moving.
    if (move && RoutedTo(kRouteLeft, kBriselEventBrushPalettePointer)) {
        QueueAtCursor(kBriselEventBrushPalettePointer, WM_MOUSEMOVE);
        return false;
    }
    // Hover moves of an open palette. A held gesture key without a palette takes every move below:
    // the gesture is dragged by the pointer alone, no button needed.
    if (move && IsAcceptingInput() && !AnyClaimOrRoute() && CurrentCapture() == nullptr) {
        // Hover moves go to the first match of command palette, brush palette, brush-mode palette
        // and gesture, in that order, and always pass through.
        if (commandPalette_.active && !commandPaletteEngaged_) {
            QueueAtCursor(kBriselEventCommandPalettePointer, WM_MOUSEMOVE);
        } else if (IsBrushPaletteHoldReady()) {
            QueueAtCursor(kBriselEventBrushPalettePointer, WM_MOUSEMOVE);
        } else if (brushMode_.active && !brushMode_.menuOpen) {
            QueueAtCursor(kBriselEventBrushModePalettePointer, WM_MOUSEMOVE);
        } else if (gesture_.active && !slider_.active && !commandPalette_.active && !brushMode_.menuOpen) {
            QueueAtCursor(kBriselEventBrushGesturePointer, WM_MOUSEMOVE);
        }
        return false;
    }

    // The middle-button release ends its route and is reported whatever kind it carried.
    if (message == WM_MBUTTONUP && routes_[kRouteMiddle].active) {
        QueueAtCursor(routes_[kRouteMiddle].kind, message);
        EndRoute(kRouteMiddle);
        return true;
    }
    if (up && sideButton && routes_[button].active) {
        const std::int32_t kind = routes_[button].kind;
        // Only the left button (or a gesture button that pressed, or the palette and toolbar) reports its release.
        if ((kind == kBriselEventBrushGesturePointer && buttonGestureFlag_[button]) ||
            (button == kRouteLeft && kind != kBriselEventBrushGesturePointer) || kind == kBriselEventCommandPalettePointer ||
            kind == kBriselEventDocumentToolbarPointer) {
            QueueAtCursor(kind, message);
        }
        if (kind == kBriselEventBrushGesturePointer) buttonGestureFlag_[button] = false;
        EndRoute(button);
        pressSessions_[button].valid = false;
        return true;
    }
    // Repeated downs of a side button that is already routed are consumed.
    if (down && sideButton && routes_[button].active) return true;

    // A live middle route forwards moves to its kind, and a side press joins that route; side
    // releases fall through to the checks below.
    if (routes_[kRouteMiddle].active) {
        const std::int32_t kind = routes_[kRouteMiddle].kind;
        if (move) {
            QueueAtCursor(kind, message);
            return false;
        }
        if (down) {
            if (sideButton) routes_[button] = BriselButtonRoute{kind, true};
            return true;
        }
    }

    // During a toolbar drag, only a left-button drag forwards moves, and any further press joins
    // the toolbar route.
    const bool leftToolbar = RoutedTo(kRouteLeft, kBriselEventDocumentToolbarPointer);
    if (leftToolbar || RoutedTo(kRouteRight, kBriselEventDocumentToolbarPointer)) {
        if (move) {
            if (leftToolbar) QueueAtCursor(kBriselEventDocumentToolbarPointer, message);
            return false;
        }
        if (down) {
            routes_[button] = BriselButtonRoute{kBriselEventDocumentToolbarPointer, true};
            return true;
        }
    }

    // With the picker on the left route, a right press joins it, moves are forwarded only while
    // the picker is shown, and a repeated left press is consumed.
    if (RoutedTo(kRouteLeft, kBriselEventColorPickerPointer)) {
        if (message == WM_RBUTTONDOWN) {
            routes_[kRouteRight] = BriselButtonRoute{kBriselEventColorPickerPointer, true};
            return true;
        }
        if (move) {
            if (IsColorPickerShown()) QueueAtCursor(kBriselEventColorPickerPointer, message);
            return false;
        }
        if (message == WM_LBUTTONDOWN) return true;
    }

    if (ToolbarInteractionOpen() && shortcutsEnabled_ &&
        (!requireHostForeground_ || HostOrOwnProcessForeground())) {
        if (message == WM_LBUTTONDOWN) {
            // The old left claim is dropped first. A press over a countdown window is stored as a
            // claim and passed through, so the window gets it natively and takes it later through
            // the hand-off methods.
            ClearClaim(kRouteLeft);
            const HWND countdown = countdownWindowAt_ ? countdownWindowAt_(lastCursor_) : nullptr;
            if (countdown != nullptr) {
                claims_[kRouteLeft].target = countdown;
                claims_[kRouteLeft].messageTime = info != nullptr ? info->time : 0;
                routingStoredClaim_ = true;
                return false;
            }
        }
        if (down) {
            routes_[button] = BriselButtonRoute{kBriselEventDocumentToolbarPointer, true};
            QueueAtCursor(kBriselEventDocumentToolbarPointer, message);
            return true;
        }
        if (move) QueueAtCursor(kBriselEventDocumentToolbarPointer, message);
        return false;
    }

    if (IsAcceptingInput() &&
        (commandPaletteEngaged_ ||
         (commandPalette_.active && commandPaletteHitTest_ && commandPaletteHitTest_(lastCursor_)))) {
        // When engaged, a left press over the search box is claimed the same way and reaches the
        // box natively; a Shift+middle press without Alt engages the palette.
        if (message == WM_LBUTTONDOWN && commandPaletteEngaged_) {
            const HWND searchBox = searchBoxAt_ ? searchBoxAt_(lastCursor_) : nullptr;
            if (searchBox != nullptr) {
                claims_[kRouteLeft] = BriselPressClaim{};
                claims_[kRouteLeft].target = searchBox;
                claims_[kRouteLeft].messageTime = info != nullptr ? info->time : 0;
                routingStoredClaim_ = true;
                return false;
            }
        }
        if (message == WM_MBUTTONDOWN) {
            const BriselModifierState modifiers = CurrentModifiers();
            if (modifiers.shift && !modifiers.alt) commandPaletteEngaged_ = true;
        }
        if (down) {
            routes_[button] = BriselButtonRoute{kBriselEventCommandPalettePointer, true};
            QueueAtCursor(kBriselEventCommandPalettePointer, message);
            return true;
        }
        if (move) QueueAtCursor(kBriselEventCommandPalettePointer, message);
        return false;
    }

    const bool gestureRouted = RoutedTo(kRouteLeft, kBriselEventBrushGesturePointer) ||
                               RoutedTo(kRouteMiddle, kBriselEventBrushGesturePointer) ||
                               RoutedTo(kRouteRight, kBriselEventBrushGesturePointer);
    // With a gesture already holding a route, new side presses join it and set their gesture flag
    // so their release is reported.
    if (gesture_.active && gestureRouted) {
        if (down && sideButton) {
            routes_[button] = BriselButtonRoute{kBriselEventBrushGesturePointer, true};
            buttonGestureFlag_[button] = true;
            QueueAtCursor(kBriselEventBrushGesturePointer, message);
            return true;
        }
        if (move) {
            QueueAtCursor(kBriselEventBrushGesturePointer, message);
            return false;
        }
    }

    if (down && shortcutsEnabled_ && !AnyClaimOrRoute() && CurrentCapture() == nullptr &&
        (!requireHostForeground_ || HostForeground())) {
        // A press on the toolbar starts a toolbar route unless the shown colour picker is under
        // the cursor, which takes precedence.
        const bool overPicker = IsColorPickerShown() && colorPickerHitTest_ && colorPickerHitTest_(lastCursor_);
        if (!overPicker && toolbarHitTest_ && toolbarHitTest_(lastCursor_)) {
            routes_[button] = BriselButtonRoute{kBriselEventDocumentToolbarPointer, true};
            QueueAtCursor(kBriselEventDocumentToolbarPointer, message);
            return true;
        }
    }

    if (suppressed_ || !shortcutsEnabled_ || !foregroundEligible_) {
        // Disabling shortcuts while not suppressed cancels the gesture; the cursor is then reset
        // to {0,0} so stale coordinates are not reused.
        if (!shortcutsEnabled_ && !suppressed_) CancelBrushGesture(true);
        lastCursor_ = POINT{};
        gesture_.rootWindow = nullptr;
        return false;
    }

    if (message == WM_MBUTTONDOWN && IsColorPickerShown()) {
        const BriselModifierState modifiers = CurrentModifiers();
        // Shift+Alt+middle over the shown picker routes the middle button to it.
        if (modifiers.shift && modifiers.alt && colorPickerHitTest_ && colorPickerHitTest_(lastCursor_)) {
            routes_[kRouteMiddle] = BriselButtonRoute{kBriselEventColorPickerPointer, true};
            QueueAtCursor(kBriselEventColorPickerPointer, message);
            return true;
        }
    }
    if (message == WM_LBUTTONDOWN && IsBrushPaletteHoldReady() && brushPaletteHitTest_ &&
        brushPaletteHitTest_(lastCursor_)) {
        routes_[kRouteLeft] = BriselButtonRoute{kBriselEventBrushPalettePointer, true};
        const std::uint64_t queried = paletteWindowQuery_ ? paletteWindowQuery_(nullptr) : 0;
        // The press session is the palette window's key when the query returns nonzero, and the
        // brush palette session otherwise.
        pressSessions_[kRouteLeft] = BriselPressSession{queried != 0 ? queried : brushPalette_.sessionKey, true};
        QueueAtCursor(kBriselEventBrushPalettePointer, message);
        return true;
    }
    if (message == WM_LBUTTONDOWN && IsColorPickerShown() && colorPickerHitTest_ && colorPickerHitTest_(lastCursor_)) {
        routes_[kRouteLeft] = BriselButtonRoute{kBriselEventColorPickerPointer, true};
        QueueAtCursor(kBriselEventColorPickerPointer, message);
        return true;
    }

    // While the brush-mode palette or its menu is up, remaining pointer input passes through.
    if (brushMode_.active || brushMode_.menuOpen) return false;

    if (gesture_.active && !slider_.active) {
        if (down && sideButton) {
            routes_[button] = BriselButtonRoute{kBriselEventBrushGesturePointer, true};
            buttonGestureFlag_[button] = true;
            QueueAtCursor(kBriselEventBrushGesturePointer, message);
            return true;
        }
        if (move) QueueAtCursor(kBriselEventBrushGesturePointer, message);
        return false;
    }

    if (slider_.active) {
        if (down && sideButton) {
            routes_[button] = BriselButtonRoute{kBriselEventColorSliderPointer, true};
            // The slider session is stored per button, so a later press session can be compared
            // with other HUD sessions.
            buttonSliderSession_[button] = slider_.sessionKey;
            pressSessions_[button] = BriselPressSession{slider_.sessionKey, true};
            QueueAtCursor(kBriselEventColorSliderPointer, message);
            return true;
        }
        if (move) QueueAtCursor(kBriselEventColorSliderPointer, message);
        return false;
    }
    return false;
}

// ---- Press hand-off ----

// The window takes a claimed press: complete when the release came first, refused when the button was
// cut off meanwhile, else the window holds it now.
BriselNativePointerDelivery BriselGlobalInputController::HandOffClaim(int button, POINT* releasePoint) {
    BriselPressClaim& claim = claims_[button];
    // The three outcomes are: a release that came first completes the press, a button state of 5
    // or more refuses it, and otherwise the window now holds it.
    if (claim.releasedEarly) {
        if (releasePoint != nullptr) *releasePoint = claim.releasePoint;
        ClearClaim(button);
        return BriselNativePointerDelivery::AlreadyCompleted;
    }
    if (buttonStates_[button] >= 5) {
        ClearClaim(button);
        return BriselNativePointerDelivery::HandleNatively;
    }
    claim.takenNatively = true;
    return BriselNativePointerDelivery::ClaimedAndHeld;
}

BriselNativePointerDelivery BriselGlobalInputController::DeliverPalettePress(HWND window, unsigned message,
                                                                             unsigned long messageTime) {
    // Any message other than a left or middle press is treated as a right press.
    const int button = message == WM_LBUTTONDOWN ? kRouteLeft : (message == WM_MBUTTONDOWN ? kRouteMiddle : kRouteRight);
    const BriselPressClaim& claim = claims_[button];
    // Only an untaken palette-query claim for this window and the same message time is handed off;
    // anything else is handled natively.
    if (claim.target == nullptr || !claim.fromPaletteQuery || claim.messageTime != messageTime ||
        claim.target != window || claim.takenNatively) {
        return BriselNativePointerDelivery::HandleNatively;
    }
    return HandOffClaim(button, nullptr);
}

bool BriselGlobalInputController::IsCommandPalettePressClaimed(HWND window) const {
    const BriselPressClaim& claim = claims_[kRouteLeft];
    // The claim must target this window through the search-box path (not a palette query) and
    // either be released already or have button state 3.
    return commandPaletteEngaged_ && shortcutsEnabled_ && !workspaceInputActive_ && !overflow_ && !suppressed_ &&
           window != nullptr && claim.target == window && !claim.fromPaletteQuery && !claim.takenNatively &&
           (claim.releasedEarly || buttonStates_[kRouteLeft] == 3);
}

BriselNativePointerDelivery BriselGlobalInputController::DeliverCommandPalettePress(HWND window,
                                                                                    unsigned long messageTime,
                                                                                    POINT* releasePoint) {
    // The message time must also match, so a later press of the same window is not treated as the
    // claimed one.
    if (!IsCommandPalettePressClaimed(window) || claims_[kRouteLeft].messageTime != messageTime) {
        return BriselNativePointerDelivery::HandleNatively;
    }
    return HandOffClaim(kRouteLeft, releasePoint);
}

bool BriselGlobalInputController::TakeToolbarPress(HWND window, POINT* releasePoint) {
    const BriselPressClaim& claim = claims_[kRouteLeft];
    if (window == nullptr || claim.target != window || claim.takenNatively) return false;
    // True only when the release already came; otherwise the claim is left held by the window or
    // cleared by HandOffClaim.
    return HandOffClaim(kRouteLeft, releasePoint) == BriselNativePointerDelivery::AlreadyCompleted;
}

void BriselGlobalInputController::ReleasePrimaryPointer(HWND window) {
    if (window == nullptr || claims_[kRouteLeft].target != window) return;
    ClearClaim(kRouteLeft);
    // A button still in state 3 moves to 7 when its claim is dropped.
    if (buttonStates_[kRouteLeft] == 3) buttonStates_[kRouteLeft] = 7;
}

void BriselGlobalInputController::ReleasePointers(HWND window) {
    // A null window does nothing here, whereas ReleaseHudClaims passes null to drop the claims of
    // every palette window.
    if (window != nullptr) ReleasePaletteClaims(window);
}

void BriselGlobalInputController::ReleaseHudClaims() { ReleasePaletteClaims(nullptr); }

// Drops the palette claims of one window (every palette window when null); a captured press is then
// swallowed until its release.
void BriselGlobalInputController::ReleasePaletteClaims(HWND window) {
    for (int button = 0; button < 3; ++button) {
        const BriselPressClaim& claim = claims_[button];
        // Only claims from a palette query are dropped, and a non-null window limits them to that
        // window.
        if (!claim.fromPaletteQuery || claim.target == nullptr || (window != nullptr && claim.target != window)) {
            continue;
        }
        ClearClaim(button);
        if (buttonStates_[button] == 3) buttonStates_[button] = 7;
    }
}

bool BriselGlobalInputController::HasPointerCapture() const { return AnyClaimOrRoute(); }

bool BriselGlobalInputController::IsHudDragActive() const {
    // True when any of the three buttons is routed to the toolbar.
    return RoutedTo(kRouteLeft, kBriselEventDocumentToolbarPointer) || RoutedTo(kRouteMiddle, kBriselEventDocumentToolbarPointer) ||
           RoutedTo(kRouteRight, kBriselEventDocumentToolbarPointer);
}

bool BriselGlobalInputController::IsButtonHeldForOtherSession(std::uint64_t sessionKey) const {
    // True when any valid press belongs to a different session: a slider started with session 5
    // while a left press holds session 4 reports true.
    for (const BriselPressSession& session : pressSessions_) {
        if (session.valid && session.sessionKey != sessionKey) return true;
    }
    return false;
}

}  // namespace brisel
