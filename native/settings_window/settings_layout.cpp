/*
 * Computes pixel positions for every element of the settings window from row and panel
 * descriptions, and makes no window calls of its own. Text sizes come from the BriselLayoutMeasure
 * interface. Pass::Run fixes the page metrics, places the navigation column, container, close
 * button and status in window coordinates, and hides rows that are not shown. On page 2 it also
 * lays out the command-group tabs. It then calls LayGroup once per group, sharing a vertical
 * cursor d. LayGroup sorts a group's rows and panels by baseY and sends each row to a paired or
 * special layout or to a per-kind one. Place lets a later call replace an item's earlier
 * placement, and placed_ stops a row that was laid beside a partner from being laid out again.
 */
#include "native/settings_window/settings_layout.h"

#include "native/settings_window/settings_values.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace brisel {

std::int32_t BriselSettingsScaled(double n, double scale) { return static_cast<std::int32_t>(std::lround(n * scale)); }

namespace {

using Kind = BriselSettingsRowKind;
using Item = BriselLayoutItem;
using Type = BriselLayoutItem::Type;

// An empty tail always matches, and a text shorter than the tail never does.
bool LayoutEndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && std::string_view(text).substr(text.size() - tail.size()) == tail;
}
// substr clamps to the text length, so a head longer than the text compares unequal instead of
// throwing.
bool LayoutStartsWith(const std::string& text, std::string_view head) { return std::string_view(text).substr(0, head.size()) == head; }

// Holds the inputs and the measurer by reference, so both must outlive Run. Run moves out_ out, so
// one Pass serves a single run.
class Pass {
public:
    Pass(const BriselLayoutInputs& in, BriselLayoutMeasure& measure) : in_(in), m_(measure) {}

    BriselLayoutResult Run();

private:
    // Scales a design-pixel length by in_.scale. At scale 1.5, S(32) is 48.
    std::int32_t S(double n) const { return BriselSettingsScaled(n, in_.scale); }
    static Item Label(int row) { return {Type::Label, row, 0}; }
    static Item Control(int row) { return {Type::Control, row, 0}; }
    static Item Extra(int row, int j) { return {Type::Extra, row, j}; }

    // Navigation, container, close, status and the tab controls of parentIsWindow rows go to
    // windowPlacements. Every other item goes to pagePlacements, including the labels and extras
    // of those rows.
    bool IsPage(const BriselLayoutItem& item) const {
        if (item.type == Type::Navigation || item.type == Type::Container || item.type == Type::Close ||
            item.type == Type::Status) {
            return false;
        }
        return !(item.type == Type::Control && in_.rows[item.index].parentIsWindow);
    }

    // Searches for the same item so each item appears once per list. A later call overwrites an
    // earlier one, which is how a Hide done in Run is replaced by a real placement.
    void Place(const Item& item, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool visible = true) {
        std::vector<BriselLayoutPlacement>& list = IsPage(item) ? out_.pagePlacements : out_.windowPlacements;
        for (BriselLayoutPlacement& p : list) {
            if (p.item == item) {
                p = {item, x, y, w, h, visible};
                return;
            }
        }
        list.push_back({item, x, y, w, h, visible});
    }
    void Hide(const Item& item) { Place(item, 0, 0, 0, 0, false); }

    // Subtracting the measured ascent puts the text's baseline exactly on the given y.
    void BaselineText(const Item& item, std::int32_t x, std::int32_t baseline, std::int32_t w) {
        Place(item, x, baseline - m_.Ascent(item), w, m_.TextHeight(item));
    }

    // The frame is always S(32) tall. The edit is inset S(10) on each side, with its baseline
    // S(21) below the frame top. At scale 1, x 100 and w 96 give an edit at x 110 that is 76 wide.
    void FramedEdit(int row, std::int32_t x, std::int32_t y, std::int32_t w) {
        out_.rowRects[row].frame = RECT{x, y, x + w, y + S(32)};
        const Item control = Control(row);
        Place(control, x + S(10), y + S(21) - m_.Ascent(control), w - S(20), m_.TextHeight(control));
    }
    // The control gets height S(300) while its frame stays S(32) tall.
    void FramedDropDown(int row, std::int32_t x, std::int32_t y, std::int32_t w) {
        out_.rowRects[row].frame = RECT{x, y, x + w, y + S(32)};
        Place(Control(row), x, y, w, S(300));
    }

    // Adds S(47) of padding when BriselIconActionGlyph returns a glyph for the key, else S(24). At
    // scale 1, text 60 wide gives 107 or 84.
    std::int32_t ButtonWidth(int row) {
        const std::int32_t text = m_.TextWidth(Control(row));
        return text + (BriselIconActionGlyph(in_.rows[row].key) >= 0 ? S(47) : S(24));
    }

    // Label of width lw centred on a row of at least S(32); returns the row height and the frame top.
    std::int32_t CentredLabel(int row, std::int32_t x, std::int32_t y, std::int32_t lw, std::int32_t* yc) {
        // The label is at least S(20) tall and the row at least S(32). A label 50 tall at scale 1
        // makes the row 50 tall, puts the label at y, and puts the frame at y + 9.
        const std::int32_t lh = std::max(S(20), m_.WrappedHeight(Label(row), lw));
        const std::int32_t rh = std::max(S(32), lh);
        Place(Label(row), x, y + (rh - lh) / 2, lw, lh);
        *yc = y + (rh - S(32)) / 2;
        return rh;
    }

    // Each of these lays one labelled row at x,y inside a column c wide and returns that row's
    // height.
    std::int32_t Lv(int row, std::int32_t x, std::int32_t y, std::int32_t c);
    std::int32_t Lu(int row, std::int32_t x, std::int32_t y, std::int32_t c);
    std::int32_t Ld(int row, std::int32_t x, std::int32_t y, std::int32_t c);
    std::int32_t Lf(int row, std::int32_t x, std::int32_t y, std::int32_t c, std::int32_t wc, std::int32_t e);

    // Linear scan that returns the first row with the key, or nullopt.
    std::optional<int> FindRow(const std::string& key) const {
        for (std::size_t i = 0; i < in_.rows.size(); ++i) {
            if (in_.rows[i].key == key) return static_cast<int>(i);
        }
        return std::nullopt;
    }
    // True only for a found row that is visible and belongs to the given group.
    bool Usable(std::optional<int> row, int group) const {
        return row && in_.rows[*row].visible && in_.rows[*row].group == group;
    }

    void LayGroup(int group, std::int32_t& d);

    const BriselLayoutInputs& in_;
    BriselLayoutMeasure& m_;
    BriselLayoutResult out_;
    // One flag per row, set by whichever branch lays the row out first. Partners consumed early
    // are skipped when their own turn comes.
    std::vector<bool> placed_;
    // All are set in Run before any group is laid out. B_ is the widest owned text button.
    std::int32_t P_ = 0, IW_ = 0, R_ = 0, G_ = 0, HW_ = 0, B_ = 0;
    bool twoColumns_ = false;
};

// Lays a value row: the label on the left and the framed control right-aligned in column c.
std::int32_t Pass::Lv(int row, std::int32_t x, std::int32_t y, std::int32_t c) {
    const BriselLayoutRow& r = in_.rows[row];
    // wp is the preferred control width and wm the minimum the label may squeeze it to, by kind.
    const std::int32_t wp = r.kind == Kind::Number ? S(96) : r.kind == Kind::Shortcut ? S(144) : S(220);
    const std::int32_t wm = r.kind == Kind::Number ? S(96) : r.kind == Kind::Color ? S(112) : S(128);
    // Palette centre-colour rows use a fixed strip S(199) wide at the right of the column.
    const bool paletteColor =
        r.kind == Kind::Color && (r.section == "brushPalette" || r.section == "commandPalette") &&
        LayoutEndsWith(r.key, "CenterColorRgb");
    std::int32_t yc = 0;
    if (paletteColor) {
        // At scale 1 with c 400, the swatch spans x+201 to x+225, the edit x+237 to x+349, and the
        // preview x+372 to x+400.
        const std::int32_t rh = CentredLabel(row, x, y, c - S(199) - S(12), &yc);
        const std::int32_t t = x + c - S(199);
        out_.rowRects[row].swatch = RECT{t, yc + S(3), t + S(24), yc + S(29)};
        FramedEdit(row, t + S(36), yc, S(112));
        out_.rowRects[row].preview = RECT{x + c - S(28), yc + S(1), x + c, yc + S(29)};
        return rh;
    }
    const std::int32_t lw = m_.TextWidth(Label(row));
    // Shortcut controls always take wp. Otherwise the label may claim at most c − 12 − wm. With c
    // 400, wp 220 and wm 128, a label 300 wide leaves a 128 control, and a label 100 wide leaves a
    // 220 control.
    const std::int32_t wc =
        r.kind == Kind::Shortcut ? wp : std::min(wp, c - std::min(lw, c - S(12) - wm) - S(12));
    // Shortcut rows keep a wider S(24) gap between label and control.
    const std::int32_t gl = r.kind == Kind::Shortcut ? S(24) : S(12);
    const std::int32_t rh = CentredLabel(row, x, y, c - wc - gl, &yc);
    if (r.kind == Kind::Choice) {
        FramedDropDown(row, x + c - wc, yc, wc);
    } else if (r.kind == Kind::Color) {
        // The edit gives up S(32) so the S(24) swatch fits S(8) past the frame's right edge,
        // ending at x + c.
        FramedEdit(row, x + c - wc, yc, wc - S(32));
        const LONG right = out_.rowRects[row].frame.right;
        out_.rowRects[row].swatch = RECT{right + S(8), yc + S(4), right + S(32), yc + S(28)};
    } else {
        FramedEdit(row, x + c - wc, yc, wc);
    }
    return rh;
}

// Places a fixed S(96) edit starting S(128) from the right. The first extra, when present, sits in
// the last S(24) on the same baseline as the edit.
std::int32_t Pass::Lu(int row, std::int32_t x, std::int32_t y, std::int32_t c) {
    std::int32_t yc = 0;
    const std::int32_t rh = CentredLabel(row, x, y, c - S(128) - S(12), &yc);
    FramedEdit(row, x + c - S(128), yc, S(96));
    if (in_.rows[row].extraCount > 0) BaselineText(Extra(row, 0), x + c - S(24), yc + S(21), S(24));
    return rh;
}

// When a visible exportDurationRemainder row exists, both edits share this row inside the last
// S(192). The remainder's label is hidden and the remainder is marked placed so LayGroup skips it.
// Otherwise this falls back to Lu.
std::int32_t Pass::Ld(int row, std::int32_t x, std::int32_t y, std::int32_t c) {
    const std::optional<int> remainder = FindRow("exportDurationRemainder");
    if (!remainder || !in_.rows[*remainder].visible) return Lu(row, x, y, c);
    const std::int32_t k = x + c - S(192);
    std::int32_t yc = 0;
    const std::int32_t rh = CentredLabel(row, x, y, c - S(192) - S(12), &yc);
    Hide(Label(*remainder));
    FramedEdit(row, k, yc, S(60));
    if (in_.rows[row].extraCount > 0) BaselineText(Extra(row, 0), k + S(68), yc + S(21), S(24));
    FramedEdit(*remainder, k + S(100), yc, S(60));
    if (in_.rows[*remainder].extraCount > 0) BaselineText(Extra(*remainder, 0), k + S(168), yc + S(21), S(24));
    placed_[*remainder] = true;
    return rh;
}

// The drop-down is wc wide and ends e pixels short of the column's right edge.
std::int32_t Pass::Lf(int row, std::int32_t x, std::int32_t y, std::int32_t c, std::int32_t wc, std::int32_t e) {
    std::int32_t yc = 0;
    const std::int32_t rh = CentredLabel(row, x, y, c - wc - e - S(12), &yc);
    FramedDropDown(row, x + c - wc - e, yc, wc);
    return rh;
}

// d is the running top in container coordinates. The title's baseline sits S(27) below the group's
// top, and rows start S(44) below it.
void Pass::LayGroup(int group, std::int32_t& d) {
    const std::int32_t gt = d;
    BaselineText({Type::GroupTitle, group, 0}, P_, d + S(27), IW_);
    d += S(44);

    struct Entry {
        std::int32_t key;
        bool panel;
        int index;
    };
    std::vector<Entry> items;
    for (std::size_t i = 0; i < in_.rows.size(); ++i) {
        const BriselLayoutRow& r = in_.rows[i];
        // Rows with iconIndex >= 0 are left out of the sorted list. Only the read-only branch
        // places them, as owned buttons.
        if (r.group == group && r.visible && r.iconIndex < 0) items.push_back({r.baseY, false, static_cast<int>(i)});
    }
    for (std::size_t i = 0; i < in_.panels.size(); ++i) {
        if (in_.panels[i].group == group) items.push_back({in_.panels[i].baseY, true, static_cast<int>(i)});
    }
    // A stable sort keeps equal baseY entries in insertion order, all rows before any panels.
    std::stable_sort(items.begin(), items.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    // The gap is S(8) between neighbours of the same action/non-action kind and S(16) between
    // mixed kinds.
    bool previous = false;
    bool previousButton = false;
    const bool recordingPage = in_.page == kBriselSettingsPageRecording && in_.recordingReady;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const Entry& entry = items[n];
        if (entry.panel) {
            const BriselLayoutPanel& panel = in_.panels[entry.index];
            const Item item{Type::Panel, entry.index, 0};
            // A panel without text is placed hidden at the current d and adds neither gap nor
            // height.
            if (panel.hasText) {
                if (previous) d += previousButton ? S(16) : S(8);
                previous = true;
                previousButton = false;
            }
            const std::int32_t h = std::max(S(20), m_.WrappedHeight(item, IW_));
            Place(item, P_, d, IW_, h, panel.hasText);
            if (panel.hasText) d += h;
            continue;
        }
        const int i = entry.index;
        const BriselLayoutRow& r = in_.rows[i];
        // This check comes before the gap step, so an already placed partner adds no spacing.
        if (placed_[i]) continue;
        const bool isAction = r.kind == Kind::Action;
        if (previous) d += isAction == previousButton ? S(8) : S(16);
        previous = true;
        previousButton = isAction;
        placed_[i] = true;

        // The contact row on the account page hides its label and uses a full-width control.
        if (in_.page == kBriselSettingsPageAccount && r.key == "contact") {
            Hide(Label(i));
            const std::int32_t h = std::max(S(20), m_.TextHeight(Control(i)));
            Place(Control(i), P_, d, IW_, h);
            d += h;
            continue;
        }
        // Consecutive unplaced action rows flow left to right with S(8) gaps. A button that would
        // pass R_ wraps S(38) lower, unless it is first on its line. At scale 1 with P_ 20, R_ 520
        // and buttons 200 wide, they land at x 20 and 228, then the third wraps.
        if (in_.page == kBriselSettingsPageAccount && isAction) {
            std::int32_t x = P_;
            std::int32_t y = d;
            for (std::size_t k = n; k < items.size(); ++k) {
                if (items[k].panel) break;
                const int j = items[k].index;
                if (k > n && (in_.rows[j].kind != Kind::Action || placed_[j])) break;
                const std::int32_t w = std::min(ButtonWidth(j), IW_);
                if (x > P_ && x + w > R_) {
                    x = P_;
                    y += S(38);
                }
                Place(Control(j), x, y, w, S(30));
                x += w + S(8);
                placed_[j] = true;
            }
            // d ends at the bottom of the last button line.
            d = y + S(30);
            continue;
        }
        if ((r.section == "brushPalette" || r.section == "commandPalette") && LayoutEndsWith(r.key, "CenterIconSize")) {
            // Drops the first five characters and the suffix to get the name that finds the
            // matching paletteSize button.
            const std::string n2 = r.key.substr(5, r.key.size() - 5 - std::string_view("CenterIconSize").size());
            const std::optional<int> button =
                FindRow("paletteSize." + std::string(r.section == "brushPalette" ? "brush." : "command.") + n2);
            const std::int32_t bw = button ? ButtonWidth(*button) : 0;
            // In two columns the row keeps the half width and the button sits in the right column.
            // Otherwise the row shrinks to make room for the button.
            const std::int32_t rw = twoColumns_ ? HW_ : IW_ - bw - G_;
            const std::int32_t rh = Lv(i, P_, d, rw);
            if (button) {
                Place(Control(*button), P_ + rw + G_, d + (rh - S(32)) / 2, bw, S(32));
                placed_[*button] = true;
            }
            d += rh;
            continue;
        }
        if (LayoutEndsWith(r.key, "OuterSlotsEnabled")) {
            const std::optional<int> button =
                FindRow(r.section == "brushPalette" ? "palette.guide.brush" : "palette.guide.command");
            const std::int32_t gw = button ? ButtonWidth(*button) : 0;
            Hide(Label(i));
            // The label is hidden, and the control is shifted S(6) left, leaving room for the
            // guide button right-aligned at R_.
            Place(Control(i), P_ - S(6), d, IW_ - gw - S(8), S(32));
            if (button) {
                Place(Control(*button), R_ - gw, d + S(1), gw, S(30));
                placed_[*button] = true;
            }
            d += S(32);
            continue;
        }
        if (in_.page == 6 && r.key == "scalePercent") {
            const std::optional<int> button = FindRow("quickPanels.scale.followGlobal");
            const std::int32_t bw = button ? ButtonWidth(*button) : 0;
            // The row always gives up the button's width, but the button is placed only in the
            // quickPanels section.
            const std::int32_t rh = Lv(i, P_, d, IW_ - bw - G_);
            if (r.section == "quickPanels" && button) {
                Place(Control(*button), R_ - bw, d + (rh - S(30)) / 2, bw, S(30));
                placed_[*button] = true;
            }
            d += rh;
            continue;
        }
        // Pairs this shortcut with the next entry only when that entry is an unplaced shortcut
        // row. The taller of the two sets the row height.
        if (in_.page == 6 && twoColumns_ && r.kind == Kind::Shortcut) {
            std::int32_t rh = Lv(i, P_, d, HW_);
            if (n + 1 < items.size() && !items[n + 1].panel) {
                const int j = items[n + 1].index;
                if (in_.rows[j].kind == Kind::Shortcut && !placed_[j]) {
                    rh = std::max(rh, Lv(j, P_ + HW_ + G_, d, IW_ - HW_ - G_));
                    placed_[j] = true;
                }
            }
            d += rh;
            continue;
        }
        if (twoColumns_ && (r.section == "brushPalette" || r.section == "commandPalette") &&
            LayoutStartsWith(r.key, "group") && LayoutEndsWith(r.key, "Name")) {
            // Removes five leading characters and the four-character Name suffix. The colour row
            // found from what remains goes in the right column only if it is usable and in the
            // same section.
            const std::string n2 = r.key.substr(5, r.key.size() - 9);
            const std::optional<int> colour = FindRow("group" + n2 + "CenterColorRgb");
            if (Usable(colour, group) && in_.rows[*colour].section == r.section) {
                std::int32_t rh = Lv(i, P_, d, HW_);
                rh = std::max(rh, Lv(*colour, P_ + HW_ + G_, d, IW_ - HW_ - G_));
                placed_[*colour] = true;
                d += rh;
                continue;
            }
        }
        if (LayoutStartsWith(r.key, "icon.brush.select.") || LayoutStartsWith(r.key, "icon.command.select.")) {
            const std::string palette = LayoutStartsWith(r.key, "icon.brush.") ? "brush" : "command";
            const std::string n2 = r.key.substr(r.key.rfind('.') + 1);
            std::vector<int> buttons;
            // Collects up to four sibling action buttons that share the trailing name.
            for (const char* action : {"select", "openFolder", "reload", "restoreDefault"}) {
                if (const std::optional<int> b = FindRow("icon." + palette + "." + action + "." + n2)) buttons.push_back(*b);
            }
            std::int32_t m = 0;
            for (int b : buttons) m = std::max(m, ButtonWidth(b));
            // Chooses 4 columns if four buttons of the widest width fit with three S(12) gaps,
            // else 2, else 1. At scale 1, IW_ 500 and widest 110 give 464/4 = 116, so 4 columns,
            // each 116 wide.
            const int f = (IW_ - S(36)) / 4 >= m ? 4 : (IW_ - S(12)) / 2 >= m ? 2 : 1;
            const std::int32_t bw = (IW_ - S(12) * (f - 1)) / f;
            for (std::size_t j = 0; j < buttons.size(); ++j) {
                const int jj = static_cast<int>(j);
                Place(Control(buttons[j]), P_ + (S(12) + bw) * (jj % f), d + S(38) * (jj / f), bw, S(30));
                placed_[buttons[j]] = true;
            }
            // Reserves room for four buttons: 3/f extra lines, so 0, 1 or 3 lines of S(38) for 4,
            // 2 or 1 columns.
            d += S(30) + S(38) * (3 / f);
            continue;
        }
        if (recordingPage && r.kind == Kind::Number) {
            // In each pair, the first key takes the left column and the second the right, when the
            // second is usable and not yet placed.
            static const std::pair<const char*, const char*> kPairs[] = {
                {"intervalSeconds", "idleCaptureDelaySeconds"},
                {"idleCaptureMaxWaitSeconds", "paintingTimerTimeoutSeconds"},
                {"exportHoldSeconds", "exportDurationMinutes"}};
            bool paired = false;
            if (twoColumns_) {
                for (const auto& [first, second] : kPairs) {
                    if (r.key != first) continue;
                    const std::optional<int> other = FindRow(second);
                    // When the partner is missing, in another group or placed already, paired
                    // stays false and the row falls back to full width.
                    if (!Usable(other, group) || placed_[*other]) break;
                    std::int32_t rh = Lu(i, P_, d, HW_);
                    const std::int32_t x2 = P_ + HW_ + G_;
                    const std::int32_t c2 = IW_ - HW_ - G_;
                    rh = std::max(rh, in_.rows[*other].key == "exportDurationMinutes" ? Ld(*other, x2, d, c2)
                                                                                     : Lu(*other, x2, d, c2));
                    placed_[*other] = true;
                    d += rh;
                    paired = true;
                    break;
                }
            }
            if (!paired) d += r.key == "exportDurationMinutes" ? Ld(i, P_, d, IW_) : Lu(i, P_, d, IW_);
            continue;
        }
        if (recordingPage && r.key == "frameQualityPreset") {
            const std::optional<int> width = FindRow("exportMaxWidth");
            if (twoColumns_ && width && in_.rows[*width].visible && !placed_[*width]) {
                // The left drop-down is S(96) wide and leaves S(32) free at the column's right.
                // The exportMaxWidth drop-down is S(192) wide.
                std::int32_t rh = Lf(i, P_, d, HW_, S(96), S(32));
                rh = std::max(rh, Lf(*width, P_ + HW_ + G_, d, IW_ - HW_ - G_, S(192), 0));
                placed_[*width] = true;
                d += rh;
            } else {
                d += Lf(i, P_, d, IW_, S(96), S(32));
            }
            continue;
        }
        if (recordingPage && r.key == "exportMaxWidth") {
            d += Lf(i, P_, d, IW_, S(192), 0);
            continue;
        }
        if (recordingPage && r.kind == Kind::ReadOnly) {
            // The label spans the full width, and the framed edit and its owned buttons go S(8)
            // below it.
            const std::int32_t h = std::max(S(20), m_.WrappedHeight(Label(i), IW_));
            Place(Label(i), P_, d, IW_, h);
            const std::int32_t y2 = d + h + S(8);
            std::int32_t right = R_;
            std::int32_t gap = 0;
            bool any = false;
            // Scans backwards from R_, so owned buttons keep row order from left to right. Icon
            // buttons are S(32) square and text buttons are B_ by S(30). The gap before each
            // button depends on the button to its right: S(8) after an icon, S(12) after text.
            for (int j = static_cast<int>(in_.rows.size()) - 1; j >= 0; --j) {
                const BriselLayoutRow& b = in_.rows[j];
                if (b.ownerKey != r.key || !b.visible) continue;
                const bool icon = b.iconIndex >= 0;
                const std::int32_t w = icon ? S(32) : B_;
                right -= gap + w;
                if (icon) {
                    Place(Control(j), right, y2, w, S(32));
                } else {
                    Place(Control(j), right, y2 + S(1), w, S(30));
                }
                gap = icon ? S(8) : S(12);
                placed_[j] = true;
                any = true;
            }
            // The edit fills the space left of the buttons, less an S(12) gap when any buttons
            // exist.
            FramedEdit(i, P_, y2, right - P_ - (any ? S(12) : 0));
            d = y2 + S(32);
            continue;
        }
        switch (r.kind) {
            case Kind::Action: {
                // Right-aligned at R_, and never wider than IW_.
                const std::int32_t w = std::min(ButtonWidth(i), IW_);
                Place(Control(i), R_ - w, d, w, S(30));
                d += S(30);
                break;
            }
            case Kind::Check: {
                // The label is measured S(31) narrower than the row but then hidden. The control
                // starts S(6) left of P_ and is S(6) wider.
                const std::int32_t h = std::max(S(32), std::max(S(20), m_.WrappedHeight(Label(i), IW_ - S(31))));
                Hide(Label(i));
                Place(Control(i), P_ - S(6), d, IW_ + S(6), h);
                d += h;
                break;
            }
            case Kind::OrderedList: {
                const std::int32_t h = std::max(S(20), m_.WrappedHeight(Label(i), IW_));
                Place(Label(i), P_, d, IW_, h);
                const std::int32_t count = r.optionCount;
                // Lists with six or more options get a column width of half IW_.
                out_.lists.push_back({i, S(24), count < 6 ? IW_ : IW_ / 2});
                const std::int32_t listTop = d + h + S(8);
                // Shows at most five items of S(24) each.
                const std::int32_t listHeight = S(24) * std::min(count, 5);
                Place(Control(i), P_, listTop, IW_, listHeight);
                const std::int32_t yb = listTop + listHeight + S(8);
                for (int j = 0; j < 3 && j < r.extraCount; ++j) {
                    // Up to three extras in equal thirds with S(8) gaps. With IW_ 500 at scale 1,
                    // each is 161 wide, at offsets 0, 169 and 338.
                    Place(Extra(i, j), P_ + (j * (IW_ + S(8))) / 3, yb, (IW_ - S(16)) / 3, S(30));
                }
                d = yb + S(30);
                break;
            }
            default: d += Lv(i, P_, d, IW_); break;
        }
    }
    // The frame runs from 0 to the content width used in Run and ends P_ below the last row. The
    // next group starts S(12) below the frame.
    out_.groupFrames.push_back(RECT{0, gt, in_.clientWidth - S(200) - S(20), d + P_});
    d += P_ + S(12);
}

BriselLayoutResult Pass::Run() {
    const std::int32_t W = in_.clientWidth;
    const std::int32_t H = in_.clientHeight;
    const std::int32_t L = S(200);
    // Page 2 starts content lower to leave room for the tab strip between S(86) and S(122).
    const std::int32_t T = in_.page == 2 ? S(134) : S(88);
    const std::int32_t CW = W - L - S(20);
    // The viewport lies between the top offset and the footer, less one pixel.
    const std::int32_t VH = H - T - in_.footerHeight - S(1);
    // At scale 1 with clientWidth 840: CW is 620, IW_ 580, R_ 600 and HW_ 282, and two columns are
    // used because 580 >= 540.
    P_ = S(20);
    IW_ = CW - 2 * P_;
    R_ = P_ + IW_;
    G_ = S(16);
    HW_ = (IW_ - G_) / 2;
    twoColumns_ = IW_ >= S(540);
    out_.rowRects.assign(in_.rows.size(), {});
    placed_.assign(in_.rows.size(), false);
    out_.viewportHeight = VH;

    for (std::size_t i = 0; i < in_.rows.size(); ++i) {
        const BriselLayoutRow& r = in_.rows[i];
        // B_ is the widest visible owned text button, so every text button under a read-only row
        // shares one width.
        if (r.visible && r.iconIndex < 0 && !r.ownerKey.empty()) B_ = std::max(B_, ButtonWidth(static_cast<int>(i)));
    }

    // Pages are placed at fixed heights 40 apart. Page 4 is pinned S(66) above the bottom.
    static const std::pair<int, int> kNavigation[] = {{6, 44}, {5, 84}, {0, 124}, {1, 164}, {2, 204}, {3, 244}};
    for (const auto& [page, y] : kNavigation) Place({Type::Navigation, page, 0}, S(10), S(y), S(160), S(36));
    Place({Type::Navigation, 4, 0}, S(10), H - S(66), S(160), S(36));
    Place({Type::Container, 0, 0}, L, T, CW + S(12), VH);
    Place({Type::Close, 0, 0}, W - S(33), S(4), S(24), S(24));
    const RECT& s = in_.statusRect;
    // The status item is shown only when its rect has positive width and height.
    const bool statusShown = s.right > s.left && s.bottom > s.top;
    Place({Type::Status, 0, 0}, s.left, s.top, s.right - s.left, s.bottom - s.top, statusShown);

    for (std::size_t i = 0; i < in_.rows.size(); ++i) {
        const BriselLayoutRow& r = in_.rows[i];
        const int row = static_cast<int>(i);
        // Action labels are always hidden. An invisible row has its label, control and every extra
        // hidden.
        if (r.kind == Kind::Action || !r.visible) Hide(Label(row));
        if (!r.visible) {
            Hide(Control(row));
            for (int j = 0; j < r.extraCount; ++j) Hide(Extra(row, j));
        }
    }

    if (in_.page == 2) {
        out_.tabStrip = RECT{L, S(86), L + CW, S(122)};
        // Three tabs share the strip inside S(4) insets, and the third takes the rounding
        // remainder. With CW 621 at scale 1, the first two are 204 wide and the third 205.
        const std::int32_t tw = (CW - 2 * S(4)) / 3;
        for (int tab = 1; tab <= 3; ++tab) {
            const std::optional<int> row = FindRow("view.commandGroup." + std::to_string(tab));
            if (!row) continue;
            const std::int32_t x = L + S(4) + tw * (tab - 1);
            const std::int32_t w = tab == 3 ? out_.tabStrip.right - x - S(4) : tw;
            Place(Control(*row), x, S(86) + S(4), w, S(122) - S(86) - 2 * S(4), in_.rows[*row].visible);
            placed_[*row] = true;
        }
    }

    std::int32_t d = 0;
    for (int group = 0; group < in_.groupCount; ++group) LayGroup(group, d);
    out_.contentHeight = d;
    // The content height is the cursor after the last group. The scroll range is zero when the
    // content fits.
    out_.scrollRange = std::max(0, d - VH);
    return std::move(out_);
}

}  // namespace

// Public entry point: runs a fresh pass over the inputs and returns its result.
BriselLayoutResult BriselComputeSettingsLayout(const BriselLayoutInputs& inputs, BriselLayoutMeasure& measure) {
    return Pass(inputs, measure).Run();
}

}  // namespace brisel
