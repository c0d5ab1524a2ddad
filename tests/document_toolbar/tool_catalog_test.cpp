/*
 * Tests the helpers that turn Photoshop tool and command ids into toolbar labels, and the model
 * that tracks which toolbar slot matches Photoshop's current tool. The label checks run
 * table-driven cases through free functions. The model test drives one BriselToolbarToolModel
 * through a sequence of SetSlots and ApplyToolSnapshot calls, so later checks depend on the state
 * that earlier snapshots left behind.
 */
#include <gtest/gtest.h>

#include "native/document_toolbar/tool_catalog.h"
#include "native/document_toolbar/toolbar_tool_model.h"

namespace brisel {
namespace {

using Slot = BriselDocumentToolbarSlotProductSettings;

// A space goes before a capital that follows a lower-case letter, and a trailing "Tool" word is
// dropped only when a space was put before it: "toolToolTool" becomes "tool Tool Tool" and then
// loses its last word.
TEST(ToolLabel, DerivedFromIdsNoTableKnows) {
    const struct {
        const char* id;
        const wchar_t* label;
    } cases[] = {
        {"magicWandTool", L"magic Wand"},
        {"StarTool", L"Star"},
        {"patchSelection", L"patch Selection"},
        {"ABC", L"ABC"},          // capitals only: no spaces
        {"Tool", L"Tool"},        // no space before the suffix, so it stays
        {"xTool", L"x"},
        {"a1Tool", L"a1Tool"},   // a digit is not a lower-case letter
        {"", L""},
        {"toolToolTool", L"tool Tool"},
    };
    for (const auto& c : cases) EXPECT_EQ(BriselDeriveToolLabel(c.id), c.label) << c.id;
}

// The first listing of an id in the groups wins over later listings and over extras. Extras come
// next, then built-in labels (zoomTool and the levels command are in neither list). Only tool
// slots fall back to deriving a label from the id, so a command slot naming a tool gets an empty
// label.
TEST(ToolLabel, SourcesInOrderOfPrecedence) {
    const std::vector<BriselToolCatalogGroup> groups{
        {std::nullopt, {{"moveTool", "Move from Photoshop"}, {"badTool", std::string("\xC3\x28", 2)}}},
        {std::nullopt, {{"moveTool", "second listing"}}}};
    const std::vector<BriselToolCatalogTool> extras{{"moveTool", "extra"}, {"handTool", "Hand (extra)"}};
    const struct {
        Slot slot;
        std::wstring label;
    } cases[] = {
        {{"tool", "moveTool"}, L"Move from Photoshop"},
        {{"tool", "badTool"}, {}},  // invalid UTF-8 from Photoshop gives an empty label
        {{"tool", "handTool"}, L"Hand (extra)"},
        {{"tool", "zoomTool"}, L"缩放"},
        {{"tool", "magicWandTool"}, L"magic Wand"},
        {{"command", "photoshop.adjustment.levels"}, L"色阶\u2026"},
        {{"command", "moveTool"}, {}},
        {{"", "photoshop.adjustment.levels"}, L"色阶\u2026"},
    };
    // An empty kind resolves like a command, as the last case shows.
    for (const auto& c : cases) {
        EXPECT_EQ(BriselFunctionMenuItemLabel(groups, extras, c.slot), c.label) << c.slot.kind << " " << c.slot.action;
    }
}

// A group whose tools form a known family gets the family title (the first two cases); an unknown
// id such as unknownTool or starTool breaks the match. Otherwise the label of the representative
// is used, or of the first tool when the representative is null or absent. It is cut at its first
// " (" only when it ends with ")", and the group suffix is appended.
TEST(ToolGroupLabel, FamilyTitleOrRepresentativeWithGroupSuffix) {
    const struct {
        BriselToolCatalogGroup group;
        std::wstring title;
    } cases[] = {
        {{std::nullopt, {{"lassoTool", "L"}, {"polySelTool", "P"}}}, L"套索工具"},
        {{std::nullopt, {{"rectangleTool", "R"}, {"StarTool", "S"}, {"lineTool", "L"}}}, L"形状工具"},
        {{std::nullopt, {{"lassoTool", "套索工具 (L)"}, {"marqueeRectTool", "M"}}}, L"套索工具组"},
        {{std::string("marqueeRectTool"), {{"lassoTool", "L"}, {"marqueeRectTool", "矩形 (M)"}}}, L"矩形组"},
        {{std::string("missing"), {{"paintbrushTool", "画笔工具"}, {"pencilTool", "P"}}}, L"画笔工具组"},
        {{std::nullopt, {{"starTool", "A (b) c"}, {"StarTool", "S"}}}, L"A (b) c组"},  // does not end with ")"
        {{std::nullopt, {{"xTool", "X (Y) (Z)"}, {"yTool", ""}}}, L"X组"},           // cut at the first " ("
        {{std::nullopt, {{"lassoTool", "L"}, {"unknownTool", "U"}}}, L"L组"},
    };
    for (const auto& c : cases) EXPECT_EQ(BriselToolGroupLabel(c.group), c.title);
}

// The model starts with no current slot and paintbrushTool as the remembered brush.
TEST(ToolbarToolModel, CurrentSlotBrushMemoryAndQuickMask) {
    BriselToolbarToolModel model;
    EXPECT_EQ(model.LastBrushToolId(), "paintbrushTool") << "the current-tool button runs a real tool from the start";
    Slot lasso{"tool", "lassoTool"};
    lasso.members = {{"tool", "polySelTool"}};
    Slot quickMask{"command", "photoshop.document.toggleQuickMask"};
    Slot grouped{"command", "photoshop.layer.newPixel"};
    grouped.members = {{"command", "photoshop.document.toggleQuickMask"}};
    model.SetSlots({{"tool", "moveTool"}, lasso, {"tool", "polySelTool"}, quickMask, grouped});
    EXPECT_EQ(model.CurrentSlotIndex(), -1);

    // ApplyToolSnapshot returns whether any field changed; the loop below varies each of the five
    // fields in turn.
    EXPECT_TRUE(model.ApplyToolSnapshot({"polySelTool", 5, false, false, 1}));
    EXPECT_EQ(model.CurrentSlotIndex(), 1) << "a group member counts, and the first slot holding it wins";
    EXPECT_FALSE(model.ApplyToolSnapshot({"polySelTool", 5, false, false, 1})) << "the same snapshot changes nothing";
    for (const BriselPhotoshopToolSnapshot& other : {BriselPhotoshopToolSnapshot{"polySelTool", 6, false, false, 1},
                                                     BriselPhotoshopToolSnapshot{"polySelTool", 5, true, false, 1},
                                                     BriselPhotoshopToolSnapshot{"polySelTool", 5, false, true, 1},
                                                     BriselPhotoshopToolSnapshot{"polySelTool", 5, false, false, 2}}) {
        EXPECT_TRUE(model.ApplyToolSnapshot(other)) << other.documentId;
        // Restores the baseline so that the next variant differs from it in one field and must
        // report a change.
        model.ApplyToolSnapshot({"polySelTool", 5, false, false, 1});
    }
    EXPECT_TRUE(model.IsSlotActive(1));
    EXPECT_FALSE(model.IsSlotActive(2));

    // eraserTool counts as a brush and replaces the remembered brush; moveTool below does not
    // touch it.
    model.ApplyToolSnapshot({"eraserTool", 5, false, false, 1});
    EXPECT_TRUE(model.IsCurrentToolBrush());
    EXPECT_EQ(model.LastBrushToolId(), "eraserTool");
    model.ApplyToolSnapshot({"moveTool", 5, false, false, 1});
    EXPECT_FALSE(model.IsCurrentToolBrush());
    EXPECT_EQ(model.LastBrushToolId(), "eraserTool");
    EXPECT_EQ(model.CurrentSlotIndex(), 0);

    // A quick-mask slot is active only when the document id is nonzero, the mode is on and the
    // mode is known.
    const struct {
        std::uint64_t document;
        bool mode, known, active;
    } masks[] = {{5, true, true, true}, {0, true, true, false}, {5, true, false, false}, {5, false, true, false}};
    for (const auto& m : masks) {
        model.ApplyToolSnapshot({"", m.document, m.mode, m.known, 1});
        EXPECT_EQ(model.IsSlotActive(3), m.active) << m.document << m.mode << m.known;
        EXPECT_EQ(model.IsSlotActive(4), m.active) << "as a group member";
        EXPECT_EQ(model.IsQuickMaskActive("photoshop.document.toggleQuickMask"), m.active);
        EXPECT_FALSE(model.IsQuickMaskActive("photoshop.layer.newPixel"));
        EXPECT_EQ(model.CurrentSlotIndex(), -1) << "no tool leaves no tool slot active";
    }
    EXPECT_FALSE(model.IsSlotActive(-1));
    EXPECT_FALSE(model.IsSlotActive(5));
    EXPECT_EQ(model.LastBrushToolId(), "eraserTool") << "nothing clears the last brush tool";

    // The current tool survives SetSlots, so moveTool is found again at its new index.
    model.ApplyToolSnapshot({"moveTool", 1, false, false, 1});
    model.SetSlots({{"tool", "handTool"}, {"tool", "moveTool"}});
    EXPECT_EQ(model.CurrentSlotIndex(), 1) << "new slots recompute the active slot";
}

}  // namespace
}  // namespace brisel
