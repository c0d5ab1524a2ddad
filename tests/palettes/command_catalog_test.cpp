/*
 * Checks the static command catalogue, category table and brush-mode table. It covers their row
 * counts and that each command names a known category and has a unique id with the shared prefix.
 * It also covers exact, case-sensitive lookups by id or mode name, the grouping of the brush-mode
 * menu, and the short badges taken from catalogue entries or tool ids.
 */
#include "native/palettes/command_catalog.h"

#include <gtest/gtest.h>

#include <set>

namespace brisel {
namespace {

TEST(CommandCatalog, TablesHaveTheirRowsAndConsistentCategories) {
    // These counts fix the table sizes, so adding or removing a row means changing them along with
    // the indexed checks below.
    ASSERT_EQ(BriselGetCommandCatalog().size(), 32u);
    ASSERT_EQ(BriselGetCommandCategories().size(), 9u);
    ASSERT_EQ(BriselGetBrushModes().size(), 29u);
    std::set<std::string_view> categories;
    for (const auto& category : BriselGetCommandCategories()) categories.insert(category.id);
    std::set<std::string_view> ids;
    for (const auto& command : BriselGetCommandCatalog()) {
        EXPECT_TRUE(categories.count(command.category)) << command.id;
        // The prefix is ten characters long including its dot, so substr(0, 10) compares the whole
        // prefix and nothing more.
        EXPECT_EQ(command.id.substr(0, 10), "photoshop.");
        EXPECT_TRUE(ids.insert(command.id).second) << command.id;
    }
    // Row 10's name must end in U+2026, the single ellipsis character, not in three dots.
    EXPECT_EQ(BriselGetCommandCatalog()[10].name, L"渐隐\u2026");
    EXPECT_TRUE(BriselGetCommandCatalog()[0].experimental);
    EXPECT_EQ(BriselGetCommandCatalog()[31].englishName, L"Eyedropper sample current and below, no adjustments");
}

TEST(CommandCatalog, LookupsCompareWholeTextsCaseSensitively) {
    const BriselCommandCatalogEntry* reset = BriselFindCommand("photoshop.color.reset");
    ASSERT_NE(reset, nullptr);
    // The pointer difference gives the entry's row in the table, which is 25 for the reset
    // command.
    EXPECT_EQ(reset - BriselGetCommandCatalog().data(), 25);
    EXPECT_EQ(BriselFindCommand("Photoshop.color.reset"), nullptr);
    EXPECT_EQ(BriselFindCommand("photoshop.color.reset "), nullptr);
    EXPECT_EQ(BriselFindCommand(""), nullptr);

    const BriselBrushModeInfo* behind = BriselFindBrushMode("behind");
    ASSERT_NE(behind, nullptr);
    EXPECT_FALSE(behind->supported);
    EXPECT_EQ(BriselFindBrushMode(""), nullptr);
    EXPECT_EQ(BriselFindBrushMode("Normal"), nullptr);
}

TEST(CommandCatalog, ModeMenuHasFiveSeparatorsAndTwoGreyedRows) {
    int separators = 0, greyed = 0;
    const auto modes = BriselGetBrushModes();
    for (size_t i = 0; i < modes.size(); ++i) {
        // A separator is counted at each boundary where a row's group differs from the row before
        // it.
        if (i > 0 && modes[i].group != modes[i - 1].group) ++separators;
        if (!modes[i].supported) ++greyed;
    }
    EXPECT_EQ(separators, 5);
    EXPECT_EQ(greyed, 2);
}

TEST(CommandCatalog, BadgesComeFromTheCatalogueOrTheToolName) {
    const struct {
        const char* id;
        const char* badge;
    } cases[] = {
        {"photoshop.color.exchange", "X"}, {"photoshop.view.flipHorizontal", "FL"},
        {"lassoTool", "LA"},               {"quickSelectTool", "QS"},
        {"moveTool", "MO"},                {"cloneStampTool", "CS"},
        {"eyedropperTool", "EY"},          {"q", "Q"},
        {"Tool", ""},                      {"", ""},
        {"photoshop.unknown", ""},         {"aBCTool", "AB"},
    };
    // Tool ids ending in the suffix give two letters from the stem: lassoTool gives LA,
    // cloneStampTool CS, aBCTool AB and q gives Q. A bare suffix, an empty id or an unknown
    // command id gives an empty badge.
    for (const auto& c : cases) EXPECT_EQ(BriselMakeCommandBadge(c.id), c.badge) << c.id;
}

}  // namespace
}  // namespace brisel
