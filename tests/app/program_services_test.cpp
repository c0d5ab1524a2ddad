// The run function's services driven with fakes: the loop's exits, the shutdown with its two
// clearing groups and worker joins, completion routing, the read status of each view, the settings
// application diff, and product actions.

#include "native/app/program/completion_routing.h"
#include "native/app/program/product_actions.h"
#include "native/app/program/run_components.h"
#include "native/app/program/run_loop.h"
#include "native/app/program/run_shutdown.h"
#include "native/app/program/settings_application.h"
#include "native/app/text_conversion.h"
#include "native/bridge/command_queue.h"
#include "native/palettes/command_catalog.h"
#include "native/bridge/state_read_requests.h"
#include "native/color_picker/color_edit_session.h"
#include "tests/app/program_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <utility>

namespace brisel::program {
namespace {

using test::CallList;

// --- Loop ----------------------------------------------------------------------------------------

class ScriptedLoop : public LoopHost {
public:
    // Messages that PeekMessage hands out in order; Wait appends a WM_QUIT when this is empty, so
    // every scripted run ends on its own.
    std::deque<MSG> messages;
    bool pluginStopping = false;
    bool hostSignalled = false;
    bool interactionLive = false;
    // The default -1 never matches, because waits is already 1 on the first Wait call.
    int ticksBeforeHostEnds = -1;  // the host ends during this many-th wait
    // Counters for each host hook, checked by the tests to tell which steps a pass reached.
    int ticks = 0;
    int waits = 0;
    int presentations = 0;
    int skewlineTakes = 0;
    int dispatched = 0;
    // One entry per Shutdown call, holding the flag it was given; the tests expect exactly one
    // entry per run.
    std::vector<bool> shutdowns;

    // Returns false once the deque is empty, which the loop reads as no message waiting for this
    // pass.
    bool PeekMessage(MSG* message) override {
        if (messages.empty()) return false;
        *message = messages.front();
        messages.pop_front();
        return true;
    }
    // Counts messages without doing anything with them, so a queued WM_NULL only checks that the
    // loop drains ordinary messages.
    void Dispatch(MSG&) override { ++dispatched; }
    bool PluginStopping() override { return pluginStopping; }
    bool HostSignalled() override { return hostSignalled; }
    void Tick() override { ++ticks; }
    // Inverted from interactionLive, so the default false means the loop is always between
    // interactions unless a test sets it.
    bool BetweenInteractions() override { return !interactionLive; }
    void TakeSkewlineResults() override { ++skewlineTakes; }
    void PresentErrors() override { ++presentations; }
    // Returns true to report that the host ended during this wait; otherwise it queues a WM_QUIT
    // with wParam 7 if nothing is queued, so the next pass quits.
    bool Wait() override {
        ++waits;
        if (waits == ticksBeforeHostEnds) return true;
        // Nothing more to do: the next pass quits.
        if (messages.empty()) messages.push_back(MSG{nullptr, WM_QUIT, 7, 0, 0, {}});
        return false;
    }
    void EndPass() override {}
    // Always returns 0, so a nonzero exit code in a row can only come from the WM_QUIT wParam.
    int Shutdown(bool flag) override {
        shutdowns.push_back(flag);
        return 0;
    }
};

// Each row scripts one way out of RunMainLoop and checks three things: the returned exit code, the
// single flag passed to Shutdown, and how many ticks ran before the exit.
TEST(ProgramLoop, EndsThroughTheShutdownRoutineWithTheRightFlagAndExitCode) {
    struct Row {
        const char* name;
        std::vector<UINT> queued;  // messages before the first pass; WM_QUIT carries wParam 7
        bool pluginStopping;
        bool hostSignalled;
        int hostEndsAtWait;
        int exitCode;
        bool shutdownFlag;
        int ticks;
    };
    // Traced rows: with nothing queued, the idle row ticks once, then Wait queues WM_QUIT and the
    // next pass returns 7 with flag false. With hostEndsAtWait 1, the first Wait returns true
    // after one tick, giving exit 0 and flag true. A plug-in stop with no messages exits before
    // any tick.
    const Row rows[] = {
        {"WM_QUIT while host and plug-in run: ordinary", {WM_NULL, WM_QUIT}, false, false, -1, 7, false, 0},
        {"WM_QUIT after the host ended", {WM_QUIT}, false, true, -1, 7, true, 0},
        {"WM_QUIT while the plug-in stops", {WM_QUIT}, true, false, -1, 7, true, 0},
        {"plug-in stop seen before the tick", {}, true, false, -1, 0, true, 0},
        {"host ends during the wait", {}, false, false, 1, 0, true, 1},
        {"idle pass, then WM_QUIT", {}, false, false, -1, 7, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLoop loop;
        // Only WM_QUIT gets wParam 7; every other scripted message carries 0.
        for (UINT message : row.queued) loop.messages.push_back(MSG{nullptr, message, message == WM_QUIT ? 7u : 0u, 0, 0, {}});
        loop.pluginStopping = row.pluginStopping;
        loop.hostSignalled = row.hostSignalled;
        loop.ticksBeforeHostEnds = row.hostEndsAtWait;
        EXPECT_EQ(RunMainLoop(loop), row.exitCode);
        // A vector of one element: Shutdown must run exactly once, whichever exit was taken.
        EXPECT_EQ(loop.shutdowns, std::vector<bool>{row.shutdownFlag});
        EXPECT_EQ(loop.ticks, row.ticks);
    }
}

// With an interaction live, error presentation and skewline result collection are expected not to
// run during the single scripted pass. Between interactions, each runs exactly once before the
// WM_QUIT that Wait queues.
TEST(ProgramLoop, ErrorsAndSkewlineResultsWaitWhileAnInteractionIsLive) {
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "interaction live" : "between interactions");
        ScriptedLoop loop;
        loop.interactionLive = live;
        RunMainLoop(loop);
        EXPECT_EQ(loop.presentations, live ? 0 : 1);
        EXPECT_EQ(loop.skewlineTakes, live ? 0 : 1);
    }
}

// --- Shutdown ------------------------------------------------------------------------------------

class RecordingShutdown : public ShutdownSteps {
public:
    // Names of the steps and clears in call order, compared as a whole against the expected
    // sequence.
    std::vector<std::string> calls;
    // The flag of each Run call, so the test can check that every step gets the value given to
    // RunShutdown.
    std::vector<bool> flags;
    void Run(ShutdownStep step, bool flag) override {
        calls.push_back(Name(step));
        flags.push_back(flag);
    }
    // Clears are recorded as "clear" plus the enum's integer value; Cleared below builds the same
    // text, so the expected list and the record compare equal.
    void Clear(ClearedCallback callback) override { calls.push_back("clear " + std::to_string(static_cast<int>(callback))); }

    // Maps each step to the text used in the expected list; a value outside the switch falls
    // through to "?", which no expected entry contains.
    static std::string Name(ShutdownStep step) {
        switch (step) {
            case ShutdownStep::LogBegin: return "log";
            case ShutdownStep::CloseSliders: return "close sliders";
            case ShutdownStep::HideToolbar: return "hide toolbar";
            case ShutdownStep::HidePicker: return "hide picker";
            case ShutdownStep::CancelGesture: return "cancel gesture";
            case ShutdownStep::StopSkewline: return "join skewline";
            case ShutdownStep::StopUpdateChecker: return "join update check";
            case ShutdownStep::StopProtocolServer: return "join protocol";
            case ShutdownStep::RouteCompletions: return "route completions";
            case ShutdownStep::UninstallHooks: return "uninstall hooks";
            case ShutdownStep::RetireWorkspace: return "retire workspace";
            case ShutdownStep::FinishErrors: return "finish errors";
        }
        return "?";
    }
};

std::string Cleared(ClearedCallback callback) { return "clear " + std::to_string(static_cast<int>(callback)); }

// The expected order has four parts. Logging and hiding of views come first. Then the first
// clearing group runs. Then the gesture cancel, the three worker joins, completion routing, hook
// removal and workspace retirement. Last comes the second clearing group and the error finish.
TEST(ProgramShutdown, ClearsCallbacksInTwoGroupsAndJoinsTheWorkersInOrder) {
    using C = ClearedCallback;
    std::vector<std::string> expected{"log", "close sliders", "hide toolbar", "hide picker"};
    // First group: input and presentation callbacks, before anything stops.
    for (C c : {C::InputColorPickerHitTest, C::InputToolbarHitTest, C::InputWheelTargetQuery,
                C::InputPaletteWindowAtPoint, C::InputPaletteWindowQuery, C::BrushPalettePointerClaims,
                C::BrushModePalettePointerClaims, C::InputCountdownWindowQuery, C::ToolbarHookPressQuery,
                C::ToolbarPointerRelease, C::ToolbarDiagnostics, C::InputCountdownQueries,
                C::PickerPresentationChange, C::SlidersPresentationChange, C::BrushHudPresentationChange,
                C::BrushPalettePresentationChange, C::CommandPalettePresentationChange, C::ToolbarPresentationChange,
                C::BrushModePalettePresentationChange, C::ToolbarCancelActivations, C::ToolbarCommandPaletteCopy,
                C::InputCommandPaletteHitTest, C::InputSearchBoxQueries, C::CommandPalettePointerClaims,
                C::CommandPaletteForegroundRefresh, C::CommandPaletteEngaged}) {
        expected.push_back(Cleared(c));
    }
    for (const char* step : {"cancel gesture", "join skewline", "join update check", "join protocol",
                             "route completions", "uninstall hooks", "retire workspace"}) {
        expected.push_back(step);
    }
    // Second group: error reporters and the toolbar's settings commit, once the workers are gone.
    for (C c : {C::BrushPaletteErrors, C::CommandPaletteErrors, C::ToolbarErrors, C::ToolbarSettingsCommit,
                C::GestureErrors, C::PickerErrors, C::SlidersErrors, C::BrushModePaletteErrors, C::InputErrors}) {
        expected.push_back(Cleared(c));
    }
    expected.push_back("finish errors");

    // The sequence is checked for both flag values: the flag must not change which steps run or
    // their order, only be passed through to each Run call.
    for (const bool flag : {false, true}) {
        RecordingShutdown steps;
        EXPECT_EQ(RunShutdown(steps, flag), 0);
        EXPECT_EQ(steps.calls, expected);
        for (bool seen : steps.flags) EXPECT_EQ(seen, flag);
    }
}

// --- Completion routing --------------------------------------------------------------------------

class ScriptedInbox : public CompletionInbox {
public:
    // The connection id the inbox reports; 0 makes IsConnected false, which the connection-change
    // test uses to model a disconnect.
    std::uint64_t connection = 1;
    std::deque<BriselOperationResult> results;
    std::deque<BriselToolNamesSnapshot> names;
    std::deque<BriselToolbarToolsSnapshot> tools;
    std::string recordingFailure;
    std::uint64_t ConnectionId() const override { return connection; }
    bool IsConnected() const override { return connection != 0; }
    bool TakeToolNamesSnapshot(BriselToolNamesSnapshot* out) override { return Take(names, out); }
    // The failure text is moved out and the member left empty, so a stored failure is taken only
    // once however many times routing runs.
    bool TakeRecordingFailure(std::string* out) override {
        if (recordingFailure.empty()) return false;
        *out = std::exchange(recordingFailure, {});
        return true;
    }
    // Always reports no recording snapshot, so none of the routing tests feed one in.
    bool TakeRecordingSnapshot(BriselRecordingSnapshot*) override { return false; }
    bool TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot* out) override { return Take(tools, out); }
    bool TakeOperationResult(BriselOperationResult* out) override { return Take(results, out); }

private:
    // Pops the front of a queue into out, or returns false when the queue is empty, so each queued
    // snapshot or result is delivered exactly once.
    template <class T>
    static bool Take(std::deque<T>& queue, T* out) {
        if (queue.empty()) return false;
        *out = queue.front();
        queue.pop_front();
        return true;
    }
};

// Wires fakes, real read-request and colour-session objects, and recording lambdas into
// CompletionRoutes, so each test can inspect calls, logs and reports after one or more Route
// calls.
struct RoutingFixture {
    CallList calls;
    test::FakeSettingsWindow window{calls};
    test::FakeCommandPalette palette{calls};
    test::FakeToolbar toolbar{calls};
    BriselCommandQueue queue{64};
    // The brush and colour request sets share one queue and differ only in the flag passed.
    BriselStateReadRequests brushReads{&queue, true};
    BriselStateReadRequests colorReads{&queue, false};
    test::FakeCommandSink colorSink;
    BriselColorEditSession colorSession{&colorSink, nullptr};
    ScriptedInbox inbox;
    std::vector<std::string> reports;
    std::vector<std::string> logs;
    int skewlineRefreshes = 0;
    // All three marks start nonzero, so a test can see a route set them back to 0.
    ColorReadMarks marks{5, 5, 5};
    // Matches the inbox's default connection 1, so routing sees no connection change unless a test
    // sets it otherwise.
    std::uint64_t routed = 1;
    bool gestureTakes = false;

    // Builds a fresh CompletionRoutes on each call. The lambdas capture this fixture, so reports,
    // logs and refresh counts add up across repeated Route calls.
    CompletionRoutes Routes() {
        return CompletionRoutes{
            .inbox = inbox,
            .settingsWindow = window,
            .commandPalette = palette,
            .toolbar = toolbar,
            .brushReads = brushReads,
            .colorReads = colorReads,
            .colorSession = colorSession,
            .gesture = [this](const BriselOperationResult&) { return gestureTakes; },
            .report = [this](std::string_view text) { reports.emplace_back(text); },
            .log = [this](std::string_view event, std::string_view detail) {
                logs.push_back(std::string(event) + " " + std::string(detail));
            },
            .requestSkewlineRefresh = [this] { ++skewlineRefreshes; },
            .colorMarks = marks,
            .routedConnection = routed,
        };
    }
    // Each call runs one routing pass over whatever the inbox holds at that moment.
    void Route() {
        CompletionRoutes routes = Routes();
        RouteCompletions(routes);
    }
};

// seq 9 and connection 1 are fixed, so every expected log line contains "seq=9 connection=1", and
// the result matches the inbox's default connection.
BriselOperationResult Failed(int kind, std::string message, std::string user_message = {}) {
    BriselOperationResult result;
    result.seq = 9;
    result.kind = kind;
    result.status = kBriselOperationFailed;
    result.connectionId = 1;
    result.message = std::move(message);
    result.userMessage = std::move(user_message);
    return result;
}

// The same failure with connectionClosed set, used for requests cut off by a closed connection.
BriselOperationResult ClosedConnection(int kind, std::string message) {
    BriselOperationResult result = Failed(kind, std::move(message));
    result.connectionClosed = true;
    return result;
}

// A quick-action failure whose kindText and actionText appear in the log line as kind= and action=
// and decide the shown name.
BriselOperationResult QuickAction(std::string kind, std::string action, std::string message) {
    BriselOperationResult result = Failed(kBriselRequestQuickAction, std::move(message));
    result.kindText = std::move(kind);
    result.actionText = std::move(action);
    return result;
}

// Rows cover how an unhandled failure is treated. Photoshop operations are logged as
// operation.failed and shown. A user message turns the event into operation.rejected and shows
// only that message. Non-Photoshop operations are logged as state.sync.failed and not shown. The
// settings window's own failures are dropped unless the connection closed.
TEST(ProgramCompletionRouting, UnhandledFailuresAreLoggedAndPhotoshopOnesShown) {
    ASSERT_TRUE(BriselIsPhotoshopOperation(kBriselRequestQuickAction));
    ASSERT_FALSE(BriselIsPhotoshopOperation(kBriselRequestBrushPresetSlotResult));
    ASSERT_NE(BriselFindCommand("photoshop.layer.newPixel"), nullptr);
    struct Row {
        const char* name;
        BriselOperationResult result;
        bool windowTakesFailures;
        std::vector<std::string> logs;
        std::vector<std::string> reports;
    };
    // The expected report uses the catalogue's display name converted from wide text, so the row
    // stays right if that name changes.
    const std::string layer_name = BriselWideToUtf8Replacing(BriselFindCommand("photoshop.layer.newPixel")->name);
    const Row rows[] = {
        {"catalogue command: its display name", QuickAction("command", "photoshop.layer.newPixel", "no document"), false,
         {"operation.failed quick.action.execute seq=9 connection=1 kind=command action=photoshop.layer.newPixel: no document"},
         {layer_name + ": no document"}},
        {"action the catalogue lacks: the action text", QuickAction("command", "photoshop.layer.reverse", "refused"),
         false,
         {"operation.failed quick.action.execute seq=9 connection=1 kind=command action=photoshop.layer.reverse: refused"},
         {"photoshop.layer.reverse: refused"}},
        {"tool action: the action text", QuickAction("tool", "lassoTool", "busy"), false,
         {"operation.failed quick.action.execute seq=9 connection=1 kind=tool action=lassoTool: busy"},
         {"lassoTool: busy"}},
        {"user message: rejected, only the user message shown",
         Failed(kBriselRequestBrushSizeCommit, "code 8", "Photoshop is busy."), false,
         {"operation.rejected brush.size.commit seq=9 connection=1: code 8"},
         {"Photoshop is busy."}},
        {"not a Photoshop operation: logged only", Failed(kBriselRequestBrushPresetSlotResult, "gone"), false,
         {"state.sync.failed brush.preset.slot.result seq=9 connection=1: gone"},
         {}},
        {"the settings window's own request: neither logged nor shown",
         Failed(kBriselRequestRecordingAction, "no recorder"), true, {}, {}},
        // The connection change ends the window's wait before or after this failure: shown either way.
        {"the window's request cut off by the closed connection, the window still waiting",
         ClosedConnection(kBriselRequestRecordingAction, "The connection closed before the operation was sent."), true,
         {"operation.failed recording.action seq=9 connection=1: The connection closed before the operation was sent."},
         {"recording.action: The connection closed before the operation was sent."}},
        {"the window's request cut off by the closed connection, the wait already ended",
         ClosedConnection(kBriselRequestRecordingAction, "The connection closed before the operation was sent."), false,
         {"operation.failed recording.action seq=9 connection=1: The connection closed before the operation was sent."},
         {"recording.action: The connection closed before the operation was sent."}},
    };
    // Each row gets a fresh fixture, so logs and reports from earlier rows cannot leak into later
    // ones.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RoutingFixture f;
        f.window.takesFailures = row.windowTakesFailures;
        f.inbox.results.push_back(row.result);
        f.Route();
        EXPECT_EQ(f.logs, row.logs);
        EXPECT_EQ(f.reports, row.reports);
    }
}

// Whichever owner takes the reply, all three handlers are expected to be called. Only when none
// takes it does the failure go on to the unhandled path and produce one log line.
TEST(ProgramCompletionRouting, ToolbarToolsRepliesGoToAllThreeOwners) {
    for (const int taker : {0, 1, 2, 3}) {  // none, window, palette, toolbar
        SCOPED_TRACE(taker);
        RoutingFixture f;
        f.window.takesToolbarTools = taker == 1;
        f.palette.takesToolbarTools = taker == 2;
        f.toolbar.takesToolbarTools = taker == 3;
        // A failed reply is used because a taken failure is silent while an untaken one is logged,
        // which makes the difference countable.
        BriselOperationResult result = Failed(kBriselRequestToolbarTools, "closed");
        f.inbox.results.push_back(result);
        f.Route();
        EXPECT_TRUE(f.calls.Has("window.HandleToolbarToolsResult"));
        EXPECT_TRUE(f.calls.Has("palette.HandleToolbarToolsResult"));
        EXPECT_TRUE(f.calls.Has("toolbar.HandleToolbarToolsResult"));
        // Nobody took it: it goes on to the later rules and ends as an unhandled failure.
        EXPECT_EQ(f.logs.size(), taker == 0 ? 1u : 0u);
    }
}

// A failed colour reset is expected to set the picker, slider and toolbar read marks from 5 to 0,
// and to reach the toolbar's brush-parameter handler.
TEST(ProgramCompletionRouting, AFailedColorResetMakesEveryColorViewReadAgain) {
    RoutingFixture f;
    f.colorSession.SetConnection(1);
    // Connection 1 matches the result built by Failed, and the reset puts a command into colorSink
    // whose seq the failure then carries.
    ASSERT_TRUE(f.colorSession.ResetDefaultColors());
    BriselOperationResult result = Failed(kBriselRequestColorReset, "refused");
    // Reuses the seq of the session's last accepted command, so the router can match this failure
    // to the reset the session sent.
    result.seq = f.colorSink.accepted.back().seq;
    f.inbox.results.push_back(result);
    f.Route();
    EXPECT_EQ(f.marks.picker, 0u);
    EXPECT_EQ(f.marks.slider, 0u);
    EXPECT_EQ(f.marks.toolbar, 0u);
    EXPECT_TRUE(f.calls.Has("toolbar.HandleBrushParameterResult"));
}

// Going from routed connection 0 to 4 should refresh skewline once and clear the toolbar's
// recording display. The recording failure is reported once even though routing runs twice.
TEST(ProgramCompletionRouting, ConnectionChangesResetTheRecordingDisplayAndRefreshSkewlineOnce) {
    RoutingFixture f;
    f.routed = 0;
    f.inbox.connection = 4;
    f.inbox.recordingFailure = "The recording could not start.";
    f.Route();
    // A second pass on the same connection must not refresh again, so the connection routed the
    // first time is kept in routed between calls.
    f.Route();
    EXPECT_EQ(f.skewlineRefreshes, 1);
    EXPECT_EQ(f.reports, std::vector<std::string>{"The recording could not start."});
    EXPECT_TRUE(f.calls.Has("toolbar.ApplyRecordingSnapshot empty"));

    // Disconnected: the toolbar's recording display is empty again; no refresh for connection 0.
    f.calls.calls.clear();
    // Connection 0 again clears the recording display, but the refresh count stays at 1.
    f.inbox.connection = 0;
    f.Route();
    EXPECT_EQ(f.skewlineRefreshes, 1);
    EXPECT_TRUE(f.calls.Has("toolbar.ApplyRecordingSnapshot empty"));
}

// Tool names go to the palette and toolbar; toolbar tools go to the palette, toolbar and window,
// in that order.
TEST(ProgramCompletionRouting, ToolReplyOrderIsPaletteToolbarWindow) {
    RoutingFixture f;
    f.inbox.names.push_back(BriselToolNamesSnapshot{});
    f.inbox.tools.push_back(BriselToolbarToolsSnapshot{});
    f.Route();
    std::vector<std::string> replies;
    for (const std::string& call : f.calls.calls) {
        // Recording snapshot calls are filtered out, so only tool-related replies remain in the
        // order check.
        if (call.find("Snapshot") != std::string::npos && call.find("Recording") == std::string::npos) {
            replies.push_back(call);
        }
    }
    EXPECT_EQ(replies, (std::vector<std::string>{"palette.ApplyToolNamesSnapshot", "toolbar.ApplyToolNamesSnapshot",
                                                 "palette.ApplyToolbarToolsSnapshot", "toolbar.ApplyToolbarToolsSnapshot",
                                                 "window.ApplyToolbarToolsSnapshot"}));
}

// --- State-read status ---------------------------------------------------------------------------

TEST(ProgramReadStatus, EachViewShowsItsOwnChannel) {
    // Each row makes one read pending on one channel of one request set. The expected output is
    // six status calls in fixed view order, with exactly the matching view marked pending.
    struct Row {
        const char* name;
        bool color;
        int channel;
        std::string pendingView;  // the one view that shows a pending read
    };
    const Row rows[] = {
        {"toolbar brush controls", false, 1, "toolbar.brush"},
        {"toolbar swatches", true, 1, "toolbar.color"},
        {"brush-mode palette", false, 8, "mode.brush"},
        {"brush parameter display", false, 2, "hud.brush"},
        {"colour picker", true, 2, "picker.color"},
        {"colour sliders", true, 4, "sliders.color"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallList calls;
        test::FakeToolbar toolbar(calls);
        test::FakeModePalette mode(calls);
        test::FakePicker picker(calls);
        test::FakeSliders sliders(calls);
        BriselCommandQueue queue(64);
        BriselStateReadRequests brush(&queue, true);
        BriselStateReadRequests color(&queue, false);
        // Channel 1 appears in both the brush and the colour rows and maps to different toolbar
        // views, so a view is picked by the request set together with the channel.
        BriselStateReadRequests& reads = row.color ? color : brush;
        reads.SetDemand(1, row.channel, 0);
        // Demand must be set before Invalidate; the assert makes sure a read really became pending
        // before the status is shown.
        ASSERT_TRUE(reads.Invalidate(row.channel, 0));
        // The brush HUD is reached only through a callback, which records in the same "view
        // pending/idle" format the fakes use.
        ReadStatusViews views{toolbar, mode,
                              [&calls](bool pending, std::string_view text) {
                                  calls.Add("hud.brush " + test::Status(pending, text));
                              },
                              picker, sliders};
        ShowStateReadStatus(brush, color, views);
        // Builds six lines such as "hud.brush pending" or "picker.color idle"; the row's
        // pendingView is the only one marked pending.
        std::vector<std::string> expected;
        for (const char* view : {"toolbar.brush", "toolbar.color", "mode.brush", "hud.brush", "picker.color", "sliders.color"}) {
            expected.push_back(std::string(view) + (row.pendingView == view ? " pending" : " idle"));
        }
        EXPECT_EQ(calls.calls, expected);
    }
}

// --- Settings application ------------------------------------------------------------------------

TEST(ProgramSettingsDiff, TellsOnlyWhatChanged) {
    using Mutate = void (*)(BriselProductSettings&);
    // Each row applies one change to a default record and compares the flags DiffSettings reports
    // against the expected SettingsChanges for the given mode.
    struct Row {
        const char* name;
        Mutate mutate;
        SettingsApplication mode;
        SettingsChanges expected;
    };
    // Flags left unset stay false, so each expected value names only the flags that row should
    // raise.
    SettingsChanges none;
    SettingsChanges highlight;
    highlight.highlight = true;
    SettingsChanges hud_scale;
    // A HUD scale change is expected to raise three flags together: reset interactions, the HUD
    // scale and the panel scale.
    hud_scale.resetInteractions = hud_scale.hudScale = hud_scale.panelScale = true;
    SettingsChanges restored;
    restored.resetInteractions = restored.resetPalettes = true;
    SettingsChanges size;
    size.sizeHud = true;
    SettingsChanges shortcuts;
    shortcuts.shortcuts = true;
    SettingsChanges channels;
    channels.sliderChannels = true;
    SettingsChanges picker;
    picker.pickerLayout = true;
    SettingsChanges command;
    command.commandPalette = true;
    // The panel-scale row expects no change: setting the panel scale to 100 while the HUD scale is
    // 100 gives the same effective value as leaving it absent. The restored row expects a reset
    // with no field changed, and a commit from a HUD reports nothing.
    const Row rows[] = {
        {"nothing changed", [](BriselProductSettings&) {}, kSettingsFromWindow, none},
        {"highlight colour only", [](BriselProductSettings& s) { s.quickPanels.highlightColorRgb = 0x123456; },
         kSettingsFromWindow, highlight},
        {"panel scale absent -> 100 while the HUD scale is 100",
         [](BriselProductSettings& s) { s.quickPanels.scalePercent = 100; }, kSettingsFromWindow, none},
        {"HUD scale with the panel scale absent", [](BriselProductSettings& s) { s.hudScalePercent = 150; },
         kSettingsFromWindow, hud_scale},
        {"restored defaults with equal scales", [](BriselProductSettings&) {}, kSettingsRestored, restored},
        {"a HUD's own commit tells no HUD", [](BriselProductSettings& s) { s.hudScalePercent = 150; }, kSettingsFromHud,
         none},
        {"a NaN gain always counts as a change",
         [](BriselProductSettings& s) { s.sizeHud.gestureGain = std::numeric_limits<double>::quiet_NaN(); },
         kSettingsFromWindow, size},
        {"one modifier of one binding", [](BriselProductSettings& s) { s.hueIncrease.shift = true; },
         kSettingsFromWindow, shortcuts},
        {"the activation mode", [](BriselProductSettings& s) { s.popupActivationMode = 1; }, kSettingsFromWindow,
         shortcuts},
        {"slider channels", [](BriselProductSettings& s) { s.channels.push_back("gray"); }, kSettingsFromWindow,
         channels},
        {"picker profile list", [](BriselProductSettings& s) { s.popupColor.hueStepDegrees = 5; }, kSettingsFromWindow,
         picker},
        {"a command palette slot action",
         [](BriselProductSettings& s) { s.commandPalette.groups[2].slots[19].action = "photoshop.layer.newPixel"; },
         kSettingsFromWindow, command},
    };
    // Each row starts from a default-constructed applied record and copies it, so only the row's
    // mutation separates the two.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BriselProductSettings applied;
        BriselProductSettings next = applied;
        row.mutate(next);
        // A NaN in the applied record as well: still a change.
        if (std::isnan(next.sizeHud.gestureGain)) applied.sizeHud.gestureGain = next.sizeHud.gestureGain;
        EXPECT_EQ(DiffSettings(applied, next, row.mode), row.expected);
    }
}

// Collects every settings target's calls in one CallList, so a test can check their order across
// targets.
struct ApplicationFixture {
    CallList calls;
    test::FakePicker picker{calls};
    test::FakeSliders sliders{calls};
    test::FakeToolbar toolbar{calls};
    test::FakeBrushPalette brush{calls};
    test::FakeCommandPalette command{calls};
    test::FakeModePalette mode{calls};
    test::FakeSettingsWindow window{calls};
    // Counter the application increments per presentation change; the HUD-scale test expects
    // exactly one.
    std::uint64_t presentationChanges = 0;
    std::vector<std::string> reports;
    std::vector<HRESULT> quits;
    // The record ApplySettings compares against and replaces; the failure tests check that it
    // keeps its old value.
    BriselProductSettings applied;

    // Built per Apply call; the lambdas write into this fixture, so calls, reports and quits
    // collect across the whole test.
    SettingsTargets Targets() {
        return SettingsTargets{
            .presentationChanges = presentationChanges,
            .resetInteractions = [this] { calls.Add("input.ResetInteractions"); },
            .applyShortcuts = [this](const BriselProductSettings&) { calls.Add("input.shortcuts"); },
            .picker = picker,
            .sliders = sliders,
            .brushHudScale = [this](int percent) { calls.Add("hud.SetHudScalePercent " + std::to_string(percent)); },
            .brushHudSizeSettings = [this](const BriselSizeHudProductSettings&) { calls.Add("hud.SetSizeHudSettings"); },
            .toolbar = toolbar,
            .brushPalette = brush,
            .commandPalette = command,
            .modePalette = mode,
            .report = [this](std::string_view text) { reports.emplace_back(text); },
            .postQuit = [this](HRESULT hr) { quits.push_back(hr); },
            .settingsWindow = window,
        };
    }
    bool Apply(const BriselProductSettings& next, SettingsApplication how) {
        SettingsTargets targets = Targets();
        return ApplySettings(targets, applied, next, how);
    }
};

// One input reset comes first. Then the picker, sliders, brush HUD and toolbar get the HUD scale,
// and the brush, command and mode palettes get the same value as panel scale. The settings window
// snapshot comes last.
TEST(ProgramSettingsApplication, HudScaleRescalesFourHudsAndThreePalettesAfterOneReset) {
    ApplicationFixture f;
    BriselProductSettings next = f.applied;
    next.hudScalePercent = 125;
    ASSERT_TRUE(f.Apply(next, kSettingsFromWindow));
    EXPECT_EQ(f.calls.calls,
              (std::vector<std::string>{"input.ResetInteractions", "picker.SetHudScalePercent 125",
                                        "sliders.SetHudScalePercent 125", "hud.SetHudScalePercent 125",
                                        "toolbar.SetHudScalePercent 125", "brush.SetPanelScalePercent 125",
                                        "command.SetPanelScalePercent 125", "mode.SetPanelScalePercent 125",
                                        "window.ApplySettingsSnapshot"}));
    EXPECT_EQ(f.presentationChanges, 1u);
    EXPECT_EQ(f.applied.hudScalePercent, 125);
}

// The applied group count differs from the default, so there is a real change to push; restored
// mode is still expected to reset both palettes, with no brush SetProductSettings call.
TEST(ProgramSettingsApplication, RestoredDefaultsResetThePalettesInsteadOfUpdatingThem) {
    ApplicationFixture f;
    f.applied.brushPalette.groupCount = 3;
    ASSERT_TRUE(f.Apply(BriselProductSettings{}, kSettingsRestored));
    EXPECT_TRUE(f.calls.Has("input.ResetInteractions"));
    EXPECT_TRUE(f.calls.Has("brush.ResetProductSettings"));
    EXPECT_TRUE(f.calls.Has("command.ResetProductSettings"));
    EXPECT_FALSE(f.calls.Has("brush.SetProductSettings"));
}

// The four channel keys are expected to reach the sliders in their given order, as the numbers the
// fake records.
TEST(ProgramSettingsApplication, SliderChannelsReachTheSlidersByTheirKeys) {
    ApplicationFixture f;
    BriselProductSettings next = f.applied;
    next.channels = {"gray", "oklchL", "rgbB", "hsvS"};
    ASSERT_TRUE(f.Apply(next, kSettingsFromWindow));
    EXPECT_TRUE(f.calls.Has("sliders.SetChannels 9 0 8 4"));
}

// Both rows also change the highlight colour, which is pushed before the failing step. A failure
// should report once and post one quit. It must not send the window a snapshot and must leave the
// applied record at its default.
TEST(ProgramSettingsApplication, AFailurePushesWhatCameBeforeThenQuitsAndKeepsTheAppliedRecord) {
    struct Row {
        const char* name;
        bool badChannels;
        HRESULT layout;
        std::string report;
        HRESULT quit;
    };
    const Row rows[] = {
        {"repeated slider channel", true, S_OK, "Invalid color slider channels in settings.ini.", E_INVALIDARG},
        {"picker layout refused", false, E_INVALIDARG,
         "Could not apply committed color picker settings (HRESULT 2147942487).", E_INVALIDARG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ApplicationFixture f;
        // The fake picker returns this HRESULT from its layout call, so the second row fails only
        // at the layout step.
        f.picker.layoutResult = row.layout;
        BriselProductSettings next = f.applied;
        next.quickPanels.highlightColorRgb = 0x010203;
        if (row.badChannels) {
            next.channels = {"oklchL", "oklchL"};
        } else {
            next.popupLayout.vertical = true;
        }
        // Apply returns false on either failure.
        EXPECT_FALSE(f.Apply(next, kSettingsFromWindow));
        EXPECT_EQ(f.reports, std::vector<std::string>{row.report});
        EXPECT_EQ(f.quits, std::vector<HRESULT>{row.quit});
        EXPECT_TRUE(f.calls.Has("brush.SetHighlightColor"));  // pushed before the failure
        EXPECT_EQ(f.window.snapshots, 0);
        EXPECT_EQ(f.applied, BriselProductSettings{});
    }
}

// A commit from a HUD changes the palette group name and the HUD scale, yet only the window
// snapshot is expected to go out; the applied record still becomes next.
TEST(ProgramSettingsApplication, AHudCommitOnlyReplacesTheRecordAndTheSnapshot) {
    ApplicationFixture f;
    BriselProductSettings next = f.applied;
    next.commandPalette.groups[0].name = "Edit";
    next.hudScalePercent = 150;
    ASSERT_TRUE(f.Apply(next, kSettingsFromHud));
    EXPECT_EQ(f.calls.calls, std::vector<std::string>{"window.ApplySettingsSnapshot"});
    EXPECT_EQ(f.applied, next);
}

TEST(ProgramSettingsApplication, ShortcutsReachTheControllerInTheirOrderAndMissingHudsStayUnassigned) {
    // A plain struct with no base class, so ApplyShortcutBindings must accept any type that has
    // these setters. Each binding is recorded by its virtual key alone, so modifiers do not show
    // in the list.
    struct RecordingInput {
        std::vector<std::string> calls;
        void Add(const char* name, const BriselShortcutBinding& b) { calls.push_back(std::string(name) + " " + std::to_string(b.virtualKey)); }
        // The second argument is ignored; only the binding's key is recorded.
        void SetColorPickerShortcut(const BriselShortcutBinding& b, std::int32_t) { Add("picker", b); }
        void SetSizeHudShortcut(const BriselShortcutBinding& b) { Add("size", b); }
        void SetBrushOpacityAndAngleShortcuts(const BriselShortcutBinding& o, const BriselShortcutBinding& a) {
            Add("opacity", o);
            Add("angle", a);
        }
        void SetBrushPaletteShortcut(const BriselShortcutBinding& b) { Add("brush", b); }
        void SetCommandPaletteShortcut(const BriselShortcutBinding& b) { Add("command", b); }
        void SetBrushModePaletteShortcut(const BriselShortcutBinding& b) { Add("mode", b); }
        void SetColorSliderShortcut(const BriselShortcutBinding& b) { Add("sliders", b); }
        void SetEraserAndSmudgePaletteShortcuts(const BriselShortcutBinding& e, const BriselShortcutBinding& s) {
            Add("eraser", e);
            Add("smudge", s);
        }
        void SetLightnessStepShortcuts(const BriselShortcutBinding& d, const BriselShortcutBinding& i) {
            Add("lighter-", d);
            Add("lighter+", i);
        }
        void SetHueStepShortcuts(const BriselShortcutBinding& d, const BriselShortcutBinding& i) {
            Add("hue-", d);
            Add("hue+", i);
        }
    };
    BriselProductSettings settings;
    // Keys set as character literals show up as their character codes, so the slider key appears
    // as 86 and opacity as 68; the other keys keep the defaults.
    settings.colorSliderActivation.virtualKey = 'V';
    settings.brushOpacityActivation.virtualKey = 'D';
    RecordingInput all;
    // A default ShortcutHuds is expected to bind every panel key. Angle and both hue steps come
    // out as 0 with these settings.
    ApplyShortcutBindings(all, settings, ShortcutHuds{});
    EXPECT_EQ(all.calls, (std::vector<std::string>{"picker 81", "size 83", "opacity 68", "angle 0", "brush 87",
                                                   "command 90", "mode 70", "sliders 86", "eraser 69", "smudge 82",
                                                   "lighter- 69", "lighter+ 87", "hue- 0", "hue+ 0"}));
    // Only the gesture exists: no host key (Q, W, E, R, F, Z, V) is taken for a panel that is not there.
    RecordingInput gesture_only;
    // With all five HUD flags false, only size, opacity and angle keep their keys; every other
    // binding is passed as key 0.
    ApplyShortcutBindings(gesture_only, settings, ShortcutHuds{false, false, false, false, false});
    EXPECT_EQ(gesture_only.calls, (std::vector<std::string>{"picker 0", "size 83", "opacity 68", "angle 0", "brush 0",
                                                            "command 0", "mode 0", "sliders 0", "eraser 0", "smudge 0",
                                                            "lighter- 0", "lighter+ 0", "hue- 0", "hue+ 0"}));
}

// --- Product actions -----------------------------------------------------------------------------

TEST(ProgramProductActions, OnlySettingsOpenOfTheCurrentConnectionOpensTheWindow) {
    // page holds the expected result: a page name when the window should open, an empty string for
    // the default page, and nullopt when the action is dropped.
    struct Row {
        const char* name;
        const char* json;
        std::optional<std::string> page;
    };
    const Row rows[] = {
        {"with a page", R"({"action":"settings.open","connectionId":3,"payload":{"page":"recording"}})", "recording"},
        {"without a payload: the default page", R"({"action":"settings.open","connectionId":3})", ""},
        {"an older connection is dropped", R"({"action":"settings.open","connectionId":2})", std::nullopt},
        {"no connection id counts as 0", R"({"action":"settings.open"})", std::nullopt},
        {"another action", R"({"action":"recording.start","connectionId":3})", std::nullopt},
        {"a page that is not text", R"({"action":"settings.open","connectionId":3,"payload":{"page":4}})", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The current connection is 3, so a message with connection 2 or with no connection id
        // yields nullopt, as does any action other than settings.open.
        EXPECT_EQ(SettingsOpenPage(nlohmann::json::parse(row.json), 3), row.page);
    }
}

}  // namespace
}  // namespace brisel::program
