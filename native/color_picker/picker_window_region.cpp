/*
 * Builds the picker window's hit region with GDI by OR-ing shapes into a region the caller owns: a
 * disc for a picker, and for a lightness arc its band polygon plus a disc at each end, so the band
 * gets rounded caps. Each newly created shape is wrapped so it is deleted after the combine, and
 * every failure comes back as a Win32 error code.
 */
#include "native/color_picker/picker_window_region.h"

#include <cmath>
#include <vector>

#include "native/app/scoped_win.h"

namespace brisel {

namespace {

// Takes ownership of created; a null handle means the GDI create call failed and is reported as
// out of memory.
DWORD CombineInto(HRGN region, HRGN created) {
    const ScopedGdiObject<HRGN> shape(created);
    if (!shape) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // CombineRgn returns ERROR only on failure; any other region type counts as success.
    return CombineRgn(region, region, shape.Get(), RGN_OR) == ERROR ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

}  // namespace

DWORD BriselAddDiscRegion(HRGN region, double x, double y, double r) {
    std::int32_t bounds[4] = {};
    if (region == nullptr || !BriselDiscRegionBounds(x, y, r, bounds)) {
        return ERROR_INVALID_PARAMETER;
    }
    return CombineInto(region, CreateEllipticRgn(bounds[0], bounds[1], bounds[2], bounds[3]));
}

DWORD BriselAddArcBandRegion(HRGN region, const BriselLightnessArc& arc) {
    if (region == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::vector<BriselPointD> polygon = BriselArcBandPolygon(arc);
    std::vector<POINT> points;
    points.reserve(polygon.size());
    for (const BriselPointD& p : polygon) {
        // Converting a non-finite double to LONG is undefined, so one bad point rejects the whole
        // band before anything is added.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return ERROR_INVALID_PARAMETER;
        }
        points.push_back({static_cast<LONG>(p.x), static_cast<LONG>(p.y)});
    }
    DWORD status = CombineInto(region, CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING));
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // The caps are discs of the band's half width at the arc points t = 0 and t = 1. If a cap
    // fails, the polygon is already in the region.
    const double a = BriselArcBandHalfWidth(arc);
    for (double t : {0.0, 1.0}) {
        const BriselPointD end = BriselLightnessArcPoint(arc, t);
        status = BriselAddDiscRegion(region, end.x, end.y, a);
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace brisel
