/*
 * Tracks one plug-in request at a time for the runtime server's worker. SendNext takes the next
 * queued request, sends it and sets awaiting_; BriselHandleReplyMessage parses an ack or error and
 * calls CompleteOk or CompleteWithError, which end the request only when the reply's seq matches.
 * BeginInteraction lets certain in-flight requests wait past the reply deadline. On close FailAll
 * posts a closed-connection result for the in-flight request and for every queued one and detaches
 * the endpoint; results reach the UI through PostCompletion.
 */
#include "native/bridge/protocol_session.h"

#include "native/app/json_object_decoder.h"

#include <utility>

namespace brisel {
namespace {

constexpr const char* kClosedConnection = "The operation belongs to a closed connection.";
constexpr const char* kClosedBeforeConfirmedOperation =
    "The connection closed before Photoshop confirmed the operation. Check Photoshop before repeating it.";
constexpr const char* kClosedBeforeConfirmedRequest = "The connection closed before the receiver confirmed the request.";
constexpr const char* kClosedBeforeSent = "The connection closed before the operation was sent.";

// Zero counts as absent, so "ack": 0 is not a reply.
bool ReadReplySequence(const nlohmann::json& object, const char* key, std::uint64_t* out) {
    return BriselTryGetJsonUnsigned(object, key, kBriselMaxWireInteger, out) && *out != 0;
}

// Successes of these types post no result; their failures still do.
bool IsSilentSuccess(int type) {
    return BriselIsBrushPreviewType(type) || type == kBriselRequestBrushPresetSlotResult;
}

}  // namespace

BriselProtocolSession::BriselProtocolSession(BriselCommandQueue* queue, BriselOperationResultQueue* results)
    : queue_(queue), results_(results) {}

void BriselProtocolSession::Attach(BriselProtocolBridgeSink* endpoint, std::uint64_t connectionId) {
    endpoint_ = endpoint;
    connectionId_ = connectionId;
}

int BriselProtocolSession::SendNext() {
    if (endpoint_ == nullptr) return kBriselSendNoEndpoint;
    if (awaiting_) return kBriselSendInFlight;
    if (queue_ == nullptr || !queue_->TakeNext(&current_)) return kBriselSendNothing;
    // A request tagged with another connection's id fails unsent; tag 0 lets any connection send
    // it.
    if (current_.connectionId != 0 && current_.connectionId != connectionId_) {
        PostCompletion(current_, kBriselOperationFailed, kClosedConnection, 0, {}, true);
        EndInFlight();
        return kBriselSendNothing;
    }
    awaiting_ = true;  // stays set after a failed send: the close then fails the request
    return endpoint_->SendText(BriselSerializePluginRequest(current_)) ? kBriselSendSent : kBriselSendFailed;
}

// Checked in this order; an unmatched seq leaves the in-flight request untouched.
int BriselProtocolSession::CheckReply(std::uint64_t seq) const {
    if (endpoint_ == nullptr) return kBriselCompleteNoEndpoint;
    if (!awaiting_) return kBriselCompleteNothingInFlight;
    if (seq != current_.seq) return kBriselCompleteOtherSeq;
    return kBriselCompleteDone;
}

int BriselProtocolSession::CompleteOk(std::uint64_t seq) {
    const int check = CheckReply(seq);
    if (check != kBriselCompleteDone) return check;
    PostCompletion(current_, kBriselOperationSucceeded, {}, 0, {});
    EndInFlight();
    return kBriselCompleteDone;
}

int BriselProtocolSession::CompleteWithError(std::uint64_t seq, const std::string& message, std::uint64_t readVersion,
                                             const std::string& userMessage) {
    const int check = CheckReply(seq);
    if (check != kBriselCompleteDone) return check;
    PostCompletion(current_, kBriselOperationFailed, message, readVersion, userMessage);
    EndInFlight();
    return kBriselCompleteDone;
}

// Accepted only for the in-flight seq and only once; a second begin for the same request gives
// false.
bool BriselProtocolSession::BeginInteraction(std::uint64_t seq) {
    if (endpoint_ == nullptr || !awaiting_ || interactionBegun_ || seq != current_.seq) return false;
    bool accepted = false;
    switch (current_.type) {
        case kBriselRequestQuickAction: {
            BriselCommandTraits traits;
            accepted = current_.kind == "command" && queue_ != nullptr &&
                       queue_->FindCommandTraits(current_.action, &traits) && traits.interactive;
            break;
        }
        case kBriselRequestRecordingAction:
            accepted = current_.recordingAction == "recording.toggle" || current_.recordingAction == "recording.sample";
            break;
        case kBriselRequestForegroundPickerOpen:
            accepted = true;
            break;
        default:
            break;
    }
    if (accepted) interactionBegun_ = true;
    return accepted;
}

void BriselProtocolSession::EndInFlight() {
    // Seq 0 means nothing was taken from the queue, so there is nothing to finish there.
    if (queue_ != nullptr && current_.seq != 0) queue_->FinishInFlight(current_.seq);
    awaiting_ = false;
    interactionBegun_ = false;
    current_ = BriselPluginRequest{};
}

// The in-flight request gets connection-closed status, with a warning text for Photoshop
// operations whose outcome is unknown; queued ones fail as never sent. Clearing endpoint_ makes
// SendNext report no endpoint until the next Attach.
void BriselProtocolSession::FailAll() {
    if (awaiting_) {
        PostCompletion(current_, kBriselOperationConnectionClosed,
                       BriselIsPhotoshopOperation(current_.type) ? kClosedBeforeConfirmedOperation
                                                                 : kClosedBeforeConfirmedRequest,
                       0, {}, true);
    }
    if (queue_ != nullptr) {
        BriselPluginRequest queued;
        while (queue_->PopFront(&queued)) {
            PostCompletion(queued, kBriselOperationFailed, kClosedBeforeSent, 0, {}, true);
        }
    }
    EndInFlight();
    endpoint_ = nullptr;
}

void BriselProtocolSession::PostCompletion(const BriselPluginRequest& request, std::int32_t status,
                                           const std::string& message, std::uint64_t readVersion,
                                           const std::string& userMessage, bool connectionClosed) {
    if (results_ == nullptr) return;
    if (status == kBriselOperationSucceeded && IsSilentSuccess(request.type)) return;
    BriselOperationResult result;
    result.seq = request.seq;
    result.kind = request.type;
    result.status = status;
    result.message = message;
    // A request without its own connection tag is reported under the session's current connection.
    result.connectionId = request.connectionId != 0 ? request.connectionId : connectionId_;
    result.readVersion = readVersion;
    result.userMessage = userMessage;
    result.connectionClosed = connectionClosed;
    result.kindText = request.kind;
    result.actionText = request.action;
    results_->Append(std::move(result));
}

// Ack is tried first; an error reply needs a non-empty message, an optional userMessage of 1 to
// 2048 bytes and an optional non-zero readVersion, so {"error": 7, "message": "x", "readVersion":
// 0} is refused.
bool BriselHandleReplyMessage(BriselProtocolSession* session, const nlohmann::json& message) {
    if (session == nullptr) return false;
    std::uint64_t seq = 0;
    if (ReadReplySequence(message, "ack", &seq)) return session->CompleteOk(seq) == kBriselCompleteDone;
    if (!ReadReplySequence(message, "error", &seq)) return false;
    std::string text;
    if (!BriselTryGetJsonString(message, "message", &text) || text.empty()) return false;
    std::string userMessage;
    if (BriselFindJsonMember(message, "userMessage") != nullptr &&
        (!BriselTryGetJsonString(message, "userMessage", &userMessage) || userMessage.empty() ||
         userMessage.size() > 2048)) {
        return false;
    }
    std::uint64_t readVersion = 0;
    if (BriselFindJsonMember(message, "readVersion") != nullptr && !ReadReplySequence(message, "readVersion", &readVersion)) {
        return false;
    }
    return session->CompleteWithError(seq, text, readVersion, userMessage) == kBriselCompleteDone;
}

}  // namespace brisel
