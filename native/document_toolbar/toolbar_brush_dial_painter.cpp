/*
 * Paints the brush dials into a bitmap covering exactly the placement's brush-context rectangle.
 * For each of up to four visible dial slots, BriselRenderDialRing produces an n-by-n premultiplied
 * pixel buffer. That buffer is wrapped in a GDI+ bitmap, drawn at the slot's circle translated
 * into area coordinates, and overlaid with the value text. The first dial can also carry a warning
 * badge. A failed dial draw stops painting at once.
 */
#include "native/document_toolbar/toolbar_brush_dial_painter.h"

#include "native/document_toolbar/two_font_text_path.h"

#include <cmath>
#include <memory>
#include <string>

namespace brisel {

HRESULT BriselPaintToolbarBrushDials(Gdiplus::Bitmap* bitmap, const BriselBrushParameters& brush, int activeKind,
                                     bool warning, const BriselDocumentToolbarPlacement& placement,
                                     const BriselBrushDialFlags& flags) {
    const RECT& area = placement.brushContext;
    if (bitmap == nullptr || static_cast<LONG>(bitmap->GetWidth()) != area.right - area.left ||
        static_cast<LONG>(bitmap->GetHeight()) != area.bottom - area.top) {
        // A null bitmap, or one whose size differs from the brush-context rectangle, is rejected
        // before anything is drawn.
        return E_INVALIDARG;
    }
    Gdiplus::Graphics graphics(bitmap);
    if (graphics.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    const float scale = static_cast<float>(placement.scale);

    // Not the C++ wrapper's GenericSansSerif: null where that face is missing too.
    const std::unique_ptr<Gdiplus::FontFamily> family = BriselFontFamilyOrGeneric(kBriselDigitsFace);
    Gdiplus::Font font(family.get(), 10.0f * scale, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush valueBrush(Gdiplus::Color(255, 0xBF, 0xBF, 0xBF));
    Gdiplus::SolidBrush unavailableBrush(Gdiplus::Color(255, 0x85, 0x87, 0x8C));

    // At most four circles are used, whatever count the placement reports.
    const int count = std::min(placement.brushControlCount, 4);
    for (int i = 0; i < count; ++i) {
        const BriselToolbarCircle& circle = placement.circles[static_cast<std::size_t>(i)];
        const int kind = BriselVisibleBrushDialKind(flags, i);
        // The diameter is truncated, so r=13.7 gives n=27. A hidden slot (kind 0) or a zero-sized
        // circle is skipped.
        const int n = static_cast<int>(2.0f * circle.r);
        if (kind == 0 || n <= 0) continue;
        const bool available = brush.IsAvailable(kind);
        const std::vector<std::uint32_t> pixels = BriselRenderDialRing(
            brush.NormalizedValue(kind), available, kind == activeKind, static_cast<std::uint32_t>(brush.circleColorRgb), n);
        // The GDI+ bitmap reads directly from pixels with a stride of 4 bytes per pixel. pixels is
        // declared first, so it outlives dial within each iteration.
        Gdiplus::Bitmap dial(n, n, n * 4, PixelFormat32bppPARGB,
                             reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels.data())));
        // Circle coordinates are in placement space, so the area's origin is subtracted to land
        // inside this bitmap.
        const float left = circle.x - circle.r - static_cast<float>(area.left);
        const float top = circle.y - circle.r - static_cast<float>(area.top);
        if (graphics.DrawImage(&dial, left, top, static_cast<float>(n), static_cast<float>(n)) != Gdiplus::Ok) {
            return E_FAIL;
        }
        // An unavailable value shows "--" in the dimmer brush.
        std::wstring text = L"--";
        if (available) {
            const long value = std::lround(brush.DisplayValue(kind));
            // The display value is rounded to the nearest integer, so 37.6 shows as "38%". The
            // angle kind takes a degree sign and every other kind a percent sign.
            text = std::to_wstring(value) + (kind == kBriselBrushAngle ? L"\u00B0" : L"%");
        }
        const Gdiplus::RectF square(left, top, static_cast<float>(n), static_cast<float>(n));
        graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, square, &centred,
                            available ? &valueBrush : &unavailableBrush);
        // The badge is a disc of diameter 14 x scale at the top-right of the first dial's square,
        // with a dark bar and dot drawn on it.
        if (warning && i == 0) {
            const float d = 14.0f * scale;
            const float discLeft = left + static_cast<float>(n) - d;
            Gdiplus::SolidBrush amber(Gdiplus::Color(255, 0xFF, 0xB5, 0x4D));
            Gdiplus::SolidBrush dark(Gdiplus::Color(255, 0x26, 0x26, 0x26));
            graphics.FillEllipse(&amber, discLeft, top, d, d);
            graphics.FillRectangle(&dark, discLeft + 6.0f * scale, top + 3.0f * scale, 2.0f * scale, 5.0f * scale);
            graphics.FillEllipse(&dark, discLeft + 5.5f * scale, top + 10.0f * scale, 3.0f * scale, 3.0f * scale);
        }
    }
    return graphics.GetLastStatus() == Gdiplus::Ok ? S_OK : E_FAIL;
}

}  // namespace brisel
