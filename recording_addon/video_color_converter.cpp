/*
 * Converts one recorded frame, either a raw RGB/RGBA dump or an encoded image, into the 8-bit BGR
 * PNG the video encoder reads, and decides when a recorded JPEG may be used as is. ConvertFrame
 * drives the path: it loads the pixels, undoes any JPEG orientation and picks a source ICC
 * profile. It then widens the pixels to 16-bit BGR or grey, converts them to standard sRGB and
 * scales them. Finally WriteVideoInputPng maps each 16-bit sample through a transfer table while
 * it encodes. VideoColorConverter::State holds the single WIC factory, the probed capabilities
 * that choose between WIC components and local replacements, and caches of ICC profiles and of the
 * last transfer table. Long steps poll the shared cancel flag.
 */
#include "recording_addon/video_color_converter.h"

#include "native/app/scoped_win.h"
#include "recording_addon/image_container_reader.h"
#include "recording_addon/recording_frame_encoder.h"
#include "recording_addon/video_color_pipeline.h"
#include "recording_addon/video_color_transform.h"
#include "recording_addon/video_pixel_sources.h"
#include "recording_addon/wic_declarations.h"
#include "recording_addon/wic_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>

namespace inkreel {
namespace {

using brisel::ComPtr;

// Single message used by every cancellation throw in this file.
constexpr const char* kCancelled = "Export cancelled";

// A null flag means the caller cannot cancel. The check is a plain load, so a cancel is noticed
// only at the points that call this.
void ThrowIfCancelled(const std::atomic<bool>* cancel) {
    if (cancel != nullptr && cancel->load()) throw std::runtime_error(kCancelled);
}

// A WIC call that says the conversion or feature does not exist here, as opposed to failing.
bool ReportsUnavailable(HRESULT hr) {
    return hr == WINCODEC_ERR_COMPONENTNOTFOUND || hr == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT ||
           hr == WINCODEC_ERR_UNSUPPORTEDOPERATION || hr == E_NOTIMPL || hr == E_NOINTERFACE;
}

// Covers the four WIC CMYK layouts, with or without alpha. ConvertFrame uses it to demand a CMYK
// profile and to keep such pixels out of the RGB preparation.
bool IsCmyk(const WICPixelFormatGUID& format) {
    return format == GUID_WICPixelFormat32bppCMYK || format == GUID_WICPixelFormat64bppCMYK ||
           format == GUID_WICPixelFormat40bppCMYKAlpha || format == GUID_WICPixelFormat80bppCMYKAlpha;
}

// Asks WIC's component info for the format's bit depth. A failure in any of the three calls yields
// 0 instead of throwing, and ApplyOrientation treats 0 as an unsupported format.
UINT BitsPerPixel(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
    ComPtr<IWICComponentInfo> component;
    ComPtr<IWICPixelFormatInfo> info;
    UINT bits = 0;
    if (FAILED(factory->CreateComponentInfo(format, &component)) || FAILED(component.As(&info)) ||
        FAILED(info->GetBitsPerPixel(&bits))) {
        return 0;
    }
    return bits;
}

// The capability mask has one bit per transform value, so transform 2 tests bit 2. A clear bit
// sends the frame to MakeOrientedSource, which needs a whole number of bytes per pixel: a 24-bit
// format passes 3, while a 12-bit format is rejected.
ComPtr<IWICBitmapSource> ApplyOrientation(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                                          std::uint32_t transform, const VideoPipelineCapabilities& capabilities,
                                          const std::atomic<bool>* cancel) {
    if ((capabilities.flipRotations & (1u << transform)) == 0) {
        // The flip rotator cannot do this option here (Wine: E_NOTIMPL): turn the pixels ourselves.
        WICPixelFormatGUID format{};
        ThrowIfFailed(frame->GetPixelFormat(&format), "Unable to apply JPEG orientation");
        const UINT bits = BitsPerPixel(factory, format);
        if (bits == 0 || bits % 8 != 0) ThrowIfFailed(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, "Unable to apply JPEG orientation");
        ComPtr<IWICBitmapSource> oriented = MakeOrientedSource(frame, format, bits / 8, transform, cancel);
        if (!oriented) ThrowIfFailed(WINCODEC_ERR_BADIMAGE, "Unable to apply JPEG orientation");
        return oriented;
    }
    ComPtr<IWICBitmapFlipRotator> rotator;
    ThrowIfFailed(factory->CreateBitmapFlipRotator(&rotator), "Unable to create JPEG orientation transform");
    // The orientation value is passed straight through as WICBitmapTransformOptions, so it must
    // already use WIC's encoding, as ReadJpegOrientation's result does when ConvertFrame compares
    // it with WICBitmapTransformRotate0.
    ThrowIfFailed(rotator->Initialize(frame, static_cast<WICBitmapTransformOptions>(transform)),
                  "Unable to apply JPEG orientation");
    return rotator;
}

ComPtr<IWICBitmapSource> Scale(IWICBitmapSource* source, VideoFrameSize size, const VideoPipelineCapabilities& capabilities,
                               IWICImagingFactory* factory, const std::atomic<bool>* cancel) {
    // The result always has exactly the requested size. A null from the local box scaler is
    // reported as E_INVALIDARG.
    if (!capabilities.fantScaler) {
        // Fant is nearest-neighbour here (Wine): average the areas ourselves, as Fant does.
        ComPtr<IWICBitmapSource> scaled = MakeBoxScaledSource(source, size.width, size.height, cancel);
        if (!scaled) ThrowIfFailed(E_INVALIDARG, "Unable to resize the video source");
        return scaled;
    }
    ComPtr<IWICBitmapScaler> scaler;
    ThrowIfFailed(factory->CreateBitmapScaler(&scaler), "Unable to create video frame scaler");
    ThrowIfFailed(scaler->Initialize(source, size.width, size.height, WICBitmapInterpolationModeFant),
                  "Unable to resize the video source");
    // The Fant output is converted back to 48bppBGR because WriteVideoInputPng copies 6-byte
    // pixels of three 16-bit samples.
    ComPtr<IWICBitmapSource> converted;
    ThrowIfFailed(::WICConvertBitmapSource(GUID_WICPixelFormat48bppBGR, scaler.Get(), &converted),
                  "Unable to read resized RGB pixels");
    return converted;
}

// The cHRM chunk right after IHDR, for an encoder that cannot write it (Wine: E_NOTIMPL).
std::vector<std::uint8_t> InsertPngChromaticities(const std::vector<std::uint8_t>& png) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The first 33 bytes are the 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data
    // and 4 CRC bytes). That is why IHDR's type must sit at offset 12 and why the new chunk is
    // spliced at offset 33, ahead of PLTE and IDAT as PNG requires for cHRM.
    if (png.size() < 33 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
        ThrowIfFailed(WINCODEC_ERR_BADIMAGE, "Unable to write Rec.709 primaries");
    }
    // The chunk is a big-endian length fixed at 32 data bytes (four per value), the type, the
    // values, then a CRC over type and data only, which is why Crc32 starts 4 bytes in.
    std::vector<std::uint8_t> chunk = {0, 0, 0, 32, 'c', 'H', 'R', 'M'};
    for (const Chromaticity& value : kRec709Chromaticities) {
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(value.value >> shift));
    }
    const std::uint32_t crc = Crc32(chunk.data() + 4, chunk.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// Rewrites an already encoded PNG in place: it reads the file whole, splices in the chunk, then
// truncates the file and writes it again. Only the stream state after flush is checked, and a
// failure there becomes STG_E_WRITEFAULT.
void AddPngChromaticities(const std::filesystem::path& output) {
    const std::vector<std::uint8_t> png = ReadWholeFile(output.native());
    const std::vector<std::uint8_t> tagged = InsertPngChromaticities(png);
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(tagged.data()), static_cast<std::streamsize>(tagged.size()));
    file.flush();
    if (!file.good()) ThrowIfFailed(STG_E_WRITEFAULT, "Unable to write Rec.709 primaries");
}

// Reads a raw RGB or RGBA frame whole, in 1 MiB pieces so a cancel is seen.
std::vector<BYTE> ReadRawFrame(const CommittedFrame& frame, const std::atomic<bool>* cancel) {
    // std::filesystem::file_size throws filesystem_error for a missing file, before any metadata
    // check runs.
    const std::uint64_t size = std::filesystem::file_size(frame.framePath);
    const FrameMetadata& metadata = frame.metadata;
    if (!metadata.IsEightBitRgbOrRgba()) throw std::runtime_error("Frame encoding requires 8-bit RGB or RGBA source pixels");
    const std::uint64_t expected = metadata.SourceByteLength();
    // The file must hold exactly SourceByteLength() bytes; ConvertFrame later relies on this when
    // it passes pixels.size() with a stride of components × width.
    if (size != expected) throw std::runtime_error("RGB source buffer size does not match encoder input dimensions");
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    // The limits assume 4 bytes per pixel, the larger layout, because WIC takes the stride and the
    // buffer size as 32-bit UINTs. For example, 70000 × 20000 needs 5.6e9 bytes and is refused.
    if (4ull * metadata.width > kLimit || 4ull * metadata.width * metadata.height > kLimit) {
        throw std::runtime_error("Frame is too large for WIC encoder stride or buffer capacity");
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(expected));
    std::ifstream file(frame.framePath, std::ios::binary);
    std::uint64_t done = 0;
    while (done < expected) {
        ThrowIfCancelled(cancel);
        const std::uint64_t piece = std::min<std::uint64_t>(1048576, expected - done);
        // A short read and a stream that failed earlier end in the same error. A piece is never
        // above 1048576 bytes, so the streamsize cast cannot narrow.
        if (!file || !file.read(reinterpret_cast<char*>(bytes.data() + done), static_cast<std::streamsize>(piece))) {
            throw std::runtime_error("Unable to read complete RAW frame");
        }
        done += piece;
    }
    char extra = 0;
    // Reading one more byte succeeds only if the file now holds more than the expected length, for
    // example if it grew after file_size measured it.
    if (file.read(&extra, 1)) throw std::runtime_error("Unexpected trailing RAW pixels");
    return bytes;
}

double Round(double value) { return std::floor(value + 0.5); }  // halves away from zero (value >= 0)

}  // namespace

// Keeps only frame 0 and the container GUID, so further frames in a multi-frame file are ignored.
// Metadata is read on demand.
VideoSourceImage OpenVideoSourceImage(IWICImagingFactory* factory, const std::filesystem::path& path) {
    ComPtr<IWICBitmapDecoder> decoder;
    ThrowIfFailed(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                     &decoder),
                  "Unable to open image for video color conversion");
    VideoSourceImage image;
    ThrowIfFailed(decoder->GetFrame(0, &image.frame), "Unable to decode video source image");
    ThrowIfFailed(decoder->GetContainerFormat(&image.container), "Unable to identify video source image");
    return image;
}

// Builds a WIC colour context from raw ICC bytes. A malformed profile fails in
// InitializeFromMemory and is thrown with that HRESULT.
ComPtr<IWICColorContext> CreateIccColorContext(IWICImagingFactory* factory, const IccBytes& profile) {
    ComPtr<IWICColorContext> context;
    ThrowIfFailed(factory->CreateColorContext(&context), "Unable to create ICC context");
    ThrowIfFailed(context->InitializeFromMemory(profile.data(), static_cast<UINT>(profile.size())), "Unable to load ICC profile");
    return context;
}

// Requests 64bppBGRA when the format can carry transparency or is palette-based, and 48bppBGR
// otherwise, then asks WIC for that conversion.
ComPtr<IWICBitmapSource> PrepareRgbVideoSource(IWICImagingFactory* factory, IWICBitmapSource* source,
                                               const WICPixelFormatGUID& format, const std::atomic<bool>* cancel) {
    ComPtr<IWICComponentInfo> component;
    ThrowIfFailed(factory->CreateComponentInfo(format, &component), "Unable to identify source alpha");
    ComPtr<IWICPixelFormatInfo2> info;
    ThrowIfFailed(component.As(&info), "Unable to inspect source alpha");
    BOOL transparency = FALSE;
    ThrowIfFailed(info->SupportsTransparency(&transparency), "Unable to inspect source transparency");
    WICPixelFormatNumericRepresentation representation{};
    ThrowIfFailed(info->GetNumericRepresentation(&representation), "Unable to identify indexed pixels");
    // A palette may hold transparent entries.
    const bool alpha = transparency != FALSE || representation == WICPixelFormatNumericRepresentationIndexed;
    const WICPixelFormatGUID wanted = alpha ? GUID_WICPixelFormat64bppBGRA : GUID_WICPixelFormat48bppBGR;
    ComPtr<IWICBitmapSource> converted;
    HRESULT hr = ::WICConvertBitmapSource(wanted, source, &converted);
    if (ReportsUnavailable(hr)) {
        // No 16-bit conversions here (Wine): widen a plain 8- or 16-bit layout ourselves, after a
        // conversion by WIC to 32bppBGRA (the one target every decoder there reaches) otherwise.
        converted = MakeWidenedSource(source, format, alpha, cancel);
        // If the local widener cannot read the original layout, WIC's 32bppBGRA conversion is
        // tried and its result is widened instead. A null from that second widening becomes
        // WINCODEC_ERR_BADIMAGE, while a failed 32bppBGRA conversion keeps its own HRESULT.
        if (!converted) {
            ComPtr<IWICBitmapSource> eight_bit;
            hr = ::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, source, &eight_bit);
            if (SUCCEEDED(hr)) converted = MakeWidenedSource(eight_bit.Get(), GUID_WICPixelFormat32bppBGRA, alpha, cancel);
            if (SUCCEEDED(hr) && !converted) hr = WINCODEC_ERR_BADIMAGE;
        } else {
            // The first widening worked, so the earlier unavailable HRESULT must be cleared, or
            // ThrowIfFailed below would throw it.
            hr = S_OK;
        }
    }
    // A conversion failure not classed as unavailable reaches here directly, without trying the
    // local widener.
    ThrowIfFailed(hr, "Unable to read RGB video source pixels");
    // The matte flattens transparent pixels onto white, so every later step sees opaque pixels.
    return alpha ? MakeWhiteMatteSource(converted.Get(), cancel) : converted;
}

ComPtr<IWICBitmapSource> MakeWhiteMatteSource(IWICBitmapSource* wrapped, const std::atomic<bool>* cancel) {
    ComPtr<IWICBitmapSource> matte;
    matte.Attach(new WhiteMatteSource(wrapped, cancel));
    return matte;
}

void WriteVideoInputPng(IWICImagingFactory* factory, IWICBitmapSource* source, const std::filesystem::path& output,
                        const std::vector<std::uint8_t>& table, const std::atomic<bool>* cancel) {
    UINT width = 0, height = 0;
    ThrowIfFailed(source->GetSize(&width, &height), "Unable to read frame dimensions");
    // Zero-sized frames are refused. 357913941 is the largest width whose twelvefold still fits in
    // 32 bits, which keeps the UINT strides width*6 and width*3 below wrap-around.
    if (width == 0 || height == 0 || width > 357913941) throw std::runtime_error("Unsupported color conversion dimensions");
    // The table is indexed directly by each 16-bit sample, so it needs one entry for every
    // possible value.
    if (table.size() != 65536) throw std::invalid_argument("Video transfer table must hold 65536 entries");
    bool write_chromaticities = false;
    // Where the encoder cannot write cHRM (Wine), it encodes into memory and the chunk goes in
    // before the one write to the file, rather than reading the file back and writing it again.
    const bool chunk_by_us = !ProbeWicEncoderCapabilities(factory).pngChromaticities;
    // In the in-memory path the output is created and opened before encoding, so an unwritable
    // path fails before any pixels are processed. The file stays open with no sharing until the
    // single write.
    brisel::ScopedFile file;
    ComPtr<IStream> memory;
    {
        ComPtr<IWICStream> stream;
        ThrowIfFailed(factory->CreateStream(&stream), "Unable to create video input stream");
        if (chunk_by_us) {
            file.Reset(::CreateFileW(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) ThrowIfFailed(HRESULT_FROM_WIN32(::GetLastError()), "Unable to open video input PNG");
            memory = CreateEncodeMemoryStream("Unable to create video input stream");
            ThrowIfFailed(stream->InitializeFromIStream(memory.Get()), "Unable to open video input PNG");
        } else {
            ThrowIfFailed(stream->InitializeFromFilename(output.c_str(), GENERIC_WRITE), "Unable to open video input PNG");
        }
        ComPtr<IWICBitmapEncoder> encoder;
        ThrowIfFailed(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "Unable to create video input encoder");
        ThrowIfFailed(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "Unable to initialize video input encoder");
        ComPtr<IWICBitmapFrameEncode> frame;
        ThrowIfFailed(encoder->CreateNewFrame(&frame, nullptr), "Unable to create video input frame");
        ThrowIfFailed(frame->Initialize(nullptr), "Unable to initialize video input frame");
        ThrowIfFailed(frame->SetSize(width, height), "Unable to set video input size");
        // SetPixelFormat may replace the requested format with the nearest one the encoder
        // supports. Anything but 24bppBGR is refused because the loop below writes 3 bytes per
        // pixel.
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        ThrowIfFailed(frame->SetPixelFormat(&format), "Unable to set video input format");
        if (format != GUID_WICPixelFormat24bppBGR) throw std::runtime_error("Video input encoder requires BGR pixels");

        ComPtr<IWICMetadataQueryWriter> metadata;
        HRESULT hr = frame->GetMetadataQueryWriter(&metadata);
        // A frame that offers no metadata writer at all also falls back to inserting the chunk
        // after encoding.
        if (ReportsUnavailable(hr)) {
            write_chromaticities = true;
        } else {
            ThrowIfFailed(hr, "Unable to set video input color metadata");
            for (const Chromaticity& value : kRec709Chromaticities) {
                PROPVARIANT variant;
                ::PropVariantInit(&variant);
                variant.vt = VT_UI4;
                variant.ulVal = value.value;
                hr = metadata->SetMetadataByName(value.name, &variant);
                // Only an unavailable result on the first value, matched by its value, triggers
                // the fallback, before any value has been written. The same result on a later
                // value is thrown.
                if (ReportsUnavailable(hr) && value.value == kRec709Chromaticities[0].value) {
                    // This encoder cannot write cHRM (Wine): the chunk goes into the file below.
                    write_chromaticities = true;
                    break;
                }
                ThrowIfFailed(hr, "Unable to write Rec.709 primaries");
            }
        }

        // Each batch holds at most 64 rows and at most 1 MiB of 6-byte input pixels, but always at
        // least 1 row. For example, width 1920 gives 1048576/11520 = 91 rows, capped to 64; width
        // 20000 gives 8 rows; width 200000 gives 0, raised to 1.
        const UINT rows = static_cast<UINT>(std::max<std::uint64_t>(
            1, std::min<std::uint64_t>({height, 64, 1048576ull / (6ull * width)})));
        // wide holds the 16-bit B, G and R samples of one batch and narrow holds the same number
        // of bytes. Both are reused for every batch, so memory use does not grow with the height.
        std::vector<std::uint16_t> wide(std::size_t{width} * 3 * rows);
        std::vector<BYTE> narrow(wide.size());
        for (UINT y = 0; y < height; y += rows) {
            ThrowIfCancelled(cancel);
            // The last batch may be short. For example, height 1080 with 64-row batches ends with
            // 1080 − 16 × 64 = 56 rows.
            const UINT count = std::min(rows, height - y);
            const WICRect rect{0, static_cast<INT>(y), static_cast<INT>(width), static_cast<INT>(count)};
            const UINT in_stride = width * 6;
            hr = source->CopyPixels(&rect, in_stride, in_stride * count, reinterpret_cast<BYTE*>(wide.data()));
            ThrowIfFailed(hr, "Unable to convert image pixels to sRGB");
            const std::size_t samples = std::size_t{width} * 3 * count;
            // The transfer table both applies the curve and narrows each sample to 8 bits. The
            // channel order stays B, G, R, matching 24bppBGR.
            for (std::size_t i = 0; i < samples; ++i) narrow[i] = table[wide[i]];
            ThrowIfFailed(frame->WritePixels(count, width * 3, width * 3 * count, narrow.data()), "Unable to write Rec.709 pixels");
        }
        // A cancel seen after the last batch still stops before Commit, so a cancelled export
        // never commits a PNG.
        ThrowIfCancelled(cancel);
        ThrowIfFailed(frame->Commit(), "Unable to commit video input frame");
        ThrowIfFailed(encoder->Commit(), "Unable to commit video input PNG");
    }
    // memory is set only in the in-memory path; there the chunk, when needed, is spliced into the
    // buffer and the file gets a single write. Otherwise WIC wrote the file directly, and it is
    // rewritten only if writing the metadata fell back.
    if (memory) {
        std::vector<std::uint8_t> png = ReadEncodeMemoryStream(memory.Get(), "Unable to write Rec.709 primaries");
        if (write_chromaticities) png = InsertPngChromaticities(png);
        if (!WriteAllToFile(file.Get(), png)) ThrowIfFailed(STG_E_WRITEFAULT, "Unable to write Rec.709 primaries");
    } else if (write_chromaticities) {
        AddPngChromaticities(output);
    }
}

std::vector<std::uint8_t> BuildVideoTransferTable(std::uint8_t mode) {
    std::vector<std::uint8_t> table(65536);
    for (std::size_t v = 0; v < table.size(); ++v) {
        double x = static_cast<double>(v) / 65535.0;
        if (mode != 1) {
            if (mode != 8) x = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            x = x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
        }
        // Rounding half up and then clamping keeps every entry within 0 to 255.
        table[v] = static_cast<std::uint8_t>(std::clamp(Round(x * 255.0), 0.0, 255.0));
    }
    return table;
}

VideoFrameSize ComputeVideoFrameSize(VideoFrameSize source, VideoFrameSize target, bool fit) {
    if (source.width <= target.width && source.height <= target.height) return source;
    // Without fit, the target is returned as is, so the frame is stretched to it. With fit, a
    // single scale keeps the aspect ratio. For example, 4000×3000 into 1920×1080 uses scale
    // min(0.48, 0.36) = 0.36 and gives 1440×1080.
    if (!fit) return target;
    const double scale = std::min(static_cast<double>(target.width) / source.width,
                                  static_cast<double>(target.height) / source.height);
    const auto scaled = [scale](std::uint32_t length) {
        // Each side rounds to nearest and is at least 1. For example, 5000×2 into 1000×1000 uses
        // scale 0.2 and becomes 1000×1 rather than 1000×0.
        return static_cast<std::uint32_t>(std::max(1.0, Round(length * scale)));
    };
    return {scaled(source.width), scaled(source.height)};
}

SourceProfileChoice ChooseSourceProfile(const ImageColourInfo& info, const std::string& colorProfile,
                                        const IccBytes& standardSrgb,
                                        const std::function<IccBytes(const std::string&)>& lookup) {
    SourceProfileChoice choice;
    // A non-zero cICP transfer outranks the sidecar name and any embedded profile, and its value
    // becomes the transfer mode. A primaries value of 12 selects BuiltInIccProfile(0) instead of
    // standard sRGB.
    if (info.cicpTransfer != 0) {
        choice.profile = info.cicpPrimaries == 12 ? BuiltInIccProfile(0) : standardSrgb;
        choice.transferMode = info.cicpTransfer;
        return choice;
    }
    // With a sidecar name, an embedded profile must match that name or the frame is refused.
    // Without an embedded profile, the name is resolved through lookup, which in ConvertFrame is
    // the cached LookupProfile. In both cases the transfer mode stays 0.
    if (!colorProfile.empty()) {
        if (!info.embeddedProfile.empty()) {
            if (!IccProfileMatchesName(info.embeddedProfile, colorProfile)) {
                throw std::runtime_error(
                    "图片的颜色配置与录制记录不符。请从同一份备份恢复这张图片和配套 JSON。\nThe embedded ICC profile conflicts with its "
                    "recording sidecar");
            }
            choice.profile = info.embeddedProfile;
        } else {
            choice.profile = lookup(colorProfile);
        }
        return choice;
    }
    if (!info.embeddedProfile.empty()) {
        choice.profile = info.embeddedProfile;
        return choice;
    }
    // When no profile exists, EXIF decides. Value 2 resolves Adobe RGB (1998) by name. Value 1
    // gets standard sRGB. Values 0 and 65535 also get standard sRGB but are flagged as assumed,
    // which ConvertFrame returns to its caller. Any other value is refused.
    switch (info.exifColorSpace) {
        case 2: choice.profile = lookup("Adobe RGB (1998)"); break;
        case 0:
        case 1:
        case 65535:
            choice.profile = standardSrgb;
            choice.assumedSrgb = info.exifColorSpace != 1;
            break;
        default:
            throw std::runtime_error(
                "请在 Photoshop 中确认这张图片的颜色配置，保存一份嵌入该配置的副本后再导出。\nThis source color space needs an embedded ICC "
                "profile for SDR conversion");
    }
    return choice;
}

std::optional<JpegFrameHeader> ParseJpegFrameHeader(const std::vector<std::uint8_t>& file) {
    // Requires the start-of-image marker, then walks the segments. Each segment is 0xFF, a marker
    // byte and a big-endian length that counts its own two bytes. For example, FF E0 00 10 at
    // offset 2 is an APP0 segment with 14 data bytes, and the next marker is read at offset 20.
    if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return std::nullopt;
    bool jfif = false;
    int adobe_transform = -1;
    std::size_t at = 2;
    // The loop needs four bytes for a marker and its length. Running out of bytes, or finding a
    // byte other than 0xFF where a marker should be, ends the parse with no header.
    while (at + 4 <= file.size()) {
        if (file[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = file[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
        if (length < 2 || at + 2 + length > file.size()) return std::nullopt;
        const std::uint8_t* data = file.data() + at + 4;
        const std::size_t size = length - 2;
        // A JFIF APP0 segment, and an Adobe APP14 segment whose byte 11 holds the colour transform
        // flag, affect the result only if they come before the frame header.
        if (marker == 0xE0 && size >= 5 && std::memcmp(data, "JFIF\0", 5) == 0) jfif = true;
        if (marker == 0xEE && size >= 12 && std::memcmp(data, "Adobe", 5) == 0) adobe_transform = data[11];
        // Start-of-frame markers are C0 to CF, except C4, C8 and CC, which share that range but
        // are other segment types.
        const bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (start_of_frame) {
            if (size < 6) return std::nullopt;
            JpegFrameHeader header;
            // The frame header data is laid out as byte 0 precision, bytes 1–2 height, 3–4 width
            // and 5 component count, then 3 bytes per component with its identifier first, hence
            // the identifiers at 6, 9 and 12.
            header.height = (std::uint32_t{data[1]} << 8) | data[2];
            header.width = (std::uint32_t{data[3]} << 8) | data[4];
            header.components = data[5];
            if (size < 6 + 3 * std::size_t{header.components}) return std::nullopt;
            // Three components are YCbCr unless an Adobe marker says "no transform" or, without
            // JFIF, the component identifiers spell R, G, B.
            const bool rgb_ids = header.components == 3 && data[6] == 'R' && data[9] == 'G' && data[12] == 'B';
            // Some outcomes: JFIF with no Adobe marker gives true; Adobe transform 0 gives false
            // even with JFIF; no JFIF, no Adobe marker and identifiers R, G, B give false; any
            // component count other than three gives false.
            header.bt601 = header.components == 3 && adobe_transform != 0 && (jfif || adobe_transform > 0 || !rgb_ids);
            return header;
        }
        // Reaching start-of-scan means no frame header came first, so the file is treated as
        // unreadable.
        if (marker == 0xDA) return std::nullopt;  // scan data before any frame header
        at += 2 + length;
    }
    return std::nullopt;
}

// All four conditions must hold: a sidecar exists, it belongs to kTimelineSessionId, it records
// JPEG storage and it names sRGB under either accepted spelling.
bool SidecarAllowsJpegCopy(const CommittedFrame& frame) {
    const FrameMetadata& metadata = frame.metadata;
    return !frame.metadataPath.empty() && metadata.sessionId == kTimelineSessionId && metadata.frameStorageFormat == "jpeg" &&
           (metadata.colorProfile == "sRGB" || metadata.colorProfile == "sRGB IEC61966-2.1");
}

bool JpegHeaderAllowsCopy(const JpegFrameHeader& header, std::uint32_t width, std::uint32_t height) {
    // Requires three components with the BT.601 YCbCr matrix and exactly the recorded dimensions;
    // any mismatch forces a full conversion.
    return header.components == 3 && header.bt601 && header.width == width && header.height == height;
}

bool ColourAllowsJpegCopy(const ImageColourInfo& info, const IccBytes& standardSrgb) {
    const IccBytes& embedded = info.embeddedProfile;
    // With no embedded profile, only EXIF 0 or 1 qualifies; 65535, which ChooseSourceProfile still
    // treats as sRGB, does not. An embedded profile must be at least the 128-byte ICC header long
    // and match standard sRGB byte for byte, except that bytes 64–66 must be zero and byte 67 may
    // be 0 to 3.
    if (embedded.empty()) return info.exifColorSpace == 0 || info.exifColorSpace == 1;
    // The standard profile, whatever rendering intent (bytes 64 to 67) the writer recorded.
    return embedded.size() == standardSrgb.size() && embedded.size() >= 128 && embedded[64] == 0 && embedded[65] == 0 &&
           embedded[66] == 0 && embedded[67] <= 3 && std::equal(embedded.begin(), embedded.begin() + 64, standardSrgb.begin()) &&
           std::equal(embedded.begin() + 68, embedded.end(), standardSrgb.begin() + 68);
}

struct VideoColorConverter::State {
    // Declared first, so it is constructed before, and destroyed after, every COM pointer below,
    // since members are destroyed in reverse order.
    ComInitScope com;
    ComPtr<IWICImagingFactory> factory;
    IccBytes standardSrgb;
    std::vector<std::uint8_t> transferTable;
    // -1 never equals a uint8_t mode, so the first ConvertFrame always builds the table.
    int transferMode = -1;
    // Profiles looked up by name, filled by LookupProfile and kept for the converter's lifetime.
    std::map<std::string, IccBytes> profiles;
    // Probed once in the constructor. It chooses between WIC components and local replacements for
    // orientation, scaling, grey conversion and the colour transform.
    VideoPipelineCapabilities capabilities;
    std::unique_ptr<VideoColorTransform> transform;
};

VideoColorConverter::VideoColorConverter() : state_(std::make_unique<State>()) {
    // Any failure during setup throws from the constructor. Capabilities must be probed before
    // CreateVideoColorTransform, which is built from them.
    ThrowIfFailed(::CoCreateInstance(kWicImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&state_->factory)),
                  "Unable to create video color factory");
    state_->standardSrgb = StandardSrgbProfile();
    state_->capabilities = ProbeVideoPipelineCapabilities(state_->factory.Get());
    state_->transform = CreateVideoColorTransform(state_->capabilities);
}

VideoColorConverter::~VideoColorConverter() = default;

// Returns a copy of the cached bytes, so each name is looked up once. If LookupIccProfileByName
// throws, nothing is cached and the next call tries again.
std::vector<std::uint8_t> VideoColorConverter::LookupProfile(const std::string& name) {
    const auto found = state_->profiles.find(name);
    if (found != state_->profiles.end()) return found->second;
    IccBytes profile = LookupIccProfileByName(name);
    state_->profiles.emplace(name, profile);
    return profile;
}

bool VideoColorConverter::CanCopyRecordedJpeg(const CommittedFrame& frame) {
    // The cheapest check runs first, so the sidecar alone can refuse before the image is opened.
    // Later, inspection errors throw rather than return false.
    if (!SidecarAllowsJpegCopy(frame)) return false;
    IWICImagingFactory* factory = state_->factory.Get();
    const VideoSourceImage image = OpenVideoSourceImage(factory, frame.framePath);
    if (image.container != GUID_ContainerFormatJpeg) return false;
    JpegFrameHeader header;
    ComPtr<IWICJpegFrameDecode> jpeg;
    const HRESULT hr = image.frame.As(&jpeg);
    if (SUCCEEDED(hr)) {
        WICJpegFrameHeader wic{};
        ThrowIfFailed(jpeg->GetFrameHeader(&wic), "Unable to inspect JPEG encoding");
        // WIC's TransferMatrix value 1 is the BT.601 matrix, which is the only case
        // JpegHeaderAllowsCopy accepts.
        header = {wic.Width, wic.Height, wic.cComponents, wic.TransferMatrix == 1};
    } else {
        // No JPEG frame interface on this system (Wine): the file's own frame header decides.
        const auto parsed = ParseJpegFrameHeader(ReadWholeFile(frame.framePath.native()));
        if (!parsed) ThrowIfFailed(WINCODEC_ERR_BADHEADER, "Unable to inspect JPEG encoding");
        header = *parsed;
    }
    if (!JpegHeaderAllowsCopy(header, frame.metadata.width, frame.metadata.height)) return false;
    // A JPEG that needs any rotation or flip cannot be copied, because the copy would keep it
    // unrotated.
    if (ReadJpegOrientation(image.frame.Get(), frame.framePath) != WICBitmapTransformRotate0) return false;
    return ColourAllowsJpegCopy(InspectImageColour(factory, image.frame.Get(), false, frame.framePath), state_->standardSrgb);
}

bool VideoColorConverter::ConvertFrame(const CommittedFrame& frame, bool raw, const std::filesystem::path& output,
                                       std::uint32_t targetWidth, std::uint32_t targetHeight, bool fit,
                                       const std::atomic<bool>* cancel) {
    ThrowIfCancelled(cancel);
    IWICImagingFactory* factory = state_->factory.Get();
    const bool has_sidecar = !frame.metadataPath.empty();
    ComPtr<IWICBitmapSource> source;
    ImageColourInfo colours;
    // Raw frames carry no colour metadata, so colours keeps its default-constructed values and the
    // sidecar name drives the profile choice. The stride of components × width bytes matches
    // ReadRawFrame's exact length check.
    if (raw) {
        const std::vector<BYTE> pixels = ReadRawFrame(frame, cancel);
        const FrameMetadata& metadata = frame.metadata;
        ComPtr<IWICBitmap> bitmap;
        ThrowIfFailed(factory->CreateBitmapFromMemory(metadata.width, metadata.height,
                                                      metadata.components == 3 ? GUID_WICPixelFormat24bppRGB
                                                                               : GUID_WICPixelFormat32bppRGBA,
                                                      metadata.components * metadata.width,
                                                      static_cast<UINT>(pixels.size()), const_cast<BYTE*>(pixels.data()),
                                                      &bitmap),
                      "Unable to open RAW frame pixels");
        source = bitmap;
    } else {
        const VideoSourceImage image = OpenVideoSourceImage(factory, frame.framePath);
        // With a sidecar, the decoded size must equal the recorded one; without a sidecar, no
        // dimension check is made.
        if (has_sidecar) {
            UINT width = 0, height = 0;
            ThrowIfFailed(image.frame->GetSize(&width, &height), "Unable to read recorded image dimensions");
            if (width != frame.metadata.width || height != frame.metadata.height) {
                throw std::runtime_error("Recorded image dimensions conflict with its sidecar");
            }
        }
        const bool png = image.container == GUID_ContainerFormatPng;
        colours = InspectImageColour(factory, image.frame.Get(), png, frame.framePath);
        source = image.frame;
        // Only JPEG sources are reoriented here; other containers are used as decoded.
        if (image.container == GUID_ContainerFormatJpeg) {
            const std::uint32_t transform = ReadJpegOrientation(image.frame.Get(), frame.framePath);
            if (transform != WICBitmapTransformRotate0) {
                source = ApplyOrientation(factory, image.frame.Get(), transform, state_->capabilities, cancel);
            }
        }
    }

    // The sidecar's profile name is used only when a sidecar exists. The lambda sends lookups
    // through the converter's cache.
    const SourceProfileChoice choice =
        ChooseSourceProfile(colours, has_sidecar ? frame.metadata.colorProfile : std::string(), state_->standardSrgb,
                            [this](const std::string& name) { return LookupProfile(name); });

    WICPixelFormatGUID format{};
    ThrowIfFailed(source->GetPixelFormat(&format), "Unable to identify video source pixel format");
    // The ICC header stores the data colour space signature in bytes 16–19, so 20 bytes is the
    // minimum needed to read it. The signature then chooses the path.
    if (choice.profile.size() < 20) throw std::runtime_error("Invalid embedded ICC color profile");
    const std::uint8_t* space = choice.profile.data() + 16;
    // CMYK pixels are tested first and keep their own format for the colour transform. Other
    // pixels with a CMYK profile, and profiles whose space is neither RGB nor GRAY, reach the
    // final refusal.
    if (IsCmyk(format)) {
        if (std::memcmp(space, "CMYK", 4) != 0) throw std::runtime_error("CMYK image requires a matching embedded CMYK profile");
    } else if (std::memcmp(space, "RGB ", 4) == 0) {
        source = PrepareRgbVideoSource(factory, source.Get(), format, cancel);
    } else if (std::memcmp(space, "GRAY", 4) == 0) {
        // A grey profile still needs the three-channel preparation (white matte and 16-bit
        // widening) first. The result is then reduced to grey, through WIC when sixteenBitFormats
        // is set and locally otherwise or when WIC reports the conversion unavailable.
        ComPtr<IWICBitmapSource> rgb = PrepareRgbVideoSource(factory, source.Get(), format, cancel);
        ComPtr<IWICBitmapSource> gray;
        HRESULT hr = WINCODEC_ERR_COMPONENTNOTFOUND;
        if (state_->capabilities.sixteenBitFormats) hr = ::WICConvertBitmapSource(GUID_WICPixelFormat16bppGray, rgb.Get(), &gray);
        if (ReportsUnavailable(hr)) {
            // No 16-bit grey conversion here (Wine).
            gray = MakeGraySource(rgb.Get(), cancel);
            hr = gray ? S_OK : WINCODEC_ERR_BADIMAGE;
        }
        ThrowIfFailed(hr, "Unable to read grayscale video pixels");
        source = gray;
    } else {
        throw std::runtime_error("Embedded ICC profile is incompatible with the image pixel format");
    }

    // Only bytes identical to the standard sRGB profile skip the transform; any other profile,
    // including another sRGB variant, goes through it.
    if (choice.profile != state_->standardSrgb) {
        source = state_->transform->Apply(factory, source.Get(), choice.profile, state_->standardSrgb, cancel);
    }

    UINT width = 0, height = 0;
    ThrowIfFailed(source->GetSize(&width, &height), "Unable to measure video input");
    // Scaling runs only when the computed size differs from the current one, so frames already
    // within the target are not resampled.
    const VideoFrameSize size = ComputeVideoFrameSize({width, height}, {targetWidth, targetHeight}, fit);
    if (size.width != width || size.height != height) {
        source = Scale(source.Get(), size, state_->capabilities, factory, cancel);
    }

    // The table is rebuilt only when the transfer mode changes, so a run of frames with the same
    // mode reuses one table.
    if (state_->transferMode != choice.transferMode || state_->transferTable.empty()) {
        state_->transferTable = BuildVideoTransferTable(choice.transferMode);
        state_->transferMode = choice.transferMode;
    }
    WriteVideoInputPng(factory, source.Get(), output, state_->transferTable, cancel);
    return choice.assumedSrgb;
}

}  // namespace inkreel
