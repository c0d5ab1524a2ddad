// Appends one JSON line {"commandLine", "currentDirectory", "psModulePath"} to the file named by
// BRISEL_STAND_IN_RECORD and exits with BRISEL_STAND_IN_EXIT_CODE (0 when unset).

#include "native/app/text_conversion.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

std::wstring Variable(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    // GetEnvironmentVariableW returns 0 when the variable is unset or empty, and returns the
    // required size when the buffer is too small, so only a length strictly between 0 and 32768
    // means the value was copied; anything else yields an empty string.
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring record = Variable(L"BRISEL_STAND_IN_RECORD");
    if (!record.empty()) {
        wchar_t directory[32768];
        const DWORD length = ::GetCurrentDirectoryW(32768, directory);
        nlohmann::json line = {
            {"commandLine", brisel::BriselWideToUtf8Replacing(::GetCommandLineW())},
            {"currentDirectory", brisel::BriselWideToUtf8Replacing(std::wstring(directory, length))},
            {"psModulePath", brisel::BriselWideToUtf8Replacing(Variable(L"PSModulePath"))},
        };
        const std::string text = line.dump() + "\n";
        // OPEN_ALWAYS creates the record file if needed, and FILE_APPEND_DATA puts each write at
        // its end, so each run adds one line after those of earlier runs.
        HANDLE file = ::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        // If the file cannot be opened, nothing is recorded, but the exit code below is still
        // returned.
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            ::CloseHandle(file);
        }
    }
    const std::wstring code = Variable(L"BRISEL_STAND_IN_EXIT_CODE");
    // wcstoul reads leading decimal digits: "3" gives 3, and text with no leading digits gives 0.
    return code.empty() ? 0 : static_cast<int>(std::wcstoul(code.c_str(), nullptr, 10));
}
