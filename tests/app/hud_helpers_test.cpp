/*
 * Checks the popup placement function against a table of cases in a fixed 1000x800 work area. It
 * also checks the brush-tool predicate and the reset and cancel rules of a tool catalog request.
 * The tooltip label and the hover tooltip are driven against a real STATIC popup owner window. A
 * global fake clock stands in for time in the hover-delay tests. Injected window factories make
 * tooltip-window creation fail, so the HRESULTs and fallback behaviour of both classes can be
 * compared.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "native/app/hud_tooltips.h"
#include "native/app/popup_placement.h"
#include "native/app/tool_catalog_request.h"

namespace brisel {
namespace {

// RECT has no equality operator, so all four edges are compared.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The inputs appear in call order, followed by the expected results. Going by the rows, side is 0
// for above, 1 right, 2 left and 3 below. Rows that are not placed, or have no arrow, expect
// all-zero rects.
struct PlacementCase {
    const char* name;
    RECT anchor;
    int side;
    int width;
    int height;
    double scale;
    bool forceBelow;
    bool withArrow;
    int gap;
    bool placed;
    RECT popup;
    RECT arrow;
};

TEST(PopupPlacement, Table) {
    const RECT work{0, 0, 1000, 800};
    // Worked rows: in "above", the anchor centre 450 minus half of 200 gives left 350, and the
    // bottom is 400-4=396. In "below with arrow", the arrow starts at 440+4=444 and is 8 deep, and
    // the popup starts at 452+4=456. In the 1.5 row, gap 6 plus arrow 12 plus gap 6 gives 24. The
    // arrow is 24x1.5=36 long, centred on 420. "pushed right" clamps the left edge from -50 to 0
    // while the arrow stays centred on the anchor's 50.
    const PlacementCase cases[] = {
        {"above, centred, no arrow", {400, 400, 500, 440}, 0, 200, 100, 1.0, false, false, 4, true,
         {350, 296, 550, 396}, {}},
        {"below with arrow", {400, 400, 500, 440}, 3, 200, 100, 1.0, false, true, 4, true,
         {350, 456, 550, 556}, {438, 444, 462, 452}},
        {"force below wins over above", {400, 400, 500, 440}, 0, 200, 100, 1.0, true, false, 0, true,
         {350, 440, 550, 540}, {}},
        {"pushed right to the left edge, arrow stays on the anchor", {40, 400, 60, 440}, 0, 200, 100, 1.0, false, true,
         4, true, {0, 284, 200, 384}, {38, 388, 62, 396}},
        {"pulled left to the right edge", {980, 400, 1000, 440}, 3, 200, 100, 1.0, false, false, 0, true,
         {800, 440, 1000, 540}, {}},
        {"above near the top is not placed", {400, 50, 500, 90}, 0, 200, 100, 1.0, false, false, 4, false, {}, {}},
        {"scale 1.5, gap 4, arrow: 24 pixels off the anchor", {400, 400, 500, 440}, 1, 200, 100, 1.5, false, true, 4,
         true, {524, 370, 724, 470}, {506, 402, 518, 438}},
        {"left with arrow", {400, 400, 500, 440}, 2, 200, 100, 1.0, false, true, 4, true, {184, 370, 384, 470},
         {388, 408, 396, 432}},
        {"right, pulled up from the bottom", {400, 760, 500, 800}, 1, 200, 100, 1.0, false, false, 0, true,
         {500, 700, 700, 800}, {}},
        {"left past the work area is not placed", {100, 400, 150, 440}, 2, 200, 100, 1.0, false, false, 4, false, {},
         {}},
        {"empty anchor", {400, 400, 400, 440}, 0, 200, 100, 1.0, false, false, 4, false, {}, {}},
        {"popup wider than the work area", {400, 400, 500, 440}, 3, 1001, 100, 1.0, false, false, 4, false, {}, {}},
        {"unknown side", {400, 400, 500, 440}, 7, 200, 100, 1.0, false, false, 4, false, {}, {}},
    };
    // Across the rows, a popup that leaves the work area along its own side is not placed
    // (50-4-100 is below 0). Along the other axis it is clamped instead, as in the row that moves
    // 730..830 up to 700..800. An empty anchor, a popup wider than the work area, or an unknown
    // side is not placed either.
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BriselPopupPlacement result =
            BriselPlacePopupBesideAnchor(work, c.anchor, c.side, c.width, c.height, c.scale, c.forceBelow, c.withArrow, c.gap);
        EXPECT_EQ(result.placed, c.placed);
        EXPECT_TRUE(SameRect(result.popup, c.popup))
            << result.popup.left << "," << result.popup.top << "," << result.popup.right << "," << result.popup.bottom;
        EXPECT_TRUE(SameRect(result.arrow, c.arrow))
            << result.arrow.left << "," << result.arrow.top << "," << result.arrow.right << "," << result.arrow.bottom;
    }
}

TEST(BrushTool, ExactlyTheFourBrushLikeTools) {
    // Only exact, case-sensitive ids count: a different case, a trailing space or a prefix is
    // rejected.
    for (const char* id : {"paintbrushTool", "wetBrushTool", "eraserTool", "smudgeTool"}) EXPECT_TRUE(BriselIsBrushTool(id)) << id;
    for (const char* id : {"PaintbrushTool", "pencilTool", "", "eraserTool ", "smudge"}) EXPECT_FALSE(BriselIsBrushTool(id)) << id;
}

TEST(ToolCatalogRequest, ResetCancelsAPendingReadOnce) {
    std::vector<std::uint64_t> cancelled;
    BriselToolCatalogRequest request;
    request.cancel = [&](std::uint64_t id) { cancelled.push_back(id); };
    // A Reset with requestId 0 has nothing pending, so cancel is not called.
    request.Reset();
    EXPECT_TRUE(cancelled.empty());
    request.requestId = 42;
    request.received = request.succeeded = true;
    request.groups.push_back({std::string("paintbrushTool"), {{"paintbrushTool", "Brush"}}});
    request.extraTools.push_back({"handTool", "Hand"});
    request.Reset();
    // The first Reset cancels 42 and zeroes the id, so the second finds nothing to cancel.
    request.Reset();
    EXPECT_EQ(cancelled, std::vector<std::uint64_t>{42});
    EXPECT_EQ(request.requestId, 0u);
    EXPECT_FALSE(request.received || request.succeeded);
    EXPECT_TRUE(request.groups.empty() && request.extraTools.empty());
    {
        // Leaving this scope runs the destructor with id 7 pending, yet the assertion below shows
        // no cancel is recorded.
        BriselToolCatalogRequest dropped;
        dropped.cancel = [&](std::uint64_t id) { cancelled.push_back(id); };
        dropped.requestId = 7;
    }
    EXPECT_EQ(cancelled.size(), 1u) << "the destructor does not cancel";
}

// The owner is a hidden STATIC popup window; only the delay test shows it.
class TooltipOwner : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"owner", WS_POPUP, 100, 100, 80, 40, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override { ::DestroyWindow(owner_); }

    static std::wstring ToolText(HWND tooltip, HWND owner, UINT_PTR id) {
        wchar_t buffer[256] = {};
        TTTOOLINFOW tool{};
        // The V2 size is used so the message is accepted; TTM_GETTEXTW copies at most wParam
        // characters into lpszText.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = owner;
        tool.uId = id;
        tool.lpszText = buffer;
        ::SendMessageW(tooltip, TTM_GETTEXTW, ARRAYSIZE(buffer), reinterpret_cast<LPARAM>(&tool));
        return buffer;
    }

    HWND owner_ = nullptr;
};

TEST_F(TooltipOwner, LabelChangesOnlyOnANewIdOrText) {
    BriselTooltipLabel label;
    ASSERT_EQ(label.Create(owner_), S_OK);
    EXPECT_TRUE(label.SetText(1, "Waiting for Photoshop"));
    // The label's tool is registered under the owner's own handle as its id, while the hover tip
    // uses id 1.
    EXPECT_EQ(ToolText(label.TooltipWindow(), owner_, reinterpret_cast<UINT_PTR>(owner_)), L"Waiting for Photoshop");
    EXPECT_FALSE(label.SetText(1, "Waiting for Photoshop"));
    // SetText reports a change whenever the id or the text differs from the stored pair.
    EXPECT_TRUE(label.SetText(0, "Waiting for Photoshop")) << "the id alone is a change";
    // An invalid UTF-8 sequence still counts as a change, but the window then shows empty text.
    EXPECT_TRUE(label.SetText(0, "\xC3\x28"));
    EXPECT_EQ(ToolText(label.TooltipWindow(), owner_, reinterpret_cast<UINT_PTR>(owner_)), L"") << "invalid UTF-8 shows nothing";
    EXPECT_TRUE(label.SetText(0, ""));
    label.Destroy();
    EXPECT_EQ(label.TooltipWindow(), nullptr);
    // After Destroy the text is kept with no window to show it.
    EXPECT_TRUE(label.SetText(2, "no window")) << "stored without a tooltip window";
}

// A global is used because SetClock takes a plain function pointer, which cannot capture state.
std::uint64_t g_now = 5000;
std::uint64_t FakeClock() { return g_now; }

TEST_F(TooltipOwner, HoverKeepsTheDelayForTheSameItemAndRestartsForAnother) {
    BriselHoverTooltip hover;
    // Any hover before Create fails with E_UNEXPECTED.
    EXPECT_EQ(hover.SetHoverItem(3, "Brush", POINT{10, 10}), E_UNEXPECTED) << "no tooltip window yet";
    ASSERT_EQ(hover.Create(owner_, 77), S_OK);
    hover.SetClock(&FakeClock);

    g_now = 5000;
    ASSERT_EQ(hover.SetHoverItem(3, "Brush", POINT{10, 10}), S_OK);
    EXPECT_EQ(hover.HoverStart(), 5000u);
    g_now = 5600;
    ASSERT_EQ(hover.SetHoverItem(3, "Brush size", POINT{12, 10}), S_OK);
    // Same id: the text and position update, but the hover start stays at 5000.
    EXPECT_EQ(hover.HoverStart(), 5000u) << "same item: the delay is not restarted";
    EXPECT_EQ(hover.Text(), L"Brush size");
    EXPECT_EQ(ToolText(hover.TooltipWindow(), owner_, 1), L"Brush size");
    ASSERT_EQ(hover.SetHoverItem(4, "Opacity", POINT{30, 10}), S_OK);
    EXPECT_EQ(hover.HoveredItem(), 4);
    // A new id restarts the delay from the current clock value of 5600.
    EXPECT_EQ(hover.HoverStart(), 5600u);

    // Text that cannot be converted clears the hover entirely: the item goes back to -1, the start
    // to 0 and the text to empty.
    EXPECT_EQ(hover.SetHoverItem(5, "\xFF", POINT{}), HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(hover.HoveredItem(), -1);
    EXPECT_EQ(hover.HoverStart(), 0u);
    EXPECT_TRUE(hover.Text().empty());

    ASSERT_EQ(hover.SetHoverItem(4, "Opacity", POINT{30, 10}), S_OK);
    // Both an id of -1 and empty text clear the hover item.
    EXPECT_EQ(hover.SetHoverItem(-1, "Opacity", POINT{}), S_OK);
    EXPECT_EQ(hover.HoveredItem(), -1);
    ASSERT_EQ(hover.SetHoverItem(4, "Opacity", POINT{30, 10}), S_OK);
    EXPECT_EQ(hover.SetHoverItem(4, "", POINT{}), S_OK);
    EXPECT_EQ(hover.HoveredItem(), -1);
}

// The delay is 1000 ms, counted inclusively: 10999-10000 keeps the tip hidden and 11000-10000
// shows it.
TEST_F(TooltipOwner, HoverShowsAfterTheDelayOnlyOverAVisibleOwner) {
    BriselHoverTooltip hover;
    ASSERT_EQ(hover.Create(owner_, 77), S_OK);
    hover.SetClock(&FakeClock);
    ::ShowWindow(owner_, SW_SHOWNOACTIVATE);
    g_now = 10000;
    ASSERT_EQ(hover.SetHoverItem(1, "Hardness", POINT{200, 200}), S_OK);
    g_now = 10999;
    hover.OnTimer();
    EXPECT_FALSE(::IsWindowVisible(hover.TooltipWindow()));
    g_now = 11000;
    hover.OnTimer();
    // The point 200,200 is used as screen coordinates: the owner sits at 100,100, yet the tip
    // lands near 212,220.
    EXPECT_TRUE(::IsWindowVisible(hover.TooltipWindow()));
    RECT shown{};
    ::GetWindowRect(hover.TooltipWindow(), &shown);
    // 12 right of and 20 below the anchor; the tooltip's own frame may shift it by a pixel.
    EXPECT_NEAR(shown.left, 212, 2);
    EXPECT_NEAR(shown.top, 220, 2);
    hover.Hide();
    EXPECT_FALSE(::IsWindowVisible(hover.TooltipWindow()));
}

// Creation failure depends on the last-error value the factory leaves behind along with its null
// window.
HWND FailingTooltipWindow(HWND) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
HWND FailingTooltipWindowWithoutCode(HWND) {
    ::SetLastError(ERROR_SUCCESS);
    return nullptr;
}

TEST_F(TooltipOwner, HoverTipIsClickThroughAndNeverActivated) {
    BriselHoverTooltip hover;
    ASSERT_EQ(hover.Create(owner_, 77), S_OK);
    const HWND tip = hover.TooltipWindow();
    const LONG_PTR styles = ::GetWindowLongPtrW(tip, GWL_EXSTYLE);
    const LONG_PTR wanted = WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
    EXPECT_EQ(styles & wanted, wanted);
    // Hit tests report HTTRANSPARENT, so mouse input passes to whatever window lies beneath the
    // tip.
    EXPECT_EQ(::SendMessageW(tip, WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTTRANSPARENT);
    const LPARAM click = MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN);
    // Clicks never activate the tip, so the window under the mouse keeps focus.
    EXPECT_EQ(::SendMessageW(tip, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(owner_), click), MA_NOACTIVATE);
}

// The hover tip and the status label alike.
TEST_F(TooltipOwner, TooltipWindowFailures) {
    const struct {
        const char* what;
        HWND (*factory)(HWND);
        HRESULT result;
    } cases[] = {
        {"a Win32 error fails the owner's creation", &FailingTooltipWindow, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)},
        {"no error code: the owner goes on without a tooltip", &FailingTooltipWindowWithoutCode, S_FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BriselHoverTooltip hover;
        hover.SetWindowFactory(c.factory);
        // A set error code becomes the HRESULT that Create returns; an error of zero gives S_FALSE
        // and no window.
        EXPECT_EQ(hover.Create(owner_, 77), c.result);
        EXPECT_EQ(hover.TooltipWindow(), nullptr);
        EXPECT_EQ(hover.SetHoverItem(1, "Hardness", POINT{}), E_UNEXPECTED);

        BriselTooltipLabel label;
        label.SetWindowFactory(c.factory);
        EXPECT_EQ(label.Create(owner_), c.result);
        EXPECT_EQ(label.TooltipWindow(), nullptr);
        // Unlike the hover tip, the label still accepts and stores text when it has no window.
        EXPECT_TRUE(label.SetText(1, "Waiting for Photoshop")) << "the status is kept without a window";
        EXPECT_EQ(label.Text(), "Waiting for Photoshop");
    }
}

}  // namespace
}  // namespace brisel
