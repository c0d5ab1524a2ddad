/*
 * Tests how BriselBrushParameterGraphics draws the brush-size ring and the opacity dial onto a
 * layered HUD presenter, checked by reading the frame back as 32-bit ARGB pixels. Each fixture
 * test initialises a COM apartment, then Make builds a presenter and hands it to the graphics
 * object through InitializeWith. Pixels reads the current frame, and At indexes it by the
 * presenter's width. A separate test checks that drawing and initialisation fail on an object with
 * no presenter.
 */
#include "native/input/brush_parameter_graphics.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisel {
namespace {

class GestureGraphics : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The default 96 by 96 canvas puts the opacity dial's centre at (48, 48), which the dial
        // tests rely on.
        Make(96, 96);
    }
    void TearDown() override {
        // The graphics object is released before the apartment is torn down, reversing the order
        // of SetUp.
        graphics_.Release();
        ::CoUninitialize();
    }
    void Make(UINT width, UINT height) {
        auto presenter = BriselMakeLayeredHudPresenter();
        ASSERT_EQ(presenter->Create(nullptr, width, height), S_OK);
        ASSERT_EQ(graphics_.InitializeWith(std::move(presenter)), S_OK);
    }
    std::vector<std::uint32_t> Pixels() {
        std::vector<std::uint32_t> pixels;
        EXPECT_EQ(graphics_.Presenter()->ReadFramePixels(&pixels), S_OK);
        return pixels;
    }
    std::uint32_t At(const std::vector<std::uint32_t>& pixels, UINT x, UINT y) {
        // Frames are row-major, and the width comes from the presenter, so indexing follows
        // whatever size the last Make chose.
        return pixels[y * graphics_.Presenter()->Width() + x];
    }

    BriselBrushParameterGraphics graphics_;
};

TEST_F(GestureGraphics, SizeCircleIsARingOfTheBrushColourAroundTheCentre) {
    // Replaces the default presenter with a larger one, so a second InitializeWith on the same
    // object must succeed.
    Make(170, 170);
    BriselCirclePlacement placement;
    placement.centerX = 85;
    placement.centerY = 85;
    placement.radius = 80;  // stroke 3 wide: 78.5 to 81.5 from the centre
    placement.status = 1;
    ASSERT_EQ(graphics_.DrawSizeCircle(placement, 0xFFB219), S_OK);
    const auto pixels = Pixels();
    EXPECT_EQ(At(pixels, 85, 85), 0u) << "inside stays transparent";
    EXPECT_EQ(At(pixels, 2, 2), 0u);
    // Both probes sit 79 and 80 pixels from the centre, inside the stroke band. The 24-bit colour
    // reads back with full alpha added.
    EXPECT_EQ(At(pixels, 164, 85), 0xFFFFB219u) << "ring on the right";
    EXPECT_EQ(At(pixels, 85, 5), 0xFFFFB219u) << "ring at the top";
}

TEST_F(GestureGraphics, TinyBrushIsAFilledDot) {
    BriselCirclePlacement placement;
    placement.centerX = 10.5;
    placement.centerY = 10.5;
    // The probe pixel (10, 10) covers the area from 10 to 11, so its centre is exactly the dot's
    // centre.
    placement.radius = 1.5;
    ASSERT_EQ(graphics_.DrawSizeCircle(placement, 0x3366CC), S_OK);
    EXPECT_EQ(At(Pixels(), 10, 10), 0xFF3366CCu);
}

TEST_F(GestureGraphics, OpacityDialShowsDiscRingArcAndPercentage) {
    ASSERT_EQ(graphics_.DrawOpacityDial(0.25, 1.5, 0xFFB219), S_OK);
    const auto pixels = Pixels();
    // Radius 43.5 around (48, 48), ring and arc 6 wide.
    EXPECT_EQ(At(pixels, 1, 1), 0u) << "outside the dial";
    EXPECT_EQ(At(pixels, 48, 70), 0xFF383B40u) << "disc below the text";
    EXPECT_EQ(At(pixels, 48 + 43, 48), 0xFF63666Eu) << "ring on the right: no arc there";
    // The arc starts at 12 o'clock and runs counter-clockwise, so a quarter ends at 9 o'clock and
    // leaves 3 o'clock plain ring.
    EXPECT_EQ(At(pixels, 48 - 43, 48), 0xFFFFB219u) << "a quarter arc reaches 9 o'clock";
    // The point (17, 17) lies 31 times the square root of 2, about 43.8, from the centre, inside
    // the 6-wide band.
    EXPECT_EQ(At(pixels, 48 - 31, 48 - 31), 0xFFFFB219u) << "arc between 12 and 9 o'clock";
    EXPECT_EQ(At(pixels, 48, 48 + 43), 0xFF63666Eu) << "ring at 6 o'clock";
    int text_pixels = 0;
    for (UINT y = 36; y < 60; ++y) {
        for (UINT x = 24; x < 72; ++x) {
            const std::uint32_t pixel = At(pixels, x, y);
            // A pixel counts as text only when both red and blue exceed 0x80, which rules out the
            // disc, the ring and the amber arc with its blue of 0x19.
            if (((pixel >> 16) & 0xFF) > 0x80 && (pixel & 0xFF) > 0x80) ++text_pixels;
        }
    }
    EXPECT_GT(text_pixels, 20) << "the percentage is drawn in light grey";
}

TEST_F(GestureGraphics, OpacityDialEndsWithoutArcAtZeroAndFullRingAtOne) {
    ASSERT_EQ(graphics_.DrawOpacityDial(0.0, 1.5, 0xFFB219), S_OK);
    EXPECT_EQ(At(Pixels(), 48 - 43, 48), 0xFF63666Eu);
    // Redraws on the same presenter, so the full ring must cover pixels the earlier plain ring
    // occupied.
    ASSERT_EQ(graphics_.DrawOpacityDial(1.0, 1.5, 0xFFB219), S_OK);
    const auto full = Pixels();
    EXPECT_EQ(At(full, 48 + 43, 48), 0xFFFFB219u);
    EXPECT_EQ(At(full, 48, 48 + 43), 0xFFFFB219u);
}

TEST(GestureGraphicsUnready, RefusesToDraw) {
    BriselBrushParameterGraphics graphics;
    // Without InitializeWith both draws return E_FAIL, and passing a null presenter is refused as
    // well.
    EXPECT_EQ(graphics.DrawSizeCircle(BriselCirclePlacement{}, 0), E_FAIL);
    EXPECT_EQ(graphics.DrawOpacityDial(0.5, 1.0, 0), E_FAIL);
    EXPECT_EQ(graphics.InitializeWith(nullptr), E_FAIL);
}

}  // namespace
}  // namespace brisel
