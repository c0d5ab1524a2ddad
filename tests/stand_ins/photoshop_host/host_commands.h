#pragma once
// The simulated host's commands. A command is one line: a name and an optional argument text.
// Tests pass them as --do=<line> in order; new commands are added to the table in host_commands.cpp.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brisel::stand_in {

enum class CompanionBinding { Child, ProcessId };

// Posted to the main window by tests while the host runs: the same as the commands "focus-edit"
// and "focus-main".
constexpr UINT kHostFocusEditMessage = WM_APP + 1;
constexpr UINT kHostFocusMainMessage = WM_APP + 2;

// One document: its "OWL.Document", "PSViewC" view and "Static" canvas, and the floating top-level
// window that holds it (null for a document in the main window).
struct HostDocument {
    HWND document = nullptr;
    HWND view = nullptr;
    HWND canvas = nullptr;
    HWND floatingWindow = nullptr;
};

struct HostState {
    HWND mainWindow = nullptr;
    HWND documentWindow = nullptr;  // the first document's view
    std::vector<HostDocument> documents;  // see document_windows.h
    HWND editWindow = nullptr;  // a text field, created by "focus-edit"
    std::wstring companionPath;       // default: Brisel.exe beside the host
    std::wstring companionArguments;  // appended to the companion's command line
    CompanionBinding binding = CompanionBinding::Child;
    std::wstring reportPath;          // JSON lines of what happened, for tests to read
    HANDLE companionProcess = nullptr;
    DWORD companionProcessId = 0;
    DWORD companionThreadId = 0;
    std::uint16_t pluginPort = 47831;  // where the host's plug-in connects
    bool exitRequested = false;
    int exitCode = 0;
};

// Appends one JSON line to the report file (when one was given) and flushes it.
void Report(const HostState& state, const std::string& json_object);

// Reports a key message that reached one of the host's windows ("host.key", window "main" or "edit").
void ReportKey(const HostState& state, const char* window, UINT message, WPARAM virtual_key);

// Runs one command line; false when the command is unknown (reported as "host.command.unknown").
bool RunCommand(HostState& state, const std::wstring& line);

// Pumps the host's messages for at most `milliseconds`, or until `handle` (optional) is signalled.
void PumpMessages(HostState& state, DWORD milliseconds, HANDLE handle = nullptr);

}  // namespace brisel::stand_in
