/*
 * Reads a plug-in's recording state and turns each incoming message into an outcome for the
 * settings window. Lenient readers fetch typed members with defaults (empty object, empty text,
 * false, 0), so missing or mistyped fields never throw. BriselDecideRecordingMessage snapshots the
 * held state and checks the message against the one tracked request. It then replaces the whole
 * state or only its "export" member, and compares before and after to set the sync, context and
 * rebuild flags. The label helpers format parts of that same state for the page header and the
 * export confirmation.
 */
#include "native/settings_window/settings_recording_traffic.h"

#include "native/app/text_conversion.h"
#include "native/settings_window/settings_rows.h"

namespace brisel {
namespace {

using nlohmann::json;

// One shared empty object, so readers can return a reference that stays valid whatever the caller
// passes in.
const json& EmptyObject() {
    static const json empty = json::object();
    return empty;
}

// A member that exists but is not an object also yields the empty object, not the member.
const json& ObjectOf(const json& object, std::string_view name) {
    if (!object.is_object()) return EmptyObject();
    const auto found = object.find(name);
    return found != object.end() && found->is_object() ? *found : EmptyObject();
}

std::string TrafficTextOf(const json& object, std::string_view name) {
    if (!object.is_object()) return std::string();
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool TrafficFlagOf(const json& object, std::string_view name) {
    if (!object.is_object()) return false;
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Negative integers and floating-point values both read as 0: -3 and 2.5 give 0, while 7 gives 7.
std::uint64_t UnsignedOf(const json& object, std::string_view name) {
    if (!object.is_object()) return 0;
    const auto found = object.find(name);
    if (found == object.end()) return 0;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer()) {
        const std::int64_t value = found->get<std::int64_t>();
        return value < 0 ? 0 : static_cast<std::uint64_t>(value);
    }
    return 0;
}

bool HasSettings(const json& state) { return state.is_object() && state.contains("settings"); }

// Splits on either separator, so "C:\art/sketch.psd" gives "sketch.psd"; a path with neither
// separator is returned whole.
std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::uint64_t BriselRecordingRevision(const json& state) { return UnsignedOf(state, "revision"); }

json BriselBuildRecordingExportContext(const json& state) {
    const json& paths = ObjectOf(state, "paths");
    return json{{"revision", BriselRecordingRevision(state)},
                {"document", ObjectOf(state, "document")},
                {"source", {{"kind", TrafficTextOf(paths, "exportSourceKind")}, {"path", TrafficTextOf(paths, "exportSourcePath")}}}};
}

std::string BriselRecordingDocumentLabel(const json& document) {
    if (!TrafficFlagOf(document, "documentAvailable")) return "没有打开文档";
    const std::string path = TrafficTextOf(document, "documentPath");
    if (!path.empty()) return path;
    // With no path, the cloudDocument flag chooses between the cloud label and the unsaved label.
    return TrafficFlagOf(document, "cloudDocument") ? "云文档" : "尚未保存的文档";
}

std::string BriselRecordingSourceKindLabel(std::string_view kind) {
    if (kind == "current") return "当前录制";
    if (kind == "timeline") return "已有录制";
    if (kind == "directory") return "图片序列";
    return "尚未确认";
}

// An empty path here reads as a cloud document without checking cloudDocument, and a set path
// shows only its last component.
std::string BriselRecordingDocumentLine(const json& document) {
    if (!TrafficFlagOf(document, "documentAvailable")) return "当前没有打开的文档";
    const std::string path = TrafficTextOf(document, "documentPath");
    return "当前文档 · " + (path.empty() ? std::string("云文档") : LastComponent(path));
}

std::string BriselRecordingStatusText(const json& state) {
    const json& exportState = ObjectOf(state, "export");
    // On success the fixed exported text replaces any message; every other status, including none,
    // shows the message, which may be empty.
    if (TrafficTextOf(exportState, "status") == "success") return "视频已导出";
    return TrafficTextOf(exportState, "message");
}

std::string BriselExportConfirmationText(const json& context, bool mixedAspect) {
    const json& source = ObjectOf(context, "source");
    std::string text = "来源类型 / Source: " + BriselRecordingSourceKindLabel(TrafficTextOf(source, "kind")) +
                       "\n素材目录 / Source directory: " + TrafficTextOf(source, "path") +
                       "\n当前文档 / Current document: " + BriselRecordingDocumentLabel(ObjectOf(context, "document"));
    if (mixedAspect) {
        text += "\n\n素材中有不同画布比例。 / The source contains different aspect ratios.\n"
                "是 / Yes: 自动补边合并输出 / Pad and combine all frames\n"
                "否 / No: 只导出数量最多的比例组 / Export the largest aspect-ratio group\n"
                "取消 / Cancel: 返回设置 / Return to Settings";
    } else {
        text += "\n\n按以上来源与当前导出设置开始导出？\nStart exporting this source with the current export settings?";
    }
    return text;
}

// Yes gives "pad" with mixed ratios and "strict" without them; No gives "majority" only with mixed
// ratios. No without mixed ratios and Other both give empty text, which ends the export.
std::string BriselExportAspectForAnswer(bool mixedAspect, BriselConfirmAnswer answer) {
    if (answer == BriselConfirmAnswer::Yes) return mixedAspect ? "pad" : "strict";
    if (answer == BriselConfirmAnswer::No && mixedAspect) return "majority";
    return std::string();
}

std::wstring BriselRecordingFolderFor(const json& state, std::string_view which) {
    if (which == "export") return BriselRecordingExportFolder(state);
    // Any name other than "export" and "frames" opens the steps folder.
    return BriselUtf8ToWideReplacing(TrafficTextOf(ObjectOf(state, "paths"), which == "frames" ? "frames" : "steps"));
}

BriselRecordingMessageOutcome BriselDecideRecordingMessage(const json& held, const json& message,
                                                           const BriselRecordingRequestState& request) {
    BriselRecordingMessageOutcome out;
    // out.state starts as a copy of the held state, or an empty object when that is not one, so
    // every early return hands the held state back unchanged.
    out.state = held.is_object() ? held : json::object();
    // A non-object message sets no flag at all.
    if (!message.is_object()) return out;
    // Only a message carrying "settings" counts as a full state; partial messages skip the
    // revision check.
    const bool fullState = message.contains("settings");
    // Equal is not older: the plug-in sends its current state again after every read.
    if (fullState && BriselRecordingRevision(message) < BriselRecordingRevision(out.state)) {
        out.dropped = true;
        return out;
    }

    // The snapshots are copies, not references: out.state is replaced or written below, and a
    // reference into it would show the new values and hide every change.
    const json contextBefore = BriselBuildRecordingExportContext(out.state);
    const json exportBefore = ObjectOf(out.state, "export");
    const json documentBefore = ObjectOf(out.state, "document");
    const json pathsBefore = ObjectOf(out.state, "paths");
    const bool readyBefore = request.connected && HasSettings(out.state);

    // A reply ends the request only when it names both its sequence and its action: a late reply to
    // an earlier request of another action must not free the fields early.
    if (request.pendingRequest != 0 && TrafficTextOf(message, "event") == "recording.reply" &&
        UnsignedOf(message, "requestSeq") == request.pendingRequest && message.contains("action") &&
        message["action"].is_string() && message["action"].get<std::string>() == request.pendingAction) {
        out.matchedReply = true;
        out.replyOk = TrafficFlagOf(message, "ok");
        out.needsSync = true;
        if (!out.replyOk) {
            out.replyStatus = TrafficTextOf(message, "message");
            if (out.replyStatus.empty()) out.replyStatus = "录制操作失败。";
        }
    }

    // A full state replaces the held one outright; otherwise only "export" is merged. A message
    // with neither changes nothing, but it may still have ended the request above.
    if (fullState) {
        if (message != out.state) out.needsSync = true;
        out.state = message;
    } else if (message.contains("export")) {
        // An absent held export compares as null, so any non-null incoming export counts as a
        // change.
        if (message["export"] != (out.state.contains("export") ? out.state["export"] : json())) out.needsSync = true;
        out.state["export"] = message["export"];
    }

    out.contextChanged = BriselBuildRecordingExportContext(out.state) != contextBefore;

    const json& exportAfter = ObjectOf(out.state, "export");
    const std::string statusAfter = TrafficTextOf(exportAfter, "status");
    // The status comparison misses a second finished task: success after success, with taskId "a"
    // then "b", leaves the status equal. A differing taskId on a success or failure therefore
    // forces a rebuild as well.
    const bool finishedTaskIsNew = (statusAfter == "success" || statusAfter == "failure") &&
                                   TrafficTextOf(exportAfter, "taskId") != TrafficTextOf(exportBefore, "taskId");
    // Both readiness values use the same connection flag, so only the appearance or loss of
    // "settings" can make them differ.
    const bool readyAfter = request.connected && HasSettings(out.state);
    out.needsRebuild = readyBefore != readyAfter || TrafficTextOf(exportBefore, "status") != statusAfter ||
                       documentBefore != ObjectOf(out.state, "document") || pathsBefore != ObjectOf(out.state, "paths") ||
                       finishedTaskIsNew;
    return out;
}

}  // namespace brisel
