#pragma once
// Plain records into which the plug-in's state events are decoded.

#include "native/palettes/brush_token.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// One 8-bit sRGB colour; each channel 0 to 255.
struct BriselColorStateRgb {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;

    friend bool operator==(const BriselColorStateRgb&, const BriselColorStateRgb&) = default;
};

// Photoshop's foreground and background colours ("color.state.snapshot"). A snapshot answers a
// state read (requestSeq) or confirms a colour commit (commitSeq), never both; 0 means none.
struct BriselColorStateSnapshot {
    BriselColorStateRgb foreground;
    BriselColorStateRgb background;
    std::uint64_t connectionId = 0;
    std::uint64_t readVersion = 0;
    std::uint64_t requestSeq = 0;
    std::uint64_t commitSeq = 0;

    friend bool operator==(const BriselColorStateSnapshot&, const BriselColorStateSnapshot&) = default;
};

// Photoshop's brush ("brush.state.snapshot"). Without a document every value keeps its default.
struct BriselBrushStateSnapshot {
    std::string toolRef;
    double sizePx = 0.0;
    double opacity = 0.0;  // 0 to 1, as flow and hardness
    double flow = 0.0;
    double zoom = 100.0;
    double hardness = 0.0;
    double angle = 0.0;
    bool sizeAvailable = false;
    bool opacityAvailable = false;
    bool flowAvailable = false;
    bool hardnessAvailable = false;
    bool angleAvailable = false;
    std::string mode;  // blend-mode id
    bool modeAvailable = false;
    bool documentAvailable = false;
    std::uint64_t connectionId = 0;
    std::uint64_t readVersion = 0;  // never 0 in a decoded snapshot
    std::uint64_t requestSeq = 0;   // the brush state read it answers; 0 = pushed by observation

    friend bool operator==(const BriselBrushStateSnapshot&, const BriselBrushStateSnapshot&) = default;
};

// The current tool ("photoshop.tool.current").
struct BriselPhotoshopToolSnapshot {
    std::string toolRef;  // empty = no tool
    std::uint64_t documentId = 0;
    bool quickMaskMode = false;
    bool quickMaskKnown = false;  // false when the plug-in reports no quick mask state
    std::uint64_t connectionId = 0;

    friend bool operator==(const BriselPhotoshopToolSnapshot&, const BriselPhotoshopToolSnapshot&) = default;
};

// Recording and timer state ("recording.state").
struct BriselRecordingSnapshot {
    bool valid = false;  // filled from an event
    std::uint64_t revision = 0;
    std::uint64_t connectionId = 0;
    bool active = false;
    bool paused = false;
    bool busy = false;
    bool sampling = false;
    bool documentAway = false;
    std::uint64_t frameCount = 0;
    std::string timerMode = "painting";
    std::string timerStatus = "idle";
    double elapsedSeconds = 0.0;
    double durationSeconds = 0.0;
    bool timerActive = false;

    friend bool operator==(const BriselRecordingSnapshot&, const BriselRecordingSnapshot&) = default;
};

struct BriselToolLabel {
    std::string toolRef;
    std::string label;  // 1 to 4096 bytes

    friend bool operator==(const BriselToolLabel&, const BriselToolLabel&) = default;
};

// Display names of tools ("tool.names.snapshot"), answering a "tool.names.request".
struct BriselToolNamesSnapshot {
    std::uint64_t requestSeq = 0;
    std::uint64_t connectionId = 0;
    std::vector<BriselToolLabel> tools;

    friend bool operator==(const BriselToolNamesSnapshot&, const BriselToolNamesSnapshot&) = default;
};

struct BriselToolbarToolGroup {
    std::optional<std::string> representative;  // the tool id of one of the group's tools
    std::vector<BriselToolLabel> tools;          // never empty

    friend bool operator==(const BriselToolbarToolGroup&, const BriselToolbarToolGroup&) = default;
};

// Photoshop's toolbar layout ("toolbar.tools.snapshot"); every tool id occurs once in it.
struct BriselToolbarToolsSnapshot {
    std::uint64_t requestSeq = 0;
    std::uint64_t connectionId = 0;
    std::vector<BriselToolbarToolGroup> groups;
    std::vector<BriselToolLabel> extraTools;

    friend bool operator==(const BriselToolbarToolsSnapshot&, const BriselToolbarToolsSnapshot&) = default;
};

// A brush preset slot the plug-in filled ("brush.preset.slot.assign") or whose thumbnail it
// replaced ("brush.preset.slot.thumbnail").
struct BriselBrushPresetSlotAssignment {
    std::int32_t group = -1;  // 0 to 6
    std::int32_t slot = -1;   // 0 to 19
    BriselBrushToken token;
    bool hasAsset = false;
    std::int32_t assetKind = kBriselBrushSlotAssetNone;
    std::string assetKey;
    std::string bindingId;  // 1 to 128 bytes, as the companion sent it
    bool thumbnailOnly = false;
    std::uint64_t connectionId = 0;

    friend bool operator==(const BriselBrushPresetSlotAssignment&, const BriselBrushPresetSlotAssignment&) = default;
};

}  // namespace brisel
