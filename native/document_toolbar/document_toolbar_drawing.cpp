// Graphics and drawing of the toolbar strip: Direct2D through the HUD presenter (composition, or a
// layered window where composition is unavailable), DirectWrite text and the five embedded SVG
// icons, rasterised once per scale.

#include "native/document_toolbar/document_toolbar_window.h"

#include "native/app/warning_badge.h"
#include "native/document_toolbar/layered_popup_window.h"
#include "native/document_toolbar/toolbar_presentation.h"
#include "native/palettes/command_catalog.h"
#include "native/photoshop_icons/svg_rasterizer.h"

#include <wincodec.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace brisel {
namespace {

// RCDATA resource ids of the embedded SVG icons, indexed by ControlIcon. Each document is 28 by 28
// units.
constexpr int kControlIconResources[5] = {104, 105, 106, 107, 108};
// Indices into kControlIconResources and controlIcons_.
enum ControlIcon {
    kStepIdleIcon = 0,
    kStepSamplingIcon = 1,
    kSettingsIcon = 2,
    kSkewlineIcon = 3,
};

D2D1_COLOR_F Rgb(int r, int g, int b, float a = 1.0f) { return D2D1::ColorF(r / 255.0f, g / 255.0f, b / 255.0f, a); }

const D2D1_COLOR_F kAccent = Rgb(255, 181, 77);
const D2D1_COLOR_F kDropTarget = Rgb(90, 169, 255);
const D2D1_COLOR_F kRemoval = Rgb(232, 90, 90);
const D2D1_COLOR_F kControlDisc = Rgb(66, 66, 66);
const D2D1_COLOR_F kControlPressed = Rgb(46, 46, 46);
const D2D1_COLOR_F kSlotPressed = Rgb(46, 46, 46);
const D2D1_COLOR_F kPreviewBackground = Rgb(74, 74, 74);
const D2D1_COLOR_F kDivider = Rgb(160, 160, 160);
const D2D1_COLOR_F kLightMark = Rgb(216, 216, 216);
const D2D1_COLOR_F kBadgeText = Rgb(240, 240, 240);
const D2D1_COLOR_F kUnknownSwatch = Rgb(96, 96, 96);
const D2D1_COLOR_F kUpdateButton = Rgb(25, 118, 210);
const D2D1_COLOR_F kUpdatePressed = Rgb(21, 101, 192);
const D2D1_COLOR_F kTimerDisc = Rgb(51, 51, 51);
const D2D1_COLOR_F kTimerIdleRing = Rgb(48, 48, 48);
const D2D1_COLOR_F kTimerRunning = Rgb(102, 115, 255);
const D2D1_COLOR_F kTimerPaused = Rgb(255, 179, 26);
const D2D1_COLOR_F kTimerIdleOrFinished = Rgb(77, 77, 77);
const D2D1_COLOR_F kRecordingActive = Rgb(204, 20, 20);
const D2D1_COLOR_F kRecordingIdle = Rgb(235, 235, 235);

// Any ink not listed draws white.
D2D1_COLOR_F TimerInkColor(BriselTimerInk ink) {
    switch (ink) {
        case BriselTimerInk::IdleRing: return kTimerIdleRing;
        case BriselTimerInk::IdleOrFinished: return kTimerIdleOrFinished;
        case BriselTimerInk::Running: return kTimerRunning;
        case BriselTimerInk::Paused: return kTimerPaused;
        case BriselTimerInk::FinishedText: return Rgb(255, 77, 77);
        default: return D2D1::ColorF(D2D1::ColorF::White);
    }
}

D2D1_RECT_F ToRectF(const RECT& r) {
    return D2D1::RectF(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                       static_cast<float>(r.bottom));
}

// Hue h (degrees) at full saturation and value.
D2D1_COLOR_F Hue(double h) {
    // Brings h into [0, 360). For example, -30 becomes 330, which falls in sector 5 and gives r =
    // 1, b = 0.5.
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360.0;
    // The ramping channel within a 60-degree sector. At h = 90, fmod(1.5, 2) = 1.5 gives x = 0.5,
    // and sector 1 yields (0.5, 1, 0).
    const double x = 1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h / 60.0)) {
        case 0: r = 1; g = x; break;
        case 1: r = x; g = 1; break;
        case 2: g = 1; b = x; break;
        case 3: g = x; b = 1; break;
        case 4: r = x; b = 1; break;
        default: r = 1; b = x; break;
    }
    return D2D1::ColorF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}

HRESULT ResourceBytes(int id, std::vector<std::uint8_t>* bytes) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    // Searches the executable's own module, so the icons must be linked into the program's
    // resources.
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (resource == nullptr) {
        const DWORD error = ::GetLastError();
        // A zero last-error is mapped to E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK and would
        // read as success.
        return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    const DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (size == 0 || data == nullptr) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    // The bytes are copied into the caller's vector, which keeps no tie to the resource handle.
    bytes->assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return S_OK;
}

}  // namespace

HRESULT BriselDocumentToolbarWindow::CreateGraphics() {
    RECT client{};
    if (!::GetClientRect(window_, &client)) {
        const DWORD error = ::GetLastError();
        return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    // A zero-sized client area is raised to 1 by 1, so the presenter always gets a non-empty
    // surface.
    const UINT width = static_cast<UINT>(std::max<LONG>(client.right, 1));
    const UINT height = static_cast<UINT>(std::max<LONG>(client.bottom, 1));
    // An injected presenterFactory_ takes precedence over the default HUD presenter.
    HRESULT result = presenterFactory_ ? presenterFactory_(window_, width, height, &presenter_)
                                       : BriselCreateHudPresenter(window_, width, height, &presenter_);
    if (FAILED(result)) return result;

    ID2D1DeviceContext* context = nullptr;
    // One empty frame clears the new surface to transparent and yields the device context that the
    // rest of this setup takes its factory and brush from.
    result = presenter_->BeginFrame(&context);
    if (FAILED(result)) return result;
    context->Clear(D2D1::ColorF(0, 0, 0, 0));
    result = presenter_->EndFrame();
    if (FAILED(result)) return result;

    ComPtr<ID2D1Factory> factory;
    context->GetFactory(&factory);
    ComPtr<ID2D1Factory1> factory1;
    // The round stroke style needs ID2D1Factory1, so a factory without it fails the whole setup.
    result = factory.As(&factory1);
    if (FAILED(result)) return result;
    D2D1_STROKE_STYLE_PROPERTIES1 round{};
    // Round caps and joins give the timer's progress arc and its chords rounded ends.
    round.startCap = round.endCap = round.dashCap = D2D1_CAP_STYLE_ROUND;
    round.lineJoin = D2D1_LINE_JOIN_ROUND;
    round.miterLimit = 10.0f;
    round.dashStyle = D2D1_DASH_STYLE_SOLID;
    round.transformType = D2D1_STROKE_TRANSFORM_TYPE_NORMAL;
    ComPtr<ID2D1StrokeStyle1> stroke;
    result = factory1->CreateStrokeStyle(round, nullptr, 0, &stroke);
    if (FAILED(result)) return result;
    roundStroke_ = stroke;
    result = context->CreateSolidColorBrush(D2D1::ColorF(D2D1::ColorF::Black), &brush2d_);
    if (FAILED(result)) return result;
    result = LoadControlIcons();
    if (FAILED(result)) return result;
    // The DirectWrite factory is created only if one is not already held.
    if (!writeFactory_) {
        result = ::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                       reinterpret_cast<IUnknown**>(writeFactory_.GetAddressOf()));
        if (FAILED(result)) return result;
    }
    // Comes last, because the slot text format needs writeFactory_.
    return EnsureTextFormat();
}

void BriselDocumentToolbarWindow::ReleaseGraphics() {
    // Scale-dependent resources go first, then the icons, the brush, the stroke and the factory.
    // The presenter is released before its pointer is dropped.
    ReleaseScaleResources();
    for (auto& icon : controlIcons_) icon.Reset();
    controlIconScale_ = 0.0f;
    brush2d_.Reset();
    roundStroke_.Reset();
    slotTextFormat_.Reset();
    writeFactory_.Reset();
    if (presenter_) presenter_->Release();
    presenter_.reset();
}

void BriselDocumentToolbarWindow::ReleaseScaleResources() {
    // Everything here is sized by scale_. After the reset, each Ensure call recreates it at the
    // new scale, and a size of 0 forces the integration icons to be drawn again.
    for (auto& icon : integrationIcons_) icon.reset();
    integrationIconSize_ = 0;
    // Also before GDI+ shuts down with the window.
    timerStopIcon_.reset();
    timerTextFormat_.Reset();
    timerSmallTextFormat_.Reset();
    updateTextFormat_.Reset();
    slotTextFormat_.Reset();
}

// Checks the five embedded icons; they are rasterised at the current scale before a frame begins.
HRESULT BriselDocumentToolbarWindow::LoadControlIcons() {
    for (auto& icon : controlIcons_) icon.Reset();
    // A scale of 0 matches no real scale, so the next Render rasterises the icons again.
    controlIconScale_ = 0.0f;
    // Only checks that each resource can be read, so a missing icon fails CreateGraphics instead
    // of a later frame.
    for (const int id : kControlIconResources) {
        std::vector<std::uint8_t> bytes;
        const HRESULT result = ResourceBytes(id, &bytes);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

HRESULT BriselDocumentToolbarWindow::EnsureTextFormat() {
    if (slotTextFormat_) return S_OK;
    if (!writeFactory_) return E_UNEXPECTED;
    // Weight 600 at 17 units: at scale 1.5 the font is 25.5 pixels.
    HRESULT result = writeFactory_->CreateTextFormat(L"Segoe UI", nullptr, static_cast<DWRITE_FONT_WEIGHT>(600),
                                                     DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                     static_cast<float>(17.0 * scale_), L"en-US", &slotTextFormat_);
    if (FAILED(result)) return result;
    slotTextFormat_->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    slotTextFormat_->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    return S_OK;
}

HRESULT BriselDocumentToolbarWindow::EnsureTimerFormats() {
    // If either timer format is missing, both are rebuilt. ReleaseAndGetAddressOf drops the
    // survivor first.
    if (timerTextFormat_ && timerSmallTextFormat_) return S_OK;
    const std::pair<ComPtr<IDWriteTextFormat>*, double> formats[] = {{std::addressof(timerTextFormat_), 14.0},
                                                                      {std::addressof(timerSmallTextFormat_), 9.0}};
    for (const auto& [format, size] : formats) {
        HRESULT result = writeFactory_->CreateTextFormat(
            L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
            static_cast<float>(size * scale_), L"en-us", format->ReleaseAndGetAddressOf());
        if (FAILED(result)) return result;
        (*format)->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        (*format)->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
        (*format)->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    }
    return S_OK;
}

HRESULT BriselDocumentToolbarWindow::EnsureUpdateTextFormat() {
    if (updateTextFormat_) return S_OK;
    // Same font and weight as the slot text, at 12 units for the update button's label.
    HRESULT result = writeFactory_->CreateTextFormat(L"Segoe UI", nullptr, static_cast<DWRITE_FONT_WEIGHT>(600),
                                                     DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                     static_cast<float>(12.0 * scale_), L"en-US", &updateTextFormat_);
    if (FAILED(result)) return result;
    updateTextFormat_->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    updateTextFormat_->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    return S_OK;
}

// The SVG icons are drawn through Direct2D's SVG documents where the device context has them,
// else through our own SVG renderer (Wine).
static std::unique_ptr<photoshop_icons::SvgRasterizer> MakeControlIconRasterizer(ID2D1DeviceContext* context) {
    ComPtr<IWICImagingFactory> wic;
    ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic));
    std::unique_ptr<photoshop_icons::SvgRasterizer> rasterizer;
    if (wic) rasterizer = photoshop_icons::CreateDirect2DSvgDocumentRasterizer(context, wic.Get());
    // Also covers the Direct2D SVG rasterizer returning null when the context lacks SVG support.
    if (!rasterizer) rasterizer = photoshop_icons::CreateGeometrySvgRasterizer(context);
    return rasterizer;
}

// One embedded icon's premultiplied pixels, pixels x pixels. Throws where the renderer fails.
static HRESULT RasterizeControlIcon(photoshop_icons::SvgRasterizer& rasterizer, int icon, std::uint32_t pixels,
                                    photoshop_icons::IconBitmap* bitmap) {
    std::vector<std::uint8_t> bytes;
    const HRESULT result = ResourceBytes(kControlIconResources[icon], &bytes);
    if (FAILED(result)) return result;
    photoshop_icons::SvgRasterRequest request;
    // The 28-unit document is scaled onto a square of the requested pixel count.
    request.document_width = 28.0f;
    request.document_height = 28.0f;
    request.pixel_width = pixels;
    request.pixel_height = pixels;
    *bitmap = rasterizer.Render(bytes, request);
    return S_OK;
}

// The five SVG icons as bitmaps at the scale.
static HRESULT RasterizeControlIcons(ID2D1DeviceContext* context, double scale,
                                     std::array<ComPtr<ID2D1Bitmap1>, 5>* icons) {
    // Rasterizers may throw. Any std::exception becomes E_FAIL, so Render reports it like any
    // other failure.
    try {
        const std::unique_ptr<photoshop_icons::SvgRasterizer> rasterizer = MakeControlIconRasterizer(context);
        // The icon side is 28 units rounded, at least 1 pixel. At scale 1.25 that is 35 pixels.
        const auto pixels = static_cast<std::uint32_t>(std::max(1, BriselRoundPixels(28.0 * scale)));
        for (int i = 0; i < 5; ++i) {
            photoshop_icons::IconBitmap bitmap;
            HRESULT result = RasterizeControlIcon(*rasterizer, i, pixels, &bitmap);
            if (FAILED(result)) return result;
            const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
                D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
            // The row pitch is width * 4 for BGRA. The previous bitmap in that slot is released
            // and replaced.
            result = context->CreateBitmap(D2D1::SizeU(bitmap.width, bitmap.height), bitmap.pixels.data(),
                                           bitmap.width * 4, properties, (*icons)[i].ReleaseAndGetAddressOf());
            if (FAILED(result)) return result;
        }
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT BriselDocumentToolbarWindow::RenderControlIconBitmap(int icon, int pixels,
                                                             std::unique_ptr<Gdiplus::Bitmap>* bitmap) {
    // Needs a ready presenter and an icon index from 0 to 4 with a positive size.
    if (!presenter_ || !presenter_->IsReady()) return E_UNEXPECTED;
    if (icon < 0 || icon >= 5 || pixels <= 0) return E_INVALIDARG;
    // The renderer draws into its own targets, so it runs between frames.
    ID2D1DeviceContext* context = nullptr;
    HRESULT result = presenter_->BeginFrame(&context);
    if (SUCCEEDED(result)) result = presenter_->EndFrame();
    if (FAILED(result)) return result;
    photoshop_icons::IconBitmap pixelsOut;
    try {
        const std::unique_ptr<photoshop_icons::SvgRasterizer> rasterizer = MakeControlIconRasterizer(context);
        result = RasterizeControlIcon(*rasterizer, icon, static_cast<std::uint32_t>(pixels), &pixelsOut);
    } catch (const std::exception&) {
        result = E_FAIL;
    }
    if (FAILED(result)) return result;
    // PARGB matches the rasterizer's premultiplied pixels, so they are copied as they are.
    auto made = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(pixelsOut.width), static_cast<INT>(pixelsOut.height),
                                                  PixelFormat32bppPARGB);
    Gdiplus::BitmapData data{};
    const Gdiplus::Rect all(0, 0, static_cast<INT>(pixelsOut.width), static_cast<INT>(pixelsOut.height));
    if (made->GetLastStatus() != Gdiplus::Ok ||
        made->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
        return E_FAIL;
    }
    const std::size_t row = static_cast<std::size_t>(pixelsOut.width) * 4;
    // Copied row by row because GDI+'s Stride can differ from width * 4.
    for (std::uint32_t y = 0; y < pixelsOut.height; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                    pixelsOut.pixels.data() + y * row, row);
    }
    if (made->UnlockBits(&data) != Gdiplus::Ok) return E_FAIL;
    *bitmap = std::move(made);
    return S_OK;
}

// The more menu's settings and Skewline rows draw these GDI+ copies, made once per scale.
HRESULT BriselDocumentToolbarWindow::EnsureIntegrationIcons() {
    // 24 units rounded, at least 1: at scale 1.5 that is 36 pixels. The icons are redrawn only
    // when that size changes or one is missing.
    const int size = std::max(1, BriselRoundPixels(24.0 * scale_));
    if (integrationIconSize_ == size && integrationIcons_[0] && integrationIcons_[1]) return S_OK;
    const int icons[2] = {kSettingsIcon, kSkewlineIcon};
    for (std::size_t i = 0; i < integrationIcons_.size(); ++i) {
        const HRESULT result = RenderControlIconBitmap(icons[i], size, &integrationIcons_[i]);
        if (FAILED(result)) return result;
    }
    // Recorded only after both icons succeed, so a partial failure is retried on the next call.
    integrationIconSize_ = size;
    return S_OK;
}

// An arc of the circle around centre, clockwise from the top over `turns` of a full turn.
static HRESULT MakeClockwiseArc(ID2D1Factory* factory, D2D1_POINT_2F centre, float radius, double turns,
                                ComPtr<ID2D1PathGeometry>* arc) {
    // t is in turns clockwise from the top. t = 0 gives (cx, cy - r) and t = 0.25 gives (cx + r,
    // cy).
    const auto at = [&](double t) {
        const double a = t * 2.0 * 3.14159265358979323846;
        return D2D1::Point2F(centre.x + radius * static_cast<float>(std::sin(a)),
                             centre.y - radius * static_cast<float>(std::cos(a)));
    };
    HRESULT result = factory->CreatePathGeometry(arc->ReleaseAndGetAddressOf());
    ComPtr<ID2D1GeometrySink> sink;
    if (SUCCEEDED(result)) result = (*arc)->Open(&sink);
    if (FAILED(result)) return result;
    // A hollow, open figure is meant only to be stroked.
    sink->BeginFigure(at(0.0), D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddArc(D2D1::ArcSegment(at(turns), D2D1::SizeF(radius, radius), 0.0f, D2D1_SWEEP_DIRECTION_CLOCKWISE,
                                  turns > 0.5 ? D2D1_ARC_SIZE_LARGE : D2D1_ARC_SIZE_SMALL));
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    return sink->Close();
}

// Whether a stroked arc segment comes out along the arc: Wine's path geometries draw none. The
// probe strokes a quarter circle into a small bitmap and reads its middle back.
static bool StrokedArcsDraw(ID2D1DeviceContext* context, ID2D1SolidColorBrush* brush) {
    try {
        ComPtr<ID2D1Factory> factory;
        context->GetFactory(&factory);
        ComPtr<ID2D1PathGeometry> arc;
        // A quarter circle around (2, 18) with radius 14, running from (2, 4) to (16, 18) inside
        // the 20 by 20 probe.
        if (FAILED(MakeClockwiseArc(factory.Get(), D2D1::Point2F(2.0f, 18.0f), 14.0f, 0.25, &arc))) return false;
        ComPtr<ID2D1Bitmap1> target;
        photoshop_icons::CreateTargetBitmap(context, 20, 20, "probe arc strokes", &target);
        ComPtr<ID2D1Image> previous;
        // The caller's target is saved and put back, so the probe leaves the presenter's surface
        // untouched.
        context->GetTarget(&previous);
        context->SetTarget(target.Get());
        context->BeginDraw();
        context->SetTransform(D2D1::Matrix3x2F::Identity());
        context->Clear(D2D1::ColorF(0, 0, 0, 0));
        brush->SetColor(D2D1::ColorF(D2D1::ColorF::White));
        context->DrawGeometry(arc.Get(), brush, 3.0f);
        const HRESULT drawn = context->EndDraw();
        context->SetTarget(previous.Get());
        // A failed probe draw counts as arcs not drawing, which selects the chord fallback.
        if (FAILED(drawn)) return false;
        const photoshop_icons::IconBitmap pixels = photoshop_icons::ReadBackBitmap(context, target.Get(), 20, 20);
        // The arc's middle, 45 degrees round from its start: (2 + 14 sin 45, 18 - 14 cos 45).
        const std::size_t middle = (static_cast<std::size_t>(8) * 20 + 11) * 4;
        // The alpha byte of that pixel must exceed half coverage for the 3-pixel stroke to count
        // as drawn.
        return pixels.pixels.size() > middle + 3 && pixels.pixels[middle + 3] > 128;
    } catch (const std::exception&) {
        return false;
    }
}

void BriselDocumentToolbarWindow::Render() {
    // Once firstFailure_ holds a failure, no further frames are drawn.
    if (!presenter_ || !presenter_->IsReady() || FAILED(firstFailure_)) return;
    HRESULT result = S_OK;
    // Icons are rasterised again whenever the scale differs from the last one they were made at.
    if (controlIconScale_ != static_cast<float>(scale_)) {
        // The renderer draws into its own targets, so it runs between frames.
        ID2D1DeviceContext* context = nullptr;
        result = presenter_->BeginFrame(&context);
        if (SUCCEEDED(result)) result = presenter_->EndFrame();
        if (SUCCEEDED(result)) result = RasterizeControlIcons(context, scale_, &controlIcons_);
        if (SUCCEEDED(result)) controlIconScale_ = static_cast<float>(scale_);
        // geometryArcs_ starts below zero as "unknown". The arc probe runs once, after the first
        // successful rasterisation.
        if (SUCCEEDED(result) && geometryArcs_ < 0) geometryArcs_ = StrokedArcsDraw(context, brush2d_.Get()) ? 1 : 0;
    }
    ID2D1DeviceContext* context = nullptr;
    if (SUCCEEDED(result)) result = presenter_->BeginFrame(&context);
    if (SUCCEEDED(result)) {
        const HRESULT drawn = DrawToolbar(context);
        // EndFrame runs even when drawing failed, so the frame is always closed. The drawing error
        // is the one reported.
        const HRESULT ended = presenter_->EndFrame();
        result = FAILED(drawn) ? drawn : ended;
    }
    // Present is reached only after a whole frame succeeded.
    if (SUCCEEDED(result)) result = presenter_->Present();
    if (FAILED(result)) ReportFailure(result, "render document toolbar graphics");
}

void BriselDocumentToolbarWindow::FillCircle(ID2D1DeviceContext* context, float x, float y, float r, D2D1_COLOR_F color) {
    // Rings drawn as shrinking discs use r - k·s. A radius that reaches zero draws nothing instead
    // of an inverted ellipse.
    if (r <= 0.0f) return;
    brush2d_->SetColor(color);
    context->FillEllipse(D2D1::Ellipse(D2D1::Point2F(x, y), r, r), brush2d_.Get());
}

void BriselDocumentToolbarWindow::DrawPanelBackground(ID2D1DeviceContext* context, const RECT& rect) {
    const float s = static_cast<float>(scale_);
    // The corner radius is half of 50 units rounded. At scale 1 the three layers use radii 25, 24
    // and 23, each inset one more unit. Radii are clamped at 0.
    const float g = BriselRoundPixels(50.0 * scale_) / 2.0f;
    const D2D1_RECT_F r = ToRectF(rect);
    const struct {
        float inset;
        D2D1_COLOR_F color;
    } layers[] = {{0.0f, Rgb(38, 38, 38)}, {s, Rgb(117, 117, 117)}, {2 * s, Rgb(66, 66, 66)}};
    for (const auto& layer : layers) {
        brush2d_->SetColor(layer.color);
        const float radius = std::max(0.0f, g - layer.inset);
        context->FillRoundedRectangle(
            D2D1::RoundedRect(D2D1::RectF(r.left + layer.inset, r.top + layer.inset, r.right - layer.inset,
                                          r.bottom - layer.inset),
                              radius, radius),
            brush2d_.Get());
    }
}

HRESULT BriselDocumentToolbarWindow::DrawToolbar(ID2D1DeviceContext* context) {
    const float s = static_cast<float>(scale_);
    // The placement is in screen pixels; the window starts at the applied window's corner.
    const D2D1_MATRIX_3X2_F toWindow = D2D1::Matrix3x2F::Translation(static_cast<float>(-appliedWindowRect_.left),
                                                                     static_cast<float>(-appliedWindowRect_.top));
    context->SetTransform(toWindow);
    context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    context->Clear(D2D1::ColorF(0, 0, 0, 0));
    // With no valid placement the window stays fully transparent.
    if (!placement_.valid) {
        context->SetTransform(D2D1::Matrix3x2F::Identity());
        return S_OK;
    }

    // Until the colours are known, both swatches draw the grey placeholder.
    const D2D1_COLOR_F foreground = colorKnown_ ? Rgb(foreground_[0], foreground_[1], foreground_[2]) : kUnknownSwatch;
    const D2D1_COLOR_F background = colorKnown_ ? Rgb(background_[0], background_[1], background_[2]) : kUnknownSwatch;

    DrawPanelBackground(context, placement_.body);
    if (!::IsRectEmpty(&placement_.specialGroup)) DrawPanelBackground(context, placement_.specialGroup);

    // circles[6] is drawn before circles[5], so the front swatch overlaps the back one. circles[4]
    // is the current-tool button.
    const BriselToolbarCircle& back = placement_.circles[6];
    FillCircle(context, back.x, back.y, back.r, Rgb(128, 128, 128));
    FillCircle(context, back.x, back.y, back.r - 2 * s, background);
    const BriselToolbarCircle& front = placement_.circles[5];
    FillCircle(context, front.x, front.y, front.r, D2D1::ColorF(D2D1::ColorF::Black));
    // The front swatch gets a 2-unit black rim and a 2-unit white ring around the colour.
    FillCircle(context, front.x, front.y, front.r - 2 * s, D2D1::ColorF(D2D1::ColorF::White));
    FillCircle(context, front.x, front.y, front.r - 4 * s, foreground);
    HRESULT result = S_OK;
    // The warning badge sits 8 units up and right of the front swatch's centre whenever the colour
    // status label has text.
    if (!colorStatusLabel_.Text().empty()) {
        result = BriselDrawWarningBadge(context, D2D1::Point2F(front.x + 8 * s, front.y - 8 * s), 6 * s);
        if (FAILED(result)) return result;
    }

    const BriselToolbarCircle& button = placement_.circles[4];
    FillCircle(context, button.x, button.y, button.r, Rgb(38, 38, 38));
    FillCircle(context, button.x, button.y, button.r - s, Rgb(117, 117, 117));
    FillCircle(context, button.x, button.y, button.r - 2 * s, Rgb(66, 66, 66));
    if (pointer_.currentToolPressed) FillCircle(context, button.x, button.y, button.r - 4 * s, Rgb(46, 46, 46));
    // A brush tool gets a 1-unit accent ring, from r - 4s to r - 5s, refilled with the pressed or
    // idle grey.
    if (toolModel_.IsCurrentToolBrush()) {
        FillCircle(context, button.x, button.y, button.r - 4 * s, kAccent);
        FillCircle(context, button.x, button.y, button.r - 5 * s, pointer_.currentToolPressed ? Rgb(46, 46, 46) : Rgb(66, 66, 66));
    }
    if (icons_ != nullptr) {
        const D2D1_RECT_F iconRect =
            D2D1::RectF(button.x - 10 * s, button.y - 10 * s, button.x + 10 * s, button.y + 10 * s);
        result = iconCache_.Draw(context, "tool", toolModel_.LastBrushToolId(), iconRect, 1.0f, nullptr);
        if (FAILED(result)) return result;
    }

    result = DrawSpecialControls(context);
    if (FAILED(result)) return result;

    // Bounded by both slotCount and slotRects, so a placement shorter than slotCount cannot index
    // past its rectangles.
    for (int i = 0; i < placement_.slotCount && i < static_cast<int>(placement_.slotRects.size()); ++i) {
        const BriselToolbarFloatRect& cell = placement_.slotRects[static_cast<std::size_t>(i)];
        result = DrawSlot(context, i, cell.left, cell.top, false, nullptr);
        if (FAILED(result)) return result;
        const BriselToolbarFloatRect divider = BriselRectAt(i, placement_.slotExtraRects);
        // The divider after slot i is hidden while it is the dragged item.
        if (!divider.IsEmpty() && pointer_.StripItemDragged(kBriselToolbarDragDivider) != i) {
            brush2d_->SetColor(kDivider);
            context->FillRectangle(D2D1::RectF(divider.left, divider.top, divider.right, divider.bottom), brush2d_.Get());
        }
    }

    // Drawn after the slots so the drop outline and gap marker lie on top of them.
    DrawDropFeedback(context);

    const RECT& more = placement_.moreButton;
    if (!::IsRectEmpty(&more)) {
        const D2D1_RECT_F m = ToRectF(more);
        if (pointer_.awaitingToolbarTools) {
            brush2d_->SetColor(kAccent);
            context->FillRoundedRectangle(
                D2D1::RoundedRect(D2D1::RectF(m.left + s, m.top + s, m.right - s, m.bottom - s), 7 * s, 7 * s),
                brush2d_.Get());
        }
        const float cx = (m.left + m.right) / 2;
        const float cy = (m.top + m.bottom) / 2;
        // Three dots 6 units apart, radius 1.8, followed by a filled triangle with 6-unit legs
        // tucked 4 units into the button's bottom-right corner.
        for (const float dx : {-6 * s, 0.0f, 6 * s}) FillCircle(context, cx + dx, cy, 1.8f * s, kLightMark);
        ComPtr<ID2D1Factory> factory;
        context->GetFactory(&factory);
        ComPtr<ID2D1PathGeometry> corner;
        // If the geometry cannot be made, only the corner triangle is skipped and the frame goes
        // on.
        if (SUCCEEDED(factory->CreatePathGeometry(&corner))) {
            ComPtr<ID2D1GeometrySink> sink;
            if (SUCCEEDED(corner->Open(&sink))) {
                const D2D1_POINT_2F right = D2D1::Point2F(m.right - 4 * s, m.bottom - 4 * s);
                sink->BeginFigure(right, D2D1_FIGURE_BEGIN_FILLED);
                sink->AddLine(D2D1::Point2F(right.x, right.y - 6 * s));
                sink->AddLine(D2D1::Point2F(right.x - 6 * s, right.y));
                sink->EndFigure(D2D1_FIGURE_END_CLOSED);
                sink->Close();
                brush2d_->SetColor(kLightMark);
                context->FillGeometry(corner.Get(), brush2d_.Get());
            }
        }
    }

    // The update button comes last. The transform is reset before its result is returned.
    result = DrawUpdateButton(context);
    context->SetTransform(D2D1::Matrix3x2F::Identity());
    return result;
}

// Where a dragged slot would land: the outline of the group a Ctrl drop joins, or the gap marker.
void BriselDocumentToolbarWindow::DrawDropFeedback(ID2D1DeviceContext* context) {
    // Feedback is drawn only while dragPhase is 2.
    if (pointer_.dragPhase != 2) return;
    const float s = static_cast<float>(scale_);
    if (pointer_.groupDropTarget >= 0) {
        const BriselToolbarFloatRect cell = BriselToolbarSlotRectAt(pointer_.groupDropTarget, placement_);
        if (!cell.IsEmpty()) {
            brush2d_->SetColor(kDropTarget);
            context->DrawRoundedRectangle(
                D2D1::RoundedRect(D2D1::RectF(cell.left + s, cell.top + s, cell.right - s, cell.bottom - s), 7 * s, 7 * s),
                brush2d_.Get(), 2 * s);
        }
    }
    const bool stripItem = pointer_.dragKind == kBriselToolbarDragSlot || pointer_.dragKind == kBriselToolbarDragDivider;
    // The gap marker appears only for strip items being moved, not when Ctrl joins a group or the
    // drop would remove the item.
    if (stripItem && !pointer_.groupModifier && !pointer_.dropRemoves) {
        const BriselToolbarFloatRect marker = BriselToolbarDropMarker(pointer_.dragTarget, placement_, side_);
        if (!marker.IsEmpty()) {
            brush2d_->SetColor(kAccent);
            context->FillRectangle(D2D1::RectF(marker.left, marker.top, marker.right, marker.bottom), brush2d_.Get());
        }
    }
}

HRESULT BriselDocumentToolbarWindow::DrawSlot(ID2D1DeviceContext* context, int slot, float x, float y, bool preview,
                                              const BriselDocumentToolbarSlotProductSettings* record) {
    HRESULT result = EnsureTextFormat();
    if (FAILED(result)) return result;
    // With no record given, slot indexes settings_.slots, and an out-of-range slot draws nothing.
    // A preview passes its own record with slot -1.
    if (record == nullptr) {
        if (slot < 0 || slot >= static_cast<int>(settings_.slots.size())) return S_OK;
        record = &settings_.slots[static_cast<std::size_t>(slot)];
    }
    const float s = static_cast<float>(scale_);
    // Cell side is 36 units rounded: 45 pixels at scale 1.25.
    const float c = static_cast<float>(BriselRoundPixels(36.0 * scale_));
    const D2D1_RECT_F cell = D2D1::RectF(x, y, x + c, y + c);
    if (preview || pointer_.hoveredSlot == slot) {
        brush2d_->SetColor(preview ? kPreviewBackground : kSlotPressed);
        context->FillRoundedRectangle(D2D1::RoundedRect(cell, 8 * s, 8 * s), brush2d_.Get());
    }
    const float cx = x + c / 2;
    const float cy = y + c / 2;
    // An active slot gets a 1-unit accent outline, 31 units square, centred in the cell.
    if (!preview && toolModel_.IsSlotActive(slot)) {
        brush2d_->SetColor(kAccent);
        context->DrawRoundedRectangle(
            D2D1::RoundedRect(D2D1::RectF(cx - 15.5f * s, cy - 15.5f * s, cx + 15.5f * s, cy + 15.5f * s), 7.5f * s,
                              7.5f * s),
            brush2d_.Get(), s);
    }
    // Slots with group members get a short 4-unit mark at the cell's bottom right.
    if (!record->members.empty()) {
        brush2d_->SetColor(kLightMark);
        context->DrawLine(D2D1::Point2F(x + c - 9 * s, y + c - 5 * s), D2D1::Point2F(x + c - 5 * s, y + c - 5 * s),
                          brush2d_.Get(), 2 * s);
    }
    // The strip's own slot leaves its cell empty while it is dragged; a menu row or group member
    // carries a row's index, which names no slot.
    if (!preview && pointer_.StripItemDragged(kBriselToolbarDragSlot) == slot) return S_OK;
    bool drawn = false;
    // An icon is drawn only for command and tool kinds that icons_ knows. Everything else falls
    // back to the text badge.
    if (icons_ != nullptr && (record->kind == "command" || record->kind == "tool") &&
        icons_->Find(record->kind, record->action) != nullptr) {
        const D2D1_RECT_F iconRect = D2D1::RectF(cx - 10 * s, cy - 10 * s, cx + 10 * s, cy + 10 * s);
        result = iconCache_.Draw(context, record->kind, record->action, iconRect, 1.0f, nullptr);
        if (FAILED(result)) return result;
        drawn = true;
    }
    if (!drawn) {
        // A command shows its catalogue badge (nothing when it is not in the catalogue); only undotted
        // tool ids fall back to their initials.
        const std::string badge = BriselMakeCommandBadge(record->action);
        if (!badge.empty()) {
            const std::wstring text(badge.begin(), badge.end());
            brush2d_->SetColor(kBadgeText);
            context->DrawText(text.c_str(), static_cast<UINT32>(text.size()), slotTextFormat_.Get(), cell, brush2d_.Get());
        }
    }
    return S_OK;
}

HRESULT BriselDocumentToolbarWindow::DrawSpecialControls(ID2D1DeviceContext* context) {
    for (int i = 0; i < placement_.specialItemCount && i < static_cast<int>(visibleSpecialItems_.size()); ++i) {
        const int index = visibleSpecialItems_[static_cast<std::size_t>(i)];
        // The dragged special item leaves its place empty.
        if (pointer_.StripItemDragged(kBriselToolbarDragSpecial) == index) continue;
        const RECT& rect = placement_.specialItems[static_cast<std::size_t>(i)];
        const HRESULT result = DrawSpecialControl(context, index, (rect.left + rect.right) / 2.0f,
                                                  (rect.top + rect.bottom) / 2.0f);
        if (FAILED(result)) return result;
    }
    if (pointer_.dragPhase == 2 && pointer_.dragKind == kBriselToolbarDragSpecial && !pointer_.dropRemoves) {
        std::vector<int> positions;
        // Order positions of the visible items, in strip order, tell the marker where the dragged
        // item would land.
        for (const int index : visibleSpecialItems_) positions.push_back(SpecialOrderPosition(index));
        const BriselToolbarFloatRect marker = BriselToolbarSpecialDropMarker(pointer_.dragTarget, positions, placement_, side_);
        if (!marker.IsEmpty()) {
            brush2d_->SetColor(kAccent);
            context->FillRectangle(D2D1::RectF(marker.left, marker.top, marker.right, marker.bottom), brush2d_.Get());
        }
    }
    // The timer has its own rectangle outside the special item list and is hidden while dragged.
    if (!::IsRectEmpty(&placement_.timer) && pointer_.StripItemDragged(kBriselToolbarDragTimer) < 0) {
        return DrawSpecialControl(context, kBriselToolbarTimerControl,
                                  (placement_.timer.left + placement_.timer.right) / 2.0f,
                                  (placement_.timer.top + placement_.timer.bottom) / 2.0f);
    }
    return S_OK;
}

HRESULT BriselDocumentToolbarWindow::DrawSpecialControl(ID2D1DeviceContext* context, int index, float cx, float cy) {
    const float s = static_cast<float>(scale_);
    if (index == kBriselToolbarTimerControl) {
        HRESULT result = EnsureTimerFormats();
        if (FAILED(result)) return result;
        // The face is rebuilt from the recording state and the current tick on every draw, so the
        // time advances frame by frame.
        timerFace_ = BriselMakeTimerFace(recording_, recordingReceivedTick_, ::GetTickCount64());
        return DrawTimerFace(context, timerFace_, cx, cy);
    }
    // Every non-timer control sits on a disc 36 units across, darker while it is pressed.
    FillCircle(context, cx, cy, BriselRoundPixels(36.0 * scale_) / 2.0f,
               pointer_.pressedSpecialItem == index ? kControlPressed : kControlDisc);
    const auto icon = [&](int which, float size) {
        ID2D1Bitmap1* bitmap = controlIcons_[static_cast<std::size_t>(which)].Get();
        // Before the first rasterisation, or after a failed one, a missing bitmap simply draws
        // nothing.
        if (bitmap == nullptr) return;
        context->DrawBitmap(bitmap, D2D1::RectF(cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2), 1.0f,
                            D2D1_INTERPOLATION_MODE_LINEAR);
    };
    switch (index) {
        case kBriselToolbarSamplingControl: icon(recording_.sampling ? kStepSamplingIcon : kStepIdleIcon, 20 * s); break;
        case kBriselToolbarSettingsControl: icon(kSettingsIcon, 20 * s); break;
        case kBriselToolbarSkewlineControl: icon(kSkewlineIcon, 24 * s); break;
        case kBriselToolbarPickerControl: {
            if (colorPickerActive_) {
                brush2d_->SetColor(kAccent);
                context->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), 15.5f * s, 15.5f * s), brush2d_.Get(), s);
            }
            constexpr double kPi = 3.14159265358979323846;
            // 180 segments of 2 degrees each. Each spans 1.2 steps, so neighbours overlap and
            // leave no gaps. The top segment has hue 60.
            for (int k = 0; k < 180; ++k) {
                // Clockwise from the top: a screen angle of a from the top is (sin a, -cos a).
                const double a0 = k * 2.0 * kPi / 180.0;
                const double a1 = (k + 1.2) * 2.0 * kPi / 180.0;
                const float r = 10 * s;
                brush2d_->SetColor(Hue(k * 2.0 + 60.0));
                context->DrawLine(D2D1::Point2F(cx + r * static_cast<float>(std::sin(a0)), cy - r * static_cast<float>(std::cos(a0))),
                                  D2D1::Point2F(cx + r * static_cast<float>(std::sin(a1)), cy - r * static_cast<float>(std::cos(a1))),
                                  brush2d_.Get(), 3 * s);
            }
            break;
        }
        case kBriselToolbarRecordingControl: {
            // Two 2.8125-unit bars span -4.5 to -1.6875 and 1.6875 to 4.5 units, symmetric around
            // cx.
            if (recording_.paused) {
                brush2d_->SetColor(kTimerPaused);
                const float left = cx - 4.5f * s;
                for (const float x : {left, left + 6.1875f * s}) {
                    context->FillRectangle(D2D1::RectF(x, cy - 6 * s, x + 2.8125f * s, cy + 6 * s), brush2d_.Get());
                }
            } else if (recording_.active) {
                FillCircle(context, cx, cy, 7 * s, kRecordingActive);
            } else {
                FillCircle(context, cx, cy, 6 * s, kRecordingIdle);
            }
            brush2d_->SetColor(D2D1::ColorF(D2D1::ColorF::White));
            context->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), 11 * s, 11 * s), brush2d_.Get(), 2 * s);
            // A document away from recording adds a second ring, 13 units out.
            if (recording_.documentAway) {
                brush2d_->SetColor(Rgb(235, 235, 235));
                context->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), 13 * s, 13 * s), brush2d_.Get(), 2 * s);
            }
            break;
        }
        default: break;
    }
    return S_OK;
}

// The dragged item as the strip draws it, a little larger, on a square of its own.
HRESULT BriselDocumentToolbarWindow::DrawDragPreview(ID2D1DeviceContext* context, ID2D1Bitmap1* target) {
    const float s = static_cast<float>(scale_);
    const D2D1_SIZE_U pixels = target->GetPixelSize();
    const float centre = static_cast<float>(pixels.width) / 2.0f;
    // A row of the more menu names its item; a group member and a strip item are in the settings.
    int control = -1;
    BriselDocumentToolbarSlotProductSettings slot;
    if (pointer_.dragKind == kBriselToolbarDragTimer) {
        control = kBriselToolbarTimerControl;
    } else if (pointer_.dragKind == kBriselToolbarDragSpecial) {
        // A dragged menu row names its kind through its action. Otherwise dragSource is the
        // special item's index.
        control = pointer_.draggingMenuRow && draggedMenuItem_ ? BriselToolbarSpecialKind(draggedMenuItem_->slot.action)
                                                               : pointer_.dragSource;
    } else if (pointer_.dragKind == kBriselToolbarDragSlot) {
        if (pointer_.draggingMenuRow && draggedMenuItem_) {
            slot = draggedMenuItem_->slot;
        } else if (pointer_.draggingGroupMember) {
            const auto group = static_cast<std::size_t>(pointer_.dragSourceGroup);
            const auto member = static_cast<std::size_t>(pointer_.dragSourceMember);
            // Indices outside the settings leave slot default-constructed.
            if (group < settings_.slots.size() && member < settings_.slots[group].members.size()) {
                const BriselDocumentToolbarItemProductSettings& item = settings_.slots[group].members[member];
                slot = BriselDocumentToolbarSlotProductSettings(item.kind, item.action);
            }
        } else if (static_cast<std::size_t>(pointer_.dragSource) < settings_.slots.size()) {
            slot = settings_.slots[static_cast<std::size_t>(pointer_.dragSource)];
        }
    }

    ComPtr<ID2D1Image> previous;
    // The presenter's target is saved and restored after drawing, so this can run between frames.
    context->GetTarget(&previous);
    context->SetTarget(target);
    context->BeginDraw();
    context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    context->Clear(D2D1::ColorF(0, 0, 0, 0));
    // A 1.08 scale about the target's centre draws the item slightly larger than on the strip.
    context->SetTransform(D2D1::Matrix3x2F::Scale(1.08f, 1.08f, D2D1::Point2F(centre, centre)));
    HRESULT result = S_OK;
    const float cell = static_cast<float>(BriselRoundPixels((control == kBriselToolbarTimerControl ? 56.0 : 36.0) * scale_));
    // Centres the cell in the target. At scale 1, a 66-pixel target (centre 33) with a 36-pixel
    // cell puts the corner at 15.
    const float corner = centre - cell / 2.0f;
    if (pointer_.dragKind == kBriselToolbarDragDivider) {
        // The line crosses the strip, as it stands between two slots.
        const float length = static_cast<float>(BriselRoundPixels(22.0 * scale_));
        const float thickness = static_cast<float>(std::max(1, BriselRoundPixels(scale_)));
        // On a top or bottom strip the divider is vertical, so it is thin in x and 22 units tall.
        const bool horizontalStrip = side_ == kBriselToolbarSideBottom || side_ == kBriselToolbarSideTop;
        const float w = horizontalStrip ? thickness : length;
        const float h = horizontalStrip ? length : thickness;
        brush2d_->SetColor(Rgb(117, 117, 117));
        context->FillRectangle(D2D1::RectF(centre - w / 2, centre - h / 2, centre + w / 2, centre + h / 2), brush2d_.Get());
    } else if (control >= 0) {
        result = DrawSpecialControl(context, control, centre, centre);
    } else {
        result = DrawSlot(context, -1, corner, corner, true, &slot);
    }
    // A red outline marks a drop that removes the item, or a Ctrl drop with no group to join.
    if (SUCCEEDED(result) && (pointer_.dropRemoves || (pointer_.groupModifier && pointer_.groupDropTarget < 0))) {
        brush2d_->SetColor(kRemoval);
        if (control >= 0) {
            const float radius = cell / 2.0f - s;
            context->DrawEllipse(D2D1::Ellipse(D2D1::Point2F(centre, centre), radius, radius), brush2d_.Get(), 2 * s);
        } else {
            context->DrawRoundedRectangle(
                D2D1::RoundedRect(D2D1::RectF(corner + s, corner + s, corner + cell - s, corner + cell - s), 7 * s, 7 * s),
                brush2d_.Get(), 2 * s);
        }
    }
    // EndDraw always runs and the target is put back. A drawing error takes precedence over
    // EndDraw's.
    const HRESULT ended = context->EndDraw();
    context->SetTransform(D2D1::Matrix3x2F::Identity());
    context->SetTarget(previous.Get());
    return FAILED(result) ? result : ended;
}

// Drawn offscreen and read back: the preview is a layered window on every system.
HRESULT BriselDocumentToolbarWindow::RenderDragPreview() {
    if (!dragPreviewWindow_ || !presenter_ || !presenter_->IsReady()) return E_HANDLE;
    // Uses the presenter's context directly, outside any presenter frame.
    ID2D1DeviceContext* context = presenter_->Devices().context.Get();
    if (context == nullptr) return E_HANDLE;
    const auto size = static_cast<UINT32>(std::max(1, BriselRoundPixels(66.0 * scale_)));
    const D2D1_PIXEL_FORMAT format = D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED);
    ComPtr<ID2D1Bitmap1> target;
    // The target bitmap cannot be mapped, so the drawing is copied into a CPU-readable bitmap
    // below.
    HRESULT result = context->CreateBitmap(
        D2D1::SizeU(size, size), nullptr, 0,
        D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format), &target);
    if (FAILED(result)) return result;
    result = DrawDragPreview(context, target.Get());
    if (FAILED(result)) return result;
    ComPtr<ID2D1Bitmap1> readback;
    result = context->CreateBitmap(
        D2D1::SizeU(size, size), nullptr, 0,
        D2D1::BitmapProperties1(D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, format), &readback);
    if (FAILED(result)) return result;
    result = readback->CopyFromBitmap(nullptr, target.Get(), nullptr);
    if (FAILED(result)) return result;
    D2D1_MAPPED_RECT mapped{};
    result = readback->Map(D2D1_MAP_OPTIONS_READ, &mapped);
    if (FAILED(result)) return result;
    // The 66-unit square is centred on the drag point in screen coordinates.
    const POINT at{pointer_.dragPoint.x - static_cast<LONG>(size / 2), pointer_.dragPoint.y - static_cast<LONG>(size / 2)};
    result = BriselPresentLayeredPixels(dragPreviewWindow_.Get(), mapped.bits, size, size, mapped.pitch, &at);
    // Unmapped after presenting, whether or not presenting succeeded.
    readback->Unmap();
    return result;
}

HRESULT BriselDocumentToolbarWindow::DrawTimerFace(ID2D1DeviceContext* context, const BriselTimerFace& face, float cx,
                                                   float cy) {
    const float s = static_cast<float>(scale_);
    // The timer disc is 56 units across, larger than the other controls' 36.
    FillCircle(context, cx, cy, BriselRoundPixels(56.0 * scale_) / 2.0f, kTimerDisc);
    const D2D1_POINT_2F centre = D2D1::Point2F(cx, cy);
    // Clockwise from the top: a screen angle of a from the top is (sin a, -cos a).
    const auto at = [&](double turns, float radius) {
        const double a = turns * 2.0 * 3.14159265358979323846;
        return D2D1::Point2F(cx + radius * static_cast<float>(std::sin(a)),
                             cy - radius * static_cast<float>(std::cos(a)));
    };
    if (face.litTicks >= 0) {
        // Tick mode: 60 marks from radius 22 to 25. The first litTicks marks use the lit ink, the
        // rest the idle ring.
        for (int k = 0; k < 60; ++k) {
            brush2d_->SetColor(TimerInkColor(k < face.litTicks ? face.lit : BriselTimerInk::IdleRing));
            context->DrawLine(at(k / 60.0, 22 * s), at(k / 60.0, 25 * s), brush2d_.Get(), s);
        }
    } else {
        // The ring's outer edge stays at 24 units. A ringWidth of 4 gives radius 22, covering 20
        // to 24.
        const float radius = (24.0f - face.ringWidth / 2.0f) * s;
        const float width = face.ringWidth * s;
        brush2d_->SetColor(TimerInkColor(face.ring));
        context->DrawEllipse(D2D1::Ellipse(centre, radius, radius), brush2d_.Get(), width);
        brush2d_->SetColor(TimerInkColor(face.lit));
        // A full turn would end where it starts, so a complete arc is drawn as a whole ellipse.
        if (face.arc >= 1.0) {
            context->DrawEllipse(D2D1::Ellipse(centre, radius, radius), brush2d_.Get(), width);
        } else if (face.arc > 0.0) {
            // Path arcs are used only when the probe saw them draw.
            if (geometryArcs_ == 1) {
                ComPtr<ID2D1Factory> factory;
                context->GetFactory(&factory);
                ComPtr<ID2D1PathGeometry> arc;
                const HRESULT result = MakeClockwiseArc(factory.Get(), centre, radius, face.arc, &arc);
                if (FAILED(result)) return result;
                context->DrawGeometry(arc.Get(), brush2d_.Get(), width, roundStroke_.Get());
            } else {
                // Chords of at most 2 degrees each, which look like the arc at this size. Each reaches
                // half a chord into its neighbours: Wine leaves a pixel unpainted whose centre lies
                // where two of these sub-pixel chords meet.
                const int chords = std::max(1, static_cast<int>(std::ceil(face.arc * 180.0)));
                const double step = face.arc / chords;
                for (int k = 0; k < chords; ++k) {
                    context->DrawLine(at(std::max(0.0, step * (k - 0.5)), radius),
                                      at(std::min(face.arc, step * (k + 1.5)), radius), brush2d_.Get(), width,
                                      roundStroke_.Get());
                }
            }
        }
    }
    IDWriteTextFormat* format = face.smallText ? timerSmallTextFormat_.Get() : timerTextFormat_.Get();
    ComPtr<IDWriteTextLayout> layout;
    const std::wstring& text = face.display.text;
    // A 42 by 22 unit box, offset by half its size below, so centred text lands on the face's
    // centre.
    HRESULT result = writeFactory_->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format, 42 * s,
                                                     22 * s, &layout);
    if (FAILED(result)) return result;
    // Tabular figures keep the digits from jittering as the time runs.
    ComPtr<IDWriteTypography> typography;
    result = writeFactory_->CreateTypography(&typography);
    if (SUCCEEDED(result)) result = typography->AddFontFeature({DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES, 1});
    if (SUCCEEDED(result)) result = layout->SetTypography(typography.Get(), {0, static_cast<UINT32>(text.size())});
    // A failure in setting up tabular figures fails the whole draw.
    if (FAILED(result)) return result;
    brush2d_->SetColor(TimerInkColor(face.text));
    context->DrawTextLayout(D2D1::Point2F(cx - 21 * s, cy - 11 * s), layout.Get(), brush2d_.Get());
    return S_OK;
}

HRESULT BriselDocumentToolbarWindow::DrawUpdateButton(ID2D1DeviceContext* context) {
    // Drawn only while an update action is set and the placement gives the button a rectangle.
    if (!updateAction_ || ::IsRectEmpty(&placement_.updateButton)) return S_OK;
    HRESULT result = EnsureUpdateTextFormat();
    if (FAILED(result)) return result;
    const float s = static_cast<float>(scale_);
    const D2D1_RECT_F rect = ToRectF(placement_.updateButton);
    brush2d_->SetColor(pointer_.updateButtonPressed ? kUpdatePressed : kUpdateButton);
    context->FillRoundedRectangle(D2D1::RoundedRect(rect, 8 * s, 8 * s), brush2d_.Get());
    brush2d_->SetColor(D2D1::ColorF(D2D1::ColorF::White));
    context->DrawText(L"NEW", 3, updateTextFormat_.Get(), rect, brush2d_.Get());
    return S_OK;
}

}  // namespace brisel
