/*
 * Builds GDI+ outline text from two font families on a shared baseline. BriselFontFamilyOrGeneric
 * resolves each face through a chain of fallbacks, so the drawing calls are not handed a missing
 * family. BriselAddTwoFontText adds the digits at the origin, measures their advance on a 1x1
 * scratch bitmap, and adds the unit after them, shifted so both baselines meet.
 */
#include "native/document_toolbar/two_font_text_path.h"

#include <string>

namespace brisel {

std::unique_ptr<Gdiplus::FontFamily> BriselFontFamilyOrGeneric(const wchar_t* face) {
    auto family = std::make_unique<Gdiplus::FontFamily>(face);
    if (family->IsAvailable()) return family;
    // Asked of GDI+ itself: the C++ wrapper's GenericSansSerif keeps its answer across GDI+
    // sessions and gives null where the generic face is missing too (as under Wine).
    Gdiplus::GpFontFamily* generic = nullptr;
    if (Gdiplus::DllExports::GdipGetGenericFontFamilySansSerif(&generic) == Gdiplus::Ok && generic != nullptr) {
        WCHAR name[LF_FACESIZE] = {};
        const Gdiplus::Status named = Gdiplus::DllExports::GdipGetFamilyName(generic, name, LANG_NEUTRAL);
        Gdiplus::DllExports::GdipDeleteFontFamily(generic);
        if (named == Gdiplus::Ok) {
            auto fallback = std::make_unique<Gdiplus::FontFamily>(name);
            if (fallback->IsAvailable()) return fallback;
        }
    }
    // This is the last resort: the first family GDI+ enumerates, cloned because `first` is a local
    // of this frame.
    Gdiplus::InstalledFontCollection installed;
    Gdiplus::FontFamily first;
    INT found = 0;
    if (installed.GetFamilyCount() > 0 && installed.GetFamilies(1, &first, &found) == Gdiplus::Ok && found == 1 &&
        first.IsAvailable()) {
        return std::unique_ptr<Gdiplus::FontFamily>(first.Clone());
    }
    // When every fallback fails, the unavailable named family is returned rather than null, so
    // callers can still dereference it.
    return family;
}

HRESULT BriselAddTwoFontText(Gdiplus::GraphicsPath* path, std::wstring_view digits, std::wstring_view unit, float size,
                             const wchar_t* digitsFace, const wchar_t* unitFace) {
    const std::unique_ptr<Gdiplus::FontFamily> latin = BriselFontFamilyOrGeneric(digitsFace);
    const std::unique_ptr<Gdiplus::FontFamily> chinese = BriselFontFamilyOrGeneric(unitFace);
    const Gdiplus::FontFamily* digitsFamily = latin.get();
    const Gdiplus::FontFamily* unitFamily = chinese.get();
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    // The typographic format drops the default padding, and measuring trailing spaces keeps a
    // digit string ending in a space from placing the unit over that space.
    format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    // This gives the ascent as a fraction of the em height, so multiplying by the pixel size gives
    // that face's ascent in pixels.
    const auto ascent = [](const Gdiplus::FontFamily* family) {
        return static_cast<float>(family->GetCellAscent(Gdiplus::FontStyleRegular)) /
               static_cast<float>(family->GetEmHeight(Gdiplus::FontStyleRegular));
    };
    const std::wstring digitsText(digits);
    const std::wstring unitText(unit);
    if (path->AddString(digitsText.c_str(), static_cast<INT>(digitsText.size()), digitsFamily,
                        Gdiplus::FontStyleRegular, size, Gdiplus::PointF(0, 0), &format) != Gdiplus::Ok) {
        return E_FAIL;
    }
    Gdiplus::Bitmap scratch(1, 1, PixelFormat32bppPARGB);
    Gdiplus::Graphics graphics(&scratch);
    // The font is built in pixel units so the measurement uses the same size in pixels that
    // AddString got as its em size.
    Gdiplus::Font font(digitsFamily, size, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    // The unit follows the digits' advance, not their ink.
    Gdiplus::RectF measured;
    if (graphics.MeasureString(digitsText.c_str(), static_cast<INT>(digitsText.size()), &font, Gdiplus::PointF(0, 0),
                               &format, &measured) != Gdiplus::Ok) {
        return E_FAIL;
    }
    // Text is placed by its top, so a face with a smaller ascent must start lower by the
    // difference. For example, ascents of 0.9 and 0.8 at size 20 shift the unit down 2 pixels, and
    // both baselines land at 18.
    const float baselineShift = (ascent(digitsFamily) - ascent(unitFamily)) * size;
    if (path->AddString(unitText.c_str(), static_cast<INT>(unitText.size()), unitFamily, Gdiplus::FontStyleRegular,
                        size, Gdiplus::PointF(measured.Width, baselineShift), &format) != Gdiplus::Ok) {
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace brisel
