#include <gtest/gtest.h>

#include "native/document_toolbar/toolbar_group_hover.h"
#include "native/document_toolbar/toolbar_strip_layout.h"

namespace brisel {
namespace {

// A bottom-docked group slot (its band 100..136 x 500..560) with its flyout above it.
constexpr RECT kBand{100, 500, 136, 560};
constexpr RECT kFlyout{60, 300, 220, 400};

struct Step {
    POINT point;
    std::uint64_t tick;
    bool holds;
};

void Walk(BriselGroupHover hover, int side, const RECT& flyout, std::initializer_list<Step> steps, const char* name) {
    int i = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(BriselGroupHoverCorridorHolds(&hover, side, flyout, step.point, step.tick, false), step.holds)
            << name << " step " << i;
        ++i;
    }
}

TEST(ToolbarGroupHover, TheCorridorHoldsOnlyWhileHeadingForTheFlyoutWithinTheGrace) {
    BriselGroupHover fromSlot;
    fromSlot.Reset(POINT{118, 505});
    Walk(fromSlot, kBriselToolbarSideBottom, kFlyout,
         {{{130, 470}, 1000, true},    // diagonally up: the grace starts (until 1250)
          {{140, 440}, 1100, true},    // on towards the flyout
          {{140, 440}, 1200, true},    // stopped, the grace still runs
          {{140, 440}, 1250, false}},  // stopped until the grace is over
         "stops in the gap");
    Walk(fromSlot, kBriselToolbarSideBottom, kFlyout,
         {{{118, 505}, 1000, false}},  // not moved, no grace yet
         "no movement");
    Walk(fromSlot, kBriselToolbarSideBottom, kFlyout,
         {{{130, 470}, 1000, true},
          {{131, 480}, 1010, false}},  // moving away from the flyout
         "turns back");
    Walk(fromSlot, kBriselToolbarSideBottom, kFlyout,
         {{{300, 480}, 1000, false}},  // outside the triangle towards the flyout's near edge
         "sideways");
    Walk(fromSlot, kBriselToolbarSideBottom, kFlyout,
         {{{130, 470}, 1000, true},
          {{135, 420}, 1249, true},
          {{138, 405}, 1250, false}},  // still heading there, but 250 ms of travel are over
         "too slow");
    BriselGroupHover idle;
    Walk(idle, kBriselToolbarSideBottom, kFlyout, {{{130, 470}, 1000, false}}, "not tracking");

    // A left dock: the flyout right of the slot; another slot of the row ends the corridor.
    BriselGroupHover side;
    side.Reset(POINT{20, 118});
    const RECT flyout{80, 60, 240, 220};
    Walk(side, kBriselToolbarSideLeft, flyout, {{{50, 130}, 1000, true}, {{45, 130}, 1010, false}}, "left dock");
    EXPECT_FALSE(BriselGroupHoverCorridorHolds(&side, kBriselToolbarSideLeft, flyout, POINT{50, 130}, 1000, true));
}

TEST(ToolbarGroupHover, TheBridgeLiesBetweenTheBandAndTheFlyout) {
    const struct {
        int side;
        RECT band;
        RECT flyout;
        POINT point;
        bool inside;
    } cases[] = {
        {kBriselToolbarSideBottom, kBand, kFlyout, {118, 450}, true},
        {kBriselToolbarSideBottom, kBand, kFlyout, {118, 520}, false},  // in the band itself
        {kBriselToolbarSideBottom, kBand, kFlyout, {90, 450}, false},   // beside the band's width
        {kBriselToolbarSideTop, RECT{100, 0, 136, 60}, RECT{60, 160, 220, 260}, {118, 100}, true},
        {kBriselToolbarSideLeft, RECT{0, 100, 60, 136}, RECT{160, 60, 320, 220}, {100, 118}, true},
        {kBriselToolbarSideRight, RECT{900, 100, 960, 136}, RECT{600, 60, 760, 220}, {800, 118}, true},
        {kBriselToolbarSideRight, RECT{900, 100, 960, 136}, RECT{600, 60, 760, 220}, {800, 150}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BriselPointInGroupBridge(c.side, c.band, c.flyout, c.point), c.inside)
            << c.side << " " << c.point.x << "," << c.point.y;
    }
}

}  // namespace
}  // namespace brisel
