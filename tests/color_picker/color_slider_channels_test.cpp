/*
 * Checks the channel table and how a picker colour converts to and from one slider channel. Each
 * test builds a BriselPickerColor from RGB8 or OKLCH. It then reads or sets a single channel and
 * compares the result with a value worked out by hand or taken from the gamut helpers.
 * BriselSetColorChannelValue takes a slider position from 0 to 1, while BriselGetColorChannelValue
 * returns the channel in its own units, so the maxima table links the two. Channel numbers past
 * the table (12, -1, 42, 10) pin down the fallback of each function.
 */
#include "native/color_picker/color_slider_channels.h"

#include <gtest/gtest.h>

#include "native/color_picker/oklch_gamut_boundary.h"

namespace brisel {
namespace {

TEST(ColorSliderChannels, MaximaAndKeys) {
    struct Case {
        int channel;
        double maximum;
        const char* key;
    };
    // Channels 12 and -1 lie past the table and expect a 255 maximum with an empty key. The loop
    // also checks that every non-empty key finds its own channel again.
    const Case cases[] = {{0, 1.0, "oklchL"}, {1, 0.4, "oklchC"}, {2, 360.0, "oklchH"}, {3, 360.0, "hsvH"},
                          {4, 1.0, "hsvS"},   {5, 1.0, "hsvV"},   {6, 255.0, "rgbR"},   {7, 255.0, "rgbG"},
                          {8, 255.0, "rgbB"}, {9, 255.0, "gray"}, {12, 255.0, ""},      {-1, 255.0, ""}};
    for (const Case& c : cases) {
        const auto channel = static_cast<BriselColorChannel>(c.channel);
        EXPECT_EQ(BriselColorChannelMaximum(channel), c.maximum) << c.channel;
        EXPECT_STREQ(BriselColorChannelKey(channel), c.key) << c.channel;
        // A key names its channel and nothing else.
        if (*c.key != '\0') EXPECT_EQ(BriselFindColorChannel(c.key), channel) << c.key;
    }
    // Lookup is exact: an empty string, a change of case, a trailing space, a bare prefix, a
    // doubled letter and the spelling "grey" all give nullopt.
    for (const char* text : {"", "OKLCHL", "oklchL ", "grey", "rgb", "oklchLL"}) {
        EXPECT_EQ(BriselFindColorChannel(text), std::nullopt) << text;
    }
}

TEST(ColorSliderChannels, ValuesReadBackInTheChannelsOwnRange) {
    // For RGB (200, 100, 50), max 200 and min 50 give HSV saturation (200 - 50) / 200 = 0.75 and
    // value 200/255, and the RGB channels read back as whole bytes.
    const BriselPickerColor colour = BriselPickerColorFromRgb8({200, 100, 50}, {});
    struct Case {
        BriselColorChannel channel;
        double value;
        double tolerance;
    };
    // The grey channel reads as the red byte of the achromatic OKLCH colour at the same lightness,
    // and the unknown channel 42 falls back to that same grey value.
    const Case cases[] = {
        {kBriselColorChannelOklchL, colour.oklchL, 0.0},
        {kBriselColorChannelHsvH, colour.hsvH, 0.0},
        {kBriselColorChannelHsvS, 0.75, 1e-6},
        {kBriselColorChannelHsvV, 200.0 / 255.0, 1e-6},
        {kBriselColorChannelRgbR, 200.0, 0.0},
        {kBriselColorChannelRgbG, 100.0, 0.0},
        {kBriselColorChannelRgbB, 50.0, 0.0},
        {kBriselColorChannelGray, static_cast<double>(BriselOklchToRgb8(colour.oklchL, 0, 0).r), 0.0},
        {static_cast<BriselColorChannel>(42), static_cast<double>(BriselOklchToRgb8(colour.oklchL, 0, 0).r), 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(BriselGetColorChannelValue(colour, c.channel), c.value, c.tolerance) << c.channel;
    }
}

// Chroma at position 1 must land on the largest in-gamut chroma for this hue and lightness, not on
// the 0.4 maximum, at dark, middle and light lightness.
TEST(ColorSliderChannels, OklchPositionsStayInsideTheGamut) {
    const BriselPickerColor start = BriselPickerColorFromOklch({0.6, 0.1, 30.0}, {});
    for (double l : {0.02, 0.5, 0.98}) {
        BriselPickerColor at_l = start;
        at_l.oklchL = l;
        const BriselPickerColor full = BriselSetColorChannelValue(at_l, kBriselColorChannelOklchC, 1.0);
        // 0.4 is the chroma maximum from the table, used here as the upper bound for the clamp at
        // this hue slice.
        const double max_c = BriselClampChromaToGamut(BriselComputeOklchHueSlice(30.0), l, 0.4);
        EXPECT_GT(full.oklchC, 0.0) << l;
        EXPECT_EQ(full.oklchC, max_c) << l;
        EXPECT_LT(full.oklchC, 0.4) << l;
        EXPECT_EQ(full.oklchL, l);
    }
    // Lightness to 1 cannot keep any chroma; HSV saturation goes to 0 with it.
    const BriselPickerColor white = BriselSetColorChannelValue(start, kBriselColorChannelOklchL, 1.0);
    EXPECT_EQ(white.oklchC, 0.0);
    EXPECT_EQ(white.oklchH, 30.0);
    EXPECT_EQ(white.hsvS, 0.0);
    // Hue positions scale by 360, so 0.75 becomes 270 degrees, and the chroma may shrink but is
    // expected not to exceed the starting 0.1.
    const BriselPickerColor hue = BriselSetColorChannelValue(start, kBriselColorChannelOklchH, 0.75);
    EXPECT_EQ(hue.oklchH, 270.0);
    EXPECT_LE(hue.oklchC, 0.1);
    // Position 1 would be 360 degrees, which reads back as 0.
    EXPECT_EQ(BriselSetColorChannelValue(start, kBriselColorChannelOklchH, 1.0).oklchH, 0.0);
}

TEST(ColorSliderChannels, HsvRgbAndGreyPositions) {
    const BriselPickerColor start = BriselPickerColorFromRgb8({200, 100, 50}, {});
    struct Case {
        BriselColorChannel channel;
        double position;
        BriselRgb8 rgb;
    };
    // Positions scale by the channel maximum. At hue 1/3, which is 120 degrees, the kept S 0.75
    // and V 200/255 give max 200 and min 50, so the result is (50, 200, 50). Grey at 0.5 gives
    // 127.5, which rounds to 128.
    const Case cases[] = {
        {kBriselColorChannelRgbR, 0.0, {0, 100, 50}},
        {kBriselColorChannelRgbG, 1.0, {200, 255, 50}},
        {kBriselColorChannelRgbB, 0.5, {200, 100, 128}},  // 127.5 rounds away from zero
        {kBriselColorChannelHsvV, 0.0, {0, 0, 0}},
        {kBriselColorChannelHsvS, 0.0, {200, 200, 200}},
        {kBriselColorChannelHsvH, 1.0 / 3.0, {50, 200, 50}},
        {kBriselColorChannelGray, 0.5, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        const BriselPickerColor result = BriselSetColorChannelValue(start, c.channel, c.position);
        EXPECT_EQ(BriselPickerColorToRgb8(result), c.rgb) << c.channel;
    }
    // Black from the value slider keeps hue and saturation for the way back up.
    const BriselPickerColor black = BriselSetColorChannelValue(start, kBriselColorChannelHsvV, 0.0);
    EXPECT_EQ(black.hsvH, start.hsvH);
    EXPECT_NEAR(black.hsvS, start.hsvS, 1e-6);
    // Raising V back to 200/255 from black restores the original bytes, which only works because
    // hue and saturation were kept.
    EXPECT_EQ(BriselPickerColorToRgb8(BriselSetColorChannelValue(black, kBriselColorChannelHsvV, 200.0 / 255.0)),
              (BriselRgb8{200, 100, 50}));
    // The grey slider keeps the hues and drops saturation.
    const BriselPickerColor grey = BriselSetColorChannelValue(start, kBriselColorChannelGray, 0.25);
    EXPECT_EQ(grey.oklchH, start.oklchH);
    EXPECT_EQ(grey.hsvH, start.hsvH);
    EXPECT_EQ(grey.hsvS, 0.0);
    // Channel 10 lies past the table, and setting it returns the colour unchanged.
    EXPECT_EQ(BriselSetColorChannelValue(start, static_cast<BriselColorChannel>(10), 0.5), start);
}

}  // namespace
}  // namespace brisel
