/*
 * Computes the slider panel's geometry and what each row shows, with no window or drawing calls.
 * All sizes are fixed at scale 1 and multiplied by the scale: a 392-pixel-wide panel, 48 pixels
 * per row plus 28, and a track from x 16 to 376. Rows are built from a channel count. Fitting
 * shrinks the scale to a work area. The colour helpers turn a picker colour and a channel into
 * labels, value texts, the thumb colour and the track's gradient stops, using the channel
 * functions to set each position along the track.
 */
#include "native/color_picker/color_slider_layout.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "native/color_picker/oklch_gamut_boundary.h"

namespace brisel {
namespace {

int RoundPixels(double value) { return static_cast<int>(BriselRoundHalfAwayFromZero(value)); }

BriselRgb8 ColorAtPosition(const BriselPickerColor& color, std::int32_t channel, double t) {
    return BriselPickerColorToRgb8(BriselSetColorChannelValue(color, static_cast<BriselColorChannel>(channel), t));
}

}  // namespace

double BriselColorSliderRow::ValueAtX(double x) const {
    const double span = track.right - track.left;
    // The negated test also catches a zero or NaN span, which gives 0 instead of a division. At
    // scale 1 the track runs 16..376, so x 196 gives 180/360 = 0.5.
    if (!(span > 0.0)) return 0.0;
    return std::clamp((x - track.left) / span, 0.0, 1.0);
}

int BriselColorSliderLayout::HitTestRow(double x, double y) const {
    // Row centres are 48·scale apart and the slop is 11·scale, so the vertical bands never
    // overlap. At most one row can match any point.
    for (size_t i = 0; i < rows.size(); ++i) {
        const BriselSliderRect& track = rows[i].track;
        const double centre = (track.top + track.bottom) / 2.0;
        if (x >= track.left - hitSlop && x <= track.right + hitSlop && std::fabs(y - centre) <= hitSlop) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A negative count is treated as 0, which gives a 392×28 panel at scale 1.
BriselColorSliderLayout BriselComputeColorSliderLayout(int channel_count, double scale) {
    const int n = (std::max)(channel_count, 0);
    BriselColorSliderLayout layout;
    layout.scale = scale;
    layout.width = RoundPixels(392.0 * scale);
    layout.height = RoundPixels((48.0 * n + 28.0) * scale);
    layout.anchorInset = 16.0 * scale;
    layout.hitSlop = 11.0 * scale;
    for (int i = 0; i < n; ++i) {
        // Row i centres at 46 + 48i. At scale 1 with three rows that is 46, 94 and 142, and the
        // panel height is 3·48 + 28 = 172. Each track is 6 pixels tall. The label (left) and value
        // (right) boxes sit 12..36 pixels above the track centre.
        const double c = (48.0 * i + 46.0) * scale;
        BriselColorSliderRow row;
        row.track = {16.0 * scale, c - 3.0 * scale, 376.0 * scale, c + 3.0 * scale};
        row.label = {16.0 * scale, c - 36.0 * scale, 306.0 * scale, c - 12.0 * scale};
        row.value = {306.0 * scale, c - 36.0 * scale, 376.0 * scale, c - 12.0 * scale};
        layout.rows.push_back(row);
    }
    return layout;
}

BriselColorSliderLayout BriselFitColorSliderLayout(int channel_count, double scale, double work_width,
                                                   double work_height) {
    const int n = (std::max)(channel_count, 0);
    // The smallest of the requested scale and the width and height ratios wins. For example, 10
    // rows need 508 units of height, so scale 2.5 in a 1040-pixel-high work area becomes 1040/508
    // ≈ 2.047.
    const double fitted = (std::min)({scale, work_width / 392.0, work_height / (48.0 * n + 28.0)});
    return BriselComputeColorSliderLayout(n, fitted);
}

const wchar_t* BriselColorSliderLabel(std::int32_t channel) {
    switch (channel) {
    case kBriselColorChannelOklchL: return L"OKLCH · 明度";
    case kBriselColorChannelOklchC: return L"OKLCH · 色度";
    case kBriselColorChannelOklchH: return L"OKLCH · 色相";
    case kBriselColorChannelHsvH: return L"HSV · 色相";
    case kBriselColorChannelHsvS: return L"HSV · 饱和度";
    case kBriselColorChannelHsvV: return L"HSV · 明度";
    case kBriselColorChannelRgbR: return L"RGB · 红";
    case kBriselColorChannelRgbG: return L"RGB · 绿";
    case kBriselColorChannelRgbB: return L"RGB · 蓝";
    case kBriselColorChannelGray: return L"灰度";
    default: return L"";
    }
}

std::wstring BriselFormatColorSliderValue(std::int32_t channel, double value) {
    wchar_t text[64];
    switch (channel) {
    case kBriselColorChannelOklchL:
    case kBriselColorChannelHsvS:
    case kBriselColorChannelHsvV:
        // Fractional channels show as percentages, so 0.724 prints "72%".
        std::swprintf(text, 64, L"%.0f%%", value * 100.0);
        break;
    case kBriselColorChannelOklchC:
        std::swprintf(text, 64, L"%.3f", value);
        break;
    case kBriselColorChannelOklchH:
    case kBriselColorChannelHsvH:
        std::swprintf(text, 64, L"%.0f\u00B0", value);
        break;
    default:
        // RGB and grey values are 0..255 levels and print as whole numbers.
        std::swprintf(text, 64, L"%.0f", value);
        break;
    }
    return text;
}

BriselRgb8 BriselColorSliderThumbColor(const BriselPickerColor& color, std::int32_t channel) {
    // Every channel except grey shows the colour itself. Grey reads its 0..255 level, turns it
    // back into a 0..1 position and builds that grey, so the thumb shows the grey the row stands
    // for.
    if (channel != kBriselColorChannelGray) return BriselPickerColorToRgb8(color);
    const auto gray = static_cast<BriselColorChannel>(channel);
    const double position = BriselGetColorChannelValue(color, gray) / BriselColorChannelMaximum(gray);
    return BriselPickerColorToRgb8(BriselSetColorChannelValue(color, gray, position));
}

BriselSliderTrackStops BriselBuildColorSliderTrackStops(std::int32_t channel, const BriselPickerColor& color,
                                                        const BriselColorSliderRow& row, double scale) {
    BriselSliderTrackStops result;
    // Every channel but chroma gets 256 evenly spaced stops. Each stop is the current colour with
    // just this channel set to j/255.
    if (channel != kBriselColorChannelOklchC) {
        result.stops.reserve(256);
        for (int j = 0; j <= 255; ++j) {
            result.stops.push_back({j / 255.0, ColorAtPosition(color, channel, j / 255.0)});
        }
        return result;
    }
    const BriselOklchHueSlice slice = BriselComputeOklchHueSlice(color.oklchH);
    const std::vector<BriselChromaInterval> intervals = BriselInGamutChromaIntervals(slice, color.oklchL);
    const double track_left = row.track.left;
    const double track_right = row.track.right;
    const double centre = (row.track.top + row.track.bottom) / 2.0;
    const auto x_of = [&](double position) { return track_left + position * (track_right - track_left); };
    // A grey stop at 0 starts the track grey when no in-gamut interval begins at zero chroma.
    if (intervals.empty() || intervals.front().end <= 0.0) {
        result.stops.push_back({0.0, kBriselSliderOutOfGamutGrey});
    }
    for (const BriselChromaInterval& interval : intervals) {
        const double a = interval.start;
        const double b = interval.end;
        if (!(b > a)) continue;
        const double pa = a / kBriselMaxSliceChroma;
        const double pb = b / kBriselMaxSliceChroma;
        BriselSliderTrackPiece piece;
        // A piece that touches either end of the track reaches 3·scale past it, matching the round
        // caps the window draws on the rail. The corner radius is capped at half the width so a
        // very short piece still forms a valid rounded rectangle.
        piece.rect.left = a <= 0.0 ? track_left - 3.0 * scale : x_of(pa);
        piece.rect.right = pb >= 1.0 ? track_right + 3.0 * scale : x_of(pb);
        piece.rect.top = centre - 3.0 * scale;
        piece.rect.bottom = centre + 3.0 * scale;
        piece.radiusX = (std::min)((piece.rect.right - piece.rect.left) / 2.0, 3.0 * scale);
        piece.radiusY = 3.0 * scale;
        result.pieces.push_back(piece);
        // Two stops at one position give a hard edge: grey ends, then the in-gamut colour starts.
        // For an interval from 0 to 0.4, the stops are colour at 0, j = 1..101 in between, colour
        // at 0.4, then grey at 0.4 and a closing grey at 1.
        if (a > 0.0) result.stops.push_back({pa, kBriselSliderOutOfGamutGrey});
        result.stops.push_back({pa, ColorAtPosition(color, channel, pa)});
        // Starting at floor(255·pa)+1 keeps every inner stop strictly inside the interval, so the
        // stops stay in increasing order.
        for (int j = static_cast<int>(std::floor(255.0 * pa)) + 1; j / 255.0 < pb; ++j) {
            result.stops.push_back({j / 255.0, ColorAtPosition(color, channel, j / 255.0)});
        }
        result.stops.push_back({pb, ColorAtPosition(color, channel, pb)});
        result.stops.push_back({pb, kBriselSliderOutOfGamutGrey});
    }
    result.stops.push_back({1.0, kBriselSliderOutOfGamutGrey});
    return result;
}

}  // namespace brisel
