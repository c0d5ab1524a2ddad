#pragma once
// The colour slider panel's geometry and what its rows show: row rectangles at a scale, the value
// under a pointer, the row under a pointer, the labels and value texts, and the gradient stops of a
// row's track. Plain values; the window draws them.

#include <cstdint>
#include <string>
#include <vector>

#include "native/color_picker/color_slider_channels.h"

namespace brisel {

struct BriselSliderRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

struct BriselColorSliderRow {
    BriselSliderRect track;
    BriselSliderRect label;
    BriselSliderRect value;
    // Position along the track, clamped to 0..1.
    double ValueAtX(double x) const;
};

struct BriselColorSliderLayout {
    int width = 0;
    int height = 0;
    double scale = 1.0;
    double anchorInset = 16.0;
    double hitSlop = 11.0;
    std::vector<BriselColorSliderRow> rows;
    // The first row whose track (widened by the slop) holds the point; -1 when none.
    int HitTestRow(double x, double y) const;
};

BriselColorSliderLayout BriselComputeColorSliderLayout(int channel_count, double scale);
// The scale shrinks (never grows) until the panel fits the work area.
BriselColorSliderLayout BriselFitColorSliderLayout(int channel_count, double scale, double work_width,
                                                   double work_height);

// "OKLCH · 明度" ... "灰度"; empty for an unknown channel.
const wchar_t* BriselColorSliderLabel(std::int32_t channel);
inline constexpr wchar_t kBriselColorSliderWaitingLabel[] = L"等待 Photoshop 前景色";
inline constexpr wchar_t kBriselColorSliderNoValue[] = L"—";
// The value text of a channel value ("72%", "0.125", "84°", "255").
std::wstring BriselFormatColorSliderValue(std::int32_t channel, double value);

// The thumb's fill: the colour's 8-bit RGB, or for the grey channel the grey at the value.
BriselRgb8 BriselColorSliderThumbColor(const BriselPickerColor& color, std::int32_t channel);

struct BriselSliderGradientStop {
    double position = 0.0;  // 0..1 along the track
    BriselRgb8 color;
};

// The in-gamut pieces of the chroma track, as rounded rectangles in panel pixels.
struct BriselSliderTrackPiece {
    BriselSliderRect rect;
    double radiusX = 0.0;
    double radiusY = 0.0;
};

struct BriselSliderTrackStops {
    std::vector<BriselSliderGradientStop> stops;
    std::vector<BriselSliderTrackPiece> pieces;
};

inline constexpr BriselRgb8 kBriselSliderOutOfGamutGrey{112, 112, 112};

// What a row's track shows for a colour: 256 stops along the channel, or for the chroma channel the
// in-gamut intervals at the colour's lightness and hue between grey stops.
BriselSliderTrackStops BriselBuildColorSliderTrackStops(std::int32_t channel, const BriselPickerColor& color,
                                                        const BriselColorSliderRow& row, double scale);

}  // namespace brisel
