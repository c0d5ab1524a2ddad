/*
 * Computes the release-notes dialog geometry at a given DPI from the work area, the window frame
 * size and the notes box's natural height. BriselReleaseNotesWidth fixes the client width and the
 * tallest allowed notes box first, so the notes control can be sized and measured.
 * BriselLayoutReleaseNotes repeats that check, then derives the notes height, the footer, the
 * button rectangles and a window position centred on a reference rectangle but kept inside the
 * work area.
 */
#include "native/update/release_notes_layout.h"

#include <algorithm>

namespace brisel {
namespace {

constexpr int kMargin = 24;
constexpr int kNotesTop = 72;
constexpr int kFooterHeight = 64;
constexpr int kMinNotesHeight = 22;

RECT At(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// Keeps a span of size within low..high: a centred start past high - size is pulled back, and one
// below low is pushed up. With low 0, high 1000 and size 400, a start of 700 gives 600 and -50
// gives 0.
int Place(int centred, int low, int high, int size) {
    if (centred > high - size) return high - size;
    return std::max<int>(centred, low);
}

}  // namespace

int BriselNotesScaleForDpi(int value, UINT dpi) { return ::MulDiv(value, static_cast<int>(dpi), 96); }

bool BriselReleaseNotesWidth(const RECT& work, SIZE frame, UINT dpi, int* clientWidth, int* maxNotesHeight) {
    const auto s = [dpi](int value) { return BriselNotesScaleForDpi(value, dpi); };
    const int work_width = static_cast<int>(work.right - work.left);
    const int work_height = static_cast<int>(work.bottom - work.top);
    // At 96 dpi, a 1920-pixel-wide work area with frame.cx 16 gives min(1920 - 16 - 32, 560) =
    // 560.
    const int width = std::min<int>(work_width - frame.cx - s(32), s(560));
    if (width <= 2 * s(kMargin)) return false;
    const int max_height =
        std::min<int>(work_height - frame.cy - s(kFooterHeight) - s(kNotesTop) - s(kMargin) - s(32), s(480));
    if (max_height < s(kMinNotesHeight)) return false;
    *clientWidth = width;
    *maxNotesHeight = max_height;
    return true;
}

bool BriselLayoutReleaseNotes(const RECT& work, SIZE frame, UINT dpi, const RECT& reference, int contentHeight,
                              BriselReleaseNotesLayout* out) {
    const auto s = [dpi](int value) { return BriselNotesScaleForDpi(value, dpi); };
    BriselReleaseNotesLayout layout;
    if (!BriselReleaseNotesWidth(work, frame, dpi, &layout.clientWidth, &layout.maxNotesHeight)) return false;
    if (contentHeight <= 0) return false;
    const int W = layout.clientWidth;
    // The notes box grows with its content up to Hmax, and only content taller than the box turns
    // on the scroll bar. At 96 dpi, content of 300 gives H 302 and footerTop 72 + 302 + 24 = 398.
    layout.notesHeight = std::min<int>(layout.maxNotesHeight, contentHeight + s(2));
    layout.notesScrollBar = contentHeight > layout.notesHeight;
    layout.footerTop = s(kNotesTop) + layout.notesHeight + s(kMargin);

    const int window_width = W + frame.cx;
    const int window_height = frame.cy + s(kNotesTop) + layout.notesHeight + s(kMargin) + s(kFooterHeight);
    const int centred_x = reference.left + (reference.right - reference.left - window_width) / 2;
    const int centred_y = reference.top + (reference.bottom - reference.top - window_height) / 2;
    const int x = Place(centred_x, work.left, work.right, window_width);
    const int y = Place(centred_y, work.top, work.bottom, window_height);
    layout.window = At(x, y, window_width, window_height);

    layout.heading = At(s(kMargin), s(kMargin), W - s(48), s(28));
    layout.notes = At(s(kMargin), s(kNotesTop), W - s(48), layout.notesHeight);
    // The later button ends flush with the right margin at W - 24, and the install button ends at
    // W - 122, ten scaled pixels to its left.
    layout.laterButton = At(W - s(112), layout.footerTop + s(14), s(88), s(36));
    layout.installButton = At(W - s(234), layout.footerTop + s(14), s(112), s(36));
    *out = layout;
    return true;
}

}  // namespace brisel
