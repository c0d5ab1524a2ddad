/*
 * Turns toolbar settings and display metrics into pixel values: a side code from text, the
 * effective scale, how a display change is classed, the bottom-dock overflow, padded circle
 * bounds, a stretched settings rectangle and a rectangle centre. Each function works only on its
 * arguments and keeps no state.
 */
#include "native/document_toolbar/toolbar_presentation.h"

#include <cmath>

namespace brisel {

int BriselToolbarSideFromText(std::string_view side) {
    if (side == "left") return 1;
    if (side == "right") return 2;
    if (side == "top") return 3;
    return 0;
}

double BriselToolbarEffectiveScale(int hudScalePercent, unsigned dpi) {
    // Example: 125 percent at 144 DPI gives 125 × 1.5 / 100 = 1.875, and 100 percent at 96 DPI
    // gives 1.0.
    return hudScalePercent * (dpi / 96.0) / 100.0;
}

BriselPresentationChange BriselClassifyPresentationChange(unsigned oldDpi, double oldScale, const RECT& oldWorkArea,
                                                          unsigned newDpi, double newScale, const RECT& newWorkArea) {
    // The scale test runs first, so a change of both DPI and work area reports Scale. The scale
    // values are compared exactly as doubles.
    if (oldDpi != newDpi || oldScale != newScale) return BriselPresentationChange::Scale;
    if (::EqualRect(&oldWorkArea, &newWorkArea)) return BriselPresentationChange::None;
    return BriselPresentationChange::WorkAreaOnly;
}

int BriselRoundPixels(double value) { return static_cast<int>(std::lround(value)); }

int BriselBottomDockOverflow(const RECT& specialGroup, const RECT& workArea, double scale) {
    const int overflow =
        BriselRoundPixels(4.0 * scale) + BriselRoundPixels(16.0 * scale) + specialGroup.bottom - workArea.bottom;
    // Example at scale 1.5: round(6) + round(24) = 30, and a group bottom of 1000 over a work-area
    // bottom of 980 gives 30 + 20 = 50. A zero or negative result means the strip fits.
    return overflow >= 1 ? overflow : 0;
}

RECT BriselCircleRegionRect(float x, float y, float r) {
    // Example: x = 10.5, r = 4 gives left floor(6.5) − 2 = 4 and right ceil(14.5) + 3 = 18.
    return RECT{static_cast<LONG>(std::floor(x - r)) - 2, static_cast<LONG>(std::floor(y - r)) - 2,
                static_cast<LONG>(std::ceil(x + r)) + 3, static_cast<LONG>(std::ceil(y + r)) + 3};
}

RECT BriselStretchToSpecialGroupEdge(const RECT& control, const RECT& specialGroup, int side) {
    RECT stretched = control;
    switch (side) {
        // Each case moves only the edge that faces away from the dock's screen edge. Any side
        // outside 0 to 3 returns the control unchanged.
        case 0: stretched.top = specialGroup.top; break;
        case 3: stretched.bottom = specialGroup.bottom; break;
        case 1: stretched.right = specialGroup.right; break;
        case 2: stretched.left = specialGroup.left; break;
        default: break;
    }
    return stretched;
}

POINT BriselRectCenter(const RECT& rect) {
    return POINT{rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
}

}  // namespace brisel
