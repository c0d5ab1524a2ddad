/*
 * Builds the JSON snapshot from a normalised copy of the product settings.
 * BriselProductSettingsToJson copies and normalises the settings, then assembles one object per
 * section, using the anonymous helpers for shortcut bindings, palette group appearance and the
 * document toolbar. Groups, slots and toolbar items are flattened into numbered keys such as
 * "group2Name" or "slot3Kind", counted from 1 and set beside count fields. Picker profile lists
 * and brush mode slots stay JSON arrays. Colours go out as "#rrggbb" text from
 * BriselFormatRgbColor.
 */
#include "native/settings/settings_snapshot.h"

#include "native/settings/settings_file_path.h"
#include "native/settings/settings_validation.h"

namespace brisel {
namespace {

using json = nlohmann::json;

// Each item becomes a two-member object, so toolbar members keep their order as a JSON array
// rather than numbered keys.
json ItemList(const std::vector<BriselDocumentToolbarItemProductSettings>& items) {
    json list = json::array();
    for (const auto& item : items) list.push_back({{"kind", item.kind}, {"action", item.action}});
    return list;
}

// Writes four flat keys made from the prefix; with prefix "group2" they are
// "group2OuterSlotsEnabled", "group2Name", "group2CenterColorRgb" and "group2CenterIconSize". Any
// type with these members can be passed, which is how brush and command palette groups share it.
template <typename Group>
void AddGroupAppearance(json* object, const std::string& prefix, const Group& group) {
    (*object)[prefix + "OuterSlotsEnabled"] = group.outerSlotsEnabled;
    (*object)[prefix + "Name"] = group.name;
    (*object)[prefix + "CenterColorRgb"] = BriselFormatRgbColor(group.centerColorRgb);
    (*object)[prefix + "CenterIconSize"] = group.centerIconSize;
}

// popupActivationMode is written as text: the value 1 gives "toggle" and every other value gives
// "hold".
json Shortcuts(const BriselProductSettings& s) {
    return {
        {"popupActivationShortcut", BriselShortcutBindingToJson(s.popupActivation)},
        {"popupActivationMode", s.popupActivationMode == 1 ? "toggle" : "hold"},
        {"brushPaletteActivationShortcut", BriselShortcutBindingToJson(s.brushPaletteActivation)},
        {"commandPaletteActivationShortcut", BriselShortcutBindingToJson(s.commandPaletteActivation)},
        {"brushModePaletteActivation", BriselShortcutBindingToJson(s.brushModePaletteActivation)},
        {"eraserPaletteActivation", BriselShortcutBindingToJson(s.eraserPaletteActivation)},
        {"smudgePaletteActivation", BriselShortcutBindingToJson(s.smudgePaletteActivation)},
        {"colorSliderActivation", BriselShortcutBindingToJson(s.colorSliderActivation)},
        {"sizeHudActivationShortcut", BriselShortcutBindingToJson(s.sizeHudActivation)},
        {"lightnessDecreaseShortcut", BriselShortcutBindingToJson(s.lightnessDecrease)},
        {"lightnessIncreaseShortcut", BriselShortcutBindingToJson(s.lightnessIncrease)},
        {"hueDecreaseShortcut", BriselShortcutBindingToJson(s.hueDecrease)},
        {"hueIncreaseShortcut", BriselShortcutBindingToJson(s.hueIncrease)},
        {"brushOpacityActivationShortcut", BriselShortcutBindingToJson(s.brushOpacityActivation)},
        {"brushAngleActivationShortcut", BriselShortcutBindingToJson(s.brushAngleActivation)},
    };
}

// The fixed flags come first. Slots and known custom items are then added as numbered keys, with
// slotCount and knownCustomCount giving how many numbers to look for.
json DocumentToolbar(const BriselDocumentToolbarProductSettings& toolbar) {
    json object = {
        {"side", toolbar.side},
        {"visibility", toolbar.visibility},
        {"showBrushParameters", toolbar.showBrushParameters},
        {"showBrushOpacity", toolbar.showBrushOpacity},
        {"showBrushFlow", toolbar.showBrushFlow},
        {"showBrushHardness", toolbar.showBrushHardness},
        {"showBrushAngle", toolbar.showBrushAngle},
        {"showTimer", toolbar.showTimer},
        {"specialControlOrder", toolbar.specialControlOrder},
        {"slotCount", static_cast<std::uint64_t>(toolbar.slots.size())},
        {"knownCustomCount", static_cast<std::uint64_t>(toolbar.knownCustom.size())},
    };
    for (size_t i = 0; i < toolbar.slots.size(); ++i) {
        const std::string prefix = "slot" + std::to_string(i + 1);
        object[prefix + "Kind"] = toolbar.slots[i].kind;
        object[prefix + "Action"] = toolbar.slots[i].action;
        object[prefix + "Members"] = ItemList(toolbar.slots[i].members);
        // dividerAfter may be shorter than slots. A slot without an entry reports false, so slot 3
        // of 3 with a two-entry list gives "dividerAfter3": false.
        object["dividerAfter" + std::to_string(i + 1)] = i < toolbar.dividerAfter.size() && toolbar.dividerAfter[i];
    }
    for (size_t k = 0; k < toolbar.knownCustom.size(); ++k) {
        const std::string prefix = "knownCustom" + std::to_string(k + 1);
        object[prefix + "Kind"] = toolbar.knownCustom[k].kind;
        object[prefix + "Action"] = toolbar.knownCustom[k].action;
    }
    return object;
}

}  // namespace

// Keeps the low 24 bits and fills the six digit places from the right, one nibble at a time. For
// 0x12ABCDEF the mask leaves 0xABCDEF, so place 6 gets 'f', place 5 gets 'e', and so on up to
// place 1, which gives "#abcdef".
std::string BriselFormatRgbColor(std::uint32_t rgb) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "#000000";
    rgb &= 0xFFFFFF;
    for (int i = 6; i >= 1; --i, rgb >>= 4) text[static_cast<size_t>(i)] = kDigits[rgb & 0xF];
    return text;
}

json BriselShortcutBindingToJson(const BriselShortcutBinding& binding) {
    return {{"virtualKey", binding.virtualKey}, {"ctrl", binding.ctrl}, {"shift", binding.shift},
            {"alt", binding.alt},               {"meta", binding.meta}};
}

// Collapses the failure of BriselUtf8ToWide into an empty string, so callers that need to tell
// failure apart must compare with the input's length.
std::wstring BriselUtf8ToWideOrEmpty(const std::string& text) {
    std::optional<std::wstring> wide = BriselUtf8ToWide(text);
    return wide ? std::move(*wide) : std::wstring();
}

json BriselProductSettingsToJson(const BriselProductSettings& settings) {
    // Normalising a local copy lets the snapshot show stored values without changing the caller's
    // settings.
    BriselProductSettings s = settings;
    BriselNormalizeProductSettings(&s);
    // An empty path from BriselGetSettingsFilePath becomes an empty "settingsPath". Otherwise the
    // path is converted with replacement, so a bad code unit changes the shown text but does not
    // fail the snapshot.
    const std::wstring path = BriselGetSettingsFilePath();

    json brush_palette = {{"groupCount", s.brushPalette.groupCount}};
    for (size_t n = 0; n < s.brushPalette.groups.size(); ++n) {
        AddGroupAppearance(&brush_palette, "group" + std::to_string(n + 1), s.brushPalette.groups[n]);
    }
    json command_palette = {{"groupCount", 3}};
    for (size_t n = 0; n < s.commandPalette.groups.size(); ++n) {
        const auto& group = s.commandPalette.groups[n];
        const std::string prefix = "group" + std::to_string(n + 1);
        AddGroupAppearance(&command_palette, prefix, group);
        // Command palette slots are flattened under their group, such as "group1Slot2Kind" and
        // "group1Slot2Action" for the second slot of the first group.
        for (size_t slot = 0; slot < group.slots.size(); ++slot) {
            const std::string slot_prefix = prefix + "Slot" + std::to_string(slot + 1);
            command_palette[slot_prefix + "Kind"] = group.slots[slot].kind;
            command_palette[slot_prefix + "Action"] = group.slots[slot].action;
        }
    }
    const auto& color = s.popupColor;
    json root = {
        {"schemaVersion", s.schemaVersion},
        {"settingsPath", path.empty() ? std::string() : BriselWideToUtf8Replacing(path)},
        {"hudAppearance", {{"scalePercent", s.hudScalePercent}}},
    };
    root["shortcuts"] = Shortcuts(s);
    root["popupLayout"] = {
        {"colorPickerDiameterDip", s.popupLayout.colorPickerDiameterDip},
        {"vertical", s.popupLayout.vertical},
        {"persistentVertical", s.popupLayout.persistentVertical},
        {"quickPositionX", s.popupLayout.quickPositionX},
        {"quickPositionY", s.popupLayout.quickPositionY},
        {"persistentPositionX", s.popupLayout.persistentPositionX},
        {"persistentPositionY", s.popupLayout.persistentPositionY},
        {"persistentPositionInitialized", s.popupLayout.persistentPositionInitialized},
    };
    root["popupColor"] = {
        {"oklchLightnessArcsEnabled", color.oklchLightnessArcsEnabled},
        {"hueStepDegrees", color.hueStepDegrees},
        {"lightnessStepPercentagePoints", color.lightnessStepPercentagePoints},
        {"pickerProfiles", color.pickerProfiles},
        {"visiblePickerProfiles", color.visiblePickerProfiles},
        {"pickerCount", static_cast<std::uint64_t>(color.visiblePickerProfiles.size())},
        {"persistentVisiblePickerProfiles", color.persistentVisiblePickerProfiles},
        {"persistentPickerCount", static_cast<std::uint64_t>(color.persistentVisiblePickerProfiles.size())},
    };
    root["colorSliders"] = {{"channels", s.channels}};
    // An unset scalePercent is written as JSON null, not omitted, so the key is always present.
    root["quickPanels"] = {
        {"scalePercent", s.quickPanels.scalePercent ? json(*s.quickPanels.scalePercent) : json(nullptr)},
        {"highlightColorRgb", BriselFormatRgbColor(s.quickPanels.highlightColorRgb)},
    };
    root["brushPalette"] = std::move(brush_palette);
    root["commandPalette"] = std::move(command_palette);
    // Mode slots stay an array in slot order, matching the "slots" shape that the patch reader
    // takes.
    json mode_slots = json::array();
    for (const auto& slot : s.brushModePalette.slots) mode_slots.push_back(slot);
    root["brushModePalette"] = {{"slots", std::move(mode_slots)}};
    root["documentToolbar"] = DocumentToolbar(s.documentToolbar);
    root["sizeHud"] = {
        {"maximumBrushSizePx", s.sizeHud.maximumBrushSizePx},
        {"gestureGain", s.sizeHud.gestureGain},
        {"verticalSizeAdjustmentEnabled", s.sizeHud.verticalSizeAdjustmentEnabled},
        {"circleColorRgb", BriselFormatRgbColor(s.sizeHud.circleColorRgb)},
    };
    return root;
}

}  // namespace brisel
