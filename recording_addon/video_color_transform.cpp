// The one-time measurement of the imaging component and the choice of the ICC backend.

#include "recording_addon/video_color_transform.h"

#include "recording_addon/video_pixel_sources.h"
#include "recording_addon/wic_support.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace inkreel {
namespace {

using brisel::ComPtr;

// Wraps a tightly packed pixel vector as a WIC bitmap. The row stride is the byte count divided by
// the height, so 6 bytes at height 1 give a stride of 6, and 6 bytes at height 2 give a stride of
// 3. Returns null when WIC refuses to create the bitmap.
ComPtr<IWICBitmap> MemoryBitmap(IWICImagingFactory* factory, UINT width, UINT height, const WICPixelFormatGUID& format,
                                std::vector<BYTE>& pixels) {
    ComPtr<IWICBitmap> bitmap;
    const UINT stride = static_cast<UINT>(pixels.size()) / height;
    if (FAILED(factory->CreateBitmapFromMemory(width, height, format, stride, static_cast<UINT>(pixels.size()),
                                               pixels.data(), &bitmap))) {
        return nullptr;
    }
    return bitmap;
}

// Reads a whole width x height image into a packed vector holding `channels` samples per pixel.
// The stride is counted in bytes: 2 x 1 pixels of three 16-bit samples give 12 bytes per row and a
// 12-byte buffer. Returns false when CopyPixels fails; the vector then keeps its zero-filled size.
template <typename Sample>
bool CopyAll(IWICBitmapSource* source, UINT width, UINT height, UINT channels, std::vector<Sample>* out) {
    out->assign(std::size_t{width} * height * channels, Sample{});
    const UINT stride = width * channels * sizeof(Sample);
    const WICRect rect{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    return SUCCEEDED(source->CopyPixels(&rect, stride, stride * height, reinterpret_cast<BYTE*>(out->data())));
}

// A saturated Display P3 colour to the standard sRGB profile: WIC must agree with the exact
// matrix/TRC result. A transformer that leaves the pixels alone (Wine) fails this.
bool ProbeIccTransform(IWICImagingFactory* factory) {
    // Any exception from either backend, such as a refused profile, makes the probe report that
    // the transformer does not work.
    try {
        // Both pixels are identical and go through both backends from one widened 48bppBGR source,
        // so only the transformer can make the results differ.
        std::vector<BYTE> pixels = {40, 200, 230, 40, 200, 230};  // B, G, R
        ComPtr<IWICBitmap> bitmap = MemoryBitmap(factory, 2, 1, GUID_WICPixelFormat24bppBGR, pixels);
        if (!bitmap) return false;
        ComPtr<IWICBitmapSource> wide = MakeWidenedSource(bitmap.Get(), GUID_WICPixelFormat24bppBGR, false, nullptr);
        const IccBytes& p3 = BuiltInIccProfile(0);
        const IccBytes srgb = StandardSrgbProfile();
        ComPtr<IWICBitmapSource> by_wic = MakeWicColorTransform()->Apply(factory, wide.Get(), p3, srgb, nullptr);
        ComPtr<IWICBitmapSource> exact = MakeMatrixTrcColorTransform()->Apply(factory, wide.Get(), p3, srgb, nullptr);
        std::vector<std::uint16_t> got, want;
        // Both results are read as 48bppBGR, three 16-bit samples per pixel, six samples in all.
        if (!CopyAll(by_wic.Get(), 2, 1, 3, &got) || !CopyAll(exact.Get(), 2, 1, 3, &want)) return false;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Every sample of both pixels must lie within the tolerance; a single sample outside
            // it fails the whole probe.
            if (std::abs(int{got[i]} - int{want[i]}) > 1300) return false;  // 2 %
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Checks that WIC widens 8-bit BGRA to 64bppBGRA by multiplying each sample by 257, which maps
// 0..255 exactly onto 0..65535 (255 x 257 = 65535). Blue 10 must become 2570 and alpha 128 must
// become 32896. The 48bppBGR conversion only has to be creatable.
bool ProbeSixteenBit(IWICImagingFactory* factory) {
    std::vector<BYTE> pixels = {10, 20, 30, 128};
    ComPtr<IWICBitmap> bitmap = MemoryBitmap(factory, 1, 1, GUID_WICPixelFormat32bppBGRA, pixels);
    ComPtr<IWICBitmapSource> wide, plain;
    if (!bitmap || FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat64bppBGRA, bitmap.Get(), &wide)) ||
        FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat48bppBGR, bitmap.Get(), &plain))) {
        return false;
    }
    std::vector<std::uint16_t> samples;
    return CopyAll(wide.Get(), 1, 1, 4, &samples) && samples[0] == 10 * 257 && samples[3] == 128 * 257;
}

// Two pixels, black and white, to one: averaging gives grey, nearest-neighbour one of the two.
bool ProbeFant(IWICImagingFactory* factory) {
    std::vector<BYTE> pixels = {0, 0, 0, 255, 255, 255};
    ComPtr<IWICBitmap> bitmap = MemoryBitmap(factory, 2, 1, GUID_WICPixelFormat24bppBGR, pixels);
    ComPtr<IWICBitmapScaler> scaler;
    if (!bitmap || FAILED(factory->CreateBitmapScaler(&scaler)) ||
        FAILED(scaler->Initialize(bitmap.Get(), 1, 1, WICBitmapInterpolationModeFant))) {
        return false;
    }
    std::vector<BYTE> out;
    // Averaging black and white gives about 127 or 128, while nearest-neighbour gives 0 or 255. So
    // only the open band between 64 and 192 on the first (blue) sample counts as averaging.
    return CopyAll(scaler.Get(), 1, 1, 3, &out) && out[0] > 64 && out[0] < 192;
}

// Each transform option against our own orientation of a 3 x 2 image.
std::uint32_t ProbeFlipRotations(IWICImagingFactory* factory) {
    // A 3 x 2 grey image whose six pixels all differ, so any pixel moved to the wrong place
    // changes the comparison.
    std::vector<BYTE> pixels = {1, 2, 3, 4, 5, 6};
    ComPtr<IWICBitmap> bitmap = MemoryBitmap(factory, 3, 2, GUID_WICPixelFormat8bppGray, pixels);
    if (!bitmap) return 0;
    std::uint32_t supported = 0;
    // The WIC transform option values: 1, 2 and 3 are one, two and three clockwise quarter turns,
    // 8 is a horizontal flip and 16 a vertical flip. 9 and 11 are the horizontal flip with one and
    // three quarter turns. Option 0 is added by the caller.
    for (std::uint32_t transform : {1u, 2u, 3u, 8u, 9u, 11u, 16u}) {
        ComPtr<IWICBitmapFlipRotator> rotator;
        // An option the rotator cannot create or initialise is skipped, and its bit stays clear.
        if (FAILED(factory->CreateBitmapFlipRotator(&rotator)) ||
            FAILED(rotator->Initialize(bitmap.Get(), static_cast<WICBitmapTransformOptions>(transform)))) {
            continue;
        }
        ComPtr<IWICBitmapSource> ours = MakeOrientedSource(bitmap.Get(), GUID_WICPixelFormat8bppGray, 1, transform, nullptr);
        UINT width = 0, height = 0;
        std::vector<BYTE> got, want;
        // Bit 0 of an option marks an odd number of quarter turns, which must turn the 3 x 2 image
        // into 2 x 3 (width 2). The pixels must then match MakeOrientedSource byte for byte.
        if (SUCCEEDED(rotator->GetSize(&width, &height)) && (transform & 1) == (width == 2 ? 1u : 0u) &&
            CopyAll(rotator.Get(), width, height, 1, &got) && CopyAll(ours.Get(), width, height, 1, &want) && got == want) {
            supported |= 1u << transform;
        }
    }
    return supported;
}

}  // namespace

// Runs the probes once per process, using the factory passed by the first call. Later calls ignore
// their factory and return the same static result, which stays valid until the process ends.
// std::call_once makes concurrent first callers wait for that single run.
const VideoPipelineCapabilities& ProbeVideoPipelineCapabilities(IWICImagingFactory* factory) {
    static std::once_flag once;
    static VideoPipelineCapabilities capabilities;
    std::call_once(once, [factory] {
        capabilities.sixteenBitFormats = ProbeSixteenBit(factory);
        capabilities.iccTransform = ProbeIccTransform(factory);
        capabilities.fantScaler = ProbeFant(factory);
        // With every listed option working, the mask is 0x10b0f (bits 0, 1, 2, 3, 8, 9, 11 and
        // 16). Bit 16 is why the log prints five hex digits.
        capabilities.flipRotations = ProbeFlipRotations(factory) | 1u;  // option 0 needs no rotator
        char line[160];
        std::snprintf(line, sizeof(line),
                      "Brisel video colour: WIC 16-bit formats %d, ICC transform %d, Fant averaging %d, flips 0x%05x.\n",
                      capabilities.sixteenBitFormats, capabilities.iccTransform, capabilities.fantScaler,
                      static_cast<unsigned>(capabilities.flipRotations));
        ::OutputDebugStringA(line);
    });
    return capabilities;
}

// Picks the WIC backend only when the probe found its output within tolerance of the matrix/TRC
// result; otherwise it picks matrix/TRC, which accepts only matrix/TRC profiles. Each call builds
// a new object, so the matrix/TRC table cache starts empty.
std::unique_ptr<VideoColorTransform> CreateVideoColorTransform(const VideoPipelineCapabilities& capabilities) {
    std::unique_ptr<VideoColorTransform> transform =
        capabilities.iccTransform ? MakeWicColorTransform() : MakeMatrixTrcColorTransform();
    const std::string line = std::string("Brisel video colour: ICC transform by ") + transform->Name() + ".\n";
    ::OutputDebugStringA(line.c_str());
    return transform;
}

}  // namespace inkreel
