/*
 * Builds the factory-default document toolbar: thirteen slots (seven tool slots, three of which
 * group related tools, then six command slots) and a divider list of the same length.
 */
#include "native/settings/product_settings.h"

namespace brisel {

std::vector<BriselDocumentToolbarSlotProductSettings> BriselDefaultDocumentToolbarSlots() {
    // Each member copies the slot's kind, which the file reader requires: it throws when a
    // member's kind differs from its slot's.
    const auto slot = [](const char* kind, const char* action, std::vector<const char*> members = {}) {
        BriselDocumentToolbarSlotProductSettings result(kind, action);
        for (const char* member : members) result.members.push_back({kind, member});
        return result;
    };
    return {
        slot("tool", "moveTool"),
        slot("tool", "cropTool"),
        slot("tool", "lassoTool", {"polySelTool", "marqueeRectTool", "marqueeEllipTool"}),
        slot("tool", "magicWandTool"),
        slot("tool", "lineTool", {"rectangleTool", "ellipseTool"}),
        slot("tool", "penTool", {"directSelectTool", "pathComponentSelectTool"}),
        slot("tool", "sharpenTool", {"dodgeTool", "burnInTool"}),
        slot("command", "photoshop.proof.toggleColors"),
        slot("command", "photoshop.workflow.toggleHueChromaCheck"),
        slot("command", "photoshop.workflow.toggleThresholdCheck"),
        slot("command", "photoshop.document.toggleQuickMask"),
        slot("command", "photoshop.view.flipHorizontal"),
        slot("command", "photoshop.screen.toggleFullscreen"),
    };
}

std::vector<bool> BriselDefaultDocumentToolbarDividers() {
    // The size matches the thirteen default slots, since dividerAfter holds one flag per slot.
    std::vector<bool> dividers(13, false);
    // Zero-based indices: dividers follow slot 2 (cropTool), slot 7 (sharpenTool, the last tool)
    // and slot 10 (toggleThresholdCheck).
    dividers[1] = dividers[6] = dividers[9] = true;
    return dividers;
}

}  // namespace brisel
