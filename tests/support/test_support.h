#pragma once
// Small helpers for tests: sibling executables, scratch folders, child processes, file reads.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brisel::test {

// Folder of the running test executable (all programs of the build share it).
std::wstring ExecutableFolder();
std::wstring SiblingPath(const std::wstring& file_name);

// A fresh folder under %TEMP%, removed with everything inside when the object goes away.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::wstring& tag = L"brisel-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::wstring& Path() const { return path_; }
    std::wstring Join(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// Sets an environment variable for the scope and restores the earlier value afterwards.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const std::wstring& name, const std::wstring* value);
    ~ScopedEnvironmentVariable();

private:
    std::wstring name_;
    bool had_value_ = false;
    std::wstring old_value_;
};

bool RemoveTree(const std::wstring& path);
bool ReadFileBytes(const std::wstring& path, std::string* out);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExists(const std::wstring& path);

// A value of an INI file that the companion may be replacing at that moment. Any open handle makes a
// concurrent replace fail under Wine, whatever its sharing (GetPrivateProfileStringW's has no delete
// sharing even on Windows), so the file is opened only when its size or times changed since the last
// read, and the value is read from a copy of those bytes.
std::wstring ReadLiveProfileString(const std::wstring& path, const wchar_t* section, const wchar_t* key,
                                   const wchar_t* fallback = L"");
std::vector<std::string> SplitLines(const std::string& text);

struct ProcessResult {
    bool started = false;
    bool finished = false;
    DWORD exit_code = 0;
};

// Runs a program with a full command line and optional environment block changes; waits up to timeout_ms.
ProcessResult RunProcess(const std::wstring& command_line, DWORD timeout_ms,
                         const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});

std::wstring Quote(const std::wstring& text);

// True under Wine (its ntdll exports wine_get_version); what Wine lacks is required on Windows.
bool RunsUnderWine();

// The current environment with `changes` applied (an empty value removes the variable), as a
// CreateProcessW block; empty when there are no changes (inherit as is).
std::wstring BuildEnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& changes);

// Runs this thread's messages until the condition holds (true) or the time-out passes (false).
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);
// Runs the messages already queued for this thread.
void PumpPending();

}  // namespace brisel::test
