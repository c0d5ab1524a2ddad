#pragma once
// The hover of a group slot's flyout: where the pointer may be while the flyout stays open (the
// slot's band, the flyout and the bridge between them) and the corridor that lets the pointer cut
// across diagonally from the slot to the flyout for a short grace period. Time comes in as ticks.

#include <windows.h>

#include <cstdint>

namespace brisel {

inline constexpr std::uint64_t kBriselGroupHoverGraceMs = 250;

struct BriselGroupHover {
    POINT lastPoint{};
    POINT anchorPoint{};
    std::uint64_t graceDeadline = 0;
    bool graceStarted = false;
    bool tracking = false;

    // The pointer is back on the group slot: the corridor starts again from here.
    void Reset(POINT point) {
        lastPoint = anchorPoint = point;
        graceDeadline = 0;
        graceStarted = false;
        tracking = true;
    }
};

// The bridge between the slot's band and the flyout, by dock side (0 bottom, 1 left, 2 right, 3 top).
bool BriselPointInGroupBridge(int side, const RECT& band, const RECT& flyout, POINT point);

// Whether the pointer, outside the band, the flyout and the bridge, still heads for the flyout.
// overSiblingSlot: for a side dock, the pointer is over another slot in the group slot's row.
bool BriselGroupHoverCorridorHolds(BriselGroupHover* hover, int side, const RECT& flyout, POINT point,
                                   std::uint64_t tick, bool overSiblingSlot);

}  // namespace brisel
