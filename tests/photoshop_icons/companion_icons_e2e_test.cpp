// The companion builds its HUD icon set at start-up: from the stand-in installation beside the
// simulated host, or, standalone, from built-in pictures and fallbacks.

#include "tests/support/companion_harness.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::ChildProcess;
using test::CompanionProfile;
using test::Quote;
using test::SiblingPath;

// Building the set composes every icon on a software device: seconds under Wine.
constexpr DWORD kIconsMs = 90000;

// Collects the detail of every log line whose event matches, in file order; a line without detail
// gives an empty string.
std::vector<std::string> Details(const std::wstring& log_path, const std::string& event) {
    std::vector<std::string> details;
    for (const auto& line : test::ReadJsonLines(log_path)) {
        if (line.value("event", "") == event) details.push_back(line.value("detail", ""));
    }
    return details;
}

// Retries up to 200 times, 50 ms apart (about 10 s), because posting to a thread fails until it
// has a message queue. Returns false if never accepted.
bool PostQuit(DWORD thread_id) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::PostThreadMessageW(thread_id, WM_QUIT, 0, 0)) return true;
        ::Sleep(50);
    }
    return false;
}

TEST(CompanionIcons, HostInstallationMapsEveryIcon) {
    CompanionProfile profile;
    test::ScratchFolder reports;
    const std::wstring report = reports.Join(L"host.jsonl");
    // The host starts the companion, waits up to 120 s, then exits 0, so the companion has time to
    // build its icons.
    ChildProcess host = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --report=" + Quote(report) +
                                                L" --do=start-companion --do=\"wait 120000\" --do=\"exit 0\"",
                                            profile.Environment());
    ASSERT_TRUE(host.Started());
    const auto loaded = test::WaitForJsonEvent(profile.LogPath(), "photoshop.icons.loaded", kIconsMs);
    std::string log_text, report_text;
    test::ReadFileBytes(profile.LogPath(), &log_text);
    test::ReadFileBytes(report, &report_text);
    // On failure both the companion log and the host report are printed.
    ASSERT_TRUE(loaded.has_value()) << log_text << report_text;
    EXPECT_EQ(loaded->value("detail", ""), "mapped=97");
    EXPECT_TRUE(Details(profile.LogPath(), "photoshop.icon.error").empty());
    EXPECT_EQ(Details(profile.LogPath(), "photoshop.icons.svg-rasterizer").size(), 1u);

    const auto started = test::WaitForJsonEvent(report, "companion.started", kIconsMs);
    ASSERT_TRUE(started.has_value());
    // The companion is opened by the pid in the host report before the host is ended, so its exit
    // code can still be waited on.
    ChildProcess companion = ChildProcess::Open(started->at("pid").get<DWORD>());
    host.Terminate();
    EXPECT_EQ(companion.Wait(kIconsMs), std::optional<DWORD>(0));
}

TEST(CompanionIcons, StandaloneBuildsTheFallbackSetAndRunsOn) {
    CompanionProfile profile;
    ChildProcess companion = ChildProcess::Start(Quote(SiblingPath(L"Brisel.exe")) + L" --standalone",
                                                 profile.Environment());
    const auto loaded = test::WaitForJsonEvent(profile.LogPath(), "photoshop.icons.loaded", kIconsMs);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->value("detail", ""), "mapped=97");
    const auto errors = Details(profile.LogPath(), "photoshop.icon.error");
    // 97 rows less the 8 built in: every other row fails for want of a process handle.
    EXPECT_EQ(errors.size(), 89u);
    for (const std::string& error : errors) {
        EXPECT_NE(error.find(": Photoshop process handle is required"), std::string::npos) << error;
    }
    ::Sleep(300);
    // Still running after 300 ms shows the failed rows did not stop it.
    EXPECT_FALSE(companion.Wait(0).has_value());  // still running
    ASSERT_TRUE(PostQuit(companion.ThreadId()));
    EXPECT_EQ(companion.Wait(kIconsMs), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace brisel
