/*
 * Tests for the rows of the two function menus. The assignment menu lists every catalogue tool
 * once, grouped under headers, then the extra tools, then bound tools the catalogue lacks, then
 * commands by category. The toolbar menu offers only what the toolbar does not already show.
 * Describe flattens each row into a short string so that a whole menu can be compared in one
 * expectation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "native/document_toolbar/function_menu_items.h"
#include "native/palettes/command_catalog.h"

namespace brisel {
namespace {

using Slot = BriselDocumentToolbarSlotProductSettings;
using Item = BriselDocumentToolbarItemProductSettings;

// Groups with no id and with an id, lone tools and pairs; polySelTool appears twice so that the
// tests can check each tool is listed only in the first group that names it.
const std::vector<BriselToolCatalogGroup> kGroups{
    {std::nullopt, {{"moveTool", "移动工具"}}},
    {std::string("lassoTool"), {{"lassoTool", "套索工具"}, {"polySelTool", "多边形套索工具"}}},
    {std::nullopt, {{"paintbrushTool", "画笔工具"}, {"pencilTool", "铅笔工具"}}},
    {std::nullopt, {{"eraserTool", "橡皮擦工具"}}},
    {std::nullopt, {{"smudgeTool", "涂抹工具"}, {"wetBrushTool", "混合器画笔工具"}}},
    {std::nullopt, {{"handTool", "抓手工具"}, {"polySelTool", "again"}}},
};
// Extra tools outside the Photoshop groups; rulerTool is also bound in the first test, so it must
// appear only in the extra section.
const std::vector<BriselToolCatalogTool> kExtras{{"rulerTool", "标尺工具"}, {"noteTool", "注释工具"}};

// A compact view of a row: kind:action or #title, with its flags.
std::string Describe(const BriselFunctionMenuItem& r) {
    // Header rows show only "#header" and their group number, because the test compares header
    // labels separately.
    std::string text = r.rowKind == kBriselMenuRowHeader ? "#header" : r.slot.kind + ":" + r.slot.action;
    text += " g" + std::to_string(r.groupIndex) + " s" + std::to_string(r.section);
    if (r.grouped) text += " grouped";
    if (r.extraTool) text += " extra";
    if (r.inToolbar) text += " at" + std::to_string(r.toolbarSlotIndex);
    return text;
}

// With toolsOnly set, the loop stops at the first row outside the tools section, so it relies on
// every tool row coming before any command row.
std::vector<std::string> Describe(const std::vector<BriselFunctionMenuItem>& rows, bool toolsOnly) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        if (toolsOnly && r.section != kBriselMenuSectionTools) break;
        out.push_back(Describe(r));
    }
    return out;
}

TEST(FunctionMenuRows, AssignmentMenuListsEveryToolOnceWithExtraAndBoundSections) {
    // The bound list repeats customTool, holds tools the catalogue and the extras already list,
    // and includes a command; only customTool is expected in the bound section, and only once.
    const std::vector<Item> bound{{"tool", "customTool"}, {"tool", "moveTool"}, {"command", "photoshop.adjustment.levels"},
                                  {"tool", "rulerTool"}, {"tool", "customTool"}};
    const auto rows = BriselBuildAssignmentMenuItems(kGroups, bound, kExtras);
    EXPECT_EQ(Describe(rows, true), (std::vector<std::string>{
                                        "tool:moveTool g0 s0",
                                        "#header g1 s0",
                                        "tool:lassoTool g1 s0 grouped",
                                        "tool:polySelTool g1 s0 grouped",
                                        "#header g2 s0",
                                        "tool:paintbrushTool g2 s0 grouped",
                                        "tool:pencilTool g2 s0 grouped",
                                        "tool:eraserTool g3 s0",
                                        "#header g4 s0",
                                        "tool:smudgeTool g4 s0 grouped",
                                        "tool:wetBrushTool g4 s0 grouped",
                                        "#header g5 s0",
                                        "tool:handTool g5 s0 grouped",  // polySelTool was listed in its first group
                                        "#header g6 s0 extra",
                                        "tool:rulerTool g6 s0 grouped extra",
                                        "tool:noteTool g6 s0 grouped extra",
                                        "#header g7 s0",
                                        "tool:customTool g7 s0 grouped",
                                    }));
    EXPECT_EQ(rows[1].label, L"套索工具");
    EXPECT_EQ(rows[4].label, L"画笔工具组");
    EXPECT_EQ(rows[13].label, L"附加工具");
    EXPECT_EQ(rows[16].label, L"已绑定工具");
    EXPECT_EQ(rows[0].label, L"移动工具");
    // Assignment rows never carry group members, never show as selected and never point at a
    // toolbar slot, so toolbarSlotIndex stays -1 on every row.
    for (const auto& r : rows) {
        EXPECT_TRUE(r.slot.members.empty());
        EXPECT_FALSE(r.selected);
        EXPECT_EQ(r.toolbarSlotIndex, -1);
    }
}

TEST(FunctionMenuRows, CommandsFollowInCatalogueOrderWithWorkflowUntitled) {
    const auto rows = BriselBuildAssignmentMenuItems({}, std::vector<Item>{{"tool", "customTool"}}, {});
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].label, L"已绑定工具") << "no Photoshop groups and no extra tools: bound tools come first";
    // With no groups and no extras, the extra-tools section still takes group number 0 without
    // producing a row, so the bound-tools header is number 1.
    EXPECT_EQ(rows[0].groupIndex, 1) << "the extra-tools section took number 0 though it stayed empty";
    std::vector<std::string> expected;
    // Command group numbers restart at 0 and count every catalogue category in order, including
    // categories with no entries, independent of the tool group numbers.
    int category = -1;
    for (const BriselCommandCategory& c : BriselGetCommandCategories()) {
        ++category;
        bool first = true;
        for (const BriselCommandCatalogEntry& e : BriselGetCommandCatalog()) {
            if (e.category != c.id) continue;
            // The workflow category gets no header, and its entries go to section 2 ungrouped;
            // every other category opens with a header at its first entry and puts its entries in
            // section 1 as grouped.
            const bool workflow = c.id == "workflow";
            if (first && !workflow) expected.push_back("#header g" + std::to_string(category) + " s1");
            first = false;
            expected.push_back("command:" + std::string(e.id) + " g" + std::to_string(category) +
                               (workflow ? " s2" : " s1 grouped"));
        }
    }
    std::vector<std::string> commands;
    for (const auto& r : rows) {
        if (r.section != kBriselMenuSectionTools) commands.push_back(Describe(r));
    }
    EXPECT_EQ(commands, expected);
    // The workflow section is expected to close the menu.
    EXPECT_EQ(rows.back().section, kBriselMenuSectionWorkflow);
}

TEST(FunctionMenuRows, MoreMenuOffersWhatTheToolbarDoesNotShow) {
    BriselDocumentToolbarProductSettings toolbar;
    Slot hiddenGroup{"tool", "cropTool"};
    hiddenGroup.members = {{"tool", "handTool"}};
    // Slots 0 to 4 are the ones the toolbar shows; x, y, polySelTool (slot 7) and the group slot
    // (slot 8) lie beyond them.
    toolbar.slots = {{"tool", "zoomTool"}, {"tool", "penTool"}, {"tool", "cropTool2"}, {"tool", "lassoTool"},
                     {"command", "photoshop.adjustment.levels"}, {"tool", "x"}, {"tool", "y"}, {"tool", "polySelTool"},
                     hiddenGroup};
    toolbar.dividerAfter.assign(toolbar.slots.size(), false);
    // A known custom tool is set so the test can check it does not bring a bound-tools section
    // into this menu.
    toolbar.knownCustom = {{"tool", "customTool"}};
    // The 5 passed here makes slots 0 to 4 count as visible: levels at slot 4 must be missing from
    // the menu, while polySelTool at slot 7 is listed as "at7".
    const auto rows = BriselBuildToolbarMenuItems(toolbar, 5, kGroups, kExtras);
    EXPECT_EQ(Describe(rows, true), (std::vector<std::string>{
                                        "tool:moveTool g0 s0",
                                        "#header g1 s0",
                                        "tool:polySelTool g1 s0 grouped at7",  // lassoTool sits in visible slot 3
                                        "#header g2 s0",
                                        "tool:pencilTool g2 s0 grouped",  // the brush tool is never listed
                                        // group 3 is a lone brush tool and group 4 only brush tools: no trace
                                        "#header g5 s0",
                                        "tool:handTool g5 s0 grouped at8",  // a member of a hidden group slot
                                    }));
    // Checks the whole menu, command rows included: no row for a visible command, and no
    // extra-tools or bound-tools header.
    for (const auto& r : rows) {
        EXPECT_NE(r.slot.action, "photoshop.adjustment.levels") << "visible on the toolbar";
        EXPECT_NE(r.label, L"附加工具");
        EXPECT_NE(r.label, L"已绑定工具");
    }
}

}  // namespace
}  // namespace brisel
