/*
 * Declares the interface through which the run function wires, creates, shows and queries the
 * brush-mode palette, plus its factory. The handlers are std::function values, so an empty one can
 * be passed, and the command sink is a raw pointer passed on as given.
 */
#pragma once
// What the run function uses of the brush-mode palette HUD (factory in brush_mode_palette_seam.cpp).

#include "native/bridge/snapshot_records.h"
#include "native/input/global_input_controller.h"
#include "native/settings/product_settings.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

namespace brisel {
class BriselCommandSink;
}

namespace brisel::seam {

class BrushModePaletteHud {
public:
    virtual ~BrushModePaletteHud() = default;

    virtual void SetOperationErrorHandler(std::function<void(std::string_view)> reporter) = 0;
    virtual void SetCommandSink(BriselCommandSink* sink) = 0;
    virtual void SetPresentationChangeHandler(std::function<void()> handler) = 0;
    virtual void SetPointerClaimHandlers(std::function<BriselNativePointerDelivery(HWND, UINT, unsigned long)> deliver,
                                         std::function<void(HWND)> release) = 0;
    virtual void SetSettingsCommitHandler(std::function<bool(const BriselBrushModePaletteProductSettings&)> commit) = 0;
    // Told true before the mode menu opens and false after it closed.
    virtual void SetModeMenuOpenHandler(std::function<void(bool)> handler) = 0;
    virtual HRESULT Create(HINSTANCE instance) = 0;

    virtual void SetProductSettings(const BriselBrushModePaletteProductSettings& settings) = 0;
    virtual void SetPanelScalePercent(int percent) = 0;
    virtual void SetHighlightColor(int rgb) = 0;

    virtual void ShowAt(POINT point) = 0;
    virtual void TrackPointer(POINT point) = 0;
    virtual void Close(bool commit) = 0;
    // The adapter acts on WM_MOUSEMOVE only and ignores every other message.
    virtual void HandlePointerEvent(UINT message, POINT point) = 0;

    virtual void SetConnected(bool connected) = 0;
    virtual void SetBrushSynchronizationStatus(bool pending, std::string_view text) = 0;
    // An empty snapshot resets the shown brush mode.
    virtual void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) = 0;

    virtual HWND GetHwnd() const = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsModeMenuOpen() const = 0;
    // Read from the window's interaction state; the adapter tests it against one value.
    virtual bool IsSorting() const = 0;
};

// Each call makes a fresh palette that owns its own window, so two results share nothing.
std::unique_ptr<BrushModePaletteHud> MakeBrushModePaletteHud();

}  // namespace brisel::seam
