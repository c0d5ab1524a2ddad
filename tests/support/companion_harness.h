#pragma once
// Starting the companion and the simulated host from tests, and reading what they leave behind.

#include "native/app/scoped_win.h"
#include "tests/support/test_support.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel::test {

// A started child process; terminated when the object goes away while it still runs.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;
    ~ChildProcess();

    // Starts `command_line` with the current environment plus `environment` (name, value) pairs.
    static ChildProcess Start(const std::wstring& command_line,
                              const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});
    // Takes a running process by id (opened with synchronize and query rights).
    static ChildProcess Open(DWORD process_id);

    bool Started() const { return static_cast<bool>(process_); }
    // Why Start failed (its GetLastError), for the failure message; 0 once started.
    DWORD StartError() const { return start_error_; }
    DWORD ProcessId() const { return process_id_; }
    DWORD ThreadId() const { return thread_id_; }
    HANDLE Handle() const { return process_.Get(); }
    // The full 32-bit exit code, or nothing when the process still runs after `timeout_ms`.
    std::optional<DWORD> Wait(DWORD timeout_ms);
    void Terminate();

private:
    ScopedHandle process_;
    DWORD process_id_ = 0;
    DWORD thread_id_ = 0;
    DWORD start_error_ = 0;
};

// Parses each line of a JSON-lines file that decodes as an object (others are skipped).
std::vector<nlohmann::json> ReadJsonLines(const std::wstring& path);

// Polls until a JSON line whose "event" equals `event` appears, or the timeout passes.
std::optional<nlohmann::json> WaitForJsonEvent(const std::wstring& path, const std::string& event, DWORD timeout_ms);

// A port free on both loopback addresses at the moment of asking, so companion tests need not share
// the product's port with other trees' runs.
std::uint16_t FreeLoopbackPort();

// Injected input, as a keyboard or a pointer device sends it (SendInput): it passes low-level hooks.
void SendKey(unsigned virtual_key, bool down);
// An absolute pointer move, returning once the hooks have answered it (or timed out); true when it
// was injected. Whether a hook took it shows only in what the hooked program does with it.
bool MoveCursorTo(POINT target);

// A scratch roaming-application-data folder and the paths the companion derives from it.
struct CompanionProfile {
    ScratchFolder appdata{L"brisel-appdata"};
    std::wstring SettingsPath() const { return appdata.Path() + L"\\Brisel\\settings-v2.ini"; }
    std::wstring LogPath() const { return appdata.Path() + L"\\Brisel\\diagnostics\\runtime.log"; }
    std::vector<std::pair<std::wstring, std::wstring>> Environment() const { return {{L"APPDATA", appdata.Path()}}; }
};

}  // namespace brisel::test
