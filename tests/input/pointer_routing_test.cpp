// Mouse messages through the button state machine, the pointer routing and the press hand-off.
#include "tests/input/input_controller_fixture.h"

namespace brisel::test {
namespace {

// The message fills both of the step's message fields. The swallow flag and the state value are
// passed through unchanged.
InputStep MouseStep(unsigned message, bool swallow, std::uint32_t state) {
    return InputStep{nullptr, message, message, swallow, state, true};
}


// Each InputCase row becomes one test on a fresh controller fixture.
class PointerRoutingTest : public InputControllerTest, public ::testing::WithParamInterface<InputCase> {};

// Each row's expected string lists the drained events separated by spaces. The number after the
// colon is the Windows message value (512 is a move, 513/514 left down/up, 516/517 right down/up,
// 519/520 middle down/up, 522 wheel). An empty string means no events.
TEST_P(PointerRoutingTest, RoutesEveryMessageToItsOwner) {
    const InputCase& row = GetParam();
    if (row.setup) row.setup(*this);
    // Draining here discards events produced by the setup, such as those from a held key. Without
    // it, only the steps' events would no longer be compared.
    Drain();
    RunSteps(row.steps);
    EXPECT_EQ(Describe(Drain()), row.events);
}

// Shift is set down unconditionally and Alt only when asked. Shift alone and Shift+Alt lead a
// middle press to different owners below.
void HoldShift(InputControllerTest& t, bool alt) {
    t.env.keysDown[VK_SHIFT] = true;
    t.env.keysDown[VK_MENU] = alt;
}

// The test name comes from each row's name, so names must stay valid test identifiers and be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointerRoutingTest,
    ::testing::Values(
        InputCase{"HostClicksPass", nullptr,
                    {MouseStep(WM_LBUTTONDOWN, false, 1), MouseStep(WM_MOUSEMOVE, false, 0),
                     MouseStep(WM_LBUTTONUP, false, 0)},
                    ""},
        InputCase{"ToolbarDragTakesTheRightButtonToo",
                    [](InputControllerTest& t) { t.toolbarHit = true; },
                    {MouseStep(WM_LBUTTONDOWN, true, 2), MouseStep(WM_MOUSEMOVE, false, 0),
                     MouseStep(WM_RBUTTONDOWN, true, 2), MouseStep(WM_MOUSEWHEEL, false, 0),
                     MouseStep(WM_RBUTTONUP, true, 0), MouseStep(WM_LBUTTONUP, true, 0)},
                    "7:513 7:512 7:517 7:514"},
        InputCase{"PickerRightReleaseHasNoEvent",
                    [](InputControllerTest& t) {
                        // Q is the default colour picker binding, as the shortcut matching test
                        // checks.
                        t.Down('Q');
                        t.pickerHit = true;
                    },
                    {MouseStep(WM_LBUTTONDOWN, true, 2), MouseStep(WM_RBUTTONDOWN, true, 2),
                     MouseStep(WM_RBUTTONUP, true, 0), MouseStep(WM_MOUSEMOVE, false, 0),
                     MouseStep(WM_LBUTTONUP, true, 0)},
                    "0:513 0:512 0:514"},
        InputCase{"PersistentPickerTakesPressesWhileShown",
                    [](InputControllerTest& t) { t.pickerHit = true; },
                    {MouseStep(WM_LBUTTONDOWN, false, 1), MouseStep(WM_LBUTTONUP, false, 0),
                     Do([](InputControllerTest& t) { t.controller.SetPersistentColorPickerShown(true); }),
                     MouseStep(WM_LBUTTONDOWN, true, 2), MouseStep(WM_MOUSEMOVE, false, 0),
                     Do([](InputControllerTest& t) { t.controller.SetPersistentColorPickerShown(false); }),
                     MouseStep(WM_MOUSEMOVE, false, 0), MouseStep(WM_LBUTTONUP, true, 0),
                     MouseStep(WM_LBUTTONDOWN, false, 1), MouseStep(WM_LBUTTONUP, false, 0),
                     // Away from the host it is not presented, and it comes back with the host.
                     Do([](InputControllerTest& t) {
                         // The steps above have already shown that presses pass to the host while
                         // the picker is hidden and are taken while it is shown.
                         t.controller.SetPersistentColorPickerShown(true);
                         // Another process in front, seen at the next Poll, hides the picker;
                         // bringing the host back shows it again. These three changes are the last
                         // three entries of the expected string.
                         t.env.foreground = t.otherApp;
                         t.controller.Poll();
                         t.env.foreground = t.host;
                         t.controller.Poll();
                     })},
                    "12=2 0:513 0:512 12=0 0:31 0:514 12=2 12=0 12=2"},
        InputCase{"ShiftMiddlePressEngagesTheCommandPalette",
                    [](InputControllerTest& t) {
                        t.Down('Z');
                        t.commandPaletteHit = true;
                        // Shift without Alt sends the middle press to the command palette. The Do
                        // step checks that the palette is engaged between the press and its
                        // release.
                        HoldShift(t, false);
                    },
                    {MouseStep(WM_MBUTTONDOWN, true, 2),
                     Do([](InputControllerTest& t) { EXPECT_TRUE(t.controller.IsCommandPaletteEngaged()); }),
                     MouseStep(WM_MBUTTONUP, true, 0)},
                    "5:519 5:520"},
        InputCase{"ShiftAltMiddlePressMovesThePicker",
                    [](InputControllerTest& t) {
                        t.Down('Q');
                        t.pickerHit = true;
                        // Shift+Alt with the picker hit: the middle press and the move during it
                        // go to the picker instead.
                        HoldShift(t, true);
                    },
                    {MouseStep(WM_MBUTTONDOWN, true, 2), MouseStep(WM_MOUSEMOVE, false, 0),
                     MouseStep(WM_MBUTTONUP, true, 0)},
                    "0:519 0:512 0:520"},
        InputCase{"GestureButtonsReportTheirReleases",
                    [](InputControllerTest& t) { t.Down('S'); },
                    {MouseStep(WM_LBUTTONDOWN, true, 2), MouseStep(WM_MOUSEMOVE, false, 0),
                     MouseStep(WM_RBUTTONDOWN, true, 2), MouseStep(WM_RBUTTONUP, true, 0),
                     MouseStep(WM_LBUTTONUP, true, 0)},
                    "2:513 2:512 2:516 2:517 2:514"},
        InputCase{"ColourSliderTakesPresses",
                    [](InputControllerTest& t) {
                        // Only the virtual key is set, so the slider binding has no modifiers. In
                        // the expected string, neither the move before the press nor the right
                        // release produces an event.
                        BriselShortcutBinding slider;
                        slider.virtualKey = 'C';
                        t.controller.SetColorSliderShortcut(slider);
                        t.Down('C');
                    },
                    {MouseStep(WM_MOUSEMOVE, false, 0), MouseStep(WM_LBUTTONDOWN, true, 2),
                     MouseStep(WM_RBUTTONDOWN, true, 2), MouseStep(WM_RBUTTONUP, true, 0),
                     MouseStep(WM_LBUTTONUP, true, 0)},
                    "1:513 1:516 1:514"},
        InputCase{"BrushPaletteSlotPress",
                    [](InputControllerTest& t) {
                        // Unlike the slider case, the move before the press is reported here,
                        // which is why the string starts with 3:512.
                        t.Down('W');
                        t.brushPaletteHit = true;
                    },
                    {MouseStep(WM_MOUSEMOVE, false, 0), MouseStep(WM_LBUTTONDOWN, true, 2),
                     MouseStep(WM_MOUSEMOVE, false, 0), MouseStep(WM_LBUTTONUP, true, 0)},
                    "3:512 3:513 3:512 3:514"},
        InputCase{"DisabledShortcutsLeaveTheToolbarAlone",
                    [](InputControllerTest& t) {
                        // With shortcuts off, a toolbar hit no longer takes the press, so the host
                        // gets both messages and no event is produced.
                        t.toolbarHit = true;
                        t.controller.SetShortcutsEnabled(false);
                    },
                    {MouseStep(WM_LBUTTONDOWN, false, 1), MouseStep(WM_LBUTTONUP, false, 0)},
                    ""},
        InputCase{"ToolbarIgnoredWithAnotherProcessInFront",
                    [](InputControllerTest& t) {
                        // A toolbar hit counts only while the host is in front. With another
                        // process in front nothing is taken or reported.
                        t.toolbarHit = true;
                        t.env.foreground = t.otherApp;
                    },
                    {MouseStep(WM_LBUTTONDOWN, false, 1), MouseStep(WM_LBUTTONUP, false, 0)},
                    ""},
        InputCase{"HandOverPassesPressesUntilRelease",
                    [](InputControllerTest& t) { t.controller.SetWorkspaceInputActive(true); },
                    {MouseStep(WM_LBUTTONDOWN, false, 6), MouseStep(WM_LBUTTONUP, false, 0)},
                    ""}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// A wheel with a target set is taken and reported. It is not taken while a button press is routed,
// and after the target is reset it is not taken at all.
TEST_F(InputControllerTest, WheelGoesToTheMenuThatScrollsUnlessAButtonIsRouted) {
    wheelTarget = BriselHudPointerTarget::DocumentToolbar;
    // The delta goes in the high word of the mouse data, as for WM_MOUSEWHEEL. Casting through
    // WORD keeps -120 from sign-extending into the low word, and the event reads it back as a
    // signed -120.
    EXPECT_TRUE(Mouse(WM_MOUSEWHEEL, 10, 10, static_cast<DWORD>(static_cast<WORD>(-120)) << 16));
    const std::vector<BriselInputEvent> events = Drain();
    ASSERT_EQ(Describe(events), "7:522");
    EXPECT_EQ(events[0].wheelDelta, -120);

    toolbarHit = true;
    EXPECT_TRUE(Mouse(WM_LBUTTONDOWN));
    // The toolbar now holds the left button, so the wheel passes even though the target is still
    // set.
    EXPECT_FALSE(Mouse(WM_MOUSEWHEEL, 10, 10, 120u << 16));
    wheelTarget.reset();
    EXPECT_TRUE(Mouse(WM_LBUTTONUP));
    EXPECT_FALSE(Mouse(WM_MOUSEWHEEL, 10, 10, 120u << 16));
}

// A held gesture key with no button down: every move drags the gesture and passes on.
TEST_F(InputControllerTest, PlainMovesReachAHeldGesture) {
    // The second pass uses key 0, meaning no key is held, and checks that a plain move then
    // produces no event. S is the default size gesture key.
    for (unsigned key : {unsigned('S'), 0u}) {
        SCOPED_TRACE(key);
        if (key != 0) Down(key);
        Drain();
        EXPECT_FALSE(Mouse(WM_MOUSEMOVE, 30, 40));
        EXPECT_EQ(Describe(Drain()), key != 0 ? "2:512" : "");
        if (key != 0) {
            // Releasing the key and ending the gesture session resets the controller, so the next
            // pass starts with no gesture.
            Up(key);
            controller.EndBrushGesture(controller.BrushGestureSession());
        }
    }
}

// First part: 300 moves during a gesture merge into one move event carrying the last point, x = 10
// + 299 = 309.
TEST_F(InputControllerTest, MovesMergeAndToolbarDragBoundsSpanEveryPoint) {
    Down('S');
    Mouse(WM_LBUTTONDOWN);
    Drain();
    for (int i = 0; i < 300; ++i) Mouse(WM_MOUSEMOVE, 10 + i, 20);
    std::vector<BriselInputEvent> events = Drain();
    ASSERT_EQ(Describe(events), "2:512");
    EXPECT_EQ(events[0].point.x, 309);
    Mouse(WM_LBUTTONUP);
    Up('S');
    // The gesture session is ended before the toolbar part so that part starts with no gesture
    // running.
    controller.EndBrushGesture(controller.BrushGestureSession());
    Drain();

    toolbarHit = true;
    Mouse(WM_LBUTTONDOWN, 50, 50);
    Drain();
    // x cycles through 50, 60, ..., 110 while y falls from 50 to -249. The merged event's bounds
    // are therefore min x 50, min y -249, max x 110 and max y 50.
    for (int i = 0; i < 300; ++i) Mouse(WM_MOUSEMOVE, 50 + (i % 7) * 10, 50 - i);
    events = Drain();
    ASSERT_EQ(Describe(events), "7:512");
    EXPECT_TRUE(events[0].dragBoundsValid);
    EXPECT_EQ(events[0].dragBounds[0], 50);
    EXPECT_EQ(events[0].dragBounds[1], 50 - 299);
    EXPECT_EQ(events[0].dragBounds[2], 110);
    EXPECT_EQ(events[0].dragBounds[3], 50);
}

TEST_F(InputControllerTest, CtrlChangesReachTheToolbarDuringAMiddleDrag) {
    toolbarHit = true;
    EXPECT_TRUE(Mouse(WM_MBUTTONDOWN));
    Drain();
    // The fake key table and the key event are set together, so both agree that Ctrl is down. The
    // Ctrl change is reported as a toolbar move with ctrl set to 1, and later to 0.
    env.keysDown[VK_CONTROL] = env.keysDown[VK_LCONTROL] = true;
    Down(VK_LCONTROL);
    std::vector<BriselInputEvent> events = Drain();
    ASSERT_EQ(Describe(events), "7:512");
    EXPECT_EQ(events[0].ctrl, 1);
    env.keysDown[VK_CONTROL] = env.keysDown[VK_LCONTROL] = false;
    Up(VK_LCONTROL);
    events = Drain();
    ASSERT_EQ(Describe(events), "7:512");
    EXPECT_EQ(events[0].ctrl, 0);
}

// The last argument of Mouse is the press id that DeliverPalettePress matches later (111 here).
// The press passes to the palette window, which leaves button state 3.
TEST_F(InputControllerTest, PaletteClickReleasedBeforeTheWindowTookItCompletesOnce) {
    Down('W');
    paletteUnderPointer = true;
    EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 5, 5, 0, 111));
    EXPECT_EQ(controller.ButtonState(0), 3u);
    EXPECT_EQ(controller.PressSession(0).sessionKey, controller.BrushPaletteSession());
    // The release comes before the window has handled the press, so it is taken and the claim is
    // marked as released early.
    EXPECT_TRUE(Mouse(WM_LBUTTONUP, 6, 6, 0, 112));
    EXPECT_TRUE(controller.PressClaim(0).releasedEarly);

    // A second press before the window processed the first is kept from the host until its release.
    EXPECT_TRUE(Mouse(WM_LBUTTONDOWN, 5, 5, 0, 113));
    // The second press is taken from the host, which gives state 7 rather than the 3 of a passed
    // press.
    EXPECT_EQ(controller.ButtonState(0), 7u);
    EXPECT_TRUE(Mouse(WM_LBUTTONUP, 5, 5, 0, 114));

    // An id that matches no press is handled natively. Id 111 reports AlreadyCompleted only once;
    // a repeat is handled natively.
    EXPECT_EQ(controller.DeliverPalettePress(brushPaletteWindow, WM_LBUTTONDOWN, 999),
              BriselNativePointerDelivery::HandleNatively);
    EXPECT_EQ(controller.DeliverPalettePress(brushPaletteWindow, WM_LBUTTONDOWN, 111),
              BriselNativePointerDelivery::AlreadyCompleted);
    EXPECT_EQ(controller.DeliverPalettePress(brushPaletteWindow, WM_LBUTTONDOWN, 111),
              BriselNativePointerDelivery::HandleNatively);
}

// The palette receives the press before its release and claims it (ClaimedAndHeld). The release
// then passes, the button state returns to 0 and no capture remains.
TEST_F(InputControllerTest, PaletteTakesAHeldPressNatively) {
    Down('W');
    paletteUnderPointer = true;
    EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 5, 5, 0, 7));
    EXPECT_EQ(controller.DeliverPalettePress(brushPaletteWindow, WM_LBUTTONDOWN, 7),
              BriselNativePointerDelivery::ClaimedAndHeld);
    EXPECT_FALSE(Mouse(WM_LBUTTONUP, 5, 5, 0, 8));
    EXPECT_EQ(controller.ButtonState(0), 0u);
    EXPECT_FALSE(controller.HasPointerCapture());
}

// Releasing pointers for a window that does not hold the press leaves state 3. Releasing them for
// the palette window that does turns it into 7, so the later release is taken.
TEST_F(InputControllerTest, ReleasingPointersTurnsACapturedPressIntoASwallowedOne) {
    Down('W');
    paletteUnderPointer = true;
    Mouse(WM_LBUTTONDOWN, 5, 5, 0, 7);
    controller.ReleasePointers(ownHud);
    EXPECT_EQ(controller.ButtonState(0), 3u);
    controller.ReleasePointers(brushPaletteWindow);
    EXPECT_EQ(controller.ButtonState(0), 7u);
    EXPECT_TRUE(Mouse(WM_LBUTTONUP));
    EXPECT_EQ(controller.ButtonState(0), 0u);
}

// A press on the search box of the engaged command palette passes natively (state 3), and the
// palette reports the press as claimed for that window.
TEST_F(InputControllerTest, SearchBoxPressPassesNativelyAndIsHandedOver) {
    controller.SetCommandPaletteEngaged(true);
    searchBoxUnderPointer = true;
    EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 40, 41, 0, 500));
    EXPECT_EQ(controller.ButtonState(0), 3u);
    EXPECT_TRUE(controller.IsCommandPalettePressClaimed(searchBox));
    POINT release{};
    EXPECT_EQ(controller.DeliverCommandPalettePress(searchBox, 500, &release),
              BriselNativePointerDelivery::ClaimedAndHeld);
    // The search box holding capture makes the release pass to it, and the controller keeps no
    // capture of its own.
    env.capture = searchBox;
    EXPECT_FALSE(Mouse(WM_LBUTTONUP, 40, 41, 0, 501));
    EXPECT_FALSE(controller.HasPointerCapture());

    // Released before the search box processed the press: the hand-off carries the release point.
    env.capture = nullptr;
    EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 40, 41, 0, 600));
    EXPECT_TRUE(Mouse(WM_LBUTTONUP, 44, 45, 0, 601));
    EXPECT_EQ(controller.DeliverCommandPalettePress(searchBox, 600, &release),
              BriselNativePointerDelivery::AlreadyCompleted);
    EXPECT_EQ(release.x, 44);
    EXPECT_EQ(release.y, 45);
}

// The countdown field is a fake Edit window registered under ownHud. The query sends every point
// to it.
TEST_F(InputControllerTest, CountdownFieldPressIsTakenByTheToolbar) {
    const HWND countdown = reinterpret_cast<HWND>(0x3009);
    env.windows[countdown] = FakeWindow{ownHud, true, true, env.currentProcessId, L"Edit", {}};
    controller.SetCountdownInputWindowQuery([&](POINT) { return countdown; });
    toolbarInteraction = true;
    EXPECT_FALSE(Mouse(WM_LBUTTONDOWN, 1, 2));
    EXPECT_EQ(controller.ButtonState(0), 3u);
    EXPECT_TRUE(Mouse(WM_LBUTTONUP, 3, 4));
    POINT release{};
    // The release point (3, 4) is stored with the press. The press can be taken only once, so the
    // second call fails.
    EXPECT_TRUE(controller.TakeToolbarPress(countdown, &release));
    EXPECT_EQ(release.x, 3);
    EXPECT_FALSE(controller.TakeToolbarPress(countdown, &release));
}

// While the brush palette holds the left button, switching from W to F, the default brush-mode
// palette key, reports the new palette's key event with otherButtonHeld set.
TEST_F(InputControllerTest, ButtonHeldForAnotherSessionIsReportedOnTheNextActivation) {
    Down('W');
    brushPaletteHit = true;
    Mouse(WM_LBUTTONDOWN);
    const std::uint64_t first = controller.BrushPaletteSession();
    // The button belongs to this same session, so it does not count as held for another.
    EXPECT_FALSE(controller.IsButtonHeldForOtherSession(first));
    Up('W');
    Down('F');
    const std::vector<BriselInputEvent> events = Drain();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, kBriselEventBrushModePaletteKey);
    EXPECT_EQ(events.back().otherButtonHeld, 1);
}

}  // namespace
}  // namespace brisel::test
