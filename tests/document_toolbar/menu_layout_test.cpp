// Named cases of the menu layout; the bulk of its numbers are checked against the Python
// reference in layout_oracle_test.cpp.
#include <gtest/gtest.h>

#include "native/document_toolbar/menu_layout.h"

#include <cstdint>
#include <functional>
#include <limits>

namespace brisel {
namespace {

// extraTool defaults to false, so most rows here are ordinary tool or command rows.
BriselFunctionMenuItem Row(int kind, int section, int group, bool extra = false) {
    BriselFunctionMenuItem r;
    r.rowKind = kind;
    r.section = section;
    r.groupIndex = group;
    r.extraTool = extra;
    return r;
}

// Builds `categories` groups in section 1, each a header followed by perCategory items. For
// example, (3, 2) gives 9 rows with group indices 0 to 2.
std::vector<BriselFunctionMenuItem> CommandRows(int categories, int perCategory) {
    std::vector<BriselFunctionMenuItem> rows;
    for (int g = 0; g < categories; ++g) {
        rows.push_back(Row(kBriselMenuRowHeader, 1, g));
        for (int i = 0; i < perCategory; ++i) rows.push_back(Row(kBriselMenuRowItem, 1, g));
    }
    return rows;
}

// With no section-0 rows, the commands title and cells take the top-left corner: the title at
// 12,12, 216 wide and 34 at its bottom, and the first cell at left 16. toolColumns still reads 1,
// and toolsArea stays an empty rect.
TEST(MenuLayout, CommandsOnlyStartAtTheTopLeft) {
    const auto rows = CommandRows(3, 2);
    const BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, 800, 800, false, false, 1.0, false);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.toolColumns, 1);
    ASSERT_EQ(layout.sectionTitles.size(), 1u);
    EXPECT_EQ(layout.sectionTitles[0].kind, kBriselMenuTitleCommands);
    EXPECT_EQ(layout.sectionTitles[0].rect, (BriselMenuRect{12, 12, 12 + 216, 34}));
    EXPECT_EQ(layout.cells.front().rect.left, 16);
    EXPECT_EQ(layout.toolsArea, BriselMenuRect{});
}

TEST(MenuLayout, InvalidInputsAndSizes) {
    const auto rows = CommandRows(2, 3);
    const struct {
        int w, h;
        double scale;
        bool title, search;
    } cases[] = {
        {800, 0, 1.0, false, false},
        {0, 800, 1.0, false, false},
        {800, 800, 0.0, false, false},
        {800, 800, -1.0, false, false},
        {800, 800, std::numeric_limits<double>::infinity(), false, false},
        {800, 57, 1.0, false, false},   // 33 DIP of content
        {800, 131, 1.0, true, true},    // 131 - 32 - 42 - 24 = 33
    };
    // Every case must give an invalid layout whose scale reads 1.0, even for zero, negative or
    // infinite input, and with no cells.
    for (const auto& c : cases) {
        const BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, c.w, c.h, false, c.title, c.scale, c.search);
        EXPECT_FALSE(layout.valid) << c.w << "x" << c.h << " @" << c.scale;
        EXPECT_EQ(layout.scale, 1.0);
        EXPECT_TRUE(layout.cells.empty());
    }
    // One DIP of height more than the 57 case above is enough for a valid layout.
    EXPECT_TRUE(BriselLayoutFunctionMenu(rows, 800, 58, false, false, 1.0, false).valid) << "34 DIP is enough";
    EXPECT_FALSE(BriselLayoutFunctionMenu(rows, 187, 800, false, false, 1.0, false).valid)
        << "narrower than one command column";
}

// Twelve section-0 groups, each a header with five items.
TEST(MenuLayout, TwoToolColumnsAreCappedAt720Dip) {
    std::vector<BriselFunctionMenuItem> rows;
    for (int g = 0; g < 12; ++g) {
        rows.push_back(Row(kBriselMenuRowHeader, 0, g));
        for (int i = 0; i < 5; ++i) rows.push_back(Row(kBriselMenuRowItem, 0, g));
    }
    // Each group is 8 + 22 + 5 * 34 = 200 high; two columns of six are 6 * 208 - 8 + 32 = 1272.
    const BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, 2000, 3000, false, false, 1.0, false);
    ASSERT_TRUE(layout.valid);
    // With three columns each holds four groups: 4 * 208 - 8 for the trailing gap, plus 32, is
    // 856.
    EXPECT_EQ(layout.toolColumns, 3) << "2 columns would be taller than 720 DIP though the height offered allows it";
    EXPECT_EQ(layout.contentHeight, 4 * 208 - 8 + 32);
}

// Thirty extra tools under a single header, all in group 0.
TEST(MenuLayout, ExtraToolsSplitOverColumnsRepeatTheirHeader) {
    std::vector<BriselFunctionMenuItem> rows{Row(kBriselMenuRowHeader, 0, 0, true)};
    for (int i = 0; i < 30; ++i) rows.push_back(Row(kBriselMenuRowItem, 0, 0, true));
    const BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, 1000, 900, false, false, 1.0, false);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.toolColumns, 2);
    std::vector<int> headerCellsPerColumn(2, 0);
    for (const BriselMenuCell& cell : layout.cells) {
        // itemIndex 0 is the header row. Cells left of x 200 count as the first column.
        if (cell.itemIndex == 0) ++headerCellsPerColumn[cell.rect.left < 200 ? 0 : 1];
    }
    EXPECT_EQ(headerCellsPerColumn, (std::vector<int>{1, 1}));
    ASSERT_EQ(layout.groupBoxes.size(), 2u) << "one box per column for the run";
    // 15 tools per column: 30 + 15 * 34 = 540 each (the repeated header costs 30 in the second).
    EXPECT_EQ(layout.contentHeight, 540 + 32);
    // The first column's box spans its cells: 34 * 16 - 4 = 540.
    EXPECT_EQ(layout.groupBoxes[0].rect.Height(), 34 * 16 - 4);
}

// Heights 100, 100, 100, 300 with two columns. The cuts give tallest columns of 408 (100 |
// 100,100,300), 308 (100,100 | 100,300) and 316 (100,100,100 | 300), so the last cut wins. With
// more columns than groups, each group gets its own column and the extra columns stay at 0.
TEST(MenuLayout, BalancingPrefersTheLowestTallestColumnThenEvenColumns) {
    const std::vector<BriselMenuColumnGroup> groups{{100, -1}, {100, -1}, {100, -1}, {300, -1}};
    const BriselMenuColumnBalance two = BriselBalanceMenuColumns(groups, 2);
    EXPECT_EQ(two.columnOfGroup, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(two.columnHeights, (std::vector<int>{316, 300}));
    const BriselMenuColumnBalance many = BriselBalanceMenuColumns(groups, 6);
    EXPECT_EQ(many.columnOfGroup, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(many.columnHeights, (std::vector<int>{100, 100, 100, 300, 0, 0}));
}

// Every cut in lexicographic order of its positions; the first of the best wins.
BriselMenuColumnBalance EnumerateCuts(const std::vector<BriselMenuColumnGroup>& groups, int k) {
    // Checks BriselBalanceMenuColumns by brute force: each column is a run of consecutive groups,
    // and `cuts` holds the first group of each column.
    const std::size_t n = groups.size();
    // Two groups belong to the same run of extra tools when j is in range and both carry the same
    // non-negative linkedHeader.
    auto sameRun = [&](std::size_t i, std::size_t j) {
        return j < n && groups[i].linkedHeader >= 0 && groups[j].linkedHeader == groups[i].linkedHeader;
    };
    // Height of a column holding groups [a, b). The first group of a run adds 30 for its header.
    // Every group is followed by an 8 gap, except inside a run. For example, two plain groups of
    // 100 give 100 + 8 + 100 + 8 - 8 = 208.
    auto column = [&](std::size_t a, std::size_t b) {
        int h = 0;
        for (std::size_t i = a; i < b; ++i) {
            const bool firstOfRun = groups[i].linkedHeader >= 0 && !(i > 0 && sameRun(i - 1, i));
            h += groups[i].height + (firstOfRun ? 30 : 0) + (sameRun(i, i + 1) ? 0 : 8);
        }
        // Drops the trailing gap, unless the column ends inside a run (then no gap was added).
        if (!sameRun(b - 1, b)) h -= 8;
        if (a > 0 && sameRun(a - 1, a)) h += 30;  // the header is repeated at the top
        return h;
    };
    BriselMenuColumnBalance best;
    std::int64_t bestSquares = 0;
    std::vector<std::size_t> cuts{0};
    std::function<void()> walk = [&] {
        if (cuts.size() == static_cast<std::size_t>(k)) {
            std::vector<int> heights;
            int tallest = 0;
            std::int64_t squares = 0;
            for (std::size_t c = 0; c < cuts.size(); ++c) {
                const int h = column(cuts[c], c + 1 < cuts.size() ? cuts[c + 1] : n);
                heights.push_back(h);
                tallest = std::max(tallest, h);
                squares += static_cast<std::int64_t>(h) * h;
            }
            // A cut wins only by a strictly lower tallest column, or an equal tallest and a
            // strictly lower sum of squares. On a full tie, the earlier cut in lexicographic order
            // is kept.
            if (best.columnHeights.empty() || tallest < best.tallest || (tallest == best.tallest && squares < bestSquares)) {
                best.columnHeights = heights;
                best.tallest = tallest;
                bestSquares = squares;
                best.columnOfGroup.assign(n, 0);
                for (std::size_t c = 0; c < cuts.size(); ++c) {
                    for (std::size_t i = cuts[c]; i < (c + 1 < cuts.size() ? cuts[c + 1] : n); ++i) {
                        best.columnOfGroup[i] = static_cast<int>(c);
                    }
                }
            }
            return;
        }
        // Each later column starts at least one group after the previous one and leaves enough
        // groups for the columns still to place. With n = 4 and k = 2, s runs from 1 to 3.
        for (std::size_t s = cuts.back() + 1; s + (static_cast<std::size_t>(k) - cuts.size()) <= n; ++s) {
            cuts.push_back(s);
            walk();
            cuts.pop_back();
        }
    };
    walk();
    return best;
}

TEST(MenuLayout, BalancingFindsTheSameCutAsTryingEveryCut) {
    std::uint32_t seed = 20;
    // A linear congruential generator with a fixed seed, so all 300 rounds repeat identically on
    // every run. The low 8 bits are shifted away before taking the range.
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<BriselMenuColumnGroup> groups;
        // Each round draws 3 to 14 times. A draw can add a run of several groups, so the count is
        // capped separately at 16.
        const std::uint32_t n = 3 + next(12);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (next(4) == 0) {
                const int header = static_cast<int>(100 + next(2));  // runs of extra tools under one of two headers
                // A run has 1 to 5 groups of height 34, all sharing header 100 or 101; no push
                // happens once 16 groups exist.
                for (std::uint32_t r = 1 + next(5); r > 0 && groups.size() < 16; --r) groups.push_back({34, header});
            } else {
                // Plain group heights are 8, plus 0 or 22, plus 34 times 1 to 4.
                groups.push_back({8 + 22 * static_cast<int>(next(2)) + 34 * static_cast<int>(1 + next(4)), -1});
            }
        }
        // k runs from 2 to 4, but only while there are more groups than columns.
        for (int k = 2; k <= 4 && static_cast<std::size_t>(k) < groups.size(); ++k) {
            const BriselMenuColumnBalance fast = BriselBalanceMenuColumns(groups, k);
            const BriselMenuColumnBalance slow = EnumerateCuts(groups, k);
            ASSERT_EQ(fast.columnOfGroup, slow.columnOfGroup) << "round " << round << " k " << k;
            ASSERT_EQ(fast.columnHeights, slow.columnHeights) << "round " << round << " k " << k;
        }
    }
}

// Each case's steps share one layout, so offsets and remainders build up. At scale 1, one notch
// (120) is three 34-DIP rows, or 102. A delta of -1 is 102/120 = 0.85: no whole pixel, so the
// offset doesn't change. Another -1 reaches 1.7, giving offset 1 and remainder 0.7. Then -2 adds
// 1.7 to make 2.4: offset 3, remainder 0.4.
TEST(MenuLayout, WheelScrollsThreeRowsPerNotchAndKeepsTheRemainder) {
    std::vector<BriselFunctionMenuItem> rows = CommandRows(1, 60);
    struct Step {
        int delta;
        int offset;
        double remainder;
        bool changed;
    };
    const struct {
        double scale;
        int start;
        std::vector<Step> steps;
    } cases[] = {
        {1.0, 0, {{-120, 102, 0.0, true}, {120, 0, 0.0, true}, {120, 0, 0.0, false}}},
        {1.25, 100, {{40, 58, -0.5, true}, {40, 15, -0.0, true}, {40, 0, 0.0, true}}},
        {1.0, 0, {{-1, 0, 0.85, false}, {-1, 1, 0.7, true}, {-2, 3, 0.4, true}, {0, 3, 0.4, false}}},
    };
    for (const auto& c : cases) {
        // At 1.25 a notch is 127.5, so 40 scrolls 42.5. From 100 that gives 57.5, so offset 58 and
        // remainder -0.5. Next, 57.5 - 42.5 = 15. The last step clamps at 0 with no remainder.
        BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, 400, static_cast<int>(400 * c.scale), false, false,
                                                           c.scale, false);
        ASSERT_TRUE(layout.valid);
        // Guards the precondition: there must be something to scroll.
        ASSERT_GT(layout.contentHeight, layout.viewport.Height());
        layout.scrollOffset = c.start;
        for (const Step& s : c.steps) {
            EXPECT_EQ(BriselScrollMenuLayout(&layout, s.delta), s.changed) << c.scale << " " << s.delta;
            EXPECT_EQ(layout.scrollOffset, s.offset) << c.scale << " " << s.delta;
            EXPECT_NEAR(layout.scrollRemainder, s.remainder, 1e-9) << c.scale << " " << s.delta;
        }
    }
    // A single short group fits the viewport, so scrolling reports no change.
    BriselMenuLayout fits = BriselLayoutFunctionMenu(CommandRows(1, 1), 400, 400, false, false, 1.0, false);
    EXPECT_FALSE(BriselScrollMenuLayout(&fits, -120)) << "content no taller than the viewport";
    EXPECT_FALSE(BriselScrollMenuLayout(nullptr, -120));
}

// Hit testing on a layout with a footer and two command groups.
TEST(MenuLayout, HeadersGapsAndFooterHits) {
    const auto rows = CommandRows(2, 2);
    BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, 800, 800, true, false, 1.0, false);
    ASSERT_TRUE(layout.valid);
    const BriselMenuRect header = layout.cells[0].rect;
    const BriselMenuRect item = layout.cells[1].rect;
    // A header cell is not a hit target.
    EXPECT_EQ(BriselHitTestMenuLayout(layout, rows, header.left + 2, header.top + 2), kBriselMenuHitNothing);
    // Cell rectangles are half-open: the left and top edges hit, but the right edge (next check)
    // does not.
    EXPECT_EQ(BriselHitTestMenuLayout(layout, rows, item.left, item.top), 1) << "left and top edges are inside";
    EXPECT_EQ(BriselHitTestMenuLayout(layout, rows, item.right, item.top), kBriselMenuHitNothing);
    const BriselMenuRect firstBox = layout.groupBoxes[0].rect;
    EXPECT_EQ(BriselHitTestMenuLayout(layout, rows, firstBox.left + 20, firstBox.bottom + 3), kBriselMenuHitNothing)
        << "the gap between boxes";
    EXPECT_EQ(BriselHitTestMenuLayout(layout, rows, layout.footer.left, layout.footer.top), kBriselMenuHitFooter);
    // A default-constructed layout hits nothing, even at coordinates that hit in the real one.
    EXPECT_EQ(BriselHitTestMenuLayout(BriselMenuLayout{}, rows, item.left, item.top), kBriselMenuHitNothing);
}

TEST(IconGrid, ColumnsFromTheWidthRowsFromTheCount) {
    // At 1.25 the metrics scale and round. The pitch is 38 * 1.25 = 47.5, which rounds to 48.
    const BriselIconGridMetrics m = BriselGetIconGridMetrics(1.25);
    EXPECT_EQ(m.cell, 45);
    EXPECT_EQ(m.pitch, 48);  // 47.5 rounds away from zero
    EXPECT_EQ(m.margin, 16);
    EXPECT_EQ(m.rowHeight, 63);
    EXPECT_EQ(m.topInset, 9);
    EXPECT_EQ(BriselIconGridWidth(m, 0), 32);
    // Width 62 + 3 * 38 = 176 holds four columns (cell 4 opens the second row), so 7 icons take
    // two rows and the height is 38 + 50.
    const BriselMenuLayout grid = BriselLayoutIconGrid(7, 62 + 3 * 38, 200, 1.0);
    ASSERT_TRUE(grid.valid);
    EXPECT_EQ(grid.width, 62 + 3 * 38);
    EXPECT_EQ(grid.height, 38 + 50);
    EXPECT_EQ(grid.cells[4].rect, (BriselMenuRect{13, 7 + 38, 49, 7 + 38 + 36}));
    // 61 is one short of the width for a single column.
    EXPECT_FALSE(BriselLayoutIconGrid(7, 61, 500, 1.0).valid);
    // At width 62, seven icons need seven rows. This height is one row's pitch short of that, so
    // the layout is invalid rather than clipped.
    EXPECT_FALSE(BriselLayoutIconGrid(7, 62, 7 * 38 - 38 + 49, 1.0).valid);
    EXPECT_FALSE(BriselLayoutIconGrid(0, 500, 500, 1.0).valid);
}

}  // namespace
}  // namespace brisel
