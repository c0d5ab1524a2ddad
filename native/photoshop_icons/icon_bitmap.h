#pragma once

#include <cstdint>
#include <vector>

namespace brisel::photoshop_icons {

// Premultiplied BGRA pixels, rows top-down, pitch width * 4.
struct IconBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

}  // namespace brisel::photoshop_icons
