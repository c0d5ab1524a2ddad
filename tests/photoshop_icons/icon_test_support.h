#pragma once
// Shared by the icon tests: building icon indexes and packs byte by byte, PNG files, and
// decoding reference PNGs.

#include "native/photoshop_icons/icon_bitmap.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brisel::photoshop_icons::test {

// A PNG of solid straight-alpha BGRA pixels, with valid chunk CRCs.
std::string MakePng(std::uint32_t width, std::uint32_t height, std::uint8_t grey, std::uint8_t alpha);

struct FakeIconSlot {
    std::uint32_t slot = 0;  // pack * 8 + variant
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct FakeIconEntry {
    std::string name;  // written as given, padded with zeros to 48 bytes
    std::vector<FakeIconSlot> slots;
};

// Index bytes: header, four pack records (names given or the expected ones), entries.
std::string MakeIconIndex(const std::vector<FakeIconEntry>& entries,
                          const std::array<std::string, 4>& pack_names = {"PSIconsLowRes.dat", "PSIconsHighRes.dat",
                                                                          "PSIconsXLowRes.dat",
                                                                          "PSIconsXHighRes.dat"});

// Writes the index and four packs ("fdra" followed by each pack's payload) into the folder.
void WriteIconInstallation(const std::filesystem::path& folder, const std::string& index,
                           const std::array<std::string, 4>& payloads);

// Decodes a PNG file into premultiplied BGRA with WIC.
IconBitmap DecodePngFile(const std::filesystem::path& path);

const std::uint8_t* PixelAt(const IconBitmap& bitmap, std::uint32_t x, std::uint32_t y);

// How far a render lies from a reference of the same size: the mean absolute channel difference
// and the share of pixels off by more than edgeTolerance in some channel (antialiased edges of two
// renderers differ a little).
struct ReferenceDifference {
    double mean = 0;
    double farShare = 0;
};
ReferenceDifference CompareWithReference(const IconBitmap& ours, const IconBitmap& reference, int edgeTolerance);

}  // namespace brisel::photoshop_icons::test
