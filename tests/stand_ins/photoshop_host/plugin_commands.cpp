/*
 * Plays the plug-in side of a connection to the companion. PluginConnect connects and upgrades the
 * connection through test::PluginClient. PluginRun then reads frames for a while, reports each
 * one, and answers text requests from a single process-wide Plugin record. That record holds the
 * answer mode (acknowledge, refuse or stay silent) and the brush, toolbar, foreground colour and
 * thumbnail settings. The other plugin-* commands only edit it, so their changes apply to the next
 * request answered.
 */
#include "tests/stand_ins/photoshop_host/plugin_commands.h"

#include "native/app/scoped_win.h"
#include "native/app/text_conversion.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"
#include "tests/support/test_support.h"

#include <nlohmann/json.hpp>

#include <cwchar>
#include <memory>
#include <vector>

namespace brisel::stand_in {
namespace {

// Ack acknowledges a request and sends whatever its type calls for, Error replies with a refusal,
// and Silent sends nothing at all.
enum class Answer { Ack, Error, Silent };

// The brush as the plug-in reports it: a document open, a paint brush with every parameter.
nlohmann::json DefaultBrush() {
    return {{"documentAvailable", true}, {"toolRef", "paintbrushTool"}, {"sizeAvailable", true}, {"sizePx", 24},
            {"opacityAvailable", true},  {"opacity", 0.5},             {"flowAvailable", true}, {"flow", 1},
            {"hardnessAvailable", true}, {"hardness", 1},              {"angleAvailable", true}, {"angle", 0},
            {"zoom", 100},               {"modeAvailable", true},      {"mode", "normal"}};
}

// Photoshop's toolbar as "toolbar.tools.snapshot" reports it: a few groups and one extra tool.
nlohmann::json DefaultToolbarTools() {
    auto tool = [](const char* id, const char* label) { return nlohmann::json{{"toolRef", id}, {"label", label}}; };
    return {{"groups",
             {{{"representative", "moveTool"}, {"tools", {tool("moveTool", "移动工具"), tool("artboardTool", "画板工具")}}},
              {{"representative", nullptr}, {"tools", {tool("lassoTool", "套索工具"), tool("polySelTool", "多边形套索工具")}}},
              {{"representative", "paintbrushTool"},
               {"tools", {tool("paintbrushTool", "画笔工具"), tool("pencilTool", "铅笔工具")}}},
              {{"representative", nullptr}, {"tools", {tool("eraserTool", "橡皮擦工具")}}},
              {{"representative", nullptr}, {"tools", {tool("handTool", "抓手工具")}}}}},
            {"extraTools", {tool("rulerTool", "标尺工具")}}};
}

struct Plugin {
    test::PluginClient client;
    Answer answer = Answer::Ack;
    nlohmann::json brush = DefaultBrush();
    // One counter for brush and colour snapshots alike. Each snapshot increments it, so versions
    // keep rising across both kinds.
    std::uint64_t readVersion = 0;
    nlohmann::json toolbarTools = DefaultToolbarTools();
    // The companion takes a read's snapshot only while the read is in flight, so before its ack.
    bool toolsBeforeAck = true;
    // Tool reads are acknowledged but never answered, as a plug-in that lost Photoshop's answer.
    bool toolsWithheld = false;
    // Photoshop's foreground colour.
    nlohmann::json foreground = {{"r", 200}, {"g", 60}, {"b", 40}};
    std::wstring thumbnailParent;  // where "brush-slot-thumbnails" is; empty: slot stores are not answered
    std::string presetName = "Soft Round";
    // Inbox lines already sent: a later "plugin-run" (after a reconnection) goes on from there.
    std::size_t inboxSent = 0;
};

// One plug-in for the whole process, kept between commands, so a later plugin-run carries on with
// the same connection and state.
Plugin& ThePlugin() {
    static Plugin plugin;
    return plugin;
}

std::string PluginUtf8(const std::wstring& text) { return BriselWideToUtf8Replacing(text); }

void ReportFrame(HostState& state, const test::PluginFrame& frame) {
    nlohmann::json line = {{"event", "plugin.frame"}, {"opcode", frame.opcode}, {"payload", frame.payload}};
    // The replace error handler turns invalid UTF-8 in a payload into replacement characters
    // instead of throwing.
    Report(state, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Committed brush values become the state later reads report, as Photoshop's brush would change.
void ApplyBrushCommit(Plugin& plugin, const nlohmann::json& request) {
    // Only size, opacity and angle commits change the brush, and the request's value is stored as
    // sent.
    static const std::pair<const char*, const char*> commits[] = {
        {"brush.size.commit", "sizePx"}, {"brush.opacity.commit", "opacity"}, {"brush.angle.commit", "angle"}};
    for (const auto& [type, member] : commits) {
        if (request.value("type", "") == type && request.contains("value")) plugin.brush[member] = request["value"];
    }
}

// A brush state read is acknowledged and answered with the brush, marked as the answer to it.
void SendBrushSnapshot(Plugin& plugin, std::uint64_t request_seq) {
    // The snapshot carries every brush field plus event, version and request sequence. When no
    // document is available, the brush fields are dropped and only those four keys are sent.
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

// The answer to a "toolbar.tools.request" or "tool.names.request" (every tool of the toolbar).
void SendToolsSnapshot(Plugin& plugin, const std::string& type, std::uint64_t request_seq) {
    // A toolbar request gets the groups as stored. A names request gets one flat list, extra tools
    // first and then each group's tools in order, which with the defaults is 1 + 2 + 2 + 2 + 1 + 1
    // = 9 tools.
    nlohmann::json snapshot;
    if (type == "toolbar.tools.request") {
        snapshot = {{"event", "toolbar.tools.snapshot"}, {"requestSeq", request_seq},
                    {"groups", plugin.toolbarTools["groups"]}, {"extraTools", plugin.toolbarTools["extraTools"]}};
    } else {
        nlohmann::json tools = plugin.toolbarTools["extraTools"];
        for (const auto& group : plugin.toolbarTools["groups"]) {
            for (const auto& tool : group["tools"]) tools.push_back(tool);
        }
        snapshot = {{"event", "tool.names.snapshot"}, {"requestSeq", request_seq}, {"tools", tools}};
    }
    plugin.client.SendText(snapshot.dump());
}

// A colour read or a committed colour is answered with the foreground, marked as the answer to it.
void SendColorSnapshot(Plugin& plugin, const char* answers, std::uint64_t seq) {
    // The answers argument names the key that carries seq: "requestSeq" for a read, "commitSeq"
    // for a commit. The background is always white.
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

// A 4 x 4 opaque teal PNG: the picture the plug-in renders of the stored brush.
constexpr unsigned char kThumbnailPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xA9, 0xF1, 0x9E, 0x7E, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x50, 0x58, 0x30, 0xE1, 0x3F, 0x32, 0x66, 0x20, 0x5D, 0x00, 0x00, 0xD3, 0xF8,
    0x24, 0xF1, 0x82, 0xA3, 0x9A, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// A slot store is answered as the plug-in would: the current preset's token and a thumbnail file
// named after the binding in a "brush-slot-thumbnails" folder.
void AnswerSlotStore(Plugin& plugin, const nlohmann::json& request) {
    // The folder is created under thumbnailParent on every store, and a failure because it already
    // exists changes nothing. The file is overwritten each time. It is closed by Reset before the
    // event is sent, so it is complete when the companion reads the key.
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
        {"slotAsset", {{"kind", "cached-thumbnail"}, {"key", PluginUtf8(file)}}}};
    plugin.client.SendText(event.dump());
}

void AnswerRequest(Plugin& plugin, const std::string& text) {
    // Parsing without exceptions turns invalid text into a non-object, which is then ignored.
    // Requests without seq, and every request in silent mode, get nothing back.
    const nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
    if (!request.is_object() || !request.contains("seq") || plugin.answer == Answer::Silent) return;
    const std::uint64_t seq = request["seq"].get<std::uint64_t>();
    const std::string type = request.value("type", "");
    // Withheld tool reads are acknowledged like any other request, but no tools snapshot follows.
    const bool toolRead = (type == "toolbar.tools.request" || type == "tool.names.request") && !plugin.toolsWithheld;
    // In before-ack mode the tools snapshot goes out ahead of the acknowledgement.
    if (plugin.answer == Answer::Ack && toolRead && plugin.toolsBeforeAck) SendToolsSnapshot(plugin, type, seq);
    nlohmann::json reply;
    if (plugin.answer == Answer::Ack) {
        reply = {{"ack", seq}};
        ApplyBrushCommit(plugin, request);
    } else {
        reply = {{"error", seq}, {"message", "stand-in refused"}};
    }
    plugin.client.SendText(reply.dump());
    // After the acknowledgement come, in order, the brush snapshot, the after-ack tools snapshot,
    // the colour answer and the slot store. Slot stores are answered only while a thumbnail folder
    // is set.
    if (plugin.answer == Answer::Ack && request.value("type", "") == "brush.state.request") SendBrushSnapshot(plugin, seq);
    if (plugin.answer == Answer::Ack && toolRead && !plugin.toolsBeforeAck) SendToolsSnapshot(plugin, type, seq);
    if (plugin.answer == Answer::Ack) AnswerColorRequest(plugin, request, seq);
    if (plugin.answer == Answer::Ack && request.value("type", "") == "brush.preset.slot.assignCurrent" &&
        !plugin.thumbnailParent.empty()) {
        AnswerSlotStore(plugin, request);
    }
}

}  // namespace

// An argument starting with "ipv6" chooses IPv6 and the "[::1]" host, otherwise 127.0.0.1. A
// number after the first space is the generation, so "ipv6 3" gives generation 3. Tries for 10 s,
// closing and pumping 100 ms between tries so the companion has time to start listening.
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
    // Any argument other than "error" or "silent", including an empty one, chooses
    // acknowledgement.
    ThePlugin().answer = argument == L"error" ? Answer::Error : argument == L"silent" ? Answer::Silent : Answer::Ack;
}

// Lines appended to "<report>.inbox" while the plug-in runs are sent as text messages, in order, so a
// test or a tools/run scene can make the plug-in speak (for example "settings.open") at a time of its own.
void SendInboxLines(HostState& state, Plugin& plugin, std::size_t* sent) {
    // Needs a report path; the inbox is that path plus ".inbox". The count of lines sent is kept
    // in Plugin, so each line is sent once across several plugin-run calls. Empty lines are
    // counted but not sent.
    if (state.reportPath.empty()) return;
    std::string text;
    if (!test::ReadFileBytes(state.reportPath + L".inbox", &text)) return;
    const std::vector<std::string> lines = test::SplitLines(text);
    // Only whole lines: the last one may still be being written.
    const std::size_t complete = !text.empty() && text.back() == '\n' ? lines.size() : (lines.empty() ? 0 : lines.size() - 1);
    for (; *sent < complete; ++*sent) {
        if (lines[*sent].empty()) continue;
        if (!plugin.client.SendText(lines[*sent])) Report(state, "{\"event\":\"plugin.send-failed\"}");
    }
}

// The argument is the run time in milliseconds, 1000 by default. Each round pumps messages, sends
// new inbox lines, then waits up to 10 ms for the socket unless the client already holds buffered
// input. A read failure closes the connection, reports it and ends the run.
void PluginRun(HostState& state, const std::wstring& argument) {
    Plugin& plugin = ThePlugin();
    const ULONGLONG deadline = ::GetTickCount64() + std::stoul(argument.empty() ? std::wstring(L"1000") : argument);
    while (plugin.client.IsOpen() && ::GetTickCount64() < deadline) {
        PumpMessages(state, 0);
        SendInboxLines(state, plugin, &plugin.inboxSent);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(plugin.client.Socket(), &readable);
        timeval slice{0, 10000};
        // With nothing to read, the round ends and the loop checks the deadline and the connection
        // again.
        if (!plugin.client.HasBufferedInput() && ::select(0, &readable, nullptr, nullptr, &slice) <= 0) continue;
        test::PluginFrame frame;
        if (!plugin.client.ReadFrame(&frame)) {
            plugin.client.Close();
            Report(state, "{\"event\":\"plugin.closed\"}");
            return;
        }
        ReportFrame(state, frame);
        // Only frames with opcode 1 are parsed as requests. The others are reported and nothing
        // more.
        if (frame.opcode == 1) AnswerRequest(plugin, frame.payload);
    }
}

void PluginBrush(HostState&, const std::wstring& argument) {
    // Merged as a JSON merge patch: '{"sizePx":50}' replaces the size, and a key set to null
    // removes that field. Text that is not a JSON object is ignored.
    const nlohmann::json patch = nlohmann::json::parse(PluginUtf8(argument), nullptr, false);
    if (patch.is_object()) ThePlugin().brush.merge_patch(patch);
}

void PluginTools(HostState&, const std::wstring& argument) {
    Plugin& plugin = ThePlugin();
    // A mode word sets the order. "withhold" leaves the before/after setting as it was, while
    // "before-ack" and "after-ack" also end withholding. Any other argument must be a JSON object
    // with both groups and extraTools to replace the toolbar.
    if (argument == L"before-ack" || argument == L"after-ack" || argument == L"withhold") {
        plugin.toolsWithheld = argument == L"withhold";
        if (!plugin.toolsWithheld) plugin.toolsBeforeAck = argument == L"before-ack";
        return;
    }
    const nlohmann::json tools = nlohmann::json::parse(PluginUtf8(argument), nullptr, false);
    if (tools.is_object() && tools.contains("groups") && tools.contains("extraTools")) plugin.toolbarTools = tools;
}

void PluginColor(HostState&, const std::wstring& argument) {
    int r = 0, g = 0, b = 0;
    // Needs three integers, as in "10 20 30". With fewer, the colour is left unchanged, and the
    // values are not range-checked.
    if (::swscanf(argument.c_str(), L"%d %d %d", &r, &g, &b) != 3) return;
    Plugin& plugin = ThePlugin();
    plugin.foreground = {{"r", r}, {"g", g}, {"b", b}};
}

void PluginThumbnails(HostState&, const std::wstring& argument) {
    // The first word is the parent folder and the rest is the preset name, so the folder path
    // cannot contain a space. An empty argument clears the folder, which stops slot stores from
    // being answered.
    const size_t space = argument.find(L' ');
    ThePlugin().thumbnailParent = argument.substr(0, space);
    if (space != std::wstring::npos) ThePlugin().presetName = PluginUtf8(argument.substr(space + 1));
}

void PluginClose(HostState& state, const std::wstring&) {
    Plugin& plugin = ThePlugin();
    if (!plugin.client.IsOpen()) return;
    plugin.client.Close();
    Report(state, "{\"event\":\"plugin.closed\"}");
}

void PluginSend(HostState& state, const std::wstring& argument) {
    // The argument is sent as one text message, converted to UTF-8 and otherwise unchanged.
    if (!ThePlugin().client.SendText(PluginUtf8(argument))) Report(state, "{\"event\":\"plugin.send-failed\"}");
}

}  // namespace brisel::stand_in
