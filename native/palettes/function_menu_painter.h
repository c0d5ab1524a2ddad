#pragma once
// Paints a laid-out function menu (the command palette's assignment menu, the toolbar's more menu
// or its icon-grid flyout) into a GDI+ bitmap the caller shows. Keeps no state.

#include "native/document_toolbar/menu_layout.h"

#include <windows.h>
#include <objidl.h>  // GDI+ needs the COM stream types that WIN32_LEAN_AND_MEAN leaves out
// GDI+ needs min/max, which NOMINMAX hides.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <functional>
#include <string_view>
#include <vector>

namespace brisel {

inline constexpr int kBriselMenuStyleAssignment = 0;
inline constexpr int kBriselMenuStyleMoreMenu = 1;
inline constexpr int kBriselMenuStyleIconGrid = 2;

// S_OK: drew the icon; a positive value: drew nothing (a letter badge stands in); negative: failed.
using BriselFunctionMenuItemPainter =
    std::function<HRESULT(Gdiplus::Graphics&, const BriselDocumentToolbarSlotProductSettings&, const Gdiplus::Rect&)>;

HRESULT BriselPaintFunctionMenu(Gdiplus::Bitmap& bitmap, const BriselMenuLayout& layout,
                                const std::vector<BriselFunctionMenuItem>& rows, int hovered, bool footerEnabled,
                                std::wstring_view title, const BriselFunctionMenuItemPainter& itemPainter, int style);

// One closed figure of four quarter arcs; the rectangle is {x, y, width, height}.
void BriselAddRoundedRectangle(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& rect, float radius);

}  // namespace brisel
