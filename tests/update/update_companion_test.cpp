// The companion's update check while it runs: a feed that never answers must not hold up shutdown.

#include "tests/support/companion_harness.h"
#include "tests/support/https_test_server.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(UpdateCompanion, ShutdownIsNotHeldUpByAPendingFeedRequest) {
    test::HttpsTestServer server;
    if (!test::ReadHttpsTestServer(&server)) GTEST_SKIP() << "no loopback HTTPS server (run through CTest)";
    test::CompanionProfile profile;
    auto environment = profile.Environment();
    environment.emplace_back(L"BRISEL_UPDATE_MANIFEST_URL", server.Url(L"/slow/30"));
    test::ChildProcess companion =
        test::ChildProcess::Start(test::Quote(test::SiblingPath(L"Brisel.exe")) + L" --standalone", environment);
    // The check starts once the companion listens; before that, start-up (every HUD's graphics) can
    // take seconds under Wine while other tests run.
    ASSERT_TRUE(test::WaitForJsonEvent(profile.LogPath(), "protocol.listen.ready", 60000).has_value());
    // The brush size cursor's window is the last one start-up creates: from then on the loop takes the quit.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const nlohmann::json windows = test::InspectProcessWindows(companion.ProcessId());
            return test::FindWindowOfClass(windows, "BriselSliderHudCursorWindow") != nullptr;
        },
        60000));
    ::Sleep(500);  // the check is under way

    // A quit posted while start-up still creates windows can be taken by a start-up pump, so it is
    // posted again until the process ends; all within far less than the server's 30 s delay or the
    // fetch's 15 s budget.
    std::optional<DWORD> exit_code;
    for (int attempt = 0; attempt < 20 && !exit_code; ++attempt) {
        ::PostThreadMessageW(companion.ThreadId(), WM_QUIT, 5, 0);
        exit_code = companion.Wait(500);
    }
    EXPECT_EQ(exit_code, std::optional<DWORD>(5));
    EXPECT_TRUE(test::WaitForJsonEvent(profile.LogPath(), "session.end", 1000).has_value());
}

}  // namespace
}  // namespace brisel
