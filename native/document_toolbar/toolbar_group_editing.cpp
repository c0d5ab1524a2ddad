/*
 * Edits the toolbar's slot list, whose dividerAfter flags run parallel to it, and each slot's
 * group members. Every editing function other than divider removal changes a copy and assigns it
 * back only on success, so a refusal leaves the settings untouched. Moves flatten the toolbar into
 * a token sequence, with slot i as token i and its divider as n + i, and positions are gaps in
 * that sequence. Merges and member moves need slots of the same kind and settings that pass
 * validation.
 */
#include "native/document_toolbar/toolbar_group_editing.h"

#include "native/settings/settings_validation.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace brisel {
namespace {

bool InSlots(const BriselDocumentToolbarProductSettings& s, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < s.slots.size();
}

bool InMembers(const BriselDocumentToolbarSlotProductSettings& slot, int member) {
    return member >= 0 && static_cast<std::size_t>(member) < slot.members.size();
}

int SetDividerCount(const BriselDocumentToolbarProductSettings& s) {
    return static_cast<int>(std::count(s.dividerAfter.begin(), s.dividerAfter.end(), true));
}

// Only entries of kind "tool" are recorded, each once, so a tool taken off the strip stays listed
// in knownCustom.
void RememberTool(BriselDocumentToolbarProductSettings* s, const std::string& kind, const std::string& action) {
    if (kind != "tool") return;
    BriselDocumentToolbarItemProductSettings item{kind, action};
    if (std::find(s->knownCustom.begin(), s->knownCustom.end(), item) == s->knownCustom.end()) {
        s->knownCustom.push_back(std::move(item));
    }
}

// Works on the copy in place; the caller has checked the record.
bool RemoveSlotFromCopy(BriselDocumentToolbarProductSettings* copy, int slotIndex) {
    if (!InSlots(*copy, slotIndex)) return false;
    const std::size_t i = static_cast<std::size_t>(slotIndex);
    const BriselDocumentToolbarSlotProductSettings& slot = copy->slots[i];
    RememberTool(copy, slot.kind, slot.action);
    for (const BriselDocumentToolbarItemProductSettings& member : slot.members) RememberTool(copy, member.kind, member.action);
    // The removed slot's divider passes to the slot before it: slots A, B, C with a divider after
    // B become A, C with a divider after A. The first slot's divider is dropped, so no divider
    // leads.
    const bool hadDivider = i < copy->dividerAfter.size() && copy->dividerAfter[i];
    copy->slots.erase(copy->slots.begin() + slotIndex);
    if (i < copy->dividerAfter.size()) copy->dividerAfter.erase(copy->dividerAfter.begin() + slotIndex);
    if (hadDivider && i > 0 && i - 1 < copy->slots.size() && i - 1 < copy->dividerAfter.size()) {
        copy->dividerAfter[i - 1] = true;
    }
    return true;
}

// Example: three slots with a divider after the first give [0, 3, 1, 2]. Moving that divider
// (token 3, place 1) to gap 3 inserts it at 2, giving [0, 1, 3, 2], which puts the divider after
// the second slot.
bool MoveInCopy(BriselDocumentToolbarProductSettings* copy, BriselToolbarItemRef item, int position) {
    const int n = static_cast<int>(copy->slots.size());
    if (item.index < 0 || item.index >= n) return false;
    if (item.kind != kBriselToolbarItemSlot && item.kind != kBriselToolbarItemDivider) return false;
    // Each slot's flag is read, so lists of different lengths are refused.
    if (copy->dividerAfter.size() != copy->slots.size()) return false;
    std::vector<int> sequence;
    sequence.reserve(static_cast<std::size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        sequence.push_back(i);
        if (copy->dividerAfter[static_cast<std::size_t>(i)]) sequence.push_back(n + i);
    }
    const int token = item.kind == kBriselToolbarItemSlot ? item.index : n + item.index;
    const auto found = std::find(sequence.begin(), sequence.end(), token);
    if (found == sequence.end()) return false;
    if (position < 0 || position > static_cast<int>(sequence.size())) return false;
    const int place = static_cast<int>(found - sequence.begin());
    if (position == place || position == place + 1) return false;
    sequence.erase(found);
    // After the erase, gaps past the old place shift down by one.
    sequence.insert(sequence.begin() + (position > place ? position - 1 : position), token);

    std::vector<BriselDocumentToolbarSlotProductSettings> slots;
    std::vector<bool> dividers;
    slots.reserve(copy->slots.size());
    dividers.reserve(copy->slots.size());
    // A divider token attaches to whichever slot precedes it in the new order, not to the slot it
    // came from.
    for (int element : sequence) {
        if (element < n) {
            slots.push_back(copy->slots[static_cast<std::size_t>(element)]);
            dividers.push_back(false);
            continue;
        }
        // A divider cannot lead the toolbar or follow another divider.
        if (dividers.empty() || dividers.back()) {
            // A moved slot can leave a divider leading or doubled, and that divider is dropped: in
            // [0, 3, 1], moving slot 0 to the end loses its divider. Moving the divider itself to
            // such a place is refused.
            if (item.kind == kBriselToolbarItemDivider) return false;
            continue;
        }
        dividers.back() = true;
    }
    copy->slots = std::move(slots);
    copy->dividerAfter = std::move(dividers);
    return true;
}

}  // namespace

bool BriselMoveToolbarItem(BriselDocumentToolbarProductSettings* settings, BriselToolbarItemRef item, int position) {
    if (settings == nullptr) return false;
    BriselDocumentToolbarProductSettings copy = *settings;
    if (!MoveInCopy(&copy, item, position)) return false;
    *settings = std::move(copy);
    return true;
}

bool BriselRemoveToolbarSlot(BriselDocumentToolbarProductSettings* settings, int slotIndex) {
    if (settings == nullptr || !InSlots(*settings, slotIndex)) return false;
    BriselDocumentToolbarProductSettings copy = *settings;
    if (!RemoveSlotFromCopy(&copy, slotIndex)) return false;
    *settings = std::move(copy);
    return true;
}

// Flips one flag in place; returns false when that slot has no divider.
bool BriselRemoveToolbarDivider(BriselDocumentToolbarProductSettings* settings, int slotIndex) {
    if (settings == nullptr || slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= settings->dividerAfter.size()) {
        return false;
    }
    if (!settings->dividerAfter[static_cast<std::size_t>(slotIndex)]) return false;
    settings->dividerAfter[static_cast<std::size_t>(slotIndex)] = false;
    return true;
}

// Source and target must differ and share a non-empty kind, and the whole settings must pass
// validation.
bool BriselCanMergeToolbarSlots(const BriselDocumentToolbarProductSettings& settings, int sourceSlot, int targetSlot) {
    if (sourceSlot == targetSlot || !InSlots(settings, sourceSlot) || !InSlots(settings, targetSlot)) return false;
    const auto& source = settings.slots[static_cast<std::size_t>(sourceSlot)];
    const auto& target = settings.slots[static_cast<std::size_t>(targetSlot)];
    if (source.kind.empty() || source.kind != target.kind) return false;
    return BriselIsValidDocumentToolbarSettings(settings);
}

// The source slot's own entry goes to the end of the target's members, followed by the source's
// members. Removing the source then records its tools in knownCustom, even though they live on as
// members.
bool BriselMergeToolbarSlots(BriselDocumentToolbarProductSettings* settings, int sourceSlot, int targetSlot) {
    if (settings == nullptr || !BriselCanMergeToolbarSlots(*settings, sourceSlot, targetSlot)) return false;
    BriselDocumentToolbarProductSettings copy = *settings;
    const BriselDocumentToolbarSlotProductSettings source = copy.slots[static_cast<std::size_t>(sourceSlot)];
    auto& members = copy.slots[static_cast<std::size_t>(targetSlot)].members;
    members.push_back({source.kind, source.action});
    members.insert(members.end(), source.members.begin(), source.members.end());
    if (!RemoveSlotFromCopy(&copy, sourceSlot)) return false;
    *settings = std::move(copy);
    return true;
}

// The target must have the same kind as the slot the member comes from.
bool BriselCanMoveGroupMember(const BriselDocumentToolbarProductSettings& settings, int slot, int memberIndex,
                              int targetSlot) {
    if (slot == targetSlot || !InSlots(settings, slot) || !InSlots(settings, targetSlot)) return false;
    const auto& from = settings.slots[static_cast<std::size_t>(slot)];
    if (!InMembers(from, memberIndex)) return false;
    if (from.kind != settings.slots[static_cast<std::size_t>(targetSlot)].kind) return false;
    return BriselIsValidDocumentToolbarSettings(settings);
}

// The member goes to the end of the target's members; the source slot stays even when its group
// empties.
bool BriselMoveGroupMember(BriselDocumentToolbarProductSettings* settings, int slot, int memberIndex, int targetSlot) {
    if (settings == nullptr || !BriselCanMoveGroupMember(*settings, slot, memberIndex, targetSlot)) return false;
    BriselDocumentToolbarProductSettings copy = *settings;
    auto& from = copy.slots[static_cast<std::size_t>(slot)].members;
    copy.slots[static_cast<std::size_t>(targetSlot)].members.push_back(from[static_cast<std::size_t>(memberIndex)]);
    from.erase(from.begin() + memberIndex);
    *settings = std::move(copy);
    return true;
}

// The gap is counted in the sequence before the new slot joins it. A gap equal to that length
// leaves the new slot appended, since the move would refuse its own place; a smaller gap moves it.
bool BriselDetachGroupMember(BriselDocumentToolbarProductSettings* settings, int slot, int memberIndex, int position) {
    if (settings == nullptr || !InSlots(*settings, slot)) return false;
    if (!InMembers(settings->slots[static_cast<std::size_t>(slot)], memberIndex)) return false;
    if (!BriselIsValidDocumentToolbarSettings(*settings)) return false;
    const int sequenceLength = static_cast<int>(settings->slots.size()) + SetDividerCount(*settings);
    if (position < 0 || position > sequenceLength) return false;
    BriselDocumentToolbarProductSettings copy = *settings;
    auto& members = copy.slots[static_cast<std::size_t>(slot)].members;
    const BriselDocumentToolbarItemProductSettings member = members[static_cast<std::size_t>(memberIndex)];
    members.erase(members.begin() + memberIndex);
    copy.slots.emplace_back(member.kind, member.action);
    copy.dividerAfter.push_back(false);
    if (position < sequenceLength) {
        const BriselToolbarItemRef added{kBriselToolbarItemSlot, static_cast<int>(copy.slots.size()) - 1};
        if (!MoveInCopy(&copy, added, position)) return false;
    }
    *settings = std::move(copy);
    return true;
}

}  // namespace brisel
