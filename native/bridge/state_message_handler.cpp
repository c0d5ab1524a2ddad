/*
 * Routes one decoded plug-in message by its "event" text. Brush and colour snapshots are parsed,
 * stamped with the connection id and published to their sinks. Slot assignments and thumbnails go
 * to the slot sink, or are refused back to the plug-in. "state.sync.failed" becomes a failed
 * operation result, and anything else goes to BriselHandleReplyMessage. A false return means the
 * message was malformed or not recognised.
 */
#include "native/bridge/state_message_handler.h"

#include "native/app/json_object_decoder.h"
#include "native/bridge/snapshot_parsers.h"

#include <string>
#include <utility>

namespace brisel {
namespace {

// A reason that is empty or longer than this makes the whole message rejected.
constexpr std::size_t kMaxSyncFailureReasonBytes = 65536;

// Returns false only for an unparsable assignment or when the refusal can't be queued. A published
// assignment or a queued refusal both count as handled.
bool HandleSlotAssignment(BriselCommandQueue* queue, BriselOperationResultQueue* results,
                          BriselBrushPresetSlotAssignmentSink* slotSink, std::uint64_t connectionId,
                          const nlohmann::json& message) {
    BriselBrushPresetSlotAssignment assignment;
    if (!BriselParseBrushPresetSlotAssignment(message, &assignment)) return false;
    assignment.connectionId = connectionId;
    if (slotSink != nullptr && slotSink->Publish(assignment)) return true;
    // The plug-in waits for an answer to every assignment: refuse it at once.
    if (results != nullptr) results->PostNotice(kBriselSlotAssignmentRefused);
    // The refusal carries the binding id and, when present, the asset key, and is tagged with the
    // sending connection.
    BriselPluginRequest refusal = BriselMakeBrushPresetSlotResultRequest(
        assignment.bindingId, false, assignment.hasAsset ? assignment.assetKey : std::string(), kBriselSlotAssignmentRefused);
    refusal.connectionId = connectionId;
    return queue != nullptr && queue->Enqueue(refusal, nullptr) == kBriselEnqueueAccepted;
}

bool HandleStateSyncFailure(BriselOperationResultQueue* results, std::uint64_t connectionId,
                            const nlohmann::json& message) {
    // Requires exactly four members, a domain of brush or color, a reason of 1 to 64 KiB bytes and
    // a readVersion from 1 to kBriselMaxWireInteger. Any miss rejects the message.
    if (message.size() != 4) return false;
    std::int32_t kind = 0;
    if (BriselJsonStringEquals(message, "domain", "brush")) {
        kind = kBriselRequestBrushState;
    } else if (BriselJsonStringEquals(message, "domain", "color")) {
        kind = kBriselRequestColorState;
    } else {
        return false;
    }
    std::string reason;
    if (!BriselTryGetJsonString(message, "reason", &reason) || reason.empty() ||
        reason.size() > kMaxSyncFailureReasonBytes) {
        return false;
    }
    std::uint64_t readVersion = 0;
    if (!BriselTryGetJsonUnsigned(message, "readVersion", kBriselMaxWireInteger, &readVersion) || readVersion == 0) {
        return false;
    }
    if (results != nullptr) {
        BriselOperationResult result;
        result.kind = kind;
        result.status = kBriselOperationFailed;
        result.message = std::move(reason);
        result.connectionId = connectionId;
        result.readVersion = readVersion;
        // This flag makes BriselStateReadRequests::HandleOperationResult treat the result as a
        // connection-wide error instead of matching it to a read by seq.
        result.stateSyncFailure = true;
        results->Append(std::move(result));
    }
    return true;
}

}  // namespace

bool BriselHandleStateMessage(BriselProtocolSession* session, BriselCommandQueue* queue,
                              BriselOperationResultQueue* results, BriselBrushStateSnapshotSink* brushSink,
                              BriselBrushPresetSlotAssignmentSink* slotSink, BriselColorStateSnapshotSink* colorSink,
                              std::uint64_t connectionId, const nlohmann::json& message) {
    // Without a session, no message is consumed, not even events that don't use it.
    if (session == nullptr) return false;
    if (BriselJsonStringEquals(message, "event", "brush.state.snapshot")) {
        BriselBrushStateSnapshot snapshot;
        if (!BriselParseBrushStateSnapshot(message, &snapshot)) return false;
        snapshot.connectionId = connectionId;
        // A missing sink drops the snapshot but still counts the message as handled.
        if (brushSink != nullptr) brushSink->Publish(snapshot);
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "brush.preset.slot.assign") ||
        BriselJsonStringEquals(message, "event", "brush.preset.slot.thumbnail")) {
        return HandleSlotAssignment(queue, results, slotSink, connectionId, message);
    }
    if (BriselJsonStringEquals(message, "event", "color.state.snapshot")) {
        BriselColorStateSnapshot snapshot;
        if (!BriselParseColorStateSnapshot(message, &snapshot)) return false;
        snapshot.connectionId = connectionId;
        if (colorSink != nullptr) colorSink->Publish(snapshot);
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "state.sync.failed")) {
        return HandleStateSyncFailure(results, connectionId, message);
    }
    // Whatever the events above don't match is decided by the reply handler.
    return BriselHandleReplyMessage(session, message);
}

}  // namespace brisel
