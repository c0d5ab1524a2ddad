#pragma once
// For the launchers that run another program with the rest of their own command line.

#include <windows.h>

#include <string>

namespace brisel {

// The rest of our own command line after the first argument, unchanged.
inline std::wstring CommandLineAfterProgramName() {
    const wchar_t* line = ::GetCommandLineW();
    bool quoted = false;
    for (; *line != L'\0'; ++line) {
        if (*line == L'"') quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t')) break;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

}  // namespace brisel
