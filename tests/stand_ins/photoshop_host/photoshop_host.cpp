// The simulated host application. Usage:
//   Photoshop.exe [--companion=<exe>] [--companion-args=<text>] [--bind=child|pid]
//                 [--report=<file>] [--plugin-port=<port>] [--do=<command>]...
// Commands run in order (see host_commands.cpp); afterwards the host runs until its window is
// closed, unless a command asked it to exit.
// Key messages that reach its main window or its text field are reported as "host.key"; tests post
// kHostFocusEditMessage or kHostFocusMainMessage to move the keyboard focus while it runs.

#include "tests/stand_ins/photoshop_host/document_windows.h"
#include "tests/stand_ins/photoshop_host/host_commands.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

using brisel::stand_in::HostState;

// Points at the HostState in wWinMain for the whole run. It is set before any window exists, so
// messages sent during CreateWindowExW already find it.
HostState* g_state = nullptr;  // the window procedure reports through it

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // Key messages are reported as window "main" and still go to DefWindowProcW, so system
            // keys keep their default handling.
            if (g_state != nullptr) brisel::stand_in::ReportKey(*g_state, "main", message, wparam);
            return ::DefWindowProcW(window, message, wparam, lparam);
        // The posted focus messages run the same table commands a --do line would, so they write
        // "host.focus" events too.
        case brisel::stand_in::kHostFocusEditMessage:
            if (g_state != nullptr) brisel::stand_in::RunCommand(*g_state, L"focus-edit");
            return 0;
        case brisel::stand_in::kHostFocusMainMessage:
            if (g_state != nullptr) brisel::stand_in::RunCommand(*g_state, L"focus-main");
            return 0;
        // Keeps the first document inside its frame as the client area changes.
        case WM_SIZE:
            if (g_state != nullptr) brisel::stand_in::FitFirstDocument(*g_state, LOWORD(lparam), HIWORD(lparam));
            return 0;
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            // Only copied data tagged with kHostCommandCopyData is run. The byte count divided by
            // the character size gives the length, so the text needs no terminator. The return
            // value tells the sender whether the command was known.
            if (g_state == nullptr || data == nullptr || data->dwData != brisel::stand_in::kHostCommandCopyData) return FALSE;
            const std::wstring line(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
            return brisel::stand_in::RunCommand(*g_state, line) ? TRUE : FALSE;
        }
        // Destroying the window posts WM_QUIT, which PumpMessages turns into exitRequested, ending
        // the run.
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

// On a match, rest gets the text after the prefix: "--bind=pid" with prefix "--bind=" gives "pid".
bool StartsWith(const std::wstring& text, const wchar_t* prefix, std::wstring* rest) {
    const std::wstring p = prefix;
    if (text.compare(0, p.size(), p) != 0) return false;
    *rest = text.substr(p.size());
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    HostState state;
    g_state = &state;
    std::vector<std::wstring> commands;
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        const std::wstring arg = argv[i];
        std::wstring value;
        // Options are matched by prefix and may come in any order. Arguments that match no prefix
        // are ignored, and any --bind value other than "pid" chooses child binding.
        if (StartsWith(arg, L"--companion=", &value)) state.companionPath = value;
        else if (StartsWith(arg, L"--companion-args=", &value)) state.companionArguments = value;
        else if (StartsWith(arg, L"--bind=", &value)) state.binding = value == L"pid" ? brisel::stand_in::CompanionBinding::ProcessId : brisel::stand_in::CompanionBinding::Child;
        else if (StartsWith(arg, L"--report=", &value)) state.reportPath = value;
        else if (StartsWith(arg, L"--do=", &value)) commands.push_back(value);
        else if (StartsWith(arg, L"--plugin-port=", &value)) state.pluginPort = static_cast<std::uint16_t>(std::stoul(value));
    }
    if (argv != nullptr) ::LocalFree(argv);

    WNDCLASSEXW main_class{sizeof(main_class)};
    main_class.lpfnWndProc = MainWindowProc;
    main_class.hInstance = instance;
    main_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    main_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    main_class.lpszClassName = L"Photoshop";
    ::RegisterClassExW(&main_class);

    state.mainWindow = ::CreateWindowExW(0, L"Photoshop", L"Photoshop (simulated host)", WS_OVERLAPPEDWINDOW,
                                         40, 40, 1200, 800, nullptr, nullptr, instance, nullptr);
    // The first document is sized from the main window's client area, so it is made after that
    // window and before it is shown.
    brisel::stand_in::CreateFirstDocument(state, instance);
    ::ShowWindow(state.mainWindow, SW_SHOW);
    ::UpdateWindow(state.mainWindow);
    // Written once the windows exist and before any command runs, so a test can wait for it.
    brisel::stand_in::Report(state, "{\"event\":\"host.ready\",\"pid\":" + std::to_string(::GetCurrentProcessId()) + "}");

    // Commands run in order on this thread. An exit command, or a WM_QUIT seen while one pumps,
    // stops the rest.
    for (const std::wstring& command : commands) {
        if (state.exitRequested) break;
        brisel::stand_in::RunCommand(state, command);
    }
    while (!state.exitRequested) brisel::stand_in::PumpMessages(state, INFINITE);

    // Reported on every orderly end, including when the window was closed rather than an exit
    // command given.
    brisel::stand_in::Report(state, "{\"event\":\"host.exit\",\"exitCode\":" + std::to_string(state.exitCode) + "}");
    if (state.companionProcess != nullptr) ::CloseHandle(state.companionProcess);
    if (::IsWindow(state.mainWindow)) ::DestroyWindow(state.mainWindow);
    return state.exitCode;
}
