/*
 * Tests the value rules of BriselBrushParameters: clamping and wrapping helpers, whole-or-nothing
 * Assign, mapping between slider positions and display values, pointer-driven changes, and the
 * free functions that place the HUD square and size circle inside screen bounds. A local helper
 * Available() provides a baseline with every parameter enabled, from which the slider and pointer
 * tests start. Several tests check against their own hand-computed numbers in table-driven loops.
 */
#include "native/input/brush_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Five flags, one per parameter kind, all enabled.
const BriselBrushAvailability kAllAvailable{true, true, true, true, true};

BriselBrushParameters Available() {
    BriselBrushParameters parameters;
    // Baseline of size 24 and zoom 100, with every parameter enabled.
    parameters.Assign(24, 1, 1, 1, 0, 100, kAllAvailable);
    return parameters;
}

TEST(BrushParametersTest, SharedValueRules) {
    struct Case {
        double (*rule)(double);
        double input;
        double expected;
    };
    // Unit values clamp to 0..1 with NaN giving 0, and zoom clamps to 1..6400 with NaN giving 100.
    // Angles wrap into the half-open range from -180 to 180, so 180 and 540 both become -180, -181
    // becomes 179, and infinity gives 0.
    const Case cases[] = {
        {BriselClampBrushUnit, -0.5, 0}, {BriselClampBrushUnit, 1.5, 1}, {BriselClampBrushUnit, kNaN, 0}, {BriselClampBrushUnit, 0.25, 0.25},
        {BriselClampZoomPercent, 0.5, 1}, {BriselClampZoomPercent, 9000, 6400}, {BriselClampZoomPercent, kNaN, 100},
        {BriselWrapAngleDegrees, 540, -180}, {BriselWrapAngleDegrees, 180, -180}, {BriselWrapAngleDegrees, -180, -180},
        {BriselWrapAngleDegrees, -181, 179}, {BriselWrapAngleDegrees, 360, 0}, {BriselWrapAngleDegrees, 179.5, 179.5},
        {BriselWrapAngleDegrees, kInfinity, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.rule(c.input), c.expected) << c.input;

    const BriselBrushParameters parameters;
    // Size rounds half away from zero, then clamps to 1..3000. NaN gives the minimum 1.
    for (auto [input, expected] : {std::pair{2.5, 3.0}, {-2.5, 1.0}, {0.4, 1.0}, {5000.0, 3000.0}, {kNaN, 1.0}}) {
        EXPECT_DOUBLE_EQ(parameters.ClampSize(input), expected) << input;
    }
}

TEST(BrushParametersTest, AssignClampsOrRefusesWhole) {
    BriselBrushParameters parameters;
    // Out-of-range arguments are clamped rather than refused: 0.4 rounds up to size 1, and 540
    // degrees wraps to -180.
    EXPECT_TRUE(parameters.Assign(0.4, 2, -1, 0.5, 540, 0, kAllAvailable));
    EXPECT_EQ(parameters.size, 1);
    EXPECT_EQ(parameters.opacity, 1);
    EXPECT_EQ(parameters.flow, 0);
    EXPECT_EQ(parameters.angle, -180);
    EXPECT_EQ(parameters.zoomPercent, 1);
    EXPECT_TRUE(parameters.Assign(5000, 1, 1, 1, 0, 100, kAllAvailable));
    EXPECT_EQ(parameters.size, 3000);

    const BriselBrushParameters before = parameters;
    // A NaN in any one of the six arguments makes Assign fail and leaves every field untouched.
    // This includes the availability flags, even though an empty availability set is passed.
    for (int field = 0; field < 6; ++field) {
        double values[6] = {10, 0.5, 0.5, 0.5, 10, 200};
        values[field] = kNaN;
        EXPECT_FALSE(parameters.Assign(values[0], values[1], values[2], values[3], values[4], values[5], {}));
        EXPECT_EQ(parameters.size, before.size);
        EXPECT_EQ(parameters.zoomPercent, 100);
        EXPECT_TRUE(parameters.sizeAvailable);
    }

    BriselSizeHudSettings settings;
    settings.maximumBrushSizePx = 500;
    // Lowering the maximum size pulls the current size of 3000 down to the new limit of 500.
    parameters.ApplySizeHudSettings(settings);
    EXPECT_EQ(parameters.size, 500);
}

TEST(BrushParametersTest, SliderPositions) {
    BriselBrushParameters parameters = Available();
    parameters.size = 1;
    EXPECT_DOUBLE_EQ(parameters.NormalizedValue(kBriselBrushSize), 0);
    parameters.size = 3000;
    EXPECT_DOUBLE_EQ(parameters.NormalizedValue(kBriselBrushSize), 1);
    parameters.angle = -180;
    // Angle positions are a fraction of a full turn, so -180 and 180 share the midpoint 0.5. An
    // unknown kind of 0 yields 0.
    EXPECT_DOUBLE_EQ(parameters.NormalizedValue(kBriselBrushAngle), 0.5);
    EXPECT_DOUBLE_EQ(parameters.NormalizedValue(0), 0);

    struct Case {
        int kind;
        double position;
        bool changed;
        double display;
    };
    const Case cases[] = {
        {kBriselBrushSize, 0.5, true, 751},     // 2999 x 0.25 + 1 = 750.75
        {kBriselBrushSize, 0.5, false, 751},
        {kBriselBrushSize, 2, true, 3000},
        {kBriselBrushAngle, 1.25, true, 90},
        {kBriselBrushAngle, -0.25, true, -90},
        {kBriselBrushOpacity, 0.125, true, 13},  // two decimals: 0.13
        {kBriselBrushFlow, -1, true, 0},
        {kBriselBrushHardness, 1, false, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parameters.SetNormalizedValue(c.kind, c.position), c.changed) << c.kind << " " << c.position;
        EXPECT_DOUBLE_EQ(parameters.DisplayValue(c.kind), c.display) << c.kind << " " << c.position;
    }
    EXPECT_DOUBLE_EQ(parameters.opacity, 0.13);

    // Unknown kinds, NaN positions and disabled parameters are all refused, and kind 6 is reported
    // unavailable.
    EXPECT_FALSE(parameters.SetNormalizedValue(0, 0.5));
    EXPECT_FALSE(parameters.SetNormalizedValue(kBriselBrushSize, kNaN));
    parameters.flowAvailable = false;
    EXPECT_FALSE(parameters.SetNormalizedValue(kBriselBrushFlow, 0.5));
    EXPECT_FALSE(parameters.IsAvailable(6));
}

TEST(BrushParametersTest, PointerTravel) {
    BriselBrushParameters parameters = Available();
    EXPECT_TRUE(parameters.ApplyPointerDelta(kBriselBrushOpacity, 0.5, 110, 100));
    EXPECT_DOUBLE_EQ(parameters.opacity, 0.55);
    EXPECT_TRUE(parameters.ApplyPointerDelta(kBriselBrushAngle, 0, 45, 0));
    EXPECT_DOUBLE_EQ(parameters.angle, 45);
    // Size is refused here because pointer changes to size go through ApplySizeDelta, which keeps
    // a fractional running value.
    EXPECT_FALSE(parameters.ApplyPointerDelta(kBriselBrushSize, 0.5, 110, 100));
    EXPECT_FALSE(parameters.ApplyPointerDelta(kBriselBrushOpacity, kNaN, 110, 100));

    struct Case {
        double zoom;
        double referenceWidth;
        double expectedRunning;
    };
    const Case cases[] = {
        {200, 2000, 108.75},  // d = 0.5
        {100, 2000, 117.5},
        {50, 2000, 117.5},     // d is at most 1
        {200, kNaN, 117.5},    // no reference: undamped
        {200, -5, 117.5},
    };
    for (const Case& c : cases) {
        parameters.Assign(100, 1, 1, 1, 0, c.zoom, kAllAvailable);
        double running = 100;
        EXPECT_TRUE(parameters.ApplySizeDelta(&running, 10, c.referenceWidth)) << c.zoom;
        EXPECT_DOUBLE_EQ(running, c.expectedRunning) << c.zoom << " " << c.referenceWidth;
        // The stored size is the rounded running value, for example 117.5 becomes 118.
        EXPECT_DOUBLE_EQ(parameters.size, std::round(c.expectedRunning));
    }
    double running = 2;
    // A large negative delta clamps the running value at the minimum size of 1 instead of going
    // negative.
    EXPECT_TRUE(parameters.ApplySizeDelta(&running, -1000, 100));
    EXPECT_DOUBLE_EQ(running, 1);
    parameters.sizeAvailable = false;
    EXPECT_FALSE(parameters.ApplySizeDelta(&running, 10, 100));
}

TEST(BrushParametersTest, DisplayPlacement) {
    const RECT bounds{0, 0, 1000, 800};
    // The 96-pixel square is pushed left so its right edge meets the bounds at 1000, and it stays
    // vertically centred: 400 - 48 = 352.
    const auto [square, valid] = BriselPlaceSquareInBounds(POINT{990, 400}, bounds, 1.5);
    ASSERT_TRUE(valid);
    EXPECT_EQ(square.right, 1000);
    EXPECT_EQ(square.right - square.left, 96);
    EXPECT_EQ(square.top, 352);
    // A zero or NaN scale fails, and so do bounds too small to hold the square.
    EXPECT_FALSE(BriselPlaceSquareInBounds(POINT{10, 10}, bounds, 0).second);
    EXPECT_FALSE(BriselPlaceSquareInBounds(POINT{10, 10}, RECT{0, 0, 50, 50}, 1).second);
    EXPECT_FALSE(BriselPlaceSquareInBounds(POINT{10, 10}, bounds, kNaN).second);

    struct Case {
        POINT center;
        double diameter;
        int margin;
        std::int32_t status;
    };
    const Case cases[] = {
        {{500, 400}, 100, 4, 1}, {{20, 400}, 100, 4, 2}, {{500, 400}, 0, 4, 0},
        {{500, 400}, kNaN, 4, 0}, {{500, 400}, 100, -1, 0}, {{500, 400}, 1e12, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BriselPlaceCircleInBounds(c.center, c.diameter, bounds, c.margin).status, c.status) << c.diameter;
    }
    const BriselCirclePlacement placed = BriselPlaceCircleInBounds(POINT{500, 400}, 101, bounds, 4);
    // The half-extent is the radius 50.5 plus the margin 4, which is 54.5, and the rectangle is
    // rounded outward.
    EXPECT_EQ(placed.rectangle.left, 445);   // floor(500 - 54.5)
    EXPECT_EQ(placed.rectangle.right, 555);  // ceil(500 + 54.5)
    // The centre is given relative to the rectangle, 500 - 445 = 55.
    EXPECT_DOUBLE_EQ(placed.centerX, 55);
    EXPECT_DOUBLE_EQ(placed.radius, 50.5);
    EXPECT_EQ(BriselPlaceCircleInBounds(POINT{500, 400}, 100, RECT{0, 0, 0, 0}, 4).status, 0);
}

}  // namespace
}  // namespace brisel
