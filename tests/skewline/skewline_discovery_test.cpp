// Discovery and toggling against stand-in Skewline installations and panels.

#include "native/skewline/skewline_session.h"
#include "tests/skewline/skewline_installation_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace brisel::test {
namespace {

namespace sk = skewline;

// Expected user messages, each a two-line text compared whole against the state's message; any
// change of wording in the session must be mirrored here, or every case using it fails.
const wchar_t kHostUnavailable[] =
    L"无法确认当前 Photoshop，请重新连接后重试。\nCould not identify the current Photoshop instance. Reconnect and try again.";
const wchar_t kNotInstalled[] = L"当前 Photoshop 尚未安装 Skewline。\nSkewline is not installed in this Photoshop instance.";
const wchar_t kIdentityUnconfirmed[] =
    L"Skewline 安装文件无法确认，请修复或更新该插件。\nCould not verify the Skewline installation. Repair or update the plugin.";
const wchar_t kIntegrationUnavailable[] =
    L"Skewline 已安装但联动不可用。请启用或更新插件，并重启当前 Photoshop。\nSkewline is installed but integration is "
    L"unavailable. Enable or update the plugin, then restart Photoshop.";
const wchar_t kPanelNotReady[] =
    L"Skewline 面板尚未就绪或未响应，请稍后重试。\nThe Skewline panel is not ready or is not responding. Try again shortly.";
const wchar_t kToggleUnconfirmed[] =
    L"尚未确认 Skewline 面板切换，请先检查面板状态。\nThe Skewline panel toggle was not confirmed. Check the panel before "
    L"trying again.";

// Builds the field that each diagnostic expected here carries, with a leading space so it can
// follow another field directly; for example, Pid(1234) yields the pid field with value 1234.
std::string Pid(unsigned long pid) { return " photoshop_pid=" + std::to_string(pid); }

// Compares all five fields of a discovered state in one call, so each case states its whole
// expected outcome; EXPECT rather than ASSERT reports every field that differs, not just the
// first.
void ExpectState(const sk::State& state, bool installed, bool ready, int status, const std::wstring& message,
                 const std::string& diagnostic) {
    EXPECT_EQ(state.installed, installed);
    EXPECT_EQ(state.ready, ready);
    EXPECT_EQ(state.status, status);
    EXPECT_EQ(state.message, message);
    EXPECT_EQ(state.diagnostic, diagnostic);
}

// Rebuilds the endpoint-stage diagnostic in its fixed field order, with path_unavailable and
// win32_error always 0. For example, Endpoint("missing", 10, 1, 0, 1, 0) describes one window of
// the panel class found whose host property names another process.
std::string Endpoint(const char* outcome, unsigned long pid, int classes, int host_missing, int host_mismatches,
                     int path_mismatches) {
    return std::string("stage=endpoint outcome=") + outcome + Pid(pid) + " class_matches=" + std::to_string(classes) +
           " host_missing=" + std::to_string(host_missing) + " host_mismatches=" + std::to_string(host_mismatches) +
           " path_unavailable=0 path_mismatches=" + std::to_string(path_mismatches) + " win32_error=0";
}

// Neither this test process nor pid 0 is a host, so discovery stops at the host stage with
// installed false and status 2.
TEST(SkewlineDiscovery, HostThatIsNotPhotoshopCannotBeInspected) {
    for (const unsigned long pid : {static_cast<unsigned long>(::GetCurrentProcessId()), 0ul}) {
        ExpectState(sk::Session::Discover(pid, nullptr), false, false, 2, kHostUnavailable,
                    "stage=host outcome=unavailable" + Pid(pid));
    }
}

// Pins the folder-lookup error codes that count as the folder being absent against codes that must
// not; the streamed code shows which one failed.
TEST(SkewlineDiscovery, FolderErrorsThatMeanNotInstalled) {
    for (const DWORD error : {2, 3, 53, 64, 123, 161, 267}) EXPECT_TRUE(sk::IsAbsentFolderError(error)) << error;
    for (const DWORD error : {5, 21, 32, 1920}) EXPECT_FALSE(sk::IsAbsentFolderError(error)) << error;
}

TEST(SkewlineDiscovery, NotInstalled) {
    // A host copy with no plugin folder at all, so discovery ends at the installation stage with
    // status 1.
    SkewlineInstallation installation(false, {}, {});
    ExpectState(sk::Session::Discover(installation.HostPid(), nullptr), false, false, 1, kNotInstalled,
                "stage=installation outcome=absent" + Pid(installation.HostPid()));
}

TEST(SkewlineDiscovery, FilesThatAreNotTheMakersAreRefused) {
    struct Case {
        const char* name;
        std::wstring bridge;
        std::wstring companion;
        const char* identities;
    };
    // Each case leaves out one of the two files, or substitutes a file whose version resource
    // differs only in letter case, or one with no version resource; identities records which file
    // passed, 1 meaning passed.
    const Case cases[] = {
        {"companion missing", GenuineBridge(), {}, "bridge_identity=1 companion_identity=0"},
        {"bridge missing", {}, GenuineCompanion(), "bridge_identity=0 companion_identity=1"},
        {"bridge product name in other case", Variant(L"bridge_product_case.8li"), GenuineCompanion(),
         "bridge_identity=0 companion_identity=1"},
        {"bridge description in other case", Variant(L"bridge_description_case.8li"), GenuineCompanion(),
         "bridge_identity=0 companion_identity=1"},
        {"companion company in other case", GenuineBridge(), Variant(L"companion_company_case.exe"),
         "bridge_identity=1 companion_identity=0"},
        {"a file without version resource", SiblingPath(L"Photoshop.exe"), GenuineCompanion(),
         "bridge_identity=0 companion_identity=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkewlineInstallation installation(true, c.bridge, c.companion);
        // Every refused case still counts as installed, because the folder exists, but not ready,
        // with status 3.
        ExpectState(sk::Session::Discover(installation.HostPid(), nullptr), true, false, 3, kIdentityUnconfirmed,
                    std::string("stage=installation outcome=identity-unconfirmed ") + c.identities +
                        Pid(installation.HostPid()));
    }
    // The expected file name is compared with case significant: the same genuine companion fails
    // once the name is given in lower case.
    EXPECT_TRUE(sk::HasExpectedVersionInfo(GenuineCompanion(), L"Skewline.exe", L"Skewline Overlay Companion"));
    EXPECT_FALSE(sk::HasExpectedVersionInfo(GenuineCompanion(), L"skewline.exe", L"Skewline Overlay Companion"));
}

// Panels are found among all top-level windows: no other test may show one meanwhile.
class SkewlinePanel : public ::testing::Test {
protected:
    // Each panel test gets a fresh installation with both genuine files, so any refusal comes from
    // the panel side; pid_ follows installation_ because members initialise in declaration order.
    SkewlineInstallation installation_{true, GenuineBridge(), GenuineCompanion()};
    unsigned long pid_ = installation_.HostPid();
};

TEST_F(SkewlinePanel, ReadyWhenTheOnePanelOfThisPhotoshopAnswers) {
    // Before any panel runs, discovery finds no window of the panel class and reports all endpoint
    // counts as 0.
    ExpectState(sk::Session::Discover(pid_, nullptr), true, false, 3, kIntegrationUnavailable,
                Endpoint("missing", pid_, 0, 0, 0, 0));
    ChildProcess panel = installation_.StartPanel(L"");
    sk::ControlPanelSearch search;
    // With the one panel up, a search object passed in receives the matched window and the
    // installed companion path, and the state has no message or diagnostic.
    ExpectState(sk::Session::Discover(pid_, &search), true, true, 0, L"", "");
    EXPECT_NE(search.window, nullptr);
    EXPECT_EQ(search.companionPath, installation_.CompanionPath());
}

TEST_F(SkewlinePanel, PanelsThatDoNotQualify) {
    struct Case {
        const char* name;
        std::wstring arguments;
        bool elsewhere;  // started from the build's own Skewline folder, not this installation's
        std::string diagnostic;
    };
    // Endpoint counts per case: two windows give ambiguous; a host property off by 4 counts one
    // host mismatch; a property of 0 counts host missing; a companion started from the build
    // folder counts one path mismatch.
    const Case cases[] = {
        {"two panels", L"--windows=2", false, Endpoint("ambiguous", pid_, 2, 0, 0, 0)},
        {"panel of another photoshop", L"--property=" + std::to_wstring(pid_ + 4), false,
         Endpoint("missing", pid_, 1, 0, 1, 0)},
        {"panel without the property", L"--property=0", false, Endpoint("missing", pid_, 1, 1, 0, 0)},
        {"panel of another installation", L"", true, Endpoint("missing", pid_, 1, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess panel = installation_.StartPanel(c.arguments, c.elsewhere ? GenuineCompanion() : std::wstring());
        ExpectState(sk::Session::Discover(pid_, nullptr), true, false, 3, kIntegrationUnavailable, c.diagnostic);
        // Ending each panel before the next case keeps the window count at what that case expects.
        panel.Terminate();
    }
}

TEST_F(SkewlinePanel, OwnerPathMatchesWithoutRegardToCase) {
    ChildProcess panel = installation_.StartPanel(L"");
    sk::ControlPanelSearch search;
    search.photoshopPid = pid_;
    search.companionPath = installation_.CompanionPath();
    // The expected path is upper-cased and the enumeration callback is run directly, so a match
    // with no path mismatch shows that the owner path comparison ignores case.
    for (wchar_t& c : search.companionPath) c = static_cast<wchar_t>(::towupper(c));
    ::EnumWindows(&sk::MatchControlPanelWindow, reinterpret_cast<LPARAM>(&search));
    EXPECT_NE(search.window, nullptr);
    EXPECT_EQ(search.pathMismatches, 0u);
}

TEST_F(SkewlinePanel, PanelThatAnswersWronglyLateOrNever) {
    struct Case {
        const char* name;
        std::wstring arguments;
        std::string pattern;
    };
    // Each probe diagnostic starts with operation 1 and the host pid; the patterns leave the
    // elapsed time and any nonzero error code open because they vary between runs.
    const std::string probe = "operation=1" + Pid(pid_);
    // A reply of the acknowledgement plus one is unconfirmed with no system error, while a panel
    // answering after 2000 ms, or never, leaves the send failing with a nonzero error and reply 0.
    const Case cases[] = {
        {"wrong answer", L"--answer=wrong",
         probe + " outcome=unconfirmed win32_error=0 reply=" + std::to_string(sk::kControlPanelAcknowledgement + 1) +
             " elapsed_ms=[0-9]+"},
        {"late answer", L"--answer=late --late-ms=2000", probe + " outcome=send-failed win32_error=[1-9][0-9]* reply=0 elapsed_ms=[0-9]+"},
        {"hung panel", L"--answer=hung", probe + " outcome=send-failed win32_error=[1-9][0-9]* reply=0 elapsed_ms=[0-9]+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess panel = installation_.StartPanel(c.arguments);
        const sk::State state = sk::Session::Discover(pid_, nullptr);
        EXPECT_TRUE(state.installed);
        EXPECT_FALSE(state.ready);
        EXPECT_EQ(state.status, 3);
        EXPECT_EQ(state.message, kPanelNotReady);
        EXPECT_TRUE(std::regex_match(state.diagnostic, std::regex(c.pattern))) << state.diagnostic;
        panel.Terminate();
    }
}

TEST_F(SkewlinePanel, ToggleConfirmedAndUnconfirmed) {
    {
        ChildProcess panel = installation_.StartPanel(L"");
        // The toggle succeeds only after discovery finds the panel ready, and the result carries
        // that ready state as well.
        const sk::Result result = sk::Session::Toggle(pid_);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.message, L"");
        EXPECT_EQ(result.diagnostic, "");
        EXPECT_TRUE(result.state.ready);
        const std::vector<nlohmann::json> requests = ReadJsonLines(installation_.ReportPath());
        ASSERT_EQ(requests.size(), 2u);  // the probe, then the toggle, both for this Photoshop
        EXPECT_EQ(requests[0]["operation"], 1);
        EXPECT_EQ(requests[1]["operation"], 2);
        EXPECT_EQ(requests[1]["pid"], pid_);
        panel.Terminate();
    }
    {
        ChildProcess panel = installation_.StartPanel(L"--answer=toggle-wrong");
        const sk::Result result = sk::Session::Toggle(pid_);
        EXPECT_FALSE(result.ok);
        // A panel that answers the probe correctly but the toggle wrongly gives the toggle
        // message, while the state stays ready with status 0 because discovery itself succeeded.
        EXPECT_EQ(result.message, kToggleUnconfirmed);
        EXPECT_TRUE(std::regex_match(result.diagnostic,
                                     std::regex("operation=2" + Pid(pid_) +
                                                " outcome=unconfirmed win32_error=0 reply=0 elapsed_ms=[0-9]+")))
            << result.diagnostic;
        EXPECT_TRUE(result.state.ready);
        EXPECT_EQ(result.state.status, 0);
        panel.Terminate();
    }
    // Without a panel the toggle reports what the discovery found.
    const sk::Result result = sk::Session::Toggle(pid_);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, kIntegrationUnavailable);
    EXPECT_EQ(result.diagnostic, Endpoint("missing", pid_, 0, 0, 0, 0));
    EXPECT_EQ(result.state.status, 3);
}

TEST_F(SkewlinePanel, SessionDeliversTheRealDiscoveryAndToggle) {
    ChildProcess panel = installation_.StartPanel(L"");
    sk::Session session;
    ASSERT_TRUE(session.Start(pid_));
    ASSERT_TRUE(session.RequestRefresh());
    sk::State state;
    // One 20-second deadline covers both waits, so the state and the toggle result together must
    // arrive within it; SwitchToThread yields between polls.
    const auto deadline = ::GetTickCount64() + 20000;
    while (!session.TakeState(&state) && ::GetTickCount64() < deadline) ::SwitchToThread();
    EXPECT_TRUE(state.ready);
    ASSERT_TRUE(session.RequestToggle());
    sk::Result result;
    while (!session.TakeToggleResult(&result) && ::GetTickCount64() < deadline) ::SwitchToThread();
    EXPECT_TRUE(result.ok);
    session.Shutdown();
}

}  // namespace
}  // namespace brisel::test
