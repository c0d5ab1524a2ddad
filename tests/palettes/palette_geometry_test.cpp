/*
 * Checks the palette geometry helpers against a 550-unit design square. BriselComputePaletteLayout
 * scales that square to fit the client and centres it, and every other call takes the resulting
 * layout. Slot geometry, hit testing and pointer picking map between design centres and client
 * points. The region helpers build GDI regions for the ring, the centre disc and the shown slots.
 * The expected numbers trace scale as the shorter side over 550, with the leftover space split
 * evenly into the offsets.
 */
#include "native/palettes/palette_geometry.h"

#include "native/app/scoped_win.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisel {
namespace {

// Together with kInf this feeds the case where neither size is finite, so both sides collapse to
// 1.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Traced for 600 x 550: scale = 550 / 550 = 1, offsetX = (600 - 550) / 2 = 25, centre (300, 275).
// For 0 x 550 the width becomes 1, so scale = 1 / 550 and offsetY = (550 - 1) / 2 = 274.5.
TEST(PaletteGeometry, LayoutScalesAndCentresTheDesignSquare) {
    struct Case {
        double width, height;
        double expectWidth, expectHeight, scale, offsetX, offsetY, centerX, centerY;
    };
    const Case cases[] = {
        {550, 550, 550, 550, 1, 0, 0, 275, 275},
        {600, 550, 600, 550, 1, 25, 0, 300, 275},
        {550, 1100, 550, 1100, 1, 0, 275, 275, 550},
        {1100, 1100, 1100, 1100, 2, 0, 0, 550, 550},
        // Sizes that are not finite or not positive become 1.
        {0, 550, 1, 550, 1.0 / 550, 0, 274.5, 0.5, 275},
        {550, -3, 550, 1, 1.0 / 550, 274.5, 0, 275, 0.5},
        {kNaN, kInf, 1, 1, 1.0 / 550, 0, 0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const BriselPaletteLayout layout = BriselComputePaletteLayout(c.width, c.height);
        EXPECT_DOUBLE_EQ(layout.width, c.expectWidth);
        EXPECT_DOUBLE_EQ(layout.height, c.expectHeight);
        EXPECT_DOUBLE_EQ(layout.scale, c.scale);
        EXPECT_DOUBLE_EQ(layout.offsetX, c.offsetX);
        EXPECT_DOUBLE_EQ(layout.offsetY, c.offsetY);
        EXPECT_DOUBLE_EQ(layout.centerX, c.centerX);
        EXPECT_DOUBLE_EQ(layout.centerY, c.centerY);
    }
}

// A slot centre is the layout offset plus the design centre times the scale. On the 600 x 550
// layout, slot 3 moves right by offsetX 25. At scale 2, slot 17's radius doubles from 32 to 64.
TEST(PaletteGeometry, SlotGeometryUsesTheDesignedCentres) {
    const BriselPaletteLayout wide = BriselComputePaletteLayout(600, 550);
    const BriselPaletteSlotGeometry inner = BriselGetPaletteSlotGeometry(wide, 3);
    EXPECT_EQ(inner.index, 3);
    EXPECT_FALSE(inner.outer);
    EXPECT_DOUBLE_EQ(inner.centerX, 366.3695 + 25);
    EXPECT_DOUBLE_EQ(inner.centerY, 366.922);
    EXPECT_DOUBLE_EQ(inner.radius, 32);

    const BriselPaletteSlotGeometry outer = BriselGetPaletteSlotGeometry(BriselComputePaletteLayout(1100, 1100), 17);
    EXPECT_EQ(outer.index, 17);
    EXPECT_TRUE(outer.outer);
    EXPECT_DOUBLE_EQ(outer.centerX, 2 * 52.3968);
    EXPECT_DOUBLE_EQ(outer.centerY, 2 * 274.617);
    EXPECT_DOUBLE_EQ(outer.radius, 64);

    // Any index outside 0 to 19 yields an all-zero geometry with index -1, rather than a clamped
    // slot.
    for (std::int32_t bad : {-1, 20, 1000}) {
        const BriselPaletteSlotGeometry none = BriselGetPaletteSlotGeometry(wide, bad);
        EXPECT_EQ(none.index, -1) << bad;
        EXPECT_FALSE(none.outer);
        EXPECT_EQ(none.centerX, 0);
        EXPECT_EQ(none.centerY, 0);
        EXPECT_EQ(none.radius, 0);
    }
}

// Slots 0 to 7 are always enabled, slots 8 to 19 only with outer slots on, and indices outside 0
// to 19 never.
TEST(PaletteGeometry, SlotVisibility) {
    EXPECT_TRUE(BriselIsPaletteSlotEnabled(0, false));
    EXPECT_TRUE(BriselIsPaletteSlotEnabled(7, false));
    EXPECT_FALSE(BriselIsPaletteSlotEnabled(8, false));
    EXPECT_TRUE(BriselIsPaletteSlotEnabled(8, true));
    EXPECT_TRUE(BriselIsPaletteSlotEnabled(19, true));
    EXPECT_FALSE(BriselIsPaletteSlotEnabled(20, true));
    EXPECT_FALSE(BriselIsPaletteSlotEnabled(-1, true));
}

// Points in design units on a 550 x 550 client, so design and client pixels agree.
TEST(PaletteGeometry, HitTestAndPointerPick) {
    const BriselPaletteLayout layout = BriselComputePaletteLayout(550, 550);
    const auto& centres = BriselPaletteSlotCenters();
    // 400 / sqrt(2) on both axes puts the point 400 design units from the centre, along the
    // lower-right diagonal.
    const double reach = 400 / std::sqrt(2.0);
    struct Case {
        const char* what;
        double x, y;
        bool outer;
        std::int32_t hit, pick;
    };
    // Hit test needs the point on a disc of radius 32: slot 5's edge hits, 0.01 further misses.
    // Pick still returns a slot off the discs and beyond the ring, but not inside the dead zone,
    // whose edge lies between 41 and 41.5 units. With outer slots off, an outer slot's centre
    // picks an inner slot (11 gives 2, 8 gives 0).
    const Case cases[] = {
        {"centre", 275, 275, true, -1, -1},
        {"dead zone edge", 275, 275 - 41, true, -1, -1},
        {"just outside the dead zone, straight up", 275, 275 - 41.5, true, -1, 0},
        {"on slot 0", centres[0].x, centres[0].y, false, 0, 0},
        {"slot 5 disc edge", centres[5].x - 32, centres[5].y, false, 5, 5},
        {"just off slot 5's disc", centres[5].x - 32.01, centres[5].y, false, -1, 5},
        {"slot 11 with outer slots off", centres[11].x, centres[11].y, false, -1, 2},
        {"slot 11 with outer slots on", centres[11].x, centres[11].y, true, 11, 11},
        {"slot 8 with outer slots on", centres[8].x, centres[8].y, true, 8, 8},
        {"slot 8 with outer slots off", centres[8].x, centres[8].y, false, -1, 0},
        {"far to the lower right, outer off", 275 + reach, 275 + reach, false, -1, 3},
        {"far to the lower right, outer on", 275 + reach, 275 + reach, true, -1, 3},
        {"between slots 12 and 13 off their discs", 440, 440, true, -1, 3},
        {"straight left beyond the ring", 0, 274.607, false, -1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BriselHitTestPaletteSlot(layout, c.outer, c.x, c.y), c.hit);
        EXPECT_EQ(BriselPickPaletteSlot(layout, c.outer, c.x, c.y), c.pick);
    }
}

// 375 x 275 gives scale 275 / 550 = 0.5, so the dead-zone edge falls between 20.4 and 20.6 pixels
// and the hit disc radius is 16.
TEST(PaletteGeometry, PickScalesWithTheWindow) {
    // Half size, offset to the right: the dead zone and the slot discs shrink with the scale.
    const BriselPaletteLayout layout = BriselComputePaletteLayout(375, 275);
    ASSERT_DOUBLE_EQ(layout.scale, 0.5);
    EXPECT_EQ(BriselPickPaletteSlot(layout, true, layout.centerX, layout.centerY - 20.4), -1);
    EXPECT_EQ(BriselPickPaletteSlot(layout, true, layout.centerX, layout.centerY - 20.6), 0);
    const BriselPaletteSlotGeometry slot14 = BriselGetPaletteSlotGeometry(layout, 14);
    EXPECT_EQ(BriselPickPaletteSlot(layout, true, slot14.centerX, slot14.centerY + 15.9), 14);
    EXPECT_EQ(BriselHitTestPaletteSlot(layout, true, slot14.centerX, slot14.centerY + 16.1), -1);
}

// 1200 x 1100 gives scale 2 with offsetX 50, so ring point 0 at design x 405 lands at 405 * 2 +
// 50.
TEST(PaletteGeometry, RingPointsFollowTheLayout) {
    const auto points = BriselGetPaletteRingPoints(BriselComputePaletteLayout(1200, 1100));
    EXPECT_DOUBLE_EQ(points[0].x, 405 * 2 + 50);
    EXPECT_DOUBLE_EQ(points[0].y, 299.016 * 2);
    EXPECT_DOUBLE_EQ(points[11].x, 298.884 * 2 + 50);
    EXPECT_DOUBLE_EQ(points[11].y, 405 * 2);
}

// PtInRegion takes whole pixels, so the point is rounded to the nearest one first.
bool RegionHolds(HRGN region, double x, double y) {
    return ::PtInRegion(region, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))) != FALSE;
}

TEST(PaletteGeometry, RegionCoversRingCentreAndShownSlots) {
    const BriselPaletteLayout layout = BriselComputePaletteLayout(550, 550);
    const auto& centres = BriselPaletteSlotCenters();
    for (bool outer : {false, true}) {
        SCOPED_TRACE(outer ? "outer slots on" : "outer slots off");
        HRGN raw = nullptr;
        // The raw handle is then owned by region, which deletes it at the end of each loop pass,
        // while raw is still used for the queries.
        ASSERT_EQ(BriselCreatePaletteRegion(layout, outer, &raw), S_OK);
        ScopedGdiObject<HRGN> region(raw);
        EXPECT_TRUE(RegionHolds(raw, 275, 275));        // centre disc
        // These points lie 42 units past the band's design edge and are still inside, while 46
        // past it is not.
        EXPECT_TRUE(RegionHolds(raw, 275, 146 - 42));   // ring band, top
        EXPECT_TRUE(RegionHolds(raw, 145 - 42, 275.5));  // ring band, left
        EXPECT_TRUE(RegionHolds(raw, 275, 405 + 42));   // ring band, bottom end
        EXPECT_FALSE(RegionHolds(raw, 275, 146 - 46));  // beyond the band
        // The open lower right quarter holds only slot 3's disc (radius 35).
        EXPECT_TRUE(RegionHolds(raw, centres[3].x + 34, centres[3].y));
        EXPECT_FALSE(RegionHolds(raw, 340, 340));
        EXPECT_FALSE(RegionHolds(raw, 5, 5));
        // Outer slot centres belong to the region exactly when outer slots are shown.
        for (int index = 8; index < 20; ++index) {
            EXPECT_EQ(RegionHolds(raw, centres[index].x, centres[index].y), outer) << index;
        }
        RECT box{};
        ::GetRgnBox(raw, &box);
        if (outer) {
            // Slot 17's disc reaches furthest left: floor(52.3968 - 35) = 17.
            EXPECT_NEAR(box.left, 17, 1);
        } else {
            // Without outer slots, the ring band rather than slot 17 sets the left edge.
            EXPECT_NEAR(box.left, 102, 1);
        }
    }
}

// Starts from an empty region, so the bounding box comes only from the circle. The checks are
// bounds, so a tighter region also passes.
TEST(PaletteGeometry, CircleRegionCorners) {
    ScopedGdiObject<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
    ASSERT_EQ(BriselAddCircleToRegion(region.Get(), 10.5, 20.25, 4.5), S_OK);
    RECT box{};
    ::GetRgnBox(region.Get(), &box);
    // Corners (floor(cx - r), floor(cy - r)) and (ceil(cx + r) + 1, ceil(cy + r) + 1).
    EXPECT_GE(box.left, 6);
    EXPECT_GE(box.top, 15);
    EXPECT_LE(box.right, 17);
    EXPECT_LE(box.bottom, 27);
    EXPECT_TRUE(::PtInRegion(region.Get(), 10, 20));
}

// A null window fails with E_HANDLE before any region is built.
TEST(PaletteGeometry, WindowRegionFollowsSorting) {
    EXPECT_EQ(BriselApplyPaletteWindowRegion(nullptr, BriselComputePaletteLayout(550, 550), false, false), E_HANDLE);

    ScopedWindow window(::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 550, 550, nullptr, nullptr,
                                          nullptr, nullptr));
    ASSERT_TRUE(window.Get() != nullptr);
    const BriselPaletteLayout layout = BriselComputePaletteLayout(550, 550);
    // GetWindowRgn copies the window's region into this handle, so one handle is reused for both
    // reads.
    ScopedGdiObject<HRGN> read(::CreateRectRgn(0, 0, 0, 0));

    // With the last argument true, the region takes in the corner (5, 5) and the open lower-right
    // quarter (340, 340), which the ring shape leaves out.
    ASSERT_EQ(BriselApplyPaletteWindowRegion(window.Get(), layout, false, true), S_OK);
    ASSERT_NE(::GetWindowRgn(window.Get(), read.Get()), ERROR);
    EXPECT_TRUE(::PtInRegion(read.Get(), 5, 5));
    EXPECT_TRUE(::PtInRegion(read.Get(), 340, 340));

    // Setting it false again excludes those points, so each call replaces the previous window
    // region rather than adding to it.
    ASSERT_EQ(BriselApplyPaletteWindowRegion(window.Get(), layout, false, false), S_OK);
    ASSERT_NE(::GetWindowRgn(window.Get(), read.Get()), ERROR);
    EXPECT_FALSE(::PtInRegion(read.Get(), 5, 5));
    EXPECT_FALSE(::PtInRegion(read.Get(), 340, 340));
    EXPECT_TRUE(::PtInRegion(read.Get(), 275, 275));
}

}  // namespace
}  // namespace brisel
