/*
 * Paints the timer popup into a GDI+ bitmap that must match the layout's size exactly. It clears
 * the bitmap to transparent, draws the rounded background with its outline and the fixed title,
 * then walks the layout's cells and looks up each one's row by item index. Header rows get plain
 * note text. Other rows get a rounded box: fields are always filled and take a highlight outline
 * when selected, other rows are filled only when hovered, and the stop row gets the icon with a
 * left-aligned label. Field labels are built as two-font paths by FillFieldLabel; the result is
 * S_OK only if every field label and the graphics' last status succeeded.
 */
#include "native/document_toolbar/timer_popup_painter.h"

#include "native/document_toolbar/timer_popup_model.h"

#include <cmath>

namespace brisel {
namespace {

Gdiplus::Color TimerPopupOpaque(int r, int g, int b) {
    return Gdiplus::Color(255, static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
}

// Adds four quarter arcs with diameter d, clockwise from the top-left corner, then closes the
// figure. At radius 8 each corner is cut from a 16-pixel square.
void AddTimerPopupRounded(Gdiplus::GraphicsPath* path, Gdiplus::RectF rect, float radius) {
    const float d = 2 * radius;
    path->AddArc(rect.X, rect.Y, d, d, 180, 90);
    path->AddArc(rect.X + rect.Width - d, rect.Y, d, d, 270, 90);
    path->AddArc(rect.X + rect.Width - d, rect.Y + rect.Height - d, d, d, 0, 90);
    path->AddArc(rect.X, rect.Y + rect.Height - d, d, d, 90, 90);
    path->CloseFigure();
}

// A field's label: the digits (leading space included) and the unit character as one path,
// centred in the cell.
Gdiplus::Status FillFieldLabel(Gdiplus::Graphics& graphics, const std::wstring& label, const Gdiplus::RectF& cell,
                               float size, const BriselTimerPopupFaces& faces, const Gdiplus::Brush& ink) {
    // An empty label draws nothing and still counts as success. Otherwise every unit but the last
    // is set in the digits face and the last unit in the text face, so a four-unit label gives
    // three digit units and one unit character.
    if (label.empty()) return Gdiplus::Ok;
    Gdiplus::GraphicsPath path;
    if (FAILED(BriselAddTwoFontText(&path, std::wstring_view(label).substr(0, label.size() - 1),
                                    std::wstring_view(label).substr(label.size() - 1), size, faces.digits,
                                    faces.text))) {
        return Gdiplus::GenericError;
    }
    Gdiplus::RectF bounds;
    if (path.GetBounds(&bounds) != Gdiplus::Ok) return Gdiplus::GenericError;
    Gdiplus::Matrix centre;
    // The path's bounding box is moved to the cell's centre, with bounds.X/Y subtracted because
    // glyph outlines do not start at the origin. Example: cell X=10, W=60 and bounds X=2, W=20
    // give a shift of 10+20-2=28, so the box spans 30..50 inside 10..70.
    centre.Translate(cell.X + (cell.Width - bounds.Width) / 2 - bounds.X,
                     cell.Y + (cell.Height - bounds.Height) / 2 - bounds.Y);
    path.Transform(&centre);
    return graphics.FillPath(&ink, &path);
}

}  // namespace

HRESULT BriselDrawTimerPopup(Gdiplus::Bitmap& bitmap, const BriselMenuLayout& layout,
                             const std::vector<BriselFunctionMenuItem>& rows, int hoveredRow, Gdiplus::Bitmap* stopIcon,
                             const BriselTimerPopupFaces& faces) {
    // Nothing is drawn when the layout is invalid or the bitmap's size differs from it.
    if (!layout.valid || static_cast<int>(bitmap.GetWidth()) != layout.width ||
        static_cast<int>(bitmap.GetHeight()) != layout.height) {
        return E_FAIL;
    }
    const float s = static_cast<float>(layout.scale);
    Gdiplus::Graphics graphics(&bitmap);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    // Transparent first, so the area outside the rounded corners stays see-through.
    graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
    const Gdiplus::RectF whole(0, 0, static_cast<float>(layout.width), static_cast<float>(layout.height));
    {
        Gdiplus::GraphicsPath path;
        AddTimerPopupRounded(&path, whole, 8 * s);
        Gdiplus::SolidBrush fill(TimerPopupOpaque(0x42, 0x42, 0x42));
        graphics.FillPath(&fill, &path);
        Gdiplus::GraphicsPath outline;
        // The outline is inset by half the pen width s, which keeps the whole stroke of width s
        // inside the bitmap.
        AddTimerPopupRounded(&outline, Gdiplus::RectF(s / 2, s / 2, whole.Width - s, whole.Height - s), 15 * s);
        Gdiplus::Pen pen(TimerPopupOpaque(0x75, 0x75, 0x75), s);
        graphics.DrawPath(&pen, &outline);
    }
    // owned keeps the family alive for as long as the three fonts built from its raw pointer are
    // in use.
    const std::unique_ptr<Gdiplus::FontFamily> owned = BriselFontFamilyOrGeneric(faces.text);
    const Gdiplus::FontFamily* family = owned.get();
    Gdiplus::Font buttonFont(family, 13 * s, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::Font titleFont(family, 12 * s, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::Font noteFont(family, 12 * s, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush text(TimerPopupOpaque(0xEB, 0xEB, 0xEB));
    Gdiplus::SolidBrush note(TimerPopupOpaque(0xBF, 0xBF, 0xBF));
    Gdiplus::StringFormat left;
    left.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    const Gdiplus::RectF title(16 * s, 10 * s, 278 * s, 26 * s);
    // The title sits in a fixed rectangle scaled by s and does not come from the layout's cells.
    graphics.DrawString(L"计时器", -1, &titleFont, title, &left, &text);
    Gdiplus::Status status = Gdiplus::Ok;
    for (const BriselMenuCell& cell : layout.cells) {
        // Cells whose item index falls outside rows are skipped, so a layout longer than the row
        // list draws only the rows it can match.
        if (cell.itemIndex < 0 || static_cast<std::size_t>(cell.itemIndex) >= rows.size()) continue;
        const BriselFunctionMenuItem& row = rows[static_cast<std::size_t>(cell.itemIndex)];
        const Gdiplus::RectF rect(static_cast<float>(cell.rect.left), static_cast<float>(cell.rect.top),
                                  static_cast<float>(cell.rect.Width()), static_cast<float>(cell.rect.Height()));
        if (row.rowKind == kBriselMenuRowHeader) {
            graphics.DrawString(row.label.c_str(), -1, &noteFont, rect, &left, &note);
            continue;
        }
        Gdiplus::GraphicsPath path;
        AddTimerPopupRounded(&path, rect, 8 * s);
        const bool field = row.rowKind == kBriselMenuRowField;
        // hoveredRow is compared with an index already checked to be non-negative, so a negative
        // hoveredRow highlights nothing.
        if (field || cell.itemIndex == hoveredRow) {
            Gdiplus::SolidBrush fill(field ? TimerPopupOpaque(0x30, 0x30, 0x30) : TimerPopupOpaque(0x50, 0x50, 0x50));
            graphics.FillPath(&fill, &path);
        }
        // The stop row is found by its slot action, not by its row number, and gets no outline. At
        // scale 1.5 the icon starts 9 px in, and the label starts 45 px in and is 54 px narrower
        // than the row.
        if (row.slot.action == "stop") {
            if (stopIcon != nullptr) {
                const float icon = static_cast<float>(stopIcon->GetWidth());
                graphics.DrawImage(stopIcon, Gdiplus::RectF(rect.X + std::round(6 * s),
                                                            rect.Y + (rect.Height - icon) / 2, icon, icon));
            }
            const Gdiplus::RectF label(rect.X + std::round(30 * s), rect.Y, rect.Width - std::round(36 * s),
                                       rect.Height);
            graphics.DrawString(row.label.c_str(), -1, &buttonFont, label, &left, &text);
            continue;
        }
        // Only a selected field gets the highlight pen; every other boxed row gets the grey one.
        Gdiplus::Pen pen(
            field && row.selected ? TimerPopupOpaque(0xFF, 0xB5, 0x4D) : TimerPopupOpaque(0x75, 0x75, 0x75), s);
        graphics.DrawPath(&pen, &path);
        if (field) {
            const Gdiplus::Status filled = FillFieldLabel(graphics, row.label, rect, 13 * s, faces, text);
            // The first failing field is remembered, but drawing carries on through the remaining
            // rows.
            if (filled != Gdiplus::Ok && status == Gdiplus::Ok) status = filled;
        } else {
            graphics.DrawString(row.label.c_str(), -1, &buttonFont, rect, &centred, &text);
        }
    }
    // The graphics object's own last status is consulted only when no field label has failed.
    if (status == Gdiplus::Ok) status = graphics.GetLastStatus();
    return status == Gdiplus::Ok ? S_OK : E_FAIL;
}

}  // namespace brisel
