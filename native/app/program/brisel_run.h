#pragma once
// The composition root: binds the companion to its host, creates every component in order,
// runs the UI loop with its idle tick, shuts down, and returns the process exit code.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace brisel {

namespace photoshop_icons {
class HudIcons;
}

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

}  // namespace brisel
