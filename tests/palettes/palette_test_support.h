#pragma once
// Shared by the palette tests: PNG files of solid colours and reading a presenter's frame.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brisel::test {

// A width x height PNG of one straight-alpha colour (0xAARRGGBB); false when WIC fails.
bool WriteSolidPng(const std::wstring& path, std::uint32_t width, std::uint32_t height, std::uint32_t argb);

// One premultiplied BGRA pixel of a frame read back from a presenter, as 0xAARRGGBB.
struct FramePixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Channel c of 0xAARRGGBB: 0 blue, 1 green, 2 red, 3 alpha.
inline int Channel(std::uint32_t argb, int c) { return static_cast<int>((argb >> (8 * c)) & 0xFF); }
// Every channel within the tolerance.
bool PixelNear(std::uint32_t actual, std::uint32_t expected, int tolerance);

}  // namespace brisel::test
