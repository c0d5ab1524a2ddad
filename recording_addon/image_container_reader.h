#pragma once
// Reads colour declarations straight from PNG chunks and JPEG segments. Used where the imaging
// component reports that it cannot give them (Wine); pure functions over the file's bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inkreel {

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// The chunks before the first IDAT, in file order; empty for a damaged or foreign file.
std::vector<PngChunk> ReadPngChunksBeforeImageData(const std::vector<std::uint8_t>& file);

struct JpegColourSegments {
    std::vector<std::uint8_t> iccProfile;  // APP2 "ICC_PROFILE" chunks joined in sequence order
    std::optional<std::uint32_t> exifColorSpace;
    std::optional<std::uint16_t> orientation;  // only when stored as an unsigned 16-bit value
};

JpegColourSegments ReadJpegColourSegments(const std::vector<std::uint8_t>& file);

// APP1 and APP2 segments, as the probe of the imaging component and the tests write them.
std::vector<std::uint8_t> MakeExifSegment(std::uint16_t orientation, std::uint16_t colorSpace);
std::vector<std::uint8_t> MakeIccSegment(const std::vector<std::uint8_t>& profile);

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path);

}  // namespace inkreel
