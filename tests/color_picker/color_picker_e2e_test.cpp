// The colour picker and the colour sliders in the companion variant for tests, bound to the
// simulated host whose plug-in answers colour reads and commits: the shortcuts and the pointer are
// real X input (xdotool on the display), and what reaches the plug-in, the screen and the window
// list is checked from outside.

#include "native/color_picker/color_math.h"
#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>

namespace brisel {
namespace {

using test::RectOf;
using test::SiblingPath;
using test::WaitUntil;
using test::Xdotool;

constexpr DWORD kWaitMs = 30000;
constexpr BriselRgb8 kHostForeground{200, 60, 40};
constexpr std::uint32_t kHudExStyles = WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

std::wstring Num(LONG value) { return std::to_wstring(value); }

BriselRgb8 PixelAt(const test::ScreenCapture& capture, const RECT& area, LONG x, LONG y) {
    const std::uint32_t pixel =
        capture.pixels[static_cast<size_t>(y - area.top) * capture.width + static_cast<size_t>(x - area.left)];
    return {static_cast<std::int32_t>((pixel >> 16) & 0xFF), static_cast<std::int32_t>((pixel >> 8) & 0xFF),
            static_cast<std::int32_t>(pixel & 0xFF)};
}

// A left-button drag as a painter makes it: the press only once the pointer is reported at its
// start, and the release only once it is reported at the end of the path. The press and the release
// each wait until the companion has finished with what came before, so its hooks take them.
::testing::AssertionResult DragAlong(const test::HostedCompanionSession& session, POINT from,
                                     std::initializer_list<POINT> path) {
    if (!session.Settle() || !test::MovePointer(from)) {
        return ::testing::AssertionFailure() << "the pointer never reached the drag's start";
    }
    std::wstring chain = L"mousedown 1";
    POINT last = from;
    for (const POINT& p : path) {
        chain += L" mousemove " + Num(p.x) + L" " + Num(p.y);
        last = p;
    }
    if (!session.Settle() || !Xdotool(chain) || !test::WaitForPointer(last)) {
        return ::testing::AssertionFailure() << "the pointer never reached the drag's end";
    }
    if (!session.Settle() || !Xdotool(L"mouseup 1")) return ::testing::AssertionFailure() << "no release";
    return ::testing::AssertionSuccess();
}

bool Near(const BriselRgb8& a, const BriselRgb8& b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The host with its plug-in connected and Photoshop's foreground known; one OKLCH wheel in the
// picker, the sliders on 'C', the companion's hooks taking input whatever window is in front.
class ColorSession : public test::HostedCompanionSession {
public:
    ColorSession() : HostedCompanionSession(L"brisel-color-e2e") {
        WriteSettings("[Settings]\r\nschemaVersion=27\r\n[HudAppearance]\r\nscalePercent=100\r\n[CommandPalette]\r\n"
                      "grouped=1\r\n[DocumentToolbar]\r\nspecialControlOrder=[]\r\nshowTimer=1\r\nslotCount=0\r\n"
                      "knownCustomCount=0\r\n[PopupColor]\r\nvisiblePickerProfiles=oklch\r\n"
                      "[ColorSliders]\r\nchannels=oklchL,oklchC,oklchH\r\n"
                      "[Shortcuts]\r\ncolorSliderActivationVirtualKey=67\r\n");
        StartHost(L"--do=focus-main --do=\"plugin-color " + std::to_wstring(kHostForeground.r) + L" " +
                  std::to_wstring(kHostForeground.g) + L" " + std::to_wstring(kHostForeground.b) +
                  L"\" --do=\"plugin-connect ipv4\" --do=\"plugin-run 600000\" --do=\"exit 0\"");
    }
    ~ColorSession() override { Xdotool(L"keyup q keyup c mouseup 1"); }

    bool Ready() {
        return AttachCompanion() && test::WaitForJsonEvent(report_, "plugin.connected", kWaitMs).has_value() &&
               WaitUntil([&] { return Window("BriselHudWindow") && Window("BriselColorSliderWindow"); }) &&
               WaitForLoop();
    }
};

class ColorHudEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new ColorSession();
        ready_ = session_->Ready();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "the companion, its plug-in or its colour windows did not come up"; }
    void TearDown() override {
        if (HasFailure()) session_->PrintTraces();
    }

    // Holds the picker key with the pointer at `at` until the picker is shown there and shows
    // Photoshop's foreground in its ring.
    RECT OpenPicker(POINT at) {
        EXPECT_TRUE(session_->Settle() && test::MovePointer(at) && session_->Settle() && Xdotool(L"keydown q"));
        std::optional<nlohmann::json> window;
        EXPECT_TRUE(WaitUntil([&] {
            window = session_->Window("BriselHudWindow");
            return window && window->value("visible", false);
        })) << "the picker did not open";
        return window ? RectOf(*window) : RECT{};
    }

    // The ring band straight above the wheel's centre shows the picker's colour.
    static BriselRgb8 RingColour(const RECT& rect, test::ScreenCapture* capture) {
        EXPECT_TRUE(test::CaptureScreen(rect, capture));
        const LONG cx = (rect.left + rect.right) / 2;
        const LONG cy = (rect.top + rect.bottom) / 2;
        // One picker at scale s: the window is (600 + 48) s across and the wheel's radius 232 s.
        const double unit = (rect.right - rect.left) / 648.0 * 2.0;
        return PixelAt(*capture, rect, cx, cy - static_cast<LONG>(std::lround(127.333 * unit)));
    }

    static ColorSession* session_;
    static bool ready_;
};

ColorSession* ColorHudEndToEnd::session_ = nullptr;
bool ColorHudEndToEnd::ready_ = false;

TEST_F(ColorHudEndToEnd, ThePickerOpensAtThePointerAndADragCommitsTheColourUnderIt) {
    const POINT at{700, 450};
    const RECT rect = OpenPicker(at);
    const auto window = session_->Window("BriselHudWindow");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->value("title", ""), "Brisel");
    EXPECT_EQ(rect.right - rect.left, 648);
    EXPECT_EQ(rect.bottom - rect.top, 648);
    EXPECT_EQ((rect.left + rect.right) / 2, at.x);
    EXPECT_EQ((rect.top + rect.bottom) / 2, at.y);
    const std::uint32_t ex_style = window->at("exStyle").get<std::uint32_t>();
    EXPECT_EQ(ex_style & kHudExStyles, kHudExStyles);
    EXPECT_NE(ex_style & WS_EX_LAYERED, 0u) << "composition is missing here: the layered fallback draws";
    EXPECT_TRUE(session_->HostKeepsTheFocus());

    // The colour read's snapshot reached the picker: its ring shows Photoshop's foreground.
    test::ScreenCapture capture;
    ASSERT_TRUE(WaitUntil([&] { return Near(RingColour(rect, &capture), kHostForeground); }))
        << "ring " << RingColour(rect, &capture).r << " " << RingColour(rect, &capture).g;
    test::SavePng(capture, SiblingPath(L"color_picker_e2e_open.png"));

    const size_t commits_before = session_->Requests("color.commit").size();
    ASSERT_TRUE(DragAlong(*session_, {at.x + 60, at.y}, {{at.x + 90, at.y - 40}, {at.x + 120, at.y - 90}}));
    ASSERT_TRUE(WaitUntil([&] { return session_->Requests("color.commit").size() > commits_before; }))
        << "no colour commit";
    // One commit for the drag, carrying the 8-bit colour of its OKLCH values.
    ASSERT_TRUE(WaitUntil([&] { return session_->LogDetails("operation.failed").empty(); }, 500));
    const std::vector<nlohmann::json> commits = session_->Requests("color.commit");
    ASSERT_EQ(commits.size(), commits_before + 1);
    const nlohmann::json& commit = commits.back();
    const BriselRgb8 rgb{commit["rgb"]["r"].get<int>(), commit["rgb"]["g"].get<int>(), commit["rgb"]["b"].get<int>()};
    EXPECT_EQ(rgb, BriselOklchToRgb8(commit["oklch"]["l"].get<double>(), commit["oklch"]["c"].get<double>(),
                                     commit["oklch"]["h"].get<double>()));
    EXPECT_FALSE(Near(rgb, kHostForeground, 3));

    // The acknowledgement and the plug-in's snapshot of the committed colour: the ring shows it.
    ASSERT_TRUE(WaitUntil([&] { return Near(RingColour(rect, &capture), rgb); }));
    test::SavePng(capture, SiblingPath(L"color_picker_e2e_committed.png"));
    EXPECT_TRUE(session_->HostKeepsTheFocus());
    ASSERT_TRUE(session_->Settle() && Xdotool(L"keyup q"));
    EXPECT_TRUE(WaitUntil([&] { return !session_->Visible("BriselHudWindow"); }));
}

TEST_F(ColorHudEndToEnd, TheSliderPanelOpensAtThePointerAndADraggedRowCommits) {
    const POINT at{600, 400};
    ASSERT_TRUE(session_->Settle() && test::MovePointer(at) && session_->Settle() && Xdotool(L"keydown c"));
    std::optional<nlohmann::json> window;
    ASSERT_TRUE(WaitUntil([&] {
        window = session_->Window("BriselColorSliderWindow");
        return window && window->value("visible", false);
    })) << "the sliders did not open";
    const RECT rect = RectOf(*window);
    EXPECT_EQ(window->value("title", ""), "Brisel HUD 颜色调节");
    EXPECT_EQ(rect.right - rect.left, 392);
    EXPECT_EQ(rect.bottom - rect.top, 172);
    EXPECT_EQ(rect.left, at.x - 196);
    EXPECT_EQ(rect.top, at.y - 16);
    EXPECT_EQ(window->at("exStyle").get<std::uint32_t>() & kHudExStyles, kHudExStyles);
    EXPECT_TRUE(session_->HostKeepsTheFocus());
    test::ScreenCapture capture;
    // Once Photoshop's colour is known for the panel, the lightness track is a gradient (nearly black at
    // its start) instead of the grey rail of an unknown colour.
    const BriselRgb8 rail{69, 69, 77};
    ASSERT_TRUE(WaitUntil([&] {
        return test::CaptureScreen(rect, &capture) && !Near(PixelAt(capture, rect, rect.left + 20, rect.top + 46), rail, 12);
    })) << "the panel never showed the colour";
    test::SavePng(capture, SiblingPath(L"color_sliders_e2e_open.png"));

    // The lightness row from a quarter to three quarters of its track.
    const size_t commits_before = session_->Requests("color.commit").size();
    const LONG row_y = rect.top + 46;
    const LONG quarter = rect.left + 16 + 90;
    const LONG three_quarters = rect.left + 16 + 270;
    ASSERT_TRUE(DragAlong(*session_, {quarter, row_y}, {{three_quarters, row_y}}));
    ASSERT_TRUE(WaitUntil([&] { return session_->Requests("color.commit").size() > commits_before; }))
        << "no colour commit from the sliders";
    const nlohmann::json commit = session_->Requests("color.commit").back();
    EXPECT_NEAR(commit["oklch"]["l"].get<double>(), 0.75, 0.01);
    ASSERT_TRUE(session_->Settle() && Xdotool(L"keyup c"));
    EXPECT_TRUE(WaitUntil([&] { return !session_->Visible("BriselColorSliderWindow"); }));
    EXPECT_TRUE(session_->HostKeepsTheFocus());
}

}  // namespace
}  // namespace brisel
