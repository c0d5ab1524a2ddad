/*
 * Turns a finished strip drag, or a more-menu row dropped on the strip, into one edit of the
 * toolbar settings. BriselApplyToolbarDrag checks a dragged group member first, then Ctrl, then
 * the drag kind, and hands slot and divider edits to the group editing functions.
 * BriselAddItemToToolbar sends integration rows to the timer flag or the control order, moves
 * entries already present and makes anything else a new slot. Both return true only on a change.
 */
#include "native/document_toolbar/toolbar_drag_edit.h"

#include "native/document_toolbar/toolbar_group_editing.h"

#include <algorithm>
#include <string>

namespace brisel {
namespace {

// Positions are gaps in specialControlOrder, from 0 to its size. With [a, b, c], moving a to gap 3
// erases it and inserts at 2, giving [b, c, a]; gap 0 or 1 changes nothing and returns false.
bool MoveSpecialControl(BriselDocumentToolbarProductSettings* settings, const BriselToolbarDragResult& drag,
                        std::string_view key) {
    std::vector<std::string>& order = settings->specialControlOrder;
    const auto found = std::find(order.begin(), order.end(), key);
    if (key.empty() || found == order.end()) return false;
    const int position = static_cast<int>(found - order.begin());
    if (drag.removes) {
        order.erase(found);
        return true;
    }
    const int count = static_cast<int>(order.size());
    if (drag.target < 0 || drag.target > count) return false;
    // Dropped on either side of itself: the order stays.
    if (drag.target == position || drag.target == position + 1) return false;
    std::string moved = *found;
    order.erase(found);
    const int insertAt = drag.target > position ? drag.target - 1 : drag.target;
    order.insert(order.begin() + insertAt, std::move(moved));
    return true;
}

}  // namespace

bool BriselApplyToolbarDrag(BriselDocumentToolbarProductSettings* settings, const BriselToolbarDragResult& drag,
                            std::string_view specialKey) {
    if (settings == nullptr || drag.source < 0) return false;
    // A group member moves only with a slot drag. With Ctrl it joins the group of the slot at
    // groupTarget; otherwise it leaves for a slot of its own at gap target.
    if (drag.groupMember) {
        if (drag.kind != kBriselToolbarDragSlot) return false;
        if (drag.ctrl) {
            return drag.groupTarget >= 0 &&
                   BriselMoveGroupMember(settings, drag.sourceGroup, drag.sourceMember, drag.groupTarget);
        }
        return drag.target >= 0 && BriselDetachGroupMember(settings, drag.sourceGroup, drag.sourceMember, drag.target);
    }
    if (drag.ctrl) {
        // Ctrl on a top-level slot merges it into the slot at groupTarget; divider, timer and
        // special drags with Ctrl are refused.
        if (drag.kind != kBriselToolbarDragSlot || drag.groupTarget < 0) return false;
        return BriselMergeToolbarSlots(settings, drag.source, drag.groupTarget);
    }
    switch (drag.kind) {
        case kBriselToolbarDragTimer:
            // Only dragged off the strip does the timer control go; it has no place to move to.
            if (!drag.removes || !settings->showTimer) return false;
            settings->showTimer = false;
            return true;
        case kBriselToolbarDragSpecial:
            return MoveSpecialControl(settings, drag, specialKey);
        case kBriselToolbarDragSlot:
        case kBriselToolbarDragDivider: {
            // Only slot and divider drags have their source bounds-checked here; a divider is
            // named by the slot it follows.
            if (static_cast<std::size_t>(drag.source) >= settings->slots.size()) return false;
            const bool divider = drag.kind == kBriselToolbarDragDivider;
            if (drag.removes) {
                return divider ? BriselRemoveToolbarDivider(settings, drag.source)
                               : BriselRemoveToolbarSlot(settings, drag.source);
            }
            if (drag.target < 0) return false;
            const BriselToolbarItemRef item{divider ? kBriselToolbarItemDivider : kBriselToolbarItemSlot, drag.source};
            return BriselMoveToolbarItem(settings, item, drag.target);
        }
        default:
            return false;
    }
}

bool BriselAddItemToToolbar(BriselDocumentToolbarProductSettings* settings,
                            const BriselDocumentToolbarSlotProductSettings& item, int insertAt) {
    if (settings == nullptr || item.kind.empty()) return false;
    // Integration rows never become slots: the timer only flips showTimer back on, and any other
    // action joins the special control order once.
    if (item.kind == "integration") {
        if (item.action == "timer") {
            if (settings->showTimer) return false;
            settings->showTimer = true;
            return true;
        }
        std::vector<std::string>& order = settings->specialControlOrder;
        if (std::find(order.begin(), order.end(), item.action) != order.end()) return false;
        const auto at = insertAt < 0 ? order.size() : std::min(static_cast<std::size_t>(insertAt), order.size());
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), item.action);
        return true;
    }
    std::vector<BriselDocumentToolbarSlotProductSettings>& slots = settings->slots;
    // An entry already on the strip is moved rather than duplicated; when the row is released on
    // itself (-1), nothing changes and false comes back.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].kind != item.kind || slots[i].action != item.action) continue;
        if (insertAt < 0) return false;
        return BriselMoveToolbarItem(settings, {kBriselToolbarItemSlot, static_cast<int>(i)}, insertAt);
    }
    // A matching group member leaves its group for a slot of its own at the gap; with -1 nothing
    // changes.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& members = slots[i].members;
        for (std::size_t m = 0; m < members.size(); ++m) {
            if (members[m].kind != item.kind || members[m].action != item.action) continue;
            if (insertAt < 0) return false;
            return BriselDetachGroupMember(settings, static_cast<int>(i), static_cast<int>(m), insertAt);
        }
    }
    if (slots.size() != settings->dividerAfter.size()) return false;
    // The end of the sequence before the new slot joins it: dropped there (or released on the row
    // itself) the new slot stays appended; the reorder would refuse to move it onto its own place.
    const int end = static_cast<int>(slots.size()) +
                    static_cast<int>(std::count(settings->dividerAfter.begin(), settings->dividerAfter.end(), true));
    // The new slot is appended on a copy, so a refused move leaves the settings without it.
    BriselDocumentToolbarProductSettings edited = *settings;
    BriselDocumentToolbarSlotProductSettings added(item.kind, item.action);
    added.members = item.members;
    edited.slots.push_back(std::move(added));
    edited.dividerAfter.push_back(false);
    // Example: three slots and one divider give end 4, and the appended slot sits at gap 4.
    // insertAt 4, any larger gap or -1 keep it appended and return true; a smaller gap moves it
    // there.
    if (insertAt >= 0 && insertAt < end &&
        !BriselMoveToolbarItem(&edited, {kBriselToolbarItemSlot, static_cast<int>(edited.slots.size()) - 1}, insertAt)) {
        return false;
    }
    *settings = std::move(edited);
    return true;
}

}  // namespace brisel
