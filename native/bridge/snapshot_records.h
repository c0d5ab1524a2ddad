#pragma once
// Plain records into which the plug-in's state events are decoded.

#include <cstdint>

namespace brisel {

// One 8-bit sRGB colour; each channel 0 to 255.
struct BriselColorStateRgb {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;

    friend bool operator==(const BriselColorStateRgb&, const BriselColorStateRgb&) = default;
};

// Photoshop's foreground and background colours ("color.state.snapshot"). A snapshot answers a
// state read (requestSeq) or confirms a colour commit (commitSeq), never both; 0 means none.
struct BriselColorStateSnapshot {
    BriselColorStateRgb foreground;
    BriselColorStateRgb background;
    std::uint64_t connectionId = 0;
    std::uint64_t readVersion = 0;
    std::uint64_t requestSeq = 0;
    std::uint64_t commitSeq = 0;

    friend bool operator==(const BriselColorStateSnapshot&, const BriselColorStateSnapshot&) = default;
};

}  // namespace brisel
