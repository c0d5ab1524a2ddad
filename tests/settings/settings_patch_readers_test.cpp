/*
 * Tests the readers that pull typed fields out of a JSON settings patch. A missing member makes a
 * reader return false, while a member of the wrong type throws std::invalid_argument with a fixed
 * message, which Thrown catches so it can be compared as text. A failed read leaves its output as
 * it was. Shortcut bindings merge a partial object over the current binding. Toolbar item lists
 * and brush mode slots are accepted only in their exact shapes.
 */
#include "native/settings/settings_patch_readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace brisel {
namespace {

using json = nlohmann::json;

// Gives the message of a std::invalid_argument thrown by action, or an empty string when nothing
// is thrown; any other exception type passes through and fails the test.
std::string Thrown(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

TEST(SettingsPatchReaders, WrongTypesThrowAndAbsentMembersAreSkipped) {
    // One member of each JSON kind, so each reader can be tried against the types it must refuse.
    const json object = {{"flag", true}, {"one", 1}, {"oneF", 100.0}, {"half", 100.5}, {"text", "100"},
                         {"null", nullptr}, {"big", 3000000000.0}, {"list", {"a", "b"}}, {"mixed", {"a", 1}},
                         {"obj", json::object()}};
    bool flag = false;
    EXPECT_TRUE(BriselReadPatchBool(object, "flag", &flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(BriselReadPatchBool(object, "absent", &flag));
    std::int32_t number = 7;
    // 100.0 counts as an integer because it is whole; 100.5, and 3000000000.0 which does not fit
    // in 32 bits, are refused below.
    EXPECT_TRUE(BriselReadPatchInt(object, "oneF", &number));
    EXPECT_EQ(number, 100);
    std::vector<std::string> list;
    EXPECT_TRUE(BriselReadPatchStringList(object, "list", &list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    // A patch that is not an object makes the read return false rather than throw.
    EXPECT_FALSE(BriselReadPatchInt(json::array(), "one", &number));

    // A string refused as an integer reports the finite-number message, so the type check comes
    // before the whole-number check.
    const struct {
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {[&] { BriselReadPatchBool(object, "one", &flag); }, "settings field must be a boolean"},
        {[&] { BriselReadPatchBool(object, "text", &flag); }, "settings field must be a boolean"},
        {[&] { BriselReadPatchBool(object, "null", &flag); }, "settings field must be a boolean"},
        {[&] { BriselReadPatchInt(object, "half", &number); }, "settings field must be an integer"},
        {[&] { BriselReadPatchInt(object, "big", &number); }, "settings field must be an integer"},
        {[&] { BriselReadPatchInt(object, "text", &number); }, "settings field must be a finite number"},
        {[&] { BriselReadPatchString(object, "one", nullptr); }, "settings field must be a string"},
        {[&] { BriselReadPatchStringList(object, "text", &list); }, "settings field must be an array"},
        {[&] { BriselReadPatchStringList(object, "mixed", &list); }, "settings array entries must be strings"},
        {[&] { BriselReadPatchSection(object, "list", nullptr); }, "settings section must be an object"},
        {[&] { BriselParsePopupActivationMode("Toggle"); }, kBriselActivationModeMessage},
        {[&] { BriselParsePopupActivationMode(""); }, kBriselActivationModeMessage},
    };
    for (const auto& c : cases) EXPECT_EQ(Thrown(c.read), c.message);
    // The throwing reads left number and list at the values from the successful reads above.
    EXPECT_EQ(number, 100);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    // Mode names match only in lower case: toggle gives 1 and hold gives 0, while Toggle and the
    // empty string throw.
    EXPECT_EQ(BriselParsePopupActivationMode("toggle"), 1);
    EXPECT_EQ(BriselParsePopupActivationMode("hold"), 0);
}

// A binding patch replaces only the members it names; virtualKey must be present, and on any throw
// the binding keeps the current {70, true}.
TEST(SettingsPatchReaders, BindingsMergeOverTheCurrentBinding) {
    const BriselShortcutBinding current{70, true};
    const struct {
        json patch;
        BriselShortcutBinding expected;
        const char* thrown;
    } cases[] = {
        {{{"b", {{"virtualKey", 81}}}}, {81, true}, ""},
        {{{"b", {{"virtualKey", 81}, {"ctrl", false}, {"meta", true}}}}, {81, false, false, false, true}, ""},
        {{{"b", {{"ctrl", false}}}}, current, "shortcut binding requires virtualKey"},
        {{{"b", {{"ctrl", 1}}}}, current, "settings field must be a boolean"},
        {{{"b", 81}}, current, "settings section must be an object"},
        {{{"b", {{"virtualKey", "81"}}}}, current, "settings field must be a finite number"},
        {{{"b", {{"virtualKey", 8.5}}}}, current, "settings field must be an integer"},
    };
    for (const auto& c : cases) {
        BriselShortcutBinding binding = current;
        EXPECT_EQ(Thrown([&] { BriselReadPatchShortcutBinding(c.patch, "b", &binding); }), c.thrown) << c.patch.dump();
        EXPECT_EQ(binding, c.expected) << c.patch.dump();
    }
}

TEST(SettingsPatchReaders, ToolbarItemsAndBrushModeSlots) {
    std::vector<BriselDocumentToolbarItemProductSettings> items{{"tool", "keep"}};
    // A member beyond kind and action, a missing or non-string action, or a value that is not an
    // array each refuse the list and leave the earlier single item in place.
    EXPECT_FALSE(BriselParseDocumentToolbarItems(json::parse(R"([{"kind":"tool","action":"a","label":"x"}])"), &items));
    EXPECT_FALSE(BriselParseDocumentToolbarItems(json::parse(R"([{"kind":"tool"}])"), &items));
    EXPECT_FALSE(BriselParseDocumentToolbarItems(json::parse(R"([{"kind":"tool","action":1}])"), &items));
    EXPECT_FALSE(BriselParseDocumentToolbarItems(json::object(), &items));
    EXPECT_EQ(items.size(), 1u);
    // Member order inside an item does not matter, and an empty array clears the list.
    EXPECT_TRUE(BriselParseDocumentToolbarItems(json::parse(R"([{"action":"a","kind":"tool"}])"), &items));
    EXPECT_EQ(items, (std::vector<BriselDocumentToolbarItemProductSettings>{{"tool", "a"}}));
    EXPECT_TRUE(BriselParseDocumentToolbarItems(json::array(), &items));
    EXPECT_TRUE(items.empty());

    // Exactly eight slots are required. An empty name is a valid slot, while a name outside the
    // accepted set, such as behind, refuses the whole list, as does a missing slots member.
    std::array<std::string, 8> slots{};
    const json eight = {{"slots", {"normal", "", "screen", "overlay", "hue", "color", "luminosity", "darken"}}};
    EXPECT_TRUE(BriselReadPatchBrushModeSlots(eight, &slots));
    EXPECT_EQ(slots[1], "");
    EXPECT_FALSE(BriselReadPatchBrushModeSlots({{"slots", {"normal", "", "", "", "", "", ""}}}, &slots));
    EXPECT_FALSE(BriselReadPatchBrushModeSlots({{"slots", std::vector<std::string>(9, "")}}, &slots));
    EXPECT_FALSE(BriselReadPatchBrushModeSlots({{"slots", {"behind", "", "", "", "", "", "", ""}}}, &slots));
    EXPECT_FALSE(BriselReadPatchBrushModeSlots(json::object(), &slots));
}

}  // namespace
}  // namespace brisel
