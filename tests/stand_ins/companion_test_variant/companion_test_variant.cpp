// BriselTestCompanion: the companion for end-to-end tests.
//   BRISEL_TEST_COMPANION_PORT  loopback port (default 47831)
//   BRISEL_TEST_RUN_MODE        run mode (default 1: no input hooks); 2 installs the hooks and takes
//                               input whatever window is in front
//   BRISEL_TEST_REQUESTS        a JSON array of requests to submit once the plug-in is connected,
//                               e.g. [{"type":5,"value":25},{"type":14,"mode":"multiply"}]
// Each submission is logged as "test.request.queued" with "seq=<n> result=<code>".

#include "native/app/program/brisel_run.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/bridge/plugin_request.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <string>

namespace {

std::string Environment(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    if (length == 0 || length >= 32768) return {};
    std::string out;
    for (DWORD i = 0; i < length; ++i) out.push_back(static_cast<char>(buffer[i] < 0x80 ? buffer[i] : '?'));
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
    bool submitted = false;
    seams.tick = [&](brisel::BriselCommandSink& commands, std::uint64_t connection_id,
                     brisel::BriselRuntimeDiagnosticsLog& log) {
        if (submitted || connection_id == 0 || !requests.is_array()) return;
        submitted = true;
        for (const nlohmann::json& item : requests) {
            std::uint64_t seq = 0;
            const int result = commands.Enqueue(RequestFrom(item), &seq);
            log.WriteEvent("test.request.queued", "seq=" + std::to_string(seq) + " result=" + std::to_string(result));
        }
    };
    return brisel::BriselRunWithSeams(instance, show_command, command_line, nullptr, mode, port, seams);
}
