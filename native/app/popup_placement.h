#pragma once
// Where a popup goes beside an anchor rectangle; pure, so tables of cases drive it.

#include <windows.h>

#include <cstdint>

namespace brisel {

enum BriselPopupSide : int { kBriselPopupAbove = 0, kBriselPopupRight = 1, kBriselPopupLeft = 2, kBriselPopupBelow = 3 };

struct BriselPopupPlacement {
    RECT popup{};
    RECT arrow{};  // all zero without an arrow
    bool placed = false;
};

// Never moves the popup across the anchor: a side without room gives "not placed" and the caller
// tries another side. scale is the target monitor's DPI / 96; gap is in units at scale 1.
BriselPopupPlacement BriselPlacePopupBesideAnchor(const RECT& workArea, const RECT& anchor, int side,
                                                  std::int32_t popupWidth, std::int32_t popupHeight, double scale,
                                                  bool forceBelow, bool withArrow, std::int32_t gap);

}  // namespace brisel
