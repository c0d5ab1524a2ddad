#pragma once
// Lays out a function menu (tool groups and command categories in columns, with optional title,
// search field and footer) or an icon grid, in pixels, and hit-tests and scrolls the result.
// Holds no state between calls.

#include "native/document_toolbar/function_menu_items.h"

#include <span>
#include <vector>

namespace brisel {

struct BriselMenuRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    // Left and top edges inside, right and bottom outside.
    bool Contains(int x, int y) const noexcept { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const BriselMenuRect&, const BriselMenuRect&) = default;
};

struct BriselMenuCell {
    int itemIndex = 0;
    BriselMenuRect rect;
    friend bool operator==(const BriselMenuCell&, const BriselMenuCell&) = default;
};

struct BriselMenuGroupBox {
    int groupIndex = 0;
    int column = 0;
    BriselMenuRect rect;
    int section = 0;
    friend bool operator==(const BriselMenuGroupBox&, const BriselMenuGroupBox&) = default;
};

inline constexpr int kBriselMenuTitleTools = 0;
inline constexpr int kBriselMenuTitleCommands = 1;
inline constexpr int kBriselMenuTitleWorkflow = 2;

struct BriselMenuSectionTitle {
    int kind = 0;
    BriselMenuRect rect;
    friend bool operator==(const BriselMenuSectionTitle&, const BriselMenuSectionTitle&) = default;
};

struct BriselMenuLayout {
    bool valid = false;
    double scale = 1.0;
    int width = 0;
    int height = 0;
    int toolColumns = 0;
    int commandColumns = 0;
    BriselMenuRect toolsArea;
    BriselMenuRect footer;
    BriselMenuRect title;
    BriselMenuRect searchField;
    BriselMenuRect viewport;
    int contentHeight = 0;
    int scrollOffset = 0;
    double scrollRemainder = 0.0;
    std::vector<BriselMenuCell> cells;
    std::vector<BriselMenuGroupBox> groupBoxes;
    std::vector<BriselMenuSectionTitle> sectionTitles;
};

inline constexpr int kBriselMenuHitNothing = -1;
inline constexpr int kBriselMenuHitFooter = -5;

struct BriselIconGridMetrics {
    int cell = 0;
    int pitch = 0;
    int margin = 0;
    int rowHeight = 0;
    int topInset = 0;
};

BriselIconGridMetrics BriselGetIconGridMetrics(double scale);
int BriselIconGridWidth(const BriselIconGridMetrics& metrics, int count);

BriselMenuLayout BriselLayoutIconGrid(int count, int widthPx, int heightPx, double scale);
BriselMenuLayout BriselLayoutFunctionMenu(std::span<const BriselFunctionMenuItem> rows, int widthPx, int heightPx,
                                          bool footer, bool title, double scale, bool searchField);

// -1 nothing, -5 the footer, else the index of the row under the point (client pixels).
int BriselHitTestMenuLayout(const BriselMenuLayout& layout, std::span<const BriselFunctionMenuItem> rows, int x, int y);
// True when the scroll offset changed. A positive delta scrolls toward the top.
bool BriselScrollMenuLayout(BriselMenuLayout* layout, int wheelDelta);

// One part's groups balanced into columns: the column of each group, and each column's height.
struct BriselMenuColumnGroup {
    int height = 0;
    int linkedHeader = -1;  // extra tools: the header row they are shown under
};
struct BriselMenuColumnBalance {
    std::vector<int> columnOfGroup;
    std::vector<int> columnHeights;
    int tallest = 0;
};
BriselMenuColumnBalance BriselBalanceMenuColumns(std::span<const BriselMenuColumnGroup> groups, int columns);

}  // namespace brisel
