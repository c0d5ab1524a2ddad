// The feed fetch and the checker against the loopback HTTPS server.

#include "native/update/update_checker.h"
#include "tests/support/https_test_server.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace brisel {
namespace {

using Clock = std::chrono::steady_clock;

class UpdateFetch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::ReadHttpsTestServer(&server_)) GTEST_SKIP() << "no loopback HTTPS server (run through CTest)";
    }

    // A feed file under the server's root.
    std::wstring Publish(const std::wstring& name, const std::string& body) {
        EXPECT_TRUE(test::WriteFileBytes(server_.root + L"\\" + name, body));
        return server_.Url(L"/root/" + name);
    }

    test::HttpsTestServer server_;
};

TEST_F(UpdateFetch, StatusAndSizeRules) {
    const struct {
        std::wstring path;
        bool fetched;
        size_t size;
    } cases[] = {
        {L"/size/10", true, 10},
        {L"/size/65536", true, 65536},
        {L"/size/65537", false, 0},
        {L"/status/204", false, 0},
        {L"/status/304", false, 0},
        {L"/status/404", false, 0},
        {L"/to-host/127.0.0.1/size/10", false, 0},  // a redirect to another host is not followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        std::string body = "stale";
        EXPECT_EQ(BriselFetchUpdateManifest(server_.Url(c.path), &body, 15000, nullptr), c.fetched);
        if (c.fetched) {
            EXPECT_EQ(body.size(), c.size);
        }
    }
}

// A connection that closes early ends the body where it broke (Wine reports it as the end of the
// body); the truncated document then fails parsing, so nothing is published.
TEST_F(UpdateFetch, BrokenResponseYieldsNoDocument) {
    std::string body;
    BriselFetchUpdateManifest(server_.Url(L"/broken"), &body, 15000, nullptr);
    EXPECT_LT(body.size(), 100000u);
    BriselUpdateManifest manifest;
    EXPECT_FALSE(BriselParseUpdateManifest(body, &manifest));
}

TEST_F(UpdateFetch, RefusesAddressesOtherThanHttps) {
    // Plain HTTP is refused before any request: a feed read over HTTP could offer a downgrade.
    const std::wstring urls[] = {L"ftp://127.0.0.1/feed.json",
                                 L"http://localhost:" + std::to_wstring(server_.port) + L"/size/10", L"not a url", L""};
    for (const std::wstring& url : urls) {
        std::string body;
        EXPECT_FALSE(BriselFetchUpdateManifest(url, &body, 15000, nullptr));
    }
    EXPECT_FALSE(BriselFetchUpdateManifest(server_.Url(L"/size/10"), nullptr, 15000, nullptr));
    std::string body;
    EXPECT_FALSE(BriselFetchUpdateManifest(server_.Url(L"/size/10"), &body, 15000, [] { return true; }));
}

TEST_F(UpdateFetch, CheckerPublishesTheFeedsDecision) {
    const std::wstring url = Publish(L"offer.json", R"({"product":"brisel-hud","status":"published","version":"2.9",
        "release_url":"https://vantrell.com/release/2.9","release_notes":"Faster"})");
    BriselUpdateChecker checker;
    BriselUpdateState state;
    EXPECT_FALSE(checker.TakeResult(&state));
    EXPECT_FALSE(checker.Start(L""));
    ASSERT_TRUE(checker.Start(url));
    EXPECT_TRUE(checker.Start(L"https://ignored.example/"));
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (!checker.TakeResult(&state) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    checker.Stop();
    EXPECT_EQ(state.available, 1);
    EXPECT_EQ(state.version, "2.9");
    EXPECT_EQ(state.releaseNotes, "Faster");
    EXPECT_FALSE(checker.TakeResult(&state));
    EXPECT_FALSE(checker.TakeResult(nullptr));
}

// The worker waits six hours after a check; Stop must end that wait, and a fetch held up by a slow
// server, without waiting for either.
TEST_F(UpdateFetch, StopEndsAWaitAndASlowFetch) {
    for (const wchar_t* path : {L"/size/10", L"/slow"}) {
        BriselUpdateChecker checker;
        ASSERT_TRUE(checker.Start(server_.Url(path)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Clock::time_point before = Clock::now();
        checker.Stop();
        // Far below the server's 30 s delay and the fetch's 15 s budget.
        EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
        BriselUpdateState state;
        EXPECT_FALSE(checker.TakeResult(&state));
    }
}

}  // namespace
}  // namespace brisel
