#include "tests/stand_ins/photoshop_host/plugin_commands.h"

#include "native/app/text_conversion.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace brisel::stand_in {
namespace {

enum class Answer { Ack, Error, Silent };

struct Plugin {
    test::PluginClient client;
    Answer answer = Answer::Ack;
};

Plugin& ThePlugin() {
    static Plugin plugin;
    return plugin;
}

std::string Utf8(const std::wstring& text) { return BriselWideToUtf8Replacing(text); }

void ReportFrame(HostState& state, const test::PluginFrame& frame) {
    nlohmann::json line = {{"event", "plugin.frame"}, {"opcode", frame.opcode}, {"payload", frame.payload}};
    Report(state, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void AnswerRequest(Plugin& plugin, const std::string& text) {
    const nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
    if (!request.is_object() || !request.contains("seq") || plugin.answer == Answer::Silent) return;
    const std::uint64_t seq = request["seq"].get<std::uint64_t>();
    nlohmann::json reply;
    if (plugin.answer == Answer::Ack) {
        reply = {{"ack", seq}};
    } else {
        reply = {{"error", seq}, {"message", "stand-in refused"}};
    }
    plugin.client.SendText(reply.dump());
}

}  // namespace

void PluginConnect(HostState& state, const std::wstring& argument) {
    const bool ipv6 = argument.rfind(L"ipv6", 0) == 0;
    std::uint64_t generation = 1;
    const size_t space = argument.find(L' ');
    if (space != std::wstring::npos) generation = std::stoull(argument.substr(space + 1));
    Plugin& plugin = ThePlugin();
    const ULONGLONG deadline = ::GetTickCount64() + 10000;
    while (::GetTickCount64() < deadline) {
        if (plugin.client.Connect(ipv6, state.pluginPort, 20000) &&
            plugin.client.Upgrade(test::PluginUpgradeRequest(state.pluginPort, generation, ipv6 ? "[::1]" : "127.0.0.1"))) {
            Report(state, std::string("{\"event\":\"plugin.connected\",\"family\":\"") + (ipv6 ? "ipv6" : "ipv4") + "\"}");
            return;
        }
        plugin.client.Close();
        PumpMessages(state, 100);
    }
    Report(state, "{\"event\":\"plugin.connect-failed\"}");
}

void PluginAnswer(HostState&, const std::wstring& argument) {
    ThePlugin().answer = argument == L"error" ? Answer::Error : argument == L"silent" ? Answer::Silent : Answer::Ack;
}

void PluginRun(HostState& state, const std::wstring& argument) {
    Plugin& plugin = ThePlugin();
    const ULONGLONG deadline = ::GetTickCount64() + std::stoul(argument.empty() ? std::wstring(L"1000") : argument);
    while (plugin.client.IsOpen() && ::GetTickCount64() < deadline) {
        PumpMessages(state, 0);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(plugin.client.Socket(), &readable);
        timeval slice{0, 10000};
        if (::select(0, &readable, nullptr, nullptr, &slice) <= 0) continue;
        test::PluginFrame frame;
        if (!plugin.client.ReadFrame(&frame)) {
            plugin.client.Close();
            Report(state, "{\"event\":\"plugin.closed\"}");
            return;
        }
        ReportFrame(state, frame);
        if (frame.opcode == 1) AnswerRequest(plugin, frame.payload);
    }
}

void PluginSend(HostState& state, const std::wstring& argument) {
    if (!ThePlugin().client.SendText(Utf8(argument))) Report(state, "{\"event\":\"plugin.send-failed\"}");
}

}  // namespace brisel::stand_in
