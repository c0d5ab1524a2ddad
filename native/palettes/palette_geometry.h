#pragma once
// The one geometry of the three ring palettes. Every palette is designed in a 550 x 550 square
// with the ring centre at (275, 275); the square is scaled uniformly into the client area and
// centred there. Free functions without state; the region functions are the only Win32 part.

#include <windows.h>

#include <array>
#include <cstdint>

namespace brisel {

inline constexpr double kBriselPaletteDesignSize = 550.0;
inline constexpr double kBriselPaletteDesignCenter = 275.0;
inline constexpr double kBriselPaletteSlotRadius = 32.0;
inline constexpr double kBriselPaletteDeadZoneRadius = 41.0;
inline constexpr double kBriselPaletteRegionBandRadius = 43.0;
inline constexpr double kBriselPaletteRegionCenterRadius = 42.0;
inline constexpr double kBriselPaletteRegionSlotRadius = 35.0;
inline constexpr int kBriselPaletteRegionSegmentSteps = 48;  // 49 samples per segment, t = j / 48
inline constexpr int kBriselPaletteSlotCount = 20;
inline constexpr int kBriselPaletteInnerSlotCount = 8;

struct BriselPalettePoint {
    double x = 0;
    double y = 0;
};

struct BriselPaletteLayout {
    double width = 1;
    double height = 1;
    double scale = 0;
    double offsetX = 0;
    double offsetY = 0;
    double centerX = 0;
    double centerY = 0;
};

struct BriselPaletteSlotGeometry {
    std::int32_t index = -1;
    bool outer = false;
    double centerX = 0;
    double centerY = 0;
    double radius = 0;
};

// Slot centres in design units, used exactly as designed (not computed from angles).
const std::array<BriselPalettePoint, kBriselPaletteSlotCount>& BriselPaletteSlotCenters() noexcept;
// The ring outline in design units: the path starts at point 1 and runs through the cubic
// segments (2, 3, 4), (5, 6, 7), (8, 9, 10); points 0 and 11 are not on it.
const std::array<BriselPalettePoint, 12>& BriselPaletteRingDesignPoints() noexcept;

// Callers pass the client rectangle's right and bottom edges.
BriselPaletteLayout BriselComputePaletteLayout(double width, double height) noexcept;
BriselPaletteSlotGeometry BriselGetPaletteSlotGeometry(const BriselPaletteLayout& layout, std::int32_t index) noexcept;
// The slot whose disc holds the client point, or -1.
std::int32_t BriselHitTestPaletteSlot(const BriselPaletteLayout& layout, bool outerSlots, double x, double y) noexcept;
// The slot a gesture's pointer selects: -1 in the dead zone, an outer slot only when the pointer
// lies on it, otherwise the inner slot in whose direction the pointer lies (ties to the lower index).
std::int32_t BriselPickPaletteSlot(const BriselPaletteLayout& layout, bool outerSlots, double x, double y) noexcept;
std::array<BriselPalettePoint, 12> BriselGetPaletteRingPoints(const BriselPaletteLayout& layout) noexcept;
bool BriselIsPaletteSlotEnabled(std::int32_t index, bool outerSlots) noexcept;

// Shapes the window so only the ring, the centre and the shown slots take the mouse; with
// fullRectangle (while slots are sorted) the whole client rectangle. The window owns the region.
HRESULT BriselApplyPaletteWindowRegion(HWND window, const BriselPaletteLayout& layout, bool outerSlots,
                                       bool fullRectangle);
// Builds the ring-shaped region of the layout (caller owns it); what the window region uses.
HRESULT BriselCreatePaletteRegion(const BriselPaletteLayout& layout, bool outerSlots, HRGN* region);
HRESULT BriselAddCircleToRegion(HRGN region, double cx, double cy, double r);

}  // namespace brisel
