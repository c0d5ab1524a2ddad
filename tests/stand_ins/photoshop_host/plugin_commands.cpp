#include "tests/stand_ins/photoshop_host/plugin_commands.h"

#include "native/app/text_conversion.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <nlohmann/json.hpp>

#include <cwchar>
#include <memory>

namespace brisel::stand_in {
namespace {

enum class Answer { Ack, Error, Silent };

// The brush as the plug-in reports it: a document open, a paint brush with every parameter.
nlohmann::json DefaultBrush() {
    return {{"documentAvailable", true}, {"toolRef", "paintbrushTool"}, {"sizeAvailable", true}, {"sizePx", 24},
            {"opacityAvailable", true},  {"opacity", 0.5},             {"flowAvailable", true}, {"flow", 1},
            {"hardnessAvailable", true}, {"hardness", 1},              {"angleAvailable", true}, {"angle", 0},
            {"zoom", 100},               {"modeAvailable", true},      {"mode", "normal"}};
}

struct Plugin {
    test::PluginClient client;
    Answer answer = Answer::Ack;
    nlohmann::json brush = DefaultBrush();
    std::uint64_t readVersion = 0;
    // Photoshop's foreground colour.
    nlohmann::json foreground = {{"r", 200}, {"g", 60}, {"b", 40}};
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

// Committed brush values become the state later reads report, as Photoshop's brush would change.
void ApplyBrushCommit(Plugin& plugin, const nlohmann::json& request) {
    static const std::pair<const char*, const char*> commits[] = {
        {"brush.size.commit", "sizePx"}, {"brush.opacity.commit", "opacity"}, {"brush.angle.commit", "angle"}};
    for (const auto& [type, member] : commits) {
        if (request.value("type", "") == type && request.contains("value")) plugin.brush[member] = request["value"];
    }
}

// A brush state read is acknowledged and answered with the brush, marked as the answer to it.
void SendBrushSnapshot(Plugin& plugin, std::uint64_t request_seq) {
    nlohmann::json snapshot = plugin.brush;
    snapshot["event"] = "brush.state.snapshot";
    snapshot["readVersion"] = ++plugin.readVersion;
    snapshot["requestSeq"] = request_seq;
    if (!snapshot.value("documentAvailable", false)) {
        snapshot = {{"event", "brush.state.snapshot"}, {"readVersion", plugin.readVersion},
                    {"documentAvailable", false}, {"requestSeq", request_seq}};
    }
    plugin.client.SendText(snapshot.dump());
}

// A colour read or a committed colour is answered with the foreground, marked as the answer to it.
void SendColorSnapshot(Plugin& plugin, const char* answers, std::uint64_t seq) {
    const nlohmann::json snapshot = {{"event", "color.state.snapshot"},
                                     {"rgb", plugin.foreground},
                                     {"backgroundRgb", {{"r", 255}, {"g", 255}, {"b", 255}}},
                                     {"readVersion", ++plugin.readVersion},
                                     {answers, seq}};
    plugin.client.SendText(snapshot.dump());
}

void AnswerColorRequest(Plugin& plugin, const nlohmann::json& request, std::uint64_t seq) {
    const std::string type = request.value("type", "");
    if (type == "color.state.request") {
        SendColorSnapshot(plugin, "requestSeq", seq);
    } else if (type == "color.commit" && request.contains("rgb") && request["rgb"].is_object()) {
        plugin.foreground = request["rgb"];
        SendColorSnapshot(plugin, "commitSeq", seq);
    }
}

void AnswerRequest(Plugin& plugin, const std::string& text) {
    const nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
    if (!request.is_object() || !request.contains("seq") || plugin.answer == Answer::Silent) return;
    const std::uint64_t seq = request["seq"].get<std::uint64_t>();
    nlohmann::json reply;
    if (plugin.answer == Answer::Ack) {
        reply = {{"ack", seq}};
        ApplyBrushCommit(plugin, request);
    } else {
        reply = {{"error", seq}, {"message", "stand-in refused"}};
    }
    plugin.client.SendText(reply.dump());
    if (plugin.answer == Answer::Ack && request.value("type", "") == "brush.state.request") SendBrushSnapshot(plugin, seq);
    if (plugin.answer == Answer::Ack) AnswerColorRequest(plugin, request, seq);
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

void PluginBrush(HostState&, const std::wstring& argument) {
    const nlohmann::json patch = nlohmann::json::parse(Utf8(argument), nullptr, false);
    if (patch.is_object()) ThePlugin().brush.merge_patch(patch);
}

void PluginColor(HostState&, const std::wstring& argument) {
    int r = 0, g = 0, b = 0;
    if (::swscanf(argument.c_str(), L"%d %d %d", &r, &g, &b) != 3) return;
    Plugin& plugin = ThePlugin();
    plugin.foreground = {{"r", r}, {"g", g}, {"b", b}};
}

void PluginSend(HostState& state, const std::wstring& argument) {
    if (!ThePlugin().client.SendText(Utf8(argument))) Report(state, "{\"event\":\"plugin.send-failed\"}");
}

}  // namespace brisel::stand_in
