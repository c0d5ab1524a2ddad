#include "native/document_toolbar/toolbar_drag_edit.h"

#include "native/document_toolbar/toolbar_group_editing.h"

#include <algorithm>
#include <string>

namespace brisel {
namespace {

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
    if (drag.ctrl) {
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

}  // namespace brisel
