#pragma once

#include <windows.h>

#include <cstdint>

namespace brisel {

enum BriselRunMode : std::int32_t {};

int BriselRun(HINSTANCE instance, int show_command, const wchar_t* command_line, void* icon_factory,
              BriselRunMode mode, std::uint16_t port);

}  // namespace brisel
