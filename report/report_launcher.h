#pragma once
// The report launcher: runs "Report.ps1" from its own folder with the system's Windows PowerShell
// and tells the user when the script could not be started or failed.

#include <string>

namespace brisel {

// The folder of a program path: the text before its last component, without the run of "\" or "/"
// that separates them.
std::wstring BriselReportProgramFolder(const std::wstring& programPath);
// left + "\" + right, without a second separator when left already ends in one.
std::wstring BriselReportJoin(const std::wstring& left, const std::wstring& right);
// "<powershell>" -NoProfile -STA -ExecutionPolicy Bypass -File "<script>"
std::wstring BriselReportCommandLine(const std::wstring& powershell, const std::wstring& script);

int ReportLauncherMain();

}  // namespace brisel
