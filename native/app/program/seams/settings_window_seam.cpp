/*
 * Builds the settings window behind the seam::SettingsWindowHud interface. MakeSettingsWindowHud
 * turns the seam's SettingsHostCallbacks into the window's BriselSettingsHostCallbacks. Four of
 * them are wrapped so an empty callback becomes a no-op, or returns sequence number 0 for plug-in
 * requests. commitSettingsPatch and restoreDefaults are moved across unwrapped. The adapter owns
 * the BriselSettingsWindow it constructs, and each override forwards to the window.
 */
#include "native/app/program/seams/settings_window_seam.h"

#include "native/settings_window/settings_window.h"

namespace brisel::seam {
namespace {

// The run function's view of the settings window.
class SettingsWindowAdapter final : public SettingsWindowHud {
public:
    // The callback bundle is moved into the window, so the adapter keeps no copy of it.
    SettingsWindowAdapter(BriselSettingsHostCallbacks&& callbacks, const photoshop_icons::HudIcons* icons)
        : window_(std::move(callbacks), icons) {}

    void ApplyProductSettings(const BriselProductSettings& settings) override { window_.ApplyProductSettings(settings); }
    void ApplySettingsSnapshot(const nlohmann::json& snapshot) override { window_.ApplySettingsSnapshot(snapshot); }
    void ApplyUpdateState(const nlohmann::json& state) override { window_.ApplyUpdateState(state); }
    void SetReplyPump(std::function<void()> pump) override { window_.SetReplyPump(std::move(pump)); }
    void SetToolRequestSink(BriselCommandSink* sink, std::function<bool(std::uint64_t)> cancel) override {
        window_.SetToolRequestSink(sink, std::move(cancel));
    }
    void SetPhotoshopProcess(HANDLE process) override { window_.SetPhotoshopProcess(process); }
    void SetConnection(std::uint64_t connection) override { window_.SetConnection(connection); }
    void HandleRecordingMessage(const nlohmann::json& message) override { window_.HandleRecordingMessage(message); }
    void ShowStatusMessage(std::string_view text) override { window_.ShowStatusMessage(text); }
    void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot) override {
        window_.ApplyToolbarToolsSnapshot(snapshot);
    }
    bool HandleToolbarToolsResult(const BriselOperationResult& result) override {
        return window_.HandleToolbarToolsResult(result);
    }
    bool HandleRequestFailure(std::uint64_t seq, std::string_view text) override {
        return window_.HandleRequestFailure(seq, text);
    }
    void NotifyPluginReplies() override { window_.NotifyPluginReplies(); }
    void RequestClose() override { window_.RequestClose(); }
    bool Open(DWORD photoshopProcessId, const char* page, const RECT* anchor, std::string_view side,
              double scale) override {
        return window_.Open(photoshopProcessId, page, anchor, side, scale);
    }
    // The window takes a pointer, so the message is passed by address and any change the window
    // makes reaches the caller's MSG.
    bool PreTranslateMessage(MSG& message) override { return window_.PreTranslateMessage(&message); }
    bool IsForeground() const override { return window_.IsForeground(); }
    HWND GetVisibleWindow() const override { return window_.GetVisibleWindow(); }

private:
    // Owned by value and declared mutable so the const overrides can call into it.
    mutable BriselSettingsWindow window_;
};

}  // namespace

std::unique_ptr<SettingsWindowHud> MakeSettingsWindowHud(SettingsHostCallbacks callbacks,
                                                         const photoshop_icons::HudIcons* icons) {
    // Every callback is moved out of `callbacks`, leaving them empty afterwards.
    BriselSettingsHostCallbacks bundle;
    bundle.commitSettingsPatch = std::move(callbacks.commitSettingsPatch);
    // The lambda owns the moved callback and converts its std::string arguments to the callback's
    // view types for the duration of the call. With no callback every request yields 0; for
    // example, requestPlugin("x", {}) returns 0.
    bundle.requestPlugin = [request = std::move(callbacks.pluginRequest)](std::string action, nlohmann::json payload) {
        return request ? request(action, payload) : std::uint64_t{0};
    };
    // An empty openFolder turns every folder request into a no-op instead of a call on an empty
    // function.
    bundle.openFolder = [open = std::move(callbacks.openFolder)](std::wstring path) {
        if (open) open(path);
    };
    // The int group goes to the callback's std::int32_t parameter unchanged; per the seam it
    // counts from 1.
    bundle.paletteIconAction = [action = std::move(callbacks.paletteIconAction)](std::string palette, std::string event,
                                                                                int group) {
        if (action) action(palette, event, group);
    };
    // Missing update handler means update actions are dropped.
    bundle.updateAction = [update = std::move(callbacks.updateAction)](std::string action, std::string version) {
        if (update) update(action, version);
    };
    // restoreDefaults is moved across as is, so an empty one stays empty here.
    bundle.restoreDefaults = std::move(callbacks.restoreDefaults);
    return std::make_unique<SettingsWindowAdapter>(std::move(bundle), icons);
}

}  // namespace brisel::seam
