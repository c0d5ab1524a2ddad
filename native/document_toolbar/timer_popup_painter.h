#pragma once
// The timer popup's picture: its rows (modes, the countdown's fields and confirm, stop, the
// validation line) painted into a GDI+ bitmap of exactly the layout's size.

#include "native/document_toolbar/function_menu_items.h"
#include "native/document_toolbar/gdiplus_include.h"
#include "native/document_toolbar/menu_layout.h"
#include "native/document_toolbar/two_font_text_path.h"

#include <vector>

namespace brisel {

// The faces the popup writes in; a missing one falls back to the generic sans-serif family.
struct BriselTimerPopupFaces {
    const wchar_t* text = kBriselChineseFace;
    const wchar_t* digits = kBriselDigitsFace;
};

// stopIcon: the stop row's icon at round(20 x scale) pixels square, or null to draw none.
HRESULT BriselDrawTimerPopup(Gdiplus::Bitmap& bitmap, const BriselMenuLayout& layout,
                             const std::vector<BriselFunctionMenuItem>& rows, int hoveredRow, Gdiplus::Bitmap* stopIcon,
                             const BriselTimerPopupFaces& faces = {});

}  // namespace brisel
