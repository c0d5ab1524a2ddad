#pragma once
// What the end-to-end tests of the HUDs share: waiting on a condition, real X input, and a session
// of the simulated host that starts the companion variant for tests, with the plug-in's frames,
// the companion's windows and its runtime log read back from outside.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/companion_harness.h"

namespace brisel::test {

inline constexpr DWORD kSessionWaitMs = 30000;
// The companion's start-up (a graphics device for each HUD) takes about 10 s on an idle machine and
// several times that on a loaded one.
inline constexpr DWORD kStartUpWaitMs = 4 * kSessionWaitMs;

// Polls the condition every 20 ms until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms = kSessionWaitMs);

// Real X input: xdotool runs on the display the companion's hooks listen to. A Linux child cannot
// be waited on from here, so one call carries a whole ordered chain and callers wait on its effect.
bool Xdotool(const std::wstring& commands);

// Waits until the system reports the pointer at the point (Wine asks the X server).
bool WaitForPointer(POINT at, DWORD timeout_ms = kSessionWaitMs);
// Moves the X pointer and waits until it is reported there. Presses follow in a call of their
// own, so they are not taken at a point the companion has not seen yet.
bool MovePointer(POINT at);

// Waits until the companion variant's loop has finished a whole tick begun after this call: what its
// hooks took before is handled and drawn, and they answer again at once. Input given while the loop
// is busy for longer than the hooks' time-out (2 s under Wine) passes to the window under it instead.
bool SettleLoop(DWORD companion_process_id);

// The "rect" of a window as the inspector reads it.
RECT RectOf(const nlohmann::json& window);

class HostedCompanionSession {
public:
    explicit HostedCompanionSession(const wchar_t* scratch_name) : reports_(scratch_name) {}
    virtual ~HostedCompanionSession();
    HostedCompanionSession(const HostedCompanionSession&) = delete;
    HostedCompanionSession& operator=(const HostedCompanionSession&) = delete;

    std::optional<nlohmann::json> Window(const std::string& class_name) const;
    bool Visible(const std::string& class_name) const;
    // Requests of one type the plug-in received, in order.
    std::vector<nlohmann::json> Requests(const std::string& type) const;
    bool WaitForRequests(const std::string& type, size_t count) const;
    // The details of one event of the companion's runtime log, in order.
    std::vector<std::string> LogDetails(const std::string& event) const;
    // The foreground window belongs to the host, not to the companion.
    bool HostKeepsTheFocus() const;
    // SettleLoop for this session's companion.
    bool Settle() const;
    // One more command in the running host and its plug-in ("plugin-close", "plugin-tools withhold", ...).
    bool HostCommand(const std::wstring& command) const;
    void PrintTraces() const;

    const ChildProcess& Companion() const { return companion_; }
    const std::wstring& HostReport() const { return report_; }
    const CompanionProfile& Profile() const { return profile_; }

protected:
    // The settings file the companion starts with.
    void WriteSettings(const std::string& text);
    // Starts the host with its plug-in on a free port and the companion in run mode 2 (its hooks
    // take input whatever window is in front; BRISEL_TEST_RUN_MODE in `environment` overrides it);
    // `actions` are the host's --do arguments after start-companion. `companion` is the program the
    // host starts, the build's BriselTestCompanion.exe when empty.
    void StartHost(const std::wstring& actions,
                   std::vector<std::pair<std::wstring, std::wstring>> environment = {},
                   const std::wstring& companion = {});
    // Waits until the host reports the companion started, and opens it.
    bool AttachCompanion();
    // Waits until the companion's loop runs: only from then on are its hooks answered and its
    // shortcuts on. Input given earlier waits in the hooks and passes to the host when they time out.
    bool WaitForLoop(DWORD timeout_ms = kStartUpWaitMs) const;

    CompanionProfile profile_;
    ScratchFolder reports_;
    std::wstring report_ = reports_.Join(L"host.jsonl");
    ChildProcess host_;
    ChildProcess companion_;
};

}  // namespace brisel::test
