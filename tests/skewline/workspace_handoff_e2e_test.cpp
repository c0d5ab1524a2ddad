// The workspace input handoff end to end: the test companion with the channel switched on, bound to the
// simulated host with its plug-in connected, and the sibling plug-in's publisher (a stand-in) in a
// process of its own. Keys are real X input (xdotool on the Xvfb display).

#include "native/skewline/process_identity.h"
#include "tests/skewline/scripted_process.h"
#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace brisel::test {
namespace {

constexpr DWORD kWaitMs = kSessionWaitMs;
constexpr unsigned kSizeKey = 'S';  // the default size binding
const char kGestureWindow[] = "BriselSliderHudWindow";

class WorkspaceHandoffEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const std::uint16_t port = FreeLoopbackPort();
        auto environment = profile_.Environment();
        environment.emplace_back(L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(port));
        // Run mode 2 (hooks take input whatever window is in front) with the channel switched on.
        environment.emplace_back(L"BRISEL_TEST_RUN_MODE", L"2");
        environment.emplace_back(L"BRISEL_TEST_WORKSPACE_INPUT", L"1");
        host_ = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --companion=" +
                                        Quote(SiblingPath(L"BriselTestCompanion.exe")) + L" --report=" + Quote(report_) +
                                        L" --plugin-port=" + std::to_wstring(port) +
                                        L" --do=start-companion --do=focus-main --do=\"plugin-connect ipv4\""
                                        L" --do=\"plugin-run 600000\" --do=\"exit 0\"",
                                    environment);
        ASSERT_TRUE(host_.Started());
        const auto started = WaitForJsonEvent(report_, "companion.started", kWaitMs);
        ASSERT_TRUE(started.has_value());
        companion_ = ChildProcess::Open(started->at("pid").get<DWORD>());
        ASSERT_TRUE(WaitForJsonEvent(report_, "plugin.connected", kWaitMs).has_value());

        BriselProcessIdentity host;
        BriselWorkspaceInputError error;
        ASSERT_TRUE(BriselQueryProcessIdentity(host_.ProcessId(), &host, &error));
        publisher_ = ScriptedProcess::Start(Quote(SiblingPath(L"workspace_input_publisher.exe")) + L" --photoshop-pid=" +
                                            std::to_wstring(host.pid) + L" --photoshop-creation=" +
                                            std::to_wstring(host.creationTime));
        ASSERT_TRUE(publisher_);
        ASSERT_EQ(publisher_->Send("create").value("ok", false), true);
        // The companion listens on the channel once its receiver block says so.
        ASSERT_TRUE(WaitUntil([&] {
            const nlohmann::json block = publisher_->Send("read-receiver");
            return block.value("ok", false) && block["receiverPid"] == companion_.ProcessId() && block["state"] == 1;
        })) << "the companion never listened on the channel";
        // The receiver listens early in start-up; keys pressed before the loop services the hooks go
        // to the host and, held, keep going there until released.
        ASSERT_TRUE(WaitForJsonEvent(profile_.LogPath(), "test.loop.running", kStartUpWaitMs).has_value());
    }

    void TearDown() override {
        if (HasFailure()) {
            std::string text;
            if (ReadFileBytes(profile_.LogPath(), &text)) std::cout << "runtime log:\n" << text;
            if (ReadFileBytes(report_, &text)) std::cout << "host report:\n" << text;
        }
        Xdotool(L"keyup s");
        host_.Terminate();
        if (companion_.Started()) companion_.Wait(kWaitMs);
    }

    bool GestureVisible() const {
        const nlohmann::json windows = InspectProcessWindows(companion_.ProcessId());
        const nlohmann::json* window = FindWindowOfClass(windows, kGestureWindow);
        return window != nullptr && window->value("visible", false);
    }
    size_t Count(const std::string& event, const std::function<bool(const nlohmann::json&)>& match) const {
        size_t count = 0;
        for (const auto& line : ReadJsonLines(report_)) {
            if (line.value("event", "") == event && match(line)) ++count;
        }
        return count;
    }
    size_t BrushReads() const {
        return Count("plugin.frame", [](const nlohmann::json& line) {
            const auto request = nlohmann::json::parse(line.value("payload", ""), nullptr, false);
            return request.is_object() && request.value("type", "") == "brush.state.request";
        });
    }
    size_t HostSizeKeys(UINT message) const {
        return Count("host.key", [message](const nlohmann::json& line) {
            return line.value("vk", 0u) == kSizeKey && line.value("message", 0u) == message;
        });
    }
    // Keys go in only once the companion's loop is free, so its hooks answer them in time.
    bool Keys(const std::wstring& chain) const { return SettleLoop(companion_.ProcessId()) && Xdotool(chain); }
    nlohmann::json Receiver() { return publisher_->Send("read-receiver"); }
    // The publisher takes the rendezvous without waiting, as the companion does on every tick, so a
    // change can meet it busy and is sent again.
    bool Publish(const std::string& command) {
        nlohmann::json reply;
        WaitUntil([&] {
            reply = publisher_->Send(command);
            return !reply.value("busy", false);
        });
        return reply.value("ok", false);
    }

    CompanionProfile profile_;
    ScratchFolder reports_{L"brisel-handoff-e2e"};
    std::wstring report_ = reports_.Join(L"host.jsonl");
    ChildProcess host_;
    ChildProcess companion_;
    std::unique_ptr<ScriptedProcess> publisher_;
};

TEST_F(WorkspaceHandoffEndToEnd, HandoffHidesTheHudAndStopsInterceptionUntilReleased) {
    // Before any handoff the companion takes the size key: the gesture reads the brush and shows.
    size_t reads = BrushReads();
    ASSERT_TRUE(Keys(L"keydown s"));
    ASSERT_TRUE(WaitUntil([&] { return BrushReads() > reads; })) << "the size key did not start the gesture";
    ASSERT_TRUE(WaitUntil([&] { return GestureVisible(); }));
    EXPECT_EQ(HostSizeKeys(WM_KEYDOWN), 0u) << "the companion swallows its shortcut";

    // The sibling plug-in takes the workspace input: every HUD hides, and once the HUD let go and
    // the plug-in link has nothing in flight the companion acknowledges.
    ASSERT_TRUE(Publish("begin"));
    ASSERT_TRUE(WaitUntil([&] { return !GestureVisible(); })) << "the gesture display stayed on screen";
    nlohmann::json block;
    ASSERT_TRUE(WaitUntil([&] {
        block = Receiver();
        return block.value("reply", 0) == 1;
    })) << block.dump();
    EXPECT_EQ(block["handoffSerial"], 1);
    EXPECT_EQ(block["handoffPublisherPid"], publisher_->ProcessId());
    EXPECT_EQ(block["code"], 0);

    // The held shortcut's release stays with the companion, as its down and repeats did; while the
    // plug-in holds the input, a new press reaches the host and opens nothing. One chain keeps the
    // two in order, so the host's only release is the new press's.
    reads = BrushReads();
    const size_t ups = HostSizeKeys(WM_KEYUP);
    const size_t downs_before = HostSizeKeys(WM_KEYDOWN);
    ASSERT_TRUE(Keys(L"keyup s key s"));
    ASSERT_TRUE(WaitUntil([&] { return HostSizeKeys(WM_KEYUP) > ups; })) << "the key never reached the host";
    EXPECT_EQ(HostSizeKeys(WM_KEYUP), ups + 1);
    EXPECT_EQ(HostSizeKeys(WM_KEYDOWN), downs_before + 1);
    EXPECT_EQ(BrushReads(), reads);
    EXPECT_FALSE(GestureVisible());

    // The plug-in lets go: the answer is cleared and the shortcut opens the gesture again.
    ASSERT_TRUE(Publish("end"));
    ASSERT_TRUE(WaitUntil([&] {
        block = Receiver();
        return block.value("handoffSerial", 1) == 0 && block.value("reply", 1) == 0;
    })) << block.dump();
    const size_t downs = HostSizeKeys(WM_KEYDOWN);
    reads = BrushReads();
    ASSERT_TRUE(Keys(L"keydown s"));
    ASSERT_TRUE(WaitUntil([&] { return BrushReads() > reads; })) << "the shortcut stayed off after the release";
    EXPECT_TRUE(WaitUntil([&] { return GestureVisible(); }));
    ASSERT_TRUE(Keys(L"keyup s"));
    EXPECT_TRUE(WaitUntil([&] { return !GestureVisible(); }));
    EXPECT_EQ(HostSizeKeys(WM_KEYDOWN), downs);
}

}  // namespace
}  // namespace brisel::test
