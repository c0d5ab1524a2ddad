#include "native/app/program/seams/command_palette_seam.h"
#include "native/app/program/seams/inert_seams.h"

namespace brisel::seam {

std::unique_ptr<CommandPaletteHud> MakeCommandPaletteHud() { return std::make_unique<InertCommandPalette>(); }

}  // namespace brisel::seam
