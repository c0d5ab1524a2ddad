// The toolbar's presentation arithmetic as tables.

#include "native/document_toolbar/toolbar_presentation.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Only the four exact lowercase names map to a side (bottom 0, left 1, right 2, top 3); empty,
// capitalised or unknown text falls back to 0, the bottom.
TEST(ToolbarPresentation, DockSideFromSettingsText) {
    const struct {
        const char* text;
        int side;
    } cases[] = {{"bottom", 0}, {"left", 1}, {"right", 2}, {"top", 3}, {"", 0}, {"Left", 0}, {"middle", 0}};
    for (const auto& c : cases) EXPECT_EQ(BriselToolbarSideFromText(c.text), c.side) << c.text;
}

TEST(ToolbarPresentation, EffectiveScaleAndWhatADisplayChangeDrops) {
    // The scale is the setting's percent times the DPI over 96, so 150 and 144 give 1.5 × 1.5 =
    // 2.25.
    EXPECT_DOUBLE_EQ(BriselToolbarEffectiveScale(150, 144), 2.25);
    EXPECT_DOUBLE_EQ(BriselToolbarEffectiveScale(100, 96), 1.0);
    EXPECT_DOUBLE_EQ(BriselToolbarEffectiveScale(100, 0), 0.0) << "a failed probe gives scale 0";

    const RECT work{0, 0, 1920, 1040};
    const RECT otherWork{0, 0, 1920, 1080};
    const struct {
        unsigned newDpi;
        double newScale;
        RECT newWork;
        BriselPresentationChange change;
    } cases[] = {
        {96, 1.0, work, BriselPresentationChange::None},
        {96, 1.0, otherWork, BriselPresentationChange::WorkAreaOnly},
        {144, 1.5, work, BriselPresentationChange::Scale},
        {96, 1.25, otherWork, BriselPresentationChange::Scale},
    };
    for (const auto& c : cases) {
        // Against a baseline of 96 DPI, scale 1.0 and the 1040-high work area, a DPI or scale
        // change reports Scale even when the work area moved too, and a work-area change alone
        // reports WorkAreaOnly.
        EXPECT_EQ(BriselClassifyPresentationChange(96, 1.0, work, c.newDpi, c.newScale, c.newWork), c.change)
            << c.newDpi << " " << c.newScale;
    }
}

TEST(ToolbarPresentation, BottomDockOverflowKeepsThePillOnTheWorkArea) {
    const RECT work{0, 0, 1920, 1040};
    const struct {
        LONG groupBottom;
        double scale;
        int overflow;
    } cases[] = {
        {1000, 1.0, 0},    // 4 + 16 below 1000 still fits
        {1020, 1.0, 0},    // exactly at the edge
        {1021, 1.0, 1},
        {1040, 1.0, 20},
        {1040, 1.5, 30},   // round(6) + round(24)
        {1030, 1.25, 15},  // round(5) + round(20) - 10
    };
    // The 50-tall group must keep 4 + 16 below its bottom, each scaled and rounded, inside the
    // work area; the overflow is how far that passes 1040, e.g. 1030 + 5 + 20 - 1040 = 15 at 1.25.
    for (const auto& c : cases) {
        EXPECT_EQ(BriselBottomDockOverflow(RECT{100, c.groupBottom - 50, 300, c.groupBottom}, work, c.scale), c.overflow)
            << c.groupBottom << " at " << c.scale;
    }
}

TEST(ToolbarPresentation, CircleRegionsAnchorsAndCentres) {
    // The circle's own bounds are 6, 12.5, 42, 48.5; the region rounds outward and reaches a few
    // pixels past them on every side.
    const RECT circle = BriselCircleRegionRect(24.0f, 30.5f, 18.0f);
    EXPECT_EQ(circle.left, 4);
    EXPECT_EQ(circle.top, 10);
    EXPECT_EQ(circle.right, 45);
    EXPECT_EQ(circle.bottom, 52);

    const RECT control{500, 900, 536, 936};
    const RECT group{480, 893, 700, 943};
    const struct {
        int side;
        RECT stretched;
    } cases[] = {{0, {500, 893, 536, 936}}, {3, {500, 900, 536, 943}}, {1, {500, 900, 700, 936}}, {2, {480, 900, 536, 936}}};
    // The control grows to the group edge away from the docked side: up for bottom (0), down for
    // top (3), right for left (1), left for right (2).
    for (const auto& c : cases) {
        const RECT r = BriselStretchToSpecialGroupEdge(control, group, c.side);
        EXPECT_TRUE(::EqualRect(&r, &c.stretched)) << c.side;
    }

    // (-11 + 0) / 2 = -5.5 gives -6, so this centre floors rather than truncating toward zero.
    const POINT centre = BriselRectCenter(RECT{-11, 10, 0, 21});
    EXPECT_EQ(centre.x, -6);
    EXPECT_EQ(centre.y, 15);
}

}  // namespace
}  // namespace brisel
