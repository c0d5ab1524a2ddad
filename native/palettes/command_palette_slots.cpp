/*
 * Edits one command-palette group's slot records in place and persists which of the three groups
 * is active. Each mutator first checks the slot index and returns false, leaving the group
 * untouched, when it is out of range. An item can be assigned only if it is a valid tool id or a
 * command found in the catalogue. The active group is kept in the settings file through a settings
 * transaction: reading clamps the value to 0..2, and writing rejects anything above 2 before it
 * commits.
 */
#include "native/palettes/command_palette_slots.h"

#include "native/palettes/command_catalog.h"
#include "native/settings/settings_file_path.h"
#include "native/settings/settings_transaction.h"
#include "native/settings/settings_validation.h"

#include <algorithm>
#include <cwchar>
#include <utility>

namespace brisel {
namespace {

constexpr wchar_t kSection[] = L"CommandPalette";
constexpr wchar_t kKey[] = L"activeGroup";

// Valid slot indexes are 0..19, so there are 20 slots per group.
bool InSlots(int slot) { return slot >= 0 && slot < 20; }

}  // namespace

bool BriselIsCommandPaletteSlotAssigned(const BriselCommandPaletteSlotProductSettings& slot) {
    // A slot with only one of kind or action set is treated as empty.
    return !slot.kind.empty() && !slot.action.empty();
}

bool BriselIsCommandPaletteAssignable(const BriselDocumentToolbarSlotProductSettings& item) {
    // Only the kinds "tool" and "command" can be assigned. Any other kind, including an empty one,
    // is rejected.
    if (item.kind == "tool") return BriselIsPhotoshopToolId(item.action);
    if (item.kind == "command") return BriselFindCommand(item.action) != nullptr;
    return false;
}

bool BriselAssignCommandPaletteSlot(BriselCommandPaletteGroupProductSettings& group, int slot,
                                    const BriselDocumentToolbarSlotProductSettings& item) {
    if (!InSlots(slot) || !BriselIsCommandPaletteAssignable(item)) return false;
    group.slots[static_cast<std::size_t>(slot)] = {item.kind, item.action};
    return true;
}

bool BriselClearCommandPaletteSlot(BriselCommandPaletteGroupProductSettings& group, int slot) {
    if (!InSlots(slot)) return false;
    group.slots[static_cast<std::size_t>(slot)] = {};
    return true;
}

bool BriselSwapCommandPaletteSlots(BriselCommandPaletteGroupProductSettings& group, int a, int b) {
    if (!InSlots(a) || !InSlots(b)) return false;
    // Swapping a slot with itself does nothing but still reports success.
    if (a != b) std::swap(group.slots[static_cast<std::size_t>(a)], group.slots[static_cast<std::size_t>(b)]);
    return true;
}

std::string BriselMakeCommandPaletteSlotLabel(const BriselCommandPaletteSlotProductSettings& slot) {
    // A command that is not in the catalogue gets an empty label. Every kind other than "command",
    // such as "tool", falls through to the badge built from its action.
    if (slot.kind.empty() || slot.action.empty()) return {};
    if (slot.kind == "command") {
        const BriselCommandCatalogEntry* command = BriselFindCommand(slot.action);
        return command ? std::string(command->label) : std::string();
    }
    return BriselMakeCommandBadge(slot.action);
}

std::wstring BriselMakeAssignmentMenuTitle(int group, int slot) {
    // Indexes are shown counted from 1: group 0, slot 4 gives a title with 1 and 5.
    return L"第 " + std::to_wstring(group + 1) + L" 组 · 槽位 " + std::to_wstring(slot + 1) + L" — 分配工具或命令";
}

int BriselReadCommandPaletteActiveGroup(std::string* error) {
    if (error) error->clear();
    BriselSettingsTransaction transaction;
    if (!transaction.Open(BriselGetSettingsFilePath())) {
        if (error) *error = transaction.LastError();
        return 0;
    }
    const std::wstring text = transaction.GetValue(kSection, kKey, L"");
    // wcstol returns 0 for empty or non-numeric text, so a missing key reads as group 0 without
    // setting an error. "7" clamps to 2 and "-3" clamps to 0.
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, 0, 2));
}

bool BriselWriteCommandPaletteActiveGroup(unsigned group, std::string* error) {
    if (error) error->clear();
    // Because the parameter is unsigned, a negative index from a caller wraps to a large value and
    // is rejected here.
    if (group > 2) {
        if (error) *error = "Command palette group index is invalid";
        return false;
    }
    BriselSettingsTransaction transaction;
    const std::wstring text = std::to_wstring(group);
    // The || chain short-circuits, so SetValue runs only after a successful Open, and Commit only
    // after SetValue. Whichever step fails, the error text comes from the transaction.
    if (!transaction.Open(BriselGetSettingsFilePath()) || !transaction.SetValue(kSection, kKey, text.c_str()) ||
        !transaction.Commit()) {
        if (error) *error = transaction.LastError();
        return false;
    }
    return true;
}

}  // namespace brisel
