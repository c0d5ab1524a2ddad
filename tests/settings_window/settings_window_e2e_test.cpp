// The settings window in the companion variant for tests, opened by the simulated host's plug-in
// ("settings.open"): its windows read back with the window inspector, edits made with injected
// input travel to the settings file and back to the fields.

#include "tests/support/companion_harness.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <functional>
#include <iostream>
#include <optional>

namespace brisel {
namespace {

using json = nlohmann::json;
using test::ChildProcess;
using test::CompanionProfile;
using test::Quote;
using test::SendKey;
using test::SiblingPath;

constexpr DWORD kWaitMs = 30000;

bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms = kWaitMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition()) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(20);
    }
}

HWND HandleOf(const json& window) { return reinterpret_cast<HWND>(window.at("handle").get<std::uintptr_t>()); }

RECT RectOf(const json& window) {
    const json& r = window.at("rect");
    return RECT{r.at("left").get<LONG>(), r.at("top").get<LONG>(), r.at("right").get<LONG>(), r.at("bottom").get<LONG>()};
}

void Tap(unsigned key) {
    SendKey(key, true);
    SendKey(key, false);
}

void Click(const RECT& r) {
    ASSERT_TRUE(test::MoveCursorTo(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    INPUT input[2]{};
    input[0].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].type = INPUT_MOUSE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, input, sizeof(INPUT));
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &ignored);
    return text;
}

class SettingsSession {
public:
    SettingsSession() {
        const std::uint16_t port = test::FreeLoopbackPort();
        auto environment = profile_.Environment();
        environment.emplace_back(L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(port));
        host_ = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --companion=" +
                                        Quote(SiblingPath(L"BriselTestCompanion.exe")) + L" --report=" + Quote(report_) +
                                        L" --plugin-port=" + std::to_wstring(port) +
                                        L" --do=start-companion --do=focus-main --do=\"plugin-connect ipv4\""
                                        L" --do=\"plugin-run 600000\" --do=\"exit 0\"",
                                    environment);
    }
    ~SettingsSession() {
        host_.Terminate();
        if (companion_.Started()) companion_.Wait(kWaitMs);
    }

    bool Ready() {
        const auto started = test::WaitForJsonEvent(report_, "companion.started", kWaitMs);
        if (!started) return false;
        companion_ = ChildProcess::Open(started->at("pid").get<DWORD>());
        return test::WaitForJsonEvent(report_, "plugin.connected", kWaitMs).has_value();
    }

    // The plug-in asks the companion to open its settings on a page.
    void OpenPage(const std::string& page) {
        const json message{{"event", "product.action"}, {"action", "settings.open"}, {"payload", {{"page", page}}}};
        std::string inbox;
        test::ReadFileBytes(report_ + L".inbox", &inbox);
        test::WriteFileBytes(report_ + L".inbox", inbox + message.dump() + "\n");
    }

    std::optional<json> Window(const std::string& class_name) const {
        const json windows = test::InspectProcessWindows(companion_.ProcessId());
        const json* window = test::FindWindowOfClass(windows, class_name);
        if (window == nullptr) return std::nullopt;
        return *window;
    }
    std::optional<json> Settings() const { return Window("BriselNativeSettings"); }
    bool SettingsVisible() const {
        const auto window = Settings();
        return window && window->value("visible", false);
    }
    // The visible child with this text (a row's label or control).
    std::optional<json> Child(const std::wstring& text) const {
        const auto window = Settings();
        if (!window) return std::nullopt;
        const std::string utf8 = json(text).get<std::string>();
        for (const json& child : window->at("children")) {
            if (child.value("visible", false) && child.value("text", "") == utf8) return child;
        }
        return std::nullopt;
    }
    std::optional<json> ChildById(int id) const {
        const auto window = Settings();
        if (!window) return std::nullopt;
        for (const json& child : window->at("children")) {
            if (child.value("visible", false) && child.value("id", 0) == id) return child;
        }
        return std::nullopt;
    }
    std::wstring Ini(const wchar_t* section, const wchar_t* key) const {
        wchar_t value[256] = {};
        ::GetPrivateProfileStringW(section, key, L"", value, 256, profile_.SettingsPath().c_str());
        return value;
    }
    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        const auto window = Settings();
        if (!window) return nullptr;
        const DWORD thread = ::GetWindowThreadProcessId(HandleOf(*window), nullptr);
        return ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
    }
    bool CompanionEnded(DWORD timeout_ms) { return companion_.Wait(timeout_ms).has_value(); }
    void PrintTraces() const {
        std::string text;
        if (test::ReadFileBytes(profile_.LogPath(), &text)) std::cout << "runtime log:\n" << text;
        if (test::ReadFileBytes(report_, &text)) std::cout << "host report:\n" << text;
    }
    void Exit() { host_.Terminate(); }

private:
    CompanionProfile profile_;
    test::ScratchFolder reports_{L"brisel-settings-e2e"};
    std::wstring report_ = reports_.Join(L"host.jsonl");
    ChildProcess host_;
    ChildProcess companion_;
};

class SettingsWindowEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new SettingsSession();
        ready_ = session_->Ready();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "the companion or its plug-in did not come up"; }
    void TearDown() override {
        if (HasFailure()) session_->PrintTraces();
    }

    // Opens a page and waits until a text of that page shows.
    void Show(const std::string& page, const std::wstring& marker) {
        session_->OpenPage(page);
        ASSERT_TRUE(WaitUntil([&] { return session_->SettingsVisible() && session_->Child(marker).has_value(); }))
            << page << " did not show " << json(marker).dump();
    }

    // Focuses a field by clicking it, replaces its text and commits with Enter.
    void TypeInto(const json& field, const std::wstring& text) {
        Click(RectOf(field));
        ASSERT_TRUE(WaitUntil([&] { return session_->Focus() == HandleOf(field); }));
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(HandleOf(field), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                              2000, &ignored);
        Tap(VK_RETURN);
    }

    static SettingsSession* session_;
    static bool ready_;
};

SettingsSession* SettingsWindowEndToEnd::session_ = nullptr;
bool SettingsWindowEndToEnd::ready_ = false;

TEST_F(SettingsWindowEndToEnd, EveryPageOpensOwnedByTheHost) {
    struct Page {
        const char* key;
        const wchar_t* marker;      // a text only that page shows
        int firstId;                // the first row's control id
        const char* firstClass;
        std::uint32_t firstStyle;   // style bits the first row's control carries
    };
    const Page pages[] = {
        {"general", L"HUD 大小 (%)", 1000, "Edit", ES_RIGHT | WS_TABSTOP},
        {"toolbar", L"刷新 Photoshop 工具目录", 1000, "Button", BS_OWNERDRAW},
        {"pickers", L"触发方式", 1000, "ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED},
        {"brushes", L"编辑收藏组", 1000, "Edit", ES_RIGHT},
        {"commands", L"组 1", 1000, "Button", BS_OWNERDRAW},
        {"recording", L"正在准备录制服务，请稍候。", 1000, "Button", BS_OWNERDRAW},
        {"account", L"使用指南", 1000, "Button", BS_OWNERDRAW},
    };
    for (const Page& page : pages) {
        Show(page.key, page.marker);
        const auto window = session_->Settings();
        ASSERT_TRUE(window.has_value());
        const auto host = session_->Window("Photoshop");
        ASSERT_TRUE(host.has_value());
        EXPECT_EQ(::GetWindow(HandleOf(*window), GW_OWNER), HandleOf(*host)) << page.key;
        EXPECT_EQ(window->value("title", ""), "Brisel HUD");
        EXPECT_NE(window->value("exStyle", 0u) & WS_EX_TOOLWINDOW, 0u);
        const auto first = session_->ChildById(page.firstId);
        ASSERT_TRUE(first.has_value()) << page.key;
        std::string className = first->value("class", "");
        EXPECT_EQ(::lstrcmpiA(className.c_str(), page.firstClass), 0) << page.key << " " << className;
        EXPECT_EQ(first->value("style", 0u) & page.firstStyle, page.firstStyle) << page.key;
        for (int navigation = 100; navigation <= 106; ++navigation) {
            EXPECT_TRUE(session_->ChildById(navigation).has_value()) << page.key << " navigation " << navigation;
        }
        const auto shot = session_->Settings();
        test::ScreenCapture capture;
        if (test::CaptureScreen(RectOf(*shot), &capture)) {
            test::SavePng(capture, SiblingPath(L"settings_e2e_" + std::wstring(page.key, page.key + strlen(page.key)) + L".png"));
        }
    }
}

TEST_F(SettingsWindowEndToEnd, EditsTravelToTheFileAndBack) {
    Show("general", L"HUD 大小 (%)");
    auto scale = session_->ChildById(1000);
    ASSERT_TRUE(scale.has_value());
    TypeInto(*scale, L"125");
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"HudAppearance", L"scalePercent") == L"125"; }));
    EXPECT_EQ(TextOf(HandleOf(*scale)), L"125");

    auto colour = session_->ChildById(1003);
    ASSERT_TRUE(colour.has_value());
    TypeInto(*colour, L"#336699");
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"QuickPanels", L"highlightColorRgb") == L"#336699"; }))
        << json(session_->Ini(L"QuickPanels", L"highlightColorRgb")).dump();

    Show("brushes", L"编辑收藏组");
    auto name = session_->ChildById(1002);
    ASSERT_TRUE(name.has_value());
    TypeInto(*name, L"Ink");
    ASSERT_TRUE(WaitUntil([&] { return TextOf(HandleOf(*name)) == L"Ink" && !session_->Ini(L"BrushPalette", L"group1Name").empty(); }));

    Show("toolbar", L"刷新 Photoshop 工具目录");
    const auto opacity = session_->Child(L"不透明度");
    ASSERT_TRUE(opacity.has_value());
    Click(RectOf(*opacity));
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"DocumentToolbar", L"showBrushOpacity") == L"0"; }))
        << json(session_->Ini(L"DocumentToolbar", L"showBrushOpacity")).dump();
    EXPECT_EQ(::SendMessageW(HandleOf(*opacity), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // A choice: the side row's second option, announced as the list does when the user picks it.
    const auto side = session_->ChildById(1001);
    ASSERT_TRUE(side.has_value());
    ::SendMessageW(HandleOf(*side), CB_SETCURSEL, 1, 0);
    ::SendMessageW(::GetParent(HandleOf(*side)), WM_COMMAND, MAKEWPARAM(1001, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(HandleOf(*side)));
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"DocumentToolbar", L"side") == L"top"; }))
        << json(session_->Ini(L"DocumentToolbar", L"side")).dump();

    // An ordered list: the first colour slider channel moved down with the list's own button.
    Show("pickers", L"启用通道及顺序");
    const auto channels = session_->ChildById(1016);
    const auto down = session_->ChildById(6050);
    ASSERT_TRUE(channels.has_value() && down.has_value());
    ::SendMessageW(HandleOf(*channels), LB_SETCURSEL, 0, 0);
    ::SendMessageW(HandleOf(*down), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"ColorSliders", L"channels").rfind(L"oklchC", 0) == 0; }))
        << json(session_->Ini(L"ColorSliders", L"channels")).dump();
    wchar_t first[64] = {};
    ::SendMessageW(HandleOf(*channels), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(std::wstring(first), L"✓  OKLCH 色度 C");
}

TEST_F(SettingsWindowEndToEnd, ShortcutCaptureRefusalAndTab) {
    Show("general", L"拾色器");
    const auto picker = session_->ChildById(1004);
    ASSERT_TRUE(picker.has_value());
    Click(RectOf(*picker));
    ASSERT_TRUE(WaitUntil([&] { return session_->Focus() == HandleOf(*picker); }));
    SendKey(VK_CONTROL, true);
    Tap('K');
    SendKey(VK_CONTROL, false);
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"Shortcuts", L"popupActivationVirtualKey") == L"75"; }));
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"popupActivationCtrl"), L"1");
    ASSERT_TRUE(WaitUntil([&] { return TextOf(HandleOf(*picker)).rfind(L"Ctrl + ", 0) == 0; })) << json(TextOf(HandleOf(*picker))).dump();

    // W is the brush palette's binding: refused with the settings' own text.
    Tap('W');
    EXPECT_TRUE(WaitUntil([&] {
        return session_->Child(L"该快捷键已分配给其他面板，请选择其他组合。 / This shortcut is already assigned to another panel.")
            .has_value();
    }));
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"popupActivationVirtualKey"), L"75");

    Tap(VK_TAB);
    EXPECT_TRUE(WaitUntil([&] { return session_->Focus() != nullptr && session_->Focus() != HandleOf(*picker); }));
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"popupActivationVirtualKey"), L"75");
}

TEST_F(SettingsWindowEndToEnd, RestoreDefaultsThenEscapeAndDeactivationHide) {
    Show("general", L"恢复初始设置");
    TypeInto(*session_->ChildById(1000), L"130");
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"HudAppearance", L"scalePercent") == L"130"; }));
    Click(RectOf(*session_->Child(L"恢复初始设置")));
    ASSERT_TRUE(WaitUntil([&] { return session_->Window("#32770").has_value(); })) << "the confirmation box";
    Tap('Y');
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"HudAppearance", L"scalePercent") == L"100"; }));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(HandleOf(*session_->ChildById(1000))) == L"100"; }));

    // Esc on a navigation button hides the window; deactivation does too.
    Click(RectOf(*session_->ChildById(106)));
    Tap(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !session_->SettingsVisible(); }));
    Show("general", L"HUD 大小 (%)");
    const RECT host = RectOf(*session_->Window("Photoshop"));
    Click(RECT{host.left + 4, host.bottom - 12, host.left + 12, host.bottom - 4});
    EXPECT_TRUE(WaitUntil([&] { return !session_->SettingsVisible(); }));
}

TEST_F(SettingsWindowEndToEnd, TheHostsExitClosesTheCompanion) {
    Show("general", L"HUD 大小 (%)");
    session_->Exit();
    EXPECT_TRUE(session_->CompanionEnded(kWaitMs));
}

}  // namespace
}  // namespace brisel
