/*
 * Decides whether the pointer may leave a group slot without its flyout closing.
 * BriselPointInGroupBridge tests the strip between the band and the flyout.
 * BriselGroupHoverCorridorHolds tests a triangle from the pointer's exit point to the flyout's
 * near edge, using the caller's record of that point, an advancing anchor and a grace deadline.
 */
#include "native/document_toolbar/toolbar_group_hover.h"

#include "native/document_toolbar/toolbar_strip_layout.h"

namespace brisel {
namespace {

// Twice the signed area of a, b, p; its sign tells which side of the line from a to b p lies on.
long long Cross(POINT a, POINT b, POINT p) {
    return static_cast<long long>(b.x - a.x) * (p.y - a.y) - static_cast<long long>(b.y - a.y) * (p.x - a.x);
}

// Inside or on an edge when no two signs disagree, for either winding.
bool InTriangle(POINT a, POINT b, POINT c, POINT p) {
    const long long d1 = Cross(a, b, p);
    const long long d2 = Cross(b, c, p);
    const long long d3 = Cross(c, a, p);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

bool SideDock(int side) { return side == kBriselToolbarSideLeft || side == kBriselToolbarSideRight; }

}  // namespace

bool BriselPointInGroupBridge(int side, const RECT& band, const RECT& flyout, POINT point) {
    RECT bridge{};
    switch (side) {
        case kBriselToolbarSideLeft: bridge = RECT{band.left, band.top, flyout.left, band.bottom}; break;
        case kBriselToolbarSideRight: bridge = RECT{flyout.right, band.top, band.right, band.bottom}; break;
        case kBriselToolbarSideTop: bridge = RECT{band.left, band.top, band.right, flyout.top}; break;
        default: bridge = RECT{band.left, flyout.bottom, band.right, band.bottom}; break;
    }
    // Only the part outside the band counts; on a bottom dock (the default case) the bridge runs
    // from the flyout's bottom to the band's bottom.
    return ::PtInRect(&bridge, point) != FALSE && ::PtInRect(&band, point) == FALSE;
}

bool BriselGroupHoverCorridorHolds(BriselGroupHover* hover, int side, const RECT& flyout, POINT point,
                                   std::uint64_t tick, bool overSiblingSlot) {
    if (hover == nullptr || !hover->tracking) return false;
    POINT edgeA{};
    POINT edgeB{};
    long long progress = 0;
    if (SideDock(side)) {
        if (overSiblingSlot) return false;
        // The flyout opens away from the strip: right of a left dock, left of a right dock.
        const bool toRight = side == kBriselToolbarSideLeft;
        const LONG x = toRight ? flyout.left : flyout.right;
        edgeA = POINT{x, flyout.top};
        edgeB = POINT{x, flyout.bottom};
        progress = toRight ? point.x - hover->anchorPoint.x : hover->anchorPoint.x - point.x;
    } else {
        // Above the strip normally; a flyout that found no room above sits below its slot.
        const bool above = flyout.bottom <= hover->lastPoint.y;
        const LONG y = above ? flyout.bottom : flyout.top;
        edgeA = POINT{flyout.left, y};
        edgeB = POINT{flyout.right, y};
        progress = above ? hover->anchorPoint.y - point.y : point.y - hover->anchorPoint.y;
    }
    if (!InTriangle(hover->lastPoint, edgeA, edgeB, point)) return false;
    const bool moved = point.x != hover->anchorPoint.x || point.y != hover->anchorPoint.y;
    // A still pointer cannot start the grace, but once started the grace holds until the deadline;
    // any move must head further toward the flyout than the anchor.
    if (!moved && !hover->graceStarted) return false;
    if (moved && progress <= 0) return false;
    if (!hover->graceStarted) {
        hover->graceStarted = true;
        hover->graceDeadline = tick + kBriselGroupHoverGraceMs;
    }
    if (tick >= hover->graceDeadline) return false;
    // The anchor follows each accepted point, so the next move is measured from here.
    hover->anchorPoint = point;
    return true;
}

}  // namespace brisel
