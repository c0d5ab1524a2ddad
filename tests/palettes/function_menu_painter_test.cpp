/*
 * Renders the function menu with GDI+ into off-screen bitmaps and checks the resulting pixels.
 * Each test lays out a small row list with BriselLayoutFunctionMenu, then paints it with
 * BriselPaintFunctionMenu and a caller-supplied item painter. The painter's HRESULT decides
 * whether the menu adds its own badge, and a failing code is passed back to the caller. The
 * fixture starts GDI+ before every test and shuts it down after, and every bitmap and Graphics
 * object is a local of a test body, so each is gone before shutdown.
 */
#include <gtest/gtest.h>

#include "native/palettes/function_menu_painter.h"

namespace brisel {
namespace {

class FunctionMenuPainter : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        // ASSERT here stops the test before any drawing if GDI+ cannot start; the token it fills
        // is what TearDown hands back.
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

    static std::vector<BriselFunctionMenuItem> Rows() {
        // One header and three grouped items, all in section 1; row 1 is a command, rows 2 and 3
        // are tools, and handTool is marked inToolbar.
        std::vector<BriselFunctionMenuItem> rows(4);
        rows[0].rowKind = kBriselMenuRowHeader;
        rows[0].label = L"编辑";
        rows[0].section = rows[1].section = rows[2].section = rows[3].section = 1;
        rows[1].slot = {"command", "photoshop.adjustment.levels"};
        rows[1].label = L"色阶";
        rows[1].grouped = true;
        rows[2].slot = {"tool", "moveTool"};
        rows[2].label = L"移动";
        rows[2].grouped = true;
        rows[3].slot = {"tool", "handTool"};
        rows[3].label = L"抓手";
        rows[3].grouped = true;
        rows[3].inToolbar = true;
        return rows;
    }

    static Gdiplus::ARGB Pixel(Gdiplus::Bitmap& bitmap, int x, int y) {
        Gdiplus::Color c;
        bitmap.GetPixel(x, y, &c);
        return c.GetValue();
    }

    // Counts exact ARGB matches over the half-open rectangle [left, right) x [top, bottom).
    static int CountColour(Gdiplus::Bitmap& bitmap, const BriselMenuRect& r, Gdiplus::ARGB colour) {
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) count += Pixel(bitmap, x, y) == colour;
        }
        return count;
    }

    // Every pixel as 32-bit ARGB, whatever the bitmap's own format.
    static std::vector<Gdiplus::ARGB> Pixels(Gdiplus::Bitmap& bitmap) {
        const Gdiplus::Rect all(0, 0, static_cast<INT>(bitmap.GetWidth()), static_cast<INT>(bitmap.GetHeight()));
        Gdiplus::BitmapData data{};
        std::vector<Gdiplus::ARGB> pixels;
        // LockBits converts to 32bpp ARGB, so the premultiplied and 24-bit bitmaps compare in one
        // form; if locking fails, the empty vector is returned.
        if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return pixels;
        for (UINT y = 0; y < data.Height; ++y) {
            // Rows are stepped by Stride rather than Width * 4, because locked rows may be padded.
            const auto* row = reinterpret_cast<const Gdiplus::ARGB*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
            pixels.insert(pixels.end(), row, row + data.Width);
        }
        bitmap.UnlockBits(&data);
        return pixels;
    }

    ULONG_PTR token_ = 0;
};

TEST_F(FunctionMenuPainter, AnEarlierFrameLeavesNoTrace) {
    const auto rows = Rows();
    const BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, 300, 300, true, true, 1.0, false);
    ASSERT_TRUE(layout.valid);
    const BriselFunctionMenuItemPainter none;
    // Both paints pass 2 as the hovered row, so the two bitmaps can differ only through what was
    // there before.
    for (const Gdiplus::PixelFormat format : {PixelFormat32bppPARGB, PixelFormat32bppARGB, PixelFormat24bppRGB}) {
        SCOPED_TRACE(format);
        Gdiplus::Bitmap fresh(layout.width, layout.height, format);
        ASSERT_EQ(BriselPaintFunctionMenu(fresh, layout, rows, 2, true, L"标题", none, kBriselMenuStyleMoreMenu), S_OK);
        Gdiplus::Bitmap reused(layout.width, layout.height, format);
        {
            Gdiplus::Graphics g(&reused);
            // Opaque red leaves content that the paint must cover everywhere, including pixels
            // outside the rounded panel, for the two results to match.
            g.Clear(Gdiplus::Color(0xFFFF0000));
        }
        ASSERT_EQ(BriselPaintFunctionMenu(reused, layout, rows, 2, true, L"标题", none, kBriselMenuStyleMoreMenu), S_OK);
        const std::vector<Gdiplus::ARGB> expected = Pixels(fresh);
        // Confirms the conversion worked, because two failed locks would both return empty vectors
        // and compare equal.
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(layout.width) * layout.height);
        EXPECT_TRUE(Pixels(reused) == expected) << "painting over an old frame differs from painting a fresh bitmap";
    }
}

TEST_F(FunctionMenuPainter, HoverBadgesIconsAndFailures) {
    const auto rows = Rows();
    const BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, 600, 600, true, true, 1.0, false);
    ASSERT_TRUE(layout.valid);
    ASSERT_EQ(layout.cells.size(), 4u);
    Gdiplus::Bitmap bitmap(layout.width, layout.height, PixelFormat32bppPARGB);
    std::vector<std::string> painted;
    // Records each action it is asked to draw; non-tool slots get nothing drawn and S_FALSE, and
    // tools get a solid green fill of the given rect.
    const BriselFunctionMenuItemPainter painter = [&](Gdiplus::Graphics& g, const BriselDocumentToolbarSlotProductSettings& slot,
                                                      const Gdiplus::Rect& rect) -> HRESULT {
        painted.push_back(slot.action);
        if (slot.kind != "tool") return S_FALSE;
        Gdiplus::SolidBrush green(Gdiplus::Color(0xFF00FF00));
        g.FillRectangle(&green, rect);
        return S_OK;
    };
    ASSERT_EQ(BriselPaintFunctionMenu(bitmap, layout, rows, 2, false, L"标题", painter, kBriselMenuStyleAssignment), S_OK);
    // The header row never reaches the painter, and items arrive in row order.
    EXPECT_EQ(painted, (std::vector<std::string>{"photoshop.adjustment.levels", "moveTool", "handTool"}));
    const BriselMenuRect levels = layout.cells[1].rect;
    const BriselMenuRect move = layout.cells[2].rect;
    // The grouped row's icon starts 10 + 2 px in; a command the painter skipped gets the accent badge.
    EXPECT_GT(CountColour(bitmap, {levels.left + 12, levels.top, levels.left + 12 + 24, levels.bottom}, 0xFFFFB54D), 3);
    EXPECT_EQ(CountColour(bitmap, {move.left + 12, move.top, move.left + 12 + 24, move.bottom}, 0xFFFFB54D), 0);
    // Many green pixels show that the rect handed to the painter lies inside the move row's cell.
    EXPECT_GT(CountColour(bitmap, move, 0xFF00FF00), 400);
    // Hover index 2 is the move row, so its top-right corner carries the hover colour and the
    // levels row's does not.
    EXPECT_EQ(Pixel(bitmap, move.right - 3, move.top + 2), 0xFF423625u) << "the hovered row";
    EXPECT_NE(Pixel(bitmap, levels.right - 3, levels.top + 2), 0xFF423625u);
    // In PARGB, a fully transparent pixel reads back as 0.
    EXPECT_EQ(Pixel(bitmap, 0, 0), 0u) << "outside the rounded panel stays transparent";
    // A disabled footer is grey and never highlighted.
    const BriselMenuRect footer = layout.footer;
    EXPECT_NE(Pixel(bitmap, footer.right - 3, footer.bottom - 3), 0xFF423625u);
    EXPECT_EQ(Pixel(bitmap, footer.left + 12, footer.top + 15), 0xFFAAAAAAu);

    const BriselFunctionMenuItemPainter failing = [](Gdiplus::Graphics&, const BriselDocumentToolbarSlotProductSettings&,
                                                     const Gdiplus::Rect&) -> HRESULT { return E_ACCESSDENIED; };
    // The painter's failure code comes back from BriselPaintFunctionMenu unchanged rather than as
    // S_OK.
    EXPECT_EQ(BriselPaintFunctionMenu(bitmap, layout, rows, -1, true, L"", failing, kBriselMenuStyleMoreMenu), E_ACCESSDENIED);
}

TEST_F(FunctionMenuPainter, RowsScrolledOutOfTheViewportAreClipped) {
    std::vector<BriselFunctionMenuItem> rows(1);
    rows[0].rowKind = kBriselMenuRowHeader;
    rows[0].section = 1;
    for (int i = 0; i < 30; ++i) {
        BriselFunctionMenuItem r;
        r.section = 1;
        r.grouped = true;
        r.slot = {"command", "photoshop.adjustment.levels"};
        rows.push_back(r);
    }
    // Thirty grouped rows overflow a 300-px-high menu, which the next assertion confirms.
    BriselMenuLayout layout = BriselLayoutFunctionMenu(rows, 400, 300, false, false, 1.0, false);
    ASSERT_TRUE(layout.valid);
    ASSERT_GT(layout.contentHeight, layout.viewport.Height());
    // The offset is written after layout, so the paint has to take it from the layout it is given.
    layout.scrollOffset = 17;
    Gdiplus::Bitmap bitmap(layout.width, layout.height, PixelFormat32bppPARGB);
    int calls = 0;
    const BriselFunctionMenuItemPainter counting = [&](Gdiplus::Graphics&, const BriselDocumentToolbarSlotProductSettings&,
                                                       const Gdiplus::Rect&) -> HRESULT {
        ++calls;
        // Returning S_FALSE makes every drawn command get the accent badge, which the margin check
        // below looks for.
        return S_FALSE;
    };
    ASSERT_EQ(BriselPaintFunctionMenu(bitmap, layout, rows, -1, false, L"", counting, kBriselMenuStyleAssignment), S_OK);
    // Upper bound that treats 34 px as the row pitch; for example, a 200-px viewport gives (200 +
    // 17) / 34 + 1 = 7 rows that can show at least in part.
    const int visibleRows = (layout.viewport.Height() + 17) / 34 + 1;
    EXPECT_LE(calls, visibleRows) << "rows wholly outside the viewport are skipped";
    // More than three calls shows rows are still painted, so the bound above is not met by
    // painting nothing.
    EXPECT_GT(calls, 3);
    // Nothing of the rows reaches the bottom margin below the viewport.
    EXPECT_EQ(CountColour(bitmap, {20, layout.viewport.bottom + 2, layout.width - 20, layout.height - 4}, 0xFFFFB54D), 0);
    // The scroll bar sits at the right edge inside the viewport.
    EXPECT_EQ(Pixel(bitmap, layout.width - 6, layout.viewport.top + 5), 0xFFAAAAAAu);
}

}  // namespace
}  // namespace brisel
