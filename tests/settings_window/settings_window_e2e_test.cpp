// The settings window in the companion variant for tests, opened by the simulated host's plug-in
// ("settings.open"): its windows read back with the window inspector, edits made with injected
// input travel to the settings file and back to the fields, and its message boxes and file dialogs
// are answered from a thread of the test (tests/support/dialog_answer.h) as the user would.

#include "native/app/scoped_win.h"
#include "tests/settings_window/recording_state_fixture.h"
#include "tests/support/companion_harness.h"
#include "tests/support/dialog_answer.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;
using test::DialogAnswer;
using test::Quote;
using test::RecordingState;
using test::RectOf;
using test::SendKey;
using test::SiblingPath;
using test::WaitUntil;

constexpr DWORD kWaitMs = 30000;
// The first opening waits for the companion's loop and creates every page: slow under Wine on a busy machine.
constexpr DWORD kShowWaitMs = 120000;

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

void Tap(unsigned key) {
    SendKey(key, true);
    SendKey(key, false);
}

// `dx` moves the click off the centre: owner-drawn buttons take a second click near the first
// within the double-click time as a double click, which is no click.
void Click(const RECT& r, int dx = 0) {
    ASSERT_TRUE(test::MoveCursorTo(POINT{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2}));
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

// The simulated host with its plug-in and the companion variant for tests, started from an
// installation folder of its own: the help commands look beside the program for the report launcher
// (here a stand-in that records its command line) and the user guide. The shell's folder view is a
// stand-in that logs what it was asked to show. The plug-in may be closed once and comes back when
// the test says so.
class SettingsSession : public test::HostedCompanionSession {
public:
    SettingsSession() : HostedCompanionSession(L"brisel-settings-e2e") {
        ::CreateDirectoryW(install_.c_str(), nullptr);
        ::CreateDirectoryW((install_ + L"\\support").c_str(), nullptr);
        ::CreateDirectoryW((install_ + L"\\docs").c_str(), nullptr);
        ::CopyFileW(SiblingPath(L"BriselTestCompanion.exe").c_str(), Installed(L"BriselTestCompanion.exe").c_str(), FALSE);
        ::CopyFileW(SiblingPath(L"brisel_argument_recorder.exe").c_str(), Installed(L"support\\Brisel Report.exe").c_str(),
                    FALSE);
        test::WriteFileBytes(Installed(L"docs\\user-guide.zh-CN.html"), "<html></html>");
        StartHost(L"--do=focus-main --do=\"plugin-connect ipv4\" --do=\"plugin-run 1800000\" --do=\"wait-file " +
                      reconnect_ + L"\" --do=\"plugin-answer ack\" --do=\"plugin-connect ipv4 2\""
                      L" --do=\"plugin-run 1800000\" --do=\"exit 0\"",
                  {{L"BRISEL_TEST_RUN_MODE", L"1"}, {L"BRISEL_TEST_RECORD_SHELL", L"1"}, {L"BRISEL_STAND_IN_RECORD", launches_}},
                  Installed(L"BriselTestCompanion.exe"));
    }

    bool Ready() {
        return AttachCompanion() && test::WaitForJsonEvent(report_, "plugin.connected", kWaitMs).has_value();
    }

    std::wstring Installed(const std::wstring& name) const { return install_ + L"\\" + name; }
    // The command lines the shell started the launcher stand-in with, in order.
    std::vector<std::string> Launches() const {
        std::vector<std::string> lines;
        for (const json& line : test::ReadJsonLines(launches_)) lines.push_back(line.value("commandLine", ""));
        return lines;
    }
    // After "plugin-close": the plug-in connects again.
    void Reconnect() const { test::WriteFileBytes(reconnect_, ""); }

    // The plug-in asks the companion to open its settings on a page.
    void OpenPage(const std::string& page) {
        Send(json{{"event", "product.action"}, {"action", "settings.open"}, {"payload", {{"page", page}}}});
    }

    // The recording requests the plug-in has received so far, each as its JSON message.
    std::vector<json> RecordingRequests() const { return Requests("recording.action"); }
    // The same without the state reads, which the page sends whenever it is shown and which may reach
    // the plug-in after the requests a test is about. Each read not answered yet is answered first with
    // the plug-in's latest state, as the plug-in does.
    std::vector<json> RecordingCommands() {
        std::vector<json> commands;
        std::size_t reads = 0;
        for (json& request : RecordingRequests()) {
            if (request.value("action", "") == "recording.settings.read") {
                ++reads;
            } else {
                commands.push_back(std::move(request));
            }
        }
        for (; answered_reads_ < reads && state_.is_object(); ++answered_reads_) Send(state_);
        return commands;
    }

    // The plug-in says something to the companion.
    void Send(const json& message) {
        if (message.contains("settings")) state_ = message;
        // One appending write, so the host never reads a rewritten file half way.
        const std::string line = message.dump() + "\n";
        const ScopedFile inbox(::CreateFileW((report_ + L".inbox").c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(inbox);
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(inbox.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
    }

    // Top-level windows read directly: waits poll these often.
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
    std::optional<json> Inspected() const { return HostedCompanionSession::Window("BriselNativeSettings"); }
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
    std::optional<json> ChildStartingWith(const std::wstring& prefix) const {
        for (const HWND child : VisibleChildren()) {
            if (TextOf(child).rfind(prefix, 0) == 0) return Describe(child);
        }
        return std::nullopt;
    }
    std::optional<json> ChildById(int id) const {
        for (const HWND child : VisibleChildren()) {
            if (::GetDlgCtrlID(child) == id) return Describe(child);
        }
        return std::nullopt;
    }
    // Whether a visible list of the page offers an item with this text.
    bool Offers(const std::wstring& item) const {
        for (const HWND child : VisibleChildren()) {
            char name[32] = {};
            ::GetClassNameA(child, name, sizeof(name));
            if (::lstrcmpiA(name, "ComboBox") != 0) continue;
            DWORD_PTR count = 0;
            ::SendMessageTimeoutW(child, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count);
            for (DWORD_PTR i = 0; i < count && i < 256; ++i) {
                wchar_t text[256] = {};
                DWORD_PTR length = 0;
                ::SendMessageTimeoutW(child, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 2000, &length);
                if (length >= 256) continue;
                ::SendMessageTimeoutW(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                                      &length);
                if (item == text) return true;
            }
        }
        return false;
    }
    std::wstring Ini(const wchar_t* section, const wchar_t* key) const {
        return test::ReadLiveProfileString(profile_.SettingsPath(), section, key);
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

    std::wstring install_ = reports_.Join(L"install");
    std::wstring launches_ = reports_.Join(L"launches.jsonl");
    std::wstring reconnect_ = reports_.Join(L"reconnect");
    json state_;  // the last full recording state the plug-in sent
    std::size_t answered_reads_ = 0;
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
    std::optional<json> ScrollTo(int id) {
        return ScrollTo([&] { return session_->ChildById(id); });
    }

    // Presses the page's button with this caption. Posted: the command behind it may run a modal
    // dialog, which must not hold the test up. (Under Wine a second injected click on a button whose
    // command ran a message box may not reach it.)
    void Press(const std::wstring& caption) {
        std::optional<json> button;
        ASSERT_TRUE(WaitUntil([&] { return (button = session_->Child(caption)).has_value(); })) << Utf8(caption);
        ASSERT_TRUE(::PostMessageW(HandleOf(*button), BM_CLICK, 0, 0));
    }
    // Waits until the window shows this text (a status line, a panel, a row).
    bool Shows(const std::wstring& text, DWORD timeout_ms = kWaitMs) {
        return WaitUntil([&] { return session_->Child(text).has_value(); }, timeout_ms);
    }
    DWORD Companion() const { return session_->Companion().ProcessId(); }

    // Sends a full state and waits until the page shows it with its fields free.
    void SendState(const json& state) {
        session_->Send(state);
        const std::wstring interval = std::to_wstring(state["settings"]["intervalSeconds"].get<int>());
        ASSERT_TRUE(WaitUntil([&] {
            const auto field = session_->ChildById(1000);
            return field && TextOf(HandleOf(*field)) == interval && ::IsWindowEnabled(HandleOf(*field));
        })) << "the page never showed revision " << state["revision"];
    }
    // Waits for the next recording request after `count` (state reads aside) and gives it back; the
    // requests before it are counted too, so one sent after a refusal shows as one too many.
    json NextRequest(std::size_t* count) {
        if (!WaitUntil([&] { return session_->RecordingCommands().size() > *count; })) return json();
        const auto requests = session_->RecordingCommands();
        EXPECT_EQ(requests.size(), ++*count) << "a request the user refused reached the plug-in";
        return requests.back();
    }
    // The plug-in accepts a tracked request; the fields come back once the window took the reply.
    void Accept(const json& request) {
        session_->Send(json{{"event", "recording.reply"},
                            {"requestSeq", request["seq"]},
                            {"action", request.value("action", "")},
                            {"ok", true},
                            {"message", ""}});
        EXPECT_TRUE(WaitUntil([&] {
            const auto field = session_->ChildById(1000);
            return field && ::IsWindowEnabled(HandleOf(*field));
        }));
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
    // A number comes back as the store writes it.
    TypeInto(*scale, L"125.0");
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"HudAppearance", L"scalePercent") == L"125"; }))
        << Utf8(session_->Ini(L"HudAppearance", L"scalePercent"));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(HandleOf(*scale)) == L"125"; })) << Utf8(TextOf(HandleOf(*scale)));

    auto colour = session_->ChildById(1003);
    ASSERT_TRUE(colour.has_value());
    TypeInto(*colour, L"#336699");
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"QuickPanels", L"highlightColorRgb") == L"#336699"; }))
        << Utf8(session_->Ini(L"QuickPanels", L"highlightColorRgb"));

    Show("brushes", L"编辑收藏组");
    auto name = session_->ChildById(1002);
    ASSERT_TRUE(name.has_value());
    TypeInto(*name, L"Ink");
    ASSERT_TRUE(WaitUntil([&] { return session_->Ini(L"BrushPalette", L"group1Name") == L"Ink"; }))
        << Utf8(session_->Ini(L"BrushPalette", L"group1Name"));
    EXPECT_EQ(TextOf(HandleOf(*name)), L"Ink");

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

// A check box the settings file refuses (another program holds the file open) keeps the click only
// while the window is open: opened again it shows what is stored, and the same click then saves.
TEST_F(SettingsWindowEndToEnd, RefusedCheckBoxShowsTheStoredValueWhenOpenedAgain) {
    Show("toolbar", L"刷新 Photoshop 工具目录");
    auto hardness = session_->Child(L"硬度");
    ASSERT_TRUE(hardness.has_value());
    const std::wstring stored = session_->Ini(L"DocumentToolbar", L"showBrushHardness");
    const LRESULT shown = ::SendMessageW(HandleOf(*hardness), BM_GETCHECK, 0, 0);
    ASSERT_EQ(shown == BST_CHECKED ? L"1" : L"0", stored);
    ASSERT_GT(RectOf(*hardness).right - RectOf(*hardness).left, 24) << "too narrow for clicks apart";
    {
        // Open without delete sharing: the settings file cannot be replaced.
        const ScopedFile held(::CreateFileW(session_->Profile().SettingsPath().c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        Click(RectOf(*hardness), -8);
        // The system's reason follows the text (access denied under Wine, a sharing violation on Windows).
        ASSERT_TRUE(WaitUntil([&] { return session_->ChildStartingWith(L"Could not replace the settings file: ").has_value(); }))
            << "no refusal on the status line";
        EXPECT_NE(::SendMessageW(HandleOf(*hardness), BM_GETCHECK, 0, 0), shown) << "the open window keeps the click";
        Tap(VK_ESCAPE);
        ASSERT_TRUE(WaitUntil([&] { return !session_->SettingsVisible(); }));
    }
    EXPECT_EQ(session_->Ini(L"DocumentToolbar", L"showBrushHardness"), stored);
    Show("toolbar", L"刷新 Photoshop 工具目录");
    hardness = session_->Child(L"硬度");
    ASSERT_TRUE(hardness.has_value());
    EXPECT_EQ(::SendMessageW(HandleOf(*hardness), BM_GETCHECK, 0, 0), shown) << "shows a value that was never stored";

    // The same click now saves, and a second puts the stored value back for the other tests.
    const std::wstring changed = stored == L"1" ? L"0" : L"1";
    int dx = 8;
    for (const std::wstring& expected : {changed, stored}) {
        Click(RectOf(*hardness), dx);
        dx = -dx;
        EXPECT_TRUE(WaitUntil([&] { return session_->Ini(L"DocumentToolbar", L"showBrushHardness") == expected; }))
            << "the click saved nothing";
    }
}

// Esc with a drop-down list open closes the list and keeps the window; the next Esc hides it.
TEST_F(SettingsWindowEndToEnd, EscapeInAnOpenListClosesOnlyTheList) {
    Show("toolbar", L"刷新 Photoshop 工具目录");
    const auto side = session_->ChildById(1001);
    ASSERT_TRUE(side.has_value());
    const HWND list = HandleOf(*side);
    const auto dropped = [&] {
        DWORD_PTR state = 0;
        ::SendMessageTimeoutW(list, CB_GETDROPPEDSTATE, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
        return state != 0;
    };
    const std::wstring stored = session_->Ini(L"DocumentToolbar", L"side");
    Click(RectOf(*side));
    ASSERT_TRUE(WaitUntil(dropped)) << "the list never opened";
    Tap(VK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !dropped(); })) << "Esc left the list open";
    EXPECT_TRUE(session_->SettingsVisible()) << "Esc in the list hid the window";
    EXPECT_EQ(session_->Ini(L"DocumentToolbar", L"side"), stored);
    Tap(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !session_->SettingsVisible(); }));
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
    std::vector<HWND> walked{HandleOf(*picker)};
    for (int step = 0; step < 16 && session_->Focus() != HandleOf(*opacity); ++step) {
        const HWND before = session_->Focus();
        Tap(VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return session_->Focus() != before; })) << "Tab stayed in the field";
        walked.push_back(session_->Focus());
    }
    ASSERT_EQ(session_->Focus(), HandleOf(*opacity));
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"popupActivationVirtualKey"), L"75");

    // Shift+Tab walks the same fields backwards, and Shift alone is no shortcut.
    SendKey(VK_SHIFT, true);
    for (auto back = walked.rbegin() + 1; back != walked.rend(); ++back) {
        Tap(VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return session_->Focus() == *back; }))
            << "Shift+Tab did not reach the field " << (walked.rend() - back - 1);
    }
    SendKey(VK_SHIFT, false);
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"popupActivationVirtualKey"), L"75");
    EXPECT_EQ(session_->Ini(L"Shortcuts", L"popupActivationCtrl"), L"1");
    for (std::size_t step = 1; step < walked.size(); ++step) {
        const HWND before = session_->Focus();
        Tap(VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return session_->Focus() != before; })) << "Tab stayed in the field";
    }
    ASSERT_EQ(session_->Focus(), HandleOf(*opacity));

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
    // No changes nothing: once the window answers again, the command behind the button has ended.
    DialogAnswer declined = DialogAnswer::Press(Companion(), L"IDNO");
    Press(L"恢复初始设置");
    ASSERT_TRUE(declined.Result().value("closed", false));
    DWORD_PTR ignored = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(HandleOf(*session_->Settings()), WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &ignored));
    EXPECT_EQ(session_->Ini(L"HudAppearance", L"scalePercent"), L"130");
    EXPECT_EQ(TextOf(HandleOf(*scale)), L"130");
    DialogAnswer answer = DialogAnswer::Press(Companion(), L"IDYES");
    Press(L"恢复初始设置");
    const json shown = answer.Result();
    EXPECT_EQ(shown.value("title", ""), "恢复初始设置 · Brisel HUD");
    EXPECT_EQ(shown.value("text", ""),
              "恢复整个产品的界面偏好、快捷键和槽位配置？\n\n所有笔刷收藏和工具/命令槽位将恢复初始状态，更新提醒偏好也会重置。"
              "\n作品、录制项目和自定义图标文件会保留。");
    EXPECT_EQ(shown.value("defaultButton", 0), IDNO) << "Yes must not be the default";
    ASSERT_TRUE(shown.value("closed", false)) << shown.dump();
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

// A ready recording state whose interval field shows its revision, so a test sees when it arrived.
json ReadyState(std::uint64_t revision, bool mixed_aspect = false) {
    json state = RecordingState(revision, static_cast<int>(revision));
    state["capabilities"]["mixedAspect"] = mixed_aspect;
    return state;
}

// Web pages open in the given program for the object's life: the test prefix has no program for them.
class HtmlHandler {
public:
    explicit HtmlHandler(const std::wstring& program) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, L".html", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                              &disposition) != ERROR_SUCCESS) {
            return;
        }
        created_ = disposition == REG_CREATED_NEW_KEY;
        wchar_t previous[256] = {};
        DWORD size = sizeof(previous) - sizeof(wchar_t);
        DWORD type = 0;
        had_previous_ = ::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(previous), &size) ==
                            ERROR_SUCCESS &&
                        type == REG_SZ;
        if (had_previous_) previous_ = previous;
        installed_ = SetDefault(key, kClass) && SetDefault(nullptr, L"\"" + program + L"\" \"%1\"");
        ::RegCloseKey(key);
    }
    ~HtmlHandler() {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kClass);
        if (created_) {
            ::RegDeleteKeyW(HKEY_CLASSES_ROOT, L".html");
        } else if (had_previous_) {
            HKEY key = nullptr;
            if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L".html", 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
                SetDefault(key, previous_);
                ::RegCloseKey(key);
            }
        }
    }
    bool Installed() const { return installed_; }

private:
    static constexpr const wchar_t* kClass = L"BriselTestGuidePage";
    // The default value of `key`, or of the class's open command when `key` is null.
    static bool SetDefault(HKEY key, const std::wstring& value) {
        HKEY command = nullptr;
        if (key == nullptr &&
            ::RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClass) + L"\\shell\\open\\command").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &command, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const bool set = ::RegSetValueExW(key != nullptr ? key : command, nullptr, 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        if (command != nullptr) ::RegCloseKey(command);
        return set;
    }

    bool installed_ = false;
    bool created_ = false;
    bool had_previous_ = false;
    std::wstring previous_;
};

// The export asks first, with the source, its folder and the document; what the user confirmed is
// what the plug-in receives, and a refusal sends nothing.
TEST_F(SettingsWindowEndToEnd, ExportSendsOnlyWhatWasConfirmed) {
    std::uint64_t revision = 20;
    session_->Send(ReadyState(revision));
    Show("recording", L"导出视频");
    const std::string source =
        "来源类型 / Source: 当前录制\n素材目录 / Source directory: C:\\rec\\frames\n"
        "当前文档 / Current document: C:\\art\\sketch.psd";
    const std::string single =
        source + "\n\n按以上来源与当前导出设置开始导出？\nStart exporting this source with the current export settings?";
    const std::string mixed = source +
                              "\n\n素材中有不同画布比例。 / The source contains different aspect ratios.\n"
                              "是 / Yes: 自动补边合并输出 / Pad and combine all frames\n"
                              "否 / No: 只导出数量最多的比例组 / Export the largest aspect-ratio group\n"
                              "取消 / Cancel: 返回设置 / Return to Settings";
    struct Case {
        bool mixedAspect;
        const wchar_t* answer;
        const char* aspect;  // null: nothing is sent
    };
    const Case cases[] = {
        {false, L"IDNO", nullptr}, {false, L"IDYES", "strict"}, {true, L"IDCANCEL", nullptr},
        {true, L"IDYES", "pad"},   {true, L"IDNO", "majority"},
    };
    std::size_t sent = session_->RecordingCommands().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.answer) + (c.mixedAspect ? " mixed" : " single"));
        const json state = ReadyState(++revision, c.mixedAspect);
        SendState(state);
        DialogAnswer answer = DialogAnswer::Press(Companion(), c.answer);
        Press(L"导出视频");
        const json shown = answer.Result();
        EXPECT_EQ(shown.value("title", ""), "Brisel HUD · 确认视频导出 / Confirm export") << shown.dump();
        EXPECT_EQ(shown.value("text", ""), c.mixedAspect ? mixed : single);
        ASSERT_TRUE(shown.value("closed", false)) << shown.dump();
        if (c.aspect == nullptr) continue;
        const json request = NextRequest(&sent);
        ASSERT_TRUE(request.is_object()) << "nothing sent";
        EXPECT_EQ(request.value("action", ""), "recording.export.start");
        EXPECT_EQ(request["payload"], (json{{"aspect", c.aspect},
                                            {"revision", revision},
                                            {"document", state["document"]},
                                            {"source", {{"kind", "current"}, {"path", "C:\\rec\\frames"}}}}));
        Accept(request);
    }
}

// The output folder is picked in the common file dialog; only a folder is shown in the shell.
TEST_F(SettingsWindowEndToEnd, FolderPickAndFolderOpening) {
    test::ScratchFolder scratch(L"brisel-settings-folders");
    const std::wstring folder = scratch.Join(L"recordings");
    const std::wstring file = scratch.Join(L"frames.png");
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(test::WriteFileBytes(file, "png"));
    json state = ReadyState(40);
    state["paths"]["frames"] = Utf8(file);
    state["paths"]["steps"] = Utf8(folder);
    session_->Send(state);
    Show("recording", L"选择录制保存目录");
    SendState(state);

    std::size_t sent = session_->RecordingCommands().size();
    DialogAnswer pick = DialogAnswer::ChoosePath(Companion(), folder);
    Press(L"选择录制保存目录");
    const json shown = pick.Result();
    ASSERT_TRUE(shown.value("closed", false)) << shown.dump();
    const json request = NextRequest(&sent);
    ASSERT_TRUE(request.is_object()) << "nothing sent";
    EXPECT_EQ(request.value("action", ""), "recording.directory");
    EXPECT_EQ(request["payload"],
              (json{{"kind", "output"}, {"path", Utf8(folder)}, {"revision", 40}, {"document", state["document"]}}));
    Accept(request);

    Press(L"打开序列帧目录");
    EXPECT_TRUE(Shows(L"只能打开文件夹。\nOnly a folder can be opened."));
    Press(L"打开步骤图目录");
    ASSERT_TRUE(WaitUntil([&] { return !session_->LogDetails("test.shell.folder").empty(); }));
    EXPECT_EQ(session_->LogDetails("test.shell.folder"), std::vector<std::string>{Utf8(folder)});
}

// A group icon comes in through the common file dialog; replacing one asks first; reload reads the
// group's folder again, and restore removes the custom files.
TEST_F(SettingsWindowEndToEnd, PaletteIconImportReloadAndRestore) {
    test::ScratchFolder sources(L"brisel-settings-icons");
    const std::string ring = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
                             R"(<circle cx="50" cy="50" r="40" fill="none" stroke="#ff0000" stroke-width="10"/></svg>)";
    const std::string square = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
                               R"(<rect x="20" y="20" width="60" height="60"/></svg>)";
    ASSERT_TRUE(test::WriteFileBytes(sources.Join(L"ring.svg"), ring));
    ASSERT_TRUE(test::WriteFileBytes(sources.Join(L"square.svg"), square));
    const std::wstring folder = session_->Profile().appdata.Path() + L"\\Brisel\\icons\\brush-palette";
    const std::wstring svg = folder + L"\\group-1.svg";
    const std::wstring png = folder + L"\\group-1.png";
    const auto holds = [&](const std::string& bytes) {
        std::string now;
        return test::ReadFileBytes(svg, &now) && now == bytes;
    };

    Show("brushes", L"编辑收藏组");
    // The group's icon is drawn beside "图标颜色": the built-in one, then the one imported.
    const auto colour = ScrollTo(1003);
    ASSERT_TRUE(colour.has_value());
    const RECT field = RectOf(*colour);
    const RECT beside{field.right + 14, field.top - 8, field.right + 62, field.bottom + 8};
    const auto preview = [&] {
        test::ScreenCapture capture;
        test::CaptureScreen(beside, &capture);
        return capture.pixels;
    };
    // Pixels other than the card's, which the strip's first pixel shows.
    const auto drawn = [](const std::vector<std::uint32_t>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p != pixels.front(); });
    };
    std::vector<std::uint32_t> builtIn;
    EXPECT_TRUE(WaitUntil([&] { return drawn(builtIn = preview()) > 20; })) << "no icon preview";
    DialogAnswer first = DialogAnswer::ChoosePath(Companion(), sources.Join(L"ring.svg"));
    Press(L"选择图标…");
    const json picked = first.Result();
    ASSERT_TRUE(picked.value("closed", false)) << picked.dump();
    ASSERT_TRUE(WaitUntil([&] { return holds(ring); })) << "the icon was not imported";
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<std::uint32_t> now = preview();
        return drawn(now) > 20 && now != builtIn;
    })) << "the preview still shows the built-in icon";

    // Replacing asks first: No keeps the icon (seen once the next command runs), Yes replaces it.
    for (const wchar_t* answer : {L"IDNO", L"IDYES"}) {
        SCOPED_TRACE(Utf8(answer));
        DialogAnswer pick = DialogAnswer::ChoosePath(Companion(), sources.Join(L"square.svg"));
        Press(L"选择图标…");
        ASSERT_TRUE(pick.Result().value("closed", false));
        EXPECT_TRUE(holds(ring));
        DialogAnswer box = DialogAnswer::Press(Companion(), answer);
        const json shown = box.Result();
        EXPECT_EQ(shown.value("title", ""), "Brisel HUD");
        EXPECT_EQ(shown.value("text", ""),
                  "替换此分组现有的自定义图标？ / Replace the existing custom icon for this group?\n" + Utf8(svg));
        ASSERT_TRUE(shown.value("closed", false)) << shown.dump();
    }
    ASSERT_TRUE(WaitUntil([&] { return holds(square); })) << "Yes did not replace the icon";

    // A PNG beside the SVG leaves the group without one icon: reload reads the folder again and says so.
    ASSERT_TRUE(test::WriteFileBytes(png, "png"));
    Press(L"重新加载");
    EXPECT_TRUE(Shows(L"同一分组只能保留一个 SVG 或 PNG 图标，请移走其中一个文件。 / Keep only one SVG or PNG icon per group.\n" +
                      svg + L"\n" + png));
    Press(L"重置图标");
    EXPECT_TRUE(WaitUntil([&] { return !test::FileExists(svg) && !test::FileExists(png); }));
}

// The help page opens the user guide and the report launcher beside the program through the shell.
TEST_F(SettingsWindowEndToEnd, HelpOpensTheGuideAndTheReportLauncher) {
    const std::wstring recorder = SiblingPath(L"brisel_argument_recorder.exe");
    const HtmlHandler pages(recorder);
    ASSERT_TRUE(pages.Installed());
    const std::wstring guide = session_->Installed(L"docs\\user-guide.zh-CN.html");
    Show("account", L"使用指南");

    // Without the guide the shell has nothing to open.
    ASSERT_TRUE(::DeleteFileW(guide.c_str()));
    Press(L"使用指南");
    const std::string address = BRISEL_SUPPORT_EMAIL;  // the build setting the report launcher shows too
    EXPECT_TRUE(Shows(L"无法打开帮助工具，请联系 " + std::wstring(address.begin(), address.end()) + L"。"));
    ASSERT_TRUE(test::WriteFileBytes(guide, "<html></html>"));

    struct Row {
        const wchar_t* caption;
        std::wstring commandLine;
    };
    const Row rows[] = {
        {L"使用指南", Quote(recorder) + L" " + Quote(guide)},
        {L"生成问题报告", Quote(session_->Installed(L"support\\Brisel Report.exe"))},
    };
    for (const Row& row : rows) {
        const std::size_t before = session_->Launches().size();
        Press(row.caption);
        ASSERT_TRUE(WaitUntil([&] { return session_->Launches().size() > before; })) << Utf8(row.caption) << " started nothing";
        EXPECT_EQ(session_->Launches().back(), Utf8(row.commandLine));
    }
}

// The toolbar page's tool catalogue: a refresh takes Photoshop's tools, one the plug-in never answers
// ends after its wait, and one cut off by a lost connection says so. Without the plug-in the recording
// page says Photoshop is not connected, and it prepares again once the plug-in is back.
TEST_F(SettingsWindowEndToEnd, ToolCatalogueRefreshAndTheConnection) {
    Show("toolbar", L"刷新 Photoshop 工具目录");
    EXPECT_FALSE(session_->Offers(L"标尺工具"));
    Press(L"刷新 Photoshop 工具目录");
    ASSERT_TRUE(Shows(L"Photoshop 工具目录已刷新。"));
    EXPECT_TRUE(session_->Offers(L"标尺工具")) << "the slot lists lack Photoshop's tools";

    ASSERT_TRUE(session_->HostCommand(L"plugin-tools withhold"));
    Press(L"刷新 Photoshop 工具目录");
    EXPECT_TRUE(Shows(L"正在刷新 Photoshop 工具目录…"));
    EXPECT_TRUE(Shows(L"Photoshop 未返回工具目录，请重试。"));
    ASSERT_TRUE(session_->HostCommand(L"plugin-tools before-ack"));

    ASSERT_TRUE(session_->HostCommand(L"plugin-answer silent"));
    const std::size_t asked = session_->Requests("toolbar.tools.request").size();
    Press(L"刷新 Photoshop 工具目录");
    ASSERT_TRUE(session_->WaitForRequests("toolbar.tools.request", asked + 1));
    ASSERT_TRUE(session_->HostCommand(L"plugin-close"));
    EXPECT_TRUE(Shows(L"Photoshop 连接已中断，工具目录未刷新。请重新连接后重试。"));

    const auto recording = session_->ChildById(103);
    ASSERT_TRUE(recording.has_value());
    Click(RectOf(*recording));
    EXPECT_TRUE(Shows(L"Photoshop 尚未连接。连接后可设置录制与导出。"));
    session_->Reconnect();
    EXPECT_TRUE(Shows(L"正在准备录制服务，请稍候。"));
}

TEST_F(SettingsWindowEndToEnd, TheHostsExitClosesTheCompanion) {
    Show("general", L"HUD 大小 (%)");
    session_->Exit();
    EXPECT_TRUE(session_->CompanionEnded(kWaitMs));
}

}  // namespace
}  // namespace brisel
