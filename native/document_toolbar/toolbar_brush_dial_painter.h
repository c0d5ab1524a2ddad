#pragma once
// Paints the toolbar's brush dials into the indicator window's GDI+ picture.

#include "native/document_toolbar/gdiplus_include.h"
#include "native/document_toolbar/toolbar_brush_dials.h"
#include "native/document_toolbar/toolbar_strip_layout.h"
#include "native/input/brush_parameters.h"

namespace brisel {

// The bitmap must be the placement's brush controls rectangle in size (else E_INVALIDARG). warning
// draws the amber exclamation badge on the first dial.
HRESULT BriselPaintToolbarBrushDials(Gdiplus::Bitmap* bitmap, const BriselBrushParameters& brush, int activeKind,
                                     bool warning, const BriselDocumentToolbarPlacement& placement,
                                     const BriselBrushDialFlags& flags);

}  // namespace brisel
