// The three ring palettes in the companion variant for tests, bound to the simulated host and its
// plug-in: the shortcuts and the pointer are real X input (xdotool on the display), and what
// reaches the plug-in, the settings file and the window list is checked from outside.

#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace brisel {
namespace {

using test::Quote;
using test::RectOf;
using test::SiblingPath;
using test::WaitUntil;
using test::Xdotool;

constexpr DWORD kWaitMs = 30000;
constexpr std::uint32_t kPaletteExStyles =
    WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
constexpr char kHardRound[] = R"({"kind":"photoshop.brush.name.select","name":"Hard Round","version":1})";
constexpr char kChalk[] = R"({"kind":"photoshop.brush.name.select","name":"Chalk","version":1})";

// Slot centres of the 550-unit design, relative to the ring's centre (a palette at 100 % on a
// 96-DPI screen is drawn 1:1).
constexpr POINT kSlotOffset[] = {{0, -130}, {92, -91}, {130, 0}, {91, 92}, {0, 130}, {-92, 92}, {-130, 0}, {-91, -92}};

// Lets go of a shortcut when a test failed while holding it, so it is not held into the next one. A
// test that passed let go itself: a second release sent then could reach the display after the next
// test's press, as xdotool chains are not waited for (Wine gives no handle to a Unix process).
class HeldKey {
public:
    explicit HeldKey(const wchar_t* key) : key_(key) {}
    ~HeldKey() {
        if (::testing::Test::HasFailure()) Xdotool(L"keyup shift mouseup 2 keyup " + key_);
    }

private:
    std::wstring key_;
};

std::wstring MoveTo(POINT at) { return L"mousemove " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y); }
POINT Offset(POINT at, POINT by) { return POINT{at.x + by.x, at.y + by.y}; }

std::wstring ReadProfileString(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
    return test::ReadLiveProfileString(path, section, key);
}

// The host with its plug-in connected; the companion's hooks take input whatever window is in
// front (run mode 2). The settings hold three command palette slots and two brush presets; the plug-in
// answers slot stores with a "Soft Round" preset and its thumbnail.
class PaletteSession : public test::HostedCompanionSession {
public:
    PaletteSession() : HostedCompanionSession(L"brisel-palettes-e2e") {
        WriteSettings(std::string("[Settings]\r\nschemaVersion=27\r\n[HudAppearance]\r\nscalePercent=100\r\n"
                                  "[CommandPalette]\r\ngrouped=1\r\n[CommandPaletteGroup1]\r\n"
                                  "slot2Kind=tool\r\nslot2Action=moveTool\r\n"
                                  "slot7Kind=command\r\nslot7Action=photoshop.adjustment.levels\r\n"
                                  "slot8Kind=tool\r\nslot8Action=handTool\r\n"
                                  "[DocumentToolbar]\r\nspecialControlOrder=[]\r\nshowTimer=1\r\nslotCount=0\r\n"
                                  "knownCustomCount=0\r\n[BrushPaletteGroup1]\r\nslot1TokenName=Hard Round\r\n"
                                  "slot1TokenJson=") +
                      kHardRound + "\r\nslot5TokenName=Chalk\r\nslot5TokenJson=" + kChalk + "\r\n");
        StartHost(L"--do=focus-main --do=\"plugin-thumbnails " + thumbnails_.Path() +
                  L"\" --do=\"plugin-connect ipv4\" --do=\"plugin-run 600000\" --do=\"exit 0\"");
    }

    ~PaletteSession() override {
        Xdotool(L"keyup f keyup w keyup z keyup shift mouseup 1 mouseup 2");
        // The companion may hold a thumbnail open: it ends before the thumbnail folder goes.
        host_.Terminate();
        if (companion_.Started()) companion_.Wait(kWaitMs);
    }

    bool Ready() {
        // Each ring palette sets up its graphics before the next HUD is created.
        return AttachCompanion() && test::WaitForJsonEvent(report_, "plugin.connected", kWaitMs).has_value() &&
               WaitUntil([&] {
                   return Window("BriselBrushPaletteWindow") && Window("BriselBrushModePaletteWindow") &&
                          Window("BriselCommandPaletteWindow");
               }, 4 * kWaitMs) && WaitForLoop(kWaitMs);
    }

    // Moves to the point and presses the shortcut once the companion's loop has finished with what came
    // before (a palette's close hands the keyboard back to the host), so its hooks answer the key in time.
    bool PressAt(POINT at, const std::wstring& key) const {
        return HostedCompanionSession::Settle() && Xdotool(MoveTo(at) + L" keydown " + key);
    }

    // Under Wine pointer moves reach the server through the companion's X connection and keys through
    // the host's, so a key released right after a move can overtake it. Waits until the X pointer is
    // there and the palette's thread has been through its message loop (reading its X input) twice.
    bool Settle(POINT pointer, const std::string& class_name) const {
        const bool there = test::WaitForPointer(pointer);
        const auto window = Window(class_name);
        if (!there || !window) return false;
        const HWND handle = reinterpret_cast<HWND>(
            static_cast<std::uintptr_t>(std::stoull(window->at("handle").get<std::string>(), nullptr, 16)));
        for (int round = 0; round < 2; ++round) {
            DWORD_PTR ignored = 0;
            if (::SendMessageTimeoutW(handle, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &ignored) == 0) return false;
        }
        return true;
    }

    // Whether the window's region (read from this process) holds the client point.
    bool RegionCovers(const std::string& class_name, POINT client) const {
        const auto window = Window(class_name);
        if (!window) return false;
        const HWND handle = reinterpret_cast<HWND>(
            static_cast<std::uintptr_t>(std::stoull(window->at("handle").get<std::string>(), nullptr, 16)));
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        const bool covers = ::GetWindowRgn(handle, region) != ERROR && ::PtInRegion(region, client.x, client.y);
        ::DeleteObject(region);
        return covers;
    }

    // Waits until the palette is shown and gives its window.
    std::optional<nlohmann::json> WaitShown(const std::string& class_name) const {
        std::optional<nlohmann::json> window;
        if (!WaitUntil([&] {
                window = Window(class_name);
                return window && window->value("visible", false);
            })) {
            return std::nullopt;
        }
        return window;
    }

    // The raw texts of the plug-in frames of one request type, in order.
    std::vector<std::string> Frames(const std::string& type) const {
        std::vector<std::string> frames;
        for (const auto& line : test::ReadJsonLines(report_)) {
            if (line.value("event", "") != "plugin.frame") continue;
            const std::string payload = line.value("payload", "");
            const nlohmann::json request = nlohmann::json::parse(payload, nullptr, false);
            if (request.is_object() && request.value("type", "") == type) frames.push_back(payload);
        }
        return frames;
    }
    // The first runtime log line of the event whose detail begins with the text.
    std::optional<nlohmann::json> LogLine(const std::string& event, const std::string& text) const {
        for (const auto& line : test::ReadJsonLines(profile_.LogPath())) {
            if (line.value("event", "") == event && line.value("detail", "").rfind(text, 0) == 0) return line;
        }
        return std::nullopt;
    }

    // A window of the host by class: its main window, or a window inside it ("Static" is the document's
    // canvas).
    HWND HostWindow(const std::string& class_name) const {
        for (const nlohmann::json& window : test::InspectProcessWindows(host_.ProcessId())) {
            if (window.value("class", "") != "Photoshop") continue;
            if (class_name == "Photoshop") return HandleOf(window);
            for (const nlohmann::json& child : window.at("children")) {
                if (child.value("class", "") == class_name) return HandleOf(child);
            }
        }
        return nullptr;
    }
    // The window of the host that has the keyboard focus.
    HWND HostFocus() const {
        GUITHREADINFO info{sizeof(info)};
        const DWORD thread = ::GetWindowThreadProcessId(HostWindow("Photoshop"), nullptr);
        return thread != 0 && ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
    }

    std::wstring Setting(const wchar_t* section, const wchar_t* key) const {
        return ReadProfileString(profile_.SettingsPath(), section, key);
    }

    // The host's report and the runtime log, then the settings file and the companion's windows.
    void PrintTraces() const {
        HostedCompanionSession::PrintTraces();
        std::string text;
        if (test::ReadFileBytes(profile_.SettingsPath(), &text)) std::cout << "settings:\n" << text;
        std::cout << "windows:\n" << test::InspectProcessWindows(companion_.ProcessId()).dump(1) << "\n";
    }

private:
    static HWND HandleOf(const nlohmann::json& window) {
        return reinterpret_cast<HWND>(
            static_cast<std::uintptr_t>(std::stoull(window.at("handle").get<std::string>(), nullptr, 16)));
    }

    test::ScratchFolder thumbnails_{L"brisel-palettes-e2e-thumbs"};
};

class PalettesEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new PaletteSession();
        ready_ = session_->Ready();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "the companion, its plug-in or its palette windows did not come up"; }
    void TearDown() override {
        if (HasFailure()) session_->PrintTraces();
    }

    // A palette window opened at `at`: 550 pixels square around the point, a ring-shaped region
    // (read from this process), the styles of a HUD that never takes activation.
    static void ExpectOpenedAt(const nlohmann::json& window, POINT at) {
        const RECT rect = RectOf(window);
        EXPECT_EQ(rect.right - rect.left, 550);
        EXPECT_EQ(rect.bottom - rect.top, 550);
        EXPECT_EQ(rect.left + 275, at.x);
        EXPECT_EQ(rect.top + 275, at.y);
        EXPECT_EQ(window.at("style").get<std::uint32_t>() & WS_POPUP, static_cast<std::uint32_t>(WS_POPUP));
        const std::uint32_t ex_style = window.at("exStyle").get<std::uint32_t>();
        EXPECT_EQ(ex_style & kPaletteExStyles, kPaletteExStyles);
        EXPECT_NE(ex_style & WS_EX_LAYERED, 0u) << "composition is missing here: the layered fallback draws";

        const HWND hwnd = reinterpret_cast<HWND>(
            static_cast<std::uintptr_t>(std::stoull(window.at("handle").get<std::string>(), nullptr, 16)));
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(::GetWindowRgn(hwnd, region), ERROR);
        EXPECT_TRUE(::PtInRegion(region, 275, 275)) << "centre";
        EXPECT_TRUE(::PtInRegion(region, 275 + kSlotOffset[1].x, 275 + kSlotOffset[1].y)) << "slot 1";
        EXPECT_FALSE(::PtInRegion(region, 5, 5)) << "corner";
        EXPECT_FALSE(::PtInRegion(region, 275 + 60, 275 + 60)) << "between the ring and the lower right slot";
        ::DeleteObject(region);
    }

    // Opens the command palette with Z (held by the caller) at `at`, moves over `slot` until the
    // palette has read the move, and holds Shift. Under Wine the key and a later click reach the
    // server from two processes' X connections, so Shift counts as down only once the desktop says so.
    static ::testing::AssertionResult OpenCommandPaletteWithShiftOver(POINT at, POINT slot) {
        if (!session_->PressAt(at, L"z") || !session_->WaitShown("BriselCommandPaletteWindow")) {
            return ::testing::AssertionFailure() << "the command palette did not open";
        }
        if (!Xdotool(MoveTo(slot)) || !session_->Settle(slot, "BriselCommandPaletteWindow")) {
            return ::testing::AssertionFailure() << "the palette never read the move to the slot";
        }
        if (!Xdotool(L"keydown shift") || !WaitUntil([] { return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; })) {
            return ::testing::AssertionFailure() << "Shift never went down";
        }
        return ::testing::AssertionSuccess();
    }

    static PaletteSession* session_;
    static bool ready_;
};

PaletteSession* PalettesEndToEnd::session_ = nullptr;
bool PalettesEndToEnd::ready_ = false;

// Each ring palette, opened by holding its shortcut and let go over the upper right slot (reached
// through the ring, as a painter's stroke goes), sends that slot once, keeps the host in front and
// gives the keyboard to the host window under the pointer (the document, not the main window that
// had it before).
// The brush-mode palette is first let go just off its centre: that dead zone sends nothing.
TEST_F(PalettesEndToEnd, EachPaletteSendsTheSlotInThePointersDirectionOnRelease) {
    struct Row {
        const char* name;
        const wchar_t* key;
        const char* window;
        const char* request;
        bool deadZoneFirst;
        // Checks the frame the release sent, as the plug-in received it.
        std::function<void(const std::string& frame)> expectSent;
    };
    const auto field = [](const std::string& frame, const char* name) {
        return nlohmann::json::parse(frame, nullptr, false).value(name, "");
    };
    const Row rows[] = {
        {"brush-mode palette: favourite 1 is multiply", L"f", "BriselBrushModePaletteWindow", "brush.mode.commit", true,
         [&](const std::string& frame) { EXPECT_EQ(field(frame, "mode"), "multiply"); }},
        {"brush palette: the hovered preset's token byte for byte", L"w", "BriselBrushPaletteWindow",
         "brush.preset.apply", false,
         [](const std::string& frame) {
             EXPECT_NE(frame.find(std::string("\"token\":") + kHardRound), std::string::npos) << frame;
         }},
        {"command palette: slot 1 is the move tool", L"z", "BriselCommandPaletteWindow", "quick.action.execute", false,
         [&](const std::string& frame) {
             EXPECT_EQ(field(frame, "kind"), "tool");
             EXPECT_EQ(field(frame, "action"), "moveTool");
         }},
    };
    const POINT at{700, 450};
    const POINT slot = Offset(at, kSlotOffset[1]);
    const HWND canvas = session_->HostWindow("Static");
    ASSERT_NE(canvas, nullptr);
    RECT canvas_rect{};
    ASSERT_TRUE(::GetWindowRect(canvas, &canvas_rect));
    ASSERT_TRUE(::PtInRect(&canvas_rect, slot)) << "the slot is not over the host's document";
    // A row that fails ends only itself; its held key is let go before the next row.
    const auto run = [&](const Row& row) {
        const std::wstring key(row.key);
        const size_t before = session_->Frames(row.request).size();
        ASSERT_TRUE(session_->HostCommand(L"focus-main"));
        ASSERT_EQ(session_->HostFocus(), session_->HostWindow("Photoshop"));
        const HeldKey held(row.key);
        ASSERT_TRUE(session_->PressAt(at, key));
        const auto window = session_->WaitShown(row.window);
        ASSERT_TRUE(window) << "the palette did not open";
        ExpectOpenedAt(*window, at);
        EXPECT_TRUE(session_->HostKeepsTheFocus());

        if (row.deadZoneFirst) {
            ASSERT_TRUE(Xdotool(MoveTo(Offset(at, {10, -10}))));
            ASSERT_TRUE(session_->Settle(Offset(at, {10, -10}), row.window));
            ASSERT_TRUE(Xdotool(L"keyup " + key));
            ASSERT_TRUE(WaitUntil([&] { return !session_->Visible(row.window); }));
            ASSERT_TRUE(session_->PressAt(at, key));
            ASSERT_TRUE(session_->WaitShown(row.window));
        }

        ASSERT_TRUE(Xdotool(MoveTo(Offset(at, {40, -45})) + L" " + MoveTo(slot)));
        ASSERT_TRUE(session_->Settle(slot, row.window));
        ASSERT_TRUE(Xdotool(L"keyup " + key));
        ASSERT_TRUE(WaitUntil([&] { return session_->Frames(row.request).size() > before; })) << "nothing sent";
        ASSERT_TRUE(WaitUntil([&] { return !session_->Visible(row.window); }));
        const std::vector<std::string> frames = session_->Frames(row.request);
        ASSERT_EQ(frames.size(), before + 1);
        row.expectSent(frames.back());
        EXPECT_TRUE(session_->HostKeepsTheFocus());
        EXPECT_TRUE(WaitUntil([&] { return session_->HostFocus() == canvas; }))
            << "the keyboard is on " << session_->HostFocus() << ", not on the document under the pointer";
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        run(row);
    }
}

TEST_F(PalettesEndToEnd, BrushPaletteStoresTheCurrentBrushThroughThePlugInAndSortsWithTheMiddleButton) {
    const POINT at{700, 450};
    const size_t applied = session_->Frames("brush.preset.apply").size();
    const HeldKey held(L"w");
    ASSERT_TRUE(session_->PressAt(at, L"w"));
    ASSERT_TRUE(session_->WaitShown("BriselBrushPaletteWindow")) << "the brush palette did not open";

    // Shift + middle click on the empty slot 2 stores Photoshop's current brush there.
    const POINT slot2 = Offset(at, kSlotOffset[2]);
    ASSERT_TRUE(Xdotool(MoveTo(slot2)));
    ASSERT_TRUE(session_->Settle(slot2, "BriselBrushPaletteWindow"));
    // Under Wine the key and the clicks reach the server from two processes' X connections: each click
    // follows only once the desktop's key state shows Shift as the click means it (held, then let go).
    ASSERT_TRUE(Xdotool(L"keydown shift"));
    ASSERT_TRUE(WaitUntil([] { return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; })) << "Shift never went down";
    ASSERT_TRUE(Xdotool(L"click 2"));
    ASSERT_TRUE(WaitUntil([&] { return !session_->Requests("brush.preset.slot.assignCurrent").empty(); }))
        << "no slot store request";
    ASSERT_TRUE(Xdotool(L"keyup shift"));
    ASSERT_TRUE(WaitUntil([] { return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; })) << "Shift never came up";
    const nlohmann::json store = session_->Requests("brush.preset.slot.assignCurrent").back();
    EXPECT_EQ(store.value("group", -1), 0);
    EXPECT_EQ(store.value("slot", -1), 2);
    const std::string binding = store.value("bindingId", "");
    ASSERT_EQ(binding.size(), 36u);
    ASSERT_TRUE(WaitUntil([&] { return !session_->Setting(L"BrushPaletteGroup1", L"slot2TokenName").empty(); }))
        << "the stored slot never reached the settings file";
    EXPECT_EQ(session_->Setting(L"BrushPaletteGroup1", L"slot2TokenName"), L"Soft Round");
    EXPECT_EQ(session_->Setting(L"BrushPaletteGroup1", L"slot2BindingId"), std::wstring(binding.begin(), binding.end()));
    const std::wstring key = session_->Setting(L"BrushPaletteGroup1", L"slot2AssetKey");
    const std::wstring file = L"\\brush-slot-thumbnails\\binding-" + std::wstring(binding.begin(), binding.end()) + L".png";
    ASSERT_GE(key.size(), file.size());
    EXPECT_EQ(key.substr(key.size() - file.size()), file);
    // The plug-in hears that its answer was taken.
    ASSERT_TRUE(WaitUntil([&] { return !session_->Requests("brush.preset.slot.result").empty(); }));
    const nlohmann::json result = session_->Requests("brush.preset.slot.result").back();
    EXPECT_EQ(result.value("bindingId", ""), binding);
    EXPECT_TRUE(result.value("accepted", false)) << result.dump();

    // Middle button held on slot 5, dragged to slot 6 and released: the two slots exchange places.
    ASSERT_TRUE(Xdotool(MoveTo(Offset(at, kSlotOffset[5]))));
    ASSERT_TRUE(session_->Settle(Offset(at, kSlotOffset[5]), "BriselBrushPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"mousedown 2"));
    // After the hold the sort has begun: the region then covers the whole square.
    ASSERT_TRUE(WaitUntil([&] { return session_->RegionCovers("BriselBrushPaletteWindow", POINT{5, 5}); }))
        << "sorting never began";
    ASSERT_TRUE(Xdotool(MoveTo(Offset(at, {-110, 50})) + L" " + MoveTo(Offset(at, kSlotOffset[6]))));
    ASSERT_TRUE(session_->Settle(Offset(at, kSlotOffset[6]), "BriselBrushPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"mouseup 2"));
    ASSERT_TRUE(WaitUntil([&] { return session_->Setting(L"BrushPaletteGroup1", L"slot6TokenName") == L"Chalk"; }))
        << "the sorted slots never reached the settings file";
    EXPECT_EQ(session_->Setting(L"BrushPaletteGroup1", L"slot5TokenName"), L"");

    // The palette was edited while open: releasing the shortcut applies nothing.
    ASSERT_TRUE(Xdotool(MoveTo(Offset(at, kSlotOffset[1]))));
    ASSERT_TRUE(session_->Settle(Offset(at, kSlotOffset[1]), "BriselBrushPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"keyup w"));
    ASSERT_TRUE(WaitUntil([&] { return !session_->Visible("BriselBrushPaletteWindow"); }));
    EXPECT_EQ(session_->Frames("brush.preset.apply").size(), applied);
    EXPECT_TRUE(session_->HostKeepsTheFocus());
}

TEST_F(PalettesEndToEnd, CommandPaletteRunsTheClickedSlotOnceAndTheReleaseAfterwardsNothing) {
    const POINT at{700, 450};
    const POINT slot = Offset(at, kSlotOffset[1]);
    const size_t before = session_->Requests("quick.action.execute").size();
    const HeldKey held(L"z");
    ASSERT_TRUE(session_->PressAt(at, L"z"));
    ASSERT_TRUE(session_->WaitShown("BriselCommandPaletteWindow")) << "the command palette did not open";
    ASSERT_TRUE(Xdotool(MoveTo(Offset(at, {40, -45})) + L" " + MoveTo(slot)));
    ASSERT_TRUE(session_->Settle(slot, "BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"click 1"));
    ASSERT_TRUE(WaitUntil([&] { return session_->Requests("quick.action.execute").size() > before; }))
        << "the click ran nothing";
    ASSERT_TRUE(Xdotool(L"keyup z"));
    ASSERT_TRUE(WaitUntil([&] { return !session_->Visible("BriselCommandPaletteWindow"); }));

    // A second showing released over the same slot runs it: anything the first release had sent
    // would reach the plug-in before it.
    ASSERT_TRUE(session_->PressAt(at, L"z"));
    ASSERT_TRUE(session_->WaitShown("BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(MoveTo(Offset(at, {40, -45})) + L" " + MoveTo(slot)));
    ASSERT_TRUE(session_->Settle(slot, "BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"keyup z"));
    ASSERT_TRUE(WaitUntil([&] { return session_->Requests("quick.action.execute").size() >= before + 2; }));
    ASSERT_TRUE(WaitUntil([&] { return !session_->Visible("BriselCommandPaletteWindow"); }));
    const std::vector<nlohmann::json> actions = session_->Requests("quick.action.execute");
    ASSERT_EQ(actions.size(), before + 2) << "the release after the click ran the slot again";
    for (size_t i = before; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i].value("kind", ""), "tool");
        EXPECT_EQ(actions[i].value("action", ""), "moveTool");
    }
    EXPECT_TRUE(session_->HostKeepsTheFocus());
}

TEST_F(PalettesEndToEnd, CommandPaletteGroupDigitsAreSavedAndAReleaseAtTheCentreRunsNothing) {
    const POINT at{700, 450};
    const size_t before = session_->Requests("quick.action.execute").size();
    const HeldKey held(L"z");
    ASSERT_TRUE(session_->PressAt(at, L"z"));
    ASSERT_TRUE(session_->WaitShown("BriselCommandPaletteWindow")) << "the command palette did not open";
    // Digits 1-3 pick the group while the shortcut is held; the last returns to the first group.
    const struct {
        const wchar_t* key;
        const wchar_t* saved;
    } switches[] = {{L"2", L"1"}, {L"3", L"2"}, {L"1", L"0"}};
    for (const auto& step : switches) {
        ASSERT_TRUE(Xdotool(std::wstring(L"key ") + step.key));
        EXPECT_TRUE(WaitUntil([&] { return session_->Setting(L"CommandPalette", L"activeGroup") == step.saved; }))
            << "digit " << static_cast<char>(step.key[0]) << " was not saved";
        EXPECT_TRUE(session_->Visible("BriselCommandPaletteWindow"));
    }
    ASSERT_TRUE(session_->Settle(at, "BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"keyup z"));
    ASSERT_TRUE(WaitUntil([&] { return !session_->Visible("BriselCommandPaletteWindow"); }));
    EXPECT_EQ(session_->Requests("quick.action.execute").size(), before);
    EXPECT_TRUE(session_->HostKeepsTheFocus());
}

// The "Assign Function" menu's search box, in screen coordinates, once the menu is shown.
std::optional<RECT> ShownSearchBox() {
    const HWND menu = ::FindWindowW(L"BriselCommandPaletteAssignmentMenu", nullptr);
    if (menu == nullptr || !::IsWindowVisible(menu)) return std::nullopt;
    const HWND box = ::FindWindowExW(menu, nullptr, L"EDIT", nullptr);
    RECT rect{};
    if (box == nullptr || !::GetWindowRect(box, &rect)) return std::nullopt;
    return rect;
}

TEST_F(PalettesEndToEnd, CommandPaletteAssignFunctionSearchesSelectsByKeyboardAndReturnsTheForeground) {
    const POINT at{700, 450};
    const POINT slot = Offset(at, kSlotOffset[3]);
    const size_t reads = session_->Requests("toolbar.tools.request").size();
    const HeldKey held(L"z");
    ASSERT_TRUE(OpenCommandPaletteWithShiftOver(at, slot));
    ASSERT_TRUE(Xdotool(L"click 2"));
    ASSERT_TRUE(WaitUntil([&] { return session_->Requests("toolbar.tools.request").size() > reads; }))
        << "the palette never asked for Photoshop's tools";
    ASSERT_TRUE(Xdotool(L"keyup shift keyup z"));
    ASSERT_TRUE(WaitUntil([] { return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; })) << "Shift never came up";
    std::optional<RECT> box;
    ASSERT_TRUE(WaitUntil([&] { return (box = ShownSearchBox()).has_value(); })) << "the menu never opened";
    EXPECT_TRUE(session_->HostKeepsTheFocus()) << "the menu took the foreground before it was clicked";

    // A click in the search box gives it the keyboard. "ltool" leaves the polygonal lasso and the
    // pencil (in the toolbar's order) with the first selected; the down arrow moves to the pencil.
    const POINT inBox{(box->left + box->right) / 2, (box->top + box->bottom) / 2};
    ASSERT_TRUE(Xdotool(MoveTo(inBox)));
    ASSERT_TRUE(session_->Settle(inBox, "BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"click 1"));
    ASSERT_TRUE(WaitUntil([&] { return !session_->HostKeepsTheFocus(); })) << "the search box never took the keyboard";
    ASSERT_TRUE(Xdotool(L"key l t o o l Down Return"));
    ASSERT_TRUE(WaitUntil([&] { return session_->Setting(L"CommandPaletteGroup1", L"slot4Action") == L"pencilTool"; }))
        << "the chosen tool never reached the settings file";
    EXPECT_EQ(session_->Setting(L"CommandPaletteGroup1", L"slot4Kind"), L"tool");
    EXPECT_TRUE(WaitUntil([] { return !ShownSearchBox(); }));
    EXPECT_TRUE(WaitUntil([&] { return session_->HostKeepsTheFocus(); })) << "the host never got the foreground back";
}

// Tools withheld: the plug-in acknowledges the read and never sends the catalogue. Five seconds
// after the click the palette gives up with its error, shown to the user, and no menu opens.
TEST_F(PalettesEndToEnd, CommandPaletteAssignFunctionWithoutTheCatalogueGivesTheErrorAfterFiveSeconds) {
    const std::string text = "The Photoshop tool list did not arrive in time.";
    ASSERT_FALSE(session_->LogLine("operation.error.present-attempt", text));
    ASSERT_TRUE(session_->HostCommand(L"plugin-tools withhold"));
    struct Restore {
        ~Restore() { session_->HostCommand(L"plugin-tools before-ack"); }
    } restore;

    const POINT at{700, 450};
    const POINT slot = Offset(at, kSlotOffset[5]);
    const size_t reads = session_->Requests("toolbar.tools.request").size();
    const HeldKey held(L"z");
    ASSERT_TRUE(OpenCommandPaletteWithShiftOver(at, slot));
    const ULONGLONG clicked = ::GetTickCount64();  // no later than the read and its deadline begin
    ASSERT_TRUE(Xdotool(L"click 2"));
    ASSERT_TRUE(WaitUntil([&] { return session_->Requests("toolbar.tools.request").size() > reads; }))
        << "the palette never asked for Photoshop's tools";
    ASSERT_TRUE(Xdotool(L"keyup shift keyup z"));
    ASSERT_TRUE(WaitUntil([] { return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; })) << "Shift never came up";

    ASSERT_TRUE(WaitUntil([&] { return session_->LogLine("operation.error.present-attempt", text).has_value(); }))
        << "the error was never shown";
    const auto queued = session_->LogLine("operation.error.queued", text);
    ASSERT_TRUE(queued);
    EXPECT_GE(queued->at("tickMs").get<ULONGLONG>(), clicked + 5000) << "the error came before the deadline";
    EXPECT_FALSE(ShownSearchBox()) << "a menu opened without the catalogue";
    EXPECT_TRUE(session_->HostKeepsTheFocus());

    // The palette is usable again: a release at its centre closes it and runs nothing.
    const size_t runs = session_->Requests("quick.action.execute").size();
    ASSERT_TRUE(session_->PressAt(at, L"z"));
    ASSERT_TRUE(session_->Settle(at, "BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"keyup z"));
    EXPECT_TRUE(WaitUntil([&] { return !session_->Visible("BriselCommandPaletteWindow"); }));
    EXPECT_EQ(session_->Requests("quick.action.execute").size(), runs);
}

TEST_F(PalettesEndToEnd, CommandPaletteSortsTwoSlotsWithTheMiddleButtonAndTheReleaseRunsNothing) {
    const POINT at{700, 450};
    const POINT from = Offset(at, kSlotOffset[6]);
    const POINT to = Offset(at, kSlotOffset[7]);
    const size_t runs = session_->Requests("quick.action.execute").size();
    const HeldKey held(L"z");
    ASSERT_TRUE(test::MovePointer(at) && session_->PressAt(at, L"z"));
    ASSERT_TRUE(session_->WaitShown("BriselCommandPaletteWindow")) << "the command palette did not open";

    // Middle button held on slot 7 (the levels command), dragged to slot 8 (the hand tool), released.
    ASSERT_TRUE(Xdotool(MoveTo(from)));
    ASSERT_TRUE(session_->Settle(from, "BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"mousedown 2"));
    ASSERT_TRUE(WaitUntil([&] { return session_->RegionCovers("BriselCommandPaletteWindow", POINT{5, 5}); }))
        << "sorting never began";
    ASSERT_TRUE(Xdotool(MoveTo(Offset(at, {-120, -50})) + L" " + MoveTo(to)));
    ASSERT_TRUE(session_->Settle(to, "BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"mouseup 2"));
    ASSERT_TRUE(WaitUntil([&] {
        return session_->Setting(L"CommandPaletteGroup1", L"slot8Action") == L"photoshop.adjustment.levels";
    })) << "the sorted slots never reached the settings file";
    EXPECT_EQ(session_->Setting(L"CommandPaletteGroup1", L"slot8Kind"), L"command");
    EXPECT_EQ(session_->Setting(L"CommandPaletteGroup1", L"slot7Kind"), L"tool");
    EXPECT_EQ(session_->Setting(L"CommandPaletteGroup1", L"slot7Action"), L"handTool");
    EXPECT_EQ(session_->Setting(L"CommandPaletteGroup1", L"slot2Action"), L"moveTool") << "another slot moved";
    // Sorting has ended: the region is the ring again.
    EXPECT_TRUE(WaitUntil([&] { return !session_->RegionCovers("BriselCommandPaletteWindow", POINT{5, 5}); }));

    // The showing was used by the sort: releasing the shortcut over a slot runs nothing.
    ASSERT_TRUE(session_->Settle(to, "BriselCommandPaletteWindow"));
    ASSERT_TRUE(Xdotool(L"keyup z"));
    ASSERT_TRUE(WaitUntil([&] { return !session_->Visible("BriselCommandPaletteWindow"); }));
    EXPECT_EQ(session_->Requests("quick.action.execute").size(), runs);
    EXPECT_TRUE(session_->HostKeepsTheFocus());
}

}  // namespace
}  // namespace brisel
