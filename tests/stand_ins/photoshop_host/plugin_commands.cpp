#include "tests/stand_ins/photoshop_host/plugin_commands.h"

#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <nlohmann/json.hpp>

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
    std::wstring thumbnailParent;  // where "brush-slot-thumbnails" is; empty: slot stores are not answered
    std::string presetName = "Soft Round";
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

// A 4 x 4 opaque teal PNG: the picture the plug-in renders of the stored brush.
constexpr unsigned char kThumbnailPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xA9, 0xF1, 0x9E, 0x7E, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x50, 0x58, 0x30, 0xE1, 0x3F, 0x32, 0x66, 0x20, 0x5D, 0x00, 0x00, 0xD3, 0xF8,
    0x24, 0xF1, 0x82, 0xA3, 0x9A, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A slot store is answered as the plug-in would: the current preset's token and a thumbnail file
// named after the binding in a "brush-slot-thumbnails" folder.
void AnswerSlotStore(Plugin& plugin, const nlohmann::json& request) {
    const std::string id = request.value("bindingId", "");
    const std::wstring folder = plugin.thumbnailParent + L"\\brush-slot-thumbnails";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\binding-" + BriselUtf8ToWideReplacing(id) + L".png";
    ScopedFile out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (out) ::WriteFile(out.Get(), kThumbnailPng, sizeof(kThumbnailPng), &written, nullptr);
    out.Reset();
    const nlohmann::json event = {
        {"event", "brush.preset.slot.assign"},
        {"group", request.value("group", 0)},
        {"slot", request.value("slot", 0)},
        {"bindingId", id},
        {"token", {{"version", 1}, {"kind", "photoshop.brush.name.select"}, {"name", plugin.presetName}}},
        {"displayName", plugin.presetName},
        {"source", "photoshop.brush.select"},
        {"slotAsset", {{"kind", "cached-thumbnail"}, {"key", Utf8(file)}}}};
    plugin.client.SendText(event.dump());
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
    if (plugin.answer == Answer::Ack && request.value("type", "") == "brush.preset.slot.assignCurrent" &&
        !plugin.thumbnailParent.empty()) {
        AnswerSlotStore(plugin, request);
    }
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

void PluginThumbnails(HostState&, const std::wstring& argument) {
    const size_t space = argument.find(L' ');
    ThePlugin().thumbnailParent = argument.substr(0, space);
    if (space != std::wstring::npos) ThePlugin().presetName = Utf8(argument.substr(space + 1));
}

void PluginSend(HostState& state, const std::wstring& argument) {
    if (!ThePlugin().client.SendText(Utf8(argument))) Report(state, "{\"event\":\"plugin.send-failed\"}");
}

}  // namespace brisel::stand_in
