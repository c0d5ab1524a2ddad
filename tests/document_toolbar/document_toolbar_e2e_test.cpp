// The document toolbar in the companion variant for tests, bound to the simulated host with its
// document windows and plug-in client: the window set after start-up, docking under the canvas,
// following it, hiding behind another window and in proximity mode (the pointer moved with real X
// input, xdotool on the display), the brush dials and the tool name requests, all read from outside
// the companion.

#include "native/app/hud_presenter.h"
#include "native/settings/product_settings_file.h"
#include "native/settings/settings_transaction.h"
#include "tests/stand_ins/photoshop_host/document_windows.h"
#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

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

// Moves the X pointer and waits until the system reports it there.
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

private:
    test::CompanionProfile profile_;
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

}  // namespace
}  // namespace brisel
