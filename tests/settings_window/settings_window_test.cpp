// The settings window in this process, owned by a stand-in main window of our own: opening, the
// shown-value / sync / commit cycle, edit keys, shortcut capture and dismissal.
#include "native/settings/settings_snapshot.h"
#include "native/settings_window/settings_window.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;

std::wstring TextOf(HWND window) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return buffer;
}

bool g_quitSeen = false;

// Runs the UI thread's messages as the companion's loop does until the condition holds.
bool PumpUntil(BriselSettingsWindow& settings, const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                g_quitSeen = true;
                continue;
            }
            if (settings.PreTranslateMessage(&message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

void Drain(BriselSettingsWindow& settings) {
    PumpUntil(settings, [] {
        MSG peek{};
        return !::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);
    });
}

void MergePatch(json& snapshot, const json& patch) {
    for (const auto& [section, members] : patch.items()) {
        for (const auto& [name, value] : members.items()) {
            if (name != "baseSequence") snapshot[section][name] = value;
        }
    }
}

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW host{};
        host.cbSize = sizeof(host);
        host.lpfnWndProc = ::DefWindowProcW;
        host.hInstance = ::GetModuleHandleW(nullptr);
        host.lpszClassName = L"SettingsWindowTestHost";
        ::RegisterClassExW(&host);
        photoshop = ::CreateWindowExW(0, L"SettingsWindowTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                      400, 300, nullptr, nullptr, host.hInstance, nullptr);
        ASSERT_NE(photoshop, nullptr);
        snapshot = BriselProductSettingsToJson(BriselProductSettings{});
        BriselSettingsHostCallbacks callbacks;
        callbacks.commitSettingsPatch = [this](const json& patch, std::string* error) {
            patches.push_back(patch);
            if (!refusal.empty()) {
                *error = refusal;
                return false;
            }
            MergePatch(snapshot, patch);
            settings->ApplySettingsSnapshot(snapshot);
            return true;
        };
        callbacks.requestPlugin = [this](std::string action, json payload) {
            requests.push_back({{"action", action}, {"payload", payload}});
            return std::uint64_t{0};
        };
        callbacks.restoreDefaults = [](std::string*) { return true; };
        settings = std::make_unique<BriselSettingsWindow>(std::move(callbacks), nullptr);
        settings->ApplySettingsSnapshot(snapshot);
    }
    void TearDown() override {
        settings.reset();
        if (photoshop != nullptr) ::DestroyWindow(photoshop);
    }

    bool Open(const char* page) {
        const bool opened = settings->Open(::GetCurrentProcessId(), page, nullptr, "", 1.0);
        Drain(*settings);
        return opened;
    }
    HWND Row(const char* section, const char* key) { return settings->FindRowControl(section, key); }
    void Key(HWND target, WPARAM key) {
        MSG message{target, WM_KEYDOWN, key, 1, 0, {}};
        if (!settings->PreTranslateMessage(&message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        Drain(*settings);
    }

    HWND photoshop = nullptr;
    json snapshot;
    std::vector<json> patches;
    std::vector<json> requests;
    std::string refusal;
    std::unique_ptr<BriselSettingsWindow> settings;
};

TEST_F(SettingsWindowTest, OpensOnTheRequestedPageOwnedByPhotoshop) {
    ASSERT_TRUE(Open("brushes")) << settings->StatusText();
    HWND window = settings->Window();
    ASSERT_NE(window, nullptr);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    EXPECT_STREQ(className, L"BriselNativeSettings");
    EXPECT_EQ(::GetWindow(window, GW_OWNER), photoshop);
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(settings->CurrentPage(), 1);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_TRUE((style & WS_POPUP) != 0 && (style & WS_CLIPCHILDREN) != 0);
    EXPECT_TRUE((exStyle & WS_EX_TOOLWINDOW) != 0 && (exStyle & WS_EX_CONTROLPARENT) != 0);
    for (int page = 0; page < 7; ++page) EXPECT_NE(::GetDlgItem(window, 100 + page), nullptr) << page;
    EXPECT_EQ(TextOf(::GetDlgItem(window, 111)), L"关闭");
    // Opened centred: no marker, so the toolbar's Hide does not count it as beside the toolbar.
    EXPECT_EQ(settings->GetVisibleWindow(), nullptr);
    EXPECT_TRUE(settings->IsForeground());
    // What the page looks like, for people reading the test's output folder.
    RECT shown{};
    ::GetWindowRect(window, &shown);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    test::ScreenCapture capture;
    if (test::CaptureScreen(shown, &capture)) test::SavePng(capture, test::SiblingPath(L"settings_window_brushes.png"));
    // A null page keeps the current one; a wrong case opens page 0.
    ASSERT_TRUE(Open(nullptr));
    EXPECT_EQ(settings->CurrentPage(), 1);
    ASSERT_TRUE(Open("Recording"));
    EXPECT_EQ(settings->CurrentPage(), 0);
}

TEST_F(SettingsWindowTest, FocusedEditKeepsTypingUntilEnterCommits) {
    ASSERT_TRUE(Open("brushes"));
    HWND name = Row("brushPalette", "group1Name");
    ASSERT_NE(name, nullptr);
    ::SetFocus(name);
    ::SetWindowTextW(name, L"typing");
    json changed = snapshot;
    changed["brushPalette"]["group1Name"] = "from elsewhere";
    changed["sizeHud"]["gestureGain"] = 2.5;
    snapshot = changed;
    settings->ApplySettingsSnapshot(changed);
    Drain(*settings);
    EXPECT_EQ(TextOf(name), L"typing") << "a snapshot does not overwrite the focused edit";
    EXPECT_EQ(TextOf(Row("sizeHud", "gestureGain")), L"2.5") << "other rows follow the snapshot";
    EXPECT_TRUE(patches.empty());

    Key(name, VK_RETURN);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0], (json{{"brushPalette", {{"group1Name", "typing"}}}}));
    EXPECT_EQ(TextOf(name), L"typing");
    EXPECT_EQ(settings->StatusText(), "已保存");
    // The same value again commits nothing.
    Key(name, VK_RETURN);
    EXPECT_EQ(patches.size(), 1u);
}

TEST_F(SettingsWindowTest, EscapeRevertsAndCommitsNothing) {
    ASSERT_TRUE(Open("general"));
    HWND scale = Row("hudAppearance", "scalePercent");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(TextOf(scale), L"100");
    ::SetFocus(scale);
    ::SetWindowTextW(scale, L"12");
    Key(scale, VK_ESCAPE);
    EXPECT_EQ(TextOf(scale), L"100");
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(::IsWindowVisible(settings->Window())) << "Esc in a text field reaches the field";
    // Esc where no field keeps it dismisses the window.
    Key(::GetDlgItem(settings->Window(), 106), VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(settings->Window()));
}

TEST_F(SettingsWindowTest, BadNumberShowsTheParserTextAndKeepsTheSettings) {
    ASSERT_TRUE(Open("general"));
    HWND scale = Row("hudAppearance", "scalePercent");
    ::SetFocus(scale);
    ::SetWindowTextW(scale, L"abc");
    ::SetFocus(settings->Window());
    Drain(*settings);
    EXPECT_TRUE(patches.empty());
    EXPECT_FALSE(settings->StatusText().empty());
    EXPECT_NE(settings->StatusText(), "已保存");
    EXPECT_EQ(TextOf(scale), L"abc") << "a failed commit keeps the edit";
    // Clearing the quick panels size commits null (follow the HUD size).
    HWND quick = Row("quickPanels", "scalePercent");
    ::SetFocus(quick);
    ::SetWindowTextW(quick, L"80");
    Key(quick, VK_RETURN);
    ::SetWindowTextW(quick, L"");
    Key(quick, VK_RETURN);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[1], (json{{"quickPanels", {{"scalePercent", nullptr}}}}));
    EXPECT_EQ(TextOf(quick), L"跟随全局");
}

TEST_F(SettingsWindowTest, RebuildWaitsForAnImeCompositionToEnd) {
    ASSERT_TRUE(Open("brushes"));
    HWND name = Row("brushPalette", "group1Name");
    HWND groups = Row("view", "brushGroup");
    ASSERT_EQ(::SendMessageW(groups, CB_GETCOUNT, 0, 0), 1);
    ::SetFocus(name);
    ::SendMessageW(name, WM_IME_STARTCOMPOSITION, 0, 0);
    ::SetWindowTextW(name, L"组");
    Key(name, VK_RETURN);
    EXPECT_TRUE(patches.empty()) << "Enter while composing does not commit";

    snapshot["brushPalette"]["groupCount"] = 2;
    settings->ApplySettingsSnapshot(snapshot);
    Drain(*settings);
    EXPECT_EQ(Row("view", "brushGroup"), groups) << "the rows are not recreated while composing";
    EXPECT_EQ(TextOf(name), L"组");

    ::SendMessageW(name, WM_IME_ENDCOMPOSITION, 0, 0);
    ASSERT_TRUE(PumpUntil(*settings, [&] { return Row("view", "brushGroup") != groups; }));
    EXPECT_EQ(::SendMessageW(Row("view", "brushGroup"), CB_GETCOUNT, 0, 0), 2);
}

TEST_F(SettingsWindowTest, ShortcutCaptureCommitsAndRefusalsShowTheirText) {
    ASSERT_TRUE(Open("general"));
    HWND picker = Row("shortcuts", "popupActivationShortcut");
    ASSERT_NE(picker, nullptr);
    ::SetFocus(picker);
    Key(picker, 'K');
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]["shortcuts"]["popupActivationShortcut"],
              (json{{"virtualKey", 75}, {"ctrl", false}, {"shift", false}, {"alt", false}, {"meta", false}}));
    EXPECT_EQ(TextOf(picker).back(), L'K');
    // The binding already shown sends nothing; Delete clears it.
    Key(picker, 'K');
    EXPECT_EQ(patches.size(), 1u);
    Key(picker, VK_DELETE);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(TextOf(picker), L"未分配");

    refusal = "该快捷键已分配给其他面板，请选择其他组合。 / This shortcut is already assigned to another panel.";
    Key(picker, 'E');
    EXPECT_EQ(settings->StatusText(), refusal);
    EXPECT_EQ(TextOf(picker), L"未分配");

    // Tab leaves the field instead of being captured.
    const std::size_t before = patches.size();
    Key(picker, VK_TAB);
    EXPECT_NE(::GetFocus(), picker);
    EXPECT_EQ(patches.size(), before);
}

TEST_F(SettingsWindowTest, ChoicesChecksAndCommands) {
    ASSERT_TRUE(Open("toolbar"));
    HWND side = Row("documentToolbar", "side");
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(::SendMessageW(side, CB_GETCURSEL, 0, 0), 0);
    ::SendMessageW(side, CB_SETCURSEL, 2, 0);
    ::SendMessageW(::GetParent(side), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(side), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(side));
    Drain(*settings);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0], (json{{"documentToolbar", {{"side", "left"}}}}));

    HWND opacity = Row("documentToolbar", "showBrushOpacity");
    ::SendMessageW(opacity, BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[1], (json{{"documentToolbar", {{"showBrushOpacity", false}}}}));

    ::SendMessageW(Row("action", "toolbar.show"), BM_CLICK, 0, 0);
    Drain(*settings);
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(patches[2], (json{{"documentToolbar", {{"visibility", "always"}}}}));

    // Adding a slot needs a choice first.
    ::SendMessageW(Row("action", "toolbar.add"), BM_CLICK, 0, 0);
    Drain(*settings);
    EXPECT_EQ(patches.size(), 3u);
}

TEST_F(SettingsWindowTest, CommandGroupTabsSwitchTheGroupShown) {
    ASSERT_TRUE(Open("commands"));
    HWND tab2 = Row("action", "view.commandGroup.2");
    ASSERT_NE(tab2, nullptr);
    EXPECT_EQ(::GetParent(tab2), settings->Window());
    ASSERT_NE(Row("commandPalette", "group1Name"), nullptr);
    ::SendMessageW(tab2, BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil(*settings, [&] { return Row("commandPalette", "group2Name") != nullptr; }));
    EXPECT_EQ(Row("commandPalette", "group1Name"), nullptr);
    // Leaving the page hides the tabs, which are children of the window.
    HWND tab = Row("action", "view.commandGroup.1");
    ::SendMessageW(::GetDlgItem(settings->Window(), 100), BM_CLICK, 0, 0);
    Drain(*settings);
    EXPECT_EQ(settings->CurrentPage(), 0);
    EXPECT_FALSE(::IsWindowVisible(tab));
}

TEST_F(SettingsWindowTest, DeactivationAndCloseRequests) {
    ASSERT_TRUE(Open("general"));
    ::SetForegroundWindow(photoshop);
    ::SetActiveWindow(photoshop);
    ASSERT_TRUE(PumpUntil(*settings, [&] { return !::IsWindowVisible(settings->Window()); }));
    ASSERT_TRUE(Open("general"));
    g_quitSeen = false;
    settings->RequestClose();
    EXPECT_TRUE(PumpUntil(*settings, [] { return g_quitSeen; })) << "the companion's loop is asked to end";
    EXPECT_FALSE(::IsWindowVisible(settings->Window()));
    EXPECT_FALSE(settings->Open(::GetCurrentProcessId(), "general", nullptr, "", 1.0)) << "closing is final";
}

}  // namespace
}  // namespace brisel
