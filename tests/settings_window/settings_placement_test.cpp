#include "native/settings_window/settings_placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brisel {
namespace {

// One monitor: its work area and the DPI a window reads there.
class OneMonitor final : public BriselSettingsScreen {
public:
    OneMonitor(RECT work, UINT dpi) : work_(work), dpi_(dpi) {}
    std::optional<RECT> WorkAreaOfRect(const RECT& rect) const override {
        RECT overlap{};
        if (!::IntersectRect(&overlap, &rect, &work_)) return std::nullopt;
        return work_;
    }
    std::optional<RECT> WorkAreaOfPhotoshop() const override { return work_; }
    std::optional<Target> TargetNear(POINT) const override {
        if (dpi_ == 0) return std::nullopt;
        return Target{work_, dpi_};
    }

private:
    RECT work_;
    UINT dpi_;
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

constexpr RECT kFullHd{0, 0, 1920, 1040};

TEST(SettingsPlacementTest, CentredOnPhotoshopsMonitorAtItsDpi) {
    struct Case {
        RECT work;
        UINT dpi;
        RECT window;
        double scale;
    };
    const Case cases[] = {
        {kFullHd, 96, {540, 195, 1380, 845}, 1.0},
        {kFullHd, 144, {330, 32, 1590, 1007}, 1.5},
        // A work area below the full size but above the minimum takes all of it in that direction.
        {{0, 0, 1280, 680}, 144, {10, 0, 1270, 680}, 1.5},
        // Work areas of a second monitor left of the first keep their own origin.
        {{-1280, 0, 0, 1000}, 96, {-1060, 175, -220, 825}, 1.0},
    };
    for (const Case& c : cases) {
        OneMonitor screen(c.work, c.dpi);
        BriselSettingsPlacement placement;
        placement.markerRect = RECT{1, 2, 3, 4};
        std::string error;
        ASSERT_TRUE(BriselComputeSettingsPlacementOn(screen, true, nullptr, "", 1.0, &placement, &error)) << error;
        EXPECT_TRUE(SameRect(placement.windowRect, c.window)) << Describe(placement.windowRect) << " at " << c.dpi;
        EXPECT_DOUBLE_EQ(placement.windowScale, c.scale);
        EXPECT_TRUE(SameRect(placement.markerRect, RECT{1, 2, 3, 4})) << "a centred opening leaves the marker alone";
    }
}

TEST(SettingsPlacementTest, BesideTheToolbarEntryWithItsMarker) {
    struct Case {
        RECT anchor;
        const char* side;
        double toolbarScale;
        RECT window;
        RECT marker;
    };
    const Case cases[] = {
        // Toolbar at the bottom: the window goes above the entry, the marker between them.
        {{900, 1000, 932, 1032}, "bottom", 1.0, {496, 334, 1336, 984}, {904, 988, 928, 996}},
        // Toolbar at the top: below the entry.
        {{900, 8, 932, 40}, "top", 1.0, {496, 56, 1336, 706}, {904, 44, 928, 52}},
        // Toolbar at the left edge: to the right of the entry, marker standing upright.
        {{0, 500, 32, 532}, "left", 1.0, {48, 191, 888, 841}, {36, 504, 44, 528}},
        // Toolbar at the right edge: to the left.
        {{1888, 500, 1920, 532}, "right", 1.0, {1032, 191, 1872, 841}, {1876, 504, 1884, 528}},
        // The toolbar's own scale sizes the gap: 1.5 gives D 6, F 12, E 36.
        {{900, 1000, 932, 1032}, "bottom", 1.5, {496, 326, 1336, 976}, {898, 982, 934, 994}},
    };
    for (const Case& c : cases) {
        OneMonitor screen(kFullHd, 96);
        BriselSettingsPlacement placement;
        std::string error;
        ASSERT_TRUE(BriselComputeSettingsPlacementOn(screen, true, &c.anchor, c.side, c.toolbarScale, &placement, &error))
            << c.side << ": " << error;
        EXPECT_TRUE(SameRect(placement.windowRect, c.window)) << c.side << " " << Describe(placement.windowRect);
        EXPECT_TRUE(SameRect(placement.markerRect, c.marker)) << c.side << " " << Describe(placement.markerRect);
    }
}

TEST(SettingsPlacementTest, RefusalsCarryTheirTexts) {
    struct Case {
        bool photoshop;
        std::optional<RECT> anchor;
        const char* side;
        RECT work;
        UINT dpi;
        const char* text;
    };
    const Case cases[] = {
        {false, std::nullopt, "", kFullHd, 96, "无法找到 Photoshop 窗口。"},
        {true, RECT{10, 10, 10, 40}, "bottom", kFullHd, 96, "设置按钮的位置无效。"},
        {true, RECT{900, 1000, 932, 1032}, "Bottom", kFullHd, 96, "设置按钮的工具栏方向无效。"},
        {true, RECT{900, 1020, 932, 1052}, "bottom", kFullHd, 96, "设置按钮不在屏幕的可用区域内。"},
        {true, RECT{5000, 1000, 5032, 1032}, "bottom", kFullHd, 96, "无法读取 Photoshop 所在屏幕的可用区域。"},
        {true, std::nullopt, "", kFullHd, 0, "无法读取设置窗口目标屏幕的 DPI。"},
        // Less than 420 + the 16-pixel gap above an entry at the bottom.
        {true, RECT{900, 435, 932, 467}, "bottom", kFullHd, 96, "当前屏幕在设置入口方向没有足够空间显示设置窗口。"},
        // 420 pixels at 96 DPI fit, but not 630 at 144 DPI.
        {true, std::nullopt, "", {0, 0, 1000, 600}, 144, "当前屏幕没有足够空间显示设置窗口。"},
        {true, std::nullopt, "", {0, 0, 639, 800}, 96, "当前屏幕没有足够空间显示设置窗口。"},
    };
    for (const Case& c : cases) {
        OneMonitor screen(c.work, c.dpi);
        BriselSettingsPlacement placement;
        std::string error;
        const RECT* anchor = c.anchor ? &*c.anchor : nullptr;
        EXPECT_FALSE(BriselComputeSettingsPlacementOn(screen, c.photoshop, anchor, c.side, 1.0, &placement, &error));
        EXPECT_EQ(error, c.text);
    }
    // The smallest room that still fits: exactly 420 above the entry plus its gap.
    OneMonitor screen(kFullHd, 96);
    const RECT anchor{900, 436, 932, 468};
    BriselSettingsPlacement placement;
    std::string error;
    ASSERT_TRUE(BriselComputeSettingsPlacementOn(screen, true, &anchor, "bottom", 1.0, &placement, &error)) << error;
    EXPECT_EQ(placement.windowRect.bottom - placement.windowRect.top, 420);
    EXPECT_EQ(placement.windowRect.top, 0);
}

}  // namespace
}  // namespace brisel
