// The pill, the brush dials and the timer popup: their pixels, and the pill's window on the screen.

#include "native/document_toolbar/layered_popup_window.h"
#include "native/document_toolbar/timer_popup_model.h"
#include "native/document_toolbar/timer_popup_painter.h"
#include "native/document_toolbar/toolbar_brush_dials.h"
#include "tests/support/window_inspector_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace brisel {
namespace {

// Expected unpremultiplied 0xRRGGBB colours of the dial's unlit track, for an available dial and
// for an unavailable one.
constexpr std::uint32_t kTrack = 0x63666E;
constexpr std::uint32_t kTrackUnavailable = 0x85878C;
// The dial and icon colour the tests pass in. It differs from both track colours, so lit and unlit
// pixels can be told apart.
constexpr std::uint32_t kRed = 0xFF0000;

// Starts GDI+ before each test that draws with it and shuts it down afterwards; a failed start
// aborts the test in SetUp.
class GdiplusSession : public ::testing::Test {
protected:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};

// Pixels are 0xAARRGGBB, so the top byte is the alpha.
std::uint32_t Alpha(std::uint32_t pixel) { return pixel >> 24; }

// The pixel's colour before premultiplication, 0xRRGGBB.
std::uint32_t Unpremultiplied(std::uint32_t pixel) {
    const std::uint32_t a = Alpha(pixel);
    if (a == 0) return 0;
    // Divides each channel by alpha, with half the alpha added to round. For alpha 128 and a
    // stored channel of 64: (64*255+64)/128 = 128. The result is capped at 255.
    const auto channel = [&](int shift) {
        return std::min<std::uint32_t>(255, (((pixel >> shift) & 0xFF) * 255 + a / 2) / a);
    };
    return (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// The largest difference over the blue, green and red bytes; alpha is ignored because shift stops
// at 16.
int ChannelDistance(std::uint32_t a, std::uint32_t b) {
    int distance = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        distance = std::max(distance, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    }
    return distance;
}

// Visits the pixels that lie on the ring only (no disc samples), with their direction.
void ForRingPixels(int size, const std::function<void(std::size_t index, float angle)>& visit) {
    // Keeps only pixels where more than 128 of the coverage samples fall on the ring and none fall
    // on the inner disc, so edge pixels blended with the disc or the outside are not
    // colour-checked.
    const BriselDialRingCoverage& coverage = BriselDialRingCoverageFor(size);
    for (std::size_t i = 0; i < coverage.samples.size(); ++i) {
        if (coverage.samples[i].ringSamples > 128 && coverage.samples[i].discSamples == 0) visit(i, coverage.samples[i].angle);
    }
}

TEST(BrushDials, RingColourFollowsTheProgressCounterClockwiseFromTheTop) {
    constexpr int kSize = 88;
    const struct {
        double progress;
        bool available;
        // Angles run as fractions of a turn. A litFrom of 2.0 lies beyond every angle in these
        // cases, so no pixel counts as lit and every ring pixel takes the unlit check.
        float litFrom;  // ring pixels whose direction lies in [litFrom, litTo] carry the dial colour
        float litTo;
        std::uint32_t unlit;
    } cases[] = {
        {0.0, true, 2.0f, 2.0f, kTrack},              // nothing lit
        {1.0, true, 0.0f, 1.0f, kTrack},              // all lit
        {1.0, false, 2.0f, 2.0f, kTrackUnavailable},  // unavailable: track only, whatever the value
        {0.25, true, 0.03f, 0.22f, kTrack},           // top to left
    };
    for (const auto& c : cases) {
        // The third argument is false, so the dial is drawn in its normal state rather than the
        // active one.
        const auto pixels = BriselRenderDialRing(c.progress, c.available, false, kRed, kSize);
        // One pixel per position, row-major, for a square of kSize by kSize.
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kSize * kSize));
        int lit = 0;
        int unlit = 0;
        ForRingPixels(kSize, [&](std::size_t index, float angle) {
            const std::uint32_t colour = Unpremultiplied(pixels[index]);
            if (angle >= c.litFrom && angle <= c.litTo) {
                EXPECT_LE(ChannelDistance(colour, kRed), 3) << "progress " << c.progress << " angle " << angle;
                ++lit;
            } else if (c.litFrom > 1.0f || (angle > c.litTo + 0.05f && angle < 0.97f)) {
                EXPECT_LE(ChannelDistance(colour, c.unlit), 3) << "progress " << c.progress << " angle " << angle;
                ++unlit;
            }
        });
        // Guards against a coverage table that offers no pixel at all, which would let the case
        // pass without checking anything.
        EXPECT_GT(lit + unlit, 0) << c.progress;
    }
}

TEST(BrushDials, DiscAndOutsidePixels) {
    constexpr int kSize = 44;
    const auto normal = BriselRenderDialRing(0.5, true, false, kRed, kSize);
    const auto active = BriselRenderDialRing(0.5, true, true, kRed, kSize);
    // Pixel (22, 22) of the 44 by 44 bitmap, in the inner disc.
    const std::size_t centre = 22 * kSize + 22;
    EXPECT_EQ(normal[centre], 0xFF424242u);
    EXPECT_EQ(active[centre], 0xFF383B40u) << "the dial under the pointer";
    // Indices 0, 43 and 1935 are the top-left, top-right and bottom-right corners; all must be
    // fully transparent.
    for (const std::size_t corner : {std::size_t{0}, std::size_t{kSize - 1}, std::size_t{kSize * kSize - 1}}) {
        EXPECT_EQ(normal[corner], 0u) << "outside the outer circle";
    }
    // Edge pixels of the ring are partly covered: their alpha is below opaque but not zero.
    bool partial = false;
    for (const std::uint32_t pixel : normal) partial = partial || (Alpha(pixel) > 0 && Alpha(pixel) < 255);
    EXPECT_TRUE(partial);
}

// The index-th set flag maps to 2 plus its position among the four flags. All set, index 3 gives
// 5; flags {false, true, false, true}, index 1 gives the fourth flag, 5. An index past the last
// set flag, a negative index or no flags give 0.
TEST(BrushDials, VisibleKindsWalkTheFlagsInOrder) {
    const struct {
        BriselBrushDialFlags flags;
        int index;
        int kind;
    } cases[] = {
        {{true, true, true, true}, 0, 2},   {{true, true, true, true}, 3, 5},   {{true, true, true, true}, 4, 0},
        {{false, true, false, true}, 0, 3}, {{false, true, false, true}, 1, 5}, {{false, false, true, false}, 0, 4},
        {{false, false, false, false}, 0, 0}, {{true, true, true, true}, -1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(BriselVisibleBrushDialKind(c.flags, c.index), c.kind) << c.index;
}

// A 200 by 40 rectangle lies flat and a 40 by 200 one stands upright. In each, the middle pixel
// must be opaque in the fill colour, one point must be covered and one corner must stay
// transparent.
TEST_F(GdiplusSession, PillIsACapsuleTurnedUprightForTallRectangles) {
    const struct {
        int width;
        int height;
        POINT inside;
        POINT outside;
    } cases[] = {
        {200, 40, {100, 1}, {1, 1}},    // lying: the straight edge reaches the top, the corner is cut
        {40, 200, {1, 100}, {1, 1}},    // upright: the straight edge reaches the left side
        {40, 200, {20, 2}, {39, 199}},  // the round end covers the top middle
    };
    for (const auto& c : cases) {
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
        ASSERT_EQ(BriselRenderPillBitmap(c.width, c.height, &bitmap), S_OK);
        ASSERT_EQ(static_cast<int>(bitmap->GetWidth()), c.width);
        ASSERT_EQ(static_cast<int>(bitmap->GetHeight()), c.height);
        Gdiplus::Color colour;
        ASSERT_EQ(bitmap->GetPixel(c.width / 2, c.height / 2, &colour), Gdiplus::Ok);
        EXPECT_EQ(colour.GetValue(), 0xFF424242u);
        ASSERT_EQ(bitmap->GetPixel(c.inside.x, c.inside.y, &colour), Gdiplus::Ok);
        EXPECT_GT(colour.GetA(), 200) << c.width << "x" << c.height;
        ASSERT_EQ(bitmap->GetPixel(c.outside.x, c.outside.y, &colour), Gdiplus::Ok);
        EXPECT_EQ(colour.GetA(), 0) << c.width << "x" << c.height;
    }
    std::unique_ptr<Gdiplus::Bitmap> none;
    // A zero width is refused with E_INVALIDARG.
    EXPECT_EQ(BriselRenderPillBitmap(0, 40, &none), E_INVALIDARG);
}

// Registers the window class once per process through the static flag, then creates a layered,
// topmost, non-activating popup at (10, 10), 50 by 50. It has no WS_VISIBLE, so it starts hidden.
HWND MakeLayeredWindow() {
    static const wchar_t* kClass = L"BriselPillTestWindow";
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW window_class{sizeof(window_class)};
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = kClass;
        ::RegisterClassExW(&window_class);
        registered = true;
    }
    return ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, L"", WS_POPUP,
                             10, 10, 50, 50, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

TEST_F(GdiplusSession, PillWindowMovesShowsAndRefusesAnEmptyRectangleBeforeMoving) {
    HWND window = MakeLayeredWindow();
    ASSERT_NE(window, nullptr);
    // Left equals right, so the rectangle has no width. It must be refused before the window is
    // moved or shown.
    EXPECT_EQ(BriselPresentPillWindow(window, RECT{300, 200, 300, 400}), E_INVALIDARG);
    RECT rect{};
    ::GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 10) << "an empty rectangle leaves the window where it was";
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(BriselPresentPillWindow(nullptr, RECT{0, 0, 10, 10}), E_INVALIDARG);

    // 40 by 200 pixels, so the pill is drawn upright.
    const RECT target{300, 200, 340, 400};
    ASSERT_EQ(BriselPresentPillWindow(window, target), S_OK);
    ::GetWindowRect(window, &rect);
    EXPECT_TRUE(::EqualRect(&rect, &target));
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_TRUE((::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    // The window server shows the layered picture once this thread has pumped its messages.
    std::uint32_t middle = 0;
    // Polls the screen for up to five seconds, pumping messages and sleeping 20 ms between
    // captures, until the composited pixel appears.
    const ULONGLONG deadline = ::GetTickCount64() + 5000;
    do {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        test::ScreenCapture capture;
        // Samples row 100, column 20 of the capture, the centre of the 40 by 200 target, with
        // alpha masked off.
        if (test::CaptureScreen(target, &capture)) middle = capture.pixels[static_cast<std::size_t>(100) * capture.width + 20] & 0xFFFFFFu;
        if (middle == 0x424242u) break;
        ::Sleep(20);
    } while (::GetTickCount64() < deadline);
    EXPECT_EQ(middle, 0x424242u) << "the capsule's middle on the screen";
    ::DestroyWindow(window);
}

// How many pixels of the rectangle show the popup's text colour (#EBEBEB).
int TextPixels(Gdiplus::Bitmap& bitmap, const BriselMenuRect& rect) {
    // A pixel counts when each of its colour channels is within 0x1F of the text colour, which
    // allows for antialiased glyph edges.
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            Gdiplus::Color colour;
            if (bitmap.GetPixel(x, y, &colour) == Gdiplus::Ok && ChannelDistance(colour.GetValue() & 0xFFFFFF, 0xEBEBEB) < 0x20) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(GdiplusSession, TimerPopupWritesItsTextsEvenWithoutItsFaces) {
    BriselTimerPopupModel model;
    model.Reset("countdown", 5400.0);
    const std::vector<BriselFunctionMenuItem> rows = model.BuildItems();
    const BriselMenuLayout layout = model.Layout(1.5);
    ASSERT_TRUE(layout.valid);
    // A row with no cell gives an empty rectangle, so its text count is 0 and the expectation on
    // it fails.
    const auto cellOf = [&](int row) {
        for (const BriselMenuCell& cell : layout.cells) {
            if (cell.itemIndex == row) return cell.rect;
        }
        return BriselMenuRect{};
    };
    // A stand-in for the stop icon: a red square of the icon's size.
    const int iconSize = static_cast<int>(std::lround(20 * layout.scale));
    Gdiplus::Bitmap icon(iconSize, iconSize, PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics graphics(&icon);
        graphics.Clear(Gdiplus::Color(255, 255, 0, 0));
    }
    const BriselTimerPopupFaces missing{L"No Such Face Brisel", L"No Such Digits Brisel"};
    // Draws once with the default faces and once with face names that cannot be found; both times
    // the texts must still appear.
    for (const BriselTimerPopupFaces& faces : {BriselTimerPopupFaces{}, missing}) {
        Gdiplus::Bitmap bitmap(layout.width, layout.height, PixelFormat32bppPARGB);
        ASSERT_EQ(BriselDrawTimerPopup(bitmap, layout, rows, -1, &icon, faces), S_OK) << (faces.text == missing.text);
        EXPECT_GT(TextPixels(bitmap, cellOf(2)), 0) << "a mode button's label";
        EXPECT_GT(TextPixels(bitmap, cellOf(4)), 0) << "the minutes field's digits and unit";
        // The field's digits and unit are one path centred in the cell.
        const BriselMenuRect minutes = cellOf(4);
        // Text on both sides of the middle shows that the digits and unit extend across the centre
        // of the cell, not just into one half.
        const int middle = (minutes.left + minutes.right) / 2;
        EXPECT_GT(TextPixels(bitmap, BriselMenuRect{minutes.left, minutes.top, middle, minutes.bottom}), 0);
        EXPECT_GT(TextPixels(bitmap, BriselMenuRect{middle, minutes.top, minutes.right, minutes.bottom}), 0);
        const BriselMenuRect stop = cellOf(model.StopRow());
        Gdiplus::Color colour;
        // The probe is at stop.left + round(6 * 1.5) + 30/2 = stop.left + 24, at the cell's
        // vertical middle, which should be the centre of the drawn icon.
        ASSERT_EQ(bitmap.GetPixel(stop.left + static_cast<int>(std::lround(6 * layout.scale)) + iconSize / 2,
                                  (stop.top + stop.bottom) / 2, &colour),
                  Gdiplus::Ok);
        EXPECT_EQ(colour.GetValue() & 0xFFFFFF, kRed) << "the stop icon at its place";
    }
}

}  // namespace
}  // namespace brisel
