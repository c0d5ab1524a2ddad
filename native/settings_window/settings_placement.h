#pragma once
// Where the settings window opens: beside the toolbar's settings entry (with a marker) or centred
// on Photoshop's monitor. The decision runs over a small screen interface so tables of monitors
// and DPIs drive it; the Win32 screen is beside it.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// What the placement asks of the screen. Work areas are in virtual-screen pixels.
class BriselSettingsScreen {
public:
    virtual ~BriselSettingsScreen() = default;
    // The work area of the monitor the rectangle meets most (none when it meets no monitor).
    virtual std::optional<RECT> WorkAreaOfRect(const RECT& rect) const = 0;
    // The work area of the monitor that holds most of Photoshop's window.
    virtual std::optional<RECT> WorkAreaOfPhotoshop() const = 0;
    // The monitor nearest to the point: its work area and the DPI a per-monitor aware window reads
    // there; none when that cannot be read.
    struct Target {
        RECT workArea{};
        UINT dpi = 0;
    };
    virtual std::optional<Target> TargetNear(POINT point) const = 0;
};

struct BriselSettingsPlacement {
    RECT windowRect{};
    RECT markerRect{};
    double windowScale = 1.0;
};

// Side of the toolbar edge ("bottom", "top", "left", "right") as the popup side; -1 for others.
int BriselSettingsAnchorSide(std::string_view side);

// False with the error text when the window cannot be placed.
bool BriselComputeSettingsPlacementOn(const BriselSettingsScreen& screen, bool havePhotoshopWindow,
                                      const RECT* anchor, std::string_view side, double toolbarScale,
                                      BriselSettingsPlacement* placement, std::string* error);

// The Win32 form: the screen of this desktop and Photoshop's main window.
bool BriselComputeSettingsPlacement(HWND photoshopWindow, const RECT* anchor, std::string_view side,
                                    double toolbarScale, RECT* windowRect, RECT* markerRect, double* windowScale,
                                    std::string* error);

}  // namespace brisel
