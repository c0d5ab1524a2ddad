#pragma once
// The shutdown routine: the order makes sure no callback reaches a component about to be destroyed,
// every worker is joined while what it touches still exists, the last completions still reach their
// owners, the hooks are gone before the input controller, and the user still sees pending errors
// unless the host is gone.

#include "native/app/program/seams/brush_gesture_seam.h"
#include "native/app/program/seams/brush_mode_palette_seam.h"
#include "native/app/program/seams/brush_palette_seam.h"
#include "native/app/program/seams/color_picker_seam.h"
#include "native/app/program/seams/color_slider_seam.h"
#include "native/app/program/seams/command_palette_seam.h"
#include "native/app/program/seams/document_toolbar_seam.h"
#include "native/app/program/seams/input_controller_seam.h"

#include <array>
#include <cstdint>

namespace brisel::program {

struct RunComponents;

enum class ShutdownStep {
    LogBegin,
    CloseSliders,
    HideToolbar,
    HidePicker,
    CancelGesture,
    StopSkewline,
    StopUpdateChecker,
    StopProtocolServer,
    RouteCompletions,
    UninstallHooks,
    RetireWorkspace,
    FinishErrors,
};

// Callbacks replaced with empty ones, in two groups.
enum class ClearedCallback {
    InputColorPickerHitTest,
    InputToolbarHitTest,
    InputWheelTargetQuery,
    InputPaletteWindowAtPoint,
    InputPaletteWindowQuery,
    BrushPalettePointerClaims,
    BrushModePalettePointerClaims,
    InputCountdownWindowQuery,
    ToolbarHookPressQuery,
    ToolbarPointerRelease,
    ToolbarDiagnostics,
    InputCountdownQueries,
    PickerPresentationChange,
    SlidersPresentationChange,
    BrushHudPresentationChange,
    BrushPalettePresentationChange,
    CommandPalettePresentationChange,
    ToolbarPresentationChange,
    BrushModePalettePresentationChange,
    ToolbarCancelActivations,
    ToolbarCommandPaletteCopy,
    InputCommandPaletteHitTest,
    InputSearchBoxQueries,
    CommandPalettePointerClaims,
    CommandPaletteForegroundRefresh,
    CommandPaletteEngaged,
    // Second group: the error and settings-commit callbacks.
    BrushPaletteErrors,
    CommandPaletteErrors,
    ToolbarErrors,
    ToolbarSettingsCommit,
    GestureErrors,
    PickerErrors,
    SlidersErrors,
    BrushModePaletteErrors,
    InputErrors,
};

// The input and presentation callbacks, cleared before anything stops.
inline constexpr std::array kInputCallbackGroup{
    ClearedCallback::InputColorPickerHitTest,       ClearedCallback::InputToolbarHitTest,
    ClearedCallback::InputWheelTargetQuery,         ClearedCallback::InputPaletteWindowAtPoint,
    ClearedCallback::InputPaletteWindowQuery,       ClearedCallback::BrushPalettePointerClaims,
    ClearedCallback::BrushModePalettePointerClaims, ClearedCallback::InputCountdownWindowQuery,
    ClearedCallback::ToolbarHookPressQuery,         ClearedCallback::ToolbarPointerRelease,
    ClearedCallback::ToolbarDiagnostics,            ClearedCallback::InputCountdownQueries,
    ClearedCallback::PickerPresentationChange,      ClearedCallback::SlidersPresentationChange,
    ClearedCallback::BrushHudPresentationChange,    ClearedCallback::BrushPalettePresentationChange,
    ClearedCallback::CommandPalettePresentationChange, ClearedCallback::ToolbarPresentationChange,
    ClearedCallback::BrushModePalettePresentationChange, ClearedCallback::ToolbarCancelActivations,
    ClearedCallback::ToolbarCommandPaletteCopy,     ClearedCallback::InputCommandPaletteHitTest,
    ClearedCallback::InputSearchBoxQueries,         ClearedCallback::CommandPalettePointerClaims,
    ClearedCallback::CommandPaletteForegroundRefresh, ClearedCallback::CommandPaletteEngaged,
};

// The error and settings-commit callbacks, cleared once the workers are joined.
inline constexpr std::array kErrorCallbackGroup{
    ClearedCallback::BrushPaletteErrors, ClearedCallback::CommandPaletteErrors, ClearedCallback::ToolbarErrors,
    ClearedCallback::ToolbarSettingsCommit, ClearedCallback::GestureErrors, ClearedCallback::PickerErrors,
    ClearedCallback::SlidersErrors, ClearedCallback::BrushModePaletteErrors, ClearedCallback::InputErrors,
};

// The objects whose callbacks are cleared.
struct CallbackHolders {
    seam::InputController& input;
    seam::DocumentToolbarHud& toolbar;
    seam::ColorPickerHud& picker;
    seam::ColorSliderHud& sliders;
    seam::BrushParameterDisplay& brushHud;
    seam::BrushPaletteHud& brushPalette;
    seam::CommandPaletteHud& commandPalette;
    seam::BrushModePaletteHud& modePalette;
    seam::BrushGestures* gestures = nullptr;  // none while start-up has not made it
};

void ClearCallback(CallbackHolders& holders, ClearedCallback callback);
// The input group alone, for a start-up that ends once the input controller is wired: the controller
// is destroyed before the HUD windows, whose WM_DESTROY would otherwise still call into it.
void ClearInputCallbacks(CallbackHolders& holders);

class ShutdownSteps {
public:
    virtual ~ShutdownSteps() = default;
    // `hostGoneOrPluginStopped` matters to LogBegin (the reason) and FinishErrors.
    virtual void Run(ShutdownStep step, bool hostGoneOrPluginStopped) = 0;
    virtual void Clear(ClearedCallback callback) = 0;
};

// Gives 0; the loop substitutes the WM_QUIT wParam where one ended it.
int RunShutdown(ShutdownSteps& steps, bool hostGoneOrPluginStopped);

class ComponentShutdown final : public ShutdownSteps {
public:
    explicit ComponentShutdown(RunComponents& run) : run_(run) {}
    void Run(ShutdownStep step, bool hostGoneOrPluginStopped) override;
    void Clear(ClearedCallback callback) override;

private:
    RunComponents& run_;
};

}  // namespace brisel::program
