// host_command.exe <command line> [--pid=<host process id>]: runs one command in the running simulated
// host (WM_COPYDATA to its main window), as tests and tools/run scenes change its documents or send
// plug-in events while it runs. Exit 0 when the host ran it, 1 when it did not, 2 when no host runs.

#include "tests/stand_ins/photoshop_host/document_windows.h"

#include <shellapi.h>

#include <string>

namespace {

struct Search {
    DWORD pid = 0;
    HWND found = nullptr;
};

BOOL CALLBACK FindHost(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    wchar_t name[32];
    if (::GetClassNameW(window, name, 32) == 0 || std::wstring(name) != L"Photoshop") return TRUE;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (search.pid != 0 && pid != search.pid) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    Search search;
    std::wstring line;
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg.rfind(L"--pid=", 0) == 0) search.pid = static_cast<DWORD>(std::stoul(arg.substr(6)));
        else line = line.empty() ? arg : line + L" " + arg;
    }
    if (argv != nullptr) ::LocalFree(argv);
    ::EnumWindows(FindHost, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return 2;
    COPYDATASTRUCT data{brisel::stand_in::kHostCommandCopyData, static_cast<DWORD>(line.size() * sizeof(wchar_t)),
                        line.data()};
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(search.found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                               &result)) {
        return 1;
    }
    return result == TRUE ? 0 : 1;
}
