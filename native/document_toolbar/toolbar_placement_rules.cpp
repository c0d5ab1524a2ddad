/*
 * Turns the toolbar settings and the current toolbar state into a strip placement. The key table
 * maps each special-control settings key to its kind. `BriselCollectVisibleSpecialItems` filters
 * the settings order through that table. `BriselResolveToolbarPlacement` passes the visible
 * special count, the slot count and the brush dial count to `BriselLayoutDocumentToolbar`. When
 * the strip is on side 0 and the recording control is visible, the strip is laid out a second time
 * on a viewport shortened by the status pill's overflow.
 */
#include "native/document_toolbar/toolbar_placement_rules.h"

#include "native/document_toolbar/toolbar_presentation.h"

#include <algorithm>
#include <string_view>

namespace brisel {
namespace {

// Both lookups scan this table in order and return the first match. Each key and each index
// appears exactly once, so the key-to-kind mapping works in both directions.
constexpr struct {
    std::string_view key;
    int index;
} kSpecialKeys[] = {{"recording", 0}, {"sampling", 1}, {"settings", 2}, {"timer", 3}, {"skewline", 4}, {"picker", 5}};

// Passed unchanged to both layout calls below.
constexpr int kEdgeMarginDip = 32;

}  // namespace

// Keys are taken in settings order. A key listed twice yields its kind twice, because the inner
// `break` only ends the table scan for that one key.
std::vector<int> BriselCollectVisibleSpecialItems(const std::vector<std::string>& order, bool recordingReceived,
                                                  bool skewlineAvailable) {
    std::vector<int> items;
    for (const std::string& key : order) {
        for (const auto& known : kSpecialKeys) {
            if (known.key != key) continue;
            // Kinds 0, 1 and 3 need a received recording, and kind 4 needs Skewline. Example:
            // order {"timer", "settings", "skewline"} with no recording and no Skewline yields
            // {2}.
            const bool recordingOnly = known.index == 0 || known.index == 1 || known.index == 3;
            if ((recordingOnly && !recordingReceived) || (known.index == 4 && !skewlineAvailable)) break;
            items.push_back(known.index);
            break;
        }
    }
    return items;
}

std::string_view BriselToolbarSpecialKey(int kind) {
    for (const auto& known : kSpecialKeys) {
        if (known.index == kind) return known.key;
    }
    return {};
}

int BriselToolbarSpecialKind(std::string_view key) {
    for (const auto& known : kSpecialKeys) {
        if (known.key == key) return known.index;
    }
    return -1;
}

// Gives 0 unless both the parameter switch and the brush tool hold. Otherwise each of the four
// dial flags adds one, so the result ranges from 0 to 4.
int BriselToolbarBrushControlCount(const BriselDocumentToolbarProductSettings& settings, bool brushTool) {
    if (!settings.showBrushParameters || !brushTool) return 0;
    return static_cast<int>(settings.showBrushOpacity) + static_cast<int>(settings.showBrushFlow) +
           static_cast<int>(settings.showBrushHardness) + static_cast<int>(settings.showBrushAngle);
}

BriselDocumentToolbarPlacement BriselResolveToolbarPlacement(const BriselDocumentToolbarProductSettings& settings,
                                                             const BriselToolbarPlacementInputs& inputs) {
    const std::vector<int> specials =
        BriselCollectVisibleSpecialItems(settings.specialControlOrder, inputs.recordingReceived, inputs.skewlineAvailable);
    // Like the timer special control, the timer part needs a received recording as well as its
    // setting.
    const bool timer = settings.showTimer && inputs.recordingReceived;
    // A lambda lets the second layout differ from the first only in its viewport.
    const auto layout = [&](const RECT& viewport) {
        return BriselLayoutDocumentToolbar(viewport, inputs.side, settings.dividerAfter,
                                           static_cast<int>(settings.slots.size()),
                                           BriselToolbarBrushControlCount(settings, inputs.brushTool), kEdgeMarginDip,
                                           static_cast<int>(specials.size()), timer, inputs.scale, inputs.update);
    };
    BriselDocumentToolbarPlacement placement = layout(inputs.viewport);
    // Kind 0 is the recording control.
    const bool recordingShown = std::find(specials.begin(), specials.end(), 0) != specials.end();
    if (placement.valid && inputs.side == 0 && recordingShown) {
        // The overflow is in pixels. It moves the viewport's bottom up by that amount. Example:
        // overflow 12 with a viewport bottom of 900 lays the strip out again with a bottom of 888.
        // The layout runs at most twice, and the second result is returned as it is.
        const int overflow = BriselBottomDockOverflow(placement.specialGroup, inputs.workArea, inputs.scale);
        if (overflow >= 1) {
            RECT raised = inputs.viewport;
            raised.bottom -= overflow;
            placement = layout(raised);
        }
    }
    return placement;
}

}  // namespace brisel
