/*
 * Puts the brush preset palette window behind BrushPaletteHud. The adapter holds the window by
 * value, so MakeBrushPaletteHud hands the run function sole ownership of a new window object.
 * Every method forwards to the window with its arguments and return value unchanged. Only
 * IsSorting works out its own answer, by comparing the window's interaction state.
 */
#include "native/app/program/seams/brush_palette_seam.h"

#include "native/palettes/brush_palette_window.h"

namespace brisel::seam {
namespace {

class BrushPalette final : public BrushPaletteHud {
public:
    void SetOperationErrorHandler(std::function<void(std::string_view)> reporter) override {
        window_.SetOperationErrorHandler(std::move(reporter));
    }
    void SetCommandSink(BriselCommandSink* sink) override { window_.SetCommandSink(sink); }
    void SetPresentationChangeHandler(std::function<void()> handler) override {
        window_.SetPresentationChangeHandler(std::move(handler));
    }
    void SetPointerClaimHandlers(std::function<BriselNativePointerDelivery(HWND, UINT, unsigned long)> deliver,
                                 std::function<void(HWND)> release) override {
        window_.SetPointerClaimHandlers(std::move(deliver), std::move(release));
    }
    HRESULT Create(HINSTANCE instance) override { return window_.Create(instance); }
    void SetProductSettings(const BriselBrushPaletteProductSettings& settings) override {
        window_.SetProductSettings(settings);
    }
    void ResetProductSettings(const BriselBrushPaletteProductSettings& settings) override {
        window_.ResetProductSettings(settings);
    }
    void SetPanelScalePercent(int percent) override { window_.SetPanelScalePercent(percent); }
    void SetHighlightColor(int rgb) override { window_.SetHighlightColor(rgb); }
    void SwitchContext(int variant) override { window_.SwitchContext(variant); }
    bool SwitchGroup(int group) override { return window_.SwitchGroup(group); }
    void ShowAt(POINT point) override { window_.ShowAt(point); }
    void TrackPointer(POINT point) override { window_.TrackPointer(point); }
    // Returns the window's result, where the brush-mode palette's Close gives none.
    bool Close(bool commit) override { return window_.Close(commit); }
    // Every message reaches the window, not just moves as with the brush-mode palette.
    void HandlePointerEvent(UINT message, POINT point) override { window_.HandlePointerEvent(message, point); }
    // The error pointer is passed on as given; whether it gets filled, and whether null is
    // accepted, rests with the window.
    bool ApplySlotAssignment(const BriselBrushPresetSlotAssignment& assignment, std::string* error) override {
        return window_.ApplySlotAssignment(assignment, error);
    }
    HWND GetHwnd() const override { return window_.GetHwnd(); }
    bool IsShown() const override { return window_.IsShown(); }
    bool HitTest(POINT point) const override { return window_.HitTest(point); }
    // Sorting means that the window's Interaction gives exactly 2.
    bool IsSorting() const override { return window_.Interaction() == 2; }

private:
    BriselBrushPaletteWindow window_;
};

}  // namespace

std::unique_ptr<BrushPaletteHud> MakeBrushPaletteHud() { return std::make_unique<BrushPalette>(); }

}  // namespace brisel::seam
