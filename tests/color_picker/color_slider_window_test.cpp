// The colour slider window on the desktop: its window, placement, rows and commits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "native/color_picker/color_slider_window.h"
#include "tests/color_picker/picker_test_support.h"

namespace brisel {
namespace {

using testing::ConnectedSession;

// Reads the work area through SystemParametersInfoW; if the call fails, the rectangle stays all
// zero.
RECT SliderWorkArea() {
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// The window's screen rectangle, or all zero if GetWindowRect fails.
RECT Rect(HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return rect;
}

// The fixture gives every test a connected session, a DPI probe that returns the dpi field, and a
// reporter that collects each error text. A test can therefore change the DPI before Show and
// compare the reports afterwards.
class ColorSliderWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe ignores the point and returns dpi as it is at the time of the call.
        sliders.SetDpiProbe([this](POINT) { return dpi; });
        sliders.SetErrorReporter([this](std::string_view text) { errors.emplace_back(text); });
        sliders.SetColorEditSession(&rig.session);
        // Three rows: OKLCH lightness as row 0, OKLCH chroma as row 1 and RGB red as row 2.
        sliders.SetChannels({kBriselColorChannelOklchL, kBriselColorChannelOklchC, kBriselColorChannelRgbR});
        ASSERT_EQ(sliders.Create(::GetModuleHandleW(nullptr)), S_OK);
        sliders.SetColorStateAvailable(true);
    }

    // Offsets panel coordinates by the window's top-left corner to give screen coordinates.
    POINT ScreenPoint(double x, double y) const {
        const RECT rect = Rect(sliders.GetHwnd());
        return {rect.left + static_cast<LONG>(x), rect.top + static_cast<LONG>(y)};
    }
    // The screen point at a fraction along a row's track, on its vertical centre: 0 is the left
    // edge and 1 the right edge.
    POINT TrackPoint(int row, double position) const {
        const BriselColorSliderRow& r = sliders.Layout().rows[row];
        return ScreenPoint(r.track.left + position * (r.track.right - r.track.left), (r.track.top + r.track.bottom) / 2);
    }

    // 96 DPI is scale 1.
    UINT dpi = 96;
    std::vector<std::string> errors;
    ConnectedSession rig;
    BriselColorSliderWindow sliders;
};

TEST_F(ColorSliderWindowTest, OpensHiddenAsANonActivatingPanelAndShowsAtTheAnchor) {
    HWND window = sliders.GetHwnd();
    wchar_t text[64] = {};
    ::GetClassNameW(window, text, 64);
    EXPECT_STREQ(text, L"BriselColorSliderWindow");
    ::GetWindowTextW(window, text, 64);
    EXPECT_STREQ(text, L"Brisel HUD 颜色调节");
    const DWORD required = WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)) & required, required);
    EXPECT_FALSE(::IsWindowVisible(window));
    const RECT work = SliderWorkArea();
    const POINT anchor{(work.left + work.right) / 2, (work.top + work.bottom) / 2};
    sliders.Show(anchor);
    ASSERT_TRUE(sliders.IsVisible());
    EXPECT_TRUE(::IsWindowVisible(window));
    const RECT rect = Rect(window);
    // At scale 1 the panel is centred horizontally on the anchor, and its top sits 16 pixels above
    // it, the anchor inset.
    EXPECT_EQ(rect.left, anchor.x - 392 / 2);
    EXPECT_EQ(rect.top, anchor.y - 16);
    // With no status text the panel is click-through, so hit testing returns HTTRANSPARENT.
    EXPECT_EQ(::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(anchor.x, anchor.y)), HTTRANSPARENT);
    sliders.Close(false);
    EXPECT_FALSE(::IsWindowVisible(window));
}

TEST_F(ColorSliderWindowTest, PanelSizeAtTheMonitorDpiAndPlacementAtWorkAreaEdges) {
    const RECT work = SliderWorkArea();
    struct Case {
        UINT dpi;
        std::int32_t scalePercent;
        POINT anchor;
        LONG width;
        LONG height;
        LONG left;  // LONG_MIN: centred on the anchor
        LONG top;
    };
    // LONG_MIN marks a centred position; for the top, a centred value is simply not checked.
    const LONG centred = LONG_MIN;
    // At the right edge, top edge or bottom-left corner, the panel is pushed back inside the work
    // area. 144 DPI at 150 % gives scale 2.25, so three rows measure 882 by 387 (392 and 172 times
    // 2.25).
    const Case cases[] = {
        {96, 100, {(work.left + work.right) / 2, (work.top + work.bottom) / 2}, 392, 172, centred, centred},
        {144, 100, {(work.left + work.right) / 2, (work.top + work.bottom) / 2}, 588, 258, centred, centred},
        {96, 100, {work.right - 5, (work.top + work.bottom) / 2}, 392, 172, work.right - 392, centred},
        {96, 100, {(work.left + work.right) / 2, work.top + 3}, 392, 172, centred, work.top},
        {144, 150, {work.left + 2, work.bottom - 2}, 882, 387, work.left, work.bottom - 387},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.dpi << " dpi, " << test.scalePercent << "%");
        dpi = test.dpi;
        // Each case closes the panel and shows it again under the new dpi and HUD scale.
        sliders.Close(false);
        sliders.SetHudScalePercent(test.scalePercent);
        sliders.Show(test.anchor);
        ASSERT_TRUE(sliders.IsVisible());
        const RECT rect = Rect(sliders.GetHwnd());
        EXPECT_EQ(rect.right - rect.left, test.width);
        EXPECT_EQ(rect.bottom - rect.top, test.height);
        EXPECT_EQ(rect.left, test.left == centred ? test.anchor.x - test.width / 2 : test.left);
        if (test.top != centred) {
            EXPECT_EQ(rect.top, test.top);
        }
        // The presenter's width must match the window's width.
        EXPECT_EQ(sliders.Presenter()->Width(), static_cast<UINT>(test.width));
    }
}

TEST_F(ColorSliderWindowTest, ADpiOfZeroFailsThePlacement) {
    // A zero DPI makes placement fail: the panel stays hidden and reports one error, but it keeps
    // its graphics.
    dpi = 0;
    sliders.Show({100, 100});
    EXPECT_FALSE(sliders.IsVisible());
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot determine the color slider display DPI and work area."});
    EXPECT_TRUE(sliders.HasGraphics());
}

TEST_F(ColorSliderWindowTest, ADraggedRowChangesOnlyItsChannelAndTheReleaseCommits) {
    const RECT work = SliderWorkArea();
    sliders.Show({(work.left + work.right) / 2, (work.top + work.bottom) / 2});
    const BriselPickerColor start = rig.session.Current();
    // A press 10 pixels left of the track's start lies within the slop and sets the channel to 0.
    POINT press = TrackPoint(2, 0.0);
    press.x -= 10;
    // Row 2 is RGB red, so red drops to 0 on the press itself, before anything is committed.
    sliders.HandlePointerEvent(WM_LBUTTONDOWN, press);
    ASSERT_EQ(sliders.ActiveRow(), 2);
    EXPECT_EQ(BriselPickerColorToRgb8(rig.session.Current()).r, 0);
    // Midway gives red 127.5, rounded to 128. Green and blue stay within 1 of the start, and the
    // sink receives nothing while dragging.
    sliders.HandlePointerEvent(WM_MOUSEMOVE, TrackPoint(2, 0.5));
    const BriselRgb8 moved = BriselPickerColorToRgb8(rig.session.Current());
    EXPECT_EQ(moved.r, 128);
    EXPECT_NEAR(moved.g, BriselPickerColorToRgb8(start).g, 1);
    EXPECT_NEAR(moved.b, BriselPickerColorToRgb8(start).b, 1);
    EXPECT_TRUE(rig.sink.Commits().empty());
    // Released outside the panel: still committed, at the track's end.
    POINT outside = TrackPoint(2, 1.0);
    // 300 pixels past the track's end lies outside the panel, and ValueAtX clamps it to 1, so red
    // commits as 255.
    outside.x += 300;
    sliders.HandlePointerEvent(WM_LBUTTONUP, outside);
    EXPECT_EQ(sliders.ActiveRow(), -1);
    // One release gives exactly one commit and ends the edit.
    const std::vector<BriselPluginRequest> commits = rig.sink.Commits();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].rgbR, 255);
    EXPECT_FALSE(rig.session.IsEditActive());
}

// Each case starts a drag on row 0 and ends it by a different route. Every route must drop the
// drag, end the edit and leave the session colour at its start.
TEST_F(ColorSliderWindowTest, CancelEscapeUnavailableColourStatusAndRefusalEndDragsWithoutCommitting) {
    const RECT work = SliderWorkArea();
    sliders.Show({(work.left + work.right) / 2, (work.top + work.bottom) / 2});
    const BriselPickerColor start = rig.session.Current();
    const struct {
        const char* name;
        std::function<void(BriselColorSliderWindow&)> end;
    } cases[] = {
        {"cancel", [](BriselColorSliderWindow& s) { ::SendMessageW(s.GetHwnd(), WM_CANCELMODE, 0, 0); }},
        {"escape", [](BriselColorSliderWindow& s) { ::SendMessageW(s.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"colour unavailable", [](BriselColorSliderWindow& s) { s.SetColorStateAvailable(false); }},
        {"status", [](BriselColorSliderWindow& s) { s.SetColorSynchronizationStatus(1, ""); }},
        {"close without commit", [](BriselColorSliderWindow& s) { s.Close(false); }},
        // The release commits, and the session refuses: its reason is the one error of this test.
        {"commit refused",
         [this](BriselColorSliderWindow& s) {
             rig.sink.refuseWith = kBriselEnqueueNoRoom;
             s.HandlePointerEvent(WM_LBUTTONUP, TrackPoint(0, 0.7));
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Resets before each case, so a refusal, an unavailable colour or a status from the
        // previous case does not carry over.
        rig.sink.refuseWith = 0;
        sliders.SetColorStateAvailable(true);
        sliders.SetColorSynchronizationStatus(0, "");
        sliders.Show({(work.left + work.right) / 2, (work.top + work.bottom) / 2});
        sliders.HandlePointerEvent(WM_LBUTTONDOWN, TrackPoint(0, 0.3));
        ASSERT_EQ(sliders.ActiveRow(), 0);
        test.end(sliders);
        EXPECT_EQ(sliders.ActiveRow(), -1);
        EXPECT_FALSE(rig.session.IsEditActive());
        EXPECT_EQ(rig.session.Current(), start);
        // No new drag while the colour is unknown or a status is pending.
        sliders.HandlePointerEvent(WM_LBUTTONDOWN, TrackPoint(0, 0.3));
        if (!sliders.IsColorStateAvailable() || test.name == std::string("status")) {
            EXPECT_EQ(sliders.ActiveRow(), -1);
        }
        sliders.Close(false);
    }
    // No case's release reaches the sink, and the refusal's text is the only report across all six
    // cases.
    EXPECT_TRUE(rig.sink.Commits().empty());
    EXPECT_EQ(errors, std::vector<std::string>{"Photoshop 待处理命令已满，请稍候重试。"});
}

TEST_F(ColorSliderWindowTest, AStatusTextMakesThePanelHitTestableForItsTooltip) {
    const RECT work = SliderWorkArea();
    const POINT anchor{(work.left + work.right) / 2, (work.top + work.bottom) / 2};
    sliders.Show(anchor);
    // A status text makes the panel hit-testable (HTCLIENT) just below the anchor, and presses on
    // a track no longer start a drag.
    sliders.SetColorSynchronizationStatus(0, "Photoshop did not answer the color read.");
    EXPECT_EQ(::SendMessageW(sliders.GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(anchor.x, anchor.y + 10)), HTCLIENT);
    sliders.HandlePointerEvent(WM_LBUTTONDOWN, TrackPoint(0, 0.3));
    EXPECT_EQ(sliders.ActiveRow(), -1);
}

TEST_F(ColorSliderWindowTest, NewChannelsReplaceTheRowsOfAShownPanel) {
    const RECT work = SliderWorkArea();
    sliders.Show({(work.left + work.right) / 2, (work.top + work.bottom) / 2});
    // Ten rows at 96 DPI: 392 wide and 508 tall, or the work-area height if that is smaller, and
    // the panel stays shown.
    sliders.SetChannels({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_TRUE(sliders.IsVisible());
    const RECT rect = Rect(sliders.GetHwnd());
    EXPECT_EQ(rect.right - rect.left, 392);
    EXPECT_EQ(rect.bottom - rect.top, (std::min)(508L, work.bottom - work.top));
}

// The graphics gone under a shown panel (as after a lost device): the next frame fails, the panel
// hides and drops its drag uncommitted, reports once, and stays hidden for the rest of the process.
TEST_F(ColorSliderWindowTest, ARenderFailureHidesThePanelForGoodWithItsText) {
    const RECT work = SliderWorkArea();
    const POINT anchor{(work.left + work.right) / 2, (work.top + work.bottom) / 2};
    sliders.Show(anchor);
    ASSERT_TRUE(sliders.IsVisible());
    sliders.HandlePointerEvent(WM_LBUTTONDOWN, TrackPoint(0, 0.4));
    ASSERT_EQ(sliders.ActiveRow(), 0);
    ASSERT_NE(sliders.Presenter(), nullptr);
    sliders.Presenter()->Release();  // frames now fail with E_FAIL
    // RefreshColor draws a frame. Its failure hides the window, drops the graphics and the drag,
    // and reports E_FAIL as 0x80004005.
    sliders.RefreshColor();
    EXPECT_EQ(errors, std::vector<std::string>{"Color slider rendering failed (0x80004005)."});
    EXPECT_FALSE(sliders.IsVisible());
    EXPECT_FALSE(::IsWindowVisible(sliders.GetHwnd()));
    EXPECT_FALSE(sliders.HasGraphics());
    EXPECT_EQ(sliders.ActiveRow(), -1);
    EXPECT_FALSE(rig.session.IsEditActive());
    EXPECT_TRUE(rig.sink.Commits().empty());

    // Once the graphics are gone, Show and RefreshColor leave the panel hidden and add no further
    // report.
    sliders.Show(anchor);
    sliders.RefreshColor();
    EXPECT_FALSE(sliders.IsVisible());
    EXPECT_FALSE(::IsWindowVisible(sliders.GetHwnd()));
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace brisel
