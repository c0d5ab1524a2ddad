#pragma once
// GDI shapes of the picker window's hit region: the discs of the pickers and the lightness-arc bands.

#include <windows.h>

#include "native/color_picker/color_picker_geometry.h"

namespace brisel {

// Both OR their shape into region; ERROR_INVALID_PARAMETER for a non-finite or empty shape.
DWORD BriselAddDiscRegion(HRGN region, double x, double y, double r);
DWORD BriselAddArcBandRegion(HRGN region, const BriselLightnessArc& arc);

}  // namespace brisel
