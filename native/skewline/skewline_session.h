#pragma once
// The session with the sibling Skewline plug-in for one Photoshop process: is it installed here,
// are its files the maker's, does its control panel answer, and show or hide that panel. Every
// file, window and message operation runs on the session's worker thread; the UI thread only
// posts requests and takes finished results.

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace brisel::skewline {

struct State {
    bool installed = false;  // Skewline's folder exists in this Photoshop installation
    bool ready = false;      // the control panel for this Photoshop process answered the probe
    int status = 2;          // 0 ready, 1 not installed, 2 could not be inspected, 3 installed but not usable
    std::wstring message;    // bilingual user text; empty when ready
    std::string diagnostic;  // ASCII key=value pairs for the runtime log; empty when ready
};

struct Result {
    bool ok = false;
    std::wstring message;
    std::string diagnostic;
    State state;  // as observed during the job
};

// The panel window search, filled by the discovery.
struct ControlPanelSearch {
    std::uint64_t photoshopPid = 0;
    std::wstring companionPath;
    HWND window = nullptr;
    bool ambiguous = false;
    std::uint32_t classMatches = 0;
    std::uint32_t hostMissing = 0;
    std::uint32_t hostMismatches = 0;
    std::uint32_t pathUnavailable = 0;
    std::uint32_t pathMismatches = 0;
};

struct ControlPanelReply {
    bool confirmed = false;
    std::string diagnostic;  // empty when confirmed
};

// What the control panel's window understands.
inline constexpr wchar_t kControlPanelWindowClass[] = L"SkewlineControlPanelWindow";
inline constexpr wchar_t kControlPanelPhotoshopPidProperty[] = L"VANTRELL.Skewline.PhotoshopPid.v2";
inline constexpr wchar_t kControlPanelMessageName[] = L"VANTRELL.Skewline.ControlPanel.v2";
inline constexpr UINT kControlPanelMessageTimeoutMs = 300;
// The panel's answer to a request it handled; shared with the Skewline plug-in.
inline constexpr std::uint32_t kControlPanelAcknowledgement = 0x534B4C31;  // "SKL1"
enum ControlPanelOperation : int { kControlPanelProbe = 1, kControlPanelToggle = 2 };

class Session {
public:
    enum Action : int { Discovery = 0, ToggleAction = 1 };
    using WorkerFunction = std::function<Result(unsigned long photoshopPid, Action action)>;

    Session();
    // Tests replace what a job does; the session logic around it is the same.
    explicit Session(WorkerFunction worker);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Start(unsigned long photoshopPid);
    bool RequestRefresh();
    bool RequestToggle();
    bool TakeState(State* out);
    bool TakeToggleResult(Result* out);
    void Shutdown();

    static State Discover(unsigned long pid, ControlPanelSearch* search);
    static Result Toggle(unsigned long pid);

private:
    void WorkerLoop();

    WorkerFunction workerFunction_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    unsigned long pid_ = 0;
    std::uint64_t generation_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool refreshRequested_ = false;
    bool toggleRequested_ = false;
    bool toggleBusy_ = false;
    std::optional<State> state_;
    std::optional<Result> toggleResult_;
};

ControlPanelReply SendControlPanelMessage(HWND window, unsigned long pid, int operation);
BOOL CALLBACK MatchControlPanelWindow(HWND window, LPARAM search);
bool HasExpectedVersionInfo(const std::wstring& path, const std::wstring& expectedOriginalFilename,
                            const std::wstring& expectedDescription);
std::optional<std::wstring> QueryProcessImagePath(unsigned long pid);

// Win32 errors of the folder test that mean "not there" rather than "could not look".
bool IsAbsentFolderError(DWORD error);

}  // namespace brisel::skewline
