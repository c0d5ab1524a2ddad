#pragma once
// The picker's colour fields drawn on the CPU, from the same constants and lookup tables as the
// wheel's pixel shader and with the same maths, line by line. The picker graphics use it where the
// shader cannot be compiled; tests use it as the oracle of the shader's maths.

#include <cstdint>
#include <vector>

#include "native/color_picker/wheel_pipeline.h"

namespace brisel {

// Draws one picker over the square bounds x0 y0 x1 y1 (pixels) into premultiplied BGRA pixels
// (width x height, rows top-down), blended "over" what is there. A pixel belongs to the square when
// its centre does. Nothing is drawn for an empty square, or for the OKLCH disc without samples.
void BriselRenderColorField(const BriselWheelPixelConstants& constants, const std::vector<float>& samples,
                            const std::vector<BriselHueRingTexel>& hueRing, double x0, double y0, double x1, double y1,
                            std::uint32_t* pixels, int width, int height);

}  // namespace brisel
