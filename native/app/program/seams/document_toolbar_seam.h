#pragma once
// What the run function uses of the document toolbar HUD (factory in document_toolbar_seam.cpp).

#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/settings/product_settings.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace brisel {
class BriselCommandSink;
namespace photoshop_icons {
class HudIcons;
}
}  // namespace brisel

namespace brisel::seam {

// The four callbacks of the toolbar-to-command-palette copy gesture.
struct ToolbarCommandPaletteCopyHandlers {
    std::function<bool()> paletteShown;
    std::function<bool(POINT)> preview;
    std::function<bool(POINT, const BriselDocumentToolbarSlotProductSettings&)> accept;
    std::function<void()> end;
};

class DocumentToolbarHud {
public:
    virtual ~DocumentToolbarHud() = default;

    virtual void SetPhotoshopIcons(const photoshop_icons::HudIcons* icons) = 0;
    virtual void SetOperationErrorHandler(std::function<void(std::string_view)> reporter) = 0;
    virtual void SetCommandSink(BriselCommandSink* sink) = 0;
    virtual void SetToolNameCancelHandler(std::function<bool(std::uint64_t)> cancel) = 0;
    virtual void SetToolbarToolsCancelHandler(std::function<bool(std::uint64_t)> cancel) = 0;
    virtual void SetSkewlineRefreshHandler(std::function<void()> handler) = 0;
    virtual void SetSkewlineOpenHandler(std::function<void()> handler) = 0;
    // (kind, action) gives whether the action was queued.
    virtual void SetQuickActionHandler(std::function<bool(std::string_view, std::string_view)> handler) = 0;
    // (action, timer mode, duration in seconds).
    virtual void SetRecordingActionHandler(std::function<void(std::string_view, std::string_view, double)> handler) = 0;
    virtual void SetSettingsCommitHandler(std::function<bool(const BriselDocumentToolbarProductSettings&)> commit) = 0;
    virtual void SetCommandPaletteCopyHandlers(ToolbarCommandPaletteCopyHandlers handlers) = 0;
    virtual void SetPresentationChangeHandler(std::function<void()> handler) = 0;
    virtual void SetCancelActivationsHandler(std::function<void()> handler) = 0;
    // The input controller's hand-off of a press the hook claimed for the toolbar (window, release point out).
    virtual void SetHookPressQuery(std::function<bool(HWND, POINT*)> query) = 0;
    virtual void SetPointerReleaseHandler(std::function<void(HWND)> handler) = 0;
    virtual void SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)> handler) = 0;
    // Non-empty while an update should be announced: the toolbar then shows its update button.
    virtual void SetUpdateAction(std::function<void()> action) = 0;
    virtual void SetSettingsWindow(HWND window) = 0;
    virtual HRESULT Create(HINSTANCE instance) = 0;

    virtual void SetProductSettings(const BriselDocumentToolbarProductSettings& settings) = 0;
    virtual void SetSizeHudSettings(double maximumBrushSizePx, double gestureGain, std::int32_t circleColorRgb,
                                    bool verticalSizeAdjustmentEnabled) = 0;
    virtual void SetHudScalePercent(int percent) = 0;

    // Per-tick update: context refresh, show and hide, tooltips.
    virtual void Update(DWORD photoshopProcessId, bool hudInputAllowed, bool hudDragActive) = 0;
    virtual bool RefreshContextNow(DWORD photoshopProcessId, bool hudInputAllowed) = 0;
    virtual void HandlePointerEvent(UINT message, POINT point, std::uint64_t tick, bool shift, bool alt, bool ctrl,
                                    std::optional<RECT> dragBounds) = 0;
    virtual void HandleMenuWheel(POINT point, int delta) = 0;
    virtual void Hide(std::string_view reason, std::source_location caller = std::source_location::current()) = 0;

    virtual void ApplyPhotoshopState(const BriselPhotoshopToolSnapshot& state) = 0;
    virtual void ApplyRecordingSnapshot(const BriselRecordingSnapshot& snapshot) = 0;
    virtual void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot& snapshot) = 0;
    virtual void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot) = 0;
    virtual bool HandleToolNameResult(const BriselOperationResult& result) = 0;
    virtual bool HandleToolbarToolsResult(const BriselOperationResult& result) = 0;
    virtual void HandleBrushParameterResult(const BriselOperationResult& result) = 0;
    virtual void SetToolNamesConnection(std::uint64_t connection) = 0;
    virtual void SetToolbarToolsConnection(std::uint64_t connection) = 0;
    virtual void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) = 0;
    virtual void ApplyColorState(std::int32_t foregroundRgb, std::int32_t backgroundRgb, bool known) = 0;
    virtual void SetBrushSynchronizationStatus(bool pending, std::string_view text) = 0;
    virtual void SetColorSynchronizationStatus(bool pending, std::string_view text) = 0;
    virtual void SetSkewlineState(bool installed, bool ready) = 0;
    virtual void SetColorPickerActive(bool active) = 0;

    // The picker item asked for the persistent picker; clears the request.
    virtual bool ConsumeColorPickerRequest() = 0;
    virtual POINT DocumentViewportCenter() const = 0;
    virtual bool WantsBrushState() const = 0;
    virtual bool WantsColorState() const = 0;
    // The current Photoshop tool id (empty when none).
    virtual std::string CurrentTool() const = 0;
    // No toolbar menu is open or being pressed open, and the settings window is not visible.
    virtual bool CanApplySkewlineState() const = 0;
    // The more window shows the menu or the timer popup and no countdown entry is ending.
    virtual bool IsInteractionOpen() const = 0;
    virtual void BeginCopyToCommandPalette(POINT point) = 0;
    virtual void CancelCopyToCommandPalette() = 0;

    virtual bool HitTest(POINT point) const = 0;
    virtual bool HitTestMenuScroll(POINT point) const = 0;
    virtual HWND CountdownInputWindowAt(POINT point) const = 0;
    virtual bool BeginCountdownSession(HWND window) = 0;
    virtual bool CountdownInputHasFocus() const = 0;
    // The settings item's rectangle stretched to the toolbar edge, the dock side and the scale.
    virtual bool SettingsEntryAnchor(RECT* anchor, std::string* side, double* scale) const = 0;
};

std::unique_ptr<DocumentToolbarHud> MakeDocumentToolbarHud();

}  // namespace brisel::seam
