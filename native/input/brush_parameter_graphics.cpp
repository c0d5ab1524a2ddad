/*
 * Draws the gesture display's two pictures with Direct2D and DirectWrite on a HUD presenter: a
 * circle the size of the brush, and an opacity dial with a centered percentage. Initialize or
 * InitializeWith must succeed first, because they set ready_, which Resize and both draw methods
 * check. Each draw opens a frame with BeginFrame, clears it to transparent and paints with the one
 * shared solid brush, recoloring it for each shape. It then ends the frame and presents it. The
 * text format is rebuilt only when the requested scale differs from the scale it was made at.
 */
#include "native/input/brush_parameter_graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brisel {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Only the low 24 bits are used as the color and alpha is forced to 1, so a high byte is ignored;
// for example 0x7F00FF00 becomes opaque 0x00FF00.
D2D1_COLOR_F OpaqueRgb(std::int32_t rgb) {
    return D2D1::ColorF(static_cast<UINT32>(rgb) & 0xFFFFFFu, 1.0f);
}

}  // namespace

HRESULT BriselBrushParameterGraphics::Initialize(HWND window) {
    RECT client{};
    ::GetClientRect(window, &client);
    std::unique_ptr<BriselHudPresenter> presenter;
    // The size is clamped to at least 1 so a zero-sized client area still gives a valid surface; a
    // 0 x 0 client becomes 1 x 1.
    const UINT width = static_cast<UINT>((std::max)(client.right - client.left, 1L));
    const UINT height = static_cast<UINT>((std::max)(client.bottom - client.top, 1L));
    // An injected factory takes precedence over the default presenter creation, and its failure is
    // returned before any drawing resource is made.
    const HRESULT hr = presenterFactory_ ? presenterFactory_(window, width, height, &presenter)
                                         : BriselCreateHudPresenter(window, width, height, &presenter);
    if (FAILED(hr)) return hr;
    return InitializeWith(std::move(presenter));
}

HRESULT BriselBrushParameterGraphics::InitializeWith(std::unique_ptr<BriselHudPresenter> presenter) {
    // Releasing first means a second initialization drops the previous presenter, brush and text
    // objects instead of mixing them with new ones; ready_ stays false until every later step
    // succeeds.
    Release();
    if (presenter == nullptr || !presenter->IsReady()) return E_FAIL;
    presenter_ = std::move(presenter);
    ID2D1DeviceContext* context = nullptr;
    // A frame is opened only to reach a device context, which the brush needs for its creation;
    // the brush starts black and each draw sets its own color before use.
    HRESULT hr = presenter_->BeginFrame(&context);
    if (SUCCEEDED(hr)) {
        hr = context->CreateSolidColorBrush(D2D1::ColorF(0, 1.0f), &brush_);
        // The frame is ended even when brush creation failed, and the brush error is kept over the
        // EndFrame result.
        const HRESULT ended = presenter_->EndFrame();
        if (SUCCEEDED(hr)) hr = ended;
    }
    if (SUCCEEDED(hr)) {
        hr = ::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(writeFactory_.GetAddressOf()));
    }
    // Scale 1.0 gives a 16-unit font; DrawOpacityDial rebuilds the format for other scales.
    if (SUCCEEDED(hr)) hr = CreateTextFormat(1.0);
    // Any failure tears down everything built so far, leaving the object as it is after Release.
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    ready_ = true;
    return S_OK;
}

HRESULT BriselBrushParameterGraphics::Resize(UINT width, UINT height) {
    if (!ready_) return E_FAIL;
    return presenter_->Resize(width, height);
}

void BriselBrushParameterGraphics::Release() {
    ready_ = false;
    textFormat_.Reset();
    writeFactory_.Reset();
    brush_.Reset();
    if (presenter_ != nullptr) presenter_->Release();
    presenter_.reset();
    textScale_ = 0.0;
}

// The font size is 16 times the scale, so 1.5 gives 24. Centering the text both ways lets a layout
// spanning the whole surface put the text in the middle. The old format and textScale_ are
// replaced only on success.
HRESULT BriselBrushParameterGraphics::CreateTextFormat(double scale) {
    ComPtr<IDWriteTextFormat> format;
    HRESULT hr = writeFactory_->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_BOLD, DWRITE_FONT_STYLE_NORMAL,
                                                 DWRITE_FONT_STRETCH_NORMAL, static_cast<float>(16.0 * scale), L"en-us",
                                                 &format);
    if (FAILED(hr)) return hr;
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    textFormat_ = std::move(format);
    textScale_ = scale;
    return S_OK;
}

HRESULT BriselBrushParameterGraphics::DrawSizeCircle(const BriselCirclePlacement& placement, std::int32_t colorRgb) {
    if (!ready_) return E_FAIL;
    ID2D1DeviceContext* context = nullptr;
    HRESULT hr = presenter_->BeginFrame(&context);
    if (FAILED(hr)) return hr;
    context->Clear(D2D1::ColorF(0, 0.0f));
    brush_->SetColor(OpaqueRgb(colorRgb));
    const float width = static_cast<float>(presenter_->Width());
    const float height = static_cast<float>(presenter_->Height());
    // A center outside the surface is clamped to its nearest edge, and the radius is raised to at
    // least 0.5.
    const D2D1_POINT_2F center = D2D1::Point2F(std::clamp(static_cast<float>(placement.centerX), 0.0f, width),
                                               std::clamp(static_cast<float>(placement.centerY), 0.0f, height));
    const float r = (std::max)(static_cast<float>(placement.radius), 0.5f);
    // Tiny brushes read better as a dot than as a ring thinner than a pixel.
    if (r <= 1.5f) {
        context->FillEllipse(D2D1::Ellipse(center, r, r), brush_.Get());
    } else {
        // The stroke is 4% of the radius, held between 1 and 3: r = 50 gives 2, r = 10 gives 0.4
        // raised to 1, and r = 100 gives 4 cut to 3.
        context->DrawEllipse(D2D1::Ellipse(center, r, r), brush_.Get(), std::clamp(0.04f * r, 1.0f, 3.0f));
    }
    // The frame is presented only when EndFrame succeeded.
    hr = presenter_->EndFrame();
    if (FAILED(hr)) return hr;
    return presenter_->Present();
}

// Draws the share of the ring given by opacity inside the caller's open frame. The !(opacity > 0)
// test also rejects NaN. Values from 0.999999 up draw the whole ring with no end dots.
HRESULT BriselBrushParameterGraphics::DrawOpacityArc(ID2D1DeviceContext* context, D2D1_POINT_2F center, float radius,
                                                     double opacity, float width, float dotRadius) {
    if (!(opacity > 0.0)) return S_OK;
    if (opacity >= 0.999999) {
        context->DrawEllipse(D2D1::Ellipse(center, radius, radius), brush_.Get(), width);
        return S_OK;
    }
    // From 12 o'clock counter-clockwise, so the arc grows to the left as opacity rises. Built from
    // cubic Béziers of at most a quarter turn each: Wine's Direct2D draws arc segments as chords.
    const double sweep = opacity * 2.0 * kPi;
    // Angle 0 is the top of the circle and larger angles move left; pi/2 gives (center.x - radius,
    // center.y).
    const auto at = [&](double angle) {
        return D2D1::Point2F(center.x - radius * static_cast<float>(std::sin(angle)),
                             center.y - radius * static_cast<float>(std::cos(angle)));
    };
    const D2D1_POINT_2F start = at(0.0);
    const D2D1_POINT_2F end = at(sweep);
    ComPtr<ID2D1Factory> factory;
    // The path is made by the context's own factory, so the geometry and the context share one
    // factory.
    context->GetFactory(&factory);
    ComPtr<ID2D1PathGeometry> path;
    HRESULT hr = factory->CreatePathGeometry(&path);
    if (FAILED(hr)) return hr;
    ComPtr<ID2D1GeometrySink> sink;
    hr = path->Open(&sink);
    if (FAILED(hr)) return hr;
    sink->BeginFigure(start, D2D1_FIGURE_BEGIN_HOLLOW);
    // Each segment covers at most a quarter turn. Opacity 0.3 gives a sweep of about 1.885
    // radians, which makes 2 segments of about 0.942 each; any sweep above 0 gives at least 1
    // segment.
    const int segments = static_cast<int>(std::ceil(sweep / (kPi / 2.0)));
    const double step = sweep / segments;
    // The control arm is 4/3 tan(step/4) times the radius, the usual cubic approximation of a
    // circular arc; a full quarter turn gives about 0.552 times the radius.
    const float k = static_cast<float>(4.0 / 3.0 * std::tan(step / 4.0)) * radius;
    for (int i = 0; i < segments; ++i) {
        const double a0 = step * i;
        const double a1 = step * (i + 1);
        const D2D1_POINT_2F p0 = at(a0);
        const D2D1_POINT_2F p3 = at(a1);
        // The control points move along the circle's tangent at each end, forward from p0 and
        // backward from p3, matching the direction in which at() advances.
        const D2D1_POINT_2F p1 = D2D1::Point2F(p0.x - k * static_cast<float>(std::cos(a0)),
                                               p0.y + k * static_cast<float>(std::sin(a0)));
        const D2D1_POINT_2F p2 = D2D1::Point2F(p3.x + k * static_cast<float>(std::cos(a1)),
                                               p3.y - k * static_cast<float>(std::sin(a1)));
        sink->AddBezier(D2D1::BezierSegment(p1, p2, p3));
    }
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    hr = sink->Close();
    if (FAILED(hr)) return hr;
    context->DrawGeometry(path.Get(), brush_.Get(), width);
    // Filled dots mark where the arc starts and where the current value ends.
    context->FillEllipse(D2D1::Ellipse(start, dotRadius, dotRadius), brush_.Get());
    context->FillEllipse(D2D1::Ellipse(end, dotRadius, dotRadius), brush_.Get());
    return S_OK;
}

HRESULT BriselBrushParameterGraphics::DrawOpacityDial(double opacity, double scale, std::int32_t colorRgb) {
    if (!ready_) return E_FAIL;
    // The format is rebuilt only when the scale moved by more than 0.001, not on every frame.
    if (std::fabs(textScale_ - scale) > 0.001) {
        const HRESULT hr = CreateTextFormat(scale);
        if (FAILED(hr)) return hr;
    }
    const float s = static_cast<float>(scale);
    const float width = static_cast<float>(presenter_->Width());
    const float height = static_cast<float>(presenter_->Height());
    const D2D1_POINT_2F center = D2D1::Point2F(width / 2.0f, height / 2.0f);
    // At scale 1 the dial has radius 29, a ring and arc 4 wide, and end dots of radius 2; all of
    // these grow with s.
    const float radius = 29.0f * s;

    wchar_t text[16] = {};
    // The value is printed as a rounded whole percent, so 0.426 becomes "43%".
    std::swprintf(text, 16, L"%.0f%%", opacity * 100.0);
    ComPtr<IDWriteTextLayout> layout;
    // The layout is built before the frame opens, so a text failure leaves no frame open; with the
    // centered format, the text sits at the surface's middle.
    HRESULT hr = writeFactory_->CreateTextLayout(text, static_cast<UINT32>(std::wcslen(text)), textFormat_.Get(), width,
                                                 height, &layout);
    if (FAILED(hr)) return hr;
    ComPtr<IDWriteTypography> typography;
    hr = writeFactory_->CreateTypography(&typography);
    if (FAILED(hr)) return hr;
    // Tabular figures keep the digits from jumping sideways while the value changes.
    typography->AddFontFeature(DWRITE_FONT_FEATURE{DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES, 1});
    layout->SetTypography(typography.Get(), DWRITE_TEXT_RANGE{0, static_cast<UINT32>(std::wcslen(text))});

    ID2D1DeviceContext* context = nullptr;
    hr = presenter_->BeginFrame(&context);
    if (FAILED(hr)) return hr;
    context->Clear(D2D1::ColorF(0, 0.0f));
    // The disc, ring, arc and text are drawn in this order, so each lies over the one before.
    brush_->SetColor(D2D1::ColorF(56 / 255.0f, 59 / 255.0f, 64 / 255.0f, 1.0f));
    context->FillEllipse(D2D1::Ellipse(center, radius, radius), brush_.Get());
    brush_->SetColor(D2D1::ColorF(99 / 255.0f, 102 / 255.0f, 110 / 255.0f, 1.0f));
    context->DrawEllipse(D2D1::Ellipse(center, radius, radius), brush_.Get(), 4.0f * s);
    brush_->SetColor(OpaqueRgb(colorRgb));
    hr = DrawOpacityArc(context, center, radius, opacity, 4.0f * s, 2.0f * s);
    // The text is skipped when the arc failed, but the frame is still ended; the arc's error is
    // returned before EndFrame's.
    if (SUCCEEDED(hr)) {
        brush_->SetColor(D2D1::ColorF(191 / 255.0f, 191 / 255.0f, 191 / 255.0f, 1.0f));
        context->DrawTextLayout(D2D1::Point2F(0.0f, 0.0f), layout.Get(), brush_.Get());
    }
    const HRESULT ended = presenter_->EndFrame();
    if (FAILED(hr)) return hr;
    if (FAILED(ended)) return ended;
    return presenter_->Present();
}

}  // namespace brisel
