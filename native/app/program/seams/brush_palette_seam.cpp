#include "native/app/program/seams/brush_palette_seam.h"
#include "native/app/program/seams/inert_seams.h"

namespace brisel::seam {

std::unique_ptr<BrushPaletteHud> MakeBrushPaletteHud() { return std::make_unique<InertBrushPalette>(); }

}  // namespace brisel::seam
