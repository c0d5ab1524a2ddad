/*
 * Validates JSON messages arriving from the plug-in by their exact shape: member counts, string
 * types and byte limits, number ranges, boolean presence and fixed word lists, answering only true
 * or false. Recording messages come as three events, each with its own validator.
 * BriselQueueRecordingMessage keeps a bounded queue of them in which a newer settings message or
 * running-export update replaces the queued ones it supersedes. A missing or wrongly typed member
 * fails the check.
 */
#include "native/bridge/incoming_messages.h"

#include "native/app/json_object_decoder.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace brisel {
namespace {

using nlohmann::json;

// 2^53 - 1, the largest integer a double holds exactly; BriselHasJsonSafeUnsigned uses the same
// bound.
constexpr double kMaxSafeInteger = 9007199254740991.0;
constexpr std::size_t kMaxPathBytes = 32760;
constexpr std::size_t kMaxMessageBytes = 4096;

// The pointer refers into object and is null for a missing or non-string member.
const std::string* FindText(const json& object, std::string_view key) {
    const json* member = BriselFindJsonMember(object, key);
    return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

bool TextIsOneOf(const json& object, std::string_view key, std::initializer_list<std::string_view> values) {
    const std::string* text = FindText(object, key);
    if (text == nullptr) return false;
    for (std::string_view value : values) {
        if (*text == value) return true;
    }
    return false;
}

// A missing or non-string member does not count as empty, so this is true only when the text
// exists.
bool TextIsEmpty(const json& object, std::string_view key) {
    const std::string* text = FindText(object, key);
    return text != nullptr && text->empty();
}

bool HasBool(const json& object, std::string_view key) {
    bool value = false;
    return BriselTryGetJsonBool(object, key, &value);
}

// Reads a boolean whose presence the caller has already checked with AllBools.
bool BoolValue(const json& object, std::string_view key) {
    bool value = false;
    BriselTryGetJsonBool(object, key, &value);
    return value;
}

const json* FindObject(const json& object, std::string_view key) {
    const json* member = BriselFindJsonMember(object, key);
    return member != nullptr && member->is_object() ? member : nullptr;
}

bool AllTexts(const json& object, std::initializer_list<std::string_view> keys, std::size_t maxBytes) {
    for (std::string_view key : keys) {
        if (!BriselHasJsonText(object, key, maxBytes)) return false;
    }
    return true;
}

bool AllBools(const json& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (!HasBool(object, key)) return false;
    }
    return true;
}

bool AllNumbersInRange(const json& object, std::initializer_list<std::string_view> keys, double min, double max) {
    for (std::string_view key : keys) {
        if (!BriselJsonNumberInRange(object, key, min, max)) return false;
    }
    return true;
}

bool IsValidProgress(const json& progress) {
    if (progress.is_null()) return true;
    // Null stands for no progress. The object may hold at most 14 members; the eleven checked
    // below are required and phase is optional, which leaves room for members not examined here.
    if (!progress.is_object() || progress.size() > 14) return false;
    if (!BriselJsonNumberInRange(progress, "percent", 0.0, 100.0) ||
        !AllNumbersInRange(progress, {"frame", "fps", "outTimeSeconds", "targetDurationSeconds", "totalSizeBytes"}, 0.0,
                           kMaxSafeInteger) ||
        !HasBool(progress, "parsed") || !BriselHasJsonText(progress, "schema", 128) ||
        !BriselHasJsonText(progress, "status", 32) || !BriselHasJsonText(progress, "bitrate", 128) ||
        !BriselHasJsonText(progress, "speed", 128)) {
        return false;
    }
    return BriselFindJsonMember(progress, "phase") == nullptr || BriselHasJsonText(progress, "phase", 64);
}

bool IsValidRecordingReply(const json& message) {
    // Five members: event, which the caller checks, and the four below; any extra member makes the
    // count wrong.
    return message.size() == 5 && BriselHasJsonSafeUnsigned(message, "requestSeq") &&
           BriselHasJsonText(message, "action", 64) && HasBool(message, "ok") &&
           BriselHasJsonText(message, "message", kMaxMessageBytes);
}

bool IsValidRecordingSettings(const json& message) {
    // Seven members: event, revision, settings, document, paths, capabilities and export.
    if (message.size() != 7 || !BriselHasJsonSafeUnsigned(message, "revision")) return false;
    const json* settings = FindObject(message, "settings");
    const json* document = FindObject(message, "document");
    const json* paths = FindObject(message, "paths");
    const json* capabilities = FindObject(message, "capabilities");
    const json* exportTask = BriselFindJsonMember(message, "export");
    if (settings == nullptr || settings->size() > 24 || document == nullptr || paths == nullptr ||
        capabilities == nullptr || exportTask == nullptr || !BriselValidateExportTask(*exportTask)) {
        return false;
    }
    // Every timing and size setting must be a number from 0 to 86400 inclusive.
    if (!AllNumbersInRange(*settings,
                           {"intervalSeconds", "idleCaptureDelaySeconds", "idleCaptureMaxWaitSeconds",
                            "exportDurationMinutes", "exportDurationRemainder", "exportHoldSeconds",
                            "paintingTimerTimeoutSeconds", "exportMaxWidth"},
                           0.0, 86400.0) ||
        !BriselHasJsonText(*settings, "frameQualityPreset", 32)) {
        return false;
    }
    if (!BriselHasJsonText(*document, "documentPath", kMaxPathBytes) || !BriselHasJsonText(*document, "documentId", 128) ||
        !AllBools(*document, {"cloudDocument", "documentAvailable"})) {
        return false;
    }
    if (!AllTexts(*paths, {"output", "frames", "steps", "exportSource", "exportSourcePath", "video"}, kMaxPathBytes) ||
        !BriselHasJsonText(*paths, "exportSourceKind", 16) ||
        !TextIsOneOf(*paths, "exportSourceKind", {"current", "timeline", "directory", "unavailable"})) {
        return false;
    }
    if (!AllBools(*capabilities, {"settings", "quality", "resolution", "output", "clear", "export", "mixedAspect"})) {
        return false;
    }
    // A reason is given exactly when the capability is missing.
    const bool quality = BoolValue(*capabilities, "quality");
    // Example: quality true needs an empty reason and quality false a non-empty one; a missing
    // reason fails either way.
    if (!BriselHasJsonText(*capabilities, "qualityUnavailableReason", kMaxMessageBytes) ||
        TextIsEmpty(*capabilities, "qualityUnavailableReason") != quality) {
        return false;
    }
    // Without the quality capability the preset may be left empty.
    if (!TextIsOneOf(*settings, "frameQualityPreset", {"low", "default", "high", "lossless"}) &&
        !(TextIsEmpty(*settings, "frameQualityPreset") && !quality)) {
        return false;
    }
    const bool exportable = BoolValue(*capabilities, "export");
    // The export reason follows the same rule as the quality reason but is limited to 256 bytes.
    return BriselHasJsonText(*capabilities, "exportUnavailableReason", 256) &&
           TextIsEmpty(*capabilities, "exportUnavailableReason") == exportable;
}

// Only an exporting recording.task with a taskId matches; *taskId then points into message and
// must not outlive it.
bool IsRunningExportTask(const json& message, const json** taskId) {
    if (!BriselJsonStringEquals(message, "event", "recording.task")) return false;
    const json* task = BriselFindJsonMember(message, "export");
    if (task == nullptr || !BriselJsonStringEquals(*task, "status", "exporting")) return false;
    *taskId = BriselFindJsonMember(*task, "taskId");
    return *taskId != nullptr;
}

}  // namespace

bool BriselHasJsonText(const json& object, std::string_view key, std::size_t maxBytes) noexcept {
    const std::string* text = FindText(object, key);
    // The length is counted in bytes, and a string holding a NUL byte is rejected.
    return text != nullptr && text->size() <= maxBytes && text->find('\0') == std::string::npos;
}

bool BriselHasJsonSafeUnsigned(const json& object, std::string_view key) noexcept {
    std::uint64_t value = 0;
    return BriselTryGetJsonUnsigned(object, key, 9007199254740991ull, &value);
}

bool BriselJsonNumberInRange(const json& object, std::string_view key, double min, double max) noexcept {
    double value = 0.0;
    // Both bounds are inclusive.
    return BriselTryGetJsonNumber(object, key, &value) && value >= min && value <= max;
}

bool BriselValidateProductAction(const json& message) noexcept {
    // Exactly event, action and payload are allowed; the only accepted action is settings.open,
    // whose payload holds only page.
    if (!BriselJsonStringEquals(message, "event", "product.action") || message.size() != 3) return false;
    const json* payload = FindObject(message, "payload");
    if (payload == nullptr || !BriselJsonStringEquals(message, "action", "settings.open") || payload->size() != 1 ||
        !BriselHasJsonText(*payload, "page", 16)) {
        return false;
    }
    // An empty page is allowed alongside the seven page names.
    return TextIsEmpty(*payload, "page") ||
           TextIsOneOf(*payload, "page", {"general", "color", "brushes", "commands", "toolbar", "recording", "account"});
}

bool BriselValidateRecordingMessage(const json& message) noexcept {
    if (BriselJsonStringEquals(message, "event", "recording.task")) {
        const json* task = BriselFindJsonMember(message, "export");
        // A task event holds only event and export.
        return message.size() == 2 && task != nullptr && BriselValidateExportTask(*task);
    }
    if (BriselJsonStringEquals(message, "event", "recording.reply")) return IsValidRecordingReply(message);
    if (BriselJsonStringEquals(message, "event", "recording.settings")) return IsValidRecordingSettings(message);
    // Any other event fails.
    return false;
}

bool BriselValidateExportTask(const json& task) noexcept {
    // Exactly taskId, status, outputPath, message and progress are allowed; progress may be null.
    if (!task.is_object() || task.size() != 5) return false;
    if (!BriselHasJsonText(task, "taskId", 128) || !BriselHasJsonText(task, "status", 32) ||
        !BriselHasJsonText(task, "outputPath", kMaxPathBytes) || !BriselHasJsonText(task, "message", kMaxMessageBytes) ||
        !TextIsOneOf(task, "status", {"idle", "exporting", "success", "failure"})) {
        return false;
    }
    const json* progress = BriselFindJsonMember(task, "progress");
    return progress != nullptr && IsValidProgress(*progress);
}

bool BriselQueueRecordingMessage(std::deque<json>* queue, json message) {
    if (queue == nullptr) return false;
    // A new settings message supersedes every queued one.
    if (BriselJsonStringEquals(message, "event", "recording.settings")) {
        std::erase_if(*queue, [](const json& queued) { return BriselJsonStringEquals(queued, "event", "recording.settings"); });
    }
    const json* taskId = nullptr;
    // A running-export update drops queued running updates of the same task, comparing task ids as
    // JSON values, so their types must match too. taskId points into message, which is moved only
    // after these removals.
    if (IsRunningExportTask(message, &taskId)) {
        std::erase_if(*queue, [taskId](const json& queued) {
            const json* queuedId = nullptr;
            return IsRunningExportTask(queued, &queuedId) && *queuedId == *taskId;
        });
    }
    // Removals happen before the limit check, so a superseding message can still enter a full
    // queue; any other message is dropped and false is returned.
    if (queue->size() >= kBriselRecordingMessageQueueLimit) return false;
    queue->push_back(std::move(message));
    return true;
}

}  // namespace brisel
