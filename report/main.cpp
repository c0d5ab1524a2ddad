/*
 * Entry point that hands control straight to the report launcher.
 */
#include "report/report_launcher.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return brisel::ReportLauncherMain(); }
