#pragma once
// The protocol worker's handler for the brush, colour and slot events, "state.sync.failed", and the
// "ack"/"error" replies that complete the request in flight.

#include "native/bridge/command_queue.h"
#include "native/bridge/operation_result_queue.h"
#include "native/bridge/protocol_session.h"
#include "native/bridge/snapshot_mailboxes.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace brisel {

inline constexpr const char* kBriselSlotAssignmentRefused = "The native assignment queue is full or unavailable.";

// True when the message was recognised and consumed. The session is required; every other pointer
// may be null and then its step is skipped.
bool BriselHandleStateMessage(BriselProtocolSession* session, BriselCommandQueue* queue,
                              BriselOperationResultQueue* results, BriselBrushStateSnapshotSink* brushSink,
                              BriselBrushPresetSlotAssignmentSink* slotSink, BriselColorStateSnapshotSink* colorSink,
                              std::uint64_t connectionId, const nlohmann::json& message);

}  // namespace brisel
