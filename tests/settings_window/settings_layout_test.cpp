#include "native/settings_window/settings_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace brisel {
namespace {

using Kind = BriselSettingsRowKind;
using Type = BriselLayoutItem::Type;

// Every text measures the same, so only the text-independent geometry is judged.
class FixedMeasure final : public BriselLayoutMeasure {
public:
    std::int32_t TextWidth(const BriselLayoutItem&) override { return 50; }
    std::int32_t WrappedHeight(const BriselLayoutItem&, std::int32_t) override { return 18; }
    std::int32_t Ascent(const BriselLayoutItem&) override { return 14; }
    std::int32_t TextHeight(const BriselLayoutItem&) override { return 18; }
};

BriselLayoutRow Row(Kind kind, std::string section, std::string key, int group, int baseY) {
    BriselLayoutRow row;
    row.kind = kind;
    row.section = std::move(section);
    row.key = std::move(key);
    row.group = group;
    row.baseY = baseY;
    return row;
}

std::optional<BriselLayoutPlacement> Find(const std::vector<BriselLayoutPlacement>& list, Type type, int index,
                                          int extra = 0) {
    for (const BriselLayoutPlacement& p : list) {
        if (p.item.type == type && p.item.index == index && p.item.extra == extra) return p;
    }
    return std::nullopt;
}

BriselLayoutResult Lay(BriselLayoutInputs inputs) {
    FixedMeasure measure;
    return BriselComputeSettingsLayout(inputs, measure);
}

struct Box {
    int x, y, w, h;
};

void ExpectAt(const std::optional<BriselLayoutPlacement>& p, Box box, const std::string& what) {
    ASSERT_TRUE(p.has_value()) << what;
    EXPECT_EQ(p->x, box.x) << what;
    EXPECT_EQ(p->y, box.y) << what;
    EXPECT_EQ(p->width, box.w) << what;
    EXPECT_EQ(p->height, box.h) << what;
}

TEST(SettingsLayoutTest, WindowFrameScalesEveryConstantOnItsOwn) {
    struct Case {
        double scale;
        int width, height;
        int page;
        Box nav6, nav4, container, close;
    };
    const Case cases[] = {
        {1.0, 840, 650, 6, {10, 44, 160, 36}, {10, 584, 160, 36}, {200, 88, 632, 561}, {807, 4, 24, 24}},
        // 1.5: S(20) 30, S(27) 41, S(33) 50, S(66) 99 each rounded on its own.
        {1.5, 1260, 975, 6, {15, 66, 240, 54}, {15, 876, 240, 54}, {300, 132, 948, 841}, {1210, 6, 36, 36}},
        // The commands page starts its container lower, below the tab strip.
        {1.0, 840, 650, 2, {10, 44, 160, 36}, {10, 584, 160, 36}, {200, 134, 632, 515}, {807, 4, 24, 24}},
    };
    for (const Case& c : cases) {
        BriselLayoutInputs in;
        in.page = c.page;
        in.scale = c.scale;
        in.clientWidth = c.width;
        in.clientHeight = c.height;
        in.groupCount = 1;
        const BriselLayoutResult result = Lay(in);
        const std::string what = "scale " + std::to_string(c.scale) + " page " + std::to_string(c.page);
        ExpectAt(Find(result.windowPlacements, Type::Navigation, 6), c.nav6, what + " nav 6");
        ExpectAt(Find(result.windowPlacements, Type::Navigation, 4), c.nav4, what + " nav 4");
        ExpectAt(Find(result.windowPlacements, Type::Container, 0), c.container, what + " container");
        ExpectAt(Find(result.windowPlacements, Type::Close, 0), c.close, what + " close");
        const auto status = Find(result.windowPlacements, Type::Status, 0);
        ASSERT_TRUE(status.has_value());
        EXPECT_FALSE(status->visible) << "an empty status rectangle hides the status text";
    }
    // Navigation buttons of pages 5, 0, 1, 2, 3 follow page 6 at 40-pixel steps.
    BriselLayoutInputs in;
    in.clientWidth = 840;
    in.clientHeight = 650;
    const BriselLayoutResult result = Lay(in);
    const int order[] = {6, 5, 0, 1, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Find(result.windowPlacements, Type::Navigation, order[i])->y, 44 + 40 * i);
}

TEST(SettingsLayoutTest, CommandGroupTabsFillTheStrip) {
    BriselLayoutInputs in;
    in.page = 2;
    in.clientWidth = 841;
    in.clientHeight = 650;
    for (int i = 1; i <= 3; ++i) {
        BriselLayoutRow tab = Row(Kind::Action, "action", "view.commandGroup." + std::to_string(i), -1, 44 * (i - 1));
        tab.parentIsWindow = true;
        in.rows.push_back(tab);
    }
    in.groupCount = 1;
    const BriselLayoutResult result = Lay(in);
    // CW 621, tw (621 - 8) / 3 = 204; the third tab takes what remains up to the strip's right minus 4.
    EXPECT_EQ(result.tabStrip.left, 200);
    EXPECT_EQ(result.tabStrip.top, 86);
    EXPECT_EQ(result.tabStrip.right, 821);
    EXPECT_EQ(result.tabStrip.bottom, 122);
    ExpectAt(Find(result.windowPlacements, Type::Control, 0), {204, 90, 204, 28}, "tab 1");
    ExpectAt(Find(result.windowPlacements, Type::Control, 1), {408, 90, 204, 28}, "tab 2");
    ExpectAt(Find(result.windowPlacements, Type::Control, 2), {612, 90, 205, 28}, "tab 3");
    EXPECT_FALSE(Find(result.pagePlacements, Type::Control, 0).has_value()) << "tabs are children of the window";
    // The labels of action rows stay hidden in the container.
    EXPECT_FALSE(Find(result.pagePlacements, Type::Label, 0)->visible);
    // Other pages have no strip.
    in.page = 0;
    const RECT strip = Lay(in).tabStrip;
    EXPECT_TRUE(IsRectEmpty(&strip));
}

TEST(SettingsLayoutTest, TwoColumnsFromAnInnerWidthOf540) {
    // Inner width = W - 200 - 20 - 40: 540 at W 800 (two columns), 539 at W 799 (one column).
    for (const int width : {799, 800}) {
        BriselLayoutInputs in;
        in.page = 6;
        in.clientWidth = width;
        in.clientHeight = 650;
        in.groupCount = 1;
        in.rows.push_back(Row(Kind::Shortcut, "shortcuts", "popupActivationShortcut", 0, 0));
        in.rows.push_back(Row(Kind::Shortcut, "shortcuts", "colorSliderActivation", 0, 64));
        const BriselLayoutResult result = Lay(in);
        const RECT& first = result.rowRects[0].frame;
        const RECT& second = result.rowRects[1].frame;
        if (width == 800) {
            EXPECT_EQ(second.top, first.top) << "paired on one line";
            // Right column: x P + HW + G = 20 + 262 + 16, width IW - HW - G = 262; frame S(144) at its right.
            EXPECT_EQ(second.right, 20 + 540);
            EXPECT_EQ(first.right, 20 + 262);
        } else {
            // Each on its own line: the second below the first by its height and the S(8) gap between value rows.
            EXPECT_EQ(second.top, first.top + 32 + 8);
            EXPECT_EQ(second.right, first.right);
        }
        EXPECT_EQ(first.right - first.left, 144);
    }
}

TEST(SettingsLayoutTest, GroupCardsAndScrollRange) {
    BriselLayoutInputs in;
    in.page = 0;
    in.clientWidth = 840;
    in.clientHeight = 650;
    in.groupCount = 2;
    in.rows.push_back(Row(Kind::Check, "popupLayout", "vertical", 0, 0));
    in.rows.push_back(Row(Kind::Action, "action", "picker.quick.reset", 0, 64));
    in.rows.push_back(Row(Kind::Number, "popupLayout", "persistentPositionX", 1, 0));
    BriselLayoutPanel emptyPanel;
    emptyPanel.group = 1;
    emptyPanel.baseY = 64;
    in.panels.push_back(emptyPanel);
    const BriselLayoutResult result = Lay(in);
    // Group 0: title band 44, check 32, button gap 16, button 30, padding 20.
    ASSERT_EQ(result.groupFrames.size(), 2u);
    EXPECT_EQ(result.groupFrames[0].top, 0);
    EXPECT_EQ(result.groupFrames[0].right, 620);
    EXPECT_EQ(result.groupFrames[0].bottom, 44 + 32 + 16 + 30 + 20);
    // Group 1 starts after the padding and the S(12) card gap; its empty panel adds nothing.
    const int top1 = result.groupFrames[0].bottom + 12;
    EXPECT_EQ(result.groupFrames[1].top, top1);
    EXPECT_EQ(result.groupFrames[1].bottom, top1 + 44 + 32 + 20);
    EXPECT_FALSE(Find(result.pagePlacements, Type::Panel, 0)->visible);
    // Shorter than the viewport: nothing to scroll.
    EXPECT_EQ(result.scrollRange, 0);
    // The check box takes the row without its label; the button sits right-aligned.
    ExpectAt(Find(result.pagePlacements, Type::Control, 0), {14, 44, 586, 32}, "check");
    EXPECT_FALSE(Find(result.pagePlacements, Type::Label, 0)->visible);
    ExpectAt(Find(result.pagePlacements, Type::Control, 1), {20 + 580 - 74, 44 + 32 + 16, 74, 30}, "button");

    // A viewport lower than the content scrolls by the difference.
    in.clientHeight = 300;
    const BriselLayoutResult small = Lay(in);
    EXPECT_EQ(small.viewportHeight, 300 - 88 - 1);
    EXPECT_EQ(small.scrollRange, small.contentHeight - small.viewportHeight);
}

TEST(SettingsLayoutTest, IconButtonsStackInOneColumnOnANarrowWindow) {
    for (const int width : {840, 300}) {
        BriselLayoutInputs in;
        in.page = 1;
        in.clientWidth = width;
        in.clientHeight = 650;
        in.groupCount = 1;
        int y = 0;
        for (const char* action : {"select", "openFolder", "reload", "restoreDefault"}) {
            in.rows.push_back(Row(Kind::Action, "action", std::string("icon.brush.") + action + ".3", 0, y));
            y += 44;
        }
        const BriselLayoutResult result = Lay(in);
        // Button width 50 + S(47) = 97 for icon commands.
        const int grid = result.groupFrames[0].bottom - 44 - 20;
        if (width == 840) {
            EXPECT_EQ(grid, 30) << "four in a row";
            EXPECT_EQ(Find(result.pagePlacements, Type::Control, 3)->y, 44);
        } else {
            EXPECT_EQ(grid, 30 + 3 * 38) << "one column grows by S(30) + 3 x S(38)";
            EXPECT_EQ(Find(result.pagePlacements, Type::Control, 3)->y, 44 + 3 * 38);
        }
    }
}

TEST(SettingsLayoutTest, OrderedListsAndPathRowButtons) {
    BriselLayoutInputs in;
    in.page = 3;
    in.recordingReady = true;
    in.clientWidth = 840;
    in.clientHeight = 650;
    in.groupCount = 2;
    BriselLayoutRow channels = Row(Kind::OrderedList, "colorSliders", "channels", 0, 0);
    channels.optionCount = 10;
    channels.extraCount = 3;
    in.rows.push_back(channels);
    in.rows.push_back(Row(Kind::ReadOnly, "readonly", "output", 1, 0));
    int y = 64;
    for (const char* key : {"recording.directory.output", "recording.folder.frames", "recording.folder.steps"}) {
        BriselLayoutRow button = Row(Kind::Action, "action", key, 1, y);
        button.ownerKey = "output";
        button.iconIndex = 0;
        in.rows.push_back(button);
        y += 44;
    }
    const BriselLayoutResult result = Lay(in);
    ASSERT_EQ(result.lists.size(), 1u);
    EXPECT_EQ(result.lists[0].columnWidth, 580 / 2) << "ten options: two columns";
    EXPECT_EQ(Find(result.pagePlacements, Type::Control, 0)->height, 24 * 5);
    // The three list buttons share the inner width.
    for (int j = 0; j < 3; ++j) {
        const auto button = Find(result.pagePlacements, Type::Extra, 0, j);
        ASSERT_TRUE(button.has_value());
        EXPECT_EQ(button->x, 20 + (j * (580 + 8)) / 3);
        EXPECT_EQ(button->width, (580 - 16) / 3);
    }
    // Path-row buttons: left to right in row order, the last flush with the inner right edge, 8 apart.
    const auto b1 = Find(result.pagePlacements, Type::Control, 2);
    const auto b2 = Find(result.pagePlacements, Type::Control, 3);
    const auto b3 = Find(result.pagePlacements, Type::Control, 4);
    ASSERT_TRUE(b1 && b2 && b3);
    EXPECT_EQ(b3->x + b3->width, 600);
    EXPECT_EQ(b2->x + b2->width + 8, b3->x);
    EXPECT_EQ(b1->x + b1->width + 8, b2->x);
    EXPECT_EQ(result.rowRects[1].frame.right, b1->x - 12) << "the path field ends S(12) before its buttons";

    // Five options: one column.
    in.rows[0].optionCount = 5;
    EXPECT_EQ(Lay(in).lists[0].columnWidth, 580);
}

}  // namespace
}  // namespace brisel
