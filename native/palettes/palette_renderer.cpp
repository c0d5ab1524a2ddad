/*
 * Draws the ring palette into a HUD presenter with Direct2D. Attach or AttachWith takes a
 * presenter, clears a first frame and builds every device resource. Render then draws one frame
 * per call in design units under a scale-and-offset transform, calling DrawSlot for each visible
 * slot and once more for a dragged slot at the pointer. Thumbnails are decoded with WIC into a map
 * keyed by asset key; LoadThumbnail must fill it before DrawSlot needs an entry, and
 * PruneThumbnails trims it. ReleaseDevice drops all device-bound state, and a new attach is needed
 * before Render succeeds again.
 */
#include "native/palettes/palette_renderer.h"

#include "native/app/text_conversion.h"
#include "native/app/warning_badge.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace brisel {
namespace {

// Sizes here are in the 550-unit design space; Render's transform scales them to the window.
constexpr float kRingRimWidth = 84.0f;
// The 80-wide dark band is drawn over the 84-wide gradient stroke on the same path, leaving a
// 2-unit gradient rim on each side.
constexpr float kRingBandWidth = 80.0f;
constexpr float kCenterDiscRadius = 40.0f;
constexpr float kSlotRadius = 32.0f;
// The dragged copy is 8 percent larger, about 34.56 units.
constexpr float kDragRadius = 32.0f * 1.08f;
constexpr float kDisabledOpacity = 0.38f;
// Font size as a fraction of the drawn radius: 13.44 units for a 32-unit slot.
constexpr float kTextFactor = 0.42f;
constexpr D2D1_POINT_2F kWarningBadgeCenter = {297.0f, 253.0f};
constexpr float kWarningBadgeRadius = 9.0f;

// Keeps the low 24 bits as 0xRRGGBB; the alpha is passed separately.
D2D1_COLOR_F Rgb(std::uint32_t rgb, float alpha) { return D2D1::ColorF(rgb & 0xFFFFFFu, alpha); }

D2D1_POINT_2F DesignPoint(std::size_t index) {
    const BriselPalettePoint& p = BriselPaletteRingDesignPoints()[index];
    return D2D1::Point2F(static_cast<float>(p.x), static_cast<float>(p.y));
}

// Covers the CJK Unified Ideographs block, U+4E00 to U+9FFF, only.
bool IsCjkIdeograph(wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

}  // namespace

// Exactly four ideographs are split two over two. Any other label, including a three- or
// five-character one, is returned unchanged.
std::wstring BriselPaletteSlotLabelLines(const std::wstring& label) {
    if (label.size() == 4 && std::all_of(label.begin(), label.end(), IsCjkIdeograph)) {
        return label.substr(0, 2) + L"\n" + label.substr(2);
    }
    return label;
}

HRESULT BriselPaletteRenderer::Attach(HWND window) {
    if (window == nullptr) return E_INVALIDARG;
    RECT client{};
    if (!::GetClientRect(window, &client)) {
        const DWORD error = ::GetLastError();
        return HRESULT_FROM_WIN32(error != 0 ? error : 1);
    }
    // An empty or inverted client rectangle still requests a 1 x 1 presenter.
    const UINT width = static_cast<UINT>((std::max)(client.right - client.left, 1L));
    const UINT height = static_cast<UINT>((std::max)(client.bottom - client.top, 1L));
    std::unique_ptr<BriselHudPresenter> presenter;
    const HRESULT hr = BriselCreateHudPresenter(window, width < 2 ? 1 : width, height < 2 ? 1 : height, &presenter);
    if (FAILED(hr)) return hr;
    const HRESULT attached = AttachWith(std::move(presenter));
    // Set after AttachWith because its ReleaseDevice clears window_.
    if (SUCCEEDED(attached)) window_ = window;
    return attached;
}

HRESULT BriselPaletteRenderer::AttachWith(std::unique_ptr<BriselHudPresenter> presenter) {
    // The earlier presenter and device resources are dropped before the new presenter is checked,
    // so a failed attach leaves the renderer detached and not ready.
    ReleaseDevice();
    if (presenter == nullptr || !presenter->IsReady()) return E_FAIL;
    presenter_ = std::move(presenter);
    ID2D1DeviceContext* context = nullptr;
    HRESULT hr = presenter_->BeginFrame(&context);
    if (SUCCEEDED(hr)) {
        // The context from this first frame is kept in context_, and CreateDeviceResources and
        // later calls build brushes and bitmaps on it.
        context_ = context;
        context_->Clear(D2D1::ColorF(0, 0, 0, 0));
        hr = presenter_->EndFrame();
    }
    if (SUCCEEDED(hr)) hr = CreateDeviceResources();
    if (FAILED(hr)) {
        ReleaseDevice();
        return hr;
    }
    // ready_ is set only here, after every resource exists.
    ready_ = true;
    return S_OK;
}

HRESULT BriselPaletteRenderer::CreateDeviceResources() {
    ComPtr<ID2D1Factory> factory;
    context_->GetFactory(&factory);
    HRESULT hr = factory.As(&factory_);
    if (FAILED(hr)) return hr;
    hr = ::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                               reinterpret_cast<IUnknown**>(writeFactory_.GetAddressOf()));
    if (FAILED(hr)) return hr;
    const D2D1_STROKE_STYLE_PROPERTIES1 rounded{D2D1_CAP_STYLE_ROUND,  D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                                D2D1_LINE_JOIN_ROUND,  10.0f,                D2D1_DASH_STYLE_SOLID,
                                                0.0f,                  D2D1_STROKE_TRANSFORM_TYPE_NORMAL};
    hr = factory_->CreateStrokeStyle(rounded, nullptr, 0, &roundedStroke_);
    if (FAILED(hr)) return hr;
    // CoCreateInstance requires COM to be initialised on the calling thread.
    hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wicFactory_));
    if (FAILED(hr)) return hr;

    hr = factory_->CreatePathGeometry(&ringGeometry_);
    if (FAILED(hr)) return hr;
    ComPtr<ID2D1GeometrySink> sink;
    hr = ringGeometry_->Open(&sink);
    if (FAILED(hr)) return hr;
    // This is the same path BriselCreatePaletteRegion samples: start at point 1, use control
    // points 2 and 3 to reach end 4, then 5 and 6 to 7, then 8 and 9 to 10. The figure is left
    // open so the stroke's round caps finish it.
    sink->BeginFigure(DesignPoint(1), D2D1_FIGURE_BEGIN_HOLLOW);
    for (std::size_t first = 2; first <= 8; first += 3) {
        sink->AddBezier(D2D1::BezierSegment(DesignPoint(first), DesignPoint(first + 1), DesignPoint(first + 2)));
    }
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    hr = sink->Close();
    if (FAILED(hr)) return hr;

    const D2D1_GRADIENT_STOP stops[] = {{0.0f, Rgb(0xFF6666, 1)},
                                        {0.5f, Rgb(0xFF66CC, 1)},
                                        {0.85f, Rgb(0xFFBB33, 1)},
                                        {1.0f, Rgb(0xFFDD33, 1)}};
    ComPtr<ID2D1GradientStopCollection> collection;
    hr = context_->CreateGradientStopCollection(stops, ARRAYSIZE(stops), D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP,
                                                &collection);
    if (FAILED(hr)) return hr;
    // The gradient ends are in design units, running from the lower right to the upper left of the
    // ring, because brushes are drawn under Render's design transform.
    hr = context_->CreateLinearGradientBrush(
        D2D1::LinearGradientBrushProperties(D2D1::Point2F(470, 470), D2D1::Point2F(70, 70)), collection.Get(),
        &ringBrush_);
    if (FAILED(hr)) return hr;
    hr = context_->CreateSolidColorBrush(Rgb(0x333333, 1), &solidBrush_);
    if (FAILED(hr)) return hr;
    // A radius-1 circle at the origin; DrawSlot scales and moves it to serve as a layer mask for
    // each thumbnail.
    hr = factory_->CreateEllipseGeometry(D2D1::Ellipse(D2D1::Point2F(0, 0), 1, 1), &unitCircle_);
    if (FAILED(hr)) return hr;
    auto makeFormat = [&](float size, ComPtr<IDWriteTextFormat>* format) {
        HRESULT made = writeFactory_->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_SEMI_BOLD,
                                                       DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, size,
                                                       L"zh-CN", format->ReleaseAndGetAddressOf());
        if (SUCCEEDED(made)) made = (*format)->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        if (SUCCEEDED(made)) made = (*format)->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
        return made;
    };
    // The drag format differs only in size, to match the larger drag radius.
    hr = makeFormat(kTextFactor * kSlotRadius, std::addressof(slotTextFormat_));
    if (SUCCEEDED(hr)) hr = makeFormat(kTextFactor * kDragRadius, std::addressof(dragTextFormat_));
    if (FAILED(hr)) return hr;
    return centerIcon_.Bind(context_.Get(), wicFactory_.Get());
}

void BriselPaletteRenderer::FillUnderRegion(ID2D1DeviceContext* context) {
    solidBrush_->SetColor(D2D1::ColorF(0, 0, 0, 1.0f / 255.0f));
    // Only under the region: an X server without compositing shows any alpha above 0 as opaque, so
    // the square around the ring would be drawn black.
    ScopedGdiObject<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
    // If there is no window, the region copy could not be made, or GetWindowRgn reports no usable
    // region, the whole surface is filled instead.
    const int kind = window_ != nullptr && region ? ::GetWindowRgn(window_, region.Get()) : ERROR;
    if (kind != SIMPLEREGION && kind != COMPLEXREGION) {
        const D2D1_SIZE_F size = context->GetSize();
        context->FillRectangle(D2D1::RectF(0, 0, size.width, size.height), solidBrush_.Get());
        return;
    }
    // The first call asks for the size. A zero size, or a second call that returns another count,
    // fills nothing at all.
    const DWORD bytes = ::GetRegionData(region.Get(), 0, nullptr);
    std::vector<std::uint8_t> data(bytes);
    if (bytes == 0 || ::GetRegionData(region.Get(), bytes, reinterpret_cast<RGNDATA*>(data.data())) != bytes) return;
    const auto* header = reinterpret_cast<const RGNDATA*>(data.data());
    const auto* rects = reinterpret_cast<const RECT*>(header->Buffer);
    // The region's rectangles are filled as they are, in device pixels, because Render calls this
    // before it sets the design transform.
    for (DWORD i = 0; i < header->rdh.nCount; ++i) {
        const RECT& r = rects[i];
        context->FillRectangle(D2D1::RectF(static_cast<float>(r.left), static_cast<float>(r.top),
                                           static_cast<float>(r.right), static_cast<float>(r.bottom)),
                               solidBrush_.Get());
    }
}

HRESULT BriselPaletteRenderer::Render(const BriselPaletteFrame& frame, const BriselPaletteLayout& layout, double dragX,
                                      double dragY) {
    // Fails until AttachWith has completed, and again after ReleaseDevice.
    if (!ready_ || presenter_ == nullptr || context_ == nullptr) return E_FAIL;
    // The centre icon is prepared for the current scale before the frame opens.
    HRESULT hr = centerIcon_.Prepare(static_cast<float>(layout.scale));
    if (FAILED(hr)) return hr;
    ID2D1DeviceContext* context = nullptr;
    hr = presenter_->BeginFrame(&context);
    if (FAILED(hr)) return hr;
    context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    // A layered window lets presses through where its pixels are fully transparent, while a composed one
    // takes them wherever its region reaches: the fallback keeps an invisible alpha of 1 under the
    // region, so an empty slot in the ring's open quarter still takes its clicks.
    context->Clear(D2D1::ColorF(0, 0, 0, 0));
    if (presenter_->Backend() == BriselHudPresenterBackend::LayeredWindow) FillUnderRegion(context);
    const float scale = static_cast<float>(layout.scale);
    // Scale first, then translate: a design point p lands at p x scale + offset, the same mapping
    // as ToClient in the geometry code.
    context->SetTransform(D2D1::Matrix3x2F::Scale(scale, scale) *
                          D2D1::Matrix3x2F::Translation(static_cast<float>(layout.offsetX),
                                                        static_cast<float>(layout.offsetY)));

    context->DrawGeometry(ringGeometry_.Get(), ringBrush_.Get(), kRingRimWidth, roundedStroke_.Get());
    solidBrush_->SetColor(Rgb(0x333333, 1));
    context->DrawGeometry(ringGeometry_.Get(), solidBrush_.Get(), kRingBandWidth, roundedStroke_.Get());

    const D2D1_POINT_2F center = D2D1::Point2F(275, 275);
    const D2D1_ELLIPSE centerDisc = D2D1::Ellipse(center, kCenterDiscRadius, kCenterDiscRadius);
    solidBrush_->SetColor(Rgb(0x545454, 1));
    context->FillEllipse(centerDisc, solidBrush_.Get());
    context->DrawEllipse(centerDisc, ringBrush_.Get(), 2.0f);

    hr = centerIcon_.Draw(context, center, 1.0f);
    if (SUCCEEDED(hr) && warningBadge) hr = BriselDrawWarningBadge(context, kWarningBadgeCenter, kWarningBadgeRadius);

    // A 550 x 550 layout has scale 1 and no offset, so slot geometry comes out in design units for
    // the transformed context.
    const BriselPaletteLayout design = BriselComputePaletteLayout(kBriselPaletteDesignSize, kBriselPaletteDesignSize);
    // Stops at the first failed slot; later slots stay undrawn.
    for (std::int32_t index = 0; SUCCEEDED(hr) && index < kBriselPaletteSlotCount; ++index) {
        const BriselPaletteSlotView& view = frame.slots[index];
        if (!view.visible) continue;
        const BriselPaletteSlotGeometry geometry = BriselGetPaletteSlotGeometry(design, index);
        hr = DrawSlot(geometry, view,
                      D2D1::Point2F(static_cast<float>(geometry.centerX), static_cast<float>(geometry.centerY)),
                      kSlotRadius, scale, frame.highlightColor);
    }

    // Converts the pointer back to design units. Example: scale 2, offset (10, 0) and pointer
    // (560, 550) give (275, 275). A NaN pointer or a zero scale yields non-finite values and skips
    // the drag image.
    const double designX = (dragX - layout.offsetX) / layout.scale;
    const double designY = (dragY - layout.offsetY) / layout.scale;
    if (SUCCEEDED(hr) && std::isfinite(designX) && std::isfinite(designY)) {
        for (std::int32_t index = 0; index < kBriselPaletteSlotCount; ++index) {
            const BriselPaletteSlotView& view = frame.slots[index];
            // Only the first slot marked as drag source with content is drawn at the pointer.
            if (!view.dragSource || !view.hasContent) continue;
            // The copy clears dragSource so DrawSlot shows its content, and clears hovered so the
            // hover fill is not drawn; the original slot, still marked, was drawn empty above.
            BriselPaletteSlotView copy = view;
            copy.dragSource = false;
            copy.hovered = false;
            hr = DrawSlot(BriselGetPaletteSlotGeometry(design, index), copy,
                          D2D1::Point2F(static_cast<float>(designX), static_cast<float>(designY)), kDragRadius, scale,
                          frame.highlightColor);
            break;
        }
    }

    context->SetTransform(D2D1::Matrix3x2F::Identity());
    // EndFrame runs even after a drawing failure so every BeginFrame is closed. The drawing error
    // is returned first, then EndFrame's, and Present runs only if both succeeded.
    const HRESULT ended = presenter_->EndFrame();
    if (FAILED(hr)) return hr;
    if (FAILED(ended)) return ended;
    return presenter_->Present();
}

HRESULT BriselPaletteRenderer::DrawSlot(const BriselPaletteSlotGeometry& geometry, const BriselPaletteSlotView& view,
                                        D2D1_POINT_2F center, float radius, float windowScale,
                                        std::int32_t highlight) {
    // The negated test also rejects a NaN radius.
    if (!view.visible || !(radius > 0)) return S_OK;
    ID2D1DeviceContext* context = context_.Get();
    // The drag source slot is drawn without content while its copy follows the pointer.
    const bool content = view.hasContent && !view.dragSource;
    const bool lit = view.hovered || view.dropTarget;
    // Inner slots other than index 3 get a different outline colour and no grey backing behind
    // thumbnails.
    const bool innerCovered = geometry.index >= 0 && geometry.index < kBriselPaletteInnerSlotCount && geometry.index != 3;
    const bool thumbnail = view.contentKind == kBriselPaletteContentThumbnail;
    const D2D1_ELLIPSE disc = D2D1::Ellipse(center, radius, radius);

    if (lit) {
        solidBrush_->SetColor(Rgb(static_cast<std::uint32_t>(highlight), 1));
        context->FillEllipse(disc, solidBrush_.Get());
    } else if (content && !(thumbnail && innerCovered)) {
        solidBrush_->SetColor(Rgb(0x8C8C8C, 0.95f));
        context->FillEllipse(disc, solidBrush_.Get());
    }

    // Thumbnails are skipped while the slot is lit, so the highlight fill shows instead.
    if (content && !lit && thumbnail && !view.thumbnailKey.empty()) {
        const auto found = thumbnails_.find(view.thumbnailKey);
        // LoadThumbnail must have cached the key before rendering; a missing entry fails the whole
        // frame.
        if (found == thumbnails_.end()) return E_UNEXPECTED;
        // One device pixel inside the disc, so the outline covers the thumbnail's edge.
        const float maskRadius = (std::max)(radius * windowScale - 1.0f, 1.0f) / windowScale;
        // Worked mask radius: radius 32 at window scale 1.5 is 48 device pixels; less one gives
        // 47, which is 31.33 design units. The max keeps at least one device pixel.
        D2D1_LAYER_PARAMETERS1 layer = D2D1::LayerParameters1();
        layer.geometricMask = unitCircle_.Get();
        // Scales the unit circle to maskRadius and moves it onto the disc centre, in the same
        // coordinates as the context's transform.
        layer.maskTransform = D2D1::Matrix3x2F::Scale(maskRadius, maskRadius) *
                              D2D1::Matrix3x2F::Translation(center.x, center.y);
        layer.maskAntialiasMode = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
        layer.opacity = 1.0f;
        context->PushLayer(layer, nullptr);
        // The bitmap is stretched over the disc's bounding square, and the mask trims it to the
        // circle.
        const D2D1_RECT_F square = D2D1::RectF(center.x - radius, center.y - radius, center.x + radius, center.y + radius);
        context->DrawBitmap(found->second.Get(), &square, 1.0f, D2D1_INTERPOLATION_MODE_HIGH_QUALITY_CUBIC, nullptr,
                            nullptr);
        context->PopLayer();
    }

    solidBrush_->SetColor(D2D1::ColorF(1, 1, 1, 1));
    // Disabled slots dim only their icon and label; the fill and outline keep full opacity.
    const float alpha = view.enabled ? 1.0f : kDisabledOpacity;
    bool iconDrawn = false;
    if (content && !view.iconId.empty()) {
        const D2D1_RECT_F square =
            D2D1::RectF(center.x - radius / 2, center.y - radius / 2, center.x + radius / 2, center.y + radius / 2);
        const HRESULT hr = iconCache.Draw(context, view.iconKind, view.iconId, square, alpha, solidBrush_.Get());
        if (FAILED(hr)) return hr;
        // Only S_OK counts as drawn; any other success code falls back to the text label.
        iconDrawn = hr == S_OK;
    }

    if (content && !iconDrawn && !view.label.empty()) {
        const std::optional<std::wstring> wide = BriselUtf8ToWide(view.label);
        if (!wide) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
        const std::wstring text = BriselPaletteSlotLabelLines(*wide);
        solidBrush_->SetColor(D2D1::ColorF(1, 1, 1, alpha));
        // Keeps the rendered font at least 8 design units. At radius 32 the font is 13.44 and f is
        // 1; below a radius of about 19.05, the text is scaled up around the centre and the box
        // shrinks by f so it covers the same area.
        const float f = (std::max)(8.0f / (radius * kTextFactor), 1.0f);
        D2D1_MATRIX_3X2_F previous;
        context->GetTransform(&previous);
        context->SetTransform(D2D1::Matrix3x2F::Scale(f, f, center) * previous);
        const D2D1_RECT_F box =
            D2D1::RectF(center.x - radius / f, center.y - radius / f, center.x + radius / f, center.y + radius / f);
        // A radius above the slot's own, as for the drag copy, uses the larger drag format.
        IDWriteTextFormat* format = radius <= geometry.radius ? slotTextFormat_.Get() : dragTextFormat_.Get();
        context->DrawText(text.c_str(), static_cast<UINT32>(text.size()), format, box, solidBrush_.Get(),
                          D2D1_DRAW_TEXT_OPTIONS_CLIP);
        context->SetTransform(previous);
    }

    if (view.current) {
        solidBrush_->SetColor(Rgb(static_cast<std::uint32_t>(highlight), 1));
    } else if (innerCovered) {
        solidBrush_->SetColor(Rgb(0xB8B8B8, 0.95f));
    } else {
        solidBrush_->SetColor(Rgb(0xD8D8D8, 0.88f));
    }
    // The width follows the slot's geometry radius rather than the drawn radius, so the drag copy
    // keeps the slot's outline. Radius 32 gives 2 units, and an invalid slot with radius 0 gets 1.
    context->DrawEllipse(disc, solidBrush_.Get(), (std::max)(2.0f * static_cast<float>(geometry.radius) / 32.0f, 1.0f));
    return S_OK;
}

HRESULT BriselPaletteRenderer::Resize(UINT width, UINT height) {
    if (!ready_ || presenter_ == nullptr) return E_FAIL;
    // Requests of zero or one become 1.
    return presenter_->Resize(width < 2 ? 1 : width, height < 2 ? 1 : height);
}

HRESULT BriselPaletteRenderer::LoadCenterIcon(const std::string& groupIconPath, std::int32_t colorRgb, double size,
                                              bool requireCustom) {
    return centerIcon_.Load(groupIconPath, colorRgb, size, requireCustom);
}

bool BriselPaletteRenderer::TakeCenterIconError(std::wstring* error) { return centerIcon_.TakeError(error); }

HRESULT BriselPaletteRenderer::LoadThumbnail(const BriselBrushSlotAsset& asset, std::wstring* error) {
    // error must be non-null; it is cleared so that success leaves it empty.
    error->clear();
    // Only cached-thumbnail assets load anything. Other kinds, and keys already cached, succeed at
    // once.
    if (asset.kind != kBriselBrushSlotAssetCachedThumbnail) return S_OK;
    if (thumbnails_.count(asset.key) != 0) return S_OK;
    const std::optional<std::wstring> path = BriselUtf8ToWide(asset.key);
    auto fail = [&](HRESULT hr) {
        *error = L"Cannot load brush thumbnail:\n" + (path ? *path : BriselUtf8ToWideReplacing(asset.key));
        return hr;
    };
    if (!path) return fail(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
    if (path->empty() || context_ == nullptr || wicFactory_ == nullptr) return fail(E_INVALIDARG);
    ComPtr<IWICBitmapDecoder> decoder;
    HRESULT hr = wicFactory_->CreateDecoderFromFilename(path->c_str(), nullptr, GENERIC_READ,
                                                        WICDecodeMetadataCacheOnDemand, &decoder);
    if (FAILED(hr)) return fail(hr);
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, &frame);
    if (FAILED(hr)) return fail(hr);
    UINT width = 0;
    UINT height = 0;
    hr = frame->GetSize(&width, &height);
    if (FAILED(hr)) return fail(hr);
    // Oversized images are refused before any pixels are converted.
    if (width > kBriselMaxThumbnailSide || height > kBriselMaxThumbnailSide) {
        return fail(WINCODEC_ERR_IMAGESIZEOUTOFRANGE);
    }
    ComPtr<IWICFormatConverter> converter;
    hr = wicFactory_->CreateFormatConverter(&converter);
    if (FAILED(hr)) return fail(hr);
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
    if (FAILED(hr)) return fail(hr);
    ComPtr<ID2D1Bitmap1> bitmap;
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
    hr = context_->CreateBitmapFromWicBitmap(converter.Get(), &properties, &bitmap);
    if (FAILED(hr)) return fail(hr);
    // Cached bitmaps are created on context_, which is why ReleaseDevice clears the map.
    thumbnails_.emplace(asset.key, std::move(bitmap));
    return S_OK;
}

void BriselPaletteRenderer::PruneThumbnails(const std::unordered_set<std::string>& referencedKeys) {
    for (auto it = thumbnails_.begin(); it != thumbnails_.end();) {
        // erase returns the next iterator, so the loop advances either way; keys absent from
        // referencedKeys are dropped.
        it = referencedKeys.count(it->first) != 0 ? std::next(it) : thumbnails_.erase(it);
    }
}

void BriselPaletteRenderer::ReleaseDevice() {
    // ready_ goes false first so Render fails from here on. Resources built from the context and
    // factories are released before the context and the presenter.
    ready_ = false;
    iconCache.ReleaseBitmaps();
    thumbnails_.clear();
    ringGeometry_.Reset();
    ringBrush_.Reset();
    solidBrush_.Reset();
    unitCircle_.Reset();
    slotTextFormat_.Reset();
    dragTextFormat_.Reset();
    centerIcon_.Release();
    roundedStroke_.Reset();
    wicFactory_.Reset();
    writeFactory_.Reset();
    factory_.Reset();
    context_.Reset();
    presenter_.reset();
    window_ = nullptr;
}

void BriselPaletteRenderer::Shutdown() {
    ReleaseDevice();
    thumbnails_ = {};
}

}  // namespace brisel
