/*
 * Positions a palette window on the monitor under a screen point. BriselProbePaletteMonitor reads
 * that monitor's work area and DPI, BriselComputePaletteSquare sizes and clamps the square, and
 * BriselPlacePaletteWindow chains the two and then moves the window.
 */
#include "native/palettes/palette_placement.h"

#include "native/app/scoped_win.h"

#include <algorithm>
#include <cmath>

namespace brisel {
namespace {

HRESULT PlacementLastError() {
    const DWORD error = ::GetLastError();
    // Maps a last error of 0 to 1 so the result stays a failure.
    return HRESULT_FROM_WIN32(error != 0 ? error : 1);
}

// Keeps [start, start + side) inside [low, high) when side fits. Example: low 0, high 1920, side
// 600 and start 1600 give 1320.
LONG Clamp(LONG start, LONG side, LONG low, LONG high) {
    if (start + side > high) return high - side;
    return (std::max)(start, low);
}

}  // namespace

bool BriselComputePaletteSquare(const RECT& workArea, POINT point, int scalePercent, UINT dpi, RECT* square) {
    // Example: 100 percent at 144 DPI gives lround(1.5 x 550) = 825 pixels.
    LONG side = std::lround(scalePercent * (dpi / 96.0) / 100.0 * 550.0);
    side = (std::min)({side, workArea.right - workArea.left, workArea.bottom - workArea.top});
    // A non-positive percent or an empty work area ends here.
    if (side <= 0) return false;
    const LONG left = Clamp(point.x - side / 2, side, workArea.left, workArea.right);
    const LONG top = Clamp(point.y - side / 2, side, workArea.top, workArea.bottom);
    *square = RECT{left, top, left + side, top + side};
    return true;
}

HRESULT BriselProbePaletteMonitor(POINT point, HINSTANCE instance, RECT* workArea, UINT* dpi) {
    const HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{sizeof(info)};
    if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return PlacementLastError();
    // A window at the point reports the DPI of the monitor it lands on. The outputs are written
    // only once every check passes.
    ScopedWindow probe(::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, point.x, point.y,
                                         1, 1, nullptr, nullptr, instance, nullptr));
    if (!probe) return PlacementLastError();
    const UINT probed = ::GetDpiForWindow(probe.Get());
    const DPI_AWARENESS awareness = ::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(probe.Get()));
    if (probed == 0) return E_FAIL;
    if (awareness != DPI_AWARENESS_PER_MONITOR_AWARE) return E_UNEXPECTED;
    *workArea = info.rcWork;
    *dpi = probed;
    return S_OK;
}

HRESULT BriselPlacePaletteWindow(HWND window, POINT point, int scalePercent, HINSTANCE instance, UINT* dpi) {
    RECT work{};
    UINT probed = 0;
    HRESULT hr = BriselProbePaletteMonitor(point, instance, &work, &probed);
    if (FAILED(hr)) return hr;
    RECT square{};
    if (!BriselComputePaletteSquare(work, point, scalePercent, probed, &square)) return E_INVALIDARG;
    *dpi = probed;
    if (!::SetWindowPos(window, HWND_TOPMOST, square.left, square.top, square.right - square.left,
                        square.bottom - square.top, SWP_NOACTIVATE)) {
        return PlacementLastError();
    }
    return S_OK;
}

}  // namespace brisel
