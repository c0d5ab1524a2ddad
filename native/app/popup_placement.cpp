/*
 * Computes a popup rectangle on one side of an anchor and, when asked, an arrow rectangle in the
 * gap between them, in the work area's coordinates. The popup slides along its side to stay inside
 * the work area, but a side without room in the perpendicular direction gives an unplaced result,
 * so the popup never covers the anchor.
 */
#include "native/app/popup_placement.h"

#include <cmath>

namespace brisel {

BriselPopupPlacement BriselPlacePopupBesideAnchor(const RECT& workArea, const RECT& anchor, int side,
                                                  std::int32_t popupWidth, std::int32_t popupHeight, double scale,
                                                  bool forceBelow, bool withArrow, std::int32_t gap) {
    BriselPopupPlacement result;
    if (forceBelow) side = kBriselPopupBelow;
    // An empty or inverted anchor, or a popup larger than the work area, leaves the result
    // unplaced.
    if (anchor.right <= anchor.left || anchor.bottom <= anchor.top) return result;
    if (workArea.right - workArea.left < popupWidth || workArea.bottom - workArea.top < popupHeight) return result;

    // std::round rounds halves away from zero.
    const LONG d = static_cast<LONG>(std::round(gap * scale));
    const LONG a = static_cast<LONG>(std::round(24 * scale));
    const LONG t = static_cast<LONG>(std::round(8 * scale));
    // With an arrow the popup sits a gap, the arrow's depth and another gap away: at scale 1.5 and
    // gap 4, d is 6, t is 12, a is 36 and distance is 24.
    const LONG distance = withArrow ? t + 2 * d : d;
    const LONG cx = (anchor.left + anchor.right) / 2;
    const LONG cy = (anchor.top + anchor.bottom) / 2;
    LONG left = 0;
    LONG top = 0;
    RECT arrow{};

    // Centred on the anchor's middle column and clamped sideways: with a work area 0 to 1000, a
    // popup 300 wide and an anchor centre of 950, left 800 becomes 700.
    if (side == kBriselPopupAbove || side == kBriselPopupBelow) {
        left = cx - popupWidth / 2;
        if (left + popupWidth > workArea.right) {
            left = workArea.right - popupWidth;
        } else if (left < workArea.left) {
            left = workArea.left;
        }
        const bool below = side == kBriselPopupBelow;
        top = below ? anchor.bottom + distance : anchor.top - distance - popupHeight;
        // The perpendicular direction is refused, never clamped, because clamping would push the
        // popup over the anchor.
        if (top < workArea.top || top + popupHeight > workArea.bottom) return result;
        arrow.left = cx - a / 2;
        arrow.right = arrow.left + a;
        // Below, the arrow starts one gap under the anchor; above, it ends one gap over it,
        // leaving the second gap between arrow and popup.
        arrow.top = below ? anchor.bottom + d : anchor.top - t - d;
        arrow.bottom = arrow.top + t;
    } else if (side == kBriselPopupRight || side == kBriselPopupLeft) {
        top = cy - popupHeight / 2;
        if (top + popupHeight > workArea.bottom) {
            top = workArea.bottom - popupHeight;
        } else if (top < workArea.top) {
            top = workArea.top;
        }
        const bool right = side == kBriselPopupRight;
        left = right ? anchor.right + distance : anchor.left - distance - popupWidth;
        if (left < workArea.left || left + popupWidth > workArea.right) return result;
        arrow.top = cy - a / 2;
        arrow.bottom = arrow.top + a;
        // Left of the anchor the arrow ends one gap before it; right of it the arrow starts one
        // gap after.
        arrow.left = right ? anchor.right + d : anchor.left - t - d;
        arrow.right = arrow.left + t;
    } else {
        return result;
    }

    result.popup = RECT{left, top, left + popupWidth, top + popupHeight};
    result.arrow = withArrow ? arrow : RECT{};
    result.placed = true;
    return result;
}

}  // namespace brisel
