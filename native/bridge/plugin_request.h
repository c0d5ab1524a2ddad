#pragma once
// One request for the plug-in, the sink that takes requests, and the completion the UI receives.

#include <cstdint>
#include <string>
#include <string_view>

namespace brisel {

// Request types; the wire name of each is given by BriselPluginRequestTypeName.
enum BriselPluginRequestType : std::int32_t {
    kBriselRequestNone = 0,
    kBriselRequestColorCommit = 1,
    kBriselRequestColorReset = 2,
    kBriselRequestColorExchange = 3,
    kBriselRequestBrushSizePreview = 4,
    kBriselRequestBrushSizeCommit = 5,
    kBriselRequestBrushOpacityPreview = 6,
    kBriselRequestBrushOpacityCommit = 7,
    kBriselRequestBrushFlowPreview = 8,
    kBriselRequestBrushFlowCommit = 9,
    kBriselRequestBrushHardnessPreview = 10,
    kBriselRequestBrushHardnessCommit = 11,
    kBriselRequestBrushAnglePreview = 12,
    kBriselRequestBrushAngleCommit = 13,
    kBriselRequestBrushModeCommit = 14,
    kBriselRequestBrushState = 15,
    kBriselRequestBrushStateObserveBegin = 16,
    kBriselRequestBrushStateObserveEnd = 17,
    kBriselRequestBrushPresetApply = 18,
    kBriselRequestBrushPresetSlotAssign = 19,
    kBriselRequestBrushPresetSlotResult = 20,
    kBriselRequestColorState = 21,
    kBriselRequestColorStateObserveBegin = 22,
    kBriselRequestColorStateObserveEnd = 23,
    kBriselRequestForegroundPickerOpen = 24,
    kBriselRequestQuickAction = 25,
    kBriselRequestRecordingAction = 26,
    kBriselRequestToolbarTools = 27,
    kBriselRequestToolNames = 28,
};

inline constexpr std::int32_t kBriselLastRequestType = 28;

// A flat value record; each type reads only its own fields and leaves the others at their defaults.
struct BriselPluginRequest {
    std::uint64_t seq = 0;  // given by the command queue; 0 until accepted
    std::int32_t type = 0;
    double oklchL = 0.0;
    double oklchC = 0.0;
    double oklchH = 0.0;
    std::int32_t rgbR = 0;
    std::int32_t rgbG = 0;
    std::int32_t rgbB = 0;
    std::int32_t slot = -1;
    std::int32_t group = -1;
    double value = 0.0;
    std::string mode;
    std::string token;  // a complete JSON object, sent unchanged
    std::string bindingId;
    bool accepted = false;
    std::string assetKey;
    std::string error;
    std::string kind;    // quick-action kind: "tool" or "command"
    std::string action;  // quick-action id
    std::uint64_t documentId = 0;
    std::string payload;  // a complete JSON object or empty, sent unchanged
    std::string recordingAction;
    std::string timerMode;
    std::uint64_t connectionId = 0;  // 0 = whichever connection is current when sent
    bool mergeWithQueued = false;    // colour commits only
};

// Results of BriselCommandSink::Enqueue.
inline constexpr int kBriselEnqueueAccepted = 0;
inline constexpr int kBriselEnqueueNoRoom = 1;
inline constexpr int kBriselEnqueueBusy = 2;  // an experimental command may not join a busy queue
// A non-finite number or a raw JSON field that is not exactly one JSON object: never sent.
inline constexpr int kBriselEnqueueInvalid = 3;

class BriselCommandSink {
public:
    // 0 when accepted (*seqOut, when given, receives the sequence number), any other value refused.
    virtual int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) = 0;
    virtual ~BriselCommandSink() = default;
};

// Completion statuses of BriselOperationResult.
inline constexpr std::int32_t kBriselOperationSucceeded = 0;
inline constexpr std::int32_t kBriselOperationFailed = 1;
inline constexpr std::int32_t kBriselOperationConnectionClosed = 2;

// The completion of one plug-in request as the UI takes it from the protocol server.
struct BriselOperationResult {
    std::uint64_t seq = 0;
    std::int32_t kind = 0;  // the request's type
    std::int32_t status = kBriselOperationSucceeded;
    std::string message;  // technical text; empty on success
    std::uint64_t connectionId = 0;
    std::uint64_t readVersion = 0;
    bool stateSyncFailure = false;
    // Failed only because no connection carried it: its connection closed while it was in flight
    // (status 2) or before it was sent, or it was queued while nothing was connected (both status 1,
    // which other readers take as a plain failure).
    bool connectionClosed = false;
    std::string userMessage;
    std::string kindText;    // copy of the request's quick-action kind
    std::string actionText;  // copy of the request's quick-action id
};

// Builders: each starts from the default record and sets only its own fields (never connectionId).
BriselPluginRequest BriselMakeBrushParameterCommitRequest(int parameter, double value);
BriselPluginRequest BriselMakeBrushParameterPreviewRequest(int parameter, double value);
BriselPluginRequest BriselMakeBrushModeCommitRequest(std::string mode);
BriselPluginRequest BriselMakeBrushPresetApplyRequest(std::string tokenJson);
BriselPluginRequest BriselMakeBrushPresetSlotAssignRequest(int group, int slot, std::string bindingId);
BriselPluginRequest BriselMakeBrushPresetSlotResultRequest(std::string bindingId, bool accepted, std::string assetKey,
                                                           std::string error);
BriselPluginRequest BriselMakeBrushStateRequest();
BriselPluginRequest BriselMakeBrushStateObserveBeginRequest();
BriselPluginRequest BriselMakeBrushStateObserveEndRequest();
BriselPluginRequest BriselMakeColorStateRequest();
BriselPluginRequest BriselMakeColorStateObserveBeginRequest();
BriselPluginRequest BriselMakeColorStateObserveEndRequest();
BriselPluginRequest BriselMakeForegroundPickerOpenRequest();
BriselPluginRequest BriselMakeQuickActionRequest(std::string kind, std::string action);
BriselPluginRequest BriselMakeRecordingActionRequest(std::string action, std::string timerMode, double durationSeconds);
BriselPluginRequest BriselMakeToolNamesRequest();

// Classifiers: pure functions of the type number; numbers outside 1 to 28 give false, 0 or "unknown".
bool BriselIsBrushPreviewType(int type);
int BriselBrushPreviewParameter(int type);  // 1 size, 2 opacity, 3 flow, 4 hardness, 5 angle
bool BriselIsPhotoshopOperation(int type);
const char* BriselPluginRequestTypeName(int type);

// True when the request can travel: every number finite and each raw JSON field (token, payload)
// exactly one JSON object, so nothing can add or repeat members of the message.
bool BriselIsSendablePluginRequest(const BriselPluginRequest& request);

// One compact JSON object: "seq", "type", then the members of the type. Never fails, never validates.
std::string BriselSerializePluginRequest(const BriselPluginRequest& request);
// The text as a JSON string literal, quotes included; bytes of 0x7F and above pass unchanged.
std::string BriselQuoteJsonString(std::string_view text);

}  // namespace brisel
