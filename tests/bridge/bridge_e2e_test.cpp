// The companion variant for tests, started by the simulated host, with the host's plug-in client
// on the other end of the loopback link.

#include "native/bridge/plugin_request.h"
#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"

#include <gtest/gtest.h>

#include <iostream>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace brisel {
namespace {

using test::ChildProcess;
using test::CompanionProfile;
using test::Quote;
using test::SiblingPath;

constexpr DWORD kRunMs = 60000;
// The plug-in answers until the companion closes the link. The companion's start-up takes seconds
// under Wine, more on a loaded machine, so no fixed span fits; the bound only ends a failed run.
constexpr const wchar_t* kPluginRun = L"plugin-run 120000";

struct Session {
    CompanionProfile profile;
    test::ScratchFolder reports{L"brisel-bridge-e2e"};
    std::wstring report = reports.Join(L"host.jsonl");
    std::uint16_t port = test::FreeLoopbackPort();
    ChildProcess host;
    std::optional<DWORD> hostExit;

    // What the companion and the host left behind, printed when a test of the session failed.
    ~Session() {
        if (!::testing::Test::HasFailure()) return;
        std::string text;
        if (test::ReadFileBytes(profile.LogPath(), &text)) std::cout << "runtime log:\n" << text;
        if (test::ReadFileBytes(report, &text)) std::cout << "host report:\n" << text;
    }

    // Runs the host's script to its end: the host starts the companion, plays the plug-in, exits.
    // With `stopAfterFrames`, the plug-in announces its stop once it has received that many
    // requests, not after a fixed time that could end before the companion's loop sent anything.
    void Run(const std::wstring& requests_json, const std::vector<std::wstring>& commands,
             std::size_t stopAfterFrames = 0) {
        std::wstring line = Quote(SiblingPath(L"Photoshop.exe")) + L" --companion=" +
                            Quote(SiblingPath(L"BriselTestCompanion.exe")) + L" --report=" + Quote(report) +
                            L" --plugin-port=" + std::to_wstring(port) + L" --do=start-companion";
        for (std::wstring command : commands) {
            for (size_t at = command.find(L'"'); at != std::wstring::npos; at = command.find(L'"', at + 2)) {
                command.insert(at, 1, L'\\');
            }
            line += L" " + Quote(L"--do=" + command);
        }
        line += L" --do=\"exit 0\"";
        auto environment = profile.Environment();
        environment.emplace_back(L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(port));
        environment.emplace_back(L"BRISEL_TEST_REQUESTS", requests_json);
        // The link carries only the test's requests: the views that read Photoshop's state on their
        // own (the document toolbar, the picker) are recording stand-ins.
        environment.emplace_back(L"BRISEL_TEST_RECORD_VIEWS", L"1");
        host = ChildProcess::Start(line, environment);
        ASSERT_TRUE(host.Started());
        if (stopAfterFrames != 0) {
            // Lines of the inbox go out while "plugin-run" runs, after the answers to what came in.
            EXPECT_TRUE(test::WaitUntil([&] { return Frames().size() >= stopAfterFrames; }, kRunMs));
            EXPECT_TRUE(test::WriteFileBytes(report + L".inbox", "{\"event\":\"plugin.lifecycle.stopping\"}\n"));
        }
        hostExit = host.Wait(kRunMs);
        // The companion follows its host; its log is complete once it wrote "session.end".
        test::WaitForJsonEvent(profile.LogPath(), "session.end", kRunMs);
    }

    std::vector<nlohmann::json> Lines(const std::wstring& path, const std::string& event) const {
        std::vector<nlohmann::json> out;
        for (const auto& line : test::ReadJsonLines(path)) {
            if (line.value("event", "") == event) out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> Details(const std::string& event) const {
        std::vector<std::string> out;
        for (const auto& line : Lines(profile.LogPath(), event)) out.push_back(line.value("detail", ""));
        return out;
    }
    std::vector<std::string> Frames() const {
        std::vector<std::string> out;
        for (const auto& line : Lines(report, "plugin.frame")) out.push_back(line.value("payload", ""));
        return out;
    }
    std::optional<DWORD> CompanionExit() const {
        const auto started = Lines(report, "companion.exited");
        if (started.empty()) return std::nullopt;
        return started.front().at("exitCode").get<DWORD>();
    }
};

std::string Serialized(BriselPluginRequest request, std::uint64_t seq) {
    request.seq = seq;
    return BriselSerializePluginRequest(request);
}

const wchar_t* kTwoRequests =
    LR"([{"type":5,"value":25},{"type":14,"mode":"multiply"},{"type":25,"kind":"command","action":"photoshop.layer.new"}])";

TEST(BridgeEndToEnd, AcknowledgedRequestsAndThePluginsStopOverIpv4) {
    Session session;
    session.Run(kTwoRequests, {L"plugin-connect ipv4", L"plugin-answer ack", kPluginRun, L"wait-companion 20000"}, 3);
    EXPECT_EQ(session.hostExit, std::optional<DWORD>(0));
    ASSERT_EQ(session.Lines(session.report, "plugin.connected").size(), 1u);
    const std::vector<std::string> expected = {
        Serialized(BriselMakeBrushParameterCommitRequest(0, 25), 1),
        Serialized(BriselMakeBrushModeCommitRequest("multiply"), 2),
        Serialized(BriselMakeQuickActionRequest("command", "photoshop.layer.new"), 3),
    };
    EXPECT_EQ(session.Frames(), expected);
    EXPECT_EQ(session.Details("operation.failed").size(), 0u);
    EXPECT_EQ(session.CompanionExit(), std::optional<DWORD>(0));
    EXPECT_EQ(session.Details("protocol.plugin-stopping"), std::vector<std::string>{"1"});
    EXPECT_EQ(session.Details("shutdown.begin"), std::vector<std::string>{"plugin"});
}

TEST(BridgeEndToEnd, ErrorsCompleteRequestsOverIpv6) {
    Session session;
    session.Run(kTwoRequests, {L"plugin-connect ipv6", L"plugin-answer error", kPluginRun, L"wait-companion 20000"}, 3);
    EXPECT_EQ(session.Lines(session.report, "plugin.connected").at(0).value("family", ""), "ipv6");
    EXPECT_EQ(session.Frames().size(), 3u);
    EXPECT_EQ(session.Details("operation.failed"),
              (std::vector<std::string>{"brush.size.commit seq=1 connection=1: stand-in refused",
                                        "brush.mode.commit seq=2 connection=1: stand-in refused",
                                        "quick.action.execute seq=3 connection=1 kind=command "
                                        "action=photoshop.layer.new: stand-in refused"}));
    EXPECT_EQ(session.CompanionExit(), std::optional<DWORD>(0));
}

// The one real wait for the product's 15 s reply deadline.
TEST(BridgeEndToEnd, AnUnansweredRequestFailsAfterFifteenSecondsAndClosesTheLink) {
    Session session;
    session.Run(LR"([{"type":5,"value":25},{"type":21}])",
                {L"plugin-connect ipv4", L"plugin-answer silent", kPluginRun, L"exit 0"});
    EXPECT_EQ(session.Lines(session.report, "plugin.closed").size(), 1u);
    EXPECT_EQ(session.Frames(), std::vector<std::string>{Serialized(BriselMakeBrushParameterCommitRequest(0, 25), 1)});
    EXPECT_EQ(session.Details("protocol.connection.closed"),
              std::vector<std::string>{
                  "connection=1 seq=1 type=brush.size.commit reason=frame header: socket deadline expired"});
    EXPECT_EQ(session.Details("operation.failed"),
              std::vector<std::string>{"brush.size.commit seq=1 connection=1: The connection closed before Photoshop "
                                       "confirmed the operation. Check Photoshop before repeating it."});
    // Logged once: as the colour read set's failure when the set had already let go of the closed
    // connection, otherwise as a failure nobody handled.
    const auto sync_failures = session.Details("state.sync.failed");
    ASSERT_EQ(sync_failures.size(), 1u);
    EXPECT_EQ(sync_failures[0].rfind("color.state.request seq=2 connection=1", 0), 0u) << sync_failures[0];
    EXPECT_TRUE(sync_failures[0].ends_with(" The connection closed before the operation was sent."))
        << sync_failures[0];
}

TEST(BridgeEndToEnd, ATakenPortEndsStartUpWithExitCodeOne) {
    CompanionProfile profile;
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET holder = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    int length = sizeof(address);
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(holder, 1);
    auto environment = profile.Environment();
    environment.emplace_back(L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(::ntohs(address.sin_port)));
    ChildProcess companion =
        ChildProcess::Start(Quote(SiblingPath(L"BriselTestCompanion.exe")) + L" --standalone", environment);
    EXPECT_EQ(companion.Wait(kRunMs), std::optional<DWORD>(1));
    ::closesocket(holder);
    ::WSACleanup();
    std::vector<std::string> events;
    for (const auto& line : test::ReadJsonLines(profile.LogPath())) events.push_back(line.value("event", ""));
    // The icon set is built before the server listens.
    EXPECT_EQ(events, (std::vector<std::string>{"session.start", "photoshop.icons.loaded", "protocol.listen.failed",
                                                "session.end"}));
}

}  // namespace
}  // namespace brisel
