// The ring: capacity, overflow reset, gesture sessions and the reset that keeps a moving picker.
#include "tests/input/input_controller_fixture.h"

namespace brisel::test {
namespace {

// Pushes one lightness-step event with param 1 straight into the ring, without going through the
// hooks, and returns whether the ring took it.
bool PushStep(BriselGlobalInputController& controller) {
    return controller.PushInputEvent(kBriselEventLightnessStep, 0, POINT{}, 1, true, nullptr, 0);
}

TEST_F(InputControllerTest, OverflowResetsEverythingAndRefusesUntilEmptied) {
    Down('S');
    controller.CancelBrushGesture(true);  // leaves one gesture cancel queued before the flood
    // The cancel drains as 13:31, which is the form a gesture cancel takes in every later
    // expectation of this file.
    ASSERT_EQ(Describe(Drain()), "13:31");
    Up('S');
    Down('S');
    controller.CancelBrushGesture(true);
    Down('W');
    // Two events are queued now: the new gesture cancel and whatever W's down queued. The loop
    // below starts at 2, so it fills the ring to exactly kRingCapacity.
    ASSERT_EQ(controller.QueuedEventCount(), 2);
    for (int i = 2; i < BriselGlobalInputController::kRingCapacity; ++i) ASSERT_TRUE(PushStep(controller)) << i;
    // The first push past capacity is refused and marks the ring overflowed. From then on, pushes
    // stay refused until the ring is drained.
    EXPECT_FALSE(PushStep(controller));
    EXPECT_TRUE(controller.HasOverflowed());
    EXPECT_FALSE(controller.IsAcceptingInput());
    EXPECT_FALSE(PushStep(controller));

    // Held keys are cut off while the ring is full: new downs pass until their release.
    EXPECT_FALSE(Down('A'));
    // A passes to the host and is left in state 6. In that state its further downs also pass.
    EXPECT_EQ(controller.KeyState('A'), 6u);
    // W's release stays swallowed because its down was, although the overflow already ended W's
    // palette.
    EXPECT_TRUE(Up('W'));
    EXPECT_FALSE(controller.IsBrushPaletteActive());

    // The events queued before the overflow are gone. What remains is the gesture cancel queued
    // before the flood, a 14:31, and the same trailing events a ResetInteractions(false) queues.
    EXPECT_EQ(Describe(Drain()), "13:31 14:31 12=0 6:31 0:31 7:31 14:31 15:31 16:31");
    EXPECT_FALSE(controller.HasOverflowed());
    EXPECT_TRUE(PushStep(controller));
}

TEST_F(InputControllerTest, EndingAnotherGestureSessionChangesNothing) {
    Down('S');
    Mouse(WM_LBUTTONDOWN);
    const std::uint64_t session = controller.BrushGestureSession();
    ASSERT_NE(session, 0u);
    // Neither a different session number nor 0 matches the live session. Both calls leave the
    // gesture running and its queued events untouched.
    controller.EndBrushGesture(session + 1);
    controller.EndBrushGesture(0);
    EXPECT_TRUE(controller.IsBrushGestureActive());
    EXPECT_EQ(Describe(Drain()), "13:256 2:513");

    // The move and S's release are queued inside the session, so the matching end below has events
    // to discard.
    Mouse(WM_MOUSEMOVE, 30, 30);
    Up('S');
    // Only the matching session number ends the gesture, and BrushGestureSession then reads 0.
    controller.EndBrushGesture(session);
    EXPECT_FALSE(controller.IsBrushGestureActive());
    EXPECT_EQ(controller.BrushGestureSession(), 0u);
    // The session's queued events go, except its key-up, which the gesture display still needs.
    EXPECT_EQ(Describe(Drain()), "13:257");
}

TEST_F(InputControllerTest, CancellingTheGestureQueuesOneCancel) {
    Down('S');
    controller.CancelBrushGesture(true);
    // The second cancel finds no gesture left, so only one cancel is queued.
    controller.CancelBrushGesture(true);
    EXPECT_EQ(Describe(Drain()), "13:31");
    EXPECT_TRUE(Down('S'));  // the key is still held: its repeats stay swallowed without a new gesture
    EXPECT_TRUE(Up('S'));
    EXPECT_EQ(Describe(Drain()), "");
}

TEST_F(InputControllerTest, ResetKeepsTheMiddleButtonPickerMove) {
    Down('Q');
    pickerHit = true;
    // With Q holding the picker open, a picker hit, and Shift and Alt down, the middle-button down
    // is swallowed as a picker interaction.
    env.keysDown[VK_SHIFT] = env.keysDown[VK_MENU] = true;
    ASSERT_TRUE(Mouse(WM_MBUTTONDOWN));
    Mouse(WM_MOUSEMOVE, 20, 20);
    Mouse(WM_MOUSEMOVE, 25, 26);
    // Passing true keeps the picker move alive: button 1 and Q stay in state 2 and the picker
    // stays shown.
    controller.ResetInteractions(true);
    EXPECT_EQ(controller.ButtonState(1), 2u);
    EXPECT_EQ(controller.KeyState('Q'), 2u);
    EXPECT_TRUE(controller.IsColorPickerShown());
    const std::vector<BriselInputEvent> events = Drain();
    // The two moves are merged into one 0:512 carrying the later point (25, 26). It sits between
    // the presentation event and the reset's other events.
    EXPECT_EQ(Describe(events), "12=1 0:512 6:31 7:31 14:31 15:31 16:31");
    EXPECT_EQ(events[1].point.x, 25);
    Mouse(WM_MOUSEMOVE, 30, 30);
    EXPECT_TRUE(Mouse(WM_MBUTTONUP));
    // After the reset, the next move and the middle-button up queue as usual, so the kept move is
    // still the one the release ends.
    EXPECT_EQ(Describe(Drain()), "0:512 0:520");
}

TEST_F(InputControllerTest, ResetWithoutThePickerHidesItAndSettlesHeldKeys) {
    Down('Q');
    Drain();
    // Still queued at the reset: a picker move, a gesture cancel and a palette key. Only the cancel
    // stays, ahead of the reset's own events.
    const struct {
        std::int32_t kind;
        std::uint32_t message;
    } queued[] = {{kBriselEventColorPickerPointer, WM_MOUSEMOVE},
                  {kBriselEventBrushGestureKey, kBriselCancelMessage},
                  {kBriselEventBrushPaletteKey, WM_KEYDOWN}};
    for (const auto& event : queued) {
        // Each event goes straight into the ring with point (20, 20) and param -1.
        ASSERT_TRUE(controller.PushInputEvent(event.kind, event.message, POINT{20, 20}, -1, true, nullptr, 0));
    }
    controller.ResetInteractions(false);
    EXPECT_FALSE(controller.IsColorPickerShown());
    // The reset leaves Q in state 7, and its release below is still swallowed.
    EXPECT_EQ(controller.KeyState('Q'), 7u);
    EXPECT_EQ(Describe(Drain()), "13:31 12=0 6:31 0:31 7:31 14:31 15:31 16:31");
    EXPECT_TRUE(Up('Q'));
}

TEST_F(InputControllerTest, SessionKeysAreNeverZeroAndTieEventsToTheirActivation) {
    Down('W');
    Up('W');
    Down('F');
    Up('F');
    const std::vector<BriselInputEvent> events = Drain();
    ASSERT_EQ(Describe(events), "14:256 14:257 15:256 15:257");
    // Each activation's down and up share one nonzero key, and the W and F activations get
    // different keys, so a consumer can match events to their activation.
    EXPECT_NE(events[0].sessionKey, 0u);
    EXPECT_EQ(events[0].sessionKey, events[1].sessionKey);
    EXPECT_NE(events[2].sessionKey, events[0].sessionKey);
    EXPECT_EQ(events[2].sessionKey, events[3].sessionKey);
}

TEST_F(InputControllerTest, EraserPaletteTapAndHold) {
    struct Case {
        std::uint64_t heldMs;
        bool holdReady;
        std::uint8_t heldLong;
    };
    // The rows straddle the hold threshold: 159 ms is not ready and 160 ms is. Time is measured by
    // advancing env.tick between E's down and the check.
    for (const Case& row : {Case{100, false, 0}, Case{159, false, 0}, Case{160, true, 1}, Case{400, true, 1}}) {
        Down('E');
        env.tick += row.heldMs;
        EXPECT_EQ(controller.IsBrushPaletteHoldReady(), row.holdReady) << row.heldMs;
        Up('E');
        const std::vector<BriselInputEvent> events = Drain();
        ASSERT_EQ(Describe(events), "14:256 14:257");
        EXPECT_EQ(events[0].variant, 1);
        // heldLong on the release switches at the same 160 ms as IsBrushPaletteHoldReady.
        EXPECT_EQ(events[1].heldLong, row.heldLong) << row.heldMs;
    }
}

TEST_F(InputControllerTest, HandOverEmptiesTheRingAndQueuesThePaletteCancels) {
    Down('W');
    PushStep(controller);
    // Handing input to the workspace stops accepting input and drops W's down and the pushed step.
    // Only cancel events are left in the ring.
    controller.SetWorkspaceInputActive(true);
    EXPECT_FALSE(controller.IsAcceptingInput());
    EXPECT_EQ(Describe(Drain()), "14:31 14:31 15:31 16:31");
}

}  // namespace
}  // namespace brisel::test
