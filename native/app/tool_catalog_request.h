#pragma once
// Photoshop's toolbar tool catalogue as a pending read, and the brush-like tool test.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// Exactly the tools whose strokes take the brush size, opacity and angle.
bool BriselIsBrushTool(std::string_view photoshopToolId);

struct BriselToolCatalogTool {
    std::string toolReference;
    std::string label;
};

struct BriselToolCatalogGroup {
    std::optional<std::string> representativeToolId;
    std::vector<BriselToolCatalogTool> tools;
};

struct BriselToolCatalogRequest {
    std::function<void(std::uint64_t requestId)> cancel;
    std::uint64_t requestId = 0;
    bool received = false;
    bool succeeded = false;
    std::vector<BriselToolCatalogGroup> groups;
    std::vector<BriselToolCatalogTool> extraTools;

    // Forgets the pending read; a read still pending is cancelled once, so the command queue
    // drops it. The destructor frees without cancelling.
    void Reset();
};

}  // namespace brisel
