// BriselTestCompanion: the companion for end-to-end tests.
//   BRISEL_TEST_COMPANION_PORT  loopback port (default 47831)
//   BRISEL_TEST_RUN_MODE        run mode (default 1: no input hooks); 2 installs the hooks and takes
//                               input whatever window is in front
//   BRISEL_TEST_REQUESTS        a JSON array of requests to submit once the plug-in is connected,
//                               e.g. [{"type":5,"value":25},{"type":14,"mode":"multiply"}]
//   BRISEL_TEST_RECORD_VIEWS    1: the toolbar, the colour picker and the settings window are recording
//                               stand-ins that log "test.toolbar.brush-reset" (an empty brush
//                               snapshot), "test.picker.color-stale" and every opening of the settings
//                               window as "test.settings.open" with the page ("<none>" for none); the
//                               toolbar and the picker log "test.input-callbacks.kept" with their name
//                               when they go while still holding a callback into the input controller
//   BRISEL_TEST_ICON_FACTORY    "throw": the icon factory raises "Test icon factory failure."
//   BRISEL_TEST_WORKSPACE_INPUT 1: the workspace input channel and the Skewline worker run in this
//                               run mode too (normally only in run mode 0)
//   BRISEL_TEST_UPDATE_CHECK    1: the update check runs in this run mode too, against the feed that
//                               BRISEL_UPDATE_MANIFEST_URL names (normally only in run mode 0)
//   BRISEL_TEST_HOOKS           "refuse": installing the input hooks fails (in run modes that install them)
//   BRISEL_TEST_RECORD_SHELL    1: the shell's folder view is a stand-in that logs each folder the
//                               settings window has opened as "test.shell.folder" with its path
//   BRISEL_TEST_LIFETIME_FILE   a file that gets a line "+name" as each component of the run exists and
//                               "-name" just before it goes (written as it happens, the log's own too)
// Each submission is logged as "test.request.queued" with "seq=<n> result=<code>". The first idle tick
// is logged as "test.loop.running": from then on the hooks are serviced and the shortcuts are on.
// Every finished tick is counted in the memory that tests/support/loop_ticks.h names.

#include "native/app/program/brisel_run.h"
#include "native/app/program/seams/inert_seams.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/app/text_conversion.h"
#include "native/bridge/plugin_request.h"
#include "native/photoshop_icons/hud_icons.h"
#include "tests/support/loop_ticks.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

std::wstring WideEnvironment(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    if (length == 0 || length >= 32768) return {};
    return std::wstring(buffer, length);
}

std::string Environment(const wchar_t* name) {
    std::string out;
    for (const wchar_t c : WideEnvironment(name)) out.push_back(static_cast<char>(c < 0x80 ? c : '?'));
    return out;
}

// Accepts a loopback client while the bound host runs; the shipped companion checks the TCP owner.
brisel::BriselProtocolAuthenticator MakeStandInAuthenticator(HANDLE host, brisel::BriselRuntimeDiagnosticsLog& log) {
    return [host, &log](SOCKET, std::string_view) {
        if (host != nullptr && ::WaitForSingleObject(host, 0) == WAIT_TIMEOUT) return true;
        log.WriteEvent("protocol.peer.failed", "bound Photoshop process is unavailable");
        return false;
    };
}

brisel::BriselPluginRequest RequestFrom(const nlohmann::json& item) {
    brisel::BriselPluginRequest request;
    request.type = item.value("type", 0);
    request.value = item.value("value", 0.0);
    request.mode = item.value("mode", "");
    request.token = item.value("token", "");
    request.kind = item.value("kind", "");
    request.action = item.value("action", "");
    request.recordingAction = item.value("recordingAction", "");
    request.payload = item.value("payload", "");
    return request;
}

class RecordingSettingsWindow final : public brisel::seam::InertSettingsWindow {
public:
    explicit RecordingSettingsWindow(brisel::BriselRuntimeDiagnosticsLog& log) : log_(log) {}
    bool Open(DWORD, const char* page, const RECT*, std::string_view, double) override {
        log_.WriteEvent("test.settings.open", page != nullptr ? page : "<none>");
        return true;
    }

private:
    brisel::BriselRuntimeDiagnosticsLog& log_;
};

// The input controller goes before the HUD windows, which must no longer hold a way into it then.
class InputCallbackHolder {
public:
    InputCallbackHolder(brisel::BriselRuntimeDiagnosticsLog& log, const char* name) : log_(log), name_(name) {}
    ~InputCallbackHolder() {
        if (held_ != 0) log_.WriteEvent("test.input-callbacks.kept", name_);
    }
    InputCallbackHolder(const InputCallbackHolder&) = delete;
    InputCallbackHolder& operator=(const InputCallbackHolder&) = delete;
    // Marks callback number `which` as held or cleared.
    void Hold(int which, bool held) { held_ = held ? held_ | (1u << which) : held_ & ~(1u << which); }

protected:
    brisel::BriselRuntimeDiagnosticsLog& log_;

private:
    const char* name_;
    unsigned held_ = 0;
};

class RecordingToolbar final : public brisel::seam::InertDocumentToolbar, private InputCallbackHolder {
public:
    explicit RecordingToolbar(brisel::BriselRuntimeDiagnosticsLog& log) : InputCallbackHolder(log, "toolbar") {}
    void ApplyBrushStateSnapshot(const brisel::BriselBrushStateSnapshot& snapshot) override {
        if (snapshot == brisel::BriselBrushStateSnapshot{}) log_.WriteEvent("test.toolbar.brush-reset", "");
    }
    void SetPresentationChangeHandler(std::function<void()> handler) override { Hold(0, handler != nullptr); }
    void SetCancelActivationsHandler(std::function<void()> handler) override { Hold(1, handler != nullptr); }
    void SetHookPressQuery(std::function<bool(HWND, POINT*)> query) override { Hold(2, query != nullptr); }
    void SetPointerReleaseHandler(std::function<void(HWND)> handler) override { Hold(3, handler != nullptr); }
};

class RecordingPicker final : public brisel::seam::InertColorPicker, private InputCallbackHolder {
public:
    explicit RecordingPicker(brisel::BriselRuntimeDiagnosticsLog& log) : InputCallbackHolder(log, "picker") {}
    void MarkColorStateStale() override { log_.WriteEvent("test.picker.color-stale", ""); }
    void SetPresentationChangeHandler(std::function<void()> handler) override { Hold(0, handler != nullptr); }
};

std::unique_ptr<brisel::photoshop_icons::HudIcons> ThrowingIconFactory(HANDLE) {
    throw std::runtime_error("Test icon factory failure.");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int show_command) {
    const std::string port_text = Environment(L"BRISEL_TEST_COMPANION_PORT");
    const std::uint16_t port =
        port_text.empty() ? brisel::kBriselLoopbackPort : static_cast<std::uint16_t>(std::stoul(port_text));
    const std::string mode_text = Environment(L"BRISEL_TEST_RUN_MODE");
    const auto mode = static_cast<brisel::BriselRunMode>(mode_text.empty() ? 1 : std::stoi(mode_text));
    const nlohmann::json requests = nlohmann::json::parse(Environment(L"BRISEL_TEST_REQUESTS"), nullptr, false);

    brisel::BriselRunSeams seams;
    seams.makeAuthenticator = &MakeStandInAuthenticator;
    if (Environment(L"BRISEL_TEST_RECORD_VIEWS") == "1") {
        seams.makeSettingsWindow = [](brisel::seam::SettingsHostCallbacks, const brisel::photoshop_icons::HudIcons*,
                                      brisel::BriselRuntimeDiagnosticsLog& log) {
            return std::make_unique<RecordingSettingsWindow>(log);
        };
        seams.makeDocumentToolbar = [](brisel::BriselRuntimeDiagnosticsLog& log) {
            return std::make_unique<RecordingToolbar>(log);
        };
        seams.makeColorPicker = [](brisel::BriselRuntimeDiagnosticsLog& log) {
            return std::make_unique<RecordingPicker>(log);
        };
    }
    seams.workspaceInputInAnyMode = Environment(L"BRISEL_TEST_WORKSPACE_INPUT") == "1";
    seams.updateCheckInAnyMode = Environment(L"BRISEL_TEST_UPDATE_CHECK") == "1";
    seams.refuseHookInstallation = Environment(L"BRISEL_TEST_HOOKS") == "refuse";
    if (Environment(L"BRISEL_TEST_RECORD_SHELL") == "1") {
        seams.showFolder = [](const std::wstring& path, brisel::BriselRuntimeDiagnosticsLog& log) {
            log.WriteEvent("test.shell.folder", brisel::BriselWideToUtf8Replacing(path));
            return true;
        };
    }
    const std::wstring lifetime_file = WideEnvironment(L"BRISEL_TEST_LIFETIME_FILE");
    if (!lifetime_file.empty()) {
        seams.observeLifetime = [lifetime_file](std::string_view step) {
            HANDLE file = ::CreateFileW(lifetime_file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return;
            const std::string line = std::string(step) + "\n";
            DWORD written = 0;
            ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            ::CloseHandle(file);
        };
    }
    const brisel::BriselHudIconFactory icons = Environment(L"BRISEL_TEST_ICON_FACTORY") == "throw" ? &ThrowingIconFactory : nullptr;
    const HANDLE ticks_memory =
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG64),
                             brisel::test::LoopTicksName(::GetCurrentProcessId()).c_str());
    auto* const ticks = ticks_memory != nullptr
                            ? static_cast<LONG64*>(::MapViewOfFile(ticks_memory, FILE_MAP_WRITE, 0, 0, sizeof(LONG64)))
                            : nullptr;
    bool submitted = false;
    bool running = false;
    seams.tick = [&](brisel::BriselCommandSink& commands, std::uint64_t connection_id,
                     brisel::BriselRuntimeDiagnosticsLog& log) {
        if (ticks != nullptr) ::InterlockedIncrement64(ticks);
        if (!running) log.WriteEvent("test.loop.running", "");
        running = true;
        if (submitted || connection_id == 0 || !requests.is_array()) return;
        submitted = true;
        for (const nlohmann::json& item : requests) {
            std::uint64_t seq = 0;
            const int result = commands.Enqueue(RequestFrom(item), &seq);
            log.WriteEvent("test.request.queued", "seq=" + std::to_string(seq) + " result=" + std::to_string(result));
        }
    };
    return brisel::BriselRunWithSeams(instance, show_command, command_line, icons, mode, port, seams);
}
