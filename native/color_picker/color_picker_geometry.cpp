/*
 * Computes screen geometry and pointer mapping for the picker window. It lays out a row or column
 * of pickers and maps HSV to and from the ring, square, triangle and diamond. It also drives the
 * OKLCH wheel through a gamut cache and handles the lightness arcs and the OKLCH chroma slice.
 * Most shapes scale from a picker radius, with 116 design units per radius.
 * BriselOklchSliceGeometry::Rebuild fills the cached slice, bridges and outline for one hue, which
 * Contains, ColorAt and BriselSlicePick then read.
 */
#include "native/color_picker/color_picker_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisel {

namespace {

constexpr double kGeometryDegreesToRadians = kBriselPi / 180.0;
constexpr double kGeometryRadiansToDegrees = 180.0 / kBriselPi;
// Design units per picker radius: a radius r gives r/116 pixels per unit.
constexpr double kUnitsPerRadius = 116.0;
// Half side of the design square, so the square spans 300 units, the span the renderer shades.
constexpr double kDesignHalfSquare = 150.0;
// Gap in DIPs between pickers and around the row, before scaling.
constexpr double kGapDip = 24.0;
// Hit radius in design units out of the 300 spanned by one diameter.
constexpr double kHitDiscUnits = 144.33333333333331;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kArcRadiusUnits = 147.8333;
constexpr double kArcSweep = 120.0;
// Lightness at the arc's darkest non-zero position. Together with the span below, parameter 1
// gives 0.05335 + 0.94665 = 1.
constexpr double kDarkestArcLightness = 0.05335;
constexpr double kArcLightnessSpan = 0.94665;
// Number of chords each boundary interval is split into in the slice outline.
constexpr int kOutlineStepsPerInterval = 1024;
// Bracket-shrinking factor and iteration count for the golden-section refinement in
// BriselSlicePick.
constexpr double kGoldenRatio = 0.6180339887498949;
constexpr int kGoldenIterations = 32;

double Square(double v) {
    return v * v;
}

// Screen angle of the pointer, measured clockwise from straight up.
double ClockAngle(double dx, double dy) {
    return std::atan2(dx, -dy) * kGeometryRadiansToDegrees;
}

// The hue at the top of a ring is top_hue; the centre has no direction and keeps the fallback.
double RingHueAt(const BriselHsvRingGeometry& geometry, double x, double y, double top_hue, double fallback_hue) {
    const double dx = x - geometry.cx;
    const double dy = y - geometry.cy;
    if (dx == 0.0 && dy == 0.0) {
        return fallback_hue;
    }
    return BriselWrapHueDegrees(ClockAngle(dx, dy) + top_hue);
}

BriselPointD Lerp(const BriselPointD& a, const BriselPointD& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Parameter of the point on segment a-b nearest to p, clamped to the segment.
double ProjectOntoSegment(const BriselPointD& a, const BriselPointD& b, const BriselPointD& p) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length_squared = dx * dx + dy * dy;
    // A degenerate segment projects onto its start.
    if (length_squared <= 0.0) {
        return 0.0;
    }
    return std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_squared, 0.0, 1.0);
}

double DistanceSquared(const BriselPointD& a, const BriselPointD& b) {
    return Square(a.x - b.x) + Square(a.y - b.y);
}

// Barycentric weights of p for the triangle (hue, white, black).
void TriangleWeights(const BriselHsvTriangle& t, const BriselPointD& p, double* w_hue, double* w_white,
                     double* w_black) {
    // det is zero only for a degenerate triangle; the equilateral one the constructor builds has
    // non-zero det for any positive radius.
    const double det = (t.white.y - t.black.y) * (t.hue.x - t.black.x) + (t.black.x - t.white.x) * (t.hue.y - t.black.y);
    *w_hue = ((t.white.y - t.black.y) * (p.x - t.black.x) + (t.black.x - t.white.x) * (p.y - t.black.y)) / det;
    *w_white = ((t.black.y - t.hue.y) * (p.x - t.black.x) + (t.hue.x - t.black.x) * (p.y - t.black.y)) / det;
    *w_black = 1.0 - *w_hue - *w_white;
}

struct EdgeHit {
    BriselPointD point;
    double w_hue = 0.0;
    double w_white = 0.0;
    double w_black = 0.0;
};

// Nearest point on the triangle's outline, with its weights read off the edge it lies on.
EdgeHit NearestEdge(const BriselHsvTriangle& t, const BriselPointD& p) {
    struct Edge {
        const BriselPointD* a;
        const BriselPointD* b;
        int from;
        int to;
    };
    // from and to index the weights (hue 0, white 1, black 2). A point a fraction s along an edge
    // gets 1 - s on its start vertex and s on its end. Because the distance test is strict, ties
    // keep the earlier edge.
    const Edge edges[3] = {{&t.hue, &t.white, 0, 1}, {&t.white, &t.black, 1, 2}, {&t.black, &t.hue, 2, 0}};
    EdgeHit best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (const Edge& edge : edges) {
        const double s = ProjectOntoSegment(*edge.a, *edge.b, p);
        const BriselPointD q = Lerp(*edge.a, *edge.b, s);
        const double d = DistanceSquared(p, q);
        if (d < best_distance) {
            best_distance = d;
            double w[3] = {0.0, 0.0, 0.0};
            w[edge.from] = 1.0 - s;
            w[edge.to] = s;
            best = {q, w[0], w[1], w[2]};
        }
    }
    return best;
}

double Sign(double v) {
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

}  // namespace

// Any id not listed falls back to the chroma slice profile.
BriselPickerProfile BriselPickerProfileFromId(std::string_view id) {
    if (id == "oklch") {
        return kBriselPickerProfileOklch;
    }
    if (id == "hsvSquare") {
        return kBriselPickerProfileHsvSquare;
    }
    if (id == "hsvTriangle") {
        return kBriselPickerProfileHsvTriangle;
    }
    if (id == "hsvDiamond") {
        return kBriselPickerProfileHsvDiamond;
    }
    return kBriselPickerProfileOklchChroma;
}

// Returns the first picker whose centre lies within hitRadius of the point, or -1 if none does;
// where hit discs overlap, the lower index wins.
int BriselPickerLayout::PickerAt(double x, double y) const {
    for (int i = 0; i < count; ++i) {
        if (Square(x - pickers[i].x) + Square(y - pickers[i].y) <= hitRadius * hitRadius) {
            return i;
        }
    }
    return -1;
}

// Builds the design size in DIPs: n diameters with n - 1 gaps between them and a gap at each end,
// and one diameter plus two gaps across. It swaps the size for a vertical layout, then scales
// uniformly to fit the client area and centres the slack. Example: 2 pickers of 200 DIP side by
// side give 424 + 48 = 472 by 248.
BriselPickerLayout BriselComputePickerLayout(double client_width, double client_height, int count,
                                             const BriselPickerLayoutInput& settings) {
    BriselPickerLayout layout;
    // The count is clamped to the fixed size of the pickers array.
    layout.count = std::clamp(count, 0, BriselPickerLayout::kMaxPickers);
    const double d = settings.diameterDip;
    const double n = layout.count;
    const double length = n * d + (n - 1.0) * kGapDip;
    double design_width = length + 2.0 * kGapDip;
    double design_height = d + 2.0 * kGapDip;
    if (settings.vertical) {
        std::swap(design_width, design_height);
    }
    layout.scale = std::min(client_height / design_height, client_width / design_width);
    const double g = layout.scale * d;
    const double m = kGapDip * layout.scale;
    // The first picker's centre is one scaled gap in from the centred design box, plus half a
    // scaled diameter.
    const double first_x = m + (client_width - design_width * layout.scale) / 2.0 + g / 2.0;
    const double first_y = m + (client_height - design_height * layout.scale) / 2.0 + g / 2.0;
    for (int i = 0; i < layout.count; ++i) {
        const double along = i * (g + m);
        layout.pickers[i].x = settings.vertical ? first_x : first_x + along;
        layout.pickers[i].y = settings.vertical ? first_y + along : first_y;
        // The disc radius is 116 of the 300 design units spanned by the scaled diameter.
        layout.pickers[i].radius = g * kUnitsPerRadius / 300.0;
    }
    // Hit radius in pixels, plus two pixels of slack.
    layout.hitRadius = g / 300.0 * kHitDiscUnits + 2.0;
    return layout;
}

// Computes the same design size as the layout, multiplied by scale; unlike the layout, it does not
// clamp count.
BriselSizeD BriselPickerWindowSize(int count, const BriselPickerLayoutInput& settings, double scale) {
    const double d = settings.diameterDip;
    const double across = (d + 2.0 * kGapDip) * scale;
    const double along = (count * d + (count - 1) * kGapDip + 2.0 * kGapDip) * scale;
    return settings.vertical ? BriselSizeD{across, along} : BriselSizeD{along, across};
}

// Builds the square around a picker centre with half side radius * 150/116. A radius of 116 gives
// a 300-pixel square, matching the 300-unit span the renderer maps to its bounds.
BriselRectD BriselPickerSquareBounds(double x, double y, double radius) {
    const double half = radius / kUnitsPerRadius * kDesignHalfSquare;
    return {x - half, y - half, x + half, y + half};
}

// Shrinks the size uniformly to fit the work area, never enlarging it, and centres it on centre.
// It then slides the box inside the work area, applying the right and bottom limits before the
// left and top ones, so the left and top edges win.
BriselRectD BriselFitRectInWorkArea(const BriselSizeD& size, const BriselPointD& centre, const BriselRectD& work_area) {
    const double work_width = work_area.right - work_area.left;
    const double work_height = work_area.bottom - work_area.top;
    const double k = std::min({1.0, work_width / size.width, work_height / size.height});
    const double width = size.width * k;
    const double height = size.height * k;
    double left = std::min(centre.x - width / 2.0, work_area.right - width);
    left = std::max(left, work_area.left);
    double top = std::min(centre.y - height / 2.0, work_area.bottom - height);
    top = std::max(top, work_area.top);
    return {left, top, left + width, top + height};
}

// unit is pixels per design unit. The ring lies between 117.33 and 137.33 units, outside the
// 116-unit radius, and the square has half extent radius/sqrt2, so its corners touch the radius.
BriselHsvRingGeometry::BriselHsvRingGeometry(double x, double y, double radius)
    : cx(x),
      cy(y),
      unit(radius / kUnitsPerRadius),
      outerRadius(radius * 137.33333333333331 / kUnitsPerRadius),
      innerRadius(radius * 117.33333333333333 / kUnitsPerRadius),
      squareHalfExtent(radius / std::sqrt(2.0)) {}

// Returns 1 for the ring band, 2 for the square and 0 elsewhere; the ring is tested first.
int BriselHsvRingGeometry::RegionAt(double x, double y) const {
    const double d2 = Square(x - cx) + Square(y - cy);
    if (d2 >= innerRadius * innerRadius && d2 <= outerRadius * outerRadius) {
        return 1;
    }
    if (std::fabs(x - cx) <= squareHalfExtent && std::fabs(y - cy) <= squareHalfExtent) {
        return 2;
    }
    return 0;
}

// The marker band is the ring inset by 2 units on the inside and 1.5 on the outside. Its width is
// the marker diameter, and its middle is the radius the marker travels on.
double BriselHsvRingGeometry::MarkerDiameter() const {
    return (outerRadius - 1.5 * unit) - (innerRadius + 2.0 * unit);
}

double BriselHsvRingGeometry::MarkerRadius() const {
    return ((outerRadius - 1.5 * unit) + (innerRadius + 2.0 * unit)) / 2.0;
}

// Hue h sits at clock angle h - 60, matching the top hue of 60 in BriselHsvRingHueAt: hue 60 is
// straight up and hue 150 is to the right.
BriselPointD BriselHsvRingPoint(const BriselHsvRingGeometry& geometry, double hsv_hue) {
    const double a = BriselWrapHueDegrees(hsv_hue - 60.0) * kGeometryDegreesToRadians;
    const double r = geometry.MarkerRadius();
    return {geometry.cx + std::sin(a) * r, geometry.cy - std::cos(a) * r};
}

double BriselHsvRingHueAt(const BriselHsvRingGeometry& geometry, double x, double y, double fallback_hue) {
    return RingHueAt(geometry, x, y, 60.0, fallback_hue);
}

// Shifts OKLCH hue so that kBriselOklchTopHue lands where HSV hue 60 does, straight up.
BriselPointD BriselOklchRingPoint(const BriselHsvRingGeometry& geometry, double oklch_hue) {
    return BriselHsvRingPoint(geometry, oklch_hue - kBriselOklchTopHue + 60.0);
}

double BriselOklchRingHueAt(const BriselHsvRingGeometry& geometry, double x, double y, double fallback_hue) {
    return RingHueAt(geometry, x, y, kBriselOklchTopHue, fallback_hue);
}

// Saturation runs across and value up: s 0, v 1 is the top-left corner.
BriselPointD BriselHsvSquarePoint(const BriselHsvRingGeometry& geometry, const BriselHsv& hsv) {
    const double e = geometry.squareHalfExtent;
    return {geometry.cx + (2.0 * hsv.s - 1.0) * e, geometry.cy + (1.0 - 2.0 * hsv.v) * e};
}

// Updates only the fields the region controls. The ring sets hue, keeping the old one at the exact
// centre; the square sets saturation and value, clamped to [0, 1]; region 0 leaves hsv unchanged.
void BriselHsvFromPointer(const BriselHsvRingGeometry& geometry, int region, double x, double y, BriselHsv* hsv) {
    if (region == 1) {
        hsv->h = BriselHsvRingHueAt(geometry, x, y, hsv->h);
    } else if (region == 2) {
        const double e = geometry.squareHalfExtent;
        hsv->s = std::clamp((x - geometry.cx + e) / (2.0 * e), 0.0, 1.0);
        hsv->v = std::clamp((e + geometry.cy - y) / (2.0 * e), 0.0, 1.0);
    }
}

// Builds an equilateral triangle inscribed in the radius: the hue vertex is right of centre, white
// up-left and black down-left, with y growing downward.
BriselHsvTriangle::BriselHsvTriangle(double x, double y, double radius)
    : hue{x + radius, y},
      white{x - radius / 2.0, y - radius * kSqrt3 / 2.0},
      black{x - radius / 2.0, y + radius * kSqrt3 / 2.0} {}

// Weights are v*s on hue, (1 - s)*v on white and 1 - v on black, summing to 1. Example s 0.5, v
// 0.8 gives 0.4, 0.4 and 0.2.
BriselPointD BriselHsvTrianglePoint(const BriselHsvTriangle& triangle, const BriselHsv& hsv) {
    const double w_white = (1.0 - hsv.s) * hsv.v;
    const double w_hue = hsv.v * hsv.s;
    const double w_black = 1.0 - hsv.v;
    return {w_white * triangle.white.x + w_hue * triangle.hue.x + w_black * triangle.black.x,
            w_white * triangle.white.y + w_hue * triangle.hue.y + w_black * triangle.black.y};
}

BriselPointD BriselNearestTriangleEdgePoint(const BriselHsvTriangle& triangle, double x, double y) {
    return NearestEdge(triangle, {x, y}).point;
}

// A point outside the triangle takes the weights of the nearest outline point. Value is the hue
// weight plus the white weight, and saturation keeps its old value at v 0, where it is undefined.
void BriselHsvFromTrianglePoint(const BriselHsvTriangle& triangle, double x, double y, BriselHsv* hsv) {
    double w_hue = 0.0;
    double w_white = 0.0;
    double w_black = 0.0;
    TriangleWeights(triangle, {x, y}, &w_hue, &w_white, &w_black);
    if (w_hue < 0.0 || w_white < 0.0 || w_black < 0.0) {
        const EdgeHit hit = NearestEdge(triangle, {x, y});
        w_hue = hit.w_hue;
        w_white = hit.w_white;
    }
    const double value = w_hue + w_white;
    hsv->v = value;
    if (value > 0.0) {
        hsv->s = w_hue / value;
    }
}

// Inverts the diamond mapping: with l = v(1 - s/2) and k = v*s, the x offset is |1 - 2l| + 2k - 1
// and the y offset is 1 - 2l, in radii. Example v 1, s 1: l 0.5 and k 1 give the right vertex (x +
// radius, y).
BriselPointD BriselHsvDiamondPoint(double x, double y, double radius, const BriselHsv& hsv) {
    const double l = hsv.v - hsv.v * hsv.s / 2.0;
    const double k = hsv.v * hsv.s;
    return {x + (std::fabs(1.0 - 2.0 * l) + 2.0 * k - 1.0) * radius, y + (1.0 - 2.0 * l) * radius};
}

void BriselHsvFromDiamondPoint(double cx, double cy, double radius, double x, double y, BriselHsv* hsv) {
    double yp = (y - cy) / radius;
    double xp = (x - cx) / radius;
    if (std::fabs(yp) + std::fabs(xp) > 1.0) {
        // Pull the point onto the outline: the nearest vertex, else straight across to the nearest edge.
        const double q = (std::fabs(yp) + std::fabs(xp) - 1.0) / 2.0;
        if (std::fabs(xp) <= q) {
            xp = 0.0;
            yp = Sign(yp);
        } else if (std::fabs(yp) <= q) {
            xp = Sign(xp);
            yp = 0.0;
        } else {
            xp = Sign(xp) * (std::fabs(xp) - q);
            yp = Sign(yp) * (std::fabs(yp) - q);
        }
    }
    // Uses the same k and v as the renderer's HsvDiamond, so a picked point and its drawn colour
    // agree.
    const double k = (xp + 1.0 - std::fabs(yp)) / 2.0;
    const double v = (1.0 - yp) / 2.0 + k / 2.0;
    hsv->v = v;
    if (v > 0.0) {
        hsv->s = k / v;
    }
}

// Rejects non-finite input, then clamps lightness and radius fraction to [0, 1]. It turns the
// screen angle into an OKLCH hue by adding kBriselOklchScreenHueOffset. Chroma is the cache's
// maximum at that hue times f raised to kBriselWheelChromaExponent, with SetLightness called first
// so the lookup uses this lightness.
bool BriselComputeOklchWheelState(double l, double angle, double radius_fraction, BriselOklchGamutCache* cache,
                                  BriselOklchWheelState* state) {
    if (!std::isfinite(l) || !std::isfinite(angle) || !std::isfinite(radius_fraction)) {
        return false;
    }
    const double lightness = BriselClampUnit(l);
    const double f = BriselClampUnit(radius_fraction);
    const double wrapped = BriselWrapHueDegrees(angle);
    const double hue = BriselWrapHueDegrees(wrapped + kBriselOklchScreenHueOffset);
    cache->SetLightness(lightness);
    const double c = cache->MaxChromaAtHue(hue) * std::pow(f, kBriselWheelChromaExponent);
    const BriselRgb8 rgb = BriselOklchToRgb8(lightness, c, hue);
    *state = {lightness, c, hue, rgb.r, rgb.g, rgb.b, wrapped, f};
    return true;
}

// Inverts the wheel mapping: f = (c / max)^0.8695652173913044, where the exponent is 1/1.15.
// Chroma above the maximum clamps to the rim, and zero chroma or a zero maximum gives the centre.
// The stored angle is the hue minus the screen offset.
bool BriselOklchWheelStateFromColor(const BriselPickerColor& color, BriselOklchGamutCache* cache,
                                    BriselOklchWheelState* state) {
    if (!std::isfinite(color.oklchL) || !std::isfinite(color.oklchC) || !std::isfinite(color.oklchH)) {
        return false;
    }
    cache->SetLightness(color.oklchL);
    const double m = cache->MaxChromaAtHue(color.oklchH);
    double f = 0.0;
    if (m > 0.0 && color.oklchC > 0.0) {
        f = std::pow(std::clamp(color.oklchC / m, 0.0, 1.0), 0.8695652173913044);
    }
    const BriselRgb8 rgb = BriselPickerColorToRgb8(color);
    *state = {color.oklchL, color.oklchC,  BriselWrapHueDegrees(color.oklchH),
              rgb.r,        rgb.g,         rgb.b,
              BriselWrapHueDegrees(color.oklchH - kBriselOklchScreenHueOffset), f};
    return true;
}

// A fresh press must land inside the disc, while a continuing drag outside it clamps to the rim
// (fraction 1) at the pointer's angle. The angle runs from +x toward +y in [0, 360), and a NaN or
// non-positive radius is rejected.
bool BriselOklchWheelPick(double cx, double cy, double radius, double x, double y, double l, bool continuing,
                          BriselOklchGamutCache* cache, BriselOklchWheelState* state) {
    if (!(radius > 0.0)) {
        return false;
    }
    const double dx = x - cx;
    const double dy = y - cy;
    const double distance = std::hypot(dx, dy);
    if (!continuing && distance > radius) {
        return false;
    }
    const double f = std::min(distance, radius) / radius;
    double angle = std::atan2(dy, dx) * kGeometryRadiansToDegrees;
    if (angle < 0.0) {
        angle += 360.0;
    }
    return BriselComputeOklchWheelState(l, angle, f, cache, state);
}

// Inverse of the pick: places the marker at the stored screen angle and fraction of the radius.
BriselPointD BriselOklchWheelMarkerPoint(double cx, double cy, double radius, const BriselOklchWheelState& state) {
    const double a = state.angle * kGeometryDegreesToRadians;
    const double r = state.radiusFraction * radius;
    return {cx + std::cos(a) * r, cy + std::sin(a) * r};
}

// Builds a 120-degree arc on a circle 147.83 units from the centre. Arc 2 spans 300 to 60 degrees
// and any other number spans 120 to 240, so the two arcs lie on opposite sides of the picker.
BriselLightnessArc::BriselLightnessArc(double x, double y, double picker_radius, int arc_number) {
    const double u = picker_radius / kUnitsPerRadius;
    arc = arc_number;
    cx = x;
    cy = y;
    radius = kArcRadiusUnits * u;
    strokeWidth = 3.0 * u;
    markerRadius = 4.0 * u;
    startAngle = arc_number == 2 ? 300.0 : 120.0;
    sweep = kArcSweep;
    hitTolerance = 9.0 * u;
}

namespace {

// Point at raw sweep position s (0 at the start angle, 1 at the end).
BriselPointD ArcPointAtSweep(const BriselLightnessArc& arc, double s, double* angle_out) {
    const double angle = BriselWrapHueDegrees(s * arc.sweep + arc.startAngle);
    if (angle_out != nullptr) {
        *angle_out = angle;
    }
    const double a = angle * kGeometryDegreesToRadians;
    return {arc.cx + std::cos(a) * arc.radius, arc.cy + std::sin(a) * arc.radius};
}

}  // namespace

BriselPointD BriselLightnessArcPoint(const BriselLightnessArc& arc, double lightness_parameter) {
    const double t = BriselClampUnit(lightness_parameter);
    // Arc 2 runs against its sweep so that both arcs are dark at the bottom.
    return ArcPointAtSweep(arc, arc.arc == 2 ? 1.0 - t : t, nullptr);
}

// Maps the pointer's angle to a sweep position s in [0, 1]. A fresh press must lie within
// hitTolerance of the circle, and a continuing drag past the arc snaps to the angularly nearer
// end. A fresh press beyond the ends still counts if it falls within the larger of hitTolerance
// and markerRadius of an end point.
bool BriselLightnessArc::Project(double x, double y, bool continuing, BriselArcProjection* projection) const {
    const double dx = x - cx;
    const double dy = y - cy;
    if (!continuing && std::fabs(std::hypot(dx, dy) - radius) > hitTolerance) {
        return false;
    }
    double f = BriselWrapHueDegrees(std::atan2(dy, dx) * kGeometryRadiansToDegrees - startAngle);
    // An angle a hair below a full turn is read as the start angle, so rounding just before
    // startAngle does not jump to the far side of the gap.
    if (f >= 359.999999999) {
        f = 0.0;
    }
    double s = 0.0;
    if (f <= sweep + 1e-9) {
        s = std::min(sweep, f) / sweep;
    } else if (continuing) {
        // f - sweep is the overshoot past the end and 360 - f the distance back to the start. At f
        // = 200 with sweep 120, 80 < 160 picks the end.
        s = (f - sweep) < (360.0 - f) ? 1.0 : 0.0;
    } else {
        const double end_tolerance = std::max(hitTolerance, markerRadius);
        const BriselPointD pointer{x, y};
        if (DistanceSquared(pointer, ArcPointAtSweep(*this, 0.0, nullptr)) <= end_tolerance * end_tolerance) {
            s = 0.0;
        } else if (DistanceSquared(pointer, ArcPointAtSweep(*this, 1.0, nullptr)) <= end_tolerance * end_tolerance) {
            s = 1.0;
        } else {
            return false;
        }
    }
    // The returned point and angle come from the snapped s, not from the raw pointer.
    projection->point = ArcPointAtSweep(*this, s, &projection->angle);
    projection->lightnessParameter = arc == 2 ? 1.0 - s : s;
    return true;
}

// Parameter 0 is true black, and any positive parameter starts at 0.05335, so lightness jumps from
// 0 to 0.05335 at the dark end.
double BriselLightnessFromArcParameter(double t) {
    if (t <= 0.0) {
        return 0.0;
    }
    return kDarkestArcLightness + kArcLightnessSpan * t;
}

// Lightness at or below the darkest step maps to 0. Example: l 0.5 gives (0.5 - 0.05335)/0.94665,
// about 0.4718.
double BriselArcParameterFromLightness(double l) {
    if (l <= kDarkestArcLightness) {
        return 0.0;
    }
    return (l - kDarkestArcLightness) / kArcLightnessSpan;
}

// b is 0.996 of the radius and the side is b*sqrt3. Chroma 0 runs down x = cx - b/2, and the
// square is centred vertically on cy.
BriselSliceSquare::BriselSliceSquare(double cx, double cy, double radius) {
    const double b = 0.996 * radius;
    side = b * kSqrt3;
    left = cx - b / 2.0;
    top = cy - side / 2.0;
}

// Maps chroma 0 to kBriselMaxSliceChroma across the square and lightness 1 at the top down to 0 at
// the bottom; the renderer's ChromaSlice inverts this mapping.
BriselPointD BriselSlicePoint(const BriselSliceSquare& square, double l, double c) {
    return {square.left + c / kBriselMaxSliceChroma * square.side, square.top + (1.0 - l) * square.side};
}

// Makes one bridge per gap between consecutive boundary intervals, from the end of one interval to
// the start of the next, and caches both endpoints' linear sRGB. Fewer than two intervals give no
// bridges.
std::vector<BriselSliceBridge> BriselBuildSliceBridges(const BriselOklchHueSlice& slice,
                                                       const std::vector<BriselChromaInterval>& directions) {
    std::vector<BriselSliceBridge> bridges;
    for (size_t i = 0; i + 1 < directions.size(); ++i) {
        BriselSliceBridge bridge;
        bridge.p = BriselBoundaryPointForDirection(slice, directions[i].end);
        bridge.q = BriselBoundaryPointForDirection(slice, directions[i + 1].start);
        bridge.pLinear = BriselOklchToLinearSrgb(bridge.p.l, bridge.p.c, bridge.p.h);
        bridge.qLinear = BriselOklchToLinearSrgb(bridge.q.l, bridge.q.c, bridge.q.h);
        bridges.push_back(bridge);
    }
    return bridges;
}

// Skips the work when the wrapped hue is unchanged and an outline exists. Otherwise the outline
// starts at black, walks each interval as kOutlineStepsPerInterval chords tagged with their
// direction range t0..t1, and inserts bridge i after interval i as a straight segment with t0 = t1
// = 0. It closes back to black from the last interval's end.
void BriselOklchSliceGeometry::Rebuild(double hue_degrees) {
    const double hue = BriselWrapHueDegrees(hue_degrees);
    if (!outline_.empty() && hue == hue_) {
        return;
    }
    hue_ = hue;
    slice_ = BriselComputeOklchHueSlice(hue);
    const std::vector<BriselChromaInterval> directions = BriselComputeBoundaryDirections(slice_);
    bridges_ = BriselBuildSliceBridges(slice_, directions);
    outline_.clear();
    auto straight = [this](double l0, double c0, double l1, double c1) {
        outline_.push_back({l0, c0, hue_, l1, c1, hue_, 0.0, 0.0});
    };
    // With no boundary directions the outline stays empty, so the next call for the same hue
    // recomputes.
    if (directions.empty()) {
        return;
    }
    const BriselOklch first = BriselBoundaryPointForDirection(slice_, directions.front().start);
    straight(0.0, 0.0, first.l, first.c);
    for (size_t i = 0; i < directions.size(); ++i) {
        const BriselChromaInterval& interval = directions[i];
        if (interval.end > interval.start) {
            BriselOklch from = BriselBoundaryPointForDirection(slice_, interval.start);
            for (int step = 1; step <= kOutlineStepsPerInterval; ++step) {
                const double t0 = interval.start + (interval.end - interval.start) * (step - 1) / kOutlineStepsPerInterval;
                // The final chord uses interval.end exactly, so it meets the following bridge,
                // which starts at that same boundary point.
                const double t1 = step == kOutlineStepsPerInterval
                                      ? interval.end
                                      : interval.start + (interval.end - interval.start) * step / kOutlineStepsPerInterval;
                const BriselOklch to = BriselBoundaryPointForDirection(slice_, t1);
                outline_.push_back({from.l, from.c, hue_, to.l, to.c, hue_, t0, t1});
                from = to;
            }
        }
        if (i < bridges_.size()) {
            straight(bridges_[i].p.l, bridges_[i].p.c, bridges_[i].q.l, bridges_[i].q.c);
        }
    }
    const BriselChromaInterval& last = directions.back();
    if (last.end > last.start) {
        const BriselOklch end = BriselBoundaryPointForDirection(slice_, last.end);
        straight(end.l, end.c, 0.0, 0.0);
    }
}

// Solves (l, c) = wp*p + wq*q for the two weights. The point lies in the triangle formed by black,
// p and q when both weights are non-negative and sum to at most 1, within 1e-12. Collinear p and q
// give det 0 and never match.
bool BriselOklchSliceGeometry::BridgeWeights(const BriselSliceBridge& bridge, double l, double c, double* wp,
                                             double* wq) {
    const double det = bridge.p.l * bridge.q.c - bridge.q.l * bridge.p.c;
    if (det == 0.0) {
        return false;
    }
    *wp = (bridge.q.c * l - bridge.q.l * c) / det;
    *wq = (bridge.p.l * c - bridge.p.c * l) / det;
    return *wp >= -1e-12 && *wq >= -1e-12 && *wp + *wq <= 1.000000000001;
}

bool BriselOklchSliceGeometry::Contains(double l, double c) const {
    if (BriselOklchSliceContains(slice_, l, c)) {
        return true;
    }
    double wp = 0.0;
    double wq = 0.0;
    for (const BriselSliceBridge& bridge : bridges_) {
        if (BridgeWeights(bridge, l, c, &wp, &wq)) {
            return true;
        }
    }
    return false;
}

// Inside a bridge, the colour mixes the endpoints' linear sRGB by the weights, scaled by (wp +
// wq)^2, then converts back to OKLCH. Its hue and lightness can therefore differ from the slice
// hue and the input l.
BriselOklch BriselOklchSliceGeometry::ColorAt(double l, double c) const {
    if (BriselOklchSliceContains(slice_, l, c)) {
        return {l, c, hue_};
    }
    double wp = 0.0;
    double wq = 0.0;
    for (const BriselSliceBridge& bridge : bridges_) {
        if (BridgeWeights(bridge, l, c, &wp, &wq)) {
            const double scale = Square(wp + wq);
            const double r = (wp * bridge.pLinear.r + wq * bridge.qLinear.r) * scale;
            const double g = (wp * bridge.pLinear.g + wq * bridge.qLinear.g) * scale;
            const double b = (wp * bridge.pLinear.b + wq * bridge.qLinear.b) * scale;
            const BriselOklab lab = BriselLinearSrgbToOklab(r, g, b);
            return {lab.l, std::hypot(lab.a, lab.b), BriselWrapHueDegrees(std::atan2(lab.b, lab.a) * kGeometryRadiansToDegrees)};
        }
    }
    // Not on the slice: the nearest real colour at this lightness.
    return {l, BriselClampChromaToGamut(slice_, l, c), hue_};
}

// A pointer inside the slice picks its own lightness and chroma. Otherwise the nearest slice point
// is found in square units, starting from grey at the pointer's clamped lightness. Straight
// segments are projected exactly; curved chords only locate the nearest chord, and that chord and
// its neighbours are refined on the true boundary.
BriselSlicePickResult BriselSlicePick(const BriselOklchSliceGeometry& geometry, const BriselSliceSquare& square,
                                      double x, double y) {
    BriselSlicePickResult result;
    const double v = (y - square.top) / square.side;
    const double w = (x - square.left) / square.side;
    if (v >= 0.0 && v <= 1.0 && w >= 0.0 && geometry.Contains(1.0 - v, kBriselMaxSliceChroma * w)) {
        result.l = 1.0 - v;
        result.c = kBriselMaxSliceChroma * w;
        result.color = geometry.ColorAt(result.l, result.c);
        result.marker = {x, y};
        return result;
    }
    // Work in square units: (1 - L, c / 0.4) against the pointer's (v, w).
    const BriselPointD pointer{w, v};
    auto to_square = [](double l, double c) { return BriselPointD{c / kBriselMaxSliceChroma, 1.0 - l}; };
    double best_l = std::clamp(1.0 - v, 0.0, 1.0);
    double best_c = 0.0;
    double best_distance = DistanceSquared(pointer, to_square(best_l, best_c));
    auto consider = [&](double l, double c) {
        const double d = DistanceSquared(pointer, to_square(l, c));
        if (d < best_distance) {
            best_distance = d;
            best_l = l;
            best_c = c;
        }
    };
    const std::vector<BriselSliceOutlineSegment>& outline = geometry.Outline();
    std::vector<size_t> curved;
    size_t nearest_curved = 0;
    double nearest_curved_distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < outline.size(); ++i) {
        const BriselSliceOutlineSegment& segment = outline[i];
        const BriselPointD a = to_square(segment.startL, segment.startC);
        const BriselPointD b = to_square(segment.endL, segment.endC);
        const double s = ProjectOntoSegment(a, b, pointer);
        // t0 == t1 marks the straight segments (edges to black and bridges), whose projection is
        // already exact.
        if (segment.t0 == segment.t1) {
            consider(segment.startL + (segment.endL - segment.startL) * s,
                     segment.startC + (segment.endC - segment.startC) * s);
            continue;
        }
        const double d = DistanceSquared(pointer, Lerp(a, b, s));
        if (d < nearest_curved_distance) {
            nearest_curved_distance = d;
            nearest_curved = curved.size();
        }
        curved.push_back(i);
    }
    if (!curved.empty()) {
        // The chords only approximate the curve: refine on the curve itself around the nearest chord.
        const BriselOklchHueSlice& slice = geometry.Slice();
        auto distance_at = [&](double t) {
            const BriselOklch p = BriselBoundaryPointForDirection(slice, t);
            return DistanceSquared(pointer, to_square(p.l, p.c));
        };
        // Refines the nearest chord and one neighbour on each side, clamped to the list of curved
        // chords.
        const size_t first = nearest_curved == 0 ? 0 : nearest_curved - 1;
        const size_t last = std::min(nearest_curved + 1, curved.size() - 1);
        for (size_t k = first; k <= last; ++k) {
            double a = outline[curved[k]].t0;
            double b = outline[curved[k]].t1;
            // Runs a golden-section search over direction t within the chord's range, shrinking
            // the bracket by 0.618 on each of 32 iterations. The better end point and the final
            // midpoint are both compared, so a minimum at an end is not lost.
            double t_best = distance_at(a) <= distance_at(b) ? a : b;
            double d_best = distance_at(t_best);
            double x1 = b - kGoldenRatio * (b - a);
            double x2 = a + kGoldenRatio * (b - a);
            double f1 = distance_at(x1);
            double f2 = distance_at(x2);
            for (int iteration = 0; iteration < kGoldenIterations; ++iteration) {
                if (f1 <= f2) {
                    b = x2;
                    x2 = x1;
                    f2 = f1;
                    x1 = b - kGoldenRatio * (b - a);
                    f1 = distance_at(x1);
                } else {
                    a = x1;
                    x1 = x2;
                    f1 = f2;
                    x2 = a + kGoldenRatio * (b - a);
                    f2 = distance_at(x2);
                }
            }
            const double t_mid = (a + b) / 2.0;
            const double d_mid = distance_at(t_mid);
            if (d_mid < d_best) {
                d_best = d_mid;
                t_best = t_mid;
            }
            const BriselOklch p = BriselBoundaryPointForDirection(slice, t_best);
            consider(p.l, p.c);
        }
    }
    result.l = best_l;
    result.c = best_c;
    result.color = geometry.ColorAt(best_l, best_c);
    result.marker = BriselSlicePoint(square, best_l, best_c);
    return result;
}

// Builds an integer box around a disc: floor on the top-left and ceil plus one on the
// bottom-right. Example x 10.5, r 2: left 8, right 14. Non-finite input, a non-positive radius and
// values beyond int32 range are rejected.
bool BriselDiscRegionBounds(double x, double y, double r, std::int32_t bounds[4]) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r) || r <= 0.0) {
        return false;
    }
    const double left = std::floor(x - r);
    const double top = std::floor(y - r);
    const double right = std::ceil(x + r) + 1.0;
    const double bottom = std::ceil(y + r) + 1.0;
    const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (std::fabs(left) > limit || std::fabs(top) > limit || std::fabs(right) > limit || std::fabs(bottom) > limit ||
        right <= left || bottom <= top) {
        return false;
    }
    bounds[0] = static_cast<std::int32_t>(left);
    bounds[1] = static_cast<std::int32_t>(top);
    bounds[2] = static_cast<std::int32_t>(right);
    bounds[3] = static_cast<std::int32_t>(bottom);
    return true;
}

// Band half width: the larger of marker radius and hit tolerance, plus 2 pixels.
double BriselArcBandHalfWidth(const BriselLightnessArc& arc) {
    return std::max(arc.markerRadius, arc.hitTolerance) + 2.0;
}

// Builds a closed polygon around the arc: 121 points along the outer edge from start to end, then
// 121 back along the inner edge, each rounded to a whole pixel. The inner radius is clamped at 0.
std::vector<BriselPointD> BriselArcBandPolygon(const BriselLightnessArc& arc) {
    constexpr int kSteps = 120;
    const double a = BriselArcBandHalfWidth(arc);
    const double outer = arc.radius + a;
    const double inner = std::max(arc.radius - a, 0.0);
    std::vector<BriselPointD> points;
    points.reserve(2 * (kSteps + 1));
    auto add = [&](int step, double radius) {
        const double angle = (arc.startAngle + arc.sweep * step / kSteps) * kGeometryDegreesToRadians;
        points.push_back({BriselRoundHalfAwayFromZero(arc.cx + std::cos(angle) * radius),
                          BriselRoundHalfAwayFromZero(arc.cy + std::sin(angle) * radius)});
    };
    for (int step = 0; step <= kSteps; ++step) {
        add(step, outer);
    }
    for (int step = kSteps; step >= 0; --step) {
        add(step, inner);
    }
    return points;
}

}  // namespace brisel
