// The update offer end to end: the companion variant for tests runs the real update check against
// the loopback HTTPS feed, the toolbar shows its "NEW" button, and the settings window's offer is
// taken, put off and abandoned through the release-notes dialog of the companion's process. The
// companion runs from a folder of its own whose "Brisel Updater.exe" is the argument recorder, so an
// install starts the recorder instead of a download.

#include "native/app/json_object_decoder.h"
#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"
#include "native/settings/product_settings_file.h"
#include "native/settings/settings_transaction.h"
#include "native/update/update_hosts.h"
#include "tests/stand_ins/photoshop_host/document_windows.h"
#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/https_test_server.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;
using test::Quote;
using test::SiblingPath;
using test::WaitUntil;

// The first opening of the settings window creates every page: slow under Wine on a busy machine.
constexpr DWORD kShowWaitMs = 120000;
constexpr const char* kOfferedVersion = "2.2.0";
const std::wstring kInstall = L"安装更新…";

std::string Narrow(std::wstring_view text) { return BriselWideToUtf8Replacing(std::wstring(text)); }

std::string ReleasePage() { return "https://" + Narrow(BriselUpdateWebHost()) + "/release/2.2.0"; }
std::string Download() { return "https://" + Narrow(BriselUpdateDownloadHost()) + "/files/Brisel-2.2.0.exe"; }
std::string Digest() { return std::string(64, 'a'); }

struct WindowSearch {
    DWORD pid;
    const wchar_t* className;
    HWND found = nullptr;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    wchar_t name[64];
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == search.pid && ::GetClassNameW(window, name, 64) > 0 && std::wstring(name) == search.className) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND TopLevel(DWORD pid, const wchar_t* class_name) {
    WindowSearch search{pid, class_name};
    ::EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &ignored);
    return text;
}

// Where the toolbar draws the update button's blue, from a copy of the screen under the strip.
struct UpdateButtonPixels {
    int count = 0;
    POINT centre{};
};

UpdateButtonPixels FindUpdateButton(const RECT& strip) {
    UpdateButtonPixels found;
    test::ScreenCapture capture;
    if (!test::CaptureScreen(strip, &capture)) return found;
    long long sum_x = 0;
    long long sum_y = 0;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            if ((capture.pixels[static_cast<size_t>(y) * capture.width + x] & 0xFFFFFFu) != 0x1976D2u) continue;
            ++found.count;
            sum_x += x;
            sum_y += y;
        }
    }
    if (found.count > 0) {
        found.centre = POINT{strip.left + static_cast<LONG>(sum_x / found.count), strip.top + static_cast<LONG>(sum_y / found.count)};
    }
    return found;
}

// A 48 x 24 button less its rounded corners and the white "NEW": far more than stray pixels.
constexpr int kUpdateButtonPixels = 400;

class UpdateOfferSession : public test::HostedCompanionSession {
public:
    UpdateOfferSession() : HostedCompanionSession(L"brisel-update-offer-e2e") {}
    // The companion runs from the scratch folder: it ends before the folder goes.
    ~UpdateOfferSession() override {
        host_.Terminate();
        if (companion_.Started()) companion_.Wait(test::kSessionWaitMs);
    }

    // Starts the host with its document in front and its plug-in connected, and the companion
    // from a folder of its own, checking the loopback feed.
    bool Start() {
        if (!test::ReadHttpsTestServer(&server_)) return false;
        if (!WriteFeed()) return false;
        const std::wstring app = scratch_.Join(L"Brisel app");
        const std::wstring local = scratch_.Join(L"local data");
        if (!::CreateDirectoryW(app.c_str(), nullptr) || !::CreateDirectoryW(local.c_str(), nullptr)) return false;
        companionPath_ = app + L"\\BriselTestCompanion.exe";
        updaterCopy_ = local + L"\\Brisel\\Updater\\Brisel Updater.exe";
        if (!::CopyFileW(SiblingPath(L"BriselTestCompanion.exe").c_str(), companionPath_.c_str(), FALSE) ||
            !::CopyFileW(SiblingPath(L"brisel_argument_recorder.exe").c_str(), (app + L"\\Brisel Updater.exe").c_str(), FALSE)) {
            return false;
        }
        if (!WriteToolbarSettings()) return false;

        const std::uint16_t port = test::FreeLoopbackPort();
        auto environment = profile_.Environment();
        environment.emplace_back(L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(port));
        environment.emplace_back(L"BRISEL_TEST_RUN_MODE", L"2");
        environment.emplace_back(L"BRISEL_TEST_UPDATE_CHECK", L"1");
        environment.emplace_back(L"BRISEL_UPDATE_MANIFEST_URL", server_.Url(L"/root/update-offer-e2e.json"));
        environment.emplace_back(L"LOCALAPPDATA", local);
        environment.emplace_back(L"BRISEL_STAND_IN_RECORD", RecordPath());
        host_ = test::ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --companion=" + Quote(companionPath_) +
                                              L" --report=" + Quote(report_) + L" --plugin-port=" + std::to_wstring(port) +
                                              L" --do=start-companion --do=\"document-focus 0\""
                                              L" --do=\"plugin-connect ipv4\" --do=\"plugin-run 600000\"",
                                          environment);
        // The first start in a fresh prefix can take well over the usual wait before the loop runs.
        return AttachCompanion() && test::WaitForJsonEvent(report_, "plugin.connected", test::kSessionWaitMs).has_value() &&
               WaitForLoop();
    }

    // Runs a command in the running host (see document_windows.h).
    bool Command(const std::wstring& line) const {
        const HWND main = TopLevel(host_.ProcessId(), L"Photoshop");
        if (main == nullptr) return false;
        std::wstring text = line;
        COPYDATASTRUCT data{stand_in::kHostCommandCopyData, static_cast<DWORD>(text.size() * sizeof(wchar_t)), text.data()};
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &result) != 0 &&
               result == TRUE;
    }

    // The plug-in asks the companion to open its settings on a page.
    bool OpenPage(const std::string& page) const {
        const std::string line =
            json{{"event", "product.action"}, {"action", "settings.open"}, {"payload", {{"page", page}}}}.dump() + "\n";
        // One appending write, so the host never reads a rewritten file half way.
        const ScopedFile inbox(::CreateFileW((report_ + L".inbox").c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        return inbox && ::WriteFile(inbox.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
               written == line.size();
    }

    std::optional<RECT> ToolbarRect() const {
        const auto window = Window("BriselDocumentToolbarWindow");
        if (!window || !window->value("visible", false)) return std::nullopt;
        return test::RectOf(*window);
    }

    HWND SettingsWindow() const { return TopLevel(companion_.ProcessId(), L"BriselNativeSettings"); }

    // A visible control of the settings window with this text.
    HWND SettingsChild(const std::wstring& text) const {
        const HWND settings = SettingsWindow();
        if (settings == nullptr || !::IsWindowVisible(settings)) return nullptr;
        struct Search {
            const std::wstring* text;
            HWND found = nullptr;
        } search{&text};
        ::EnumChildWindows(
            settings,
            [](HWND child, LPARAM context) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(context);
                if (!::IsWindowVisible(child) || TextOf(child) != *s.text) return TRUE;
                s.found = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    bool SettingsShows(const std::wstring& text) const { return SettingsChild(text) != nullptr; }

    // Returns once the settings window's thread has handled every message sent before.
    bool SettingsSettled() const {
        DWORD_PTR ignored = 0;
        return ::SendMessageTimeoutW(SettingsWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored) != 0;
    }

    std::wstring DeferredVersion() const {
        return test::ReadLiveProfileString(profile_.SettingsPath(), L"Update", L"deferredVersion");
    }

    std::wstring RecordPath() const { return scratch_.Join(L"updater.jsonl"); }
    const std::wstring& UpdaterCopy() const { return updaterCopy_; }

private:
    bool WriteFeed() const {
        const json feed = {{"product", "brisel-hud"},   {"status", "published"}, {"channel", "stable"},
                           {"version", kOfferedVersion}, {"release_url", ReleasePage()},
                           {"download_url", Download()}, {"sha256", Digest()},
                           {"release_notes", "Faster brush palette.\nFixes the timer."}};
        return test::WriteFileBytes(server_.root + L"\\update-offer-e2e.json", feed.dump());
    }

    // Factory settings whose toolbar always shows, with few slots so the update button fits beside
    // them on the simulated canvas; the transaction ends before the companion starts.
    bool WriteToolbarSettings() const {
        ::CreateDirectoryW((profile_.appdata.Path() + L"\\Brisel").c_str(), nullptr);
        BriselProductSettings settings;
        settings.documentToolbar.visibility = "always";
        settings.documentToolbar.slots.resize(4);
        settings.documentToolbar.dividerAfter.resize(4);
        BriselSettingsTransaction transaction;
        std::string error;
        return transaction.Open(profile_.SettingsPath()) && BriselWriteProductSettings(transaction, settings, nullptr, &error);
    }

    test::HttpsTestServer server_;
    test::ScratchFolder scratch_{L"brisel-update-offer"};
    std::wstring companionPath_;
    std::wstring updaterCopy_;
};

class UpdateOfferEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        test::HttpsTestServer server;
        if (!test::ReadHttpsTestServer(&server)) GTEST_SKIP() << "no loopback HTTPS server (run through CTest)";
        ASSERT_TRUE(session_.Start()) << "the companion or its plug-in did not come up" << (session_.PrintTraces(), "");
    }
    void TearDown() override {
        if (HasFailure()) session_.PrintTraces();
    }

    // The strip shows with the update button drawn on it.
    bool WaitForUpdateButton(UpdateButtonPixels* found) {
        return WaitUntil([&] {
            const auto strip = session_.ToolbarRect();
            if (!strip) return false;
            *found = FindUpdateButton(*strip);
            return found->count >= kUpdateButtonPixels;
        });
    }

    // Clicks "install" on the account page and returns the release-notes dialog it opens.
    HWND OpenReleaseNotes() {
        HWND button = nullptr;
        if (!WaitUntil([&] { return (button = session_.SettingsChild(kInstall)) != nullptr && ::IsWindowEnabled(button); })) {
            return nullptr;
        }
        ::PostMessageW(button, BM_CLICK, 0, 0);
        return test::WaitForProcessDialog(session_.Companion().ProcessId(), L"Brisel HUD 更新", test::kSessionWaitMs);
    }

    UpdateOfferSession session_;
};

TEST_F(UpdateOfferEndToEnd, SettingsOfferIsAbandonedInstalledAndDeferredThroughTheReleaseNotes) {
    UpdateButtonPixels button;
    ASSERT_TRUE(WaitForUpdateButton(&button)) << "the toolbar never showed the offer's update button";
    const RECT offered = *session_.ToolbarRect();

    ASSERT_TRUE(session_.OpenPage("account"));
    ASSERT_TRUE(WaitUntil([&] { return session_.SettingsShows(L"发现新版本 v2.2.0"); }, kShowWaitMs));

    // Closing the notes sends nothing: no updater, no deferral, the offer stays.
    HWND dialog = OpenReleaseNotes();
    ASSERT_NE(dialog, nullptr) << "the release notes did not open";
    EXPECT_NE(test::DialogText(dialog).find(L"Brisel HUD v2.2.0"), std::wstring::npos) << "the heading names the offer";
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }));
    ASSERT_TRUE(session_.SettingsSettled());
    EXPECT_FALSE(test::FileExists(session_.RecordPath()));
    EXPECT_EQ(session_.DeferredVersion(), L"");
    EXPECT_TRUE(session_.SettingsShows(kInstall));

    // "下载并安装": the updater is copied to the local application data and started with the offer.
    dialog = OpenReleaseNotes();
    ASSERT_NE(dialog, nullptr);
    test::PressDialogButton(dialog, 1);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }));
    std::string record;
    ASSERT_TRUE(WaitUntil([&] { return test::ReadFileBytes(session_.RecordPath(), &record) && !record.empty(); }))
        << "the updater was not started";
    json line;
    ASSERT_TRUE(BriselDecodeJsonObject(record.substr(0, record.find('\n')), &line)) << record;
    EXPECT_EQ(line.value("commandLine", ""),
              "\"" + Narrow(session_.UpdaterCopy()) + "\" \"--download-url\" \"" + Download() + "\" \"--sha256\" \"" +
                  Digest() + "\" \"--version\" \"2.2.0\" \"--fallback-url\" \"" + ReleasePage() + "\"");
    EXPECT_EQ(session_.DeferredVersion(), L"");
    // Once that updater has ended, the offer can be taken again.
    EXPECT_TRUE(WaitUntil([&] { return session_.SettingsShows(kInstall); }));

    // "稍后": the offered version is stored as deferred, and the toolbar stops announcing it.
    dialog = OpenReleaseNotes();
    ASSERT_NE(dialog, nullptr);
    test::PressDialogButton(dialog, 7);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog); }));
    EXPECT_TRUE(WaitUntil([&] { return session_.DeferredVersion() == L"2.2.0"; })) << "the deferral was not saved";
    EXPECT_TRUE(WaitUntil([&] { return session_.SettingsShows(L"发现新版本 v2.2.0（稍后安装）"); }));
    ASSERT_TRUE(session_.Command(L"document-focus 0"));
    // The strip loses the button's room (the settings window may cover part of it on screen).
    EXPECT_TRUE(WaitUntil([&] {
        const auto strip = session_.ToolbarRect();
        return strip && strip->right - strip->left < offered.right - offered.left && FindUpdateButton(*strip).count == 0;
    })) << "the update button stays after the offer was put off";
    std::string all;
    test::ReadFileBytes(session_.RecordPath(), &all);
    EXPECT_EQ(test::SplitLines(all).size(), 1u) << "only the install started the updater";
}

// Pressing "NEW" with real X input opens the settings window on the account page with the offer.
TEST_F(UpdateOfferEndToEnd, TheToolbarsNewButtonOpensTheOfferInTheSettingsWindow) {
    UpdateButtonPixels button;
    ASSERT_TRUE(WaitForUpdateButton(&button)) << "the toolbar never showed the offer's update button";
    ASSERT_FALSE(session_.SettingsShows(kInstall));
    ASSERT_TRUE(test::Xdotool(L"mousemove " + std::to_wstring(button.centre.x) + L" " + std::to_wstring(button.centre.y) +
                              L" click 1"));
    EXPECT_TRUE(WaitUntil([&] { return session_.SettingsShows(L"发现新版本 v2.2.0") && session_.SettingsShows(kInstall); },
                          kShowWaitMs))
        << "the settings window did not open on the offer";
}

}  // namespace
}  // namespace brisel
