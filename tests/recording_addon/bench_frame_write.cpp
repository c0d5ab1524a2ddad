// write_frame's job on a 3840 x 2160 frame, PNG and JPEG, beside a bare WIC encode of the same
// pixels into memory (no profile, no staging, no scans).

#include "native/app/scoped_win.h"
#include "recording_addon/frame_write.h"
#include "recording_addon/recording_frame_encoder.h"
#include "recording_addon/text_helpers.h"
#include "recording_addon/wic_support.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <wincodec.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
using namespace inkreel;

// Seconds elapsed since start, on the monotonic clock.
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Encodes one frame into an HGLOBAL memory stream that is freed when the stream is released, so no
// file is written. Each failed HRESULT throws through ThrowIfFailed with the short label of its
// step.
void BareWicEncode(IWICImagingFactory* factory, const std::vector<std::uint8_t>& buffer, std::uint32_t width,
                   std::uint32_t height, bool jpeg) {
    brisel::ComPtr<IStream> stream;
    ThrowIfFailed(::CreateStreamOnHGlobal(nullptr, TRUE, &stream), "stream");
    brisel::ComPtr<IWICBitmapEncoder> encoder;
    ThrowIfFailed(factory->CreateEncoder(jpeg ? GUID_ContainerFormatJpeg : GUID_ContainerFormatPng, nullptr, &encoder),
                  "encoder");
    ThrowIfFailed(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), "initialize");
    brisel::ComPtr<IWICBitmapFrameEncode> frame;
    ThrowIfFailed(encoder->CreateNewFrame(&frame, nullptr), "frame");
    ThrowIfFailed(frame->Initialize(nullptr), "frame initialize");
    ThrowIfFailed(frame->SetSize(width, height), "size");
    // JPEG is given 24-bit BGR and PNG 32-bit BGRA, the layouts of the buffers built by
    // ConvertToJpegPixels and ConvertToPngPixels.
    WICPixelFormatGUID format = jpeg ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA;
    ThrowIfFailed(frame->SetPixelFormat(&format), "format");
    // The row size in bytes; at 3840 wide this is 11520 for JPEG and 15360 for PNG.
    const UINT stride = width * (jpeg ? 3 : 4);
    // WritePixels takes a non-const pointer, hence the const_cast.
    ThrowIfFailed(frame->WritePixels(height, stride, static_cast<UINT>(buffer.size()), const_cast<BYTE*>(buffer.data())),
                  "pixels");
    ThrowIfFailed(frame->Commit(), "commit");
    ThrowIfFailed(encoder->Commit(), "encoder commit");
}

void Run(const char* label, const FrameWriteRequest& request, int frames) {
    const std::vector<std::uint8_t> pixels = test::Pixels(request);
    // One untimed frame each side: loading the codecs is not the steady rate.
    RunWriteFrame(request, {pixels.data(), pixels.size()});
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) RunWriteFrame(request, {pixels.data(), pixels.size()});
    const double write_fps = frames / Seconds(start);

    // The bare encoder is given pixels already converted by the encoder's own conversion
    // functions, so conversion time is left out of its rate.
    const bool jpeg = request.frameStorageFormat == "jpeg";
    // The pixel count in 64 bits: 3840 x 2160 = 8294400.
    const std::uint64_t count = std::uint64_t{request.width} * request.height;
    const std::vector<std::uint8_t> buffer = jpeg ? ConvertToJpegPixels(pixels.data(), count, request.components)
                                                  : ConvertToPngPixels(pixels.data(), count, request.components);
    // COM stays initialised until the function returns, which covers the factory and every bare
    // encode.
    ComInitScope com;
    brisel::ComPtr<IWICImagingFactory> factory;
    ThrowIfFailed(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
                  "factory");
    // One untimed encode, matching the untimed write_frame call above.
    BareWicEncode(factory.Get(), buffer, request.width, request.height, jpeg);
    const Clock::time_point bare_start = Clock::now();
    for (int i = 0; i < frames; ++i) BareWicEncode(factory.Get(), buffer, request.width, request.height, jpeg);
    const double bare_fps = frames / Seconds(bare_start);
    // A ratio of 0.50 means write_frame runs at half the bare encoder's frame rate.
    std::printf("%-28s write_frame %6.2f fps   bare WIC encode %6.2f fps   ratio %.2f\n", label, write_fps, bare_fps,
                write_fps / bare_fps);
}

}  // namespace

int main() {
    brisel::test::ScratchFolder png(L"bench-png");
    brisel::test::ScratchFolder jpeg(L"bench-jpeg");
    // Each format writes into its own scratch folder, with 5 timed frames after one warm-up frame.
    Run("3840x2160 RGBA PNG", test::PngRequest(WideToUtf8(png.Path()), 3840, 2160), 5);
    Run("3840x2160 RGB JPEG q80", test::JpegRequest(WideToUtf8(jpeg.Path()), 3840, 2160, 3), 5);
    return 0;
}
