#pragma once
// The value rules of the settings window as plain functions: what a field shows for a value,
// which snapshot member a row shows, how an edit becomes a settings patch, the toolbar's base
// sequence and candidate lists, shortcut texts, and the small colour and font rules.

#include "native/settings_window/settings_rows.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisel {

// What a Text, Color or Number row shows for a value.
// What a palette page's group icon preview shows: page, group and icon size ("1:3:50"). The colour is
// not part of it: the painter tints the same preview.
std::string BriselGroupIconKey(int page, int group, const nlohmann::json& size);

std::string BriselSettingsValueText(std::string_view section, std::string_view key, const nlohmann::json& value);

// The value a row shows from its source object (the snapshot's section, or the recording
// settings): slot assignments join Kind and Action, a missing activation mode reads "hold".
nlohmann::json BriselSettingsSourceValue(std::string_view section, std::string_view key, const nlohmann::json& source);

// A Number row's text as the value to commit; throws with the parser's text, or "请输入数值。".
nlohmann::json BriselParseSettingsNumber(std::string_view section, std::string_view key, const std::string& text);

// A Choice row's chosen option value as the value to commit.
nlohmann::json BriselChoiceCommitValue(std::string_view section, std::string_view key, const std::string& optionValue);

// The patch of one row's value ({section: {...}}); toolbar slot members carry the base sequence.
nlohmann::json BriselMakeRowPatch(const std::string& section, const std::string& key, const nlohmann::json& value,
                                  const nlohmann::json& settingsSnapshot);

// The array of an ordered list after toggling (0), moving up (1) or down (2) option v; none when
// nothing changes.
std::optional<nlohmann::json> BriselOrderedListApply(const nlohmann::json& current, const std::string& v, int action);

// One list item per option: switched-on options in array order, then the others.
struct BriselOrderedListItem {
    std::size_t option = 0;
    bool enabled = false;
};
std::vector<BriselOrderedListItem> BriselOrderedListItems(const std::vector<BriselSettingsOption>& options,
                                                          const nlohmann::json& value);

// The stored toolbar slots as [[Kind, Action, dividerAfter, Members], ...].
nlohmann::json BriselToolbarBaseSequence(const nlohmann::json& settingsSnapshot);

// (tool id, label) pairs from Photoshop's toolbar.
using BriselToolChoice = std::pair<std::string, std::wstring>;

std::vector<BriselSettingsOption> BriselToolbarSlotCandidates(const std::vector<BriselToolChoice>& toolChoices);
std::vector<BriselSettingsOption> BriselToolbarAddCandidates(const std::vector<BriselToolChoice>& toolChoices,
                                                             const nlohmann::json& baseSequence);
// Throws when a member object lacks "kind" or "action".
bool BriselIsToolbarCandidateTaken(const BriselSettingsOption& candidate, const nlohmann::json& baseSequence);

// The patch of the "toolbar.add" command for the add row's choice; k receives the new slot.
nlohmann::json BriselMakeToolbarAddPatch(const std::string& assignment, const nlohmann::json& settingsSnapshot,
                                         std::int64_t* newSlot);
// The patch of a settings command key ("quickPanels.scale.followGlobal", "paletteSize.*", the picker
// resets, "toolbar.show"); null for other keys.
nlohmann::json BriselMakeCommandPatch(const std::string& key);

// The binding text ("Ctrl + Shift + K", "未分配"); keyName gives the name of a virtual key.
std::wstring BriselShortcutTextWith(const nlohmann::json& binding, std::wstring (*keyName)(int virtualKey));
std::wstring BriselShortcutText(const nlohmann::json& binding);

struct BriselShortcutModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};
// The binding a key press captures: none for repeats and bare modifiers; Backspace and Delete
// give the unassigned binding.
std::optional<nlohmann::json> BriselCaptureShortcut(int virtualKey, LPARAM keyData, BriselShortcutModifiers modifiers);

COLORREF BriselBlendColor(COLORREF a, COLORREF b, int percent);
// The action icon slot of an "icon." command, -1 for other keys.
int BriselIconActionGlyph(std::string_view key);
// The font slot of a row's main control.
int BriselFontIndexForRow(BriselSettingsRowKind kind, std::string_view key, int selectedCommandGroup);

}  // namespace brisel
