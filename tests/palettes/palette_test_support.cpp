/*
 * Helpers for the palette tests. WriteSolidPng encodes a single-colour PNG through WIC. PixelNear
 * compares two packed 32-bit pixels channel by channel within a tolerance.
 */
#include "tests/palettes/palette_test_support.h"

#include "native/app/scoped_win.h"

#include <wincodec.h>

#include <cstdlib>

namespace brisel::test {

bool WriteSolidPng(const std::wstring& path, std::uint32_t width, std::uint32_t height, std::uint32_t argb) {
    ComPtr<IWICImagingFactory> wic;
    // Creating the WIC factory needs COM initialised on the calling thread, which the fixtures do
    // in SetUp.
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic)))) return false;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(wic->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
        FAILED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(width, height))) {
        return false;
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // SetPixelFormat may replace the requested format with the closest one the encoder supports,
    // so a changed format counts as failure.
    if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat32bppBGRA) return false;
    // On little-endian Windows, an ARGB word is stored as bytes B, G, R, A, which matches the BGRA
    // format. The stride is width * 4 bytes.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, argb);
    if (FAILED(frame->WritePixels(height, width * 4, static_cast<UINT>(pixels.size() * 4),
                                  reinterpret_cast<BYTE*>(pixels.data())))) {
        return false;
    }
    return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// The tolerance is inclusive for each channel, so 0 demands an exact match of all four.
bool PixelNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (int c = 0; c < 4; ++c) {
        if (std::abs(Channel(actual, c) - Channel(expected, c)) > tolerance) return false;
    }
    return true;
}

}  // namespace brisel::test
