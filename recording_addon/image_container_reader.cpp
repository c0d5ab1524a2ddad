/*
 * Reads and writes the colour metadata of PNG and JPEG containers directly as bytes. The PNG
 * reader walks length-prefixed chunks up to the image data. The JPEG reader walks marker segments
 * up to the scan, passing APP1 EXIF payloads to a small TIFF walker and gathering APP2 ICC chunks
 * by sequence number before joining them. The two Make functions build APP1 and APP2 segments in
 * the layout those readers parse. The readers bounds-check before each read and return empty or
 * partial results on damaged input instead of throwing.
 */
#include "recording_addon/image_container_reader.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace inkreel {
namespace {

// Big-endian 32-bit read, the byte order of PNG chunk lengths; the caller must make sure four
// bytes are readable at p.
std::uint32_t ContainerBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// TIFF numbers in the byte order the EXIF header names.
struct TiffReader {
    // Start of the TIFF header, just after the six-byte "Exif\0\0" prefix; every IFD offset is
    // relative to this point.
    const std::uint8_t* base;
    std::size_t size;
    bool little;
    // Written as bytes <= size - offset so that a huge offset or count cannot overflow; each
    // U16/U32 in the walk is preceded by a Has check covering it.
    bool Has(std::size_t offset, std::size_t bytes) const { return offset <= size && bytes <= size - offset; }
    std::uint16_t U16(std::size_t offset) const {
        const std::uint8_t* p = base + offset;
        return little ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    std::uint32_t U32(std::size_t offset) const {
        const std::uint8_t* p = base + offset;
        return little ? (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24))
                      : ContainerBe32(p);
    }
};

// Orientation is read from IFD0; ColorSpace is read from the EXIF sub-IFD that the pointer tag
// leads to.
constexpr std::uint16_t kTagOrientation = 274;
constexpr std::uint16_t kTagExifIfd = 34665;
constexpr std::uint16_t kTagColorSpace = 40961;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;

void ReadExif(const std::uint8_t* data, std::size_t size, JpegColourSegments* out) {
    // 14 bytes is the six-byte prefix plus the eight-byte TIFF header; only the first byte-order
    // letter is checked, so anything but 'I' is read big-endian.
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return;
    TiffReader tiff{data + 6, size - 6, data[6] == 'I'};
    if (!tiff.Has(0, 8) || tiff.U16(2) != 42) return;
    // Scans one IFD's 12-byte entries. For IFD0 it records orientation and returns the EXIF IFD
    // offset; for the sub-IFD it records ColorSpace. A single SHORT or LONG value sits inline at
    // entry + 8. A truncated table stops the walk and keeps what was already read.
    const auto walk = [&](std::size_t ifd, bool primary) -> std::size_t {
        std::size_t exif_ifd = 0;
        if (!tiff.Has(ifd, 2)) return 0;
        const std::uint16_t count = tiff.U16(ifd);
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::size_t entry = ifd + 2 + 12 * std::size_t{i};
            if (!tiff.Has(entry, 12)) break;
            const std::uint16_t tag = tiff.U16(entry);
            const std::uint16_t type = tiff.U16(entry + 2);
            if (primary && tag == kTagOrientation && type == kTypeShort) out->orientation = tiff.U16(entry + 8);
            if (primary && tag == kTagExifIfd && type == kTypeLong) exif_ifd = tiff.U32(entry + 8);
            if (!primary && tag == kTagColorSpace && type == kTypeShort) out->exifColorSpace = tiff.U16(entry + 8);
        }
        return exif_ifd;
    };
    const std::size_t exif_ifd = walk(tiff.U32(4), true);
    // An offset of zero means IFD0 had no usable EXIF pointer; next-IFD links are never followed,
    // so IFD1 is not read.
    if (exif_ifd != 0) walk(exif_ifd, false);
}

void AppendBe16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void AppendLe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    AppendLe16(out, value & 0xFFFF);
    AppendLe16(out, value >> 16);
}

// One 12-byte little-endian IFD entry with a count of 1 and its value stored inline.
void AppendEntry(std::vector<std::uint8_t>& out, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    AppendLe16(out, tag);
    AppendLe16(out, type);
    AppendLe32(out, 1);
    AppendLe32(out, value);
}

}  // namespace

std::vector<PngChunk> ReadPngChunksBeforeImageData(const std::vector<std::uint8_t>& file) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<PngChunk> chunks;
    // A wrong signature, and below a chunk whose length runs past the file, both yield an empty
    // list rather than the chunks read so far.
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return {};
    std::size_t position = 8;
    // Each chunk needs 12 bytes beyond its data: length, type and CRC. The CRC is skipped without
    // being checked. A file that ends without IDAT or IEND returns the chunks it had.
    while (file.size() - position >= 12) {
        const std::uint32_t length = ContainerBe32(file.data() + position);
        if (length > file.size() - position - 12) return {};
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(file.data() + position + 4), 4);
        // The image data and everything after it are never copied.
        if (chunk.type == "IDAT" || chunk.type == "IEND") break;
        chunk.data.assign(file.begin() + static_cast<std::ptrdiff_t>(position + 8),
                          file.begin() + static_cast<std::ptrdiff_t>(position + 8 + length));
        chunks.push_back(std::move(chunk));
        position += 12 + std::size_t{length};
    }
    return chunks;
}

JpegColourSegments ReadJpegColourSegments(const std::vector<std::uint8_t>& file) {
    JpegColourSegments result;
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return result;
    // Keyed by the one-based sequence byte, so chunks stored out of order are joined in order; a
    // repeated number keeps the later chunk.
    std::map<std::uint8_t, std::vector<std::uint8_t>> icc_parts;
    std::size_t position = 2;
    // Stops at the first byte that is not a marker and keeps what was gathered.
    while (file.size() - position >= 4 && file[position] == 0xFF) {
        const std::uint8_t marker = file[position + 1];
        if (marker == 0xDA || marker == 0xD9) break;  // image data follows: no more metadata
        // The length counts its own two bytes, so the payload is length - 2 bytes after the marker
        // and length; e.g. 0x00 0x10 gives 14 payload bytes.
        const std::size_t length = (std::size_t{file[position + 2]} << 8) | file[position + 3];
        if (length < 2 || length > file.size() - position - 2) break;
        const std::uint8_t* data = file.data() + position + 4;
        const std::size_t size = length - 2;
        if (marker == 0xE1) ReadExif(data, size, &result);
        // The 14-byte header is "ICC_PROFILE" with its NUL, then the sequence number and the chunk
        // count; the count is not used.
        if (marker == 0xE2 && size >= 14 && std::memcmp(data, "ICC_PROFILE\0", 12) == 0) {
            icc_parts[data[12]].assign(data + 14, data + size);
        }
        position += 2 + length;
    }
    for (const auto& part : icc_parts) result.iccProfile.insert(result.iccProfile.end(), part.second.begin(), part.second.end());
    return result;
}

// Worked size: the TIFF block is 4 + 4 + 2 + 24 + 4 + 2 + 12 + 4 = 56 bytes, so the length field
// is 2 + 6 + 56 = 64 and the whole segment is 66 bytes.
std::vector<std::uint8_t> MakeExifSegment(std::uint16_t orientation, std::uint16_t colorSpace) {
    std::vector<std::uint8_t> tiff;
    tiff.reserve(64);
    tiff.insert(tiff.end(), {'I', 'I', 42, 0});
    AppendLe32(tiff, 8);
    // IFD0 at 8: orientation and the EXIF IFD pointer; the EXIF IFD at 8 + 2 + 24 + 4 = 38.
    AppendLe16(tiff, 2);
    AppendEntry(tiff, kTagOrientation, kTypeShort, orientation);
    AppendEntry(tiff, kTagExifIfd, kTypeLong, 38);
    // IFD0's next-IFD offset of zero ends the chain; the EXIF sub-IFD follows directly at 38.
    AppendLe32(tiff, 0);
    AppendLe16(tiff, 1);
    AppendEntry(tiff, kTagColorSpace, kTypeShort, colorSpace);
    AppendLe32(tiff, 0);
    std::vector<std::uint8_t> segment;
    segment.reserve(4 + 6 + tiff.size());
    segment.push_back(0xFF);
    segment.push_back(0xE1);
    AppendBe16(segment, 2 + 6 + tiff.size());
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

std::vector<std::uint8_t> MakeIccSegment(const std::vector<std::uint8_t>& profile) {
    std::vector<std::uint8_t> segment;
    segment.reserve(4 + 14 + profile.size());
    segment.push_back(0xFF);
    segment.push_back(0xE2);
    AppendBe16(segment, 2 + 14 + profile.size());
    const char header[] = "ICC_PROFILE";
    // sizeof includes the NUL, giving the 12-byte signature that ReadJpegColourSegments compares.
    segment.insert(segment.end(), header, header + sizeof(header));
    // Sequence number 1 of a count of 1: the whole profile goes in this single segment.
    segment.push_back(1);
    segment.push_back(1);
    segment.insert(segment.end(), profile.begin(), profile.end());
    return segment;
}

// A file that cannot be opened and an empty file both give an empty vector.
std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file) return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace inkreel
