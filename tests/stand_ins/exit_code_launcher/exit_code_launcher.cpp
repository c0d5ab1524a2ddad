// exit_code_launcher.exe <program> [arguments...]
// Prints "exitCode=<unsigned decimal> hex=0x<8 digits>" and exits 0 when the program ran,
// 2 when it could not be started.

#include "tests/support/command_line.h"

#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
    std::wstring command = brisel::CommandLineAfterProgramName();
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
