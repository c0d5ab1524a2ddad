#pragma once
// What goes into the strip layout for the toolbar's state, and the placement that comes out: the
// visible special controls, the dial count and the bottom-dock lift that keeps the recording status
// pill on the work area. Plain values, so tables drive it.

#include "native/document_toolbar/toolbar_strip_layout.h"
#include "native/settings/product_settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// The visible special controls (0 recording, 1 sampling, 2 settings, 3 timer, 4 Skewline, 5 picker)
// in settings order: unknown keys skipped, the recording controls only once a recording snapshot
// arrived, Skewline only while it is available.
std::vector<int> BriselCollectVisibleSpecialItems(const std::vector<std::string>& order, bool recordingReceived,
                                                  bool skewlineAvailable);

// The settings key of a special control kind; empty for an unknown kind.
std::string_view BriselToolbarSpecialKey(int kind);
// The special control kind of a settings key; -1 for an unknown key.
int BriselToolbarSpecialKind(std::string_view key);

// The dials the settings switch on, when the current tool is a brush tool; else 0.
int BriselToolbarBrushControlCount(const BriselDocumentToolbarProductSettings& settings, bool brushTool);

struct BriselToolbarPlacementInputs {
    RECT viewport{};
    RECT workArea{};
    int side = 0;
    double scale = 1.0;
    bool brushTool = false;
    bool recordingReceived = false;
    bool skewlineAvailable = false;
    bool update = false;
};

// The strip for the inputs; docked at the bottom with the recording control shown, it is laid out
// again on a viewport raised by the overflow when the status pill would leave the work area.
BriselDocumentToolbarPlacement BriselResolveToolbarPlacement(const BriselDocumentToolbarProductSettings& settings,
                                                             const BriselToolbarPlacementInputs& inputs);

}  // namespace brisel
