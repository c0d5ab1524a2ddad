// The fixed ring of input events: queueing, merging of moves, overflow, dropping and the reset that turns
// live interactions into cancel events. Nothing here allocates.
#include "native/input/global_input_controller.h"

#include "native/input/input_messages.h"

namespace brisel {
namespace {

constexpr int kRingLeft = kBriselLeftButton;
constexpr int kRingRight = kBriselRightButton;

// Both gesture kinds carry the gesture session key, so these are the entries that dropping, ending
// and cancelling a gesture act on.
bool IsGestureKind(std::int32_t kind) {
    return kind == kBriselEventBrushGesturePointer || kind == kBriselEventBrushGestureKey;
}

}  // namespace

// Filters the queued events in place, oldest first, sliding the kept ones toward head_ in their
// order; nothing is copied elsewhere. Each event is read into a local before writing, so moving an
// entry onto an earlier slot never loses one still to be read.
template <typename Keep>
void BriselGlobalInputController::CompactRing(Keep keep) {
    int kept = 0;
    for (int index = 0; index < count_; ++index) {
        const BriselInputEvent event = RingAt(index);
        if (keep(event)) RingAt(kept++) = event;
    }
    count_ = kept;
}

// With anyMessage true only the kind has to match and message is ignored, which callers use to ask
// whether any event of a kind is queued.
bool BriselGlobalInputController::RingContains(std::int32_t kind, std::uint32_t message, bool anyMessage) const {
    for (int index = 0; index < count_; ++index) {
        const BriselInputEvent& event = ring_[(head_ + index) % kRingCapacity];
        if (event.kind == kind && (anyMessage || event.message == message)) return true;
    }
    return false;
}

// Queues one event at the tail, or merges a mouse move into the newest entry. Returns false when
// nothing was queued because the ring is, or just became, overflowed. modifiers null means read
// the current state, and wheelDelta is stored as given.
bool BriselGlobalInputController::PushInputEvent(std::int32_t kind, std::uint32_t message, POINT point,
                                                 std::int32_t param, bool positionValid,
                                                 const BriselModifierState* modifiers, std::int32_t wheelDelta) {
    if (overflow_) return false;
    if (kind != kBriselEventPickerPresentation) {
        UpdatePickerPresentation();
        // Checked again after the presentation update so no event is queued once overflow_ has
        // been set during it.
        if (overflow_) return false;
    }
    BriselModifierState state;
    if (modifiers != nullptr) {
        state = *modifiers;
    } else {
        state = CurrentModifiers();
        // A Ctrl that the hook's own key state holds down counts as down even when the queried
        // modifiers do not report it.
        if (keyStates_[VK_CONTROL] != 0 || keyStates_[VK_LCONTROL] != 0 || keyStates_[VK_RCONTROL] != 0) {
            state.ctrl = 1;
        }
    }
    const std::uint64_t tick = env_.TickCount();

    // A burst of moves between two ticks takes one entry; a toolbar drag keeps the box it crossed.
    if (message == WM_MOUSEMOVE && count_ > 0) {
        BriselInputEvent& newest = RingAt(count_ - 1);
        // Merging needs the same kind and message in the newest entry; gesture moves merge only
        // within the current gesture session, so a new session always starts a fresh entry.
        if (newest.kind == kind && newest.message == WM_MOUSEMOVE &&
            (kind != kBriselEventBrushGesturePointer || newest.gestureSession == gesture_.sessionKey)) {
            if (kind == kBriselEventDocumentToolbarPointer && RoutedTo(kRingLeft, kBriselEventDocumentToolbarPointer)) {
                // The first merge seeds the box from the newest entry's point, and later ones
                // widen it. Example: newest at (10,20), then a move to (5,30) gives bounds left 5,
                // top 20, right 10, bottom 30.
                if (!newest.dragBoundsValid) {
                    newest.dragBounds[0] = newest.dragBounds[2] = newest.point.x;
                    newest.dragBounds[1] = newest.dragBounds[3] = newest.point.y;
                }
                if (point.x < newest.dragBounds[0]) newest.dragBounds[0] = point.x;
                if (point.y < newest.dragBounds[1]) newest.dragBounds[1] = point.y;
                if (point.x > newest.dragBounds[2]) newest.dragBounds[2] = point.x;
                if (point.y > newest.dragBounds[3]) newest.dragBounds[3] = point.y;
                newest.dragBoundsValid = 1;
            }
            newest.point = point;
            newest.tick = tick;
            newest.ctrl = state.ctrl;
            newest.shift = state.shift;
            newest.alt = state.alt;
            newest.meta = state.meta;
            return true;
        }
    }

    // A full ring drops the queued interaction events and queues their cancels, then refuses
    // further pushes until TakeInputEvent drains the ring to empty.
    if (count_ == kRingCapacity) {
        ResetInteractions(false);
        overflow_ = true;
        return false;
    }

    BriselInputEvent event{};
    event.kind = kind;
    event.message = message;
    event.point = point;
    event.tick = tick;
    event.param = param;
    // Every event records the picker presentation last sent, so the consumer can read it at any
    // point in the stream.
    event.pickerPresentation = picker_.lastPresented;
    event.positionValid = positionValid ? 1 : 0;
    event.ctrl = state.ctrl;
    event.shift = state.shift;
    event.alt = state.alt;
    event.meta = state.meta;
    event.wheelDelta = wheelDelta;
    event.gestureMode = gesture_.mode;
    if (kind == kBriselEventCommandPaletteKey) {
        event.toolbarMiddleDrag = RoutedTo(1, kBriselEventDocumentToolbarPointer) ? 1 : 0;
    }
    if (IsGestureKind(kind)) event.gestureSession = gesture_.sessionKey;
    if (kind == kBriselEventBrushGestureKey) {
        event.gestureRootWindow = reinterpret_cast<std::uint64_t>(gesture_.rootWindow);
    }
    if (kind == kBriselEventBrushPalettePointer) {
        // Left-button events, and moves while the left press is routed to the palette, carry the
        // press session when it is valid; everything else carries the palette's own session.
        const bool leftPress = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
                               (message == WM_MOUSEMOVE && RoutedTo(kRingLeft, kBriselEventBrushPalettePointer));
        event.sessionKey = (leftPress && pressSessions_[kRingLeft].valid) ? pressSessions_[kRingLeft].sessionKey
                                                                     : brushPalette_.sessionKey;
        event.variant = brushPalette_.variant;
    } else if (kind == kBriselEventBrushModePalettePointer) {
        event.sessionKey = brushMode_.sessionKey;
    } else if (kind == kBriselEventColorSliderPointer) {
        const bool leftRouted = RoutedTo(kRingLeft, kBriselEventColorSliderPointer);
        const bool rightRouted = RoutedTo(kRingRight, kBriselEventColorSliderPointer);
        // The left button is tested first, so a move while both buttons are routed to the slider
        // takes the left button's session.
        if (message == WM_LBUTTONUP || (message == WM_MOUSEMOVE && leftRouted)) {
            event.sessionKey = buttonSliderSession_[kRingLeft];
        } else if (message == WM_RBUTTONUP || (message == WM_MOUSEMOVE && rightRouted)) {
            event.sessionKey = buttonSliderSession_[kRingRight];
        } else {
            event.sessionKey = slider_.sessionKey;
        }
    }
    RingAt(count_) = event;
    ++count_;
    return true;
}

// Queues through PushInputEvent and then overwrites the activation fields on the entry just
// written. Returns false and changes nothing when the push was refused.
bool BriselGlobalInputController::PushActivationEvent(std::int32_t kind, std::uint32_t message, POINT point,
                                                      std::int32_t param, std::uint64_t sessionKey,
                                                      std::int32_t variant, bool heldLong, bool otherButtonHeld) {
    if (!PushInputEvent(kind, message, point, param, true, nullptr, 0)) return false;
    BriselInputEvent& event = RingAt(count_ - 1);
    event.sessionKey = sessionKey;
    event.variant = variant;
    event.heldLong = heldLong ? 1 : 0;
    // otherButtonHeld is recorded only for key-downs; other messages leave it zero.
    if (message == WM_KEYDOWN) event.otherButtonHeld = otherButtonHeld ? 1 : 0;
    if (kind == kBriselEventBrushPaletteKey) event.activationCursor = brushPalette_.activationCursor;
    return true;
}

bool BriselGlobalInputController::QueueAtCursor(std::int32_t kind, std::uint32_t message, std::int32_t param) {
    return PushInputEvent(kind, message, lastCursor_, param, true, nullptr, 0);
}

// Hands out the oldest event. overflow_ is cleared only when the last queued event is taken, so
// after an overflow the consumer must drain everything before new input is queued.
bool BriselGlobalInputController::TakeInputEvent(BriselInputEvent* out) {
    if (out == nullptr || count_ == 0) return false;
    *out = ring_[head_];
    head_ = (head_ + 1) % kRingCapacity;
    --count_;
    if (count_ == 0) overflow_ = false;
    return true;
}

// sessionKey 0 matches gesture events of every session; events of other kinds are always kept.
void BriselGlobalInputController::DropGestureEvents(std::uint64_t sessionKey, bool keepCancels) {
    CompactRing([&](const BriselInputEvent& event) {
        if (!IsGestureKind(event.kind)) return true;
        if (sessionKey != 0 && event.gestureSession != sessionKey) return true;
        if (event.kind == kBriselEventBrushGestureKey) {
            // The gesture controller still needs the key-up of an ended session, and a cancel that was promised.
            if (event.message == WM_KEYUP && sessionKey != 0) return true;
            if (event.message == kBriselCancelMessage && keepCancels) return true;
        }
        return false;
    });
}

void BriselGlobalInputController::EndBrushGesture(std::uint64_t sessionKey) {
    // A zero or stale key leaves the current gesture untouched.
    if (sessionKey == 0 || sessionKey != gesture_.sessionKey) return;
    gesture_.active = false;
    buttonGestureFlag_[kRingLeft] = false;
    buttonGestureFlag_[kRingRight] = false;
    DropGestureEvents(sessionKey, false);
    gesture_.sessionKey = 0;
}

// The existence and cancel checks are made before dropping, because dropping removes the very
// events they look for. With notify the drop keeps queued cancels, so at most one cancel is added
// and only when none is already waiting; without notify every gesture event and the gesture key
// are forgotten.
void BriselGlobalInputController::CancelBrushGesture(bool notify) {
    const bool exists = gesture_.sessionKey != 0 || RingContains(kBriselEventBrushGesturePointer, 0, true) ||
                        RingContains(kBriselEventBrushGestureKey, 0, true);
    const bool cancelQueued = RingContains(kBriselEventBrushGestureKey, kBriselCancelMessage, false);
    gesture_.active = false;
    buttonGestureFlag_[kRingLeft] = false;
    buttonGestureFlag_[kRingRight] = false;
    DropGestureEvents(0, notify);
    gesture_.sessionKey = 0;
    if (notify && exists && !cancelQueued) QueueAtCursor(kBriselEventBrushGestureKey, kBriselCancelMessage);
    // Cleared after the cancel was queued, since that cancel is placed at lastCursor_.
    lastCursor_ = POINT{};
    gesture_.rootWindow = nullptr;
    if (!notify) gesture_.key = 0;
}

// Each cancel carries param -1 and session 0; a push refused by overflow is ignored here.
void BriselGlobalInputController::QueuePaletteCancels() {
    PushActivationEvent(kBriselEventBrushPaletteKey, kBriselCancelMessage, lastCursor_, -1, 0, 0, false, false);
    PushActivationEvent(kBriselEventBrushModePaletteKey, kBriselCancelMessage, lastCursor_, -1, 0, 0, false, false);
    PushActivationEvent(kBriselEventColorSliderKey, kBriselCancelMessage, lastCursor_, -1, 0, 0, false, false);
}

// Turns every live interaction into queued cancel events. During an overflow the picker is not
// kept and overflow_ is lowered so the cancels can be queued; it is raised again at the end.
void BriselGlobalInputController::ResetInteractions(bool keepColorPicker) {
    const bool wasOverflowed = overflow_;
    overflow_ = false;
    if (wasOverflowed) {
        keepColorPicker = false;
        picker_.quickShown = false;
    }
    const std::int32_t rememberedPresentation = picker_.lastPresented;
    const bool commandPaletteWasLive = commandPalette_.active || commandPaletteEngaged_;

    // A picker moved with the middle button keeps its queued moves up to the first release or cancel.
    bool pickerMoveEnded = false;
    // Gesture-key cancels always survive. Only with keepColorPicker do presentation events and
    // picker moves stay. Example: picker moves M1, M2, a middle-up, then M3 keep M1, M2 and the
    // middle-up and drop M3.
    CompactRing([&](const BriselInputEvent& event) {
        if (event.kind == kBriselEventBrushGestureKey && event.message == kBriselCancelMessage) return true;
        if (!keepColorPicker) return false;
        if (event.kind == kBriselEventPickerPresentation) return true;
        if (event.kind != kBriselEventColorPickerPointer) return false;
        if (event.message == kBriselCancelMessage) {
            pickerMoveEnded = true;
            return true;
        }
        if (pickerMoveEnded) return false;
        if (event.message == WM_MBUTTONUP) {
            pickerMoveEnded = true;
            return true;
        }
        return event.message == WM_MOUSEMOVE;
    });

    Settle(buttonStates_[kRingLeft]);
    Settle(buttonStates_[kRingRight]);
    // Index 1 is the middle button; its state is left unsettled only while a kept picker move is
    // still running.
    const bool pickerMoveRunning = RoutedTo(1, kBriselEventColorPickerPointer) && !pickerMoveEnded;
    if (!(keepColorPicker && pickerMoveRunning)) Settle(buttonStates_[1]);

    SettleAndCancelActivations(keepColorPicker);

    if (!keepColorPicker && CurrentPresentation() == rememberedPresentation) {
        // Nothing changed above, so nothing was queued: the picker must still learn its presentation again.
        if (PushPresentation(rememberedPresentation)) picker_.lastPresented = rememberedPresentation;
    }
    // The command palette cancel is queued only when the palette was neither active nor engaged
    // before the reset.
    if (!commandPaletteWasLive) {
        PushInputEvent(kBriselEventCommandPaletteKey, kBriselCancelMessage, lastCursor_, -1, true, nullptr, 0);
    }
    if (!keepColorPicker) QueueAtCursor(kBriselEventColorPickerPointer, kBriselCancelMessage);
    QueueAtCursor(kBriselEventDocumentToolbarPointer, kBriselCancelMessage);
    QueuePaletteCancels();
    // Restored after the cancels were queued, so those cancels stay in the ring while new input
    // keeps being refused.
    if (wasOverflowed) overflow_ = true;
}

}  // namespace brisel
