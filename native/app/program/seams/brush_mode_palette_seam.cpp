/*
 * Puts the brush-mode palette window behind the BrushModePaletteHud interface. The adapter owns
 * the window as a member, so the window is built with the adapter and destroyed when the pointer
 * from MakeBrushModePaletteHud goes away. Nearly every call forwards unchanged. The exceptions are
 * pointer events, which are filtered down to moves, and the visibility and sorting queries, which
 * are answered from the window's IsShown and Interaction.
 */
#include "native/app/program/seams/brush_mode_palette_seam.h"

#include "native/palettes/brush_mode_palette_window.h"

namespace brisel::seam {
namespace {

class BrushModePalette final : public BrushModePaletteHud {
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
    void SetSettingsCommitHandler(std::function<bool(const BriselBrushModePaletteProductSettings&)> commit) override {
        window_.SetSettingsCommitHandler(std::move(commit));
    }
    void SetModeMenuOpenHandler(std::function<void(bool)> handler) override {
        window_.SetModeMenuOpenHandler(std::move(handler));
    }
    HRESULT Create(HINSTANCE instance) override { return window_.Create(instance); }
    void SetProductSettings(const BriselBrushModePaletteProductSettings& settings) override {
        window_.SetProductSettings(settings);
    }
    void SetPanelScalePercent(int percent) override { window_.SetPanelScalePercent(percent); }
    void SetHighlightColor(int rgb) override { window_.SetHighlightColor(rgb); }
    void ShowAt(POINT point) override { window_.ShowAt(point); }
    void TrackPointer(POINT point) override { window_.TrackPointer(point); }
    void Close(bool commit) override { window_.Close(commit); }
    // The hooks route only pointer moves to this palette.
    void HandlePointerEvent(UINT message, POINT point) override {
        // Presses, releases and every other message are dropped here, unlike the brush preset
        // palette, which hands all of them to its window; a move becomes the same TrackPointer
        // call the run function can also make directly.
        if (message == WM_MOUSEMOVE) window_.TrackPointer(point);
    }
    void SetConnected(bool connected) override { window_.SetConnected(connected); }
    void SetBrushSynchronizationStatus(bool pending, std::string_view text) override {
        window_.SetBrushSynchronizationStatus(pending, text);
    }
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) override {
        window_.ApplyBrushStateSnapshot(snapshot);
    }
    HWND GetHwnd() const override { return window_.GetHwnd(); }
    // The interface says visible where the window says shown; both give the same answer.
    bool IsVisible() const override { return window_.IsShown(); }
    bool IsModeMenuOpen() const override { return window_.IsModeMenuOpen(); }
    // True only when the window's Interaction gives exactly 2; every other value reads as not
    // sorting.
    bool IsSorting() const override { return window_.Interaction() == 2; }

private:
    BriselBrushModePaletteWindow window_;
};

}  // namespace

std::unique_ptr<BrushModePaletteHud> MakeBrushModePaletteHud() { return std::make_unique<BrushModePalette>(); }

}  // namespace brisel::seam
