#pragma once
// What the run function uses of the colour picker HUD. The factory in color_picker_seam.cpp gives
// the real window.

#include "native/settings/product_settings.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {
class BriselColorEditSession;
class BriselCommandSink;
}  // namespace brisel

namespace brisel::seam {

// 0 hidden, 1 quick (at the invocation point), 2 persistent (at the saved position).
using PickerPresentation = std::int32_t;

struct PickerInvocationPosition {
    POINT point{};
    bool hasPoint = false;
};

class ColorPickerHud {
public:
    virtual ~ColorPickerHud() = default;

    // Set by the run function before Create; the session outlives the picker.
    virtual void SetColorEditSession(BriselColorEditSession* session) = 0;
    virtual void SetCommandSink(BriselCommandSink* sink) = 0;
    virtual void SetErrorReporter(std::function<void(std::string_view)> reporter) = 0;
    virtual void SetProfileCommitHandler(
        std::function<bool(PickerPresentation, const std::vector<std::string>&)> handler) = 0;
    // The picker's position commit member: (presentation, x, y).
    virtual void SetPositionCommitHandler(std::function<bool(PickerPresentation, std::int32_t, std::int32_t)> handler) = 0;
    virtual void SetPresentationChangeHandler(std::function<void()> handler) = 0;
    // Runtime log lines (event, detail) the picker writes while it is created.
    virtual void SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)> handler) = 0;

    virtual HRESULT UpdateLayout(const BriselPopupLayoutProductSettings& layout,
                                 const BriselPickerProfileProductSettings& profiles) = 0;
    virtual void ApplyLayoutSettings(const BriselPopupLayoutProductSettings& layout) = 0;
    virtual void SetHudScalePercent(int percent) = 0;
    virtual HRESULT Create(HINSTANCE instance) = 0;

    virtual void Present(PickerPresentation presentation, PickerInvocationPosition position) = 0;
    virtual void Hide() = 0;
    // The presentation while shown, else 0.
    virtual PickerPresentation CurrentPresentation() const = 0;
    // The profile the shown picker presents, 0 when it is not shown.
    virtual std::int32_t PresentedProfile() const = 0;

    // Message 31 cancels a running drag or pick.
    virtual void HandlePointerEvent(UINT message, POINT point) = 0;
    virtual bool AdjustHue(int steps) = 0;
    virtual bool AdjustLightness(int steps) = 0;
    virtual bool HitTest(POINT point) const = 0;
    virtual bool DeferPresentationChange() const = 0;

    virtual void SyncColorFromSession() = 0;
    virtual void MarkColorStateStale() = 0;
    virtual void ClearColorStateStale() = 0;
    virtual void SetColorSynchronizationStatus(bool pending, std::string_view text) = 0;
};

std::unique_ptr<ColorPickerHud> MakeColorPickerHud();

}  // namespace brisel::seam
