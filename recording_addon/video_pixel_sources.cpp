/*
 * Implements frame sources that WIC pulls pixels from: a reference-counted IWICBitmapSource base
 * plus derived sources. The derived sources widen 8- or 16-bit layouts to 48bppBGR or 64bppBGRA,
 * reduce 48bppBGR to grey, matte 64bppBGRA onto white, box-scale 48bppBGR, and flip or rotate any
 * format. The base validates each CopyPixels call once and hands a checked rectangle to the
 * derived CopyInside. Every derived source reads its input in strips sized by StripRows and checks
 * the cancel flag before each strip. Nothing is converted ahead of time: a source pulls from its
 * input only when its own CopyPixels runs, so sources chain into a lazy pipeline.
 */
#include "recording_addon/video_pixel_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace inkreel {
namespace {

using brisel::ComPtr;

// Returned by CopyPixels when the cancel flag is found set between strips. Rows written before
// that stay in the caller's buffer.
constexpr HRESULT kPixelsCancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// The checks of a CopyPixels call: the rectangle inside the image, a stride and buffer that hold it.
HRESULT CheckCopyRequest(UINT width, UINT height, const WICRect* rect, UINT stride, UINT bufferSize, const BYTE* buffer,
                         UINT bytesPerPixel, WICRect* checked) {
    if (buffer == nullptr) return E_INVALIDARG;
    // A null rectangle means the whole image, as WIC callers expect.
    WICRect r = rect != nullptr ? *rect : WICRect{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0) return E_INVALIDARG;
    // X is checked against the size and Width against what remains, so X + Width is never formed
    // and cannot overflow. For example, X 10 with Width 5 passes only when the image is at least
    // 15 wide.
    if (static_cast<UINT>(r.X) > width || static_cast<UINT>(r.Width) > width - static_cast<UINT>(r.X) ||
        static_cast<UINT>(r.Y) > height || static_cast<UINT>(r.Height) > height - static_cast<UINT>(r.Y)) {
        return E_INVALIDARG;
    }
    // Keeps bytesPerPixel x Width within a UINT, the type the row size is later passed as.
    if (static_cast<UINT>(r.Width) > std::numeric_limits<UINT>::max() / bytesPerPixel) return E_INVALIDARG;
    const std::uint64_t row = std::uint64_t{bytesPerPixel} * static_cast<UINT>(r.Width);
    if (stride < row) return E_INVALIDARG;
    // The last row needs only its own bytes, not a full stride. 10 pixels of 6 bytes (60) with
    // stride 64 over 3 rows need 60 + 2 x 64 = 188 bytes.
    if (std::uint64_t{bufferSize} < row + std::uint64_t{stride} * static_cast<UINT>(r.Height - 1)) return E_INVALIDARG;
    *checked = r;
    return S_OK;
}

// Turns an allocation failure into E_OUTOFMEMORY so that no exception leaves a COM method. On
// success the buffer is zero-filled.
template <typename T>
HRESULT Allocate(std::vector<T>& buffer, std::size_t count) {
    try {
        buffer.assign(count, T{});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::uint16_t ReadSample(const BYTE* pixel, int index, UINT sampleBytes) {
    // 8-bit samples are multiplied by 257 so that 255 becomes 65535. 16-bit samples are copied in
    // host byte order through memcpy.
    if (sampleBytes == 1) return static_cast<std::uint16_t>(pixel[index] * 257u);
    std::uint16_t value;
    std::memcpy(&value, pixel + 2 * index, 2);
    return value;
}

// Plain byte layouts: samples of one or two bytes, with the index of B, G, R and alpha (-1: none).
struct ChannelLayout {
    WICPixelFormatGUID format;
    UINT sampleBytes;
    UINT channels;
    int blue, green, red, alpha;
};

// Indices count samples within a pixel. Grey formats read their single sample as all three
// colours. The fourth byte of 32bppBGR is given no role and is skipped.
const ChannelLayout kLayouts[] = {
    {GUID_WICPixelFormat24bppBGR, 1, 3, 0, 1, 2, -1},  {GUID_WICPixelFormat24bppRGB, 1, 3, 2, 1, 0, -1},
    {GUID_WICPixelFormat32bppBGR, 1, 4, 0, 1, 2, -1},  {GUID_WICPixelFormat32bppBGRA, 1, 4, 0, 1, 2, 3},
    {GUID_WICPixelFormat32bppRGBA, 1, 4, 2, 1, 0, 3},  {GUID_WICPixelFormat48bppBGR, 2, 3, 0, 1, 2, -1},
    {GUID_WICPixelFormat48bppRGB, 2, 3, 2, 1, 0, -1},  {GUID_WICPixelFormat64bppBGRA, 2, 4, 0, 1, 2, 3},
    {GUID_WICPixelFormat64bppRGBA, 2, 4, 2, 1, 0, 3},  {GUID_WICPixelFormat8bppGray, 1, 1, 0, 0, 0, -1},
    {GUID_WICPixelFormat16bppGray, 2, 1, 0, 0, 0, -1},
};

// Converts any format in kLayouts to 16 bits per sample in BGR order, with or without an alpha
// channel.
class WidenedSource final : public VideoPixelSource {
public:
    WidenedSource(IWICBitmapSource* input, UINT width, UINT height, const ChannelLayout& layout, bool alpha,
                  const std::atomic<bool>* cancel)
        : VideoPixelSource(input, width, height, alpha ? GUID_WICPixelFormat64bppBGRA : GUID_WICPixelFormat48bppBGR,
                           alpha ? 8 : 6, cancel),
          layout_(layout),
          alpha_(alpha) {}

protected:
    HRESULT CopyInside(const WICRect& rect, UINT stride, BYTE* buffer) override {
        // Input pixel size in bytes, for example 4 for 32bppBGRA and 8 for 64bppRGBA.
        const UINT in_pixel = layout_.sampleBytes * layout_.channels;
        const UINT out_channels = alpha_ ? 4 : 3;
        return CopyRowsThrough(rect, in_pixel, stride, buffer, [&](const BYTE* in, BYTE* row) {
            auto* out = reinterpret_cast<std::uint16_t*>(row);
            for (INT x = 0; x < rect.Width; ++x, in += in_pixel, out += out_channels) {
                out[0] = ReadSample(in, layout_.blue, layout_.sampleBytes);
                out[1] = ReadSample(in, layout_.green, layout_.sampleBytes);
                out[2] = ReadSample(in, layout_.red, layout_.sampleBytes);
                // When the input has no alpha, every pixel becomes fully opaque (65535). Input
                // alpha is dropped when the output has no alpha channel.
                if (alpha_) out[3] = layout_.alpha >= 0 ? ReadSample(in, layout_.alpha, layout_.sampleBytes) : 65535;
            }
        });
    }

private:
    ChannelLayout layout_;
    bool alpha_;
};

// Reduces 48bppBGR input, 6 bytes per pixel, to one 16-bit grey sample per pixel.
class GraySource final : public VideoPixelSource {
public:
    GraySource(IWICBitmapSource* input, UINT width, UINT height, const std::atomic<bool>* cancel)
        : VideoPixelSource(input, width, height, GUID_WICPixelFormat16bppGray, 2, cancel) {}

protected:
    HRESULT CopyInside(const WICRect& rect, UINT stride, BYTE* buffer) override {
        return CopyRowsThrough(rect, 6, stride, buffer, [&](const BYTE* row_in, BYTE* row_out) {
            const auto* in = reinterpret_cast<const std::uint16_t*>(row_in);
            auto* out = reinterpret_cast<std::uint16_t*>(row_out);
            // The blue, green and red weights 4732, 46871 and 13933 add up to 65536, and adding
            // 32768 before the shift rounds to nearest. The largest sum, 65535 x 65536 + 32768,
            // still fits in 32 unsigned bits.
            for (INT x = 0; x < rect.Width; ++x, in += 3) {
                // BT.709 weights in 1/65536 that sum to one, so a grey sample stays exact.
                out[x] = static_cast<std::uint16_t>((in[0] * 4732u + in[1] * 46871u + in[2] * 13933u + 32768u) >> 16);
            }
        });
    }
};

// Which input samples an output sample covers, and by how much (area weights summing to one).
struct BoxSpan {
    UINT first = 0;
    std::vector<float> weights;
};

// Computes, for each output sample, the input samples it covers and their weights. Shrinking 5
// samples to 2 gives a step of 2.5: output 0 covers samples 0, 1 and 2 with weights 0.4, 0.4 and
// 0.2, and output 1 covers samples 2, 3 and 4 with 0.2, 0.4 and 0.4.
std::vector<BoxSpan> BoxSpans(UINT from, UINT to) {
    std::vector<BoxSpan> spans(to);
    const double step = static_cast<double>(from) / to;
    for (UINT o = 0; o < to; ++o) {
        const double begin = o * step;
        const double end = std::min<double>(from, (o + 1) * step);
        BoxSpan& span = spans[o];
        span.first = static_cast<UINT>(std::floor(begin));
        // ceil(end) - 1 leaves out a sample that starts exactly at end. The min keeps the span
        // within the input.
        const UINT last = std::min<UINT>(from - 1, static_cast<UINT>(std::ceil(end)) - 1);
        for (UINT s = span.first; s <= last; ++s) {
            const double cover = std::min<double>(end, s + 1.0) - std::max<double>(begin, s);
            // Each weight is the covered length over the span's length, so the weights sum to one.
            // When enlarging, each output lies inside one input sample with weight 1, which copies
            // that sample.
            span.weights.push_back(static_cast<float>(std::max(0.0, cover) / (end - begin)));
        }
    }
    return spans;
}

// Rescales 48bppBGR by area averaging, in two passes. Each input row is first filtered across with
// the column spans, then added into every output row whose row span covers it.
class BoxScaledSource final : public VideoPixelSource {
public:
    BoxScaledSource(IWICBitmapSource* input, UINT inWidth, UINT inHeight, UINT width, UINT height,
                    const std::atomic<bool>* cancel)
        : VideoPixelSource(input, width, height, GUID_WICPixelFormat48bppBGR, 6, cancel),
          columns_(BoxSpans(inWidth, width)),
          rows_(BoxSpans(inHeight, height)) {}

protected:
    HRESULT CopyInside(const WICRect& rect, UINT stride, BYTE* buffer) override {
        const UINT out_w = static_cast<UINT>(rect.Width);
        const UINT out_h = static_cast<UINT>(rect.Height);
        const BoxSpan& first_col = columns_[rect.X];
        const BoxSpan& last_col = columns_[rect.X + rect.Width - 1];
        const UINT in_x = first_col.first;
        // The input columns needed run from the first output column's first sample to the end of
        // the last output column's span. Spans only move right, so this range covers every span in
        // between.
        const UINT in_w = last_col.first + static_cast<UINT>(last_col.weights.size()) - in_x;
        const BoxSpan& first_row = rows_[rect.Y];
        const BoxSpan& last_row = rows_[rect.Y + rect.Height - 1];
        const UINT in_y = first_row.first;
        const UINT in_end = last_row.first + static_cast<UINT>(last_row.weights.size());
        // Input pixels are 6 bytes, so the strip is held as 16-bit samples, in_row / 2 per row.
        const std::uint64_t in_row = 6ull * in_w;
        if (in_row > std::numeric_limits<UINT>::max()) return E_INVALIDARG;
        const UINT strip_rows = StripRows(in_end - in_y, in_row);
        std::vector<std::uint16_t> strip;
        std::vector<float> filtered;
        std::vector<float> sums;
        if (HRESULT hr = Allocate(strip, static_cast<std::size_t>(in_row / 2) * strip_rows); FAILED(hr)) return hr;
        if (HRESULT hr = Allocate(filtered, std::size_t{out_w} * 3); FAILED(hr)) return hr;
        // Sums are kept for the whole output rectangle, because one strip can feed several output
        // rows and one output row can need several strips.
        if (HRESULT hr = Allocate(sums, std::size_t{out_w} * 3 * out_h); FAILED(hr)) return hr;
        UINT out_row = 0;  // the first output row the current input row can still touch
        for (UINT y = in_y; y < in_end; y += strip_rows) {
            if (Cancelled()) return kPixelsCancelled;
            const UINT count = std::min(strip_rows, in_end - y);
            const WICRect part{static_cast<INT>(in_x), static_cast<INT>(y), static_cast<INT>(in_w), static_cast<INT>(count)};
            HRESULT hr = input_->CopyPixels(&part, static_cast<UINT>(in_row), static_cast<UINT>(in_row * count),
                                            reinterpret_cast<BYTE*>(strip.data()));
            if (FAILED(hr)) return hr;
            for (UINT r = 0; r < count; ++r) {
                const UINT source_row = y + r;
                const std::uint16_t* in = strip.data() + in_row / 2 * r;
                for (UINT x = 0; x < out_w; ++x) {
                    const BoxSpan& span = columns_[rect.X + x];
                    float b = 0, g = 0, red = 0;
                    for (std::size_t k = 0; k < span.weights.size(); ++k) {
                        const std::uint16_t* p = in + 3 * (span.first + k - in_x);
                        b += span.weights[k] * p[0];
                        g += span.weights[k] * p[1];
                        red += span.weights[k] * p[2];
                    }
                    filtered[3 * x] = b;
                    filtered[3 * x + 1] = g;
                    filtered[3 * x + 2] = red;
                }
                // Skips output rows whose span ended before this input row; they are complete.
                // out_row only advances, because spans move down as the input rows do.
                while (out_row < out_h && rows_[rect.Y + out_row].first + rows_[rect.Y + out_row].weights.size() <= source_row) {
                    ++out_row;
                }
                // Adjacent output rows can share an input row, as sample 2 does in the BoxSpans
                // example, so every overlapping output row takes its weighted share.
                for (UINT o = out_row; o < out_h && rows_[rect.Y + o].first <= source_row; ++o) {
                    const float weight = rows_[rect.Y + o].weights[source_row - rows_[rect.Y + o].first];
                    float* sum = sums.data() + std::size_t{out_w} * 3 * o;
                    for (UINT i = 0; i < out_w * 3; ++i) sum[i] += weight * filtered[i];
                }
            }
        }
        for (UINT o = 0; o < out_h; ++o) {
            const float* sum = sums.data() + std::size_t{out_w} * 3 * o;
            auto* out = reinterpret_cast<std::uint16_t*>(buffer + std::size_t{stride} * o);
            for (UINT i = 0; i < out_w * 3; ++i) {
                // Rounding happens only after all contributions are summed, and the clamp guards
                // against float error beyond the 16-bit range.
                out[i] = static_cast<std::uint16_t>(std::clamp(std::lround(sum[i]), 0L, 65535L));
            }
        }
        return S_OK;
    }

private:
    std::vector<BoxSpan> columns_;
    std::vector<BoxSpan> rows_;
};

// Applies a WIC transform option to any format by copying whole pixels of bytesPerPixel bytes. Odd
// options (one or three quarter turns) swap width and height.
class OrientedSource final : public VideoPixelSource {
public:
    OrientedSource(IWICBitmapSource* input, UINT inWidth, UINT inHeight, const WICPixelFormatGUID& format,
                   UINT bytesPerPixel, std::uint32_t transform, const std::atomic<bool>* cancel)
        : VideoPixelSource(input, (transform & 1) != 0 ? inHeight : inWidth, (transform & 1) != 0 ? inWidth : inHeight,
                           format, bytesPerPixel, cancel),
          inWidth_(inWidth),
          inHeight_(inHeight),
          bytes_(bytesPerPixel),
          transform_(transform) {}

protected:
    HRESULT CopyInside(const WICRect& rect, UINT stride, BYTE* buffer) override {
        // The input rectangle the output rectangle comes from: the image of two opposite corners.
        UINT ax, ay, bx, by;
        SourceOf(static_cast<UINT>(rect.X), static_cast<UINT>(rect.Y), &ax, &ay);
        SourceOf(static_cast<UINT>(rect.X + rect.Width - 1), static_cast<UINT>(rect.Y + rect.Height - 1), &bx, &by);
        // Every orientation maps output rows and columns onto input rows or columns, so the images
        // of two opposite corners bound the whole input box.
        const UINT in_x = std::min(ax, bx);
        const UINT in_y = std::min(ay, by);
        const UINT in_w = std::max(ax, bx) - in_x + 1;
        const UINT in_h = std::max(ay, by) - in_y + 1;
        const std::uint64_t in_row = std::uint64_t{bytes_} * in_w;
        if (in_row > std::numeric_limits<UINT>::max()) return E_INVALIDARG;
        std::vector<BYTE> box;
        // The whole input box is held at once, because one rotated output row can draw on every
        // input row of the box.
        if (HRESULT hr = Allocate(box, static_cast<std::size_t>(in_row) * in_h); FAILED(hr)) return hr;
        const UINT rows = StripRows(in_h, in_row);
        for (UINT y = 0; y < in_h; y += rows) {
            if (Cancelled()) return kPixelsCancelled;
            const UINT count = std::min(rows, in_h - y);
            const WICRect part{static_cast<INT>(in_x), static_cast<INT>(in_y + y), static_cast<INT>(in_w), static_cast<INT>(count)};
            HRESULT hr = input_->CopyPixels(&part, static_cast<UINT>(in_row), static_cast<UINT>(in_row * count),
                                            box.data() + in_row * y);
            if (FAILED(hr)) return hr;
        }
        for (INT oy = 0; oy < rect.Height; ++oy) {
            BYTE* out = buffer + std::size_t{stride} * oy;
            for (INT ox = 0; ox < rect.Width; ++ox, out += bytes_) {
                UINT sx, sy;
                SourceOf(static_cast<UINT>(rect.X + ox), static_cast<UINT>(rect.Y + oy), &sx, &sy);
                // Each output pixel copies its source pixel's bytes out of the box.
                std::memcpy(out, box.data() + in_row * (sy - in_y) + std::size_t{bytes_} * (sx - in_x), bytes_);
            }
        }
        return S_OK;
    }

private:
    // WIC flips the input first and then rotates clockwise.
    void SourceOf(UINT ox, UINT oy, UINT* sx, UINT* sy) const {
        UINT fx = ox, fy = oy;
        // Undoes the rotation first, then the flips against the input's own size. For a 3 x 2
        // input turned a quarter clockwise (option 1), output (0, 0) comes from input (0, 1), the
        // bottom-left pixel.
        switch (transform_ & 3u) {
            case 1: fx = oy; fy = inHeight_ - 1 - ox; break;
            case 2: fx = inWidth_ - 1 - ox; fy = inHeight_ - 1 - oy; break;
            case 3: fx = inWidth_ - 1 - oy; fy = ox; break;
            default: break;
        }
        *sx = (transform_ & WICBitmapTransformFlipHorizontal) != 0 ? inWidth_ - 1 - fx : fx;
        *sy = (transform_ & WICBitmapTransformFlipVertical) != 0 ? inHeight_ - 1 - fy : fy;
    }

    UINT inWidth_;
    UINT inHeight_;
    UINT bytes_;
    std::uint32_t transform_;
};

template <typename Source, typename... Args>
ComPtr<IWICBitmapSource> Wrap(Args&&... args) {
    ComPtr<IWICBitmapSource> result;
    result.Attach(new Source(std::forward<Args>(args)...));
    return result;
}

// A zero width or height counts as failure, so the Make* functions below return null for an empty
// input.
bool SizeOf(IWICBitmapSource* source, UINT* width, UINT* height) {
    return SUCCEEDED(source->GetSize(width, height)) && *width > 0 && *height > 0;
}

// Returns the size as a pair so it can be used in a constructor's initialiser list; {0, 0} when
// the input reports no size.
std::pair<UINT, UINT> SizeOf(IWICBitmapSource* source) {
    UINT width = 0, height = 0;
    return SizeOf(source, &width, &height) ? std::pair<UINT, UINT>{width, height} : std::pair<UINT, UINT>{0, 0};
}

}  // namespace

VideoPixelSource::VideoPixelSource(IWICBitmapSource* input, UINT width, UINT height, const WICPixelFormatGUID& format,
                                   UINT bytesPerPixel, const std::atomic<bool>* cancel)
    : input_(input), width_(width), height_(height), format_(format), bytesPerPixel_(bytesPerPixel), cancel_(cancel) {}

// Answers only IUnknown and IWICBitmapSource, and adds a reference to the returned pointer.
HRESULT VideoPixelSource::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IWICBitmapSource)) {
        *object = static_cast<IWICBitmapSource*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG VideoPixelSource::AddRef() { return ++references_; }

// The object deletes itself when the count reaches zero, so it must be created with new and
// reached only through references.
ULONG VideoPixelSource::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT VideoPixelSource::GetSize(UINT* width, UINT* height) {
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    *width = width_;
    *height = height_;
    return S_OK;
}

HRESULT VideoPixelSource::GetPixelFormat(WICPixelFormatGUID* format) {
    if (format == nullptr) return E_INVALIDARG;
    *format = format_;
    return S_OK;
}

// The reported resolution is always the input's, whatever the source does to the pixels.
HRESULT VideoPixelSource::GetResolution(double* dpiX, double* dpiY) { return input_->GetResolution(dpiX, dpiY); }

// No source here produces an indexed format, so there is never a palette to copy.
HRESULT VideoPixelSource::CopyPalette(IWICPalette*) { return WINCODEC_ERR_PALETTEUNAVAILABLE; }

// CopyInside receives a rectangle already inside the image and a buffer proven large enough for
// it. It never sees a null rectangle.
HRESULT VideoPixelSource::CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) {
    WICRect checked{};
    const HRESULT hr = CheckCopyRequest(width_, height_, rect, stride, bufferSize, buffer, bytesPerPixel_, &checked);
    if (FAILED(hr)) return hr;
    return CopyInside(checked, stride, buffer);
}

// Rows per strip are the smallest of the height, 64 and about one megabyte's worth, and at least
// 1. A 1920-pixel 48bppBGR row (11520 bytes) allows 91 rows by size, so 64 are used. A 4096-pixel
// 64bppBGRA row (32768 bytes) gets 32.
UINT VideoPixelSource::StripRows(UINT height, std::uint64_t rowBytes) {
    const std::uint64_t by_size = rowBytes == 0 ? 64 : 1048576 / rowBytes;
    return static_cast<UINT>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({height, 64, by_size})));
}

HRESULT VideoPixelSource::CopyRowsThrough(const WICRect& rect, UINT inputPixelBytes, UINT stride, BYTE* buffer,
                                          const std::function<void(const BYTE* in, BYTE* out)>& row) {
    // Size of one input row, which can differ from the output row size.
    const std::uint64_t in_row = std::uint64_t{inputPixelBytes} * static_cast<UINT>(rect.Width);
    if (in_row > std::numeric_limits<UINT>::max()) return E_INVALIDARG;
    const UINT rows = StripRows(static_cast<UINT>(rect.Height), in_row);
    // The strip outlives the call: a frame is pulled in many strips, and a fresh megabyte each time
    // is mapped, faulted in and zeroed again (the bulk of a frame's conversion under Wine).
    const std::size_t units = static_cast<std::size_t>((in_row * rows + 7) / 8);
    if (strip_.size() < units) {
        if (HRESULT hr = Allocate(strip_, units); FAILED(hr)) return hr;
    }
    BYTE* bytes = reinterpret_cast<BYTE*>(strip_.data());
    for (INT y = 0; y < rect.Height; y += static_cast<INT>(rows)) {
        if (Cancelled()) return kPixelsCancelled;
        const INT count = std::min<INT>(static_cast<INT>(rows), rect.Height - y);
        // Each strip is read tightly packed into the same buffer. Each of its rows is then passed
        // to the callback together with its output row, which is offset by stride.
        const WICRect part{rect.X, rect.Y + y, rect.Width, count};
        const HRESULT hr = input_->CopyPixels(&part, static_cast<UINT>(in_row), static_cast<UINT>(in_row * count), bytes);
        if (FAILED(hr)) return hr;
        for (INT r = 0; r < count; ++r) row(bytes + in_row * r, buffer + std::size_t{stride} * (y + r));
    }
    return S_OK;
}

// Takes its size from the wrapped source at construction. A source with no size gives 0 x 0, which
// CopyPixels then refuses.
WhiteMatteSource::WhiteMatteSource(IWICBitmapSource* wrapped, const std::atomic<bool>* cancel)
    : VideoPixelSource(wrapped, SizeOf(wrapped).first, SizeOf(wrapped).second, GUID_WICPixelFormat48bppBGR, 6, cancel) {}

// Reports the wrapped source's current size, not the size stored at construction.
HRESULT WhiteMatteSource::GetSize(UINT* width, UINT* height) { return input_->GetSize(width, height); }

// A failing size query on the wrapped source is returned before the request is checked.
HRESULT WhiteMatteSource::CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) {
    UINT width = 0, height = 0;
    const HRESULT hr = input_->GetSize(&width, &height);
    if (FAILED(hr)) return hr;
    return VideoPixelSource::CopyPixels(rect, stride, bufferSize, buffer);
}

HRESULT WhiteMatteSource::CopyInside(const WICRect& rect, UINT stride, BYTE* buffer) {
    // Reads 64bppBGRA input (8 bytes per pixel) and writes 48bppBGR.
    return CopyRowsThrough(rect, 8, stride, buffer, [&](const BYTE* row_in, BYTE* row_out) {
        const auto* in = reinterpret_cast<const std::uint16_t*>(row_in);
        auto* out = reinterpret_cast<std::uint16_t*>(row_out);
        for (INT x = 0; x < rect.Width; ++x, in += 4, out += 3) {
            const std::uint32_t a = in[3];
            for (int c = 0; c < 3; ++c) {
                // Composites over white: alpha 0 gives 65535, and alpha 65535 gives the colour
                // itself. Colour 0 at alpha 32768 gives about 32767. The numerator never exceeds
                // 65535 x 65535 + 32767, so the 32-bit arithmetic cannot overflow.
                out[c] = static_cast<std::uint16_t>((in[c] * a + 65535u * (65535u - a) + 32767u) / 65535u);
            }
        }
    });
}

// Looks the input format up in kLayouts. An unlisted format gives null, as does an input without a
// size.
ComPtr<IWICBitmapSource> MakeWidenedSource(IWICBitmapSource* source, const WICPixelFormatGUID& format, bool alpha,
                                           const std::atomic<bool>* cancel) {
    UINT width = 0, height = 0;
    if (!SizeOf(source, &width, &height)) return nullptr;
    for (const ChannelLayout& layout : kLayouts) {
        if (layout.format == format) return Wrap<WidenedSource>(source, width, height, layout, alpha, cancel);
    }
    return nullptr;
}

// The resulting GraySource reads its input as 48bppBGR rows.
ComPtr<IWICBitmapSource> MakeGraySource(IWICBitmapSource* source, const std::atomic<bool>* cancel) {
    UINT width = 0, height = 0;
    if (!SizeOf(source, &width, &height)) return nullptr;
    return Wrap<GraySource>(source, width, height, cancel);
}

// Also returns null for a zero target width or height.
ComPtr<IWICBitmapSource> MakeBoxScaledSource(IWICBitmapSource* source, UINT width, UINT height,
                                             const std::atomic<bool>* cancel) {
    UINT in_width = 0, in_height = 0;
    if (!SizeOf(source, &in_width, &in_height) || width == 0 || height == 0) return nullptr;
    return Wrap<BoxScaledSource>(source, in_width, in_height, width, height, cancel);
}

// bytesPerPixel must match one pixel of format; zero is refused.
ComPtr<IWICBitmapSource> MakeOrientedSource(IWICBitmapSource* source, const WICPixelFormatGUID& format,
                                            UINT bytesPerPixel, std::uint32_t transform,
                                            const std::atomic<bool>* cancel) {
    UINT width = 0, height = 0;
    if (!SizeOf(source, &width, &height) || bytesPerPixel == 0) return nullptr;
    return Wrap<OrientedSource>(source, width, height, format, bytesPerPixel, transform, cancel);
}

}  // namespace inkreel
