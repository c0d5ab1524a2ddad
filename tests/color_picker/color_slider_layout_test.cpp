// The slider panel's geometry, texts and track gradients.
#include <gtest/gtest.h>

#include "native/color_picker/color_slider_layout.h"
#include "native/color_picker/oklch_gamut_boundary.h"

namespace brisel {
namespace {

TEST(ColorSliderLayout, PanelSizeFollowsChannelsScaleAndWorkArea) {
    struct Case {
        int channels;
        double scale;
        double workWidth;
        double workHeight;
        int width;
        int height;
        double fittedScale;
    };
    // When the scaled panel exceeds the work area, the scale shrinks to fit. 1143 > 1080 gives
    // scale 1080/508 and width 392 × 2.126 = 833.4, rounded to 833. A 600 wide area gives scale
    // 600/392 and height 777.6, rounded to 778.
    const Case cases[] = {
        {10, 1.0, 1920, 1080, 392, 508, 1.0},    // 100 % at 96 DPI
        {3, 1.0, 1920, 1080, 392, 172, 1.0},
        {3, 1.5, 1920, 1080, 588, 258, 1.5},     // 100 % at 144 DPI
        {10, 2.25, 1920, 1200, 882, 1143, 2.25}, // 150 % at 144 DPI, room enough
        {10, 2.25, 1920, 1080, 833, 1080, 1080.0 / 508.0},  // shrinks to the work area's height
        {10, 2.25, 600, 1200, 600, 778, 600.0 / 392.0},     // and to its width
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.channels << " channels at " << test.scale);
        const BriselColorSliderLayout layout =
            BriselFitColorSliderLayout(test.channels, test.scale, test.workWidth, test.workHeight);
        EXPECT_EQ(layout.width, test.width);
        EXPECT_EQ(layout.height, test.height);
        EXPECT_DOUBLE_EQ(layout.scale, test.fittedScale);
        ASSERT_EQ(layout.rows.size(), static_cast<size_t>(test.channels));
        const double s = layout.scale;
        // Rows sit 48 units apart and the first track's top is 43 units down, all multiplied by
        // the fitted scale.
        EXPECT_DOUBLE_EQ(layout.rows.back().track.top, (48.0 * (test.channels - 1) + 43.0) * s);
        EXPECT_DOUBLE_EQ(layout.anchorInset, 16.0 * s);
        EXPECT_DOUBLE_EQ(layout.hitSlop, 11.0 * s);
    }
}

TEST(ColorSliderLayout, RowsAreHitWithinTheirSlopAndValuesClampToTheTrack) {
    // Three rows at scale 2, so the 11-unit slop becomes 22 pixels.
    const BriselColorSliderLayout layout = BriselComputeColorSliderLayout(3, 2.0);
    const BriselColorSliderRow& row = layout.rows[1];
    const double centre = (row.track.top + row.track.bottom) / 2.0;
    // 10 s left of the start is inside the 11 s slop and sets the channel to 0.
    EXPECT_EQ(layout.HitTestRow(row.track.left - 20.0, centre), 1);
    EXPECT_DOUBLE_EQ(row.ValueAtX(row.track.left - 20.0), 0.0);
    // 24 pixels to the left is past the 22-pixel slop.
    EXPECT_EQ(layout.HitTestRow(row.track.left - 24.0, centre), -1);
    // Past the right end, a point 22 pixels from the track's centre line still hits, and one 23
    // pixels away misses.
    EXPECT_EQ(layout.HitTestRow(row.track.right + 22.0, centre + 22.0), 1);
    EXPECT_EQ(layout.HitTestRow(row.track.right + 22.0, centre + 23.0), -1);
    // ValueAtX clamps to 1 beyond the right end, and the track's midpoint gives exactly 0.5.
    EXPECT_DOUBLE_EQ(row.ValueAtX(row.track.right + 50.0), 1.0);
    EXPECT_DOUBLE_EQ(row.ValueAtX((row.track.left + row.track.right) / 2.0), 0.5);
    // With no rows, every point misses.
    EXPECT_EQ(BriselComputeColorSliderLayout(0, 1.0).HitTestRow(20, 46), -1);
}

TEST(ColorSliderLayout, LabelsAndValueTexts) {
    // OKLCH (0.724, 0.1234, 84.4) formats as 72%, 0.123 and 84°: lightness as a whole percent,
    // chroma to three decimals and hue as whole degrees.
    const BriselPickerColor color = BriselPickerColorFromOklch({0.724, 0.1234, 84.4}, {});
    struct Case {
        std::int32_t channel;
        const wchar_t* label;
        const wchar_t* value;
    };
    // Channel 12 has an empty label, and the grey row is checked only for its label.
    const Case cases[] = {
        {kBriselColorChannelOklchL, L"OKLCH · 明度", L"72%"},
        {kBriselColorChannelOklchC, L"OKLCH · 色度", L"0.123"},
        {kBriselColorChannelOklchH, L"OKLCH · 色相", L"84°"},
        {kBriselColorChannelGray, L"灰度", nullptr},
        {12, L"", nullptr},
    };
    for (const Case& test : cases) {
        EXPECT_STREQ(BriselColorSliderLabel(test.channel), test.label);
        if (test.value != nullptr) {
            EXPECT_EQ(BriselFormatColorSliderValue(
                          test.channel, BriselGetColorChannelValue(color, static_cast<BriselColorChannel>(test.channel))),
                      test.value);
        }
    }
    // Saturation 0.5 prints as 50%, the RGB value 254.6 rounds to 255, and the unknown channel 12
    // prints 3.4 as 3.
    EXPECT_EQ(BriselFormatColorSliderValue(kBriselColorChannelHsvS, 0.5), L"50%");
    EXPECT_EQ(BriselFormatColorSliderValue(kBriselColorChannelRgbG, 254.6), L"255");
    EXPECT_EQ(BriselFormatColorSliderValue(12, 3.4), L"3");
}

TEST(ColorSliderLayout, TheGreyThumbShowsTheGreyOfItsValue) {
    const BriselPickerColor color = BriselPickerColorFromRgb8({200, 40, 40}, {});
    // The grey thumb is neutral and equals the achromatic colour at the picker's OKLCH lightness,
    // while the lightness thumb shows the picker colour itself.
    const BriselRgb8 thumb = BriselColorSliderThumbColor(color, kBriselColorChannelGray);
    EXPECT_EQ(thumb.r, thumb.g);
    EXPECT_EQ(thumb.g, thumb.b);
    EXPECT_EQ(thumb.r, BriselOklchToRgb8(color.oklchL, 0.0, 0.0).r);
    EXPECT_EQ(BriselColorSliderThumbColor(color, kBriselColorChannelOklchL), BriselPickerColorToRgb8(color));
}

TEST(ColorSliderLayout, ChromaTrackIsGreyOutsideTheInGamutPieces) {
    const BriselColorSliderLayout layout = BriselComputeColorSliderLayout(1, 1.0);
    const BriselColorSliderRow& row = layout.rows[0];
    // A light blue: only the low chroma range is in gamut.
    const BriselPickerColor color = BriselPickerColorFromOklch({0.9, 0.05, 264.0}, {});
    const BriselSliderTrackStops track = BriselBuildColorSliderTrackStops(kBriselColorChannelOklchC, color, row, 1.0);
    const std::vector<BriselChromaInterval> intervals =
        BriselInGamutChromaIntervals(BriselComputeOklchHueSlice(264.0), 0.9);
    ASSERT_EQ(intervals.size(), 1u);
    ASSERT_EQ(track.pieces.size(), 1u);
    // Turns the interval's end chroma into a fraction of the track by dividing by the 0.4 maximum.
    const double end = intervals[0].end / 0.4;
    ASSERT_LT(end, 0.5);
    // The piece starts 3 pixels before the track's left edge, has a vertical radius of 3, and ends
    // on the track exactly where the interval ends.
    EXPECT_DOUBLE_EQ(track.pieces[0].rect.left, row.track.left - 3.0);  // starts at chroma 0
    EXPECT_DOUBLE_EQ(track.pieces[0].rect.right, row.track.left + end * (row.track.right - row.track.left));
    EXPECT_DOUBLE_EQ(track.pieces[0].radiusY, 3.0);
    // Colour stops from 0 to the end of the interval, then grey to the end of the track.
    EXPECT_EQ(track.stops.front().position, 0.0);
    EXPECT_NE(track.stops.front().color, kBriselSliderOutOfGamutGrey);
    EXPECT_EQ(track.stops.back().position, 1.0);
    EXPECT_EQ(track.stops.back().color, kBriselSliderOutOfGamutGrey);
    // Stop positions never go backwards along the track.
    for (size_t i = 1; i < track.stops.size(); ++i) EXPECT_GE(track.stops[i].position, track.stops[i - 1].position);
    // Searching from the back finds the last coloured stop, which must sit exactly at the
    // interval's end.
    const auto last_colour = std::find_if(track.stops.rbegin(), track.stops.rend(), [](const BriselSliderGradientStop& stop) {
        return !(stop.color == kBriselSliderOutOfGamutGrey);
    });
    EXPECT_DOUBLE_EQ(last_colour->position, end);
    // Caps the chroma track at 262 stops.
    EXPECT_LE(track.stops.size(), 4u + 256u + 2u);

    // Every other channel gets 256 stops along its whole range.
    const BriselSliderTrackStops hue = BriselBuildColorSliderTrackStops(kBriselColorChannelOklchH, color, row, 1.0);
    // Hue has no in-gamut pieces and exactly 256 stops.
    EXPECT_EQ(hue.stops.size(), 256u);
    EXPECT_TRUE(hue.pieces.empty());
}

}  // namespace
}  // namespace brisel
