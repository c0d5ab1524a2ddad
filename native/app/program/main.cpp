/*
 * Enters the program by handing the instance, show command and command line to BriselRun, in
 * normal mode, with the HUD icon factory and the loopback port.
 */
#include "native/app/program/brisel_run.h"
#include "native/photoshop_icons/hud_icons.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR command_line, int show_command) {
    return brisel::BriselRun(instance, show_command, command_line, &brisel::photoshop_icons::BriselCreateHudIcons,
                             brisel::BriselRunModeNormal, brisel::kBriselLoopbackPort);
}
