// The update manager: user actions, the deferred version, the updater process and the state JSON.

#include "native/update/update_manager.h"
#include "native/update/update_version.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// The settings file as the manager sees it: one value, and failures on demand.
struct FakeStore {
    std::wstring value;
    bool readFails = false;
    bool writeFails = false;
    // Counts only writes that succeeded.
    int writes = 0;

    // Both lambdas capture this, so the store must not outlive this FakeStore. The settings path
    // argument is ignored.
    BriselDeferredVersionStore Store() {
        return {[this](const std::wstring&, std::wstring* out, std::string* error) {
                    if (readFails) {
                        *error = "Settings file is unreadable";
                        return false;
                    }
                    *out = value;
                    return true;
                },
                [this](const std::wstring&, const std::wstring& in, std::string* error) {
                    if (writeFails) {
                        *error = "Settings file is locked";
                        return false;
                    }
                    value = in;
                    ++writes;
                    return true;
                }};
    }
};

struct FakeLaunch {
    int calls = 0;
    bool succeed = true;
    bool withProcess = true;
    // The last state handed to the launch, for checks on what the manager passed.
    BriselUpdateState seen;

    BriselUpdateLaunch Launch() {
        return [this](const BriselUpdateState& state) {
            ++calls;
            seen = state;
            // A default result counts as a failed launch, which the manager reports as
            // launch_failed.
            if (!succeed) return BriselUpdateLaunchResult{};
            // A real process handle so that waits on it behave; an event stands in for a running
            // process (unsignalled) and an ended one (signalled).
            return BriselUpdateLaunchResult{true, withProcess ? ::CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr};
        };
    }
};

// By default the offer includes a download URL and a 64-character digest. With download false both
// stay empty, which sends the launch to the release-page fallback.
BriselUpdateState Offer(std::string version, bool download = true) {
    BriselUpdateState state;
    state.available = 1;
    state.version = std::move(version);
    state.releasePageUrl = "https://vantrell.com/r";
    state.releaseNotes = "Better brushes";
    if (download) {
        state.downloadUrl = "https://download.vantrell.com/setup.exe";
        state.sha256 = std::string(64, 'c');
    }
    return state;
}

// Parsing the output makes field checks independent of key order and spacing.
nlohmann::json StateOf(const BriselUpdateManager& manager) { return nlohmann::json::parse(manager.BuildStateJson()); }

TEST(UpdateManager, ActionResults) {
    struct Case {
        const char* name;
        BriselUpdateState state;
        std::string action;
        std::string version;
        bool launchSucceeds;
        bool writeFails;
        std::string result;
        std::string error;
    };
    BriselUpdateState no_page = Offer("2.2");
    no_page.releasePageUrl.clear();
    // Results are empty on success or a reason code. "2.2.0" against an offer of "2.2" is
    // stale_version here, although the deferral comparison treats the two as equal. An offer
    // without a release page also rejects install.
    const Case cases[] = {
        {"install", Offer("2.2"), "install", "2.2", true, false, "", ""},
        {"defer", Offer("2.2"), "defer", "2.2", true, false, "", ""},
        {"launch fails", Offer("2.2"), "install", "2.2", false, false, "launch_failed", ""},
        {"save fails", Offer("2.2"), "defer", "2.2", true, true, "save_failed", "Settings file is locked"},
        {"other version", Offer("2.2"), "install", "2.2.0", true, false, "stale_version", ""},
        {"nothing offered", BriselUpdateState{}, "defer", "", true, false, "stale_version", ""},
        {"offer without page", no_page, "install", "2.2", true, false, "stale_version", ""},
        {"unknown action", Offer("2.2"), "later", "2.2", true, false, "invalid_action", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStore store;
        store.writeFails = c.writeFails;
        FakeLaunch launch;
        launch.succeed = c.launchSucceeds;
        BriselUpdateManager manager(L"settings.ini", launch.Launch(), store.Store());
        manager.SetState(c.state);
        std::string error;
        EXPECT_EQ(manager.HandleUserAction(c.action, c.version, &error), c.result);
        EXPECT_EQ(error, c.error);
        // launchStarted is true only after an install that succeeded.
        const bool launched = c.action == "install" && c.result.empty();
        EXPECT_EQ(StateOf(manager)["launchStarted"], launched);
        // Exactly one write for a defer that succeeded, storing the offered version.
        EXPECT_EQ(store.writes, c.action == "defer" && c.result.empty() ? 1 : 0);
        if (store.writes == 1) {
            EXPECT_EQ(store.value, L"2.2");
        }
    }
}

TEST(UpdateManager, InstallStartsOneUpdaterAtATime) {
    FakeStore store;
    FakeLaunch launch;
    BriselUpdateManager manager(L"settings.ini", launch.Launch(), store.Store());
    manager.SetState(Offer("2.2"));
    ASSERT_EQ(manager.HandleUserAction("install", "2.2", nullptr), "");
    EXPECT_EQ(launch.calls, 1);
    EXPECT_EQ(launch.seen.downloadUrl, "https://download.vantrell.com/setup.exe");
    // While an updater runs, the offer is not notified.
    EXPECT_FALSE(manager.ShouldNotify());
    // The event stays unsignalled, so the fake process has not ended.
    EXPECT_FALSE(manager.PollLaunchedUpdater());

    // Still running: nothing is started twice.
    EXPECT_EQ(manager.HandleUserAction("install", "2.2", nullptr), "");
    EXPECT_EQ(launch.calls, 1);
}

TEST(UpdateManager, EndedUpdaterIsNoticedOnceAndCanBeStartedAgain) {
    FakeStore store;
    std::vector<HANDLE> started;
    BriselUpdateManager manager(
        L"settings.ini",
        [&started](const BriselUpdateState&) {
            // An event stands in for the process. The duplicate gives the test its own handle to
            // signal and close, whatever the manager does with the one it receives.
            HANDLE process = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            HANDLE watch = nullptr;
            ::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &watch, 0, FALSE,
                              DUPLICATE_SAME_ACCESS);
            started.push_back(watch);
            return BriselUpdateLaunchResult{true, process};
        },
        store.Store());
    manager.SetState(Offer("2.2"));
    ASSERT_EQ(manager.HandleUserAction("install", "2.2", nullptr), "");
    ASSERT_EQ(started.size(), 1u);
    ::SetEvent(started[0]);
    // The end of the updater is reported once: true on the first poll after the signal, false
    // afterwards.
    EXPECT_TRUE(manager.PollLaunchedUpdater());
    EXPECT_FALSE(manager.PollLaunchedUpdater());
    // Once the updater has ended, the offer is notified again and launchStarted goes back to
    // false.
    EXPECT_TRUE(manager.ShouldNotify());
    EXPECT_EQ(StateOf(manager)["launchStarted"], false);

    ASSERT_EQ(manager.HandleUserAction("install", "2.2", nullptr), "");
    EXPECT_EQ(started.size(), 2u);
    // An updater that ended without being polled is replaced by the next "install".
    ::SetEvent(started[1]);
    ASSERT_EQ(manager.HandleUserAction("install", "2.2", nullptr), "");
    EXPECT_EQ(started.size(), 3u);
    // Closes only the test's duplicates.
    for (HANDLE handle : started) ::CloseHandle(handle);
}

TEST(UpdateManager, ReleasePageFallbackKeepsNoProcess) {
    FakeStore store;
    FakeLaunch launch;
    launch.withProcess = false;
    BriselUpdateManager manager(L"settings.ini", launch.Launch(), store.Store());
    manager.SetState(Offer("2.2", /*download=*/false));
    // The page fallback counts as success, but with no process launchStarted stays false and the
    // offer is still notified.
    EXPECT_EQ(manager.HandleUserAction("install", "2.2", nullptr), "");
    EXPECT_EQ(StateOf(manager)["launchStarted"], false);
    EXPECT_TRUE(manager.ShouldNotify());
}

// The browser as the fallback sees it: the pages it was asked to open, and whether it opens them.
struct FakeBrowser {
    bool opens = true;
    std::vector<std::string> opened;

    BriselReleasePageOpener Opener() {
        return [this](const std::string& url) {
            opened.push_back(url);
            return opens;
        };
    }
};

TEST(UpdateManager, ReleasePageOpensWhenTheUpdaterCannotStart) {
    // Without local application data no updater copy can be made, whatever lies beside this test.
    const test::ScopedEnvironmentVariable no_local_data(L"LOCALAPPDATA", nullptr);
    BriselUpdateState no_digest = Offer("2.2");
    no_digest.sha256.clear();
    BriselUpdateState no_page = Offer("2.2");
    no_page.releasePageUrl.clear();
    BriselUpdateState withdrawn = Offer("2.2", /*download=*/false);
    withdrawn.available = 0;
    struct Case {
        const char* name;
        BriselUpdateState state;
        bool browserOpens;
        bool launched;
        bool pageOpened;
    };
    // launched is true exactly when the page opened. The page is asked for whenever an available
    // offer with a page cannot start an updater. A withdrawn offer opens nothing.
    const Case cases[] = {
        {"feed gives no download", Offer("2.2", /*download=*/false), true, true, true},
        {"feed gives no digest", no_digest, true, true, true},
        {"updater cannot start", Offer("2.2"), true, true, true},
        {"browser refuses", Offer("2.2", /*download=*/false), false, false, true},
        {"no release page", no_page, true, false, false},
        {"nothing offered", withdrawn, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBrowser browser;
        browser.opens = c.browserOpens;
        const BriselUpdateLaunchResult result = BriselLaunchUpdateOrOpenReleasePage(c.state, browser.Opener());
        EXPECT_EQ(result.launched, c.launched);
        // No case yields a process, because here an updater never starts.
        EXPECT_EQ(result.process, nullptr);
        EXPECT_EQ(browser.opened, c.pageOpened ? std::vector<std::string>{"https://vantrell.com/r"}
                                               : std::vector<std::string>{});
    }

    // "install" through the fallback: the page counts as launched but holds no updater.
    FakeStore store;
    FakeBrowser browser;
    BriselUpdateManager manager(
        L"settings.ini",
        [&browser](const BriselUpdateState& state) {
            return BriselLaunchUpdateOrOpenReleasePage(state, browser.Opener());
        },
        store.Store());
    manager.SetState(Offer("2.2", /*download=*/false));
    EXPECT_EQ(manager.HandleUserAction("install", "2.2", nullptr), "");
    EXPECT_EQ(StateOf(manager)["launchStarted"], false);
    browser.opens = false;
    // When the browser refuses, install reports launch_failed. Both installs asked the browser,
    // hence two URLs.
    EXPECT_EQ(manager.HandleUserAction("install", "2.2", nullptr), "launch_failed");
    EXPECT_EQ(browser.opened.size(), 2u);
}

TEST(UpdateManager, DeferredVersionDecidesNotification) {
    struct Case {
        std::wstring deferred;
        std::string offered;
        bool deferredFlag;
        bool notify;
    };
    // Versions compare as numbers, not text. "v2.2" covers "2.2.0", a deferral also covers older
    // offers such as 2.1.9, and only a newer 2.2.1 notifies.
    const Case cases[] = {
        {L"", "2.2", false, true},
        {L"2.2", "2.2", true, false},
        {L"v2.2", "2.2.0", true, false},
        {L"2.2", "2.1.9", true, false},
        {L"2.2", "2.2.1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        FakeStore store;
        store.value = c.deferred;
        FakeLaunch launch;
        BriselUpdateManager manager(L"settings.ini", launch.Launch(), store.Store());
        std::string error;
        ASSERT_TRUE(manager.LoadDeferredVersion(&error)) << error;
        manager.SetState(Offer(c.offered));
        EXPECT_EQ(manager.IsOfferDeferred(), c.deferredFlag);
        EXPECT_EQ(manager.ShouldNotify(), c.notify);
        EXPECT_EQ(StateOf(manager)["deferred"], c.deferredFlag);
    }
}

TEST(UpdateManager, DeferThenNewerOfferNotifiesAgain) {
    FakeStore store;
    FakeLaunch launch;
    BriselUpdateManager manager(L"settings.ini", launch.Launch(), store.Store());
    manager.SetState(Offer("2.2"));
    ASSERT_EQ(manager.HandleUserAction("defer", "2.2", nullptr), "");
    EXPECT_TRUE(manager.IsOfferDeferred());
    EXPECT_FALSE(manager.ShouldNotify());
    // Setting the same offer again keeps it quiet.
    manager.SetState(Offer("2.2"));
    EXPECT_FALSE(manager.ShouldNotify());
    // A deferral of 2.2 does not cover 2.3, so the newer offer is notified and not marked
    // deferred.
    manager.SetState(Offer("2.3"));
    EXPECT_TRUE(manager.ShouldNotify());
    EXPECT_FALSE(manager.IsOfferDeferred());
}

TEST(UpdateManager, FailedSaveKeepsEarlierDeferral) {
    FakeStore store;
    store.value = L"2.2";
    FakeLaunch launch;
    BriselUpdateManager manager(L"settings.ini", launch.Launch(), store.Store());
    ASSERT_TRUE(manager.LoadDeferredVersion(nullptr));
    manager.SetState(Offer("2.3"));
    store.writeFails = true;
    // On a failed save the in-memory deferral stays at 2.2, so the 2.3 offer is still notified and
    // the store is unchanged.
    EXPECT_EQ(manager.HandleUserAction("defer", "2.3", nullptr), "save_failed");
    EXPECT_TRUE(manager.ShouldNotify());
    EXPECT_EQ(store.value, L"2.2");
}

TEST(UpdateManager, InvalidStoredDeferralIsRefusedAndKeepsTheEarlierOne) {
    const struct {
        std::wstring stored;
        bool loads;
        std::string error;
        bool offerDeferred;  // for an offer of 2.4, with 2.4 deferred before
    } cases[] = {
        {L"", true, "", false},
        {L"2.2", true, "", false},
        {L"2.2\u00e9", false, "Invalid deferred update version in settings.", true},
        {L"soon", false, "Invalid deferred update version in settings.", true},
        {L"2..2", false, "Invalid deferred update version in settings.", true},
    };
    for (const auto& c : cases) {
        FakeStore store;
        store.value = L"2.4";
        FakeLaunch launch;
        BriselUpdateManager manager(L"settings.ini", launch.Launch(), store.Store());
        // The first load sets 2.4 as deferred. Each case then replaces what the store holds.
        ASSERT_TRUE(manager.LoadDeferredVersion(nullptr));
        store.value = c.stored;
        std::string error;
        // A valid or empty value replaces the deferral, so neither leaves 2.4 deferred. Malformed
        // values fail with the fixed message and leave the 2.4 deferral in place.
        EXPECT_EQ(manager.LoadDeferredVersion(&error), c.loads);
        EXPECT_EQ(error, c.error);
        manager.SetState(Offer("2.4"));
        EXPECT_EQ(manager.IsOfferDeferred(), c.offerDeferred);
    }
    FakeStore unreadable;
    unreadable.readFails = true;
    FakeLaunch launch;
    BriselUpdateManager manager(L"settings.ini", launch.Launch(), unreadable.Store());
    std::string error;
    // A read failure passes the store's own message through unchanged.
    EXPECT_FALSE(manager.LoadDeferredVersion(&error));
    EXPECT_EQ(error, "Settings file is unreadable");
}

TEST(UpdateManager, StateJson) {
    FakeStore store;
    FakeLaunch launch;
    BriselUpdateManager manager(L"settings.ini", launch.Launch(), store.Store());
    EXPECT_EQ(manager.BuildStateJson(),
              R"({"available":false,"currentVersion":"2.1.3","deferred":false,"launchStarted":false,"releaseNotes":"","version":""})");
    BriselUpdateState offer = Offer("2.2");
    offer.releaseNotes = "Line \"one\"\n\u4e2d";
    manager.SetState(offer);
    const nlohmann::json state = StateOf(manager);
    EXPECT_EQ(state, nlohmann::json::parse(R"({"currentVersion":"2.1.3","available":true,"version":"2.2",
        "releaseNotes":"Line \"one\"\n\u4e2d","deferred":false,"launchStarted":false})"));
    // The first space or tab in the output is the one inside the notes, so the JSON adds no
    // whitespace of its own.
    EXPECT_EQ(manager.BuildStateJson().find_first_of(" \t"), manager.BuildStateJson().find("Line ") + 4);
    // An offer without a release page is not usable: nothing of it is shown.
    offer.releasePageUrl.clear();
    // With the release page cleared the offer is unusable, so the state shows nothing available
    // and empty fields.
    manager.SetState(offer);
    EXPECT_EQ(StateOf(manager)["available"], false);
    EXPECT_EQ(StateOf(manager)["version"], "");
    EXPECT_EQ(StateOf(manager)["releaseNotes"], "");
}

}  // namespace
}  // namespace brisel
