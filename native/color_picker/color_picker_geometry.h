#pragma once
// Geometry of the colour picker HUD: where the pickers sit, the shapes inside each picker, and the
// mapping between a picker colour and a point. Screen coordinates: x right, y down; screen angles
// are degrees clockwise from the positive x axis. One design unit is u = R / 116.

#include <cstdint>
#include <string_view>
#include <vector>

#include "native/color_picker/color_math.h"
#include "native/color_picker/oklch_gamut_boundary.h"
#include "native/color_picker/oklch_gamut_cache.h"

namespace brisel {

// OKLCH hue shown straight up on the disc and the rings.
inline constexpr double kBriselOklchTopHue = 84.8256487569015;
// Disc screen angle 0 (pointing right) shows this hue.
inline constexpr double kBriselOklchScreenHueOffset = 174.8256487569015;
inline constexpr double kBriselWheelChromaExponent = 1.15;

enum BriselPickerProfile : std::int32_t {
    kBriselPickerProfileOklch = 0,
    kBriselPickerProfileHsvSquare = 1,
    kBriselPickerProfileHsvTriangle = 2,
    kBriselPickerProfileHsvDiamond = 3,
    kBriselPickerProfileOklchChroma = 4,
};

// Settings ids: "oklch", "hsvSquare", "hsvTriangle", "hsvDiamond"; anything else is the chroma slice.
BriselPickerProfile BriselPickerProfileFromId(std::string_view id);

struct BriselPointD {
    double x = 0.0;
    double y = 0.0;
};

struct BriselRectD {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

struct BriselSizeD {
    double width = 0.0;
    double height = 0.0;
};

// What the layout needs of the presentation: its stacking direction and one picker's diameter.
struct BriselPickerLayoutInput {
    bool vertical = false;
    double diameterDip = 600.0;
};

struct BriselPickerLayout {
    static constexpr int kMaxPickers = 3;
    struct Picker {
        double x = 0.0;
        double y = 0.0;
        double radius = 0.0;
    };
    std::int32_t count = 0;
    double scale = 0.0;
    Picker pickers[kMaxPickers] = {};
    double hitRadius = 0.0;

    // The first picker whose hit disc holds the point, else -1.
    int PickerAt(double x, double y) const;
};

BriselPickerLayout BriselComputePickerLayout(double client_width, double client_height, int count,
                                             const BriselPickerLayoutInput& settings);
BriselSizeD BriselPickerWindowSize(int count, const BriselPickerLayoutInput& settings, double scale);
BriselRectD BriselPickerSquareBounds(double x, double y, double radius);
BriselRectD BriselFitRectInWorkArea(const BriselSizeD& size, const BriselPointD& centre, const BriselRectD& work_area);

// Hue ring around the HSV shapes and the OKLCH slice.
struct BriselHsvRingGeometry {
    BriselHsvRingGeometry(double x, double y, double radius);
    // 1 ring band, 2 inside the HSV square, 0 elsewhere.
    int RegionAt(double x, double y) const;
    double MarkerDiameter() const;
    // Distance of the ring marker's centre from the picker's centre.
    double MarkerRadius() const;

    double cx = 0.0;
    double cy = 0.0;
    double unit = 0.0;
    double outerRadius = 0.0;
    double innerRadius = 0.0;
    double squareHalfExtent = 0.0;
};

BriselPointD BriselHsvRingPoint(const BriselHsvRingGeometry& geometry, double hsv_hue);
double BriselHsvRingHueAt(const BriselHsvRingGeometry& geometry, double x, double y, double fallback_hue);
BriselPointD BriselOklchRingPoint(const BriselHsvRingGeometry& geometry, double oklch_hue);
double BriselOklchRingHueAt(const BriselHsvRingGeometry& geometry, double x, double y, double fallback_hue);

BriselPointD BriselHsvSquarePoint(const BriselHsvRingGeometry& geometry, const BriselHsv& hsv);
// region: 1 the ring (hue), 2 the square (saturation and value); other regions leave hsv unchanged.
void BriselHsvFromPointer(const BriselHsvRingGeometry& geometry, int region, double x, double y, BriselHsv* hsv);

struct BriselHsvTriangle {
    BriselHsvTriangle(double x, double y, double radius);
    BriselPointD hue;
    BriselPointD white;
    BriselPointD black;
};

BriselPointD BriselHsvTrianglePoint(const BriselHsvTriangle& triangle, const BriselHsv& hsv);
BriselPointD BriselNearestTriangleEdgePoint(const BriselHsvTriangle& triangle, double x, double y);
void BriselHsvFromTrianglePoint(const BriselHsvTriangle& triangle, double x, double y, BriselHsv* hsv);

BriselPointD BriselHsvDiamondPoint(double x, double y, double radius, const BriselHsv& hsv);
void BriselHsvFromDiamondPoint(double cx, double cy, double radius, double x, double y, BriselHsv* hsv);

struct BriselOklchWheelState {
    double l = 0.0;
    double c = 0.0;
    double hue = 0.0;
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;
    double angle = 0.0;           // screen degrees
    double radiusFraction = 0.0;  // 0 centre, 1 rim
};

// False for non-finite input.
bool BriselComputeOklchWheelState(double l, double angle, double radius_fraction, BriselOklchGamutCache* cache,
                                  BriselOklchWheelState* state);
bool BriselOklchWheelStateFromColor(const BriselPickerColor& color, BriselOklchGamutCache* cache,
                                    BriselOklchWheelState* state);
// A continuing drag keeps picking along the rim when the pointer leaves the disc.
bool BriselOklchWheelPick(double cx, double cy, double radius, double x, double y, double l, bool continuing,
                          BriselOklchGamutCache* cache, BriselOklchWheelState* state);
BriselPointD BriselOklchWheelMarkerPoint(double cx, double cy, double radius, const BriselOklchWheelState& state);

struct BriselArcProjection {
    double lightnessParameter = 0.0;  // 0 dark end, 1 light end, on both arcs
    double angle = 0.0;               // screen degrees of the projected point
    BriselPointD point;
};

// Arc 1 (left) sets lightness at chroma 0, arc 2 (right) at the pressed wheel chroma.
struct BriselLightnessArc {
    BriselLightnessArc() = default;
    BriselLightnessArc(double cx, double cy, double picker_radius, int arc_number);
    // Unless continuing, the point must lie on the arc within the hit tolerance (or near an end).
    bool Project(double x, double y, bool continuing, BriselArcProjection* projection) const;

    int arc = 0;
    double cx = 0.0;
    double cy = 0.0;
    double radius = 0.0;
    double strokeWidth = 0.0;
    double markerRadius = 0.0;
    double startAngle = 0.0;
    double sweep = 120.0;
    double hitTolerance = 0.0;
};

BriselPointD BriselLightnessArcPoint(const BriselLightnessArc& arc, double lightness_parameter);
double BriselLightnessFromArcParameter(double t);
double BriselArcParameterFromLightness(double l);

// The lightness/chroma square of the chroma-slice picker: L 1 at the top, chroma 0 at the left.
struct BriselSliceSquare {
    BriselSliceSquare(double cx, double cy, double radius);
    double left = 0.0;
    double top = 0.0;
    double side = 0.0;
};

BriselPointD BriselSlicePoint(const BriselSliceSquare& square, double l, double c);

// Triangle black-P-Q that fills a gap between two runs of the boundary seen from black.
struct BriselSliceBridge {
    BriselOklch p;
    BriselOklch q;
    BriselLinearSrgb pLinear;
    BriselLinearSrgb qLinear;
};

// t0 == t1 marks a straight edge; otherwise a piece of the boundary curve over [t0, t1].
struct BriselSliceOutlineSegment {
    double startL = 0.0;
    double startC = 0.0;
    double startHue = 0.0;
    double endL = 0.0;
    double endC = 0.0;
    double endHue = 0.0;
    double t0 = 0.0;
    double t1 = 0.0;
};

class BriselOklchSliceGeometry {
public:
    void Rebuild(double hue_degrees);
    bool Contains(double l, double c) const;
    BriselOklch ColorAt(double l, double c) const;

    double Hue() const { return hue_; }
    const BriselOklchHueSlice& Slice() const { return slice_; }
    const std::vector<BriselSliceBridge>& Bridges() const { return bridges_; }
    const std::vector<BriselSliceOutlineSegment>& Outline() const { return outline_; }

private:
    // Weights of (l, c) in the bridge's triangle; false when it lies outside.
    static bool BridgeWeights(const BriselSliceBridge& bridge, double l, double c, double* wp, double* wq);

    double hue_ = 0.0;
    BriselOklchHueSlice slice_;
    std::vector<BriselSliceBridge> bridges_;
    std::vector<BriselSliceOutlineSegment> outline_;
};

std::vector<BriselSliceBridge> BriselBuildSliceBridges(const BriselOklchHueSlice& slice,
                                                       const std::vector<BriselChromaInterval>& directions);

struct BriselSlicePickResult {
    BriselOklch color;
    double l = 0.0;  // the picked point on the slice
    double c = 0.0;
    BriselPointD marker;
};

// A point outside the outline snaps to the nearest outline point.
BriselSlicePickResult BriselSlicePick(const BriselOklchSliceGeometry& geometry, const BriselSliceSquare& square,
                                      double x, double y);

// Window region shapes, computed without GDI so they can be checked as values.
bool BriselDiscRegionBounds(double x, double y, double r, std::int32_t bounds[4]);
// 242 points: 121 along the outer edge, then 121 back along the inner edge.
std::vector<BriselPointD> BriselArcBandPolygon(const BriselLightnessArc& arc);
double BriselArcBandHalfWidth(const BriselLightnessArc& arc);

}  // namespace brisel
