#pragma once
// The brush preset palette: a ring of up to twenty saved brush presets of one context (five brush
// groups, the eraser and the smudge palette) that opens at the pointer while the brush palette
// shortcut is held. Releasing the shortcut selects the preset the pointer points at; a left click
// selects at once. With the middle button a slot stores Photoshop's current brush (Shift), is
// cleared (Shift + Alt) or is dragged onto another slot (hold 160 ms). Every edit is saved at once
// and only then becomes live. UI thread only.

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "native/app/hud_tooltips.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/input/global_input_controller.h"
#include "native/palettes/brush_palette_persistence.h"
#include "native/palettes/brush_palette_store.h"
#include "native/palettes/palette_renderer.h"
#include "native/settings/product_settings.h"

namespace brisel {

inline constexpr UINT kBriselBrushPaletteRepaintMessage = WM_APP + 0x61;
inline constexpr wchar_t kBriselBrushPaletteClass[] = L"BriselBrushPaletteWindow";
inline constexpr wchar_t kBriselBrushPaletteTitle[] = L"Brisel HUD Brush Palette";

// The pointer as the palette reads it outside its own messages.
struct BriselPalettePointerState {
    POINT screen{};
    bool read = false;
    bool buttonDown = false;  // left, middle or right
};

class BriselBrushPaletteWindow {
public:
    using DeliverPointer = std::function<BriselNativePointerDelivery(HWND, unsigned, unsigned long)>;
    using ReleasePointer = std::function<void(HWND)>;

    BriselBrushPaletteWindow() = default;
    ~BriselBrushPaletteWindow();
    BriselBrushPaletteWindow(const BriselBrushPaletteWindow&) = delete;
    BriselBrushPaletteWindow& operator=(const BriselBrushPaletteWindow&) = delete;

    void SetOperationErrorHandler(std::function<void(std::string_view)> handler) { operationErrorHandler_ = std::move(handler); }
    void SetCommandSink(BriselCommandSink* sink) { commandSink_ = sink; }
    void SetProductSettings(const BriselBrushPaletteProductSettings& settings);
    void ResetProductSettings(const BriselBrushPaletteProductSettings& settings);
    void SetPanelScalePercent(int percent);
    void SetHighlightColor(int rgb);
    HRESULT Create(HINSTANCE instance);
    void SetPresentationChangeHandler(std::function<void()> handler) { presentationChangeHandler_ = std::move(handler); }
    void SetPointerClaimHandlers(DeliverPointer deliver, ReleasePointer release) {
        pointerDeliveryHandler_ = std::move(deliver);
        pointerReleaseHandler_ = std::move(release);
    }
    // Tests replace how the pointer is read.
    void SetPointerStateReader(std::function<BriselPalettePointerState()> reader) { readPointerState_ = std::move(reader); }

    void SwitchContext(int variant);
    bool SwitchGroup(int group);
    void ShowAt(POINT screen);
    void TrackPointer(POINT screen);
    void HandlePointerEvent(unsigned message, POINT screen);
    bool Close(bool commit);
    bool HitTest(POINT screen) const;
    HWND GetHwnd() const { return window_; }
    bool IsShown() const { return shown_; }

    bool StoreCurrentBrush(int slot);
    bool ClearSlot(int slot);
    bool ApplySlotAssignment(const BriselBrushPresetSlotAssignment& event, std::string* error);

    int Interaction() const { return interactionState_; }
    int HoveredSlot() const { return hoveredSlot_; }
    int ActiveGroup() const { return activeGroup_; }
    HRESULT GraphicsFailure() const { return graphicsFailure_; }
    const BriselBrushPaletteStore& Store() const { return store_; }
    BriselPaletteFrame BuildFrame() const;
    BriselPaletteRenderer& Renderer() { return renderer_; }
    BriselHoverTooltip& Tooltip() { return tooltip_; }

private:
    template <typename T>
    friend LRESULT CALLBACK BriselWindowObjectProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

    bool OuterSlots() const;
    BriselPaletteLayout ClientLayout() const;
    int ExactHit(POINT client) const;
    int DirectionPick(POINT client) const;
    HRESULT ApplyRegion();
    HRESULT Place(POINT screen);
    bool PrepareGraphics();
    void RequestRender();
    void Render();
    void Hover(POINT screen, bool buttonDown);
    bool ApplyPreset(int slot);
    void CancelInteraction();
    void HideForSwitch();
    void ReleaseClaims();
    void Relayout(const char* action);
    void OnMiddleDown(WPARAM wparam, POINT client, BriselNativePointerDelivery delivery);
    void EndSort(int targetSlot);
    void OnTooltipTimer();
    void CleanupThumbnails(const BriselBrushPaletteStore& previous, const std::string& keptKey);
    void Report(std::string_view text) const;
    void ReportGraphicsFailure(HRESULT hr, const char* action);
    bool Failed() const { return FAILED(graphicsFailure_); }

    int interactionState_ = 0;  // 0 idle, 1 pressed, 2 sorting
    int sortSourceSlot_ = -1;
    int sortTargetSlot_ = -1;
    int pointerX_ = 0;
    int pointerY_ = 0;
    BriselHoverTooltip tooltip_;
    std::function<BriselPalettePointerState()> readPointerState_;
    HWND window_ = nullptr;
    HINSTANCE instance_ = nullptr;
    ATOM classAtom_ = 0;
    bool shown_ = false;
    std::function<void()> presentationChangeHandler_;
    int scalePercent_ = 100;
    int highlightRgb_ = kBriselPaletteDefaultHighlight;
    UINT dpi_ = 96;
    POINT placementPoint_{};
    HRESULT graphicsFailure_ = S_OK;
    bool interactionTouched_ = false;
    bool repaintPosted_ = false;
    bool mouseTracked_ = false;
    int appliedSlot_ = -1;
    int appliedContext_ = -1;
    int hoveredSlot_ = -1;
    int activeGroup_ = 0;
    int groupCount_ = 1;
    std::array<BriselBrushPaletteGroupProductSettings, 5> groups_{};
    BriselBrushPaletteStore store_;
    std::set<std::string> failedThumbnailKeys_;
    BriselCommandSink* commandSink_ = nullptr;
    std::function<void(std::string_view)> operationErrorHandler_;
    DeliverPointer pointerDeliveryHandler_;
    ReleasePointer pointerReleaseHandler_;
    BriselPaletteRenderer renderer_;
};

}  // namespace brisel
