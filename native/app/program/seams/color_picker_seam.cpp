/*
 * Puts the colour picker window behind ColorPickerHud. The adapter owns the window by value and
 * mostly forwards to it. Where the two sides use different types it converts at the boundary:
 * commit handlers are wrapped so the window's presentation type and arguments reach a handler
 * written against the seam's types, Present casts the presentation and rebuilds the position, and
 * the synchronization status turns its bool into 1 or 0. Const queries reach the window through a
 * mutable member.
 */
#include "native/app/program/seams/color_picker_seam.h"

#include "native/color_picker/color_picker_window.h"

namespace brisel::seam {
namespace {

// The colour picker window as the run function sees it.
class ColorPicker final : public ColorPickerHud {
public:
    void SetColorEditSession(BriselColorEditSession* session) override { window_.SetColorEditSession(session); }
    void SetCommandSink(BriselCommandSink* sink) override { window_.SetCommandSink(sink); }
    void SetErrorReporter(std::function<void(std::string_view)> reporter) override {
        window_.SetErrorReporter(std::move(reporter));
    }
    void SetProfileCommitHandler(
        std::function<bool(PickerPresentation, const std::vector<std::string>&)> handler) override {
        // An empty handler becomes nullptr instead of a wrapper, because a lambda around an empty
        // std::function is itself non-empty; the window would then take it as set, and calling it
        // would throw std::bad_function_call.
        if (!handler) {
            window_.SetProfileCommitHandler(nullptr);
            return;
        }
        window_.SetProfileCommitHandler(
            [handler = std::move(handler)](BriselPickerPresentation presentation, std::vector<std::string> visible) {
                return handler(presentation, visible);
            });
    }
    void SetPositionCommitHandler(std::function<bool(PickerPresentation, std::int32_t, std::int32_t)> handler) override {
        if (!handler) {
            // This handler is assigned straight to the window's public member instead of going
            // through a setter; an empty handler again becomes nullptr, for the same reason as
            // above.
            window_.positionCommitHandler = nullptr;
            return;
        }
        // The window's int coordinates go to the handler as std::int32_t, and both are 32 bits on
        // Windows, so nothing is narrowed.
        window_.positionCommitHandler = [handler = std::move(handler)](BriselPickerPresentation presentation, int x,
                                                                       int y) { return handler(presentation, x, y); };
    }
    void SetPresentationChangeHandler(std::function<void()> handler) override {
        window_.SetPresentationChangeHandler(std::move(handler));
    }
    void SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)> handler) override {
        window_.SetDiagnosticsHandler(std::move(handler));
    }
    HRESULT UpdateLayout(const BriselPopupLayoutProductSettings& layout,
                         const BriselPickerProfileProductSettings& profiles) override {
        return window_.UpdateLayout(layout, profiles);
    }
    void ApplyLayoutSettings(const BriselPopupLayoutProductSettings& layout) override {
        window_.ApplyLayoutSettings(layout);
    }
    void SetHudScalePercent(int percent) override { window_.SetHudScalePercent(percent); }
    HRESULT Create(HINSTANCE instance) override { return window_.Create(instance); }
    void Present(PickerPresentation presentation, PickerInvocationPosition position) override {
        // The seam's integer presentation is cast to the window's type, and the position is
        // rebuilt as point then hasPoint in the window's own position type; for example, quick (1)
        // at (100, 200) with hasPoint true arrives as {(100, 200), true}.
        window_.Present(static_cast<BriselPickerPresentation>(presentation), {position.point, position.hasPoint});
    }
    void Hide() override { window_.Hide(); }
    PickerPresentation CurrentPresentation() const override { return window_.CurrentPresentation(); }
    std::int32_t PresentedProfile() const override { return window_.PresentedProfile(); }
    // The hooks' cancel (31) is WM_CANCELMODE.
    void HandlePointerEvent(UINT message, POINT point) override { window_.HandlePointerEvent(message, point); }
    bool AdjustHue(int steps) override { return window_.AdjustHue(steps); }
    bool AdjustLightness(int steps) override { return window_.AdjustLightness(steps); }
    bool HitTest(POINT point) const override { return window_.HitTest(point); }
    bool DeferPresentationChange() const override { return window_.DeferPresentationChange(); }
    void SyncColorFromSession() override { window_.SyncColorFromSession(); }
    void MarkColorStateStale() override { window_.MarkColorStateStale(); }
    void ClearColorStateStale() override { window_.ClearColorStateStale(); }
    void SetColorSynchronizationStatus(bool pending, std::string_view text) override {
        // The window takes the pending flag as a number, so true becomes 1 and false becomes 0.
        window_.SetColorSynchronizationStatus(pending ? 1 : 0, text);
    }

private:
    // DeferPresentationChange remembers the change it defers.
    mutable BriselColorPickerWindow window_;
};

}  // namespace

std::unique_ptr<ColorPickerHud> MakeColorPickerHud() { return std::make_unique<ColorPicker>(); }

}  // namespace brisel::seam
