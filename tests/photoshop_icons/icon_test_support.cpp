/*
 * Builds byte-exact test inputs for the icon tests and scores rendered results against references.
 * MakePng writes a valid PNG from hand-assembled chunks, each closed by a CRC-32, and packs the
 * pixel rows into stored zlib blocks so no compressor is needed. MakeIconIndex and
 * WriteIconInstallation lay out an index and four pack files on disk for the loader under test.
 * DecodePngFile turns a reference image into premultiplied BGRA, and CompareWithReference scores a
 * render against it. A global gtest environment initialises COM and keeps one Direct3D device
 * alive for the whole run, and DecodePngFile relies on that COM setup.
 */
#include "tests/photoshop_icons/icon_test_support.h"

#include "native/app/scoped_win.h"

#include <gtest/gtest.h>
#include <d3d11.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace brisel::photoshop_icons::test {
namespace {

// Bitwise CRC-32 with the reflected polynomial PNG specifies, run over a chunk's type and data;
// inverting all bits at the start and the end is part of that standard.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Big-endian, most significant byte first, as PNG lengths, dimensions and CRCs require; for
// example 18 becomes 00 00 00 12.
void AppendBig32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Little-endian, used for the index's offset and size tables.
void AppendLittle32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A PNG chunk is the 4-byte length of the data alone, then the type and data, then a CRC over type
// plus data but not the length; type must point to at least four characters.
void AppendChunk(std::string& out, const char* type, const std::string& data) {
    AppendBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    AppendBig32(out, Crc32(body));
}

// Stored (uncompressed) deflate blocks inside a zlib stream.
std::string ZlibStored(const std::string& raw) {
    // zlib stream header; the deflate blocks that follow are stored, never compressed.
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    // A do-while makes empty input still yield one final block of length 0. A stored block holds
    // at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465.
    do {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + length == raw.size();
        // Block header with only the final-block bit set or clear and the stored type; the length
        // follows little-endian, then its ones' complement, as deflate requires for stored blocks.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xFF));
        out.push_back(static_cast<char>((~length >> 8) & 0xFF));
        out += raw.substr(at, length);
        at += length;
    } while (at < raw.size());
    // Adler-32 of the uncompressed data ends every zlib stream, big-endian; 65521 is that
    // checksum's prime modulus.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    AppendBig32(out, (b << 16) | a);
    return out;
}

}  // namespace

// Each pixel is grey, grey, grey, alpha, so the bytes read the same in RGBA and BGRA order.
std::string MakePng(std::uint32_t width, std::uint32_t height, std::uint8_t grey, std::uint8_t alpha) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    AppendBig32(header, width);
    AppendBig32(header, height);
    // Bit depth 8 and colour type 6, truecolour with alpha, then default compression, default
    // filtering and no interlace, as PNG defines them.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    AppendChunk(png, "IHDR", header);
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Every scanline starts with a filter-type byte, and 0 stores the row unfiltered; a 2x2
        // image gives 2 * (1 + 2 * 4) = 18 raw bytes.
        raw.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x) raw += std::string{static_cast<char>(grey), static_cast<char>(grey),
                                                                     static_cast<char>(grey), static_cast<char>(alpha)};
    }
    AppendChunk(png, "IDAT", ZlibStored(raw));
    // IEND carries no data, so it is only a zero length, the type and a CRC: 12 bytes.
    AppendChunk(png, "IEND", "");
    return png;
}

std::string MakeIconIndex(const std::vector<FakeIconEntry>& entries, const std::array<std::string, 4>& pack_names) {
    // The header line is 34 bytes including its line feed.
    std::string index = "Photoshop Icon Resource Index 1.0\n";
    for (const std::string& name : pack_names) {
        // Each pack record is the name zero-padded or cut to 127 bytes plus a line feed, 128 bytes
        // in all; with four records an empty index is 34 + 512 = 546 bytes.
        std::string record = name;
        record.resize(127, '\0');
        index += record + "\n";
    }
    for (const FakeIconEntry& entry : entries) {
        std::string name = entry.name;
        // Shorter names are zero-padded and longer ones cut to 48 bytes; a name of exactly 48 is
        // written with no terminating zero.
        if (name.size() < 48) name.resize(48, '\0');
        index += name.substr(0, 48) + std::string(64, '\0');
        // Slot numbers index 32-entry tables, so each must be below 32. Unlisted slots keep offset
        // and size 0, a repeated slot keeps its last values, and each entry totals 48 + 64 + 128 +
        // 128 = 368 bytes.
        std::array<std::uint32_t, 32> offsets{}, sizes{};
        for (const FakeIconSlot& slot : entry.slots) {
            offsets[slot.slot] = slot.offset;
            sizes[slot.slot] = slot.size;
        }
        for (std::uint32_t v : offsets) AppendLittle32(index, v);
        for (std::uint32_t v : sizes) AppendLittle32(index, v);
    }
    return index;
}

void WriteIconInstallation(const std::filesystem::path& folder, const std::string& index,
                           const std::array<std::string, 4>& payloads) {
    std::filesystem::create_directories(folder);
    static const char* const kNames[] = {"PSIconsLowRes.dat", "PSIconsHighRes.dat", "PSIconsXLowRes.dat",
                                         "PSIconsXHighRes.dat"};
    // Each temporary ofstream is flushed and closed at the end of its statement, so the files are
    // complete before the loader opens them.
    std::ofstream(folder / "IconResources.idx", std::ios::binary) << index;
    // Index offsets count from the start of the pack file, so a payload's first byte sits at
    // offset 4, right after "fdra".
    for (int pack = 0; pack < 4; ++pack) std::ofstream(folder / kNames[pack], std::ios::binary) << "fdra" << payloads[pack];
}

// COM must already be initialised on the calling thread, as the environment below arranges; any
// failing WIC step throws runtime_error naming the file.
IconBitmap DecodePngFile(const std::filesystem::path& path) {
    ComPtr<IWICImagingFactory> wic;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic)))) {
        throw std::runtime_error("WIC");
    }
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    // Only the first frame is decoded, and the converter outputs premultiplied BGRA whatever the
    // file's own format, so every decoded file has the same layout.
    if (FAILED(wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
        FAILED(wic->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom))) {
        throw std::runtime_error("cannot decode " + path.string());
    }
    // The pixels use 4 bytes each with no row padding, matching the stride of width * 4 passed to
    // CopyPixels.
    IconBitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bitmap.pixels.size()), bitmap.pixels.data()))) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bitmap;
}

// Points at the pixel's four bytes in tightly packed rows; nothing is checked, so x and y must lie
// inside the bitmap.
const std::uint8_t* PixelAt(const IconBitmap& bitmap, std::uint32_t x, std::uint32_t y) {
    return bitmap.pixels.data() + (static_cast<std::size_t>(y) * bitmap.width + x) * 4;
}

ReferenceDifference CompareWithReference(const IconBitmap& ours, const IconBitmap& reference, int edgeTolerance) {
    // Empty or differently sized buffers score the worst possible: mean 255 and every pixel far
    // off. Only the byte counts are compared, not the width and height.
    if (ours.pixels.empty() || ours.pixels.size() != reference.pixels.size()) return {255.0, 1.0};
    ReferenceDifference difference;
    double total = 0;
    std::size_t farOff = 0;
    // Every channel, alpha included, adds to the mean, and a pixel counts as far off when its
    // worst channel exceeds edgeTolerance. For example, in a 2x2 image where one pixel differs by
    // 10 in one channel, mean = 10 / 16 = 0.625, and with a tolerance of 5, farShare = 1 / 4 =
    // 0.25.
    for (std::size_t i = 0; i < ours.pixels.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            const int channel = std::abs(ours.pixels[i + c] - reference.pixels[i + c]);
            total += channel;
            worst = std::max(worst, channel);
        }
        if (worst > edgeTolerance) ++farOff;
    }
    difference.mean = total / ours.pixels.size();
    difference.farShare = static_cast<double>(farOff) / (ours.pixels.size() / 4);
    return difference;
}

}  // namespace brisel::photoshop_icons::test

namespace {

// The renderer and the PNG decoder need COM on the test thread. Wine sets up Direct3D for
// seconds whenever a process has no device left; one kept for the whole run makes every
// renderer the tests create cheap.
class ComEnvironment : public ::testing::Environment {
public:
    // Return values are ignored; if device creation fails, device_ simply stays empty.
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
                            D3D11_SDK_VERSION, &device_, nullptr, nullptr);
    }
    void TearDown() override {
        // The device is released before COM is shut down.
        device_.Reset();
        ::CoUninitialize();
    }

private:
    brisel::ComPtr<ID3D11Device> device_;
};

// A namespace-scope initializer registers the environment before any test runs, and gtest takes
// ownership of the object.
[[maybe_unused]] ::testing::Environment* const kComEnvironment =
    ::testing::AddGlobalTestEnvironment(new ComEnvironment);

}  // namespace
