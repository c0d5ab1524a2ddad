#pragma once
// What the run function uses of the quick command palette HUD (factory in command_palette_seam.cpp).

#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/input/global_input_controller.h"
#include "native/settings/product_settings.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace brisel {
class BriselCommandSink;
namespace photoshop_icons {
class HudIcons;
}
}  // namespace brisel

namespace brisel::seam {

class CommandPaletteHud {
public:
    virtual ~CommandPaletteHud() = default;

    // The icon set stays owned by the run function.
    virtual void SetPhotoshopIcons(const photoshop_icons::HudIcons* icons) = 0;
    virtual void SetOperationErrorHandler(std::function<void(std::string_view)> reporter) = 0;
    virtual void SetCommandSink(BriselCommandSink* sink) = 0;
    virtual void SetPresentationChangeHandler(std::function<void()> handler) = 0;
    // Runs a slot (kind, action); false makes the palette report that the command was not queued.
    virtual void SetQuickActionHandler(std::function<bool(std::string_view, std::string_view)> handler) = 0;
    // Withdraw a queued "tool.names.request" / "toolbar.tools.request" by sequence number.
    virtual void SetToolNameCancelHandler(std::function<bool(std::uint64_t)> cancel) = 0;
    virtual void SetToolbarToolsCancelHandler(std::function<bool(std::uint64_t)> cancel) = 0;
    virtual void SetSettingsCommitHandler(std::function<bool(const BriselCommandPaletteProductSettings&)> commit) = 0;
    // True while a slot assignment is requested or open.
    virtual void SetEngagedHandler(std::function<void(bool)> handler) = 0;
    // The search box gained the focus.
    virtual void SetForegroundRefreshHandler(std::function<void()> handler) = 0;
    // claim query (window); deliver (window, message time, release point out); release (window).
    virtual void SetPointerClaimHandlers(std::function<bool(HWND)> claimed,
                                         std::function<BriselNativePointerDelivery(HWND, unsigned long, POINT*)> deliver,
                                         std::function<void(HWND)> release) = 0;
    virtual HRESULT Create(HINSTANCE instance) = 0;

    virtual void SetProductSettings(const BriselCommandPaletteProductSettings& settings) = 0;
    virtual void ResetProductSettings(const BriselCommandPaletteProductSettings& settings) = 0;
    virtual void SetPanelScalePercent(int percent) = 0;
    virtual void SetHighlightColor(int rgb) = 0;

    // Dialog navigation for the function menu; true when the message was consumed.
    virtual bool PreTranslateMessage(MSG& message) = 0;
    virtual void ShowAt(POINT point) = 0;
    virtual void TrackPointer(POINT point) = 0;
    virtual bool SwitchGroup(int group) = 0;
    virtual bool Close(bool execute) = 0;
    // Message 31 closes the menu and sorting.
    virtual void HandlePointerEvent(UINT message, POINT point, bool shift, bool alt) = 0;
    virtual void HandleMenuWheel(POINT point, int delta) = 0;
    virtual bool IsAssigningSlot() const = 0;

    virtual void SetToolNamesConnection(std::uint64_t connection) = 0;
    virtual void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot& snapshot) = 0;
    virtual void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot) = 0;
    virtual bool HandleToolNameResult(const BriselOperationResult& result) = 0;
    virtual bool HandleToolbarToolsResult(const BriselOperationResult& result) = 0;

    // The toolbar's copy-to-palette gesture.
    virtual bool PreviewCopyFromToolbar(POINT point) = 0;
    virtual bool AcceptCopyFromToolbar(POINT point, const BriselDocumentToolbarSlotProductSettings& slot) = 0;
    virtual void ClearHoveredSlot() = 0;

    virtual bool IsShown() const = 0;
    virtual bool IsSorting() const = 0;
    virtual bool HitTest(POINT point) const = 0;
    virtual bool HitTestMenuScroll(POINT point) const = 0;
    virtual HWND SearchBoxAtPoint(POINT point) const = 0;
    virtual bool SearchBoxHasFocus() const = 0;
};

std::unique_ptr<CommandPaletteHud> MakeCommandPaletteHud();

}  // namespace brisel::seam
