#pragma once
// The toolbar strip's geometry for a document viewport and dock side: how many slots fit, whether a
// vertical strip wraps into two columns, where every part goes, and the pointer questions of slot,
// divider, dial and drop hits. Integer pixels, except circles, divider lines and the drop marker.

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

namespace brisel {

inline constexpr int kBriselToolbarSideBottom = 0;
inline constexpr int kBriselToolbarSideLeft = 1;
inline constexpr int kBriselToolbarSideRight = 2;
inline constexpr int kBriselToolbarSideTop = 3;

struct BriselToolbarFloatRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    bool IsEmpty() const noexcept { return !(right > left && bottom > top); }
    bool Contains(float x, float y) const noexcept { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const BriselToolbarFloatRect&, const BriselToolbarFloatRect&) = default;
};

struct BriselToolbarCircle {
    float x = 0.0f;
    float y = 0.0f;
    float r = 0.0f;
    friend bool operator==(const BriselToolbarCircle&, const BriselToolbarCircle&) = default;
};

struct BriselDocumentToolbarPlacement {
    double scale = 1.0;
    float cornerRadius = 0.0f;
    RECT body{};
    RECT window{};
    RECT paintingButton{};
    RECT swatches{};
    RECT specialGroup{};
    std::array<RECT, 5> specialItems{};
    std::int32_t specialItemCount = 0;
    RECT timer{};
    RECT updateButton{};
    RECT brushContext{};
    RECT reservedStrip{};  // always empty
    RECT moreButton{};
    std::vector<BriselToolbarFloatRect> slotRects;
    std::vector<BriselToolbarFloatRect> slotExtraRects;
    std::array<BriselToolbarCircle, 8> circles{};
    std::int32_t brushControlCount = 0;
    std::int32_t slotCount = 0;
    std::int32_t totalSlotCount = 0;
    bool wrapsSecondColumn = false;
    std::int32_t secondColumnStart = 0;
    bool valid = false;
};


BriselDocumentToolbarPlacement BriselLayoutDocumentToolbar(const RECT& viewport, int side,
                                                           const std::vector<bool>& dividers, int slotCount,
                                                           int dialCount, int marginDip, int specialCount, bool timer,
                                                           double scale, bool update);

// slotIndex == slotCount gives the more button's cell.
RECT BriselToolbarSlotRect(int slotIndex, const BriselDocumentToolbarPlacement& placement, int side,
                           const std::vector<bool>& dividers);
BriselToolbarFloatRect BriselToolbarDividerRect(int slotIndex, const BriselDocumentToolbarPlacement& placement, int side,
                                                const std::vector<bool>& dividers);
int BriselHitTestToolbarDial(POINT point, const BriselDocumentToolbarPlacement& placement);
int BriselHitTestToolbarSlot(POINT point, const BriselDocumentToolbarPlacement& placement);
int BriselHitTestToolbarDivider(POINT point, const BriselDocumentToolbarPlacement& placement);
// A gap in the sequence of slots and dividers, or -1.
int BriselToolbarDropPosition(POINT point, const BriselDocumentToolbarPlacement& placement, int side,
                              const std::vector<bool>& dividers);
BriselToolbarFloatRect BriselToolbarDropMarker(int position, const BriselDocumentToolbarPlacement& placement, int side);
// The bar among the special controls for a drop at `target` of the settings' control order;
// orderPositions gives each visible control's place in that order. Empty for a negative target.
BriselToolbarFloatRect BriselToolbarSpecialDropMarker(int target, const std::vector<int>& orderPositions,
                                                      const BriselDocumentToolbarPlacement& placement, int side);
POINT BriselToolbarWindowCenter(const BriselDocumentToolbarPlacement& placement);
BriselToolbarFloatRect BriselToolbarSlotRectAt(int index, const BriselDocumentToolbarPlacement& placement);
BriselToolbarFloatRect BriselRectAt(int index, const std::vector<BriselToolbarFloatRect>& rects);
bool BriselPointInCircle(const BriselToolbarCircle& circle, POINT point);

}  // namespace brisel
