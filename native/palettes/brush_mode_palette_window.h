/*
 * Declares the brush-mode ring window, its private repaint message, and its window class name and
 * title. Before Create, the owner wires in the command sink that receives commits, the settings
 * handler that must accept each favourites change, the pointer-claim pair consulted on each button
 * press, and handlers for errors, display changes and the mode menu. The shortcut code then drives
 * ShowAt, TrackPointer and Close. The bridge feeds brush state, connection and sync status through
 * the setters, and each of these requests a repaint.
 */
#pragma once
// The brush-mode palette: a ring of eight favourite blend modes that opens at the pointer while
// the brush-mode shortcut is held. Releasing the shortcut sets Photoshop's brush mode to the
// favourite in the pointer's direction; a left click sets it at once. With the middle button
// favourites are swapped (hold 160 ms and drag), reassigned from a menu of every blend mode
// (Shift) or emptied (Shift + Alt); every change is stored in the settings at once. UI thread only.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "native/app/hud_tooltips.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/input/global_input_controller.h"
#include "native/palettes/palette_renderer.h"
#include "native/settings/product_settings.h"

namespace brisel {

// Posted to the palette itself, with at most one pending at a time. It triggers the actual render.
inline constexpr UINT kBriselBrushModePaletteRepaintMessage = WM_APP + 0x63;
inline constexpr wchar_t kBriselBrushModePaletteClass[] = L"BriselBrushModePaletteWindow";
inline constexpr wchar_t kBriselBrushModePaletteTitle[] = L"Brisel HUD Brush Mode Palette";

// Copying is deleted because one object owns the window, its class registration and its renderer.
class BriselBrushModePaletteWindow {
public:
    using DeliverPointer = std::function<BriselNativePointerDelivery(HWND, unsigned, unsigned long)>;
    using ReleasePointer = std::function<void(HWND)>;

    BriselBrushModePaletteWindow() = default;
    ~BriselBrushModePaletteWindow();
    BriselBrushModePaletteWindow(const BriselBrushModePaletteWindow&) = delete;
    BriselBrushModePaletteWindow& operator=(const BriselBrushModePaletteWindow&) = delete;

    HRESULT Create(HINSTANCE instance);
    void ShowAt(POINT screen);
    void TrackPointer(POINT screen);
    void Close(bool commit);

    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot);
    void SetConnected(bool connected);
    void SetBrushSynchronizationStatus(bool pending, std::string_view text);
    void SetProductSettings(const BriselBrushModePaletteProductSettings& settings);
    void SetPanelScalePercent(int percent);
    void SetHighlightColor(int rgb);

    // The sink is held as a raw pointer and not owned. While it is null, every commit is reported
    // as failed.
    void SetCommandSink(BriselCommandSink* sink) { commandSink_ = sink; }
    void SetOperationErrorHandler(std::function<void(std::string_view)> handler) { operationErrorHandler_ = std::move(handler); }
    void SetPresentationChangeHandler(std::function<void()> handler) { presentationChangeHandler_ = std::move(handler); }
    // Returning false rejects the change, and the palette keeps its previous favourites.
    void SetSettingsCommitHandler(std::function<bool(const BriselBrushModePaletteProductSettings&)> handler) {
        settingsCommitHandler_ = std::move(handler);
    }
    void SetModeMenuOpenHandler(std::function<void(bool)> handler) { modeMenuOpenHandler_ = std::move(handler); }
    // deliver is asked on each button press whether the palette should act. release is called
    // whenever the palette gives the pointer back: on close, capture loss, cancel, menu end and
    // destroy.
    void SetPointerClaimHandlers(DeliverPointer deliver, ReleasePointer release) {
        deliverPointer_ = std::move(deliver);
        releasePointer_ = std::move(release);
    }

    HWND GetHwnd() const { return window_; }
    bool IsShown() const { return shown_; }
    bool IsModeMenuOpen() const { return modeMenuOpen_; }
    int HoveredSlot() const { return hoveredSlot_; }
    int Interaction() const { return interaction_; }
    // S_OK until the first graphics failure. After that it never changes and the palette stays
    // inert.
    HRESULT GraphicsFailure() const { return graphicsFailure_; }
    const BriselBrushModePaletteProductSettings& Favorites() const { return favorites_; }
    // The frame the next repaint draws; tests read it.
    BriselPaletteFrame BuildFrame() const;
    BriselPaletteRenderer& Renderer() { return renderer_; }

private:
    template <typename T>
    friend LRESULT CALLBACK BriselWindowObjectProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

    BriselPaletteLayout ClientLayout() const;
    int SlotAtPoint(POINT client) const;
    bool CanCommit() const;
    HRESULT PlaceAt(POINT screen);
    HRESULT ApplyWindowRegion();
    void UpdatePointer(POINT client);
    void CommitSlot(int slot);
    void CommitMode(const std::string& mode);
    void EndSlotPress();
    void ShowModeMenu(int slot, POINT screen);
    bool SaveFavorites(const BriselBrushModePaletteProductSettings& favorites);
    void ReleaseClaims();
    void EndModeMenu();
    void HideAndRefocus();
    void Relayout(const char* action);
    void RequestRepaint();
    void Paint();
    void Report(std::string_view text) const;
    void ReportGraphicsFailure(HRESULT hr, const char* action);
    bool Failed() const { return FAILED(graphicsFailure_); }

    int interaction_ = 0;  // 0 idle, 1 middle button pressed on a favourite, 2 sorting
    // The favourite index under the middle-button press, or -1 when no press is active.
    int pressedSlot_ = -1;
    // The slot under the pointer during a press, used as the drop target once sorting begins.
    int sortTargetSlot_ = -1;
    POINT pointer_{};
    BriselTooltipLabel statusTooltip_;
    HWND window_ = nullptr;
    HINSTANCE instance_ = nullptr;
    ATOM classAtom_ = 0;
    bool shown_ = false;
    std::function<void()> presentationChangeHandler_;
    int scalePercent_ = 100;
    int highlightColor_ = kBriselPaletteDefaultHighlight;
    // Updated by each placement. WM_DPICHANGED compares the new DPI against it.
    UINT dpi_ = 96;
    // The screen point of the last ShowAt. Relayouts reopen the palette here.
    POINT anchor_{};
    bool modeMenuOpen_ = false;
    // Set by any click, menu or settings change after ShowAt. When set, Close does not commit the
    // hovered favourite.
    bool interactionUsed_ = false;
    bool repaintPosted_ = false;
    HRESULT graphicsFailure_ = S_OK;
    bool connected_ = false;
    // -1 when the pointer picks no favourite. Close commits this slot.
    int hoveredSlot_ = -1;
    BriselBrushModePaletteProductSettings favorites_;
    BriselBrushStateSnapshot brushState_;
    BriselCommandSink* commandSink_ = nullptr;
    std::function<bool(const BriselBrushModePaletteProductSettings&)> settingsCommitHandler_;
    std::function<void(bool)> modeMenuOpenHandler_;
    DeliverPointer deliverPointer_;
    ReleasePointer releasePointer_;
    std::function<void(std::string_view)> operationErrorHandler_;
    BriselPaletteRenderer renderer_;
};

}  // namespace brisel
