/*
 * Checks the pure geometry behind the colour picker and the interaction state built on it. It
 * covers where pickers sit in a client area and which one a point hits, and how a window is fitted
 * into the work area. It also covers how pointer positions turn into hues, HSV shape values, OKLCH
 * disc and slice colours and lightness-arc parameters, and back again. Most checks are round
 * trips: one function turns a value into a point, its inverse reads it back, and so both
 * directions are tested together. The PickerInteraction fixture sets a 648×648 client and a colour
 * before each test, and the region test builds real GDI regions.
 */
#include "native/color_picker/color_picker_geometry.h"
#include "native/color_picker/picker_interaction_state.h"
#include "native/color_picker/picker_window_region.h"

#include <gtest/gtest.h>

#include <cmath>

#include "native/app/scoped_win.h"

namespace brisel {
namespace {

constexpr double kR = 232.0;  // one 600-DIP picker at scale 1
// One design unit in pixels. Sizes are expressed against a 116-unit radius, so kU = 232 / 116 = 2.
// For example, 127 * kU = 254 lies on the hue ring and 140 * kU = 280 lies beyond it.
constexpr double kU = kR / 116.0;

TEST(PickerLayout, PlacesPickersAndTheirHitDiscs) {
    // A 648×648 client with one horizontal 600-DIP picker gives scale 1 and a centred picker. The
    // hit radius, 290.67, is larger than the drawn radius of 232, so presses just outside the ring
    // still count.
    const BriselPickerLayout one = BriselComputePickerLayout(648, 648, 1, {false, 600.0});
    EXPECT_DOUBLE_EQ(one.scale, 1.0);
    EXPECT_DOUBLE_EQ(one.pickers[0].x, 324.0);
    EXPECT_DOUBLE_EQ(one.pickers[0].y, 324.0);
    EXPECT_DOUBLE_EQ(one.pickers[0].radius, 232.0);
    EXPECT_NEAR(one.hitRadius, 290.67, 0.005);
    // These two probes bracket the hit radius: 290 pixels out is inside 290.67, and 291 is
    // outside, where PickerAt answers -1 for no picker.
    EXPECT_EQ(one.PickerAt(324 + 290.0, 324), 0);
    EXPECT_EQ(one.PickerAt(324 + 291.0, 324), -1);

    // Three stacked pickers keep the 648 width and grow to 1896 = 648 + 2 × 624, because each
    // further picker adds a 624-pixel pitch.
    const BriselSizeD vertical = BriselPickerWindowSize(3, {true, 600.0}, 1.0);
    EXPECT_DOUBLE_EQ(vertical.width, 648.0);
    EXPECT_DOUBLE_EQ(vertical.height, 1896.0);
    // Feeding the computed window size back into the layout must give scale 1 again, so the sizing
    // and the layout agree with each other.
    const BriselPickerLayout three = BriselComputePickerLayout(vertical.width, vertical.height, 3, {true, 600.0});
    EXPECT_DOUBLE_EQ(three.scale, 1.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(three.pickers[i].x, 324.0);
        EXPECT_DOUBLE_EQ(three.pickers[i].y, 324.0 + 624.0 * i);
        EXPECT_EQ(three.PickerAt(324.0, 324.0 + 624.0 * i), i);
    }
    // A wider client than needed at half scale: the row is centred.
    const BriselPickerLayout two = BriselComputePickerLayout(1000, 324, 2, {false, 600.0});
    // The 324-pixel height limits the scale to 0.5. The two-picker row is 1272 pixels at scale 1
    // and 636 at half scale, which leaves (1000 − 636) / 2 = 182 on each side. The first centre is
    // therefore the 12 margin + 182 + 150 half picker = 344, and the pitch halves from 624 to 312.
    EXPECT_DOUBLE_EQ(two.scale, 0.5);
    EXPECT_DOUBLE_EQ(two.pickers[0].x, 12.0 + (1000.0 - 636.0) / 2.0 + 150.0);
    EXPECT_DOUBLE_EQ(two.pickers[1].x - two.pickers[0].x, 312.0);

    // For radius 232 the square reaches 300 pixels either side of the centre, so it is 600 wide,
    // the full 600-DIP picker.
    const BriselRectD square = BriselPickerSquareBounds(324, 324, 232);
    EXPECT_DOUBLE_EQ(square.left, 24.0);
    EXPECT_DOUBLE_EQ(square.right, 624.0);
}

TEST(PickerLayout, FitsIntoTheWorkArea) {
    struct Case {
        BriselSizeD size;
        BriselPointD centre;
        BriselRectD expected;
    };
    const BriselRectD work{0, 0, 1000, 800};
    // Each size is centred on the given point and then moved inside the work area. For example,
    // 200 wide at x = 990 would span 890–1090, so it shifts to 800–1000, and y = 10 shifts from
    // −40 to 0. A size larger than the area is first scaled by min(1000/2000, 800/800) = 0.5 to
    // 1000×400.
    const Case cases[] = {
        {{200, 100}, {500, 400}, {400, 350, 600, 450}},
        {{200, 100}, {990, 10}, {800, 0, 1000, 100}},      // pushed in from the right and the top
        {{200, 100}, {-50, 790}, {0, 700, 200, 800}},      // from the left and the bottom
        {{2000, 800}, {500, 400}, {0, 200, 1000, 600}},    // shrunk by half to fit
    };
    for (const Case& c : cases) {
        const BriselRectD r = BriselFitRectInWorkArea(c.size, c.centre, work);
        // The case's centre x is streamed out so that a failure shows which case broke.
        EXPECT_DOUBLE_EQ(r.left, c.expected.left) << c.centre.x;
        EXPECT_DOUBLE_EQ(r.top, c.expected.top) << c.centre.x;
        EXPECT_DOUBLE_EQ(r.right, c.expected.right) << c.centre.x;
        EXPECT_DOUBLE_EQ(r.bottom, c.expected.bottom) << c.centre.x;
    }
}

TEST(PickerRings, RegionsMarkersAndHues) {
    const BriselHsvRingGeometry ring(0, 0, kR);
    // Marker sizes scale with kU: 16.5 units is 33 pixels at scale 1.
    EXPECT_DOUBLE_EQ(ring.MarkerDiameter(), 16.5 * kU);
    EXPECT_NEAR(ring.MarkerRadius(), 127.583333 * kU, 1e-4);
    struct RegionCase {
        double x;
        double y;
        int region;
    };
    // Region codes as RegionAt reports them. 1 is the hue ring, 127 units up. 2 is the inner
    // region, which includes the centre and a point one pixel inside kR/√2 ≈ 164.05 on the x axis.
    // 0 is one pixel past that boundary, and also 140 units up, beyond the ring.
    const RegionCase regions[] = {{0, -127 * kU, 1}, {0, 0, 2}, {kR / std::sqrt(2.0) - 1, 0, 2},
                                  {kR / std::sqrt(2.0) + 1, 0, 0}, {0, -140 * kU, 0}};
    for (const RegionCase& c : regions) {
        EXPECT_EQ(ring.RegionAt(c.x, c.y), c.region) << c.x << ' ' << c.y;
    }
    // Straight up: HSV hue 60, OKLCH hue 84.83; the centre keeps the hue it had.
    EXPECT_NEAR(BriselHsvRingHueAt(ring, 0, -100, 0.0), 60.0, 1e-12);
    EXPECT_NEAR(BriselOklchRingHueAt(ring, 0, -100, 0.0), kBriselOklchTopHue, 1e-12);
    // At the exact centre there is no angle, so the hue passed in is returned unchanged.
    EXPECT_EQ(BriselHsvRingHueAt(ring, 0, 0, 123.0), 123.0);
    EXPECT_EQ(BriselOklchRingHueAt(ring, 0, 0, 321.0), 321.0);
    // Every 22.5°, the point built for a hue lands on the ring and reads back the same hue. The
    // OKLCH read-back is compared through std::remainder so that 0 and 360 count as equal.
    for (double hue = 0.0; hue < 360.0; hue += 22.5) {
        const BriselPointD p = BriselHsvRingPoint(ring, hue);
        EXPECT_NEAR(BriselHsvRingHueAt(ring, p.x, p.y, -1.0), hue, 1e-9);
        EXPECT_EQ(ring.RegionAt(p.x, p.y), 1);
        const BriselPointD q = BriselOklchRingPoint(ring, hue);
        const double back = BriselOklchRingHueAt(ring, q.x, q.y, -1.0);
        EXPECT_NEAR(std::remainder(back - hue, 360.0), 0.0, 1e-9) << hue;
    }
}

TEST(PickerShapes, HsvPointsRoundTripAndOutsidePointsLandOnTheOutline) {
    // The ring and the triangle share an off-origin centre, so every mapping must account for (10,
    // 20).
    const BriselHsvRingGeometry ring(10, 20, kR);
    const BriselHsvTriangle triangle(10, 20, kR);
    for (double s : {0.1, 0.5, 0.9}) {
        for (double v : {0.2, 0.6, 1.0}) {
            // s and v start at 0, so a pass shows that BriselHsvFromPointer wrote them. Region 2
            // is the inner region that RegionAt reports.
            BriselHsv hsv{77.0, 0.0, 0.0};
            const BriselPointD sq = BriselHsvSquarePoint(ring, {77.0, s, v});
            BriselHsvFromPointer(ring, 2, sq.x, sq.y, &hsv);
            EXPECT_NEAR(hsv.s, s, 1e-12);
            EXPECT_NEAR(hsv.v, v, 1e-12);
            const BriselPointD tp = BriselHsvTrianglePoint(triangle, {77.0, s, v});
            // Reset between conversions so that a value left from the previous shape cannot pass
            // the check.
            hsv = {};
            BriselHsvFromTrianglePoint(triangle, tp.x, tp.y, &hsv);
            EXPECT_NEAR(hsv.s, s, 1e-9);
            EXPECT_NEAR(hsv.v, v, 1e-9);
            const BriselPointD dp = BriselHsvDiamondPoint(10, 20, kR, {77.0, s, v});
            hsv = {};
            BriselHsvFromDiamondPoint(10, 20, kR, dp.x, dp.y, &hsv);
            EXPECT_NEAR(hsv.s, s, 1e-9);
            EXPECT_NEAR(hsv.v, v, 1e-9);
            // The points were built with hue 77, yet h stays at the reset 0: the diamond
            // conversion writes only s and v.
            EXPECT_EQ(hsv.h, 0.0);  // hue is not the shape's business
        }
    }
    struct OutsideCase {
        const char* name;
        double x;
        double y;
        double s;
        double v;
    };
    // Relative to the centre (10, 20).
    const OutsideCase triangle_cases[] = {
        {"beyond the hue vertex", kR * 2, 0, 1.0, 1.0},
        {"left of white-black", -kR, 0, 0.0, 0.5},
        {"above white", -kR / 2, -kR * 2, 0.0, 1.0},
    };
    // A point outside the triangle clamps to its outline. The clamped s and v, turned back into a
    // point, must equal the nearest edge point, so the clamping and the nearest-edge search agree.
    for (const OutsideCase& c : triangle_cases) {
        // Starting at 0.3 and 0.3 means the expected values can only come from the conversion.
        BriselHsv hsv{0, 0.3, 0.3};
        BriselHsvFromTrianglePoint(triangle, 10 + c.x, 20 + c.y, &hsv);
        EXPECT_NEAR(hsv.s, c.s, 1e-9) << c.name;
        EXPECT_NEAR(hsv.v, c.v, 1e-9) << c.name;
        const BriselPointD edge = BriselNearestTriangleEdgePoint(triangle, 10 + c.x, 20 + c.y);
        const BriselPointD back = BriselHsvTrianglePoint(triangle, hsv);
        EXPECT_NEAR(edge.x, back.x, 1e-9) << c.name;
        EXPECT_NEAR(edge.y, back.y, 1e-9) << c.name;
    }
    const OutsideCase diamond_cases[] = {
        {"far right", kR * 3, 0, 1.0, 1.0},
        {"far above", 0, -kR * 3, 0.0, 1.0},
        {"upper right, off the edge", kR, -kR, 0.5, 1.0},
        {"lower left, off the edge", -kR, kR, 0.0, 0.25},
    };
    for (const OutsideCase& c : diamond_cases) {
        BriselHsv hsv{0, 0.3, 0.3};
        BriselHsvFromDiamondPoint(10, 20, kR, 10 + c.x, 20 + c.y, &hsv);
        EXPECT_NEAR(hsv.s, c.s, 1e-9) << c.name;
        EXPECT_NEAR(hsv.v, c.v, 1e-9) << c.name;
        // A unit diamond at the origin has the outline |x| + |y| = 1, so this checks that the
        // clamped s and v lie on the edge whatever radius they were picked at.
        const BriselPointD p = BriselHsvDiamondPoint(0, 0, 1, hsv);
        EXPECT_NEAR(std::fabs(p.x) + std::fabs(p.y), 1.0, 1e-9) << c.name;  // on the outline
    }
}

TEST(PickerDisc, ScreenAnglesHuesAndMarker) {
    // The gamut cache supplies the largest in-gamut chroma for each hue. A pick at the rim takes
    // exactly that chroma, as checked below.
    BriselOklchGamutCache cache({0.4, 1440, 12, 0.00035, 3, 6});
    BriselOklchWheelState state;
    // A press at the top of the rim at lightness 0.7 gives the top hue, 84.83, with radius
    // fraction 1.
    ASSERT_TRUE(BriselOklchWheelPick(0, 0, kR, 0, -kR, 0.7, false, &cache, &state));
    EXPECT_NEAR(state.hue, 84.8256487569015, 1e-9);
    EXPECT_DOUBLE_EQ(state.radiusFraction, 1.0);
    EXPECT_NEAR(state.c, cache.MaxChromaAtHue(state.hue), 1e-15);
    // Half the radius to the right of the centre gives the hue 90° further on, 174.83. Screen y
    // points down, so hue grows clockwise and the distance from the centre sets the radius
    // fraction.
    ASSERT_TRUE(BriselOklchWheelPick(0, 0, kR, kR / 2, 0, 0.7, false, &cache, &state));
    EXPECT_NEAR(state.hue, 174.8256487569015, 1e-9);
    EXPECT_DOUBLE_EQ(state.radiusFraction, 0.5);
    // The stored r, g and b must match an independent conversion of the picked l, c and hue.
    EXPECT_EQ(BriselOklchToRgb8(state.l, state.c, state.hue), (BriselRgb8{state.r, state.g, state.b}));

    // Outside the disc: a press misses, a drag continues along the rim.
    EXPECT_FALSE(BriselOklchWheelPick(0, 0, kR, -kR - 1, 0, 0.7, false, &cache, &state));
    // A drag (true) far to the left is clamped to the rim: the fraction becomes 1 and the
    // pointer's screen angle reads 180, straight left.
    ASSERT_TRUE(BriselOklchWheelPick(0, 0, kR, -kR * 3, 0, 0.7, true, &cache, &state));
    EXPECT_DOUBLE_EQ(state.radiusFraction, 1.0);
    EXPECT_DOUBLE_EQ(state.angle, 180.0);
    // A zero-radius disc fails even for a drag.
    EXPECT_FALSE(BriselOklchWheelPick(0, 0, 0.0, 0, 0, 0.7, true, &cache, &state));

    // The state of a picked colour points back at the same place.
    const BriselPickerColor colour = BriselPickerColorFromOklch({0.6, 0.08, 300.0}, {});
    ASSERT_TRUE(BriselOklchWheelStateFromColor(colour, &cache, &state));
    // Colour → wheel state → marker point, then a pick at that point with the same lightness must
    // give back hue 300 and chroma 0.08.
    const BriselPointD marker = BriselOklchWheelMarkerPoint(0, 0, kR, state);
    BriselOklchWheelState picked;
    ASSERT_TRUE(BriselOklchWheelPick(0, 0, kR, marker.x, marker.y, 0.6, false, &cache, &picked));
    EXPECT_NEAR(picked.hue, 300.0, 1e-9);
    EXPECT_NEAR(picked.c, 0.08, 1e-9);
    // A NaN lightness makes the state conversion fail instead of placing a marker.
    EXPECT_FALSE(BriselOklchWheelStateFromColor({std::nan(""), 0, 0, 0, 0}, &cache, &state));
}

TEST(PickerArcs, ProjectionSnappingAndLightness) {
    // The last constructor argument chooses the arc: 1 for grey, 2 for chroma.
    const BriselLightnessArc grey(0, 0, kR, 1);
    const BriselLightnessArc chroma(0, 0, kR, 2);
    // The grey arc runs at 147.83 units, outside the hue ring.
    EXPECT_DOUBLE_EQ(grey.radius, 147.8333 * kU);
    EXPECT_EQ(BriselLightnessFromArcParameter(0.0), 0.0);
    EXPECT_DOUBLE_EQ(BriselLightnessFromArcParameter(1.0), 1.0);
    // The inverse mapping already gives parameter 0 at lightness 0.05, so it is not linear at the
    // dark end. The next line checks the round trip at 0.3.
    EXPECT_EQ(BriselArcParameterFromLightness(0.05), 0.0);
    EXPECT_NEAR(BriselArcParameterFromLightness(BriselLightnessFromArcParameter(0.3)), 0.3, 1e-15);

    // Both arcs are dark at the bottom.
    EXPECT_GT(BriselLightnessArcPoint(grey, 0.0).y, 0.0);
    EXPECT_GT(BriselLightnessArcPoint(chroma, 0.0).y, 0.0);
    EXPECT_LT(BriselLightnessArcPoint(grey, 0.0).x, 0.0);
    EXPECT_GT(BriselLightnessArcPoint(chroma, 0.0).x, 0.0);

    // Returns the point at a screen angle in degrees on a circle about the origin. Because y
    // points down, 90 is straight down and 180 is straight left.
    auto at = [&](double angle, double radius) {
        const double a = angle * kBriselPi / 180.0;
        return BriselPointD{std::cos(a) * radius, std::sin(a) * radius};
    };
    struct Case {
        const char* name;
        const BriselLightnessArc* arc;
        BriselPointD point;
        bool continuing;
        bool hit;
        double parameter;
    };
    const BriselPointD past_grey_bottom = at(118.0, grey.radius);  // 2 degrees before the sweep
    // The chord across the 2° gap is 2r·sin(1°). Requiring it below 9 units keeps the "near the
    // dark end" case within the snapping tolerance, which the cases place between 8 and 10 units.
    const double end_gap = grey.radius * 2.0 * std::sin(1.0 * kBriselPi / 180.0);
    ASSERT_LT(end_gap, 9.0 * kU);
    // The grey arc has its middle at 180° and its light end past 240°, because 260° snaps to
    // parameter 1. The chroma arc runs from 60° (dark) through 0° to 300° (light). An off-sweep
    // point snaps to an end only when a drag is continuing or the point is close to that end.
    const Case cases[] = {
        {"middle of the grey arc", &grey, at(180.0, grey.radius), false, true, 0.5},
        {"within tolerance off the circle", &grey, at(180.0, grey.radius + 8.0 * kU), false, true, 0.5},
        {"beyond tolerance", &grey, at(180.0, grey.radius + 10.0 * kU), false, false, 0.0},
        {"outside the sweep, near the dark end", &grey, past_grey_bottom, false, true, 0.0},
        {"outside the sweep, far from both ends", &grey, at(0.0, grey.radius), false, false, 0.0},
        {"drag past the light end snaps to it", &grey, at(260.0, grey.radius * 2.0), true, true, 1.0},
        {"chroma arc runs the other way", &chroma, at(60.0, chroma.radius), false, true, 0.0},
        {"chroma arc light end", &chroma, at(300.0, chroma.radius), false, true, 1.0},
    };
    for (const Case& c : cases) {
        BriselArcProjection projection;
        // Project reports whether the point hits. On a hit it fills the lightness parameter and a
        // point snapped onto the arc, which is compared below with the point computed from that
        // parameter.
        const bool hit = c.arc->Project(c.point.x, c.point.y, c.continuing, &projection);
        ASSERT_EQ(hit, c.hit) << c.name;
        if (hit) {
            EXPECT_NEAR(projection.lightnessParameter, c.parameter, 1e-9) << c.name;
            const BriselPointD expected = BriselLightnessArcPoint(*c.arc, c.parameter);
            EXPECT_NEAR(projection.point.x, expected.x, 1e-9) << c.name;
            EXPECT_NEAR(projection.point.y, expected.y, 1e-9) << c.name;
        }
    }
}

TEST(PickerSlice, PicksInsideAndSnapsOutsideToTheOutline) {
    BriselOklchSliceGeometry geometry;
    const BriselSliceSquare square(0, 0, kR);
    // The square's side is derived from the picker radius; the slice's l and c are placed inside
    // it by BriselSlicePoint.
    EXPECT_NEAR(square.side, 0.996 * kR * std::sqrt(3.0), 1e-9);
    for (double hue : {0.0, 29.2, 110.0, 142.5, 200.0, 264.05, 330.0}) {
        geometry.Rebuild(hue);
        ASSERT_FALSE(geometry.Outline().empty());
        // Contains takes lightness first and chroma second. Mid grey, 0.5 with zero chroma, is
        // inside the slice for every hue.
        EXPECT_TRUE(geometry.Contains(0.5, 0.0)) << hue;
        // Inside: the pointer is the marker and the colour is the slice's own.
        const BriselPointD inside = BriselSlicePoint(square, 0.6, 0.02);
        BriselSlicePickResult pick = BriselSlicePick(geometry, square, inside.x, inside.y);
        EXPECT_NEAR(pick.color.l, 0.6, 1e-12);
        EXPECT_NEAR(pick.color.c, 0.02, 1e-12);
        EXPECT_EQ(pick.color.h, geometry.Hue());
        EXPECT_DOUBLE_EQ(pick.marker.x, inside.x);
        // Far right of the gamut at mid lightness: snapped onto the outline, marker follows.
        const BriselPointD outside = BriselSlicePoint(square, 0.55, 0.39);
        pick = BriselSlicePick(geometry, square, outside.x, outside.y);
        const BriselPointD snapped = BriselSlicePoint(square, pick.l, pick.c);
        EXPECT_NEAR(pick.marker.x, snapped.x, 1e-9) << hue;
        EXPECT_NEAR(pick.marker.y, snapped.y, 1e-9) << hue;
        EXPECT_LT(pick.c, 0.39) << hue;
        // The chroma is scaled down by a hair so that a point exactly on the boundary still counts
        // as inside.
        EXPECT_TRUE(geometry.Contains(pick.l, pick.c * (1.0 - 1e-9))) << hue;
        EXPECT_TRUE(BriselIsOklchInSrgbGamut(pick.color.l, pick.color.c * (1.0 - 1e-6), pick.color.h)) << hue;
        // Nothing on the outline is nearer than the snapped point.
        const double best = std::hypot((pick.c - 0.39) / 0.4, pick.l - 0.55);
        for (const BriselSliceOutlineSegment& segment : geometry.Outline()) {
            EXPECT_GE(std::hypot((segment.endC - 0.39) / 0.4, segment.endL - 0.55), best - 1e-9) << hue;
        }
        // Above the square and to the left: the grey axis.
        pick = BriselSlicePick(geometry, square, square.left - 50, square.top + square.side * 0.25);
        EXPECT_NEAR(pick.l, 0.75, 1e-12);
        EXPECT_EQ(pick.c, 0.0);
    }
    // The same hue twice does not rebuild; bridges fill gaps seen from black.
    geometry.Rebuild(200.0);
    const auto* outline = geometry.Outline().data();
    // 560 is 200 + 360, so the hue is wrapped before it is compared, and the unchanged data
    // pointer shows that the outline was not rebuilt.
    geometry.Rebuild(560.0);
    EXPECT_EQ(geometry.Outline().data(), outline);
}

class PickerInteraction : public ::testing::Test {
protected:
    void SetUp() override {
        // One picker, centred at 324, with an OKLCH colour of lightness 0.7, chroma 0.1 and hue
        // 150.
        state.SetClientSize(648, 648);
        state.SetColor(BriselPickerColorFromOklch({0.7, 0.1, 150.0}, {0, 0, 0, 40.0, 0.5}));
    }
    BriselPickerInteractionState state;
    BriselOklchWheelState picked;
    BriselPickerColor colour;
};

TEST_F(PickerInteraction, PickAtFailsBeforeSetupAndMissesOutside) {
    BriselPickerInteractionState fresh;
    // PickAt answers E_FAIL without a client size. With a size it answers S_FALSE when no colour
    // is shown, when the point misses, or when the client has collapsed to zero, and S_OK on a
    // hit.
    EXPECT_EQ(fresh.PickAt(324, 324, false, &picked, &colour), E_FAIL);
    fresh.SetClientSize(648, 648);
    EXPECT_EQ(fresh.PickAt(324, 324, false, &picked, &colour), S_FALSE);  // no colour shown
    EXPECT_EQ(state.PickAt(2, 2, false, &picked, &colour), S_FALSE);
    fresh.SetColor(state.GetColor());
    fresh.SetClientSize(0, 0);  // a collapsed window has nothing to pick in
    EXPECT_EQ(fresh.PickAt(0, 0, false, &picked, &colour), S_FALSE);
    EXPECT_FALSE(state.HitTest(2, 2));
    EXPECT_TRUE(state.HitTest(324, 324));
    // 116 pixels above the centre lies inside the disc on its vertical axis, so it picks the top
    // hue and keeps the lightness of 0.7.
    EXPECT_EQ(state.PickAt(324, 324 - 116, false, &picked, &colour), S_OK);
    EXPECT_NEAR(colour.oklchH, kBriselOklchTopHue, 1e-9);
    EXPECT_EQ(colour.oklchL, 0.7);
}

TEST_F(PickerInteraction, ArcDragsLightnessAtThePressedAngle) {
    state.SetLightnessArcsEnabled(true);
    const BriselLightnessArc grey(324, 324, kR, 1);
    const BriselPointD p = BriselLightnessArcPoint(grey, 0.5);
    EXPECT_TRUE(state.HitTest(p.x, p.y));
    ASSERT_EQ(state.PickAt(p.x, p.y, false, &picked, &colour), S_OK);
    // Arc 1 is the grey arc: its pick sets zero chroma and keeps the current hue of 150.
    EXPECT_EQ(state.ActiveArc(), 1);
    EXPECT_NEAR(colour.oklchL, BriselLightnessFromArcParameter(0.5), 1e-12);
    EXPECT_EQ(colour.oklchC, 0.0);
    EXPECT_NEAR(colour.oklchH, 150.0, 1e-9);  // the grey keeps the hue
    const BriselPointD away = {p.x - 300, p.y - 400};
    // Passing true continues the drag on the pressed arc, so a point far from every arc still
    // answers S_OK and keeps ActiveArc at 1.
    EXPECT_EQ(state.PickAt(away.x, away.y, true, &picked, &colour), S_OK);  // continues along the arc
    EXPECT_EQ(state.ActiveArc(), 1);
}

TEST_F(PickerInteraction, HsvPressInsideTheRingPicksTheShape) {
    ASSERT_TRUE(state.SetProfiles({kBriselPickerProfileHsvTriangle}));
    // SetProfiles returns true only when the list changes, so setting the same list again answers
    // false.
    EXPECT_FALSE(state.SetProfiles({kBriselPickerProfileHsvTriangle}));
    // Inside the ring but outside the triangle: the triangle's nearest edge.
    ASSERT_EQ(state.PickAt(324 - 100, 324 - 140, false, &picked, &colour), S_OK);
    EXPECT_EQ(state.ActiveRegion(), kBriselPickerRegionTriangle);
    EXPECT_EQ(colour.hsvH, state.GetColor().hsvH);  // the shape leaves the hue alone
    // The ring sets the hue; a drag stays in the ring's region wherever it goes.
    ASSERT_EQ(state.PickAt(324, 324 - 127 * kU, false, &picked, &colour), S_OK);
    EXPECT_EQ(state.ActiveRegion(), kBriselPickerRegionRing);
    EXPECT_NEAR(colour.hsvH, 60.0, 1e-9);
    // The drag started on the ring, so a point 10 pixels right of the centre still sets the hue.
    // It reads 60 + 90 = 150, because HSV hue also grows clockwise.
    ASSERT_EQ(state.PickAt(324 + 10, 324, true, &picked, &colour), S_OK);
    EXPECT_EQ(state.ActiveRegion(), kBriselPickerRegionRing);
    EXPECT_NEAR(colour.hsvH, 150.0, 1e-9);
}

TEST_F(PickerInteraction, ChromaSliceHueDragKeepsLightnessAndClampsChroma) {
    ASSERT_TRUE(state.SetProfiles({kBriselPickerProfileOklchChroma}));
    // A press between the ring and the hit disc edge picks nothing.
    EXPECT_EQ(state.PickAt(324, 324 - 140 * kU, false, &picked, &colour), S_FALSE);
    ASSERT_EQ(state.PickAt(324, 324 - 127 * kU, false, &picked, &colour), S_OK);
    EXPECT_NEAR(colour.oklchH, kBriselOklchTopHue, 1e-9);
    EXPECT_EQ(colour.oklchL, 0.7);
    EXPECT_FALSE(state.LastPickWasSlicePick());
    // A ring pick changes only the hue and keeps lightness 0.7. Chroma 0.1 is clamped to whatever
    // the new hue's slice allows at that lightness.
    const double max_c = BriselClampChromaToGamut(BriselComputeOklchHueSlice(kBriselOklchTopHue), 0.7, 0.1);
    EXPECT_DOUBLE_EQ(colour.oklchC, max_c);
    // A press inside picks on the slice and remembers the pick for the overlay.
    const BriselSliceSquare square(324, 324, kR);
    const BriselPointD p = BriselSlicePoint(square, 0.5, 0.03);
    ASSERT_EQ(state.PickAt(p.x, p.y, false, &picked, &colour), S_OK);
    EXPECT_TRUE(state.LastPickWasSlicePick());
    EXPECT_NEAR(state.LastSlicePick().l, 0.5, 1e-12);
    // The hue override taken from the last slice pick lasts only until the next SetColor, as the
    // two checks after it show.
    state.SetHueOverrideFromLastSlicePick();
    EXPECT_TRUE(state.HasHueOverride());
    state.SetColor(colour);
    EXPECT_FALSE(state.HasHueOverride());
}

TEST_F(PickerInteraction, StepWheelKeepsRelativeChroma) {
    // A NaN delta and the unknown step kind 2 both give E_INVALIDARG.
    EXPECT_EQ(state.StepWheel(0, std::nan(""), &picked, &colour), E_INVALIDARG);
    EXPECT_EQ(state.StepWheel(2, 1.0, &picked, &colour), E_INVALIDARG);
    ASSERT_EQ(state.EnsureWheelState(), S_OK);
    const double fraction = state.WheelState().radiusFraction;
    // A hue step of +10 takes 150 to 160 and keeps the radius fraction, so the chroma stays at the
    // same share of the new hue's maximum.
    ASSERT_EQ(state.StepWheel(kBriselWheelStepHue, 10.0, &picked, &colour), S_OK);
    EXPECT_NEAR(colour.oklchH, 160.0, 1e-9);
    EXPECT_DOUBLE_EQ(picked.radiusFraction, fraction);
    // The lightness delta is in percentage points: −5 takes 0.7 to 0.65.
    ASSERT_EQ(state.StepWheel(kBriselWheelStepLightness, -5.0, &picked, &colour), S_OK);
    EXPECT_NEAR(colour.oklchL, 0.65, 1e-12);

    state.SetColor(BriselPickerColorFromOklch({1.0, 0.0, 150.0}, {}));
    // At lightness 1 a further step changes nothing and answers S_FALSE. Once the colour is
    // cleared, a step is E_INVALIDARG.
    EXPECT_EQ(state.StepWheel(kBriselWheelStepLightness, 5.0, &picked, &colour), S_FALSE);
    state.ClearColor();
    EXPECT_EQ(state.StepWheel(kBriselWheelStepHue, 5.0, &picked, &colour), E_INVALIDARG);
}

TEST(PickerRegion, DiscAndArcBandShapes) {
    std::int32_t bounds[4] = {};
    // Bounds are left, top, right, bottom, rounded outward with one more pixel on the right and
    // bottom: 5.5 → 5, 15 → 15, 15.5 → 17, 25 → 26.
    ASSERT_TRUE(BriselDiscRegionBounds(10.5, 20.0, 5.0, bounds));
    EXPECT_EQ(bounds[0], 5);
    EXPECT_EQ(bounds[1], 15);
    EXPECT_EQ(bounds[2], 17);
    EXPECT_EQ(bounds[3], 26);
    // A zero, NaN or infinite radius produces no bounds.
    EXPECT_FALSE(BriselDiscRegionBounds(0, 0, 0.0, bounds));
    EXPECT_FALSE(BriselDiscRegionBounds(std::nan(""), 0, 1.0, bounds));
    EXPECT_FALSE(BriselDiscRegionBounds(0, 0, INFINITY, bounds));

    const BriselLightnessArc arc(324, 324, kR, 2);
    EXPECT_EQ(BriselArcBandPolygon(arc).size(), 242u);
    // The region starts empty and is owned by the scope guard, which frees it when the test ends.
    const ScopedGdiObject<HRGN> region(CreateRectRgn(0, 0, 0, 0));
    // The add functions return Win32 error codes, and a negative radius gives
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(BriselAddDiscRegion(region.Get(), 324, 324, 290), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(BriselAddDiscRegion(region.Get(), 324, 324, -1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(BriselAddArcBandRegion(region.Get(), arc), static_cast<DWORD>(ERROR_SUCCESS));
    const BriselPointD on_arc = BriselLightnessArcPoint(arc, 0.5);
    EXPECT_TRUE(PtInRegion(region.Get(), 324, 324));
    // A point at the middle of the chroma arc is inside the combined region, but 300 pixels above
    // the centre, past the 290 disc with no arc there, is not.
    EXPECT_TRUE(PtInRegion(region.Get(), static_cast<int>(on_arc.x), static_cast<int>(on_arc.y)));
    EXPECT_FALSE(PtInRegion(region.Get(), 324, 324 - 300));  // above the disc, where no arc runs
}

}  // namespace
}  // namespace brisel
