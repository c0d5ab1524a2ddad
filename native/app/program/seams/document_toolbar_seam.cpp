/*
 * Adapts BriselDocumentToolbarWindow to the DocumentToolbarHud interface through a private class
 * that owns the window by value and forwards each call. Where the interface and the window differ
 * in shape, the class converts the arguments. Cancel callbacks lose their bool through
 * IgnoreResult, the recording handler is rewrapped to take owned strings, and the copy-handler
 * struct is split into four arguments. The size-HUD scalars are packed into one settings record,
 * and packed 0xRRGGBB colours are split by Unpack into three channel values.
 * MakeDocumentToolbarHud is the only way for other files to create one.
 */
#include "native/app/program/seams/document_toolbar_seam.h"

#include "native/document_toolbar/document_toolbar_window.h"

#include <utility>

namespace brisel::seam {
namespace {

// The document toolbar window as the run function sees it.
class DocumentToolbar final : public DocumentToolbarHud {
public:
    void SetPhotoshopIcons(const photoshop_icons::HudIcons* icons) override { window_.SetPhotoshopIcons(icons); }
    void SetOperationErrorHandler(std::function<void(std::string_view)> reporter) override {
        window_.SetOperationErrorHandler(std::move(reporter));
    }
    void SetCommandSink(BriselCommandSink* sink) override { window_.SetCommandSink(sink); }
    // The toolbar does not use whether the cancel found the request.
    void SetToolNameCancelHandler(std::function<bool(std::uint64_t)> cancel) override {
        // IgnoreResult keeps an empty cancel empty, so clearing the handler with an empty function
        // clears it on the window too.
        window_.SetToolNameCancelHandler(IgnoreResult(std::move(cancel)));
    }
    void SetToolbarToolsCancelHandler(std::function<bool(std::uint64_t)> cancel) override {
        window_.SetToolbarToolsCancelHandler(IgnoreResult(std::move(cancel)));
    }
    void SetSkewlineRefreshHandler(std::function<void()> handler) override {
        window_.SetSkewlineRefreshHandler(std::move(handler));
    }
    void SetSkewlineOpenHandler(std::function<void()> handler) override { window_.SetSkewlineOpenHandler(std::move(handler)); }
    void SetQuickActionHandler(std::function<bool(std::string_view, std::string_view)> handler) override {
        window_.SetQuickActionHandler(std::move(handler));
    }
    void SetRecordingActionHandler(std::function<void(std::string_view, std::string_view, double)> handler) override {
        // An empty handler is forwarded as nullptr instead of wrapped, since a lambda around an
        // empty std::function would be non-empty and throw std::bad_function_call on its first
        // use.
        if (!handler) {
            window_.SetRecordingActionHandler(nullptr);
            return;
        }
        window_.SetRecordingActionHandler(
            [handler = std::move(handler)](std::string action, std::string mode, double seconds) {
                handler(action, mode, seconds);
            });
    }
    void SetSettingsCommitHandler(std::function<bool(const BriselDocumentToolbarProductSettings&)> commit) override {
        window_.SetSettingsCommitHandler(std::move(commit));
    }
    void SetCommandPaletteCopyHandlers(ToolbarCommandPaletteCopyHandlers handlers) override {
        // The struct arrives by value, so moving its four members out empties only this copy; they
        // go to the window in the order paletteShown, preview, accept, end.
        window_.SetCommandPaletteCopyHandlers(std::move(handlers.paletteShown), std::move(handlers.preview),
                                              std::move(handlers.accept), std::move(handlers.end));
    }
    void SetPresentationChangeHandler(std::function<void()> handler) override {
        window_.SetPresentationChangeHandler(std::move(handler));
    }
    void SetCancelActivationsHandler(std::function<void()> handler) override {
        window_.SetCancelActivationsHandler(std::move(handler));
    }
    void SetHookPressQuery(std::function<bool(HWND, POINT*)> query) override { window_.SetHookPressQuery(std::move(query)); }
    void SetPointerReleaseHandler(std::function<void(HWND)> handler) override {
        window_.SetPointerReleaseHandler(std::move(handler));
    }
    void SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)> handler) override {
        window_.SetDiagnosticsHandler(std::move(handler));
    }
    void SetUpdateAction(std::function<void()> action) override { window_.SetUpdateAction(std::move(action)); }
    void SetSettingsWindow(HWND window) override { window_.SetSettingsWindow(window); }
    HRESULT Create(HINSTANCE instance) override { return window_.Create(instance); }

    void SetProductSettings(const BriselDocumentToolbarProductSettings& settings) override {
        window_.SetProductSettings(settings);
    }
    void SetSizeHudSettings(double maximumBrushSizePx, double gestureGain, std::int32_t circleColorRgb,
                            bool verticalSizeAdjustmentEnabled) override {
        // Brace initialisation fills BriselSizeHudSettings by position, so the order here (maximum
        // size, gain, circle colour, vertical flag) must follow that record's declaration.
        // circleColorRgb goes in still packed, unlike the colours in ApplyColorState.
        window_.SetSizeHudSettings(
            BriselSizeHudSettings{maximumBrushSizePx, gestureGain, circleColorRgb, verticalSizeAdjustmentEnabled});
    }
    void SetHudScalePercent(int percent) override { window_.SetHudScalePercent(percent); }

    void Update(DWORD photoshopProcessId, bool hudInputAllowed, bool hudDragActive) override {
        window_.Update(photoshopProcessId, hudInputAllowed, hudDragActive);
    }
    bool RefreshContextNow(DWORD photoshopProcessId, bool hudInputAllowed) override {
        return window_.RefreshContextNow(photoshopProcessId, hudInputAllowed);
    }
    // dragBounds is copied through as an optional, so an absent rectangle reaches the window as
    // std::nullopt.
    void HandlePointerEvent(UINT message, POINT point, std::uint64_t tick, bool shift, bool alt, bool ctrl,
                            std::optional<RECT> dragBounds) override {
        window_.HandlePointerEvent(message, point, tick, shift, alt, ctrl, dragBounds);
    }
    void HandleMenuWheel(POINT point, int delta) override { window_.HandleMenuWheel(point, delta); }
    // caller is forwarded rather than taken here. The interface's default
    // std::source_location::current() is evaluated where code invokes Hide through
    // DocumentToolbarHud, so the window learns that call site, not this line.
    void Hide(std::string_view reason, std::source_location caller) override { window_.Hide(reason, caller); }

    void ApplyPhotoshopState(const BriselPhotoshopToolSnapshot& state) override { window_.ApplyPhotoshopState(state); }
    void ApplyRecordingSnapshot(const BriselRecordingSnapshot& snapshot) override {
        window_.ApplyRecordingSnapshot(snapshot);
    }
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
    void HandleBrushParameterResult(const BriselOperationResult& result) override {
        window_.HandleBrushParameterResult(result);
    }
    void SetToolNamesConnection(std::uint64_t connection) override { window_.SetToolNamesConnection(connection); }
    void SetToolbarToolsConnection(std::uint64_t connection) override { window_.SetToolbarToolsConnection(connection); }
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) override {
        window_.ApplyBrushStateSnapshot(snapshot);
    }
    // The run function packs colours as 0xRRGGBB.
    void ApplyColorState(std::int32_t foregroundRgb, std::int32_t backgroundRgb, bool known) override {
        // Both colours are unpacked even when known is false. For foregroundRgb 0x336699 the
        // window receives {51, 102, 153}, that is 0x33, 0x66 and 0x99 in red, green, blue order.
        window_.ApplyColorState(Unpack(foregroundRgb), Unpack(backgroundRgb), known);
    }
    void SetBrushSynchronizationStatus(bool pending, std::string_view text) override {
        window_.SetBrushSynchronizationStatus(pending, text);
    }
    void SetColorSynchronizationStatus(bool pending, std::string_view text) override {
        window_.SetColorSynchronizationStatus(pending, text);
    }
    void SetSkewlineState(bool installed, bool ready) override { window_.SetSkewlineState(installed, ready); }
    void SetColorPickerActive(bool active) override { window_.SetColorPickerActive(active); }

    bool ConsumeColorPickerRequest() override { return window_.ConsumeColorPickerRequest(); }
    POINT DocumentViewportCenter() const override { return window_.DocumentViewportCenter(); }
    bool WantsBrushState() const override { return window_.WantsBrushState(); }
    bool WantsColorState() const override { return window_.WantsColorState(); }
    // Returns an owned std::string built from the window's answer, so the value the caller keeps
    // does not depend on the window's storage afterwards.
    std::string CurrentTool() const override { return std::string(window_.CurrentTool()); }
    bool CanApplySkewlineState() const override { return window_.CanApplySkewlineState(); }
    bool IsInteractionOpen() const override { return window_.IsInteractionOpen(); }
    void BeginCopyToCommandPalette(POINT point) override { window_.BeginCopyToCommandPalette(point); }
    void CancelCopyToCommandPalette() override { window_.CancelCopyToCommandPalette(); }

    bool HitTest(POINT point) const override { return window_.HitTest(point); }
    bool HitTestMenuScroll(POINT point) const override { return window_.HitTestMenuScroll(point); }
    HWND CountdownInputWindowAt(POINT point) const override { return window_.CountdownInputWindowAt(point); }
    bool BeginCountdownSession(HWND window) override { return window_.BeginCountdownSession(window); }
    bool CountdownInputHasFocus() const override { return window_.CountdownInputHasFocus(); }
    // The three out-pointers go to the window unchanged; what they hold after a false return is up
    // to the window.
    bool SettingsEntryAnchor(RECT* anchor, std::string* side, double* scale) const override {
        return window_.SettingsEntryAnchor(anchor, side, scale);
    }

private:
    // Turns a bool-returning cancel into the void callback the window's setters take. An empty
    // input gives an empty result, because wrapping it would create a callable that throws
    // std::bad_function_call.
    static std::function<void(std::uint64_t)> IgnoreResult(std::function<bool(std::uint64_t)> cancel) {
        if (!cancel) return nullptr;
        return [cancel = std::move(cancel)](std::uint64_t sequence) { cancel(sequence); };
    }
    // Splits 0xRRGGBB into red, green and blue from the high byte down. The cast to uint32 makes
    // the shifts act on the bit pattern, and the masks drop the top byte. So -1 (0xFFFFFFFF) gives
    // {255, 255, 255}, and 0x7F336699 gives the same as 0x336699.
    static std::array<int, 3> Unpack(std::int32_t rgb) {
        const auto value = static_cast<std::uint32_t>(rgb);
        return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>(value & 0xFF)};
    }

    // Held by value, so the window lives exactly as long as this adapter.
    BriselDocumentToolbarWindow window_;
};

}  // namespace

// Each call creates a new adapter and window, owned by the returned pointer.
std::unique_ptr<DocumentToolbarHud> MakeDocumentToolbarHud() { return std::make_unique<DocumentToolbar>(); }

}  // namespace brisel::seam
