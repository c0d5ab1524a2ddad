#pragma once
// The toolbar's view of Photoshop's current tool: which slot shows as active and which brush tool
// the current-tool button runs.

#include "native/bridge/snapshot_records.h"
#include "native/settings/product_settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

inline constexpr std::string_view kBriselQuickMaskCommand = "photoshop.document.toggleQuickMask";

class BriselToolbarToolModel {
public:
    // True when the snapshot changed anything the model holds.
    bool ApplyToolSnapshot(const BriselPhotoshopToolSnapshot& snapshot);
    void SetSlots(std::vector<BriselDocumentToolbarSlotProductSettings> slots);
    void UpdateCurrentSlot();

    std::string_view CurrentToolId() const noexcept { return currentToolId_; }
    std::string_view LastBrushToolId() const noexcept { return lastBrushToolId_; }
    bool IsCurrentToolBrush() const noexcept { return currentToolIsBrush_; }
    int CurrentSlotIndex() const noexcept { return currentSlotIndex_; }
    std::uint64_t DocumentId() const noexcept { return documentId_; }
    // The caller guarantees the index.
    const BriselDocumentToolbarSlotProductSettings& Slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }
    int SlotCount() const noexcept { return static_cast<int>(slots_.size()); }

    bool IsSlotActive(int index) const;
    bool IsQuickMaskActive(std::string_view action) const;

private:
    bool QuickMaskOn() const noexcept { return documentId_ != 0 && quickMaskKnown_ && quickMaskMode_; }

    std::vector<BriselDocumentToolbarSlotProductSettings> slots_;
    std::string currentToolId_;
    std::uint64_t documentId_ = 0;
    bool quickMaskMode_ = false;
    bool quickMaskKnown_ = false;
    std::uint64_t connectionId_ = 0;
    // The current-tool button must run a real tool before Photoshop has reported a brush tool.
    std::string lastBrushToolId_ = "paintbrushTool";
    int currentSlotIndex_ = -1;
    bool currentToolIsBrush_ = false;
};

}  // namespace brisel
