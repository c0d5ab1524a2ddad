#pragma once
// Strict parsers of the plug-in's state events. Each checks every member it reads for type and
// range and fills its record only when the whole event is well formed; after false the record must
// not be used. The events' "event" member is part of every check, and null records give false.

#include "native/bridge/snapshot_records.h"

#include <nlohmann/json.hpp>

namespace brisel {

bool BriselParseBrushStateSnapshot(const nlohmann::json& event, BriselBrushStateSnapshot* out);
bool BriselParseColorStateSnapshot(const nlohmann::json& event, BriselColorStateSnapshot* out);
// "brush.preset.slot.assign" and "brush.preset.slot.thumbnail".
bool BriselParseBrushPresetSlotAssignment(const nlohmann::json& event, BriselBrushPresetSlotAssignment* out);
// The next four leave connectionId at 0: the dispatcher stamps it.
bool BriselParsePhotoshopToolSnapshot(const nlohmann::json& event, BriselPhotoshopToolSnapshot* out);
bool BriselParseRecordingSnapshot(const nlohmann::json& event, BriselRecordingSnapshot* out);
bool BriselParseToolNamesSnapshot(const nlohmann::json& event, BriselToolNamesSnapshot* out);
bool BriselParseToolbarToolsSnapshot(const nlohmann::json& event, BriselToolbarToolsSnapshot* out);

// One element of a tool list: exactly "toolRef" (a tool id) and "label" (1 to 4096 bytes).
bool BriselParseToolLabel(const nlohmann::json& element, BriselToolLabel* out);
// An asset object: "placeholder", or "cached-thumbnail" with a "key" that is not blank.
bool BriselParseBrushSlotAsset(const nlohmann::json& asset, BriselBrushSlotAsset* out);

}  // namespace brisel
