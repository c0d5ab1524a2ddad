/*
 * Maps the colour sliders' channels to settings keys, ranges and values, and builds the colour at
 * a slider position. Reading a channel goes through the picker colour's stored OKLCH lightness,
 * chroma and hue and its HSV hue, or through a conversion to HSV or 8-bit RGB. Setting a channel
 * starts from the current colour and changes that one channel. OKLCH results are pulled inside the
 * sRGB gamut, RGB and grey levels are snapped to 1/255 steps, and the rest of the colour is
 * rebuilt from the changed space.
 */
#include "native/color_picker/color_slider_channels.h"

#include "native/color_picker/oklch_gamut_boundary.h"

namespace brisel {

namespace {

// Wraps the hue, then cuts the chroma to the gamut boundary of that hue's slice at lightness l.
// The colour can leave the gamut when lightness or hue changes, so the chroma shrinks instead. The
// previous colour is passed along to the builder.
BriselPickerColor WithOklchInGamut(const BriselPickerColor& previous, double l, double c, double h) {
    const double hue = BriselWrapHueDegrees(h);
    const double chroma = BriselClampChromaToGamut(BriselComputeOklchHueSlice(hue), l, c);
    return BriselPickerColorFromOklch({l, chroma, hue}, previous);
}

}  // namespace

const char* BriselColorChannelKey(BriselColorChannel channel) {
    static const char* const kKeys[] = {"oklchL", "oklchC", "oklchH", "hsvH", "hsvS",
                                        "hsvV",   "rgbR",   "rgbG",   "rgbB", "gray"};
    // Any value outside 0..9 gets an empty key.
    return channel >= 0 && channel <= kBriselColorChannelGray ? kKeys[channel] : "";
}

// A linear search over all ten keys. Every in-range key is non-empty, so text that matches no key,
// including empty text, gives nullopt.
std::optional<BriselColorChannel> BriselFindColorChannel(std::string_view key) {
    for (std::int32_t value = 0; value <= kBriselColorChannelGray; ++value) {
        const auto channel = static_cast<BriselColorChannel>(value);
        if (key == BriselColorChannelKey(channel)) return channel;
    }
    return std::nullopt;
}

// RGB and grey fall to the default of 255 because their values are 8-bit levels. The lightness,
// saturation and value channels run from 0 to 1.
double BriselColorChannelMaximum(BriselColorChannel channel) {
    switch (channel) {
    case kBriselColorChannelOklchL: return 1.0;
    case kBriselColorChannelOklchC: return kBriselMaxSliceChroma;
    case kBriselColorChannelOklchH:
    case kBriselColorChannelHsvH: return 360.0;
    case kBriselColorChannelHsvS:
    case kBriselColorChannelHsvV: return 1.0;
    default: return 255.0;
    }
}

double BriselGetColorChannelValue(const BriselPickerColor& color, BriselColorChannel channel) {
    switch (channel) {
    case kBriselColorChannelOklchL: return color.oklchL;
    case kBriselColorChannelOklchC: return color.oklchC;
    case kBriselColorChannelOklchH: return color.oklchH;
    case kBriselColorChannelHsvH: return color.hsvH;
    case kBriselColorChannelHsvS: return BriselPickerColorToHsv(color).s;
    case kBriselColorChannelHsvV: return BriselPickerColorToHsv(color).v;
    case kBriselColorChannelRgbR: return BriselPickerColorToRgb8(color).r;
    case kBriselColorChannelRgbG: return BriselPickerColorToRgb8(color).g;
    case kBriselColorChannelRgbB: return BriselPickerColorToRgb8(color).b;
    // The grey channel reads as the 8-bit grey at the colour's OKLCH lightness with zero chroma,
    // so it is 0..255 like the RGB channels.
    default: return BriselOklchToRgb8(color.oklchL, 0.0, 0.0).r;
    }
}

BriselPickerColor BriselSetColorChannelValue(const BriselPickerColor& color, BriselColorChannel channel,
                                             double position) {
    switch (channel) {
    case kBriselColorChannelOklchL:
        return WithOklchInGamut(color, position, color.oklchC, color.oklchH);
    case kBriselColorChannelOklchC:
        // The position scales the maximum slice chroma. Position 0.5 asks for half of it, and the
        // gamut may then cut that down.
        return WithOklchInGamut(color, color.oklchL, kBriselMaxSliceChroma * position, color.oklchH);
    case kBriselColorChannelOklchH:
        return WithOklchInGamut(color, color.oklchL, color.oklchC, 360.0 * position);
    case kBriselColorChannelHsvH:
    case kBriselColorChannelHsvS:
    case kBriselColorChannelHsvV: {
        BriselHsv hsv = BriselPickerColorToHsv(color);
        if (channel == kBriselColorChannelHsvH) {
            hsv.h = BriselWrapHueDegrees(360.0 * position);
        } else if (channel == kBriselColorChannelHsvS) {
            hsv.s = position;
        } else {
            hsv.v = position;
        }
        return BriselPickerColorFromHsv(hsv, color);
    }
    case kBriselColorChannelRgbR:
    case kBriselColorChannelRgbG:
    case kBriselColorChannelRgbB: {
        // The RGB value is snapped to an 8-bit level. For example, position 0.5 gives 127.5, which
        // rounds away from zero to 128, and 128/255 is about 0.502.
        const double level = BriselRoundHalfAwayFromZero(255.0 * position) / 255.0;
        BriselSrgb srgb = BriselOklchToSrgb({color.oklchL, color.oklchC, color.oklchH});
        if (channel == kBriselColorChannelRgbR) {
            srgb.r = level;
        } else if (channel == kBriselColorChannelRgbG) {
            srgb.g = level;
        } else {
            srgb.b = level;
        }
        return BriselPickerColorFromSrgb(srgb, color);
    }
    case kBriselColorChannelGray: {
        const double level = BriselRoundHalfAwayFromZero(255.0 * position) / 255.0;
        const BriselOklch lch = BriselSrgbToOklch({level, level, level});
        BriselPickerColor result;
        result.oklchL = lch.l;
        result.oklchC = lch.c;
        // A neutral grey has no hue of its own, so the previous hue is kept whenever the converted
        // chroma is exactly 0. The HSV hue is kept too, and HSV saturation is set to 0.
        result.oklchH = lch.c == 0.0 ? color.oklchH : lch.h;
        result.hsvH = color.hsvH;
        result.hsvS = 0.0;
        return result;
    }
    default:
        return color;
    }
}

}  // namespace brisel
