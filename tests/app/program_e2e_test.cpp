// The run function end to end: the companion variant for tests bound to the simulated host whose
// plug-in sends product actions, recording messages and failures, and reconnects; and start-up
// failures caused from outside, their exit codes read by the exit-code launcher.

#include "tests/support/companion_harness.h"
#include "tests/support/hosted_companion_session.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <functional>
#include <iostream>
#include <regex>

namespace brisel {
namespace {

using test::ChildProcess;
using test::CompanionProfile;
using test::Quote;
using test::SiblingPath;
using test::WaitUntil;

constexpr DWORD kWaitMs = 30000;

std::vector<nlohmann::json> LinesOf(const std::wstring& path, const std::string& event) {
    std::vector<nlohmann::json> lines;
    for (const auto& line : test::ReadJsonLines(path)) {
        if (line.value("event", "") == event) lines.push_back(line);
    }
    return lines;
}

// A command-line argument for the host's --do: quotes inside are escaped for the argument parser.
std::wstring Do(const std::string& command) {
    std::wstring escaped;
    for (char c : command) {
        if (c == '"') escaped += L'\\';
        escaped += static_cast<wchar_t>(c);
    }
    return L" --do=\"" + escaped + L"\"";
}

// The host with its plug-in connected to the companion variant. The host holds `commands` back until
// Go(): start-up (the HUD windows' graphics) takes seconds under Wine, and what the plug-in sends
// before the loop runs would only wait in the server's queues.
class PluginSession {
public:
    explicit PluginSession(const std::wstring& commands) {
        const std::uint16_t port = test::FreeLoopbackPort();
        auto environment = profile_.Environment();
        environment.emplace_back(L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(port));
        environment.emplace_back(L"BRISEL_TEST_RECORD_VIEWS", L"1");
        host_ = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --companion=" +
                                        Quote(SiblingPath(L"BriselTestCompanion.exe")) + L" --report=" +
                                        Quote(report_) + L" --plugin-port=" + std::to_wstring(port) +
                                        L" --do=start-companion" + Do("plugin-connect ipv4") +
                                        L" --do=\"wait-file " + go_ + L"\"" + commands + Do("plugin-run 600000") +
                                        Do("exit 0"),
                                    environment);
    }
    ~PluginSession() {
        host_.Terminate();
        if (companion_.Started()) companion_.Wait(kWaitMs);
    }

    // Lets the host go on once a tick has seen the plug-in's connection.
    bool Go() {
        if (!WaitUntil([&] { return !Log("test.picker.color-stale").empty(); })) return false;
        return test::WriteFileBytes(go_, "go");
    }
    bool Connected() {
        const auto started = test::WaitForJsonEvent(report_, "companion.started", kWaitMs);
        if (!started) return false;
        companion_ = ChildProcess::Open(started->at("pid").get<DWORD>());
        return test::WaitForJsonEvent(report_, "plugin.connected", kWaitMs).has_value();
    }
    std::vector<nlohmann::json> Log(const std::string& event) const { return LinesOf(profile_.LogPath(), event); }
    std::vector<nlohmann::json> Report(const std::string& event) const { return LinesOf(report_, event); }
    DWORD CompanionId() const { return companion_.ProcessId(); }

    void PrintTraces() const {
        std::string text;
        if (test::ReadFileBytes(profile_.LogPath(), &text)) std::cout << "runtime log:\n" << text;
        if (test::ReadFileBytes(report_, &text)) std::cout << "host report:\n" << text;
    }

private:
    CompanionProfile profile_;
    test::ScratchFolder reports_{L"brisel-program-e2e"};
    std::wstring report_ = reports_.Join(L"host.jsonl");
    std::wstring go_ = reports_.Join(L"go");
    ChildProcess host_;
    ChildProcess companion_;
};

std::string SettingsOpen(const std::string& page) {
    return R"({"event":"product.action","action":"settings.open","payload":{"page":")" + page + R"("}})";
}

std::string RecordingReply(int seq) {
    return R"({"event":"recording.reply","requestSeq":)" + std::to_string(seq) +
           R"(,"action":"recording.start","ok":true,"message":""})";
}

TEST(ProgramEndToEnd, MoreActionsAndRecordingMessagesThanTheQueuesHoldKeepTheLinkOpen) {
    // The server holds 16 product actions and 32 recording messages; the plug-in sends half again as
    // many of each in batches, each once the running loop took the one before, however fast it drains.
    constexpr int kBatches = 4;
    test::ScratchFolder gates(L"brisel-program-e2e-gates");
    const auto gate = [&gates](int batch) { return gates.Join(L"batch" + std::to_wstring(batch)); };
    std::wstring commands;
    for (int batch = 0; batch < kBatches; ++batch) {
        if (batch > 0) commands += L" --do=\"wait-file " + gate(batch) + L"\"";
        for (int i = 0; i < 6; ++i) commands += Do("plugin-send " + SettingsOpen(i % 2 ? "recording" : ""));
        for (int i = 0; i < 12; ++i) commands += Do("plugin-send " + RecordingReply(batch * 12 + i + 1));
    }
    PluginSession session(commands);
    ASSERT_TRUE(session.Connected());
    ASSERT_TRUE(session.Go());
    // A batch's last action opens the settings window in the tick that also routes the recording
    // replies sent before it, so at most two batches of replies ever wait.
    bool opened = true;
    for (int batch = 0; batch < kBatches && opened; ++batch) {
        const size_t wanted = 6u * static_cast<size_t>(batch + 1);
        opened = WaitUntil([&] { return session.Log("test.settings.open").size() >= wanted; });
        if (opened && batch + 1 < kBatches) {
            ASSERT_TRUE(test::WriteFileBytes(gate(batch + 1), "go"));
        }
    }
    if (!opened) session.PrintTraces();
    ASSERT_TRUE(opened);
    // The settings window opener got each page; an empty page keeps the window's default.
    const auto openings = session.Log("test.settings.open");
    EXPECT_EQ(openings[0].value("detail", ""), "<none>");
    EXPECT_EQ(openings[1].value("detail", ""), "recording");
    EXPECT_TRUE(session.Log("protocol.connection.closed").empty());
    EXPECT_TRUE(session.Report("plugin.closed").empty());
    EXPECT_TRUE(session.Report("plugin.send-failed").empty());
}

TEST(ProgramEndToEnd, ARecordingFailureReachesTheErrorWindowAndTheLog) {
    const std::string text = "Recording stopped: the disk is full.";
    PluginSession session(Do("plugin-send " + std::string(R"({"event":"recording.failure","message":")") + text + "\"}"));
    ASSERT_TRUE(session.Connected());
    ASSERT_TRUE(session.Go());
    const bool shown = WaitUntil([&] {
        for (const auto& line : session.Log("operation.error.present-attempt")) {
            if (line.value("detail", "") == text) return true;
        }
        return false;
    });
    if (!shown) session.PrintTraces();
    ASSERT_TRUE(shown);
    const auto queued = session.Log("operation.error.queued");
    ASSERT_FALSE(queued.empty());
    const std::string detail = queued.back().value("detail", "");
    EXPECT_EQ(detail.rfind(text, 0), 0u) << detail;
    // The figures come from the colour edit session and the command queue, not fixed values.
    EXPECT_TRUE(std::regex_search(detail, std::regex("color_connection_sample=[1-9]"))) << detail;
    EXPECT_NE(detail.find("queue_normal_capacity=64"), std::string::npos) << detail;
    EXPECT_TRUE(WaitUntil([&] {
        const nlohmann::json windows = test::InspectProcessWindows(session.CompanionId());
        const nlohmann::json* window = test::FindWindowOfClass(windows, "BriselOperationErrorWindow");
        return window != nullptr && window->value("visible", false);
    }));
}

TEST(ProgramEndToEnd, AReconnectionResetsTheBrushAndColourViews) {
    PluginSession session(Do("plugin-connect ipv4 2"));
    ASSERT_TRUE(session.Connected());
    ASSERT_TRUE(session.Go());
    ASSERT_TRUE(WaitUntil([&] { return session.Report("plugin.connected").size() >= 2; }));
    // One reset for the first connection and at least one more for the second.
    const bool reset = WaitUntil([&] {
        return session.Log("test.toolbar.brush-reset").size() >= 2 && session.Log("test.picker.color-stale").size() >= 2;
    });
    if (!reset) session.PrintTraces();
    EXPECT_TRUE(reset);
}

// --- Start-up failures ---------------------------------------------------------------------------

// Runs `command` through the exit-code launcher with extra environment and gives the full exit code
// it printed; `while_running` runs until the launcher ends.
std::optional<DWORD> LaunchedExitCode(const std::wstring& command,
                                      const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                                      const std::function<void()>& while_running) {
    test::ScratchFolder folder(L"brisel-exit-code");
    const std::wstring output = folder.Join(L"out.txt");
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    ScopedHandle file(::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::vector<std::pair<std::wstring, std::wstring>> previous;
    for (const auto& [name, value] : environment) {
        wchar_t old[4096] = {};
        previous.emplace_back(name, ::GetEnvironmentVariableW(name.c_str(), old, 4096) > 0 ? old : L"");
        ::SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file.Get();
    startup.hStdError = file.Get();
    PROCESS_INFORMATION info{};
    std::wstring line = Quote(SiblingPath(L"exit_code_launcher.exe")) + L" " + command;
    const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    for (const auto& [name, value] : previous) ::SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    if (!started) return std::nullopt;
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    if (while_running) while_running();
    if (::WaitForSingleObject(process.Get(), kWaitMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.Get(), 1);
        return std::nullopt;
    }
    file.Reset();
    std::string text;
    if (!test::ReadFileBytes(output, &text)) return std::nullopt;
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("exitCode=(\\d+)"))) return std::nullopt;
    return static_cast<DWORD>(std::stoul(match[1].str()));
}

// The plain message box of a start-up failure, answered as the user would.
bool CloseMessageBox() {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = ::FindWindowW(L"#32770", L"Brisel HUD")) != nullptr; })) return false;
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
}

// The run's components in creation order. Whatever exit the run takes, those that exist go in the
// reverse order: the input controller before the HUD windows whose messages call into it, the error
// window after every HUD that reports to it, the log last.
constexpr const char* kCreationOrder[] = {
    "log", "commands", "error-window", "icons", "toolbar", "server", "settings-window", "picker", "sliders",
    "brush-hud", "brush-palette", "command-palette", "mode-palette", "gesture-cursor", "input", "gestures", "loop"};

// What the companion variant wrote of its components' lifetimes (and the file removed for the next
// run): "+name" for the components up to `last`, then "-name" for the same in reverse.
void ExpectLifetimes(const std::wstring& file, const char* last) {
    std::vector<std::string> expected;
    if (last != nullptr) {
        std::vector<std::string> created;
        for (const char* name : kCreationOrder) {
            created.emplace_back(name);
            if (std::string_view(name) == last) break;
        }
        ASSERT_EQ(created.back(), last);
        for (const auto& name : created) expected.push_back("+" + name);
        for (auto it = created.rbegin(); it != created.rend(); ++it) expected.push_back("-" + *it);
    }
    std::string text;
    test::ReadFileBytes(file, &text);
    ::DeleteFileW(file.c_str());
    EXPECT_EQ(test::SplitLines(text), expected);
}

TEST(ProgramStartup, FailuresEndWithTheirExitCodes) {
    CompanionProfile profile;
    ::CreateDirectoryW((profile.appdata.Path() + L"\\Brisel").c_str(), nullptr);
    const std::wstring lifetimes = profile.appdata.Path() + L"\\lifetimes.txt";
    const auto environment = [&profile, &lifetimes](std::vector<std::pair<std::wstring, std::wstring>> extra) {
        auto all = profile.Environment();
        all.emplace_back(L"BRISEL_TEST_RUN_MODE", L"1");
        all.emplace_back(L"BRISEL_TEST_LIFETIME_FILE", lifetimes);
        for (auto& pair : extra) all.push_back(std::move(pair));
        return all;
    };
    const std::wstring variant = Quote(SiblingPath(L"BriselTestCompanion.exe"));

    // No host and no permission to run without one.
    EXPECT_EQ(LaunchedExitCode(variant, environment({}), nullptr), std::optional<DWORD>(0));
    ExpectLifetimes(lifetimes, nullptr);

    // The plug-in port is taken: the server cannot listen.
    {
        WSADATA winsock{};
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &winsock), 0);
        SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        int length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        const std::wstring port = std::to_wstring(ntohs(address.sin_port));
        EXPECT_EQ(LaunchedExitCode(variant + L" --standalone", environment({{L"BRISEL_TEST_COMPANION_PORT", port}}), nullptr),
                  std::optional<DWORD>(1));
        ::closesocket(listener);
        ::WSACleanup();
        ExpectLifetimes(lifetimes, "settings-window");
    }

    // The icon factory raises: the error window shows it until the host ends, then E_FAIL.
    {
        ChildProcess host = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --do=\"wait 60000\"",
                                                profile.Environment());
        ASSERT_TRUE(host.Started());
        const auto code = LaunchedExitCode(
            variant + L" --photoshop-process-id=" + std::to_wstring(host.ProcessId()),
            environment({{L"BRISEL_TEST_ICON_FACTORY", L"throw"},
                         {L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(test::FreeLoopbackPort())}}),
            [&] {
                EXPECT_TRUE(WaitUntil([&] {
                    for (const auto& line : LinesOf(profile.LogPath(), "operation.error.present-attempt")) {
                        if (line.value("detail", "") == "Test icon factory failure.") return true;
                    }
                    return false;
                }));
                host.Terminate();
            });
        EXPECT_EQ(code, std::optional<DWORD>(static_cast<DWORD>(E_FAIL)));
        ExpectLifetimes(lifetimes, "error-window");
    }

    // The hooks cannot be installed once every HUD exists: exit code 1 through the whole teardown,
    // whose HUD windows must no longer reach the destroyed input controller (the recording toolbar
    // and picker tell when they go still holding a callback into it).
    {
        const size_t ends = LinesOf(profile.LogPath(), "session.end").size();
        EXPECT_EQ(LaunchedExitCode(variant + L" --standalone",
                                   environment({{L"BRISEL_TEST_RUN_MODE", L"2"},
                                                {L"BRISEL_TEST_HOOKS", L"refuse"},
                                                {L"BRISEL_TEST_RECORD_VIEWS", L"1"},
                                                {L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(test::FreeLoopbackPort())}}),
                                   nullptr),
                  std::optional<DWORD>(1));
        for (const auto& line : LinesOf(profile.LogPath(), "test.input-callbacks.kept")) {
            ADD_FAILURE() << "still reaches the input controller: " << line.value("detail", "");
        }
        const auto lines = test::ReadJsonLines(profile.LogPath());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().value("event", ""), "session.end");
        EXPECT_EQ(LinesOf(profile.LogPath(), "session.end").size(), ends + 1);
        EXPECT_TRUE(LinesOf(profile.LogPath(), "shutdown.begin").empty());
        ExpectLifetimes(lifetimes, "input");
    }

    // A repeated slider channel: the error window says so until the host ends, then E_INVALIDARG.
    {
        test::WriteFileBytes(profile.SettingsPath(),
                             "[Settings]\r\nschemaVersion=27\r\n[HudAppearance]\r\nscalePercent=100\r\n"
                             "[CommandPalette]\r\ngrouped=1\r\n[DocumentToolbar]\r\nspecialControlOrder=[]\r\nshowTimer=1\r\n"
                             "slotCount=0\r\nknownCustomCount=0\r\n[ColorSliders]\r\nchannels=oklchL,hsvS,oklchL\r\n");
        ChildProcess host = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --do=\"wait 60000\"",
                                                profile.Environment());
        ASSERT_TRUE(host.Started());
        const auto code = LaunchedExitCode(
            variant + L" --photoshop-process-id=" + std::to_wstring(host.ProcessId()),
            environment({{L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(test::FreeLoopbackPort())}}), [&] {
                EXPECT_TRUE(WaitUntil([&] {
                    for (const auto& line : LinesOf(profile.LogPath(), "operation.error.present-attempt")) {
                        if (line.value("detail", "") == "Invalid color slider channels in settings.ini.") return true;
                    }
                    return false;
                }));
                host.Terminate();
            });
        EXPECT_EQ(code, std::optional<DWORD>(static_cast<DWORD>(E_INVALIDARG)));
        ExpectLifetimes(lifetimes, "sliders");
    }

    // A settings file that cannot be read: one message box, exit code 1, no window, no listener.
    test::WriteFileBytes(profile.SettingsPath(), "[Settings]\r\nschemaVersion=999\r\n");
    const size_t listening = LinesOf(profile.LogPath(), "protocol.listen.ready").size();
    bool closed = false;
    EXPECT_EQ(LaunchedExitCode(variant + L" --standalone",
                               environment({{L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(test::FreeLoopbackPort())}}),
                               [&] { closed = CloseMessageBox(); }),
              std::optional<DWORD>(1));
    EXPECT_TRUE(closed);
    EXPECT_EQ(LinesOf(profile.LogPath(), "protocol.listen.ready").size(), listening);
    EXPECT_FALSE(LinesOf(profile.LogPath(), "messagebox.present-attempt").empty());
    ExpectLifetimes(lifetimes, "commands");

    // A whole run: the host ends once the loop runs, the shutdown runs and every component goes.
    ::DeleteFileW(profile.SettingsPath().c_str());
    {
        ChildProcess host = ChildProcess::Start(Quote(SiblingPath(L"Photoshop.exe")) + L" --do=\"wait 60000\"",
                                                profile.Environment());
        ASSERT_TRUE(host.Started());
        const size_t running = LinesOf(profile.LogPath(), "test.loop.running").size();
        const auto code = LaunchedExitCode(
            variant + L" --photoshop-process-id=" + std::to_wstring(host.ProcessId()),
            environment({{L"BRISEL_TEST_COMPANION_PORT", std::to_wstring(test::FreeLoopbackPort())}}), [&] {
                EXPECT_TRUE(WaitUntil([&] { return LinesOf(profile.LogPath(), "test.loop.running").size() > running; }));
                host.Terminate();
            });
        EXPECT_EQ(code, std::optional<DWORD>(0));
        ExpectLifetimes(lifetimes, "loop");
    }
}

}  // namespace
}  // namespace brisel
