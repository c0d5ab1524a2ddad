// Key messages through the state machine and the shortcut routing, case by case.
#include "tests/input/input_controller_fixture.h"

namespace brisel::test {
namespace {


// Runs each InputCase row below through the fixture as its own test instance.
class KeyStateMachineTest : public InputControllerTest, public ::testing::WithParamInterface<InputCase> {};

// Only the key is set; every other field keeps the value BriselShortcutBinding gives it.
BriselShortcutBinding Bind(int virtualKey) {
    BriselShortcutBinding binding;
    binding.virtualKey = virtualKey;
    return binding;
}

TEST_P(KeyStateMachineTest, DecidesEveryMessageAndQueuesTheEvents) {
    const InputCase& row = GetParam();
    if (row.setup) row.setup(*this);
    // Drops whatever the setup queued, such as events from a foreground refresh, so only the
    // steps' events are compared.
    Drain();
    RunSteps(row.steps);
    EXPECT_EQ(Describe(Drain()), row.events);
}

const unsigned kEsc = VK_ESCAPE;

// Each row gives a name, an optional setup, the steps with their expected decisions and states,
// and the Describe text the ring then holds. The lambda at the end makes the row's name the test
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyStateMachineTest,
    ::testing::Values(
        InputCase{"UnboundKeyPasses", nullptr, {KeyStep('A', 'd', false, 1), KeyStep('A', 'u', false, 0)}, ""},
        InputCase{"HeldPickerKeyNeverReachesTheHost",
                nullptr,
                {KeyStep('Q', 'd', true, 2), KeyStep('Q', 'd', true, 2), KeyStep('Q', 'u', true, 0)},
                "12=1 12=0"},
        InputCase{"OtherModifiersDoNotMatch",
                [](InputControllerTest& t) { t.env.keysDown[VK_SHIFT] = t.env.keysDown[VK_LSHIFT] = true; },
                {KeyStep('Q', 'd', false, 1), KeyStep('Q', 'u', false, 0)},
                ""},
        InputCase{"ToggleSecondPressHides",
                [](InputControllerTest& t) { t.controller.SetColorPickerShortcut(Bind('Q'), 1); },
                {KeyStep('Q', 'd', true, 2), KeyStep('Q', 'u', true, 0), KeyStep('Q', 'd', true, 2),
                 KeyStep('Q', 'u', true, 0)},
                "12=1 12=0"},
        InputCase{"ToggleEscHidesAndSwallowsItsRelease",
                [](InputControllerTest& t) { t.controller.SetColorPickerShortcut(Bind('Q'), 1); },
                {KeyStep('Q', 'd', true, 2), KeyStep('Q', 'u', true, 0), KeyStep(kEsc, 'd', true, 7),
                 KeyStep(kEsc, 'u', true, 0), KeyStep(kEsc, 'd', false, 1), KeyStep(kEsc, 'u', false, 0)},
                "12=1 12=0"},
        InputCase{"DigitsPickBrushPaletteGroups",
                nullptr,
                {KeyStep('W', 'd', true, 2), KeyStep('1', 'd', true, 2), KeyStep('1', 'u', true, 0),
                 KeyStep(VK_NUMPAD5, 'd', true, 2), KeyStep(VK_NUMPAD5, 'u', true, 0), KeyStep('6', 'd', false, 1),
                 KeyStep('6', 'u', false, 0), KeyStep('W', 'u', true, 0)},
                "14:256 14:273/0 14:273/4 14:257"},
        InputCase{"DigitsPassWhileTheEraserPaletteIsHeld",
                nullptr,
                {KeyStep('E', 'd', true, 2), KeyStep('1', 'd', false, 1), KeyStep('1', 'u', false, 0),
                 KeyStep('E', 'u', true, 0)},
                "14:256 14:257"},
        InputCase{"StepShortcutsWhileThePickerIsHeld",
                nullptr,
                {KeyStep('Q', 'd', true, 2), KeyStep('W', 'd', true, 2), KeyStep('W', 'd', true, 2),
                 KeyStep('W', 'u', true, 0), KeyStep('E', 'd', true, 2), KeyStep('E', 'u', true, 0),
                 KeyStep('Q', 'u', true, 0)},
                "12=1 10:0/1 10:0/1 10:0/-1 12=0"},
        InputCase{"WithoutThePickerWOpensTheBrushPalette",
                nullptr,
                {KeyStep('W', 'd', true, 2), KeyStep('W', 'd', true, 2), KeyStep('W', 'u', true, 0)},
                "14:256 14:257"},
        InputCase{"SecondGestureKeySwallowedUntilRelease",
                [](InputControllerTest& t) { t.controller.SetBrushOpacityAndAngleShortcuts(Bind('O'), Bind(0)); },
                {KeyStep('S', 'd', true, 2), KeyStep('O', 'd', true, 7), KeyStep('O', 'd', true, 7),
                 KeyStep('O', 'u', true, 0), KeyStep('S', 'd', true, 2), KeyStep('S', 'u', true, 0)},
                "13:256 13:257"},
        InputCase{"HandOverKeepsAConsumedKeySwallowed",
                nullptr,
                {KeyStep('Q', 'd', true, 2), Do([](InputControllerTest& t) {
                     // After the hand-over, Q's repeat and release stay swallowed, and the repeat
                     // moves Q to state 7. Only the next fresh press passes, in state 6.
                     t.controller.SetWorkspaceInputActive(true);
                     // Drains the picker's 12=1 and the hand-over's own events, so the row expects
                     // nothing.
                     t.Drain();
                 }),
                 KeyStep('Q', 'd', true, 7), KeyStep('Q', 'u', true, 0), KeyStep('Q', 'd', false, 6),
                 KeyStep('Q', 'u', false, 0)},
                ""},
        InputCase{"HandOverKeepsAPassedKeyPassing",
                nullptr,
                {KeyStep('A', 'd', false, 1), Do([](InputControllerTest& t) {
                     // A key already passed keeps passing after the hand-over. Its repeat moves it
                     // to state 6, and its release passes.
                     t.controller.SetWorkspaceInputActive(true);
                     t.Drain();
                 }),
                 KeyStep('A', 'd', false, 6), KeyStep('A', 'u', false, 0)},
                ""},
        InputCase{"SearchBoxReceivesShortcutKeysNatively",
                [](InputControllerTest& t) {
                    // With the command palette engaged and its search box focused, shortcut keys
                    // pass to the box in state 4 and a plain shift passes in state 1. Nothing is
                    // queued.
                    t.controller.SetCommandPaletteEngaged(true);
                    t.searchBoxFocus = true;
                },
                {KeyStep('Q', 'd', false, 4), KeyStep('Q', 'd', false, 4), KeyStep('Q', 'u', false, 0),
                 KeyStep(VK_LSHIFT, 'd', false, 1), KeyStep(VK_LSHIFT, 'u', false, 0)},
                ""},
        InputCase{"SearchBoxLosingFocusSwallowsRepeatsAndPassesTheRelease",
                [](InputControllerTest& t) {
                    // Focus leaves the box between Q's down and its repeat. The repeat is
                    // swallowed in state 5, and the release still passes, matching the down the
                    // box received.
                    t.controller.SetCommandPaletteEngaged(true);
                    t.searchBoxFocus = true;
                },
                {KeyStep('Q', 'd', false, 4), Do([](InputControllerTest& t) { t.searchBoxFocus = false; }),
                 KeyStep('Q', 'd', true, 5), KeyStep('Q', 'u', false, 0)},
                ""},
        InputCase{"CountdownFieldTakesKeysButNotEsc",
                [](InputControllerTest& t) { t.countdownFocus = true; },
                {KeyStep('7', 'd', false, 4), KeyStep('7', 'u', false, 0), KeyStep(kEsc, 'd', false, 1),
                 KeyStep(kEsc, 'u', false, 0)},
                ""},
        InputCase{"AnotherProcessInFrontPassesEverything",
                [](InputControllerTest& t) {
                    // With another process's window in front and the host required, every key
                    // passes and nothing is queued.
                    t.env.foreground = t.otherApp;
                    t.controller.RefreshForeground();
                },
                {KeyStep('Q', 'd', false, 1), KeyStep('Q', 'u', false, 0), KeyStep('W', 'd', false, 1),
                 KeyStep('W', 'u', false, 0)},
                ""},
        InputCase{"HostTextFieldPassesAndCancelsTheBrushPalette",
                nullptr,
                {KeyStep('W', 'd', true, 2), Do([](InputControllerTest& t) {
                     // A caret in the host's thread, seen at the refresh, cancels the held palette
                     // with 14:31. W's release stays swallowed, and Q then passes.
                     t.GiveHostCaret(true);
                     t.controller.RefreshForeground();
                 }),
                 KeyStep('W', 'u', true, 0), KeyStep('Q', 'd', false, 1), KeyStep('Q', 'u', false, 0)},
                "14:256 14:31"},
        InputCase{"HostEditFocusPasses",
                [](InputControllerTest& t) { t.env.windows[t.host].guiThread.focus = t.hostEdit; },
                {KeyStep('Q', 'd', false, 1), KeyStep('Q', 'u', false, 0)},
                ""},
        InputCase{"CommandPaletteKeyDigitsAndRelease",
                nullptr,
                {KeyStep('Z', 'd', true, 2), KeyStep('2', 'd', true, 2), KeyStep('2', 'u', true, 0),
                 KeyStep('Z', 'u', true, 0)},
                "6:256 6:273/1 6:257"},
        InputCase{"EscEndsTheCommandPalette",
                nullptr,
                {KeyStep('Z', 'd', true, 2), KeyStep(kEsc, 'd', true, 2), KeyStep(kEsc, 'u', true, 0),
                 KeyStep('Z', 'u', true, 0)},
                "6:256 6:31"},
        InputCase{"EngagedCommandPaletteTakesTypedKeys",
                [](InputControllerTest& t) { t.controller.SetCommandPaletteEngaged(true); },
                {KeyStep('K', 'd', true, 2), KeyStep('K', 'u', true, 0), KeyStep(VK_LSHIFT, 'd', false, 1),
                 KeyStep(VK_LSHIFT, 'u', false, 0), KeyStep(kEsc, 'd', true, 2), KeyStep(kEsc, 'u', true, 0)},
                "5:31"},
        InputCase{"EscCancelsTheColourSlider",
                [](InputControllerTest& t) { t.controller.SetColorSliderShortcut(Bind('C')); },
                {KeyStep('C', 'd', true, 2), KeyStep('C', 'd', true, 2), KeyStep(kEsc, 'd', true, 2),
                 KeyStep(kEsc, 'u', true, 0), KeyStep('C', 'u', true, 0)},
                "16:256 16:31"},
        InputCase{"ColourSliderReleaseEndsIt",
                [](InputControllerTest& t) { t.controller.SetColorSliderShortcut(Bind('C')); },
                {KeyStep('C', 'd', true, 2), KeyStep('W', 'd', true, 2), KeyStep('W', 'u', true, 0),
                 KeyStep('C', 'u', true, 0)},
                "16:256 16:257"},
        InputCase{"ResetAndExchangeColoursDuringQuickHold",
                nullptr,
                {KeyStep('Q', 'd', true, 2), KeyStep('D', 'd', true, 2), KeyStep('D', 'd', true, 2),
                 KeyStep('D', 'u', true, 0), KeyStep('X', 'd', true, 2), KeyStep('X', 'u', true, 0),
                 KeyStep('Q', 'u', true, 0)},
                "12=1 8:0 9:0 12=0"},
        InputCase{"BrushModePaletteHoldAndRelease",
                nullptr,
                {KeyStep('F', 'd', true, 2), KeyStep('F', 'd', true, 2), KeyStep('Q', 'd', true, 2),
                 KeyStep('Q', 'u', true, 0), KeyStep('A', 'd', false, 1), KeyStep('A', 'u', false, 0),
                 KeyStep('F', 'u', true, 0)},
                "15:256 15:257"},
        InputCase{"BrushModeMenuOpenLetsOtherKeysPass",
                [](InputControllerTest& t) { t.controller.SetBrushModeMenuOpen(true); },
                {KeyStep('F', 'd', true, 2), KeyStep('F', 'u', true, 0), KeyStep('A', 'd', false, 6),
                 KeyStep('A', 'u', false, 0)},
                ""},
        InputCase{"ToolbarInteractionTakesEscOnly",
                [](InputControllerTest& t) { t.toolbarInteraction = true; },
                {KeyStep(kEsc, 'd', true, 2), KeyStep(kEsc, 'd', true, 2), KeyStep(kEsc, 'u', true, 0),
                 KeyStep('Q', 'd', false, 6), KeyStep('Q', 'u', false, 0)},
                "7:31"},
        InputCase{"SuppressedShortcutsPass",
                [](InputControllerTest& t) { t.controller.SetShortcutsSuppressed(true); },
                {KeyStep('Q', 'd', false, 1), KeyStep('Q', 'u', false, 0)},
                ""},
        InputCase{"DisabledShortcutsPass",
                [](InputControllerTest& t) { t.controller.SetShortcutsEnabled(false); },
                {KeyStep('W', 'd', false, 1), KeyStep('W', 'u', false, 0)},
                ""},
        InputCase{"SuppressionWhileHeldCancelsThePalette",
                nullptr,
                {KeyStep('W', 'd', true, 2), Do([](InputControllerTest& t) { t.controller.SetShortcutsSuppressed(true); }),
                 KeyStep('W', 'u', true, 0)},
                "14:256 14:31"},
        InputCase{"OwnHudInFrontKeepsALiveInteraction",
                nullptr,
                {KeyStep('W', 'd', true, 2), Do([](InputControllerTest& t) {
                     // This process's own HUD in front keeps the held palette live: the digit
                     // still picks group 0 and W's release ends it normally. A fresh Q passes.
                     t.env.foreground = t.ownHud;
                     t.controller.Poll();
                 }),
                 KeyStep('1', 'd', true, 2), KeyStep('1', 'u', true, 0), KeyStep('W', 'u', true, 0),
                 KeyStep('Q', 'd', false, 1), KeyStep('Q', 'u', false, 0)},
                "14:256 14:273/0 14:257"},
        InputCase{"AnotherAppInFrontCancelsTheSliderOnTheNextTick",
                [](InputControllerTest& t) { t.controller.SetColorSliderShortcut(Bind('C')); },
                {KeyStep('C', 'd', true, 2), Do([](InputControllerTest& t) {
                     // Another application in front is noticed at the next Poll, which cancels the
                     // slider with 16:31. C's release stays swallowed.
                     t.env.foreground = t.otherApp;
                     t.controller.Poll();
                 }),
                 KeyStep('C', 'u', true, 0)},
                "16:256 16:31"},
        // Held keys and lost releases: a swallowed key is never down in the system's key state.
        InputCase{"SwallowedKeyStaysHeldOverTicks",
                nullptr,
                {KeyStep('Q', 'd', true, 2), Do([](InputControllerTest& t) {
                     // A hundred settle periods and two polls still leave Q held and the picker
                     // shown, because the system never saw Q's swallowed down.
                     t.env.tick += 100 * BriselLostReleaseWatch::kSystemStateSettleMs;
                     t.controller.Poll();
                     t.controller.Poll();
                     EXPECT_EQ(t.controller.KeyState('Q'), 2u);
                     EXPECT_TRUE(t.controller.IsColorPickerShown());
                 }),
                 KeyStep('Q', 'd', true, 2), KeyStep('Q', 'u', true, 0)},
                "12=1 12=0"},
        InputCase{"PassedKeyTheSystemReleasedIsSettled",
                [](InputControllerTest& t) { t.env.keysDown['A'] = true; },
                {KeyStep('A', 'd', false, 1), Do([](InputControllerTest& t) {
                     // A passed key the system still reports down stays held, however long the
                     // tick.
                     t.env.tick += 100 * BriselLostReleaseWatch::kSystemStateSettleMs;
                     t.controller.Poll();
                     EXPECT_EQ(t.controller.KeyState('A'), 1u) << "still down in the system";
                     // Once the system reports A up, the next poll settles it to state 0.
                     t.env.keysDown['A'] = false;
                     t.controller.Poll();
                     EXPECT_EQ(t.controller.KeyState('A'), 0u);
                 }),
                 KeyStep('A', 'd', false, 1), Do([](InputControllerTest& t) {
                     // The fresh down happened at the current tick, so no settle period has
                     // passed. A stays in state 1 despite the system's answer.
                     t.env.keysDown['A'] = false;  // the system's state lags the hooks
                     t.controller.Poll();
                     EXPECT_EQ(t.controller.KeyState('A'), 1u);
                 }),
                 KeyStep('A', 'u', false, 0)},
                ""},
        InputCase{"DesktopSwitchEndsTheHeldGestureWithoutItsCommit",
                nullptr,
                {InputStep{nullptr, 0, WM_LBUTTONDOWN, false, 1, true}, KeyStep('S', 'd', true, 2),
                 Do([](InputControllerTest& t) {
                     // The switch is seen at the next poll: S and the left button are released,
                     // and the gesture ends with its cancel 13:31 instead of a key-up. The next S
                     // press starts a fresh gesture.
                     ++t.env.desktopSwitches;
                     t.controller.Poll();
                     EXPECT_EQ(t.controller.KeyState('S'), 0u);
                     EXPECT_EQ(t.controller.ButtonState(kBriselLeftButton), 0u);
                     EXPECT_FALSE(t.controller.IsBrushGestureActive());
                 }),
                 KeyStep('S', 'd', true, 2), KeyStep('S', 'u', true, 0)},
                "13:31 13:256 13:257"},
        // The system times the hooks out between two message retrievals; a tick long on both sides
        // of its poll holds such a gap although no two polls are that far apart.
        InputCase{"HooksRemovedAcrossALongTickEndTheHeldGestureAndTheButton",
                [](InputControllerTest& t) { t.InstallHooksTimingOutAfter(200); },
                {InputStep{nullptr, 0, WM_LBUTTONDOWN, false, 1, true}, KeyStep('S', 'd', true, 2),
                 Do([](InputControllerTest& t) {
                     // Polls come at 0, 150 and 300 ms. No two polls are more than 200 ms apart,
                     // yet the 300 ms between the first and the last make the controller renew the
                     // hooks once.
                     t.PollAfter(0);
                     t.PollAfter(150);
                     t.env.installedHooks.clear();
                     // The hooks vanish here, inside the stretch before the last poll.
                     t.PollAfter(150);
                     EXPECT_EQ(t.controller.HookRenewals(), 1u);
                     EXPECT_EQ(t.env.installedHooks.size(), 2u) << "the renewed hooks";
                     // Having found the old hooks gone, the controller takes S and the button as
                     // released and cancels the gesture, queuing 13:31.
                     EXPECT_EQ(t.controller.KeyState('S'), 0u);
                     EXPECT_EQ(t.controller.ButtonState(kBriselLeftButton), 0u);
                     EXPECT_FALSE(t.controller.IsBrushGestureActive());
                 }),
                 KeyStep('S', 'd', true, 2), KeyStep('S', 'u', true, 0)},
                "13:31 13:256 13:257"},
        // Keys whose downs went to the host: the one the system still holds passes until its release,
        // so its repeats cannot start a shortcut whose release would then be swallowed.
        InputCase{"HooksRemovedLeaveAPassedKeyTheSystemStillHoldsToTheHost",
                [](InputControllerTest& t) {
                    t.InstallHooksTimingOutAfter(200);
                    t.env.foreground = t.otherApp;
                    t.controller.RefreshForeground();
                },
                {KeyStep('Q', 'd', false, 1), KeyStep('A', 'd', false, 1), Do([](InputControllerTest& t) {
                     // Q is still down in the system and A is not. After the hooks are lost, Q
                     // moves to state 6 and A is settled to 0.
                     t.env.keysDown['Q'] = true;
                     t.PollAfter(0);
                     t.env.installedHooks.clear();
                     t.PollAfter(300);
                     EXPECT_EQ(t.controller.KeyState('Q'), 6u);
                     EXPECT_EQ(t.controller.KeyState('A'), 0u) << "released while the hooks were gone";
                     // With the host back in front, Q's repeat and release still pass. Only its
                     // next press opens the picker.
                     t.env.foreground = t.host;
                 }),
                 KeyStep('Q', 'd', false, 6), KeyStep('Q', 'u', false, 0), KeyStep('Q', 'd', true, 2),
                 KeyStep('Q', 'u', true, 0)},
                "12=1 12=0"},
        // A key pressed while the hooks were gone went straight to the host: it passes until its
        // release, so its repeats open nothing and the host gets the release. The same holds for a
        // swallowed key pressed again meanwhile (a swallowed down never shows in the system's state).
        InputCase{"AKeyPressedWhileTheHooksWereGoneStaysWithTheHost",
                [](InputControllerTest& t) { t.InstallHooksTimingOutAfter(200); },
                {Do([](InputControllerTest& t) {
                     // W went down while the hooks were gone, so after the renewal it is in state
                     // 6. Its two repeats and its release pass, and only its next press opens the
                     // palette.
                     t.LoseTheHooksAcrossALongTick([&t] {
                         t.env.keysDown['W'] = true;
                         t.env.keysDown[VK_LBUTTON] = true;
                     });
                     EXPECT_EQ(t.controller.HookRenewals(), 1u);
                     EXPECT_EQ(t.controller.KeyState('W'), 6u);
                     EXPECT_EQ(t.controller.KeyState(VK_LBUTTON), 0u) << "a mouse button is no key";
                 }),
                 KeyStep('W', 'd', false, 6), KeyStep('W', 'd', false, 6), KeyStep('W', 'u', false, 0),
                 KeyStep('W', 'd', true, 2), KeyStep('W', 'u', true, 0)},
                "14:256 14:257"},
        InputCase{"ASwallowedKeyPressedAgainWhileTheHooksWereGoneStaysWithTheHost",
                [](InputControllerTest& t) { t.InstallHooksTimingOutAfter(200); },
                {KeyStep('S', 'd', true, 2), Do([](InputControllerTest& t) {
                     // Released and pressed again past the hooks.
                     t.LoseTheHooksAcrossALongTick([&t] { t.env.keysDown['S'] = true; });
                     // The renewal finds S down in the system, which a swallowed down never shows.
                     // The gesture is cancelled with 13:31, and this press passes until it is
                     // released.
                     EXPECT_FALSE(t.controller.IsBrushGestureActive());
                 }),
                 KeyStep('S', 'd', false, 6), KeyStep('S', 'u', false, 0)},
                "13:31"},
        InputCase{"HooksStillInPlaceAfterALongTickKeepTheHeldKey",
                [](InputControllerTest& t) { t.InstallHooksTimingOutAfter(200); },
                {KeyStep('S', 'd', true, 2), Do([](InputControllerTest& t) {
                     // The same 300 ms span with the hooks left in place still renews them once.
                     // The old hooks first answer the waiting calls, then new handles 3 and 4
                     // replace 1 and 2, and the gesture continues.
                     t.PollAfter(0);
                     t.PollAfter(150);
                     t.PollAfter(150);
                     EXPECT_EQ(t.controller.HookRenewals(), 1u);
                     EXPECT_EQ(t.env.waitingCallsAnswered, 1) << "the old hooks answer what waits first";
                     EXPECT_EQ(t.env.installedHooks, (std::set<HHOOK>{t.Hook(3), t.Hook(4)}));
                     EXPECT_TRUE(t.controller.IsBrushGestureActive());
                 }),
                 KeyStep('S', 'u', true, 0)},
                "13:256 13:257"},
        InputCase{"TicksWithinTheHookTimeOutKeepTheHooks",
                [](InputControllerTest& t) { t.InstallHooksTimingOutAfter(200); },
                {KeyStep('S', 'd', true, 2), Do([](InputControllerTest& t) {
                     // Two 100 ms ticks stay within the 200 ms timeout. No renewal happens, and
                     // only the two installation hooks were ever set.
                     t.PollAfter(0);
                     t.PollAfter(100);
                     t.PollAfter(100);
                     EXPECT_EQ(t.controller.HookRenewals(), 0u);
                     EXPECT_EQ(t.env.hooksSet, 2);
                 }),
                 KeyStep('S', 'u', true, 0)},
                "13:256 13:257"},
        // A key whose down reached the host gets its release there, even when a gate opened while it
        // was held and a repeat started an activation.
        InputCase{"APressPassedWhileSuppressedKeepsItsRelease",
                [](InputControllerTest& t) { t.controller.SetShortcutsSuppressed(true); },
                {KeyStep('Q', 'd', false, 1), Do([](InputControllerTest& t) { t.controller.SetShortcutsSuppressed(false); }),
                 KeyStep('Q', 'd', true, 1), KeyStep('Q', 'd', true, 1), KeyStep('Q', 'u', false, 0)},
                "12=1 12=0"},
        InputCase{"APressPassedToAnotherAppKeepsItsRelease",
                [](InputControllerTest& t) {
                    // The down went to another application. The host is then put in front without
                    // a refresh, so the repeat opens the picker and is swallowed, yet the release
                    // passes because the down did.
                    t.env.foreground = t.otherApp;
                    t.controller.RefreshForeground();
                },
                {KeyStep('Q', 'd', false, 1), Do([](InputControllerTest& t) { t.env.foreground = t.host; }),
                 KeyStep('Q', 'd', true, 1), KeyStep('Q', 'u', false, 0)},
                "12=1 12=0"},
        InputCase{"ALostReleaseOfAPassedKeyEndsWhatItsRepeatOpened",
                [](InputControllerTest& t) { t.controller.SetShortcutsSuppressed(true); },
                {KeyStep('Q', 'd', false, 1), Do([](InputControllerTest& t) { t.controller.SetShortcutsSuppressed(false); }),
                 KeyStep('Q', 'd', true, 1), Do([](InputControllerTest& t) {
                     // After one settle period with the system reporting Q up, the poll treats the
                     // release as lost. It sets Q to 0 and hides the picker the repeat opened.
                     t.env.keysDown['Q'] = false;  // the system saw the release; the hooks did not
                     t.PollAfter(BriselLostReleaseWatch::kSystemStateSettleMs);
                     EXPECT_EQ(t.controller.KeyState('Q'), 0u);
                     EXPECT_FALSE(t.controller.IsColorPickerShown());
                 })},
                "12=1 12=0"},
        InputCase{"LeavingTheInputDesktopKeepsAToggleOpenWithoutAHeldKey",
                [](InputControllerTest& t) { t.controller.SetColorPickerShortcut(Bind('Q'), 1); },
                {KeyStep('Q', 'd', true, 2), KeyStep('Q', 'u', true, 0), KeyStep('W', 'd', true, 2),
                 Do([](InputControllerTest& t) {
                     // Leaving the input desktop ends the held W and its palette with 14:31. The
                     // toggled picker stays shown, since no key holds it.
                     t.env.onInputDesktop = false;
                     t.controller.Poll();
                     EXPECT_EQ(t.controller.KeyState('W'), 0u);
                     EXPECT_FALSE(t.controller.IsBrushPaletteActive());
                     EXPECT_TRUE(t.controller.IsColorPickerShown());
                 })},
                "12=1 14:256 14:31"},
        InputCase{"AnyForegroundModeTakesKeysEverywhere",
                [](InputControllerTest& t) {
                    // With the host-foreground requirement off, another application in front does
                    // not stop Q from opening the picker.
                    t.controller.SetRequireHostForeground(false);
                    t.env.foreground = t.otherApp;
                },
                {KeyStep('Q', 'd', true, 2), KeyStep('Q', 'u', true, 0)},
                "12=1 12=0"}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// A hook the system refuses leaves no hook behind at installation, and keeps the old ones at a renewal.
TEST_F(InputControllerTest, RefusedHooks) {
    // With no hook allowed, installation fails at the first hook.
    env.hookRefusedAfter = 0;
    EXPECT_FALSE(controller.InstallHooks());
    // Now the first hook installs and the second is refused, so installation fails as a whole.
    env.hookRefusedAfter = 1;
    EXPECT_FALSE(controller.InstallHooks());
    EXPECT_TRUE(env.installedHooks.empty()) << "the keyboard hook is removed again";
    EXPECT_FALSE(controller.HooksInstalled());

    env.hookRefusedAfter = -1;
    // hooksSet is 1 after the partial install, so these hooks get handles 2 and 3.
    InstallHooksTimingOutAfter(200);
    std::vector<std::string> reports;
    controller.SetErrorReporter([&reports](std::string_view text) { reports.emplace_back(text); });
    ASSERT_TRUE(Down('S'));
    env.hookRefusedAfter = env.hooksSet + 1;  // the new mouse hook is refused
    PollAfter(0);
    // The 300 ms tick calls for a renewal that fails halfway. The new hook made before the refusal
    // is not left installed, hooks 2 and 3 stay, the gesture survives, and one error is reported.
    PollAfter(300);
    EXPECT_EQ(controller.HookRenewals(), 0u);
    EXPECT_EQ(env.installedHooks, (std::set<HHOOK>{Hook(2), Hook(3)}));
    EXPECT_TRUE(controller.IsBrushGestureActive());
    EXPECT_EQ(reports, std::vector<std::string>{"Could not renew the keyboard and mouse hooks."});

    // Tried again at every tick, reported once while it keeps failing.
    const int hooksSet = env.hooksSet;
    // Again only one more SetHook may succeed. This poll's retry sets one hook, is refused on the
    // next, and reports nothing new.
    env.hookRefusedAfter = env.hooksSet + 1;
    PollAfter(16);
    EXPECT_EQ(env.hooksSet, hooksSet + 1);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(env.installedHooks, (std::set<HHOOK>{Hook(2), Hook(3)}));

    // The system removed the old hooks meanwhile: the renewal that succeeds finds them gone and the
    // held key is taken as released.
    env.installedHooks.clear();
    env.hookRefusedAfter = -1;
    PollAfter(16);
    EXPECT_EQ(controller.HookRenewals(), 1u);
    // The failed retry used handle hooksSet + 1, so the successful pair is hooksSet + 2 and
    // hooksSet + 3.
    EXPECT_EQ(env.installedHooks, (std::set<HHOOK>{Hook(hooksSet + 2), Hook(hooksSet + 3)}));
    EXPECT_FALSE(controller.IsBrushGestureActive());
    EXPECT_EQ(controller.KeyState('S'), 0u);
    PollAfter(16);
    EXPECT_EQ(controller.HookRenewals(), 1u) << "a renewal that worked is not repeated";
    // Removes both current hooks, leaving the fake's record empty.
    controller.UninstallHooks();
    EXPECT_TRUE(env.installedHooks.empty());
}

TEST_F(InputControllerTest, ChangedBindingsEndOnlyTheActivationTheyAffect) {
    Down('W');
    Drain();
    // Rebinding the lightness steps, which W's palette does not use, leaves the palette open and
    // queues nothing.
    controller.SetLightnessStepShortcuts(Bind('J'), Bind('K'));
    controller.SetCommandPaletteShortcut(Bind('Z'));  // unchanged
    EXPECT_TRUE(controller.IsBrushPaletteActive());
    EXPECT_EQ(Describe(Drain()), "");
    // Rebinding the eraser and smudge palettes ends W's brush palette with 14:31, though W's
    // release stays swallowed.
    controller.SetEraserAndSmudgePaletteShortcuts(Bind('E'), Bind('T'));
    EXPECT_FALSE(controller.IsBrushPaletteActive());
    EXPECT_EQ(Describe(Drain()), "14:31");
    EXPECT_TRUE(Up('W'));

    Down('Q');
    // Rebinding the picker while Q holds it open hides it, even though Q stays the picker key.
    controller.SetColorPickerShortcut(Bind('Q'), 1);
    EXPECT_FALSE(controller.IsColorPickerShown());
    EXPECT_EQ(Describe(Drain()), "12=1 12=0");
    EXPECT_TRUE(Up('Q'));
    EXPECT_FALSE(Down('R'));  // the old smudge key reaches the host again
    EXPECT_FALSE(Up('R'));
    // T is the new smudge key, and its down queues 14:256.
    EXPECT_TRUE(Down('T'));
    EXPECT_EQ(Describe(Drain()), "14:256");
}

}  // namespace
}  // namespace brisel::test
