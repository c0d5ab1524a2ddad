#pragma once
// File, folder, path and command-line helpers of the updater launch, compiled into the companion and
// into the updater program.

#include <string>
#include <string_view>

namespace brisel {

// Full path of the running executable; empty on failure.
std::wstring BriselGetModulePath();
// Text before the last "\" or "/"; empty when there is none.
std::wstring BriselParentPath(std::wstring_view path);
// name when base is empty, else base + "\" (unless base already ends in a separator) + name.
std::wstring BriselJoinPath(std::wstring_view base, std::wstring_view name);
bool BriselIsExistingDirectory(const std::wstring& path);
// Creates the folder and any missing parents.
bool BriselEnsureDirectory(const std::wstring& path);
// "LOCALAPPDATA"; empty when absent or too long.
std::wstring BriselGetLocalAppDataFolder();
// %LOCALAPPDATA%\Brisel\Updater\Brisel Updater.exe, with the folders created; empty on failure.
std::wstring BriselUpdaterCopyPath();
// Strict UTF-8 to UTF-16; empty for empty or invalid input.
std::wstring BriselUtf8ToWideStrict(std::string_view bytes);
// One argument quoted so that the Windows command-line parser gives it back unchanged.
std::wstring BriselQuoteArgument(std::wstring_view argument);
// Appends a separating space (when the line is not empty) and the quoted argument.
void BriselAppendArgument(std::wstring* command_line, std::wstring_view argument);

}  // namespace brisel
