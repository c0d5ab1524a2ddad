#pragma once
// The composition root: binds the companion to its host, creates every component in order,
// runs the UI loop with its idle tick, shuts down, and returns the process exit code.

#include "native/app/program/seams/color_picker_seam.h"
#include "native/app/program/seams/document_toolbar_seam.h"
#include "native/app/program/seams/settings_window_seam.h"
#include "native/bridge/websocket_protocol.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace brisel {

namespace photoshop_icons {
class HudIcons;
}

class BriselCommandSink;
class BriselRuntimeDiagnosticsLog;

// 0 is normal use; other values serve runs without a live workspace (see the run function).
enum BriselRunMode : std::int32_t {
    BriselRunModeNormal = 0,
    BriselRunModeNoHooks = 1,
    BriselRunModeAnyForeground = 2,
};

using BriselHudIconFactory = std::unique_ptr<photoshop_icons::HudIcons> (*)(HANDLE photoshop_process);

inline constexpr std::uint16_t kBriselLoopbackPort = 47831;

// "Local\Vantrell.Brisel.Companion.SingleInstance" in normal use; one name per process otherwise.
std::wstring BriselSingleInstanceMutexName(BriselRunMode mode, DWORD process_id);

int BriselRun(HINSTANCE instance, int show_command, const wchar_t* command_line, BriselHudIconFactory icon_factory,
              BriselRunMode mode, std::uint16_t port);

// The plug-in peer check for the bound host: BriselAuthenticateProtocolPeer against the host
// process; a refusal is logged as "protocol.peer.failed".
BriselProtocolAuthenticator BriselMakeProtocolPeerAuthenticator(HANDLE host, BriselRuntimeDiagnosticsLog& log);

// What only the companion variant built for tests (and the benchmark) replaces. BriselRun passes the
// defaults: the real peer check, the settings window of the seam, and no hooks. Never used by a
// deliverable.
struct BriselRunSeams {
    BriselProtocolAuthenticator (*makeAuthenticator)(HANDLE host, BriselRuntimeDiagnosticsLog& log) =
        &BriselMakeProtocolPeerAuthenticator;
    // Runs at the end of every idle tick: a test driver submits requests as the panels will.
    std::function<void(BriselCommandSink& commands, std::uint64_t connection_id, BriselRuntimeDiagnosticsLog& log)> tick;
    // Replaces the settings window (a recording stand-in while the window does not exist).
    std::function<std::unique_ptr<seam::SettingsWindowHud>(seam::SettingsHostCallbacks callbacks,
                                                           const photoshop_icons::HudIcons* icons,
                                                           BriselRuntimeDiagnosticsLog& log)>
        makeSettingsWindow;
    // Replace HUDs by recording stand-ins (end-to-end tests observe what the run function tells them).
    std::function<std::unique_ptr<seam::DocumentToolbarHud>(BriselRuntimeDiagnosticsLog& log)> makeDocumentToolbar;
    std::function<std::unique_ptr<seam::ColorPickerHud>(BriselRuntimeDiagnosticsLog& log)> makeColorPicker;
    // Test-only: the workspace input channel and the Skewline worker run in every run mode with a host,
    // not only in normal use, so a test can hand the input over while the hooks take input anywhere.
    bool workspaceInputInAnyMode = false;
    // Test-only: the update check runs in every run mode, not only in normal use, so a test can
    // offer an update from a loopback feed (the check itself is the shipped one).
    bool updateCheckInAnyMode = false;
    // Test-only: the hooks' installation fails, so a test can take that start-up exit.
    bool refuseHookInstallation = false;
    // Called once when start-up is complete, with a function that runs one idle tick.
    std::function<void(const std::function<void()>& run_tick)> loopReady;
    // Replaces the shell's folder view behind the settings window's folder opening (a recording
    // stand-in in tests); the checks of what may be opened stay in front of it.
    std::function<bool(const std::wstring& path, BriselRuntimeDiagnosticsLog& log)> showFolder;
    // Test-only: told "+name" when a component of the run exists and "-name" just before it goes, so
    // a test can hold the creation and teardown order, early exits included.
    std::function<void(std::string_view step)> observeLifetime;
};

int BriselRunWithSeams(HINSTANCE instance, int show_command, const wchar_t* command_line,
                       BriselHudIconFactory icon_factory, BriselRunMode mode, std::uint16_t port,
                       const BriselRunSeams& seams);

}  // namespace brisel
