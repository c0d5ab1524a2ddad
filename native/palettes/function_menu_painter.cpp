/*
 * Paints the function menu into a caller-supplied GDI+ bitmap in one pass. It clears the pixels,
 * fills the panel shape chosen by the style and draws the title. It then draws the layout's
 * section titles, group boxes and cells under the viewport's clip and scroll offset, and last the
 * scrollbar and footer without that offset. Icons come from the caller's item painter, and a row
 * it does not draw gets a text badge. A failing painter HRESULT or a missing font is returned,
 * while a Graphics object that cannot be made gives S_OK with nothing drawn.
 */
#include "native/palettes/function_menu_painter.h"

#include "native/palettes/command_catalog.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace brisel {
namespace {

using namespace Gdiplus;

constexpr ARGB kText = 0xFFEBEBEB;
constexpr ARGB kSecondary = 0xFFAAAAAA;
constexpr ARGB kAccent = 0xFFFFB54D;
constexpr ARGB kOutline = 0xFF757575;
constexpr ARGB kBoxOutline = 0xFF686868;

// Rounds half away from zero, so a scaled size such as R(10 * 1.25) gives 13 rather than 12.
int R(double value) { return static_cast<int>(std::round(value)); }

// Tries the named family first and falls back to the generic sans-serif family; returns null when
// neither yields a usable font, which the caller treats as failure.
std::unique_ptr<Font> MakeFont(const wchar_t* family, float pixels, int style) {
    FontFamily named(family);
    if (named.GetLastStatus() == Ok) {
        auto font = std::make_unique<Font>(&named, pixels, style, UnitPixel);
        if (font->GetLastStatus() == Ok) return font;
    }
    const FontFamily* sansSerif = FontFamily::GenericSansSerif();  // null when no such family is installed
    if (sansSerif == nullptr) return nullptr;
    std::unique_ptr<FontFamily> generic(sansSerif->Clone());
    if (!generic || generic->GetLastStatus() != Ok) return nullptr;
    auto font = std::make_unique<Font>(generic.get(), pixels, style, UnitPixel);
    return font->GetLastStatus() == Ok ? std::move(font) : nullptr;
}

void FillRounded(Graphics& g, const Brush& brush, const Pen* pen, const RectF& rect, float radius) {
    GraphicsPath path;
    BriselAddRoundedRectangle(path, rect, radius);
    g.FillPath(&brush, &path);
    if (pen) g.DrawPath(pen, &path);
}

RectF ToRectF(int x, int y, int w, int h) {
    return RectF(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(w), static_cast<REAL>(h));
}

RectF EdgesF(const BriselMenuRect& r) { return ToRectF(r.left, r.top, r.Width(), r.Height()); }

// Transparent black in one pass over the locked rows; false when the format or the lock does not allow it.
bool ZeroPixels(Bitmap& bitmap) {
    const PixelFormat format = bitmap.GetPixelFormat();
    if (format != PixelFormat32bppPARGB && format != PixelFormat32bppARGB) return false;
    const Rect all(0, 0, static_cast<INT>(bitmap.GetWidth()), static_cast<INT>(bitmap.GetHeight()));
    BitmapData data{};
    if (bitmap.LockBits(&all, ImageLockModeWrite, format, &data) != Ok) return false;
    auto* row = static_cast<BYTE*>(data.Scan0);
    // Steps by Stride, which can exceed Width * 4 because of row padding, and clears only the
    // Width * 4 bytes of real pixels.
    for (UINT y = 0; y < data.Height; ++y, row += data.Stride) std::memset(row, 0, static_cast<std::size_t>(data.Width) * 4);
    return bitmap.UnlockBits(&data) == Ok;
}

// One wchar_t per byte, so only ASCII text comes out as the same characters.
std::wstring Widened(std::string_view bytes) {
    std::wstring out;
    for (const char b : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
    return out;
}

}  // namespace

// Adds four quarter arcs of diameter 2 * radius, clockwise from the top-left corner, joined by the
// implicit straight edges; a 32 by 32 rectangle with radius 8 gets 16 by 16 corner arcs. A radius
// above half the width or height would make the arcs overlap.
void BriselAddRoundedRectangle(GraphicsPath& path, const RectF& rect, float radius) {
    const REAL d = 2 * radius;
    path.StartFigure();
    path.AddArc(rect.X, rect.Y, d, d, 180, 90);
    path.AddArc(rect.X + rect.Width - d, rect.Y, d, d, 270, 90);
    path.AddArc(rect.X + rect.Width - d, rect.Y + rect.Height - d, d, d, 0, 90);
    path.AddArc(rect.X, rect.Y + rect.Height - d, d, d, 90, 90);
    path.CloseFigure();
}

HRESULT BriselPaintFunctionMenu(Bitmap& bitmap, const BriselMenuLayout& layout,
                                const std::vector<BriselFunctionMenuItem>& rows, int hovered, bool footerEnabled,
                                std::wstring_view title, const BriselFunctionMenuItemPainter& itemPainter, int style) {
    const int w = static_cast<int>(bitmap.GetWidth());
    const int h = static_cast<int>(bitmap.GetHeight());
    std::unique_ptr<Graphics> graphics(Graphics::FromImage(&bitmap));
    if (!graphics || graphics->GetLastStatus() != Ok) return S_OK;  // nothing to draw on
    // Graphics::Clear goes through the per-pixel fill path (tens of ms for a tall menu under Wine); zeroing the
    // locked pixels gives the same transparent bitmap. The bitmap cannot be locked while a graphics holds it.
    graphics.reset();
    const bool cleared = ZeroPixels(bitmap);
    graphics.reset(Graphics::FromImage(&bitmap));
    if (!graphics || graphics->GetLastStatus() != Ok) return S_OK;
    Graphics& g = *graphics;
    const double s = layout.scale;
    const REAL sf = static_cast<REAL>(s);
    const bool grid = style == kBriselMenuStyleIconGrid;
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    if (grid) g.SetPixelOffsetMode(PixelOffsetModeHalf);
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    // Falls back to the slower Clear only when ZeroPixels could not lock the bitmap or the format
    // is not 32-bit ARGB.
    if (!cleared) g.Clear(Color(0, 0, 0, 0));

    // Assignment style takes the first value of each pair; its panel alpha is below FF, so that
    // panel is slightly translucent.
    const ARGB panelColor = style == kBriselMenuStyleAssignment ? 0xFA272727 : 0xFF424242;
    SolidBrush panel{Color(panelColor)};
    SolidBrush hover{Color(style == kBriselMenuStyleAssignment ? 0xFF423625 : 0xFF2E2E2E)};
    SolidBrush boxFill{Color(style == kBriselMenuStyleAssignment ? 0xFF2E2E2E : 0xFF424242)};
    SolidBrush text{Color(kText)};
    SolidBrush secondary{Color(kSecondary)};
    SolidBrush accent{Color(kAccent)};
    SolidBrush rim{Color(kOutline)};
    Pen outline(Color(kOutline), sf);
    Pen boxOutline(Color(kBoxOutline), sf);
    Pen accentPen(Color(kAccent), sf);

    // The grid panel is two nested fills: the rim colour over the whole bitmap, then the panel
    // inset by one scaled pixel, which leaves a one-pixel rim. At scale 1 the radii are 25 and 24.
    if (grid) {
        const REAL m = static_cast<REAL>(R(50 * s));
        FillRounded(g, rim, nullptr, ToRectF(0, 0, w, h), m / 2);
        FillRounded(g, panel, nullptr, RectF(sf, sf, w - 2 * sf, h - 2 * sf), m / 2 - sf);
    } else {
        const REAL radius = (style == kBriselMenuStyleAssignment ? 8 : 24) * sf;
        // Inset by half the pen width so the outline stroke, which is centred on the path, stays
        // inside the bitmap.
        FillRounded(g, panel, &outline, RectF(sf / 2, sf / 2, w - sf, h - sf), radius);
    }

    const auto rowFont = MakeFont(L"Microsoft YaHei UI", 13 * sf, FontStyleRegular);
    const auto sectionFont = MakeFont(L"Microsoft YaHei UI", 16 * sf, FontStyleBold);
    const auto headerFont = MakeFont(L"Microsoft YaHei UI", 12 * sf, FontStyleBold);
    const auto badgeFont = MakeFont(L"Segoe UI", 11 * sf, FontStyleBold);
    const auto noteFont = MakeFont(L"Microsoft YaHei UI", 10 * sf, FontStyleRegular);
    if (!rowFont || !sectionFont || !headerFont || !badgeFont || !noteFont) return E_FAIL;

    StringFormat textFormat;
    textFormat.SetAlignment(StringAlignmentNear);
    textFormat.SetLineAlignment(StringAlignmentCenter);
    textFormat.SetTrimming(StringTrimmingEllipsisCharacter);
    textFormat.SetFormatFlags(StringFormatFlagsNoWrap);
    const StringFormat* typographic = StringFormat::GenericTypographic();
    // GenericTypographic is cloned before it is changed, and a default StringFormat is used when
    // it is null.
    std::unique_ptr<StringFormat> badgeFormat(typographic ? typographic->Clone() : new StringFormat());
    badgeFormat->SetFormatFlags(badgeFormat->GetFormatFlags() | StringFormatFlagsNoWrap);
    badgeFormat->SetAlignment(StringAlignmentCenter);
    badgeFormat->SetLineAlignment(StringAlignmentCenter);

    auto drawText = [&](std::wstring_view str, const Font& font, const Brush& brush, const RectF& rect,
                        const StringFormat& format) {
        g.DrawString(str.data(), static_cast<INT>(str.size()), &font, rect, &format, &brush);
    };

    if (!title.empty()) drawText(title, *headerFont, text, EdgesF(layout.title), textFormat);

    // Saved so the clip and scroll translation are undone before the scrollbar and footer, which
    // do not scroll.
    const GraphicsState saved = g.Save();
    // A zero-height viewport means no clipping and no scrolling, so everything is drawn at its
    // layout position.
    const bool clipped = layout.viewport.Height() > 0;
    if (clipped) {
        g.SetClip(Rect(layout.viewport.left, layout.viewport.top, layout.viewport.Width(), layout.viewport.Height()));
        g.TranslateTransform(0, static_cast<REAL>(-layout.scrollOffset));
    }
    // What lies wholly outside the viewport after scrolling would be clipped away; skip its rasterising.
    const auto outside = [&](const BriselMenuRect& r) {
        // Example with a viewport from 40 to 240 and scrollOffset 100: a cell at 300 to 340 shifts
        // to 200 to 240 and is drawn, while one at 350 to 380 shifts to 250 to 280 and is skipped.
        return clipped && !(layout.viewport.top < r.bottom - layout.scrollOffset &&
                            r.top - layout.scrollOffset < layout.viewport.bottom);
    };
    for (const BriselMenuSectionTitle& section : layout.sectionTitles) {
        if (outside(section.rect)) continue;
        const wchar_t* label = section.kind == kBriselMenuTitleTools      ? L"工具"
                               : section.kind == kBriselMenuTitleCommands ? L"命令"
                                                                          : L"复合命令";
        drawText(label, *sectionFont, accent, EdgesF(section.rect), textFormat);
    }
    for (const BriselMenuGroupBox& box : layout.groupBoxes) {
        if (outside(box.rect)) continue;
        const RectF r(box.rect.left + sf / 2, box.rect.top + sf / 2, box.rect.Width() - sf, box.rect.Height() - sf);
        FillRounded(g, boxFill, &boxOutline, r, 8 * sf);
    }
    HRESULT failure = S_OK;
    for (const BriselMenuCell& cell : layout.cells) {
        if (outside(cell.rect)) continue;
        // Cells whose itemIndex is negative or past the end of rows are skipped rather than
        // indexed.
        if (cell.itemIndex < 0 || static_cast<std::size_t>(cell.itemIndex) >= rows.size()) continue;
        const BriselFunctionMenuItem& row = rows[static_cast<std::size_t>(cell.itemIndex)];
        const int cw = cell.rect.Width();
        const int ch = cell.rect.Height();
        if (row.rowKind == kBriselMenuRowHeader) {
            drawText(row.label, *headerFont, secondary, EdgesF(cell.rect), textFormat);
            continue;
        }
        // Rows that are neither header nor item are drawn as a boxed label, outlined with the
        // accent pen when selected.
        if (row.rowKind != kBriselMenuRowItem) {
            const RectF r = EdgesF(cell.rect);
            g.FillRectangle(&boxFill, r);
            g.DrawRectangle(row.selected ? &accentPen : &outline, r);
            drawText(row.label, *rowFont, text, ToRectF(cell.rect.left + R(10 * s), cell.rect.top, cw - R(20 * s), ch),
                     textFormat);
            continue;
        }
        const bool isHovered = hovered == cell.itemIndex;
        int iconSize = 0;
        int x0 = cell.rect.left;
        if (grid) {
            if (isHovered) FillRounded(g, hover, nullptr, EdgesF(cell.rect), 8 * sf);
            if (row.selected) {
                const REAL cx = (cell.rect.left + cell.rect.right) / 2.0f;
                const REAL cy = (cell.rect.top + cell.rect.bottom) / 2.0f;
                GraphicsPath ring(FillModeAlternate);
                BriselAddRoundedRectangle(ring, RectF(cx - 16 * sf, cy - 16 * sf, 32 * sf, 32 * sf), 8 * sf);
                BriselAddRoundedRectangle(ring, RectF(cx - 15 * sf, cy - 15 * sf, 30 * sf, 30 * sf), 7 * sf);
                g.FillPath(&accent, &ring);
            }
            // Grid cells show only the icon, 20 scaled pixels and centred, with no row label. With
            // a cell width of 40 at scale 1, x0 is left + 8 and the icon, shifted back by 2,
            // starts at left + 10.
            iconSize = R(20 * s);
            x0 = cell.rect.left + (cw - iconSize) / 2 - R(2 * s);
        } else {
            if (isHovered) g.FillRectangle(&hover, EdgesF(cell.rect));
            if (row.selected) {
                g.DrawRectangle(&accentPen, ToRectF(cell.rect.left + R(s), cell.rect.top + R(s), cw - R(2 * s), ch - R(2 * s)));
            }
            iconSize = R(24 * s);
            if (row.grouped) x0 += R(10 * s);
        }
        const Rect iconRect(x0 + R(2 * s), cell.rect.top + (ch - iconSize) / 2, iconSize, iconSize);
        // Starts as S_FALSE when there is no painter. A painter's S_OK means it drew the icon, any
        // other success code falls through to the badge, and a failure stops the loop and is
        // returned after the state is restored.
        HRESULT drawn = S_FALSE;
        if (itemPainter) drawn = itemPainter(g, row.slot, iconRect);
        if (FAILED(drawn)) {
            failure = drawn;
            break;
        }
        if (drawn != S_OK) {
            const RectF badge(static_cast<REAL>(iconRect.X), static_cast<REAL>(iconRect.Y), static_cast<REAL>(iconRect.Width),
                              static_cast<REAL>(iconRect.Height));
            g.FillRectangle(&panel, badge);
            g.DrawRectangle(&outline, badge);
            drawText(Widened(BriselMakeCommandBadge(row.slot.action)), *badgeFont, accent, badge, *badgeFormat);
        }
        // Label and note start 34 scaled pixels after x0 and end 2 scaled pixels before the cell's
        // right edge.
        const int labelWidth = cell.rect.right - R(36 * s) - x0;
        if (!grid) {
            // A row already in the toolbar splits its height: the label takes the top 20 scaled
            // pixels and the note the 14 beneath.
            const int labelHeight = row.inToolbar ? R(20 * s) : ch;
            drawText(row.label, *rowFont, text, ToRectF(x0 + R(34 * s), cell.rect.top, labelWidth, labelHeight), textFormat);
        }
        if (row.inToolbar) {
            drawText(L"已在工具栏", *noteFont, secondary,
                     ToRectF(x0 + R(34 * s), cell.rect.top + R(20 * s), labelWidth, R(14 * s)), textFormat);
        }
    }
    g.Restore(saved);
    if (FAILED(failure)) return failure;

    const int vh = layout.viewport.Height();
    // The thumb length follows the visible share of the content, at least 20 scaled pixels, and
    // its top moves in proportion to scrollOffset. At scale 1, a viewport 200 tall with content
    // 800 and offset 300 gives length 50 and a top 75 below the viewport top. The product is
    // widened to long long so it cannot overflow int.
    if (layout.contentHeight > vh && vh > 0) {
        const int length = std::max(R(20 * s), vh * vh / layout.contentHeight);
        const int top = layout.viewport.top +
                        static_cast<int>(static_cast<long long>(vh - length) * layout.scrollOffset / (layout.contentHeight - vh));
        // Three scaled pixels wide but never under one, placed 7 scaled pixels in from the right
        // edge.
        g.FillRectangle(&secondary, Rect(w - R(7 * s), top, std::max(R(3 * s), 1), length));
    }
    // A footer exists only when its height is positive. Its hover fill needs both footerEnabled
    // and hovered equal to the footer hit value, and its ink is the secondary colour when
    // disabled.
    if (layout.footer.Height() > 0) {
        const BriselMenuRect& f = layout.footer;
        g.DrawLine(&outline, f.left, f.top, f.right, f.top);
        if (footerEnabled && hovered == kBriselMenuHitFooter) g.FillRectangle(&hover, EdgesF(f));
        const Brush& ink = footerEnabled ? static_cast<const Brush&>(text) : static_cast<const Brush&>(secondary);
        g.FillRectangle(&ink, Rect(f.left + R(12 * s), f.top + R(11 * s), R(2 * s), R(20 * s)));
        drawText(L"分割线", *rowFont, ink, ToRectF(f.left + R(34 * s), f.top, f.Width() - R(34 * s), f.Height()), textFormat);
    }
    return S_OK;
}

}  // namespace brisel
