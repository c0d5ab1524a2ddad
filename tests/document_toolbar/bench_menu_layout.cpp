// Prints how long the function menu's rows and layout take for a typical Photoshop tool list and
// for the largest "toolbar.tools.snapshot" one WebSocket frame (64 KiB) can carry.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/bridge/websocket_protocol.h"
#include "native/document_toolbar/function_menu_items.h"
#include "native/document_toolbar/menu_layout.h"

namespace {

using namespace brisel;

double NowMs() {
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    // Divides the counter's ticks by ticks per second and multiplies by 1000: 30,000,000 ticks at
    // 10,000,000 per second is 3000 ms. Only differences between two calls are used.
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// ToolId(3) is "t3Tool".
std::string ToolId(std::size_t i) { return "t" + std::to_string(i) + "Tool"; }

// Groups of two tools until the snapshot event would no longer fit one frame.
std::vector<BriselToolCatalogGroup> LargestCatalogue(std::size_t* bytes) {
    // requestSeq holds the largest 32-bit unsigned value, so that field takes its most digits in
    // the measured size.
    nlohmann::json event{{"event", "toolbar.tools.snapshot"}, {"requestSeq", 4294967295u}, {"groups", nlohmann::json::array()},
                         {"extraTools", nlohmann::json::array()}};
    std::vector<BriselToolCatalogGroup> groups;
    for (std::size_t i = 0;; i += 2) {
        nlohmann::json group{{"tools", {{{"toolRef", ToolId(i)}, {"label", "x"}}, {{"toolRef", ToolId(i + 1)}, {"label", "y"}}}}};
        event["groups"].push_back(group);
        // The whole event is serialised again after each added group. The group that pushes it
        // past the limit stays only in the JSON, so the returned groups and *bytes describe the
        // last event that fit, including one whose size equals the limit.
        const std::size_t size = event.dump().size();
        if (size > kBriselFramePayloadLimit) break;
        *bytes = size;
        groups.push_back({std::nullopt, {{ToolId(i), "x"}, {ToolId(i + 1), "y"}}});
    }
    return groups;
}

std::vector<BriselToolCatalogGroup> TypicalCatalogue() {
    std::vector<BriselToolCatalogGroup> groups;
    // These 23 groups hold 61 tools in all. Ids run on across groups from t0Tool to t60Tool, and
    // each label carries the same number.
    const int sizes[] = {2, 4, 2, 3, 5, 1, 5, 4, 2, 2, 3, 3, 3, 2, 3, 3, 2, 6, 1, 2, 1, 1, 1};
    std::size_t next = 0;
    for (int size : sizes) {
        BriselToolCatalogGroup group;
        for (int t = 0; t < size; ++t, ++next) group.tools.push_back({ToolId(next), "工具 " + std::to_string(next)});
        groups.push_back(std::move(group));
    }
    return groups;
}

void Measure(const char* name, const std::vector<BriselToolCatalogGroup>& groups, double scale) {
    std::vector<BriselDocumentToolbarItemProductSettings> bound;
    // Sixty bound tool slots, bound0Tool to bound59Tool, none of which shares an id with either
    // catalogue.
    for (int i = 0; i < 60; ++i) bound.push_back({"tool", "bound" + std::to_string(i) + "Tool"});
    const std::vector<BriselToolCatalogTool> extras{{"rulerTool", "标尺"}, {"noteTool", "注释"}, {"countTool", "计数"}};
    // At scale 2.0 the menu area is 1280 x 2080.
    const int width = static_cast<int>(640 * scale);
    const int height = static_cast<int>(1040 * scale);
    std::vector<double> rowsMs, layoutMs;
    BriselMenuLayout layout;
    std::size_t rowCount = 0;
    // Each of the seven runs rebuilds the rows from scratch, and only the last run's layout and
    // row count are printed.
    for (int run = 0; run < 7; ++run) {
        const double t0 = NowMs();
        const auto rows = BriselBuildAssignmentMenuItems(groups, bound, extras);
        const double t1 = NowMs();
        layout = BriselLayoutFunctionMenu(rows, width, height, false, true, scale, true);
        const double t2 = NowMs();
        rowsMs.push_back(t1 - t0);
        layoutMs.push_back(t2 - t1);
        rowCount = rows.size();
    }
    // The two lists are sorted apart, so index 3, the median of seven, may come from different
    // runs for rows and for layout.
    std::sort(rowsMs.begin(), rowsMs.end());
    std::sort(layoutMs.begin(), layoutMs.end());
    std::printf("%-34s scale %.2f: %5zu rows, %d+%d columns, valid %d: rows %8.3f ms, layout %8.3f ms (median of 7)\n",
                name, scale, rowCount, layout.toolColumns, layout.commandColumns, layout.valid ? 1 : 0, rowsMs[3], layoutMs[3]);
}

}  // namespace

int main() {
    std::size_t bytes = 0;
    const auto largest = LargestCatalogue(&bytes);
    const auto typical = TypicalCatalogue();
    std::printf("typical Photoshop tool list: %zu groups; largest one-frame snapshot: %zu groups of 2 (%zu bytes)\n",
                typical.size(), largest.size(), bytes);
    // Prints four lines in all: each catalogue at scale 1.0 and at 2.0.
    for (double scale : {1.0, 2.0}) {
        Measure("typical tool list", typical, scale);
        Measure("largest one-frame snapshot", largest, scale);
    }
    return 0;
}
