// The plug-in's events over a real loopback socket: where each lands, how each violation closes the
// link, the queues' caps, and a scripted state-read run driven the way the UI tick drives it.

#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/state_read_scheduler.h"
#include "native/bridge/state_message_handler.h"

#include "tests/bridge/protocol_test_support.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::ClosedLine;
using test::PluginClient;
using test::PluginFrame;
using test::WaitUntil;

// A well-formed brush snapshot (readVersion 3, sizePx 25) used as the base for the valid run, the
// zoom-0 violation and the Snapshot helper, which rewrites readVersion and requestSeq.
const char* const kBrushSnapshot =
    R"({"event":"brush.state.snapshot","readVersion":3,"documentAvailable":true,"toolRef":"paintbrushTool",
        "sizeAvailable":true,"sizePx":25,"opacityAvailable":true,"opacity":0.5,"flowAvailable":false,
        "hardnessAvailable":false,"angleAvailable":true,"angle":10,"zoom":100,"modeAvailable":true,"mode":"normal"})";
// The valid colour snapshot, whose background blue of 6 the first test checks. Setting any rgb
// channel to 256 is one of the violations.
const char* const kColorSnapshot =
    R"({"event":"color.state.snapshot","rgb":{"r":1,"g":2,"b":3},"backgroundRgb":{"r":4,"g":5,"b":6},"readVersion":2})";
// A slot assignment for group 0, slot 3 carrying a token named "Hard". Changing group to 7 turns
// it into a violation.
const char* const kSlotAssign =
    R"({"event":"brush.preset.slot.assign","bindingId":"b-1","group":0,"slot":3,"displayName":"","source":"",
        "token":{"version":1,"kind":"photoshop.brush.name.select","name":"Hard"}})";
// A thumbnail for binding b-1. It lands in the slot queue as a thumbnail-only assignment, and 64
// queued copies fill that queue in the refusal test.
const char* const kSlotThumbnail =
    R"({"event":"brush.preset.slot.thumbnail","bindingId":"b-1","asset":{"kind":"cached-thumbnail","key":"C:\\t.png"}})";
// Quick mask mode is on with document 4. The invalid case keeps quick mask on but sets documentId
// to 0, and the server treats that as a violation.
const char* const kToolCurrent = R"({"event":"photoshop.tool.current","toolRef":"moveTool","documentId":4,"quickMaskMode":true})";
// Turns on shortcut suppression while the connection lasts. The boolean must be a JSON boolean,
// because the number 1 closes the link.
const char* const kTextTool = R"({"event":"photoshop.text.tool.active","active":true})";
// Recording state at revision 7. The order test follows it with revision 5 on the same connection
// to force a close.
const char* const kRecordingState =
    R"({"event":"recording.state","revision":7,"recording":{"active":true,"paused":false,"busy":false,
        "sampling":false,"documentAway":false,"frameCount":3},"timer":{"mode":"painting","status":"running",
        "active":true,"elapsedSeconds":5,"durationSeconds":0}})";
// Accepted only with a non-empty message. An empty one is a violation.
const char* const kRecordingFailure = R"({"event":"recording.failure","message":"Disk full"})";
// A reply with exactly five members. Adding a sixth closes the link.
const char* const kRecordingReply = R"({"event":"recording.reply","requestSeq":3,"action":"recording.toggle","ok":true,"message":""})";
const char* const kRecordingTask =
    R"({"event":"recording.task","export":{"taskId":"t","status":"success","outputPath":"C:\\v.mp4","message":"","progress":null}})";
// Settings whose export capability is false with a non-empty reason, the combination the validator
// accepts when export is unavailable.
const char* const kRecordingSettings =
    R"({"event":"recording.settings","revision":1,
        "settings":{"intervalSeconds":2,"idleCaptureDelaySeconds":1,"idleCaptureMaxWaitSeconds":10,
                    "exportDurationMinutes":1,"exportDurationRemainder":0,"exportHoldSeconds":3,
                    "paintingTimerTimeoutSeconds":30,"exportMaxWidth":1920,"frameQualityPreset":"default"},
        "document":{"documentPath":"","documentId":"","cloudDocument":false,"documentAvailable":false},
        "paths":{"output":"","frames":"","steps":"","exportSource":"","exportSourcePath":"","video":"",
                 "exportSourceKind":"unavailable"},
        "capabilities":{"settings":true,"quality":true,"resolution":true,"output":true,"clear":true,"export":false,
                        "mixedAspect":false,"qualityUnavailableReason":"","exportUnavailableReason":"No document"},
        "export":{"taskId":"","status":"idle","outputPath":"","message":"","progress":null}})";
// Opens settings on the toolbar page. An unknown page name such as "shortcuts" is rejected.
const char* const kProductAction = R"({"event":"product.action","action":"settings.open","payload":{"page":"toolbar"}})";
// Its domain "color" must come out as an operation result of kind kBriselRequestColorState, and
// the match is case sensitive, since "Brush" is rejected.
const char* const kSyncFailed = R"({"event":"state.sync.failed","domain":"color","reason":"lost","readVersion":9})";

// Runs one real server on a loopback port, wired to the queues and states below, so each test
// talks to it through PluginClient exactly as the plug-in would.
class IncomingMessagesTest : public ::testing::Test {
protected:
    // The authenticator accepts every socket, so only the upgrade request decides the connection.
    // The captured logger lets tests wait for close lines.
    IncomingMessagesTest() : queue_(64), server_(&queue_, &brush_, &slots_, &colors_, &suppression_, &tool_) {
        server_.SetAuthenticator([](SOCKET, std::string_view) { return true; });
        server_.SetLogger(log_.Logger());
        BriselProtocolDeadlines deadlines;
        deadlines.handshake = 2s;
        deadlines.reply = 3s;
        server_.SetDeadlines(deadlines);
    }
    ~IncomingMessagesTest() override { server_.Stop(); }

    // Port 0 lets the OS choose a free port, which is read back so clients know where to connect.
    void SetUp() override {
        ASSERT_TRUE(server_.Start(0));
        port_ = server_.ListeningPort();
    }

    // The server publishes ConnectionId asynchronously, so this waits for the expected id before
    // returning. Ids run 1, 2, 3… per fixture, one for each upgraded connection.
    void Connect(PluginClient& client, std::uint64_t expectedId) {
        ASSERT_TRUE(client.Connect(false, port_));
        ASSERT_TRUE(client.Upgrade(test::PluginUpgradeRequest(port_, expectedId)));
        ASSERT_TRUE(WaitUntil([&] { return server_.ConnectionId() == expectedId; }));
    }

    // Yields a null json when no frame arrives, so the caller's comparisons fail rather than
    // reading garbage. A malformed payload makes json::parse throw.
    static json ReadRequest(PluginClient& client) {
        PluginFrame frame;
        if (!client.ReadFrame(&frame)) return json();
        return json::parse(frame.payload);
    }

    // Echoes the request's seq under "ack", the reply the server waits for before it sends its
    // next queued request.
    static void Ack(PluginClient& client, const json& request) {
        ASSERT_TRUE(client.SendText(json{{"ack", request["seq"]}}.dump()));
    }

    BriselCommandQueue queue_;
    BriselBrushStateSnapshotQueue brush_;
    BriselBrushPresetSlotAssignmentQueue slots_;
    BriselColorStateSnapshotQueue colors_;
    BriselShortcutSuppressionState suppression_;
    BriselCurrentToolState tool_;
    // Declared after every queue and state it points at, so they are constructed before it and
    // destroyed after it.
    BriselProtocolRuntimeServer server_;
    test::LogCapture log_;
    std::uint16_t port_ = 0;
};

TEST_F(IncomingMessagesTest, EveryValidEventLandsWithItsConnection) {
    PluginClient client;
    Connect(client, 1);
    // All thirteen events go out back to back without waiting, so the checks below show that each
    // one lands in its own place.
    for (const char* event : {kBrushSnapshot, kColorSnapshot, kSlotAssign, kSlotThumbnail, kToolCurrent, kTextTool,
                              kRecordingState, kRecordingFailure, kRecordingReply, kRecordingTask, kRecordingSettings,
                              kProductAction, kSyncFailed}) {
        ASSERT_TRUE(client.SendText(event));
    }
    BriselBrushStateSnapshot brush;
    // PopForConnection(1) only yields snapshots tagged with connection 1.
    ASSERT_TRUE(WaitUntil([&] { return brush_.PopForConnection(1, &brush); }));
    EXPECT_EQ(brush.sizePx, 25.0);
    BriselColorStateSnapshot color;
    ASSERT_TRUE(WaitUntil([&] { return colors_.PopForConnection(1, &color); }));
    EXPECT_EQ(color.background.blue, 6);
    BriselBrushPresetSlotAssignment assign;
    // The slot queue has no connection filter. Each item carries its connection id, and the
    // assignment and the thumbnail come out in the order they were sent.
    ASSERT_TRUE(WaitUntil([&] { return slots_.Pop(&assign); }));
    EXPECT_EQ(assign.connectionId, 1u);
    EXPECT_EQ(assign.token.tokenName, "Hard");
    BriselBrushPresetSlotAssignment thumbnail;
    ASSERT_TRUE(WaitUntil([&] { return slots_.Pop(&thumbnail); }));
    EXPECT_TRUE(thumbnail.thumbnailOnly);
    EXPECT_EQ(thumbnail.connectionId, 1u);
    BriselPhotoshopToolSnapshot tool;
    // The worker resets the tool while it waits for a client; wait for the published one.
    ASSERT_TRUE(WaitUntil([&] { return tool_.Take(&tool) && !tool.toolRef.empty(); }));
    EXPECT_EQ(tool.toolRef, "moveTool");
    EXPECT_EQ(tool.connectionId, 1u);
    // Set by the text-tool event alone.
    ASSERT_TRUE(WaitUntil([&] { return suppression_.IsSuppressed(); }));
    BriselRecordingSnapshot recording;
    ASSERT_TRUE(WaitUntil([&] { return server_.TakeRecordingSnapshot(&recording); }));
    EXPECT_EQ(recording.connectionId, 1u);
    EXPECT_EQ(recording.revision, 7u);
    std::string failure;
    ASSERT_TRUE(WaitUntil([&] { return server_.TakeRecordingFailure(&failure); }));
    EXPECT_EQ(failure, "Disk full");
    std::vector<std::string> recordingEvents;
    // The reply, task and settings messages share one queue. Each comes out tagged with
    // connectionId 1 and in send order, and the loop drains everything available on each poll.
    ASSERT_TRUE(WaitUntil([&] {
        json message;
        while (server_.TakeRecordingMessage(&message)) {
            EXPECT_EQ(message["connectionId"], 1);
            recordingEvents.push_back(message["event"]);
        }
        return recordingEvents.size() == 3;
    }));
    EXPECT_EQ(recordingEvents, (std::vector<std::string>{"recording.reply", "recording.task", "recording.settings"}));
    json action;
    // A product action is handed over as JSON with connectionId added next to the plug-in's
    // members.
    ASSERT_TRUE(WaitUntil([&] { return server_.TakeProductAction(&action); }));
    EXPECT_EQ(action["payload"]["page"], "toolbar");
    EXPECT_EQ(action["connectionId"], 1);
    BriselOperationResult sync;
    // The sync failure surfaces as an operation result flagged stateSyncFailure, keeping the
    // readVersion of 9 from the event.
    ASSERT_TRUE(WaitUntil([&] { return server_.TakeOperationResult(&sync); }));
    EXPECT_TRUE(sync.stateSyncFailure);
    EXPECT_EQ(sync.kind, kBriselRequestColorState);
    EXPECT_EQ(sync.readVersion, 9u);
    EXPECT_EQ(sync.connectionId, 1u);

    // Tool lists answer the request in flight.
    std::uint64_t seq = 0;
    // The test expects 0 from Enqueue and keeps the seq it writes, because the plug-in's snapshot
    // must quote that seq as requestSeq.
    ASSERT_EQ(queue_.Enqueue(BriselMakeToolNamesRequest(), &seq), 0);
    json request = ReadRequest(client);
    ASSERT_EQ(request["type"], "tool.names.request");
    // The snapshot goes out before the ack, while the request is still in flight. A snapshot with
    // nothing in flight closes the link, as the invalid-event test shows.
    ASSERT_TRUE(client.SendText(R"({"event":"tool.names.snapshot","requestSeq":)" + std::to_string(seq) +
                                R"(,"tools":[{"toolRef":"moveTool","label":"Move"}]})"));
    Ack(client, request);
    BriselToolNamesSnapshot names;
    ASSERT_TRUE(WaitUntil([&] { return server_.TakeToolNamesSnapshot(&names); }));
    EXPECT_EQ(names.connectionId, 1u);
    EXPECT_EQ(names.tools.size(), 1u);
    BriselPluginRequest toolbar;
    toolbar.type = kBriselRequestToolbarTools;
    // Built by hand because only the type matters here.
    ASSERT_EQ(queue_.Enqueue(toolbar, &seq), 0);
    request = ReadRequest(client);
    ASSERT_EQ(request["type"], "toolbar.tools.request");
    ASSERT_TRUE(client.SendText(R"({"event":"toolbar.tools.snapshot","requestSeq":)" + std::to_string(seq) +
                                R"(,"groups":[{"representative":null,"tools":[{"toolRef":"handTool","label":"Hand"}]}],"extraTools":[]})"));
    Ack(client, request);
    BriselToolbarToolsSnapshot layout;
    ASSERT_TRUE(WaitUntil([&] { return server_.TakeToolbarToolsSnapshot(&layout); }));
    EXPECT_EQ(layout.connectionId, 1u);

    // A close resets what belonged to the connection.
    ASSERT_TRUE(client.SendText(kRecordingState));
    ASSERT_TRUE(client.SendText(kTextTool));
    ASSERT_TRUE(client.SendText(kProductAction));
    ASSERT_TRUE(WaitUntil([&] { return suppression_.IsSuppressed(); }));
    client.Close();
    // ConnectionId reads 0 once no plug-in is connected.
    ASSERT_TRUE(WaitUntil([&] { return server_.ConnectionId() == 0; }));
    EXPECT_FALSE(suppression_.IsSuppressed());
    EXPECT_FALSE(server_.TakeRecordingSnapshot(&recording));
    EXPECT_FALSE(server_.TakeProductAction(&action));
    // After the reset, Take still succeeds, but what it yields equals a default-constructed
    // snapshot.
    ASSERT_TRUE(tool_.Take(&tool));
    EXPECT_EQ(tool, BriselPhotoshopToolSnapshot());
}

// Each case opens a fresh connection, sends one bad frame and expects the close logged for that
// id, then sees the socket closed from the server side.
TEST_F(IncomingMessagesTest, EveryInvalidEventClosesTheLinkWithItsReason) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Replaces or adds one top-level member of a valid base event, so each case differs from an
    // accepted event in exactly one way.
    auto changed = [](const char* base, const char* key, json value) {
        json event = json::parse(base);
        event[key] = std::move(value);
        return event.dump();
    };
    const Case cases[] = {
        {"brush zoom 0", changed(kBrushSnapshot, "zoom", 0)},
        {"colour r 256", changed(kColorSnapshot, "rgb", {{"r", 256}, {"g", 0}, {"b", 0}})},
        {"slot group 7", changed(kSlotAssign, "group", 7)},
        {"thumbnail placeholder", changed(kSlotThumbnail, "asset", {{"kind", "placeholder"}})},
        {"tool quick mask without document", changed(kToolCurrent, "documentId", 0)},
        {"text tool active 1", changed(kTextTool, "active", 1)},
        {"recording state countdown of 0", changed(kRecordingState, "timer",
                                                   {{"mode", "countdown"}, {"status", "idle"}, {"active", false},
                                                    {"elapsedSeconds", 0}, {"durationSeconds", 0}})},
        {"recording failure empty", changed(kRecordingFailure, "message", "")},
        {"recording reply sixth member", changed(kRecordingReply, "extra", 1)},
        {"recording task bad status", changed(kRecordingTask, "export",
                                              {{"taskId", ""}, {"status", "done"}, {"outputPath", ""}, {"message", ""},
                                               {"progress", nullptr}})},
        {"recording settings bad revision", changed(kRecordingSettings, "revision", -1)},
        {"product action unknown page", changed(kProductAction, "payload", {{"page", "shortcuts"}})},
        {"sync failure domain Brush", changed(kSyncFailed, "domain", "Brush")},
        {"sync failure fifth member", changed(kSyncFailed, "extra", 1)},
        {"tool names with nothing in flight",
         R"({"event":"tool.names.snapshot","requestSeq":1,"tools":[]})"},
        {"toolbar tools with nothing in flight",
         R"({"event":"toolbar.tools.snapshot","requestSeq":1,"groups":[],"extraTools":[]})"},
        {"interaction with nothing in flight", R"({"event":"command.interaction.begin","seq":1})"},
        {"error reply with nothing in flight", R"({"error":1,"message":"m"})"},
        {"unknown event", R"({"event":"brush.state.snapshots"})"},
    };
    // Pre-incremented, so the first case uses id 1, matching what Connect expects from a fresh
    // fixture.
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        PluginClient client;
        Connect(client, ++id);
        ASSERT_TRUE(client.SendText(c.text)) << c.name;
        EXPECT_TRUE(log_.WaitFor(ClosedLine(id, 0, "unknown", "invalid runtime frame"))) << c.name;
        EXPECT_TRUE(client.WaitForClose(2000)) << c.name;
    }
    // None of the rejected frames reached a queue, not even the first connection's brush queue or
    // the operation results.
    BriselBrushStateSnapshot brush;
    EXPECT_FALSE(brush_.PopForConnection(1, &brush));
    BriselBrushPresetSlotAssignment slot;
    EXPECT_FALSE(slots_.Pop(&slot));
    BriselOperationResult result;
    EXPECT_FALSE(server_.TakeOperationResult(&result));
}

// Covers four things on successive connections: 16 product actions fit but a 17th closes the link,
// 32 recording messages block a settings message, a falling revision closes the link, and a new
// connection starts its revisions afresh.
TEST_F(IncomingMessagesTest, QueueCapsAndRevisionOrderHold) {
    PluginClient client;
    Connect(client, 1);
    // Nothing is taken between sends, so the product-action queue holds all 16 when the 17th
    // arrives.
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(client.SendText(kProductAction));
    ASSERT_TRUE(client.SendText(kProductAction));
    EXPECT_TRUE(log_.WaitFor(ClosedLine(1, 0, "unknown", "invalid runtime frame")));

    // The same client object reconnects after the server closed it, now expecting id 2.
    Connect(client, 2);
    // The 32 replies fill the recording-message queue that the settings message would join.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(client.SendText(kRecordingReply));
    // No queued settings message makes room for a new one.
    ASSERT_TRUE(client.SendText(kRecordingSettings));
    EXPECT_TRUE(log_.WaitFor(ClosedLine(2, 0, "unknown", "invalid runtime frame")));

    Connect(client, 3);
    ASSERT_TRUE(client.SendText(kRecordingState));  // revision 7
    // Revision 5 after 7 on one connection breaks the revision order and closes the link.
    ASSERT_TRUE(client.SendText(R"({"event":"recording.state","revision":5,"recording":{"active":false,"paused":false,
        "busy":false,"sampling":false,"documentAway":false,"frameCount":0},"timer":{"mode":"painting",
        "status":"idle","active":false,"elapsedSeconds":0,"durationSeconds":0}})"));
    EXPECT_TRUE(log_.WaitFor(ClosedLine(3, 0, "unknown", "invalid runtime frame")));

    Connect(client, 4);  // revisions are compared within one connection only
    ASSERT_TRUE(client.SendText(R"({"event":"recording.state","revision":1,"recording":{"active":false,"paused":false,
        "busy":false,"sampling":false,"documentAway":false,"frameCount":0},"timer":{"mode":"painting",
        "status":"idle","active":false,"elapsedSeconds":0,"durationSeconds":0}})"));
    BriselRecordingSnapshot recording;
    ASSERT_TRUE(WaitUntil([&] { return server_.TakeRecordingSnapshot(&recording); }));
    EXPECT_EQ(recording.revision, 1u);
    EXPECT_EQ(recording.connectionId, 4u);
}

// A refusal is answered on the socket and does not close the link, while the UI hears of it
// through a single operation result.
TEST_F(IncomingMessagesTest, RefusedSlotAssignmentIsAnsweredAndNoticedOnce) {
    PluginClient client;
    Connect(client, 1);
    // Nothing pops the slot queue, so these 64 thumbnails leave it full for the next one.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(client.SendText(kSlotThumbnail));
    json refused = json::parse(kSlotThumbnail);
    refused["bindingId"] = "b-65";
    ASSERT_TRUE(client.SendText(refused.dump()));
    // The refusal comes back as a frame that needs an ack like any request, and it carries the
    // binding and asset key of the refused thumbnail.
    json result = ReadRequest(client);
    EXPECT_EQ(result["type"], "brush.preset.slot.result");
    EXPECT_EQ(result["bindingId"], "b-65");
    EXPECT_EQ(result["accepted"], false);
    EXPECT_EQ(result["assetKey"], "C:\\t.png");
    EXPECT_EQ(result["error"], kBriselSlotAssignmentRefused);
    Ack(client, result);
    // A second refusal gets its own answer on the socket.
    refused["bindingId"] = "b-66";
    ASSERT_TRUE(client.SendText(refused.dump()));
    result = ReadRequest(client);
    EXPECT_EQ(result["bindingId"], "b-66");
    Ack(client, result);

    BriselOperationResult notice;
    ASSERT_TRUE(WaitUntil([&] { return server_.TakeOperationResult(&notice); }));
    EXPECT_EQ(notice.kind, kBriselRequestBrushPresetSlotAssign);
    EXPECT_EQ(notice.status, kBriselOperationFailed);
    EXPECT_EQ(notice.message, kBriselSlotAssignmentRefused);
    // Gives a second notice time to appear before the test checks that none did.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(server_.TakeOperationResult(&notice)) << "one notice for both refusals; slot results complete silently";
    EXPECT_EQ(server_.ConnectionId(), 1u);
}

// The UI tick's part of the state-read run: completions and brush snapshots routed to the reads.
class StateReadOverSocketTest : public IncomingMessagesTest {
protected:
    // Both read trackers and the scheduler share the fixture's command queue, so their requests
    // interleave with any other request in send order.
    StateReadOverSocketTest() : reads_(&queue_, true), colorReads_(&queue_, false), scheduler_(&queue_, &reads_, &colorReads_) {}

    // Acts like the UI tick. It feeds completions and connection-1 brush snapshots into reads_
    // until a result reports any channel, and it records each AcceptSnapshot verdict in accepted_.
    // If the wait times out, it returns the last, empty result.
    BriselStateReadResult TickUntilReported() {
        BriselStateReadResult result;
        WaitUntil([&] {
            BriselOperationResult completion;
            while (server_.TakeOperationResult(&completion)) reads_.HandleOperationResult(completion);
            BriselBrushStateSnapshot snapshot;
            while (brush_.PopForConnection(1, &snapshot)) {
                accepted_.push_back(
                    reads_.AcceptSnapshot(1, snapshot.readVersion, snapshot.requestSeq, snapshot.documentAvailable));
            }
            result = reads_.TakeResult();
            return result.readyChannels != 0 || result.failedChannels != 0 || result.unavailableChannels != 0;
        });
        return result;
    }

    // A null requestSeq leaves the member out, which makes the snapshot an unsolicited observation
    // push.
    static std::string Snapshot(std::uint64_t readVersion, const json& requestSeq) {
        json event = json::parse(kBrushSnapshot);
        event["readVersion"] = readVersion;
        if (!requestSeq.is_null()) event["requestSeq"] = requestSeq;
        return event.dump();
    }

    BriselStateReadRequests reads_;
    BriselStateReadRequests colorReads_;
    BriselStateReadScheduler scheduler_;
    std::vector<bool> accepted_;
};

TEST_F(StateReadOverSocketTest, ScriptedRun) {
    PluginClient client;
    Connect(client, 1);

    // Observe begin, one read, and the snapshot that answers it.
    scheduler_.SetDemand(false, 1, 1, 1);
    std::uint64_t pending = 0;
    // pending receives the seq of the read, which the second frame must carry.
    ASSERT_TRUE(scheduler_.Request(false, 1, 1, &pending));
    json request = ReadRequest(client);
    ASSERT_EQ(request["type"], "brush.state.observe.begin");
    Ack(client, request);
    request = ReadRequest(client);
    ASSERT_EQ(request["type"], "brush.state.request");
    EXPECT_EQ(request["seq"], pending);
    Ack(client, request);
    // Answering with the read's own seq lets TickUntilReported match the snapshot to the read.
    ASSERT_TRUE(client.SendText(Snapshot(1, request["seq"])));
    BriselStateReadResult result = TickUntilReported();
    EXPECT_EQ(result.readyChannels, 1);
    EXPECT_TRUE(reads_.ObserveEstablished());
    // Observation pushes without a request.
    ASSERT_TRUE(client.SendText(Snapshot(2, nullptr)));
    // Fed with requestSeq 0, this push is still accepted because the observation is established.
    ASSERT_TRUE(WaitUntil([&] {
        BriselBrushStateSnapshot snapshot;
        return brush_.PopForConnection(1, &snapshot) && reads_.AcceptSnapshot(1, snapshot.readVersion, 0, true);
    }));

    // Demand drops: the observation ends.
    scheduler_.SetDemand(false, 1, 0, 0);
    scheduler_.Pump();
    request = ReadRequest(client);
    ASSERT_EQ(request["type"], "brush.state.observe.end");
    Ack(client, request);

    // A failed observe begin degrades: the next read reports its text.
    scheduler_.SetDemand(false, 1, 1, 1);
    scheduler_.Pump();
    request = ReadRequest(client);
    ASSERT_EQ(request["type"], "brush.state.observe.begin");
    // An error frame keyed by the observe-begin seq answers that request in place of an ack.
    ASSERT_TRUE(client.SendText(json{{"error", request["seq"]}, {"message", "Photoshop is busy"}}.dump()));
    // The error reaches reads_ only through an operation result, so the loop drains completions
    // until ObserveError holds the text.
    ASSERT_TRUE(WaitUntil([&] {
        BriselOperationResult completion;
        while (server_.TakeOperationResult(&completion)) reads_.HandleOperationResult(completion);
        return !reads_.ObserveError().empty();
    }));
    // This read goes straight out as brush.state.request, with no new observe begin.
    ASSERT_TRUE(scheduler_.Request(false, 1, 1, &pending));
    request = ReadRequest(client);
    ASSERT_EQ(request["type"], "brush.state.request");
    Ack(client, request);
    ASSERT_TRUE(client.SendText(Snapshot(3, request["seq"])));
    result = TickUntilReported();
    // Although its snapshot arrived, the read reports as failed and carries the observe error
    // text.
    EXPECT_EQ(result.failedChannels, 1);
    EXPECT_EQ(result.errors, (std::vector<std::string>{"Photoshop is busy"}));

    // A read made stale while it waits behind another request is withdrawn and never sent.
    scheduler_.SetDemand(false, 1, 2, 0);
    scheduler_.Pump();
    request = ReadRequest(client);
    ASSERT_EQ(request["type"], "brush.state.observe.end");
    Ack(client, request);
    std::uint64_t commit = 0;
    // The commit is sent at once and stays unacked, so the two reads requested next wait behind it
    // in the queue.
    ASSERT_EQ(queue_.Enqueue(BriselMakeBrushParameterCommitRequest(0, 30), &commit), 0);
    request = ReadRequest(client);
    ASSERT_EQ(request["seq"], commit);
    std::uint64_t stale = 0;
    ASSERT_TRUE(scheduler_.Request(false, 2, 2, &stale));
    std::uint64_t fresh = 0;
    // The second Request replaces the first while both still wait, so the two get different seqs.
    ASSERT_TRUE(scheduler_.Request(false, 2, 2, &fresh));
    ASSERT_NE(stale, fresh);
    Ack(client, request);
    request = ReadRequest(client);
    // After the commit's ack, the next frame is the fresh read, so the stale one never went out.
    EXPECT_EQ(request["seq"], fresh);
    Ack(client, request);
    ASSERT_TRUE(client.SendText(Snapshot(4, request["seq"])));
    result = TickUntilReported();
    EXPECT_EQ(result.readyChannels, 2);
    EXPECT_EQ(server_.ConnectionId(), 1u);
}

}  // namespace
}  // namespace brisel
