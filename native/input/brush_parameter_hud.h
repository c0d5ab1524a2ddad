#pragma once
// The brush gesture display: a circle of the brush's on-screen size, or an opacity dial, at the
// point where the gesture started; angle gestures show no window. Pointer travel becomes the new
// value, sent to Photoshop as previews and one commit. UI thread only.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "native/app/hud_tooltips.h"
#include "native/bridge/plugin_request.h"
#include "native/input/brush_parameter_graphics.h"
#include "native/input/brush_parameters.h"

#include "native/app/window_object_proc.h"

namespace brisel {

struct BriselBrushStateSnapshot;

class BriselBrushParameterHud {
public:
    BriselBrushParameterHud() = default;
    ~BriselBrushParameterHud();
    BriselBrushParameterHud(const BriselBrushParameterHud&) = delete;
    BriselBrushParameterHud& operator=(const BriselBrushParameterHud&) = delete;

    HRESULT Create(HINSTANCE instance);
    void SetCommandSink(BriselCommandSink* sink) { sink_ = sink; }
    void SetErrorReporter(std::function<void(std::string_view)> reporter) { reportError_ = std::move(reporter); }
    void SetPresentationChangeHandler(std::function<void()> handler) { presentationChanged_ = std::move(handler); }
    void SetSizeHudSettings(const BriselSizeHudSettings& settings) { parameters_.ApplySizeHudSettings(settings); }
    void SetHudScalePercent(int percent);
    // The DPI of the monitor at a point; 0 fails. Tests replace the probe window.
    void SetDpiProbe(std::function<UINT(POINT)> probe) { dpiProbe_ = std::move(probe); }
    void SetBrushSynchronizationStatus(bool pending, std::string_view text);
    // Photoshop's brush: availability always, values only while no display runs, so a drag is never
    // overwritten by the state it started from. Without a document nothing is available.
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot);

    bool CanShow(int mode) const;
    bool Begin(POINT point, HWND rootWindow, int mode);
    bool Track(POINT point, bool commit);
    bool SwitchMode(int mode, POINT point);
    bool CommitAndPause(POINT point);
    bool Resume(int mode, POINT point);
    void End();

    bool IsActive() const { return active_; }
    bool HasFailed() const { return failed_ || graphicsError_ < 0; }
    HWND GetHwnd() const { return window_; }
    int Mode() const { return mode_; }
    // The values the brush snapshots keep current; tests set them directly.
    BriselBrushParameters& Parameters() { return parameters_; }
    const BriselBrushParameters& Parameters() const { return parameters_; }
    BriselBrushParameterGraphics& Graphics() { return graphics_; }

private:
    template <typename T>
    friend LRESULT CALLBACK BriselWindowObjectProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

    bool StatusShown() const { return label_.TextId() != 0 || !label_.Text().empty(); }
    bool Healthy() const { return window_ != nullptr && graphicsError_ >= 0; }
    void Report(std::string_view text) const;
    void ReportGraphicsFailure(const char* action, HRESULT hr);
    bool ProbeDpi();
    RECT Bounds(RECT* monitor) const;
    bool PlaceAndDraw();
    bool MoveWindowTo(const RECT& rectangle);
    bool Update(POINT point, bool commit);
    bool Submit(int kind, bool commit);
    void ClearGesture();
    void Hide();

    BriselTooltipLabel label_;
    HWND window_ = nullptr;
    HINSTANCE instance_ = nullptr;
    ATOM classAtom_ = 0;
    bool shown_ = false;
    bool active_ = false;
    bool paused_ = false;
    bool failed_ = false;
    int hudScalePercent_ = 100;
    double dpi_ = 96.0;
    HRESULT graphicsError_ = S_OK;
    POINT anchor_{};
    POINT lastPoint_{};
    int mode_ = kBriselBrushSize;
    bool changed_ = false;
    double runningSize_ = 0.0;
    double startSize_ = 0.0;
    double monitorWidth_ = 0.0;
    RECT bounds_{};
    HWND rootWindow_ = nullptr;
    BriselCirclePlacement placement_{};
    BriselBrushParameters parameters_;
    BriselCommandSink* sink_ = nullptr;
    std::function<void(std::string_view)> reportError_;
    std::function<void()> presentationChanged_;
    std::function<UINT(POINT)> dpiProbe_;
    BriselBrushParameterGraphics graphics_;
    bool destroyingAfterFailedCreate_ = false;
};

}  // namespace brisel
