// Single controls of the settings window: hover, check boxes and drop-downs, path fields, fonts,
// tooltips, rounded corners and the drawing helpers.
#include "native/color_picker/color_math.h"
#include "native/settings_window/settings_drawing.h"
#include "native/settings_window/settings_values.h"
#include "native/settings_window/settings_window_internal.h"

#include <commctrl.h>

#include <stdexcept>

namespace brisel {
namespace {

using Kind = BriselSettingsRowKind;

}  // namespace

// The rect's vertical position comes from the baseline: with baseline 40, ascent 12 and height 16,
// the text spans 28 to 44. A null font uses the font already selected; any other font is restored
// afterwards.
void BriselDrawSingleLineText(HDC dc, HFONT font, COLORREF colour, const std::wstring& text, RECT* rect, int baseline,
                              UINT extraFlags) {
    HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    rect->top = baseline - metrics.tmAscent;
    rect->bottom = rect->top + metrics.tmHeight;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), rect,
                DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | extraFlags);
    if (previous != nullptr) ::SelectObject(dc, previous);
}

photoshop_icons::IconBitmap BriselDrawPickerIcon() {
    photoshop_icons::IconBitmap icon;
    icon.width = 64;
    icon.height = 64;
    icon.pixels.assign(64 * 64 * 4, 0);
    bool ok = true;
    {
        Gdiplus::Bitmap bitmap(64, 64, 256, PixelFormat32bppPARGB, icon.pixels.data());
        Gdiplus::Graphics graphics(&bitmap);
        ok = bitmap.GetLastStatus() == Gdiplus::Ok && graphics.GetLastStatus() == Gdiplus::Ok;
        ok = ok && graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias) == Gdiplus::Ok;
        const double r = 26.086956024169922;
        const double step = 2.0 * 3.14159265358979323846 / 180.0;
        for (int i = 0; i < 180 && ok; ++i) {
            const BriselRgb8 rgb = BriselHsvToRgb8(BriselHsv{2.0 * i + 60.0, 1.0, 1.0});
            Gdiplus::Pen pen(Gdiplus::Color(255, static_cast<BYTE>(rgb.r), static_cast<BYTE>(rgb.g), static_cast<BYTE>(rgb.b)), 7.826087f);
            const double a1 = i * step;
            const double a2 = (i + 1.2) * step;
            ok = graphics.DrawLine(&pen, static_cast<Gdiplus::REAL>(32 + r * std::sin(a1)),
                                   static_cast<Gdiplus::REAL>(32 - r * std::cos(a1)),
                                   static_cast<Gdiplus::REAL>(32 + r * std::sin(a2)),
                                   static_cast<Gdiplus::REAL>(32 - r * std::cos(a2))) == Gdiplus::Ok;
        }
        graphics.Flush(Gdiplus::FlushIntentionSync);
        ok = ok && graphics.GetLastStatus() == Gdiplus::Ok;
    }
    // Any GDI+ failure on the way is turned into an exception.
    if (!ok) throw std::runtime_error("无法绘制拾色器图标。 / Could not draw the color picker icon.");
    return icon;
}

void BriselSettingsWindow::FillRoundedRect(HDC dc, const RECT& rect, int radius, COLORREF fill, COLORREF border,
                                           int borderWidth) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // An empty or inverted rect draws nothing.
    if (width <= 0 || height <= 0) return;
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    RECT clip{};
    // The DC's clip box is copied into the Graphics object so painting stays inside the area being
    // updated.
    if (::GetClipBox(dc, &clip) != ERROR) {
        graphics.SetClip(Gdiplus::Rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
    }
    // The path is inset by half the border so the stroke stays inside rect.
    const float half = borderWidth / 2.0f;
    const float x = rect.left + half;
    const float y = rect.top + half;
    const float w = static_cast<float>(width - borderWidth);
    const float h = static_cast<float>(height - borderWidth);
    // The arc diameter is twice the radius, clamped to the inner size and to at least 1: radius 6
    // in a 10×40 rect with a 1-pixel border gives min(12, 9, 39) = 9.
    const float d = std::max(1.0f, static_cast<float>(std::min({2 * radius, width - borderWidth, height - borderWidth})));
    Gdiplus::GraphicsPath path;
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
    Gdiplus::SolidBrush brush(GdiplusColor(fill));
    graphics.FillPath(&brush, &path);
    if (borderWidth > 0) {
        Gdiplus::Pen pen(GdiplusColor(border), static_cast<Gdiplus::REAL>(borderWidth));
        graphics.DrawPath(&pen, &path);
    }
}

bool BriselSettingsWindow::DrawTintedIcon(HDC dc, const RECT& rect, const photoshop_icons::IconBitmap& icon,
                                          COLORREF tint) {
    // Rejects empty icons and pixel buffers too short for width × height × 4 bytes.
    if (icon.width == 0 || icon.height == 0 || icon.pixels.size() < std::size_t{icon.width} * icon.height * 4) {
        return false;
    }
    Gdiplus::Bitmap bitmap(static_cast<INT>(icon.width), static_cast<INT>(icon.height), static_cast<INT>(icon.width * 4),
                           PixelFormat32bppPARGB, const_cast<BYTE*>(icon.pixels.data()));
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // Each colour channel is scaled by the tint's channel over 255 and alpha is kept, so white
    // pixels take the tint colour.
    Gdiplus::ColorMatrix matrix = {{{GetRValue(tint) / 255.0f, 0, 0, 0, 0},
                                    {0, GetGValue(tint) / 255.0f, 0, 0, 0},
                                    {0, 0, GetBValue(tint) / 255.0f, 0, 0},
                                    {0, 0, 0, 1, 0},
                                    {0, 0, 0, 0, 1}}};
    Gdiplus::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix);
    const Gdiplus::Status status = graphics.DrawImage(
        &bitmap, Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), 0, 0,
        static_cast<INT>(icon.width), static_cast<INT>(icon.height), Gdiplus::UnitPixel, &attributes);
    return status == Gdiplus::Ok;
}

HFONT BriselSettingsWindow::FontForControl(const BriselSettingsControl& row) const {
    return fonts[BriselFontIndexForRow(row.kind, row.key, selectedCommandGroup)];
}

void BriselSettingsWindow::AddTooltip(HWND control, bool byRectangle) {
    if (tooltip == nullptr) return;
    TOOLINFOW info{};
    info.cbSize = 64;
    // Without byRectangle, uId is the control's window handle. LPSTR_TEXTCALLBACKW makes the
    // tooltip ask for its text each time it is shown.
    info.uFlags = TTF_SUBCLASS | (byRectangle ? 0 : TTF_IDISHWND);
    info.hwnd = pages[currentPage].container;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = LPSTR_TEXTCALLBACKW;
    if (!::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info))) {
        statusText = "无法添加设置提示。 / Could not add the Settings tooltip.";
        RefreshStatusLine(true);
    }
}

bool BriselSettingsWindow::ApplyRoundedCorners() {
    const char* failure = nullptr;
    RECT r{};
    if (!::GetWindowRect(window, &r)) {
        failure = "无法读取设置窗口尺寸。 / Could not read the settings window size.";
    } else {
        // The region is one pixel larger than the window because CreateRoundRectRgn excludes the
        // right and bottom edges. After SetWindowRgn succeeds the system owns the region, so it is
        // deleted only on failure.
        HRGN region = ::CreateRoundRectRgn(0, 0, r.right - r.left + 1, r.bottom - r.top + 1, S(20), S(20));
        if (region == nullptr) {
            failure = "无法创建设置窗口圆角。 / Could not create rounded settings corners.";
        } else if (!::SetWindowRgn(window, region, TRUE)) {
            ::DeleteObject(region);
            failure = "无法应用设置窗口圆角。 / Could not apply rounded settings corners.";
        }
    }
    if (failure == nullptr) return true;
    statusText = failure;
    RefreshStatusLine(true);
    return false;
}

LRESULT CALLBACK BriselHoverSubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                         DWORD_PTR data) {
    auto* self = reinterpret_cast<BriselSettingsWindow*>(data);
    const int controlId = ::GetDlgCtrlID(hwnd);
    switch (message) {
        case WM_ERASEBKGND:
            // Navigation buttons skip the background erase; only they return 1 here.
            if (controlId >= kBriselNavigationFirstId && controlId < kBriselNavigationFirstId + kBriselSettingsPageCount) {
                return 1;
            }
            break;
        case WM_MOUSEMOVE:
            // The property marks the control as hovered. TrackMouseEvent is requested once per
            // entry so WM_MOUSELEAVE arrives and removes the mark.
            if (::GetPropW(hwnd, kBriselHoveredProperty) == nullptr) {
                ::SetPropW(hwnd, kBriselHoveredProperty, reinterpret_cast<HANDLE>(1));
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
                ::TrackMouseEvent(&track);
                ::InvalidateRect(hwnd, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            ::RemovePropW(hwnd, kBriselHoveredProperty);
            ::InvalidateRect(hwnd, nullptr, FALSE);
            break;
        case WM_MOUSEWHEEL: {
            // The wheel scrolls the page container, except over combo boxes, which use the wheel
            // themselves.
            wchar_t className[24] = {};
            ::GetClassNameW(hwnd, className, 24);
            HWND container = self->pages[self->currentPage].container;
            if (::lstrcmpiW(className, L"COMBOBOX") != 0 && container != nullptr) {
                return ::SendMessageW(container, message, wparam, lparam);
            }
            break;
        }
        case WM_NCDESTROY:
            ::RemovePropW(hwnd, kBriselHoveredProperty);
            ::RemoveWindowSubclass(hwnd, BriselHoverSubclassProc, id);
            break;
        case WM_SETFOCUS: {
            // Default focus handling runs first; then the container scrolls so the newly focused
            // control, for example one reached by Tab, is visible.
            const LRESULT result = ::DefSubclassProc(hwnd, message, wparam, lparam);
            self->ScrollControlIntoView(hwnd);
            return result;
        }
        default: break;
    }
    return ::DefSubclassProc(hwnd, message, wparam, lparam);
}

void BriselSettingsWindow::PaintCheckOrChoice(HWND control, HDC dc, int index) {
    // BriselCheckChoicePaintProc checks that index belongs to this control before calling.
    const BriselSettingsControl& row = pages[currentPage].controls[index];
    RECT client{};
    ::GetClientRect(control, &client);
    ::FillRect(dc, &client, brushes[3]);
    const bool focused = ::GetFocus() == control;
    const bool enabled = ::IsWindowEnabled(control) != FALSE;
    const bool hovered = ::GetPropW(control, kBriselHoveredProperty) != nullptr;
    if (row.kind == Kind::Check) {
        if (hovered) {
            const COLORREF hover = BriselBlendColor(kSettingsText, kSettingsCard, 5);
            FillRoundedRect(dc, client, 6, hover, hover, 1);
        }
        const bool checked = ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        const int bx = 6;
        // The 14-pixel box sits at x 6 and is centred vertically: a client height of 30 gives by =
        // 8.
        const int by = (client.bottom - 14) / 2;
        const COLORREF fill = checked ? (enabled ? kSettingsAccent : BriselBlendColor(kSettingsText, kSettingsCard, 8))
                                      : kSettingsInput;
        // A focused box gets the accent border even when checked; otherwise checked and unchecked
        // boxes get their own blends.
        const COLORREF border = focused   ? kSettingsAccent
                                : checked ? BriselBlendColor(0x000000, fill, 10)
                                          : BriselBlendColor(kSettingsText, kSettingsCard, 30);
        FillRoundedRect(dc, RECT{bx, by, bx + 14, by + 14}, 3, fill, border, 1);
        if (checked) {
            Gdiplus::Graphics graphics(dc);
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            Gdiplus::Pen pen(GdiplusColor(enabled ? kSettingsPrimaryText : BriselBlendColor(kSettingsText, kSettingsCard, 50)), 2);
            const Gdiplus::Point tick[3] = {{bx + 4, by + 8}, {bx + 7, by + 11}, {bx + 12, by + 5}};
            graphics.DrawLines(&pen, tick, 3);
        }
        const std::wstring text = BriselGetWindowTextWide(control);
        HFONT font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
        HGDIOBJ previous = ::SelectObject(dc, font);
        // DT_CALCRECT measures the wrapped height between x 29 and right − 8 without drawing, so
        // the text block can be centred vertically.
        RECT measure{29, 0, client.right - 8, 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        const int textHeight = measure.bottom - measure.top;
        RECT textRect{29, (client.bottom - textHeight) / 2, client.right - 8, (client.bottom - textHeight) / 2 + textHeight};
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, enabled ? kSettingsText : BriselBlendColor(kSettingsText, kSettingsCard, 50));
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_NOPREFIX | DT_WORDBREAK);
        ::SelectObject(dc, previous);
        return;
    }
    // The border colour is chosen in order: focused, hovered and enabled, enabled, disabled.
    const COLORREF border = focused               ? kSettingsAccent
                            : hovered && enabled  ? 0x918989
                            : enabled             ? kSettingsInputBorder
                                                  : kSettingsBorder;
    FillRoundedRect(dc, client, 5, enabled ? kSettingsInput : kSettingsInputDisabled, border, 1);
    const std::wstring text = BriselGetWindowTextWide(control);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = ::SelectObject(dc, font);
    RECT textRect{client.left + 10, client.top, client.right - 20, client.bottom};
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, enabled ? kSettingsStrongText : kSettingsDisabled);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    ::SelectObject(dc, previous);
    HPEN pen = ::CreatePen(PS_SOLID, 1, enabled ? kSettingsText : kSettingsSecondary);
    HGDIOBJ previousPen = ::SelectObject(dc, pen);
    // A small down-pointing chevron is drawn 12 pixels in from the right edge, centred vertically.
    const int x = client.right - 12;
    const int m = client.bottom / 2;
    const POINT arrow[3] = {{x - 4, m - 2}, {x, m + 2}, {x + 4, m - 2}};
    ::Polyline(dc, arrow, 3);
    ::SelectObject(dc, previousPen);
    ::DeleteObject(pen);
}

LRESULT CALLBACK BriselCheckChoicePaintProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                            DWORD_PTR data) {
    auto* self = reinterpret_cast<BriselSettingsWindow*>(data);
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hwnd, BriselCheckChoicePaintProc, id);
        return ::DefSubclassProc(hwnd, message, wparam, lparam);
    }
    // The subclass id holds the row index plus one. The range check and the handle check keep a
    // stale id, after the page's rows changed, from painting with the wrong row.
    const int index = static_cast<int>(id) - 1;
    const auto& controls = self->pages[self->currentPage].controls;
    const bool ours = index >= 0 && index < static_cast<int>(controls.size()) && controls[index].control == hwnd;
    if (ours && message == WM_PAINT) {
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(hwnd, &paint);
        self->PaintCheckOrChoice(hwnd, dc, index);
        ::EndPaint(hwnd, &paint);
        return 0;
    }
    if (ours && message == WM_PRINTCLIENT) {
        // WM_PRINTCLIENT paints into the DC passed in wparam instead of calling BeginPaint.
        self->PaintCheckOrChoice(hwnd, reinterpret_cast<HDC>(wparam), index);
        return 0;
    }
    return ::DefSubclassProc(hwnd, message, wparam, lparam);
}

void BriselSettingsWindow::PaintPath(HWND control, HDC dc) {
    RECT client{};
    ::GetClientRect(control, &client);
    // A flat field uses brushes[3] and secondary text, as does placeholder text beginning with
    // "尚未"; otherwise brushes[4] and strong text are used.
    const bool flat = ::GetPropW(control, kBriselFlatPathProperty) != nullptr;
    ::FillRect(dc, &client, brushes[flat ? 3 : 4]);
    ::SetBkMode(dc, TRANSPARENT);
    const std::wstring text = BriselGetWindowTextWide(control);
    ::SetTextColor(dc, flat || text.rfind(L"尚未", 0) == 0 ? kSettingsSecondary : kSettingsStrongText);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ previous = ::SelectObject(dc, font);
    auto width = [dc](const std::wstring& s) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::wstring shown = text;
    if (width(text) > client.right) {
        // The smallest start from which the ellipsis and the rest fit, never inside a surrogate pair.
        std::size_t low = 0;
        std::size_t high = text.size();
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (width(L"\u2026" + text.substr(mid)) <= client.right) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        if (low > 0 && low < text.size() && IS_LOW_SURROGATE(text[low])) ++low;
        shown = L"\u2026" + text.substr(low);
    }
    ::DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &client, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(dc, previous);
}

LRESULT CALLBACK BriselPathEditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data) {
    auto* self = reinterpret_cast<BriselSettingsWindow*>(data);
    switch (message) {
        case WM_NCDESTROY: ::RemoveWindowSubclass(hwnd, BriselPathEditProc, id); break;
        case WM_PAINT:
            // Custom painting is used only while the field is unfocused; a focused edit paints by
            // default so the caret and selection work.
            if (::GetFocus() != hwnd) {
                PAINTSTRUCT paint{};
                HDC dc = ::BeginPaint(hwnd, &paint);
                self->PaintPath(hwnd, dc);
                ::EndPaint(hwnd, &paint);
                return 0;
            }
            break;
        case WM_PRINT:
        case WM_PRINTCLIENT:
            if (::GetFocus() != hwnd) {
                self->PaintPath(hwnd, reinterpret_cast<HDC>(wparam));
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // Ctrl+A selects the whole text here, and returning 0 stops default handling of the
            // key.
            if (wparam == 'A' && (::GetKeyState(VK_CONTROL) & 0x8000) != 0) {
                ::SendMessageW(hwnd, EM_SETSEL, 0, -1);
                return 0;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // Focus changes switch between custom and default painting, so both the field and its
            // row are repainted.
            const LRESULT result = ::DefSubclassProc(hwnd, message, wparam, lparam);
            ::InvalidateRect(hwnd, nullptr, TRUE);
            self->InvalidateControlRow(hwnd);
            return result;
        }
        default: break;
    }
    return ::DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace brisel
