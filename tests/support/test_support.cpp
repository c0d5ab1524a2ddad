/*
 * Gives tests their file, folder, environment and process helpers. ScratchFolder makes a uniquely
 * named folder under the temp path and removes it through RemoveTree. ScopedEnvironmentVariable
 * saves one variable and restores it around a scope. ReadLiveProfileString goes through
 * ReadLiveFile, which keeps a process-wide cache of each file's bytes keyed by path and rereads
 * only after the size or times change, and it parses a temporary copy of those bytes. RunProcess
 * builds its environment with BuildEnvironmentBlock, and PumpUntil checks a condition between
 * rounds of PumpPending.
 */
#include "tests/support/test_support.h"

#include "native/app/scoped_win.h"

#include <shellapi.h>

#include <atomic>
#include <map>
#include <mutex>

namespace brisel::test {

std::wstring ExecutableFolder() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    std::wstring path(buffer, length);
    // Both separators are searched for; a path with neither yields the current folder ".".
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

std::wstring SiblingPath(const std::wstring& file_name) { return ExecutableFolder() + L"\\" + file_name; }

ScratchFolder::ScratchFolder(const std::wstring& tag) {
    // The counter, the process id and the tick count together keep apart folders made in the same
    // millisecond, by this process or by another one.
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH];
    const DWORD length = ::GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp, length);
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    for (;;) {
        path_ = base + L"\\" + tag + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(counter++);
        // Creation fails when the name is taken, so the loop tries again with the next counter
        // value.
        if (::CreateDirectoryW(path_.c_str(), nullptr)) break;
    }
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const std::wstring& name, const std::wstring* value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name.c_str(), buffer, 32768);
    // A zero length means the variable is unset; a length of 32768 or more is the size a longer
    // value would need. A null value removes the variable for the scope.
    had_value_ = length > 0 && length < 32768;
    if (had_value_) old_value_.assign(buffer, length);
    ::SetEnvironmentVariableW(name.c_str(), value == nullptr ? nullptr : value->c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    ::SetEnvironmentVariableW(name_.c_str(), had_value_ ? old_value_.c_str() : nullptr);
}

bool RemoveTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    // A reparse point is removed itself and never entered, so the walk never follows a junction or
    // link out of the tree.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW data{};
        HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name == L"." || name == L"..") continue;
                // Failures inside are not returned; a child that stays makes the RemoveDirectoryW
                // below fail, and that is the result the caller sees.
                RemoveTree(path + L"\\" + name);
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        return ::RemoveDirectoryW(path.c_str()) != FALSE;
    }
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The read-only attribute has just been cleared, because DeleteFileW refuses read-only files;
    // a reparse point to a folder is removed as a directory.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ::RemoveDirectoryW(path.c_str()) != FALSE;
    return ::DeleteFileW(path.c_str()) != FALSE;
}

bool ReadFileBytes(const std::wstring& path, std::string* out) {
    // All sharing is granted, so a file another process holds open or is replacing can still be
    // read.
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::string bytes;
    char buffer[65536];
    // The loop ends on the zero-byte read at the end of the file, or on a failed read.
    DWORD read = 0;
    while (::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    *out = std::move(bytes);
    return true;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS truncates an existing file; with no sharing, the file is held alone while it
    // is written.
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

namespace {

// What a file held when it was last read, and its attributes then: polls stat the file (no handle)
// and open it only after a change.
struct LiveFile {
    WIN32_FILE_ATTRIBUTE_DATA seen{};
    std::string bytes;
};

// The write and creation times and the size come from a stat that needs no handle; equal values
// let the cached bytes be reused.
bool SameAttributes(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b) {
    const auto same = [](const FILETIME& x, const FILETIME& y) { return ::CompareFileTime(&x, &y) == 0; };
    return same(a.ftLastWriteTime, b.ftLastWriteTime) && same(a.ftCreationTime, b.ftCreationTime) &&
           a.nFileSizeLow == b.nFileSizeLow && a.nFileSizeHigh == b.nFileSizeHigh;
}

bool ReadLiveFile(const std::wstring& path, std::string* out) {
    // One cache for the whole process. The mutex makes the stat, the read and the update of each
    // call a single step, so threads never see a half-updated entry.
    static std::mutex lock;
    static std::map<std::wstring, LiveFile> files;
    const std::lock_guard<std::mutex> guard(lock);
    WIN32_FILE_ATTRIBUTE_DATA now{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &now)) {
        // A missing file drops its entry, so a later file at the same path is read afresh.
        files.erase(path);
        return false;
    }
    const auto known = files.find(path);
    if (known != files.end() && SameAttributes(known->second.seen, now)) {
        *out = known->second.bytes;
        return true;
    }
    LiveFile read{now, {}};
    // After a failed read the old entry stays, but its attributes differ from now, so the next
    // call reads again.
    if (!ReadFileBytes(path, &read.bytes)) return false;
    // A write that lands between the stat and the read leaves newer bytes under older attributes:
    // keep them only if the attributes still hold.
    WIN32_FILE_ATTRIBUTE_DATA after{};
    if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after) && SameAttributes(after, now)) {
        files[path] = read;
    } else {
        files.erase(path);
    }
    *out = std::move(read.bytes);
    return true;
}

}  // namespace

std::wstring ReadLiveProfileString(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                                   const wchar_t* fallback) {
    std::string bytes;
    // A missing or unreadable file gives the fallback.
    if (!ReadLiveFile(path, &bytes)) return fallback;
    wchar_t folder[MAX_PATH] = {};
    wchar_t copy[MAX_PATH] = {};
    // With 0 as the unique number, GetTempFileNameW creates an empty file under a fresh name, so
    // the copy never overwrites another file.
    if (::GetTempPathW(MAX_PATH, folder) == 0 || ::GetTempFileNameW(folder, L"ini", 0, copy) == 0) return fallback;
    std::wstring value = fallback;
    // The profile API opens only the copy, which no other process uses, so the live file is never
    // held open.
    if (WriteFileBytes(copy, bytes)) {
        wchar_t buffer[4096] = {};
        ::GetPrivateProfileStringW(section, key, fallback, buffer, static_cast<DWORD>(std::size(buffer)), copy);
        // GetPrivateProfileStringW cuts values longer than the 4096-character buffer to fit it.
        value = buffer;
    }
    ::DeleteFileW(copy);
    return value;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // Splits on '\n' only, so a CRLF line keeps its '\r'. A trailing newline adds no empty
        // last line, while "a\n\nb" gives "a", "" and "b".
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::wstring Quote(const std::wstring& text) { return L"\"" + text + L"\""; }

bool RunsUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring BuildEnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
    std::wstring block;
    // An empty block tells RunProcess to pass nullptr, so the child inherits the environment as it
    // is.
    if (changes.empty()) return block;
    std::map<std::wstring, std::wstring, std::less<>> variables;
    wchar_t* current = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        // The search for '=' starts at 1 because hidden per-drive entries such as "=C:=C:\dir"
        // begin with '='; their names keep that leading '='.
        const size_t equals = text.find(L'=', 1);
        if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    ::FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : changes) {
        // An empty value removes the variable, so no variable can be set to an empty string this
        // way.
        if (value.empty()) variables.erase(name);
        else variables[name] = value;
    }
    for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
    // Each entry ends in a null character, and one more null ends the block.
    block += L'\0';
    return block;
}

ProcessResult RunProcess(const std::wstring& command_line, DWORD timeout_ms,
                         const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    ProcessResult result;
    std::wstring block = BuildEnvironmentBlock(environment);
    std::wstring mutable_line = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // CREATE_UNICODE_ENVIRONMENT matches the wide block. No handles are inherited, and the
    // standard handles are not redirected.
    if (!::CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          environment.empty() ? nullptr : block.data(), nullptr, &startup, &info)) {
        // When the program cannot start, started stays false.
        return result;
    }
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    result.started = true;
    // On a time-out the process is terminated, finished stays false and exit_code stays 0, so
    // callers must check finished before trusting the code.
    if (::WaitForSingleObject(process.Get(), timeout_ms) == WAIT_OBJECT_0) {
        result.finished = true;
        ::GetExitCodeProcess(process.Get(), &result.exit_code);
    } else {
        ::TerminateProcess(process.Get(), 0xDEAD);
    }
    return result;
}

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        // Messages run before each check, so a condition that a handler just met is seen without
        // waiting out the 20 ms.
        PumpPending();
        if (condition()) return true;
        // The deadline is checked after the condition, so a time-out of 0 still checks once.
        // Between checks the thread waits up to 20 ms, or less if input arrives.
        if (::GetTickCount64() >= deadline) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

void PumpPending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A WM_QUIT taken here is removed from the queue and thrown away, not dispatched.
        if (message.message == WM_QUIT) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace brisel::test
