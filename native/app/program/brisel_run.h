#pragma once
// The composition root: binds the companion to its host, creates every component in order,
// runs the UI loop with its idle tick, shuts down, and returns the process exit code.

#include "native/bridge/websocket_protocol.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

// What only the companion variant built for tests replaces. BriselRun passes the defaults: the real
// peer check and no tick hook. Never used by a deliverable.
struct BriselRunSeams {
    BriselProtocolAuthenticator (*makeAuthenticator)(HANDLE host, BriselRuntimeDiagnosticsLog& log) =
        &BriselMakeProtocolPeerAuthenticator;
    // Runs at the end of every idle tick: a test driver submits requests as the panels will.
    std::function<void(BriselCommandSink& commands, std::uint64_t connection_id, BriselRuntimeDiagnosticsLog& log)> tick;
};

int BriselRunWithSeams(HINSTANCE instance, int show_command, const wchar_t* command_line,
                       BriselHudIconFactory icon_factory, BriselRunMode mode, std::uint16_t port,
                       const BriselRunSeams& seams);

}  // namespace brisel
