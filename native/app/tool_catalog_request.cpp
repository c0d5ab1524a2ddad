/*
 * Tests Photoshop tool ids against a fixed list of four, and clears a pending tool-catalogue read.
 */
#include "native/app/tool_catalog_request.h"

#include <utility>

namespace brisel {

bool BriselIsBrushTool(std::string_view photoshopToolId) {
    return photoshopToolId == "paintbrushTool" || photoshopToolId == "wetBrushTool" ||
           photoshopToolId == "eraserTool" || photoshopToolId == "smudgeTool";
}

void BriselToolCatalogRequest::Reset() {
    // Clearing requestId before calling cancel means a cancel that re-enters Reset finds 0 and
    // cancels nothing twice.
    const std::uint64_t taken = std::exchange(requestId, 0);
    received = false;
    succeeded = false;
    groups.clear();
    extraTools.clear();
    if (taken != 0 && cancel) cancel(taken);
}

}  // namespace brisel
