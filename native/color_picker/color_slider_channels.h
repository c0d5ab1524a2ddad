#pragma once
// The colour sliders' channels: range, reading a channel of a picker colour, and the colour at a
// position along a channel.

#include <cstdint>
#include <optional>
#include <string_view>

#include "native/color_picker/color_math.h"

namespace brisel {

enum BriselColorChannel : std::int32_t {
    kBriselColorChannelOklchL = 0,
    kBriselColorChannelOklchC = 1,
    kBriselColorChannelOklchH = 2,
    kBriselColorChannelHsvH = 3,
    kBriselColorChannelHsvS = 4,
    kBriselColorChannelHsvV = 5,
    kBriselColorChannelRgbR = 6,
    kBriselColorChannelRgbG = 7,
    kBriselColorChannelRgbB = 8,
    kBriselColorChannelGray = 9,
};

// The settings' key of a channel ("oklchL" ... "gray"); empty for a value outside the table.
const char* BriselColorChannelKey(BriselColorChannel channel);
// The channel of a settings key; nullopt for any other text (keys compare exactly).
std::optional<BriselColorChannel> BriselFindColorChannel(std::string_view key);
double BriselColorChannelMaximum(BriselColorChannel channel);
double BriselGetColorChannelValue(const BriselPickerColor& color, BriselColorChannel channel);
// position: 0 to 1 along the channel.
BriselPickerColor BriselSetColorChannelValue(const BriselPickerColor& color, BriselColorChannel channel,
                                             double position);

}  // namespace brisel
