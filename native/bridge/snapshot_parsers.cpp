/*
 * Decodes the plug-in's state events into records. Each parser reads members through the shared
 * JSON helpers into a local record, checks types, ranges and cross-member rules, and moves the
 * record into the output only at the end, so a refused event leaves the output as it was. The
 * local helpers cover sequence integers capped at 2^53 - 1, byte-bounded text, tool ids, brush
 * parameters gated by availability flags, RGB channels, and tool lists whose ids must be unique.
 * Several parsers also count members, so an unexpected extra member refuses the event.
 */
#include "native/bridge/snapshot_parsers.h"

#include "native/app/json_object_decoder.h"
#include "native/bridge/protocol_session.h"
#include "native/palettes/command_catalog.h"
#include "native/settings/settings_validation.h"

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>

namespace brisel {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxToolLabelBytes = 4096;
constexpr std::size_t kMaxBindingIdBytes = 128;
constexpr double kMaxCountdownSeconds = 359999.0;  // 99:59:59

// Sequence integers are unsigned and at most 2^53 - 1, the largest integer below which a double
// holds every value exactly.
bool ReadSequence(const json& object, std::string_view key, std::uint64_t* out) {
    return BriselTryGetJsonUnsigned(object, key, kBriselMaxWireInteger, out);
}

bool ReadNonZeroSequence(const json& object, std::string_view key, std::uint64_t* out) {
    return ReadSequence(object, key, out) && *out != 0;
}

// Absent is fine (stays 0); present must be a non-zero sequence integer.
bool ReadOptionalNonZeroSequence(const json& object, std::string_view key, std::uint64_t* out) {
    return BriselFindJsonMember(object, key) == nullptr || ReadNonZeroSequence(object, key, out);
}

bool ReadText(const json& object, std::string_view key, std::size_t minBytes, std::size_t maxBytes, std::string* out) {
    return BriselTryGetJsonString(object, key, out) && out->size() >= minBytes && out->size() <= maxBytes;
}

bool ReadToolId(const json& object, std::string_view key, std::string* out) {
    return BriselTryGetJsonString(object, key, out) && BriselIsPhotoshopToolId(*out);
}

// An absent member is not null here, so callers can use this to require an explicit null.
bool IsNull(const json& object, std::string_view key) {
    const json* member = BriselFindJsonMember(object, key);
    return member != nullptr && member->is_null();
}

// One brush parameter: its availability flag, and its value exactly when available.
bool ReadBrushParameter(const json& event, std::string_view flagKey, std::string_view valueKey, bool* available,
                        double* value) {
    // The flag must be a boolean. When it is true the value must be a number; when it is false the
    // value must be absent, so sizeAvailable false together with sizePx 5 is refused.
    if (!BriselTryGetJsonBool(event, flagKey, available)) return false;
    if (*available) return BriselTryGetJsonNumber(event, valueKey, value);
    return BriselFindJsonMember(event, valueKey) == nullptr;
}

bool IsUnitInterval(double value) { return value >= 0.0 && value <= 1.0; }

bool ReadRgb(const json& event, std::string_view key, BriselColorStateRgb* out) {
    const json* rgb = BriselFindJsonMember(event, key);
    if (rgb == nullptr || !rgb->is_object()) return false;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
    // Each channel is capped at 255, so the casts to int32 below cannot overflow.
    if (!BriselTryGetJsonUnsigned(*rgb, "r", 255, &r) || !BriselTryGetJsonUnsigned(*rgb, "g", 255, &g) ||
        !BriselTryGetJsonUnsigned(*rgb, "b", 255, &b)) {
        return false;
    }
    *out = {static_cast<std::int32_t>(r), static_cast<std::int32_t>(g), static_cast<std::int32_t>(b)};
    return true;
}

bool IsOneOf(const std::string& text, std::initializer_list<std::string_view> values) {
    for (std::string_view value : values) {
        if (text == value) return true;
    }
    return false;
}

// Parses every element of a tool list, refusing a tool id already in seen.
bool ReadToolList(const json& list, std::set<std::string>* seen, std::vector<BriselToolLabel>* out) {
    // seen is shared with the caller so uniqueness can span several lists; on failure out may
    // already hold some labels, which the callers drop along with their local record.
    if (!list.is_array()) return false;
    for (const json& element : list) {
        BriselToolLabel label;
        if (!BriselParseToolLabel(element, &label) || !seen->insert(label.toolRef).second) return false;
        out->push_back(std::move(label));
    }
    return true;
}

bool ReadToolbarGroup(const json& element, std::set<std::string>* seen, BriselToolbarToolGroup* out) {
    // Exactly the two members representative and tools.
    if (!element.is_object() || element.size() != 2) return false;
    const json* representative = BriselFindJsonMember(element, "representative");
    const json* tools = BriselFindJsonMember(element, "tools");
    if (representative == nullptr || tools == nullptr || !tools->is_array() || tools->empty()) return false;
    // Tools are read first so the representative can be looked up among them.
    if (!ReadToolList(*tools, seen, &out->tools)) return false;
    // A null representative leaves the optional empty; a string must name one of this group's own
    // tools, not a tool from another group or from the extras.
    if (representative->is_null()) return true;
    if (!representative->is_string()) return false;
    const std::string& id = representative->get_ref<const std::string&>();
    if (id.empty()) return false;
    for (const BriselToolLabel& tool : out->tools) {
        if (tool.toolRef == id) {
            out->representative = id;
            return true;
        }
    }
    return false;
}

}  // namespace

bool BriselParseBrushStateSnapshot(const json& event, BriselBrushStateSnapshot* out) {
    if (out == nullptr || !BriselJsonStringEquals(event, "event", "brush.state.snapshot")) return false;
    BriselBrushStateSnapshot s;
    if (!ReadNonZeroSequence(event, "readVersion", &s.readVersion)) return false;
    // requestSeq is optional but must be non-zero when present; its presence is remembered for the
    // member count below.
    const bool hasRequestSeq = BriselFindJsonMember(event, "requestSeq") != nullptr;
    if (hasRequestSeq && !ReadNonZeroSequence(event, "requestSeq", &s.requestSeq)) return false;
    if (!BriselTryGetJsonBool(event, "documentAvailable", &s.documentAvailable)) return false;
    if (!s.documentAvailable) {
        // Without a document only event, readVersion, documentAvailable and the optional
        // requestSeq may appear, so any brush value sent alongside refuses the event.
        if (event.size() != (hasRequestSeq ? 4u : 3u)) return false;
        *out = std::move(s);
        return true;
    }
    if (!ReadToolId(event, "toolRef", &s.toolRef)) return false;
    if (!ReadBrushParameter(event, "sizeAvailable", "sizePx", &s.sizeAvailable, &s.sizePx) ||
        !ReadBrushParameter(event, "opacityAvailable", "opacity", &s.opacityAvailable, &s.opacity) ||
        !ReadBrushParameter(event, "flowAvailable", "flow", &s.flowAvailable, &s.flow) ||
        !ReadBrushParameter(event, "hardnessAvailable", "hardness", &s.hardnessAvailable, &s.hardness) ||
        !ReadBrushParameter(event, "angleAvailable", "angle", &s.angleAvailable, &s.angle)) {
        return false;
    }
    // Written as !(zoom > 0) so that NaN is refused along with zero and negatives.
    if (!BriselTryGetJsonNumber(event, "zoom", &s.zoom) || !(s.zoom > 0.0)) return false;
    if (s.sizeAvailable && !(s.sizePx > 0.0)) return false;
    // Opacity, flow and hardness must lie in 0 to 1 inclusive when available; angle has no range
    // check.
    if ((s.opacityAvailable && !IsUnitInterval(s.opacity)) || (s.flowAvailable && !IsUnitInterval(s.flow)) ||
        (s.hardnessAvailable && !IsUnitInterval(s.hardness))) {
        return false;
    }
    if (!BriselTryGetJsonBool(event, "modeAvailable", &s.modeAvailable)) return false;
    // When available, mode must be a known and supported blend-mode id. Otherwise it must be an
    // explicit null, and an absent mode member refuses the event.
    if (s.modeAvailable) {
        if (!BriselTryGetJsonString(event, "mode", &s.mode)) return false;
        const BriselBrushModeInfo* mode = BriselFindBrushMode(s.mode);
        if (mode == nullptr || !mode->supported) return false;
    } else if (!IsNull(event, "mode")) {
        return false;
    }
    *out = std::move(s);
    return true;
}

bool BriselParseColorStateSnapshot(const json& event, BriselColorStateSnapshot* out) {
    if (out == nullptr || !BriselJsonStringEquals(event, "event", "color.state.snapshot")) return false;
    BriselColorStateSnapshot s;
    if (!ReadRgb(event, "rgb", &s.foreground) || !ReadRgb(event, "backgroundRgb", &s.background)) return false;
    if (!ReadNonZeroSequence(event, "readVersion", &s.readVersion)) return false;
    if (!ReadOptionalNonZeroSequence(event, "requestSeq", &s.requestSeq) ||
        !ReadOptionalNonZeroSequence(event, "commitSeq", &s.commitSeq)) {
        return false;
    }
    // A snapshot answers a read or confirms a commit, never both; neither is allowed.
    if (s.requestSeq != 0 && s.commitSeq != 0) return false;
    *out = s;
    return true;
}

bool BriselParsePhotoshopToolSnapshot(const json& event, BriselPhotoshopToolSnapshot* out) {
    if (out == nullptr || !BriselJsonStringEquals(event, "event", "photoshop.tool.current")) return false;
    BriselPhotoshopToolSnapshot s;
    if (!BriselTryGetJsonString(event, "toolRef", &s.toolRef)) return false;
    // An empty toolRef means no tool and skips the id check.
    if (!s.toolRef.empty() && !BriselIsPhotoshopToolId(s.toolRef)) return false;
    if (!ReadSequence(event, "documentId", &s.documentId)) return false;
    const json* quickMask = BriselFindJsonMember(event, "quickMaskMode");
    if (quickMask == nullptr) return false;
    // quickMaskMode must be present: a boolean makes the state known, null leaves it unknown, and
    // anything else refuses the event.
    if (quickMask->is_boolean()) {
        s.quickMaskMode = quickMask->get<bool>();
        s.quickMaskKnown = true;
        // Quick mask belongs to a document.
        if (s.documentId == 0) return false;
    } else if (!quickMask->is_null()) {
        return false;
    }
    *out = std::move(s);
    return true;
}

bool BriselParseRecordingSnapshot(const json& event, BriselRecordingSnapshot* out) {
    if (out == nullptr || !BriselJsonStringEquals(event, "event", "recording.state")) return false;
    const json* recording = BriselFindJsonMember(event, "recording");
    const json* timer = BriselFindJsonMember(event, "timer");
    if (recording == nullptr || !recording->is_object() || timer == nullptr || !timer->is_object()) return false;
    BriselRecordingSnapshot s;
    if (!ReadSequence(event, "revision", &s.revision)) return false;
    if (!BriselTryGetJsonBool(*recording, "active", &s.active) || !BriselTryGetJsonBool(*recording, "paused", &s.paused) ||
        !BriselTryGetJsonBool(*recording, "busy", &s.busy) || !BriselTryGetJsonBool(*recording, "sampling", &s.sampling) ||
        !BriselTryGetJsonBool(*recording, "documentAway", &s.documentAway) ||
        !ReadSequence(*recording, "frameCount", &s.frameCount)) {
        return false;
    }
    if (!BriselTryGetJsonString(*timer, "mode", &s.timerMode) || !BriselTryGetJsonString(*timer, "status", &s.timerStatus) ||
        !BriselTryGetJsonBool(*timer, "active", &s.timerActive) ||
        !BriselTryGetJsonNumber(*timer, "elapsedSeconds", &s.elapsedSeconds) ||
        !BriselTryGetJsonNumber(*timer, "durationSeconds", &s.durationSeconds)) {
        return false;
    }
    // Sampling is only allowed while busy.
    if (s.sampling && !s.busy) return false;
    if (!IsOneOf(s.timerMode, {"painting", "stopwatch", "countdown"}) ||
        !IsOneOf(s.timerStatus, {"idle", "running", "paused", "finished"})) {
        return false;
    }
    // Elapsed time may reach 2^53 - 1 seconds, while duration is capped at 359999 seconds in every
    // mode.
    if (s.elapsedSeconds < 0.0 || s.elapsedSeconds > static_cast<double>(kBriselMaxWireInteger) ||
        s.durationSeconds < 0.0 || s.durationSeconds > kMaxCountdownSeconds) {
        return false;
    }
    if (s.timerActive && s.timerStatus != "running") return false;
    // A countdown needs a whole duration of at least 1 second and may not have run past it: a
    // duration of 90 with 91 elapsed, or a duration of 90.5, is refused, while a stopwatch may
    // carry a duration of 0.
    if (s.timerMode == "countdown" && (s.durationSeconds < 1.0 || std::floor(s.durationSeconds) != s.durationSeconds ||
                                       s.elapsedSeconds > s.durationSeconds)) {
        return false;
    }
    // Default-constructed records keep false here, so valid tells a decoded record apart from one
    // never filled.
    s.valid = true;
    *out = std::move(s);
    return true;
}

bool BriselParseToolLabel(const json& element, BriselToolLabel* out) {
    if (out == nullptr || !element.is_object() || element.size() != 2) return false;
    BriselToolLabel label;
    if (!ReadToolId(element, "toolRef", &label.toolRef) || !ReadText(element, "label", 1, kMaxToolLabelBytes, &label.label)) {
        return false;
    }
    *out = std::move(label);
    return true;
}

bool BriselParseToolNamesSnapshot(const json& event, BriselToolNamesSnapshot* out) {
    // Exactly event, requestSeq and tools.
    if (out == nullptr || event.size() != 3 || !BriselJsonStringEquals(event, "event", "tool.names.snapshot")) return false;
    BriselToolNamesSnapshot s;
    if (!ReadNonZeroSequence(event, "requestSeq", &s.requestSeq)) return false;
    const json* tools = BriselFindJsonMember(event, "tools");
    std::set<std::string> seen;
    if (tools == nullptr || !ReadToolList(*tools, &seen, &s.tools)) return false;
    *out = std::move(s);
    return true;
}

bool BriselParseToolbarToolsSnapshot(const json& event, BriselToolbarToolsSnapshot* out) {
    // Exactly event, requestSeq, groups and extraTools.
    if (out == nullptr || event.size() != 4 || !BriselJsonStringEquals(event, "event", "toolbar.tools.snapshot")) {
        return false;
    }
    BriselToolbarToolsSnapshot s;
    if (!ReadNonZeroSequence(event, "requestSeq", &s.requestSeq)) return false;
    const json* groups = BriselFindJsonMember(event, "groups");
    const json* extra = BriselFindJsonMember(event, "extraTools");
    if (groups == nullptr || !groups->is_array() || extra == nullptr) return false;
    std::set<std::string> seen;  // one tool id across the groups and the extra tools
    for (const json& element : *groups) {
        BriselToolbarToolGroup group;
        if (!ReadToolbarGroup(element, &seen, &group)) return false;
        s.groups.push_back(std::move(group));
    }
    // extraTools must be an array, and its ids are checked against every group's, so a tool listed
    // both in a group and in the extras refuses the snapshot.
    if (!ReadToolList(*extra, &seen, &s.extraTools)) return false;
    *out = std::move(s);
    return true;
}

bool BriselParseBrushSlotAsset(const json& asset, BriselBrushSlotAsset* out) {
    if (out == nullptr) return false;
    BriselBrushSlotAsset parsed;
    if (BriselJsonStringEquals(asset, "kind", "placeholder")) {
        parsed.kind = kBriselBrushSlotAssetPlaceholder;
        // A placeholder's key means nothing; keep one when given.
        BriselTryGetJsonString(asset, "key", &parsed.key);
    } else if (BriselJsonStringEquals(asset, "kind", "cached-thumbnail")) {
        parsed.kind = kBriselBrushSlotAssetCachedThumbnail;
        if (!BriselTryGetJsonString(asset, "key", &parsed.key)) return false;
    } else {
        return false;
    }
    // Both kinds must still pass the shared asset validator before the output is written.
    if (!BriselIsValidBrushSlotAsset(&parsed)) return false;
    *out = std::move(parsed);
    return true;
}

bool BriselParseBrushPresetSlotAssignment(const json& event, BriselBrushPresetSlotAssignment* out) {
    if (out == nullptr) return false;
    BriselBrushPresetSlotAssignment s;
    if (BriselJsonStringEquals(event, "event", "brush.preset.slot.thumbnail")) {
        s.thumbnailOnly = true;
    } else if (!BriselJsonStringEquals(event, "event", "brush.preset.slot.assign")) {
        return false;
    }
    // The same 1-to-128-byte bound is checked again when the assignment reaches its mailbox.
    if (!ReadText(event, "bindingId", 1, kMaxBindingIdBytes, &s.bindingId)) return false;
    BriselBrushSlotAsset asset;
    // A thumbnail update needs a cached-thumbnail asset and leaves group, slot and token at their
    // defaults, which the mailbox skips for thumbnail-only records.
    if (s.thumbnailOnly) {
        const json* member = BriselFindJsonMember(event, "asset");
        if (member == nullptr || !BriselParseBrushSlotAsset(*member, &asset) ||
            asset.kind != kBriselBrushSlotAssetCachedThumbnail) {
            return false;
        }
    } else {
        std::uint64_t group = 0;
        std::uint64_t slot = 0;
        // The helper's maximum bounds group to 0 to 6 and slot to 0 to 19, so both fit the int32
        // fields.
        if (!BriselTryGetJsonUnsigned(event, "group", 6, &group) || !BriselTryGetJsonUnsigned(event, "slot", 19, &slot)) {
            return false;
        }
        s.group = static_cast<std::int32_t>(group);
        s.slot = static_cast<std::int32_t>(slot);
        // The token member must be present; displayName and source are read as top-level strings
        // into s.token before BriselBrushTokenMatches receives both the token member and that
        // record.
        const json* token = BriselFindJsonMember(event, "token");
        if (token == nullptr || !BriselTryGetJsonString(event, "displayName", &s.token.displayName) ||
            !BriselTryGetJsonString(event, "source", &s.token.source) || !BriselBrushTokenMatches(*token, &s.token)) {
            return false;
        }
        // slotAsset is optional for a full assignment, and either kind is accepted.
        const json* slotAsset = BriselFindJsonMember(event, "slotAsset");
        if (slotAsset != nullptr && !BriselParseBrushSlotAsset(*slotAsset, &asset)) return false;
    }
    // When no asset was parsed, asset keeps its default kind and hasAsset stays false; a
    // placeholder slotAsset still sets hasAsset.
    if (asset.kind != kBriselBrushSlotAssetNone) {
        s.hasAsset = true;
        s.assetKind = asset.kind;
        s.assetKey = std::move(asset.key);
    }
    *out = std::move(s);
    return true;
}

}  // namespace brisel
