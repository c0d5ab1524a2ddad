/*
 * Exercises the function-menu search filter and its whitespace trimming against rows built from a
 * small tool catalogue. AllRows feeds two tool groups through BriselBuildAssignmentMenuItems,
 * whose output also holds other rows such as layer and adjustment commands. Names flattens a
 * filtered result into strings in row order, so each case compares as one list.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/document_toolbar/function_menu_items.h"
#include "native/palettes/function_menu_filter.h"

namespace brisel {
namespace {

std::vector<BriselFunctionMenuItem> AllRows() {
    const std::vector<BriselToolCatalogGroup> groups{
        {std::nullopt, {{"moveTool", "移动工具"}}},
        {std::nullopt, {{"lassoTool", "套索工具"}, {"polySelTool", "多边形套索工具"}}},
    };
    return BriselBuildAssignmentMenuItems(groups, {}, {});
}

std::vector<std::string> Names(const std::vector<BriselFunctionMenuItem>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        // Header rows print as "#section.groupIndex", so an entry like "#0.1" asserts that a
        // group's header survives the filter along with its matching items; item rows print their
        // slot action.
        out.push_back(r.rowKind == kBriselMenuRowHeader ? "#" + std::to_string(r.section) + "." + std::to_string(r.groupIndex)
                                                        : r.slot.action);
    }
    return out;
}

TEST(FunctionMenuFilter, WordsInAnyOrderAsciiCaseOnly) {
    const auto rows = AllRows();
    // Only ASCII letters are lowered: B and Z become b and z, while Ä and the Chinese text pass
    // through unchanged.
    EXPECT_EQ(BriselLowerAsciiLetters(L"ÄBC 图层 Z"), L"Äbc 图层 z");
    const struct {
        const wchar_t* query;
        std::vector<std::string> expected;
    } cases[] = {
        {L"new pixel layer", {"#1.3", "photoshop.layer.newPixel"}},
        {L"NEW LAYER", {"#1.3", "photoshop.layer.newPixel"}},
        {L"layer new", {"#1.3", "photoshop.layer.newPixel"}},
        {L"\t lasso  ", {"#0.1", "lassoTool"}},   // the other lasso is labelled in Chinese only
        {L"polysel", {"#0.1", "polySelTool"}},        // the tool id is searched too
        {L"套索", {"#0.1", "lassoTool", "polySelTool"}},
        {L"taosuo", {}},                               // no transliteration
        {L"色阶", {"#1.1", "photoshop.adjustment.levels"}},
        {L"色阶调整", {"#1.1", "photoshop.adjustment.levels"}},  // the catalogue's short label
        {L"hue chroma", {"photoshop.workflow.toggleHueChromaCheck"}},  // workflow rows have no header
        {L"工具", {"moveTool", "#0.1", "lassoTool", "polySelTool"}},
        {L"levelsx", {}},
        {L"\u3000lasso\u3000", {"#0.1", "lassoTool"}},  // the ideographic space an IME types
        {L"new\u3000pixel\u3000layer", {"#1.3", "photoshop.layer.newPixel"}},
    };
    for (const auto& c : cases) {
        // The query's length is streamed on failure to tell failing cases apart.
        EXPECT_EQ(Names(BriselFilterFunctionMenuItems(rows, c.query)), c.expected) << std::wstring(c.query).size();
    }
    EXPECT_EQ(BriselFilterFunctionMenuItems(rows, L"   ").size(), rows.size()) << "only spaces shows every row";
    EXPECT_EQ(BriselFilterFunctionMenuItems(rows, L"").size(), rows.size());
    std::size_t layerRows = 0;
    // Header rows are left out of the count: the comparison adds 1 for each item row and 0 for
    // each header.
    for (const auto& r : BriselFilterFunctionMenuItems(rows, L"图层")) layerRows += r.rowKind == kBriselMenuRowItem;
    EXPECT_GE(layerRows, 5u) << "labels and short labels with 图层";
}

TEST(FunctionMenuFilter, OneWhiteSpaceRuleTrimsTheQuery) {
    const struct {
        const wchar_t* text;
        const wchar_t* trimmed;
    } cases[] = {
        {L"  lasso\t", L"lasso"},
        {L"\u3000\u3000", L""},
        {L"\u3000new layer\u3000\r\n", L"new layer"},
        {L"\u56fe\u5c42", L"\u56fe\u5c42"},
        {L"a\u3000b", L"a\u3000b"},
    };
    // U+3000 at either end is trimmed like ASCII whitespace, but the one between a and b is kept.
    for (const auto& c : cases) EXPECT_EQ(BriselTrimSearchText(c.text), c.trimmed) << std::wstring(c.text).size();
    EXPECT_TRUE(BriselIsSearchSpace(L'\u3000'));
    EXPECT_FALSE(BriselIsSearchSpace(L'\u56fe'));
}

}  // namespace
}  // namespace brisel
