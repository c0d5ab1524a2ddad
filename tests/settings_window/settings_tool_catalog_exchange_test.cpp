/*
 * Tests BriselToolCatalogExchange, which carries one tool-catalog refresh through a
 * BriselToolCatalogPort. Start submits a toolbar-tools request for a connection. HandleResult
 * takes the queue's result; on success it starts a 5000 ms timer and waits for the snapshot.
 * HandleSnapshot hands the tools over and HandleTimer ends an overdue wait. ChangeConnection and
 * EndWait end the wait early by cancelling or abandoning the request. Each handler returns an
 * outcome telling the window whether to sync, take tools or clear the toolbar status. The
 * exchange's state is read through toolStatusText, Pending(), toolSnapshotDeadline and
 * lastAbandonedToolRequest.
 */
#include "native/settings_window/settings_tool_catalog_exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

// Nonzero on purpose: these tests use 0 to mean no connection.
constexpr std::uint64_t kConnection = 7;

// The queue, timer and clock, as plain values a test sets and reads.
class FakePort final : public BriselToolCatalogPort {
public:
    bool HasSink() const override { return sink; }
    int Submit(const BriselPluginRequest& request, std::uint64_t* requestId) override {
        submitted.push_back(request);
        if (refuse) return 1;
        *requestId = nextSeq++;
        return 0;
    }
    bool Cancel(std::uint64_t requestId) override {
        cancelled.push_back(requestId);
        return stillQueued;
    }
    bool StartTimer(std::uint64_t milliseconds) override {
        timerMs = milliseconds;
        timerRunning = timerWorks;
        // The start time is taken before the clock advances, so a test can tell when the timer was
        // set apart from when StartTimer returned.
        timerStartedAt = now;
        now += clockStepWhileStarting;
        return timerWorks;
    }
    void StopTimer() override { timerRunning = false; }
    std::uint64_t Now() override { return now; }

    bool sink = true;
    bool refuse = false;
    bool stillQueued = false;
    bool timerWorks = true;
    bool timerRunning = false;
    std::uint64_t timerMs = 0;
    std::uint64_t timerStartedAt = 0;
    // The tick count moves on while the timer is being set (a 16 ms tick step, a busy machine).
    std::uint64_t clockStepWhileStarting = 0;
    // Starting far above zero keeps every deadline nonzero; a toolSnapshotDeadline of 0 means no
    // wait is running.
    std::uint64_t now = 100000;
    std::uint64_t nextSeq = 41;
    std::vector<BriselPluginRequest> submitted;
    std::vector<std::uint64_t> cancelled;
};

// userMessage and message let a failure test which text the status prefers.
BriselOperationResult Result(std::uint64_t seq, std::int32_t status = kBriselOperationSucceeded,
                             std::string userMessage = {}, std::string message = {}) {
    BriselOperationResult result;
    result.seq = seq;
    result.kind = kBriselRequestToolbarTools;
    result.status = status;
    result.connectionId = kConnection;
    result.userMessage = std::move(userMessage);
    result.message = std::move(message);
    return result;
}

// One group of two tools plus one extra tool, enough to check that both lists and their order are
// passed through.
BriselToolbarToolsSnapshot Snapshot(std::uint64_t seq, std::uint64_t connection = kConnection) {
    BriselToolbarToolsSnapshot snapshot;
    snapshot.requestSeq = seq;
    snapshot.connectionId = connection;
    snapshot.groups.push_back({std::string("lassoTool"), {{"lassoTool", "套索工具"}, {"polySelTool", "多边形套索"}}});
    snapshot.extraTools.push_back({"rulerTool", "标尺"});
    return snapshot;
}

TEST(SettingsToolCatalogExchangeTest, ResultAndSnapshotInEitherOrder) {
    // Whichever of the result and the snapshot arrives first, the exchange must end in the same
    // state.
    for (const bool snapshotFirst : {false, true}) {
        FakePort port;
        BriselToolCatalogExchange exchange(port);
        EXPECT_TRUE(exchange.Start(kConnection).sync);
        ASSERT_EQ(port.submitted.size(), 1u);
        EXPECT_EQ(port.submitted[0].type, kBriselRequestToolbarTools);
        EXPECT_EQ(port.submitted[0].connectionId, kConnection);
        EXPECT_EQ(exchange.toolStatusText, "正在刷新 Photoshop 工具目录…");
        EXPECT_TRUE(exchange.Pending());
        // A second refresh while one is pending sends nothing.
        exchange.Start(kConnection);
        EXPECT_EQ(port.submitted.size(), 1u);

        BriselToolCatalogOutcome last;
        if (snapshotFirst) {
            // A snapshot ahead of its result is not handed over yet and starts no timer. The later
            // result then completes the request with takeTools.
            EXPECT_FALSE(exchange.HandleSnapshot(Snapshot(41), kConnection).takeTools);
            EXPECT_FALSE(port.timerRunning);
            last = exchange.HandleResult(Result(41), kConnection);
        } else {
            const BriselToolCatalogOutcome acknowledged = exchange.HandleResult(Result(41), kConnection);
            EXPECT_TRUE(acknowledged.mine);
            EXPECT_FALSE(acknowledged.takeTools);
            EXPECT_TRUE(port.timerRunning);
            EXPECT_EQ(port.timerMs, 5000u);
            // The deadline is the time of starting plus the 5000 ms wait.
            EXPECT_EQ(exchange.toolSnapshotDeadline, port.now + 5000);
            // 4999 ms later the deadline has not come, so the timer firing changes nothing.
            port.now += 4999;
            EXPECT_FALSE(exchange.HandleTimer().sync);
            last = exchange.HandleSnapshot(Snapshot(41), kConnection);
        }
        EXPECT_TRUE(last.takeTools) << snapshotFirst;
        EXPECT_TRUE(last.clearToolbarStatus);
        ASSERT_EQ(last.groups.size(), 1u);
        EXPECT_EQ(last.groups[0].representativeToolId, "lassoTool");
        ASSERT_EQ(last.groups[0].tools.size(), 2u);
        EXPECT_EQ(last.groups[0].tools[1].toolReference, "polySelTool");
        EXPECT_EQ(last.groups[0].tools[1].label, "多边形套索");
        ASSERT_EQ(last.extraTools.size(), 1u);
        EXPECT_EQ(last.extraTools[0].toolReference, "rulerTool");
        EXPECT_EQ(exchange.toolStatusText, "Photoshop 工具目录已刷新。");
        EXPECT_FALSE(exchange.Pending());
        EXPECT_FALSE(port.timerRunning);
        EXPECT_EQ(exchange.toolSnapshotDeadline, 0u);
        // A successful exchange never cancels anything.
        EXPECT_TRUE(port.cancelled.empty());
    }
}

TEST(SettingsToolCatalogExchangeTest, NoSnapshotWithinTheWaitAbandonsTheRequest) {
    FakePort port;
    BriselToolCatalogExchange exchange(port);
    exchange.Start(kConnection);
    exchange.HandleResult(Result(41), kConnection);
    // Exactly 5000 ms later counts as reaching the deadline.
    port.now += 5000;
    const BriselToolCatalogOutcome timedOut = exchange.HandleTimer();
    EXPECT_TRUE(timedOut.sync);
    EXPECT_TRUE(timedOut.clearToolbarStatus);
    EXPECT_EQ(exchange.toolStatusText, "Photoshop 未返回工具目录，请重试。");
    EXPECT_FALSE(exchange.Pending());
    EXPECT_FALSE(port.timerRunning);
    // It was acknowledged, so it is no longer in the queue: abandoned, not cancelled.
    EXPECT_TRUE(port.cancelled.empty());
    // The abandoned id 41 is remembered so that its late snapshot is refused, while snapshot 42,
    // which was never requested, is still taken.
    EXPECT_EQ(exchange.lastAbandonedToolRequest, 41u);
    // Its late snapshot is ignored, a later unrequested one is taken, a late result is not this exchange's.
    EXPECT_FALSE(exchange.HandleSnapshot(Snapshot(41), kConnection).takeTools);
    EXPECT_FALSE(exchange.HandleResult(Result(41), kConnection).mine);
    EXPECT_TRUE(exchange.HandleSnapshot(Snapshot(42), kConnection).takeTools);
}

TEST(SettingsToolCatalogExchangeTest, TheTimersFiringEndsTheWaitWhenTheClockMovedAsItStarted) {
    FakePort port;
    // The clock moves 16 ms inside StartTimer, so the firing at timerStartedAt + 5000 falls 16 ms
    // before a deadline counted from when StartTimer returned.
    port.clockStepWhileStarting = 16;
    BriselToolCatalogExchange exchange(port);
    exchange.Start(kConnection);
    exchange.HandleResult(Result(41), kConnection);
    // The timer fires once, 5000 ms after it was set: that firing must end the wait, not the next one.
    port.now = port.timerStartedAt + 5000;
    EXPECT_TRUE(exchange.HandleTimer().sync);
    EXPECT_EQ(exchange.toolStatusText, "Photoshop 未返回工具目录，请重试。");
    EXPECT_FALSE(exchange.Pending());
}

TEST(SettingsToolCatalogExchangeTest, FailuresEndTheRequestWithTheirText) {
    struct Case {
        const char* name;
        BriselOperationResult result;
        std::string text;
    };
    // The status prefers userMessage, then the technical message, then a plain failure text.
    const std::vector<Case> cases = {
        {"user message", Result(41, kBriselOperationFailed, "工具栏不可用", "tech"), "工具目录刷新失败：工具栏不可用"},
        {"technical message", Result(41, kBriselOperationFailed, "", "timeout"), "工具目录刷新失败：timeout"},
        {"no message", Result(41, kBriselOperationFailed), "工具目录刷新失败。"},
    };
    for (const Case& c : cases) {
        FakePort port;
        BriselToolCatalogExchange exchange(port);
        exchange.Start(kConnection);
        const BriselToolCatalogOutcome out = exchange.HandleResult(c.result, kConnection);
        EXPECT_TRUE(out.mine) << c.name;
        EXPECT_TRUE(out.sync) << c.name;
        EXPECT_EQ(exchange.toolStatusText, c.text) << c.name;
        EXPECT_FALSE(exchange.Pending()) << c.name;
        EXPECT_TRUE(port.cancelled.empty()) << c.name;
    }

    // If the timer cannot start after a successful result, the request ends at once with its own
    // text instead of waiting forever.
    FakePort noTimer;
    noTimer.timerWorks = false;
    BriselToolCatalogExchange exchange(noTimer);
    exchange.Start(kConnection);
    EXPECT_TRUE(exchange.HandleResult(Result(41), kConnection).mine);
    EXPECT_EQ(exchange.toolStatusText, "无法等待 Photoshop 工具目录，请重试。");
    EXPECT_FALSE(exchange.Pending());
}

TEST(SettingsToolCatalogExchangeTest, StartWithoutConnectionSinkOrRoomSendsNothingPending) {
    struct Case {
        const char* name;
        std::uint64_t connection;
        bool sink;
        bool refuse;
        std::string text;
    };
    // No connection, no sink or a refusing queue each end the refresh at once, with a sync and
    // nothing pending. Both submission failures share one text.
    const std::vector<Case> cases = {
        {"not connected", 0, true, false, "无法刷新工具目录：Photoshop 尚未连接。"},
        {"no sink", kConnection, false, false, "无法提交工具目录刷新，请稍后重试。"},
        {"queue refuses", kConnection, true, true, "无法提交工具目录刷新，请稍后重试。"},
    };
    for (const Case& c : cases) {
        FakePort port;
        port.sink = c.sink;
        port.refuse = c.refuse;
        BriselToolCatalogExchange exchange(port);
        EXPECT_TRUE(exchange.Start(c.connection).sync) << c.name;
        EXPECT_EQ(exchange.toolStatusText, c.text) << c.name;
        EXPECT_FALSE(exchange.Pending()) << c.name;
    }
}

// A result counts only when its kind, connection and sequence all match the pending request.
TEST(SettingsToolCatalogExchangeTest, AnswersOfOtherRequestsOrConnectionsAreNotTaken) {
    FakePort port;
    BriselToolCatalogExchange exchange(port);
    exchange.Start(kConnection);
    BriselOperationResult otherKind = Result(41);
    otherKind.kind = kBriselRequestToolbarTools + 1;
    BriselOperationResult otherConnection = Result(41);
    otherConnection.connectionId = kConnection + 1;
    EXPECT_FALSE(exchange.HandleResult(otherKind, kConnection).mine);
    EXPECT_FALSE(exchange.HandleResult(otherConnection, kConnection).mine);
    EXPECT_FALSE(exchange.HandleResult(Result(40), kConnection).mine);
    EXPECT_FALSE(exchange.HandleSnapshot(Snapshot(40), kConnection).takeTools);
    EXPECT_FALSE(exchange.HandleSnapshot(Snapshot(41, kConnection + 1), kConnection).takeTools);
    // A snapshot with sequence 0 is refused while a request is pending.
    EXPECT_FALSE(exchange.HandleSnapshot(Snapshot(0), kConnection).takeTools);
    EXPECT_TRUE(exchange.Pending());
    // Without a connection nothing is taken, requested or not.
    FakePort idlePort;
    BriselToolCatalogExchange idle(idlePort);
    // With no pending request, an unrequested snapshot is taken on a live connection but refused
    // with connection 0.
    EXPECT_FALSE(idle.HandleSnapshot(Snapshot(5, 0), 0).takeTools);
    EXPECT_TRUE(idle.HandleSnapshot(Snapshot(5), kConnection).takeTools);
}

TEST(SettingsToolCatalogExchangeTest, ConnectionChangeCancelsAQueuedRequestAndAbandonsASentOne) {
    struct Case {
        const char* name;
        bool acknowledged;  // the result arrived: the timer waits for the snapshot
        bool stillQueued;   // the queue still held the request when cancelled
        bool cancelCalled;
    };
    // Cancel is called only while the request is still unacknowledged. Once the result has come,
    // the queue no longer holds it and nothing is cancelled. The interruption text appears in
    // every case.
    const std::vector<Case> cases = {
        {"queued", false, true, true},
        {"sent, not yet answered", false, false, true},
        {"acknowledged, waiting", true, false, false},
    };
    for (const Case& c : cases) {
        FakePort port;
        port.stillQueued = c.stillQueued;
        BriselToolCatalogExchange exchange(port);
        exchange.Start(kConnection);
        if (c.acknowledged) exchange.HandleResult(Result(41), kConnection);
        EXPECT_TRUE(exchange.ChangeConnection()) << c.name;
        EXPECT_EQ(port.cancelled, c.cancelCalled ? std::vector<std::uint64_t>{41} : std::vector<std::uint64_t>{})
            << c.name;
        EXPECT_EQ(exchange.toolStatusText, "Photoshop 连接已中断，工具目录未刷新。请重新连接后重试。") << c.name;
        EXPECT_FALSE(exchange.Pending()) << c.name;
        EXPECT_FALSE(port.timerRunning) << c.name;
        // The new connection numbers its requests afresh.
        EXPECT_EQ(exchange.lastAbandonedToolRequest, 0u) << c.name;
    }
    // With nothing pending, ChangeConnection returns false and leaves the existing status text
    // alone.
    FakePort port;
    BriselToolCatalogExchange exchange(port);
    exchange.toolStatusText = "Photoshop 工具目录已刷新。";
    EXPECT_FALSE(exchange.ChangeConnection());
    EXPECT_EQ(exchange.toolStatusText, "Photoshop 工具目录已刷新。");
}

// A connection that closes under a request ends it twice: the server fails the request (in flight or
// still queued), then publishes the closed connection, and the window may see either first. Both
// orders end alike, and later answers of the request are not taken.
TEST(SettingsToolCatalogExchangeTest, ARequestCutOffByTheClosedConnectionSaysSoWhicheverNewsComesFirst) {
    const std::string interrupted = "Photoshop 连接已中断，工具目录未刷新。请重新连接后重试。";
    BriselOperationResult inFlight = Result(41, kBriselOperationConnectionClosed, "",
                                            "The connection closed before Photoshop confirmed the operation. "
                                            "Check Photoshop before repeating it.");
    BriselOperationResult queued =
        Result(41, kBriselOperationFailed, "", "The connection closed before the operation was sent.");
    // Both kinds of closing result carry connectionClosed. The status then shows the interruption
    // text, not the result's own message.
    inFlight.connectionClosed = queued.connectionClosed = true;
    struct Case {
        const char* name;
        BriselOperationResult closed;
        bool resultFirst;
    };
    const std::vector<Case> cases = {
        {"in flight, result first", inFlight, true},
        {"in flight, connection change first", inFlight, false},
        {"queued, result first", queued, true},
        {"queued, connection change first", queued, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort port;
        BriselToolCatalogExchange exchange(port);
        exchange.Start(kConnection);
        if (c.resultFirst) {
            const BriselToolCatalogOutcome out = exchange.HandleResult(c.closed, kConnection);
            EXPECT_TRUE(out.mine);
            EXPECT_TRUE(out.sync);
            EXPECT_TRUE(out.clearToolbarStatus);
            EXPECT_EQ(exchange.toolStatusText, interrupted);
            // Until the change arrives, what the old connection still delivers for it is not taken.
            EXPECT_FALSE(exchange.HandleSnapshot(Snapshot(41), kConnection).takeTools);
            EXPECT_FALSE(exchange.HandleResult(Result(41), kConnection).mine);
            // The closing result already ended the request, so the later change finds nothing
            // pending.
            EXPECT_FALSE(exchange.ChangeConnection()) << "nothing left pending";
        } else {
            EXPECT_TRUE(exchange.ChangeConnection());
            // After the change, the late closing result is judged against connection 0 and is not
            // this exchange's.
            EXPECT_FALSE(exchange.HandleResult(c.closed, 0).mine);
        }
        EXPECT_EQ(exchange.toolStatusText, interrupted);
        EXPECT_FALSE(exchange.Pending());
        EXPECT_FALSE(port.timerRunning);
        // Neither order leaves an abandoned id for the next connection.
        EXPECT_EQ(exchange.lastAbandonedToolRequest, 0u);
    }
}

TEST(SettingsToolCatalogExchangeTest, EndingTheWaitWhenHidden) {
    // Hiding the window before any answer: the queue removes the request, or it is abandoned.
    for (const bool stillQueued : {true, false}) {
        FakePort port;
        port.stillQueued = stillQueued;
        BriselToolCatalogExchange exchange(port);
        exchange.Start(kConnection);
        EXPECT_TRUE(exchange.EndWait(false));
        EXPECT_EQ(port.cancelled, std::vector<std::uint64_t>{41});
        EXPECT_EQ(exchange.lastAbandonedToolRequest, stillQueued ? 0u : 41u);
        EXPECT_FALSE(exchange.EndWait(false));
    }
}

}  // namespace
}  // namespace brisel
