/*
 * Keeps the toolbar's idea of Photoshop's current tool in step with tool snapshots and with the
 * slot list. ApplyToolSnapshot and SetSlots each store their input and then rerun
 * UpdateCurrentSlot, so the active slot index is recomputed whichever side changes. IsSlotActive
 * answers from that index plus the quick-mask state.
 */
#include "native/document_toolbar/toolbar_tool_model.h"

#include "native/app/tool_catalog_request.h"
#include "native/document_toolbar/tool_catalog.h"

#include <utility>

namespace brisel {

bool BriselToolbarToolModel::ApplyToolSnapshot(const BriselPhotoshopToolSnapshot& snapshot) {
    // Compared before the fields are overwritten; a change of connection alone also counts, so a
    // reconnect reports a change even when the tool and document are the same.
    const bool changed = snapshot.toolRef != currentToolId_ || snapshot.documentId != documentId_ ||
                         snapshot.quickMaskMode != quickMaskMode_ || snapshot.quickMaskKnown != quickMaskKnown_ ||
                         snapshot.connectionId != connectionId_;
    currentToolId_ = snapshot.toolRef;
    documentId_ = snapshot.documentId;
    quickMaskMode_ = snapshot.quickMaskMode;
    quickMaskKnown_ = snapshot.quickMaskKnown;
    connectionId_ = snapshot.connectionId;
    currentToolIsBrush_ = BriselIsBrushTool(currentToolId_);
    // Only brush tools are remembered; moving to a non-brush tool leaves the last brush, or the
    // default, in place.
    if (currentToolIsBrush_) lastBrushToolId_ = currentToolId_;
    UpdateCurrentSlot();
    return changed;
}

void BriselToolbarToolModel::SetSlots(std::vector<BriselDocumentToolbarSlotProductSettings> slots) {
    slots_ = std::move(slots);
    UpdateCurrentSlot();
}

void BriselToolbarToolModel::UpdateCurrentSlot() {
    currentSlotIndex_ = -1;
    // With no tool reported yet, no slot is active.
    if (currentToolId_.empty()) return;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // The first matching slot wins, so a tool placed in two slots marks only the lower index.
        if (BriselSlotHoldsItem(slots_[i], "tool", currentToolId_)) {
            currentSlotIndex_ = static_cast<int>(i);
            return;
        }
    }
}

bool BriselToolbarToolModel::IsSlotActive(int index) const {
    if (index < 0 || index >= SlotCount()) return false;
    if (index == currentSlotIndex_) return true;
    // A slot holding the quick-mask command also lights up while quick mask is on, which needs a
    // document, a known mode and the mode set.
    return QuickMaskOn() && BriselSlotHoldsItem(slots_[static_cast<std::size_t>(index)], "command", kBriselQuickMaskCommand);
}

bool BriselToolbarToolModel::IsQuickMaskActive(std::string_view action) const {
    return action == kBriselQuickMaskCommand && QuickMaskOn();
}

}  // namespace brisel
