/*
 * Works out what colour space a decoded PNG or JPEG declares and supplies the COM, stream, HRESULT
 * and orientation helpers the rest of the WIC code uses. InspectImageColour first walks the PNG
 * metadata blocks (cICP, iCCP, sRGB, cHRM), then the frame's colour contexts (EXIF colour space,
 * ICC profile), and reads the file's own PNG chunks or JPEG segments wherever the imaging
 * component reports a feature unavailable. Two once-only probes record in function-local statics
 * what the component can do: one encodes a small JPEG and decodes it again, the other tries to
 * write cHRM through the PNG encoder. Every failure becomes a std::runtime_error carrying the
 * HRESULT in hex.
 */
#include "recording_addon/wic_support.h"

#include "native/app/scoped_win.h"
#include "recording_addon/icc_profile.h"
#include "recording_addon/image_container_reader.h"
#include "recording_addon/wic_declarations.h"

#include <objbase.h>
#include <wincodecsdk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace inkreel {
namespace {

using brisel::ComPtr;

// Calls that report the feature missing rather than failing (Wine's metadata gaps).
bool WicReportsUnavailable(HRESULT hr) {
    // Only these three codes count as a missing feature; any other failure goes on to
    // ThrowIfFailed at the callers.
    return hr == E_NOTIMPL || hr == E_NOINTERFACE || hr == WINCODEC_ERR_UNSUPPORTEDOPERATION;
}

constexpr const char* kCicpUnsupported =
    "请先将这张图片转换为带有颜色配置的标准动态范围 RGB，再导出视频。\nThis PNG cICP color space needs a supported SDR conversion";

// A cICP chunk read as type, four data bytes and CRC.
void ApplyCicp(const std::uint8_t* chunk, std::size_t bytes, ImageColourInfo* info) {
    // Layout: bytes 0-3 the type, 4 primaries, 5 transfer, 6 matrix, 7 full-range flag, 8-11 the
    // CRC; callers always pass a buffer of 12 bytes, so indices up to 7 stay in range even when
    // `bytes` is smaller.
    const std::uint8_t primaries = chunk[4];
    const std::uint8_t transfer = chunk[5];
    // Exactly 12 bytes, matrix 0, flag 1 and one of the listed pairs. Example: primaries 1,
    // transfer 13 passes; primaries 12 with transfer 1 throws.
    const bool accepted = bytes == 12 && chunk[6] == 0 && chunk[7] == 1 &&
                          ((primaries == 1 && (transfer == 1 || transfer == 8 || transfer == 13)) ||
                           (primaries == 12 && transfer == 13));
    if (!accepted) throw std::runtime_error(kCicpUnsupported);
    // Every accepted transfer is nonzero, so InspectImageColour can use cicpTransfer != 0 to mean
    // that a cICP chunk settled the colour space.
    info->cicpPrimaries = primaries;
    info->cicpTransfer = transfer;
}

// The PNG's own chunks, for the declarations the imaging component could not open.
void ApplyPngChunksFromFile(const std::filesystem::path& source, ImageColourInfo* info) {
    // The flags are only ever set, never cleared, so they add to whatever the metadata blocks
    // already reported.
    for (const PngChunk& chunk : ReadPngChunksBeforeImageData(ReadWholeFile(source.native()))) {
        if (chunk.type == "iCCP") info->profileDeclared = true;
        if (chunk.type == "sRGB") info->exifColorSpace = 1;
        if (chunk.type == "cHRM") info->hasChromaticities = true;
        if (chunk.type == "cICP") {
            // The rest stays zero, so bytes past the copied data read as zero. Examples: 3 data
            // bytes give a length of 7 and 5 data bytes give 8, and both throw; only 4 data bytes
            // give 12.
            std::uint8_t prefix[12] = {'c', 'I', 'C', 'P'};
            const std::size_t data = chunk.data.size() < 4 ? chunk.data.size() : 4;
            std::memcpy(prefix + 4, chunk.data.data(), data);
            // Type, data and CRC: only a four-byte chunk gives the twelve bytes of a valid one.
            ApplyCicp(prefix, chunk.data.size() == 4 ? 12 : 4 + data, info);
        }
    }
}

// The first profile is kept; an identical later one is accepted, and a different one throws.
// Taking the bytes by value lets callers move them in.
void KeepProfile(std::vector<std::uint8_t> bytes, ImageColourInfo* info) {
    if (!info->embeddedProfile.empty() && info->embeddedProfile != bytes) {
        throw std::runtime_error("The image has conflicting embedded ICC profiles");
    }
    info->embeddedProfile = std::move(bytes);
}

// Decides on the first cHRM chunk of exactly 32 bytes: eight big-endian 32-bit values compared in
// table order. Chunks of any other size are skipped, and with no matching chunk the answer is
// false.
bool ChromaticitiesAreRec709FromFile(const std::filesystem::path& source) {
    for (const PngChunk& chunk : ReadPngChunksBeforeImageData(ReadWholeFile(source.native()))) {
        if (chunk.type != "cHRM" || chunk.data.size() != 32) continue;
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint8_t* p = chunk.data.data() + 4 * i;
            const std::uint32_t value = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
            if (value != kRec709Chromaticities[i].value) return false;
        }
        return true;
    }
    return false;
}

// A cHRM that is not the table's values throws when the caller found no profile and no EXIF colour
// space of 1. An empty path turns off the file fallback, so an unavailable reader then throws as
// well.
void CheckChromaticities(IWICBitmapFrameDecode* frame, const std::filesystem::path& source) {
    constexpr const char* kNeedsProfile = "PNG requires an embedded ICC profile or transfer for its declared primaries";
    ComPtr<IWICMetadataQueryReader> query;
    HRESULT hr = frame->GetMetadataQueryReader(&query);
    if (WicReportsUnavailable(hr) && !source.empty()) {
        if (!ChromaticitiesAreRec709FromFile(source)) throw std::runtime_error(kNeedsProfile);
        return;
    }
    ThrowIfFailed(hr, "Unable to inspect PNG primaries");
    // Names are read in table order; the first mismatch throws, and a fallback to the file ends
    // the loop with the chunk's answer.
    for (const Chromaticity& expected : kRec709Chromaticities) {
        PROPVARIANT value;
        ::PropVariantInit(&value);
        hr = query->GetMetadataByName(expected.name, &value);
        if ((WicReportsUnavailable(hr) || hr == WINCODEC_ERR_PROPERTYNOTFOUND) && !source.empty()) {
            // The cHRM reader is missing: the chunk itself decides.
            if (!ChromaticitiesAreRec709FromFile(source)) throw std::runtime_error(kNeedsProfile);
            return;
        }
        ThrowIfFailed(hr, "Unable to read PNG chromaticity");
        // Only a VT_UI4 counts as a match; the variant is cleared before any throw so it never
        // leaks.
        const bool equal = value.vt == VT_UI4 && value.ulVal == expected.value;
        ::PropVariantClear(&value);
        if (!equal) throw std::runtime_error(kNeedsProfile);
    }
}

// A small JPEG with an EXIF orientation of 6 and an embedded profile, encoded by WIC itself.
std::vector<std::uint8_t> MakeProbeJpeg(IWICImagingFactory* factory) {
    // An 8x8 grey 24bppBGR image encoded into memory, so the probe does not depend on any file.
    ComPtr<IStream> stream = CreateEncodeMemoryStream("Unable to create probe stream");
    ComPtr<IWICBitmapEncoder> encoder;
    ThrowIfFailed(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder), "Unable to create probe encoder");
    ThrowIfFailed(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "Unable to start probe encoder");
    ComPtr<IWICBitmapFrameEncode> frame;
    ThrowIfFailed(encoder->CreateNewFrame(&frame, nullptr), "Unable to create probe frame");
    ThrowIfFailed(frame->Initialize(nullptr), "Unable to start probe frame");
    ThrowIfFailed(frame->SetSize(8, 8), "Unable to size probe frame");
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    ThrowIfFailed(frame->SetPixelFormat(&format), "Unable to set probe format");
    std::vector<std::uint8_t> pixels(8 * 8 * 3, 128);
    ThrowIfFailed(frame->WritePixels(8, 24, static_cast<UINT>(pixels.size()), pixels.data()), "Unable to write probe");
    ThrowIfFailed(frame->Commit(), "Unable to commit probe frame");
    ThrowIfFailed(encoder->Commit(), "Unable to commit probe");
    const std::vector<std::uint8_t> jpeg = ReadEncodeMemoryStream(stream.Get(), "Unable to read probe");
    // Two bytes are the JPEG start-of-image marker; the EXIF and ICC segments are spliced in
    // directly after it, ahead of everything WIC wrote.
    if (jpeg.size() < 2) throw std::runtime_error("Probe JPEG is empty");
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const auto exif = MakeExifSegment(6, 1);
    const auto icc = MakeIccSegment(BuiltInIccProfile(0));
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), icc.begin(), icc.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// colourContexts is true only if the decoder counts at least one context; exifOrientation only if
// it returns the VT_UI2 value 6 that was written, which proves the EXIF reader works.
WicJpegCapabilities RunProbe(IWICImagingFactory* factory) {
    WicJpegCapabilities capabilities;
    try {
        std::vector<std::uint8_t> jpeg = MakeProbeJpeg(factory);
        ComPtr<IWICStream> stream;
        ThrowIfFailed(factory->CreateStream(&stream), "Unable to create probe stream");
        ThrowIfFailed(stream->InitializeFromMemory(jpeg.data(), static_cast<DWORD>(jpeg.size())), "Unable to load probe");
        ComPtr<IWICBitmapDecoder> decoder;
        ThrowIfFailed(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder),
                      "Unable to decode probe");
        ComPtr<IWICBitmapFrameDecode> frame;
        ThrowIfFailed(decoder->GetFrame(0, &frame), "Unable to decode probe frame");
        UINT count = 0;
        // A count of 0 with a null array asks only for the number of contexts.
        capabilities.colourContexts = SUCCEEDED(frame->GetColorContexts(0, nullptr, &count)) && count > 0;
        ComPtr<IWICMetadataQueryReader> query;
        if (SUCCEEDED(frame->GetMetadataQueryReader(&query))) {
            PROPVARIANT value;
            ::PropVariantInit(&value);
            capabilities.exifOrientation = SUCCEEDED(query->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)) &&
                                           value.vt == VT_UI2 && value.uiVal == 6;
            ::PropVariantClear(&value);
        }
    } catch (const std::exception&) {
        // A probe that cannot run leaves both capabilities off: the file readers take over.
    }
    ::OutputDebugStringA(capabilities.colourContexts ? "Brisel WIC: JPEG colour contexts available.\n"
                                                     : "Brisel WIC: JPEG colour contexts read from the file.\n");
    return capabilities;
}

// A frame of `container` started on memory, as far as the colour calls need.
ComPtr<IWICBitmapFrameEncode> StartProbeFrame(IWICImagingFactory* factory, const GUID& container,
                                              ComPtr<IWICBitmapEncoder>* encoder) {
    // The encoder is passed out so it outlives the returned frame; ReleaseAndGetAddressOf drops
    // any encoder the pointer already held.
    ComPtr<IStream> stream = CreateEncodeMemoryStream("Unable to create probe stream");
    ThrowIfFailed(factory->CreateEncoder(container, nullptr, encoder->ReleaseAndGetAddressOf()), "Unable to create probe encoder");
    ThrowIfFailed((*encoder)->Initialize(stream.Get(), WICBitmapEncoderNoCache), "Unable to start probe encoder");
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> properties;
    ThrowIfFailed((*encoder)->CreateNewFrame(&frame, &properties), "Unable to create probe frame");
    ThrowIfFailed(frame->Initialize(properties.Get()), "Unable to start probe frame");
    ThrowIfFailed(frame->SetSize(1, 1), "Unable to size probe frame");
    // JPEG gets 24bppBGR because it has no alpha; every other container gets 32bppBGRA.
    WICPixelFormatGUID format =
        container == GUID_ContainerFormatJpeg ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA;
    ThrowIfFailed(frame->SetPixelFormat(&format), "Unable to set probe format");
    return frame;
}

// True only when writing the first chromaticity name fails with one of the listed codes. Success,
// any other failure, and an exception while starting the frame all return false, which the caller
// reads as the encoder writing cHRM.
bool PngEncoderRefusesChromaticities(IWICImagingFactory* factory) {
    try {
        ComPtr<IWICBitmapEncoder> encoder;
        ComPtr<IWICBitmapFrameEncode> frame = StartProbeFrame(factory, GUID_ContainerFormatPng, &encoder);
        ComPtr<IWICMetadataQueryWriter> metadata;
        HRESULT hr = frame->GetMetadataQueryWriter(&metadata);
        if (SUCCEEDED(hr)) {
            PROPVARIANT variant;
            ::PropVariantInit(&variant);
            variant.vt = VT_UI4;
            variant.ulVal = kRec709Chromaticities[0].value;
            hr = metadata->SetMetadataByName(kRec709Chromaticities[0].name, &variant);
        }
        return WicReportsUnavailable(hr) || hr == WINCODEC_ERR_COMPONENTNOTFOUND || hr == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

ComPtr<IStream> CreateEncodeMemoryStream(const char* failure) {
    ComPtr<IStream> stream;
    // With a null handle and TRUE the stream allocates its own memory and frees it when released.
    ThrowIfFailed(::CreateStreamOnHGlobal(nullptr, TRUE, &stream), failure);
    return stream;
}

// Copies exactly the Stat size rather than GlobalSize, which can be larger than what was written;
// a stream size beyond the block throws instead of reading past it.
std::vector<std::uint8_t> ReadEncodeMemoryStream(IStream* stream, const char* failure) {
    HGLOBAL memory = nullptr;
    ThrowIfFailed(::GetHGlobalFromStream(stream, &memory), failure);
    STATSTG stat{};
    ThrowIfFailed(stream->Stat(&stat, STATFLAG_NONAME), failure);
    if (stat.cbSize.QuadPart > ::GlobalSize(memory)) ThrowIfFailed(E_UNEXPECTED, failure);
    const auto* bytes = static_cast<const std::uint8_t*>(::GlobalLock(memory));
    if (bytes == nullptr) ThrowIfFailed(HRESULT_FROM_WIN32(::GetLastError()), failure);
    std::vector<std::uint8_t> out(bytes, bytes + stat.cbSize.QuadPart);
    ::GlobalUnlock(memory);
    return out;
}

bool WriteAllToFile(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Pieces are capped at 1 GiB because WriteFile takes a DWORD count. Example: 3 GiB goes
        // out as three 1 GiB writes when each completes in full.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        // A zero-byte write counts as failure, so a stalled handle cannot loop forever.
        if (!::WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// call_once means the first caller's factory decides; later factories are ignored and the result
// holds for the rest of the process.
const WicEncoderCapabilities& ProbeWicEncoderCapabilities(IWICImagingFactory* factory) {
    static std::once_flag once;
    static WicEncoderCapabilities capabilities;
    std::call_once(once, [factory] {
        capabilities.pngChromaticities = !PngEncoderRefusesChromaticities(factory);
        ::OutputDebugStringA(capabilities.pngChromaticities ? "Brisel WIC: the PNG encoder writes cHRM.\n"
                                                            : "Brisel WIC: cHRM written into the PNG by us.\n");
    });
    return capabilities;
}

ComInitScope::ComInitScope() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The thread is already in another apartment: COM is usable, but this scope must not balance
    // it, so initialized_ stays false. S_FALSE succeeds and still needs CoUninitialize.
    if (hr == RPC_E_CHANGED_MODE) return;
    ThrowIfFailed(hr, "Unable to initialize COM for WIC");
    initialized_ = true;
}

ComInitScope::~ComInitScope() {
    if (initialized_) ::CoUninitialize();
}

std::string FormatHresult(HRESULT hr) {
    // Room for "0x", eight hex digits and the terminator, e.g. 0x80004005.
    char text[11];
    std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned int>(hr));
    return text;
}

void ThrowIfFailed(HRESULT hr, const char* message) {
    if (SUCCEEDED(hr)) return;
    throw std::runtime_error(std::string(message) + " (HRESULT " + FormatHresult(hr) + ")");
}

// Maps EXIF orientation to the transform that undoes it. Example: 6 gives Rotate90; 1, 0 and
// values above 8 give Rotate0.
std::uint32_t OrientationToTransform(std::uint32_t orientation) {
    switch (orientation) {
        case 2: return WICBitmapTransformFlipHorizontal;
        case 3: return WICBitmapTransformRotate180;
        case 4: return WICBitmapTransformFlipVertical;
        case 5: return WICBitmapTransformRotate270 | WICBitmapTransformFlipHorizontal;
        case 6: return WICBitmapTransformRotate90;
        case 7: return WICBitmapTransformRotate90 | WICBitmapTransformFlipHorizontal;
        case 8: return WICBitmapTransformRotate270;
        default: return WICBitmapTransformRotate0;
    }
}

const WicJpegCapabilities& ProbeWicJpegCapabilities(IWICImagingFactory* factory) {
    static std::once_flag once;
    static WicJpegCapabilities capabilities;
    std::call_once(once, [factory] { capabilities = RunProbe(factory); });
    return capabilities;
}

// With a path, a factory is created only to consult the probe; if that creation fails, the frame's
// metadata is used as if there were no path.
std::uint32_t ReadJpegOrientation(IWICBitmapFrameDecode* frame, const std::filesystem::path& source) {
    if (!source.empty()) {
        ComPtr<IWICImagingFactory> factory;
        if (SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
            !ProbeWicJpegCapabilities(factory.Get()).exifOrientation) {
            // This decoder never reports EXIF orientation: read the APP1 segment ourselves.
            const auto segments = ReadJpegColourSegments(ReadWholeFile(source.native()));
            return OrientationToTransform(segments.orientation.value_or(1));
        }
    }
    ComPtr<IWICMetadataQueryReader> query;
    ThrowIfFailed(frame->GetMetadataQueryReader(&query), "Unable to inspect JPEG orientation");
    PROPVARIANT value;
    ::PropVariantInit(&value);
    // The same EXIF orientation query the probe checks, so a decoder that passed the probe answers
    // it here.
    const HRESULT hr = query->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value);
    std::uint32_t orientation = 1;
    // A missing tag or a value of another type leaves the orientation at 1.
    if (SUCCEEDED(hr) && value.vt == VT_UI2) orientation = value.uiVal;
    ::PropVariantClear(&value);
    // Missing property and unsupported operation mean no orientation; any other failure throws
    // after the variant has been cleared.
    if (FAILED(hr) && hr != WINCODEC_ERR_PROPERTYNOTFOUND && hr != WINCODEC_ERR_UNSUPPORTEDOPERATION) {
        ThrowIfFailed(hr, "Unable to read JPEG orientation");
    }
    return OrientationToTransform(orientation);
}

ImageColourInfo InspectImageColour(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, bool isPng,
                                   const std::filesystem::path& source) {
    ImageColourInfo info;
    if (isPng) {
        ComPtr<IWICMetadataBlockReader> blocks;
        ThrowIfFailed(frame->QueryInterface(IID_PPV_ARGS(&blocks)), "Unable to inspect PNG color metadata");
        UINT count = 0;
        ThrowIfFailed(blocks->GetCount(&count), "Unable to count PNG metadata blocks");
        // Set once any unknown block cannot be opened; the file's chunks are then read a single
        // time after the loop, not once per block.
        bool read_chunks_from_file = false;
        for (UINT i = 0; i < count; ++i) {
            ComPtr<IWICMetadataReader> reader;
            ThrowIfFailed(blocks->GetReaderByIndex(i, &reader), "Unable to inspect PNG metadata block");
            GUID format{};
            ThrowIfFailed(reader->GetMetadataFormat(&format), "Unable to identify PNG metadata block");
            // These only set flags; the profile bytes themselves come from the colour contexts
            // further down.
            if (format == kMetadataFormatChunkiCCP) {
                info.profileDeclared = true;
            } else if (format == kMetadataFormatChunksRGB) {
                info.exifColorSpace = 1;
            } else if (format == kMetadataFormatChunkcHRM) {
                info.hasChromaticities = true;
            } else if (format == kMetadataFormatUnknown) {
                ComPtr<IWICStreamProvider> provider;
                HRESULT hr = reader.As(&provider);
                ComPtr<IStream> stream;
                if (SUCCEEDED(hr)) hr = provider->GetStream(&stream);
                if (WicReportsUnavailable(hr) && !source.empty()) {
                    // Unknown chunks cannot be opened here (Wine): the file's chunks decide below.
                    read_chunks_from_file = true;
                    continue;
                }
                // Without a provider, hr is the failed cast; with one, the next check reports the
                // GetStream failure, so the two messages tell the cases apart.
                ThrowIfFailed(provider ? S_OK : hr, "Unable to inspect PNG color declaration");
                ThrowIfFailed(hr, "Unable to open PNG metadata block");
                // The first 12 bytes are the type, data and CRC that ApplyCicp expects; other
                // unknown chunks, and reads under 8 bytes, are ignored.
                std::uint8_t prefix[12] = {};
                ULONG read = 0;
                ThrowIfFailed(stream->Read(prefix, sizeof(prefix), &read), "Unable to read PNG metadata prefix");
                if (read >= 8 && std::memcmp(prefix, "cICP", 4) == 0) ApplyCicp(prefix, read, &info);
            }
        }
        if (read_chunks_from_file) ApplyPngChunksFromFile(source, &info);
    }
    // An accepted cICP settles the colour space, so profiles and chromaticities are not inspected
    // at all.
    if (info.cicpTransfer != 0) return info;

    UINT contexts = 0;
    HRESULT hr = frame->GetColorContexts(0, nullptr, &contexts);
    // Unsupported operation means no contexts; any other failure throws.
    if (hr == WINCODEC_ERR_UNSUPPORTEDOPERATION) {
        contexts = 0;
    } else {
        ThrowIfFailed(hr, "Unable to inspect image color profiles");
    }
    if (contexts > 0) {
        // owned keeps a reference to each context while raw is the plain pointer array
        // GetColorContexts fills.
        std::vector<ComPtr<IWICColorContext>> owned(contexts);
        std::vector<IWICColorContext*> raw(contexts);
        for (UINT i = 0; i < contexts; ++i) {
            ThrowIfFailed(factory->CreateColorContext(&owned[i]), "Unable to create image color context");
            raw[i] = owned[i].Get();
        }
        UINT actual = 0;
        ThrowIfFailed(frame->GetColorContexts(contexts, raw.data(), &actual), "Unable to read image color profiles");
        // Bounded by both counts, so a decoder that reports more contexts than were allocated
        // cannot index past the arrays.
        for (UINT i = 0; i < actual && i < contexts; ++i) {
            WICColorContextType type{};
            ThrowIfFailed(raw[i]->GetType(&type), "Unable to identify image color profile");
            if (type == WICColorContextExifColorSpace) {
                UINT space = 0;
                ThrowIfFailed(raw[i]->GetExifColorSpace(&space), "Unable to read EXIF color space");
                info.exifColorSpace = space;
            } else if (type == WICColorContextProfile) {
                UINT size = 0;
                ThrowIfFailed(raw[i]->GetProfileBytes(0, nullptr, &size), "Unable to size embedded ICC profile");
                // A size of zero or over the limit throws before anything is allocated.
                if (size == 0 || size > kMaxIccProfileBytes) throw std::runtime_error("Invalid size for embedded ICC profile");
                std::vector<std::uint8_t> bytes(size);
                UINT copied = 0;
                ThrowIfFailed(raw[i]->GetProfileBytes(size, bytes.data(), &copied), "Unable to read embedded ICC profile");
                KeepProfile(std::move(bytes), &info);
                // For PNG only an iCCP block sets the declaration; for JPEG a profile that was
                // read counts as declared.
                if (!isPng) info.profileDeclared = true;
            }
        }
    } else if (!isPng && !source.empty() && !ProbeWicJpegCapabilities(factory).colourContexts) {
        // This JPEG decoder never reports colour contexts: read APP1 and APP2 ourselves.
        const auto segments = ReadJpegColourSegments(ReadWholeFile(source.native()));
        // Only segments that are present change the result; an absent EXIF colour space keeps what
        // was found before.
        if (segments.exifColorSpace) info.exifColorSpace = *segments.exifColorSpace;
        if (!segments.iccProfile.empty()) {
            if (segments.iccProfile.size() > kMaxIccProfileBytes) throw std::runtime_error("Invalid size for embedded ICC profile");
            KeepProfile(segments.iccProfile, &info);
            info.profileDeclared = true;
        }
    }

    // A declared profile with no bytes read throws, e.g. a PNG with an iCCP block whose colour
    // context never arrived.
    if (info.profileDeclared && info.embeddedProfile.empty()) {
        throw std::runtime_error("Unable to decode the embedded PNG ICC profile");
    }
    // cHRM is checked only when neither a profile nor EXIF colour space 1 already fixes the
    // colours.
    if (info.hasChromaticities && info.embeddedProfile.empty() && info.exifColorSpace != 1) {
        // Only PNG gets the file fallback; a JPEG passes an empty path, so an unavailable reader
        // throws.
        CheckChromaticities(frame, isPng ? source : std::filesystem::path());
    }
    return info;
}

}  // namespace inkreel
