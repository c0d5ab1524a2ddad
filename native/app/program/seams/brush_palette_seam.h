#pragma once
// What the run function uses of the brush preset palette HUD (factory in brush_palette_seam.cpp).

#include "native/bridge/snapshot_records.h"
#include "native/input/global_input_controller.h"
#include "native/settings/product_settings.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace brisel {
class BriselCommandSink;
}

namespace brisel::seam {

class BrushPaletteHud {
public:
    virtual ~BrushPaletteHud() = default;

    virtual void SetOperationErrorHandler(std::function<void(std::string_view)> reporter) = 0;
    virtual void SetCommandSink(BriselCommandSink* sink) = 0;
    virtual void SetPresentationChangeHandler(std::function<void()> handler) = 0;
    // deliver: a press the hook passed to the palette window (window, message, message time);
    // release: the window's claims end.
    virtual void SetPointerClaimHandlers(std::function<BriselNativePointerDelivery(HWND, UINT, unsigned long)> deliver,
                                         std::function<void(HWND)> release) = 0;
    virtual HRESULT Create(HINSTANCE instance) = 0;

    virtual void SetProductSettings(const BriselBrushPaletteProductSettings& settings) = 0;
    virtual void ResetProductSettings(const BriselBrushPaletteProductSettings& settings) = 0;
    virtual void SetPanelScalePercent(int percent) = 0;
    virtual void SetHighlightColor(int rgb) = 0;

    // variant: 0 brush groups, 1 eraser palette, 2 smudge palette.
    virtual void SwitchContext(int variant) = 0;
    virtual bool SwitchGroup(int group) = 0;
    virtual void ShowAt(POINT point) = 0;
    virtual void TrackPointer(POINT point) = 0;
    virtual bool Close(bool commit) = 0;
    virtual void HandlePointerEvent(UINT message, POINT point) = 0;

    virtual bool ApplySlotAssignment(const BriselBrushPresetSlotAssignment& assignment, std::string* error) = 0;

    virtual HWND GetHwnd() const = 0;
    virtual bool IsShown() const = 0;
    virtual bool HitTest(POINT point) const = 0;
    // The palette's interaction state is slot sorting.
    virtual bool IsSorting() const = 0;
};

std::unique_ptr<BrushPaletteHud> MakeBrushPaletteHud();

}  // namespace brisel::seam
