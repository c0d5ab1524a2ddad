#pragma once
// What the run function uses of the settings window (factory in settings_window_seam.cpp).

#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/settings/product_settings.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace brisel {
class BriselCommandSink;
namespace photoshop_icons {
class HudIcons;
}
}  // namespace brisel

namespace brisel::seam {

// The settings window's host callbacks, in this order.
struct SettingsHostCallbacks {
    // (JSON patch, error out) gives whether the patch was applied.
    std::function<bool(const nlohmann::json&, std::string*)> commitSettingsPatch;
    // (action, JSON payload) gives the request's sequence number, or 0.
    std::function<std::uint64_t(std::string_view, const nlohmann::json&)> pluginRequest;
    // Every folder the window opens goes through this one callback.
    std::function<void(const std::wstring&)> openFolder;
    // (palette, event, group counted from 1).
    std::function<void(std::string_view, std::string_view, std::int32_t)> paletteIconAction;
    // (action, version).
    std::function<void(std::string_view, std::string_view)> updateAction;
    std::function<bool(std::string*)> restoreDefaults;
};

class SettingsWindowHud {
public:
    virtual ~SettingsWindowHud() = default;

    virtual void ApplyProductSettings(const BriselProductSettings& settings) = 0;
    virtual void ApplySettingsSnapshot(const nlohmann::json& snapshot) = 0;
    virtual void ApplyUpdateState(const nlohmann::json& state) = 0;
    virtual void SetReplyPump(std::function<void()> pump) = 0;
    // (sink, cancel of a queued tool-catalogue request by sequence number).
    virtual void SetToolRequestSink(BriselCommandSink* sink, std::function<bool(std::uint64_t)> cancel) = 0;
    virtual void SetPhotoshopProcess(HANDLE process) = 0;
    virtual void SetConnection(std::uint64_t connection) = 0;

    virtual void HandleRecordingMessage(const nlohmann::json& message) = 0;
    virtual void ShowStatusMessage(std::string_view text) = 0;
    virtual void ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot) = 0;
    virtual bool HandleToolbarToolsResult(const BriselOperationResult& result) = 0;
    // True when the failed request was one the window submitted; it then shows the text itself.
    virtual bool HandleRequestFailure(std::uint64_t seq, std::string_view text) = 0;

    // Both are called from the protocol worker: they only post to the window or set a flag.
    virtual void NotifyPluginReplies() = 0;
    virtual void RequestClose() = 0;

    // page: "brushes", "commands", "recording", "account", "toolbar", "general"; null or empty keeps the
    // current page. anchor may be null.
    virtual bool Open(DWORD photoshopProcessId, const char* page, const RECT* anchor, std::string_view side,
                      double scale) = 0;
    virtual bool PreTranslateMessage(MSG& message) = 0;
    virtual bool IsForeground() const = 0;
    // The window while it and its content are visible, else null.
    virtual HWND GetVisibleWindow() const = 0;
};

std::unique_ptr<SettingsWindowHud> MakeSettingsWindowHud(SettingsHostCallbacks callbacks,
                                                         const photoshop_icons::HudIcons* icons);

}  // namespace brisel::seam
