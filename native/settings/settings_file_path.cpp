/*
 * Builds the settings file path from the APPDATA environment variable plus two fixed parts,
 * returning an empty path when the variable is absent or does not fit the buffer.
 */
#include "native/settings/settings_file_path.h"

#include <windows.h>

namespace brisel {
namespace {

void AppendPathPart(std::wstring& path, const wchar_t* part) {
    // A separator is added only when the path does not already end in one, so "C:\X\" plus
    // "Brisel" gets a single backslash.
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path.push_back(L'\\');
    path += part;
}

}  // namespace

std::wstring BriselGetSettingsFilePath() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring path(buffer, length);
    AppendPathPart(path, L"Brisel");
    AppendPathPart(path, L"settings-v2.ini");
    return path;
}

}  // namespace brisel
