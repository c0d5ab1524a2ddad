// Replays the cases of layout_oracle.py (an independent reference run by CTest before this test;
// the file name comes in the environment) against the menu layout, the icon grid and the strip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/document_toolbar/menu_layout.h"
#include "native/document_toolbar/toolbar_strip_layout.h"

namespace brisel {
namespace {

using nlohmann::json;

// Returns a null json when BRISEL_LAYOUT_ORACLE is unset or the file can't be opened, so each
// test's is_object() check fails with a message instead of the suite crashing.
json LoadOracle() {
    const char* path = std::getenv("BRISEL_LAYOUT_ORACLE");
    if (path == nullptr) return {};
    // A Linux path from CTest: the Z: drive is the Linux root under Wine.
    std::ifstream in(path[0] == '/' ? std::string("Z:") + path : std::string(path));
    if (!in) return {};
    // With allow_exceptions set to false, malformed JSON gives a discarded value rather than
    // throwing; is_object() is false for it, so the tests' first ASSERT reports it the same way as
    // a missing file.
    return json::parse(in, nullptr, false);
}

// The function-local static reads and parses the file once, on first use, and all three tests
// share the result.
const json& Oracle() {
    static const json oracle = LoadOracle();
    return oracle;
}

// Flattens a rectangle in the reference's order of left, top, right, bottom, so it can be compared
// directly with a four-element array from the JSON.
std::vector<int> Ints(const BriselMenuRect& r) { return {r.left, r.top, r.right, r.bottom}; }
// RECT's members are LONG, so they are cast to get a std::vector<int> that compares equal to the
// one read from the JSON.
std::vector<int> Ints(const RECT& r) {
    return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)};
}

// The reference's doubles are compared against float results with a 1e-3 tolerance; `where` names
// the case and the element in the failure message.
void ExpectFloats(const BriselToolbarFloatRect& r, const json& expected, const std::string& where) {
    const float v[4] = {r.left, r.top, r.right, r.bottom};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], expected[i].get<double>(), 1e-3) << where;
}

// Each reference row is an array [rowKind, section, groupIndex, extraTool]; the item's other
// fields keep their defaults.
std::vector<BriselFunctionMenuItem> Rows(const json& rows) {
    std::vector<BriselFunctionMenuItem> out;
    for (const json& r : rows) {
        BriselFunctionMenuItem item;
        item.rowKind = r[0].get<int>();
        item.section = r[1].get<int>();
        item.groupIndex = r[2].get<int>();
        item.extraTool = r[3].get<bool>();
        out.push_back(std::move(item));
    }
    return out;
}

// Counting the valid cases makes sure a reference made only of invalid layouts cannot pass with
// nothing compared.
TEST(LayoutOracle, FunctionMenusMatchTheReference) {
    ASSERT_TRUE(Oracle().is_object()) << "BRISEL_LAYOUT_ORACLE is not set or unreadable";
    int valid = 0;
    for (const json& c : Oracle()["menus"]) {
        // Labels failures with name, width x height and scale, for example "tools 800x600
        // @1.250000".
        const std::string where = c["name"].get<std::string>() + " " + std::to_string(c["width"].get<int>()) + "x" +
                                  std::to_string(c["height"].get<int>()) + " @" + std::to_string(c["scale"].get<double>());
        const auto rows = Rows(c["rows"]);
        // Arguments in order: rows, width, height, footer, title, scale, search. The JSON values
        // convert implicitly to the parameter types.
        BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, c["width"], c["height"], c["footer"], c["title"],
                                                           c["scale"], c["search"]);
        const json& e = c["expected"];
        // ASSERT rather than EXPECT, because comparing geometry makes no sense once validity
        // disagrees.
        ASSERT_EQ(layout.valid, e["valid"].get<bool>()) << where;
        if (!layout.valid) continue;
        ++valid;
        EXPECT_EQ(layout.width, e["width"]) << where;
        EXPECT_EQ(layout.height, e["height"]) << where;
        EXPECT_EQ(layout.toolColumns, e["toolColumns"]) << where;
        EXPECT_EQ(layout.commandColumns, e["commandColumns"]) << where;
        EXPECT_EQ(layout.contentHeight, e["contentHeight"]) << where;
        EXPECT_EQ(Ints(layout.toolsArea), e["toolsArea"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(layout.title), e["title"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(layout.searchField), e["searchField"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(layout.footer), e["footer"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(layout.viewport), e["viewport"].get<std::vector<int>>()) << where;
        // Cells flatten to [itemIndex, l, t, r, b], boxes to [groupIndex, column, l, t, r, b,
        // section] and titles to [kind, l, t, r, b]. These orders must match the reference's
        // arrays exactly.
        std::vector<std::vector<int>> cells, boxes, titles;
        for (const BriselMenuCell& cell : layout.cells) {
            cells.push_back({cell.itemIndex, cell.rect.left, cell.rect.top, cell.rect.right, cell.rect.bottom});
        }
        for (const BriselMenuGroupBox& b : layout.groupBoxes) {
            boxes.push_back({b.groupIndex, b.column, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom, b.section});
        }
        for (const BriselMenuSectionTitle& t : layout.sectionTitles) {
            titles.push_back({t.kind, t.rect.left, t.rect.top, t.rect.right, t.rect.bottom});
        }
        EXPECT_EQ(cells, e["cells"].get<std::vector<std::vector<int>>>()) << where;
        EXPECT_EQ(boxes, e["groupBoxes"].get<std::vector<std::vector<int>>>()) << where;
        EXPECT_EQ(titles, e["sectionTitles"].get<std::vector<std::vector<int>>>()) << where;
        // Each hit is [x, y, expected result], tested before any scrolling.
        for (const json& h : c["hits"]) {
            EXPECT_EQ(BriselHitTestMenuLayout(layout, rows, h[0], h[1]), h[2].get<int>()) << where << " at " << h;
        }
        // Steps are [delta, offset after, remainder after, changed] and run in order on the same
        // layout. Offset and remainder carry over, so each step's expectation depends on the steps
        // before it.
        for (const json& step : c["scroll"]) {
            EXPECT_EQ(BriselScrollMenuLayout(&layout, step[0]), step[3].get<bool>()) << where << " " << step;
            EXPECT_EQ(layout.scrollOffset, step[1].get<int>()) << where << " " << step;
            EXPECT_NEAR(layout.scrollRemainder, step[2].get<double>(), 1e-9) << where << " " << step;
        }
        // These hits run after the last scroll step, so they check hit testing at the final
        // scrollOffset.
        for (const json& h : c["hitsScrolled"]) {
            EXPECT_EQ(BriselHitTestMenuLayout(layout, rows, h[0], h[1]), h[2].get<int>()) << where << " scrolled at " << h;
        }
    }
    EXPECT_GT(valid, 0);
}

// Grid cases have no name, so the whole case dump is the failure label.
TEST(LayoutOracle, IconGridsMatchTheReference) {
    ASSERT_TRUE(Oracle().is_object());
    for (const json& c : Oracle()["grids"]) {
        const std::string where = c.dump();
        // Arguments: item count, width, height, scale.
        const BriselMenuLayout layout = BriselLayoutIconGrid(c["count"], c["width"], c["height"], c["scale"]);
        const json& e = c["expected"];
        ASSERT_EQ(layout.valid, e["valid"].get<bool>()) << where;
        if (!layout.valid) continue;
        EXPECT_EQ(layout.width, e["width"]) << where;
        EXPECT_EQ(layout.height, e["height"]) << where;
        std::vector<std::vector<int>> cells;
        for (const BriselMenuCell& cell : layout.cells) {
            cells.push_back({cell.itemIndex, cell.rect.left, cell.rect.top, cell.rect.right, cell.rect.bottom});
        }
        EXPECT_EQ(cells, e["cells"].get<std::vector<std::vector<int>>>()) << where;
    }
}

TEST(LayoutOracle, ToolbarStripsMatchTheReference) {
    ASSERT_TRUE(Oracle().is_object());
    int wraps = 0;
    for (const json& c : Oracle()["strips"]) {
        // The dump is cut to 400 characters so that failures with large strip cases stay readable.
        const std::string where = c.dump().substr(0, 400);
        const json& vpj = c["viewport"];
        const RECT vp{vpj[0], vpj[1], vpj[2], vpj[3]};
        const std::vector<bool> dividers = c["dividers"].get<std::vector<bool>>();
        const int side = c["side"];
        // The dividers and side read here are passed again below to the drop-position and
        // drop-marker functions, so both calls see the same strip.
        const BriselDocumentToolbarPlacement p = BriselLayoutDocumentToolbar(
            vp, side, dividers, c["slotCount"], c["dials"], 32, c["specials"], c["timer"], c["scale"], c["update"]);
        const json& e = c["expected"];
        ASSERT_EQ(p.valid, e["valid"].get<bool>()) << where;
        if (!p.valid) continue;
        // Counts wrapped placements for the final check that the reference covers the wrapping
        // case.
        wraps += p.wrapsSecondColumn ? 1 : 0;
        EXPECT_EQ(Ints(p.body), e["body"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(p.window), e["window"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(p.paintingButton), e["paint"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(p.swatches), e["swatches"].get<std::vector<int>>()) << where;
        // Field and key names differ here: brushContext is checked against "dials", specialGroup
        // against "group" and paintingButton (above) against "paint".
        EXPECT_EQ(Ints(p.brushContext), e["dials"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(p.specialGroup), e["group"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(p.timer), e["timer"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(p.updateButton), e["update"].get<std::vector<int>>()) << where;
        EXPECT_EQ(Ints(p.moreButton), e["more"].get<std::vector<int>>()) << where;
        EXPECT_EQ(p.slotCount, e["slotCount"]) << where;
        EXPECT_EQ(p.wrapsSecondColumn, e["wraps"].get<bool>()) << where;
        EXPECT_EQ(p.secondColumnStart, e["sc"]) << where;
        EXPECT_EQ(p.brushControlCount, e["dialCount"]) << where;
        // The count is asserted first because the loop below indexes both specialItems and the
        // expected array up to specialItemCount.
        ASSERT_EQ(p.specialItemCount, static_cast<int>(e["items"].size())) << where;
        for (int i = 0; i < p.specialItemCount; ++i) {
            EXPECT_EQ(Ints(p.specialItems[static_cast<std::size_t>(i)]), e["items"][i].get<std::vector<int>>()) << where;
        }
        // slotExtraRects is indexed with the same i as slotRects and compared with "lines", so
        // both reference arrays must be as long as "slots".
        ASSERT_EQ(p.slotRects.size(), e["slots"].size()) << where;
        for (std::size_t i = 0; i < p.slotRects.size(); ++i) {
            ExpectFloats(p.slotRects[i], e["slots"][i], where + " slot " + std::to_string(i));
            ExpectFloats(p.slotExtraRects[i], e["lines"][i], where + " line " + std::to_string(i));
        }
        // Exactly eight circles are compared, each as [x, y, r].
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_NEAR(p.circles[i].x, e["circles"][i][0].get<double>(), 1e-3) << where << " circle " << i;
            EXPECT_NEAR(p.circles[i].y, e["circles"][i][1].get<double>(), 1e-3) << where << " circle " << i;
            EXPECT_NEAR(p.circles[i].r, e["circles"][i][2].get<double>(), 1e-3) << where << " circle " << i;
        }
        // Each probe is [x, y, dial, slot, divider, drop position]; one point is checked against
        // all four hit functions.
        for (const json& probe : e["probes"]) {
            const POINT pt{probe[0], probe[1]};
            EXPECT_EQ(BriselHitTestToolbarDial(pt, p), probe[2].get<int>()) << where << " dial at " << probe;
            EXPECT_EQ(BriselHitTestToolbarSlot(pt, p), probe[3].get<int>()) << where << " slot at " << probe;
            EXPECT_EQ(BriselHitTestToolbarDivider(pt, p), probe[4].get<int>()) << where << " divider at " << probe;
            EXPECT_EQ(BriselToolbarDropPosition(pt, p, side, dividers), probe[5].get<int>()) << where << " drop at " << probe;
        }
        // Each marker is [drop position, l, t, r, b]; the rectangle part is rebuilt as an array to
        // reuse ExpectFloats.
        for (const json& m : e["markers"]) {
            const json rect = json::array({m[1], m[2], m[3], m[4]});
            ExpectFloats(BriselToolbarDropMarker(m[0], p, side), rect, where + " marker " + m[0].dump());
        }
    }
    EXPECT_GT(wraps, 0) << "the cases should include wrapped vertical strips";
}

}  // namespace
}  // namespace brisel
