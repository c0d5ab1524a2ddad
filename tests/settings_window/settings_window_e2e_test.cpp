// The settings window in the companion variant for tests, opened by the simulated host's plug-in
// ("settings.open"): its windows read back with the window inspector, edits made with injected
// input travel to the settings file and back to the fields.

#include "native/app/scoped_win.h"
#include "tests/settings_window/recording_state_fixture.h"
#include "tests/support/companion_harness.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;
using test::RecordingState;
using test::ChildProcess;
using test::CompanionProfile;
using test::Quote;
using test::SendKey;
using test::SiblingPath;

constexpr DWORD kWaitMs = 30000;
// The first opening waits for the companion's loop and creates every page: slow under Wine on a busy machine.
constexpr DWORD kShowWaitMs = 120000;

bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms = kWaitMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition()) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(20);
    }
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The inspector writes handles as hexadecimal text.
HWND HandleOf(const json& window) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(window.at("handle").get<std::string>(), nullptr, 16)));
}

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

HWND TopLevel(DWORD process_id, const std::string& class_name) {
    struct Search {
        DWORD process_id;
        std::string class_name;
        HWND found = nullptr;
    } search{process_id, class_name};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            char name[128] = {};
            ::GetClassNameA(window, name, sizeof(name));
            if (owner != s.process_id || s.class_name != name) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A window in the inspector's form (handle as hexadecimal text).
json Describe(HWND window) {
    char handle[32];
    std::snprintf(handle, sizeof(handle), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    char name[128] = {};
    ::GetClassNameA(window, name, sizeof(name));
    RECT r{};
    ::GetWindowRect(window, &r);
    return json{{"handle", handle},
                {"class", name},
                {"title", Utf8(TextOf(window))},
                {"text", Utf8(TextOf(window))},
                {"id", ::GetDlgCtrlID(window)},
                {"rect", {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}}},
                {"style", static_cast<std::uint32_t>(::GetWindowLongPtrW(window, GWL_STYLE))},
                {"exStyle", static_cast<std::uint32_t>(::GetWindowLongPtrW(window, GWL_EXSTYLE))},
                {"visible", ::IsWindowVisible(window) != FALSE}};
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
        Send(json{{"event", "product.action"}, {"action", "settings.open"}, {"payload", {{"page", page}}}});
    }

    // The recording requests the plug-in has received so far, each as its JSON message.
    std::vector<json> RecordingRequests() const {
        std::vector<json> requests;
        for (const json& line : test::ReadJsonLines(report_)) {
            if (line.value("event", "") != "plugin.frame") continue;
            const json frame = json::parse(line.value("payload", ""), nullptr, false);
            if (frame.is_object() && frame.value("type", "") == "recording.action") requests.push_back(frame);
        }
        return requests;
    }

    // The plug-in says something to the companion.
    void Send(const json& message) {
        // One appending write, so the host never reads a rewritten file half way.
        const std::string line = message.dump() + "\n";
        const ScopedFile inbox(::CreateFileW((report_ + L".inbox").c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(inbox);
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(inbox.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
    }

    std::optional<json> Window(const std::string& class_name) const {
        const HWND window = TopLevel(companion_.ProcessId(), class_name);
        if (window == nullptr) return std::nullopt;
        return Describe(window);
    }
    std::optional<json> HostWindow() const {
        const HWND window = TopLevel(host_.ProcessId(), "Photoshop");
        if (window == nullptr) return std::nullopt;
        return Describe(window);
    }
    std::optional<json> Settings() const { return Window("BriselNativeSettings"); }
    // The settings window as the window inspector reads it, every control with its text.
    std::optional<json> Inspected() const {
        const json windows = test::InspectProcessWindows(companion_.ProcessId());
        const json* window = test::FindWindowOfClass(windows, "BriselNativeSettings");
        if (window == nullptr) return std::nullopt;
        return *window;
    }
    bool SettingsVisible() const {
        const HWND window = TopLevel(companion_.ProcessId(), "BriselNativeSettings");
        return window != nullptr && ::IsWindowVisible(window);
    }
    // The visible control with this text (a row's label or control). Waits poll these often, so they
    // read only the visible controls rather than every page through the inspector.
    std::optional<json> Child(const std::wstring& text) const {
        for (const HWND child : VisibleChildren()) {
            if (TextOf(child) == text) return Describe(child);
        }
        return std::nullopt;
    }
    std::optional<json> ChildById(int id) const {
        for (const HWND child : VisibleChildren()) {
            if (::GetDlgCtrlID(child) == id) return Describe(child);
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
    std::vector<HWND> VisibleChildren() const {
        std::vector<HWND> children;
        const HWND window = TopLevel(companion_.ProcessId(), "BriselNativeSettings");
        if (window == nullptr) return children;
        ::EnumChildWindows(
            window,
            [](HWND child, LPARAM context) -> BOOL {
                if (::IsWindowVisible(child)) reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&children));
        return children;
    }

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
        ASSERT_TRUE(WaitUntil([&] { return session_->SettingsVisible() && session_->Child(marker).has_value(); }, kShowWaitMs))
            << page << " did not show " << Utf8(marker);
    }

    // Focuses a field by clicking it, replaces its text and commits with Enter.
    void TypeInto(const json& control, const std::wstring& text) {
        const auto field = ScrollTo(control.value("id", 0));
        ASSERT_TRUE(field.has_value()) << "field " << control.value("id", 0) << " never scrolled into the window";
        Click(RectOf(*field));
        ASSERT_TRUE(WaitUntil([&] { return session_->Focus() == HandleOf(*field); }));
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(HandleOf(*field), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                              2000, &ignored);
        Tap(VK_RETURN);
    }

    // Turns the mouse wheel over the page until the control lies inside the window's page area.
    std::optional<json> ScrollTo(const std::function<std::optional<json>()>& find) {
        for (int notch = 0; notch < 40; ++notch) {
            const auto window = session_->Settings();
            const auto control = find();
            if (!window || !control) return std::nullopt;
            const RECT outer = RectOf(*window);
            const RECT inner = RectOf(*control);
            // Clickable when the pointer at its centre would reach it.
            const POINT centre{(inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2};
            if (::WindowFromPoint(centre) == HandleOf(*control)) return control;
            const bool below = centre.y > (outer.top + outer.bottom) / 2;
            if (!test::MoveCursorTo(POINT{(outer.left + outer.right) / 2 + 60, (outer.top + outer.bottom) / 2})) {
                return std::nullopt;
            }
            INPUT wheel{};
            wheel.type = INPUT_MOUSE;
            wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
            wheel.mi.mouseData = static_cast<DWORD>(below ? -WHEEL_DELTA : WHEEL_DELTA);
            ::SendInput(1, &wheel, sizeof(INPUT));
            WaitUntil([&] {
                const auto moved = find();
                return moved && RectOf(*moved).top != inner.top;
            }, 2000);
        }
        return std::nullopt;
    }
    std::optional<json> ScrollTo(const std::wstring& text) {
        return ScrollTo([&] { return session_->Child(text); });
    }
    std::optional<json> ScrollTo(int id) {
        return ScrollTo([&] { return session_->ChildById(id); });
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
        {"color", L"触发方式", 1000, "ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED},
        {"brushes", L"编辑收藏组", 1000, "Edit", ES_RIGHT},
        {"commands", L"组 1", 1000, "Button", BS_OWNERDRAW},
        {"recording", L"正在准备录制服务，请稍候。", 1000, "Button", BS_OWNERDRAW},
        {"account", L"使用指南", 1000, "Button", BS_OWNERDRAW},
    };
    for (const Page& page : pages) {
        Show(page.key, page.marker);
        // Read through the window inspector, as a tool outside the companion sees it.
        const auto window = session_->Inspected();
        ASSERT_TRUE(window.has_value());
        const auto visible_child = [&](const std::function<bool(const json&)>& match) -> std::optional<json> {
            for (const json& child : window->at("children")) {
                if (child.value("visible", false) && match(child)) return child;
            }
            return std::nullopt;
        };
        const std::string marker = Utf8(page.marker);
        EXPECT_TRUE(visible_child([&](const json& c) { return c.value("text", "") == marker; })) << page.key;
        const auto host = session_->HostWindow();
        ASSERT_TRUE(host.has_value());
        EXPECT_EQ(::GetWindow(HandleOf(*window), GW_OWNER), HandleOf(*host)) << page.key;
        EXPECT_EQ(window->value("title", ""), "Brisel HUD");
        EXPECT_NE(window->value("exStyle", 0u) & WS_EX_TOOLWINDOW, 0u);
        const auto first = visible_child([&](const json& c) { return c.value("id", 0) == page.firstId; });
        ASSERT_TRUE(first.has_value()) << page.key;
        std::string className = first->value("class", "");
        EXPECT_EQ(::lstrcmpiA(className.c_str(), page.firstClass), 0) << page.key << " " << className;
        EXPECT_EQ(first->value("style", 0u) & page.firstStyle, page.firstStyle) << page.key;
        for (int navigation = 100; navigation <= 106; ++navigation) {
            EXPECT_TRUE(visible_child([&](const json& c) { return c.value("id", 0) == navigation; }))
                << page.key << " navigation " << navigation;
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
        << Utf8(session_->Ini(L"QuickPanels", L"highlightColorRgb"));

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
        << Utf8(session_->Ini(L"DocumentToolbar", L"showBrushOpacity"));
    EXPECT_EQ(::SendMessageW(HandleOf(*opacity), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // A choice: the side row's second option, announced as the list does when the user picks it.
    const auto side = session_->ChildById(1001);
    ASSERT_TRUE(side.has_value());
    ::SendMessageW(HandleOf(*side), CB_SETCURSEL, 1, 0);
    ::SendMessageW(::GetParent(HandleOf(*side)), WM_COMMAND, MAKEWPARAM(1001, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(HandleOf(*side)));
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"DocumentToolbar", L"side") == L"top"; }))
        << Utf8(session_->Ini(L"DocumentToolbar", L"side"));

    // An ordered list: the first colour slider channel moved down with the list's own button.
    Show("color", L"启用通道及顺序");
    const auto channels = session_->ChildById(1016);
    const auto down = session_->ChildById(6050);
    ASSERT_TRUE(channels.has_value() && down.has_value());
    ::SendMessageW(HandleOf(*channels), LB_SETCURSEL, 0, 0);
    ::SendMessageW(HandleOf(*down), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"ColorSliders", L"channels").rfind(L"oklchC", 0) == 0; }))
        << Utf8(session_->Ini(L"ColorSliders", L"channels"));
    wchar_t first[64] = {};
    ::SendMessageW(HandleOf(*channels), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(std::wstring(first), L"✓  OKLCH 色度 C");
}

TEST_F(SettingsWindowEndToEnd, ShortcutCaptureRefusalAndTab) {
    Show("general", L"拾色器");
    const auto picker = ScrollTo(1004);
    const auto opacity = session_->ChildById(1016);  // "不透明度 (按住)", a brush parameter shortcut
    ASSERT_TRUE(picker.has_value() && opacity.has_value());
    Click(RectOf(*picker));
    ASSERT_TRUE(WaitUntil([&] { return session_->Focus() == HandleOf(*picker); }));
    SendKey(VK_CONTROL, true);
    Tap('K');
    SendKey(VK_CONTROL, false);
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"Shortcuts", L"popupActivationVirtualKey") == L"75"; }));
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"popupActivationCtrl"), L"1");
    ASSERT_TRUE(WaitUntil([&] { return TextOf(HandleOf(*picker)).rfind(L"Ctrl + ", 0) == 0; })) << Utf8(TextOf(HandleOf(*picker)));

    // Tab leaves a shortcut field: it walks the rows down to the opacity shortcut.
    for (int step = 0; step < 16 && session_->Focus() != HandleOf(*opacity); ++step) {
        const HWND before = session_->Focus();
        Tap(VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return session_->Focus() != before; })) << "Tab stayed in the field";
    }
    ASSERT_EQ(session_->Focus(), HandleOf(*opacity));
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"popupActivationVirtualKey"), L"75");

    // W is the brush palette's binding: a brush parameter shortcut may not take it.
    const std::wstring stored = session_->Ini(L"Shortcuts", L"brushOpacityActivationVirtualKey");
    Tap('W');
    EXPECT_TRUE(WaitUntil([&] {
        return session_->Child(L"该快捷键已分配给其他面板，请选择其他组合。 / This shortcut is already assigned to another panel.")
            .has_value();
    }));
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"brushOpacityActivationVirtualKey"), stored);
    EXPECT_EQ(TextOf(HandleOf(*opacity)).find(L"W"), std::wstring::npos) << Utf8(TextOf(HandleOf(*opacity)));
}

TEST_F(SettingsWindowEndToEnd, RestoreDefaultsThenEscapeAndDeactivationHide) {
    Show("general", L"恢复初始设置");
    const auto scale = session_->ChildById(1000);
    ASSERT_TRUE(scale.has_value());
    TypeInto(*scale, L"130");
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"HudAppearance", L"scalePercent") == L"130"; }));
    const auto restore = ScrollTo(L"恢复初始设置");
    ASSERT_TRUE(restore.has_value()) << "the restore button never scrolled into the window";
    Click(RectOf(*restore));
    ASSERT_TRUE(WaitUntil([&] { return session_->Window("#32770").has_value(); })) << "the confirmation box";
    Tap('Y');
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"HudAppearance", L"scalePercent") == L"100"; }));
    // The page is rebuilt after the reset: the field may be missing for a moment.
    EXPECT_TRUE(WaitUntil([&] {
        const auto scale = session_->ChildById(1000);
        return scale && TextOf(HandleOf(*scale)) == L"100";
    }));

    // Esc on a navigation button hides the window; deactivation does too.
    const auto navigation = session_->ChildById(106);
    ASSERT_TRUE(navigation.has_value());
    Click(RectOf(*navigation));
    Tap(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !session_->SettingsVisible(); }));
    Show("general", L"HUD 大小 (%)");
    const auto host_window = session_->HostWindow();
    ASSERT_TRUE(host_window.has_value());
    const RECT host = RectOf(*host_window);
    Click(RECT{host.left + 4, host.bottom - 12, host.left + 12, host.bottom - 4});
    EXPECT_TRUE(WaitUntil([&] { return !session_->SettingsVisible(); }));
}

TEST_F(SettingsWindowEndToEnd, RecordingPageReadsPatchesAndFollowsTheReplies) {
    // Connected, no state yet: preparing; showing the page asks the plug-in for its state.
    const std::size_t earlier = session_->RecordingRequests().size();
    Show("recording", L"正在准备录制服务，请稍候。");
    ASSERT_TRUE(WaitUntil([&] {
        const auto requests = session_->RecordingRequests();
        return requests.size() > earlier && requests.back().value("action", "") == "recording.settings.read";
    })) << "no read request";

    // Ready: the fields show the state the plug-in sends.
    session_->Send(RecordingState(5, 4));
    ASSERT_TRUE(WaitUntil([&] {
        const auto field = session_->ChildById(1000);
        return field && TextOf(HandleOf(*field)) == L"4";
    })) << "the recording fields never showed the state";
    ASSERT_TRUE(session_->Child(L"采样间隔").has_value());
    auto interval = session_->ChildById(1000);
    ASSERT_TRUE(interval.has_value());

    // A value edit sends the patch with the state's revision and holds the fields until the reply.
    const std::size_t before = session_->RecordingRequests().size();
    TypeInto(*interval, L"8");
    json patch;
    ASSERT_TRUE(WaitUntil([&] {
        const auto requests = session_->RecordingRequests();
        if (requests.size() <= before || requests.back().value("action", "") != "recording.settings.patch") return false;
        patch = requests.back();
        return true;
    })) << "no patch request";
    EXPECT_EQ(patch["payload"], (json{{"revision", 5}, {"patch", {{"intervalSeconds", 8}}}}));
    const HWND field = HandleOf(*interval);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindowEnabled(field); })) << "the fields stay editable while saving";

    // A failed reply shows its message and gives the fields back with the plug-in's value.
    session_->Send(json{{"event", "recording.reply"},
                        {"requestSeq", patch["seq"]},
                        {"action", "recording.settings.patch"},
                        {"ok", false},
                        {"message", "采样间隔超出范围"}});
    ASSERT_TRUE(WaitUntil([&] { return session_->Child(L"采样间隔超出范围").has_value(); })) << "no failure text";
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(field) && TextOf(field) == L"4"; }));

    // A newer full state shows; an older one is ignored, as the export update behind it proves.
    session_->Send(RecordingState(6, 9));
    ASSERT_TRUE(WaitUntil([&] {
        const auto shown = session_->ChildById(1000);
        return shown && TextOf(HandleOf(*shown)) == L"9";
    }));
    session_->Send(RecordingState(4, 40));
    session_->Send(json{{"event", "recording.task"},
                        {"export",
                         {{"status", "exporting"}, {"taskId", "t1"}, {"message", "正在导出"}, {"outputPath", ""},
                          {"progress", nullptr}}}});
    ASSERT_TRUE(WaitUntil([&] { return session_->Child(L"取消导出").has_value(); })) << "the export update never showed";
    const auto shown = session_->ChildById(1000);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(TextOf(HandleOf(*shown)), L"9");
    const auto shot = session_->Settings();
    test::ScreenCapture capture;
    if (shot && test::CaptureScreen(RectOf(*shot), &capture)) {
        test::SavePng(capture, SiblingPath(L"settings_e2e_recording_ready.png"));
    }
}

TEST_F(SettingsWindowEndToEnd, TheHostsExitClosesTheCompanion) {
    Show("general", L"HUD 大小 (%)");
    session_->Exit();
    EXPECT_TRUE(session_->CompanionEnded(kWaitMs));
}

}  // namespace
}  // namespace brisel
