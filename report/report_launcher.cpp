/*
 * Works out the launcher's own folder and the system folder, then runs Report.ps1 from that folder
 * with the system's Windows PowerShell and no console window. It waits for the script to end and
 * returns its exit code. A message box is shown when the process cannot start or the script exits
 * non-zero. The three path helpers are pure string functions that only the main routine combines.
 */
#include "report/report_launcher.h"

#include "native/app/scoped_win.h"

#include <vector>

// Build setting (CMake cache variable BRISEL_SUPPORT_EMAIL), shared with the settings window.
#ifndef BRISEL_SUPPORT_EMAIL
#error "BRISEL_SUPPORT_EMAIL comes from the build (brisel_use_support_email)"
#endif
// Two steps are needed so that BRISEL_SUPPORT_EMAIL expands to its string literal before L is
// pasted on; a single step would paste L onto the macro's name.
#define BRISEL_WIDE_TEXT_(text) L##text
#define BRISEL_WIDE_TEXT(text) BRISEL_WIDE_TEXT_(text)

namespace brisel {
namespace {

// Size in wide characters of both path buffers, passed as the buffer length to each query.
constexpr DWORD kPathBuffer = 32768;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

void ShowError(const wchar_t* text) { ::MessageBoxW(nullptr, text, L"Brisel HUD", MB_ICONERROR); }

}  // namespace

// Example: "C:\app\\Report.exe" loses "Report.exe", then both backslashes, giving "C:\app".
// "C:\x.exe" gives "C:", and a path with no separator gives an empty string.
std::wstring BriselReportProgramFolder(const std::wstring& programPath) {
    size_t end = programPath.size();
    while (end > 0 && !IsSeparator(programPath[end - 1])) --end;
    while (end > 0 && IsSeparator(programPath[end - 1])) --end;
    return programPath.substr(0, end);
}

std::wstring BriselReportJoin(const std::wstring& left, const std::wstring& right) {
    // Example: "C:\app\" and "Report.ps1" give "C:\app\Report.ps1". An empty left gives
    // "\Report.ps1".
    if (!left.empty() && IsSeparator(left.back())) return left + right;
    return left + L"\\" + right;
}

std::wstring BriselReportCommandLine(const std::wstring& powershell, const std::wstring& script) {
    // Both paths are quoted so that folders containing spaces stay single arguments.
    return L"\"" + powershell + L"\" -NoProfile -STA -ExecutionPolicy Bypass -File \"" + script + L"\"";
}

int ReportLauncherMain() {
    std::vector<wchar_t> own(kPathBuffer);
    std::vector<wchar_t> system(kPathBuffer);
    const DWORD own_length = ::GetModuleFileNameW(nullptr, own.data(), kPathBuffer);
    const UINT system_length = ::GetSystemDirectoryW(system.data(), kPathBuffer);
    // Zero from either query means the path is unknown, so the launcher gives up with 1 and shows
    // no message.
    if (own_length == 0 || system_length == 0) return 1;

    const std::wstring folder = BriselReportProgramFolder(std::wstring(own.data(), own_length));
    const std::wstring system_folder(system.data(), system_length);
    const std::wstring script = BriselReportJoin(folder, L"Report.ps1");
    const std::wstring powershell = BriselReportJoin(system_folder, L"WindowsPowerShell/v1.0/powershell.exe");
    // Set in this process so that the child, started with a null environment block, inherits a
    // module path holding only the system's module folder.
    const std::wstring modules = BriselReportJoin(system_folder, L"WindowsPowerShell/v1.0/Modules");
    ::SetEnvironmentVariableW(L"PSModulePath", modules.c_str());

    // Kept in a mutable string because CreateProcessW may write into its command-line buffer.
    std::wstring command_line = BriselReportCommandLine(powershell, script);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // The working directory is the launcher's folder, so relative paths inside the script resolve
    // there.
    if (!::CreateProcessW(powershell.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          folder.c_str(), &startup, &info)) {
        ShowError(L"无法启动问题报告工具，请将此提示截图发送给客服。");
        return 1;
    }
    ScopedHandle thread(info.hThread);
    ScopedHandle process(info.hProcess);
    DWORD exit_code = 1;
    ::WaitForSingleObject(process.Get(), INFINITE);
    // An exit code that cannot be read counts as failure 1.
    if (!::GetExitCodeProcess(process.Get(), &exit_code)) exit_code = 1;
    process.Reset();
    if (exit_code != 0) {
        ShowError(L"无法运行问题报告工具，请将此提示截图发送到" BRISEL_WIDE_TEXT(BRISEL_SUPPORT_EMAIL) L"。");
    }
    // Exit codes above INT_MAX become negative in this conversion.
    return static_cast<int>(exit_code);
}

}  // namespace brisel
