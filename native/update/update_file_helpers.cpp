/*
 * Provides small Win32 helpers for locating the executable and the per-user updater folder,
 * creating folders, converting UTF-8 and building command lines. The path helpers work on text
 * alone and accept both separators. The functions that touch the system report failure as an empty
 * string or false rather than an error code.
 */
#include "native/update/update_file_helpers.h"

#include <windows.h>

#include <vector>

namespace brisel {

std::wstring BriselGetModulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A result equal to the buffer size means the path was truncated. The buffer then doubles
        // from MAX_PATH (260, 520 and so on up to 33280), and the loop gives up once the buffer is
        // larger than 32767.
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        if (buffer.size() > 32767) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring BriselParentPath(std::wstring_view path) {
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring_view::npos) return {};
    return std::wstring(path.substr(0, separator));
}

std::wstring BriselJoinPath(std::wstring_view base, std::wstring_view name) {
    if (base.empty()) return std::wstring(name);
    std::wstring joined(base);
    if (joined.back() != L'\\' && joined.back() != L'/') joined.push_back(L'\\');
    joined.append(name);
    return joined;
}

bool BriselIsExistingDirectory(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool BriselEnsureDirectory(const std::wstring& path) {
    if (path.empty()) return false;
    if (BriselIsExistingDirectory(path)) return true;
    const std::wstring parent = BriselParentPath(path);
    // Parents are created first, recursively, until an existing folder or a path with no separator
    // is reached.
    if (!parent.empty() && !BriselIsExistingDirectory(parent) && !BriselEnsureDirectory(parent)) return false;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
    // An already-exists error counts as success only when the path is now a folder, so a file of
    // that name fails.
    return ::GetLastError() == ERROR_ALREADY_EXISTS && BriselIsExistingDirectory(path);
}

std::wstring BriselGetLocalAppDataFolder() {
    std::vector<wchar_t> buffer(32768);
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
    // A result of the buffer size or more is the size the value would need, meaning it did not
    // fit.
    if (length == 0 || length >= buffer.size()) return {};
    return std::wstring(buffer.data(), length);
}

std::wstring BriselUpdaterCopyPath() {
    const std::wstring local = BriselGetLocalAppDataFolder();
    if (local.empty()) return {};
    const std::wstring folder = BriselJoinPath(BriselJoinPath(local, L"Brisel"), L"Updater");
    if (!BriselEnsureDirectory(folder)) return {};
    return BriselJoinPath(folder, L"Brisel Updater.exe");
}

std::wstring BriselUtf8ToWideStrict(std::string_view bytes) {
    // The size cap keeps the length within the int that MultiByteToWideChar takes.
    // MB_ERR_INVALID_CHARS makes any invalid sequence return 0, so the conversion either fully
    // succeeds or returns empty.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length) != length) {
        return {};
    }
    return wide;
}

std::wstring BriselQuoteArgument(std::wstring_view argument) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes just before a quote are doubled, plus one more to escape the quote, so
            // a\"b becomes "a\\\"b". Backslashes anywhere else are copied as they are.
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

void BriselAppendArgument(std::wstring* command_line, std::wstring_view argument) {
    if (command_line == nullptr) return;
    if (!command_line->empty()) command_line->push_back(L' ');
    command_line->append(BriselQuoteArgument(argument));
}

}  // namespace brisel
