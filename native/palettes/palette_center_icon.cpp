/*
 * Loads, measures, rasterises and draws the icon on a ring palette's centre disc. Bind picks the
 * SVG rasteriser for a Direct2D context. Load then fills either svg_ (the built-in resource or a
 * custom SVG file) or png_ (a decoded PNG), and records bounds_, the visible part of the artwork.
 * For an SVG, Prepare must run outside a frame to rasterise bounds_ at the device scale into
 * svgBitmap_. Draw then maps bounds_ onto a point inside a frame. Preview and validation run the
 * same Bind, Load, Prepare and Draw sequence on their own offscreen WARP devices and read back a
 * 64 x 64 image.
 */
#include "native/palettes/palette_center_icon.h"

#include "native/app/text_conversion.h"
#include "native/photoshop_icons/palette_icon_files.h"

#include <d3d11.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace brisel {
namespace {

using photoshop_icons::IconBitmap;

// The built-in icon's size is scaled by this factor and a custom icon's is not, so a requested
// size of 50 gives the built-in icon a size_ of 58.
constexpr double kBuiltInSizeFactor = 1.16;
// Custom SVG files larger than 1 MiB, or empty ones, are refused by LoadSvgFile; the cap also
// keeps the read length within a DWORD.
constexpr std::uint64_t kMaxSvgFileBytes = 1048576;
// The side in pixels of each measuring raster in MeasureSvg, which is 1024 x 1024 x 4 bytes, or 4
// MiB per pass.
constexpr std::uint32_t kMeasureSide = 1024;

const wchar_t kSelectIconText[] = L"请选择 SVG 或 PNG 图标。 / Select an SVG or PNG icon.";
const wchar_t kInvalidPngText[] =
    L"无法读取 PNG 图标，请检查文件是否损坏、超过设备尺寸限制或完全透明。\nInvalid custom PNG icon:\n";
const wchar_t kInvalidSvgText[] = L"Invalid custom SVG icon:\n";

// HRESULT_FROM_WIN32(0) is S_OK, so a zero last-error is replaced by 1 to keep the result a
// failure.
HRESULT LastErrorResult() {
    const DWORD error = ::GetLastError();
    return HRESULT_FROM_WIN32(error != 0 ? error : 1);
}

// A case-insensitive ordinal comparison of the tail, so "Icon.SVG" matches ".svg"; text shorter
// than the suffix never matches.
bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
    const std::size_t length = std::wcslen(suffix);
    return text.size() >= length &&
           ::CompareStringOrdinal(text.c_str() + text.size() - length, static_cast<int>(length), suffix,
                                  static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

// Formats the code as eight hex digits, so E_FAIL gives "0x80004005"; "0x", eight digits and the
// terminator fit the 16-character buffer.
std::wstring HexResult(HRESULT hr) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Turns exceptions from a step into HRESULTs: bad_alloc becomes E_OUTOFMEMORY and any other
// std::exception becomes E_FAIL; exceptions of other types still propagate.
HRESULT RunStep(const std::function<void()>& step) {
    try {
        step();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

}  // namespace

// Reads the fourth byte of each 4-byte pixel as alpha and steps rows by pitch, which may exceed
// width * 4. The minima start at width/height and the maxima at -1, so the first visible pixel
// sets all four edges; a single visible pixel at (3, 5) gives {3, 5, 4, 6}.
bool BriselFindOpaqueBounds(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
                            RECT* bounds) {
    LONG left = static_cast<LONG>(width), top = static_cast<LONG>(height), right = -1, bottom = -1;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * pitch;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (row[x * 4 + 3] == 0) continue;
            left = (std::min)(left, static_cast<LONG>(x));
            right = (std::max)(right, static_cast<LONG>(x));
            top = (std::min)(top, static_cast<LONG>(y));
            bottom = (std::max)(bottom, static_cast<LONG>(y));
        }
    }
    // right stays -1 only when no pixel had a non-zero alpha.
    if (right < 0) return false;
    *bounds = RECT{left, top, right + 1, bottom + 1};
    return true;
}

// Release comes first, so a rebind drops any icon, bitmaps and rasteriser tied to the previous
// context. The Direct2D SVG document rasteriser is preferred, and the geometry rasteriser is used
// when that returns null. On failure Release leaves the object unbound.
HRESULT BriselPaletteCenterIcon::Bind(ID2D1DeviceContext* context, IWICImagingFactory* wic) {
    Release();
    if (context == nullptr || wic == nullptr) return E_INVALIDARG;
    context_ = context;
    wic_ = wic;
    HRESULT hr = RunStep([&] {
        rasterizer_ = photoshop_icons::CreateDirect2DSvgDocumentRasterizer(context, wic);
        if (rasterizer_ == nullptr) rasterizer_ = photoshop_icons::CreateGeometrySvgRasterizer(context);
    });
    if (FAILED(hr)) Release();
    return hr;
}

// Drops only the icon data. svgBitmapScale_ set to 0 makes the next Prepare rebuild; the context,
// rasteriser, bounds and size stay.
void BriselPaletteCenterIcon::Unload() {
    svg_.clear();
    png_.Reset();
    svgBitmap_.Reset();
    svgBitmapScale_ = 0;
}

// Also restores bounds_ and size_ to the same values as their member initialisers.
void BriselPaletteCenterIcon::Release() {
    Unload();
    rasterizer_.reset();
    context_.Reset();
    wic_.Reset();
    bounds_ = D2D1::RectF(0, 0, kBriselCenterIconViewport, kBriselCenterIconViewport);
    size_ = 58.0f;
    error_.clear();
}

// The text is moved out and then cleared, so a second call returns false.
bool BriselPaletteCenterIcon::TakeError(std::wstring* error) {
    if (error_.empty()) return false;
    *error = std::move(error_);
    error_.clear();
    return true;
}

// Unload comes first, so no earlier icon survives any outcome. A path that is not UTF-8 is a
// failure. A resolver refusal, a missing required custom icon or a broken custom file returns
// S_FALSE with error_ set. size_ is set only on S_OK.
HRESULT BriselPaletteCenterIcon::Load(const std::string& groupIconPath, std::int32_t colorRgb, double size,
                                      bool requireCustom) {
    error_.clear();
    Unload();
    const std::optional<std::wstring> path = BriselUtf8ToWide(groupIconPath);
    if (!path) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    std::filesystem::path custom;
    std::wstring resolveError;
    if (!BriselResolveCustomPaletteIcon(std::filesystem::path(*path), &custom, &resolveError)) {
        error_ = resolveError;
        return S_FALSE;
    }
    // Only the low 24 bits are kept: 0x12FF8040 becomes 0xFF8040, and -1 becomes 0xFFFFFF.
    color_ = static_cast<std::uint32_t>(colorRgb) & 0xFFFFFFu;
    // An empty resolved path means the group has no custom icon, so the built-in icon is used.
    const bool builtIn = custom.empty();
    if (builtIn && requireCustom) {
        error_ = L"找不到所选图标文件。 / Selected icon file not found:\n" + *path;
        return S_FALSE;
    }
    // Any custom file not ending in .png is handled as an SVG.
    const bool png = !builtIn && EndsWithNoCase(custom.wstring(), L".png");
    HRESULT hr = builtIn ? LoadBuiltIn() : png ? LoadPng(custom.wstring()) : LoadSvgFile(custom.wstring());
    // For both SVG kinds, bounds_ starts as the whole viewport. The built-in icon keeps it and
    // only renders an 8 x 8 throwaway raster to prove it draws; a custom SVG is measured.
    if (SUCCEEDED(hr) && !png) {
        bounds_ = D2D1::RectF(0, 0, kBriselCenterIconViewport, kBriselCenterIconViewport);
        hr = builtIn ? Rasterize(bounds_, 8, 8, nullptr) : MeasureSvg();
    }
    // A failure of the built-in icon propagates as its HRESULT, while a failing custom file
    // becomes S_FALSE with a message naming it, so callers can tell a bad user file apart.
    if (FAILED(hr)) {
        Unload();
        if (builtIn) return hr;
        error_ = std::wstring(png ? kInvalidPngText : kInvalidSvgText) + custom.wstring();
        return S_FALSE;
    }
    // For example, size 50 gives 58.0 for the built-in icon and 50.0 for a custom one.
    size_ = static_cast<float>(size * (builtIn ? kBuiltInSizeFactor : 1.0));
    return S_OK;
}

// The resource is taken from the executable's own module, and its bytes are copied so that svg_
// owns them.
HRESULT BriselPaletteCenterIcon::LoadBuiltIn() {
    const HMODULE program = ::GetModuleHandleW(nullptr);
    const HRSRC resource = ::FindResourceW(program, MAKEINTRESOURCEW(kBriselBuiltInCenterIconResource), RT_RCDATA);
    if (resource == nullptr) return LastErrorResult();
    const HGLOBAL loaded = ::LoadResource(program, resource);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    const DWORD bytes = ::SizeofResource(program, resource);
    // A resource that locks to null or has zero bytes counts as missing.
    if (data == nullptr || bytes == 0) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    const auto* first = static_cast<const std::uint8_t*>(data);
    svg_.assign(first, first + bytes);
    return S_OK;
}

HRESULT BriselPaletteCenterIcon::LoadSvgFile(const std::wstring& path) {
    // ScopedFile closes the handle on every return below.
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastErrorResult();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) return LastErrorResult();
    if (size.QuadPart < 1 || static_cast<std::uint64_t>(size.QuadPart) > kMaxSvgFileBytes) {
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    // The whole file is read in one call; a short read is reported as ERROR_READ_FAULT.
    if (!::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) return LastErrorResult();
    if (read != bytes.size()) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    // Without a bound rasteriser, the bytes are read but not kept.
    if (rasterizer_ == nullptr) return E_INVALIDARG;
    svg_ = std::move(bytes);
    return S_OK;
}

// Only the first frame is decoded, and it is converted to premultiplied BGRA. bounds_ ends up in
// the PNG's pixel coordinates, not in viewport units.
HRESULT BriselPaletteCenterIcon::LoadPng(const std::wstring& path) {
    if (wic_ == nullptr || context_ == nullptr) return E_INVALIDARG;
    ComPtr<IWICBitmapDecoder> decoder;
    HRESULT hr = wic_->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                 &decoder);
    if (FAILED(hr)) return hr;
    GUID container{};
    hr = decoder->GetContainerFormat(&container);
    if (FAILED(hr)) return hr;
    // The container is checked regardless of the extension, so a file named .png that holds
    // another format is refused.
    if (container != GUID_ContainerFormatPng) return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, &frame);
    if (FAILED(hr)) return hr;
    UINT width = 0, height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr)) return hr;
    const UINT32 maximum = context_->GetMaximumBitmapSize();
    // Empty images and images with a side above the context's maximum bitmap size are refused
    // before any conversion.
    if (width == 0 || height == 0 || width > maximum || height > maximum) return E_INVALIDARG;
    ComPtr<IWICFormatConverter> converter;
    hr = wic_->CreateFormatConverter(&converter);
    if (FAILED(hr)) return hr;
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return hr;
    ComPtr<IWICBitmap> bitmap;
    // WICBitmapCacheOnLoad decodes into memory so that the lock below can read the pixels.
    hr = wic_->CreateBitmapFromSource(converter.Get(), WICBitmapCacheOnLoad, &bitmap);
    if (FAILED(hr)) return hr;
    RECT opaque{};
    {
        const WICRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
        ComPtr<IWICBitmapLock> lock;
        hr = bitmap->Lock(&whole, WICBitmapLockRead, &lock);
        if (FAILED(hr)) return hr;
        UINT stride = 0, bytes = 0;
        BYTE* data = nullptr;
        hr = lock->GetStride(&stride);
        if (SUCCEEDED(hr)) hr = lock->GetDataPointer(&bytes, &data);
        if (FAILED(hr)) return hr;
        // A fully transparent PNG is refused.
        if (!BriselFindOpaqueBounds(data, width, height, stride, &opaque)) return E_INVALIDARG;
    }
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
    hr = context_->CreateBitmapFromWicBitmap(bitmap.Get(), &properties, &png_);
    if (FAILED(hr)) return hr;
    bounds_ = D2D1::RectF(static_cast<float>(opaque.left), static_cast<float>(opaque.top),
                          static_cast<float>(opaque.right), static_cast<float>(opaque.bottom));
    return S_OK;
}

// Maps the source rectangle, in viewport units, of the document onto width x height pixels,
// recoloured to color_. With a null output this only proves that the SVG renders; the raster is
// handed over only on success.
HRESULT BriselPaletteCenterIcon::Rasterize(const D2D1_RECT_F& source, std::uint32_t width, std::uint32_t height,
                                           IconBitmap* pixels) {
    if (rasterizer_ == nullptr || svg_.empty()) return E_UNEXPECTED;
    photoshop_icons::SvgRasterRequest request;
    request.document_width = kBriselCenterIconViewport;
    request.document_height = kBriselCenterIconViewport;
    request.pixel_width = width;
    request.pixel_height = height;
    request.recolor = true;
    request.recolor_rgb = color_;
    request.source = source;
    IconBitmap made;
    const HRESULT hr = RunStep([&] { made = rasterizer_->Render(svg_, request); });
    if (SUCCEEDED(hr) && pixels != nullptr) *pixels = std::move(made);
    return hr;
}

// The visible bounds in SVG units: a first raster of the whole viewport finds the content, a
// second of just that area at 1024 pixels on its longer side refines it.
HRESULT BriselPaletteCenterIcon::MeasureSvg() {
    D2D1_RECT_F area = D2D1::RectF(0, 0, kBriselCenterIconViewport, kBriselCenterIconViewport);
    for (int pass = 0; pass < 2; ++pass) {
        // Both passes rasterise a square whose side is the area's longer side, so x and y share
        // the single scale c.
        const float longer = (std::max)(area.right - area.left, area.bottom - area.top);
        // A zero, negative or non-finite area cannot be measured and is refused.
        if (!std::isfinite(longer) || !(longer > 0)) return E_INVALIDARG;
        // c is raster pixels per SVG unit: 1024 / 388, about 2.639, on the first pass.
        const double c = kMeasureSide / static_cast<double>(longer);
        IconBitmap raster;
        HRESULT hr = Rasterize(D2D1::RectF(area.left, area.top, area.left + longer, area.top + longer), kMeasureSide,
                               kMeasureSide, &raster);
        if (FAILED(hr)) return hr;
        RECT opaque{};
        // An SVG with nothing visible is refused. The raster is read with a pitch of width * 4.
        if (!BriselFindOpaqueBounds(raster.pixels.data(), raster.width, raster.height, raster.width * 4, &opaque)) {
            return E_INVALIDARG;
        }
        // Pixel edges are turned back into SVG units by dividing by c and adding the area origin.
        // For example, columns 100 to 900 on the first pass give about 37.9 to 341.0 units.
        const D2D1_RECT_F found = D2D1::RectF(static_cast<float>(opaque.left / c + area.left),
                                              static_cast<float>(opaque.top / c + area.top),
                                              static_cast<float>(opaque.right / c + area.left),
                                              static_cast<float>(opaque.bottom / c + area.top));
        if (pass == 1) {
            bounds_ = found;
            return S_OK;
        }
        // One raster pixel of margin, so the refinement sees the whole edge.
        const float margin = static_cast<float>(1 / c);
        area = D2D1::RectF(found.left - margin, found.top - margin, found.right + margin, found.bottom + margin);
    }
    return S_OK;
}

// Does nothing for a PNG, for no icon or for a non-positive or NaN scale, and reuses the bitmap
// while the scale is unchanged. The raster matches the drawn pixels: bounds of 300 x 150 units,
// size 58 and scale 1.5 give s = 0.29 and a raster of 87 x 44 pixels, with each side at least 1.
HRESULT BriselPaletteCenterIcon::Prepare(float deviceScale) {
    if (svg_.empty() || !(deviceScale > 0)) return S_OK;
    if (svgBitmap_ != nullptr && svgBitmapScale_ == deviceScale) return S_OK;
    const float width = bounds_.right - bounds_.left;
    const float height = bounds_.bottom - bounds_.top;
    const float s = size_ / (std::max)(width, height) * deviceScale;
    const auto side = [](float pixels) { return static_cast<std::uint32_t>((std::max)(std::ceil(pixels), 1.0f)); };
    IconBitmap pixels;
    HRESULT hr = Rasterize(bounds_, side(width * s), side(height * s), &pixels);
    if (FAILED(hr)) return hr;
    ComPtr<ID2D1Bitmap1> bitmap;
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
    hr = context_->CreateBitmap(D2D1::SizeU(pixels.width, pixels.height), pixels.pixels.data(), pixels.width * 4,
                                &properties, &bitmap);
    if (FAILED(hr)) return hr;
    // On failure the previous bitmap and scale stay in place, so the next call tries again.
    svgBitmap_ = std::move(bitmap);
    svgBitmapScale_ = deviceScale;
    return S_OK;
}

// A PNG takes precedence. The transform moves the centre of bounds_ to the origin, scales the
// longer side to scale * size_, moves it to the point and then applies the caller's transform,
// which is restored afterwards. Bounds of 300 x 150 with size 58 and scale 1 draw 58 x 29 centred
// on the point.
HRESULT BriselPaletteCenterIcon::Draw(ID2D1DeviceContext* context, D2D1_POINT_2F point, float scale) const {
    ID2D1Bitmap1* bitmap = png_ != nullptr ? png_.Get() : svgBitmap_.Get();
    // With nothing loaded, or an SVG not yet prepared, nothing is drawn and S_OK is still
    // returned.
    if (bitmap == nullptr) return S_OK;
    const float width = bounds_.right - bounds_.left;
    const float height = bounds_.bottom - bounds_.top;
    const float s = scale * size_ / (std::max)(width, height);
    D2D1_MATRIX_3X2_F previous;
    context->GetTransform(&previous);
    context->SetTransform(D2D1::Matrix3x2F::Translation(-(bounds_.left + width / 2), -(bounds_.top + height / 2)) *
                          D2D1::Matrix3x2F::Scale(s, s) * D2D1::Matrix3x2F::Translation(point.x, point.y) * previous);
    // A PNG's source is its opaque pixels; the rasterised SVG already holds exactly the bounds.
    const D2D1_RECT_F* source = png_ != nullptr ? &bounds_ : nullptr;
    context->DrawBitmap(bitmap, &bounds_, 1.0f, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, source, nullptr);
    context->SetTransform(previous);
    return S_OK;
}

namespace {

// The offscreen devices a preview or validation runs on: WARP, no window.
struct CenterIconDevices {
    ComPtr<ID3D11Device> d3d;
    ComPtr<ID2D1Factory1> factory;
    ComPtr<ID2D1Device> device;
    ComPtr<ID2D1DeviceContext> context;
    ComPtr<IWICImagingFactory> wic;

    // Each step runs only when the previous one succeeded, and the first failure is returned. BGRA
    // support is required for Direct2D on the device, and a DPI of 96 makes DIPs equal pixels.
    // CoCreateInstance needs COM to be initialised on the calling thread.
    HRESULT Create() {
        HRESULT hr = ::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                         nullptr, 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
        ComPtr<IDXGIDevice> dxgi;
        if (SUCCEEDED(hr)) hr = d3d.As(&dxgi);
        D2D1_FACTORY_OPTIONS options{};
        if (SUCCEEDED(hr)) {
            hr = ::D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                     reinterpret_cast<void**>(factory.GetAddressOf()));
        }
        if (SUCCEEDED(hr)) hr = factory->CreateDevice(dxgi.Get(), &device);
        if (SUCCEEDED(hr)) hr = device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context);
        if (SUCCEEDED(hr)) {
            context->SetDpi(96, 96);
            hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
        }
        return hr;
    }
};

// Draws the icon centred at (32, 32) at scale 1 onto a cleared, transparent target. Because the
// target cannot be mapped, its contents are copied into a CPU-readable bitmap, which is then
// mapped.
HRESULT RenderPreview(ID2D1DeviceContext* context, const BriselPaletteCenterIcon& icon,
                      std::vector<std::uint8_t>* pixels) {
    const D2D1_BITMAP_PROPERTIES1 target_properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
    const D2D1_SIZE_U size = D2D1::SizeU(kBriselCenterIconPreviewSide, kBriselCenterIconPreviewSide);
    ComPtr<ID2D1Bitmap1> target;
    HRESULT hr = context->CreateBitmap(size, nullptr, 0, &target_properties, &target);
    if (FAILED(hr)) return hr;
    context->SetTarget(target.Get());
    context->BeginDraw();
    context->Clear(D2D1::ColorF(0, 0, 0, 0));
    hr = icon.Draw(context, D2D1::Point2F(32, 32), 1.0f);
    // EndDraw always runs; a drawing error is reported ahead of an EndDraw error.
    const HRESULT ended = context->EndDraw();
    // The target is detached so that the context no longer holds it after this function returns.
    context->SetTarget(nullptr);
    if (FAILED(hr)) return hr;
    if (FAILED(ended)) return ended;
    const D2D1_BITMAP_PROPERTIES1 read_properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
    ComPtr<ID2D1Bitmap1> readback;
    hr = context->CreateBitmap(size, nullptr, 0, &read_properties, &readback);
    if (FAILED(hr)) return hr;
    hr = readback->CopyFromBitmap(nullptr, target.Get(), nullptr);
    if (FAILED(hr)) return hr;
    D2D1_MAPPED_RECT mapped{};
    hr = readback->Map(D2D1_MAP_OPTIONS_READ, &mapped);
    if (FAILED(hr)) return hr;
    // Rows are 256 bytes and are copied one at a time, because the mapped pitch may be larger; the
    // output is 16,384 bytes.
    const std::uint32_t rowBytes = kBriselCenterIconPreviewSide * 4;
    pixels->resize(static_cast<std::size_t>(rowBytes) * kBriselCenterIconPreviewSide);
    for (std::uint32_t y = 0; y < kBriselCenterIconPreviewSide; ++y) {
        std::memcpy(pixels->data() + static_cast<std::size_t>(y) * rowBytes, mapped.bits + static_cast<std::size_t>(y) * mapped.pitch,
                    rowBytes);
    }
    readback->Unmap();
    return S_OK;
}

// Shared by preview and validation. An empty path is allowed only for a preview, where it means
// the built-in icon. Each call builds fresh devices and a fresh icon. Null error returns false,
// and the catch-all keeps exceptions from leaving the function.
bool CheckCenterIcon(const std::wstring& path, bool preview, std::int32_t colorRgb, double size,
                     std::vector<std::uint8_t>* pixels, std::wstring* error) {
    if (error == nullptr) return false;
    error->clear();
    if (pixels != nullptr) pixels->clear();
    try {
        if (path.empty()) {
            if (!preview) {
                *error = kSelectIconText;
                return false;
            }
        } else {
            // The extension and file checks run before any device is created.
            if (!EndsWithNoCase(path, L".svg") && !EndsWithNoCase(path, L".png")) {
                *error = kSelectIconText;
                return false;
            }
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                *error = L"无法读取所选图标文件。 / Cannot read the selected icon file:\n" + path;
                return false;
            }
        }
        CenterIconDevices devices;
        BriselPaletteCenterIcon icon;
        HRESULT hr = devices.Create();
        if (SUCCEEDED(hr)) hr = icon.Bind(devices.context.Get(), devices.wic.Get());
        if (FAILED(hr)) {
            *error = L"无法初始化图标验证。 / Cannot initialize icon validation (" + HexResult(hr) + L").";
            return false;
        }
        const std::optional<std::string> utf8 = BriselWideToUtf8(path);
        // Load takes UTF-8, and a non-empty path requires the custom icon to resolve.
        hr = utf8 ? icon.Load(*utf8, colorRgb, size, !path.empty()) : HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
        // Any result other than S_OK counts as a failure, including S_FALSE; the icon's own
        // message is used when it set one.
        if (hr != S_OK) {
            if (!icon.TakeError(error)) {
                *error = L"无法验证所选图标。 / Cannot validate the selected icon (" + HexResult(hr) + L"): \n" + path;
            }
            return false;
        }
        // Validation stops here; only a preview prepares and renders.
        if (pixels == nullptr) return true;
        hr = icon.Prepare(1.0f);
        if (SUCCEEDED(hr)) hr = RenderPreview(devices.context.Get(), icon, pixels);
        if (FAILED(hr)) {
            pixels->clear();
            *error = L"无法生成图标预览。 / Cannot render the icon preview (" + HexResult(hr) + L").";
            return false;
        }
        return true;
    } catch (...) {
        if (pixels != nullptr) pixels->clear();
        *error = L"无法验证所选图标。 / Cannot validate the selected icon.";
        return false;
    }
}

}  // namespace

bool BriselPreviewCenterIcon(const std::wstring& path, std::int32_t colorRgb, double size,
                             std::vector<std::uint8_t>* pixels, std::wstring* error) {
    // A preview needs an output buffer; the message is written only when an error string was
    // passed.
    if (pixels == nullptr) {
        if (error != nullptr) *error = L"图标预览不可用。 / Icon preview output is unavailable.";
        return false;
    }
    return CheckCenterIcon(path, true, colorRgb, size, pixels, error);
}

bool BriselValidateCenterIcon(const std::wstring& path, std::wstring* error) {
    // No pixel buffer is passed, so CheckCenterIcon returns after Load and never prepares or draws
    // at this colour and size.
    return CheckCenterIcon(path, false, 0xFFFFFF, 50, nullptr, error);
}

}  // namespace brisel
