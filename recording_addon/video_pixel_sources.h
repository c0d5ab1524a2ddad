#pragma once
// WIC bitmap sources of our own for the frame conversion: the white matte the conversion always
// uses, and the 16-bit steps that take over where the imaging component refuses 48/64-bit
// formats, scales nearest-neighbour or cannot flip (Wine). Each pulls its input in strips of at
// most 64 rows and about 1 MiB, like the WIC objects it stands in for.

#include "native/app/scoped_win.h"

#include <windows.h>
#include <wincodec.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace inkreel {

// COM plumbing and the CopyPixels checks every source here shares; subclasses fill one rectangle
// that already lies inside the image.
class VideoPixelSource : public IWICBitmapSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override;
    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override;
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette* palette) override;
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;

protected:
    VideoPixelSource(IWICBitmapSource* input, UINT width, UINT height, const WICPixelFormatGUID& format,
                     UINT bytesPerPixel, const std::atomic<bool>* cancel);
    virtual ~VideoPixelSource() = default;
    virtual HRESULT CopyInside(const WICRect& rect, UINT stride, BYTE* buffer) = 0;
    // Rows per strip for a row of `rowBytes`: at most 64 and about 1 MiB, at least 1.
    static UINT StripRows(UINT height, std::uint64_t rowBytes);
    // Reads the input under `rect` in strips (input pixels of `inputPixelBytes`), checking the
    // cancel flag before each, and hands every row to `row` with its output row.
    HRESULT CopyRowsThrough(const WICRect& rect, UINT inputPixelBytes, UINT stride, BYTE* buffer,
                            const std::function<void(const BYTE* in, BYTE* out)>& row);
    bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }

    brisel::ComPtr<IWICBitmapSource> input_;
    UINT width_;
    UINT height_;

private:
    std::vector<std::uint64_t> strip_;  // CopyRowsThrough's input strip; 8-byte units keep samples aligned
    std::atomic<ULONG> references_{1};
    WICPixelFormatGUID format_;
    UINT bytesPerPixel_;
    const std::atomic<bool>* cancel_;
};

// Flattens a 64bppBGRA source (straight alpha) onto white, giving 48bppBGR.
class WhiteMatteSource final : public VideoPixelSource {
public:
    WhiteMatteSource(IWICBitmapSource* wrapped, const std::atomic<bool>* cancel);
    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override;
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override;

protected:
    HRESULT CopyInside(const WICRect& rect, UINT stride, BYTE* buffer) override;

private:
    ~WhiteMatteSource() override = default;
};

// The 16-bit layout of an 8- or 16-bit RGB(A) source: 48bppBGR, or 64bppBGRA with alpha. Null
// when the source's pixel format is not one of the plain byte layouts this knows.
brisel::ComPtr<IWICBitmapSource> MakeWidenedSource(IWICBitmapSource* source, const WICPixelFormatGUID& format,
                                                   bool alpha, const std::atomic<bool>* cancel);
// 48bppBGR to 16bppGray (BT.709 weights; a grey image keeps its values).
brisel::ComPtr<IWICBitmapSource> MakeGraySource(IWICBitmapSource* source, const std::atomic<bool>* cancel);
// Area-averaging (box) resize of a 48bppBGR source, the same intent as WIC's Fant mode.
brisel::ComPtr<IWICBitmapSource> MakeBoxScaledSource(IWICBitmapSource* source, UINT width, UINT height,
                                                     const std::atomic<bool>* cancel);
// A WIC flip/rotate (WICBitmapTransformOptions) of a source whose pixels are whole bytes.
brisel::ComPtr<IWICBitmapSource> MakeOrientedSource(IWICBitmapSource* source, const WICPixelFormatGUID& format,
                                                    UINT bytesPerPixel, std::uint32_t transform,
                                                    const std::atomic<bool>* cancel);

}  // namespace inkreel
