/*
 * Drives a companion test session: StartHost launches the simulated host with a free port and the
 * scratch profile's environment, and AttachCompanion then takes the companion process whose id the
 * host reports. The queries read the two JSON-lines files the processes write (the host's report
 * and the companion's runtime log), the companion's windows, and a shared tick counter the
 * companion's loop publishes. WaitUntil is the polling primitive under most of the waits. The
 * destructor ends the host first and gives the companion time to follow it.
 */
#include "tests/support/hosted_companion_session.h"

#include <iostream>

#include "tests/support/loop_ticks.h"
#include "tests/support/test_support.h"
#include "tests/support/window_inspector_support.h"

namespace brisel::test {
namespace {

// The ticks the companion's loop has finished, or nothing before it counts them.
std::optional<LONG64> FinishedTicks(DWORD companion_process_id) {
    // The mapping is named after the companion's process id; before the companion creates it,
    // opening fails and nothing is returned.
    const ScopedHandle memory(::OpenFileMappingW(FILE_MAP_READ, FALSE, LoopTicksName(companion_process_id).c_str()));
    if (!memory) return std::nullopt;
    void* view = ::MapViewOfFile(memory.Get(), FILE_MAP_READ, 0, 0, sizeof(LONG64));
    if (view == nullptr) return std::nullopt;
    // A volatile read of the 64-bit counter, so each call sees the companion's latest value rather
    // than a cached one.
    const LONG64 ticks = *static_cast<const volatile LONG64*>(view);
    ::UnmapViewOfFile(view);
    return ticks;
}

}  // namespace

// The condition is tried before the deadline check, so even a zero timeout evaluates it once;
// otherwise it is polled every 20 ms.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition()) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(20);
    }
}

// Only starts xdotool and releases its handles without waiting; true means it started, not that
// the pointer moved, which MovePointer checks separately.
bool Xdotool(const std::wstring& commands) {
    std::wstring command_line = L"Z:\\usr\\bin\\xdotool " + commands;
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

bool WaitForPointer(POINT at, DWORD timeout_ms) {
    return WaitUntil([&] {
        POINT now{};
        return ::GetCursorPos(&now) && now.x == at.x && now.y == at.y;
    }, timeout_ms);
}

bool MovePointer(POINT at) {
    // Succeeds only once Windows' cursor position equals the target, so a move xdotool did not
    // deliver returns false after the wait.
    return Xdotool(L"mousemove " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y)) && WaitForPointer(at);
}

RECT RectOf(const nlohmann::json& window) {
    const nlohmann::json& r = window.at("rect");
    // nlohmann's at() throws when "rect" or any edge is missing.
    return RECT{r.at("left").get<LONG>(), r.at("top").get<LONG>(), r.at("right").get<LONG>(), r.at("bottom").get<LONG>()};
}

bool HostedCompanionSession::HostCommand(const std::wstring& command) const {
    const ProcessResult run = RunProcess(Quote(SiblingPath(L"host_command.exe")) + L" " + command + L" --pid=" +
                                             std::to_wstring(host_.ProcessId()),
                                         kSessionWaitMs);
    // False both when the command did not finish within the session wait and when it exited with a
    // non-zero code.
    return run.finished && run.exit_code == 0;
}

HostedCompanionSession::~HostedCompanionSession() {
    host_.Terminate();
    // The companion follows its host; the next test must not meet its windows or hooks.
    if (companion_.Started()) companion_.Wait(kSessionWaitMs);
}

void HostedCompanionSession::WriteSettings(const std::string& text) {
    ::CreateDirectoryW((profile_.appdata.Path() + L"\\Brisel").c_str(), nullptr);
    WriteFileBytes(profile_.SettingsPath(), text);
}

void HostedCompanionSession::StartHost(const std::wstring& actions,
                                       std::vector<std::pair<std::wstring, std::wstring>> environment,
                                       const std::wstring& companion) {
    // A fresh port per session; the host gets it both as the plugin port and through the
    // companion's environment variable.
    const std::uint16_t port = FreeLoopbackPort();
    auto all = profile_.Environment();
    all.emplace_back(L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(port));
    all.emplace_back(L"BRISEL_TEST_RUN_MODE", L"2");
    // The caller's entries come after the profile and test variables.
    for (auto& entry : environment) all.push_back(std::move(entry));
    host_ = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --companion=" +
                                    Quote(companion.empty() ? SiblingPath(L"BriselTestCompanion.exe") : companion) + L" --report=" + Quote(report_) +
                                    L" --plugin-port=" + std::to_wstring(port) + L" --do=start-companion " + actions,
                                all);
}

bool HostedCompanionSession::AttachCompanion() {
    // The companion's id is known only from the host's report, so this must follow StartHost;
    // at("pid") throws when the event has no id.
    const auto started = WaitForJsonEvent(report_, "companion.started", kSessionWaitMs);
    if (!started) return false;
    companion_ = ChildProcess::Open(started->at("pid").get<DWORD>());
    return companion_.Started();
}

bool HostedCompanionSession::WaitForLoop(DWORD timeout_ms) const {
    return WaitForJsonEvent(profile_.LogPath(), "test.loop.running", timeout_ms).has_value();
}

std::optional<nlohmann::json> HostedCompanionSession::Window(const std::string& class_name) const {
    const nlohmann::json windows = InspectProcessWindows(companion_.ProcessId());
    const nlohmann::json* window = FindWindowOfClass(windows, class_name);
    if (window == nullptr) return std::nullopt;
    return *window;
}

bool HostedCompanionSession::Visible(const std::string& class_name) const {
    const auto window = Window(class_name);
    return window && window->value("visible", false);
}

std::vector<nlohmann::json> HostedCompanionSession::Requests(const std::string& type) const {
    std::vector<nlohmann::json> requests;
    for (const auto& line : ReadJsonLines(report_)) {
        if (line.value("event", "") != "plugin.frame") continue;
        // Parsed without exceptions: a malformed payload becomes a discarded value, which is not
        // an object and is skipped.
        nlohmann::json request = nlohmann::json::parse(line.value("payload", ""), nullptr, false);
        if (request.is_object() && request.value("type", "") == type) requests.push_back(std::move(request));
    }
    return requests;
}

bool HostedCompanionSession::WaitForRequests(const std::string& type, size_t count) const {
    return WaitUntil([&] { return Requests(type).size() >= count; });
}

std::vector<std::string> HostedCompanionSession::LogDetails(const std::string& event) const {
    std::vector<std::string> details;
    for (const auto& line : ReadJsonLines(profile_.LogPath())) {
        if (line.value("event", "") == event) details.push_back(line.value("detail", ""));
    }
    return details;
}

bool SettleLoop(DWORD companion_process_id) {
    // Example: seen is 10; tick 11 may have started before the call, so the wait lasts until the
    // count reaches 12, when a whole tick began afterwards.
    const std::optional<LONG64> seen = FinishedTicks(companion_process_id);
    // The tick running now may have begun before this call; the one after it has not.
    return seen && WaitUntil([&] {
        const std::optional<LONG64> now = FinishedTicks(companion_process_id);
        return now && *now >= *seen + 2;
    });
}

bool HostedCompanionSession::Settle() const { return SettleLoop(companion_.ProcessId()); }

bool HostedCompanionSession::HostKeepsTheFocus() const {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(::GetForegroundWindow(), &owner);
    // With no foreground window the owner stays 0, which also counts as the host keeping the
    // focus.
    return owner != companion_.ProcessId();
}

void HostedCompanionSession::PrintTraces() const {
    std::string text;
    if (ReadFileBytes(profile_.LogPath(), &text)) std::cout << "runtime log:\n" << text;
    if (ReadFileBytes(report_, &text)) std::cout << "host report:\n" << text;
}

}  // namespace brisel::test
