#include "native/app/program/seams/brush_mode_palette_seam.h"
#include "native/app/program/seams/inert_seams.h"

namespace brisel::seam {

std::unique_ptr<BrushModePaletteHud> MakeBrushModePaletteHud() { return std::make_unique<InertBrushModePalette>(); }

}  // namespace brisel::seam
