/*
 * Places the document toolbar strip in pixels along one viewport edge, then answers hit tests and
 * drop positions against the result. BriselLayoutDocumentToolbar derives Metrics from the scale.
 * LayoutStrip then tries layouts with fewer and fewer visible slots, and on vertical sides a
 * two-column wrap, until the window fits within the edge margins. Slots past slotCount stay behind
 * the more button. A second pass adds brush dials only if it keeps at least as many slots. The
 * hit-test and marker functions read the resulting placement and need the same dividers vector
 * that built it.
 */
#include "native/document_toolbar/toolbar_strip_layout.h"

#include <algorithm>
#include <cmath>

namespace brisel {
namespace {

// std::round rounds halves away from zero. Example: 36 × 1.25 = 45 and 13 × 1.5 = 19.5 → 20.
int Px(double dip, double s) { return static_cast<int>(std::round(dip * s)); }

// Converts every DIP size once per scale. Example at s = 1.5: cell 54, pitch 57, row 75, inset 10
// and gap 12.
struct Metrics {
    double s = 1.0;
    int cell, pitch, margin, row, inset, gap, edge, painting, swatch, dial, dialPitch, timer, updateW, updateH, dock, updateGap;

    Metrics(double scale, int marginDip) : s(scale) {
        cell = Px(36, s);
        pitch = Px(38, s);
        margin = Px(13, s);
        row = Px(50, s);
        // Centres a cell across the row. Integer division drops an odd pixel, so (75 − 54) / 2 =
        // 10 leaves 11 on the far side.
        inset = (row - cell) / 2;
        gap = Px(8, s);
        edge = Px(marginDip, s);
        painting = Px(48, s);
        // ceil rather than round, so the swatch box is never smaller than 42 × s. Example: 52.5 →
        // 53.
        swatch = static_cast<int>(std::ceil(42 * s));
        dial = Px(44, s);
        dialPitch = dial + gap;
        timer = Px(56, s);
        updateW = Px(48, s);
        updateH = Px(24, s);
        dock = Px(24, s);
        updateGap = Px(12, s);
    }
};

bool Flag(const std::vector<bool>& dividers, int i) {
    // Indices outside the vector read as false, so callers may pass −1 or a slot past the end.
    return i >= 0 && static_cast<std::size_t>(i) < dividers.size() && dividers[static_cast<std::size_t>(i)];
}

// Set flags among slots [first, last].
int FlagsBetween(const std::vector<bool>& dividers, int first, int last) {
    int count = 0;
    // A negative start is clamped to 0, and last < first gives 0.
    for (int i = std::max(first, 0); i <= last; ++i) count += Flag(dividers, i) ? 1 : 0;
    return count;
}

bool IsHorizontal(int side) { return side == kBriselToolbarSideBottom || side == kBriselToolbarSideTop; }

RECT Make(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Empty rectangles are skipped, and the first non-empty one replaces an empty accumulator. A
// zero-initialised part therefore never stretches the union toward the origin.
void Unite(RECT* into, const RECT& r) {
    if (Empty(r)) return;
    if (Empty(*into)) {
        *into = r;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

// Length along the strip of k cells starting at slot first, plus the more cell when more is set.
// The cells sit at pitch spacing with a margin at each end, and a gap is added for each divider
// between visible cells. Example at s = 1 with k = 3, the more cell and no dividers: 4 cells → 3 ×
// 38 + 36 + 26 = 176. A divider on slot 0 makes it 184.
int SlotsLength(const Metrics& m, const std::vector<bool>& dividers, int first, int k, bool more, bool trailing) {
    if (k < 0) return 0;
    const int cells = k + (more ? 1 : 0);
    int length = cells > 0 ? (cells - 1) * m.pitch + m.cell + 2 * m.margin : 2 * m.margin;
    length += m.gap * FlagsBetween(dividers, first, first + k - 2);
    // The divider after the last visible slot takes space only when callers mark the run as ending
    // with all slots. Otherwise the more button follows with no gap, as BriselToolbarSlotRect's
    // skip and the empty divider rectangle also assume.
    if (trailing && k > 0 && Flag(dividers, first + k - 1)) length += m.gap;
    return length;
}

// Cross-strip sizes: update width on horizontal strips, update height on vertical ones. Example at
// s = 1 with two specials: 8 + 38 + 26 + 36 = 108.
int SpecialsLength(const Metrics& m, int specialCount, bool timer, bool update, bool horizontal) {
    int length = 0;
    if (specialCount > 0) length += m.gap + (specialCount - 1) * m.pitch + 2 * m.margin + m.cell;
    if (timer) length += m.timer + m.gap;
    if (update) length += (horizontal ? m.updateW : m.updateH) + m.updateGap;
    return length;
}

int GroupLength(const Metrics& m, int specialCount) {
    return specialCount > 0 ? 2 * m.margin + (specialCount - 1) * m.pitch + m.cell : 0;
}

// dividers is borrowed, and the vector must outlive the layout call.
struct StripRequest {
    RECT viewport;
    int side;
    const std::vector<bool>* dividers;
    int slotCount;
    int dialCount;
    int specialCount;
    bool timer;
    bool update;
};

void FinishParts(BriselDocumentToolbarPlacement* p, const StripRequest& q) {
    // The more button takes the cell position at index slotCount, directly after the last visible
    // slot. The window is the union of the non-empty parts only.
    p->moreButton = BriselToolbarSlotRect(p->slotCount, *p, q.side, *q.dividers);
    RECT window{};
    Unite(&window, p->brushContext);
    Unite(&window, p->swatches);
    Unite(&window, p->paintingButton);
    Unite(&window, p->body);
    Unite(&window, p->specialGroup);
    Unite(&window, p->timer);
    Unite(&window, p->updateButton);
    p->window = window;
}

// Lays out, from left to right, dials, swatches, painting button, body, special group, timer and
// update. The body is placed first, and the earlier parts are set leftward from it.
BriselDocumentToolbarPlacement HorizontalAttempt(const Metrics& m, const StripRequest& q, int k) {
    BriselDocumentToolbarPlacement p;
    p.scale = m.s;
    const std::vector<bool>& dividers = *q.dividers;
    const int dialLength = q.dialCount > 0 ? q.dialCount * m.dial + (q.dialCount - 1) * m.gap : 0;
    const int dialPart = q.dialCount > 0 ? dialLength + m.gap : 0;
    const int bodyLength = SlotsLength(m, dividers, 0, k, true, k == q.slotCount);
    const int total = dialPart + m.swatch + m.gap + m.painting + m.gap + bodyLength +
                      SpecialsLength(m, q.specialCount, q.timer, q.update, true);
    const RECT& vp = q.viewport;
    // When total exceeds the viewport width, x0 falls left of vp.left and the fit check below
    // fails.
    const int x0 = vp.left + (vp.right - vp.left - total) / 2;
    // A top dock sits dock pixels below the viewport top. A bottom dock sits row + dock pixels
    // above its bottom.
    const int bodyTop = q.side == kBriselToolbarSideTop ? vp.top + m.dock : vp.bottom - m.row - m.dock;
    p.body = Make(x0 + dialPart + m.swatch + m.gap + m.painting + m.gap, bodyTop, bodyLength, m.row);
    p.paintingButton = Make(p.body.left - m.gap - m.painting, p.body.top + (m.row - m.painting) / 2, m.painting, m.painting);
    p.swatches = Make(p.paintingButton.left - m.gap - m.swatch, p.paintingButton.top + (m.painting - m.swatch) / 2,
                      m.swatch, m.swatch);
    if (q.dialCount > 0) {
        p.brushContext = Make(p.swatches.left - m.gap - dialLength, p.paintingButton.top + (m.painting - m.dial) / 2,
                              dialLength, m.dial);
    }
    int next = p.body.right;
    if (q.specialCount > 0) {
        p.specialGroup = Make(p.body.right + m.gap, p.body.top, GroupLength(m, q.specialCount), m.row);
        for (int i = 0; i < q.specialCount; ++i) {
            p.specialItems[static_cast<std::size_t>(i)] =
                Make(p.specialGroup.left + m.margin + i * m.pitch, p.body.top + m.inset, m.cell, m.cell);
        }
        next = p.specialGroup.right;
    }
    p.specialItemCount = q.specialCount;
    if (q.timer) {
        p.timer = Make(next + m.gap, p.body.top + (m.row - m.timer) / 2, m.timer, m.timer);
        next = p.timer.right;
    }
    if (q.update) p.updateButton = Make(next + m.updateGap, p.body.top + (m.row - m.updateH) / 2, m.updateW, m.updateH);
    p.slotCount = k;
    p.totalSlotCount = q.slotCount;
    FinishParts(&p, q);
    const RECT& w = p.window;
    // Horizontally, both edge margins are required. On a bottom dock the window may touch
    // vp.bottom but must keep the margin at the top. The top dock is the mirror of this.
    bool fits = vp.right - vp.left >= total + 2 * m.edge && w.left >= vp.left + m.edge && w.right <= vp.right - m.edge;
    if (q.side == kBriselToolbarSideBottom) {
        fits = fits && w.top >= vp.top + m.edge && w.bottom <= vp.bottom;
    } else {
        fits = fits && w.bottom <= vp.bottom - m.edge && w.top >= vp.top;
    }
    p.valid = fits;
    return p;
}

// Stacks, from top to bottom, the dial and swatch row, painting button, body, special group, timer
// and update. The strip hugs the left or right edge at the edge margin.
BriselDocumentToolbarPlacement VerticalAttempt(const Metrics& m, const StripRequest& q, int k, bool twoColumns) {
    BriselDocumentToolbarPlacement p;
    p.scale = m.s;
    const std::vector<bool>& dividers = *q.dividers;
    const bool all = k == q.slotCount;
    int bodyLength = 0;
    int thickness = m.row;
    if (!twoColumns) {
        bodyLength = SlotsLength(m, dividers, 0, k, true, all);
    } else {
        // The first column gets c = (k + 2) / 2 slots, and the rest go to the second column with
        // the more button. Example: k = 5 → c = 3, leaving 2 slots and more. k = 1 → c = 1,
        // leaving only more.
        const int c = (k + 2) / 2;
        bodyLength = std::max(SlotsLength(m, dividers, 0, c, false, false), SlotsLength(m, dividers, c, k - c, true, all));
        // The second column adds a pitch. It also adds a gap when slot c − 1 has a divider that is
        // shown, meaning more slots follow or every slot is visible. BriselToolbarSlotRect repeats
        // this test.
        thickness = m.row + m.pitch + ((Flag(dividers, c - 1) && (c < k || all)) ? m.gap : 0);
        p.wrapsSecondColumn = true;
        p.secondColumnStart = c;
    }
    // A timer wider than the body widens the strip's cross size, and the body is then centred
    // within that size.
    const int cross = (q.timer && m.timer > thickness) ? m.timer : thickness;
    const RECT& vp = q.viewport;
    const int bodyLeft = q.side == kBriselToolbarSideLeft ? vp.left + m.edge + (cross - thickness) / 2
                                                          : vp.right - m.edge - cross + (cross - thickness) / 2;
    const int dialLength = q.dialCount > 0 ? q.dialCount * m.dial + (q.dialCount - 1) * m.gap : 0;
    const int rowHeight = q.dialCount > 0 ? std::max(m.dial, m.swatch) : m.swatch;
    const int total = rowHeight + m.gap + m.painting + m.gap + bodyLength +
                      SpecialsLength(m, q.specialCount, q.timer, q.update, false);
    // The whole stack is centred vertically, and the body starts below the row, the painting
    // button and two gaps.
    const int bodyTop = vp.top + (vp.bottom - vp.top - total) / 2 + rowHeight + m.gap + m.painting + m.gap;
    p.body = Make(bodyLeft, bodyTop, thickness, bodyLength);
    p.paintingButton = Make(bodyLeft + (thickness - m.painting) / 2, bodyTop - m.gap - m.painting, m.painting, m.painting);
    const int rowTop = p.paintingButton.top - m.gap - rowHeight;
    if (q.dialCount > 0) {
        const int rowLength = dialLength + m.gap + m.swatch;
        // The dial and swatch row is aligned to the outer screen edge rather than centred on the
        // body.
        const int start = q.side == kBriselToolbarSideLeft ? vp.left + m.edge : vp.right - m.edge - rowLength;
        p.brushContext = Make(start, rowTop + (rowHeight - m.dial) / 2, dialLength, m.dial);
        p.swatches = Make(start + dialLength + m.gap, rowTop + (rowHeight - m.swatch) / 2, m.swatch, m.swatch);
    } else {
        p.swatches = Make(p.paintingButton.left + (m.painting - m.swatch) / 2, rowTop + (rowHeight - m.swatch) / 2,
                          m.swatch, m.swatch);
    }
    int next = p.body.bottom;
    if (q.specialCount > 0) {
        p.specialGroup = Make(bodyLeft + (thickness - m.row) / 2, p.body.bottom + m.gap, m.row, GroupLength(m, q.specialCount));
        for (int i = 0; i < q.specialCount; ++i) {
            p.specialItems[static_cast<std::size_t>(i)] =
                Make(p.specialGroup.left + m.inset, p.specialGroup.top + m.margin + i * m.pitch, m.cell, m.cell);
        }
        next = p.specialGroup.bottom;
    }
    p.specialItemCount = q.specialCount;
    if (q.timer) {
        p.timer = Make(bodyLeft + (thickness - m.timer) / 2, next + m.gap, m.timer, m.timer);
        next = p.timer.bottom;
    }
    if (q.update) p.updateButton = Make(bodyLeft + (thickness - m.updateW) / 2, next + m.updateGap, m.updateW, m.updateH);
    p.slotCount = k;
    p.totalSlotCount = q.slotCount;
    FinishParts(&p, q);
    const RECT& w = p.window;
    // Vertical strips need the edge margin on all four sides.
    p.valid = vp.bottom - vp.top >= total + 2 * m.edge && w.left >= vp.left + m.edge && w.right <= vp.right - m.edge &&
              w.top >= vp.top + m.edge && w.bottom <= vp.bottom - m.edge;
    return p;
}

BriselDocumentToolbarPlacement LayoutStrip(const Metrics& m, const StripRequest& q) {
    if (IsHorizontal(q.side)) {
        // The first fitting k wins, so the layout shows as many slots as possible.
        for (int k = q.slotCount; k >= 0; --k) {
            BriselDocumentToolbarPlacement p = HorizontalAttempt(m, q, k);
            if (p.valid) return p;
        }
        return HorizontalAttempt(m, q, 0);
    }
    // At each k a single column is tried before two columns. Two columns need at least one slot.
    for (int k = q.slotCount; k >= 0; --k) {
        BriselDocumentToolbarPlacement one = VerticalAttempt(m, q, k, false);
        if (one.valid) return one;
        if (k > 0) {
            BriselDocumentToolbarPlacement two = VerticalAttempt(m, q, k, true);
            if (two.valid) return two;
        }
    }
    // When nothing fits, the k = 0 single-column attempt is returned with its valid flag still
    // false.
    return VerticalAttempt(m, q, 0, false);
}

BriselToolbarFloatRect ToFloat(const RECT& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right), static_cast<float>(r.bottom)};
}

BriselToolbarCircle Inscribed(const RECT& r) {
    // The radius is half the width, so the circle fits the rectangle only when it is square.
    return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f, (r.right - r.left) / 2.0f};
}

bool InBody(POINT pt, const BriselDocumentToolbarPlacement& p) {
    // Half-open bounds: the right and bottom edges are outside.
    return pt.x >= p.body.left && pt.x < p.body.right && pt.y >= p.body.top && pt.y < p.body.bottom;
}

// Lines on horizontal strips are vertical. On vertical strips they are horizontal, except the
// column-break line.
bool IsVerticalLine(const BriselToolbarFloatRect& r) { return (r.bottom - r.top) > (r.right - r.left); }

BriselToolbarFloatRect NextCell(const BriselDocumentToolbarPlacement& p, int slot) {
    return slot + 1 < p.slotCount ? p.slotRects[static_cast<std::size_t>(slot + 1)] : ToFloat(p.moreButton);
}

// The band between a slot's cell and the next cell, across its divider line.
bool InDividerGap(POINT pt, const BriselDocumentToolbarPlacement& p, int slot) {
    const BriselToolbarFloatRect& line = p.slotExtraRects[static_cast<std::size_t>(slot)];
    if (line.IsEmpty()) return false;
    const BriselToolbarFloatRect& cell = p.slotRects[static_cast<std::size_t>(slot)];
    const BriselToolbarFloatRect next = NextCell(p, slot);
    const float x = static_cast<float>(pt.x);
    const float y = static_cast<float>(pt.y);
    // The band runs from the cell's far edge to the next cell's near edge and is limited to the
    // line's extent across it.
    if (IsVerticalLine(line)) return x >= cell.right && x < next.left && y >= line.top && y < line.bottom;
    return y >= cell.bottom && y < next.top && x >= line.left && x < line.right;
}

}  // namespace

BriselDocumentToolbarPlacement BriselLayoutDocumentToolbar(const RECT& viewport, int side,
                                                           const std::vector<bool>& dividers, int slotCount,
                                                           int dialCount, int marginDip, int specialCount, bool timer,
                                                           double scale, bool update) {
    // Any bad argument returns a default-constructed placement.
    if (!std::isfinite(scale) || scale <= 0.0 || viewport.right <= viewport.left || viewport.bottom <= viewport.top ||
        marginDip < 0 || slotCount < 0 || dividers.size() < static_cast<std::size_t>(slotCount) || dialCount < 0 ||
        dialCount > 4 || specialCount < 0 || specialCount > 5 || side < 0 || side > 3) {
        return {};
    }
    const Metrics m(scale, marginDip);
    // The first pass runs without dials, and its slot count sets the bar the dial pass must meet.
    StripRequest request{viewport, side, &dividers, slotCount, 0, specialCount, timer, update};
    BriselDocumentToolbarPlacement placement = LayoutStrip(m, request);
    if (dialCount > 0 && placement.valid) {
        request.dialCount = dialCount;
        BriselDocumentToolbarPlacement withDials = LayoutStrip(m, request);
        // Dials are accepted only if they cost no slots. Example: 8 slots without dials but 7 with
        // them keeps the dial-free layout, and brushControlCount is not set.
        if (withDials.valid && withDials.slotCount >= placement.slotCount) {
            placement = std::move(withDials);
            placement.brushControlCount = dialCount;
        }
    }
    if (!placement.valid) return placement;
    // A radius of half the row gives the body rounded, pill-shaped ends.
    placement.cornerRadius = m.row / 2.0f;
    // Slot and divider rectangles exist only for visible slots, and the hit tests iterate these
    // vectors.
    placement.slotRects.resize(static_cast<std::size_t>(placement.slotCount));
    placement.slotExtraRects.resize(static_cast<std::size_t>(placement.slotCount));
    for (int i = 0; i < placement.slotCount; ++i) {
        placement.slotRects[static_cast<std::size_t>(i)] = ToFloat(BriselToolbarSlotRect(i, placement, side, dividers));
        placement.slotExtraRects[static_cast<std::size_t>(i)] = BriselToolbarDividerRect(i, placement, side, dividers);
    }
    // Circle indices: 0 to 3 are dials, 4 the painting button, 5 and 6 the swatch pair, and 7 the
    // timer.
    placement.circles[4] = Inscribed(placement.paintingButton);
    if (timer) placement.circles[7] = Inscribed(placement.timer);
    const float s = static_cast<float>(scale);
    const float sl = static_cast<float>(placement.swatches.left);
    const float st = static_cast<float>(placement.swatches.top);
    // At s = 1 the large swatch circle spans 0 to 36 and the small one 18 to 42, both within the
    // 42-pixel swatch box.
    placement.circles[5] = {sl + 18 * s, st + 18 * s, 18 * s};
    placement.circles[6] = {sl + 30 * s, st + 30 * s, 12 * s};
    for (int i = 0; i < placement.brushControlCount; ++i) {
        // Dial centres step by dialPitch = dial + gap from the left of brushContext.
        placement.circles[static_cast<std::size_t>(i)] = {
            placement.brushContext.left + m.dial / 2.0f + static_cast<float>(i * m.dialPitch),
            placement.brushContext.top + m.dial / 2.0f, m.dial / 2.0f};
    }
    return placement;
}

RECT BriselToolbarSlotRect(int i, const BriselDocumentToolbarPlacement& p, int side, const std::vector<bool>& dividers) {
    // The edge margin is unused here, so 0 is passed.
    const Metrics m(p.scale, 0);
    // For the more button after a hidden divider, FlagsBetween still counts slot i − 1's flag, so
    // one gap is taken back. Example: 3 of 5 visible with a divider only on slot 2 puts more at
    // margin + 3 × pitch with no gap.
    const int skip = (i == p.slotCount && i < p.totalSlotCount && i > 0 && Flag(dividers, i - 1)) ? 1 : 0;
    if (IsHorizontal(side)) {
        const int left = p.body.left + m.margin + i * m.pitch + m.gap * (FlagsBetween(dividers, 0, i - 1) - skip);
        return Make(left, p.body.top + m.inset, m.cell, m.cell);
    }
    const int sc = p.secondColumnStart;
    const bool second = p.wrapsSecondColumn && i >= sc;
    const int c0 = second ? sc : 0;
    int left = p.body.left + m.inset;
    if (second) {
        left += m.pitch + ((Flag(dividers, sc - 1) && (sc < p.slotCount || p.slotCount == p.totalSlotCount)) ? m.gap : 0);
    }
    // Positions count from the column's first slot. The skip applies only below that first slot,
    // the same rule used for the wrap offset.
    const int top = p.body.top + m.margin + (i - c0) * m.pitch + m.gap * (FlagsBetween(dividers, c0, i - 1) - (i > c0 ? skip : 0));
    return Make(left, top, m.cell, m.cell);
}

BriselToolbarFloatRect BriselToolbarDividerRect(int i, const BriselDocumentToolbarPlacement& p, int side,
                                                const std::vector<bool>& dividers) {
    // Hidden slots and slots without a divider flag return an empty rectangle.
    if (i < 0 || i >= p.slotCount || !Flag(dividers, i)) return {};
    // The last visible slot's divider is hidden when the more button follows, which matches
    // SlotsLength's trailing rule.
    if (i == p.slotCount - 1 && p.slotCount < p.totalSlotCount) return {};
    const Metrics m(p.scale, 0);
    const float s = static_cast<float>(p.scale);
    const float t = static_cast<float>(Px(1, p.scale));
    const float length = 22 * s;
    // Centres the line in the space between cells. Example at s = 1: (2 + 8 − 1) / 2 = 4.5, so a
    // 1-pixel line sits 4.5 pixels into a 10-pixel space.
    const float o = (m.pitch - m.cell + m.gap - t) / 2.0f;
    const BriselToolbarFloatRect cell = ToFloat(BriselToolbarSlotRect(i, p, side, dividers));
    if (IsHorizontal(side)) {
        const float top = (p.body.top + p.body.bottom - length) / 2.0f;
        return {cell.right + o, top, cell.right + o + t, top + length};
    }
    // The divider that ends the first column becomes a vertical line between the columns, running
    // the body's height minus its margins.
    if (p.wrapsSecondColumn && i == p.secondColumnStart - 1) {
        return {cell.right + o, static_cast<float>(p.body.top + m.margin), cell.right + o + t,
                static_cast<float>(p.body.bottom - m.margin)};
    }
    const float left = (cell.left + cell.right - length) / 2.0f;
    return {left, cell.bottom + o, left + length, cell.bottom + o + t};
}

int BriselHitTestToolbarDial(POINT point, const BriselDocumentToolbarPlacement& p) {
    if (!p.valid) return -1;
    for (int i = 0; i < p.brushControlCount && i < 4; ++i) {
        if (BriselPointInCircle(p.circles[static_cast<std::size_t>(i)], point)) return i;
    }
    return -1;
}

int BriselHitTestToolbarSlot(POINT point, const BriselDocumentToolbarPlacement& p) {
    // The body test rejects most points quickly, and slot rectangles are then searched in order.
    if (!p.valid || !InBody(point, p)) return -1;
    for (std::size_t i = 0; i < p.slotRects.size(); ++i) {
        if (p.slotRects[i].Contains(static_cast<float>(point.x), static_cast<float>(point.y))) return static_cast<int>(i);
    }
    return -1;
}

int BriselHitTestToolbarDivider(POINT point, const BriselDocumentToolbarPlacement& p) {
    if (!p.valid || !InBody(point, p)) return -1;
    for (int i = 0; i < p.slotCount; ++i) {
        if (InDividerGap(point, p, i)) return i;
    }
    return -1;
}

// Returns an index into the element list that BriselToolbarDropMarker builds: each visible cell,
// its non-empty divider line, and finally the more button. A drop is inserted before that element.
int BriselToolbarDropPosition(POINT point, const BriselDocumentToolbarPlacement& p, int side,
                              const std::vector<bool>& dividers) {
    if (!p.valid || !InBody(point, p)) return -1;
    const float x = static_cast<float>(point.x);
    const float y = static_cast<float>(point.y);
    const BriselToolbarFloatRect more = ToFloat(p.moreButton);
    if (p.slotCount == 0) return more.Contains(x, y) ? 0 : -1;
    for (int f = 0; f < p.slotCount; ++f) {
        if (!InDividerGap(point, p, f)) continue;
        const BriselToolbarFloatRect& line = p.slotExtraRects[static_cast<std::size_t>(f)];
        const bool beyond = IsVerticalLine(line) ? x > (line.left + line.right) / 2.0f : y > (line.top + line.bottom) / 2.0f;
        return FlagsBetween(dividers, 0, f - 1) + f + 1 + (beyond ? 1 : 0);
    }
    if (more.Contains(x, y)) {
        const bool leftOut = p.slotCount < p.totalSlotCount && Flag(dividers, p.slotCount - 1);
        // leftOut takes back the last visible slot's divider, which has no element. Example: 3 of
        // 5 visible with a divider on slot 2 only gives 3 + 1 − 1 = 3, the more button's index.
        return p.slotCount + FlagsBetween(dividers, 0, p.slotCount - 1) - (leftOut ? 1 : 0);
    }
    int nearest = 0;
    float best = 0.0f;
    // Picks the nearest cell by squared distance to its rectangle. Points inside a cell measure 0,
    // and ties keep the lower index.
    for (int c = 0; c < p.slotCount; ++c) {
        const BriselToolbarFloatRect& r = p.slotRects[static_cast<std::size_t>(c)];
        const float dx = x < r.left ? r.left - x : (x > r.right ? x - r.right : 0.0f);
        const float dy = y < r.top ? r.top - y : (y > r.bottom ? y - r.bottom : 0.0f);
        const float d = dx * dx + dy * dy;
        if (c == 0 || d < best) {
            best = d;
            nearest = c;
        }
    }
    const BriselToolbarFloatRect& r = p.slotRects[static_cast<std::size_t>(nearest)];
    // A point past the cell's midline returns the element after it. Otherwise it returns the
    // cell's own index.
    const bool past = IsHorizontal(side) ? x >= (r.left + r.right) / 2.0f : y >= (r.top + r.bottom) / 2.0f;
    return nearest + FlagsBetween(dividers, 0, nearest - 1) + (past ? 1 : 0);
}

BriselToolbarFloatRect BriselToolbarDropMarker(int position, const BriselDocumentToolbarPlacement& p, int side) {
    if (!p.valid) return {};
    // Rebuilds the same element list as BriselToolbarDropPosition so that positions line up.
    struct Element {
        BriselToolbarFloatRect rect;
        bool line = false;
        int slot = -1;  // the slot of a cell, -1 for a line or the more button
    };
    std::vector<Element> elements;
    for (int i = 0; i < p.slotCount; ++i) {
        elements.push_back({p.slotRects[static_cast<std::size_t>(i)], false, i});
        const BriselToolbarFloatRect& line = p.slotExtraRects[static_cast<std::size_t>(i)];
        if (!line.IsEmpty()) elements.push_back({line, true, -1});
    }
    elements.push_back({ToFloat(p.moreButton), false, p.slotCount});
    // A position equal to the list's size is rejected, so nothing drops after the more button.
    if (position < 0 || position >= static_cast<int>(elements.size())) return {};
    const float s = static_cast<float>(p.scale);
    const Element& after = elements[static_cast<std::size_t>(position)];
    const Element* before = position >= 1 ? &elements[static_cast<std::size_t>(position - 1)] : nullptr;
    const bool horizontal = IsHorizontal(side);
    // A column break lies between the first column's last cell and the second column's first cell.
    const bool columnBreak = p.wrapsSecondColumn && before != nullptr && before->slot == p.secondColumnStart - 1 &&
                             after.slot == p.secondColumnStart;
    const bool nextToVerticalLine = (after.line && IsVerticalLine(after.rect)) ||
                                    (before != nullptr && before->line && IsVerticalLine(before->rect));
    const float bodyTop = static_cast<float>(p.body.top);
    const float bodyBottom = static_cast<float>(p.body.bottom);
    if (horizontal || columnBreak || nextToVerticalLine) {
        // With nothing before, the marker sits 4 × s ahead of the first element.
        const float cx = before != nullptr ? (before->rect.right + after.rect.left) / 2.0f : after.rect.left - 4 * s;
        // The marker is a 2s-wide vertical bar spanning the body minus 13s at each end.
        if (columnBreak || nextToVerticalLine) return {cx - s, bodyTop + 13 * s, cx + s, bodyBottom - 13 * s};
        const float cy = (bodyTop + bodyBottom) / 2.0f;
        return {cx - s, cy - 11 * s, cx + s, cy + 11 * s};
    }
    const float cy = before != nullptr ? (before->rect.bottom + after.rect.top) / 2.0f : after.rect.top - 4 * s;
    // Next to a horizontal divider line, the marker is centred on the preceding cell instead of
    // the line.
    const BriselToolbarFloatRect& anchor = (after.line && before != nullptr) ? before->rect : after.rect;
    const float cx = (anchor.left + anchor.right) / 2.0f;
    return {cx - 11 * s, cy - s, cx + 11 * s, cy + s};
}

BriselToolbarFloatRect BriselToolbarSpecialDropMarker(int target, const std::vector<int>& orderPositions,
                                                      const BriselDocumentToolbarPlacement& p, int side) {
    const int count = std::min<int>(p.specialItemCount, static_cast<int>(orderPositions.size()));
    if (!p.valid || target < 0 || count <= 0) return {};
    const auto item = [&](int i) { return ToFloat(p.specialItems[static_cast<std::size_t>(i)]); };
    int at = 0;
    while (at < count && orderPositions[static_cast<std::size_t>(at)] < target) ++at;
    const float s = static_cast<float>(p.scale);
    const bool horizontal = IsHorizontal(side);
    // Distances along the row of controls.
    const auto start = [&](const BriselToolbarFloatRect& r) { return horizontal ? r.left : r.top; };
    const auto end = [&](const BriselToolbarFloatRect& r) { return horizontal ? r.right : r.bottom; };
    float centre = 0.0f;
    // The marker sits 5s outside the first or last item, or midway between two items.
    if (at == 0) centre = start(item(0)) - 5 * s;
    else if (at == count) centre = end(item(count - 1)) + 5 * s;
    else centre = (end(item(at - 1)) + start(item(at))) / 2.0f;
    const BriselToolbarFloatRect first = item(0);
    // The bar is 2s thick and is inset 7s from both sides of the first item.
    if (horizontal) return {centre - s, first.top + 7 * s, centre + s, first.bottom - 7 * s};
    return {first.left + 7 * s, centre - s, first.right - 7 * s, centre + s};
}

POINT BriselToolbarWindowCenter(const BriselDocumentToolbarPlacement& p) {
    return POINT{(p.window.left + p.window.right) / 2, (p.window.top + p.window.bottom) / 2};
}

BriselToolbarFloatRect BriselToolbarSlotRectAt(int index, const BriselDocumentToolbarPlacement& p) {
    return BriselRectAt(index, p.slotRects);
}

BriselToolbarFloatRect BriselRectAt(int index, const std::vector<BriselToolbarFloatRect>& rects) {
    // A negative or out-of-range index returns a default rectangle.
    if (index < 0 || static_cast<std::size_t>(index) >= rects.size()) return {};
    return rects[static_cast<std::size_t>(index)];
}

bool BriselPointInCircle(const BriselToolbarCircle& c, POINT point) {
    // A zero, negative or NaN radius never hits. Points on the circle itself count as inside.
    if (!(c.r > 0.0f)) return false;
    const float dx = static_cast<float>(point.x) - c.x;
    const float dy = static_cast<float>(point.y) - c.y;
    return dx * dx + dy * dy <= c.r * c.r;
}

}  // namespace brisel
