// The document toolbar in the companion variant for tests, bound to the simulated host with its
// document windows and plug-in client: the window set after start-up, docking under the canvas,
// following it, hiding behind another window and in proximity mode (the pointer moved with real X
// input, xdotool on the display), the brush dials and the tool name requests, all read from outside
// the companion; then presses on the strip (slots, the current-tool button, the recording control,
// the foreground swatch, the more button) and middle-button drags that edit the settings file.

#include "native/app/hud_presenter.h"
#include "native/app/tool_catalog_request.h"
#include "native/document_toolbar/function_menu_items.h"
#include "native/document_toolbar/menu_layout.h"
#include "native/document_toolbar/toolbar_placement_rules.h"
#include "native/document_toolbar/timer_popup_model.h"
#include "native/document_toolbar/toolbar_special_actions.h"
#include "native/settings/product_settings_file.h"
#include "native/settings/settings_transaction.h"
#include "tests/stand_ins/photoshop_host/document_windows.h"
#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

namespace brisel {
namespace {

using test::ChildProcess;
using test::Quote;
using test::SiblingPath;
using test::WaitUntil;
using test::Xdotool;

constexpr DWORD kWaitMs = 30000;

// Moves the X pointer and waits until the system reports it there. Presses and releases follow in
// a call of their own, so they are not taken at a point the companion has not seen yet.
bool PointerTo(POINT target) {
    if (!Xdotool(L"mousemove " + std::to_wstring(target.x) + L" " + std::to_wstring(target.y))) return false;
    return WaitUntil([&] {
        POINT now{};
        return ::GetCursorPos(&now) && now.x == target.x && now.y == target.y;
    }, 5000);
}

// Whether HUD windows here draw through the layered-window fallback: composition reports itself
// unavailable on a window of this process just as it does in the companion.
bool CompositionUnavailable() {
    WNDCLASSEXW window_class{sizeof(window_class)};
    window_class.lpfnWndProc = ::DefWindowProcW;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"BriselToolbarE2eProbe";
    ::RegisterClassExW(&window_class);
    ScopedWindow probe(::CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW, L"BriselToolbarE2eProbe", L"",
                                         WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
    std::unique_ptr<BriselHudPresenter> presenter = BriselMakeCompositionHudPresenter();
    return presenter->Create(probe.Get(), 8, 8) == E_NOTIMPL;
}

RECT RectOf(const nlohmann::json& value) {
    return RECT{value.at("left").get<LONG>(), value.at("top").get<LONG>(), value.at("right").get<LONG>(),
                value.at("bottom").get<LONG>()};
}

struct WindowFinder {
    DWORD pid;
    HWND found = nullptr;
};

BOOL CALLBACK FindHostMain(HWND window, LPARAM context) {
    auto& finder = *reinterpret_cast<WindowFinder*>(context);
    wchar_t name[32];
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == finder.pid && ::GetClassNameW(window, name, 32) > 0 && std::wstring(name) == L"Photoshop") {
        finder.found = window;
        return FALSE;
    }
    return TRUE;
}

class ToolbarSession {
public:
    // slots: how many of the factory slots the strip keeps (all when negative).
    explicit ToolbarSession(const char* visibility, int slots = -1) {
        ::CreateDirectoryW((profile_.appdata.Path() + L"\\Brisel").c_str(), nullptr);
        {
            // The factory settings (the default strip) with the visibility under test; the
            // transaction ends before the companion starts.
            BriselProductSettings settings;
            settings.documentToolbar.visibility = visibility;
            if (slots >= 0) {
                settings.documentToolbar.slots.resize(static_cast<size_t>(slots));
                settings.documentToolbar.dividerAfter.resize(static_cast<size_t>(slots));
            }
            BriselSettingsTransaction transaction;
            std::string error;
            written_ = transaction.Open(profile_.SettingsPath()) &&
                       BriselWriteProductSettings(transaction, settings, nullptr, &error);
        }
        const std::uint16_t port = test::FreeLoopbackPort();
        auto environment = profile_.Environment();
        environment.emplace_back(L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(port));
        environment.emplace_back(L"BRISEL_TEST_RUN_MODE", L"2");
        host_ = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --companion=" +
                                        Quote(SiblingPath(L"BriselTestCompanion.exe")) + L" --report=" + Quote(report_) +
                                        L" --plugin-port=" + std::to_wstring(port) +
                                        L" --do=start-companion --do=\"document-focus 0\"",
                                    environment);
    }
    ~ToolbarSession() {
        host_.Terminate();
        if (companion_.Started()) companion_.Wait(kWaitMs);
    }

    // The companion runs and its toolbar windows exist; the plug-in is not connected yet.
    bool Started() {
        if (!written_) return false;
        const auto started = test::WaitForJsonEvent(report_, "companion.started", kWaitMs);
        if (!started) return false;
        companion_ = ChildProcess::Open(started->at("pid").get<DWORD>());
        return WaitUntil([&] { return Window("BriselDocumentToolbarWindow").has_value(); });
    }
    // Connects the plug-in; the host then answers it while it runs the commands tests send.
    bool Connect() {
        if (!Command(L"plugin-connect ipv4", 30000)) return false;
        Command(L"plugin-run 600000", 200);  // runs on in the host; the call itself times out
        return test::WaitForJsonEvent(report_, "plugin.connected", kWaitMs).has_value();
    }

    // Runs a command in the host while it runs (see document_windows.h).
    bool Command(const std::wstring& line, UINT timeout_ms = 10000) const {
        WindowFinder finder{host_.ProcessId()};
        ::EnumWindows(FindHostMain, reinterpret_cast<LPARAM>(&finder));
        if (finder.found == nullptr) return false;
        std::wstring text = line;
        COPYDATASTRUCT data{stand_in::kHostCommandCopyData, static_cast<DWORD>(text.size() * sizeof(wchar_t)), text.data()};
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW(finder.found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                     timeout_ms, &result) != 0 &&
               result == TRUE;
    }

    nlohmann::json Windows() const { return test::InspectProcessWindows(companion_.ProcessId()); }
    std::optional<nlohmann::json> Window(const std::string& class_name, const std::string& title = "") const {
        for (const nlohmann::json& window : Windows()) {
            if (window.value("class", "") != class_name) continue;
            if (!title.empty() && window.value("title", "") != title) continue;
            return window;
        }
        return std::nullopt;
    }
    bool Visible(const std::string& class_name, const std::string& title = "") const {
        const auto window = Window(class_name, title);
        return window && window->value("visible", false);
    }
    std::optional<RECT> ToolbarRect() const {
        const auto window = Window("BriselDocumentToolbarWindow");
        if (!window || !window->value("visible", false)) return std::nullopt;
        return RectOf(window->at("rect"));
    }
    // The canvas of the host's last "host.document" report.
    std::optional<RECT> Canvas() const {
        std::optional<RECT> canvas;
        for (const auto& line : test::ReadJsonLines(report_)) {
            if (line.value("event", "") == "host.document") canvas = RectOf(line.at("canvas"));
        }
        return canvas;
    }
    // The requests of one type the plug-in received, in order.
    std::vector<nlohmann::json> Payloads(const std::string& type) const {
        std::vector<nlohmann::json> found;
        for (const auto& line : test::ReadJsonLines(report_)) {
            if (line.value("event", "") != "plugin.frame") continue;
            nlohmann::json request = nlohmann::json::parse(line.value("payload", ""), nullptr, false);
            if (request.is_object() && request.value("type", "") == type) found.push_back(std::move(request));
        }
        return found;
    }
    // Waits until the plug-in received a request of the type whose member has the value.
    bool WaitForRequest(const std::string& type, const char* member, const std::string& value, DWORD timeout_ms = 10000) const {
        return WaitUntil([&] {
            for (const auto& request : Payloads(type)) {
                if (request.value(member, "") == value) return true;
            }
            return false;
        }, timeout_ms);
    }
    size_t Requests(const std::string& type) const {
        size_t count = 0;
        for (const auto& line : test::ReadJsonLines(report_)) {
            if (line.value("event", "") != "plugin.frame") continue;
            const nlohmann::json request = nlohmann::json::parse(line.value("payload", ""), nullptr, false);
            if (request.is_object() && request.value("type", "") == type) ++count;
        }
        return count;
    }
    void PrintTraces() const {
        std::string text;
        if (test::ReadFileBytes(profile_.LogPath(), &text)) std::cout << "runtime log:\n" << text;
        if (test::ReadFileBytes(report_, &text)) std::cout << "host report:\n" << text;
    }
    DWORD CompanionId() const { return companion_.ProcessId(); }
    const std::wstring& SettingsPath() const { return settingsPath_; }
    bool LogContains(const std::string& text) const {
        std::string log;
        return test::ReadFileBytes(profile_.LogPath(), &log) && log.find(text) != std::string::npos;
    }
    // Some window of the companion with this title is visible (the status pill and the menu
    // marker share theirs).
    bool AnyVisible(const std::string& title) const {
        for (const nlohmann::json& window : Windows()) {
            if (window.value("title", "") == title && window.value("visible", false)) return true;
        }
        return false;
    }
    // The toolbar part of the settings file as the companion last wrote it.
    BriselDocumentToolbarProductSettings SettingsSnapshot() const {
        BriselSettingsTransaction transaction;
        if (!transaction.Open(settingsPath_)) return {};
        return BriselReadProductSettings(transaction).documentToolbar;
    }
    // The foreground window is the host's, not the companion's.
    bool HostKeepsTheFocus() const {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(::GetForegroundWindow(), &owner);
        return owner == host_.ProcessId();
    }

private:
    test::CompanionProfile profile_;
    std::wstring settingsPath_ = profile_.SettingsPath();
    bool written_ = false;
    test::ScratchFolder reports_{L"brisel-toolbar-e2e"};
    std::wstring report_ = reports_.Join(L"host.jsonl");
    ChildProcess host_;
    ChildProcess companion_;
};

// A plain window of this process that takes the foreground from the host.
class ForegroundWindow {
public:
    ForegroundWindow() {
        WNDCLASSEXW window_class{sizeof(window_class)};
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"BriselToolbarE2eForeground";
        ::RegisterClassExW(&window_class);
        window_ = ::CreateWindowExW(0, L"BriselToolbarE2eForeground", L"other", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100,
                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::SetForegroundWindow(window_);
    }
    ~ForegroundWindow() { ::DestroyWindow(window_); }

private:
    HWND window_;
};

TEST(DocumentToolbarEndToEnd, DocksUnderTheCanvasFollowsItAndHidesBehindAnotherWindow) {
    // Four slots leave room for the brush dials on the simulated canvas (about 1100 px wide): with
    // the factory strip they would cost slots, and the dials never do.
    ToolbarSession session("always", 4);
    ASSERT_TRUE(session.Started()) << "the companion or its toolbar did not come up" << (session.PrintTraces(), "");

    // The window set after start-up, before anything may show it.
    const struct {
        const char* className;
        const char* title;
        std::uint32_t exStyles;
    } expected[] = {
        {"BriselDocumentToolbarWindow", "Brisel HUD Document Toolbar",
         WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
        {"BriselDocumentToolbarDecoration", "Brisel HUD toolbar indicators",
         WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
        {"BriselDocumentToolbarDecoration", "Brisel HUD context status",
         WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
        {"BriselDocumentToolbarDecoration", "Brisel HUD dragged toolbar slot",
         WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
        {"BriselDocumentToolbarDecoration", "Brisel HUD toolbar more",
         WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
    };
    ASSERT_TRUE(WaitUntil([&] { return session.Window("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more").has_value(); }));
    const nlohmann::json windows = session.Windows();
    int contextStatusWindows = 0;
    for (const nlohmann::json& window : windows) {
        if (window.value("title", "") == "Brisel HUD context status") ++contextStatusWindows;
    }
    EXPECT_EQ(contextStatusWindows, 2) << "the status pill and the menu marker";
    for (const auto& e : expected) {
        const auto window = session.Window(e.className, e.title);
        ASSERT_TRUE(window.has_value()) << e.title;
        EXPECT_EQ(window->value("exStyle", 0u) & e.exStyles, e.exStyles) << e.title;
        EXPECT_EQ(window->value("style", 0u) & WS_POPUP, static_cast<std::uint32_t>(WS_POPUP)) << e.title;
        EXPECT_FALSE(window->value("visible", true)) << e.title << " is hidden until the plug-in connects";
    }
    // The strip is layered exactly where composition is unavailable and the fallback draws it.
    const auto toolbar = session.Window("BriselDocumentToolbarWindow");
    EXPECT_EQ((toolbar->value("exStyle", 0u) & WS_EX_LAYERED) != 0, CompositionUnavailable());

    ASSERT_TRUE(session.Connect());
    std::optional<RECT> shown;
    ASSERT_TRUE(WaitUntil([&] { return (shown = session.ToolbarRect()).has_value(); })) << (session.PrintTraces(), "");
    std::optional<RECT> canvas = session.Canvas();
    ASSERT_TRUE(canvas.has_value());
    EXPECT_EQ(shown->bottom, canvas->bottom - 24 + 0) << "docked 24 px above the canvas's bottom edge";
    EXPECT_GE(shown->left, canvas->left + 32);
    EXPECT_LE(shown->right, canvas->right - 32);
    EXPECT_LE(std::abs((shown->left + shown->right) - (canvas->left + canvas->right)), 1) << "centred on the canvas";
    ASSERT_TRUE(WaitUntil([&] { return session.Requests("tool.names.request") >= 1; }));

    // A brush tool: the plug-in's brush read fills the dials beside the strip.
    ASSERT_TRUE(session.Command(
        L"plugin-send {\"event\":\"photoshop.tool.current\",\"toolRef\":\"paintbrushTool\",\"documentId\":1,\"quickMaskMode\":false}"));
    EXPECT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar indicators"); }))
        << (session.PrintTraces(), "");
    ASSERT_TRUE(WaitUntil([&] { return (shown = session.ToolbarRect()).has_value(); }));
    test::ScreenCapture capture;
    const RECT around{canvas->left, shown->top - 20, canvas->right, canvas->bottom};
    if (test::CaptureScreen(around, &capture)) test::SavePng(capture, SiblingPath(L"document_toolbar_e2e.png"));

    // The document moves: the strip follows.
    const RECT before = *shown;
    ASSERT_TRUE(session.Command(L"document-move 0 70 55"));
    const RECT movedCanvas = *session.Canvas();
    const LONG dx = movedCanvas.left - canvas->left;
    const LONG dy = movedCanvas.bottom - canvas->bottom;
    ASSERT_TRUE(dx != 0 || dy != 0);
    EXPECT_TRUE(WaitUntil([&] {
        const auto now = session.ToolbarRect();
        return now && now->left == before.left + dx && now->bottom == before.bottom + dy;
    })) << "the strip moves with the canvas";

    // Another application's window in front hides it; Photoshop in front again shows it, and each
    // showing asks for the tool names once.
    const size_t namesBefore = session.Requests("tool.names.request");
    {
        ForegroundWindow other;
        EXPECT_TRUE(WaitUntil([&] { return !session.Visible("BriselDocumentToolbarWindow"); }));
        EXPECT_FALSE(session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar indicators"));
    }
    ASSERT_TRUE(session.Command(L"document-focus 0"));
    EXPECT_TRUE(WaitUntil([&] { return session.ToolbarRect().has_value(); }));
    EXPECT_TRUE(WaitUntil([&] { return session.Requests("tool.names.request") == namesBefore + 1; }));
    EXPECT_EQ(session.Requests("tool.names.request"), namesBefore + 1);

    // A minimised Photoshop window holds no document.
    ASSERT_TRUE(session.Command(L"document-minimize"));
    EXPECT_TRUE(WaitUntil([&] { return !session.Visible("BriselDocumentToolbarWindow"); }));
    ASSERT_TRUE(session.Command(L"document-restore"));
    ASSERT_TRUE(session.Command(L"document-focus 0"));
    EXPECT_TRUE(WaitUntil([&] { return session.ToolbarRect().has_value(); }));
    if (::testing::Test::HasFailure()) session.PrintTraces();
}

TEST(DocumentToolbarEndToEnd, ProximityModeShowsTheStripOnlyNearIt) {
    ToolbarSession session("proximity");
    ASSERT_TRUE(session.Started()) << (session.PrintTraces(), "");
    ASSERT_TRUE(session.Connect());
    const std::optional<RECT> canvas = session.Canvas();
    ASSERT_TRUE(canvas.has_value());
    // Near the bottom edge, in the middle: within 72 px of where the strip docks.
    const POINT nearby{(canvas->left + canvas->right) / 2, canvas->bottom - 40};
    const POINT away{(canvas->left + canvas->right) / 2, canvas->top + 40};
    ASSERT_TRUE(PointerTo(nearby));
    EXPECT_TRUE(WaitUntil([&] { return session.ToolbarRect().has_value(); })) << (session.PrintTraces(), "");
    ASSERT_TRUE(PointerTo(away));
    EXPECT_TRUE(WaitUntil([&] { return !session.Visible("BriselDocumentToolbarWindow"); })) << "away from the strip";
    ASSERT_TRUE(PointerTo(nearby));
    EXPECT_TRUE(WaitUntil([&] { return session.ToolbarRect().has_value(); })) << "back near it";
    // A held button hands the pointer to whatever it presses: the strip goes until the release.
    // The press lands on the canvas just above the strip, still within its reach.
    const RECT strip = *session.ToolbarRect();
    ASSERT_TRUE(PointerTo(POINT{nearby.x, strip.top - 30}));
    ASSERT_TRUE(Xdotool(L"mousedown 1"));
    EXPECT_TRUE(WaitUntil([&] { return !session.Visible("BriselDocumentToolbarWindow"); })) << "a button held";
    ASSERT_TRUE(Xdotool(L"mouseup 1"));
    EXPECT_TRUE(WaitUntil([&] { return session.ToolbarRect().has_value(); })) << "the button released";
    if (::testing::Test::HasFailure()) session.PrintTraces();
}

// The strip as the companion lays it out for the canvas, when that is where its window stands: the
// same layout on the same inputs (4 slots, 96 DPI, a tool without dials, no Skewline).
std::optional<BriselDocumentToolbarPlacement> StripPlacement(const BriselDocumentToolbarProductSettings& settings,
                                                             const RECT& canvas, const RECT& shown, bool recording) {
    MONITORINFO monitor{sizeof(monitor)};
    if (!::GetMonitorInfoW(::MonitorFromRect(&shown, MONITOR_DEFAULTTONEAREST), &monitor)) return std::nullopt;
    BriselToolbarPlacementInputs inputs;
    inputs.viewport = canvas;
    inputs.workArea = monitor.rcWork;
    inputs.recordingReceived = recording;
    const BriselDocumentToolbarPlacement placement = BriselResolveToolbarPlacement(settings, inputs);
    if (!placement.valid || !::EqualRect(&placement.window, &shown)) return std::nullopt;
    return placement;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
POINT Centre(const BriselToolbarFloatRect& r) {
    return POINT{static_cast<LONG>((r.left + r.right) / 2), static_cast<LONG>((r.top + r.bottom) / 2)};
}

bool KeysDown(std::initializer_list<int> keys, bool down) {
    return WaitUntil([&] {
        for (const int key : keys) {
            if (((::GetAsyncKeyState(key) & 0x8000) != 0) != down) return false;
        }
        return true;
    }, 5000);
}

std::wstring SettingsValue(const std::wstring& path, const wchar_t* key) {
    return test::ReadLiveProfileString(path, L"DocumentToolbar", key);
}

TEST(DocumentToolbarEndToEnd, PressesAndDragsOnTheStripReachThePluginAndTheSettings) {
    ToolbarSession session("always", 4);
    ASSERT_TRUE(session.Started()) << (session.PrintTraces(), "");
    ASSERT_TRUE(session.Connect());
    // A tool without dials and a recording state: the strip shows its recording controls.
    ASSERT_TRUE(session.Command(
        L"plugin-send {\"event\":\"photoshop.tool.current\",\"toolRef\":\"moveTool\",\"documentId\":1,\"quickMaskMode\":false}"));
    ASSERT_TRUE(session.Command(
        L"plugin-send {\"event\":\"recording.state\",\"revision\":1,\"recording\":{\"active\":false,\"paused\":false,"
        L"\"busy\":false,\"sampling\":false,\"documentAway\":false,\"frameCount\":0},\"timer\":{\"mode\":\"painting\","
        L"\"status\":\"idle\",\"active\":false,\"elapsedSeconds\":0,\"durationSeconds\":0}}"));
    const std::optional<RECT> canvas = session.Canvas();
    ASSERT_TRUE(canvas.has_value());
    BriselDocumentToolbarProductSettings settings;
    settings.slots.resize(4);
    settings.dividerAfter.resize(4);
    std::optional<BriselDocumentToolbarPlacement> strip;
    ASSERT_TRUE(WaitUntil([&] {
        const auto shown = session.ToolbarRect();
        return shown && (strip = StripPlacement(settings, *canvas, *shown, true)).has_value();
    })) << "the strip with its recording controls" << (session.PrintTraces(), "");

    // A left press on a slot runs it at the press, before the release.
    ASSERT_TRUE(PointerTo(Centre(strip->slotRects[1])));
    ASSERT_TRUE(Xdotool(L"mousedown 1"));
    EXPECT_TRUE(session.WaitForRequest("quick.action.execute", "action", "cropTool")) << (session.PrintTraces(), "");
    ASSERT_TRUE(Xdotool(L"mouseup 1"));
    EXPECT_EQ(session.Payloads("quick.action.execute").back().value("kind", ""), "tool");

    // The current-tool button brings back the last brush tool, not the current tool.
    ASSERT_TRUE(PointerTo(Centre(strip->paintingButton)));
    ASSERT_TRUE(Xdotool(L"click 1"));
    EXPECT_TRUE(session.WaitForRequest("quick.action.execute", "action", "paintbrushTool"));

    // A double click on the foreground swatch asks Photoshop for its colour picker.
    const BriselToolbarCircle& foreground = strip->circles[5];
    ASSERT_GT(foreground.r, 0.0f);
    ASSERT_TRUE(PointerTo(POINT{static_cast<LONG>(foreground.x), static_cast<LONG>(foreground.y)}));
    ASSERT_TRUE(Xdotool(L"click --repeat 2 --delay 80 1"));
    EXPECT_TRUE(WaitUntil([&] { return session.Requests("color.foreground.picker.open") == 1; }))
        << (session.PrintTraces(), "");

    // The recording control toggles the recording; with Shift and Alt it stops it.
    const std::vector<int> specials = BriselCollectVisibleSpecialItems(settings.specialControlOrder, true, false);
    const auto recording = std::find(specials.begin(), specials.end(), kBriselToolbarRecordingControl);
    ASSERT_NE(recording, specials.end());
    const POINT recordingControl = Centre(strip->specialItems[static_cast<size_t>(recording - specials.begin())]);
    ASSERT_TRUE(PointerTo(recordingControl));
    ASSERT_TRUE(Xdotool(L"click 1"));
    EXPECT_TRUE(session.WaitForRequest("recording.action", "action", "recording.toggle"));
    // Keys and clicks travel through different X connections: the click waits until the desktop
    // sees both keys down. Alt goes down first, so another key comes before its release and the
    // host's window does not take the release as a call for its menu bar.
    ASSERT_TRUE(Xdotool(L"keydown alt keydown shift"));
    ASSERT_TRUE(KeysDown({VK_SHIFT, VK_MENU}, true));
    ASSERT_TRUE(Xdotool(L"click 1"));
    EXPECT_TRUE(session.WaitForRequest("recording.action", "action", "recording.stop"));
    ASSERT_TRUE(Xdotool(L"keyup shift keyup alt"));
    ASSERT_TRUE(KeysDown({VK_SHIFT, VK_MENU}, false));

    // The more button asks the plug-in for Photoshop's toolbar tools.
    ASSERT_TRUE(PointerTo(Centre(strip->moreButton)));
    ASSERT_TRUE(Xdotool(L"click 1"));
    EXPECT_TRUE(WaitUntil([&] { return session.Requests("toolbar.tools.request") >= 1; }));
    // Its reply (the snapshot and the acknowledgement) opens the menu above the strip; a press
    // outside closes it again.
    EXPECT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more"); }))
        << (session.PrintTraces(), "");
    const auto menu = session.Window("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more");
    ASSERT_TRUE(menu.has_value());
    EXPECT_LE(RectOf(menu->at("rect")).bottom, strip->body.top) << "above the strip";
    EXPECT_TRUE(session.HostKeepsTheFocus()) << "the strip and its menu never take the activation";
    ASSERT_TRUE(PointerTo(POINT{(canvas->left + canvas->right) / 2, canvas->top + 60}));
    ASSERT_TRUE(Xdotool(L"click 1"));
    EXPECT_TRUE(WaitUntil([&] { return !session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more"); }));

    // Holding the timer control opens the timer popup beside it; its stopwatch button selects that
    // mode and closes it.
    ASSERT_FALSE(::IsRectEmpty(&strip->timer));
    ASSERT_TRUE(PointerTo(Centre(strip->timer)));
    ASSERT_TRUE(Xdotool(L"mousedown 1"));
    EXPECT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more"); }))
        << "the timer popup after the hold" << (session.PrintTraces(), "");
    ASSERT_TRUE(Xdotool(L"mouseup 1"));
    const auto popup = session.Window("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more");
    ASSERT_TRUE(popup.has_value());
    const RECT popupRect = RectOf(popup->at("rect"));
    BriselTimerPopupModel model;
    model.Reset("painting", 0.0);
    const BriselMenuLayout layout = model.Layout(1.0);
    EXPECT_EQ(popupRect.right - popupRect.left, layout.width);
    const auto stopwatch = std::find_if(layout.cells.begin(), layout.cells.end(),
                                        [](const BriselMenuCell& cell) { return cell.itemIndex == 1; });
    ASSERT_NE(stopwatch, layout.cells.end());
    const POINT button{popupRect.left + (stopwatch->rect.left + stopwatch->rect.right) / 2,
                       popupRect.top + (stopwatch->rect.top + stopwatch->rect.bottom) / 2};
    ASSERT_TRUE(PointerTo(button));
    ASSERT_TRUE(Xdotool(L"click 1"));
    EXPECT_TRUE(session.WaitForRequest("recording.action", "action", "timer.select")) << (session.PrintTraces(), "");
    if (!session.Payloads("recording.action").empty()) {
        EXPECT_EQ(session.Payloads("recording.action").back().value("mode", ""), "stopwatch");
    }
    EXPECT_TRUE(WaitUntil([&] { return !session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more"); }));
    EXPECT_TRUE(session.HostKeepsTheFocus());

    // A middle-button drag held past its hold moves the last slot to the front.
    const std::wstring path = session.SettingsPath();
    ASSERT_EQ(SettingsValue(path, L"slot1Action"), L"moveTool");
    ASSERT_TRUE(PointerTo(Centre(strip->slotRects[3])));
    ASSERT_TRUE(Xdotool(L"mousedown 2"));
    ASSERT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD dragged toolbar slot"); }))
        << "the drag preview after the hold" << (session.PrintTraces(), "");
    const BriselToolbarFloatRect first = strip->slotRects[0];
    const POINT front{static_cast<LONG>(first.left) + 2, static_cast<LONG>((first.top + first.bottom) / 2)};
    ASSERT_TRUE(PointerTo(front));
    ASSERT_TRUE(Xdotool(L"mouseup 2"));
    EXPECT_TRUE(WaitUntil([&] { return SettingsValue(path, L"slot1Action") == L"magicWandTool"; }))
        << (session.PrintTraces(), "");
    EXPECT_EQ(SettingsValue(path, L"slot2Action"), L"moveTool");

    // Dragged off the strip, a slot leaves it.
    std::optional<RECT> shown;
    ASSERT_TRUE(WaitUntil([&] { return (shown = session.ToolbarRect()).has_value(); }));
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = session.ToolbarRect();
        return now && (strip = StripPlacement(session.SettingsSnapshot(), *canvas, *now, true)).has_value();
    }));
    ASSERT_TRUE(PointerTo(Centre(strip->slotRects[1])));
    ASSERT_TRUE(Xdotool(L"mousedown 2"));
    ASSERT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD dragged toolbar slot"); }));
    ASSERT_TRUE(PointerTo(POINT{(canvas->left + canvas->right) / 2, canvas->top + 60}));
    ASSERT_TRUE(Xdotool(L"mouseup 2"));
    EXPECT_TRUE(WaitUntil([&] { return SettingsValue(path, L"slotCount") == L"3"; })) << (session.PrintTraces(), "");
    EXPECT_EQ(SettingsValue(path, L"slot2Action"), L"cropTool");

    // Resting on a group slot opens its flyout; the pointer gone to the canvas closes it.
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = session.ToolbarRect();
        return now && (strip = StripPlacement(session.SettingsSnapshot(), *canvas, *now, true)).has_value();
    }));
    ASSERT_TRUE(PointerTo(Centre(strip->slotRects[2])));
    EXPECT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more"); }))
        << "the lasso group's flyout" << (session.PrintTraces(), "");
    ASSERT_TRUE(PointerTo(POINT{(canvas->left + canvas->right) / 2, canvas->top + 60}));
    EXPECT_TRUE(WaitUntil([&] { return !session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more"); }));
    EXPECT_TRUE(session.HostKeepsTheFocus());

    // With Ctrl held, a slot dropped on another slot joins that slot's group.
    ASSERT_TRUE(Xdotool(L"keydown ctrl"));
    ASSERT_TRUE(KeysDown({VK_CONTROL}, true));
    ASSERT_TRUE(PointerTo(Centre(strip->slotRects[1])));
    ASSERT_TRUE(Xdotool(L"mousedown 2"));
    EXPECT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD dragged toolbar slot"); }))
        << (session.PrintTraces(), "");
    ASSERT_TRUE(PointerTo(Centre(strip->slotRects[0])));
    ASSERT_TRUE(Xdotool(L"mouseup 2"));
    EXPECT_TRUE(WaitUntil([&] { return SettingsValue(path, L"slotCount") == L"2"; })) << (session.PrintTraces(), "");
    EXPECT_NE(SettingsValue(path, L"slot1Members").find(L"cropTool"), std::wstring::npos);
    // The companion's hook may keep the release of Ctrl from the desktop's key state here, so the
    // test does not wait for it; nothing after this reads Ctrl.
    ASSERT_TRUE(Xdotool(L"keyup ctrl"));

    // A recording under way shows its frame count in the pill beside the recording control.
    EXPECT_FALSE(session.AnyVisible("Brisel HUD context status"));
    ASSERT_TRUE(session.Command(
        L"plugin-send {\"event\":\"recording.state\",\"revision\":2,\"recording\":{\"active\":true,\"paused\":false,"
        L"\"busy\":false,\"sampling\":false,\"documentAway\":false,\"frameCount\":12},\"timer\":{\"mode\":\"painting\","
        L"\"status\":\"idle\",\"active\":false,\"elapsedSeconds\":0,\"durationSeconds\":0}}"));
    EXPECT_TRUE(WaitUntil([&] { return session.AnyVisible("Brisel HUD context status"); })) << (session.PrintTraces(), "");

    // A plug-in that does not answer the toolbar tools' read leaves the toolbar with the error after
    // five seconds, and no menu. (The snapshot's order against the acknowledgement is the protocol
    // server's: it takes the snapshot only while the read is in flight.)
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = session.ToolbarRect();
        return now && (strip = StripPlacement(session.SettingsSnapshot(), *canvas, *now, true)).has_value();
    }));
    ASSERT_TRUE(session.Command(L"plugin-answer silent"));
    ASSERT_TRUE(PointerTo(Centre(strip->moreButton)));
    ASSERT_TRUE(Xdotool(L"click 1"));
    EXPECT_TRUE(WaitUntil([&] { return session.LogContains("Photoshop toolbar tools did not arrive within 5 seconds."); }))
        << (session.PrintTraces(), "");
    EXPECT_FALSE(session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD toolbar more"));
    if (::testing::Test::HasFailure()) session.PrintTraces();
}

// Connects the plug-in and tells the companion about a tool without dials and an idle painting
// timer, so the strip shows its recording controls and the timer; the strip as it stands then.
std::optional<BriselDocumentToolbarPlacement> StripWithRecordingControls(ToolbarSession& session, RECT* canvas) {
    if (!session.Connect()) return std::nullopt;
    if (!session.Command(L"plugin-send {\"event\":\"photoshop.tool.current\",\"toolRef\":\"moveTool\",\"documentId\":1,"
                         L"\"quickMaskMode\":false}") ||
        !session.Command(L"plugin-send {\"event\":\"recording.state\",\"revision\":1,\"recording\":{\"active\":false,"
                         L"\"paused\":false,\"busy\":false,\"sampling\":false,\"documentAway\":false,\"frameCount\":0},"
                         L"\"timer\":{\"mode\":\"painting\",\"status\":\"idle\",\"active\":false,\"elapsedSeconds\":0,"
                         L"\"durationSeconds\":0}}")) {
        return std::nullopt;
    }
    const std::optional<RECT> shownCanvas = session.Canvas();
    if (!shownCanvas) return std::nullopt;
    *canvas = *shownCanvas;
    std::optional<BriselDocumentToolbarPlacement> strip;
    WaitUntil([&] {
        const auto shown = session.ToolbarRect();
        return shown && (strip = StripPlacement(session.SettingsSnapshot(), *canvas, *shown, true)).has_value();
    });
    return strip;
}

// The centre of a timer popup row on the screen, for the popup in the given state.
POINT TimerPopupRow(const RECT& popup, const BriselTimerPopupModel& model, int row) {
    const BriselMenuLayout layout = model.Layout(1.0);
    for (const BriselMenuCell& cell : layout.cells) {
        if (cell.itemIndex == row) {
            return POINT{popup.left + (cell.rect.left + cell.rect.right) / 2, popup.top + (cell.rect.top + cell.rect.bottom) / 2};
        }
    }
    return POINT{-1, -1};
}

TEST(DocumentToolbarEndToEnd, ACountdownTypedIntoTheTimerPopupIsSentInSeconds) {
    ToolbarSession session("always", 4);
    ASSERT_TRUE(session.Started()) << (session.PrintTraces(), "");
    RECT canvas{};
    const std::optional<BriselDocumentToolbarPlacement> strip = StripWithRecordingControls(session, &canvas);
    ASSERT_TRUE(strip.has_value()) << "the strip with its timer" << (session.PrintTraces(), "");
    ASSERT_FALSE(::IsRectEmpty(&strip->timer));
    const std::string more = "Brisel HUD toolbar more";
    const auto popupRect = [&]() -> std::optional<RECT> {
        const auto window = session.Window("BriselDocumentToolbarDecoration", more);
        if (!window || !window->value("visible", false)) return std::nullopt;
        return RectOf(window->at("rect"));
    };

    // The 450 ms hold on the timer control opens the popup; its countdown button opens the entry.
    ASSERT_TRUE(PointerTo(Centre(strip->timer)));
    ASSERT_TRUE(Xdotool(L"mousedown 1"));
    ASSERT_TRUE(WaitUntil([&] { return popupRect().has_value(); })) << (session.PrintTraces(), "");
    ASSERT_TRUE(Xdotool(L"mouseup 1"));
    BriselTimerPopupModel model;
    model.Reset("painting", 0.0);
    ASSERT_TRUE(PointerTo(TimerPopupRow(*popupRect(), model, 2)));
    ASSERT_TRUE(Xdotool(L"click 1"));
    model.ActivateItem(2, nullptr);
    std::optional<RECT> entry;
    ASSERT_TRUE(WaitUntil([&] {
        entry = popupRect();
        return entry && entry->bottom - entry->top == model.Layout(1.0).height;
    })) << "the popup grows by the duration fields" << (session.PrintTraces(), "");
    EXPECT_TRUE(session.HostKeepsTheFocus()) << "the buttons above the entry take no activation";

    // A click on the minutes field hands the keyboard to the entry: two digits fill minutes and
    // move on to seconds, Enter confirms. 15 minutes 30 seconds go out as 930 seconds.
    ASSERT_TRUE(PointerTo(TimerPopupRow(*entry, model, 4)));
    ASSERT_TRUE(Xdotool(L"click 1"));
    ASSERT_TRUE(WaitUntil([&] { return session.LogContains("countdown.editing"); })) << (session.PrintTraces(), "");
    // One xdotool run, as runs started one after another are not waited for and could overlap.
    ASSERT_TRUE(Xdotool(L"key 1 5 3 0 Return"));
    ASSERT_TRUE(session.WaitForRequest("recording.action", "mode", "countdown")) << (session.PrintTraces(), "");
    const nlohmann::json sent = session.Payloads("recording.action").back();
    EXPECT_EQ(sent.value("action", ""), "timer.select");
    EXPECT_EQ(sent.value("durationSeconds", 0.0), 930.0);
    EXPECT_TRUE(WaitUntil([&] { return !popupRect().has_value(); }));

    // The session's steps are in the companion's log, and the document has the keyboard back.
    for (const char* event : {"countdown.admitted", "countdown.mouse-activate", "countdown.activate", "countdown.focus",
                              "countdown.editing", "countdown.close"}) {
        EXPECT_TRUE(session.LogContains(event)) << event;
    }
    EXPECT_TRUE(session.LogContains("timer-commit source=")) << "the close names its reason and caller";
    EXPECT_TRUE(WaitUntil([&] { return session.HostKeepsTheFocus(); })) << "the foreground goes back to the host";

    // Typing again, the user turns to another application: the entry ends and leaves the
    // foreground there. The popup now opens on the countdown just chosen, its entry open.
    ASSERT_TRUE(session.Command(
        L"plugin-send {\"event\":\"recording.state\",\"revision\":2,\"recording\":{\"active\":false,\"paused\":false,"
        L"\"busy\":false,\"sampling\":false,\"documentAway\":false,\"frameCount\":0},\"timer\":{\"mode\":\"countdown\","
        L"\"status\":\"idle\",\"active\":false,\"elapsedSeconds\":0,\"durationSeconds\":930}}"));
    std::optional<RECT> reopened;
    ASSERT_TRUE(PointerTo(Centre(strip->timer)));
    ASSERT_TRUE(Xdotool(L"mousedown 1"));
    ASSERT_TRUE(WaitUntil([&] { return (reopened = popupRect()).has_value(); })) << (session.PrintTraces(), "");
    ASSERT_TRUE(Xdotool(L"mouseup 1"));
    if (reopened->bottom - reopened->top != model.Layout(1.0).height) {
        // The new state came after the hold: the entry is opened by hand.
        BriselTimerPopupModel closed;
        closed.Reset("painting", 0.0);
        ASSERT_TRUE(PointerTo(TimerPopupRow(*reopened, closed, 2)));
        ASSERT_TRUE(Xdotool(L"click 1"));
        ASSERT_TRUE(WaitUntil([&] {
            reopened = popupRect();
            return reopened && reopened->bottom - reopened->top == model.Layout(1.0).height;
        }));
    }
    ASSERT_TRUE(PointerTo(TimerPopupRow(*reopened, model, 5)));
    ASSERT_TRUE(Xdotool(L"click 1"));
    ASSERT_TRUE(WaitUntil([&] { return !session.HostKeepsTheFocus(); })) << "the entry took the keyboard";
    {
        ForegroundWindow other;
        EXPECT_TRUE(WaitUntil([&] { return !popupRect().has_value(); })) << (session.PrintTraces(), "");
        EXPECT_TRUE(session.LogContains("countdown.ending"));
        EXPECT_FALSE(session.HostKeepsTheFocus()) << "the focus is not taken back from the other application";
    }
    if (::testing::Test::HasFailure()) session.PrintTraces();
}

// The more menu's rows as the companion builds them for a strip showing every slot of the settings:
// what the simulated plug-in reports of Photoshop's toolbar (tests/stand_ins/photoshop_host), then
// the special controls the strip does not show (no Skewline here).
std::vector<BriselFunctionMenuItem> MoreMenuRows(const BriselDocumentToolbarProductSettings& settings) {
    const std::vector<BriselToolCatalogGroup> groups = {
        {"moveTool", {{"moveTool", "移动工具"}, {"artboardTool", "画板工具"}}},
        {std::nullopt, {{"lassoTool", "套索工具"}, {"polySelTool", "多边形套索工具"}}},
        {"paintbrushTool", {{"paintbrushTool", "画笔工具"}, {"pencilTool", "铅笔工具"}}},
        {std::nullopt, {{"eraserTool", "橡皮擦工具"}}},
        {std::nullopt, {{"handTool", "抓手工具"}}},
    };
    const std::vector<BriselToolCatalogTool> extra = {{"rulerTool", "标尺工具"}};
    std::vector<BriselFunctionMenuItem> rows =
        BriselBuildToolbarMenuItems(settings, static_cast<int>(settings.slots.size()), groups, extra);
    const std::vector<int> visible = BriselCollectVisibleSpecialItems(settings.specialControlOrder, true, false);
    for (const int kind : {kBriselToolbarPickerControl, kBriselToolbarSkewlineControl, kBriselToolbarRecordingControl,
                           kBriselToolbarSamplingControl, kBriselToolbarSettingsControl, kBriselToolbarTimerControl}) {
        if (std::find(visible.begin(), visible.end(), kind) != visible.end()) continue;
        if (kind == kBriselToolbarTimerControl && settings.showTimer) continue;
        BriselFunctionMenuItem row;
        row.slot = BriselDocumentToolbarSlotProductSettings("integration", std::string(BriselToolbarSpecialKey(kind)));
        row.groupIndex = 2000;
        row.section = kBriselMenuSectionCommands;
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(DocumentToolbarEndToEnd, AMoreMenuRowDroppedAtTheStripsEndStaysThere) {
    ToolbarSession session("always", 4);
    ASSERT_TRUE(session.Started()) << (session.PrintTraces(), "");
    RECT canvas{};
    const std::optional<BriselDocumentToolbarPlacement> strip = StripWithRecordingControls(session, &canvas);
    ASSERT_TRUE(strip.has_value()) << (session.PrintTraces(), "");
    const std::wstring path = session.SettingsPath();
    const BriselDocumentToolbarProductSettings settings = session.SettingsSnapshot();
    ASSERT_EQ(settings.slots.size(), 4u);

    ASSERT_TRUE(PointerTo(Centre(strip->moreButton)));
    ASSERT_TRUE(Xdotool(L"click 1"));
    const std::string more = "Brisel HUD toolbar more";
    ASSERT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", more); }))
        << (session.PrintTraces(), "");
    const RECT menu = RectOf(session.Window("BriselDocumentToolbarDecoration", more)->at("rect"));

    // The first tool row that is not on the strip, found in the menu as the companion lays it out.
    MONITORINFO monitor{sizeof(monitor)};
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromRect(&menu, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT work = monitor.rcWork;
    const std::vector<BriselFunctionMenuItem> rows = MoreMenuRows(settings);
    const BriselMenuLayout layout =
        BriselLayoutFunctionMenu(rows, work.right - work.left, strip->body.top - work.top - 16, true, false, 1.0, false);
    ASSERT_TRUE(layout.valid);
    ASSERT_EQ(layout.width, menu.right - menu.left) << "the menu's layout as the companion made it";
    ASSERT_EQ(layout.height, menu.bottom - menu.top);
    std::string tool;
    POINT row{};
    for (const BriselMenuCell& cell : layout.cells) {
        if (cell.itemIndex < 0) continue;
        const BriselFunctionMenuItem& item = rows[static_cast<size_t>(cell.itemIndex)];
        if (item.rowKind != kBriselMenuRowItem || item.slot.kind != "tool" || item.inToolbar) continue;
        tool = item.slot.action;
        row = POINT{menu.left + (cell.rect.left + cell.rect.right) / 2, menu.top + (cell.rect.top + cell.rect.bottom) / 2};
        break;
    }
    ASSERT_FALSE(tool.empty()) << "a tool row to drag";

    // Held with the middle button past the hold, the row leaves the closing menu with the pointer
    // and is dropped on the more button, the strip's end gap: it is appended there.
    ASSERT_TRUE(PointerTo(row));
    ASSERT_TRUE(Xdotool(L"mousedown 2"));
    ASSERT_TRUE(WaitUntil([&] { return session.Visible("BriselDocumentToolbarDecoration", "Brisel HUD dragged toolbar slot"); }))
        << "the drag preview after the hold" << (session.PrintTraces(), "");
    EXPECT_FALSE(session.Visible("BriselDocumentToolbarDecoration", more)) << "the menu closes as the drag begins";
    ASSERT_TRUE(PointerTo(Centre(strip->moreButton)));
    ASSERT_TRUE(Xdotool(L"mouseup 2"));
    EXPECT_TRUE(WaitUntil([&] { return SettingsValue(path, L"slotCount") == L"5"; })) << (session.PrintTraces(), "");
    EXPECT_EQ(SettingsValue(path, L"slot5Action"), std::wstring(tool.begin(), tool.end()));
    EXPECT_EQ(SettingsValue(path, L"slot5Kind"), L"tool");
    EXPECT_TRUE(session.HostKeepsTheFocus());
    if (::testing::Test::HasFailure()) session.PrintTraces();
}

}  // namespace
}  // namespace brisel
