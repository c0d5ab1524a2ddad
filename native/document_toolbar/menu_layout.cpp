/*
 * Computes pixel layouts for two kinds of popup menu: an icon grid that fits fixed-size cells into
 * as many columns as the width allows, and a function menu whose rows are gathered into boxed
 * groups, split into a tools part and a commands part, and balanced into columns. Function-menu
 * geometry is worked out in DIPs from the constants below and rounded to pixels once, at the end,
 * with the scale. A layout that cannot fit the offered pixel size comes back default-constructed
 * with valid false. Hit testing and wheel scrolling then work on the returned layout, which
 * carries the scroll offset and a fractional remainder between calls.
 */
#include "native/document_toolbar/menu_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace brisel {
namespace {

// Function menu metrics in DIP.
constexpr int kMargin = 12;
// Height of an ordinary item row. Wheel scrolling moves three of these, scaled, per 120-unit
// notch.
constexpr int kItemRow = 34;
// Height of a header row, including the header drawn at the top of an extra-tool box.
constexpr int kHeaderRow = 22;
// Starting height of every plain group: 4 above its first row and 4 below its last, matching the
// insets in PlaceColumns.
constexpr int kBoxPadding = 8;
// Room above a workflow group's rows for its section label.
constexpr int kWorkflowLabel = 32;
// Gap between boxes in a column. It is counted into each group's weight and dropped again after a
// column's last box.
constexpr int kBoxGap = 8;
constexpr int kColumnGap = 12;
constexpr int kSectionTitle = 22;
// Distance from a part's section title down to its columns. It is included in a part's height.
constexpr int kSectionColumnsBelow = 32;
// Minimum and preferred column widths. The minimums decide which column counts fit the available
// width; the preferred widths set how wide the menu asks to be.
constexpr int kToolColumnMin = 176;
constexpr int kToolColumnPreferred = 250;
constexpr int kCommandColumnMin = 176;
constexpr int kCommandColumnPreferred = 228;
// 20 DIP between side-by-side tools and commands, and 12 DIP between stacked ones.
constexpr int kPartGapSide = 20;
constexpr int kPartGapStacked = 12;
constexpr int kTitleReserve = 32;
constexpr int kSearchReserve = 42;
constexpr int kFooterReserve = 50;
// Extra height for a header above a run of extra tools, counted once per column the run appears
// in. It equals one item row minus the 4 DIP box inset.
constexpr int kRepeatedHeader = 30;
// With two tool columns, content taller than this is not accepted, so the search moves on to more
// tool columns.
constexpr int kTwoColumnHeightLimit = 720;

// Rounds to the nearest pixel. For example, 13 DIP at scale 1.25 gives 16.25, which rounds to 16.
int RoundScaled(double value, double scale) { return static_cast<int>(std::round(value * scale)); }

BriselMenuRect ScaleRect(const BriselMenuRect& r, double s) {
    return {RoundScaled(r.left, s), RoundScaled(r.top, s), RoundScaled(r.right, s), RoundScaled(r.bottom, s)};
}

// Rejects NaN, infinities, zero and negative scales before anything is divided by them.
bool UsableScale(double scale) { return std::isfinite(scale) && scale > 0.0; }

// One box in the function menu. It holds the box's group and section, its DIP height including
// padding, the header row it hangs under (-1 for plain groups), and the indices of its rows in the
// input span.
struct MenuGroup {
    int groupIndex = 0;
    int section = 0;
    int height = 0;
    int linkedHeader = -1;
    std::vector<int> rows;
};

// True when group i and the next group are extra tools under the same header, so they share one
// box with no gap between them.
bool ContinuesNext(std::span<const BriselMenuColumnGroup> groups, std::size_t i) {
    return groups[i].linkedHeader >= 0 && i + 1 < groups.size() && groups[i + 1].linkedHeader == groups[i].linkedHeader;
}

// True for the first extra-tool group under a header. That group's weight carries the header's
// height.
bool FirstOfRun(std::span<const BriselMenuColumnGroup> groups, std::size_t i) {
    return groups[i].linkedHeader >= 0 && !(i > 0 && groups[i - 1].linkedHeader == groups[i].linkedHeader);
}

// Groups [first, last) in one column.
int ColumnHeight(std::span<const BriselMenuColumnGroup> groups, std::span<const int> weights, std::size_t first,
                 std::size_t last) {
    // An empty range has height 0. Otherwise it is the sum of the weights, with two adjustments
    // below. For example, plain groups of 50 and 42 weigh 58 and 50; the sum is 108, and dropping
    // the last gap gives 100 = 50 + 8 + 42.
    if (first >= last) return 0;
    int height = 0;
    for (std::size_t i = first; i < last; ++i) height += weights[i];
    // The last box in the column needs no gap below it, unless its run continues into the next
    // column, in which case its weight carried no gap anyway.
    if (!ContinuesNext(groups, last - 1)) height -= kBoxGap;
    // A column that begins in the middle of an extra-tool run repeats that run's header at its
    // top.
    if (groups[first].linkedHeader >= 0 && !FirstOfRun(groups, first)) height += kRepeatedHeader;
    return height;
}

// One part's groups together with their current column assignment. BalancePart overwrites the
// balance for each column count tried.
struct PartLayout {
    std::vector<MenuGroup> groups;
    BriselMenuColumnBalance balance;
    int height = 0;  // tallest column plus the section title, 0 without groups
};

// Reduces the groups to height and linked header for the balancer. The part's height becomes the
// tallest column plus the title space, or 0 when the part has no groups.
void BalancePart(PartLayout* part, int columns) {
    std::vector<BriselMenuColumnGroup> plain;
    plain.reserve(part->groups.size());
    for (const MenuGroup& g : part->groups) plain.push_back({g.height, g.linkedHeader});
    part->balance = BriselBalanceMenuColumns(plain, columns);
    part->height = part->groups.empty() ? 0 : part->balance.tallest + kSectionColumnsBelow;
}

// Emits cells and group boxes for one part. Because the balancer gives each column a contiguous
// run of groups, a single index walks through the groups while the column advances. For example, a
// 488 DIP part with 2 columns gets columns (488 - 12) / 2 = 238 wide, at left and left + 250.
void PlaceColumns(const PartLayout& part, std::span<const BriselFunctionMenuItem> rows, int left, int columnTop,
                  int partWidth, int columns, BriselMenuLayout* out) {
    if (part.groups.empty() || columns <= 0) return;
    const int columnWidth = (partWidth - kColumnGap * (columns - 1)) / columns;
    const std::size_t count = part.groups.size();
    std::size_t i = 0;
    for (int column = 0; column < columns; ++column) {
        const int x = left + column * (columnWidth + kColumnGap);
        int y = columnTop;
        // Consumes the groups assigned to this column, top to bottom, in their input order.
        while (i < count && part.balance.columnOfGroup[i] == column) {
            const MenuGroup& group = part.groups[i];
            const int firstRowTop = y + 4;
            // All consecutive groups of the same run within this column share one box. The box
            // holds the header cell followed by every tool row.
            if (group.linkedHeader >= 0) {
                // The extra tools of one run in this column share one box under the repeated header.
                int rowTop = firstRowTop;
                out->cells.push_back({group.linkedHeader, {x + 4, rowTop, x + columnWidth - 4, rowTop + kHeaderRow}});
                rowTop += kHeaderRow;
                int rowCount = 1;
                std::size_t j = i;
                while (j < count && part.balance.columnOfGroup[j] == column &&
                       part.groups[j].linkedHeader == group.linkedHeader) {
                    for (int row : part.groups[j].rows) {
                        out->cells.push_back({row, {x + 4, rowTop, x + columnWidth - 4, rowTop + kItemRow}});
                        rowTop += kItemRow;
                        ++rowCount;
                    }
                    ++j;
                }
                // The header is counted as one item row. For example, a header with 2 tools gives
                // rowCount 3 and a box 98 DIP tall, matching that run's weight of 34 × 2 + 30
                // without its gap.
                const int height = kItemRow * rowCount - 4;
                out->groupBoxes.push_back({group.groupIndex, column, {x, firstRowTop - 4, x + columnWidth, y + height},
                                           group.section});
                y += height + kBoxGap;
                i = j;
                continue;
            }
            // Plain group. The rows start 4 DIP below the box top, and the box spans from y to y +
            // group.height.
            int rowTop = firstRowTop;
            // A workflow box begins below the workflow label, which takes the top 32 DIP of the
            // group's height.
            if (group.section == kBriselMenuSectionWorkflow) {
                out->sectionTitles.push_back({kBriselMenuTitleWorkflow, {x, y + 4, x + columnWidth, y + 26}});
                rowTop += kWorkflowLabel;
            }
            const int boxTop = rowTop - 4;
            for (int row : group.rows) {
                // The row heights here must match the ones summed into group.height in
                // BriselLayoutFunctionMenu, or the box would not enclose its rows.
                const int rowHeight = rows[static_cast<std::size_t>(row)].rowKind == kBriselMenuRowHeader ? kHeaderRow : kItemRow;
                out->cells.push_back({row, {x + 4, rowTop, x + columnWidth - 4, rowTop + rowHeight}});
                rowTop += rowHeight;
            }
            out->groupBoxes.push_back({group.groupIndex, column, {x, boxTop, x + columnWidth, y + group.height}, group.section});
            y += group.height + kBoxGap;
            ++i;
        }
    }
}

}  // namespace

// Icon grid sizes in pixels. At scale 1 they are cell 36, pitch 38, margin 13, row 50 and inset 7.
// At scale 1.5 they are 54, 57, 20 (from 19.5), 75 and 10.
BriselIconGridMetrics BriselGetIconGridMetrics(double scale) {
    BriselIconGridMetrics m;
    m.cell = RoundScaled(36, scale);
    m.pitch = RoundScaled(38, scale);
    m.margin = RoundScaled(13, scale);
    m.rowHeight = RoundScaled(50, scale);
    m.topInset = (m.rowHeight - m.cell) / 2;
    return m;
}

// Width of count cells side by side. For example, 3 cells at scale 1 give 26 + 36 + 2 × 38 = 138.
// A count of zero or less gives just the two margins.
int BriselIconGridWidth(const BriselIconGridMetrics& m, int count) {
    if (count <= 0) return 2 * m.margin;
    return 2 * m.margin + m.cell + (count - 1) * m.pitch;
}

// Fills cells row by row, with as many columns as fit. For example, 10 icons in 200 px at scale 1
// give (200 - 62) / 38 + 1 = 4 columns and 3 rows, in a grid 176 × 126. Item 5 lands at column 1,
// row 1, at (51, 45). The result is invalid when it is taller than heightPx. It leaves the
// viewport empty, so hit testing applies no clipping or scroll.
BriselMenuLayout BriselLayoutIconGrid(int count, int widthPx, int heightPx, double scale) {
    if (count <= 0 || !UsableScale(scale)) return {};
    const BriselIconGridMetrics m = BriselGetIconGridMetrics(scale);
    const int oneColumn = BriselIconGridWidth(m, 1);
    // A tiny scale can round the pitch to 0, which must not reach the division below.
    if (widthPx < oneColumn || m.pitch <= 0) return {};
    const int columns = std::min((widthPx - oneColumn) / m.pitch + 1, count);
    const int rowsNeeded = (count + columns - 1) / columns;
    BriselMenuLayout layout;
    layout.width = BriselIconGridWidth(m, columns);
    layout.height = (rowsNeeded - 1) * m.pitch + m.rowHeight;
    if (layout.height > heightPx) return {};
    layout.cells.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int left = m.margin + m.pitch * (i % columns);
        const int top = m.topInset + m.pitch * (i / columns);
        layout.cells.push_back({i, {left, top, left + m.cell, top + m.cell}});
    }
    layout.valid = true;
    layout.scale = scale;
    return layout;
}

// Cuts the groups, in order, into contiguous runs, one run per column. With columns of zero or
// less, the vectors stay empty and tallest is 0.
BriselMenuColumnBalance BriselBalanceMenuColumns(std::span<const BriselMenuColumnGroup> groups, int columns) {
    BriselMenuColumnBalance result;
    const std::size_t n = groups.size();
    if (columns <= 0) return result;
    const std::size_t k = static_cast<std::size_t>(columns);
    result.columnOfGroup.assign(n, 0);
    result.columnHeights.assign(k, 0);
    std::vector<int> weights(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each weight is the group's height, plus the run header for the first extra tool of a
        // run, plus the box gap unless the group shares a box with the next one.
        weights[i] = groups[i].height + (FirstOfRun(groups, i) ? kRepeatedHeader : 0) + (ContinuesNext(groups, i) ? 0 : kBoxGap);
    }
    auto finish = [&] {
        result.tallest = 0;
        for (int h : result.columnHeights) result.tallest = std::max(result.tallest, h);
        return result;
    };
    if (n == 0) return finish();
    // With one column, every group goes into column 0.
    if (k == 1) {
        result.columnHeights[0] = ColumnHeight(groups, weights, 0, n);
        return finish();
    }
    // With at least as many columns as groups, each group gets its own column, and any columns
    // left over keep height 0.
    if (k >= n) {
        for (std::size_t i = 0; i < n; ++i) {
            result.columnOfGroup[i] = static_cast<int>(i);
            result.columnHeights[i] = ColumnHeight(groups, weights, i, i + 1);
        }
        return finish();
    }
    // Of every cut of the sequence into k non-empty runs, the one with the lowest tallest column,
    // then the smallest sum of squared heights, then the first in lexicographic order of its cut
    // positions. Dynamic programming over (first group, columns left) instead of enumerating the
    // cuts, which grow as n^(k-1) with the catalogue.
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    std::vector<int> prefix(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + weights[i];
    // The same height rule as ColumnHeight, computed in constant time from prefix sums.
    auto height = [&](std::size_t a, std::size_t b) {
        int h = prefix[b] - prefix[a];
        if (!ContinuesNext(groups, b - 1)) h -= kBoxGap;
        if (groups[a].linkedHeader >= 0 && !FirstOfRun(groups, a)) h += kRepeatedHeader;
        return h;
    };
    // tallest[c][i]: the lowest tallest column cutting groups i.. into c + 1 columns.
    std::vector<std::vector<int>> tallest(k, std::vector<int>(n + 1, std::numeric_limits<int>::max()));
    // The single last column must take every group from i to the end.
    for (std::size_t i = 0; i < n; ++i) tallest[0][i] = height(i, n);
    for (std::size_t c = 1; c < k; ++c) {
        // The loop bounds keep every column non-empty. The first column is [i, j), and at least c
        // groups must remain after j for the c columns that follow.
        for (std::size_t i = 0; i + c < n; ++i) {
            for (std::size_t j = i + 1; j + c <= n; ++j) {
                tallest[c][i] = std::min(tallest[c][i], std::max(height(i, j), tallest[c - 1][j]));
            }
        }
    }
    // The lowest tallest column that any cut can reach.
    const int limit = tallest[k - 1][0];
    // squares[c][i]: the smallest sum of squares with every column at most the limit.
    std::vector<std::vector<std::int64_t>> squares(k, std::vector<std::int64_t>(n + 1, kNone));
    // Ties on the tallest column are broken by the sum of squared heights, which favours even
    // columns. For example, heights 100, 60, 60 (17200) beat 100, 100, 20 (20400).
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t h = height(i, n);
        if (h <= limit) squares[0][i] = h * h;
    }
    for (std::size_t c = 1; c < k; ++c) {
        for (std::size_t i = 0; i + c < n; ++i) {
            for (std::size_t j = i + 1; j + c <= n; ++j) {
                const std::int64_t h = height(i, j);
                if (h > limit || squares[c - 1][j] == kNone) continue;
                squares[c][i] = std::min(squares[c][i], h * h + squares[c - 1][j]);
            }
        }
    }
    // Cut positions: column c holds groups best[c] to best[c+1]. Here c is the number of columns
    // left after the current one, and the last column takes the rest.
    std::vector<std::size_t> best(k + 1, 0);
    best[k] = n;
    for (std::size_t c = k - 1, i = 0, column = 0; column + 1 < k; --c, ++column) {
        // Taking the smallest j that still reaches the optimal remainder gives the
        // lexicographically first cut.
        for (std::size_t j = i + 1; j + c <= n; ++j) {
            const std::int64_t h = height(i, j);
            if (h <= limit && squares[c - 1][j] != kNone && h * h + squares[c - 1][j] == squares[c][i]) {
                best[column + 1] = j;
                i = j;
                break;
            }
        }
    }
    // Writes each group's column and recomputes each column's exact height.
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t i = best[c]; i < best[c + 1]; ++i) result.columnOfGroup[i] = static_cast<int>(c);
        result.columnHeights[c] = ColumnHeight(groups, weights, best[c], best[c + 1]);
    }
    return finish();
}

// Works in DIPs, flooring the pixel size so the scaled result stays inside it. The result is
// invalid when not even one item row fits between the reserves and the margins.
BriselMenuLayout BriselLayoutFunctionMenu(std::span<const BriselFunctionMenuItem> rows, int widthPx, int heightPx,
                                          bool footer, bool title, double scale, bool searchField) {
    if (!UsableScale(scale) || widthPx <= 0 || heightPx <= 0) return {};
    const int availableWidth = static_cast<int>(std::floor(widthPx / scale));
    const int offeredHeight = static_cast<int>(std::floor(heightPx / scale));
    const int titleReserve = title ? kTitleReserve : 0;
    const int searchReserve = searchField ? kSearchReserve : 0;
    const int footerReserve = footer ? kFooterReserve : 0;
    const int reserves = titleReserve + searchReserve + footerReserve;
    const int availableHeight = offeredHeight - reserves - 2 * kMargin;
    if (availableHeight < kItemRow) return {};

    PartLayout tools;
    PartLayout commands;
    int extraHeader = -1;
    // Extra-tool rows go to the tools part. Each header row is remembered, and each tool after it
    // becomes a one-row group linked to that header, or to -1 if no header came before it. Every
    // other row goes to tools or commands by section.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const BriselFunctionMenuItem& row = rows[r];
        const int index = static_cast<int>(r);
        if (row.extraTool) {
            if (row.rowKind == kBriselMenuRowHeader) {
                extraHeader = index;
            } else {
                tools.groups.push_back({row.groupIndex, row.section, kItemRow, extraHeader, {index}});
            }
            continue;
        }
        PartLayout& part = row.section == kBriselMenuSectionTools ? tools : commands;
        // Consecutive rows with the same group and section share a box. A new box starts when
        // either changes, or when the previous group is an extra tool.
        if (part.groups.empty() || part.groups.back().groupIndex != row.groupIndex ||
            part.groups.back().section != row.section || part.groups.back().linkedHeader >= 0) {
            const int start = kBoxPadding + (row.section == kBriselMenuSectionWorkflow ? kWorkflowLabel : 0);
            part.groups.push_back({row.groupIndex, row.section, start, -1, {}});
        }
        part.groups.back().height += row.rowKind == kBriselMenuRowHeader ? kHeaderRow : kItemRow;
        part.groups.back().rows.push_back(index);
    }
    const bool hasTools = !tools.groups.empty();
    const bool hasCommands = !commands.groups.empty();

    struct Choice {
        int g = 0, f = 0, width = 0, h = 0;
        bool sideBySide = false;
        PartLayout tools, commands;
    };
    std::optional<Choice> chosen;
    std::optional<Choice> smallest;
    // Tool column counts are tried in the order 2, 3, 4, 1, and command counts from 1 to 4. The
    // first pair whose content fits the height limit wins. An absent part tries only one column.
    const std::vector<int> toolCounts = hasTools ? std::vector<int>{2, 3, 4, 1} : std::vector<int>{1};
    const std::vector<int> commandCounts = hasCommands ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{1};
    for (int g : toolCounts) {
        // Minimum width of g tool columns. For example, 2 columns need 2 × 176 - 12 = 340.
        const int t = hasTools ? g * kToolColumnMin - kMargin : 0;
        if (availableWidth < t + 2 * kMargin) continue;
        BalancePart(&tools, g);
        const int u = tools.height;
        for (int f : commandCounts) {
            const int c = hasCommands ? f * kCommandColumnMin - kMargin : 0;
            // Side by side when both parts exist and their minimum widths fit with 44 DIP to
            // spare: 24 for the margins and 20 for the gap between the parts.
            const bool sideBySide = hasTools && hasCommands && availableWidth >= t + c + 44;
            const int w = hasTools ? g * kToolColumnPreferred - kMargin : 0;
            const int d = hasCommands ? f * kCommandColumnPreferred - kMargin : 0;
            // The preferred width, capped by the space available. For example, 2 tool columns and
            // 1 command column side by side give 488 + 216 + 20 + 24 = 748.
            int width = std::min((sideBySide ? w + d + kPartGapSide : std::max(w, d)) + 2 * kMargin, availableWidth);
            if (searchField) width = availableWidth;
            // Stacked commands must still fit their minimum width.
            if (!sideBySide && width < c + 2 * kMargin) continue;
            BalancePart(&commands, f);
            const int v = commands.height;
            // Side by side, the taller part decides the height. Stacked, the two heights add up,
            // plus a 12 DIP gap.
            int h = sideBySide ? std::max(u, v) : u + v + (hasTools && hasCommands ? kPartGapStacked : 0);
            // Keeps the content at least one item row tall, even when there are no groups at all.
            if (searchField) h = std::max(h, kItemRow);
            const int limit = g == 2 ? std::min(availableHeight, kTwoColumnHeightLimit) : availableHeight;
            if (h <= limit) {
                // Both parts are copied because BalancePart overwrites them on later attempts.
                chosen = Choice{g, f, width, h, sideBySide, tools, commands};
                break;
            }
            // Remembers the shortest attempt as a fallback. That layout is then clipped to the
            // available height and scrolls.
            if (!smallest || h < smallest->h) smallest = Choice{g, f, width, h, sideBySide, tools, commands};
        }
        if (chosen) break;
    }
    if (!chosen) chosen = std::move(smallest);
    if (!chosen) return {};

    const Choice& ch = *chosen;
    const int E = ch.width;
    const int t = hasTools ? ch.g * kToolColumnMin - kMargin : 0;
    const int d = hasCommands ? ch.f * kCommandColumnPreferred - kMargin : 0;
    int commandWidth = E - 2 * kMargin;
    int toolWidth = E - 2 * kMargin;
    if (ch.sideBySide) {
        // Commands take their preferred width but leave the tools at least their minimum. For
        // example, with E 748 and t 340, commands get min(364, 216) = 216 and tools get 748 - 24 -
        // 20 - 216 = 488.
        commandWidth = std::min(E - t - 44, d);
        toolWidth = E - 2 * kMargin - kPartGapSide - commandWidth;
    }

    BriselMenuLayout layout;
    layout.toolColumns = ch.g;
    layout.commandColumns = ch.f;
    const int top = titleReserve + searchReserve + kMargin;
    if (title) layout.title = {kMargin, kMargin, E - kMargin, kMargin + kSectionTitle};
    if (searchField) layout.searchField = {kMargin, titleReserve + kMargin, E - kMargin, titleReserve + 44};
    const int u = ch.tools.height;
    if (hasTools) {
        layout.sectionTitles.push_back({kBriselMenuTitleTools, {kMargin, top, kMargin + toolWidth, top + kSectionTitle}});
        layout.toolsArea = {kMargin, top + kSectionColumnsBelow, kMargin + toolWidth, top + u};
        PlaceColumns(ch.tools, rows, kMargin, top + kSectionColumnsBelow, toolWidth, ch.g, &layout);
    }
    if (hasCommands) {
        // Side by side, commands start after the left margin, the tools and the 20 DIP gap.
        const int x = ch.sideBySide ? toolWidth + 32 : kMargin;
        const int commandTop = (hasTools && !ch.sideBySide) ? top + u + kPartGapStacked : top;
        layout.sectionTitles.push_back({kBriselMenuTitleCommands, {x, commandTop, x + commandWidth, commandTop + kSectionTitle}});
        PlaceColumns(ch.commands, rows, x, commandTop + kSectionColumnsBelow, commandWidth, ch.f, &layout);
    }
    // Content taller than the available height is clipped to the viewport and reached by
    // scrolling.
    const int visible = std::min(availableHeight, ch.h);
    layout.viewport = {kMargin, top, E - kMargin, top + visible};
    layout.width = E;
    layout.height = reserves + visible + 2 * kMargin;
    // The footer is 42 DIP high and ends one margin above the bottom.
    if (footer) layout.footer = {kMargin, layout.height - 54, E - kMargin, layout.height - kMargin};
    layout.contentHeight = ch.h;

    // To pixels.
    const double s = scale;
    layout.scale = s;
    layout.width = RoundScaled(layout.width, s);
    layout.height = RoundScaled(layout.height, s);
    // Measured between rounded edges, so the content height agrees with how the viewport and cell
    // rectangles round.
    layout.contentHeight = RoundScaled(ch.h + layout.viewport.top, s) - RoundScaled(layout.viewport.top, s);
    layout.toolsArea = ScaleRect(layout.toolsArea, s);
    layout.footer = ScaleRect(layout.footer, s);
    layout.title = ScaleRect(layout.title, s);
    layout.searchField = ScaleRect(layout.searchField, s);
    layout.viewport = ScaleRect(layout.viewport, s);
    for (BriselMenuCell& cell : layout.cells) cell.rect = ScaleRect(cell.rect, s);
    for (BriselMenuGroupBox& box : layout.groupBoxes) box.rect = ScaleRect(box.rect, s);
    for (BriselMenuSectionTitle& sectionTitle : layout.sectionTitles) sectionTitle.rect = ScaleRect(sectionTitle.rect, s);
    // The result is invalid if the rounded size exceeds the pixel size offered.
    if (layout.width > widthPx || layout.height > heightPx) return {};
    layout.valid = true;
    return layout;
}

// Hit-tests in client pixels. The footer is tested first because it lies outside the viewport.
// Header rows cannot be hit, so a point on one keeps searching and normally ends in nothing.
int BriselHitTestMenuLayout(const BriselMenuLayout& layout, std::span<const BriselFunctionMenuItem> rows, int x, int y) {
    if (!layout.valid) return kBriselMenuHitNothing;
    if (layout.footer.Contains(x, y)) return kBriselMenuHitFooter;
    if (layout.viewport.Height() > 0) {
        if (!layout.viewport.Contains(x, y)) return kBriselMenuHitNothing;
        // Cells keep their unscrolled positions, so the point is shifted into content coordinates.
        y += layout.scrollOffset;
    }
    for (const BriselMenuCell& cell : layout.cells) {
        if (!cell.rect.Contains(x, y)) continue;
        const std::size_t index = static_cast<std::size_t>(cell.itemIndex);
        if (index < rows.size() && rows[index].rowKind == kBriselMenuRowHeader) continue;
        return cell.itemIndex;
    }
    return kBriselMenuHitNothing;
}

// One 120-unit notch scrolls 3 × 34 DIP, scaled. The part below one pixel is carried in
// scrollRemainder, for wheels that send small deltas. For example, at scale 1.25 a delta of -40
// gives 42.5: 42 px now, with 0.5 carried to the next event.
bool BriselScrollMenuLayout(BriselMenuLayout* layout, int wheelDelta) {
    if (layout == nullptr || !layout->valid || wheelDelta == 0) return false;
    const int maximum = layout->contentHeight - layout->viewport.Height();
    // Content that fits its viewport never scrolls.
    if (maximum <= 0) return false;
    const double r = layout->scrollRemainder - wheelDelta * 34.0 * 3.0 * layout->scale / 120.0;
    const double step = std::trunc(r);
    const int offset = std::clamp(layout->scrollOffset + static_cast<int>(step), 0, maximum);
    double remainder = r - step;
    // A remainder pushing past either end is dropped, so it cannot build up against the edge.
    if ((offset == 0 && remainder < 0.0) || (offset == maximum && remainder > 0.0)) remainder = 0.0;
    layout->scrollRemainder = remainder;
    if (offset == layout->scrollOffset) return false;
    layout->scrollOffset = offset;
    return true;
}

}  // namespace brisel
