/*
 * Gives the run function an InertColorSlider, declared in inert_seams.h, whenever it asks for a
 * colour slider HUD.
 */
#include "native/app/program/seams/color_slider_seam.h"
#include "native/app/program/seams/inert_seams.h"

namespace brisel::seam {

std::unique_ptr<ColorSliderHud> MakeColorSliderHud() { return std::make_unique<InertColorSlider>(); }

}  // namespace brisel::seam
