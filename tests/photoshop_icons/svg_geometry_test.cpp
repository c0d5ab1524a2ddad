/*
 * Tests the geometry layer and the scene builder. Path data is parsed into move, line, cubic and
 * close segments, and arcs are converted to cubics. Transform lists, colours, stroke outlines and
 * dashes are checked next. The last test parses a whole document and builds a flat draw list from
 * it. Describe and Area reduce paths and polygons to a comparable string and a signed area.
 */
#include "native/photoshop_icons/svg_geometry.h"
#include "native/photoshop_icons/svg_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace brisel::photoshop_icons::svg {
namespace {

// Prints each segment as its kind letter and its end point p3, rounded to two decimals and
// separated by spaces. Control points are left out, so a cubic shows only where it ends. A close
// segment shows the subpath start it returns to: "M1 2 L3 4 Z" gives "M1,2 L3,4 Z1,2".
std::string Describe(const Path& path) {
    std::string out;
    char buffer[64];
    for (const PathSegment& s : path) {
        const char kind = s.kind == SegmentKind::kMove ? 'M' : s.kind == SegmentKind::kLine ? 'L'
                        : s.kind == SegmentKind::kCubic ? 'C' : 'Z';
        std::snprintf(buffer, sizeof(buffer), "%c%g,%g ", kind, std::round(s.p3.x * 100) / 100, std::round(s.p3.y * 100) / 100);
        out += buffer;
    }
    // Drops the trailing space; an empty path yields "".
    if (!out.empty()) out.pop_back();
    return out;
}

TEST(SvgGeometry, PathDataCommands) {
    struct Case {
        const char* data;
        const char* segments;
        bool complete;
    };
    const Case cases[] = {
        {"M1 2 L3 4 Z", "M1,2 L3,4 Z1,2", true},
        {"m1 2 3 4 l1 1", "M1,2 L4,6 L5,7", true},
        {"M0 0 H5 V5 h-5 v-5", "M0,0 L5,0 L5,5 L0,5 L0,0", true},
        {"M1.5.5.5 1.5", "M1.5,0.5 L0.5,1.5", true},
        {"M4-1e1 4 3", "M4,-10 L4,3", true},
        {"M0,0C1,1,2,2,3,3S5,5,6,6", "M0,0 C3,3 C6,6", true},
        {"M0 0 Q1 1 2 0 T4 0", "M0,0 C2,0 C4,0", true},
        {"M0 0 Z L5 5", "M0,0 Z0,0 M0,0 L5,5", true},
        {"M0 0 L1", "M0,0", false},
        {"L1 1", "", false},
        {"M0 0 L1 1 X 2", "M0,0 L1,1", false},
        {"M0 0 A1 1 0 1 1 0 0", "M0,0", true},
        {"M0 0 A0 5 0 0 1 4 4", "M0,0 L4,4", true},
        {"M0 0a2 2 0 0010 0", "M0,0 C5,5 C10,0", true},
    };
    for (const Case& c : cases) {
        bool complete = false;
        const Path path = ParsePathData(c.data, &complete);
        EXPECT_EQ(Describe(path), c.segments) << c.data;
        EXPECT_EQ(complete, c.complete) << c.data;
    }
}

// Flattened points must stay within 0.01 of the circle centred at (5,0). lowest keeps the point
// farthest from y = 0 on the side that the sweep flag should pick.
TEST(SvgGeometry, ArcsFollowTheEllipse) {
    // A half circle of radius 5 from (0,0) to (10,0): every flattened point lies on the circle,
    // and the sweep flag picks the side.
    for (const bool sweep : {false, true}) {
        Path path{{SegmentKind::kMove, {}, {}, {0, 0}}};
        AppendArc(path, {0, 0}, 5, 5, 0, false, sweep, {10, 0});
        double lowest = 0;
        // Identity transform, tolerance 0.001.
        for (const Polyline& line : Flatten(path, Transform{}, 0.001)) {
            for (const Point& p : line.points) {
                EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5, 0.01);
                lowest = sweep ? std::min(lowest, p.y) : std::max(lowest, p.y);
            }
        }
        EXPECT_NEAR(std::abs(lowest), 5, 0.01);
        EXPECT_EQ(lowest < 0, sweep);  // clockwise on screen goes up first
    }
    // Radii too small are scaled up until the arc reaches the end point.
    Path small{{SegmentKind::kMove, {}, {}, {0, 0}}};
    // A radius of 1 cannot span the chord of 10, so it is scaled to 5, a half circle. With sweep
    // set it bulges to y = -5, which gives bounds top -5 and right 10.
    AppendArc(small, {0, 0}, 1, 1, 0, false, true, {10, 0});
    const Bounds bounds = PathBounds(small);
    EXPECT_NEAR(bounds.top, -5, 0.01);
    EXPECT_NEAR(bounds.right, 10, 0.01);
}

// The rightmost transform applies first. For "translate(10 5) scale(2)", (1,1) scales to (2,2) and
// then moves to (12,7). For "translate(1213 0) scale(-1 1)", (96,864) flips to (-96,864) and then
// moves to (1117,864). skewX(45) adds y·tan 45° to x, so (0,2) becomes (2,2).
TEST(SvgGeometry, TransformLists) {
    struct Case {
        const char* text;
        Point in;
        Point out;
    };
    const Case cases[] = {
        {"translate(10)", {1, 1}, {11, 1}},
        {"translate(10 5) scale(2)", {1, 1}, {12, 7}},
        {"scale(2,3)", {1, 1}, {2, 3}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 5 5)", {5, 0}, {10, 5}},
        {"matrix(1 0 0 1 3 4)", {0, 0}, {3, 4}},
        {"translate(1213 0) scale(-1 1)", {96, 864}, {1117, 864}},
        {"skewX(45)", {0, 2}, {2, 2}},
    };
    for (const Case& c : cases) {
        const auto t = ParseTransformList(c.text);
        ASSERT_TRUE(t.has_value()) << c.text;
        const Point p = t->Apply(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.text;
        EXPECT_NEAR(p.y, c.out.y, 1e-9) << c.text;
    }
    // rotate with two numbers and an unclosed parenthesis both make the whole list fail.
    EXPECT_FALSE(ParseTransformList("rotate(1 2)").has_value());
    EXPECT_FALSE(ParseTransformList("scale(1").has_value());
}

// Channels are normalised to 0..1. #fff expands each digit, and the eighth hex pair is alpha (0x80
// = 128/255). Five digits are invalid. Names ignore case. rgb 51 gives 0.2, and percentages scale
// to 1.
TEST(SvgGeometry, Colors) {
    struct Case {
        const char* text;
        bool ok;
        Color color;
    };
    const Case cases[] = {
        {"#fff", true, {1, 1, 1, 1}},
        {"#FF000080", true, {1, 0, 0, 128 / 255.0}},
        {"#12345", false, {}},
        {"seagreen", true, {46 / 255.0, 139 / 255.0, 87 / 255.0, 1}},
        {"SeaGreen", true, {46 / 255.0, 139 / 255.0, 87 / 255.0, 1}},
        {"rgb(255, 0, 51)", true, {1, 0, 0.2, 1}},
        {"rgba(0,0,0,0.5)", true, {0, 0, 0, 0.5}},
        {"rgb(100%, 0%, 0%)", true, {1, 0, 0, 1}},
        {"transparent", true, {0, 0, 0, 0}},
        {"notacolour", false, {}},
    };
    for (const Case& c : cases) {
        const auto color = ParseColor(c.text);
        ASSERT_EQ(color.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_NEAR(color->r, c.color.r, 1e-9) << c.text;
        EXPECT_NEAR(color->g, c.color.g, 1e-9) << c.text;
        EXPECT_NEAR(color->b, c.color.b, 1e-9) << c.text;
        EXPECT_NEAR(color->a, c.color.a, 1e-9) << c.text;
    }
}

// Shoelace formula giving signed area; the sign shows the winding direction. The unit square
// (0,0),(1,0),(1,1),(0,1) gives +1.
double Area(const std::vector<Point>& polygon) {
    double area = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        area += p.x * q.y - q.x * p.y;
    }
    return area / 2;
}

// The corner is a right angle with its apex at (10,0), stroked with width 2, so the half width is
// 1. A miter tip reaches 1/sin 45° = √2 above the apex. With limit 1.2, below √2, it falls back to
// a bevel at -1/√2. A round join reaches -1. At (0,10) a butt cap reaches x = -1/√2 and a round
// cap reaches -1. A square cap first extends 1 along the segment, giving -√2.
TEST(SvgGeometry, StrokesWindOneWayAndHonourCapsAndJoins) {
    const std::vector<Polyline> corner = {{{{0, 10}, {10, 0}, {20, 10}}, false}};
    struct Case {
        LineCap cap;
        LineJoin join;
        double miter_limit;
        double top;   // highest point of the outline
        double left;  // leftmost point
    };
    const double half_diagonal = std::sqrt(2.0);  // half width 1 across a right angle
    const Case cases[] = {
        {LineCap::kButt, LineJoin::kMiter, 4, -half_diagonal, -1 / std::sqrt(2.0)},
        {LineCap::kButt, LineJoin::kMiter, 1.2, -1 / std::sqrt(2.0), -1 / std::sqrt(2.0)},
        {LineCap::kRound, LineJoin::kRound, 4, -1, -1},
        {LineCap::kSquare, LineJoin::kBevel, 4, -1 / std::sqrt(2.0), -half_diagonal},
    };
    for (const Case& c : cases) {
        StrokeStyle style;
        style.width = 2;
        style.cap = c.cap;
        style.join = c.join;
        style.miter_limit = c.miter_limit;
        double top = 1e9, left = 1e9;
        for (const auto& polygon : StrokePolygons(corner, style, 0.001)) {
            // Every outline must have non-negative signed area, so all polygons wind the same way.
            EXPECT_GE(Area(polygon), 0);
            for (const Point& p : polygon) {
                top = std::min(top, p.y);
                left = std::min(left, p.x);
            }
        }
        EXPECT_NEAR(top, c.top, 0.01) << static_cast<int>(c.join);
        EXPECT_NEAR(left, c.left, 0.01) << static_cast<int>(c.cap);
    }
}

// The pattern {3} repeats as 3 on and 3 off, and the offset of 1 starts a third of the way into
// the first dash. The first dash therefore covers x 0..2, a gap covers 2..5 and the second dash
// covers 5..8. The line ends at 10, inside the next gap.
TEST(SvgGeometry, DashesSplitAlongTheLength) {
    const std::vector<Polyline> line = {{{{0, 0}, {10, 0}}, false}};
    const auto dashes = ApplyDashes(line, {3}, 1);  // odd count repeats: 3 on, 3 off, from 1 in
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_DOUBLE_EQ(dashes[0].points.front().x, 0);
    EXPECT_DOUBLE_EQ(dashes[0].points.back().x, 2);
    EXPECT_DOUBLE_EQ(dashes[1].points.front().x, 5);
    EXPECT_DOUBLE_EQ(dashes[1].points.back().x, 8);
}

// This document exercises several rules at once. A class rule strokes with currentColor, which
// resolves to the root's red. The inline style's green fill beats the group's blue. use pulls in
// the rect from defs. The group's opacity becomes begin and end items. url(#missing) falls back to
// none, so the circle adds no item.
TEST(SvgScene, ResolvesStylesReferencesAndViewBoxes) {
    std::string error;
    const auto document = ParseSvgDocument(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 10 10" color="red">
             <style>.c { stroke: currentColor; stroke-width: 2 }</style>
             <defs><rect id="r" width="2" height="2"/></defs>
             <g fill="blue" opacity="0.5"><use href="#r" x="3" class="c" style="fill: #00ff00"/></g>
             <circle r="1" fill="url(#missing) none"/>
           </svg>)",
        &error);
    ASSERT_TRUE(document.has_value()) << error;
    // The 10x10 viewBox goes into a 20x10 output: the scale is min(2, 1) = 1 and the leftover
    // width of 10 is split, giving an x offset of 5.
    const Scene scene = BuildScene(*document, 20, 10);
    ASSERT_EQ(scene.items.size(), 3u);  // group begin, rect, group end; the circle paints nothing
    EXPECT_EQ(scene.items[0].kind, DrawItem::Kind::kBeginGroup);
    const DrawItem& rect = scene.items[1];
    EXPECT_EQ(rect.fill.color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(rect.stroke.color, (Color{1, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(rect.stroke_style.width, 2);
    // viewBox 10x10 centred in 20x10: x offset 5, then the use offset 3.
    const Point origin = rect.transform.Apply({0, 0});
    EXPECT_DOUBLE_EQ(origin.x, 8);
    EXPECT_DOUBLE_EQ(origin.y, 0);
    // The group opacity is read from the closing item, not the opening one.
    EXPECT_DOUBLE_EQ(scene.items[2].group_opacity, 0.5);

    // An unclosed <g> and a non-svg root fail. An XML declaration, a DOCTYPE with an internal
    // subset and a trailing comment are skipped.
    EXPECT_FALSE(ParseSvgDocument("<svg><g></svg>", &error).has_value());
    EXPECT_FALSE(ParseSvgDocument("<html/>", &error).has_value());
    EXPECT_TRUE(ParseSvgDocument("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x \"y\">]><svg/><!-- end -->", &error)
                    .has_value());
}

}  // namespace
}  // namespace brisel::photoshop_icons::svg
