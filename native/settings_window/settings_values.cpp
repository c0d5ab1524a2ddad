/*
 * Turns settings snapshot JSON into what the window's rows show, and turns row edits back into
 * patches keyed by section. Slot assignments are stored as a Kind and an Action member pair but
 * edited as one string: "tool:<id>" for tools, the bare id for commands. BriselSettingsSourceValue
 * joins the pair and BriselMakeRowPatch splits it again. Toolbar edits carry a base sequence of
 * the stored slots from BriselToolbarBaseSequence, which the add candidates are also checked
 * against. The remaining functions cover shortcut text and capture, colour blending, and the icon
 * and font slot choices rows use.
 */
#include "native/settings_window/settings_values.h"

#include "native/palettes/command_catalog.h"
#include "native/settings/settings_validation.h"

#include <algorithm>
#include <stdexcept>

namespace brisel {
namespace {

using json = nlohmann::json;

// The size test comes first so the tail's start position cannot go below zero.
bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// substr clamps its count to the text, so a text shorter than head compares unequal instead of
// throwing.
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Empty string for a non-object, a missing member, or a member that is not a string.
std::string TextOf(const json& object, const std::string& name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a static empty object when the section is missing or not an object. Callers can find()
// on the result without checks, and the reference stays valid.
const json& SectionOf(const json& snapshot, std::string_view name) {
    static const json empty = json::object();
    if (!snapshot.is_object()) return empty;
    const auto it = snapshot.find(name);
    return it != snapshot.end() && it->is_object() ? *it : empty;
}

// Only a boolean true counts. binding must be an object; BriselShortcutTextWith calls this only
// after finding a nonzero virtualKey in one.
bool FlagOf(const json& binding, const char* name) {
    const auto it = binding.find(name);
    return it != binding.end() && it->is_boolean() && it->get<bool>();
}

// GetKeyNameTextW expects the scan code in bits 16 to 23 of its lParam, hence the shift; scan 0x1E
// becomes 0x1E0000. No name gives an empty string, and the caller then shows the key number.
std::wstring Win32KeyName(int virtualKey) {
    const UINT scan = ::MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC);
    wchar_t buffer[100] = {};
    const int length = ::GetKeyNameTextW(static_cast<LONG>(scan << 16), buffer, 100);
    return length > 0 ? std::wstring(buffer, static_cast<std::size_t>(length)) : std::wstring();
}

}  // namespace

std::string BriselSettingsValueText(std::string_view section, std::string_view key, const json& value) {
    // Null shows the follow-global text only for quickPanels.scalePercent and is empty elsewhere.
    // Strings show unquoted; other values show as JSON text, so 12.5 shows "12.5" and true shows
    // "true".
    if (value.is_null()) return section == "quickPanels" && key == "scalePercent" ? "跟随全局" : "";
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

json BriselSettingsSourceValue(std::string_view section, std::string_view key, const json& source) {
    // Example: "slot3Assignment" gives prefix "slot3". slot3Kind "tool" with slot3Action
    // "eraserTool" yields "tool:eraserTool"; any other kind, including a missing one, yields the
    // bare action.
    if (EndsWith(key, "Assignment")) {
        const std::string p(key.substr(0, key.size() - std::string_view("Assignment").size()));
        const std::string kind = TextOf(source, p + "Kind");
        const std::string action = TextOf(source, p + "Action");
        return kind == "tool" ? json("tool:" + action) : json(action);
    }
    if (source.is_object()) {
        const auto it = source.find(key);
        if (it != source.end()) return *it;
    }
    // "hold" applies only when the member is absent; a stored value, even null, was returned
    // above.
    if (section == "shortcuts" && key == "popupActivationMode") return "hold";
    return nullptr;
}

json BriselParseSettingsNumber(std::string_view section, std::string_view key, const std::string& text) {
    // An empty field or the follow-global text commits null for the scale, the value that shows as
    // follow-global.
    if (section == "quickPanels" && key == "scalePercent" && (text.empty() || text == "跟随全局")) return nullptr;
    // Exceptions are on and comments are not allowed, so malformed text throws the parser's own
    // error. Valid JSON that is not a number, such as true or a quoted "5", throws the message
    // below.
    json value = json::parse(text, nullptr, true, false);
    if (!value.is_number()) throw std::runtime_error("请输入数值。");
    return value;
}

json BriselChoiceCommitValue(std::string_view section, std::string_view key, const std::string& optionValue) {
    // These keys' options are numeric strings committed as integers: "1920" becomes 1920. A
    // non-numeric option makes stoi throw.
    if ((section == "recording" && key == "exportMaxWidth") || key == "pickerCount" || key == "persistentPickerCount") {
        return std::stoi(optionValue);
    }
    return optionValue;
}

json BriselMakeRowPatch(const std::string& section, const std::string& key, const json& value,
                        const json& settingsSnapshot) {
    json patch = json::object();
    json& members = patch[section] = json::object();
    // Example: "slot3Assignment" with "tool:eraserTool" writes slot3Kind "tool" and slot3Action
    // "eraserTool". A command id writes kind "command"; an empty or non-string value writes both
    // members empty.
    if (EndsWith(key, "Assignment")) {
        const std::string p = key.substr(0, key.size() - std::string_view("Assignment").size());
        const std::string v = value.is_string() ? value.get<std::string>() : std::string();
        const bool tool = StartsWith(v, "tool:");
        members[p + "Kind"] = tool ? "tool" : v.empty() ? "" : "command";
        members[p + "Action"] = tool ? v.substr(5) : v;
    } else {
        members[key] = value;
    }
    // Any documentToolbar key starting with "slot" or "dividerAfter" also sends the base sequence
    // built from the snapshot as it stood before this edit.
    if (section == "documentToolbar" && (StartsWith(key, "slot") || StartsWith(key, "dividerAfter"))) {
        members["baseSequence"] = BriselToolbarBaseSequence(settingsSnapshot);
    }
    return patch;
}

// Action 0 toggles: a missing v is appended, and a present v is removed unless it is the only
// element, so the list never becomes empty. Action 1 moves v up; any other action moves it down.
// Example: ["a","b","c"] with v "c" and action 1 gives ["a","c","b"]. A non-array current, an
// absent v on a move, or a move past either end gives none.
std::optional<json> BriselOrderedListApply(const json& current, const std::string& v, int action) {
    if (!current.is_array()) return std::nullopt;
    json next = current;
    auto it = std::find(next.begin(), next.end(), json(v));
    const bool present = it != next.end();
    if (action == 0) {
        if (!present) {
            next.push_back(v);
        } else if (next.size() > 1) {
            next.erase(it);
        } else {
            return std::nullopt;
        }
        return next;
    }
    if (!present) return std::nullopt;
    const auto index = static_cast<std::size_t>(it - next.begin());
    if (action == 1) {
        if (index == 0) return std::nullopt;
        std::swap(next[index], next[index - 1]);
    } else {
        if (index + 1 >= next.size()) return std::nullopt;
        std::swap(next[index], next[index + 1]);
    }
    return next;
}

// Example: options x, y, z with value ["z","x"] give (2, on), (0, on), (1, off). Each matching
// array element adds an item, and options never matched follow in option order, switched off.
std::vector<BriselOrderedListItem> BriselOrderedListItems(const std::vector<BriselSettingsOption>& options,
                                                          const json& value) {
    std::vector<BriselOrderedListItem> items;
    std::vector<bool> used(options.size(), false);
    if (value.is_array()) {
        for (const json& element : value) {
            for (std::size_t i = 0; i < options.size(); ++i) {
                if (element.is_string() && element.get<std::string>() == options[i].value) {
                    items.push_back({i, true});
                    used[i] = true;
                }
            }
        }
    }
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!used[i]) items.push_back({i, false});
    }
    return items;
}

// The count comes from slotCount, or 0 when it is missing or not a number; a count of 0 or below
// gives an empty array. Slot n becomes [slotnKind, slotnAction, dividerAftern as a bool,
// slotnMembers or []].
json BriselToolbarBaseSequence(const json& settingsSnapshot) {
    const json& toolbar = SectionOf(settingsSnapshot, "documentToolbar");
    std::int64_t count = 0;
    if (const auto it = toolbar.find("slotCount"); it != toolbar.end() && it->is_number()) count = it->get<std::int64_t>();
    json sequence = json::array();
    for (std::int64_t i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        const auto divider = toolbar.find("dividerAfter" + n);
        const auto members = toolbar.find("slot" + n + "Members");
        sequence.push_back(json::array({TextOf(toolbar, "slot" + n + "Kind"), TextOf(toolbar, "slot" + n + "Action"),
                                        divider != toolbar.end() && divider->is_boolean() && divider->get<bool>(),
                                        members != toolbar.end() ? *members : json::array()}));
    }
    return sequence;
}

// The empty-slot choice always comes first, then tools as "tool:<id>", then every catalogue
// command in catalogue order.
std::vector<BriselSettingsOption> BriselToolbarSlotCandidates(const std::vector<BriselToolChoice>& toolChoices) {
    std::vector<BriselSettingsOption> candidates;
    candidates.push_back({"", L"空槽位"});
    for (const auto& [id, label] : toolChoices) candidates.push_back({"tool:" + id, label});
    for (const BriselCommandCatalogEntry& command : BriselGetCommandCatalog()) {
        candidates.push_back({std::string(command.id), std::wstring(command.name)});
    }
    return candidates;
}

// The empty choice is never taken. The listed tool ids, and ids BriselIsPhotoshopToolId rejects,
// always count as taken. Any other choice is taken when a slot, or a member inside a slot's
// members, has the same kind and id. Entries shorter than four elements are skipped.
bool BriselIsToolbarCandidateTaken(const BriselSettingsOption& candidate, const json& baseSequence) {
    if (candidate.value.empty()) return false;
    const bool tool = StartsWith(candidate.value, "tool:");
    const std::string kind = tool ? "tool" : "command";
    const std::string id = tool ? candidate.value.substr(5) : candidate.value;
    if (tool && (id == "paintbrushTool" || id == "wetBrushTool" || id == "eraserTool" || id == "smudgeTool" ||
                 !BriselIsPhotoshopToolId(id))) {
        return true;
    }
    if (!baseSequence.is_array()) return false;
    for (const json& entry : baseSequence) {
        if (!entry.is_array() || entry.size() < 4) continue;
        if (entry[0] == kind && entry[1] == id) return true;
        if (!entry[3].is_array()) continue;
        for (const json& member : entry[3]) {
            if (member.at("kind") == kind && member.at("action") == id) return true;
        }
    }
    return false;
}

// The empty-slot candidate is never taken, so front() always exists. Its label becomes a prompt
// when other choices remain, and the nothing-to-add text when none do.
std::vector<BriselSettingsOption> BriselToolbarAddCandidates(const std::vector<BriselToolChoice>& toolChoices,
                                                             const json& baseSequence) {
    std::vector<BriselSettingsOption> candidates;
    for (BriselSettingsOption& candidate : BriselToolbarSlotCandidates(toolChoices)) {
        if (!BriselIsToolbarCandidateTaken(candidate, baseSequence)) candidates.push_back(std::move(candidate));
    }
    candidates.front().label = candidates.size() > 1 ? L"请选择工具或命令" : L"暂无可添加的工具或命令";
    return candidates;
}

// Appends slot k = slotCount + 1; slotCount 4 writes slot5Kind, slot5Action, dividerAfter5 false
// and slotCount 5. The base sequence is built from the snapshot before the add. A value without
// the "tool:" prefix is stored as a command.
json BriselMakeToolbarAddPatch(const std::string& assignment, const json& settingsSnapshot, std::int64_t* newSlot) {
    const json& toolbar = SectionOf(settingsSnapshot, "documentToolbar");
    std::int64_t count = 0;
    if (const auto it = toolbar.find("slotCount"); it != toolbar.end() && it->is_number()) count = it->get<std::int64_t>();
    const std::int64_t k = count + 1;
    const bool tool = StartsWith(assignment, "tool:");
    const std::string n = std::to_string(k);
    json members = json::object();
    members["baseSequence"] = BriselToolbarBaseSequence(settingsSnapshot);
    members["slotCount"] = k;
    members["slot" + n + "Kind"] = tool ? "tool" : "command";
    members["slot" + n + "Action"] = tool ? assignment.substr(5) : assignment;
    members["dividerAfter" + n] = false;
    if (newSlot != nullptr) *newSlot = k;
    return json{{"documentToolbar", std::move(members)}};
}

json BriselMakeCommandPatch(const std::string& key) {
    if (key == "quickPanels.scale.followGlobal") return json{{"quickPanels", {{"scalePercent", nullptr}}}};
    // The 12 characters skipped are "paletteSize.". Example: "paletteSize.brush.3" sets
    // brushPalette's group3CenterIconSize to 50. Any palette name other than "brush" targets
    // commandPalette, and a key with no second dot writes "groupCenterIconSize".
    if (StartsWith(key, "paletteSize.")) {
        const std::string rest = key.substr(12);
        const std::size_t dot = rest.find('.');
        const std::string palette = rest.substr(0, dot);
        const std::string n = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        return json{{palette == "brush" ? "brushPalette" : "commandPalette", {{"group" + n + "CenterIconSize", 50}}}};
    }
    if (key == "picker.quick.reset") return json{{"popupLayout", {{"resetQuickPosition", true}}}};
    if (key == "picker.persistent.reset") return json{{"popupLayout", {{"resetPersistentPosition", true}}}};
    if (key == "toolbar.show") return json{{"documentToolbar", {{"visibility", "always"}}}};
    return nullptr;
}

// Only an integer virtualKey counts; missing or 0 gives the unassigned text. Modifiers are written
// in the order Ctrl, Shift, Alt, Win: ctrl and shift with key 0x4B named "K" give "Ctrl + Shift +
// K". An unnamed key shows its decimal number.
std::wstring BriselShortcutTextWith(const json& binding, std::wstring (*keyName)(int virtualKey)) {
    int virtualKey = 0;
    if (binding.is_object()) {
        const auto it = binding.find("virtualKey");
        if (it != binding.end() && it->is_number_integer()) virtualKey = it->get<int>();
    }
    if (virtualKey == 0) return L"未分配";
    std::wstring text;
    if (FlagOf(binding, "ctrl")) text += L"Ctrl + ";
    if (FlagOf(binding, "shift")) text += L"Shift + ";
    if (FlagOf(binding, "alt")) text += L"Alt + ";
    if (FlagOf(binding, "meta")) text += L"Win + ";
    std::wstring name = keyName(virtualKey);
    text += name.empty() ? std::to_wstring(virtualKey) : name;
    return text;
}

// Uses the system key-name lookup; the With form lets another lookup be supplied.
std::wstring BriselShortcutText(const json& binding) { return BriselShortcutTextWith(binding, Win32KeyName); }

std::optional<json> BriselCaptureShortcut(int virtualKey, LPARAM keyData, BriselShortcutModifiers modifiers) {
    // Bit 30 of the key data is set when the key was already down, so auto-repeat presses capture
    // nothing.
    if ((keyData & (LPARAM{1} << 30)) != 0) return std::nullopt;
    if (virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU || virtualKey == VK_LWIN ||
        virtualKey == VK_RWIN) {
        return std::nullopt;
    }
    // Backspace and Delete clear the binding: key 0 with every modifier off, which
    // BriselShortcutText shows as unassigned.
    const int key = virtualKey == VK_BACK || virtualKey == VK_DELETE ? 0 : virtualKey;
    if (key == 0) modifiers = {};
    return json{{"virtualKey", key},
                {"ctrl", modifiers.ctrl},
                {"shift", modifiers.shift},
                {"alt", modifiers.alt},
                {"meta", modifiers.meta}};
}

// percent is a's weight and b gets the rest, rounded to nearest by the +50. Example: percent 25,
// channel a 200, channel b 100 gives (5000 + 7500 + 50) / 100 = 125.
COLORREF BriselBlendColor(COLORREF a, COLORREF b, int percent) {
    auto mix = [percent](unsigned x, unsigned y) {
        return static_cast<unsigned>((percent * static_cast<int>(x) + (100 - percent) * static_cast<int>(y) + 50) / 100);
    };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// The tests run in order, so a key containing ".select." gets slot 1 even if it also contains
// another marker. Any other "icon." key gets slot 10.
int BriselIconActionGlyph(std::string_view key) {
    if (!StartsWith(key, "icon.")) return -1;
    if (key.find(".select.") != std::string_view::npos) return 1;
    if (key.find(".openFolder.") != std::string_view::npos) return 0;
    if (key.find(".reload.") != std::string_view::npos) return 9;
    return 10;
}

// Command-group rows are checked before kind, whatever their kind: the selected group gets font 2
// and the others font 5, the same pair Open gives selected and unselected navigation buttons. The
// 18 characters skipped are "view.commandGroup.".
int BriselFontIndexForRow(BriselSettingsRowKind kind, std::string_view key, int selectedCommandGroup) {
    using Kind = BriselSettingsRowKind;
    if (StartsWith(key, "view.commandGroup.")) {
        return key.substr(18) == std::to_string(selectedCommandGroup) ? 2 : 5;
    }
    if (kind == Kind::Check) return 0;
    if (StartsWith(key, "icon.")) return 6;
    if (kind == Kind::Color) return 10;
    if (kind == Kind::Action) return key == "recording.export" || key == "update.install" ? 4 : 0;
    if (kind == Kind::ReadOnly) return 8;
    if (kind == Kind::Number || kind == Kind::Shortcut) return 3;
    return 9;
}

// A non-number size reads "50", the size the paletteSize commands reset to. Example: page 1, group
// 3, size 64 gives "1:3:64".
std::string BriselGroupIconKey(int page, int group, const nlohmann::json& size) {
    return std::to_string(page) + ":" + std::to_string(group) + ":" + (size.is_number() ? size.dump() : std::string("50"));
}

}  // namespace brisel
