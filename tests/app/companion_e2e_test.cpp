// The real companion started by the simulated host, as a painter's session would start it.

#include "native/app/json_object_decoder.h"
#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace brisel {
namespace {

using test::ChildProcess;
using test::CompanionProfile;
using test::Quote;
using test::SiblingPath;
using test::WaitForJsonEvent;

// Start-up creates every HUD's graphics, which takes seconds under Wine while other tests run.
constexpr DWORD kStartMs = 60000;

std::wstring Companion() { return Quote(SiblingPath(L"Brisel.exe")); }
std::wstring Host() { return Quote(SiblingPath(L"Photoshop.exe")); }

// The companion's UI thread has a message queue only once it made its first window; retry until then.
bool PostQuit(DWORD thread_id, WPARAM code) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::PostThreadMessageW(thread_id, WM_QUIT, code, 0)) return true;
        ::Sleep(50);
    }
    return false;
}

// The window start-up creates last, once it belongs to `process_id`.
HWND LastStartupWindow(DWORD process_id) {
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, L"BriselSliderHudCursorWindow", nullptr)) != nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == process_id) return window;
    }
    return nullptr;
}

// The main loop runs: start-up made its last window, and the UI thread answers a message sent to it
// (nothing before the loop pumps messages once the windows exist).
bool LoopAnswers(DWORD process_id) {
    return test::WaitUntil([&] {
        HWND window = LastStartupWindow(process_id);
        DWORD_PTR answer = 0;
        return window != nullptr &&
               ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) != 0;
    }, kStartMs);
}

std::vector<std::string> Events(const std::wstring& log_path) {
    std::vector<std::string> events;
    for (const auto& line : test::ReadJsonLines(log_path)) events.push_back(line.value("event", ""));
    return events;
}

std::string DetailOf(const std::wstring& log_path, const std::string& event) {
    for (const auto& line : test::ReadJsonLines(log_path)) {
        if (line.value("event", "") == event) return line.value("detail", "");
    }
    return "<missing>";
}

// A host that stays up until the test ends it, and a companion bound to it by process id.
struct BoundCompanion {
    CompanionProfile profile;
    ChildProcess host;
    ChildProcess companion;

    BoundCompanion() {
        host = ChildProcess::Start(Host() + L" --do=\"wait 60000\" --do=\"exit 0\"", profile.Environment());
        companion = ChildProcess::Start(
            Companion() + L" --photoshop-process-id=" + std::to_wstring(host.ProcessId()), profile.Environment());
    }
    // Start-up is over once the loop answers: HUDs created after the server listens still log (the
    // picker's shader compile).
    bool Running() {
        return WaitForJsonEvent(profile.LogPath(), "protocol.listen.ready", kStartMs).has_value() &&
               LoopAnswers(companion.ProcessId());
    }
};

TEST(CompanionSession, ChildOfTheHostLogsAndEndsWithTheHost) {
    CompanionProfile profile;
    test::ScratchFolder reports;
    const std::wstring report = reports.Join(L"host.jsonl");
    ChildProcess host = ChildProcess::Start(
        Host() + L" --report=" + Quote(report) + L" --do=start-companion --do=\"wait 4000\" --do=\"exit 0\"",
        profile.Environment());
    ASSERT_TRUE(host.Started());
    const auto started = WaitForJsonEvent(report, "companion.started", kStartMs);
    ASSERT_TRUE(started.has_value());
    ChildProcess companion = ChildProcess::Open(started->at("pid").get<DWORD>());
    ASSERT_TRUE(companion.Started());
    ASSERT_TRUE(WaitForJsonEvent(profile.LogPath(), "session.start", kStartMs).has_value());

    EXPECT_EQ(host.Wait(kStartMs), std::optional<DWORD>(0));
    EXPECT_EQ(companion.Wait(kStartMs), std::optional<DWORD>(0));

    std::string text;
    ASSERT_TRUE(test::ReadFileBytes(profile.LogPath(), &text));
    const auto lines = test::SplitLines(text);
    ASSERT_GE(lines.size(), 3u);
    const std::regex first(
        R"re(^\{"utc":"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z","tickMs":\d+,"pid":)re" +
        std::to_string(companion.ProcessId()) +
        R"re(,"sessionStart":"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z","event":"session\.start","detail":""\}$)re");
    EXPECT_TRUE(std::regex_match(lines.front(), first)) << lines.front();
    const auto events = Events(profile.LogPath());
    EXPECT_EQ(events.back(), "session.end");
    EXPECT_EQ(DetailOf(profile.LogPath(), "shutdown.begin"), "host");
}

TEST(CompanionSession, SecondCompanionForTheSameSessionExitsAtOnceWithoutLogging) {
    BoundCompanion first;
    ASSERT_TRUE(first.Running());
    const size_t lines_before = Events(first.profile.LogPath()).size();

    ChildProcess second = ChildProcess::Start(
        Companion() + L" --photoshop-process-id=" + std::to_wstring(first.host.ProcessId()), first.profile.Environment());
    EXPECT_EQ(second.Wait(kStartMs), std::optional<DWORD>(0));
    EXPECT_EQ(Events(first.profile.LogPath()).size(), lines_before);

    first.host.Terminate();  // a host that crashes ends the session just the same
    EXPECT_EQ(first.companion.Wait(kStartMs), std::optional<DWORD>(0));
    EXPECT_EQ(DetailOf(first.profile.LogPath(), "shutdown.begin"), "host");
    EXPECT_EQ(Events(first.profile.LogPath()).back(), "session.end");
}

TEST(CompanionSession, UnusableHostArgumentsEndQuietly) {
    const wchar_t* arguments[] = {
        L"",
        L" --photoshop-process-id=abc",
        L" --photoshop-process-id=0",
        L" --photoshop-process-id=4294967296",
        L" --photoshop-process-id=",
        L" --photoshop-process-id=0 --standalone",
        L" --standalonex",
    };
    for (const wchar_t* argument : arguments) {
        CompanionProfile profile;
        ChildProcess companion = ChildProcess::Start(Companion() + argument, profile.Environment());
        EXPECT_EQ(companion.Wait(kStartMs), std::optional<DWORD>(0)) << argument;
        EXPECT_FALSE(test::FileExists(profile.appdata.Join(L"Brisel"))) << argument;
    }
}

TEST(CompanionSession, QuitMessageEndsWithItsCode) {
    BoundCompanion session;
    ASSERT_TRUE(session.Running());
    ASSERT_TRUE(PostQuit(session.companion.ThreadId(), 42));
    EXPECT_EQ(session.companion.Wait(kStartMs), std::optional<DWORD>(42));
    EXPECT_EQ(DetailOf(session.profile.LogPath(), "shutdown.begin"), "ordinary");
    EXPECT_EQ(Events(session.profile.LogPath()).back(), "session.end");
}

// The colour wheel's shaders compile on Windows; under Wine the log says once, in the compiler's own
// words, why the CPU renderer draws the fields instead.
TEST(CompanionSession, LogsAWheelShaderCompileFailureOnce) {
    BoundCompanion session;
    ASSERT_TRUE(session.Running());
    const std::string event = "color.shader.compile.failed";
    if (test::RunsUnderWine()) {
        const auto failed = WaitForJsonEvent(session.profile.LogPath(), event, kStartMs);
        ASSERT_TRUE(failed.has_value());
        const std::string detail = failed->value("detail", "");
        EXPECT_EQ(detail.rfind("hr=0x", 0), 0u) << detail;
        EXPECT_GT(detail.size(), std::string("hr=0x80004005 ").size()) << detail;
    }
    ASSERT_TRUE(PostQuit(session.companion.ThreadId(), 0));
    EXPECT_EQ(session.companion.Wait(kStartMs), std::optional<DWORD>(0));
    const auto events = Events(session.profile.LogPath());
    EXPECT_EQ(std::count(events.begin(), events.end(), event), test::RunsUnderWine() ? 1 : 0);
}

TEST(CompanionSession, StandaloneRunsWithoutAHost) {
    CompanionProfile profile;
    ChildProcess companion = ChildProcess::Start(Companion() + L" --standalone", profile.Environment());
    ASSERT_TRUE(WaitForJsonEvent(profile.LogPath(), "session.start", kStartMs).has_value());
    // The loop runs and keeps running without a host handle to wait on.
    ASSERT_TRUE(LoopAnswers(companion.ProcessId()));
    EXPECT_FALSE(companion.Wait(0).has_value());
    ASSERT_TRUE(PostQuit(companion.ThreadId(), 0));
    EXPECT_EQ(companion.Wait(kStartMs), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace brisel
