// The timer popup's countdown entry (typing, validation texts, what confirm sends), its rows and
// layout, and the timer's face on the strip.

#include "native/document_toolbar/timer_popup_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace brisel {
namespace {

// Joins the three fields as hours:minutes:seconds, so an empty field shows as nothing between the
// colons.
std::wstring Fields(const BriselTimerPopupModel& m) { return m.fields[0] + L":" + m.fields[1] + L":" + m.fields[2]; }

// The entry open with the hours field clicked (replace pending).
BriselTimerPopupModel OpenEntry() {
    // Row 2 opens the countdown entry without sending an action. Row 3, with the entry open, is
    // the hours field: activating it starts editing there with the next digit replacing the field.
    BriselTimerPopupModel model;
    model.Reset("painting", 0.0);
    BriselTimerPopupAction action;
    EXPECT_FALSE(model.ActivateItem(2, &action));
    EXPECT_TRUE(model.countdownOpen);
    EXPECT_FALSE(model.ActivateItem(3, &action));
    return model;
}

// Keys go one by one through HandleKey: \x01 is Ctrl+A, \b is Backspace and \x7f is Delete. Two
// digits fill a field and move focus on, except in seconds. An out-of-range value keeps focus and
// sets the validation text.
TEST(TimerPopupModel, TypingIntoTheFields) {
    const struct {
        const char* name;
        std::wstring keys;
        std::wstring fields;
        int focused;
        std::wstring validation;
    } cases[] = {
        {"two digits advance to the next field", L"01", L"01:00:00", 1, L""},
        {"never past seconds", L"010203", L"01:02:03", 2, L""},
        {"a third digit in seconds is refused", L"0102034", L"01:02:03", 2, L""},
        {"75 minutes stays on minutes with its text", L"0175", L"01:75:00", 1, L"分钟需在 0–59 之间"},
        {"75 seconds", L"000075", L"00:00:75", 2, L"秒数需在 0–59 之间"},
        {"a non-digit changes nothing", L"a1", L"1:00:00", 0, L""},
        {"Ctrl+A then a digit replaces the field", L"1\x01" L"2", L"2:00:00", 0, L""},
        {"Backspace removes the last digit", L"1\b", L":00:00", 0, L""},
        {"Delete clears the field", L"1\x7f", L":00:00", 0, L""},
    };
    // Each case starts from a fresh entry, so no state leaks between cases.
    for (const auto& c : cases) {
        BriselTimerPopupModel model = OpenEntry();
        for (wchar_t key : c.keys) model.HandleKey(key);
        EXPECT_EQ(Fields(model), c.fields) << c.name;
        EXPECT_EQ(model.focusedField, c.focused) << c.name;
        EXPECT_EQ(model.validationText, c.validation) << c.name;
    }
}

// HandleKey returns 1 when the key changed the entry and 0 when it did nothing.
TEST(TimerPopupModel, KeysAnswerWhetherTheyWereHandled) {
    BriselTimerPopupModel closed;
    closed.Reset("stopwatch", 0.0);
    EXPECT_EQ(closed.HandleKey(L'1'), 0) << "not editing";

    BriselTimerPopupModel model = OpenEntry();
    // With replace pending, Backspace clears the whole field, not just one digit.
    EXPECT_EQ(model.HandleKey(L'\b'), 1) << "Backspace after a click (replace pending) clears the field";
    EXPECT_EQ(model.fields[0], L"");
    EXPECT_EQ(model.HandleKey(L'\b'), 0) << "nothing left to remove";
    EXPECT_EQ(model.HandleKey(L'x'), 0);
    // Two digits fill hours and move focus to minutes.
    EXPECT_EQ(model.HandleKey(L'9'), 1);
    EXPECT_EQ(model.HandleKey(L'9'), 1);
    EXPECT_EQ(model.focusedField, 1);
    // Focus is forced back to the full hours field and the replace flag is cleared, so that the
    // two-digit limit is what refuses the next digit.
    model.focusedField = 0;
    model.replaceOnNextDigit = false;
    EXPECT_EQ(model.HandleKey(L'9'), 0) << "a full field refuses a third digit";
}

// With the entry open, row 6 is confirm. 01:30:00 gives 3600 + 1800 = 5400 seconds, and 99:59:59
// gives 359999.
TEST(TimerPopupModel, ConfirmSendsTheTotalOrExplainsWhyNot) {
    const struct {
        std::wstring hours, minutes, seconds;
        bool sends;
        int seconds_total;
        std::wstring validation;
    } cases[] = {
        {L"00", L"00", L"00", false, 0, L"倒计时需大于 0 秒"},
        {L"", L"", L"", false, 0, L"倒计时需大于 0 秒"},
        {L"99", L"59", L"59", true, 359999, L""},
        {L"01", L"30", L"00", true, 5400, L""},
        {L"0", L"0", L"5", true, 5, L""},
        {L"00", L"60", L"00", false, 0, L"分钟需在 0–59 之间"},
        {L"00", L"00", L"60", false, 0, L"秒数需在 0–59 之间"},
    };
    for (const auto& c : cases) {
        BriselTimerPopupModel model = OpenEntry();
        // The fields are set directly, and editing is turned off to show that a failed confirm
        // turns it back on.
        model.fields = {c.hours, c.minutes, c.seconds};
        model.editing = false;
        BriselTimerPopupAction action;
        EXPECT_EQ(model.ActivateItem(6, &action), c.sends) << c.seconds_total;
        if (c.sends) {
            // A countdown action carries the kind name, the total in seconds and a zero third
            // member.
            EXPECT_EQ(action, (BriselTimerPopupAction{"countdown", c.seconds_total, 0}));
        } else {
            EXPECT_TRUE(model.editing) << "the entry stays for a correction";
        }
        EXPECT_EQ(model.validationText, c.validation);
    }
}

// With the entry closed the rows are painting, stopwatch, countdown and stop. Choosing painting or
// stopwatch sends that mode. Stop sends an empty name with 1 as its third member.
TEST(TimerPopupModel, RowsAndWhatChoosingThemSends) {
    BriselTimerPopupModel model;
    model.Reset("stopwatch", 0.0);
    std::vector<BriselFunctionMenuItem> rows = model.BuildItems();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].slot.action, "stop") << "the stop button is row 3 with the entry closed";
    BriselTimerPopupAction action;
    EXPECT_TRUE(model.ActivateItem(0, &action));
    EXPECT_EQ(action, (BriselTimerPopupAction{"painting", 0, 0}));
    EXPECT_TRUE(model.ActivateItem(1, &action));
    EXPECT_EQ(action, (BriselTimerPopupAction{"stopwatch", 0, 0}));
    EXPECT_TRUE(model.ActivateItem(3, &action));
    EXPECT_EQ(action, (BriselTimerPopupAction{"", 0, 1}));
    EXPECT_FALSE(model.ActivateItem(4, &action)) << "no such row with the entry closed";

    // Row 2 opens the entry, which adds the three fields at rows 3 to 5 and confirm at row 6. That
    // moves stop to row 7 and puts a header at row 8.
    EXPECT_FALSE(model.ActivateItem(2, &action));
    rows = model.BuildItems();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[7].slot.action, "stop") << "row 7 with the entry open";
    EXPECT_EQ(rows[3].label, L" 00时");
    EXPECT_EQ(rows[4].rowKind, kBriselMenuRowField);
    EXPECT_EQ(rows[8].rowKind, kBriselMenuRowHeader);
    EXPECT_TRUE(model.ActivateItem(7, &action));
    EXPECT_EQ(action.kind, 1);

    // After focusing minutes, its row is the selected one, and its label shows 0 though the field
    // is empty.
    model.FocusField(1);
    model.fields[1] = L"";
    rows = model.BuildItems();
    EXPECT_TRUE(rows[4].selected) << "the field being edited";
    EXPECT_FALSE(rows[3].selected);
    EXPECT_EQ(rows[4].label, L" 0分") << "an empty field reads 0";
}

// Reset with a countdown mode opens the entry and fills it from the duration. 5400 becomes
// 01:30:00. 360000 is past 99:59:59 and 0.5 is under a second, so both show zeros. Other modes
// leave the entry closed. Reset also clears any old validation text.
TEST(TimerPopupModel, ReopeningOnACurrentCountdownShowsItsDuration) {
    const struct {
        const char* mode;
        double duration;
        bool open;
        std::wstring fields;
    } cases[] = {
        {"countdown", 5400.0, true, L"01:30:00"},
        {"countdown", 359999.0, true, L"99:59:59"},
        {"countdown", 360000.0, true, L"00:00:00"},
        {"countdown", 0.5, true, L"00:00:00"},
        {"stopwatch", 5400.0, false, L"00:00:00"},
    };
    for (const auto& c : cases) {
        BriselTimerPopupModel model;
        model.validationText = L"stale";
        model.Reset(c.mode, c.duration);
        EXPECT_EQ(model.countdownOpen, c.open) << c.duration;
        EXPECT_EQ(Fields(model), c.fields) << c.duration;
        EXPECT_TRUE(model.validationText.empty());
    }
}

// MoveFocus wraps round the three fields: -1 from hours goes to seconds and +1 from seconds goes
// back to hours. A step of 2 is refused, and so is any move when not editing.
TEST(TimerPopupModel, FocusMovesRoundTheThreeFieldsOnlyWhileEditing) {
    BriselTimerPopupModel model = OpenEntry();
    EXPECT_TRUE(model.MoveFocus(-1));
    EXPECT_EQ(model.focusedField, 2);
    EXPECT_TRUE(model.MoveFocus(1));
    EXPECT_EQ(model.focusedField, 0);
    EXPECT_FALSE(model.MoveFocus(2));
    model.editing = false;
    EXPECT_FALSE(model.MoveFocus(1));
}

// HandleEntryKey takes raw window messages. Typed characters arrive as WM_CHAR, navigation keys as
// WM_KEYDOWN, and the shift flag turns Tab into a move back.
TEST(TimerPopupModel, KeyMessagesOfTheEntryWindow) {
    using R = BriselCountdownKeyResult;
    struct Key {
        UINT message;
        WPARAM key;
        bool shift;
    };
    const struct {
        const char* name;
        std::vector<Key> keys;
        R last;  // what the last key did
        std::wstring fields;
        int focused;
    } cases[] = {
        {"typed characters fill the field and move on", {{WM_CHAR, L'1', false}, {WM_CHAR, L'5', false}}, R::Handled,
         L"15:00:00", 1},
        {"Right and Tab move forward, round past seconds", {{WM_KEYDOWN, VK_RIGHT, false}, {WM_KEYDOWN, VK_TAB, false},
                                                           {WM_KEYDOWN, VK_TAB, false}}, R::Handled, L"00:00:00", 0},
        {"Left and Shift+Tab move back", {{WM_KEYDOWN, VK_LEFT, false}, {WM_KEYDOWN, VK_TAB, true}}, R::Handled,
         L"00:00:00", 1},
        {"Delete clears the field", {{WM_KEYDOWN, VK_DELETE, false}}, R::Handled, L":00:00", 0},
        {"Backspace comes as a character", {{WM_CHAR, L'7', false}, {WM_CHAR, L'\b', false}}, R::Handled, L":00:00", 0},
        {"Ctrl+A comes as character 1", {{WM_CHAR, L'7', false}, {WM_CHAR, 1, false}, {WM_CHAR, L'2', false}}, R::Handled,
         L"2:00:00", 0},
        {"Enter asks for confirm and types nothing", {{WM_CHAR, L'\r', false}}, R::Confirm, L"00:00:00", 0},
        {"the character after Tab's key does nothing more", {{WM_KEYDOWN, VK_TAB, false}, {WM_CHAR, L'\t', false}},
         R::NotHandled, L"00:00:00", 1},
        {"other keys are left alone", {{WM_KEYDOWN, 'A', false}}, R::NotHandled, L"00:00:00", 0},
        {"a letter is no digit", {{WM_CHAR, L'a', false}}, R::NotHandled, L"00:00:00", 0},
        {"key up messages are not the entry's", {{WM_KEYUP, VK_RIGHT, false}}, R::NotHandled, L"00:00:00", 0},
    };
    // Only the result of each case's last key is checked; the fields and focus reflect all of its
    // keys.
    for (const auto& c : cases) {
        BriselTimerPopupModel model = OpenEntry();
        R last = R::NotHandled;
        for (const Key& key : c.keys) last = model.HandleEntryKey(key.message, key.key, key.shift);
        EXPECT_EQ(last, c.last) << c.name;
        EXPECT_EQ(Fields(model), c.fields) << c.name;
        EXPECT_EQ(model.focusedField, c.focused) << c.name;
    }
    // Until a field is clicked the entry takes no key, not even Enter.
    BriselTimerPopupModel idle;
    // A countdown reset opens the entry, but no field is being edited yet.
    idle.Reset("countdown", 90.0);
    EXPECT_EQ(idle.HandleEntryKey(WM_CHAR, L'1', false), R::NotHandled);
    EXPECT_EQ(idle.HandleEntryKey(WM_CHAR, L'\r', false), R::NotHandled);
    EXPECT_EQ(idle.HandleEntryKey(WM_KEYDOWN, VK_RIGHT, false), R::NotHandled);
}

// A null action pointer is accepted when activating row 2. Once the entry is open, rows 3 to 6
// (the three fields and confirm) take input, and no others do.
TEST(TimerPopupModel, OnlyTheFieldsAndConfirmTakeThePointerNatively) {
    BriselTimerPopupModel model;
    model.Reset("painting", 0.0);
    for (int row = -1; row <= 8; ++row) EXPECT_FALSE(model.TakesCountdownInput(row)) << "entry closed, row " << row;
    model.ActivateItem(2, nullptr);
    for (int row = -1; row <= 8; ++row) {
        EXPECT_EQ(model.TakesCountdownInput(row), row >= 3 && row <= 6) << "entry open, row " << row;
    }
}

// At scale 1, with the entry closed, the popup is 310 x 144. The three mode buttons share one row
// from y 44 to 80, and stop sits below them, right-aligned at 294.
TEST(TimerPopupModel, LayoutInDesignUnitsTimesTheScale) {
    BriselTimerPopupModel model;
    model.Reset("painting", 0.0);
    const BriselMenuLayout closed = model.Layout(1.0);
    ASSERT_TRUE(closed.valid);
    EXPECT_EQ(closed.width, 310);
    EXPECT_EQ(closed.height, 144);
    ASSERT_EQ(closed.cells.size(), 4u);
    EXPECT_EQ(closed.cells[0].rect, (BriselMenuRect{16, 44, 103, 80}));
    EXPECT_EQ(closed.cells[1].rect, (BriselMenuRect{111, 44, 198, 80}));
    EXPECT_EQ(closed.cells[2].rect, (BriselMenuRect{206, 44, 294, 80}));
    EXPECT_EQ(closed.cells[3].rect, (BriselMenuRect{182, 92, 294, 128}));

    model.Reset("countdown", 60.0);
    // At 1.5 every design unit is multiplied: the open popup is 208 * 1.5 = 312 high, and the
    // hours field at 16,88 lands at 24,132. Cell indices match the rows from BuildItems.
    const BriselMenuLayout open = model.Layout(1.5);
    ASSERT_TRUE(open.valid);
    EXPECT_EQ(open.height, 312);
    ASSERT_EQ(open.cells.size(), model.BuildItems().size());
    EXPECT_EQ(open.cells[7].rect, (BriselMenuRect{273, 234, 441, 288})) << "stop beside confirm";
    EXPECT_EQ(open.cells[3].rect, (BriselMenuRect{24, 132, 155, 186}));
    EXPECT_FALSE(model.Layout(0.0).valid);
}

// Builds a valid snapshot. Only a running status with active set lets the display add time since
// the snapshot.
BriselRecordingSnapshot Timer(const char* mode, const char* status, double elapsed, double duration = 0.0,
                              bool active = false) {
    BriselRecordingSnapshot s;
    s.valid = true;
    s.timerMode = mode;
    s.timerStatus = status;
    s.elapsedSeconds = elapsed;
    s.durationSeconds = duration;
    s.timerActive = active;
    return s;
}

// A stopwatch's progress is the seconds into the current minute over 60. A countdown's is elapsed
// over duration, capped at 1. Painting has no progress. Countdown text shows the remainder rounded
// up: 90 - 30.2 = 59.8 reads 01:00. Huge values clamp to 999999999 seconds, which is 277777:46:39.
// With an infinite duration, 10 seconds elapsed leaves 999999989, or 277777:46:29. A negative
// `since` adds nothing, so 90 - 10 reads 01:20.
TEST(TimerDisplay, TextAndProgress) {
    const struct {
        BriselRecordingSnapshot snapshot;
        double since;
        std::wstring text;
        double progress;
    } cases[] = {
        {Timer("stopwatch", "paused", 59.5), 0.0, L"00:59", 59.5 / 60.0},
        {Timer("stopwatch", "paused", 3600.0), 0.0, L"01:00:00", 0.0},
        {Timer("stopwatch", "running", 10.0, 0.0, true), 2.5, L"00:12", 12.5 / 60.0},
        {Timer("stopwatch", "running", 10.0, 0.0, false), 2.5, L"00:10", 10.0 / 60.0},
        {Timer("stopwatch", "idle", 42.0), 0.0, L"00:00", 42.0 / 60.0},
        {Timer("countdown", "running", 30.2, 90.0, true), 0.0, L"01:00", 30.2 / 90.0},
        {Timer("countdown", "running", 80.0, 90.0, true), 20.0, L"00:00", 1.0},
        {Timer("countdown", "idle", 0.0, 5400.0), 0.0, L"01:30:00", 0.0},
        {Timer("painting", "running", 125.9, 0.0, true), 0.0, L"02:05", 0.0},
        // Past 99 minutes the hours get their own group instead of the minutes wrapping.
        {Timer("stopwatch", "paused", 6000.0), 0.0, L"01:40:00", 0.0},
        // Numbers the plug-in should never send are clamped before they become integers.
        {Timer("stopwatch", "paused", std::nan("")), 0.0, L"00:00", 0.0},
        {Timer("stopwatch", "paused", -5.0), 0.0, L"00:00", 0.0},
        {Timer("stopwatch", "paused", 1e300), 0.0, L"277777:46:39", 39.0 / 60.0},
        {Timer("countdown", "running", 10.0, HUGE_VAL, true), 0.0, L"277777:46:29", 10.0 / 999999999.0},
        {Timer("countdown", "running", 10.0, std::nan(""), true), 0.0, L"00:00", 0.0},
        {Timer("countdown", "running", 10.0, 90.0, true), -3.0, L"01:20", 10.0 / 90.0},
    };
    for (const auto& c : cases) {
        const BriselTimerDisplay display = FormatTimerDisplay(c.snapshot, c.since);
        EXPECT_EQ(display.text, c.text) << c.snapshot.timerMode << " " << c.snapshot.elapsedSeconds;
        EXPECT_NEAR(display.progress, c.progress, 1e-9) << c.snapshot.timerMode << " " << c.snapshot.elapsedSeconds;
        // The idle flag follows the status string exactly.
        EXPECT_EQ(display.idle, c.snapshot.timerStatus == "idle");
    }
    EXPECT_TRUE(FormatTimerDisplay(Timer("countdown", "finished", 90.0, 90.0), 0.0).finished);
}

// An empty snapshot has no tooltip. A running status reads differently depending on whether
// timerActive is set.
TEST(TimerDisplay, TooltipNamesModeAndStatus) {
    EXPECT_EQ(TimerTooltipText(BriselRecordingSnapshot{}), L"");
    EXPECT_EQ(TimerTooltipText(Timer("painting", "idle", 0)), L"绘画计时（未开始）");
    EXPECT_EQ(TimerTooltipText(Timer("stopwatch", "paused", 0)), L"正计时（已暂停）");
    EXPECT_EQ(TimerTooltipText(Timer("countdown", "finished", 0)), L"倒计时（已结束）");
    EXPECT_EQ(TimerTooltipText(Timer("painting", "running", 0, 0, true)), L"绘画计时（计时中）");
    EXPECT_EQ(TimerTooltipText(Timer("painting", "running", 0)), L"绘画计时（等待绘画）");
    EXPECT_EQ(TimerTooltipText(Timer("stopwatch", "running", 0)), L"正计时（等待计时）");
}

// Times are in milliseconds. Fifteen seconds after receipt, a countdown at 30 of 90 has 45
// elapsed, so it shows 00:45 and an arc of 0.5. litTicks is -1 except for stopwatches that are not
// idle. Running for 7 + 2.5 seconds lights 9 ticks, the whole seconds. Painting draws a 1-wide
// ring, everything else a 2-wide one.
TEST(TimerFace, FollowsTheSnapshotAndTheClock) {
    using Ink = BriselTimerInk;
    constexpr std::uint64_t kReceived = 50000;
    const struct {
        const char* what;
        BriselRecordingSnapshot snapshot;
        std::uint64_t now;
        std::wstring text;
        int litTicks;
        double arc;
        float ringWidth;
        Ink ring;
        Ink lit;
        Ink text_ink;
        bool small;
    } cases[] = {
        {"a countdown shows what remains", Timer("countdown", "running", 30.0, 90.0, true), kReceived, L"01:00", -1,
         30.0 / 90.0, 2.0f, Ink::IdleRing, Ink::Running, Ink::Text, false},
        {"and runs on between snapshots", Timer("countdown", "running", 30.0, 90.0, true), kReceived + 15000,
         L"00:45", -1, 45.0 / 90.0, 2.0f, Ink::IdleRing, Ink::Running, Ink::Text, false},
        {"a clock behind the receipt adds nothing", Timer("countdown", "running", 30.0, 90.0, true), kReceived - 9000,
         L"01:00", -1, 30.0 / 90.0, 2.0f, Ink::IdleRing, Ink::Running, Ink::Text, false},
        {"a paused countdown stands still in the paused colour", Timer("countdown", "paused", 30.0, 90.0, false),
         kReceived + 15000, L"01:00", -1, 30.0 / 90.0, 2.0f, Ink::IdleRing, Ink::Paused, Ink::Text, false},
        {"an idle countdown shows its length and no arc", Timer("countdown", "idle", 0.0, 90.0), kReceived, L"01:30",
         -1, 0.0, 2.0f, Ink::IdleOrFinished, Ink::Running, Ink::Text, false},
        {"a finished countdown reads red", Timer("countdown", "finished", 90.0, 90.0), kReceived, L"00:00", -1, 0.0,
         2.0f, Ink::IdleOrFinished, Ink::Running, Ink::FinishedText, false},
        {"a stopwatch lights a tick per second of the minute", Timer("stopwatch", "running", 7.0, 0.0, true),
         kReceived + 2500, L"00:09", 9, 0.0, 2.0f, Ink::IdleRing, Ink::Running, Ink::Text, false},
        {"a stopwatch at two hours", Timer("stopwatch", "paused", 7200.0), kReceived, L"02:00:00", 0, 0.0, 2.0f,
         Ink::IdleRing, Ink::Paused, Ink::Text, true},
        {"an idle stopwatch draws the ring, not the ticks", Timer("stopwatch", "idle", 0.0), kReceived, L"00:00", -1,
         0.0, 2.0f, Ink::IdleOrFinished, Ink::Running, Ink::Text, false},
        {"painting while the painter paints", Timer("painting", "running", 61.0, 0.0, true), kReceived + 1000,
         L"01:02", -1, 0.0, 1.0f, Ink::Running, Ink::Running, Ink::Text, false},
        {"painting while the painter rests", Timer("painting", "running", 61.0, 0.0, false), kReceived + 1000,
         L"01:01", -1, 0.0, 1.0f, Ink::Paused, Ink::Running, Ink::Text, false},
    };
    for (const auto& c : cases) {
        const BriselTimerFace face = BriselMakeTimerFace(c.snapshot, kReceived, c.now);
        EXPECT_EQ(face.display.text, c.text) << c.what;
        EXPECT_EQ(face.litTicks, c.litTicks) << c.what;
        EXPECT_NEAR(face.arc, c.arc, 1e-9) << c.what;
        EXPECT_EQ(face.ringWidth, c.ringWidth) << c.what;
        EXPECT_EQ(face.ring, c.ring) << c.what;
        EXPECT_EQ(face.lit, c.lit) << c.what;
        EXPECT_EQ(face.text, c.text_ink) << c.what;
        EXPECT_EQ(face.smallText, c.small) << c.what;
    }
    // Within a second a stopwatch's face does not change, so the tick need not draw it again.
    const BriselRecordingSnapshot watch = Timer("stopwatch", "running", 7.0, 0.0, true);
    // 100 ms and 900 ms after receipt both give 7 whole seconds, so the faces are equal. At 1000
    // ms the stopwatch reaches 8 and the face changes.
    EXPECT_EQ(BriselMakeTimerFace(watch, kReceived, kReceived + 100), BriselMakeTimerFace(watch, kReceived, kReceived + 900));
    EXPECT_NE(BriselMakeTimerFace(watch, kReceived, kReceived + 900), BriselMakeTimerFace(watch, kReceived, kReceived + 1000));
}

}  // namespace
}  // namespace brisel
