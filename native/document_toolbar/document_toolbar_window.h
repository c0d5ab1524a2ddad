#pragma once
// The document toolbar: a strip of tool slots and special controls docked to one side of the
// Photoshop document viewport, with colour swatches, the current-tool button, the more button and
// the update button, plus its auxiliary windows (the brush dial indicator, the context status pill,
// the menu marker, the drag preview and the "more" surface). The run function constructs one,
// installs the callbacks, calls Create and feeds it every tick; everything runs on the UI thread.
//
// Files: this one (object, Create, setters, failure report, tool names), document_toolbar_drawing.cpp
// (graphics and drawing, the drag preview's picture), document_toolbar_placement.cpp (viewport,
// presentation, Position, the dials' window), document_toolbar_tick.cpp (per-tick update, Photoshop
// state and its setters, the item tooltip), document_toolbar_messages.cpp (window messages, timers,
// CancelInteraction, CloseMenus, Hide), document_toolbar_pointer.cpp (pointer events into the
// pointer machine, the drag preview's place) with document_toolbar_pointer_host.cpp (the window as
// the machine sees it), document_toolbar_more_menu.cpp (more menu and group flyouts),
// document_toolbar_timer_popup.cpp and document_toolbar_countdown.cpp (timer popup and countdown
// entry) and document_toolbar_recording_status.cpp (the frame-count pill).

#include "native/app/hud_presenter.h"
#include "native/app/hud_tooltips.h"
#include "native/app/photoshop_host_process.h"
#include "native/app/scoped_win.h"
#include "native/app/tool_catalog_request.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/document_toolbar/document_toolbar_pointer_host.h"
#include "native/document_toolbar/document_viewport.h"
#include "native/document_toolbar/foreground_host_check.h"
#include "native/document_toolbar/gdiplus_include.h"
#include "native/document_toolbar/menu_layout.h"
#include "native/document_toolbar/function_menu_items.h"
#include "native/document_toolbar/tool_name_request.h"
#include "native/document_toolbar/toolbar_brush_dials.h"
#include "native/document_toolbar/timer_popup_model.h"
#include "native/document_toolbar/toolbar_group_hover.h"
#include "native/document_toolbar/toolbar_placement_rules.h"
#include "native/document_toolbar/toolbar_pointer_machine.h"
#include "native/document_toolbar/toolbar_special_actions.h"
#include "native/document_toolbar/toolbar_strip_layout.h"
#include "native/document_toolbar/toolbar_tool_model.h"
#include "native/input/brush_parameters.h"
#include "native/photoshop_icons/hud_icons.h"
#include "native/settings/product_settings.h"

#include <d2d1_1.h>
#include <dwrite.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// The timer popup's stop icon among the five embedded icons.
inline constexpr int kBriselTimerStopIcon = 4;

// The toolbar's graphics: tests replace the presenter to force failures.
using BriselToolbarPresenterFactory =
    std::function<HRESULT(HWND window, UINT width, UINT height, std::unique_ptr<BriselHudPresenter>* presenter)>;

class BriselDocumentToolbarWindow {
public:
    BriselDocumentToolbarWindow();
    ~BriselDocumentToolbarWindow();
    BriselDocumentToolbarWindow(const BriselDocumentToolbarWindow&) = delete;
    BriselDocumentToolbarWindow& operator=(const BriselDocumentToolbarWindow&) = delete;

    HRESULT Create(HINSTANCE instance);

    // Callback setters; an empty callback makes the toolbar skip the action.
    void SetQuickActionHandler(std::function<bool(std::string_view kind, std::string_view action)> handler);
    void SetOperationErrorHandler(std::function<void(std::string_view)> handler);
    void SetSettingsCommitHandler(std::function<bool(const BriselDocumentToolbarProductSettings&)> handler);
    void SetRecordingActionHandler(std::function<void(std::string action, std::string mode, double seconds)> handler);
    void SetSkewlineOpenHandler(std::function<void()> handler);
    void SetSkewlineRefreshHandler(std::function<void()> handler);
    void SetToolNameCancelHandler(std::function<void(std::uint64_t)> handler);
    void SetToolbarToolsCancelHandler(std::function<void(std::uint64_t)> handler);
    void SetCommandPaletteCopyHandlers(
        std::function<bool()> paletteOpen, std::function<bool(POINT)> preview,
        std::function<bool(POINT, const BriselDocumentToolbarSlotProductSettings&)> drop, std::function<void()> end);
    void SetPresentationChangeHandler(std::function<void()> handler);
    void SetCancelActivationsHandler(std::function<void()> handler);
    void SetHookPressQuery(std::function<bool(HWND, POINT*)> query);
    void SetPointerReleaseHandler(std::function<void(HWND)> handler);
    void SetDiagnosticsHandler(std::function<void(std::string_view event, std::string_view detail)> handler);
    void SetUpdateAction(std::function<void()> action);
    // Tests only: where the strip's pixels go (the HUD presenter by default).
    void SetPresenterFactory(BriselToolbarPresenterFactory factory) { presenterFactory_ = std::move(factory); }

    // Configuration.
    void SetCommandSink(BriselCommandSink* sink) { commandSink_ = sink; }
    void SetPhotoshopIcons(const photoshop_icons::HudIcons* icons);
    void SetSizeHudSettings(const BriselSizeHudSettings& settings);
    void SetProductSettings(const BriselDocumentToolbarProductSettings& settings);
    void SetHudScalePercent(int percent);
    void SetSettingsWindow(HWND window) noexcept;
    void SetSkewlineState(bool installed, bool available);
    void SetToolbarToolsConnection(std::uint64_t connection) noexcept;
    void SetToolNamesConnection(std::uint64_t connection) noexcept;
    void SetBrushSynchronizationStatus(bool pending, std::string_view text);
    void SetColorSynchronizationStatus(bool pending, std::string_view text);
    void SetColorPickerActive(bool active);

    // Per tick and on events.
    void Update(unsigned long processId, bool active, bool hudDragActive) noexcept;
    bool RefreshContext(unsigned long processId, bool active) noexcept;
    bool RefreshContextNow(unsigned long processId, bool active) noexcept;
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) noexcept;
    void ApplyColorState(const std::array<int, 3>& foreground, const std::array<int, 3>& background, bool known);
    void ApplyPhotoshopState(const BriselPhotoshopToolSnapshot& snapshot);
    void ApplyRecordingSnapshot(const BriselRecordingSnapshot& snapshot);
    void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot& snapshot);
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot);
    void HandleBrushParameterResult(const BriselOperationResult& result) noexcept;
    bool HandleToolNameResult(const BriselOperationResult& result);
    bool HandleToolbarToolsResult(const BriselOperationResult& result);
    void HandlePointerEvent(UINT message, POINT point, std::uint64_t tick, bool shift, bool alt, bool ctrl,
                            std::optional<RECT> dragBounds);
    void HandleMenuWheel(POINT point, int delta);
    void BeginCopyToCommandPalette(POINT point);
    void CancelCopyToCommandPalette();

    // Queries.
    bool HitTest(POINT point) const;
    bool HitTestMenuScroll(POINT point) const;
    bool WantsBrushState() const;
    bool WantsColorState() const { return shown_; }
    bool CanApplySkewlineState() const;
    std::string_view CurrentTool() const { return toolModel_.CurrentToolId(); }
    bool ConsumeColorPickerRequest();
    POINT DocumentViewportCenter() const;
    bool SettingsEntryAnchor(RECT* anchor, std::string* side, double* scale) const;
    int BrushControlCount() const;
    RECT SpecialControlRect(int kind) const;
    std::vector<int> CollectVisibleSpecialItems() const;
    bool IsInteractionOpen() const;

    // The countdown entry's keyboard session (document_toolbar_countdown.cpp): the input controller
    // asks whether a press belongs to the entry, admits it, and lets keys through while it has them.
    HWND CountdownInputWindowAt(POINT point) const;
    bool BeginCountdownSession(HWND window);
    bool CountdownInputHasFocus() const;
    void EndCountdownInput(bool restoreFocus);

    // Ending what goes on (the location reaches only the countdown diagnostics).
    void Hide(std::string_view reason, std::source_location location = std::source_location::current());
    void CancelInteraction(std::string_view reason, std::source_location location = std::source_location::current());
    void CloseMenus(bool keepDrag, std::string_view reason,
                    std::source_location location = std::source_location::current());
    void ReportFailure(HRESULT result, std::string_view action);
    void WriteDiagnostic(std::string_view event, std::string_view detail);

    // State tests and the run function read.
    HWND Window() const { return window_; }
    HWND IndicatorWindow() const { return indicatorWindow_.Get(); }
    HWND MoreWindow() const { return moreWindow_.Get(); }
    HWND DragPreviewWindow() const { return dragPreviewWindow_.Get(); }
    const std::vector<BriselFunctionMenuItem>& MenuItems() const { return menuItems_; }
    const BriselMenuLayout& MenuLayout() const { return menuLayout_; }
    bool Shown() const { return shown_; }
    const BriselDocumentToolbarPlacement& Placement() const { return placement_; }
    double Scale() const { return scale_; }
    const RECT& ViewportRect() const { return viewportRect_; }
    HRESULT FirstFailure() const { return firstFailure_; }
    const BriselHudPresenter* Presenter() const { return presenter_.get(); }
    const BriselHoverTooltip& ItemTooltip() const { return itemTooltip_; }

    // Drawing entry points (document_toolbar_drawing.cpp); DrawMoreMenu paints the open more
    // surface into a bitmap of its size (document_toolbar_more_menu.cpp).
    void Render();
    HRESULT RenderBrushControls();
    HRESULT DrawMoreMenu(Gdiplus::Bitmap& bitmap);

    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

private:
    friend class BriselDocumentToolbarPointerHost;
    template <typename T>
    friend LRESULT CALLBACK BriselWindowObjectProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ContextSurfaceProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                               UINT_PTR id, DWORD_PTR data);

    // Graphics and drawing.
    HRESULT CreateGraphics();
    void ReleaseGraphics();
    HRESULT EnsureTextFormat();
    HRESULT EnsureTimerFormats();
    HRESULT EnsureUpdateTextFormat();
    HRESULT LoadControlIcons();
    HRESULT EnsureIntegrationIcons();
    // One embedded icon as a GDI+ bitmap of pixels x pixels, for the layered surfaces.
    HRESULT RenderControlIconBitmap(int icon, int pixels, std::unique_ptr<Gdiplus::Bitmap>* bitmap);
    HRESULT DrawToolbar(ID2D1DeviceContext* context);
    void DrawPanelBackground(ID2D1DeviceContext* context, const RECT& rect);
    HRESULT DrawSlot(ID2D1DeviceContext* context, int slot, float x, float y, bool preview,
                     const BriselDocumentToolbarSlotProductSettings* record);
    void DrawDropFeedback(ID2D1DeviceContext* context);
    HRESULT DrawSpecialControls(ID2D1DeviceContext* context);
    HRESULT DrawSpecialControl(ID2D1DeviceContext* context, int index, float centerX, float centerY);
    HRESULT DrawTimerFace(ID2D1DeviceContext* context, const BriselTimerFace& face, float centerX, float centerY);
    HRESULT DrawUpdateButton(ID2D1DeviceContext* context);
    HRESULT DrawDragPreview(ID2D1DeviceContext* context, ID2D1Bitmap1* target);
    int SpecialOrderPosition(int kind) const;
    void FillCircle(ID2D1DeviceContext* context, float x, float y, float r, D2D1_COLOR_F color);
    void ReleaseScaleResources();

    // Placement and presentation.
    BriselDocumentToolbarPlacement ResolvePlacement() const;
    BriselToolbarPlacementInputs PlacementInputs(const RECT& viewport, bool update) const;
    HRESULT RefreshPresentationState(const RECT& viewportRect);
    void ApplyPresentationState(unsigned dpi, const RECT& workArea) noexcept;
    bool RevalidatePresentationAfterDisplayChange() noexcept;
    void Position(const BriselDocumentToolbarPlacement& placement) noexcept;
    void PositionBrushContext();
    void ResetPlacement() { placement_ = BriselDocumentToolbarPlacement{}; }

    // Pointer interaction (document_toolbar_pointer.cpp): the machine's gestures end here too.
    void EndPointerInteraction();
    HRESULT RenderDragPreview();
    bool PositionDragPreview();
    void OpenMoreMenuIfReady();
    void UpdateMenuHover(POINT point);
    void OpenTimerPopup();
    bool HandleSurfacePointer(UINT message, POINT point);

    // The more menu (document_toolbar_more_menu.cpp).
    void OpenMoreMenu() noexcept;
    bool BuildMoreMenu(const RECT& workArea);
    void AppendSpecialControlEntries();
    bool ShowExpandedMenu() noexcept;
    HRESULT RenderMoreSurface();
    int MenuRowAt(POINT point) const;
    bool FooterEnabled() const;
    void SelectExpandedMenuItem(int row) noexcept;

    // The countdown session's messages on the more window (document_toolbar_countdown.cpp).
    LRESULT HandleCountdownMessage(UINT message, WPARAM wparam, LPARAM lparam, bool* handled);
    void BeginCountdownEnding(std::string_view reason);
    void CountdownButtonDown(POINT point);
    void CountdownButtonUp(POINT point);
    void ActivateCountdownRow(int row);
    void RenderCountdownInput();

    // The timer popup (document_toolbar_timer_popup.cpp).
    bool ShowTimerPopup();
    void SelectTimerPopupRow(int row);

    // Group flyouts (document_toolbar_more_menu.cpp).
    void OpenGroupFlyout(int slot, POINT point);
    void UpdateGroupHover(POINT point, std::uint64_t tick) noexcept;
    bool PointInFlyoutZone(POINT point) const;
    RECT SlotBand(int slot) const;

    // Tick.
    void UpdateBrushContextVisibility();
    void RefreshRecordingStatus();
    bool SettingsWindowOverPhotoshop() const;
    bool IsAnyMenuOpen() const { return surfaceOpen_ || pointer_.awaitingToolbarTools; }
    bool IsOnlyFlyoutOpen() const { return surfaceOpen_ && surfaceKind_ == 3; }
    void RequestToolNames();
    BriselBrushDialFlags DialFlags() const;
    void UpdateItemTooltip(POINT point);
    void RelayStatusTooltips(UINT message, POINT point);

    // Members, in the order the object declares them.
    bool skewlineInstalled_ = false;
    bool skewlineStateKnown_ = false;
    const photoshop_icons::HudIcons* icons_ = nullptr;
    photoshop_icons::HudIconBitmapCache iconCache_;
    bool skewlineAvailable_ = false;
    std::function<void()> updateAction_;
    ComPtr<IDWriteTextFormat> updateTextFormat_;
    std::function<void()> skewlineOpenHandler_;
    std::function<void()> skewlineRefreshHandler_;
    std::vector<int> visibleSpecialItems_;
    BriselRecordingSnapshot recording_;
    std::uint64_t recordingReceivedTick_ = 0;
    std::uint64_t timerRepaintTick_ = 0;
    BriselTimerFace timerFace_;  // as last drawn: the tick repaints only a face that changed
    bool recordingStatusHidden_ = false;
    bool recordingStatusMisfit_ = false;  // the pill did not fit beside the recording control last time
    int surfaceKind_ = 0;
    int pressedMenuRow_ = -1;
    HWND countdownPreviousForeground_ = nullptr;
    int countdownPhase_ = 0;
    BriselTimerPopupModel timerPopup_;
    std::string_view countdownEndReason_;
    std::function<bool(HWND, POINT*)> hookPressQuery_;
    std::function<void(HWND)> pointerReleaseHandler_;
    std::function<void(std::string_view, std::string_view)> diagnosticsHandler_;
    std::function<void()> cancelActivationsHandler_;
    std::function<void(std::string, std::string, double)> recordingActionHandler_;
    BriselTooltipLabel brushStatusLabel_;
    BriselTooltipLabel colorStatusLabel_;
    HWND window_ = nullptr;
    BriselHoverTooltip itemTooltip_;
    BriselToolNameRequest toolNames_;
    ScopedWindow indicatorWindow_;
    ScopedWindow contextStatusWindow_;
    RECT menuMarkerRect_{};
    ScopedWindow menuMarkerWindow_;
    ScopedWindow dragPreviewWindow_;
    ScopedWindow moreWindow_;
    HINSTANCE instance_ = nullptr;
    ATOM windowClassAtom_ = 0;
    ATOM decorationClassAtom_ = 0;
    ULONG_PTR gdiplusToken_ = 0;
    std::uint32_t indicatorControlCount_ = 0;
    bool shown_ = false;
    bool contextReady_ = false;
    HRESULT firstFailure_ = S_OK;
    RECT appliedBodyRect_{};
    RECT appliedWindowRect_{};
    RECT viewportRect_{};
    std::uint64_t lastViewportQueryTick_ = 0;
    HWND photoshopRootWindow_ = nullptr;
    BriselForegroundHostCheck hostCheck_{BriselIsPhotoshopWindow};
    HWND settingsWindow_ = nullptr;
    HWND focusWindow_ = nullptr;
    BriselDocumentViewport viewport_;
    BriselDocumentToolbarPlacement placement_;
    int side_ = 0;
    int appliedSide_ = 0;
    bool placementApplied_ = false;
    int hudScalePercent_ = 100;
    unsigned dpi_ = 96;
    double scale_ = 1.0;
    HMONITOR monitor_ = nullptr;
    bool presentationDirty_ = true;
    RECT workArea_{};
    std::function<void()> presentationChangeHandler_;
    bool proximityMode_ = false;
    BriselDocumentToolbarProductSettings settings_;
    bool indicatorsCollapsed_ = false;
    bool colorPickerActive_ = false;
    bool colorPickerRequested_ = false;
    bool surfaceOpen_ = false;
    BriselToolCatalogRequest toolbarTools_;
    std::uint64_t toolbarToolsConnection_ = 0;
    int hoveredMenuRow_ = -1;
    BriselMenuLayout menuLayout_;
    RECT surfaceRect_{};
    POINT surfaceRequestPoint_{};
    std::vector<BriselFunctionMenuItem> menuItems_;
    int flyoutGroup_ = -1;
    BriselGroupHover groupHover_;
    // The more menu's row under a middle-button drag, kept until the drop adds it to the strip (a
    // later drag from the menu replaces it).
    std::optional<BriselFunctionMenuItem> draggedMenuItem_;
    std::function<bool()> paletteOpenQuery_;
    std::function<bool(POINT)> palettePreviewHandler_;
    std::function<bool(POINT, const BriselDocumentToolbarSlotProductSettings&)> paletteDropHandler_;
    std::function<void()> paletteEndHandler_;
    BriselToolbarToolModel toolModel_;
    bool colorKnown_ = false;
    std::array<int, 3> foreground_{};
    std::array<int, 3> background_{};
    BriselBrushParameters brush_;
    std::uint64_t firstBrushRequest_ = 0;
    std::uint64_t lastBrushRequest_ = 0;
    int brushRequestKind_ = 0;
    BriselCommandSink* commandSink_ = nullptr;
    std::function<bool(std::string_view, std::string_view)> quickActionHandler_;
    std::function<void(std::string_view)> operationErrorHandler_;
    std::function<bool(const BriselDocumentToolbarProductSettings&)> settingsCommitHandler_;

    // Graphics objects.
    BriselToolbarPresenterFactory presenterFactory_;
    std::unique_ptr<BriselHudPresenter> presenter_;
    ComPtr<ID2D1StrokeStyle> roundStroke_;
    ComPtr<ID2D1SolidColorBrush> brush2d_;
    std::array<ComPtr<ID2D1Bitmap1>, 5> controlIcons_;  // the five embedded SVG icons, drawn at the scale
    float controlIconScale_ = 0.0f;
    std::array<std::unique_ptr<Gdiplus::Bitmap>, 2> integrationIcons_;  // settings and Skewline rows
    int integrationIconSize_ = 0;
    int geometryArcs_ = -1;  // whether path geometries draw arc segments: -1 not probed yet
    std::unique_ptr<Gdiplus::Bitmap> timerStopIcon_;  // the timer popup's stop icon, round(20 x scale) square
    ComPtr<IDWriteFactory> writeFactory_;
    ComPtr<IDWriteTextFormat> slotTextFormat_;
    ComPtr<IDWriteTextFormat> timerTextFormat_;
    ComPtr<IDWriteTextFormat> timerSmallTextFormat_;

    // The pointer gestures; the machine holds their state and reaches the window through the host.
    // The reason and caller of the CancelInteraction under way reach CloseMenus; outside one, the
    // machine's own operation is named.
    std::string_view cancelReason_;
    std::optional<std::source_location> cancelLocation_;
    POINT lastPointerPoint_{};
    BriselDocumentToolbarPointerHost pointerHost_{*this};
    BriselToolbarPointerMachine pointer_{pointerHost_};
};

}  // namespace brisel
