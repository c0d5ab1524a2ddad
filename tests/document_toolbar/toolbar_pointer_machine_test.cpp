// The strip's pointer gestures against a fake toolbar: a horizontal strip whose parts lie side by
// side, a clock, the windows under the pointer and the timers all under the test's control. Each
// case reads what the machine asked the toolbar to do.

#include "native/document_toolbar/toolbar_pointer_machine.h"

#include "native/document_toolbar/toolbar_special_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace brisel {
namespace {

// The fake strip, left to right (y 500 to 550): dials 0-179 in the indicator window; in the
// toolbar window (200-900): foreground swatch 210-230, background 230-250, current tool 255-295,
// slots 300-336, 340-376, 380-416, 420-456 (slot 3 empty), the divider after slot 1 in 376-380,
// more 460-496, recording 520-556, step image 560-596, timer 600-656, update 700-748. The open more
// surface above it (y 300 to 400): rows of 40 px from x 300.
bool In(POINT p, LONG left, LONG right) { return p.y >= 500 && p.y < 550 && p.x >= left && p.x < right; }

// Answers every hit test from the fixed layout described above and records each action the machine
// asks for as a string in calls, so a test compares whole call sequences; its flags let a test
// make timers, queued requests or the copy preview fail.
class FakeToolbar : public BriselToolbarPointerHost {
public:
    std::vector<std::string> calls;
    // The fake clock in milliseconds; it only moves when a test adds to it.
    std::uint64_t now = 10000;
    bool ready = true;
    bool updateOffered = false;
    bool colorStatus = false;
    bool paletteOpen = false;
    // When false, StartTimer still logs its call but reports failure and leaves no timer running.
    bool timersWork = true;
    // The result of every queued request; false makes the machine report the action as not queued.
    bool requestsQueue = true;
    // Ids of timers started and not yet killed; Wait only fires timers listed here.
    std::vector<int> runningTimers;

    std::uint64_t Now() const override { return now; }
    BriselToolbarWindowAt WindowAt(POINT p) const override {
        if (In(p, 200, 900)) return BriselToolbarWindowAt::Toolbar;
        if (In(p, 0, 180)) return BriselToolbarWindowAt::Indicator;
        if (p.y >= 300 && p.y < 400 && p.x >= 300 && p.x < 700) return BriselToolbarWindowAt::More;
        return BriselToolbarWindowAt::Other;
    }
    // The start is logged before success is known, so expected lists include a start that failed.
    bool StartTimer(int id, unsigned ms) override {
        calls.push_back("start " + std::to_string(id) + " " + std::to_string(ms));
        if (timersWork) runningTimers.push_back(id);
        return timersWork;
    }
    void KillTimer(int id) override { std::erase(runningTimers, id); }
    // With 500 ms and a 4 x 4 box, a second foreground click 500 ms later still opens the picker,
    // 501 ms does not, and 3 pixels to the side does not either.
    unsigned DoubleClickTime() const override { return 500; }
    SIZE DoubleClickSize() const override { return SIZE{4, 4}; }
    unsigned Dpi() const override { return 96; }
    bool ShownAndReady() const override { return ready; }
    bool UpdateOffered() const override { return updateOffered; }
    bool ColorStatusShown() const override { return colorStatus; }
    bool CommandPaletteOpen() const override { return paletteOpen; }

    bool OnUpdateButton(POINT p) const override { return updateOffered && In(p, 700, 748); }
    // Recording is item 0, the step image 1 and the timer 3; no item 2 lies on this strip.
    int SpecialItemAt(POINT p) const override {
        if (In(p, 520, 556)) return 0;
        if (In(p, 560, 596)) return 1;
        if (In(p, 600, 656)) return 3;
        return -1;
    }
    bool OnMoreButton(POINT p) const override { return In(p, 460, 496); }
    // 1 for the foreground swatch, 2 for the background, 0 for neither.
    int SwatchAt(POINT p) const override { return In(p, 210, 230) ? 1 : In(p, 230, 250) ? 2 : 0; }
    // Dials are 45-pixel bands from 2: x 10 gives 2 (opacity), 50 gives 3 (flow), 100 gives 4
    // (hardness) and 140 gives 5 (angle).
    int BrushParameterAt(POINT p) const override { return In(p, 0, 180) ? 2 + p.x / 45 : 0; }
    bool OnCurrentToolButton(POINT p) const override { return In(p, 255, 295); }
    // The circle and the button share the same area, so one press hits both.
    bool OnCurrentToolCircle(POINT p) const override { return In(p, 255, 295); }
    int SlotAt(POINT p) const override {
        for (int i = 0; i < 4; ++i) {
            // Slots are 36 pixels wide at a 40-pixel pitch, leaving 4-pixel gaps between them.
            if (In(p, 300 + 40 * i, 336 + 40 * i)) return i;
        }
        return -1;
    }
    // Slot 3 has no kind, which makes it the empty slot in every test.
    bool SlotHasKind(int slot) const override { return slot != 3; }
    int DividerAt(POINT p) const override { return In(p, 376, 380) ? 1 : -1; }
    bool InStripBody(POINT p) const override { return In(p, 300, 500); }
    // Rounds to the nearest gap: x 395 gives (95 + 20) / 40 = 2 and x 350 gives 70 / 40 = 1.
    int DropPositionAt(POINT p) const override { return (p.x - 300 + 20) / 40; }
    // x 530 gives 0 and x 565 or 570 gives 1; outside the special controls there is no index.
    int SpecialDropIndex(POINT p) const override { return In(p, 520, 660) ? (p.x - 520 + 20) / 40 : -1; }
    bool InsideToolbarOrIndicator(POINT p) const override { return In(p, 0, 180) || In(p, 200, 900); }
    // Grouping is allowed into any other slot below 3, so the empty slot 3 refuses a Ctrl drop.
    bool CanGroupInto(int source, int slot) const override { return slot != source && slot < 3; }
    // Member 1 of slot 0's group may join slot 1 or 2.
    bool CanMoveGroupMember(int group, int member, int slot) const override {
        return group == 0 && member == 1 && (slot == 1 || slot == 2);
    }
    bool OnMenuRow(POINT p, int row) const override {
        // A row is 40 pixels from x 300, so x 350 is row 1 and x 390 row 2.
        return WindowAt(p) == BriselToolbarWindowAt::More && (p.x - 300) / 40 == row;
    }

    void Render() override {}
    void CancelInteraction() override {}
    void CloseMenus(std::source_location) override {}
    // The only closing call that is logged, so "surface closed" marks a row drag leaving the more
    // surface.
    void CloseMenusKeepingDrag() override { calls.push_back("surface closed"); }
    void ReportError(const std::string& text) override { calls.push_back("error " + text); }
    bool RunSlot(int slot) override {
        calls.push_back("slot " + std::to_string(slot));
        return requestsQueue;
    }
    bool RunCurrentTool() override {
        calls.push_back("current tool");
        return requestsQueue;
    }
    // What the window would send for the release, with an idle recorder and timer.
    void ReleaseSpecialControl(int kind, bool recordingStopArmed, bool timerHoldFired) override {
        BriselRecordingSnapshot recording;
        recording.valid = true;
        recording.timerMode = "painting";
        recording.timerStatus = "idle";
        const BriselSpecialControlDecision decision =
            BriselDecideSpecialRelease(kind, recordingStopArmed, timerHoldFired, recording, true);
        if (decision.outcome != BriselSpecialOutcome::Nothing) calls.push_back(decision.action);
    }
    void InvokeUpdateAction() override { calls.push_back("update"); }
    bool RequestToolbarTools() override {
        calls.push_back("toolbar.tools.request");
        return requestsQueue;
    }
    void OpenMoreMenuIfReady() override { calls.push_back("open more menu"); }
    void UpdateMenuHover(POINT) override {}
    void OpenTimerPopup() override { calls.push_back("timer popup"); }
    bool OpenForegroundPicker() override {
        calls.push_back("picker");
        return requestsQueue;
    }
    bool RunColorCommand(const std::string& action) override {
        calls.push_back(action);
        return requestsQueue;
    }
    double BrushValue(int) const override { return 0.5; }
    // The start value prints as three characters and the offsets as integers; it reports a change
    // only when the pointer moved.
    bool DragBrushParameter(int parameter, double start, double dx, double dy) override {
        calls.push_back("drag " + std::to_string(parameter) + " from " + std::to_string(start).substr(0, 3) + " by " +
                        std::to_string(static_cast<int>(dx)) + "," + std::to_string(static_cast<int>(dy)));
        return dx != 0 || dy != 0;
    }
    void SubmitBrushParameter(int parameter, bool commit, std::optional<double> value) override {
        calls.push_back(std::string(commit ? "commit " : "preview ") + std::to_string(parameter) +
                        (value ? " = " + std::to_string(*value).substr(0, 3) : ""));
    }
    void RenderBrushControls() override {}
    void ToggleIndicators() override { calls.push_back("toggle dials"); }
    void ToggleRecordingStatus() override { calls.push_back("toggle frame pill"); }
    bool ShowDragPreview(POINT) override {
        calls.push_back("preview shown");
        return true;
    }
    void MoveDragPreview(POINT, bool) override {}
    // Encodes the whole drop in one string, e.g. "commit drag kind 0 from 0 to -1 into group 1",
    // so each flag of the result is checked.
    void CommitDrag(const BriselToolbarDragResult& d) override {
        calls.push_back("commit drag kind " + std::to_string(d.kind) + " from " + std::to_string(d.source) + " to " +
                        std::to_string(d.target) + (d.removes ? " removing" : "") +
                        (d.groupTarget >= 0 ? " into group " + std::to_string(d.groupTarget) : "") +
                        (d.groupMember ? " member " + std::to_string(d.sourceGroup) + "." + std::to_string(d.sourceMember)
                                       : ""));
    }
    void AddDraggedMenuRow(int insertAt) override { calls.push_back("add row at " + std::to_string(insertAt)); }
    void PreviewOnCommandPalette(POINT) override {}
    void DropOnCommandPalette(POINT, int slot) override { calls.push_back("copy slot " + std::to_string(slot)); }
    void EndCommandPaletteCopy() override {}
    // Only slot 0 may be copied to the command palette.
    bool CanCopyToCommandPalette(int slot) const override { return slot == 0; }
    bool RenderCopyPreview() override {
        calls.push_back("copy preview");
        return copyPreviewWorks;
    }
    // Lets a test make RenderCopyPreview fail, which must end the drag.
    bool copyPreviewWorks = true;
};

// Field order matches the brace lists in the tables: {shift, alt, ctrl}.
struct Keys {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

class PointerMachine : public ::testing::Test {
protected:
    FakeToolbar toolbar;
    // Declared after toolbar, so the fake exists before the machine that holds it is built.
    BriselToolbarPointerMachine machine{toolbar};

    void Send(UINT message, POINT p, Keys keys = {}) {
        // Events take the fake clock's time; the last field is the optional movement box, left
        // empty here.
        machine.HandlePointerEvent({message, p, toolbar.now, keys.shift, keys.alt, keys.ctrl, std::nullopt});
    }
    void Click(POINT p, Keys keys = {}) {
        Send(WM_LBUTTONDOWN, p, keys);
        Send(WM_LBUTTONUP, p, keys);
    }
    // Advances the clock; each running timer whose time came fires, as the window's WM_TIMER would.
    void Wait(std::uint64_t ms, int timer = 0) {
        toolbar.now += ms;
        // Only the timer the caller names is checked, and it fires whatever interval it was
        // started with; with 0 only the clock moves.
        if (timer != 0 && std::find(toolbar.runningTimers.begin(), toolbar.runningTimers.end(), timer) !=
                              toolbar.runningTimers.end()) {
            machine.HandleTimer(timer);
        }
    }
    // Returns the calls so far and empties the log, so each check sees only what followed the
    // previous one.
    std::vector<std::string> Take() { return std::exchange(toolbar.calls, {}); }
};

using Calls = std::vector<std::string>;

TEST_F(PointerMachine, LeftPressesAndReleases) {
    const struct {
        const char* name;
        POINT point;
        Keys keys;
        Calls onPress;
        Calls onRelease;
    } cases[] = {
        {"a slot runs on the press", {310, 520}, {}, {"slot 0"}, {}},
        {"an empty slot runs nothing", {430, 520}, {}, {}, {}},
        {"the current-tool button selects the last brush tool", {270, 520}, {}, {"current tool"}, {}},
        {"the recording control acts on the release", {530, 520}, {}, {}, {"recording.toggle"}},
        {"Shift+Alt on the recording control stops it", {530, 520}, {true, true, false}, {}, {"recording.stop"}},
        {"Shift alone is a plain click", {530, 520}, {true, false, false}, {}, {"recording.toggle"}},
        {"the step image control", {570, 520}, {}, {}, {"recording.sample"}},
        {"the timer control holds for 450 ms first", {610, 520}, {}, {"start 5 450"}, {"timer.start"}},
        {"Alt on a swatch resets", {220, 520}, {false, true, false}, {}, {"photoshop.color.reset"}},
        {"Shift on the background swatch exchanges", {240, 520}, {true, false, false}, {}, {"photoshop.color.exchange"}},
        {"Alt and Shift together do nothing", {220, 520}, {true, true, false}, {}, {}},
        {"Ctrl with Alt does nothing", {220, 520}, {false, true, true}, {}, {}},
        {"a click on opacity sets 100 %", {10, 520}, {}, {}, {"commit 2 = 1.0"}},
        {"a click on flow sets 100 %", {50, 520}, {}, {}, {"commit 3 = 1.0"}},
        {"a click on hardness sends nothing", {100, 520}, {}, {}, {}},
        {"a click on the angle sends nothing", {140, 520}, {}, {}, {}},
        {"the more button asks for Photoshop's tools", {470, 520}, {}, {"toolbar.tools.request", "start 4 5000"},
         {"open more menu"}},
        {"the update button without an offer is empty strip", {710, 520}, {}, {}, {}},
    };
    // Each case gets its own fake and machine, so a press that starts a timer or a wait cannot
    // affect the next case.
    for (const auto& c : cases) {
        FakeToolbar fresh;
        BriselToolbarPointerMachine m(fresh);
        m.HandlePointerEvent({WM_LBUTTONDOWN, c.point, fresh.now, c.keys.shift, c.keys.alt, c.keys.ctrl, std::nullopt});
        EXPECT_EQ(std::exchange(fresh.calls, {}), c.onPress) << c.name;
        // The release comes 50 ms later, inside the 160 ms and 450 ms holds the cases use.
        m.HandlePointerEvent({WM_LBUTTONUP, c.point, fresh.now + 50, c.keys.shift, c.keys.alt, c.keys.ctrl, std::nullopt});
        EXPECT_EQ(fresh.calls, c.onRelease) << c.name;
    }
}

TEST_F(PointerMachine, ReleasesElsewhereOrAfterLeavingDoNothing) {
    Send(WM_LBUTTONDOWN, {530, 520});
    Send(WM_LBUTTONUP, {570, 520});
    EXPECT_EQ(Take(), Calls{}) << "released over another control";

    Send(WM_LBUTTONDOWN, {610, 520});
    Send(WM_MOUSEMOVE, {640, 560});
    // Leaving the timer control while pressed clears the press, so returning over it and releasing
    // runs nothing.
    EXPECT_EQ(machine.pressedSpecialItem, -1) << "moving off cancels the press";
    Send(WM_MOUSEMOVE, {610, 520});
    Send(WM_LBUTTONUP, {610, 520});
    EXPECT_EQ(Take(), (Calls{"start 5 450"}));
    EXPECT_TRUE(toolbar.runningTimers.empty()) << "the hold timer was killed";

    // Readiness is checked when the press is handled, so a hidden or busy toolbar ignores the
    // whole click.
    toolbar.ready = false;
    Send(WM_LBUTTONDOWN, {530, 520});
    Send(WM_LBUTTONUP, {530, 520});
    EXPECT_EQ(Take(), Calls{}) << "a toolbar that is not ready sends nothing";
}

TEST_F(PointerMachine, TimerHoldOpensThePopupAndTheReleaseDoesNothingElse) {
    Send(WM_LBUTTONDOWN, {610, 520});
    // 449 ms pass without a timer message; the next millisecond delivers hold timer 5 at 450 ms.
    Wait(449);
    EXPECT_EQ(Take(), (Calls{"start 5 450"}));
    Wait(1, kBriselToolbarTimerHoldTimer);
    EXPECT_TRUE(machine.timerHoldFired);
    Send(WM_LBUTTONUP, {610, 520});
    EXPECT_EQ(Take(), (Calls{"timer popup"}));

    toolbar.timersWork = false;
    Send(WM_LBUTTONDOWN, {610, 520});
    // A hold timer that cannot start is reported and the press is dropped, so the release later
    // does nothing.
    EXPECT_EQ(Take(), (Calls{"start 5 450", "error Could not start timer mode selection hold."}));
    EXPECT_EQ(machine.pressedSpecialItem, -1);
}

TEST_F(PointerMachine, ForegroundSwatchDoubleClickOpensThePicker) {
    const struct {
        const char* name;
        std::uint64_t gap;
        POINT second;
        bool colorStatus;
        Calls expected;
    } cases[] = {
        {"within time and distance", 300, {222, 521}, false, {"picker"}},
        {"at the double-click time", 500, {220, 520}, false, {"picker"}},
        {"too late", 501, {220, 520}, false, {}},
        {"too far", 100, {223, 520}, false, {}},
        {"the colour status shows a text", 100, {220, 520}, true, {}},
    };
    for (const auto& c : cases) {
        FakeToolbar fresh;
        BriselToolbarPointerMachine m(fresh);
        const auto send = [&](UINT message, POINT p) {
            m.HandlePointerEvent({message, p, fresh.now, false, false, false, std::nullopt});
        };
        send(WM_LBUTTONDOWN, {220, 520});
        send(WM_LBUTTONUP, {220, 520});
        // The colour status is switched on only before the second click, so it alone blocks the
        // double click.
        fresh.colorStatus = c.colorStatus;
        fresh.now += c.gap;
        send(WM_LBUTTONDOWN, c.second);
        send(WM_LBUTTONUP, c.second);
        EXPECT_EQ(fresh.calls, c.expected) << c.name;
    }

    toolbar.requestsQueue = false;
    // The first plain click on the foreground swatch queues nothing; only the second, 100 ms
    // later, opens the picker.
    Click({220, 520});
    Wait(100);
    Click({220, 520});
    EXPECT_EQ(Take(), (Calls{"picker", "error Could not queue the Photoshop foreground color picker."}));
}

TEST_F(PointerMachine, RefusedQuickActionsAreReported) {
    toolbar.requestsQueue = false;
    Click({310, 520});
    Click({270, 520});
    // Alt on the foreground swatch queues the colour reset, which fails like the others.
    Click({220, 520}, {false, true, false});
    const std::string error = "error Could not queue the Photoshop document-toolbar action.";
    EXPECT_EQ(Take(), (Calls{"slot 0", error, "current tool", error, "photoshop.color.reset", error}));
    Click({470, 520});
    EXPECT_EQ(Take(), (Calls{"toolbar.tools.request", "error Could not request the Photoshop toolbar tools."}));
    // A refused tools request does not leave the machine waiting for the tools.
    EXPECT_FALSE(machine.awaitingToolbarTools);
}

TEST_F(PointerMachine, UpdateButtonRunsOnAReleaseOverIt) {
    toolbar.updateOffered = true;
    Click({710, 520});
    EXPECT_EQ(Take(), (Calls{"update"}));
    Send(WM_LBUTTONDOWN, {710, 520});
    // Leaving the update button while pressed drops the press even though the release lands on the
    // button again.
    Send(WM_MOUSEMOVE, {760, 520});
    Send(WM_LBUTTONUP, {710, 520});
    EXPECT_EQ(Take(), Calls{}) << "left the button while pressed";
}

TEST_F(PointerMachine, BrushDialDragLeavesItsDeadZoneThenPreviewsAndCommits) {
    // Opacity has a 4 DIP dead zone; the movement box counts, not only the last point.
    Send(WM_LBUTTONDOWN, {20, 520});
    // The box from x 20 to 25 still counts as a click, while the next box from 20 to 26 starts the
    // drag although its point, 22, is nearer the press than 24.
    machine.HandlePointerEvent({WM_MOUSEMOVE, {24, 520}, toolbar.now, false, false, false, RECT{20, 518, 25, 523}});
    EXPECT_EQ(machine.brushDragging, 0) << "still a click";
    machine.HandlePointerEvent({WM_MOUSEMOVE, {22, 520}, toolbar.now, false, false, false, RECT{20, 520, 26, 521}});
    EXPECT_EQ(machine.brushDragging, 1) << "the box reached 5 px";
    Send(WM_MOUSEMOVE, {40, 510});
    Send(WM_LBUTTONUP, {40, 510});
    // Each drag is measured from the press point with the value at the press, 0.5: first by (2,
    // 0), then by (20, -10); the release repeats the last drag and commits it.
    EXPECT_EQ(Take(), (Calls{"drag 2 from 0.5 by 2,0", "preview 2", "drag 2 from 0.5 by 20,-10", "preview 2",
                             "drag 2 from 0.5 by 20,-10", "commit 2"}));
    EXPECT_EQ(machine.activeBrushParameter, 0) << "the release ends the gesture";
}

TEST_F(PointerMachine, HardnessAndAngleHaveNoDeadZone) {
    // A single pixel of movement on the hardness dial starts the drag at once.
    Send(WM_LBUTTONDOWN, {100, 520});
    Send(WM_MOUSEMOVE, {101, 520});
    EXPECT_EQ(machine.brushDragging, 1);
    Send(WM_LBUTTONUP, {101, 520});
    EXPECT_EQ(Take(), (Calls{"drag 4 from 0.5 by 1,0", "preview 4", "drag 4 from 0.5 by 1,0", "commit 4"}));
}

TEST_F(PointerMachine, MiddleHoldDragsAndTheReleaseCommitsTheDrop) {
    const struct {
        const char* name;
        POINT from;
        POINT to;
        Keys keys;
        Calls expected;
    } cases[] = {
        {"a slot moves to the gap under the pointer", {310, 520}, {395, 520}, {}, {"commit drag kind 0 from 0 to 2"}},
        {"a slot dropped off the strip is removed", {310, 520}, {310, 700}, {}, {"commit drag kind 0 from 0 to -1 removing"}},
        {"a slot dropped on the dials stays", {310, 520}, {100, 520}, {}, {"commit drag kind 0 from 0 to -1"}},
        {"Ctrl over another slot groups it", {310, 520}, {350, 520}, {false, false, true},
         {"commit drag kind 0 from 0 to -1 into group 1"}},
        {"Ctrl over the empty slot does not", {310, 520}, {430, 520}, {false, false, true}, {"commit drag kind 0 from 0 to -1"}},
        {"a divider is dragged by its gap", {377, 520}, {700, 700}, {}, {"commit drag kind 1 from 1 to -1 removing"}},
        {"a special control moves among the others", {570, 520}, {530, 520}, {}, {"commit drag kind 2 from 1 to 0"}},
        {"the timer control has no place to move to", {610, 520}, {530, 520}, {}, {"commit drag kind 3 from 3 to -1"}},
        {"the timer control dragged away", {610, 520}, {610, 700}, {}, {"commit drag kind 3 from 3 to -1 removing"}},
    };
    for (const auto& c : cases) {
        FakeToolbar fresh;
        BriselToolbarPointerMachine m(fresh);
        const auto send = [&](UINT message, POINT p) {
            m.HandlePointerEvent({message, p, fresh.now, c.keys.shift, c.keys.alt, c.keys.ctrl, std::nullopt});
        };
        send(WM_MBUTTONDOWN, c.from);
        // The middle press only starts sorting timer 1 for 160 ms; the drag begins when that timer
        // is handled.
        EXPECT_EQ(std::exchange(fresh.calls, {}), (Calls{"start 1 160"})) << c.name;
        fresh.now += 160;
        m.HandleTimer(kBriselToolbarSortingTimer);
        EXPECT_EQ(m.dragPhase, 2) << c.name;
        // During the drag the strip reports its source as dragged, so that place is drawn empty.
        EXPECT_EQ(m.StripItemDragged(m.dragKind), m.dragSource) << c.name << ": its place on the strip stays empty";
        send(WM_MOUSEMOVE, c.to);
        send(WM_MBUTTONUP, c.to);
        Calls expected{"preview shown"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(fresh.calls, expected) << c.name;
        EXPECT_EQ(m.dragPhase, 0) << c.name;
    }
}

TEST_F(PointerMachine, RowsDraggedFromTheMoreSurface) {
    const struct {
        const char* name;
        int kind;  // the row's drag kind
        bool member;  // a member of slot 0's group rather than a menu row
        bool hold;  // held past 160 ms
        POINT to;
        Keys keys;
        Calls expected;  // after the press
    } cases[] = {
        {"a tool row dropped in a gap", kBriselToolbarDragSlot, false, true, {395, 520}, {},
         {"surface closed", "preview shown", "add row at 2"}},
        {"Ctrl does not group a menu row", kBriselToolbarDragSlot, false, true, {350, 520}, {false, false, true},
         {"surface closed", "preview shown", "add row at 1"}},
        {"a tool row dropped off the strip", kBriselToolbarDragSlot, false, true, {310, 700}, {},
         {"surface closed", "preview shown"}},
        {"a tool row released on itself at once", kBriselToolbarDragSlot, false, false, {350, 320}, {}, {"add row at -1"}},
        {"a tool row released on another row at once", kBriselToolbarDragSlot, false, false, {390, 320}, {}, {}},
        {"the timer row anywhere on the strip", kBriselToolbarDragTimer, false, true, {430, 520}, {},
         {"surface closed", "preview shown", "add row at 0"}},
        {"the timer row off the strip", kBriselToolbarDragTimer, false, true, {430, 700}, {},
         {"surface closed", "preview shown"}},
        {"a special control row among the controls", kBriselToolbarDragSpecial, false, true, {565, 520}, {},
         {"surface closed", "preview shown", "add row at 1"}},
        {"a group member dropped in a gap", kBriselToolbarDragSlot, true, true, {395, 520}, {},
         {"surface closed", "preview shown", "commit drag kind 0 from 1 to 2 member 0.1"}},
        {"a group member dropped off the strip is not removed", kBriselToolbarDragSlot, true, true, {310, 700}, {},
         {"surface closed", "preview shown", "commit drag kind 0 from 1 to -1 member 0.1"}},
        {"a group member with Ctrl over another group", kBriselToolbarDragSlot, true, true, {350, 520},
         {false, false, true}, {"surface closed", "preview shown", "commit drag kind 0 from 1 to -1 into group 1 member 0.1"}},
        {"a group member released at once", kBriselToolbarDragSlot, true, false, {350, 320}, {}, {}},
    };
    for (const auto& c : cases) {
        FakeToolbar fresh;
        BriselToolbarPointerMachine m(fresh);
        const auto send = [&](UINT message, POINT p) {
            m.HandlePointerEvent({message, p, fresh.now, c.keys.shift, c.keys.alt, c.keys.ctrl, std::nullopt});
        };
        // Row 1 of the surface.
        m.BeginSurfaceDrag(c.kind, 1, POINT{350, 320}, c.member, c.member ? 0 : -1);
        EXPECT_EQ(std::exchange(fresh.calls, {}), (Calls{"start 1 160"})) << c.name;
        EXPECT_EQ(m.dragPhase, 1) << c.name;
        if (c.hold) {
            fresh.now += 160;
            m.HandleTimer(kBriselToolbarSortingTimer);
            // Row 1 names no item of the strip: slot 1, divider 1 and the sampling control stay drawn.
            for (const int kind : {kBriselToolbarDragSlot, kBriselToolbarDragDivider, kBriselToolbarDragSpecial,
                                   kBriselToolbarDragTimer}) {
                // Row 1 is not an index on the strip, so no slot, divider or control is marked as
                // dragged.
                EXPECT_EQ(m.StripItemDragged(kind), -1) << c.name << ", kind " << kind;
            }
        }
        send(WM_MOUSEMOVE, c.to);
        send(WM_MBUTTONUP, c.to);
        // A quick release on the row it started from adds it at -1; on another row nothing
        // happens.
        EXPECT_EQ(fresh.calls, c.expected) << c.name;
        EXPECT_EQ(m.dragPhase, 0) << c.name;
        EXPECT_FALSE(m.draggingMenuRow || m.draggingGroupMember) << c.name;
    }
}

TEST_F(PointerMachine, AnotherButtonEndsARowDragWithoutAnEdit) {
    for (const UINT message : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_CANCELMODE}) {
        FakeToolbar fresh;
        BriselToolbarPointerMachine m(fresh);
        m.BeginSurfaceDrag(kBriselToolbarDragSlot, 1, POINT{350, 320}, false, -1);
        fresh.now += 160;
        m.HandleTimer(kBriselToolbarSortingTimer);
        // Any of these messages ends the drag before the middle release, so the release commits
        // nothing.
        m.HandlePointerEvent({message, POINT{395, 520}, fresh.now, false, false, false, std::nullopt});
        EXPECT_EQ(m.dragPhase, 0) << message;
        m.HandlePointerEvent({WM_MBUTTONUP, POINT{395, 520}, fresh.now, false, false, false, std::nullopt});
        EXPECT_EQ(fresh.calls, (Calls{"start 1 160", "surface closed", "preview shown"})) << message;
    }
}

TEST_F(PointerMachine, QuickMiddleClicks) {
    Send(WM_MBUTTONDOWN, {310, 520});
    Send(WM_MBUTTONUP, {310, 520});
    EXPECT_EQ(Take(), (Calls{"start 1 160"})) << "released within 160 ms: no edit";
    EXPECT_EQ(machine.dragPhase, 0);

    Send(WM_MBUTTONDOWN, {530, 520});
    Send(WM_MBUTTONUP, {530, 520});
    // A quick middle click on the recording control toggles its frame-count pill.
    EXPECT_EQ(Take(), (Calls{"start 1 160", "toggle frame pill"})) << "the recording control's frame-count pill";

    Send(WM_MBUTTONDOWN, {270, 520});
    Send(WM_MBUTTONUP, {270, 520});
    // The current-tool button starts no sorting timer; its middle click toggles the dials.
    EXPECT_EQ(Take(), (Calls{"toggle dials"})) << "the current-tool button hides or shows the dials";

    Send(WM_MBUTTONDOWN, {430, 520});
    Send(WM_MBUTTONUP, {430, 520});
    EXPECT_EQ(Take(), Calls{}) << "an empty slot has nothing to drag";

    toolbar.timersWork = false;
    Send(WM_MBUTTONDOWN, {310, 520});
    EXPECT_EQ(Take(), (Calls{"start 1 160", "error Could not start toolbar sorting timer."}));
    // A sorting timer that cannot start is reported and no drag begins.
    EXPECT_EQ(machine.dragPhase, 0);
}

TEST_F(PointerMachine, OtherButtonsDuringADrag) {
    Send(WM_MBUTTONDOWN, {310, 520});
    Wait(160, kBriselToolbarSortingTimer);
    Send(WM_LBUTTONDOWN, {350, 520});
    Send(WM_RBUTTONDOWN, {350, 520});
    // During a strip drag left and right presses and releases are ignored.
    EXPECT_EQ(machine.dragPhase, 2) << "left and right presses are ignored during a strip drag";
    Send(WM_LBUTTONUP, {350, 520});
    EXPECT_EQ(machine.dragPhase, 2);
    Send(WM_CANCELMODE, {350, 520});
    // WM_CANCELMODE ends the drag, so the later middle release commits nothing.
    EXPECT_EQ(machine.dragPhase, 0) << "the hook lost the pointer";
    Send(WM_MBUTTONUP, {350, 520});
    EXPECT_EQ(Take(), (Calls{"start 1 160", "preview shown"})) << "nothing committed";

    Send(WM_MBUTTONDOWN, {310, 520});
    toolbar.ready = false;
    // Readiness is checked when the hold timer fires, so the drag stays in its waiting phase 1.
    Wait(160, kBriselToolbarSortingTimer);
    EXPECT_EQ(machine.dragPhase, 1) << "the hold does not start a drag on a toolbar that is not ready";
}

TEST_F(PointerMachine, CopyToTheOpenCommandPalette) {
    toolbar.paletteOpen = true;
    Send(WM_MBUTTONDOWN, {310, 520});
    // With the palette open, a slot that can be copied skips the 160 ms hold and drags at once.
    EXPECT_TRUE(machine.copyingToPalette) << "an assignable slot starts copying at once";
    EXPECT_EQ(machine.dragPhase, 2);
    Send(WM_MOUSEMOVE, {310, 700});
    EXPECT_FALSE(machine.dropRemoves) << "a copy never removes";
    Send(WM_MBUTTONUP, {310, 700});
    EXPECT_EQ(Take(), (Calls{"preview shown", "copy slot 0"}));

    Send(WM_MBUTTONDOWN, {350, 520});
    // A slot that cannot be copied starts no drag at all while the palette is open.
    EXPECT_FALSE(machine.copyingToPalette) << "slot 1 cannot go to the palette";
    EXPECT_EQ(machine.dragPhase, 0);
}

TEST_F(PointerMachine, ACopyStartedOverARemovalRedrawsThePreview) {
    for (const bool works : {true, false}) {
        FakeToolbar fresh;
        fresh.copyPreviewWorks = works;
        BriselToolbarPointerMachine m(fresh);
        const auto send = [&](UINT message, POINT p) {
            m.HandlePointerEvent({message, p, fresh.now, false, false, false, std::nullopt});
        };
        send(WM_MBUTTONDOWN, {310, 520});
        // The timer is handled without moving the clock; the test only needs the drag phase.
        m.HandleTimer(kBriselToolbarSortingTimer);
        send(WM_MOUSEMOVE, {310, 700});
        ASSERT_TRUE(m.dropRemoves);
        // The palette opens while the pointer is off the strip and the slot is marked for removal,
        // which makes the machine redraw the preview as a copy.
        fresh.paletteOpen = true;
        send(WM_MOUSEMOVE, {310, 710});
        EXPECT_EQ(m.copyingToPalette, works);
        EXPECT_FALSE(m.dropRemoves) << "the removal mark goes once copying starts";
        EXPECT_EQ(m.dragPhase, works ? 2 : 0) << "a failed picture ends the drag";
        EXPECT_EQ(fresh.calls, (Calls{"start 1 160", "preview shown", "copy preview"}));
    }
    // Over the strip nothing was marked for removal: the picture stays.
    Send(WM_MBUTTONDOWN, {310, 520});
    Wait(160, kBriselToolbarSortingTimer);
    toolbar.paletteOpen = true;
    // No removal mark over the strip, so starting the copy needs no new picture and no copy
    // preview call appears.
    Send(WM_MOUSEMOVE, {320, 520});
    EXPECT_TRUE(machine.copyingToPalette);
    EXPECT_EQ(Take(), (Calls{"start 1 160", "preview shown"}));
}

TEST_F(PointerMachine, MenuRowsAndGroupMembersAreNotCopiedToThePalette) {
    // Row and member 0 would name slot 0, which the palette takes.
    for (const bool member : {false, true}) {
        FakeToolbar fresh;
        BriselToolbarPointerMachine m(fresh);
        m.BeginSurfaceDrag(kBriselToolbarDragSlot, 0, POINT{310, 320}, member, 0);
        m.HandleTimer(kBriselToolbarSortingTimer);
        fresh.paletteOpen = true;
        // Copying is asked for directly; a row or member 0 would name slot 0, which the palette
        // accepts, yet the drag ends without copying.
        m.BeginCopyToCommandPalette(POINT{310, 700});
        EXPECT_FALSE(m.copyingToPalette) << member;
        EXPECT_EQ(m.dragPhase, 0) << member << ": the drag ends";
        m.HandlePointerEvent({WM_MBUTTONUP, POINT{310, 700}, fresh.now, false, false, false, std::nullopt});
        EXPECT_EQ(std::count(fresh.calls.begin(), fresh.calls.end(), "copy slot 0"), 0) << member;
    }
}

TEST_F(PointerMachine, WaitingForPhotoshopsTools) {
    Send(WM_LBUTTONDOWN, {470, 520});
    EXPECT_TRUE(machine.awaitingToolbarTools);
    // While the tools are awaited a second press on the more button requests nothing and starts no
    // timer.
    Send(WM_LBUTTONDOWN, {470, 520});
    EXPECT_EQ(Take(), (Calls{"toolbar.tools.request", "start 4 5000"})) << "a second press while waiting asks nothing";
    Send(WM_MOUSEMOVE, {600, 520});
    EXPECT_FALSE(machine.awaitingToolbarTools) << "the pointer left the more button while pressed";

    Click({470, 520});
    EXPECT_EQ(Take(), (Calls{"toolbar.tools.request", "start 4 5000", "open more menu"}));
    Send(WM_MBUTTONDOWN, {310, 520});
    // A middle press cancels the wait and starts no drag on the slot it hits.
    EXPECT_FALSE(machine.awaitingToolbarTools) << "another button cancels the wait";
    EXPECT_EQ(machine.dragPhase, 0);

    Click({470, 520});
    Take();
    // The tools timer is delivered already at 4999 ms and the machine keeps waiting, so it
    // compares the clock with 5000 ms itself rather than trusting the timer's arrival.
    Wait(4999, kBriselToolbarToolsTimer);
    EXPECT_TRUE(machine.awaitingToolbarTools);
    EXPECT_EQ(Take(), Calls{});
    Wait(1, kBriselToolbarToolsTimer);
    EXPECT_EQ(Take(), (Calls{"error Photoshop toolbar tools did not arrive within 5 seconds."}));
    EXPECT_FALSE(machine.awaitingToolbarTools);
}

}  // namespace
}  // namespace brisel
