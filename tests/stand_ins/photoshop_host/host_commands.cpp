/*
 * Interprets the simulated host's command lines. RunCommand splits a line at its first space into
 * a name and an argument, looks the name up in a fixed table, falls back to the document commands,
 * and reports names it does not know. Handlers change the shared HostState, start and watch the
 * companion process, or block while PumpMessages keeps the host's windows answering. Everything
 * observable goes into the report file as one JSON object per line. Report reopens and flushes
 * that file on every call, so a test can read it while the host runs.
 */
#include "tests/stand_ins/photoshop_host/host_commands.h"

#include "tests/stand_ins/photoshop_host/document_windows.h"
#include "tests/stand_ins/photoshop_host/plugin_commands.h"

#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"

#include <functional>
#include <map>

namespace brisel::stand_in {
namespace {

std::string Utf8(const std::wstring& text) { return BriselWideToUtf8Replacing(text); }

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            wsprintfA(buffer, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buffer;
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

// Accepts plain decimal digits only. Empty text, or any other character such as a sign or a space,
// gives the fallback: "250" is 250, and "25ms" is the fallback.
DWORD ParseNumber(const std::wstring& text, DWORD fallback) {
    if (text.empty()) return fallback;
    DWORD value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return fallback;
        value = value * 10 + static_cast<DWORD>(c - L'0');
    }
    return value;
}

std::wstring ExecutableFolder() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    std::wstring path(buffer, length);
    // The executable's full path is cut at its last backslash or slash, leaving the folder.
    return path.substr(0, path.find_last_of(L"\\/"));
}

// Without a configured path the companion is looked for beside the host executable. With pid
// binding the host's own process ID goes on the companion's command line. The thread handle is
// closed at once. The new process handle replaces any earlier one, so only the latest companion is
// waited on or sent a quit.
void StartCompanion(HostState& state, const std::wstring&) {
    const std::wstring path = state.companionPath.empty() ? ExecutableFolder() + L"\\Brisel.exe" : state.companionPath;
    std::wstring command = L"\"" + path + L"\"";
    if (state.binding == CompanionBinding::ProcessId) {
        command += L" --photoshop-process-id=" + std::to_wstring(::GetCurrentProcessId());
    }
    if (!state.companionArguments.empty()) command += L" " + state.companionArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // The command line is passed through data() because CreateProcessW takes a writable buffer for
    // it.
    if (!::CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        Report(state, "{\"event\":\"companion.start-failed\",\"error\":" + std::to_string(::GetLastError()) + "}");
        return;
    }
    ::CloseHandle(info.hThread);
    if (state.companionProcess != nullptr) ::CloseHandle(state.companionProcess);
    state.companionProcess = info.hProcess;
    state.companionProcessId = info.dwProcessId;
    state.companionThreadId = info.dwThreadId;
    Report(state, "{\"event\":\"companion.started\",\"pid\":" + std::to_string(info.dwProcessId) +
                      ",\"threadId\":" + std::to_string(info.dwThreadId) + "}");
}

// A missing or non-numeric argument waits one second, dispatching messages all the while.
void Wait(HostState& state, const std::wstring& argument) { PumpMessages(state, ParseNumber(argument, 1000)); }

// "wait-file <path>": keeps pumping until the file exists (at most 60 s), so a test decides when the
// commands after it run.
void WaitFile(HostState& state, const std::wstring& argument) {
    const ULONGLONG deadline = ::GetTickCount64() + 60000;
    // Polls for the file between 20 ms slices of pumping, so windows and copied-data commands are
    // still served while the test has not yet written it.
    while (::GetFileAttributesW(argument.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetTickCount64() < deadline) {
        PumpMessages(state, 20);
    }
    // The file is checked once more after the loop, so one that appears during the last slice
    // still counts as seen.
    Report(state, ::GetFileAttributesW(argument.c_str()) != INVALID_FILE_ATTRIBUTES ? "{\"event\":\"file.seen\"}"
                                                                                  : "{\"event\":\"file.timeout\"}");
}

// Does nothing without a companion. With no number, the pump ends only when the companion's handle
// is signalled or a WM_QUIT arrives. An exit code of STILL_ACTIVE afterwards means the timeout
// came first.
void WaitCompanion(HostState& state, const std::wstring& argument) {
    if (state.companionProcess == nullptr) return;
    PumpMessages(state, ParseNumber(argument, INFINITE), state.companionProcess);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(state.companionProcess, &code);
    if (code == STILL_ACTIVE) {
        Report(state, "{\"event\":\"companion.still-running\"}");
        return;
    }
    Report(state, "{\"event\":\"companion.exited\",\"exitCode\":" + std::to_string(code) + "}");
}

void PostQuitToCompanion(HostState& state, const std::wstring& argument) {
    // The number becomes WM_QUIT's wparam, 0 by default, and goes to the companion's first thread.
    if (state.companionThreadId == 0) return;
    ::PostThreadMessageW(state.companionThreadId, WM_QUIT, ParseNumber(argument, 0), 0);
}

// Only sets flags. wWinMain stops before the next command and returns this code.
void Exit(HostState& state, const std::wstring& argument) {
    state.exitRequested = true;
    state.exitCode = static_cast<int>(ParseNumber(argument, 0));
}

// An abrupt end without any clean-up, as a crashing host would leave things.
void Crash(HostState& state, const std::wstring&) {
    // Report flushes before the process is terminated, so the crash event is in the file when the
    // test reads it.
    Report(state, "{\"event\":\"host.crash\"}");
    ::TerminateProcess(::GetCurrentProcess(), 0xC0000005);
}

// A host that stops answering: no message is pumped any more.
void Hang(HostState& state, const std::wstring&) {
    // The event is written before the thread sleeps forever, so a test can tell the hang began.
    Report(state, "{\"event\":\"host.hang\"}");
    ::Sleep(INFINITE);
}

void Title(HostState& state, const std::wstring& argument) { ::SetWindowTextW(state.mainWindow, argument.c_str()); }

// Subclass procedure of the text field. The state pointer and the original procedure are read from
// the window properties that FocusEdit sets. Key messages are reported as window "edit", and every
// message then goes on to the original Edit procedure.
LRESULT CALLBACK EditRecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto* state = reinterpret_cast<const HostState*>(::GetPropW(window, L"BriselHostState"));
    const auto original = reinterpret_cast<WNDPROC>(::GetPropW(window, L"BriselHostEditProc"));
    if (state != nullptr && (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
                             message == WM_SYSKEYUP)) {
        ReportKey(*state, "edit", message, wparam);
    }
    return ::CallWindowProcW(original, window, message, wparam, lparam);
}

// A text field inside the main window takes the keyboard focus (created on first use).
void FocusEdit(HostState& state, const std::wstring&) {
    // The field is created and subclassed once and then kept. It holds a pointer to state, which
    // lives in wWinMain for the whole run.
    if (state.editWindow == nullptr) {
        state.editWindow = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 8,
                                             8, 240, 24, state.mainWindow, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::SetPropW(state.editWindow, L"BriselHostState", &state);
        const LONG_PTR original = ::SetWindowLongPtrW(state.editWindow, GWLP_WNDPROC,
                                                      reinterpret_cast<LONG_PTR>(EditRecordingProc));
        ::SetPropW(state.editWindow, L"BriselHostEditProc", reinterpret_cast<HANDLE>(original));
    }
    ::SetForegroundWindow(state.mainWindow);
    ::SetFocus(state.editWindow);
    Report(state, "{\"event\":\"host.focus\",\"window\":\"edit\"}");
}

void FocusMain(HostState& state, const std::wstring&) {
    ::SetForegroundWindow(state.mainWindow);
    ::SetFocus(state.mainWindow);
    Report(state, "{\"event\":\"host.focus\",\"window\":\"main\"}");
}

using Handler = std::function<void(HostState&, const std::wstring&)>;

// Built on first use as a function-local static. Lookup is by the exact, case-sensitive name.
const std::map<std::wstring, Handler>& Commands() {
    static const std::map<std::wstring, Handler> commands = {
        {L"start-companion", StartCompanion},
        {L"wait", Wait},
        {L"wait-companion", WaitCompanion},
        {L"wait-file", WaitFile},
        {L"post-quit-companion", PostQuitToCompanion},
        {L"exit", Exit},
        {L"crash", Crash},
        {L"hang", Hang},
        {L"title", Title},
        {L"plugin-connect", PluginConnect},
        {L"plugin-answer", PluginAnswer},
        {L"plugin-run", PluginRun},
        {L"plugin-send", PluginSend},
        {L"plugin-close", PluginClose},
        {L"plugin-brush", PluginBrush},
        {L"plugin-tools", PluginTools},
        {L"plugin-color", PluginColor},
        {L"plugin-thumbnails", PluginThumbnails},
        {L"focus-edit", FocusEdit},
        {L"focus-main", FocusMain},
    };
    return commands;
}

}  // namespace

// Opens the file for appending on every line, creating it when missing. The share flags let a
// reader keep it open meanwhile. Flushing after each line means an event written just before
// TerminateProcess or an endless Sleep still reaches the test.
void Report(const HostState& state, const std::string& json_object) {
    if (state.reportPath.empty()) return;
    ScopedFile file(::CreateFileW(state.reportPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string line = json_object + "\n";
    DWORD written = 0;
    ::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::FlushFileBuffers(file.Get());
}

void ReportKey(const HostState& state, const char* window, UINT message, WPARAM virtual_key) {
    Report(state, std::string("{\"event\":\"host.key\",\"window\":\"") + window + "\",\"message\":" +
                      std::to_string(message) + ",\"vk\":" + std::to_string(virtual_key) + "}");
}

// "wait 250" gives name "wait" and argument "250", and "exit" gives an empty argument. Only the
// first space splits, so an argument can itself contain spaces.
bool RunCommand(HostState& state, const std::wstring& line) {
    const size_t space = line.find(L' ');
    const std::wstring name = line.substr(0, space);
    const std::wstring argument = space == std::wstring::npos ? std::wstring() : line.substr(space + 1);
    const auto found = Commands().find(name);
    // The fixed table is tried first, then the document commands. The unknown-command event is
    // written only when neither knows the name.
    if (found == Commands().end() && RunDocumentCommand(state, name, argument)) return true;
    if (found == Commands().end()) {
        Report(state, "{\"event\":\"host.command.unknown\",\"command\":" + JsonText(Utf8(line)) + "}");
        return false;
    }
    found->second(state, argument);
    return true;
}

// Dispatches every queued message, then waits in slices of at most 50 ms until new input arrives,
// the deadline passes or handle is signalled. For 120 ms that is waits of 50, 50 and 20. A WM_QUIT
// sets exitRequested and returns at once, leaving wWinMain to end the run. INFINITE maps to the
// largest deadline.
void PumpMessages(HostState& state, DWORD milliseconds, HANDLE handle) {
    const ULONGLONG deadline = milliseconds == INFINITE ? ~0ull : ::GetTickCount64() + milliseconds;
    for (;;) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                state.exitRequested = true;
                return;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return;
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50));
        const DWORD count = handle != nullptr ? 1 : 0;
        // MWMO_INPUTAVAILABLE makes the wait also return for input that was already queued but not
        // yet removed.
        const DWORD result = ::MsgWaitForMultipleObjectsEx(count, count ? &handle : nullptr, slice, QS_ALLINPUT,
                                                           MWMO_INPUTAVAILABLE);
        // Any other result, such as a message or a slice timeout, goes round the loop again.
        if (count != 0 && result == WAIT_OBJECT_0) return;
    }
}

}  // namespace brisel::stand_in
