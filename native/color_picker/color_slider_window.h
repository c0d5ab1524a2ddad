#pragma once
// The colour slider HUD: a borderless panel of horizontal sliders, one per configured channel,
// each with a label, its value and a gradient track of what the colour would become along it. It
// opens at the pointer while the slider key is held; dragging a thumb previews through the colour
// edit session and the release commits. The panel never takes activation or the keyboard focus and
// is transparent to the mouse: pointer input arrives from the run function. A rendering failure
// removes its graphics for the rest of the process and is reported, without ending the program.
// UI thread only.

#include <windows.h>
#include <d2d1_1.h>
#include <dwrite.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "native/app/hud_presenter.h"
#include "native/app/hud_tooltips.h"
#include "native/app/scoped_win.h"
#include "native/app/window_object_proc.h"
#include "native/color_picker/color_edit_session.h"
#include "native/color_picker/color_slider_layout.h"

namespace brisel {

// The DPI of the monitor at a point; 0 when it cannot be read or the probe window is not
// per-monitor aware.
using BriselSliderDpiProbe = std::function<UINT(POINT point)>;

class BriselColorSliderWindow {
public:
    BriselColorSliderWindow();
    ~BriselColorSliderWindow();
    BriselColorSliderWindow(const BriselColorSliderWindow&) = delete;
    BriselColorSliderWindow& operator=(const BriselColorSliderWindow&) = delete;

    HRESULT Create(HINSTANCE instance);
    void Show(POINT anchor);
    void Close(bool commit);
    void HandlePointerEvent(UINT message, POINT point);
    void RefreshColor();
    void SetColorStateAvailable(bool available);
    void SetChannels(std::vector<std::int32_t> channels);
    void SetColorSynchronizationStatus(std::uint8_t pending, std::string_view text);
    void SetHudScalePercent(std::int32_t percent);
    void SetErrorReporter(std::function<void(std::string_view)> reporter) { reportError_ = std::move(reporter); }
    void SetPresentationChangeHandler(std::function<void()> handler) { presentationChanged_ = std::move(handler); }
    void SetColorEditSession(BriselColorEditSession* session) { session_ = session; }
    // Tests replace the monitor DPI probe.
    void SetDpiProbe(BriselSliderDpiProbe probe) { dpiProbe_ = std::move(probe); }

    bool IsVisible() const { return visible_; }
    bool IsColorStateAvailable() const { return colorAvailable_; }
    bool HasGraphics() const { return presenter_ != nullptr; }
    HWND GetHwnd() const { return window_; }
    HWND TooltipWindow() const { return label_.TooltipWindow(); }
    int ActiveRow() const { return activeRow_; }
    UINT Dpi() const { return dpi_; }
    const BriselColorSliderLayout& Layout() const { return layout_; }
    BriselHudPresenter* Presenter() const { return presenter_.get(); }

private:
    template <typename T>
    friend LRESULT CALLBACK BriselWindowObjectProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

    struct TrackPaint {
        ComPtr<ID2D1LinearGradientBrush> brush;
        std::vector<BriselSliderTrackPiece> pieces;
    };

    bool StatusShown() const { return label_.TextId() != 0 || !label_.Text().empty(); }
    void Report(std::string_view text) const;
    HRESULT CreateGraphics();
    HRESULT CreateTextFormats(double scale);
    void PlaceAtAnchor(POINT anchor);
    HRESULT Render();
    HRESULT RenderAndPresent();
    HRESULT RebuildTrackPaint();
    HRESULT DrawTextWithHalo(ID2D1DeviceContext* context, const wchar_t* text, IDWriteTextFormat* format,
                             const BriselSliderRect& rect, bool halo, bool tabular);
    void DrawRail(ID2D1DeviceContext* context, const BriselColorSliderRow& row, ID2D1Brush* brush);
    void UpdateFromPointerX(double x);
    void EndRowEdit(bool commit);
    void HandleRenderFailure(HRESULT hr);
    void Repaint();
    void ReleaseGraphics();

    BriselTooltipLabel label_;
    HWND window_ = nullptr;
    HINSTANCE instance_ = nullptr;
    bool classRegistered_ = false;
    bool visible_ = false;
    bool colorAvailable_ = false;
    std::int32_t hudScalePercent_ = 100;
    UINT dpi_ = 96;
    POINT anchor_{};
    BriselColorSliderLayout layout_;
    int activeRow_ = -1;
    BriselPickerColor dragStart_;
    std::vector<std::int32_t> channels_;
    BriselColorEditSession* session_ = nullptr;
    std::function<void(std::string_view)> reportError_;
    std::function<void()> presentationChanged_;
    BriselSliderDpiProbe dpiProbe_;

    std::unique_ptr<BriselHudPresenter> presenter_;
    ComPtr<ID2D1SolidColorBrush> textBrush_;
    ComPtr<ID2D1SolidColorBrush> thumbBrush_;
    ComPtr<ID2D1SolidColorBrush> ringBrush_;
    ComPtr<ID2D1SolidColorBrush> darkBrush_;
    ComPtr<IDWriteFactory> writeFactory_;
    ComPtr<IDWriteTextFormat> labelFormat_;
    ComPtr<IDWriteTextFormat> valueFormat_;
    double textScale_ = 0.0;
    std::vector<TrackPaint> trackPaint_;
    BriselPickerColor trackColor_;
    bool trackValid_ = false;
};

}  // namespace brisel
