/*
 * Tests the slot helpers for command-palette groups: which toolbar items may be assigned, and
 * assigning, clearing and swapping slots by index with range checks. It also covers the labels and
 * menu titles made from a slot, and reading and writing the active group in the settings file
 * under APPDATA. An assignment copies only the item's kind and action into the slot. An index out
 * of range makes the call fail and leaves the group as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/palettes/command_catalog.h"
#include "native/palettes/command_palette_slots.h"
#include "tests/support/test_support.h"

namespace brisel {
namespace {

using Item = BriselDocumentToolbarSlotProductSettings;

TEST(CommandPaletteSlots, AssignClearSwapAndLabels) {
    const struct {
        Item item;
        bool assignable;
    } items[] = {
        {{"tool", "moveTool"}, true},
        {{"tool", "patchSelection"}, true},
        {{"tool", "move"}, false},  // fails the tool id rule
        {{"tool", "bad tool Tool"}, false},
        {{"command", "photoshop.adjustment.levels"}, true},
        {{"command", "photoshop.nothing"}, false},
        {{"Tool", "moveTool"}, false},
        {{"", ""}, false},
    };
    for (const auto& c : items) {
        // Each item gets a fresh group, so slot 4 reports as assigned only when that item was
        // accepted.
        BriselCommandPaletteGroupProductSettings group;
        EXPECT_EQ(BriselIsCommandPaletteAssignable(c.item), c.assignable) << c.item.kind << " " << c.item.action;
        EXPECT_EQ(BriselAssignCommandPaletteSlot(group, 4, c.item), c.assignable);
        EXPECT_EQ(BriselIsCommandPaletteSlotAssigned(group.slots[4]), c.assignable);
    }
    BriselCommandPaletteGroupProductSettings group;
    Item grouped{"tool", "lassoTool"};
    // Only kind and action reach the slot; the members list of a grouped toolbar item is not
    // copied.
    grouped.members = {{"tool", "polySelTool"}};
    EXPECT_TRUE(BriselAssignCommandPaletteSlot(group, 19, grouped));
    EXPECT_EQ(group.slots[19], (BriselCommandPaletteSlotProductSettings{"tool", "lassoTool"}));
    // Valid slot indexes run from 0 to 19, so 20 and -1 are refused.
    EXPECT_FALSE(BriselAssignCommandPaletteSlot(group, 20, grouped));
    EXPECT_FALSE(BriselAssignCommandPaletteSlot(group, -1, grouped));

    EXPECT_TRUE(BriselAssignCommandPaletteSlot(group, 2, {"command", "photoshop.adjustment.levels"}));
    EXPECT_TRUE(BriselSwapCommandPaletteSlots(group, 2, 19));
    EXPECT_EQ(group.slots[2].action, "lassoTool");
    EXPECT_EQ(group.slots[19].action, "photoshop.adjustment.levels");
    const auto before = group;
    // Swapping a slot with itself succeeds. A swap with index 20 fails and, as the comparison with
    // the copy checks, changes nothing.
    EXPECT_TRUE(BriselSwapCommandPaletteSlots(group, 5, 5));
    EXPECT_FALSE(BriselSwapCommandPaletteSlots(group, 5, 20));
    EXPECT_EQ(group, before);
    EXPECT_TRUE(BriselClearCommandPaletteSlot(group, 2));
    EXPECT_FALSE(BriselIsCommandPaletteSlotAssigned(group.slots[2]));
    EXPECT_FALSE(BriselClearCommandPaletteSlot(group, 20));

    EXPECT_EQ(BriselMakeCommandPaletteSlotLabel({"command", "photoshop.adjustment.levels"}), "色阶调整");
    EXPECT_EQ(BriselMakeCommandPaletteSlotLabel({"command", "photoshop.nothing"}), "");
    // A tool slot's label is the badge made from its tool id. A command slot's label is its
    // catalogue name, or empty for an unknown id.
    EXPECT_EQ(BriselMakeCommandPaletteSlotLabel({"tool", "magicWandTool"}), BriselMakeCommandBadge("magicWandTool"));
    EXPECT_EQ(BriselMakeCommandPaletteSlotLabel({"tool", ""}), "");
    EXPECT_FALSE(BriselIsCommandPaletteSlotAssigned({"tool", ""}));
}

TEST(CommandPaletteSlots, AssignmentMenuTitleCountsGroupAndSlotFromOne) {
    const struct {
        int group, slot;
        const wchar_t* title;
    } cases[] = {
        {0, 2, L"第 1 组 · 槽位 3 — 分配工具或命令"},
        {2, 19, L"第 3 组 · 槽位 20 — 分配工具或命令"},
        {1, 0, L"第 2 组 · 槽位 1 — 分配工具或命令"},
    };
    // Indexes are shown counting from one: group 2, slot 19 gives 3 and 20 in the title.
    for (const auto& c : cases) EXPECT_EQ(BriselMakeAssignmentMenuTitle(c.group, c.slot), c.title) << c.group << " " << c.slot;
}

TEST(CommandPaletteActiveGroup, ReadClampsAndWriteKeepsTheFile) {
    test::ScratchFolder folder(L"brisel-palette-group");
    test::ScopedEnvironmentVariable appdata(L"APPDATA", &folder.Path());
    ::CreateDirectoryW(folder.Join(L"Brisel").c_str(), nullptr);
    // APPDATA points at the scratch folder, so the file is read from its Brisel folder. With no
    // file or key, the read gives group 0 and clears the stale error text.
    const std::wstring path = folder.Join(L"Brisel\\settings-v2.ini");
    std::string error = "stale";
    EXPECT_EQ(BriselReadCommandPaletteActiveGroup(&error), 0) << "missing key";
    EXPECT_EQ(error, "");
    const struct {
        const char* value;
        int group;
    } values[] = {{"7", 2}, {"-3", 0}, {"abc", 0}, {"1", 1}, {"", 0}, {"2x", 2}};
    for (const auto& v : values) {
        test::WriteFileBytes(path, std::string("[CommandPalette]\r\nactiveGroup=") + v.value + "\r\n[Other]\r\nkey=value\r\n");
        EXPECT_EQ(BriselReadCommandPaletteActiveGroup(&error), v.group) << v.value;
    }
    // The write must keep the file readable, so the read right after it gives back 1.
    EXPECT_TRUE(BriselWriteCommandPaletteActiveGroup(1, &error)) << error;
    EXPECT_EQ(BriselReadCommandPaletteActiveGroup(&error), 1);
    // Group 3 is out of range: the write fails with its message, and the stored value stays 1.
    EXPECT_FALSE(BriselWriteCommandPaletteActiveGroup(3, &error));
    EXPECT_EQ(error, "Command palette group index is invalid");
    EXPECT_EQ(BriselReadCommandPaletteActiveGroup(&error), 1);
}

}  // namespace
}  // namespace brisel
