#pragma once
// Edits of the toolbar's slots, dividers and groups. Each works on a copy and either replaces the
// settings completely and returns true, or leaves them untouched and returns false.

#include "native/settings/product_settings.h"

namespace brisel {

inline constexpr int kBriselToolbarItemSlot = 0;
inline constexpr int kBriselToolbarItemDivider = 1;

struct BriselToolbarItemRef {
    int kind = kBriselToolbarItemSlot;  // 0 a slot, 1 the divider after that slot
    int index = 0;
};

// Positions are gaps in the sequence of slots, each followed by its divider when it has one.
bool BriselMoveToolbarItem(BriselDocumentToolbarProductSettings* settings, BriselToolbarItemRef item, int position);
bool BriselRemoveToolbarSlot(BriselDocumentToolbarProductSettings* settings, int slotIndex);
bool BriselRemoveToolbarDivider(BriselDocumentToolbarProductSettings* settings, int slotIndex);
bool BriselMergeToolbarSlots(BriselDocumentToolbarProductSettings* settings, int sourceSlot, int targetSlot);
bool BriselMoveGroupMember(BriselDocumentToolbarProductSettings* settings, int slot, int memberIndex, int targetSlot);
bool BriselDetachGroupMember(BriselDocumentToolbarProductSettings* settings, int slot, int memberIndex, int position);
bool BriselCanMergeToolbarSlots(const BriselDocumentToolbarProductSettings& settings, int sourceSlot, int targetSlot);
bool BriselCanMoveGroupMember(const BriselDocumentToolbarProductSettings& settings, int slot, int memberIndex,
                              int targetSlot);

}  // namespace brisel
