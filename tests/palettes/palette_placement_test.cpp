// Where a ring palette's window square stands: its side at the panel scale and monitor DPI,
// centred on the pointer and kept inside the work area.
#include "native/palettes/palette_placement.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(PalettePlacement, SquareSideAtScaleAndDpiAndClampedIntoTheWorkArea) {
    const RECT wide{0, 0, 3840, 2160};
    const RECT screen{0, 0, 1920, 1080};
    const RECT second{1920, 40, 3840, 1080};  // a monitor right of the first, below a top bar
    struct Case {
        const char* what;
        RECT work;
        POINT point;
        int percent;
        UINT dpi;
        RECT square;
    };
    const Case cases[] = {
        {"100 % at 96 DPI", screen, {960, 540}, 100, 96, {685, 265, 1235, 815}},
        // round(1.5 x 1.5 x 550) = round(1237.5)
        {"150 % at 144 DPI", wide, {1920, 1080}, 150, 144, {1301, 461, 2539, 1699}},
        {"125 % at 120 DPI", wide, {1920, 1080}, 125, 120, {1491, 651, 2350, 1510}},
        {"top left corner", screen, {10, 10}, 100, 96, {0, 0, 550, 550}},
        {"bottom right corner", screen, {1915, 1075}, 100, 96, {1370, 530, 1920, 1080}},
        {"corner of a monitor that does not start at 0", second, {1925, 1075}, 100, 96, {1920, 530, 2470, 1080}},
        {"top edge of that monitor", second, {2500, 45}, 100, 96, {2225, 40, 2775, 590}},
        // Larger than the work area: the square shrinks to its shorter side.
        {"150 % at 144 DPI on a small work area", RECT{0, 0, 1000, 800}, {500, 400}, 150, 144, {100, 0, 900, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT square{};
        ASSERT_TRUE(BriselComputePaletteSquare(c.work, c.point, c.percent, c.dpi, &square));
        EXPECT_EQ(square.left, c.square.left);
        EXPECT_EQ(square.top, c.square.top);
        EXPECT_EQ(square.right, c.square.right);
        EXPECT_EQ(square.bottom, c.square.bottom);
    }
    RECT untouched{1, 2, 3, 4};
    EXPECT_FALSE(BriselComputePaletteSquare(RECT{0, 0, 0, 0}, POINT{0, 0}, 100, 96, &untouched));
    EXPECT_FALSE(BriselComputePaletteSquare(screen, POINT{0, 0}, 0, 96, &untouched));
    EXPECT_EQ(untouched.left, 1);
}

}  // namespace
}  // namespace brisel
