/*
 * Drives BriselProtocolRuntimeServer end to end over real loopback sockets. A test WebSocket
 * client connects and upgrades with a generation number. It then reads requests that the test
 * submits through a BriselCommandQueue, and answers with ack, error, event and control frames. The
 * fixture shares one queue and one server, accepts every peer, captures log lines, counts wake
 * callbacks and cuts the handshake and reply deadlines to 400 ms so that timeouts arrive quickly.
 * Results come back through TakeOperationResult, and most checks wait for an exact log line.
 * Connection ids rise by one for each accepted client, which the tests use to tell when a new link
 * is live.
 */
#include "native/bridge/protocol_runtime_server.h"

#include "tests/bridge/wire_mutator.h"
#include "tests/bridge/protocol_test_support.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <gtest/gtest.h>

#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::PluginClient;
using test::PluginFrame;
using test::PluginUpgradeRequest;
using test::ClosedLine;
using test::LogCapture;
using test::WaitUntil;

// Liquify may begin an interaction; undo is in the catalogue but may not.
bool InteractiveLookup(std::string_view id, BriselCommandTraits* traits) {
    // Returning true without setting interactive marks a command the catalogue knows but that may
    // not begin an interaction. Returning false means the catalogue does not hold the id.
    if (id == "photoshop.edit.undo") return true;
    if (id != "photoshop.filter.liquify") return false;
    traits->interactive = true;
    return true;
}

class ProtocolServerTest : public ::testing::Test {
protected:
    // server_ keeps a pointer to queue_, and members are built in declaration order, so queue_
    // must stay declared before server_.
    ProtocolServerTest() : queue_(64, &InteractiveLookup), server_(&queue_) {
        // Accepting every peer lets the loopback test client through without checking which
        // process owns it.
        server_.SetAuthenticator([](SOCKET, std::string_view) { return true; });
        server_.SetLogger(log_.Logger());
        // Each wake callback bumps the counter. A client replacement is expected to produce two
        // wakes.
        server_.SetWakeCallback([this] { ++wakes_; });
        BriselProtocolDeadlines deadlines;
        deadlines.handshake = 400ms;
        deadlines.reply = 400ms;
        server_.SetDeadlines(deadlines);
    }
    // Stopping here ends the worker before the queue and log it uses are destroyed.
    ~ProtocolServerTest() override { server_.Stop(); }

    // Port 0 lets the system choose a free port, and ListeningPort reports the one taken.
    void StartServer() {
        ASSERT_TRUE(server_.Start(0));
        port_ = server_.ListeningPort();
        ASSERT_NE(port_, 0);
    }

    // Connects, upgrades and waits until the server counts the connection.
    void ConnectClient(PluginClient& client, std::uint64_t generation, std::uint64_t expectedId, bool ipv6 = false) {
        ASSERT_TRUE(client.Connect(ipv6, port_));
        ASSERT_TRUE(client.Upgrade(PluginUpgradeRequest(port_, generation, ipv6 ? "[::1]" : "127.0.0.1")));
        // Waiting for the id keeps the test from submitting before the server has registered the
        // link.
        ASSERT_TRUE(WaitUntil([&] { return server_.ConnectionId() == expectedId; }));
    }

    // Enqueue returns 0 on success and writes the assigned seq, which replies must echo.
    std::uint64_t Submit(BriselPluginRequest request) {
        std::uint64_t seq = 0;
        EXPECT_EQ(queue_.Enqueue(request, &seq), 0);
        return seq;
    }

    BriselOperationResult NextResult() {
        BriselOperationResult result;
        // Results arrive asynchronously from the worker, so this polls until one can be taken.
        EXPECT_TRUE(WaitUntil([&] { return server_.TakeOperationResult(&result); }));
        return result;
    }

    BriselCommandQueue queue_;
    BriselProtocolRuntimeServer server_;
    LogCapture log_;
    std::atomic<int> wakes_{0};
    std::uint16_t port_ = 0;
};

// Start must fail without a queue and on an already running server. A second server on the same
// port must log the IPv4 bind failure exactly once, and still start afterwards on port 0.
TEST_F(ProtocolServerTest, StartRefusesWithoutQueueTwiceAndOnATakenPort) {
    BriselProtocolRuntimeServer noQueue(nullptr);
    EXPECT_FALSE(noQueue.Start(0));
    StartServer();
    EXPECT_FALSE(server_.Start(0));
    EXPECT_TRUE(log_.Has("protocol.listen.ready port=" + std::to_string(port_)));
    EXPECT_FALSE(server_.IsConnected());

    BriselCommandQueue otherQueue(4);
    BriselProtocolRuntimeServer second(&otherQueue);
    LogCapture secondLog;
    second.SetLogger(secondLog.Logger());
    EXPECT_FALSE(second.Start(port_));
    EXPECT_EQ(secondLog.Count("protocol.listen.failed IPv4 bind failed wsa="), 1);
    EXPECT_TRUE(second.Start(0));
}

// The bridge listens on both IPv4 and IPv6 loopback on one port. Listen fails unless both binds
// succeed.
TEST(LoopbackBridge, BothFamiliesAreRequired) {
    BriselWebSocketLoopbackBridge bridge(nullptr, nullptr);
    ASSERT_TRUE(bridge.Listen(0));
    EXPECT_NE(bridge.Port(), 0);
    // The port is ours alone: a socket asking to share it cannot bind beside the listener.
    const SOCKET sharer = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL reuse = TRUE;
    ::setsockopt(sharer, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    sockaddr_in taken{};
    taken.sin_family = AF_INET;
    taken.sin_port = ::htons(bridge.Port());
    taken.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    // The bind must fail even though SO_REUSEADDR was requested.
    EXPECT_NE(::bind(sharer, reinterpret_cast<sockaddr*>(&taken), sizeof(taken)), 0);
    ::closesocket(sharer);
    bridge.Close();

    // Take a port on [::1] only; IPv4 binds, IPv6 fails, and nothing stays open.
    const SOCKET blocker = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    int length = sizeof(address);
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(blocker, 1);
    const std::uint16_t port = ::ntohs(address.sin6_port);
    // With [::1] taken, Listen fails with an IPv6 reason and Port drops back to 0.
    EXPECT_FALSE(bridge.Listen(port));
    EXPECT_EQ(bridge.LastError().rfind("IPv6 bind failed wsa=", 0), 0u) << bridge.LastError();
    EXPECT_EQ(bridge.Port(), 0);
    ::closesocket(blocker);
    EXPECT_TRUE(bridge.Listen(port));  // the IPv4 socket of the failed attempt was released
}

// The same exchange runs once over IPv4 and once over IPv6. Each loop opens a fresh client, so the
// ids are 1 and then 2.
TEST_F(ProtocolServerTest, RequestsTravelInOrderAndRepliesCompleteThem) {
    StartServer();
    for (const bool ipv6 : {false, true}) {
        const std::uint64_t id = ipv6 ? 2 : 1;
        PluginClient client;
        ConnectClient(client, 1, id, ipv6);
        const BriselPluginRequest first = BriselMakeBrushParameterCommitRequest(0, 25);
        const BriselPluginRequest second = BriselMakeBrushModeCommitRequest("multiply");
        const std::uint64_t seq1 = Submit(first);
        const std::uint64_t seq2 = Submit(second);
        PluginFrame frame;
        ASSERT_TRUE(client.ReadFrame(&frame));
        // 0x81 is a final, unfragmented WebSocket text frame.
        EXPECT_EQ(frame.first, 0x81);
        BriselPluginRequest expected = first;
        expected.seq = seq1;
        EXPECT_EQ(frame.payload, BriselSerializePluginRequest(expected));
        // The second request is sent only after the first is acknowledged, since its frame is read
        // only after this ack.
        ASSERT_TRUE(client.SendText("{\"ack\":" + std::to_string(seq1) + "}"));
        ASSERT_TRUE(client.ReadFrame(&frame));
        expected = second;
        expected.seq = seq2;
        EXPECT_EQ(frame.payload, BriselSerializePluginRequest(expected));
        // An error reply carries the seq together with message, userMessage and readVersion, and
        // each of these is copied into the result.
        ASSERT_TRUE(client.SendText("{\"error\":" + std::to_string(seq2) +
                                    ",\"message\":\"no layer\",\"userMessage\":\"Open a document.\",\"readVersion\":4}"));

        BriselOperationResult ok = NextResult();
        EXPECT_EQ(ok.seq, seq1);
        // A parameter commit for index 0 reports its kind as the brush size commit.
        EXPECT_EQ(ok.kind, kBriselRequestBrushSizeCommit);
        EXPECT_EQ(ok.status, kBriselOperationSucceeded);
        EXPECT_EQ(ok.connectionId, id);
        BriselOperationResult failed = NextResult();
        EXPECT_EQ(failed.seq, seq2);
        EXPECT_EQ(failed.status, kBriselOperationFailed);
        EXPECT_EQ(failed.message, "no layer");
        EXPECT_EQ(failed.userMessage, "Open a document.");
        EXPECT_EQ(failed.readVersion, 4u);
        EXPECT_FALSE(failed.connectionClosed) << "the plug-in refused it";
        client.Close();
        ASSERT_TRUE(WaitUntil([&] { return server_.ConnectionId() == 0; }));
    }
    // Seq numbers come from the shared queue and continue across connections, so the fifth
    // submission gets 5.
    EXPECT_EQ(Submit(BriselMakeBrushStateRequest()), 5u);  // the numbering ran 1, 2 then 3, 4
}

// A refused upgrade gets no HTTP answer at all. The reason appears only in the log, with
// connection 0 because no id was assigned.
TEST_F(ProtocolServerTest, RefusedHandshakesGetNoAnswerAndAreLogged) {
    StartServer();
    PluginClient refused;
    ASSERT_TRUE(refused.Connect(false, port_));
    std::string request = PluginUpgradeRequest(port_, 1);
    request.replace(request.find("file://"), 7, "null");
    std::string response;
    EXPECT_FALSE(refused.Upgrade(request, &response));
    EXPECT_EQ(response, "");
    EXPECT_TRUE(log_.WaitFor("protocol.handshake.failed connection=0 management Origin is not file://"));

    PluginClient silent;  // connects and sends nothing: dropped at the handshake deadline
    ASSERT_TRUE(silent.Connect(false, port_));
    EXPECT_TRUE(silent.WaitForClose(5000));
    EXPECT_TRUE(log_.WaitFor("protocol.handshake.failed connection=0 handshake canceled or timed out"));
    // The count checks that the timeout is logged exactly once.
    EXPECT_EQ(log_.Count("protocol.handshake.failed connection=0 handshake canceled"), 1);

    PluginClient oversize;
    ASSERT_TRUE(oversize.Connect(true, port_));
    // The header line runs past 8200 bytes without ever ending the request, which trips the header
    // size limit before the handshake deadline.
    oversize.SendRaw("GET /?briselClientGeneration=1 HTTP/1.1\r\nX: " + std::string(8200, 'a'));
    EXPECT_TRUE(oversize.WaitForClose(5000));
    EXPECT_TRUE(log_.WaitFor("protocol.handshake.failed connection=0 handshake header too large"));
    EXPECT_FALSE(server_.IsConnected());
}

// No ack is sent, so the 400 ms reply deadline expires while the server waits for the next frame
// header.
TEST_F(ProtocolServerTest, AMissingReplyFailsTheRequestAndClosesTheLink) {
    StartServer();
    PluginClient client;
    ConnectClient(client, 1, 1);
    const std::uint64_t inFlight = Submit(BriselMakeColorStateRequest());
    const std::uint64_t queued = Submit(BriselMakeForegroundPickerOpenRequest());
    PluginFrame frame;
    ASSERT_TRUE(client.ReadFrame(&frame));
    // The request in flight ends with ConnectionClosed status. The one still queued ends with
    // Failed status. Both are flagged as closed by the connection.
    BriselOperationResult closed = NextResult();
    EXPECT_EQ(closed.seq, inFlight);
    EXPECT_EQ(closed.status, kBriselOperationConnectionClosed);
    EXPECT_EQ(closed.message, "The connection closed before the receiver confirmed the request.");
    EXPECT_TRUE(closed.connectionClosed);
    BriselOperationResult notSent = NextResult();
    EXPECT_EQ(notSent.seq, queued);
    EXPECT_EQ(notSent.status, kBriselOperationFailed);
    EXPECT_EQ(notSent.message, "The connection closed before the operation was sent.");
    EXPECT_TRUE(notSent.connectionClosed);
    // The close line names the connection, the in-flight seq and type, and the frame-header
    // deadline as the reason.
    EXPECT_TRUE(log_.Has(ClosedLine(1, inFlight, "color.state.request", "frame header: socket deadline expired")));
    EXPECT_TRUE(log_.Has("protocol.disconnected 1"));
    EXPECT_TRUE(client.WaitForClose(2000));
    EXPECT_FALSE(server_.IsConnected());
}

TEST_F(ProtocolServerTest, AnInteractionLiftsTheReplyDeadline) {
    StartServer();
    struct Case {
        const char* name;
        BriselPluginRequest request;
    };
    // Each of these may begin an interaction: the catalogue marks liquify as interactive, and the
    // picker, recording toggle and recording sample are accepted too.
    const Case accepted[] = {
        {"interactive command", BriselMakeQuickActionRequest("command", "photoshop.filter.liquify")},
        {"foreground picker", BriselMakeForegroundPickerOpenRequest()},
        {"recording toggle", BriselMakeRecordingActionRequest("recording.toggle", "", 0)},
        {"recording sample", BriselMakeRecordingActionRequest("recording.sample", "", 0)},
    };
    PluginClient client;
    ConnectClient(client, 1, 1);
    PluginFrame frame;
    for (const Case& c : accepted) {
        const std::uint64_t seq = Submit(c.request);
        ASSERT_TRUE(client.ReadFrame(&frame)) << c.name;
        // The announcement must carry the seq of the request now in flight.
        ASSERT_TRUE(client.SendText("{\"event\":\"command.interaction.begin\",\"seq\":" + std::to_string(seq) + "}"));
        EXPECT_TRUE(log_.WaitFor("command.interaction.begin seq=" + std::to_string(seq) + " connection=1")) << c.name;
        std::this_thread::sleep_for(700ms);  // beyond the 400 ms reply deadline of this fixture
        ASSERT_TRUE(client.SendText("{\"ack\":" + std::to_string(seq) + "}"));
        const BriselOperationResult result = NextResult();
        EXPECT_EQ(result.seq, seq) << c.name;
        EXPECT_EQ(result.status, kBriselOperationSucceeded) << c.name;
        EXPECT_EQ(result.kindText, c.request.kind) << c.name;
        EXPECT_EQ(result.actionText, c.request.action) << c.name;
        // The connection must survive the long wait, so the reply deadline was truly lifted.
        ASSERT_EQ(server_.ConnectionId(), 1u) << c.name;
    }
    client.Close();
    ASSERT_TRUE(WaitUntil([&] { return server_.ConnectionId() == 0; }));

    // A second announcement, or one for a request that may not begin an interaction, is a violation.
    struct Refusal {
        const char* name;
        BriselPluginRequest request;
        int announcements;
    };
    // Refused: a type that never interacts, a known command that is not interactive, an unknown
    // command, an interactive id under kind "tool", recording.stop, and a second announcement for
    // an accepted request.
    const Refusal refused[] = {
        {"tool names", BriselMakeToolNamesRequest(), 1},
        {"command that is not interactive", BriselMakeQuickActionRequest("command", "photoshop.edit.undo"), 1},
        {"command the catalogue does not hold", BriselMakeQuickActionRequest("command", "photoshop.edit.unknown"), 1},
        {"interactive action of another kind", BriselMakeQuickActionRequest("tool", "photoshop.filter.liquify"), 1},
        {"recording stop", BriselMakeRecordingActionRequest("recording.stop", "", 0), 1},
        {"second announcement", BriselMakeForegroundPickerOpenRequest(), 2},
    };
    std::uint64_t id = 1;
    for (const Refusal& r : refused) {
        PluginClient other;
        // Each refusal closes its link, so every case needs a new client and a new id.
        ConnectClient(other, 1, ++id);
        const std::uint64_t seq = Submit(r.request);
        ASSERT_TRUE(other.ReadFrame(&frame)) << r.name;
        for (int i = 0; i < r.announcements; ++i) {
            ASSERT_TRUE(other.SendText("{\"event\":\"command.interaction.begin\",\"seq\":" + std::to_string(seq) + "}"));
        }
        EXPECT_TRUE(log_.WaitFor(ClosedLine(id, seq, BriselPluginRequestTypeName(r.request.type), "invalid runtime frame")))
            << r.name;
        // The request in flight then fails with ConnectionClosed status.
        EXPECT_EQ(NextResult().status, kBriselOperationConnectionClosed) << r.name;
    }
}

// Generation numbers order the clients. A larger one takes over, while an equal or smaller one is
// turned away.
TEST_F(ProtocolServerTest, AGreaterGenerationReplacesTheClientAndAnEqualOneIsDropped) {
    StartServer();
    PluginClient first;
    ConnectClient(first, 5, 1);
    wakes_ = 0;
    const std::uint64_t seq = Submit(BriselMakeToolNamesRequest());
    PluginFrame frame;
    ASSERT_TRUE(first.ReadFrame(&frame));

    PluginClient newer;
    // Generation 6 beats 5, so the first link closes and its in-flight request fails.
    ConnectClient(newer, 6, 2, true);
    EXPECT_TRUE(log_.Has(ClosedLine(1, seq, "tool.names.request", "replaced by a newer runtime client")));
    EXPECT_TRUE(first.WaitForClose(2000));
    EXPECT_EQ(NextResult().status, kBriselOperationConnectionClosed);
    EXPECT_EQ(wakes_.load(), 2);  // to 0, then to the new id

    PluginClient equal;
    ASSERT_TRUE(equal.Connect(false, port_));
    std::string response;
    // An equal generation is dropped without an HTTP answer and without a handshake-failure log
    // line. The current link keeps id 2.
    EXPECT_FALSE(equal.Upgrade(PluginUpgradeRequest(port_, 6), &response));
    EXPECT_EQ(response, "");
    EXPECT_EQ(server_.ConnectionId(), 2u);
    EXPECT_EQ(log_.Count("protocol.handshake.failed"), 0);
    const std::uint64_t next = Submit(BriselMakeBrushStateRequest());
    ASSERT_TRUE(newer.ReadFrame(&frame));
    // The surviving client still receives new requests.
    EXPECT_NE(frame.payload.find("\"seq\":" + std::to_string(next)), std::string::npos);
}

TEST_F(ProtocolServerTest, ViolationsCloseTheConnectionWithTheirReason) {
    StartServer();
    struct Case {
        const char* name;
        std::string frame;
        std::string reason;
    };
    // This close frame is the only one in the table that the server echoes back.
    const std::string closeFrame = test::EncodeClientFrame(8, std::string("\x03\xE8", 2));
    // 65537 bytes is one past the message limit. Malformed JSON, a non-object and a repeated key
    // are JSON errors. Two envelope members, an ack with nothing in flight, an unknown event and a
    // stop event with extra members break the frame rules. Binary opcode 2 is unsupported, and
    // close code 1005 may not be sent in a close payload.
    const Case cases[] = {
        {"message of 65537 bytes", test::EncodeClientFrame(1, std::string(65537, ' ')), "frame payload exceeds byte limit"},
        {"not JSON", test::EncodeClientFrame(1, "{\"ack\":"), "invalid runtime JSON"},
        {"an array", test::EncodeClientFrame(1, "[1]"), "invalid runtime JSON"},
        {"repeated key", test::EncodeClientFrame(1, "{\"ack\":1,\"ack\":1}"), "invalid runtime JSON"},
        {"two envelope members", test::EncodeClientFrame(1, "{\"ack\":1,\"error\":1}"), "invalid runtime frame"},
        {"ack with nothing in flight", test::EncodeClientFrame(1, "{\"ack\":1}"), "invalid runtime frame"},
        {"unknown event", test::EncodeClientFrame(1, "{\"event\":\"x\"}"), "invalid runtime frame"},
        {"stopping with a member", test::EncodeClientFrame(1, "{\"event\":\"plugin.lifecycle.stopping\",\"a\":1}"),
         "invalid runtime frame"},
        {"binary frame", test::EncodeClientFrame(2, "x"), "unsupported frame opcode=2"},
        {"close 1000", closeFrame, "peer WebSocket close code=1000"},
        {"close 1005", test::EncodeClientFrame(8, std::string("\x03\xED", 2)), "invalid WebSocket close payload"},
    };
    // Each case closes its link, so the expected id rises by one per case.
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        PluginClient client;
        ConnectClient(client, 1, ++id);
        ASSERT_TRUE(client.SendRaw(c.frame)) << c.name;
        // Nothing is in flight, so the close line has seq 0 and type "unknown".
        EXPECT_TRUE(log_.WaitFor(ClosedLine(id, 0, "unknown", c.reason))) << c.name;
        // A valid close is answered with a close frame holding the same payload before the socket
        // closes.
        if (c.frame == closeFrame) {
            PluginFrame echo;
            ASSERT_TRUE(client.ReadFrame(&echo)) << c.name;
            EXPECT_EQ(echo.opcode, 8);
            EXPECT_EQ(echo.payload, std::string("\x03\xE8", 2));
        }
        EXPECT_TRUE(client.WaitForClose(2000)) << c.name;
    }
}

// The worker reads ahead of the frame reader: messages that arrive in one write are all handled,
// though the socket shows nothing more once they are read, and a frame split across writes waits
// for its rest.
TEST(ProtocolServerReadAhead, EveryMessageOfOneWriteIsHandled) {
    BriselCommandQueue queue(64);
    BriselBrushStateSnapshotQueue brushes;
    // With a brush snapshot queue supplied, brush.state.snapshot events are stored in it under
    // their connection id.
    BriselProtocolRuntimeServer server(&queue, &brushes);
    server.SetAuthenticator([](SOCKET, std::string_view) { return true; });
    ASSERT_TRUE(server.Start(0));
    PluginClient client;
    ASSERT_TRUE(client.Connect(false, server.ListeningPort()));
    ASSERT_TRUE(client.Upgrade(PluginUpgradeRequest(server.ListeningPort(), 1)));
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionId() == 1; }));

    std::uint64_t seq = 0;
    ASSERT_EQ(queue.Enqueue(BriselMakeBrushModeCommitRequest("multiply"), &seq), 0);
    PluginFrame frame;
    ASSERT_TRUE(client.ReadFrame(&frame));
    const auto brush = [](int readVersion) {
        return test::EncodeClientFrame(1, R"({"event":"brush.state.snapshot","readVersion":)" + std::to_string(readVersion) +
                                              R"(,"documentAvailable":false})");
    };
    const std::string ack = test::EncodeClientFrame(1, "{\"ack\":" + std::to_string(seq) + "}");
    const std::string ping = test::EncodeClientFrame(9, "p");
    // Snapshots before and after the acknowledgement, a ping, and a snapshot cut in two writes.
    const std::string split = brush(5);
    // A single write carries four snapshots, the ack, a ping and the first 7 bytes of a fifth
    // snapshot.
    ASSERT_TRUE(client.SendRaw(brush(1) + brush(2) + ack + brush(3) + ping + brush(4) + split.substr(0, 7)));

    int received = 0;
    BriselBrushStateSnapshot snapshot;
    const auto drain = [&] {
        while (brushes.PopForConnection(1, &snapshot)) {
            ++received;
            // readVersion counts 1, 2, 3 and so on, so the order of arrival is preserved.
            EXPECT_EQ(snapshot.readVersion, static_cast<std::uint64_t>(received));
        }
        return received;
    };
    EXPECT_TRUE(WaitUntil([&] { return drain() == 4; }));
    BriselOperationResult result;
    ASSERT_TRUE(WaitUntil([&] { return server.TakeOperationResult(&result); }));
    EXPECT_EQ(result.seq, seq);
    EXPECT_EQ(result.status, kBriselOperationSucceeded);
    ASSERT_TRUE(client.ReadFrame(&frame));
    // 0x8A is a final pong frame, sent in reply to the ping inside the batch.
    EXPECT_EQ(frame.first, 0x8A);  // the pong
    // The half-sent fifth snapshot must not have been delivered yet.
    EXPECT_EQ(drain(), 4);

    // The rest of the frame completes the snapshot, and the link stays open.
    ASSERT_TRUE(client.SendRaw(split.substr(7)));
    EXPECT_TRUE(WaitUntil([&] { return drain() == 5; }));
    EXPECT_EQ(server.ConnectionId(), 1u);
    server.Stop();
}

TEST_F(ProtocolServerTest, PingIsAnsweredAndAnErrorReplyMustBeWellFormed) {
    StartServer();
    PluginClient client;
    ConnectClient(client, 1, 1);
    // 125 bytes is the largest control payload WebSocket allows, and it must be echoed in full.
    ASSERT_TRUE(client.SendRaw(test::EncodeClientFrame(9, std::string(125, 'p'))));
    PluginFrame pong;
    ASSERT_TRUE(client.ReadFrame(&pong));
    EXPECT_EQ(pong.first, 0x8A);
    EXPECT_EQ(pong.payload, std::string(125, 'p'));
    EXPECT_TRUE(log_.WaitFor("protocol.control-frame connection=1 opcode=9 bytes=125"));

    // Refused error replies: an empty message, a userMessage of 2049 characters, and a readVersion
    // of 0.
    const std::string badReplies[] = {
        ",\"message\":\"\"}",
        ",\"message\":\"m\",\"userMessage\":\"" + std::string(2049, 'u') + "\"}",
        ",\"message\":\"m\",\"readVersion\":0}",
    };
    std::uint64_t id = 1;
    for (const std::string& tail : badReplies) {
        // The previous reply closed the link, so the same client object reconnects and gets the
        // next id.
        if (id > 1) ConnectClient(client, 1, id);
        const std::uint64_t seq = Submit(BriselMakeColorStateRequest());
        PluginFrame frame;
        ASSERT_TRUE(client.ReadFrame(&frame));
        ASSERT_TRUE(client.SendText("{\"error\":" + std::to_string(seq) + tail));
        EXPECT_TRUE(log_.WaitFor(ClosedLine(id, seq, "color.state.request", "invalid runtime frame"))) << tail;
        EXPECT_EQ(NextResult().status, kBriselOperationConnectionClosed);
        ++id;
    }
}

TEST_F(ProtocolServerTest, RequestsOfAnotherConnectionOrWithoutAClientFailAtOnce) {
    StartServer();
    // With no client connected, the request fails at once as unsent.
    const std::uint64_t orphan = Submit(BriselMakeColorStateRequest());
    BriselOperationResult result = NextResult();
    EXPECT_EQ(result.seq, orphan);
    EXPECT_EQ(result.message, "The connection closed before the operation was sent.");
    EXPECT_TRUE(result.connectionClosed);

    PluginClient client;
    ConnectClient(client, 1, 1);
    BriselPluginRequest stale = BriselMakeColorStateRequest();
    // A request tagged with an id other than the live connection is failed without being sent. The
    // result keeps the stale id 7.
    stale.connectionId = 7;
    const std::uint64_t staleSeq = Submit(stale);
    result = NextResult();
    EXPECT_EQ(result.seq, staleSeq);
    EXPECT_EQ(result.connectionId, 7u);
    EXPECT_EQ(result.message, "The operation belongs to a closed connection.");
    EXPECT_TRUE(result.connectionClosed);
    const std::uint64_t sent = Submit(BriselMakeBrushStateRequest());
    PluginFrame frame;
    ASSERT_TRUE(client.ReadFrame(&frame));
    // The request that is sent afterwards proves the stale one never reached the wire.
    EXPECT_EQ(frame.payload, "{\"seq\":" + std::to_string(sent) + ",\"type\":\"brush.state.request\"}");
}

TEST_F(ProtocolServerTest, PluginStoppingEndsTheWorker) {
    StartServer();
    PluginClient client;
    ConnectClient(client, 1, 1);
    ASSERT_TRUE(client.SendText("{\"event\":\"plugin.lifecycle.stopping\"}"));
    // The stop event sets IsPluginStopping, which stays set until Stop.
    ASSERT_TRUE(WaitUntil([&] { return server_.IsPluginStopping(); }));
    EXPECT_TRUE(log_.WaitFor("protocol.plugin-stopping 1"));
    EXPECT_TRUE(log_.WaitFor(ClosedLine(1, 0, "unknown", "plugin stopping")));
    EXPECT_TRUE(client.WaitForClose(2000));
    EXPECT_FALSE(server_.Start(0));  // the ended worker is joined only by Stop
    server_.Stop();
    // After Stop a new Start succeeds and the stopping flag is cleared.
    EXPECT_TRUE(server_.Start(0));
    EXPECT_FALSE(server_.IsPluginStopping());
}

TEST_F(ProtocolServerTest, StopEndsEveryWaitPromptly) {
    // Each state the worker can wait in: listening, inside a handshake, idle link, reply awaited.
    for (int state = 0; state < 4; ++state) {
        BriselProtocolDeadlines slow;  // the product's 15 s deadlines
        server_.SetDeadlines(slow);
        StartServer();
        PluginClient client;
        // State 0 has no client, state 1 has a socket that never upgrades, state 2 has an idle
        // link, and state 3 has a request awaiting its reply.
        if (state == 1) ASSERT_TRUE(client.Connect(false, port_));
        if (state >= 2) ConnectClient(client, 1, 1);
        if (state == 3) {
            Submit(BriselMakeColorStateRequest());
            PluginFrame frame;
            ASSERT_TRUE(client.ReadFrame(&frame));
        }
        // The pause gives the worker time to reach the wait for the current state.
        std::this_thread::sleep_for(50ms);
        const auto before = std::chrono::steady_clock::now();
        server_.Stop();
        const auto took = std::chrono::steady_clock::now() - before;
        // A wait that ignored the stop would last its full 15 s deadline.
        EXPECT_LT(took, 2s) << "state " << state;
    }
    // Stop restarts the ids, and the only submission in the test gets seq 1, so the state-3
    // request logs as connection 1, seq 1.
    EXPECT_TRUE(log_.Has(ClosedLine(1, 1, "color.state.request", "frame header: socket I/O canceled")));
}

// Damaged upgrade requests and damaged frames from many clients: the worker must keep serving.
TEST_F(ProtocolServerTest, SurvivesMalformedClients) {
    StartServer();
    // A fixed seed makes the damaged bytes the same on every run.
    test::WireMutator mutator(4711);
    const std::string frames[] = {test::EncodeClientFrame(1, "{\"event\":\"plugin.lifecycle.stopping\"}"),
                                  test::EncodeClientFrame(8, std::string("\x03\xE8", 2)),
                                  test::EncodeClientFrame(1, std::string(70000, 'x'))};
    std::uint64_t connected = 0;
    for (int i = 0; i < 60; ++i) {
        PluginClient client;
        ASSERT_TRUE(client.Connect((i & 1) != 0, port_));
        // Every third client sends a damaged upgrade. The others upgrade properly and then send
        // one damaged frame.
        if (i % 3 == 0) {
            client.SendRaw(mutator.Mutate(PluginUpgradeRequest(port_, 1)));
        } else if (client.Upgrade(PluginUpgradeRequest(port_, 1))) {
            ++connected;
            ASSERT_TRUE(WaitUntil([&] { return server_.ConnectionId() == connected; }));
            client.SendRaw(mutator.Mutate(frames[mutator.Next() % std::size(frames)]));
        }
        client.Close();
        // Each client must be gone before the next one, so the expected ids stay in step.
        ASSERT_TRUE(WaitUntil([&] { return !server_.IsConnected(); }));
        if (server_.IsPluginStopping()) {  // a damaged frame may still be a valid stop announcement
            server_.Stop();
            StartServer();
            // A restart numbers connections from 1 again.
            connected = 0;
        }
    }
    PluginClient valid;
    // A clean client must still be served after all the damage.
    ConnectClient(valid, 1, connected + 1);
}

TEST_F(ProtocolServerTest, HandoffIsConfirmedOnAnIdleLinkOrFailedByAClose) {
    StartServer();
    // Without a client the handoff stays pending until release is marked. Then it is confirmed,
    // since the link is idle.
    server_.BeginWorkspaceInputHandoff(1, [] {});
    EXPECT_EQ(server_.PollWorkspaceInputHandoff(1), kBriselHandoffPending);
    server_.MarkWorkspaceInputHandoffReleased(1);
    EXPECT_TRUE(WaitUntil([&] { return server_.PollWorkspaceInputHandoff(1) == kBriselHandoffConfirmed; }));
    // A handoff id that was never begun also reads as pending.
    EXPECT_EQ(server_.PollWorkspaceInputHandoff(2), kBriselHandoffPending);

    PluginClient client;
    ConnectClient(client, 1, 1);
    server_.BeginWorkspaceInputHandoff(2, [] {});
    Submit(BriselMakeColorStateRequest());
    PluginFrame frame;
    ASSERT_TRUE(client.ReadFrame(&frame));
    client.Close();
    // Closing while a request is in flight ends handoff 2 as ConnectionClosed.
    EXPECT_TRUE(WaitUntil([&] { return server_.PollWorkspaceInputHandoff(2) == kBriselHandoffConnectionClosed; }));
    server_.MarkWorkspaceInputHandoffReleased(2);
    std::this_thread::sleep_for(50ms);
    // A release marked afterwards does not overwrite the closed outcome.
    EXPECT_EQ(server_.PollWorkspaceInputHandoff(2), kBriselHandoffConnectionClosed);
    // An empty callback throws std::bad_function_call, which shows that Begin invokes the callback
    // itself.
    EXPECT_THROW(server_.BeginWorkspaceInputHandoff(3, std::function<void()>()), std::bad_function_call);
}

}  // namespace
}  // namespace brisel
