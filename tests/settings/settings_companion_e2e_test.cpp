// The real companion, bound to the simulated host, with settings files it accepts and refuses.

#include "native/app/operation_error_presenter.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/companion_harness.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace brisel {
namespace {

using test::ChildProcess;
using test::CompanionProfile;
using test::Quote;
using test::SiblingPath;

// Start-up creates every HUD's graphics, which takes seconds under Wine while other tests run.
constexpr DWORD kStartMs = 60000;

// Carries the process to match into FindMessageBox through the LPARAM, and brings back the first
// matching window or nullptr.
struct MessageBoxSearch {
    DWORD process_id;
    HWND found;
};

// EnumWindows callback: a window matches when it belongs to the process, is visible and has
// exactly the caption Brisel HUD; returning FALSE stops the enumeration at the first match.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<MessageBoxSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t caption[64] = {};
    ::GetWindowTextW(window, caption, 64);
    if (owner == search->process_id && std::wstring(caption) == L"Brisel HUD" && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Waits for the companion's message box; gives its text and dismisses it.
std::optional<std::wstring> TakeMessageBox(DWORD process_id, DWORD timeout_ms) {
    // Polls every 50 ms until the deadline, so a box that appears late is still found; gives
    // nullopt if none appears in time.
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    while (::GetTickCount64() < deadline) {
        MessageBoxSearch search{process_id, nullptr};
        ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            wchar_t text[1024] = {};
            ::GetDlgItemTextW(search.found, 0xFFFF, text, 1024);  // the message box's text control
            ::PostMessageW(search.found, WM_COMMAND, IDOK, 0);
            return std::wstring(text);
        }
        ::Sleep(50);
    }
    return std::nullopt;
}

// One isolated run: the profile supplies the folders and environment, host is the simulated host
// process, and companion is the program under test, started against the host's process id.
struct Session {
    CompanionProfile profile;
    ChildProcess host;
    ChildProcess companion;

    explicit Session(const std::optional<std::string>& settings_bytes) {
        // nullopt writes no file at all, while an empty string still creates an empty settings
        // file, which the tests treat as a separate case.
        if (settings_bytes) {
            ::CreateDirectoryW((profile.appdata.Path() + L"\\Brisel").c_str(), nullptr);
            test::WriteFileBytes(profile.SettingsPath(), *settings_bytes);
        }
        // The simulated host waits 60000 ms and then exits 0, which is long enough for either test
        // to finish unless the host is terminated first.
        host = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --do=\"wait 60000\" --do=\"exit 0\"",
                                   profile.Environment());
        companion = ChildProcess::Start(Quote(SiblingPath(L"Brisel.exe")) + L" --photoshop-process-id=" +
                                            std::to_wstring(host.ProcessId()),
                                        profile.Environment());
    }
    // Returns the detail of the first log line with this event, or <missing> when there is none,
    // which the tests use to assert that an event never happened.
    std::string Detail(const std::string& event) const {
        for (const auto& line : test::ReadJsonLines(profile.LogPath())) {
            if (line.value("event", "") == event) return line.value("detail", "");
        }
        return "<missing>";
    }
};

TEST(SettingsCompanion, ARefusedSettingsFileIsShownAndEndsTheCompanion) {
    // Schema version 26 is refused, unlike the 27 used in the valid file below.
    const std::string refused = test::Utf16LeWithBom(L"[Settings]\r\nschemaVersion=26\r\n");
    Session session(refused);
    ASSERT_TRUE(session.companion.Started());
    const std::optional<std::wstring> text = TakeMessageBox(session.companion.ProcessId(), kStartMs);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, BriselFormatOperationErrorText("Unsupported product settings schema"));
    EXPECT_NE(text->find(L"\n\nUnsupported product settings schema"), std::wstring::npos);
    // The companion must end by itself with exit code 1 once the box is dismissed.
    EXPECT_EQ(session.companion.Wait(kStartMs), std::optional<DWORD>(1));
    EXPECT_EQ(session.Detail("messagebox.present-attempt"), "Unsupported product settings schema");
    std::string after;
    ASSERT_TRUE(test::ReadFileBytes(session.profile.SettingsPath(), &after));
    // Refusing the file must not rewrite it: its bytes stay unchanged.
    EXPECT_EQ(after, refused);
}

TEST(SettingsCompanion, MissingEmptyOrValidFilesStartAndStayUnchanged) {
    const std::string valid = test::Utf16LeWithBom(
        L"[Settings]\r\nschemaVersion=27\r\n[HudAppearance]\r\nscalePercent=120\r\n[CommandPalette]\r\ngrouped=1\r\n"
        L"[DocumentToolbar]\r\nspecialControlOrder=[]\r\nshowTimer=1\r\nslotCount=0\r\nknownCustomCount=0\r\n");
    // A missing file, an empty file and a valid schema 27 file must each let the companion start
    // without the file being touched.
    const std::optional<std::string> files[] = {std::nullopt, std::string(), valid};
    for (const auto& bytes : files) {
        Session session(bytes);
        // The host ends only once the companion has read its identity and listens for the plug-in: ended
        // before that, the start-up fails on the missing host, which is not what this case is about.
        ASSERT_TRUE(test::WaitForJsonEvent(session.profile.LogPath(), "protocol.listen.ready", kStartMs).has_value());
        session.host.Terminate();
        // The loop ran: the load passed.
        EXPECT_EQ(session.companion.Wait(kStartMs), std::optional<DWORD>(0));
        // The shutdown must have been caused by the host ending, and no message box may have been
        // attempted.
        EXPECT_EQ(session.Detail("shutdown.begin"), "host");
        EXPECT_EQ(session.Detail("messagebox.present-attempt"), "<missing>");
        std::string after;
        // ReadFileBytes succeeds only when a file was written, so a missing file must stay
        // missing.
        EXPECT_EQ(test::ReadFileBytes(session.profile.SettingsPath(), &after), bytes.has_value());
        if (bytes) EXPECT_EQ(after, *bytes);
    }
}

}  // namespace
}  // namespace brisel
