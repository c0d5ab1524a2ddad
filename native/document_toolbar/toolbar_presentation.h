#pragma once
// The toolbar's presentation arithmetic: dock side, effective scale, what a display change drops,
// the bottom-dock overflow, window region circles and the settings anchor. Plain values in and
// out, so tables drive it.

#include <windows.h>

#include <string_view>

namespace brisel {

// "left" 1, "right" 2, "top" 3, anything else (including "bottom") 0.
int BriselToolbarSideFromText(std::string_view side);

// hudScalePercent x dpi / 96 / 100.
double BriselToolbarEffectiveScale(int hudScalePercent, unsigned dpi);

enum class BriselPresentationChange {
    None,         // same DPI, scale and work area
    WorkAreaOnly, // scale-dependent resources are kept
    Scale,        // DPI or scale changed: scale-dependent resources are dropped
};
BriselPresentationChange BriselClassifyPresentationChange(unsigned oldDpi, double oldScale, const RECT& oldWorkArea,
                                                          unsigned newDpi, double newScale, const RECT& newWorkArea);

// round(v) with halves away from zero, as every DIP-to-pixel step of the toolbar.
int BriselRoundPixels(double value);

// How far a bottom-docked strip with the recording control must rise so that its status pill
// (round(4 s) + round(16 s) below the special group) stays in the work area; 0 when it fits.
int BriselBottomDockOverflow(const RECT& specialGroup, const RECT& workArea, double scale);

// The region rectangle of a circle, generous by two pixels on the near and three on the far side.
RECT BriselCircleRegionRect(float x, float y, float r);

// The settings control stretched to the special group's outer edge on the given dock side.
RECT BriselStretchToSpecialGroupEdge(const RECT& control, const RECT& specialGroup, int side);

// x = left + (right - left) / 2, y = top + (bottom - top) / 2 in integers.
POINT BriselRectCenter(const RECT& rect);

}  // namespace brisel
