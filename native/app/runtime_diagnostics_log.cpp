/*
 * Writes a JSON-lines diagnostics log: one object per event, with UTC time, tick count, process
 * id, session start time, event and detail. Each WriteEvent builds the escaped line under the
 * object's mutex and makes sure the log folder exists. When the line would push the file past the
 * size limit, it first rotates the file to a ".previous" copy. It then opens, appends, flushes and
 * closes. Any failure, including a thrown exception, is sent to the debugger output and returned
 * as false.
 */
#include "native/app/runtime_diagnostics_log.h"

#include "native/app/scoped_win.h"

#include <windows.h>

#include <cstdio>

namespace brisel {
namespace {

constexpr const char* kWriteFailedDebugText = "Brisel runtime diagnostic log write failed.\n";

void ReportWriteFailure() noexcept { ::OutputDebugStringA(kWriteFailedDebugText); }

std::string UtcNowText() {
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    char buffer[32];
    // The format yields 24 characters (date, T, time with milliseconds, Z), so the 32-byte buffer
    // holds it with room to spare.
    std::snprintf(buffer, sizeof(buffer), "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return buffer;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring StripTrailingSeparators(std::wstring path) {
    while (!path.empty() && IsSeparator(path.back())) path.pop_back();
    return path;
}

// Creates the folder and every missing folder above it.
bool CreateFolderTree(const std::wstring& folder) {
    // Parents are created first by recursion. An existing path is accepted only if it is a folder,
    // so a file of that name makes the whole call fail.
    const std::wstring path = StripTrailingSeparators(folder);
    if (path.empty()) return true;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A drive root ("C:") is never created.
    if (path.size() == 2 && path[1] == L':') return false;
    const size_t separator = path.find_last_of(L"\\/");
    // The separator > 0 test keeps a path with a leading separator from recursing on an empty
    // string.
    if (separator != std::wstring::npos && separator > 0) {
        if (!CreateFolderTree(path.substr(0, separator))) return false;
    }
    if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
    // A folder created by someone else between the check and this call still counts as success.
    return ::GetLastError() == ERROR_ALREADY_EXISTS;
}

std::wstring ParentFolder(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    // A bare file name has no parent; the empty result is accepted by CreateFolderTree with
    // nothing to create.
    if (separator == std::wstring::npos) return {};
    return StripTrailingSeparators(path.substr(0, separator));
}

}  // namespace

std::string BriselEscapeLogText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20) {
            out += "\\u00";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::wstring BriselRuntimeLogPathForSettings(const std::wstring& settings_file_path) {
    if (settings_file_path.empty()) return {};
    const size_t separator = settings_file_path.find_last_of(L"\\/");
    // Example: "C:\data\settings.ini" gives "C:\data\diagnostics\runtime.log". A bare file name
    // gives "\diagnostics\runtime.log".
    const std::wstring folder = separator == std::wstring::npos ? std::wstring() : settings_file_path.substr(0, separator);
    return folder + L"\\diagnostics\\runtime.log";
}

BriselRuntimeDiagnosticsLog::BriselRuntimeDiagnosticsLog(std::wstring path) noexcept : path_(std::move(path)) {
    // Building the text can throw from std::string. Because the constructor is noexcept, the start
    // time falls back to empty and the log is still used.
    try {
        start_time_ = UtcNowText();
    } catch (...) {
        ReportWriteFailure();
        start_time_.clear();
    }
    WriteEvent("session.start", "");
}

BriselRuntimeDiagnosticsLog::~BriselRuntimeDiagnosticsLog() { WriteEvent("session.end", ""); }

bool BriselRuntimeDiagnosticsLog::WriteEvent(std::string_view event, std::string_view detail) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        std::string line;
        line.reserve(event.size() + detail.size() + 160);
        line += "{\"utc\":\"";
        line += BriselEscapeLogText(UtcNowText());
        line += "\",\"tickMs\":";
        line += std::to_string(::GetTickCount64());
        line += ",\"pid\":";
        line += std::to_string(::GetCurrentProcessId());
        line += ",\"sessionStart\":\"";
        line += BriselEscapeLogText(start_time_);
        line += "\",\"event\":\"";
        line += BriselEscapeLogText(event);
        line += "\",\"detail\":\"";
        line += BriselEscapeLogText(detail);
        line += "\"}\n";

        // One line longer than the whole file limit can never fit, even in a fresh file, so it is
        // refused before anything on disk is touched.
        if (path_.empty() || line.size() > kBriselRuntimeLogMaxBytes) {
            ReportWriteFailure();
            return false;
        }
        if (!CreateFolderTree(ParentFolder(path_))) {
            ReportWriteFailure();
            return false;
        }

        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (::GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) {
            const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            // Example: a 4,194,200-byte file plus a 200-byte line is 4,194,400, which is over
            // 4,194,304. The older ".previous" is deleted (a missing one is fine), the current
            // file is renamed to take its place, and the line starts a new file.
            if (size + line.size() > kBriselRuntimeLogMaxBytes) {
                const std::wstring previous = path_ + L".previous";
                if (!::DeleteFileW(previous.c_str())) {
                    const DWORD error = ::GetLastError();
                    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                        ReportWriteFailure();
                        return false;
                    }
                }
                if (!::MoveFileW(path_.c_str(), previous.c_str())) {
                    ReportWriteFailure();
                    return false;
                }
            }
        } else {
            // No log file yet is the normal first-write case; any other attribute error stops the
            // write.
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                ReportWriteFailure();
                return false;
            }
        }

        // FILE_APPEND_DATA puts every write at the end, FILE_SHARE_READ lets readers open the log
        // meanwhile, and OPEN_ALWAYS creates the fresh file after a rotation.
        ScopedFile file(::CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            ReportWriteFailure();
            return false;
        }
        DWORD written = 0;
        const BOOL wrote = ::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        // A short write counts as failure, and the flush is what makes the line survive a crash
        // right after this call.
        if (!wrote || written != line.size() || !::FlushFileBuffers(file.Get())) {
            ReportWriteFailure();
            return false;
        }
        return true;
    } catch (...) {
        ReportWriteFailure();
        return false;
    }
}

}  // namespace brisel
