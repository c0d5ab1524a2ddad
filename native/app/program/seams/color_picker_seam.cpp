#include "native/app/program/seams/color_picker_seam.h"
#include "native/app/program/seams/inert_seams.h"

namespace brisel::seam {

std::unique_ptr<ColorPickerHud> MakeColorPickerHud() { return std::make_unique<InertColorPicker>(); }

}  // namespace brisel::seam
