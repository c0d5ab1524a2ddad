// window_inspector.exe <pid>: the top-level windows of a process, with their controls, as JSON.

#include "tests/support/window_inspector_support.h"

#include <cstdio>
#include <cwchar>
#include <string>

// Parses its one argument as a decimal process id, rejecting an empty argument or trailing text
// with exit code 2, then prints the JSON from InspectProcessWindows for that process, indented by
// two spaces and followed by a newline, and returns 0.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: window_inspector <process id>\n", stderr);
        return 2;
    }
    wchar_t* end = nullptr;
    const unsigned long process_id = std::wcstoul(argv[1], &end, 10);
    if (end == argv[1] || *end != L'\0') {
        std::fputs("window_inspector: the process id must be a decimal number\n", stderr);
        return 2;
    }
    const std::string json = brisel::test::InspectProcessWindows(static_cast<DWORD>(process_id)).dump(2);
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
