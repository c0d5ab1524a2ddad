/*
 * Tests the error window's text and layout helpers. Each report is checked as UTF-8 and either
 * given a bilingual header or replaced by a fixed message, and pending texts are collected up to a
 * cap, with a count of the rest. The displayed text is built by appending lines under a line limit
 * and a UTF-16 unit limit, then joining them with blank lines and an overflow note. Layout tests
 * compute the frame limits, the fitted window rectangle and the control rectangles from the work
 * area, the non-client size and the DPI, scaling from 96 DPI through BriselScaleForDpi.
 */
#include "native/app/operation_error_layout.h"
#include "native/app/operation_error_presenter.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// The bilingual header placed before each ordinary report.
constexpr wchar_t kHeader[] =
    L"操作未完成，请查看以下原因。\nThe operation could not be completed. See the reason below.\n\n";
// Shown instead of the report when the report is empty or its bytes are not valid UTF-8.
constexpr wchar_t kUndecodable[] =
    L"操作失败，无法读取错误信息。\nAn operation failed, but its error message could not be decoded.";

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(OperationErrorText, FormatsEachKindOfReport) {
    const struct {
        std::string text;
        std::wstring shown;
    } cases[] = {
        {"Could not queue the Photoshop brush change.",
         std::wstring(kHeader) + L"Could not queue the Photoshop brush change."},
        {"\xE6\x97\xA0\xE6\xB3\x95 a\nb", std::wstring(kHeader) + L"无法 a\nb"},
        {"Could not open Native settings.",
         L"无法打开设置界面，请重试或生成问题报告。\nCould not open Settings. Try again or generate a problem report."},
        {"Could not open Native settings. ", std::wstring(kHeader) + L"Could not open Native settings. "},
        {"", kUndecodable},
        {"bad \xC3\x28 byte", kUndecodable},
        {"\xED\xA0\x80", kUndecodable},  // an encoded surrogate
    };
    // Only an exact match picks the settings message; the same text with a trailing space gets the
    // generic header.
    for (const auto& c : cases) EXPECT_EQ(BriselFormatOperationErrorText(c.text), c.shown) << c.text;
}

TEST(OperationErrorPendingList, KeepsSixtyFourDistinctTextsAndCountsTheRest) {
    BriselOperationErrorPendingList pending;
    // The loop adds 70 distinct texts, and each repeat of "failure 0" is ignored.
    for (int i = 0; i < 70; ++i) {
        pending.Add("failure " + std::to_string(i));
        pending.Add("failure 0");  // a duplicate of a pending text is neither kept nor counted
    }
    BriselOperationErrorPendingList::Batch batch = pending.Take();
    ASSERT_EQ(batch.texts.size(), 64u);
    EXPECT_EQ(batch.texts.front(), "failure 0");
    EXPECT_EQ(batch.texts.back(), "failure 63");
    // Texts 64 through 69 are counted but not kept: 70 - 64 = 6.
    EXPECT_EQ(batch.dropped, 6u);
    EXPECT_TRUE(pending.Empty());

    const std::vector<std::wstring> lines = BriselOperationErrorBatchLines(batch);
    // 64 formatted texts, plus one line giving the dropped count.
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_EQ(lines[0], std::wstring(kHeader) + L"failure 0");
    EXPECT_EQ(lines[64], L"其他错误 / Additional failures: 6");

    // The count starts again after a presentation.
    pending.Add("late");
    batch = pending.Take();
    EXPECT_EQ(batch.dropped, 0u);
    // When nothing was dropped, no count line is added.
    EXPECT_EQ(BriselOperationErrorBatchLines(batch), std::vector<std::wstring>{std::wstring(kHeader) + L"late"});
}

TEST(OperationErrorLayout, ScalesLengthsWithHalvesAwayFromZero) {
    const struct {
        int length;
        UINT dpi;
        int scaled;
    } cases[] = {{32, 96, 32}, {32, 144, 48}, {21, 120, 26}, {2, 120, 3}, {84, 168, 147}, {420, 192, 840}};
    for (const auto& c : cases) EXPECT_EQ(BriselScaleForDpi(c.length, c.dpi), c.scaled) << c.length << "@" << c.dpi;
}

std::vector<std::wstring> NumberedLines(int count) {
    std::vector<std::wstring> lines;
    for (int i = 0; i < count; ++i) lines.push_back(L"line " + std::to_wstring(i));
    return lines;
}

TEST(OperationErrorLayout, AppendsLinesWithinTheLimits) {
    const std::wstring max_line(kBriselOperationErrorMaxUnits, L'x');
    // Two halves and a separator fill the limit exactly.
    const std::wstring half(kBriselOperationErrorMaxUnits / 2 - 2, L'y');
    const std::wstring other_half(half.size(), L'z');
    const struct {
        const char* name;
        std::vector<std::wstring> first;
        std::vector<std::wstring> second;
        std::vector<std::wstring> lines;  // after both appends
        bool overflow;
        // Raising the overflow note counts as a change even when no line is added.
        bool second_changed;
    } cases[] = {
        {"line feeds become CR LF", {L"a\nb", L"\nc\r\n"}, {}, {L"a\r\nb", L"\r\nc\r\n"}, false, false},
        {"equal after conversion is skipped", {L"a\nb"}, {L"a\r\nb", L"a\nb"}, {L"a\r\nb"}, false, false},
        {"the 17th line raises the note", NumberedLines(17), {}, NumberedLines(16), true, false},
        {"a later batch past 16 lines", NumberedLines(16), {L"line 3", L"new"}, NumberedLines(16), true, true},
        {"the note is raised once", NumberedLines(17), {L"more"}, NumberedLines(16), true, false},
        {"a line at the unit limit fits", {max_line}, {}, {max_line}, false, false},
        {"a longer line is dropped", {max_line + L"x", L"ok"}, {}, {L"ok"}, true, false},
        {"CR LF growth past the limit", {std::wstring(kBriselOperationErrorMaxUnits - 2, L'x') + L"\n\n"}, {}, {}, true,
         false},
        {"the separator counts", {max_line}, {L"z"}, {max_line}, true, true},
        {"two halves and a separator fit", {half}, {other_half}, {half, other_half}, false, true},
        {"one unit more does not", {half}, {other_half + L"!"}, {half}, true, true},
    };
    // Each case starts from an empty state. At most 16 lines are kept, and the note is raised
    // once. A line of max - 2 units with two line feeds grows to max + 2 units after CR LF
    // conversion, so it is dropped. Two halves of max/2 - 2 units total max - 4, and the four-unit
    // blank-line separator brings the total to exactly max, so one more unit overflows.
    for (const auto& c : cases) {
        BriselOperationErrorLines state;
        BriselAppendOperationErrorLines(state, c.first);
        EXPECT_EQ(BriselAppendOperationErrorLines(state, c.second), c.second_changed) << c.name;
        EXPECT_EQ(state.lines, c.lines) << c.name;
        EXPECT_EQ(state.overflow_note, c.overflow) << c.name;
        // units never exceeds the limit, whatever is dropped.
        EXPECT_LE(state.units, kBriselOperationErrorMaxUnits) << c.name;
    }
}

TEST(OperationErrorLayout, BuildsTheDisplayedTextWithTheNoteOnceAtTheEnd) {
    BriselOperationErrorLines state;
    // An empty state with no note gives empty text.
    EXPECT_EQ(BriselBuildOperationErrorDisplayText(state), L"");
    state.overflow_note = true;
    EXPECT_EQ(BriselBuildOperationErrorDisplayText(state), kBriselOperationErrorOverflowNote);
    state.lines = {L"one", L"two\r\nlines"};
    // Lines are joined by a blank line, \r\n\r\n, and the note follows after another blank line.
    EXPECT_EQ(BriselBuildOperationErrorDisplayText(state),
              std::wstring(L"one\r\n\r\ntwo\r\nlines\r\n\r\n") + kBriselOperationErrorOverflowNote);
    state.overflow_note = false;
    EXPECT_EQ(BriselBuildOperationErrorDisplayText(state), L"one\r\n\r\ntwo\r\nlines");
}

TEST(OperationErrorLayout, FramesTheTextInsideTheWorkArea) {
    // The non-client size adds 16 pixels of width and 39 of height around the client area.
    const SIZE nc{16, 39};
    const struct {
        const char* name;
        RECT work;
        UINT dpi;
        HRESULT result;
        int client_width;
        int text_height_limit;
    } cases[] = {
        {"wide monitor", {0, 0, 1920, 1040}, 96, S_OK, 420, 360},
        {"scaled", {0, 0, 1920, 1040}, 144, S_OK, 630, 540},
        {"narrow", {0, 0, 16 + 300, 1040}, 96, S_OK, 300, 360},
        {"client width 109", {0, 0, 16 + 109, 1040}, 96, S_OK, 109, 360},
        {"client width 108", {0, 0, 16 + 108, 1040}, 96, E_INVALIDARG, 108, 360},
        {"client width 162 at 144 DPI", {0, 0, 16 + 162, 1040}, 144, E_INVALIDARG, 162, 540},
        {"text height 32", {100, 100, 1100, 100 + 39 + 84 + 32}, 96, S_OK, 420, 32},
        {"text height 31", {100, 100, 1100, 100 + 39 + 84 + 31}, 96, E_INVALIDARG, 420, 31},
        {"low", {0, 0, 1920, 300}, 96, S_OK, 420, 300 - 39 - 84},
    };
    // Client width is 420 scaled, capped at the work width minus 16. The text height limit is 360
    // scaled, capped at the work height minus 39 minus 84. At 96 DPI a client width of 109 passes
    // and 108 fails; at 144 DPI, 162 fails. A text limit of 32 passes and 31 fails. For the low
    // area the limit is 300 - 39 - 84 = 177.
    for (const auto& c : cases) {
        const BriselOperationErrorFrame frame = BriselComputeOperationErrorFrame(c.work, nc, c.dpi);
        EXPECT_EQ(frame.result, c.result) << c.name;
        EXPECT_EQ(frame.client_width, c.client_width) << c.name;
        EXPECT_EQ(frame.text_height_limit, c.text_height_limit) << c.name;
        // The text width leaves 88 scaled pixels beside the text: 420 - 88 = 332 at 96 DPI.
        if (SUCCEEDED(c.result)) EXPECT_EQ(frame.text_width, c.client_width - BriselScaleForDpi(88, c.dpi)) << c.name;
    }
}

TEST(OperationErrorLayout, FitsTheWindowToTheMeasuredText) {
    const SIZE nc{16, 39};
    const RECT work{0, 0, 1920, 1040};
    const struct {
        const char* name;
        int measured;
        UINT dpi;
        POINT anchor;
        bool scrolling;
        int text_area;
        RECT window;
    } cases[] = {
        {"one line gets 32 pixels", 19, 96, {100, 50}, false, 32, {100, 50, 100 + 436, 50 + 39 + 116}},
        {"at the limit", 360, 96, {0, 0}, false, 360, {0, 0, 436, 39 + 444}},
        {"taller scrolls", 361, 96, {0, 0}, true, 360, {0, 0, 436, 39 + 444}},
        {"scaled minimum", 19, 144, {0, 0}, false, 48, {0, 0, 646, 39 + 48 + 126}},
        {"pulled back from the right and bottom", 100, 96, {1800, 1000}, false, 100,
         {1920 - 436, 1040 - 223, 1920, 1040}},
        {"pushed in from the left and top", 100, 96, {-50, -20}, false, 100, {0, 0, 436, 223}},
    };
    // The window is 420 scaled + 16 wide and 39 + text area + 84 scaled tall. One line measuring
    // 19 pixels is raised to the 32-pixel minimum, giving a height of 39 + 116, and text taller
    // than 360 scrolls inside a 360-pixel area. At (1800, 1000) the 436 x 223 window is moved so
    // its right and bottom edges meet 1920 and 1040; a negative anchor is moved to (0, 0).
    for (const auto& c : cases) {
        const BriselOperationErrorFrame frame = BriselComputeOperationErrorFrame(work, nc, c.dpi);
        const BriselOperationErrorFit fit = BriselFitOperationErrorWindow(frame, c.measured, nc, c.anchor, work, c.dpi);
        EXPECT_EQ(fit.scrolling, c.scrolling) << c.name;
        EXPECT_EQ(fit.text_area_height, c.text_area) << c.name;
        EXPECT_TRUE(SameRect(fit.window, c.window)) << c.name << ": " << fit.window.left << "," << fit.window.top
                                                    << "," << fit.window.right << "," << fit.window.bottom;
    }
}

TEST(OperationErrorLayout, PlacesWindowsAndControls) {
    // A window larger than the work area keeps its right and bottom edges inside.
    const POINT kept = BriselKeepInsideWorkArea(POINT{10, 10}, SIZE{300, 200}, RECT{0, 0, 200, 100});
    // x = 200 - 300: the right edge stays inside the work area even though the left edge leaves
    // it.
    EXPECT_EQ(kept.x, -100);
    EXPECT_EQ(kept.y, -100);
    const POINT centre = BriselCentreInWorkArea(SIZE{436, 155}, RECT{100, 50, 100 + 1921, 50 + 1041});
    // The division is integer: (1921 - 436) / 2 = 742, which leaves the extra pixel on the right.
    EXPECT_EQ(centre.x, 100 + (1921 - 436) / 2);
    EXPECT_EQ(centre.y, 50 + (1041 - 155) / 2);

    const BriselOperationErrorControlLayout at96 = BriselLayOutOperationErrorControls(420, 116, 32, 96);
    // At 96 DPI: 20-pixel margins, a 32-pixel icon, text starting 16 pixels past the icon and
    // ending 20 from the right edge, and an 84 x 28 button 16 pixels above the bottom.
    EXPECT_TRUE(SameRect(at96.icon, RECT{20, 20, 52, 52}));
    EXPECT_TRUE(SameRect(at96.text, RECT{68, 20, 400, 52}));
    EXPECT_TRUE(SameRect(at96.button, RECT{316, 72, 400, 100}));
    const BriselOperationErrorControlLayout at144 = BriselLayOutOperationErrorControls(630, 174, 48, 144);
    // Every value at 144 DPI is the 96 DPI value times 1.5.
    EXPECT_TRUE(SameRect(at144.icon, RECT{30, 30, 78, 78}));
    EXPECT_TRUE(SameRect(at144.text, RECT{102, 30, 630 - 132 + 102, 78}));
    EXPECT_TRUE(SameRect(at144.button, RECT{630 - 156, 174 - 66, 630 - 156 + 126, 174 - 66 + 42}));
}

}  // namespace
}  // namespace brisel
