#pragma once
// What the run function's tick, dispatch and shutdown use of the global input controller. The
// controller itself is wired by the run function directly; this interface exists so the services
// run against a fake (adapter in input_controller_seam.cpp).

#include "native/input/input_event.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace brisel {
class BriselGlobalInputController;
}

namespace brisel::seam {

class InputController {
public:
    virtual ~InputController() = default;

    virtual bool TakeInputEvent(BriselInputEvent* out) = 0;
    virtual void Poll() = 0;
    virtual void UninstallHooks() = 0;

    virtual bool IsAcceptingInput() const = 0;
    virtual bool HasActiveInteraction() const = 0;
    virtual bool HasPointerCapture() const = 0;
    virtual bool IsHudDragActive() const = 0;
    virtual bool IsButtonHeldForOtherSession(std::uint64_t sessionKey) const = 0;
    virtual bool IsColorPickerShown() const = 0;
    virtual bool IsBrushGestureActive() const = 0;
    virtual bool IsBrushModePaletteKeyHeld() const = 0;
    virtual bool IsBrushPaletteHoldReady() const = 0;
    virtual bool IsColorSliderKeyHeld() const = 0;
    virtual bool IsWorkspaceInputActive() const = 0;
    virtual POINT GetActivationCursorPosition() const = 0;
    // Where the pointer is now; false when the system cannot tell.
    virtual bool CursorPosition(POINT* point) const = 0;
    virtual std::uint64_t BrushPaletteSession() const = 0;
    virtual std::uint64_t BrushModePaletteSession() const = 0;
    virtual std::uint64_t ColorSliderSession() const = 0;
    virtual std::uint64_t BrushGestureSession() const = 0;

    virtual void SetShortcutsEnabled(bool enabled) = 0;
    virtual void SetShortcutsSuppressed(bool suppressed) = 0;
    virtual void SetWorkspaceInputActive(bool active) = 0;
    virtual void SetCommandPaletteEngaged(bool engaged) = 0;
    virtual void SetPersistentColorPickerShown(bool shown) = 0;

    // The HUD callbacks the shutdown replaces with empty ones.
    virtual void SetColorPickerHitTest(std::function<bool(POINT)> hitTest) = 0;
    virtual void SetDocumentToolbarHitTest(std::function<bool(POINT)> hitTest) = 0;
    virtual void SetWheelTargetQuery(std::function<std::optional<BriselHudPointerTarget>(POINT)> query) = 0;
    virtual void SetPaletteWindowAtPoint(std::function<HWND(POINT)> query) = 0;
    virtual void SetPaletteWindowQuery(std::function<std::uint64_t(HWND)> query) = 0;
    virtual void SetCountdownInputWindowQuery(std::function<HWND(POINT)> query) = 0;
    virtual void SetCountdownInputQueries(std::function<bool()> toolbarInteractionOpen,
                                          std::function<bool()> countdownHasFocus) = 0;
    virtual void SetCommandPaletteHitTest(std::function<bool(POINT)> hitTest) = 0;
    virtual void SetCommandPaletteSearchBoxQueries(std::function<bool()> hasFocus,
                                                   std::function<HWND(POINT)> windowAt) = 0;
    // The error reporter, replaced with an empty one once the workers are joined.
    virtual void SetErrorReporter(std::function<void(std::string_view)> reporter) = 0;
};

// Forwards to `input`, which must outlive the adapter.
std::unique_ptr<InputController> AdaptInputController(BriselGlobalInputController& input);

}  // namespace brisel::seam
