#pragma once
// The colour picker HUD: a borderless, non-activating, topmost window with one to three pickers
// side by side or stacked. It opens at the pointer (quick) or at its saved place (persistent),
// takes the pointer input the global hooks hand it (never mouse messages of its own), previews
// the colour under the held left button and commits it through the colour edit session on
// release, steps hue and lightness on shortcuts, cycles a picker's profile on a right click and
// moves with the middle button. The first graphics or window failure ends the program's loop.
// UI thread only; interaction in color_picker_interaction.cpp.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "native/app/hud_tooltips.h"
#include "native/app/scoped_win.h"
#include "native/app/window_object_proc.h"
#include "native/color_picker/color_edit_session.h"
#include "native/color_picker/picker_graphics.h"
#include "native/settings/product_settings.h"

namespace brisel {

class BriselCommandSink;

enum BriselPickerPresentation : std::int32_t {
    kBriselPickerHidden = 0,
    kBriselPickerQuick = 1,
    kBriselPickerPersistent = 2,
};

struct BriselPickerInvocation {
    POINT point{};
    bool hasPoint = false;
};

// The picker's copy of the popup layout part of the settings.
using BriselPickerLayoutSettings = BriselPopupLayoutProductSettings;

inline constexpr UINT kBriselPickerFullRenderMessage = WM_APP + 0x51;
inline constexpr UINT kBriselPickerOverlayRenderMessage = WM_APP + 0x52;
inline constexpr int kBriselPickerCursorResource = 101;

// The DPI of the monitor at a point: E_FAIL for a DPI of 0, E_UNEXPECTED when the probe window is
// not per-monitor aware.
using BriselPickerDpiProbe = std::function<HRESULT(POINT point, UINT* dpi)>;

class BriselColorPickerWindow {
public:
    BriselColorPickerWindow() = default;
    ~BriselColorPickerWindow();
    BriselColorPickerWindow(const BriselColorPickerWindow&) = delete;
    BriselColorPickerWindow& operator=(const BriselColorPickerWindow&) = delete;

    HRESULT Create(HINSTANCE instance);
    HRESULT UpdateLayout(const BriselPickerLayoutSettings& layout, const BriselPickerProfileProductSettings& profiles);
    void ApplyLayoutSettings(const BriselPickerLayoutSettings& layout);
    void SetHudScalePercent(std::int32_t percent);

    void SetCommandSink(BriselCommandSink* sink) { sink_ = sink; }
    void SetColorEditSession(BriselColorEditSession* session) { session_ = session; }
    void SetErrorReporter(std::function<void(std::string_view)> reporter) { reportError_ = std::move(reporter); }
    void SetProfileCommitHandler(std::function<bool(BriselPickerPresentation, std::vector<std::string>)> handler) {
        profileCommit_ = std::move(handler);
    }
    void SetPresentationChangeHandler(std::function<void()> handler) { presentationChanged_ = std::move(handler); }
    // Runtime log lines (event, detail): `Create` writes why the CPU renderer draws the fields.
    void SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)> handler) {
        diagnostics_ = std::move(handler);
    }
    // Tests replace the monitor DPI probe.
    void SetDpiProbe(BriselPickerDpiProbe probe) { dpiProbe_ = std::move(probe); }

    // Saves a dragged position (presentation, window centre or quick offset); set by the run function.
    std::function<bool(BriselPickerPresentation, int, int)> positionCommitHandler;

    void Present(BriselPickerPresentation presentation, BriselPickerInvocation invocation);
    void Hide();
    BriselPickerPresentation CurrentPresentation() const { return shown_ ? presentation_ : kBriselPickerHidden; }
    // The presentation while a picker is shown, else 0 (the run function observes the colour then).
    std::int32_t PresentedProfile() const { return CurrentPresentation(); }

    void HandlePointerEvent(UINT message, POINT point);
    bool AdjustLightness(std::int32_t steps);
    bool AdjustHue(std::int32_t steps);
    bool HitTest(POINT point) const;
    bool DeferPresentationChange();

    void SyncColorFromSession();
    void MarkColorStateStale();
    void ClearColorStateStale();
    void SetColorSynchronizationStatus(std::uint8_t pending, std::string_view text);

    HWND GetHwnd() const { return window_; }
    HWND TooltipWindow() const { return label_.TooltipWindow(); }
    bool IsShown() const { return shown_; }
    bool IsPointerEditActive() const { return pointerEdit_; }
    bool IsWindowDragActive() const { return dragActive_; }
    HRESULT FirstFailure() const { return firstFailure_; }
    UINT Dpi() const { return dpi_; }
    const BriselPickerLayoutSettings& LayoutSettings() const { return layout_; }
    const BriselPickerProfileProductSettings& ProfileSettings() const { return profiles_; }
    BriselPickerGraphics& Graphics() { return graphics_; }
    const BriselPickerGraphics& Graphics() const { return graphics_; }

private:
    template <typename T>
    friend LRESULT CALLBACK BriselWindowObjectProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

    bool StatusShown() const { return label_.TextId() != 0 || !label_.Text().empty(); }
    const std::vector<std::string>& VisibleProfiles(BriselPickerPresentation presentation) const;
    bool VerticalFor(BriselPickerPresentation presentation) const;
    BriselPickerLayoutInput LayoutInputFor(BriselPickerPresentation presentation) const;
    void Report(std::string_view text) const;
    bool AdjustColorStep(std::int32_t channel, std::int32_t steps);
    void ApplyProfilesToGraphics();
    HRESULT UpdateWindowRegion();
    void CancelPointerEdit();
    void EndPointerEdit(bool resetWheelState);
    void CancelWindowDrag();
    void DestroyWindows();
    void ReportFailure(HRESULT hr, std::string_view action);
    HRESULT ProbeDpi(POINT point, UINT* dpi) const;
    HRESULT PlaceAtPoint(POINT centre);
    HRESULT ShowAt(BriselPickerPresentation presentation, const BriselPickerLayoutSettings& layout,
                   const BriselPickerProfileProductSettings& profiles, POINT centre, bool show);
    HRESULT Represent();
    void HandleDisplayChange(std::string_view action);
    void RequestRender();
    void RequestFullRender();
    bool PickAtPoint(double x, double y, bool continuing, bool commit, bool repaint);
    void SwitchProfileAt(int x, int y);
    void HandleWindowDrag(UINT message, POINT point);
    void ShowSessionColor();

    BriselTooltipLabel label_;
    HWND window_ = nullptr;
    HINSTANCE instance_ = nullptr;
    HCURSOR pickerCursor_ = nullptr;
    ScopedCursor blankCursor_;
    ATOM classAtom_ = 0;
    bool shown_ = false;
    std::int32_t hudScalePercent_ = 100;
    UINT dpi_ = 96;
    BriselPickerPresentation presentation_ = kBriselPickerHidden;
    bool dragActive_ = false;
    bool presentationChangeDeferred_ = false;
    POINT dragPress_{};
    POINT invocation_{};
    RECT dragWindowRect_{};
    bool fullRenderPosted_ = false;
    bool overlayRenderPosted_ = false;
    bool pointerEdit_ = false;
    bool colorStale_ = false;
    HRESULT firstFailure_ = S_OK;
    BriselPickerLayoutSettings layout_;
    BriselPickerProfileProductSettings profiles_;
    BriselCommandSink* sink_ = nullptr;
    BriselColorEditSession* session_ = nullptr;
    std::function<void(std::string_view)> reportError_;
    std::function<void()> presentationChanged_;
    std::function<void(std::string_view, std::string_view)> diagnostics_;
    std::function<bool(BriselPickerPresentation, std::vector<std::string>)> profileCommit_;
    BriselPickerDpiProbe dpiProbe_;
    BriselPickerGraphics graphics_;
};

}  // namespace brisel
