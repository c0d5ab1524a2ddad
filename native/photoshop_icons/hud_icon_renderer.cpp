/*
 * Turns HUD icon sources into tightly packed premultiplied BGRA pixel buffers, rasterising SVG
 * through a rasteriser object and decoding PNG through WIC. The renderer owns a WIC factory, a
 * WARP Direct3D device, a Direct2D factory, device and context, built in dependency order in the
 * constructor and released in reverse. Compose picks the path by whether the source is SVG; a
 * badge is only accepted for SVG, and an optional tint recolours every pixel afterwards while
 * keeping its alpha. Free helpers create drawable and CPU-readable bitmaps and copy GPU pixels
 * back, and every failed call throws runtime_error naming its step.
 */
#include "native/photoshop_icons/hud_icon_renderer.h"

#include "native/photoshop_icons/photoshop_svg_preparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace brisel::photoshop_icons {
namespace {

// Rounds half away from zero and never returns less than 1, so a very thin side still gets one
// pixel: 23.5 becomes 24, and 0.4 becomes 0 and then 1.
std::uint32_t RoundedSide(double value) {
    const double rounded = std::round(value);  // half away from zero
    return rounded < 1 ? 1u : static_cast<std::uint32_t>(rounded);
}

}  // namespace

// A source whose right and bottom exceed its left and top is kept, otherwise the whole document is
// used; the result keeps the origin in left/top but puts the width and height in the last two
// fields, so source (2,3,10,7) yields (2,3,8,4).
D2D1_RECT_F SvgRequestSource(const SvgRasterRequest& request) noexcept {
    const D2D1_RECT_F& source = request.source;
    if (source.right > source.left && source.bottom > source.top) {
        return D2D1::RectF(source.left, source.top, source.right - source.left, source.bottom - source.top);
    }
    return D2D1::RectF(0, 0, request.document_width, request.document_height);
}

// The cast through uint32_t prints a failure code as its unsigned 32-bit value rather than a
// sign-extended negative number.
void ThrowIfStepFailed(HRESULT result, const char* step) {
    if (FAILED(result)) {
        throw std::runtime_error(std::string(step) + " failed (HRESULT " +
                                 std::to_string(static_cast<unsigned long>(static_cast<std::uint32_t>(result))) + ")");
    }
}

// A render-target bitmap in premultiplied BGRA at 96 DPI, so one device-independent unit equals
// one pixel; the caller's step label ends up in any error.
void CreateTargetBitmap(ID2D1DeviceContext* context, std::uint32_t width, std::uint32_t height, const char* step,
                        ID2D1Bitmap1** bitmap) {
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f,
        96.0f);
    ThrowIfStepFailed(context->CreateBitmap(D2D1::SizeU(width, height), nullptr, 0, &properties, bitmap), step);
}

// CPU-read together with cannot-draw makes a staging bitmap that can be mapped but never drawn
// into; it receives pixels only through CopyFromBitmap.
void CreateReadbackBitmap(ID2D1DeviceContext* context, std::uint32_t width, std::uint32_t height,
                          ID2D1Bitmap1** bitmap) {
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
    ThrowIfStepFailed(context->CreateBitmap(D2D1::SizeU(width, height), nullptr, 0, &properties, bitmap),
                      "Create SVG readback");
}

// Creates a fresh readback bitmap on every call; the overload below lets a caller reuse one,
// provided it is at least width by height.
IconBitmap ReadBackBitmap(ID2D1DeviceContext* context, ID2D1Bitmap1* target, std::uint32_t width,
                          std::uint32_t height) {
    ComPtr<ID2D1Bitmap1> readback;
    CreateReadbackBitmap(context, width, height, &readback);
    return ReadBackBitmap(readback.Get(), target, width, height);
}

IconBitmap ReadBackBitmap(ID2D1Bitmap1* readback, ID2D1Bitmap1* target, std::uint32_t width, std::uint32_t height) {
    // The whole target is copied first, because only the readback bitmap can be mapped for
    // reading.
    ThrowIfStepFailed(readback->CopyFromBitmap(nullptr, target, nullptr), "Copy SVG pixels");
    D2D1_MAPPED_RECT mapped{};
    ThrowIfStepFailed(readback->Map(D2D1_MAP_OPTIONS_READ, &mapped), "Map SVG pixels");
    IconBitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    // Mapped rows may be padded, so each row is copied from its pitch offset into a tightly packed
    // output of width * 4 bytes per row.
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(bitmap.pixels.data() + static_cast<std::size_t>(y) * width * 4, mapped.bits + static_cast<std::size_t>(y) * mapped.pitch,
                    static_cast<std::size_t>(width) * 4);
    }
    ThrowIfStepFailed(readback->Unmap(), "Unmap SVG pixels");
    return bitmap;
}

// Replaces each colour channel with the tint scaled by the pixel's alpha, which keeps the
// premultiplied form; the +127 rounds to nearest, so red 200 at alpha 128 gives 25727 / 255 = 100.
// Trailing bytes short of a whole pixel are left alone.
void ApplyIconTint(IconBitmap& bitmap, IconTint tint) noexcept {
    for (std::size_t i = 0; i + 3 < bitmap.pixels.size(); i += 4) {
        const unsigned alpha = bitmap.pixels[i + 3];
        bitmap.pixels[i] = static_cast<std::uint8_t>((tint.blue * alpha + 127) / 255);
        bitmap.pixels[i + 1] = static_cast<std::uint8_t>((tint.green * alpha + 127) / 255);
        bitmap.pixels[i + 2] = static_cast<std::uint8_t>((tint.red * alpha + 127) / 255);
    }
}

// A WARP device with BGRA support is required for Direct2D to draw on it, and the Direct2D device
// is made from that device's DXGI interface, so the steps must run in this order; any failure
// throws out of the constructor.
HudIconRenderer::HudIconRenderer() {
    ThrowIfStepFailed(::CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic_)),
                      "Create WIC factory");
    ThrowIfStepFailed(::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                          nullptr, 0, D3D11_SDK_VERSION, &d3d_, nullptr, nullptr),
                      "Create Direct3D WARP device");
    ThrowIfStepFailed(::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                          reinterpret_cast<void**>(d2d_factory_.GetAddressOf())),
                      "Create Direct2D factory");
    ComPtr<IDXGIDevice> dxgi;
    ThrowIfStepFailed(d3d_.As(&dxgi), "Get DXGI device");
    ThrowIfStepFailed(d2d_factory_->CreateDevice(dxgi.Get(), &d2d_device_), "Create Direct2D device");
    ThrowIfStepFailed(d2d_device_->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context_),
                      "Create Direct2D context");
    // The Direct2D SVG document rasteriser is preferred; when it cannot be created, the context is
    // pinned to 96 DPI and the geometry rasteriser is used instead.
    svg_ = CreateDirect2DSvgDocumentRasterizer(context_.Get(), wic_.Get());
    if (!svg_) {
        context_->SetDpi(96.0f, 96.0f);
        svg_ = CreateGeometrySvgRasterizer(context_.Get());
    }
}

HudIconRenderer::~HudIconRenderer() {
    // Reverse order of creation: the rasteriser holds the context.
    svg_.reset();
    context_.Reset();
    d2d_device_.Reset();
    d2d_factory_.Reset();
    d3d_.Reset();
    wic_.Reset();
}

// Fills a transparent 1×1 target with an opaque mask through a red brush and reports whether the
// read-back pixel ends up opaque; every failure, thrown or returned, yields false.
bool HudIconRenderer::ProbeOpacityMasks() {
    try {
        ComPtr<ID2D1Bitmap1> target;
        CreateTargetBitmap(context_.Get(), 1, 1, "Create opacity mask probe", &target);
        const std::uint8_t opaque[4] = {255, 255, 255, 255};
        ComPtr<ID2D1Bitmap> mask;
        ComPtr<ID2D1SolidColorBrush> brush;
        if (FAILED(context_->CreateBitmap(D2D1::SizeU(1, 1), opaque, 4,
                                          D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM,
                                                                                   D2D1_ALPHA_MODE_PREMULTIPLIED)),
                                          &mask)) ||
            FAILED(context_->CreateSolidColorBrush(D2D1::ColorF(1, 0, 0, 1), &brush))) {
            return false;
        }
        context_->SetTarget(target.Get());
        context_->BeginDraw();
        context_->Clear(D2D1::ColorF(0, 0, 0, 0));
        // FillOpacityMask requires aliased antialiasing, so the mode is switched for this draw and
        // restored to per-primitive afterwards, before the target is detached.
        context_->SetAntialiasMode(D2D1_ANTIALIAS_MODE_ALIASED);
        const D2D1_RECT_F all = D2D1::RectF(0, 0, 1, 1);
        context_->FillOpacityMask(mask.Get(), brush.Get(), &all, nullptr);
        const HRESULT drawn = context_->EndDraw();
        context_->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        context_->SetTarget(nullptr);
        // Index 3 is the alpha byte of the only BGRA pixel.
        return SUCCEEDED(drawn) && ReadBackBitmap(context_.Get(), target.Get(), 1, 1).pixels[3] == 255;
    } catch (const std::exception&) {
        return false;
    }
}

IconBitmap HudIconRenderer::Compose(const HudIconSource& source, std::uint32_t target_size,
                                    std::optional<IconTint> tint, unsigned badge) {
    // A PNG cannot carry a badge, so a nonzero badge without SVG is rejected before any work is
    // done.
    if (badge != 0 && !source.svg) throw std::runtime_error("HUD icon composition requires an SVG resource");
    IconBitmap bitmap = source.svg ? RenderSvg(source, target_size, badge) : DecodePng(source, target_size);
    if (tint) ApplyIconTint(bitmap, *tint);
    return bitmap;
}

IconBitmap HudIconRenderer::RenderSvg(const HudIconSource& source, std::uint32_t target_size, unsigned badge) {
    std::string text(source.bytes.begin(), source.bytes.end());
    // Badges of 2 and above rewrite the SVG text first, and these rewritten bytes are also the
    // ones prepared below; badge 1 only travels in the request.
    if (badge >= 2) text = ComposeEyedropperBadgeSvg(text, badge);
    const std::size_t root = text.find("<svg");
    // When "<svg" is missing, root stays npos and so does root_end, so both a missing tag and an
    // unclosed one end in the same throw.
    const std::size_t root_end = root == std::string::npos ? root : text.find('>', root);
    if (root_end == std::string::npos) throw std::runtime_error("Unterminated SVG root");
    const std::string_view root_tag = std::string_view(text).substr(root, root_end - root);
    const float width = ParseSvgRootSize(root_tag, "width");
    const float height = ParseSvgRootSize(root_tag, "height");
    if (target_size < 1 || target_size > 4096) throw std::runtime_error("Invalid SVG target size");
    // The longer side is fitted to target_size, so a 24×16 document at target 48 gets scale 2 and
    // renders as 48×32; unlike PNG, SVG may be enlarged.
    const float scale = static_cast<float>(target_size) / (width > height ? width : height);
    SvgRasterRequest request;
    request.document_width = width;
    request.document_height = height;
    request.pixel_width = RoundedSide(width * scale);
    request.pixel_height = RoundedSide(height * scale);
    request.badge = badge;
    const std::vector<std::uint8_t> prepared =
        PreparePhotoshopSvg(badge >= 2 ? std::vector<std::uint8_t>(text.begin(), text.end()) : source.bytes);
    return svg_->Render(prepared, request);
}

IconBitmap HudIconRenderer::DecodePng(const HudIconSource& source, std::uint32_t target_size) {
    ComPtr<IWICStream> stream;
    ThrowIfStepFailed(wic_->CreateStream(&stream), "Create PNG stream");
    // WIC's stream takes a non-const pointer but only reads from it; source.bytes stays alive for
    // the whole decode.
    ThrowIfStepFailed(stream->InitializeFromMemory(const_cast<BYTE*>(source.bytes.data()),
                                                   static_cast<DWORD>(source.bytes.size())),
                      "Initialize PNG stream");
    ComPtr<IWICBitmapDecoder> decoder;
    ThrowIfStepFailed(wic_->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder),
                      "Decode PNG");
    ComPtr<IWICBitmapFrameDecode> frame;
    // Only the first frame is used.
    ThrowIfStepFailed(decoder->GetFrame(0, &frame), "Get PNG frame");
    UINT width = 0, height = 0;
    ThrowIfStepFailed(frame->GetSize(&width, &height), "Get PNG dimensions");
    if (width == 0 || height == 0 || target_size < 1 || target_size > 4096) {
        throw std::runtime_error("Invalid Photoshop icon rendering dimensions");
    }
    // Clamping the scale at 1 means a PNG is shrunk but never enlarged: 64×32 at target 32 becomes
    // 32×16, while 16×16 at target 32 stays 16×16.
    const double scale = std::min(static_cast<double>(target_size) / std::max(width, height), 1.0);
    const std::uint32_t out_width = RoundedSide(width * scale);
    const std::uint32_t out_height = RoundedSide(height * scale);
    ComPtr<IWICBitmapSource> scaled = frame;
    // The Fant scaler is inserted only when the size actually changes; otherwise the frame feeds
    // the converter directly.
    if (out_width != width || out_height != height) {
        ComPtr<IWICBitmapScaler> scaler;
        ThrowIfStepFailed(wic_->CreateBitmapScaler(&scaler), "Create PNG scaler");
        ThrowIfStepFailed(scaler->Initialize(frame.Get(), out_width, out_height, WICBitmapInterpolationModeFant),
                          "Scale PNG");
        scaled = scaler;
    }
    ComPtr<IWICFormatConverter> converter;
    ThrowIfStepFailed(wic_->CreateFormatConverter(&converter), "Create PNG converter");
    // Conversion to 32bppPBGRA gives the same premultiplied BGRA layout as the SVG path, so
    // tinting and callers treat both alike.
    ThrowIfStepFailed(converter->Initialize(scaled.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                            nullptr, 0.0, WICBitmapPaletteTypeMedianCut),
                      "Convert PNG pixels");
    IconBitmap bitmap{out_width, out_height, std::vector<std::uint8_t>(static_cast<std::size_t>(out_width) * out_height * 4)};
    // A stride of out_width * 4 produces rows with no padding, matching the buffer size allocated
    // above.
    ThrowIfStepFailed(converter->CopyPixels(nullptr, out_width * 4, static_cast<UINT>(bitmap.pixels.size()),
                                            bitmap.pixels.data()),
                      "Read PNG pixels");
    return bitmap;
}

}  // namespace brisel::photoshop_icons
