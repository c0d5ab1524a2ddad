/*
 * Checks the colour math against exact expectations: hue wrapping, unit clamping and rounding,
 * grey handling in sRGB to OKLCH, how picker colours built from 8-bit RGB, OKLCH or HSV keep an
 * earlier colour's hue and saturation where the new colour has none, and round trips between HSV,
 * sRGB and OKLCH. Most tests drive a table or grid of inputs and stream the input on failure, so a
 * failing case can be found in the log.
 */
#include "native/color_picker/color_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brisel {
namespace {

TEST(ColorMath, WrapsHuesIntoHalfOpenCircle) {
    struct Case {
        double in;
        double out;
    };
    // For -1e-20 the expected 0 matters because -1e-20 + 360 is exactly 360.0 in a double, which
    // must still fold to 0.
    const Case cases[] = {{-30.0, 330.0}, {720.0, 0.0}, {-0.0, 0.0}, {359.5, 359.5}, {360.0, 0.0},
                          {-360.0, 0.0},  {-1e-20, 0.0}, {1e-300, 1e-300}};
    for (const Case& c : cases) {
        const double wrapped = BriselWrapHueDegrees(c.in);
        EXPECT_EQ(wrapped, c.out) << c.in;
        // EXPECT_EQ treats -0.0 as equal to 0.0, so only signbit catches a negative zero from
        // inputs such as -0.0 or -360.
        EXPECT_FALSE(std::signbit(wrapped)) << c.in;
    }
}

TEST(ColorMath, ClampsAndRoundsLikeThePixelPipeline) {
    EXPECT_EQ(BriselClampUnit(-0.5), 0.0);
    EXPECT_EQ(BriselClampUnit(1.5), 1.0);
    EXPECT_EQ(BriselClampUnit(0.25), 0.25);
    // NaN clamps to the low end and infinity to the high end.
    EXPECT_EQ(BriselClampUnit(std::nan("")), 0.0);
    EXPECT_EQ(BriselClampUnit(HUGE_VAL), 1.0);
    // 0.5 to 1 and -0.5 to -1 rule out round-half-to-even, which gives 0 for both.
    EXPECT_EQ(BriselRoundHalfAwayFromZero(0.5), 1.0);
    EXPECT_EQ(BriselRoundHalfAwayFromZero(-0.5), -1.0);
    EXPECT_EQ(BriselRoundHalfAwayFromZero(127.5), 128.0);
}

TEST(ColorMath, ExactGreysUseTheCubeRootOfTheLevel) {
    const BriselOklch grey = BriselSrgbToOklch({0.5, 0.5, 0.5});
    EXPECT_EQ(grey.c, 0.0);
    EXPECT_EQ(grey.h, 0.0);
    // For an exact grey, L is the cube root of the linear level; for 0.5 that is ((0.555 /
    // 1.055)^2.4)^(1/3), about 0.214^(1/3) = 0.598.
    EXPECT_EQ(grey.l, std::cbrt(std::pow((0.5 + 0.055) / 1.055, 2.4)));
    // A near grey goes through the matrices and keeps a small chroma.
    EXPECT_GT(BriselSrgbToOklch({0.5, 0.5, 0.5001}).c, 0.0);
}

TEST(ColorMath, PickerColourFromRgb8KeepsHueThroughGreysAndBlack) {
    // The earlier colour supplies oklchH 140, hsvH 200 and hsvS 0.7, which greys and black must
    // keep.
    const BriselPickerColor previous{0.6, 0.1, 140.0, 200.0, 0.7};
    struct Case {
        BriselRgb8 rgb;
        double oklchH;
        double hsvH;
        double hsvS;
    };
    const Case cases[] = {
        {{128, 128, 128}, 140.0, 200.0, 0.0},  // grey: hues survive, saturation is 0
        {{0, 0, 0}, 140.0, 200.0, 0.7},        // black: saturation survives too
        {{230, 230, 230}, 140.0, 200.0, 0.0},  // light grey
        {{255, 0, 0}, -1.0, 0.0, 1.0},         // a real hue replaces both
    };
    for (const Case& c : cases) {
        const BriselPickerColor color = BriselPickerColorFromRgb8(c.rgb, previous);
        // A negative oklchH marks the chromatic case, whose hue must come from the RGB itself
        // instead.
        if (c.oklchH >= 0.0) {
            EXPECT_EQ(color.oklchH, c.oklchH) << c.rgb.r;
            EXPECT_EQ(color.oklchC, 0.0) << c.rgb.r;
        } else {
            EXPECT_NEAR(color.oklchH, 29.2339, 1e-3);
        }
        EXPECT_EQ(color.hsvH, c.hsvH) << c.rgb.r;
        EXPECT_EQ(color.hsvS, c.hsvS) << c.rgb.r;
        // Whatever hues are kept, converting back must reproduce the same 8 bits.
        EXPECT_EQ(BriselPickerColorToRgb8(color), c.rgb);
    }
}

TEST(ColorMath, PickerColourFromOklchAndHsvKeepTheirOwnCoordinates) {
    const BriselPickerColor previous{0.6, 0.1, 140.0, 200.0, 0.7};
    // Grey from OKLCH: hue unchanged, saturation 0 unless black.
    BriselPickerColor grey = BriselPickerColorFromOklch({0.5, 0.0, 400.0}, previous);
    // The input hue 400 is wrapped to 40 and kept, though chroma is 0.
    EXPECT_EQ(grey.oklchH, 40.0);
    EXPECT_EQ(grey.hsvH, 200.0);
    EXPECT_EQ(grey.hsvS, 0.0);
    BriselPickerColor black = BriselPickerColorFromOklch({0.0, 0.0, 10.0}, previous);
    // At lightness 0 every saturation gives black, so the earlier 0.7 survives.
    EXPECT_EQ(black.hsvS, 0.7);
    // HSV in, HSV kept even where RGB cannot tell: value 0 keeps hue and saturation as given.
    const BriselPickerColor dark = BriselPickerColorFromHsv({300.0, 0.4, 0.0}, previous);
    EXPECT_EQ(dark.oklchL, 0.0);
    EXPECT_EQ(dark.oklchH, 140.0);
    EXPECT_EQ(dark.hsvH, 300.0);
    EXPECT_EQ(dark.hsvS, 0.4);
    // At value 0 the stored hue and saturation are reported back unchanged.
    const BriselHsv back = BriselPickerColorToHsv(dark);
    EXPECT_EQ(back.h, 300.0);
    EXPECT_EQ(back.s, 0.4);
    EXPECT_EQ(back.v, 0.0);
    // A chromatic colour reports the stored hue, and saturation and value from RGB.
    const BriselPickerColor orange = BriselPickerColorFromHsv({30.0, 0.8, 0.9}, previous);
    const BriselHsv hsv = BriselPickerColorToHsv(orange);
    EXPECT_EQ(hsv.h, 30.0);
    EXPECT_NEAR(hsv.s, 0.8, 1e-6);
    EXPECT_NEAR(hsv.v, 0.9, 1e-6);
    // A grey reports the encoded level of its lightness.
    const BriselHsv grey_hsv = BriselPickerColorToHsv(grey);
    // Lightness 0.5 gives linear level 0.5^3 = 0.125, and value is that level sRGB-encoded.
    EXPECT_NEAR(grey_hsv.v, BriselEncodeSrgbComponent(0.125), 1e-15);
    EXPECT_EQ(grey_hsv.h, 200.0);
}

TEST(ColorMath, HsvAndSrgbRoundTripInEverySector) {
    // Hues step by 12.5 degrees, so all six 60-degree sectors are visited.
    for (double h = 0.0; h < 360.0; h += 12.5) {
        for (double s : {0.2, 0.5, 1.0}) {
            for (double v : {0.3, 1.0}) {
                const BriselSrgb rgb = BriselHsvToSrgb({h, s, v});
                const BriselHsv back = BriselSrgbToHsv(rgb, 0.0);
                EXPECT_NEAR(back.h, h, 1e-9) << h;
                EXPECT_NEAR(back.s, s, 1e-12);
                EXPECT_NEAR(back.v, v, 1e-12);
            }
        }
    }
    // The second argument is the hue a grey takes; -30 comes back wrapped to 330.
    EXPECT_EQ(BriselSrgbToHsv({0.3, 0.3, 0.3}, -30.0).h, 330.0);
    EXPECT_EQ(BriselHsvToRgb8({0.0, 1.0, 1.0}), (BriselRgb8{255, 0, 0}));
    // -60 wraps to 300, which is magenta.
    EXPECT_EQ(BriselHsvToRgb8({-60.0, 1.0, 1.0}), (BriselRgb8{255, 0, 255}));
    const BriselSrgb nan = BriselHsvToSrgb({std::nan(""), 1.0, 1.0});
    // A NaN hue must still give a defined green channel of 0.
    EXPECT_EQ(nan.g, 0.0);
}

TEST(ColorMath, Rgb8ClampsEachChannelWithoutGamutMapping) {
    EXPECT_EQ(BriselOklchToRgb8(1.0, 0.0, 123.0), (BriselRgb8{255, 255, 255}));
    EXPECT_EQ(BriselOklchToRgb8(0.0, 0.0, 0.0), (BriselRgb8{0, 0, 0}));
    // Far outside the gamut: red saturates, the others clip at 0 independently.
    const BriselRgb8 vivid = BriselOklchToRgb8(0.7, 0.4, 30.0);
    EXPECT_EQ(vivid.r, 255);
    EXPECT_EQ(vivid.g, 0);
    EXPECT_FALSE(BriselIsOklchInSrgbGamut(0.7, 0.4, 30.0));
    EXPECT_TRUE(BriselIsOklchInSrgbGamut(0.7, 0.05, 30.0));
    // The exact unclamped doubles go past 1.
    EXPECT_GT(BriselOklchToSrgb({0.7, 0.4, 30.0}).r, 1.0);
}

// The published ten-decimal matrices are inverses only to about 1e-7 (x 12.92 near black).
TEST(ColorMath, SrgbOklchRoundTripOnAGrid) {
    for (int r = 0; r <= 255; r += 51) {
        for (int g = 0; g <= 255; g += 17) {
            for (int b = 0; b <= 255; b += 17) {
                const BriselSrgb in{r / 255.0, g / 255.0, b / 255.0};
                const BriselSrgb out = BriselOklchToSrgb(BriselSrgbToOklch(in));
                ASSERT_NEAR(out.r, in.r, 2e-6) << r << ' ' << g << ' ' << b;
                ASSERT_NEAR(out.g, in.g, 2e-6);
                ASSERT_NEAR(out.b, in.b, 2e-6);
                ASSERT_EQ(BriselSrgbToRgb8(out), (BriselRgb8{r, g, b}));
            }
        }
    }
}

}  // namespace
}  // namespace brisel
