#pragma once
// The settings window's layout pass as a pure computation: navigation column, container, close
// button, status text, command-group tabs, and every group card, row, panel and title of the
// current page. Text measurements come through a small interface so tests give fixed sizes.

#include "native/settings_window/settings_rows.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brisel {

// A window the pass places.
struct BriselLayoutItem {
    enum class Type { Label, Control, Extra, Panel, GroupTitle, Navigation, Container, Close, Status };
    Type type = Type::Control;
    std::int32_t index = 0;  // row, panel, group or page index
    std::int32_t extra = 0;  // extra window number of a row

    friend bool operator==(const BriselLayoutItem&, const BriselLayoutItem&) = default;
};

struct BriselLayoutPlacement {
    BriselLayoutItem item;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool visible = false;
};

struct BriselLayoutRow {
    BriselSettingsRowKind kind = BriselSettingsRowKind::Text;
    std::string section;
    std::string key;
    std::string ownerKey;
    std::int32_t iconIndex = -1;
    std::int32_t group = -1;
    std::int32_t baseY = 0;
    bool visible = true;
    std::int32_t optionCount = 0;
    std::int32_t extraCount = 0;  // list buttons, or the unit of a recording number row
    bool parentIsWindow = false;  // the command-group tabs
};

struct BriselLayoutPanel {
    std::int32_t group = 0;
    std::int32_t baseY = 0;
    bool hasText = false;
};

struct BriselLayoutInputs {
    int page = 0;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    std::int32_t footerHeight = 0;
    RECT statusRect{};
    double scale = 1.0;
    bool recordingReady = false;
    std::int32_t groupCount = 0;
    std::vector<BriselLayoutRow> rows;
    std::vector<BriselLayoutPanel> panels;
};

class BriselLayoutMeasure {
public:
    virtual ~BriselLayoutMeasure() = default;
    virtual std::int32_t TextWidth(const BriselLayoutItem& item) = 0;
    virtual std::int32_t WrappedHeight(const BriselLayoutItem& item, std::int32_t width) = 0;
    virtual std::int32_t Ascent(const BriselLayoutItem& item) = 0;
    virtual std::int32_t TextHeight(const BriselLayoutItem& item) = 0;
};

struct BriselLayoutRowRects {
    RECT frame{};
    RECT swatch{};
    RECT preview{};
};

struct BriselLayoutList {
    std::int32_t row = 0;
    std::int32_t itemHeight = 0;
    std::int32_t columnWidth = 0;
};

struct BriselLayoutResult {
    std::vector<BriselLayoutPlacement> windowPlacements;  // settings-window coordinates
    std::vector<BriselLayoutPlacement> pagePlacements;    // container coordinates, before scrolling
    std::vector<BriselLayoutRowRects> rowRects;
    std::vector<RECT> groupFrames;
    std::vector<BriselLayoutList> lists;
    RECT tabStrip{};
    std::int32_t contentHeight = 0;
    std::int32_t viewportHeight = 0;
    std::int32_t scrollRange = 0;
};

BriselLayoutResult BriselComputeSettingsLayout(const BriselLayoutInputs& inputs, BriselLayoutMeasure& measure);

// lround(n x scale), half away from zero.
std::int32_t BriselSettingsScaled(double n, double scale);

}  // namespace brisel
