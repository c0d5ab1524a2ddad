/*
 * Adapts BriselCommandPaletteWindow to the CommandPaletteHud interface through a private class
 * that holds the window by value and forwards every call to it. Most overrides pass their
 * arguments straight through, and a few reshape them. The two cancel setters drop the bool their
 * callback returns, and SwitchGroup filters out negative groups before the unsigned conversion.
 * Close reports the visibility it found rather than anything the window returns. The class sits in
 * an unnamed namespace, so MakeCommandPaletteHud is the only way other files get one, as an owning
 * unique_ptr.
 */
#include "native/app/program/seams/command_palette_seam.h"

#include "native/palettes/command_palette_window.h"

namespace brisel::seam {
namespace {

// Has no state beyond window_, so apart from the cancel setters, SwitchGroup and Close its
// behaviour is entirely the window's.
class CommandPalette final : public CommandPaletteHud {
public:
    void SetPhotoshopIcons(const photoshop_icons::HudIcons* icons) override { window_.SetPhotoshopIcons(icons); }
    void SetOperationErrorHandler(std::function<void(std::string_view)> reporter) override {
        window_.SetOperationErrorHandler(std::move(reporter));
    }
    void SetCommandSink(BriselCommandSink* sink) override { window_.SetCommandSink(sink); }
    void SetPresentationChangeHandler(std::function<void()> handler) override {
        window_.SetPresentationChangeHandler(std::move(handler));
    }
    void SetQuickActionHandler(std::function<bool(std::string_view, std::string_view)> handler) override {
        window_.SetQuickActionHandler(std::move(handler));
    }
    // A request that already left cannot be withdrawn; the window only needs to drop its reply.
    void SetToolNameCancelHandler(std::function<bool(std::uint64_t)> cancel) override {
        // An empty cancel is passed on as nullptr rather than wrapped, because a lambda around an
        // empty std::function would itself be non-empty and throw std::bad_function_call when the
        // window called it. The wrapper's body discards the bool, which is why it returns nothing.
        if (!cancel) return window_.SetToolNameCancelHandler(nullptr);
        window_.SetToolNameCancelHandler([cancel = std::move(cancel)](std::uint64_t seq) { cancel(seq); });
    }
    void SetToolbarToolsCancelHandler(std::function<bool(std::uint64_t)> cancel) override {
        // Same shape as the tool-name setter: empty stays empty, and otherwise the bool from
        // cancel is dropped.
        if (!cancel) return window_.SetToolbarToolsCancelHandler(nullptr);
        window_.SetToolbarToolsCancelHandler([cancel = std::move(cancel)](std::uint64_t seq) { cancel(seq); });
    }
    void SetSettingsCommitHandler(std::function<bool(const BriselCommandPaletteProductSettings&)> commit) override {
        window_.SetSettingsCommitHandler(std::move(commit));
    }
    void SetEngagedHandler(std::function<void(bool)> handler) override { window_.SetEngagedHandler(std::move(handler)); }
    void SetForegroundRefreshHandler(std::function<void()> handler) override {
        window_.SetForegroundRefreshHandler(std::move(handler));
    }
    void SetPointerClaimHandlers(std::function<bool(HWND)> claimed,
                                 std::function<BriselNativePointerDelivery(HWND, unsigned long, POINT*)> deliver,
                                 std::function<void(HWND)> release) override {
        window_.SetPointerClaimHandlers(std::move(claimed), std::move(deliver), std::move(release));
    }
    HRESULT Create(HINSTANCE instance) override { return window_.Create(instance); }

    void SetProductSettings(const BriselCommandPaletteProductSettings& settings) override {
        window_.SetProductSettings(settings);
    }
    void ResetProductSettings(const BriselCommandPaletteProductSettings& settings) override {
        window_.ResetProductSettings(settings);
    }
    void SetPanelScalePercent(int percent) override { window_.SetPanelScalePercent(percent); }
    void SetHighlightColor(int rgb) override { window_.SetHighlightColor(rgb); }

    // The interface takes a reference and the window is given its address, so the window works on
    // the caller's own message.
    bool PreTranslateMessage(MSG& message) override { return window_.PreTranslateMessage(&message); }
    void ShowAt(POINT point) override { window_.ShowAt(point); }
    void TrackPointer(POINT point) override { window_.TrackPointer(point); }
    // Negative groups are refused here without reaching the window, because
    // static_cast<unsigned>(-1) would become 4294967295. The && short-circuits, so group -1 yields
    // false and the window's SwitchGroup is never called, while group 2 is passed as 2u.
    bool SwitchGroup(int group) override { return group >= 0 && window_.SwitchGroup(static_cast<unsigned>(group)); }
    bool Close(bool execute) override {
        // IsShown is read before Close runs, so the result says whether there was a palette to
        // close. Closing an already hidden palette still calls the window's Close but returns
        // false.
        const bool shown = window_.IsShown();
        window_.Close(execute);
        return shown;
    }
    void HandlePointerEvent(UINT message, POINT point, bool shift, bool alt) override {
        window_.HandlePointerEvent(message, point, shift, alt);
    }
    void HandleMenuWheel(POINT point, int delta) override { window_.HandleMenuWheel(point, delta); }
    bool IsAssigningSlot() const override { return window_.IsAssigningSlot(); }

    void SetToolNamesConnection(std::uint64_t connection) override { window_.SetToolNamesConnection(connection); }
    void ApplyToolNamesSnapshot(const BriselToolNamesSnapshot& snapshot) override {
        window_.ApplyToolNamesSnapshot(snapshot);
    }
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot) override {
        window_.ApplyToolbarToolsSnapshot(snapshot);
    }
    bool HandleToolNameResult(const BriselOperationResult& result) override {
        return window_.HandleToolNameResult(result);
    }
    bool HandleToolbarToolsResult(const BriselOperationResult& result) override {
        return window_.HandleToolbarToolsResult(result);
    }

    bool PreviewCopyFromToolbar(POINT point) override { return window_.PreviewCopyFromToolbar(point); }
    bool AcceptCopyFromToolbar(POINT point, const BriselDocumentToolbarSlotProductSettings& slot) override {
        return window_.AcceptCopyFromToolbar(point, slot);
    }
    void ClearHoveredSlot() override { window_.ClearHoveredSlot(); }

    bool IsShown() const override { return window_.IsShown(); }
    bool IsSorting() const override { return window_.IsSorting(); }
    bool HitTest(POINT point) const override { return window_.HitTest(point); }
    bool HitTestMenuScroll(POINT point) const override { return window_.HitTestMenuScroll(point); }
    HWND SearchBoxAtPoint(POINT point) const override { return window_.SearchBoxAtPoint(point); }
    bool SearchBoxHasFocus() const override { return window_.SearchBoxHasFocus(); }

private:
    // Owned by value, so the window is built with the adapter and destroyed with it.
    BriselCommandPaletteWindow window_;
};

}  // namespace

// Each call builds a separate adapter with its own window, and ownership passes to the caller
// through the returned unique_ptr.
std::unique_ptr<CommandPaletteHud> MakeCommandPaletteHud() { return std::make_unique<CommandPalette>(); }

}  // namespace brisel::seam
