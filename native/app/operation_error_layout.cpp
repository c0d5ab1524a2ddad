/*
 * Pure layout and text decisions for the operation-error window, with no Win32 calls beyond its
 * types. BriselOperationErrorLines is filled by BriselAppendOperationErrorLines and read by
 * BriselBuildOperationErrorDisplayText, which joins lines with the same four-unit separator the
 * append step budgets for. Sizing runs in a fixed order: BriselComputeOperationErrorFrame gives
 * the width to wrap the text to, the caller measures the text at that width,
 * BriselFitOperationErrorWindow turns the measured height into a window rectangle, and
 * BriselLayOutOperationErrorControls places the controls in the resulting client area. Every
 * length starts at 96 DPI and goes through BriselScaleForDpi.
 */
#include "native/app/operation_error_layout.h"

#include <algorithm>
#include <cmath>

namespace brisel {
namespace {

// Lengths at 96 DPI.
constexpr int kMaxClientWidth = 420;
constexpr int kMaxTextHeight = 360;
// The client width must be strictly greater than this once scaled, so at 96 DPI the text width
// left after kTextSideMargins is at least 21.
constexpr int kMinClientWidthExclusive = 108;
constexpr int kMinTextHeight = 32;
// With the text starting kMargin below the top, this leaves 64 below the text, where the button
// sits 20 below the text and 16 above the client bottom.
constexpr int kChromeHeight = 84;     // the margins above and below the text, with the button row
// kTextLeft 68 plus a 20 right margin.
constexpr int kTextSideMargins = 88;  // the icon column on the left and the right margin
constexpr int kMargin = 20;
constexpr int kLayoutIconSize = 32;
constexpr int kTextLeft = 68;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 28;
constexpr int kButtonRightInset = 104;
constexpr int kButtonBottomInset = 44;

// A line feed that does not follow a carriage return becomes CR LF.
std::wstring WithCrLf(const std::wstring& line) {
    std::wstring out;
    out.reserve(line.size() + 8);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A line feed at index 0 has no predecessor and always gains a CR; "a\nb" becomes
        // "a\r\nb", while "a\r\nb" is copied unchanged.
        if (line[i] == L'\n' && (i == 0 || line[i - 1] != L'\r')) out.push_back(L'\r');
        out.push_back(line[i]);
    }
    return out;
}

LONG Width(const RECT& rect) noexcept { return rect.right - rect.left; }
LONG Height(const RECT& rect) noexcept { return rect.bottom - rect.top; }

RECT At(int left, int top, int width, int height) noexcept { return RECT{left, top, left + width, top + height}; }

}  // namespace

int BriselScaleForDpi(int length, UINT dpi) noexcept {
    // Example: 420 at 144 DPI is 630; 1 at 144 DPI is 1.5, which rounds to 2.
    return static_cast<int>(std::llround(static_cast<double>(length) * dpi / 96.0));
}

void BriselOperationErrorLines::Clear() noexcept {
    lines.clear();
    units = 0;
    overflow_note = false;
}

bool BriselAppendOperationErrorLines(BriselOperationErrorLines& state, const std::vector<std::wstring>& new_lines) {
    bool changed = false;
    const auto raise_overflow = [&] {
        // changed reports only the first time the note is set, so repeated overflow on a window
        // that already shows the note causes no redraw.
        if (!state.overflow_note) changed = true;
        state.overflow_note = true;
    };
    for (const std::wstring& raw : new_lines) {
        // Checked on the raw text; a line that only grows past the limit through CR insertion is
        // caught by the units check below.
        if (raw.size() > kBriselOperationErrorMaxUnits) {
            raise_overflow();
            continue;
        }
        std::wstring line = WithCrLf(raw);
        // Compared after CR LF conversion, so "a\nb" and "a\r\nb" count as equal; a duplicate is
        // skipped before the capacity checks and never sets the overflow note.
        if (std::find(state.lines.begin(), state.lines.end(), line) != state.lines.end()) continue;
        // The first line carries no separator. Example: one stored line of 100 units plus a new
        // 50-unit line adds 54, giving 154.
        const std::size_t added = line.size() + (state.lines.empty() ? 0 : kBriselOperationErrorSeparatorUnits);
        if (state.lines.size() >= kBriselOperationErrorMaxLines || state.units + added > kBriselOperationErrorMaxUnits) {
            raise_overflow();
            continue;
        }
        state.units += added;
        state.lines.push_back(std::move(line));
        changed = true;
    }
    return changed;
}

std::wstring BriselBuildOperationErrorDisplayText(const BriselOperationErrorLines& state) {
    std::wstring text;
    for (const std::wstring& line : state.lines) {
        // Four units, matching kBriselOperationErrorSeparatorUnits.
        if (!text.empty()) text += L"\r\n\r\n";
        text += line;
    }
    if (state.overflow_note) {
        if (!text.empty()) text += L"\r\n\r\n";
        text += kBriselOperationErrorOverflowNote;
    }
    return text;
}

BriselOperationErrorFrame BriselComputeOperationErrorFrame(const RECT& work_area, SIZE non_client, UINT dpi) noexcept {
    BriselOperationErrorFrame frame;
    // Example at 96 DPI with a 1920 by 1040 work area and a 16 by 39 frame: the width is min(1904,
    // 420) = 420.
    frame.client_width = std::min<int>(Width(work_area) - non_client.cx, BriselScaleForDpi(kMaxClientWidth, dpi));
    // Same example: min(1040 - 39 - 84, 360) = 360.
    frame.text_height_limit = std::min<int>(Height(work_area) - non_client.cy - BriselScaleForDpi(kChromeHeight, dpi),
                                            BriselScaleForDpi(kMaxTextHeight, dpi));
    // A frame that fails either minimum is returned with only result set; the caller must not use
    // its other fields.
    if (BriselScaleForDpi(kMinClientWidthExclusive, dpi) >= frame.client_width ||
        frame.text_height_limit < BriselScaleForDpi(kMinTextHeight, dpi)) {
        frame.result = E_INVALIDARG;
        return frame;
    }
    // Same example: 420 - 88 = 332.
    frame.text_width = frame.client_width - BriselScaleForDpi(kTextSideMargins, dpi);
    return frame;
}

POINT BriselKeepInsideWorkArea(POINT anchor, SIZE window, const RECT& work_area) noexcept {
    POINT position = anchor;
    // A window larger than the work area keeps its right and bottom edges inside.
    position.x = std::max(position.x, work_area.left);
    position.y = std::max(position.y, work_area.top);
    // The min runs after the max, so the right edge wins. Example: work area 0 to 100, window 150
    // wide, anchor x 10: max gives 10, min gives -50, ending at 100.
    position.x = std::min(position.x, work_area.right - window.cx);
    position.y = std::min(position.y, work_area.bottom - window.cy);
    return position;
}

POINT BriselCentreInWorkArea(SIZE window, const RECT& work_area) noexcept {
    // Integer division truncates; a window larger than the work area gets a position left of or
    // above it.
    return POINT{work_area.left + (Width(work_area) - window.cx) / 2, work_area.top + (Height(work_area) - window.cy) / 2};
}

BriselOperationErrorFit BriselFitOperationErrorWindow(const BriselOperationErrorFrame& frame, int measured_height,
                                                      SIZE non_client, POINT anchor, const RECT& work_area,
                                                      UINT dpi) noexcept {
    BriselOperationErrorFit fit;
    // Example: a measured height of 500 against a limit of 360 scrolls with a 360 text area, and
    // the window height becomes 39 + 360 + 84 = 483 with the example frame.
    fit.scrolling = measured_height > frame.text_height_limit;
    fit.text_area_height =
        fit.scrolling ? frame.text_height_limit : std::max(measured_height, BriselScaleForDpi(kMinTextHeight, dpi));
    const SIZE size{frame.client_width + non_client.cx,
                    non_client.cy + fit.text_area_height + BriselScaleForDpi(kChromeHeight, dpi)};
    const POINT position = BriselKeepInsideWorkArea(anchor, size, work_area);
    fit.window = At(position.x, position.y, size.cx, size.cy);
    return fit;
}

BriselOperationErrorControlLayout BriselLayOutOperationErrorControls(int client_width, int client_height,
                                                                     int text_area_height, UINT dpi) noexcept {
    const auto s = [dpi](int length) { return BriselScaleForDpi(length, dpi); };
    BriselOperationErrorControlLayout layout;
    layout.icon = At(s(kMargin), s(kMargin), s(kLayoutIconSize), s(kLayoutIconSize));
    layout.text = At(s(kTextLeft), s(kMargin), client_width - s(kTextSideMargins), text_area_height);
    // At 96 DPI in a 420-wide client, the button spans 316 to 400, 20 from the right edge.
    layout.button = At(client_width - s(kButtonRightInset), client_height - s(kButtonBottomInset), s(kButtonWidth),
                       s(kButtonHeight));
    return layout;
}

}  // namespace brisel
