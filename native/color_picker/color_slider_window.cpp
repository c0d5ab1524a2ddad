/*
 * Runs a topmost, non-activating popup panel with one slider row per configured channel, drawn
 * with Direct2D through a HUD presenter. It does not read mouse input itself: the caller passes
 * pointer events to HandlePointerEvent. A press on a row opens an edit on the colour edit session
 * as the slider owner, each move sets that channel on the colour captured at the press, and
 * release commits. Placement fits the layout to the anchor's monitor DPI and work area, renders,
 * and waits for the frame to be committed before showing. Track gradient brushes are cached per
 * colour. Any render failure releases all graphics, hides the panel and reports the error.
 */
#include "native/color_picker/color_slider_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>

#include "native/app/warning_badge.h"

namespace brisel {
namespace {

constexpr wchar_t kSliderClassName[] = L"BriselColorSliderWindow";
constexpr wchar_t kSliderTitle[] = L"Brisel HUD 颜色调节";

HRESULT SliderLastError() {
    const DWORD error = ::GetLastError();
    // HRESULT_FROM_WIN32(0) is S_OK, so a zero last-error is turned into E_FAIL to keep a failed
    // call from looking like success.
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Asks for the DPI through a 1×1 popup placed at the anchor, which is never made visible. The
// result is 0 when the window cannot be made or is not per-monitor aware. PlaceAtAnchor treats 0
// as failure.
UINT ProbeSliderDpi(POINT anchor, HINSTANCE instance) {
    HWND probe = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, anchor.x, anchor.y, 1,
                                   1, nullptr, nullptr, instance, nullptr);
    if (probe == nullptr) return 0;
    UINT dpi = 0;
    const DPI_AWARENESS awareness = ::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(probe));
    if (awareness == DPI_AWARENESS_PER_MONITOR_AWARE) dpi = ::GetDpiForWindow(probe);
    ::DestroyWindow(probe);
    return dpi;
}

D2D1_COLOR_F Rgb8(const BriselRgb8& rgb) { return D2D1::ColorF(rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f, 1.0f); }

const D2D1_COLOR_F kTextAvailable = D2D1::ColorF(0.96f, 0.97f, 0.98f, 1.0f);
const D2D1_COLOR_F kTextUnavailable = D2D1::ColorF(0.52f, 0.53f, 0.55f, 1.0f);
const D2D1_COLOR_F kRail = D2D1::ColorF(0.27f, 0.27f, 0.30f, 1.0f);
// 0.4392 is 112/255, the same grey as the out-of-gamut gradient stops, so the chroma rail blends
// with the grey ends of its gradient.
const D2D1_COLOR_F kChromaRail = D2D1::ColorF(0.4392f, 0.4392f, 0.4392f, 1.0f);
const D2D1_COLOR_F kRing = D2D1::ColorF(0.96f, 0.97f, 0.98f, 1.0f);
const D2D1_COLOR_F kDark = D2D1::ColorF(0.0f, 0.0f, 0.0f, 1.0f);

}  // namespace

// Zero channels at scale 1 give a 392×28 layout until the channels and scale are set.
BriselColorSliderWindow::BriselColorSliderWindow() : layout_(BriselComputeColorSliderLayout(0, 1.0)) {}

BriselColorSliderWindow::~BriselColorSliderWindow() {
    // Device resources are released before the window is destroyed. The class is unregistered
    // last, because the class cannot be unregistered while a window of it still exists.
    ReleaseGraphics();
    if (window_ != nullptr) ::DestroyWindow(window_);
    label_.Destroy();
    if (classRegistered_) ::UnregisterClassW(kSliderClassName, instance_);
}

void BriselColorSliderWindow::Report(std::string_view text) const {
    if (reportError_) reportError_(text);
}

HRESULT BriselColorSliderWindow::Create(HINSTANCE instance) {
    instance_ = instance;
    // The class is registered only once, so a repeated Create reuses it.
    if (!classRegistered_) {
        WNDCLASSEXW window_class{sizeof(window_class)};
        window_class.lpfnWndProc = &BriselWindowObjectProc<BriselColorSliderWindow>;
        window_class.hInstance = instance;
        window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = kSliderClassName;
        if (::RegisterClassExW(&window_class) == 0) return SliderLastError();
        classRegistered_ = true;
    }
    layout_ = BriselComputeColorSliderLayout(static_cast<int>(channels_.size()), hudScalePercent_ / 100.0);
    // The 1-pixel minimum keeps a zero layout size (for example a scale of 0) out of window and
    // swap-chain creation.
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    kSliderClassName, kSliderTitle, WS_POPUP, 0, 0, (std::max)(layout_.width, 1),
                                    (std::max)(layout_.height, 1), nullptr, nullptr, instance, this);
    if (window == nullptr) return SliderLastError();
    HRESULT hr = label_.Create(window_);
    if (SUCCEEDED(hr)) hr = CreateGraphics();
    if (FAILED(hr)) {
        ReleaseGraphics();
        ::DestroyWindow(window_);
        label_.Destroy();
        return hr;
    }
    return S_OK;
}

HRESULT BriselColorSliderWindow::CreateGraphics() {
    std::unique_ptr<BriselHudPresenter> presenter;
    // The presenter is kept in a local variable and moved into presenter_ only after every brush,
    // the DirectWrite factory and the text formats succeed. A non-null presenter_ therefore means
    // the graphics are complete, which Show and Repaint rely on.
    HRESULT hr = BriselCreateHudPresenter(window_, static_cast<UINT>((std::max)(layout_.width, 1)),
                                          static_cast<UINT>((std::max)(layout_.height, 1)), &presenter);
    if (FAILED(hr)) return hr;
    ID2D1DeviceContext* context = presenter->Devices().context.Get();
    // The text and thumb brushes start white. Render sets their colour for each element it draws.
    hr = context->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &textBrush_);
    if (SUCCEEDED(hr)) hr = context->CreateSolidColorBrush(D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f), &thumbBrush_);
    if (SUCCEEDED(hr)) hr = context->CreateSolidColorBrush(kRing, &ringBrush_);
    if (SUCCEEDED(hr)) hr = context->CreateSolidColorBrush(kDark, &darkBrush_);
    if (SUCCEEDED(hr)) {
        hr = ::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(writeFactory_.GetAddressOf()));
    }
    if (SUCCEEDED(hr)) hr = CreateTextFormats(layout_.scale);
    if (FAILED(hr)) return hr;
    presenter_ = std::move(presenter);
    return S_OK;
}

HRESULT BriselColorSliderWindow::CreateTextFormats(double scale) {
    // Both fonts are 14 pixels at scale 1. The label is left-aligned and the value right-aligned,
    // each centred vertically in its box.
    const float size = static_cast<float>(14.0 * scale);
    ComPtr<IDWriteTextFormat> label;
    HRESULT hr = writeFactory_->CreateTextFormat(L"Microsoft YaHei UI", nullptr, static_cast<DWRITE_FONT_WEIGHT>(600),
                                                 DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, size, L"zh-cn",
                                                 &label);
    if (FAILED(hr)) return hr;
    label->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
    label->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    ComPtr<IDWriteTextFormat> value;
    hr = writeFactory_->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_BOLD, DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, size, L"en-us", &value);
    if (FAILED(hr)) return hr;
    value->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
    value->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    // The formats replace the old ones only when both were created. textScale_ records their scale
    // so placement rebuilds them only when the scale changes.
    labelFormat_ = std::move(label);
    valueFormat_ = std::move(value);
    textScale_ = scale;
    return S_OK;
}

void BriselColorSliderWindow::ReleaseGraphics() {
    // The cached track brushes come from the presenter's device context, so they are dropped
    // together with it and marked stale.
    trackPaint_.clear();
    trackValid_ = false;
    textBrush_.Reset();
    thumbBrush_.Reset();
    ringBrush_.Reset();
    darkBrush_.Reset();
    if (presenter_ != nullptr) presenter_->Release();
    presenter_.reset();
}

void BriselColorSliderWindow::Show(POINT anchor) {
    // Show does nothing while graphics are missing, for example after a render failure, and it
    // does not move a panel that is already showing.
    if (presenter_ == nullptr || visible_) return;
    PlaceAtAnchor(anchor);
}

void BriselColorSliderWindow::Close(bool commit) {
    // Return only when the panel is hidden and no drag is active. Otherwise the edit is ended with
    // the caller's commit choice and the window is hidden.
    if (!visible_ && activeRow_ < 0) return;
    visible_ = false;
    EndRowEdit(commit);
    if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
}

void BriselColorSliderWindow::PlaceAtAnchor(POINT anchor) {
    // The panel is hidden and any drag is cancelled first, so a failed placement leaves nothing on
    // screen with old geometry.
    visible_ = false;
    if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
    EndRowEdit(false);
    MONITORINFO info{sizeof(info)};
    HMONITOR monitor = ::MonitorFromPoint(anchor, MONITOR_DEFAULTTONEAREST);
    const bool have_monitor = monitor != nullptr && ::GetMonitorInfoW(monitor, &info);
    // A DPI of 0 would divide the layout; it fails the probe.
    const UINT dpi = have_monitor ? (dpiProbe_ ? dpiProbe_(anchor) : ProbeSliderDpi(anchor, instance_)) : 0;
    if (dpi == 0) {
        Report("Cannot determine the color slider display DPI and work area.");
        return;
    }
    const RECT work = info.rcWork;
    // The scale combines the HUD percentage with the DPI: 125% at 144 DPI gives 1.25 × 1.5 =
    // 1.875, before fitting to the work area.
    const BriselColorSliderLayout layout =
        BriselFitColorSliderLayout(static_cast<int>(channels_.size()), hudScalePercent_ * (dpi / 96.0) / 100.0,
                                   work.right - work.left, work.bottom - work.top);
    if (layout.scale != textScale_) {
        const HRESULT hr = CreateTextFormats(layout.scale);
        if (FAILED(hr)) {
            HandleRenderFailure(hr);
            return;
        }
    }
    layout_ = layout;
    anchor_ = anchor;
    dpi_ = dpi;
    trackValid_ = false;
    // The panel is centred horizontally on the anchor, with its top anchorInset above the anchor.
    int x = anchor.x - layout_.width / 2;
    int y = anchor.y - static_cast<int>(BriselRoundHalfAwayFromZero(layout_.anchorInset));
    // The right and bottom limits win on a monitor too small for the panel.
    y = y > work.bottom - layout_.height ? work.bottom - layout_.height : (std::max)(y, static_cast<int>(work.top));
    x = x > work.right - layout_.width ? work.right - layout_.width : (std::max)(x, static_cast<int>(work.left));
    if (!::SetWindowPos(window_, HWND_TOPMOST, x, y, layout_.width, layout_.height, SWP_NOACTIVATE)) {
        Report("Cannot position the color slider panel.");
        return;
    }
    // Without a session the panel is positioned but stays hidden, because Render needs the
    // session's colour.
    if (presenter_ == nullptr || session_ == nullptr) return;
    HRESULT hr = presenter_->Resize(static_cast<UINT>(layout_.width), static_cast<UINT>(layout_.height));
    if (SUCCEEDED(hr)) hr = RenderAndPresent();
    // Waiting for the commit before SW_SHOWNOACTIVATE means the first visible frame is already
    // drawn.
    if (SUCCEEDED(hr)) hr = presenter_->WaitForCommit();
    if (FAILED(hr)) {
        HandleRenderFailure(hr);
        return;
    }
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    visible_ = true;
}

HRESULT BriselColorSliderWindow::RenderAndPresent() {
    // Track brushes are rebuilt only while a colour is available. Otherwise Render draws plain
    // rails and never reads them.
    if (session_ != nullptr && session_->IsColorAvailable() && colorAvailable_) {
        const HRESULT hr = RebuildTrackPaint();
        if (FAILED(hr)) return hr;
    }
    const HRESULT hr = Render();
    if (FAILED(hr)) return hr;
    return presenter_->Present();
}

HRESULT BriselColorSliderWindow::RebuildTrackPaint() {
    const BriselPickerColor color = session_->Current();
    // The cache is kept when the colour and channel count are unchanged, so a repaint for status
    // or hover does not rebuild 256-stop gradients.
    if (trackValid_ && color == trackColor_ && trackPaint_.size() == channels_.size()) return S_OK;
    ID2D1DeviceContext* context = presenter_->Devices().context.Get();
    std::vector<TrackPaint> paints(channels_.size());
    for (size_t i = 0; i < channels_.size() && i < layout_.rows.size(); ++i) {
        const bool dragged = static_cast<int>(i) == activeRow_;
        // During a drag, the dragged row keeps its brush, or builds one from dragStart_. Its
        // gradient then stays fixed while the other rows follow the live colour.
        if (dragged && trackValid_ && i < trackPaint_.size()) {
            paints[i] = trackPaint_[i];  // the dragged track stays put under the pointer
            continue;
        }
        const BriselColorSliderRow& row = layout_.rows[i];
        const BriselSliderTrackStops built =
            BriselBuildColorSliderTrackStops(channels_[i], dragged ? dragStart_ : color, row, layout_.scale);
        std::vector<D2D1_GRADIENT_STOP> stops;
        stops.reserve(built.stops.size());
        for (const BriselSliderGradientStop& stop : built.stops) {
            stops.push_back({static_cast<float>(stop.position), Rgb8(stop.color)});
        }
        ComPtr<ID2D1GradientStopCollection> collection;
        HRESULT hr = context->CreateGradientStopCollection(stops.data(), static_cast<UINT32>(stops.size()),
                                                           D2D1_GAMMA_1_0, D2D1_EXTEND_MODE_CLAMP, &collection);
        if (FAILED(hr)) return hr;
        // The gradient runs horizontally across the track. Its stop positions (0..1) map onto the
        // track's left and right ends, and colours past the ends are clamped.
        hr = context->CreateLinearGradientBrush(
            D2D1::LinearGradientBrushProperties(
                D2D1::Point2F(static_cast<float>(row.track.left), static_cast<float>(row.track.top)),
                D2D1::Point2F(static_cast<float>(row.track.right), static_cast<float>(row.track.top))),
            collection.Get(), &paints[i].brush);
        if (FAILED(hr)) return hr;
        paints[i].pieces = built.pieces;
    }
    // The new brushes replace the cache only after every row succeeded. A failure returns with the
    // old cache untouched.
    trackPaint_ = std::move(paints);
    trackColor_ = color;
    trackValid_ = true;
    return S_OK;
}

HRESULT BriselColorSliderWindow::DrawTextWithHalo(ID2D1DeviceContext* context, const wchar_t* text,
                                                  IDWriteTextFormat* format, const BriselSliderRect& rect, bool halo,
                                                  bool tabular) {
    ComPtr<IDWriteTextLayout> layout;
    HRESULT hr = writeFactory_->CreateTextLayout(text, static_cast<UINT32>(std::wcslen(text)), format,
                                                 static_cast<float>(rect.right - rect.left),
                                                 static_cast<float>(rect.bottom - rect.top), &layout);
    if (FAILED(hr)) return hr;
    // Tabular figures give all digits the same width, so the right-aligned value text does not
    // shift as digits change. If the typography object cannot be made, the text is drawn without
    // it.
    if (tabular) {
        ComPtr<IDWriteTypography> typography;
        if (SUCCEEDED(writeFactory_->CreateTypography(&typography))) {
            typography->AddFontFeature({DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES, 1});
            layout->SetTypography(typography.Get(), {0, static_cast<UINT32>(std::wcslen(text))});
        }
    }
    const float left = static_cast<float>(rect.left);
    const float top = static_cast<float>(rect.top);
    if (halo) {
        // The halo draws the text in dark eight times around a circle of radius 2·scale, with the
        // diagonal offsets at r/√2, before drawing the light text on top. At scale 1.5 that is r =
        // 3 and d ≈ 2.12.
        const float r = static_cast<float>(2.0 * layout_.scale);
        const float d = 0.7071f * r;
        const float offsets[8][2] = {{r, 0}, {-r, 0}, {0, r}, {0, -r}, {d, d}, {d, -d}, {-d, d}, {-d, -d}};
        for (const auto& offset : offsets) {
            context->DrawTextLayout(D2D1::Point2F(left + offset[0], top + offset[1]), layout.Get(), darkBrush_.Get());
        }
    }
    context->DrawTextLayout(D2D1::Point2F(left, top), layout.Get(), textBrush_.Get());
    return S_OK;
}

void BriselColorSliderWindow::DrawRail(ID2D1DeviceContext* context, const BriselColorSliderRow& row, ID2D1Brush* brush) {
    const float s = static_cast<float>(layout_.scale);
    const float centre = static_cast<float>((row.track.top + row.track.bottom) / 2.0);
    const D2D1_POINT_2F start = D2D1::Point2F(static_cast<float>(row.track.left), centre);
    const D2D1_POINT_2F end = D2D1::Point2F(static_cast<float>(row.track.right), centre);
    // A 6·scale line with 3·scale discs at both ends gives a rail with round caps. The chroma
    // pieces reach 3·scale past the track ends to cover these caps.
    context->DrawLine(start, end, brush, 6.0f * s);
    context->FillEllipse(D2D1::Ellipse(start, 3.0f * s, 3.0f * s), brush);
    context->FillEllipse(D2D1::Ellipse(end, 3.0f * s, 3.0f * s), brush);
}

HRESULT BriselColorSliderWindow::Render() {
    if (presenter_ == nullptr || session_ == nullptr) return E_FAIL;
    const BriselPickerColor color = session_->Current();
    const bool available = colorAvailable_ && session_->IsColorAvailable();
    const float s = static_cast<float>(layout_.scale);
    ID2D1DeviceContext* context = nullptr;
    HRESULT hr = presenter_->BeginFrame(&context);
    if (FAILED(hr)) return hr;
    // The frame is cleared to fully transparent, so only the text, rails and thumbs are visible.
    context->Clear(D2D1::ColorF(0, 0.0f));
    HRESULT drawn = S_OK;
    for (size_t i = 0; i < channels_.size() && i < layout_.rows.size() && SUCCEEDED(drawn); ++i) {
        const BriselColorSliderRow& row = layout_.rows[i];
        const auto channel = static_cast<BriselColorChannel>(channels_[i]);
        textBrush_->SetColor(available ? kTextAvailable : kTextUnavailable);
        // When no colour is available, the first row's label shows the waiting text, values show a
        // dash, and the halo is skipped.
        const wchar_t* label = (!available && i == 0) ? kBriselColorSliderWaitingLabel : BriselColorSliderLabel(channel);
        drawn = DrawTextWithHalo(context, label, labelFormat_.Get(), row.label, available, false);
        if (FAILED(drawn)) break;
        const double value = BriselGetColorChannelValue(color, channel);
        const std::wstring value_text = available ? BriselFormatColorSliderValue(channel, value) : kBriselColorSliderNoValue;
        drawn = DrawTextWithHalo(context, value_text.c_str(), valueFormat_.Get(), row.value, available, true);
        if (FAILED(drawn)) break;
        const bool painted = available && trackValid_ && i < trackPaint_.size() && trackPaint_[i].brush != nullptr;
        if (!painted) {
            thumbBrush_->SetColor(kRail);
            DrawRail(context, row, thumbBrush_.Get());
        } else if (channel == kBriselColorChannelOklchC) {
            thumbBrush_->SetColor(kChromaRail);
            DrawRail(context, row, thumbBrush_.Get());
            for (const BriselSliderTrackPiece& piece : trackPaint_[i].pieces) {
                const D2D1_RECT_F rect = D2D1::RectF(static_cast<float>(piece.rect.left), static_cast<float>(piece.rect.top),
                                                     static_cast<float>(piece.rect.right),
                                                     static_cast<float>(piece.rect.bottom));
                context->FillRoundedRectangle(D2D1::RoundedRect(rect, static_cast<float>(piece.radiusX),
                                                                static_cast<float>(piece.radiusY)),
                                              trackPaint_[i].brush.Get());
            }
        } else {
            DrawRail(context, row, trackPaint_[i].brush.Get());
        }
        // The thumb's place is the value divided by the channel's maximum, clamped. HSV hue 90
        // gives 0.25, which is x 106 at scale 1.
        const double position = std::clamp(value / BriselColorChannelMaximum(channel), 0.0, 1.0);
        const D2D1_POINT_2F thumb = D2D1::Point2F(
            static_cast<float>(row.track.left + position * (row.track.right - row.track.left)),
            static_cast<float>((row.track.top + row.track.bottom) / 2.0));
        thumbBrush_->SetColor(available ? Rgb8(BriselColorSliderThumbColor(color, channel)) : kTextUnavailable);
        context->FillEllipse(D2D1::Ellipse(thumb, 7.0f * s, 7.0f * s), thumbBrush_.Get());
        if (available) {
            context->DrawEllipse(D2D1::Ellipse(thumb, 8.0f * s, 8.0f * s), ringBrush_.Get(), 2.0f * s);
            context->DrawEllipse(D2D1::Ellipse(thumb, 10.0f * s, 10.0f * s), darkBrush_.Get(), 2.0f * s);
        }
    }
    // A warning badge appears in the top-left corner whenever the status label holds text.
    if (SUCCEEDED(drawn) && !label_.Text().empty()) {
        drawn = BriselDrawWarningBadge(context, D2D1::Point2F(8.0f * s, 8.0f * s), 7.0f * s);
    }
    // EndFrame runs even after a drawing error, so the frame is always closed. The drawing error
    // takes precedence over the EndFrame result.
    hr = presenter_->EndFrame();
    return FAILED(drawn) ? drawn : hr;
}

void BriselColorSliderWindow::Repaint() {
    if (!visible_ || presenter_ == nullptr || session_ == nullptr) return;
    const HRESULT hr = RenderAndPresent();
    if (FAILED(hr)) HandleRenderFailure(hr);
}

void BriselColorSliderWindow::HandleRenderFailure(HRESULT hr) {
    // All graphics are released, so Show, Repaint and Render do nothing until the graphics exist
    // again. A drag in progress ends without committing.
    ReleaseGraphics();
    if (visible_ || activeRow_ >= 0) {
        visible_ = false;
        EndRowEdit(false);
        if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
    }
    char text[96];
    std::snprintf(text, sizeof(text), "Color slider rendering failed (0x%08X).", static_cast<unsigned>(hr));
    Report(text);
}

void BriselColorSliderWindow::RefreshColor() { Repaint(); }

void BriselColorSliderWindow::SetColorStateAvailable(bool available) {
    // Only a change of state acts. Losing the colour cancels any drag without committing.
    if (available == colorAvailable_) return;
    colorAvailable_ = available;
    if (!available) EndRowEdit(false);
    Repaint();
}

void BriselColorSliderWindow::SetChannels(std::vector<std::int32_t> channels) {
    // The edit is ended first because row indices refer to the old channel list. A visible panel
    // is placed again, which re-fits and redraws it. A hidden one just recomputes rows at its
    // current scale.
    EndRowEdit(false);
    channels_ = std::move(channels);
    trackValid_ = false;
    if (visible_) {
        PlaceAtAnchor(anchor_);
    } else {
        layout_ = BriselComputeColorSliderLayout(static_cast<int>(channels_.size()), layout_.scale);
    }
}

void BriselColorSliderWindow::SetColorSynchronizationStatus(std::uint8_t pending, std::string_view text) {
    // Nothing happens when SetText returns false. Any pending state or status text cancels a drag
    // without committing.
    if (!label_.SetText(pending, text)) return;
    if (pending != 0 || !text.empty()) EndRowEdit(false);
    Repaint();
}

void BriselColorSliderWindow::SetHudScalePercent(std::int32_t percent) {
    if (percent == hudScalePercent_) return;
    hudScalePercent_ = percent;
    // A hidden panel only stores the percentage. It takes effect at the next placement.
    if (visible_) PlaceAtAnchor(anchor_);
}

void BriselColorSliderWindow::HandlePointerEvent(UINT message, POINT point) {
    HWND tooltip = label_.TooltipWindow();
    // The tooltip gets events only while a warning text exists. Events are relayed in client
    // coordinates while the pointer is over the panel, and the tooltip is popped once the pointer
    // leaves. The maximum width is 520 pixels at 96 DPI, so 780 at 144 DPI.
    if (tooltip != nullptr && !label_.Text().empty()) {
        if (window_ != nullptr && ::WindowFromPoint(point) == window_) {
            ::SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, ::MulDiv(520, static_cast<int>(dpi_), 96));
            POINT client = point;
            ::ScreenToClient(window_, &client);
            MSG relayed{window_, message, 0, MAKELPARAM(client.x, client.y), static_cast<DWORD>(::GetMessageTime()), point};
            ::SendMessageW(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        } else {
            ::SendMessageW(tooltip, TTM_POP, 0, 0);
        }
    }
    if (!visible_) return;
    POINT client = point;
    // If the point cannot be mapped, any drag is cancelled rather than set from a wrong position.
    if (!::ScreenToClient(window_, &client)) {
        EndRowEdit(false);
        Repaint();
        Report("Cannot map the color slider pointer to its presented geometry.");
        return;
    }
    switch (message) {
    case WM_LBUTTONDOWN: {
        // A drag starts only with a colour available, no status shown, and a session that grants
        // the slider the edit. If another owner holds the edit, the press is ignored.
        if (!colorAvailable_ || StatusShown() || session_ == nullptr) return;
        const int row = layout_.HitTestRow(client.x, client.y);
        if (row < 0 || row >= static_cast<int>(channels_.size())) return;
        if (!session_->BeginEdit(kBriselColorEditOwnerSlider)) return;
        // The colour at the press is saved before the row becomes active. Marking the tracks stale
        // makes the dragged row's gradient rebuild from this saved colour.
        dragStart_ = session_->Current();
        activeRow_ = row;
        trackValid_ = false;
        UpdateFromPointerX(client.x);
        return;
    }
    case WM_MOUSEMOVE:
        if (activeRow_ >= 0) UpdateFromPointerX(client.x);
        return;
    case WM_LBUTTONUP:
        if (activeRow_ < 0) return;
        // The release position is applied before committing, so the committed colour matches where
        // the button came up.
        UpdateFromPointerX(client.x);
        EndRowEdit(true);
        return;
    default:
        return;
    }
}

void BriselColorSliderWindow::UpdateFromPointerX(double x) {
    if (StatusShown() || activeRow_ < 0 || session_ == nullptr) return;
    // HitTestRow only yields indices below both the row count and the channel count, so activeRow_
    // indexes both lists here.
    const double t = layout_.rows[activeRow_].ValueAtX(x);
    // Every move starts again from the drag's start, so only the dragged channel changes.
    const BriselPickerColor color =
        BriselSetColorChannelValue(dragStart_, static_cast<BriselColorChannel>(channels_[activeRow_]), t);
    session_->UpdateEdit(kBriselColorEditOwnerSlider, color);
    Repaint();
}

void BriselColorSliderWindow::EndRowEdit(bool commit) {
    if (activeRow_ < 0) return;
    // activeRow_ is cleared before the session calls and the repaint. A render failure inside them
    // then reaches EndRowEdit again and returns at once instead of ending the edit twice.
    activeRow_ = -1;
    trackValid_ = false;
    if (session_ != nullptr) {
        // A status shown by release time turns a commit into a plain end of the edit. A failed
        // commit also ends the edit and reports the session's reason text.
        if (!commit || StatusShown()) {
            session_->EndEdit(kBriselColorEditOwnerSlider);
        } else {
            BriselColorEditReason reason = kBriselColorEditReasonNone;
            if (!session_->Commit(kBriselColorEditOwnerSlider, false, &reason)) {
                session_->EndEdit(kBriselColorEditOwnerSlider);
                Report(BriselColorEditReasonText(reason));
            }
        }
    }
    Repaint();
}

LRESULT BriselColorSliderWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SIZE:
        // A zero width or height is skipped, so the swap chain is never resized to nothing.
        if (presenter_ != nullptr && LOWORD(lparam) != 0 && HIWORD(lparam) != 0) {
            const HRESULT hr = presenter_->Resize(LOWORD(lparam), HIWORD(lparam));
            if (FAILED(hr)) HandleRenderFailure(hr);
        }
        return 0;
    case WM_PAINT: {
        // BeginPaint and EndPaint validate the region so Windows stops sending WM_PAINT. The
        // drawing itself goes through the presenter.
        PAINTSTRUCT paint{};
        ::BeginPaint(window_, &paint);
        ::EndPaint(window_, &paint);
        if (visible_) Repaint();
        return 0;
    }
    case WM_ERASEBKGND:
        // Returning 1 stops the default background erase, which would paint over the Direct2D
        // content.
        return 1;
    case WM_SETTINGCHANGE:
        // Among setting changes, only a work-area change needs the panel placed again. All others
        // go to the default handler.
        if (wparam != SPI_SETWORKAREA) return ::DefWindowProcW(window_, message, wparam, lparam);
        [[fallthrough]];
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
        if (!visible_) return 0;
        // A DPI change to the DPI already in use is ignored. Otherwise the owner is told first,
        // then the panel is re-fitted at its saved anchor.
        if (message == WM_DPICHANGED && LOWORD(wparam) == dpi_) return 0;
        if (presentationChanged_) presentationChanged_();
        PlaceAtAnchor(anchor_);
        return 0;
    case WM_CANCELMODE:
        EndRowEdit(false);
        return 0;
    case WM_MOUSEACTIVATE:
        // Clicks never activate the panel, so focus stays in the application beneath it.
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        // Without a warning the panel lets hits pass to the windows below. With one it takes hits
        // so its tooltip can work.
        return label_.Text().empty() ? HTTRANSPARENT : HTCLIENT;
    case WM_KEYDOWN:
        // Escape and close requests hide the panel and drop any drag uncommitted. The window
        // itself is kept for the next Show.
        if (wparam == VK_ESCAPE) Close(false);
        return 0;
    case WM_CLOSE:
        Close(false);
        return 0;
    default:
        return ::DefWindowProcW(window_, message, wparam, lparam);
    }
}

}  // namespace brisel
