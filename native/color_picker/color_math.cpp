/*
 * Converts between the colour models in double precision and maintains the picker colour record.
 * Conversions run OKLCH to OKLab to linear sRGB to encoded sRGB to bytes, and back through
 * decoding, cube roots and atan2; HSV converts to and from encoded sRGB. The BriselPickerColorFrom
 * functions take the previous record. That way a grey, which has no hue, or black, which has no
 * saturation, keeps the old values instead of resetting them.
 */
#include "native/color_picker/color_math.h"

#include <algorithm>
#include <cmath>

namespace brisel {

namespace {

constexpr double kDegreesToRadians = kBriselPi / 180.0;
constexpr double kRadiansToDegrees = 180.0 / kBriselPi;

// Clamps, scales to 0..255 and rounds half away from zero: 0.5 gives 127.5 and so 128, and NaN
// becomes 0.
std::int32_t ToByte(double unit) {
    return static_cast<std::int32_t>(BriselRoundHalfAwayFromZero(BriselClampUnit(unit) * 255.0));
}

}  // namespace

double BriselWrapHueDegrees(double degrees) {
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0) {
        r += 360.0;
    }
    // fmod keeps the sign of zero, and -1e-20 + 360 rounds to 360: both must read as hue 0.
    if (r == 0.0 || r >= 360.0) {
        return 0.0;
    }
    return r;
}

double BriselClampUnit(double value) {
    // NaN compares false both ways and would pass through to the byte and key conversions.
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::max(std::min(value, 1.0), 0.0);
}

double BriselRoundHalfAwayFromZero(double value) {
    return std::round(value);
}

BriselLinearSrgb BriselOklabToLinearSrgb(double l, double a, double b) {
    const double lp = l + 0.3963377774 * a + 0.2158037573 * b;
    const double mp = l - 0.1055613458 * a - 0.0638541728 * b;
    const double sp = l - 0.0894841775 * a - 1.291485548 * b;
    const double lc = lp * lp * lp;
    const double mc = mp * mp * mp;
    const double sc = sp * sp * sp;
    return {4.0767416621 * lc - 3.3077115913 * mc + 0.2309699292 * sc,
            -1.2684380046 * lc + 2.6097574011 * mc - 0.3413193965 * sc,
            -0.0041960863 * lc - 0.7034186147 * mc + 1.707614701 * sc};
}

// std::cbrt accepts negative arguments, so out-of-gamut linear values still convert.
BriselOklab BriselLinearSrgbToOklab(double r, double g, double b) {
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s};
}

// Nothing is clamped here: values above 1 encode above 1 and negatives scale linearly below 0.
// Byte output is clamped later by ToByte.
double BriselEncodeSrgbComponent(double linear) {
    if (linear <= 0.0031308) {
        return 12.92 * linear;
    }
    return 1.055 * std::pow(linear, 0.4166666666666667) - 0.055;
}

double BriselDecodeSrgbComponent(double encoded) {
    if (encoded <= 0.04045) {
        return encoded / 12.92;
    }
    return std::pow((encoded + 0.055) / 1.055, 2.4);
}

BriselOklab BriselOklchToOklab(double l, double c, double hue_degrees) {
    const double h = BriselWrapHueDegrees(hue_degrees) * kDegreesToRadians;
    return {l, c * std::cos(h), c * std::sin(h)};
}

BriselLinearSrgb BriselOklchToLinearSrgb(double l, double c, double hue_degrees) {
    const BriselOklab lab = BriselOklchToOklab(l, c, hue_degrees);
    return BriselOklabToLinearSrgb(lab.l, lab.a, lab.b);
}

// Uses exact bounds with no tolerance, so a channel exactly at 0 or 1 counts as inside.
bool BriselIsOklchInSrgbGamut(double l, double c, double hue_degrees) {
    const BriselLinearSrgb rgb = BriselOklchToLinearSrgb(l, c, hue_degrees);
    return rgb.r >= 0.0 && rgb.r <= 1.0 && rgb.g >= 0.0 && rgb.g <= 1.0 && rgb.b >= 0.0 && rgb.b <= 1.0;
}

BriselSrgb BriselOklchToSrgb(const BriselOklch& color) {
    const BriselLinearSrgb rgb = BriselOklchToLinearSrgb(color.l, color.c, color.h);
    return {BriselEncodeSrgbComponent(rgb.r), BriselEncodeSrgbComponent(rgb.g), BriselEncodeSrgbComponent(rgb.b)};
}

BriselRgb8 BriselOklchToRgb8(double l, double c, double hue_degrees) {
    const BriselSrgb srgb = BriselOklchToSrgb({l, c, hue_degrees});
    return {ToByte(srgb.r), ToByte(srgb.g), ToByte(srgb.b)};
}

BriselOklch BriselSrgbToOklch(const BriselSrgb& color) {
    if (color.r == color.g && color.g == color.b) {
        // An exact grey: the cube root of the level avoids the matrices' residual chroma.
        return {std::cbrt(BriselDecodeSrgbComponent(color.r)), 0.0, 0.0};
    }
    const BriselOklab lab = BriselLinearSrgbToOklab(BriselDecodeSrgbComponent(color.r),
                                                    BriselDecodeSrgbComponent(color.g),
                                                    BriselDecodeSrgbComponent(color.b));
    // Lightness is clamped to [0, 1]; chroma is the length of (a, b), and hue is its angle wrapped
    // to [0, 360).
    return {BriselClampUnit(lab.l), std::hypot(lab.a, lab.b),
            BriselWrapHueDegrees(std::atan2(lab.b, lab.a) * kRadiansToDegrees)};
}

BriselRgb8 BriselSrgbToRgb8(const BriselSrgb& color) {
    return {ToByte(color.r), ToByte(color.g), ToByte(color.b)};
}

BriselSrgb BriselHsvToSrgb(const BriselHsv& color) {
    const double q = BriselWrapHueDegrees(color.h) / 60.0;
    const double k = color.v * color.s;
    const double x = k * (1.0 - std::fabs(std::fmod(q, 2.0) - 1.0));
    const double m = color.v - k;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    // A NaN hue must not reach the integer conversion: it lands in no sector.
    const double sector = std::floor(q);
    switch (sector >= 0.0 && sector < 6.0 ? static_cast<int>(sector) : -1) {
    case 0: r = k; g = x; break;
    case 1: r = x; g = k; break;
    case 2: g = k; b = x; break;
    case 3: g = x; b = k; break;
    case 4: r = x; b = k; break;
    case 5: r = k; b = x; break;
    default: break;
    }
    return {r + m, g + m, b + m};
}

BriselRgb8 BriselHsvToRgb8(const BriselHsv& color) {
    return BriselSrgbToRgb8(BriselHsvToSrgb(color));
}

// The hue depends on which channel is largest: red gives (g - b)/d, green adds 2 and blue adds 4
// sextants. Example (1, 0.5, 0): d 1, q 0.5, hue 30, s 1, v 1. A grey, black included, has d 0, so
// it returns the wrapped fallback hue with s 0 and never divides by max.
BriselHsv BriselSrgbToHsv(const BriselSrgb& color, double fallback_hue) {
    const double max = std::max({color.r, color.g, color.b});
    const double min = std::min({color.r, color.g, color.b});
    const double d = max - min;
    if (d == 0.0) {
        return {BriselWrapHueDegrees(fallback_hue), 0.0, max};
    }
    double q = 0.0;
    // On ties red wins over green, and green over blue: (1, 1, 0) reads as q 1, hue 60.
    if (max == color.r) {
        q = (color.g - color.b) / d;
    } else if (max == color.g) {
        q = (color.b - color.r) / d + 2.0;
    } else {
        q = (color.r - color.g) / d + 4.0;
    }
    return {BriselWrapHueDegrees(60.0 * q), d / max, max};
}

BriselPickerColor BriselPickerColorFromSrgb(const BriselSrgb& color, const BriselPickerColor& previous) {
    const BriselOklch lch = BriselSrgbToOklch(color);
    const BriselHsv hsv = BriselSrgbToHsv(color, previous.hsvH);
    BriselPickerColor result;
    result.oklchL = lch.l;
    result.oklchC = lch.c;
    // An exact grey has chroma 0 and keeps the previous OKLCH hue. Black has v 0 and keeps the
    // previous HSV saturation, since d is 0 there and s would read 0.
    result.oklchH = lch.c == 0.0 ? previous.oklchH : lch.h;
    result.hsvH = hsv.h;
    result.hsvS = hsv.v > 0.0 ? hsv.s : previous.hsvS;
    return result;
}

BriselPickerColor BriselPickerColorFromRgb8(const BriselRgb8& color, const BriselPickerColor& previous) {
    return BriselPickerColorFromSrgb({color.r / 255.0, color.g / 255.0, color.b / 255.0}, previous);
}

// Takes the OKLCH triple as given, with the hue wrapped. HSV is refreshed only for chromatic
// colours, via encoded sRGB, with the previous hue as fallback. A zero-chroma colour with positive
// lightness forces saturation 0, while black keeps both HSV fields.
BriselPickerColor BriselPickerColorFromOklch(const BriselOklch& color, const BriselPickerColor& previous) {
    BriselPickerColor result;
    result.oklchL = color.l;
    result.oklchC = color.c;
    result.oklchH = BriselWrapHueDegrees(color.h);
    result.hsvH = previous.hsvH;
    result.hsvS = previous.hsvS;
    if (color.c != 0.0) {
        const BriselHsv hsv = BriselSrgbToHsv(BriselOklchToSrgb({color.l, color.c, result.oklchH}), previous.hsvH);
        result.hsvH = hsv.h;
        if (hsv.v > 0.0) {
            result.hsvS = hsv.s;
        }
    } else if (color.l > 0.0) {
        result.hsvS = 0.0;
    }
    return result;
}

// The HSV fields come straight from the input, so saturation survives even at v 0. The OKLCH hue
// falls back to the previous one when the colour converts as an exact grey.
BriselPickerColor BriselPickerColorFromHsv(const BriselHsv& color, const BriselPickerColor& previous) {
    const BriselOklch lch = BriselSrgbToOklch(BriselHsvToSrgb(color));
    BriselPickerColor result;
    result.oklchL = lch.l;
    result.oklchC = lch.c;
    result.oklchH = lch.c == 0.0 ? previous.oklchH : lch.h;
    result.hsvH = BriselWrapHueDegrees(color.h);
    result.hsvS = color.s;
    return result;
}

// The stored hsvH always replaces the computed hue, so moving through greys never changes it. For
// zero chroma, value is the encoded level of L cubed, the grey's linear level. Saturation is 0
// unless value is 0, where the remembered hsvS is kept.
BriselHsv BriselPickerColorToHsv(const BriselPickerColor& color) {
    if (color.oklchC != 0.0) {
        BriselHsv hsv = BriselSrgbToHsv(BriselOklchToSrgb({color.oklchL, color.oklchC, color.oklchH}), color.hsvH);
        hsv.h = color.hsvH;
        return hsv;
    }
    const double value = BriselEncodeSrgbComponent(color.oklchL * color.oklchL * color.oklchL);
    return {color.hsvH, value != 0.0 ? 0.0 : color.hsvS, value};
}

BriselRgb8 BriselPickerColorToRgb8(const BriselPickerColor& color) {
    return BriselOklchToRgb8(color.oklchL, color.oklchC, color.oklchH);
}

}  // namespace brisel
