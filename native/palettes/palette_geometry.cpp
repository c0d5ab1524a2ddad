/*
 * Maps the fixed 550-unit palette design onto a client rectangle and answers geometric questions
 * about it: where each slot sits, which slot a point touches or points toward, and which pixels
 * the window takes. BriselComputePaletteLayout produces the scale and offsets that the other
 * functions read, and ToClient applies them as design x scale + offset. The region functions
 * sample the same ring path the renderer strokes and OR discs into one GDI region, which goes
 * either to the caller or to the window. No state is kept between calls.
 */
#include "native/palettes/palette_geometry.h"

#include "native/app/scoped_win.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace brisel {
namespace {

// The first kBriselPaletteInnerSlotCount entries are the inner slots and the rest are the outer
// slots; geometry.outer and every enabled test depend on that order.
constexpr std::array<BriselPalettePoint, kBriselPaletteSlotCount> kSlotCenters = {{
    {275.389, 145.389},   {366.922, 183.627},  {404.607, 275.389}, {366.3695, 366.922}, {274.608, 404.607},
    {183.075, 366.369},   {145.39, 274.607},   {183.6275, 183.0745}, {275.389, 52.389}, {386.643, 82.404},
    {467.984, 164.0255},  {497.617, 275.382},  {467.602, 386.6355}, {385.981, 467.977}, {274.625, 497.61},
    {163.371, 467.594},   {82.03, 385.9735},   {52.3968, 274.617},  {82.412, 163.363},  {164.033, 82.022},
}};

constexpr std::array<BriselPalettePoint, 12> kRingPoints = {{
    {405, 299.016}, {405, 275.5}, {405, 203.979}, {346.797, 146}, {275, 146}, {203.203, 146},
    {145, 203.979}, {145, 275.5}, {145, 347.021}, {203.203, 405}, {275, 405}, {298.884, 405},
}};

// A region handed on to a new owner (the caller, or the window through SetWindowRgn).
struct RegionDeleter {
    // OwnedRegion uses this so that a region built here is deleted on any early return until
    // release() hands it on.
    void operator()(HRGN region) const noexcept { ::DeleteObject(region); }
};
using OwnedRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, RegionDeleter>;

// Zero, negative, infinite and NaN sizes all become 1, so the layout's scale stays finite and
// positive.
double SanitizedSize(double value) { return std::isfinite(value) && value > 0 ? value : 1.0; }

BriselPalettePoint ToClient(const BriselPaletteLayout& layout, const BriselPalettePoint& design) {
    return {design.x * layout.scale + layout.offsetX, design.y * layout.scale + layout.offsetY};
}

// First slot disc (index order) holding the point, or -1.
std::int32_t FirstDiscHolding(const BriselPaletteLayout& layout, bool outerSlots, double x, double y) {
    // The boundary counts as inside (>=). When discs overlap, the loop returns the lowest enabled
    // index, and disabled outer slots are skipped entirely.
    const double radius = kBriselPaletteSlotRadius * layout.scale;
    for (std::int32_t index = 0; index < kBriselPaletteSlotCount; ++index) {
        if (!BriselIsPaletteSlotEnabled(index, outerSlots)) continue;
        const BriselPalettePoint center = ToClient(layout, kSlotCenters[index]);
        const double dx = x - center.x;
        const double dy = y - center.y;
        if (radius * radius >= dx * dx + dy * dy) return index;
    }
    return -1;
}

HRESULT GeometryLastError() {
    const DWORD error = ::GetLastError();
    // HRESULT_FROM_WIN32(0) is S_OK, so a call that failed without setting a last error is
    // reported as error 1 to keep the result a failure.
    return HRESULT_FROM_WIN32(error != 0 ? error : 1);
}

// Bernstein form of a cubic Bezier for t in [0, 1]: t = 0 gives p0, t = 1 gives p3, and p1 and p2
// only pull the curve.
BriselPalettePoint CubicPoint(const BriselPalettePoint& p0, const BriselPalettePoint& p1, const BriselPalettePoint& p2,
                              const BriselPalettePoint& p3, double t) {
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

}  // namespace

const std::array<BriselPalettePoint, kBriselPaletteSlotCount>& BriselPaletteSlotCenters() noexcept {
    return kSlotCenters;
}

const std::array<BriselPalettePoint, 12>& BriselPaletteRingDesignPoints() noexcept { return kRingPoints; }

// Fits the largest square into the rectangle and centres it. Example: 800 x 600 gives side 600,
// scale 600/550 = about 1.0909, offsets (100, 0) and centre (400, 300).
BriselPaletteLayout BriselComputePaletteLayout(double width, double height) noexcept {
    BriselPaletteLayout layout;
    layout.width = SanitizedSize(width);
    layout.height = SanitizedSize(height);
    const double side = (std::min)(layout.width, layout.height);
    layout.scale = side / kBriselPaletteDesignSize;
    layout.offsetX = (layout.width - side) / 2;
    layout.offsetY = (layout.height - side) / 2;
    layout.centerX = kBriselPaletteDesignCenter * layout.scale + layout.offsetX;
    layout.centerY = kBriselPaletteDesignCenter * layout.scale + layout.offsetY;
    return layout;
}

BriselPaletteSlotGeometry BriselGetPaletteSlotGeometry(const BriselPaletteLayout& layout, std::int32_t index) noexcept {
    BriselPaletteSlotGeometry geometry;
    // An out-of-range index returns the defaults: index -1 and radius 0.
    if (index < 0 || index >= kBriselPaletteSlotCount) return geometry;
    const BriselPalettePoint center = ToClient(layout, kSlotCenters[index]);
    geometry.index = index;
    geometry.outer = index >= kBriselPaletteInnerSlotCount;
    geometry.centerX = center.x;
    geometry.centerY = center.y;
    geometry.radius = kBriselPaletteSlotRadius * layout.scale;
    return geometry;
}

std::int32_t BriselHitTestPaletteSlot(const BriselPaletteLayout& layout, bool outerSlots, double x, double y) noexcept {
    return FirstDiscHolding(layout, outerSlots, x, y);
}

std::int32_t BriselPickPaletteSlot(const BriselPaletteLayout& layout, bool outerSlots, double x, double y) noexcept {
    const double vx = x - layout.centerX;
    const double vy = y - layout.centerY;
    const double deadZone = kBriselPaletteDeadZoneRadius * layout.scale;
    // The dead zone is inclusive. Outside it the pointer vector has non-zero length, which the
    // cosine division below relies on.
    if (vx * vx + vy * vy <= deadZone * deadZone) return -1;
    const std::int32_t onDisc = FirstDiscHolding(layout, outerSlots, x, y);
    // Only a hit on an outer disc is returned directly. An inner hit or no hit falls through to
    // the direction test, so outer slots never win by direction.
    if (onDisc >= kBriselPaletteInnerSlotCount) return onDisc;
    const double pointLength = std::sqrt(vx * vx + vy * vy);
    // Starts below -1, the smallest possible cosine, so the first inner slot always sets result;
    // the strict > keeps the lower index on ties.
    double best = -2;
    std::int32_t result = -1;
    for (std::int32_t index = 0; index < kBriselPaletteInnerSlotCount; ++index) {
        const BriselPalettePoint center = ToClient(layout, kSlotCenters[index]);
        const double sx = center.x - layout.centerX;
        const double sy = center.y - layout.centerY;
        // Cosine of the angle between the pointer's vector and the slot's vector from the ring
        // centre. The largest cosine marks the slot closest in direction, whatever the distance.
        const double cosine = (vx * sx + vy * sy) / (pointLength * std::sqrt(sx * sx + sy * sy));
        if (cosine > best) {
            best = cosine;
            result = index;
        }
    }
    return result;
}

std::array<BriselPalettePoint, 12> BriselGetPaletteRingPoints(const BriselPaletteLayout& layout) noexcept {
    std::array<BriselPalettePoint, 12> points;
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = ToClient(layout, kRingPoints[i]);
    return points;
}

bool BriselIsPaletteSlotEnabled(std::int32_t index, bool outerSlots) noexcept {
    // Inner slots are enabled for any valid index; outer slots only when outerSlots is true.
    return index >= 0 && index < kBriselPaletteSlotCount && (index < kBriselPaletteInnerSlotCount || outerSlots);
}

HRESULT BriselAddCircleToRegion(HRGN region, double cx, double cy, double r) {
    // Bounds snap outward with floor and ceil, plus 1 because GDI excludes the right and bottom
    // edges. Example: cx 100 and r 10.5 give x from 89 to 112.
    ScopedGdiObject<HRGN> disc(::CreateEllipticRgn(static_cast<int>(std::floor(cx - r)), static_cast<int>(std::floor(cy - r)),
                                                   static_cast<int>(std::ceil(cx + r) + 1),
                                                   static_cast<int>(std::ceil(cy + r) + 1)));
    if (!disc) return E_OUTOFMEMORY;
    // Combines into region in place, so region must already be a valid region, such as the empty
    // one BriselCreatePaletteRegion starts with.
    if (::CombineRgn(region, region, disc.Get(), RGN_OR) == ERROR) return GeometryLastError();
    return S_OK;
}

HRESULT BriselCreatePaletteRegion(const BriselPaletteLayout& layout, bool outerSlots, HRGN* region) {
    *region = nullptr;
    OwnedRegion made(::CreateRectRgn(0, 0, 0, 0));
    if (!made) return E_OUTOFMEMORY;
    const std::array<BriselPalettePoint, 12> ring = BriselGetPaletteRingPoints(layout);
    const double band = kBriselPaletteRegionBandRadius * layout.scale;
    // Segments start at points 1, 4 and 7 and use ring[first..first+3], so consecutive segments
    // share an end point. Each segment is covered by 49 band-radius discs; the shared ends are
    // added twice, which the OR makes harmless.
    for (int segment = 0; segment < 3; ++segment) {
        const int first = 1 + segment * 3;
        for (int j = 0; j <= kBriselPaletteRegionSegmentSteps; ++j) {
            const double t = static_cast<double>(j) / kBriselPaletteRegionSegmentSteps;
            const BriselPalettePoint point = CubicPoint(ring[first], ring[first + 1], ring[first + 2], ring[first + 3], t);
            const HRESULT hr = BriselAddCircleToRegion(made.get(), point.x, point.y, band);
            if (FAILED(hr)) return hr;
        }
    }
    HRESULT hr = BriselAddCircleToRegion(made.get(), layout.centerX, layout.centerY,
                                         kBriselPaletteRegionCenterRadius * layout.scale);
    if (FAILED(hr)) return hr;
    // Adds one disc per enabled slot, slightly larger than the drawn slot radius, so only shown
    // slots take input.
    for (std::int32_t index = 0; index < kBriselPaletteSlotCount; ++index) {
        if (!BriselIsPaletteSlotEnabled(index, outerSlots)) continue;
        const BriselPaletteSlotGeometry slot = BriselGetPaletteSlotGeometry(layout, index);
        hr = BriselAddCircleToRegion(made.get(), slot.centerX, slot.centerY, kBriselPaletteRegionSlotRadius * layout.scale);
        if (FAILED(hr)) return hr;
    }
    *region = made.release();
    return S_OK;
}

HRESULT BriselApplyPaletteWindowRegion(HWND window, const BriselPaletteLayout& layout, bool outerSlots,
                                       bool fullRectangle) {
    if (window == nullptr) return E_HANDLE;
    OwnedRegion region;
    if (fullRectangle) {
        RECT client{};
        if (!::GetClientRect(window, &client)) return GeometryLastError();
        region.reset(::CreateRectRgn(client.left, client.top, client.right, client.bottom));
        if (!region) return E_OUTOFMEMORY;
    } else {
        HRGN made = nullptr;
        const HRESULT hr = BriselCreatePaletteRegion(layout, outerSlots, &made);
        if (FAILED(hr)) return hr;
        region.reset(made);
    }
    // SetWindowRgn takes ownership only on success; on failure, OwnedRegion still deletes the
    // region on return.
    if (::SetWindowRgn(window, region.get(), TRUE) == 0) return GeometryLastError();
    region.release();  // the window owns it now
    return S_OK;
}

}  // namespace brisel
