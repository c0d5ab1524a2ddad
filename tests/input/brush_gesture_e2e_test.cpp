// The brush gesture in the companion variant for tests, bound to the simulated host whose plug-in
// answers brush state reads: keys and pointer moves injected with SendInput pass the companion's
// hooks, and what reaches the plug-in, the screen and the window list is checked from outside.

#include "native/app/hud_presenter.h"
#include "native/input/brush_parameter_graphics.h"
#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace brisel {
namespace {

using test::MoveCursorTo;
using test::RectOf;
using test::SendKey;
using test::SiblingPath;
using test::WaitUntil;

constexpr DWORD kWaitMs = 30000;
constexpr unsigned kSizeKey = 'S';     // the default size binding
constexpr unsigned kOpacityKey = 'D';  // opacity and angle have no default: the settings file binds them
constexpr unsigned kAngleKey = 'A';
constexpr std::uint32_t kCircleColor = 0xFFB219;
constexpr std::uint32_t kGestureExStyles = WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

// A held key that is released however the test ends, so no later test starts with it down. It goes
// down and up only once the companion has finished with what came before, so its hooks take both.
class HeldKey {
public:
    HeldKey(const test::HostedCompanionSession& session, unsigned virtual_key) : session_(session), key_(virtual_key) {
        EXPECT_TRUE(session_.Settle());
        SendKey(key_, true);
    }
    ~HeldKey() { Release(); }
    void Release() {
        if (!held_) return;
        EXPECT_TRUE(session_.Settle());
        SendKey(key_, false);
        held_ = false;
    }

private:
    const test::HostedCompanionSession& session_;
    unsigned key_;
    bool held_ = true;
};

std::uint32_t PixelAt(const test::ScreenCapture& capture, const RECT& area, LONG x, LONG y) {
    return capture.pixels[static_cast<size_t>(y - area.top) * capture.width + static_cast<size_t>(x - area.left)] &
           0xFFFFFFu;
}

// The host with its plug-in connected to the companion; the companion's hooks take input whatever
// window is in front (run mode 2), and the settings bind the opacity and angle keys.
class GestureSession : public test::HostedCompanionSession {
public:
    GestureSession() : HostedCompanionSession(L"brisel-gesture-e2e") {
        WriteSettings("[Settings]\r\nschemaVersion=27\r\n[HudAppearance]\r\nscalePercent=100\r\n[CommandPalette]\r\n"
                      "grouped=1\r\n[DocumentToolbar]\r\nspecialControlOrder=[]\r\nshowTimer=1\r\nslotCount=0\r\n"
                      "knownCustomCount=0\r\n[Shortcuts]\r\n"
                      "brushOpacityActivationVirtualKey=" + std::to_string(kOpacityKey) +
                      "\r\nbrushAngleActivationVirtualKey=" + std::to_string(kAngleKey) + "\r\n");
        StartHost(L"--do=focus-main --do=\"plugin-connect ipv4\" --do=\"plugin-run 600000\" --do=\"exit 0\"");
    }

    // The plug-in is connected, the gesture's windows exist and the loop answers the hooks.
    bool Ready() {
        return AttachCompanion() && test::WaitForJsonEvent(report_, "plugin.connected", kWaitMs).has_value() &&
               WaitUntil([&] { return Window("BriselSliderHudWindow") && Window("BriselSliderHudCursorWindow"); }) &&
               WaitForLoop();
    }
};

class BrushGestureEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new GestureSession();
        ready_ = session_->Ready();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "the companion, its plug-in or its gesture windows did not come up"; }
    void TearDown() override {
        if (HasFailure()) session_->PrintTraces();
    }

    // Holds `key` at `start` until the gesture has read Photoshop's brush; for the size and the
    // opacity that is when the display shows.
    std::unique_ptr<HeldKey> Press(unsigned key, POINT start, bool shows_display) {
        EXPECT_TRUE(MoveTo(start));
        const size_t reads = session_->Requests("brush.state.request").size();
        auto held = std::make_unique<HeldKey>(*session_, key);
        EXPECT_TRUE(session_->WaitForRequests("brush.state.request", reads + 1)) << "no brush state read";
        if (shows_display) {
            EXPECT_TRUE(WaitUntil([&] { return session_->Visible("BriselSliderHudWindow"); }));
        }
        return held;
    }

    // Moves the pointer once the companion has finished with what came before, so its hooks take the move.
    static bool MoveTo(POINT at) { return session_->Settle() && MoveCursorTo(at); }

    static GestureSession* session_;
    static bool ready_;
};

GestureSession* BrushGestureEndToEnd::session_ = nullptr;
bool BrushGestureEndToEnd::ready_ = false;

TEST_F(BrushGestureEndToEnd, SizeDragShowsTheCircleAroundTheStartAndCommitsOnceOnRelease) {
    const POINT start{500, 400};
    auto key = Press(kSizeKey, start, true);
    for (int step = 1; step <= 5; ++step) ASSERT_TRUE(MoveTo(POINT{start.x + 20 * step, start.y}));

    // 100 pixels right at gain 1.75 and zoom 100 % from the plug-in's 24: 199 pixels across, drawn
    // in a window from 101.5 left of the start (radius 99.5 and a 2-pixel margin) to 101.5 right of
    // it, widened to whole pixels.
    std::optional<nlohmann::json> display;
    ASSERT_TRUE(WaitUntil([&] {
        display = session_->Window("BriselSliderHudWindow");
        return display && RectOf(*display).right - RectOf(*display).left == 204;
    })) << (display ? display->dump() : "no display");
    const RECT shown = RectOf(*display);
    EXPECT_EQ((shown.left + shown.right) / 2, start.x) << "the circle stays around the start point";
    EXPECT_EQ((shown.top + shown.bottom) / 2, start.y);
    test::ScreenCapture capture;
    ASSERT_TRUE(test::CaptureScreen(shown, &capture));
    test::SavePng(capture, SiblingPath(L"brush_gesture_e2e_size.png"));
    EXPECT_EQ(PixelAt(capture, shown, start.x + 99, start.y), kCircleColor) << "the ring right of the start";
    EXPECT_EQ(PixelAt(capture, shown, start.x, start.y - 99), kCircleColor) << "the ring above the start";
    EXPECT_NE(PixelAt(capture, shown, start.x, start.y), kCircleColor) << "the inside is not filled";

    // Both gesture windows, as the window list shows them while the drag runs.
    const struct {
        const char* className;
        const char* title;
    } windows[] = {{"BriselSliderHudWindow", "Brisel Brush Parameter HUD"},
                   {"BriselSliderHudCursorWindow", "Brisel Brush Size Cursor Owner"}};
    for (const auto& expected : windows) {
        const auto window = session_->Window(expected.className);
        ASSERT_TRUE(window.has_value()) << expected.className;
        EXPECT_EQ(window->value("title", ""), expected.title);
        EXPECT_EQ(window->value("exStyle", 0u) & kGestureExStyles, kGestureExStyles) << expected.className;
        EXPECT_EQ(window->value("style", 0u) & WS_POPUP, static_cast<std::uint32_t>(WS_POPUP)) << expected.className;
        EXPECT_TRUE(window->value("visible", false)) << expected.className << " holds the pointer during the drag";
    }
    const RECT cursor_owner = RectOf(*session_->Window("BriselSliderHudCursorWindow"));
    const POINT pointer{start.x + 100, start.y};
    EXPECT_TRUE(::PtInRect(&cursor_owner, pointer)) << "the blank-cursor window sits under the pointer";
    test::ScreenCapture owner_capture;
    ASSERT_TRUE(test::CaptureScreen(cursor_owner, &owner_capture));
    EXPECT_NE(PixelAt(owner_capture, cursor_owner, cursor_owner.left + 2, cursor_owner.top + 2), 0u)
        << "the blank-cursor window itself is never seen";

    key->Release();
    ASSERT_TRUE(session_->WaitForRequests("brush.size.commit", 1));
    EXPECT_TRUE(WaitUntil([&] { return !session_->Visible("BriselSliderHudWindow"); }));
    const auto commits = session_->Requests("brush.size.commit");
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].value("value", 0.0), 199.0);
    EXPECT_TRUE(session_->Requests("brush.size.preview").empty()) << "sizes are never previewed";
    EXPECT_FALSE(session_->Visible("BriselSliderHudCursorWindow")) << "the pointer is given back";
}

// The dial as the companion must draw it, made in this process with the same drawing code.
std::vector<std::uint32_t> ReferenceDial(double opacity, UINT side) {
    BriselBrushParameterGraphics graphics;
    std::unique_ptr<BriselHudPresenter> presenter = BriselMakeLayeredHudPresenter();
    std::vector<std::uint32_t> pixels;
    if (FAILED(presenter->Create(nullptr, side, side)) || FAILED(graphics.InitializeWith(std::move(presenter))) ||
        FAILED(graphics.DrawOpacityDial(opacity, side / 64.0, static_cast<std::int32_t>(kCircleColor))) ||
        FAILED(graphics.Presenter()->ReadFramePixels(&pixels))) {
        pixels.clear();
    }
    return pixels;
}

// Pixels inside the dial's disc (opaque there, so the screen shows them unblended) that differ.
int DiscDifferences(const std::vector<std::uint32_t>& frame, const test::ScreenCapture& screen, int side) {
    int differences = 0;
    const double centre = side / 2.0;
    const double inside = 27.0 * side / 64.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) > inside) continue;
            const size_t at = static_cast<size_t>(y) * side + x;
            differences += (frame[at] & 0xFFFFFFu) != (screen.pixels[at] & 0xFFFFFFu) ? 1 : 0;
        }
    }
    return differences;
}

TEST_F(BrushGestureEndToEnd, OpacityDialShowsThePercentageAndPreviewsEveryChange) {
    const POINT start{700, 450};
    auto key = Press(kOpacityKey, start, true);
    ASSERT_TRUE(MoveTo(POINT{start.x + 60, start.y}));
    // 60 pixels right at 96 DPI: +30 % from the plug-in's 50 %.
    ASSERT_TRUE(WaitUntil([&] {
        const auto previews = session_->Requests("brush.opacity.preview");
        return !previews.empty() && std::abs(previews.back().value("value", 0.0) - 0.8) < 1e-9;
    })) << "no preview of 80 %";

    const auto display = session_->Window("BriselSliderHudWindow");
    ASSERT_TRUE(display.has_value());
    const RECT shown = RectOf(*display);
    ASSERT_EQ(shown.right - shown.left, 64) << "64 device-independent pixels at 96 DPI and 100 %";
    EXPECT_EQ((shown.left + shown.right) / 2, start.x);
    const std::vector<std::uint32_t> eighty = ReferenceDial(0.8, 64);
    const std::vector<std::uint32_t> fifty = ReferenceDial(0.5, 64);
    ASSERT_EQ(eighty.size(), 64u * 64u);
    ASSERT_EQ(fifty.size(), eighty.size());
    test::ScreenCapture capture;
    // The preview leaves before the frame is presented; the screen catches up within a tick or two.
    const bool matches = WaitUntil([&] {
        return test::CaptureScreen(shown, &capture) && capture.pixels.size() == eighty.size() &&
               DiscDifferences(eighty, capture, 64) == 0;
    }, 5000);
    test::SavePng(capture, SiblingPath(L"brush_gesture_e2e_opacity.png"));
    EXPECT_TRUE(matches) << DiscDifferences(eighty, capture, 64) << " pixels differ from the 80 % dial";
    EXPECT_GT(DiscDifferences(fifty, capture, 64), 0) << "the 50 % dial would look the same";

    key->Release();
    ASSERT_TRUE(session_->WaitForRequests("brush.opacity.commit", 1));
    const auto commits = session_->Requests("brush.opacity.commit");
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_NEAR(commits[0].value("value", 0.0), 0.8, 1e-9);
    EXPECT_TRUE(WaitUntil([&] { return !session_->Visible("BriselSliderHudWindow"); }));
}

TEST_F(BrushGestureEndToEnd, AngleShowsNoWindowAndPreviewsEveryChange) {
    const POINT start{900, 600};
    auto key = Press(kAngleKey, start, false);
    // The drag starts once the brush state is in, which nothing on screen shows: move until a
    // preview proves it runs, then twice more. Every 10 pixels up turn the brush 10 degrees.
    POINT at = start;
    bool previewed = false;
    for (int probe = 0; probe < 20 && !previewed; ++probe) {
        at.y -= 10;
        ASSERT_TRUE(MoveTo(at));
        previewed = WaitUntil([&] { return !session_->Requests("brush.angle.preview").empty(); }, 1000);
    }
    ASSERT_TRUE(previewed);
    for (int step = 0; step < 2; ++step) {
        const size_t before = session_->Requests("brush.angle.preview").size();
        at.y -= 10;
        ASSERT_TRUE(MoveTo(at));
        ASSERT_TRUE(session_->WaitForRequests("brush.angle.preview", before + 1));
        EXPECT_FALSE(session_->Visible("BriselSliderHudWindow")) << "an angle gesture shows no window";
        EXPECT_FALSE(session_->Visible("BriselSliderHudCursorWindow")) << "the normal pointer stays";
    }

    key->Release();
    ASSERT_TRUE(session_->WaitForRequests("brush.angle.commit", 1));
    const auto previews = session_->Requests("brush.angle.preview");
    const auto commits = session_->Requests("brush.angle.commit");
    ASSERT_EQ(commits.size(), 1u);
    for (const auto& preview : previews) {
        const double value = preview.value("value", 0.5);
        EXPECT_EQ(std::fmod(value, 10.0), 0.0) << "whole 10-degree steps: " << value;
    }
    EXPECT_GE(previews.back().value("value", 0.0), 30.0);
    EXPECT_EQ(commits[0].value("value", 0.0), previews.back().value("value", 0.0)) << "the commit takes the last preview";
}

}  // namespace
}  // namespace brisel
