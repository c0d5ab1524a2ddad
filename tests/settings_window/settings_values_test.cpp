/*
 * Tests for the settings-value helpers. They cover the text a row shows, the value read from
 * stored settings, number and choice parsing, the JSON patches built for rows, toolbar slots and
 * commands, ordered-list moves, toolbar candidate lists, shortcut capture and text, colour
 * blending, glyph and font lookup, and icon cache keys. Each test calls free functions with fixed
 * input and compares the result with literal JSON or text, so the tests share no state and can run
 * in any order.
 */
#include "native/settings_window/settings_values.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace brisel {
namespace {

using json = nlohmann::json;

// A null scalePercent shows a fixed label for quickPanels but empty text for hudAppearance, so the
// same key is shown differently in each section. Strings pass through unchanged, and 1.75 keeps
// its two decimals.
TEST(SettingsValuesTest, ShownTextAndSourceValue) {
    EXPECT_EQ(BriselSettingsValueText("quickPanels", "scalePercent", nullptr), "跟随全局");
    EXPECT_EQ(BriselSettingsValueText("hudAppearance", "scalePercent", nullptr), "");
    EXPECT_EQ(BriselSettingsValueText("brushPalette", "group1Name", "软"), "软");
    EXPECT_EQ(BriselSettingsValueText("sizeHud", "gestureGain", 1.75), "1.75");

    // Slot assignments are built from each slot's Kind and Action pair: a tool gives
    // "kind:action", a command gives the bare action, and an absent slot such as slot 9 gives an
    // empty string.
    const json toolbar = {{"slot3Kind", "tool"}, {"slot3Action", "lassoTool"}, {"slot4Kind", "command"},
                          {"slot4Action", "undo"}};
    EXPECT_EQ(BriselSettingsSourceValue("documentToolbar", "slot3Assignment", toolbar), "tool:lassoTool");
    EXPECT_EQ(BriselSettingsSourceValue("documentToolbar", "slot4Assignment", toolbar), "undo");
    EXPECT_EQ(BriselSettingsSourceValue("documentToolbar", "slot9Assignment", toolbar), "");
    // With no stored value, popupActivationMode falls back to "hold", while popupLayout's vertical
    // stays null.
    EXPECT_EQ(BriselSettingsSourceValue("shortcuts", "popupActivationMode", json::object()), "hold");
    EXPECT_TRUE(BriselSettingsSourceValue("popupLayout", "vertical", json::object()).is_null());
}

// The field text is parsed as JSON, so "120" commits as the integer 120 and "1.5" as a double. In
// the quickPanels scale field, empty text and the shown label both commit null.
TEST(SettingsValuesTest, NumberTextsCommitAsJsonNumbers) {
    EXPECT_EQ(BriselParseSettingsNumber("hudAppearance", "scalePercent", "120"), 120);
    EXPECT_EQ(BriselParseSettingsNumber("sizeHud", "gestureGain", "1.5"), 1.5);
    EXPECT_TRUE(BriselParseSettingsNumber("quickPanels", "scalePercent", "").is_null());
    EXPECT_TRUE(BriselParseSettingsNumber("quickPanels", "scalePercent", "跟随全局").is_null());
    // The text "\"120\"" parses as a JSON string, not a number, so the parser raises a
    // runtime_error carrying the fixed message.
    try {
        BriselParseSettingsNumber("hudAppearance", "scalePercent", "\"120\"");
        ADD_FAILURE() << "a text is not a number";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "请输入数值。");
    }
    // Text that is not JSON raises the parser's own error, not the number text.
    try {
        BriselParseSettingsNumber("hudAppearance", "scalePercent", "abc");
        ADD_FAILURE() << "abc is not JSON";
    } catch (const json::parse_error&) {
    }
    // Empty text is accepted only where null is allowed: for hudAppearance it reaches the JSON
    // parser and fails there.
    EXPECT_THROW(BriselParseSettingsNumber("hudAppearance", "scalePercent", ""), json::parse_error);
    // Numeric choices commit as numbers, while the toolbar side stays a string.
    EXPECT_EQ(BriselChoiceCommitValue("popupColor", "pickerCount", "2"), 2);
    EXPECT_EQ(BriselChoiceCommitValue("recording", "exportMaxWidth", "2560"), 2560);
    EXPECT_EQ(BriselChoiceCommitValue("documentToolbar", "side", "left"), "left");
}

// A snapshot with slotCount 1 gives a base sequence with one entry per slot, each entry being
// [kind, action, dividerAfter, members]. Every slot edit carries this sequence, while other rows
// do not.
TEST(SettingsValuesTest, RowPatchesCarryTheBaseSequenceForSlots) {
    const json snapshot = {{"documentToolbar",
                            {{"slotCount", 1},
                             {"slot1Kind", "command"},
                             {"slot1Action", "undo"},
                             {"dividerAfter1", true},
                             {"slot1Members", json::array()}}}};
    const json base = json::array({json::array({"command", "undo", true, json::array()})});
    EXPECT_EQ(BriselToolbarBaseSequence(snapshot), base);
    EXPECT_EQ(BriselToolbarBaseSequence(json::object()), json::array());

    // Only slot assignments and dividers add baseSequence. An assignment is split at the colon
    // into Kind and Action, and an empty assignment clears both.
    EXPECT_EQ(BriselMakeRowPatch("documentToolbar", "showBrushOpacity", true, snapshot),
              (json{{"documentToolbar", {{"showBrushOpacity", true}}}}));
    EXPECT_EQ(BriselMakeRowPatch("documentToolbar", "slot1Assignment", "tool:lassoTool", snapshot),
              (json{{"documentToolbar", {{"slot1Kind", "tool"}, {"slot1Action", "lassoTool"}, {"baseSequence", base}}}}));
    EXPECT_EQ(BriselMakeRowPatch("documentToolbar", "slot1Assignment", "", snapshot),
              (json{{"documentToolbar", {{"slot1Kind", ""}, {"slot1Action", ""}, {"baseSequence", base}}}}));
    EXPECT_EQ(BriselMakeRowPatch("documentToolbar", "dividerAfter1", false, snapshot),
              (json{{"documentToolbar", {{"dividerAfter1", false}, {"baseSequence", base}}}}));
    EXPECT_EQ(BriselMakeRowPatch("quickPanels", "scalePercent", nullptr, snapshot),
              (json{{"quickPanels", {{"scalePercent", nullptr}}}}));

    // Adding a slot writes slot slotCount + 1, here 2, with its divider off, and reports that
    // number through the pointer. On an empty snapshot it writes slot 1, and an action with no
    // prefix becomes a command.
    std::int64_t slot = 0;
    EXPECT_EQ(BriselMakeToolbarAddPatch("tool:lassoTool", snapshot, &slot),
              (json{{"documentToolbar",
                     {{"baseSequence", base},
                      {"slotCount", 2},
                      {"slot2Kind", "tool"},
                      {"slot2Action", "lassoTool"},
                      {"dividerAfter2", false}}}}));
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(BriselMakeToolbarAddPatch("undo", json::object(), &slot)["documentToolbar"]["slot1Kind"], "command");
    EXPECT_EQ(slot, 1);
}

// Command ids map to fixed patches; the trailing number of paletteSize picks the group, and an
// unknown id yields null.
TEST(SettingsValuesTest, CommandPatches) {
    EXPECT_EQ(BriselMakeCommandPatch("quickPanels.scale.followGlobal"), (json{{"quickPanels", {{"scalePercent", nullptr}}}}));
    EXPECT_EQ(BriselMakeCommandPatch("paletteSize.brush.3"), (json{{"brushPalette", {{"group3CenterIconSize", 50}}}}));
    EXPECT_EQ(BriselMakeCommandPatch("paletteSize.command.2"), (json{{"commandPalette", {{"group2CenterIconSize", 50}}}}));
    EXPECT_EQ(BriselMakeCommandPatch("picker.quick.reset"), (json{{"popupLayout", {{"resetQuickPosition", true}}}}));
    EXPECT_EQ(BriselMakeCommandPatch("picker.persistent.reset"), (json{{"popupLayout", {{"resetPersistentPosition", true}}}}));
    EXPECT_EQ(BriselMakeCommandPatch("toolbar.show"), (json{{"documentToolbar", {{"visibility", "always"}}}}));
    EXPECT_TRUE(BriselMakeCommandPatch("nothing.here").is_null());
}

// In these cases action 1 moves the value up one place, action 2 moves it down one, and action 0
// removes it if present or appends it if absent. A move that changes nothing, such as the first
// item up, the last item down or an absent value, returns nullopt.
TEST(SettingsValuesTest, OrderedListActions) {
    const json three = json::array({"oklchL", "oklchC", "oklchH"});
    struct Case {
        json current;
        const char* v;
        int action;
        std::optional<json> next;
    };
    // A non-array current value, or removing the only remaining entry, also returns nullopt.
    const Case cases[] = {
        {three, "oklchC", 1, json::array({"oklchC", "oklchL", "oklchH"})},
        {three, "oklchC", 2, json::array({"oklchL", "oklchH", "oklchC"})},
        {three, "oklchL", 1, std::nullopt},
        {three, "oklchH", 2, std::nullopt},
        {three, "gray", 1, std::nullopt},
        {three, "gray", 0, json::array({"oklchL", "oklchC", "oklchH", "gray"})},
        {three, "oklchC", 0, json::array({"oklchL", "oklchH"})},
        // The last switched-on option stays on.
        {json::array({"gray"}), "gray", 0, std::nullopt},
        {json("oklchL"), "oklchL", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BriselOrderedListApply(c.current, c.v, c.action), c.next) << c.v << " action " << c.action;
    }

    // Items list the enabled values first in list order, so rgbR (option 2) comes before hsvH
    // (option 1). The remaining options follow in option order, disabled.
    const std::vector<BriselSettingsOption> options = {{"oklchL", L"L"}, {"hsvH", L"H"}, {"rgbR", L"R"}, {"gray", L"G"}};
    const std::vector<BriselOrderedListItem> items = BriselOrderedListItems(options, json::array({"rgbR", "hsvH"}));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].option, 2u);
    EXPECT_TRUE(items[0].enabled);
    EXPECT_EQ(items[1].option, 1u);
    EXPECT_TRUE(items[1].enabled);
    EXPECT_EQ(items[2].option, 0u);
    EXPECT_FALSE(items[2].enabled);
    EXPECT_EQ(items[3].option, 3u);
    // A null list leaves every option disabled.
    for (const BriselOrderedListItem& item : BriselOrderedListItems(options, nullptr)) EXPECT_FALSE(item.enabled);
}

TEST(SettingsValuesTest, ToolbarCandidates) {
    const std::vector<BriselToolChoice> none;
    // With no tools, the list holds the empty slot first and then every command.
    const std::vector<BriselSettingsOption> slots = BriselToolbarSlotCandidates(none);
    ASSERT_EQ(slots.size(), 33u) << "the empty slot and the 32 commands";
    EXPECT_EQ(slots[0].value, "");
    EXPECT_EQ(slots[0].label, L"空槽位");

    const std::vector<BriselToolChoice> tools = {{"lassoTool", L"套索"}, {"paintbrushTool", L"画笔"}, {"bad id", L"?"}};
    // Taking slots[3] places a real command into slot 3 of the base sequence. lassoTool is taken
    // as a group member, and paintbrushTool and "bad id" are never offered.
    const std::string command = slots[3].value;
    const json base = json::array({json::array({"command", "x", false, json::array()}),
                                   json::array({"command", "y", false, json::array()}),
                                   json::array({"command", command, false, json::array()}),
                                   json::array({"tool", "magicWandTool", false,
                                                json::array({json{{"kind", "tool"}, {"action", "lassoTool"}}})})});
    const std::vector<BriselSettingsOption> add = BriselToolbarAddCandidates(tools, base);
    EXPECT_EQ(add[0].label, L"请选择工具或命令");
    for (const BriselSettingsOption& option : add) {
        EXPECT_NE(option.value, command) << "a command in slot 3 is not offered again";
        EXPECT_NE(option.value, "tool:lassoTool") << "a group member is taken";
        EXPECT_NE(option.value, "tool:paintbrushTool") << "the brush tools are the toolbar's own";
        EXPECT_NE(option.value, "tool:bad id");
    }
    // 33 slot entries become a prompt plus 31 free commands, and no tool survives, giving 32
    // entries.
    EXPECT_EQ(add.size(), slots.size() - 1);

    // When every command is in use, only the single nothing-to-add label remains.
    json everything = json::array();
    for (std::size_t i = 1; i < slots.size(); ++i) everything.push_back(json::array({"command", slots[i].value, false, json::array()}));
    const std::vector<BriselSettingsOption> nothing = BriselToolbarAddCandidates(none, everything);
    ASSERT_EQ(nothing.size(), 1u);
    EXPECT_EQ(nothing[0].label, L"暂无可添加的工具或命令");

    // A group member with no "action" field makes the check throw instead of being skipped.
    const json malformed = json::array({json::array({"tool", "magicWandTool", false, json::array({json{{"kind", "tool"}}})})});
    EXPECT_THROW(BriselIsToolbarCandidateTaken({"tool:lassoTool", L""}, malformed), json::exception);
}

// Names only K, so any other key shows its number, as 200 does below.
std::wstring KeyName(int virtualKey) { return virtualKey == 'K' ? L"K" : L""; }

TEST(SettingsValuesTest, ShortcutCaptureAndText) {
    // The modifier flags are given as {ctrl, shift, alt, meta}, and 'K' is stored as virtual key
    // 75.
    const std::optional<json> ctrlShiftK = BriselCaptureShortcut('K', 0, {true, true, false, false});
    ASSERT_TRUE(ctrlShiftK.has_value());
    EXPECT_EQ(*ctrlShiftK, (json{{"virtualKey", 75}, {"ctrl", true}, {"shift", true}, {"alt", false}, {"meta", false}}));
    EXPECT_EQ(BriselShortcutTextWith(*ctrlShiftK, KeyName), L"Ctrl + Shift + K");
    // Backspace and Delete clear the binding, whatever is held.
    for (const int key : {VK_DELETE, VK_BACK}) {
        EXPECT_EQ(BriselCaptureShortcut(key, 0, {true, false, true, true}),
                  (json{{"virtualKey", 0}, {"ctrl", false}, {"shift", false}, {"alt", false}, {"meta", false}}));
    }
    // Bare modifiers and auto-repeat capture nothing.
    for (const int key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN}) {
        EXPECT_FALSE(BriselCaptureShortcut(key, 0, {}).has_value()) << key;
    }
    // Bit 30 of a key-down lParam marks a repeat of a key already down.
    EXPECT_FALSE(BriselCaptureShortcut('K', LPARAM{1} << 30, {}).has_value());
    // Key 0 and a null binding both show the unassigned label; meta is shown as "Win".
    EXPECT_EQ(BriselShortcutTextWith(json{{"virtualKey", 0}, {"ctrl", true}}, KeyName), L"未分配");
    EXPECT_EQ(BriselShortcutTextWith(nullptr, KeyName), L"未分配");
    EXPECT_EQ(BriselShortcutTextWith(json{{"virtualKey", 200}, {"alt", true}, {"meta", true}}, KeyName), L"Alt + Win + 200");
}

TEST(SettingsValuesTest, BlendGlyphAndFont) {
    // At 50 percent each channel is averaged and rounded half up: red is (233 + 42) / 2 = 137.5,
    // which becomes 138 (0x8A), and green and blue are (231 + 37) / 2 = 134 (0x86).
    EXPECT_EQ(BriselBlendColor(0xE9E7E7, 0x2A2525, 50), 0x8A8686u);
    // Each icon action id maps to a glyph index, and a non-icon id gives -1.
    EXPECT_EQ(BriselIconActionGlyph("icon.brush.select.1"), 1);
    EXPECT_EQ(BriselIconActionGlyph("icon.command.openFolder.2"), 0);
    EXPECT_EQ(BriselIconActionGlyph("icon.brush.reload.1"), 9);
    EXPECT_EQ(BriselIconActionGlyph("icon.brush.restoreDefault.1"), 10);
    EXPECT_EQ(BriselIconActionGlyph("help.guide"), -1);
    using Kind = BriselSettingsRowKind;
    // The result depends on the row kind and the key, and for actions also on the third argument:
    // commandGroup.2 with 2 gives 2, while commandGroup.1 gives 5.
    EXPECT_EQ(BriselFontIndexForRow(Kind::Action, "view.commandGroup.2", 2), 2);
    EXPECT_EQ(BriselFontIndexForRow(Kind::Action, "view.commandGroup.1", 2), 5);
    EXPECT_EQ(BriselFontIndexForRow(Kind::Action, "icon.brush.select.1", 1), 6);
    EXPECT_EQ(BriselFontIndexForRow(Kind::Action, "update.install", 1), 4);
    EXPECT_EQ(BriselFontIndexForRow(Kind::Color, "highlightColorRgb", 1), 10);
    EXPECT_EQ(BriselFontIndexForRow(Kind::Shortcut, "x", 1), 3);
    EXPECT_EQ(BriselFontIndexForRow(Kind::Choice, "x", 1), 9);
}

TEST(SettingsValuesTest, GroupIconKeyNamesPageGroupAndSizeOnly) {
    // The key joins page, group and size with colons, and a fractional size keeps its decimals, so
    // any size change produces a new key.
    EXPECT_EQ(BriselGroupIconKey(1, 3, 50), "1:3:50");
    EXPECT_EQ(BriselGroupIconKey(2, 1, 64), "2:1:64");
    EXPECT_EQ(BriselGroupIconKey(2, 1, 57.5), "2:1:57.5");
    EXPECT_NE(BriselGroupIconKey(1, 3, 50), BriselGroupIconKey(1, 3, 64)) << "a new size renders again";
    EXPECT_NE(BriselGroupIconKey(1, 3, 50), BriselGroupIconKey(2, 3, 50));
    EXPECT_NE(BriselGroupIconKey(1, 3, 50), BriselGroupIconKey(1, 2, 50));
}

}  // namespace
}  // namespace brisel
