// The toolbar's placement for its state, against a stand-in 1000 x 800 canvas.

#include "native/document_toolbar/toolbar_placement_rules.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// The canvas starts at (100, 100) and is 1000 x 800 pixels.
constexpr RECT kCanvas{100, 100, 1100, 900};
// Large enough that neither the bottom dock nor the recording pill reaches past its edges.
constexpr RECT kRoomyWorkArea{0, 0, 1920, 1200};

LONG Width(const RECT& r) { return r.right - r.left; }

TEST(ToolbarPlacementRules, VisibleSpecialControls) {
    // The results are item ids, not positions in this list: a lone "timer" yields {3}, the
    // recording flag adds ids 0 and 1, and the skewline flag adds 4, in the places the cases show.
    const std::vector<std::string> order{"picker", "skewline", "bogus", "recording", "sampling", "settings", "settings"};
    const struct {
        bool recording;
        bool skewline;
        std::vector<int> items;
    } cases[] = {
        {false, false, {5, 2, 2}},
        {false, true, {5, 4, 2, 2}},
        {true, false, {5, 0, 1, 2, 2}},
        {true, true, {5, 4, 0, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BriselCollectVisibleSpecialItems(order, c.recording, c.skewline), c.items)
            << c.recording << c.skewline;
    }
    EXPECT_EQ(BriselCollectVisibleSpecialItems({"timer"}, true, true), std::vector<int>{3});
}

// Four slots: room for the dials beside the strip on the 1000-pixel canvas.
BriselDocumentToolbarProductSettings FewSlots() {
    // Four slots, each with a divider flag, so the two vectors keep the same length.
    BriselDocumentToolbarProductSettings settings;
    settings.slots.resize(4);
    settings.dividerAfter.assign(4, false);
    return settings;
}

TEST(ToolbarPlacementRules, DefaultSlotsLeaveNoRoomForDialsOnA1000PixelCanvas) {
    BriselToolbarPlacementInputs inputs;
    inputs.viewport = kCanvas;
    inputs.workArea = kRoomyWorkArea;
    inputs.brushTool = true;
    // Default-constructed settings with a brush tool still give no dials, so they cannot take room
    // from the slots.
    const BriselDocumentToolbarPlacement p = BriselResolveToolbarPlacement(BriselDocumentToolbarProductSettings{}, inputs);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.brushControlCount, 0) << "the dials never cost a slot";
}

TEST(ToolbarPlacementRules, StripUnderTheCanvas) {
    const BriselDocumentToolbarProductSettings settings = FewSlots();
    const struct {
        const char* name;
        bool skewline;
        double scale;
        bool brushTool;
    } cases[] = {
        {"defaults", false, 1.0, false},
        {"with the Skewline control", true, 1.0, false},
        {"150 % at 144 DPI", false, 2.25, false},
        {"a brush tool with its dials", false, 1.0, true},
    };
    BriselDocumentToolbarPlacement plain;
    for (const auto& c : cases) {
        BriselToolbarPlacementInputs inputs;
        inputs.viewport = kCanvas;
        inputs.workArea = kRoomyWorkArea;
        inputs.scale = c.scale;
        inputs.skewlineAvailable = c.skewline;
        inputs.brushTool = c.brushTool;
        const BriselDocumentToolbarPlacement p = BriselResolveToolbarPlacement(settings, inputs);
        ASSERT_TRUE(p.valid) << c.name;
        // Sizes scale and round to the nearest pixel: at 2.25 the row is lround(112.5) = 113, the
        // bottom inset lround(54) = 54 and the side margin 72.
        const LONG row = static_cast<LONG>(std::lround(50 * c.scale));
        EXPECT_EQ(p.body.bottom, kCanvas.bottom - std::lround(24 * c.scale)) << c.name << ": docked above the bottom";
        EXPECT_EQ(p.body.bottom - p.body.top, row) << c.name;
        // Comparing the sums of the edges allows the window to sit half a pixel off centre either
        // way.
        EXPECT_LE(std::abs((p.window.left + p.window.right) - (kCanvas.left + kCanvas.right)), 1) << c.name << ": centred";
        EXPECT_GE(p.window.left, kCanvas.left + std::lround(32 * c.scale)) << c.name;
        EXPECT_LE(p.window.right, kCanvas.right - std::lround(32 * c.scale)) << c.name;
        EXPECT_DOUBLE_EQ(p.scale, c.scale);
        // plain is filled by the first case, so the defaults must stay first for the later
        // comparisons to mean anything.
        if (c.scale == 1.0 && !c.skewline && !c.brushTool) plain = p;
        if (c.skewline) {
            EXPECT_EQ(p.specialItemCount, plain.specialItemCount + 1);
            // At scale 1 each special control takes 38 pixels of the group's width.
            EXPECT_EQ(Width(p.specialGroup), Width(plain.specialGroup) + 38) << "one more control, one more pitch";
        }
        if (c.brushTool) {
            EXPECT_EQ(p.brushControlCount, 4);
            EXPECT_FALSE(::IsRectEmpty(&p.brushContext));
            EXPECT_LT(p.brushContext.right, p.swatches.left) << "the dials lead the strip";
        }
        if (c.scale == 2.25) EXPECT_LE(p.slotCount, plain.slotCount) << "fewer slots fit at a larger scale";
    }
}

TEST(ToolbarPlacementRules, BottomDockRisesSoTheRecordingPillStaysOnTheWorkArea) {
    const BriselDocumentToolbarProductSettings settings;
    BriselToolbarPlacementInputs inputs;
    inputs.viewport = kCanvas;
    inputs.recordingReceived = true;
    // The canvas reaches 30 pixels below the work area (a taskbar over Photoshop's window).
    inputs.workArea = RECT{0, 0, 1920, kCanvas.bottom - 30};
    const BriselDocumentToolbarPlacement lifted = BriselResolveToolbarPlacement(settings, inputs);
    inputs.workArea = kRoomyWorkArea;
    const BriselDocumentToolbarPlacement free = BriselResolveToolbarPlacement(settings, inputs);
    ASSERT_TRUE(lifted.valid);
    ASSERT_TRUE(free.valid);
    // The pill needs 4 + 16 pixels below the special group; the overflow is how far that would
    // reach past the work area bottom at 870.
    const LONG overflow = 4 + 16 + free.specialGroup.bottom - (kCanvas.bottom - 30);
    ASSERT_GT(overflow, 0);
    EXPECT_EQ(lifted.body.bottom, free.body.bottom - overflow) << "raised by exactly the overflow";
    EXPECT_EQ(lifted.specialGroup.bottom + 4 + 16, kCanvas.bottom - 30);

    // Side 3 stands for the top dock here; its body starts 24 pixels below the canvas top whatever
    // the work area.
    inputs.side = 3;  // docked at the top nothing rises
    inputs.workArea = RECT{0, 0, 1920, kCanvas.bottom - 30};
    const BriselDocumentToolbarPlacement top = BriselResolveToolbarPlacement(settings, inputs);
    ASSERT_TRUE(top.valid);
    EXPECT_EQ(top.body.top, kCanvas.top + 24);
}

TEST(ToolbarPlacementRules, DialsNeedTheSettingsAndABrushTool) {
    BriselDocumentToolbarProductSettings settings;
    EXPECT_EQ(BriselToolbarBrushControlCount(settings, true), 4);
    EXPECT_EQ(BriselToolbarBrushControlCount(settings, false), 0);
    // Turning off flow and angle leaves two dials; turning off the parameters hides them all,
    // whatever the other flags say.
    settings.showBrushFlow = false;
    settings.showBrushAngle = false;
    EXPECT_EQ(BriselToolbarBrushControlCount(settings, true), 2);
    settings.showBrushParameters = false;
    EXPECT_EQ(BriselToolbarBrushControlCount(settings, true), 0);
}

}  // namespace
}  // namespace brisel
