/*
 * Windows GUI entry point that returns UpdaterMain's result as the exit code.
 */
#include "updater/updater_program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return brisel::UpdaterMain(); }
