// exit_code_launcher.exe <program> [arguments...]
// Prints "exitCode=<unsigned decimal> hex=0x<8 digits>" and exits 0 when the program ran,
// 2 when it could not be started.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The rest of our own command line after the first argument, unchanged.
std::wstring CommandLineAfterProgramName() {
    const wchar_t* line = ::GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t')) break;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

}  // namespace

int wmain() {
    std::wstring command = CommandLineAfterProgramName();
    if (command.empty()) {
        std::fputs("usage: exit_code_launcher.exe <program> [arguments...]\n", stderr);
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "could not start the program (error %lu)\n", ::GetLastError());
        return 2;
    }
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    std::printf("exitCode=%lu hex=0x%08lX\n", code, code);
    std::fflush(stdout);
    return 0;
}
