/*
 * Draws the picker HUD in two layers. A full frame (RenderFrame) brings the gamut cache and slice
 * up to date through BriselPrepareColorFieldDraws and paints every picker's colour field into one
 * field bitmap, by the pixel-shader pipeline or, where the shader result failed, into a CPU pixel
 * buffer that is then uploaded. An overlay frame (RenderFeedback) reuses that bitmap and redraws
 * only the outlines, markers, dots, arcs and badge over it. NeedsFullRender compares the hues and
 * lightness key recorded at the last full frame with the current ones, so callers can pick the
 * cheaper frame.
 */
#include "native/color_picker/picker_graphics.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "native/app/warning_badge.h"
#include "native/color_picker/color_field_renderer.h"
#include "native/color_picker/wheel_shader_compiler.h"

namespace brisel {
namespace {

// Overlay sizes are given in units of picker.radius / 116; for a radius of 232 one unit is 2 px,
// so the colour band sits at about 254.67 px with a 40 px stroke.
constexpr double kUnitsPerRadius = 116.0;
constexpr double kBandRadiusUnits = 127.33333600000;  // 127.333336
constexpr double kBandStrokeUnits = 20.0;
constexpr double kOuterOutlineUnits = 137.33333;
constexpr double kInnerOutlineUnits = 117.333336;
constexpr double kRingMarkerUnits = 16.5;
// Colours computed along each lightness arc; the drawn segments interpolate between them.
constexpr int kArcSamples = 96;

D2D1_COLOR_F Rgb8Color(const BriselRgb8& rgb, float alpha = 1.0f) {
    return D2D1::ColorF(rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f, alpha);
}

D2D1_POINT_2F Point(BriselPointD p) { return D2D1::Point2F(static_cast<float>(p.x), static_cast<float>(p.y)); }

bool IsHsv(BriselPickerProfile profile) {
    return profile == kBriselPickerProfileHsvSquare || profile == kBriselPickerProfileHsvTriangle ||
           profile == kBriselPickerProfileHsvDiamond;
}

// Built once on first use and shared by every graphics instance; InitializeWith copies it into
// hueRing_ for the CPU renderer.
const std::vector<BriselHueRingTexel>& HueRingTexels() {
    static const std::vector<BriselHueRingTexel> texels = BriselBuildHueRingTexels();
    return texels;
}

}  // namespace

// The disc's cache is rebuilt only when a disc is shown, and the slice only when a chroma slice is
// shown. Both must happen before the constants are made, because the constants read the slice
// geometry and the disc's lookup texture reads the cache samples.
std::vector<BriselColorFieldDraw> BriselPrepareColorFieldDraws(BriselPickerInteractionState& state) {
    const BriselPickerColor& color = state.GetColor();
    const std::vector<std::int32_t>& profiles = state.Profiles();
    const auto shown = [&profiles](BriselPickerProfile profile) {
        return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
    };
    if (shown(kBriselPickerProfileOklch)) state.GamutCache().SetLightness(color.oklchL);
    if (shown(kBriselPickerProfileOklchChroma)) state.SliceGeometry().Rebuild(state.SliceHue());
    const BriselPickerLayout layout = state.ComputeLayout();
    std::vector<BriselColorFieldDraw> draws;
    // Bounded by both counts, so a layout with more slots than profiles, or fewer, never indexes
    // past either.
    for (int i = 0; i < layout.count && i < static_cast<int>(profiles.size()); ++i) {
        const auto profile = static_cast<BriselPickerProfile>(profiles[i]);
        const BriselPickerLayout::Picker& picker = layout.pickers[i];
        // The chroma slice is drawn at the slice hue, which can differ from the colour's hue while
        // a slice hue override is active; every other field takes the HSV hue.
        const double hue = profile == kBriselPickerProfileOklchChroma ? state.SliceHue() : color.hsvH;
        draws.push_back({BriselPickerSquareBounds(picker.x, picker.y, picker.radius),
                         BriselMakeWheelPixelConstants(profile, hue, color.oklchL, &state.SliceGeometry())});
    }
    return draws;
}

BriselPickerGraphics::BriselPickerGraphics() = default;

BriselPickerGraphics::~BriselPickerGraphics() { Release(); }

// The presenter is sized to the client area, with each side raised to at least 1 px so a minimised
// or collapsed window still gets a valid surface.
HRESULT BriselPickerGraphics::Initialize(HWND window) {
    if (window == nullptr) return E_INVALIDARG;
    RECT client{};
    if (!::GetClientRect(window, &client)) return HRESULT_FROM_WIN32(::GetLastError());
    std::unique_ptr<BriselHudPresenter> presenter;
    const HRESULT hr = BriselCreateHudPresenter(window, static_cast<UINT>((std::max)(client.right - client.left, 1L)),
                                                static_cast<UINT>((std::max)(client.bottom - client.top, 1L)), &presenter);
    if (FAILED(hr)) return hr;
    return InitializeWith(std::move(presenter));
}

// Starts with Release so a second initialisation drops all earlier resources; any failure below
// releases again, leaving ready_ false and nothing half built.
HRESULT BriselPickerGraphics::InitializeWith(std::unique_ptr<BriselHudPresenter> presenter) {
    Release();
    if (presenter == nullptr || !presenter->IsReady()) return E_INVALIDARG;
    presenter_ = std::move(presenter);
    const BriselHudDevices& devices = presenter_->Devices();
    HRESULT hr = devices.context->CreateSolidColorBrush(D2D1::ColorF(0, 1.0f), &brush_);
    if (SUCCEEDED(hr)) {
        ComPtr<ID2D1Factory> factory;
        devices.context->GetFactory(&factory);
        const D2D1_STROKE_STYLE_PROPERTIES properties = D2D1::StrokeStyleProperties(
            D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND, 10.0f);
        // Round caps on the arc stroke let the many short line segments of a lightness arc join
        // without visible gaps.
        hr = factory->CreateStrokeStyle(properties, nullptr, 0, &arcStroke_);
    }
    // The shader path where the HLSL compiles; the CPU renderer only where it does not.
    if (SUCCEEDED(hr)) {
        const BriselWheelShaderCompilation& shaders = BriselWheelShaders();
        // Chosen once per initialisation: a failed shader compilation switches every later field
        // draw to the CPU renderer, and the pipeline is then never initialised.
        cpuField_ = FAILED(shaders.result);
        if (!cpuField_) hr = pipeline_.Initialize(devices.d3dDevice.Get(), devices.d3dContext.Get(), shaders.code);
        hueRing_ = HueRingTexels();
    }
    if (SUCCEEDED(hr)) hr = CreateFieldTarget();
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    // The interaction state gets the presenter's size here, which also marks it ready so PickAt
    // stops returning E_FAIL.
    state_.SetClientSize(presenter_->Width(), presenter_->Height());
    ready_ = true;
    return S_OK;
}

// Rebuilds the field bitmap at the presenter's current size. On the CPU path the bitmap is backed
// by fieldPixels_ (stride width * 4 bytes, one 32-bit BGRA pixel each); on the shader path a D3D
// texture is both the pipeline's render target and, through its DXGI surface, the Direct2D bitmap.
// 96 DPI keeps one bitmap pixel per DIP.
HRESULT BriselPickerGraphics::CreateFieldTarget() {
    fieldBitmap_.Reset();
    fieldTexture_.Reset();
    fieldPixels_.clear();
    const BriselHudDevices& devices = presenter_->Devices();
    const UINT width = presenter_->Width();
    const UINT height = presenter_->Height();
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f,
        96.0f);
    if (cpuField_) {
        fieldPixels_.assign(static_cast<size_t>(width) * height, 0u);
        return devices.context->CreateBitmap(D2D1::SizeU(width, height), fieldPixels_.data(), width * 4, &properties,
                                             &fieldBitmap_);
    }
    D3D11_TEXTURE2D_DESC description{};
    description.Width = width;
    description.Height = height;
    description.MipLevels = 1;
    description.ArraySize = 1;
    description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    description.SampleDesc.Count = 1;
    description.Usage = D3D11_USAGE_DEFAULT;
    description.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    HRESULT hr = devices.d3dDevice->CreateTexture2D(&description, nullptr, &fieldTexture_);
    if (FAILED(hr)) return hr;
    ComPtr<IDXGISurface> surface;
    hr = fieldTexture_.As(&surface);
    if (FAILED(hr)) return hr;
    return devices.context->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &fieldBitmap_);
}

// Unchanged sizes return early so a repeated resize message does not rebuild the surfaces.
HRESULT BriselPickerGraphics::Resize(UINT width, UINT height) {
    if (!ready_) return E_FAIL;
    width = (std::max)(width, 1u);
    height = (std::max)(height, 1u);
    if (width == presenter_->Width() && height == presenter_->Height()) return S_OK;
    HRESULT hr = presenter_->Resize(width, height);
    if (SUCCEEDED(hr)) hr = CreateFieldTarget();
    if (FAILED(hr)) return hr;
    state_.SetClientSize(width, height);
    // Sentinels that make the next NeedsFullRender compare against values the new, empty field
    // bitmap never showed.
    drawnHsvHue_ = drawnSliceHue_ = -1.0;
    drawnLightnessKey_ = -1;
    return S_OK;
}

bool BriselPickerGraphics::AnyProfile(BriselPickerProfile profile) const {
    const std::vector<std::int32_t>& profiles = state_.Profiles();
    return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

bool BriselPickerGraphics::AnyHsvProfile() const {
    const std::vector<std::int32_t>& profiles = state_.Profiles();
    return std::any_of(profiles.begin(), profiles.end(),
                       [](std::int32_t id) { return IsHsv(static_cast<BriselPickerProfile>(id)); });
}

// Each check applies only when a picker that depends on that value is shown; for example, with
// only HSV pickers a lightness change alone keeps the overlay path.
bool BriselPickerGraphics::NeedsFullRender() const {
    const BriselPickerColor& color = state_.GetColor();
    if (AnyProfile(kBriselPickerProfileOklchChroma) && state_.SliceHue() != drawnSliceHue_) return true;
    if (AnyHsvProfile() && color.hsvH != drawnHsvHue_) return true;
    // The lightness key rounds to six decimals, the same precision the picker's gamut cache uses
    // to decide when to rebuild.
    if (AnyProfile(kBriselPickerProfileOklch) &&
        static_cast<std::int64_t>(std::llround(color.oklchL * 1e6)) != drawnLightnessKey_) {
        return true;
    }
    return false;
}

// Clears the whole target to transparent first so areas outside the pickers stay empty, then draws
// each picker into its square; the CPU path uploads the finished buffer once at the end.
HRESULT BriselPickerGraphics::DrawFields(const std::vector<BriselColorFieldDraw>& draws) {
    const UINT width = presenter_->Width();
    const UINT height = presenter_->Height();
    if (cpuField_) {
        std::fill(fieldPixels_.begin(), fieldPixels_.end(), 0u);
    } else {
        ComPtr<ID3D11RenderTargetView> view;
        const BriselHudDevices& devices = presenter_->Devices();
        // A render target view is made on each call from the field texture.
        HRESULT hr = devices.d3dDevice->CreateRenderTargetView(fieldTexture_.Get(), nullptr, &view);
        if (FAILED(hr)) return hr;
        const float transparent[4] = {0, 0, 0, 0};
        devices.d3dContext->ClearRenderTargetView(view.Get(), transparent);
    }
    const std::vector<float>& samples = state_.GamutCache().Samples();
    for (const BriselColorFieldDraw& draw : draws) {
        const BriselRectD& square = draw.square;
        if (cpuField_) {
            BriselRenderColorField(draw.constants, samples, hueRing_, square.left, square.top, square.right,
                                   square.bottom, fieldPixels_.data(), static_cast<int>(width), static_cast<int>(height));
            continue;
        }
        const HRESULT hr = pipeline_.DrawPicker(fieldTexture_.Get(), width, height, square.left, square.top,
                                                square.right, square.bottom, draw.constants, samples);
        if (FAILED(hr)) return hr;
    }
    if (cpuField_) {
        return fieldBitmap_->CopyFromMemory(nullptr, fieldPixels_.data(), width * 4);
    }
    return S_OK;
}

// The wheel state is refreshed before the draws because the overlay's disc marker reads it; a
// failure aborts the frame.
HRESULT BriselPickerGraphics::RenderFrame() {
    if (!ready_ || fieldBitmap_ == nullptr) return E_FAIL;
    const bool oklch = AnyProfile(kBriselPickerProfileOklch);
    if (state_.IsColorShown() && oklch && !state_.IsWheelStateCurrent()) {
        const HRESULT hr = state_.EnsureWheelState();
        if (FAILED(hr)) return hr;
    }
    const BriselPickerColor& color = state_.GetColor();
    HRESULT hr = S_OK;
    // Allocation inside the draw preparation or field rendering can throw; it is reported as
    // E_OUTOFMEMORY instead of escaping the HRESULT interface.
    try {
        hr = DrawFields(BriselPrepareColorFieldDraws(state_));
    } catch (const std::exception&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) return hr;
    // Recorded only after the fields were drawn successfully, so a failed frame leaves
    // NeedsFullRender asking for another full frame.
    drawnHsvHue_ = color.hsvH;
    drawnSliceHue_ = state_.SliceHue();
    drawnLightnessKey_ = static_cast<std::int64_t>(std::llround(color.oklchL * 1e6));
    ++fullFrames_;
    return RenderOverlay();
}

HRESULT BriselPickerGraphics::RenderFeedback() {
    if (!ready_ || fieldBitmap_ == nullptr) return E_FAIL;
    ++overlayFrames_;
    return RenderOverlay();
}

// The field bitmap is drawn nearest-neighbour at its own size, so its pixels land one to one on
// the frame; the overlays are then drawn on top in picker order.
HRESULT BriselPickerGraphics::RenderOverlay() {
    if (state_.IsColorShown() && AnyProfile(kBriselPickerProfileOklch) && !state_.IsWheelStateCurrent()) {
        const HRESULT hr = state_.EnsureWheelState();
        if (FAILED(hr)) return hr;
    }
    ID2D1DeviceContext* context = nullptr;
    HRESULT hr = presenter_->BeginFrame(&context);
    if (FAILED(hr)) return hr;
    context->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    context->Clear(D2D1::ColorF(0, 0.0f));
    context->DrawBitmap(fieldBitmap_.Get(), nullptr, 1.0f, D2D1_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr, nullptr);
    const BriselPickerLayout layout = state_.ComputeLayout();
    const std::vector<std::int32_t>& profiles = state_.Profiles();
    for (int i = 0; i < layout.count && i < static_cast<int>(profiles.size()); ++i) {
        DrawPickerOverlay(context, layout.pickers[i], static_cast<BriselPickerProfile>(profiles[i]));
    }
    HRESULT badge = S_OK;
    // The badge sits up and to the right of the first picker's centre, at 0.55 radius on each
    // axis, scaled with the layout.
    if (statusTextShown_ && layout.count > 0) {
        const BriselPickerLayout::Picker& first = layout.pickers[0];
        badge = BriselDrawWarningBadge(context,
                                       D2D1::Point2F(static_cast<float>(first.x + 0.55 * first.radius),
                                                     static_cast<float>(first.y - 0.55 * first.radius)),
                                       static_cast<float>(9.0 * layout.scale));
    }
    // EndFrame runs even when the badge failed so the frame is always closed; the badge error is
    // then reported first and nothing is presented.
    hr = presenter_->EndFrame();
    if (FAILED(badge)) return badge;
    if (FAILED(hr)) return hr;
    return presenter_->Present();
}

void BriselPickerGraphics::DrawPickerOverlay(ID2D1DeviceContext* context, const BriselPickerLayout::Picker& picker,
                                             BriselPickerProfile profile) {
    const double u = picker.radius / kUnitsPerRadius;
    const BriselPointD centre{picker.x, picker.y};
    // Markers need a shown colour and no block; the outlines below are drawn in every case.
    const bool markers = state_.IsColorShown() && !blocked_;
    const BriselPickerColor& color = state_.GetColor();
    // The band is drawn before the outlines so the outline strokes cover its edges.
    if (profile == kBriselPickerProfileOklch && markers) {
        DrawCircle(context, centre, kBandRadiusUnits * u, Rgb8Color(BriselPickerColorToRgb8(color)),
                   kBandStrokeUnits * u);
    }
    DrawCircle(context, centre, kOuterOutlineUnits * u, D2D1::ColorF(0.19607843f, 0.19607843f, 0.19607843f, 1.0f),
               3.0 * u);
    DrawCircle(context, centre, kInnerOutlineUnits * u, D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), 4.0 * u);
    if (profile == kBriselPickerProfileOklch && state_.LightnessArcsEnabled()) DrawLightnessArcs(context, picker);
    if (!markers) return;
    const BriselHsvRingGeometry ring(picker.x, picker.y, picker.radius);
    if (profile == kBriselPickerProfileOklchChroma) {
        DrawRingMarker(context, BriselOklchRingPoint(ring, state_.SliceHue()), kRingMarkerUnits * u);
        // During a slice hue override the dot shows the overridden lightness and chroma, not the
        // stored colour.
        const BriselOklch at = state_.HasHueOverride() ? state_.HueOverride()
                                                       : BriselOklch{color.oklchL, color.oklchC, color.oklchH};
        DrawColorDot(context, BriselSlicePoint(BriselSliceSquare(picker.x, picker.y, picker.radius), at.l, at.c), u);
    } else if (IsHsv(profile)) {
        const BriselHsv hsv = BriselPickerColorToHsv(color);
        DrawRingMarker(context, BriselHsvRingPoint(ring, color.hsvH), kRingMarkerUnits * u);
        BriselPointD dot;
        if (profile == kBriselPickerProfileHsvSquare) {
            dot = BriselHsvSquarePoint(ring, hsv);
        } else if (profile == kBriselPickerProfileHsvTriangle) {
            dot = BriselHsvTrianglePoint(BriselHsvTriangle(picker.x, picker.y, picker.radius), hsv);
        } else {
            dot = BriselHsvDiamondPoint(picker.x, picker.y, picker.radius, hsv);
        }
        DrawColorDot(context, dot, u);
    } else {
        DrawColorDot(context, BriselOklchWheelMarkerPoint(picker.x, picker.y, picker.radius, state_.WheelState()), u);
    }
}

// Arc 1 is grey (chroma 0); arc 2 uses the largest in-gamut chroma at each lightness scaled by
// radiusFraction^1.15, which is 0 when no colour is shown, so both arcs are then grey.
void BriselPickerGraphics::DrawLightnessArcs(ID2D1DeviceContext* context, const BriselPickerLayout::Picker& picker) {
    const double u = picker.radius / kUnitsPerRadius;
    const BriselPickerColor& color = state_.GetColor();
    const bool shown = state_.IsColorShown();
    const double hue = shown ? state_.WheelState().hue : color.oklchH;
    const double factor = shown ? std::pow(state_.WheelState().radiusFraction, 1.15) : 0.0;
    for (int number = 1; number <= 2; ++number) {
        const BriselLightnessArc arc(picker.x, picker.y, picker.radius, number);
        BriselRgb8 samples[kArcSamples];
        for (int j = 0; j < kArcSamples; ++j) {
            const double l = BriselLightnessFromArcParameter(static_cast<double>(j) / (kArcSamples - 1));
            const double c = number == 1 ? 0.0 : state_.GamutCache().ComputeMaxChroma(l, hue) * factor;
            samples[j] = BriselOklchToRgb8(l, c, hue);
        }
        // About one line per 0.65 px of a 120 degree arc, kept between 256 and 1200; a radius of
        // 100 gives ceil(322.2) = 323 lines.
        const int lines = std::clamp(static_cast<int>(std::ceil(kBriselPi * 2.0 / 3.0 * arc.radius / 0.65)), 256, 1200);
        for (int k = 0; k < lines; ++k) {
            // Each line takes the colour at its midpoint; for k = 0 of 323 lines, middle = 0.147,
            // so j = 0 and f = 0.147. j stops at 94 so j + 1 stays inside the 96 samples.
            const double middle = (k + 0.5) / lines * (kArcSamples - 1);
            const int j = (std::min)(static_cast<int>(middle), kArcSamples - 2);
            const double f = middle - j;
            const auto mix = [&](std::int32_t a, std::int32_t b) { return static_cast<float>((a + (b - a) * f) / 255.0); };
            brush_->SetColor(D2D1::ColorF(mix(samples[j].r, samples[j + 1].r), mix(samples[j].g, samples[j + 1].g),
                                          mix(samples[j].b, samples[j + 1].b), 1.0f));
            context->DrawLine(Point(BriselLightnessArcPoint(arc, static_cast<double>(k) / lines)),
                              Point(BriselLightnessArcPoint(arc, static_cast<double>(k + 1) / lines)), brush_.Get(),
                              static_cast<float>(3.0 * u), arcStroke_.Get());
        }
        // The arc itself stays visible while blocked; only the lightness marker is hidden.
        if (!shown || blocked_) continue;
        const BriselPointD marker = BriselLightnessArcPoint(arc, BriselArcParameterFromLightness(color.oklchL));
        // The grey arc's marker shows the colour's lightness at zero chroma; the chroma arc's
        // marker shows the colour itself.
        const D2D1_COLOR_F fill = number == 1 ? Rgb8Color(BriselOklchToRgb8(color.oklchL, 0.0, 0.0))
                                              : Rgb8Color(BriselPickerColorToRgb8(color));
        FillCircle(context, marker, 4.0 * u, fill);
        DrawCircle(context, marker, 4.0 * u, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.96f), (std::max)(u, 1.0));
    }
}

// A black ring with a white ring just inside it, so the marker stays visible on both light and
// dark fields.
void BriselPickerGraphics::DrawRingMarker(ID2D1DeviceContext* context, BriselPointD centre, double diameter) {
    DrawCircle(context, centre, diameter / 2.0 - 1.0, D2D1::ColorF(0.0f, 0.0f, 0.0f, 1.0f), 2.0);
    DrawCircle(context, centre, diameter / 2.0 - 3.0, D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), 2.0);
}

void BriselPickerGraphics::DrawColorDot(ID2D1DeviceContext* context, BriselPointD centre, double unit) {
    const BriselPickerColor& color = state_.GetColor();
    const BriselRgb8 rgb = BriselPickerColorToRgb8(color);
    FillCircle(context, centre, (std::max)(3.0 * unit, 2.0), Rgb8Color(rgb));
    // Very light colours (L above 0.9) get an outline in the inverted RGB colour, because a white
    // outline would vanish against them.
    const D2D1_COLOR_F outline = color.oklchL <= 0.9 ? D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.92f)
                                                     : Rgb8Color({255 - std::clamp(rgb.r, 0, 255),
                                                                  255 - std::clamp(rgb.g, 0, 255),
                                                                  255 - std::clamp(rgb.b, 0, 255)});
    DrawCircle(context, centre, (std::max)(2.5 * unit, 1.7), outline, (std::max)(unit, 0.8));
}

void BriselPickerGraphics::DrawCircle(ID2D1DeviceContext* context, BriselPointD centre, double radius,
                                      const D2D1_COLOR_F& color, double stroke) {
    brush_->SetColor(color);
    const float r = static_cast<float>(radius);
    context->DrawEllipse(D2D1::Ellipse(Point(centre), r, r), brush_.Get(), static_cast<float>(stroke));
}

void BriselPickerGraphics::FillCircle(ID2D1DeviceContext* context, BriselPointD centre, double radius,
                                      const D2D1_COLOR_F& color) {
    brush_->SetColor(color);
    const float r = static_cast<float>(radius);
    context->FillEllipse(D2D1::Ellipse(Point(centre), r, r), brush_.Get());
}

HRESULT BriselPickerGraphics::WaitForCommit() {
    if (presenter_ == nullptr) return E_UNEXPECTED;
    return presenter_->WaitForCommit();
}

void BriselPickerGraphics::SetLayout(const BriselPickerLayoutInput& layout) {
    state_.SetLayout(layout);
}

// Only a real change of ids resets the drawn values; setting the same list leaves the kept field
// in use.
HRESULT BriselPickerGraphics::SetProfiles(const std::vector<std::int32_t>& profiles) {
    if (state_.SetProfiles(profiles)) {
        drawnHsvHue_ = drawnSliceHue_ = -1.0;
        drawnLightnessKey_ = -1;
    }
    return S_OK;
}

void BriselPickerGraphics::Release() {
    ready_ = false;
    // The arcs setting survives Release, since Clear resets the whole state.
    const bool arcs = state_.LightnessArcsEnabled();
    state_.Clear();
    state_.SetLightnessArcsEnabled(arcs);
    drawnHsvHue_ = drawnSliceHue_ = -1.0;
    drawnLightnessKey_ = -1;
    pipeline_.Release();
    fieldBitmap_.Reset();
    fieldTexture_.Reset();
    fieldPixels_.clear();
    arcStroke_.Reset();
    brush_.Reset();
    if (presenter_ != nullptr) presenter_->Release();
    presenter_.reset();
}

}  // namespace brisel
