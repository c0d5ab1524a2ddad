// Named cases of the strip geometry; the bulk of its numbers are checked against the Python
// reference in layout_oracle_test.cpp.
#include <gtest/gtest.h>

#include <limits>

#include "native/document_toolbar/toolbar_strip_layout.h"

namespace brisel {
namespace {

// Each case passes one divider flag per slot, so the slot count is the vector's size, and the
// margin is always 32.
BriselDocumentToolbarPlacement Layout(RECT vp, int side, std::vector<bool> dividers, int dials = 0, int specials = 0,
                                      bool timer = false, double scale = 1.0) {
    const int count = static_cast<int>(dividers.size());
    return BriselLayoutDocumentToolbar(vp, side, dividers, count, dials, 32, specials, timer, scale, false);
}

TEST(ToolbarStrip, NarrowViewportLeavesSlotsOutAndSkipsTheDividerBeforeMore) {
    // 8 slots with a divider after slot 2; 64 + 48 + 8 + 42 + 8 = 170 before the body at scale 1.
    std::vector<bool> dividers(8, false);
    dividers[2] = true;
    const BriselDocumentToolbarPlacement all = Layout({0, 0, 1000, 400}, kBriselToolbarSideBottom, dividers);
    ASSERT_TRUE(all.valid);
    EXPECT_EQ(all.slotCount, 8);
    // Body at scale 1: 26 of padding, 38 per slot, 36 for the more button and 8 for the one
    // divider.
    EXPECT_EQ(all.body.right - all.body.left, 26 + 8 * 38 + 36 + 8);
    EXPECT_FALSE(all.slotExtraRects[2].IsEmpty());

    // Room for 3 slots: body 26 + 3 * 38 + 36 = 176 (the divider after slot 2 is not counted).
    const BriselDocumentToolbarPlacement three = Layout({0, 0, 2 * 32 + 106 + 176, 400}, kBriselToolbarSideBottom, dividers);
    ASSERT_TRUE(three.valid);
    EXPECT_EQ(three.slotCount, 3);
    EXPECT_EQ(three.totalSlotCount, 8);
    EXPECT_TRUE(three.slotExtraRects[2].IsEmpty()) << "not drawn before the more button";
    // 13 is half the body's 26 of padding, so the more button follows the third slot with no
    // divider between.
    EXPECT_EQ(three.moreButton.left, three.body.left + 13 + 3 * 38) << "not counted before the more button";
    // A drop on the more button lands at index 3, just after the last shown slot, not after the
    // hidden ones.
    EXPECT_EQ(BriselToolbarDropPosition({three.moreButton.left + 2, three.moreButton.top + 2}, three,
                                        kBriselToolbarSideBottom, dividers),
              3);
}

TEST(ToolbarStrip, VerticalStripTriesTwoColumnsBeforeDroppingASlot) {
    const std::vector<bool> dividers(5, false);
    // One column of 5 needs 26 + 5 * 38 + 36 = 252 of body, plus 42 + 8 + 48 + 8 above and 64 of edges.
    const BriselDocumentToolbarPlacement one = Layout({0, 0, 400, 252 + 106 + 64}, kBriselToolbarSideLeft, dividers);
    ASSERT_TRUE(one.valid);
    EXPECT_FALSE(one.wrapsSecondColumn);
    // One pixel less no longer fits a single column, so the five slots wrap into two columns
    // instead of losing one.
    const BriselDocumentToolbarPlacement two = Layout({0, 0, 400, 252 + 106 + 63}, kBriselToolbarSideLeft, dividers);
    ASSERT_TRUE(two.valid);
    EXPECT_EQ(two.slotCount, 5);
    EXPECT_TRUE(two.wrapsSecondColumn);
    EXPECT_EQ(two.secondColumnStart, 3) << "3 slots, then 2 and the more button";
    // The second column adds one 38-wide cell across, and slot 3 starts level with slot 0, beside
    // it.
    EXPECT_EQ(two.body.right - two.body.left, 50 + 38);
    EXPECT_EQ(two.slotRects[3].top, two.slotRects[0].top);
    EXPECT_EQ(two.slotRects[3].left, two.slotRects[0].left + 38);
}

TEST(ToolbarStrip, DialsNeverCostASlot) {
    const std::vector<bool> dividers(6, false);
    // Exactly wide enough for 6 slots without dials: 106 + (26 + 6 * 38 + 36) + 64.
    const int width = 106 + 290 + 64;
    // Two dials are asked for, but without room they are left out whole (count 0, empty context)
    // and all six slots stay.
    const BriselDocumentToolbarPlacement tight = Layout({0, 0, width, 400}, kBriselToolbarSideTop, dividers, 2);
    ASSERT_TRUE(tight.valid);
    EXPECT_EQ(tight.slotCount, 6);
    EXPECT_EQ(tight.brushControlCount, 0);
    EXPECT_EQ(tight.brushContext.right, 0);
    // 104 more pixels, two 44-wide dials plus 16, bring both dials in.
    const BriselDocumentToolbarPlacement roomy = Layout({0, 0, width + 2 * 44 + 16, 400}, kBriselToolbarSideTop, dividers, 2);
    ASSERT_TRUE(roomy.valid);
    EXPECT_EQ(roomy.brushControlCount, 2);
    // Centres sit 22, the radius, from the context's left and 52 apart.
    EXPECT_EQ(roomy.circles[1].x, roomy.brushContext.left + 22 + 52);
    EXPECT_EQ(BriselHitTestToolbarDial({roomy.brushContext.left + 22 + 52 + 22, roomy.brushContext.top + 22}, roomy), 1)
        << "the circle's edge counts";
}

TEST(ToolbarStrip, BottomDockSitsAboveTheEdgeAndNeedsTheMarginOnlyElsewhere) {
    const std::vector<bool> dividers(2, false);
    const BriselDocumentToolbarPlacement p = Layout({10, 20, 1010, 520}, kBriselToolbarSideBottom, dividers, 0, 0, false, 1.5);
    ASSERT_TRUE(p.valid);
    // At scale 1.5 the body ends 36 (24 × 1.5) above the viewport's bottom and is 75 (50 × 1.5)
    // tall, and its corner radius is half that height, a pill.
    EXPECT_EQ(p.body.bottom, 520 - 36);
    EXPECT_EQ(p.body.bottom - p.body.top, 75);
    EXPECT_FLOAT_EQ(p.cornerRadius, 37.5f);
    // 48 (32 * 1.5) above the window is all the top needs; the window's bottom only stays inside.
    const int windowHeight = p.window.bottom - p.window.top;
    // A viewport exactly the window's height plus 36 and 48 still fits; one pixel less fails.
    const BriselDocumentToolbarPlacement low = Layout({10, 0, 1010, windowHeight + 36 + 48}, kBriselToolbarSideBottom, dividers,
                                                      0, 0, false, 1.5);
    EXPECT_TRUE(low.valid);
    const BriselDocumentToolbarPlacement lower = Layout({10, 0, 1010, windowHeight + 36 + 47}, kBriselToolbarSideBottom,
                                                        dividers, 0, 0, false, 1.5);
    EXPECT_FALSE(lower.valid);
}

TEST(ToolbarStrip, NoSlotsStillHasTheMoreButton) {
    // An empty divider list means no slots; the more button keeps its 36 height at scale 1.
    const BriselDocumentToolbarPlacement p = Layout({0, 0, 800, 600}, kBriselToolbarSideRight, {});
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.slotCount, 0);
    EXPECT_EQ(p.moreButton.bottom - p.moreButton.top, 36);
    // A drop on the more button gives 0, the only position; the body's top-left corner hits
    // nothing and gives -1.
    EXPECT_EQ(BriselToolbarDropPosition({p.moreButton.left + 1, p.moreButton.top + 1}, p, kBriselToolbarSideRight, {}), 0);
    EXPECT_EQ(BriselToolbarDropPosition({p.body.left, p.body.top}, p, kBriselToolbarSideRight, {}), -1);
}

// Each case breaks one input: zero-width viewport, scale 0 or NaN, slot count above or below the
// divider list, 5 dials, margin -1, 6 specials.
TEST(ToolbarStrip, InvalidInputsGiveTheDefaultPlacement) {
    const std::vector<bool> two(2, false);
    const struct {
        RECT vp;
        std::vector<bool> dividers;
        int slots, dials, margin, specials;
        double scale;
    } cases[] = {
        {{0, 0, 0, 500}, two, 2, 0, 32, 0, 1.0},
        {{0, 0, 800, 500}, two, 2, 0, 32, 0, 0.0},
        {{0, 0, 800, 500}, two, 2, 0, 32, 0, std::numeric_limits<double>::quiet_NaN()},
        {{0, 0, 800, 500}, two, 3, 0, 32, 0, 1.0},
        {{0, 0, 800, 500}, two, -1, 0, 32, 0, 1.0},
        {{0, 0, 800, 500}, two, 2, 5, 32, 0, 1.0},
        {{0, 0, 800, 500}, two, 2, 0, -1, 0, 1.0},
        {{0, 0, 800, 500}, two, 2, 0, 32, 6, 1.0},
    };
    for (const auto& c : cases) {
        const BriselDocumentToolbarPlacement p =
            BriselLayoutDocumentToolbar(c.vp, 0, c.dividers, c.slots, c.dials, c.margin, c.specials, false, c.scale, false);
        // Every rejection returns the same default: invalid, scale 1, no slots, and hit tests and
        // markers that find nothing.
        EXPECT_FALSE(p.valid);
        EXPECT_EQ(p.scale, 1.0);
        EXPECT_EQ(p.slotCount, 0);
        EXPECT_EQ(BriselHitTestToolbarSlot({0, 0}, p), -1);
        EXPECT_TRUE(BriselToolbarDropMarker(0, p, 0).IsEmpty());
    }
}

// The marker stands 2 either side of its centre along the row and is inset 14 (7 × 2) from the
// controls' cross edges; before or after them it sits 10 (5 × 2) out.
TEST(ToolbarStrip, SpecialDropMarkerStandsBeforeTheFirstControlAtOrAfterTheTarget) {
    // Three controls in a row at scale 2, whose keys stand at places 0, 2 and 4 of the settings' order.
    BriselDocumentToolbarPlacement row;
    row.valid = true;
    row.scale = 2.0;
    row.specialItemCount = 3;
    row.specialItems = {RECT{100, 10, 172, 82}, RECT{180, 10, 252, 82}, RECT{260, 10, 332, 82}};
    BriselDocumentToolbarPlacement column = row;
    // The column case swaps each rect's axes, so the same along values run down the column.
    for (RECT& r : column.specialItems) r = RECT{r.top, r.left, r.bottom, r.right};
    const std::vector<int> positions{0, 2, 4};
    const struct {
        int target;
        float along;  // the bar's centre along the row
    } cases[] = {
        {0, 100 - 10},          // 5 s before the first control
        {1, (172 + 180) / 2.0f},  // place 1 is empty: before the control at place 2
        {2, (172 + 180) / 2.0f},
        {4, (252 + 260) / 2.0f},
        {5, 332 + 10},          // beyond them all: 5 s after the last
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BriselToolbarSpecialDropMarker(c.target, positions, row, kBriselToolbarSideBottom),
                  (BriselToolbarFloatRect{c.along - 2, 10 + 14, c.along + 2, 82 - 14}))
            << c.target;
        EXPECT_EQ(BriselToolbarSpecialDropMarker(c.target, positions, column, kBriselToolbarSideLeft),
                  (BriselToolbarFloatRect{10 + 14, c.along - 2, 82 - 14, c.along + 2}))
            << c.target;
    }
    // A negative target or an empty position list gives no marker.
    EXPECT_TRUE(BriselToolbarSpecialDropMarker(-1, positions, row, kBriselToolbarSideBottom).IsEmpty());
    EXPECT_TRUE(BriselToolbarSpecialDropMarker(0, {}, row, kBriselToolbarSideBottom).IsEmpty());
}

TEST(ToolbarStrip, SmallHelpers) {
    // The boundary counts: (15, 10) is exactly radius 5 away while (15, 11) is just past it, and a
    // zero radius contains not even its centre.
    EXPECT_TRUE(BriselPointInCircle({10, 10, 5}, {15, 10}));
    EXPECT_FALSE(BriselPointInCircle({10, 10, 5}, {15, 11}));
    EXPECT_FALSE(BriselPointInCircle({10, 10, 0}, {10, 10}));
    const std::vector<BriselToolbarFloatRect> rects{{1, 2, 3, 4}};
    EXPECT_EQ(BriselRectAt(0, rects), (BriselToolbarFloatRect{1, 2, 3, 4}));
    // An index past either end gives an empty rect.
    EXPECT_TRUE(BriselRectAt(1, rects).IsEmpty());
    EXPECT_TRUE(BriselRectAt(-1, rects).IsEmpty());
    BriselDocumentToolbarPlacement p;
    p.window = {-11, 4, 0, 9};
    // The window centre truncates: (-11 + 0) / 2 = -5.5 gives -5 and (4 + 9) / 2 = 6.5 gives 6,
    // unlike BriselRectCenter, which floors -5.5 to -6.
    EXPECT_EQ(BriselToolbarWindowCenter(p).x, -5);
    EXPECT_EQ(BriselToolbarWindowCenter(p).y, 6);
}

}  // namespace
}  // namespace brisel
