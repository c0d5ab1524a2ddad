/*
 * Encodes one captured frame into a PNG or JPEG staging file with its colour profile embedded.
 * EncodeRecordingFrame checks the buffer size against WIC's limits, resolves the ICC profile, and
 * converts the RGB or RGBA source to the BGR or BGRA layout given to WIC. It then encodes through
 * WIC inside a COM scope. When the WIC encoder cannot take a colour context, the written file is
 * read back and the profile is spliced in by hand: an iCCP chunk for PNG, APP2 segments for JPEG.
 * The zlib, Adler-32 and CRC-32 helpers build that hand-written PNG chunk.
 */
#include "recording_addon/recording_frame_encoder.h"

#include "native/app/scoped_win.h"
#include "recording_addon/icc_profile.h"
#include "recording_addon/wic_declarations.h"
#include "recording_addon/wic_support.h"

#include <windows.h>
#include <wincodec.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace inkreel {
namespace {

using brisel::ComPtr;

// Big-endian, as PNG chunk lengths, chunk CRCs and the zlib Adler-32 trailer all require.
void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A zlib stream of stored blocks: no compressor is linked into the add-on, and every PNG reader
// must accept stored deflate blocks.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& data) {
    // CMF 0x78 declares deflate with a 32 KiB window; FLG 0x01 makes 0x7801 = 30721 = 31 × 991 a
    // multiple of 31, which the zlib header check requires.
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t offset = 0;
    // The do-while makes empty input still yield one final empty block. Example: 70000 bytes give
    // blocks of 65535 and 4465, and only the second is marked final.
    do {
        const std::size_t length = std::min<std::size_t>(65535, data.size() - offset);
        const bool last = offset + length == data.size();
        // Header byte: BFINAL in bit 0 and BTYPE 00 (stored); then LEN and its one's complement
        // NLEN, both little-endian.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < data.size());
    // Adler-32 of the uncompressed data; reducing at each step keeps both sums below 65521 + 255,
    // far from overflow.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    AppendBe32(out, (b << 16) | a);
    return out;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Unable to embed image ICC profile");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    // Checked after flush, so a failed open and a failed write both surface here.
    if (!file.good()) throw std::runtime_error("Unable to embed image ICC profile");
}

// What WIC left in the staging file; false when the profile must still be written by hand.
bool EncodeWithWic(const std::filesystem::path& stagingPath, const std::vector<std::uint8_t>& buffer,
                   const EncoderLayout& layout, const FrameMetadata& metadata, bool jpeg,
                   const std::vector<std::uint8_t>& profile) {
    ComPtr<IWICImagingFactory> factory;
    ThrowIfFailed(::CoCreateInstance(kWicImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
                  "Unable to create WIC imaging factory");
    ComPtr<IWICStream> stream;
    ThrowIfFailed(factory->CreateStream(&stream), "Unable to create WIC stream");
    ThrowIfFailed(stream->InitializeFromFilename(stagingPath.c_str(), GENERIC_WRITE),
                  "Unable to open temporary recording frame");
    ComPtr<IWICBitmapEncoder> encoder;
    ThrowIfFailed(factory->CreateEncoder(jpeg ? GUID_ContainerFormatJpeg : GUID_ContainerFormatPng, nullptr, &encoder),
                  "Unable to create recording frame encoder");
    ThrowIfFailed(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "Unable to initialize recording frame encoder");
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> properties;
    ThrowIfFailed(encoder->CreateNewFrame(&frame, &properties), "Unable to create recording frame");
    // Quality is a float from 0 to 1, e.g. jpegQuality 90 becomes 0.9; PNG frames get no options.
    if (jpeg && properties) {
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        ::VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = static_cast<float>(metadata.jpegQuality) / 100.0f;
        ThrowIfFailed(properties->Write(1, &option, &value), "Unable to set JPEG quality");
    }
    ThrowIfFailed(frame->Initialize(properties.Get()), "Unable to initialize recording frame");
    ThrowIfFailed(frame->SetSize(metadata.width, metadata.height), "Unable to set recording frame size");
    WICPixelFormatGUID format = jpeg ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA;
    const WICPixelFormatGUID requested = format;
    // SetPixelFormat may replace the GUID with the closest format the encoder supports. The buffer
    // is laid out only for the requested format, so any substitution is refused.
    ThrowIfFailed(frame->SetPixelFormat(&format), "Unable to set recording pixel format");
    if (format != requested) throw std::runtime_error("WIC frame encoder did not accept the requested pixel format");
    ComPtr<IWICColorContext> context;
    ThrowIfFailed(factory->CreateColorContext(&context), "Unable to create image color context");
    ThrowIfFailed(context->InitializeFromMemory(profile.data(), static_cast<UINT>(profile.size())),
                  "Unable to initialize image ICC profile");
    IWICColorContext* contexts[] = {context.Get()};
    // E_NOTIMPL means this encoder cannot embed colour contexts; encoding continues without the
    // profile and the caller adds it afterwards. Any other failure throws.
    const HRESULT embedded = frame->SetColorContexts(1, contexts);
    if (embedded != E_NOTIMPL) ThrowIfFailed(embedded, "Unable to embed image ICC profile");
    ThrowIfFailed(frame->WritePixels(metadata.height, layout.stride, layout.bufferSize,
                                     const_cast<BYTE*>(buffer.data())),
                  "Unable to write recording pixels");
    ThrowIfFailed(frame->Commit(), "Unable to commit recording frame");
    ThrowIfFailed(encoder->Commit(), "Unable to commit recording encoder");
    // True when WIC embedded the profile itself, so the caller need not splice it in.
    return embedded != E_NOTIMPL;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // Table for the reflected CRC-32 polynomial 0xEDB88320, built once on first use;
    // function-local static initialisation makes that thread-safe. The register starts and ends
    // inverted, which is the form PNG chunk CRCs use.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

FrameMetadata FrameMetadataFromRequest(const FrameWriteRequest& request) {
    FrameMetadata metadata;
    metadata.width = request.width;
    metadata.height = request.height;
    metadata.components = request.components;
    metadata.componentSize = request.componentSize;
    metadata.pixelFormat = request.pixelFormat;
    metadata.colorProfile = request.colorProfile;
    metadata.jpegQuality = request.jpegQuality;
    return metadata;
}

// The source must be 8-bit RGB or RGBA and exactly SourceByteLength bytes. The channel count
// chosen here describes the converted buffer, 3 for JPEG's BGR and 4 for PNG's BGRA, whatever the
// source had.
EncoderLayout CheckEncoderLayout(const FrameMetadata& metadata, const FrameStorage& storage, std::uint64_t pixelByteCount) {
    const std::uint64_t expected = metadata.SourceByteLength();
    if (!metadata.IsEightBitRgbOrRgba()) {
        throw std::runtime_error("Frame encoding requires 8-bit RGB or RGBA source pixels");
    }
    if (pixelByteCount != expected) {
        throw std::runtime_error("RGB source buffer size does not match encoder input dimensions");
    }
    std::uint64_t channels = 0;
    if (storage.IsJpeg()) {
        channels = 3;
    } else if (storage.IsPng()) {
        channels = 4;
    } else {
        throw std::runtime_error("Unsupported WIC frame storage format");
    }
    const std::uint64_t pixels = std::uint64_t{metadata.width} * metadata.height;
    const std::uint64_t stride = channels * metadata.width;
    const std::uint64_t size = pixels * channels;
    // WIC takes stride and buffer size as 32-bit UINTs. Example: a 1920 × 1080 PNG gives stride
    // 7680 and size 8294400; a 40000 × 30000 PNG needs 4.8e9 bytes and is refused.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (stride > kLimit || size > kLimit) {
        throw std::runtime_error("Frame is too large for WIC encoder stride or buffer capacity");
    }
    return {pixels, static_cast<std::uint32_t>(stride), static_cast<std::uint32_t>(size)};
}

EncoderLayout CheckEncoderInput(const FrameWriteRequest& request, std::uint64_t pixelByteCount) {
    return CheckEncoderLayout(FrameMetadataFromRequest(request), {request.frameStorageFormat, request.frameExtension},
                              pixelByteCount);
}

std::vector<std::uint8_t> ConvertToJpegPixels(const std::uint8_t* pixels, std::uint64_t pixelCount, std::uint32_t components) {
    // JPEG has no alpha, so each pixel is composited onto white and written in B, G, R order.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pixelCount) * 3);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const std::uint8_t* source = pixels + i * components;
        const std::uint32_t alpha = components == 4 ? source[3] : 255;
        std::uint8_t* target = out.data() + i * 3;
        for (int channel = 0; channel < 3; ++channel) {
            const std::uint32_t c = source[2 - channel];
            // Rounded 255 - (255 - c) × alpha / 255. Example c = 0, alpha = 128: (65025 - 32640 +
            // 127) / 255 = 127; alpha 255 returns c, and alpha 0 returns 255.
            target[channel] = static_cast<std::uint8_t>((255u * 255u - (255u - c) * alpha + 127u) / 255u);
        }
    }
    return out;
}

std::vector<std::uint8_t> ConvertToPngPixels(const std::uint8_t* pixels, std::uint64_t pixelCount, std::uint32_t components) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pixelCount) * 4);
    if (components == 4) {
        // RGBA to BGRA: a word swap of red and blue that the compiler can vectorise.
        for (std::size_t i = 0; i < pixelCount; ++i) {
            std::uint32_t value;
            // On a little-endian host, bytes R, G, B, A load as A<<24 | B<<16 | G<<8 | R;
            // exchanging the low and third bytes stores B, G, R, A.
            std::memcpy(&value, pixels + i * 4, 4);
            value = (value & 0xFF00FF00u) | ((value >> 16) & 0xFFu) | ((value & 0xFFu) << 16);
            std::memcpy(out.data() + i * 4, &value, 4);
        }
        return out;
    }
    // Three-component sources are given opaque alpha.
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const std::uint8_t* source = pixels + i * components;
        std::uint8_t* target = out.data() + i * 4;
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
        target[3] = components == 4 ? source[3] : 255;
    }
    return out;
}

std::vector<std::uint8_t> InsertPngIccProfile(const std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& profile) {
    // Signature, then IHDR (length 13): the profile chunk goes directly after it, before any
    // image data. An sRGB chunk must not stand beside an iCCP one, so it is dropped.
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 33 bytes = 8 signature + 4 length + 4 type + 13 IHDR data + 4 CRC; IHDR must be the first
    // chunk.
    if (png.size() < 33 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
        std::string(png.begin() + 12, png.begin() + 16) != "IHDR") {
        throw std::runtime_error("Unable to embed image ICC profile");
    }
    std::vector<std::uint8_t> chunk_data;
    // An 11-character keyword plus its NUL, then the compression byte, then the zlib stream.
    const char name[] = "ICC Profile";
    chunk_data.insert(chunk_data.end(), name, name + sizeof(name));  // with its terminating zero
    chunk_data.push_back(0);                                         // compression method: deflate
    const std::vector<std::uint8_t> compressed = ZlibStored(profile);
    chunk_data.insert(chunk_data.end(), compressed.begin(), compressed.end());

    std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);
    AppendBe32(out, static_cast<std::uint32_t>(chunk_data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), {'i', 'C', 'C', 'P'});
    out.insert(out.end(), chunk_data.begin(), chunk_data.end());
    // The CRC covers the chunk type and data but not the length, so it starts at type_at.
    AppendBe32(out, Crc32(out.data() + type_at, out.size() - type_at));
    std::size_t offset = 33;
    // Each later chunk is copied with its own CRC unchanged; a chunk running past the end throws,
    // and the check after the loop throws on leftover bytes shorter than a chunk.
    while (offset + 12 <= png.size()) {
        const std::uint32_t length = (std::uint32_t{png[offset]} << 24) | (std::uint32_t{png[offset + 1]} << 16) |
                                     (std::uint32_t{png[offset + 2]} << 8) | png[offset + 3];
        const std::size_t end = offset + 12 + length;
        if (end > png.size()) throw std::runtime_error("Unable to embed image ICC profile");
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(offset + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(offset + 8));
        if (type != "sRGB" && type != "iCCP") {
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(offset),
                       png.begin() + static_cast<std::ptrdiff_t>(end));
        }
        offset = end;
    }
    if (offset != png.size()) throw std::runtime_error("Unable to embed image ICC profile");
    return out;
}

std::vector<std::uint8_t> InsertJpegIccProfile(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& profile) {
    // SOI must open the file, and the profile must be non-empty and within kMaxJpegIccBytes.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || profile.empty() || profile.size() > kMaxJpegIccBytes) {
        throw std::runtime_error("Unable to embed image ICC profile");
    }
    // After SOI and a leading JFIF APP0, where readers look for APP2 profile segments.
    std::size_t insert_at = 2;
    if (jpeg.size() >= 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
        // APP0's length counts its own two bytes, so the insert point is 2 (SOI) + 2 (marker) +
        // length; e.g. a JFIF length of 16 gives 20.
        insert_at = 4 + ((std::size_t{jpeg[4]} << 8) | jpeg[5]);
        if (insert_at > jpeg.size()) throw std::runtime_error("Unable to embed image ICC profile");
    }
    // 65519 = 65535 - 2 length bytes - 14 header bytes, the most one APP2 segment can carry.
    // Example: 140000 bytes need 3 segments of 65519, 65519 and 8962 bytes.
    constexpr std::size_t kChunk = 65519;
    const std::size_t count = (profile.size() + kChunk - 1) / kChunk;
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(insert_at));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t begin = i * kChunk;
        const std::size_t length = std::min(kChunk, profile.size() - begin);
        const std::size_t segment_length = 2 + 14 + length;
        out.insert(out.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(segment_length >> 8),
                               static_cast<std::uint8_t>(segment_length)});
        const char header[] = "ICC_PROFILE";
        out.insert(out.end(), header, header + sizeof(header));
        // Sequence numbers are one-based, matching ReadJpegColourSegments, which keys chunks by
        // this byte.
        out.push_back(static_cast<std::uint8_t>(i + 1));
        out.push_back(static_cast<std::uint8_t>(count));
        out.insert(out.end(), profile.begin() + static_cast<std::ptrdiff_t>(begin),
                   profile.begin() + static_cast<std::ptrdiff_t>(begin + length));
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(insert_at), jpeg.end());
    return out;
}

void EncodeRecordingFrame(const std::filesystem::path& stagingPath, const std::uint8_t* pixels, std::uint64_t pixelByteCount,
                          const FrameMetadata& metadata, const FrameStorage& storage,
                          const std::wstring& sourceDocumentPath) {
    // Layout checks, profile resolution and the JPEG capacity check all come before the staging
    // file is opened.
    const EncoderLayout layout = CheckEncoderLayout(metadata, storage, pixelByteCount);
    const bool jpeg = storage.IsJpeg();
    const IccBytes profile = ResolveRecordingIccProfile(metadata.colorProfile, sourceDocumentPath);
    // Refused before encoding because InsertJpegIccProfile would reject a profile of this size as
    // well.
    if (jpeg && profile.size() > kMaxJpegIccBytes) {
        throw std::runtime_error(
            "此色彩配置文件超过 JPEG 容量。请选择无损 PNG 录制。\nThe ICC profile exceeds JPEG capacity. Use lossless PNG "
            "recording.");
    }
    const std::vector<std::uint8_t> buffer = jpeg ? ConvertToJpegPixels(pixels, layout.pixelCount, metadata.components)
                                                  : ConvertToPngPixels(pixels, layout.pixelCount, metadata.components);
    bool embedded = false;
    {
        // The COM scope ends at the closing brace, after EncodeWithWic has returned and its
        // ComPtrs have been released.
        ComInitScope com;
        embedded = EncodeWithWic(stagingPath, buffer, layout, metadata, jpeg, profile);
    }
    // Fallback: read back the staging file WIC wrote and overwrite it with the profile spliced in.
    if (!embedded) {
        const std::vector<std::uint8_t> file = ReadBytes(stagingPath);
        WriteBytes(stagingPath, jpeg ? InsertJpegIccProfile(file, profile) : InsertPngIccProfile(file, profile));
    }
}

}  // namespace inkreel
