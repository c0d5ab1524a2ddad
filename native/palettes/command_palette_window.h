/*
 * Declares one non-copyable window class that holds the palette window, the function menu window
 * and its search box, the GDI+ bitmap the menu is painted into, and the callbacks through which
 * the rest of the program hears of errors, commits, engagement and foreground changes. Most public
 * setters only store a std::function. The two cancel setters store theirs inside the tool-name and
 * tool-catalog request members instead. Slot-editing state (interaction_, pressedSlot_,
 * assignGroup_, assignSlot_) and menu state (rows, selection, layout, bitmap) sit side by side as
 * plain fields, with -1 meaning "none" for the slot, row and assignment indices.
 */
#pragma once
// The quick command palette: a ring of tool and command slots that opens at the pointer while
// the activation key is held, runs the slot the pointer points at, and lets the slots be edited
// in place (middle-button sorting, Shift + middle button to assign through the "Assign Function"
// menu, Shift + Alt + middle button to clear, a toolbar slot dropped on it). UI thread only.
//
// The palette window never takes activation; the function menu is the one surface that does,
// and only through a claimed click on its search box. See README.md for the flow.

#include "native/app/hud_tooltips.h"
#include "native/app/tool_catalog_request.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/document_toolbar/function_menu_items.h"
#include "native/document_toolbar/menu_layout.h"
#include "native/document_toolbar/tool_name_request.h"
#include "native/input/global_input_controller.h"
#include "native/palettes/function_menu_painter.h"
#include "native/palettes/palette_geometry.h"
#include "native/palettes/palette_renderer.h"
#include "native/settings/product_settings.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

namespace photoshop_icons {
class HudIcons;
}

// Message id in the WM_APP range, which Windows leaves to the application for its own window
// classes, so it cannot clash with system messages.
inline constexpr UINT kBriselCommandPaletteRepaintMessage = WM_APP + 0x62;

class BriselCommandPaletteWindow {
public:
    BriselCommandPaletteWindow() = default;
    ~BriselCommandPaletteWindow();
    // Copying is deleted because the object holds raw window, font and brush handles and a
    // unique_ptr bitmap, and two copies would share the same handles.
    BriselCommandPaletteWindow(const BriselCommandPaletteWindow&) = delete;
    BriselCommandPaletteWindow& operator=(const BriselCommandPaletteWindow&) = delete;

    void SetOperationErrorHandler(std::function<void(std::string_view)> handler) { operationErrorHandler_ = std::move(handler); }
    void SetQuickActionHandler(std::function<bool(std::string_view, std::string_view)> handler) {
        quickActionHandler_ = std::move(handler);
    }
    void SetSettingsCommitHandler(std::function<bool(const BriselCommandPaletteProductSettings&)> handler) {
        settingsCommitHandler_ = std::move(handler);
    }
    void SetPresentationChangeHandler(std::function<void()> handler) { presentationChangeHandler_ = std::move(handler); }
    void SetEngagedHandler(std::function<void(bool)> handler) { engagedHandler_ = std::move(handler); }
    void SetForegroundRefreshHandler(std::function<void()> handler) { foregroundRefreshHandler_ = std::move(handler); }
    // Unlike the other setters, these two put their callback into the request member (toolNames_,
    // toolCatalog_), so the request object carries its own cancel path.
    void SetToolNameCancelHandler(std::function<void(std::uint64_t)> handler) { toolNames_.cancelHandler = std::move(handler); }
    void SetToolbarToolsCancelHandler(std::function<void(std::uint64_t)> handler) { toolCatalog_.cancel = std::move(handler); }
    // The three callbacks are passed as one set and have the same types as isPointerClaimed_,
    // deliverPointer_ and releasePointer_.
    void SetPointerClaimHandlers(std::function<bool(HWND)> isClaimed,
                                 std::function<BriselNativePointerDelivery(HWND, unsigned long, POINT*)> deliver,
                                 std::function<void(HWND)> release);
    void SetCommandSink(BriselCommandSink* sink) { commandSink_ = sink; }
    void SetPhotoshopIcons(const photoshop_icons::HudIcons* icons);
    void SetPanelScalePercent(int percent);
    void SetHighlightColor(int rgb);
    void SetProductSettings(const BriselCommandPaletteProductSettings& settings);
    void ResetProductSettings(const BriselCommandPaletteProductSettings& settings);

    HRESULT Create(HINSTANCE instance);
    void ShowAt(POINT screen);
    void TrackPointer(POINT screen);
    void Close(bool runHovered);
    bool SwitchGroup(unsigned group);
    void HandlePointerEvent(unsigned message, POINT screen, bool shift, bool alt);
    void HandleMenuWheel(POINT screen, int wheelDelta);
    bool PreTranslateMessage(MSG* message);

    bool HitTest(POINT screen) const;
    bool HitTestMenuScroll(POINT screen) const;
    bool SearchBoxHasFocus() const;
    HWND SearchBoxAtPoint(POINT screen) const;
    // A slot is being assigned exactly when assignSlot_ holds a non-negative index; -1 is the idle
    // value.
    bool IsAssigningSlot() const { return assignSlot_ >= 0; }
    bool IsShown() const { return shown_; }
    // True only in the sorting state; a slot that is merely pressed (kPressed) does not count.
    bool IsSorting() const { return interaction_ == kSorting; }

    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot);
    bool HandleToolbarToolsResult(const BriselOperationResult& result);
    void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot& snapshot);
    bool HandleToolNameResult(const BriselOperationResult& result);
    void SetToolNamesConnection(std::uint64_t connection);

    bool PreviewCopyFromToolbar(POINT screen);
    bool AcceptCopyFromToolbar(POINT screen, const BriselDocumentToolbarSlotProductSettings& slot);
    void ClearHoveredSlot();

    // For tests and the scripted run: what is shown.
    HWND Window() const { return window_; }
    HWND MenuWindow() const { return menuWindow_; }
    HWND SearchBox() const { return searchBox_; }
    bool IsMenuShown() const { return menuShown_; }
    int ActiveGroup() const { return activeGroup_; }
    int HoveredSlot() const { return hoveredSlot_; }
    const std::vector<BriselFunctionMenuItem>& VisibleRows() const { return visibleRows_; }
    int SelectedRow() const { return selectedRow_; }
    const BriselMenuLayout& MenuLayout() const { return menuLayout_; }
    RECT MenuRect() const { return menuRect_; }
    const BriselCommandPaletteProductSettings& Groups() const { return groups_; }
    const std::wstring& TooltipText() const { return tooltip_.Text(); }
    // Screen centre of a slot of the shown palette.
    POINT SlotCenter(int slot) const;
    BriselPaletteRenderer& Renderer() { return renderer_; }
    BriselHoverTooltip& Tooltip() { return tooltip_; }
    // Raw pointer into menuBitmap_; it is null when no bitmap exists and stays valid only until
    // menuBitmap_ is reset or replaced.
    Gdiplus::Bitmap* MenuBitmap() const { return menuBitmap_.get(); }
    // Returns data() of the pixel vector, which may be null while the vector is empty; any resize
    // of menuPixels_ moves the buffer and invalidates earlier pointers.
    const std::uint32_t* MenuPixels() const { return menuPixels_.data(); }

private:
    // The three values interaction_ can hold; they are plain ints rather than an enum and are
    // compared directly, as in IsSorting.
    static constexpr int kIdle = 0;
    static constexpr int kPressed = 1;
    static constexpr int kSorting = 2;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK FunctionMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Has the SUBCLASSPROC shape of comctl32 window subclassing (subclass id plus reference data),
    // unlike the two class window procedures above.
    static LRESULT CALLBACK SearchBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR data);
    // Instance-side message handlers; the menu and search-box variants also receive the HWND the
    // message was sent to.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMenuMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleSearchBoxMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Palette.
    bool PrepareGraphics();
    HRESULT ApplyWindowRegion();
    HRESULT PlaceAt(POINT screen);
    BriselPaletteLayout ClientLayout() const;
    bool OuterSlotsEnabled() const;
    bool IsSlotEnabled(int slot) const;
    int SlotAtPoint(POINT client) const;
    bool RunSlot(int slot);
    void SetHoveredSlot(int slot);
    void RequestRepaint();
    void Render();
    void ReportGraphicsFailure(HRESULT hr, std::string_view action);
    void ReportError(std::string_view text) const;
    void OnDisplayChange();
    void OnMouseMove(POINT client, WPARAM keys);
    void RequestToolNames();
    void RefreshTooltipAtCursor();
    void UpdateSlotTooltip(POINT client);
    void OnTooltipTimer();

    // Slot editing.
    void BeginSlotPress(int slot, bool shift, bool alt);
    void EndSlotPress();
    void OnMiddleButtonUp(POINT client);
    void OnPressTimer();
    // Copies the groups, edits the copy and adopts it when the commit handler accepts it.
    bool CommitGroups(int group, const std::function<bool(BriselCommandPaletteGroupProductSettings&)>& edit);
    // After an adopted slot assignment: the tool names of the new slots, asked for once.
    void RefreshToolNamesAfterEdit(std::uint64_t settingsApplicationsBefore);

    // Function menu.
    HRESULT CreateFunctionMenu();
    void DestroyFunctionMenu();
    void CloseFunctionMenu(bool restoreForeground);
    bool BeginAssignment(int slot);
    void ShowFunctionMenu();
    bool LayoutFunctionMenu(int width, int height);
    void UpdateSearchResults();
    void MoveMenuSelection(int delta);
    void ChooseMenuRow(int row);
    bool AssignSlot(int group, int slot, const BriselDocumentToolbarSlotProductSettings& item);
    int MenuRowAtPoint(POINT screen) const;
    HRESULT PaintAssignmentMenu();
    // Sizes the kept menu bitmap to the layout; its pixels are allocated once per opening.
    HRESULT PrepareMenuBitmap();
    void FreeMenuBitmap();
    void HandleMenuPointerEvent(unsigned message, POINT screen);
    void FailMenu(std::string_view text);

    // One of kIdle, kPressed or kSorting; starts idle.
    int interaction_ = kIdle;
    // Slot under the middle-button press and the slot a sort would move it to; -1 when there is
    // none.
    int pressedSlot_ = -1;
    int sortTargetSlot_ = -1;
    POINT pointer_{};
    BriselHoverTooltip tooltip_;
    HWND menuWindow_ = nullptr;
    HWND searchBox_ = nullptr;
    HWND previousForeground_ = nullptr;
    HFONT searchFont_ = nullptr;
    HBRUSH searchBackground_ = nullptr;
    bool imeComposing_ = false;
    std::unique_ptr<Gdiplus::Bitmap> menuBitmap_;  // wraps menuPixels_
    // Backing store that menuBitmap_ reads directly, so the bitmap has to be rebuilt whenever this
    // vector changes size.
    std::vector<std::uint32_t> menuPixels_;
    // Counted in pixels, so the byte stride GDI+ works with is four times this value for 32-bit
    // pixels.
    std::size_t menuPixelStride_ = 0;  // in pixels
    std::function<bool(HWND)> isPointerClaimed_;
    std::function<BriselNativePointerDelivery(HWND, unsigned long, POINT*)> deliverPointer_;
    std::function<void(HWND)> releasePointer_;
    std::function<void()> foregroundRefreshHandler_;
    ATOM menuClassAtom_ = 0;
    ULONG_PTR gdiplusToken_ = 0;
    // Group and slot being assigned, then the highlighted and the pressed function-menu row; -1
    // means none.
    int assignGroup_ = -1;
    int assignSlot_ = -1;
    int selectedRow_ = -1;
    int pressedRow_ = -1;
    BriselToolCatalogRequest toolCatalog_;
    bool menuShown_ = false;
    RECT menuRect_{};
    POINT menuAnchor_{};
    std::vector<BriselFunctionMenuItem> visibleRows_;
    std::vector<BriselFunctionMenuItem> allRows_;
    BriselMenuLayout menuLayout_;
    std::function<void(bool)> engagedHandler_;
    BriselToolNameRequest toolNames_;
    HWND window_ = nullptr;
    std::function<void()> presentationChangeHandler_;
    // Panel scale in percent; 100 means unscaled.
    int scalePercent_ = 100;
    int highlightColor_ = 0xFFB219;
    // 96 is the Windows baseline DPI, the value at which scale_ is 1.0 by default.
    UINT dpi_ = 96;
    double scale_ = 1.0;
    POINT anchor_{};
    HINSTANCE instance_ = nullptr;
    ATOM classAtom_ = 0;
    bool shown_ = false;
    HRESULT graphicsFailure_ = S_OK;
    bool interactionUsed_ = false;
    bool repaintPosted_ = false;
    bool trackingLeave_ = false;
    // Slot under the pointer (-1 for none) and the active group index (0 at start); both are read
    // back by HoveredSlot and ActiveGroup.
    int hoveredSlot_ = -1;
    int activeGroup_ = 0;
    // Groups() returns this by reference, so callers see later changes.
    BriselCommandPaletteProductSettings groups_;
    std::function<bool(const BriselCommandPaletteProductSettings&)> settingsCommitHandler_;
    std::function<void(std::string_view)> operationErrorHandler_;
    // Not owned: SetCommandSink stores the raw pointer, so the sink must outlive this window or be
    // reset first.
    BriselCommandSink* commandSink_ = nullptr;
    std::function<bool(std::string_view, std::string_view)> quickActionHandler_;
    BriselPaletteRenderer renderer_;
    // A const pointer, not owned by this class; null at start.
    const photoshop_icons::HudIcons* icons_ = nullptr;
    // Counts SetProductSettings calls, so an edit knows whether its commit applied them back.
    std::uint64_t settingsApplications_ = 0;
};

}  // namespace brisel
