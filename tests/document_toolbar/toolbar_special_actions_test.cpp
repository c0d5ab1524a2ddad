// What a click on each special control sends, from the recording snapshot: nothing reaches a busy
// recorder except the Shift+Alt stop.

#include "native/document_toolbar/toolbar_special_actions.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// A valid, active snapshot in which only busy and the timer's status and mode vary; the defaults
// give an idle timer in painting mode.
BriselRecordingSnapshot Recording(bool busy, const char* timerStatus = "idle", const char* timerMode = "painting") {
    BriselRecordingSnapshot s;
    s.valid = true;
    s.active = true;
    s.busy = busy;
    s.timerStatus = timerStatus;
    s.timerMode = timerMode;
    return s;
}

// A decision that sends the named recording action, with a mode only where the action carries one.
BriselSpecialControlDecision Sends(const char* action, const char* mode = "") {
    return {BriselSpecialOutcome::RecordingAction, action, mode, 0.0, ""};
}

BriselSpecialControlDecision Outcome(BriselSpecialOutcome outcome) { return {outcome, "", "", 0.0, ""}; }

// A default decision sends nothing and raises no error.
const BriselSpecialControlDecision kNothing{};
// The error a recording or timer control gives when no handler is there; the settings control
// stays silent instead.
const BriselSpecialControlDecision kNoHandler{BriselSpecialOutcome::Error, "", "", 0.0,
                                              "Recording action handler is unavailable."};

// A busy recorder blocks toggle and sample but not settings; the timer pauses only when running
// and otherwise starts, carrying the snapshot's mode; Skewline and the picker need no handler, and
// an unknown kind does nothing.
TEST(ToolbarSpecialActions, ClickOnEachControl) {
    const struct {
        const char* name;
        int kind;
        BriselRecordingSnapshot recording;
        bool handler;
        BriselSpecialControlDecision expected;
    } cases[] = {
        {"recording toggles", kBriselToolbarRecordingControl, Recording(false), true, Sends("recording.toggle")},
        {"busy recording: nothing", kBriselToolbarRecordingControl, Recording(true), true, kNothing},
        {"step image samples", kBriselToolbarSamplingControl, Recording(false), true, Sends("recording.sample")},
        {"busy step image: nothing", kBriselToolbarSamplingControl, Recording(true), true, kNothing},
        {"settings", kBriselToolbarSettingsControl, Recording(true), true, Sends("recording.settings")},
        {"settings without handler: silent", kBriselToolbarSettingsControl, Recording(false), false, kNothing},
        {"running timer pauses", kBriselToolbarTimerControl, Recording(true, "running", "stopwatch"), true,
         Sends("timer.pause", "stopwatch")},
        {"paused timer starts", kBriselToolbarTimerControl, Recording(false, "paused", "countdown"), true,
         Sends("timer.start", "countdown")},
        {"idle timer starts", kBriselToolbarTimerControl, Recording(false), true, Sends("timer.start", "painting")},
        {"recording without handler", kBriselToolbarRecordingControl, Recording(false), false, kNoHandler},
        {"timer without handler", kBriselToolbarTimerControl, Recording(false), false, kNoHandler},
        {"Skewline", kBriselToolbarSkewlineControl, Recording(false), false, Outcome(BriselSpecialOutcome::OpenSkewline)},
        {"colour picker", kBriselToolbarPickerControl, Recording(false), false,
         Outcome(BriselSpecialOutcome::RequestColorPicker)},
        {"unknown kind", 9, Recording(false), true, kNothing},
    };
    for (const auto& c : cases) {
        // The whole decision is compared, so outcome, action, mode and message must all match.
        EXPECT_EQ(BriselDecideSpecialControl(c.kind, c.recording, c.handler), c.expected) << c.name;
    }
}

// With Shift+Alt armed, a release on the recording control stops even a busy recorder, yet gives
// nothing, not the error, without a handler; on other controls the arming is ignored, and once the
// hold fired on the timer the release sends nothing.
TEST(ToolbarSpecialActions, ReleaseOnThePressedControl) {
    const struct {
        const char* name;
        int kind;
        bool stopArmed;
        bool holdFired;
        bool busy;
        bool handler;
        BriselSpecialControlDecision expected;
    } cases[] = {
        {"Shift+Alt stops", kBriselToolbarRecordingControl, true, false, false, true, Sends("recording.stop")},
        {"Shift+Alt stops a busy recorder too", kBriselToolbarRecordingControl, true, false, true, true,
         Sends("recording.stop")},
        {"Shift+Alt without handler: nothing", kBriselToolbarRecordingControl, true, false, false, false, kNothing},
        {"plain release toggles", kBriselToolbarRecordingControl, false, false, false, true, Sends("recording.toggle")},
        {"plain release while busy: nothing", kBriselToolbarRecordingControl, false, false, true, true, kNothing},
        {"stop armed means nothing on another control", kBriselToolbarSamplingControl, true, false, false, true,
         Sends("recording.sample")},
        {"the hold opened the timer popup", kBriselToolbarTimerControl, false, true, false, true, kNothing},
        {"timer released before the hold", kBriselToolbarTimerControl, false, false, false, true,
         Sends("timer.start", "painting")},
    };
    for (const auto& c : cases) {
        // Recording(c.busy) keeps the idle status and painting mode, so a timer release starts in
        // painting mode.
        EXPECT_EQ(BriselDecideSpecialRelease(c.kind, c.stopArmed, c.holdFired, Recording(c.busy), c.handler), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace brisel
