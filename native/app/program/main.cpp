#include "native/app/program/brisel_run.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR command_line, int show_command) {
    return brisel::BriselRun(instance, show_command, command_line, nullptr, brisel::BriselRunModeNormal,
                             brisel::kBriselLoopbackPort);
}
