/*
 * Builds plug-in requests, classifies request type numbers and writes a request as one compact
 * JSON object by hand. Every builder starts from MakeRequest's default record and fills only its
 * own type's fields. BriselIsSendablePluginRequest is the gate before sending, because
 * BriselSerializePluginRequest checks nothing: it formats numbers with to_chars and pastes token
 * and payload in unparsed. Type numbers index kTypeNames, which supplies both the wire name and
 * the "unknown" fallback.
 */
#include "native/bridge/plugin_request.h"

#include "native/app/json_object_decoder.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace brisel {
namespace {

// Indexed by type number, so each name must sit at its enum value's position. Inserting or
// reordering a type needs the same change here, or requests go out under another type's name.
constexpr std::array<const char*, kBriselLastRequestType + 1> kTypeNames = {
    "unknown",
    "color.commit",
    "color.reset",
    "color.exchange",
    "brush.size.preview",
    "brush.size.commit",
    "brush.opacity.preview",
    "brush.opacity.commit",
    "brush.flow.preview",
    "brush.flow.commit",
    "brush.hardness.preview",
    "brush.hardness.commit",
    "brush.angle.preview",
    "brush.angle.commit",
    "brush.mode.commit",
    "brush.state.request",
    "brush.state.observe.begin",
    "brush.state.observe.end",
    "brush.preset.apply",
    "brush.preset.slot.assignCurrent",
    "brush.preset.slot.result",
    "color.state.request",
    "color.state.observe.begin",
    "color.state.observe.end",
    "color.foreground.picker.open",
    "quick.action.execute",
    "recording.action",
    "toolbar.tools.request",
    "tool.names.request",
};

// All other fields keep their defaults, for example slot and group -1 and connectionId 0.
BriselPluginRequest MakeRequest(std::int32_t type) {
    BriselPluginRequest request;
    request.type = type;
    return request;
}

// Parameters 0 to 4 (size, opacity, flow, hardness, angle) map to pairs of types: preview, commit.
std::int32_t BrushParameterType(int parameter, std::int32_t previewOffset) {
    // Example: parameter 2 (flow) with offset 1 gives 4 + 2 * 2 + 1 = 9, the flow commit.
    // Parameter 5 gives type 0, which serializes as "unknown" with no value member.
    if (parameter < 0 || parameter > 4) return kBriselRequestNone;
    return kBriselRequestBrushSizePreview + parameter * 2 + previewOffset;
}

// Fixed-point with six decimals and a point whatever the locale; to_chars never looks at one.
void AppendDouble(std::string* out, double value) {
    // 400 bytes hold the longest fixed form: the largest double has 309 integer digits, plus a
    // sign, a point and six decimals. Example: 0.5 becomes 0.500000. Non-finite values are kept
    // out earlier by BriselIsSendablePluginRequest.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec == std::errc{}) out->append(buffer, result.ptr);
}

template <typename Integer>
void AppendInteger(std::string* out, Integer value) {
    // 32 bytes hold any 64-bit integer (at most 20 digits and a sign), so the result code is not
    // checked.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out->append(buffer, result.ptr);
}

// The comma comes first because every member written through here follows seq and type.
void AppendKey(std::string* out, const char* key) {
    out->push_back(',');
    out->push_back('"');
    out->append(key);
    out->append("\":");
}

// True when BriselDecodeJsonObject accepts the text; the decoded value is discarded.
bool IsSingleJsonObject(const std::string& text) {
    nlohmann::json decoded;
    return BriselDecodeJsonObject(text, &decoded);
}

}  // namespace

// Parameters here count from 0 (size). BriselBrushPreviewParameter instead reports 1 for size,
// because it uses 0 for "not a preview".
BriselPluginRequest BriselMakeBrushParameterCommitRequest(int parameter, double value) {
    BriselPluginRequest request = MakeRequest(BrushParameterType(parameter, 1));
    request.value = value;
    return request;
}

BriselPluginRequest BriselMakeBrushParameterPreviewRequest(int parameter, double value) {
    BriselPluginRequest request = MakeRequest(BrushParameterType(parameter, 0));
    request.value = value;
    return request;
}

BriselPluginRequest BriselMakeBrushModeCommitRequest(std::string mode) {
    BriselPluginRequest request = MakeRequest(kBriselRequestBrushModeCommit);
    request.mode = std::move(mode);
    return request;
}

BriselPluginRequest BriselMakeBrushPresetApplyRequest(std::string tokenJson) {
    BriselPluginRequest request = MakeRequest(kBriselRequestBrushPresetApply);
    request.token = std::move(tokenJson);
    return request;
}

BriselPluginRequest BriselMakeBrushPresetSlotAssignRequest(int group, int slot, std::string bindingId) {
    BriselPluginRequest request = MakeRequest(kBriselRequestBrushPresetSlotAssign);
    request.group = group;
    request.slot = slot;
    request.bindingId = std::move(bindingId);
    return request;
}

BriselPluginRequest BriselMakeBrushPresetSlotResultRequest(std::string bindingId, bool accepted, std::string assetKey,
                                                           std::string error) {
    BriselPluginRequest request = MakeRequest(kBriselRequestBrushPresetSlotResult);
    request.bindingId = std::move(bindingId);
    request.accepted = accepted;
    request.assetKey = std::move(assetKey);
    request.error = std::move(error);
    return request;
}

BriselPluginRequest BriselMakeBrushStateRequest() { return MakeRequest(kBriselRequestBrushState); }
BriselPluginRequest BriselMakeBrushStateObserveBeginRequest() { return MakeRequest(kBriselRequestBrushStateObserveBegin); }
BriselPluginRequest BriselMakeBrushStateObserveEndRequest() { return MakeRequest(kBriselRequestBrushStateObserveEnd); }
BriselPluginRequest BriselMakeColorStateRequest() { return MakeRequest(kBriselRequestColorState); }
BriselPluginRequest BriselMakeColorStateObserveBeginRequest() { return MakeRequest(kBriselRequestColorStateObserveBegin); }
BriselPluginRequest BriselMakeColorStateObserveEndRequest() { return MakeRequest(kBriselRequestColorStateObserveEnd); }
BriselPluginRequest BriselMakeForegroundPickerOpenRequest() { return MakeRequest(kBriselRequestForegroundPickerOpen); }
BriselPluginRequest BriselMakeToolNamesRequest() { return MakeRequest(kBriselRequestToolNames); }

BriselPluginRequest BriselMakeQuickActionRequest(std::string kind, std::string action) {
    BriselPluginRequest request = MakeRequest(kBriselRequestQuickAction);
    request.kind = std::move(kind);
    request.action = std::move(action);
    return request;
}

// The duration travels in the shared value field and is written only for the timer.select action.
BriselPluginRequest BriselMakeRecordingActionRequest(std::string action, std::string timerMode, double durationSeconds) {
    BriselPluginRequest request = MakeRequest(kBriselRequestRecordingAction);
    request.recordingAction = std::move(action);
    request.timerMode = std::move(timerMode);
    request.value = durationSeconds;
    return request;
}

// Works only because BriselBrushPreviewParameter keeps 0 for every type that is not a preview.
bool BriselIsBrushPreviewType(int type) { return BriselBrushPreviewParameter(type) != 0; }

int BriselBrushPreviewParameter(int type) {
    switch (type) {
        case kBriselRequestBrushSizePreview: return 1;
        case kBriselRequestBrushOpacityPreview: return 2;
        case kBriselRequestBrushFlowPreview: return 3;
        case kBriselRequestBrushHardnessPreview: return 4;
        case kBriselRequestBrushAnglePreview: return 5;
        default: return 0;
    }
}

bool BriselIsPhotoshopOperation(int type) {
    // Covers types 1 to 14, 18, 19 and 24 to 27. State requests, observe begin and end, slot
    // results and tool names (15 to 17, 20 to 23, 28) are left out.
    return (type >= kBriselRequestColorCommit && type <= kBriselRequestBrushModeCommit) ||
           type == kBriselRequestBrushPresetApply || type == kBriselRequestBrushPresetSlotAssign ||
           (type >= kBriselRequestForegroundPickerOpen && type <= kBriselRequestToolbarTools);
}

const char* BriselPluginRequestTypeName(int type) {
    // Zero, negative numbers and numbers above 28 all fall back to index 0.
    if (type < 1 || type > kBriselLastRequestType) return kTypeNames[0];
    return kTypeNames[static_cast<size_t>(type)];
}

bool BriselIsSendablePluginRequest(const BriselPluginRequest& request) {
    // Checked for every type, including those whose serialization never writes these fields; their
    // 0.0 defaults pass.
    for (const double number : {request.oklchL, request.oklchC, request.oklchH, request.value}) {
        if (!std::isfinite(number)) return false;
    }
    // Token and payload are pasted into the message unparsed, so each must decode as exactly one
    // object. An empty payload is not checked, because serialization then leaves its member out.
    if (request.type == kBriselRequestBrushPresetApply && !IsSingleJsonObject(request.token)) return false;
    if (request.type == kBriselRequestRecordingAction && !request.payload.empty() &&
        !IsSingleJsonObject(request.payload)) {
        return false;
    }
    return true;
}

std::string BriselQuoteJsonString(std::string_view text) {
    // Reserves only a lower bound, since escapes grow the output.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case 0x08: out.append("\\b"); break;
            case 0x0C: out.append("\\f"); break;
            case 0x0A: out.append("\\n"); break;
            case 0x0D: out.append("\\r"); break;
            case 0x09: out.append("\\t"); break;
            default:
                if (byte < 0x20) {
                    out.append("\\u00");
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0x0F]);
                } else {
                    out.push_back(c);
                }
                break;
        }
    }
    out.push_back('"');
    return out;
}

std::string BriselSerializePluginRequest(const BriselPluginRequest& request) {
    // Example: a size commit with seq 7 and value 12 becomes
    // {"seq":7,"type":"brush.size.commit","value":12.000000}.
    std::string out = "{\"seq\":";
    AppendInteger(&out, request.seq);
    out.append(",\"type\":");
    out.append(BriselQuoteJsonString(BriselPluginRequestTypeName(request.type)));
    // Types without a case here (reset, exchange, state and observe requests, picker, toolbar
    // tools, tool names) carry only seq and type.
    switch (request.type) {
        case kBriselRequestColorCommit:
            // OKLCH components are written as six-decimal fixed numbers and RGB channels as
            // integers, each set in its own nested object.
            out.append(",\"oklch\":{\"l\":");
            AppendDouble(&out, request.oklchL);
            out.append(",\"c\":");
            AppendDouble(&out, request.oklchC);
            out.append(",\"h\":");
            AppendDouble(&out, request.oklchH);
            out.append("},\"rgb\":{\"r\":");
            AppendInteger(&out, request.rgbR);
            out.append(",\"g\":");
            AppendInteger(&out, request.rgbG);
            out.append(",\"b\":");
            AppendInteger(&out, request.rgbB);
            out.push_back('}');
            break;
        case kBriselRequestBrushSizePreview:
        case kBriselRequestBrushSizeCommit:
        case kBriselRequestBrushOpacityPreview:
        case kBriselRequestBrushOpacityCommit:
        case kBriselRequestBrushFlowPreview:
        case kBriselRequestBrushFlowCommit:
        case kBriselRequestBrushHardnessPreview:
        case kBriselRequestBrushHardnessCommit:
        case kBriselRequestBrushAnglePreview:
        case kBriselRequestBrushAngleCommit:
            AppendKey(&out, "value");
            AppendDouble(&out, request.value);
            break;
        case kBriselRequestBrushModeCommit:
            AppendKey(&out, "mode");
            out.append(BriselQuoteJsonString(request.mode));
            break;
        case kBriselRequestBrushPresetApply:
            AppendKey(&out, "token");
            // Inserted verbatim; only the sendable check keeps it a single object.
            out.append(request.token);
            break;
        case kBriselRequestBrushPresetSlotAssign:
            AppendKey(&out, "group");
            AppendInteger(&out, request.group);
            AppendKey(&out, "slot");
            AppendInteger(&out, request.slot);
            AppendKey(&out, "bindingId");
            out.append(BriselQuoteJsonString(request.bindingId));
            break;
        case kBriselRequestBrushPresetSlotResult:
            AppendKey(&out, "bindingId");
            out.append(BriselQuoteJsonString(request.bindingId));
            AppendKey(&out, "accepted");
            out.append(request.accepted ? "true" : "false");
            AppendKey(&out, "assetKey");
            out.append(BriselQuoteJsonString(request.assetKey));
            AppendKey(&out, "error");
            out.append(BriselQuoteJsonString(request.error));
            break;
        case kBriselRequestQuickAction:
            AppendKey(&out, "kind");
            out.append(BriselQuoteJsonString(request.kind));
            AppendKey(&out, "action");
            out.append(BriselQuoteJsonString(request.action));
            // A documentId of 0 leaves the member out.
            if (request.documentId != 0) {
                AppendKey(&out, "documentId");
                AppendInteger(&out, request.documentId);
            }
            break;
        case kBriselRequestRecordingAction:
            // The payload member comes before action and is omitted when empty.
            if (!request.payload.empty()) {
                AppendKey(&out, "payload");
                out.append(request.payload);
            }
            AppendKey(&out, "action");
            out.append(BriselQuoteJsonString(request.recordingAction));
            // Mode and durationSeconds are written only for timer.select; for every other action,
            // timerMode and value are ignored.
            if (request.recordingAction == "timer.select") {
                AppendKey(&out, "mode");
                out.append(BriselQuoteJsonString(request.timerMode));
                AppendKey(&out, "durationSeconds");
                AppendDouble(&out, request.value);
            }
            break;
        default:
            break;
    }
    out.push_back('}');
    return out;
}

}  // namespace brisel
