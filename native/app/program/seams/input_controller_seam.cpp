/*
 * Wraps a BriselGlobalInputController behind the seam::InputController interface so the run
 * function's tick, dispatch and shutdown code can use either the real controller or a fake.
 * AdaptInputController builds the adapter around a caller-owned controller, and the adapter keeps
 * only a reference to it. Every override calls the member of the same name and returns its result
 * unchanged, except CursorPosition, which reads through the controller's environment. Callbacks
 * are moved straight through, so whatever the controller does with an empty std::function is what
 * the seam does.
 */
#include "native/app/program/seams/input_controller_seam.h"

#include "native/input/global_input_controller.h"

namespace brisel::seam {
namespace {

// Has no state of its own beyond the reference, so any number of adapters over one controller see
// the same state.
class InputControllerAdapter final : public InputController {
public:
    // Binds the reference without taking ownership; the adapter must not outlive the controller.
    explicit InputControllerAdapter(BriselGlobalInputController& input) : input_(input) {}

    // The out pointer goes to the controller as given, with no null check here.
    bool TakeInputEvent(BriselInputEvent* out) override { return input_.TakeInputEvent(out); }
    void Poll() override { input_.Poll(); }
    void UninstallHooks() override { input_.UninstallHooks(); }

    bool IsAcceptingInput() const override { return input_.IsAcceptingInput(); }
    bool HasActiveInteraction() const override { return input_.HasActiveInteraction(); }
    bool HasPointerCapture() const override { return input_.HasPointerCapture(); }
    bool IsHudDragActive() const override { return input_.IsHudDragActive(); }
    // The session key is passed through untouched, so the controller alone decides what counts as
    // another session.
    bool IsButtonHeldForOtherSession(std::uint64_t sessionKey) const override {
        return input_.IsButtonHeldForOtherSession(sessionKey);
    }
    bool IsColorPickerShown() const override { return input_.IsColorPickerShown(); }
    bool IsBrushGestureActive() const override { return input_.IsBrushGestureActive(); }
    bool IsBrushModePaletteKeyHeld() const override { return input_.IsBrushModePaletteKeyHeld(); }
    bool IsBrushPaletteHoldReady() const override { return input_.IsBrushPaletteHoldReady(); }
    bool IsColorSliderKeyHeld() const override { return input_.IsColorSliderKeyHeld(); }
    bool IsWorkspaceInputActive() const override { return input_.IsWorkspaceInputActive(); }
    POINT GetActivationCursorPosition() const override { return input_.GetActivationCursorPosition(); }
    // Read through the controller's own environment, so both see the same pointer.
    bool CursorPosition(POINT* point) const override { return input_.Environment().CursorPosition(point); }
    std::uint64_t BrushPaletteSession() const override { return input_.BrushPaletteSession(); }
    std::uint64_t BrushModePaletteSession() const override { return input_.BrushModePaletteSession(); }
    std::uint64_t ColorSliderSession() const override { return input_.ColorSliderSession(); }
    std::uint64_t BrushGestureSession() const override { return input_.BrushGestureSession(); }

    void SetShortcutsEnabled(bool enabled) override { input_.SetShortcutsEnabled(enabled); }
    void SetShortcutsSuppressed(bool suppressed) override { input_.SetShortcutsSuppressed(suppressed); }
    void SetWorkspaceInputActive(bool active) override { input_.SetWorkspaceInputActive(active); }
    void SetCommandPaletteEngaged(bool engaged) override { input_.SetCommandPaletteEngaged(engaged); }
    void SetPersistentColorPickerShown(bool shown) override { input_.SetPersistentColorPickerShown(shown); }

    // Each setter moves its callback into the controller, and the adapter keeps no copy.
    void SetColorPickerHitTest(std::function<bool(POINT)> hitTest) override {
        input_.SetColorPickerHitTest(std::move(hitTest));
    }
    void SetDocumentToolbarHitTest(std::function<bool(POINT)> hitTest) override {
        input_.SetDocumentToolbarHitTest(std::move(hitTest));
    }
    void SetWheelTargetQuery(std::function<std::optional<BriselHudPointerTarget>(POINT)> query) override {
        input_.SetWheelTargetQuery(std::move(query));
    }
    void SetPaletteWindowAtPoint(std::function<HWND(POINT)> query) override {
        input_.SetPaletteWindowAtPoint(std::move(query));
    }
    void SetPaletteWindowQuery(std::function<std::uint64_t(HWND)> query) override {
        input_.SetPaletteWindowQuery(std::move(query));
    }
    void SetCountdownInputWindowQuery(std::function<HWND(POINT)> query) override {
        input_.SetCountdownInputWindowQuery(std::move(query));
    }
    // Both queries go to the controller in one call, in the order they are declared here.
    void SetCountdownInputQueries(std::function<bool()> toolbarInteractionOpen,
                                  std::function<bool()> countdownHasFocus) override {
        input_.SetCountdownInputQueries(std::move(toolbarInteractionOpen), std::move(countdownHasFocus));
    }
    void SetCommandPaletteHitTest(std::function<bool(POINT)> hitTest) override {
        input_.SetCommandPaletteHitTest(std::move(hitTest));
    }
    void SetCommandPaletteSearchBoxQueries(std::function<bool()> hasFocus, std::function<HWND(POINT)> windowAt) override {
        input_.SetCommandPaletteSearchBoxQueries(std::move(hasFocus), std::move(windowAt));
    }
    void SetErrorReporter(std::function<void(std::string_view)> reporter) override {
        input_.SetErrorReporter(std::move(reporter));
    }

private:
    // A reference member makes the adapter non-assignable and unable to point at a different
    // controller later.
    BriselGlobalInputController& input_;
};

}  // namespace

// The adapter is returned through the interface type, so callers can only reach the seam methods.
std::unique_ptr<InputController> AdaptInputController(BriselGlobalInputController& input) {
    return std::make_unique<InputControllerAdapter>(input);
}

}  // namespace brisel::seam
