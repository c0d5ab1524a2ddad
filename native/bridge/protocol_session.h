#pragma once
// The request in flight: takes the oldest request from the command queue, sends it, keeps it until
// the plug-in acknowledges or refuses it, and turns every outcome into a completion for the UI.
// Used by the protocol worker alone.

#include "native/bridge/command_queue.h"
#include "native/bridge/operation_result_queue.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/websocket_loopback_bridge.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace brisel {

// SendNext results.
inline constexpr int kBriselSendNoEndpoint = 0;
inline constexpr int kBriselSendNothing = 1;
inline constexpr int kBriselSendInFlight = 2;
inline constexpr int kBriselSendSent = 3;
inline constexpr int kBriselSendFailed = 4;

// CompleteOk and CompleteWithError results.
inline constexpr int kBriselCompleteDone = 0;
inline constexpr int kBriselCompleteNoEndpoint = 1;
inline constexpr int kBriselCompleteNothingInFlight = 2;
inline constexpr int kBriselCompleteOtherSeq = 3;

inline constexpr std::uint64_t kBriselMaxWireInteger = 9007199254740991ull;  // 2^53 - 1

class BriselProtocolSession {
public:
    BriselProtocolSession(BriselCommandQueue* queue, BriselOperationResultQueue* results);

    void Attach(BriselProtocolBridgeSink* endpoint, std::uint64_t connectionId);
    int SendNext();
    int CompleteOk(std::uint64_t seq);
    int CompleteWithError(std::uint64_t seq, const std::string& message, std::uint64_t readVersion,
                          const std::string& userMessage);
    // The plug-in lifts the reply deadline of the request in flight while the user works in Photoshop.
    bool BeginInteraction(std::uint64_t seq);
    // Fails the request in flight and every queued request; detaches.
    void FailAll();
    bool IsAwaiting() const { return awaiting_; }
    bool InteractionBegun() const { return interactionBegun_; }
    int CurrentType() const { return current_.type; }
    std::uint64_t CurrentSeq() const { return current_.seq; }
    void EndInFlight();
    void PostCompletion(const BriselPluginRequest& request, std::int32_t status, const std::string& message,
                        std::uint64_t readVersion, const std::string& userMessage, bool connectionClosed = false);

private:
    int CheckReply(std::uint64_t seq) const;

    BriselCommandQueue* queue_;
    BriselOperationResultQueue* results_;
    BriselProtocolBridgeSink* endpoint_ = nullptr;
    BriselPluginRequest current_;
    bool awaiting_ = false;
    bool interactionBegun_ = false;
    std::uint64_t connectionId_ = 0;
};

// The "ack" and "error" replies: true when the message completed the request in flight.
bool BriselHandleReplyMessage(BriselProtocolSession* session, const nlohmann::json& message);

}  // namespace brisel
