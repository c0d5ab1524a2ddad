#pragma once
// Where a ring palette window stands: a square of the panel scale at the monitor's DPI, centred
// on the pointer and kept inside the work area. Shared by the brush and brush-mode palettes.

#include <windows.h>

namespace brisel {

// The window square for a pointer: side lround(percent x dpi / 96 / 100 x 550) limited to the
// work area; false when the side is not positive.
bool BriselComputePaletteSquare(const RECT& workArea, POINT point, int scalePercent, UINT dpi, RECT* square);

// The monitor's work area and DPI at a screen point, read through a 1 x 1 probe window. Fails
// with the last Win32 error, E_FAIL for DPI 0 and E_UNEXPECTED when the probe is not per-monitor aware.
HRESULT BriselProbePaletteMonitor(POINT point, HINSTANCE instance, RECT* workArea, UINT* dpi);

// Probes, computes the square and moves the window there (topmost, not activated).
HRESULT BriselPlacePaletteWindow(HWND window, POINT point, int scalePercent, HINSTANCE instance, UINT* dpi);

}  // namespace brisel
