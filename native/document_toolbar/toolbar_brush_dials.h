#pragma once
// The toolbar's brush parameter dials: a disc with an anti-aliased progress ring, drawn on the CPU
// into premultiplied pixels so the indicator window can show them as a layered picture.

#include <cstdint>
#include <vector>

namespace brisel {

// Which of the four dial kinds the toolbar settings switch on.
struct BriselBrushDialFlags {
    bool opacity = false;
    bool flow = false;
    bool hardness = false;
    bool angle = false;
};

// The kind (2 opacity, 3 flow, 4 hardness, 5 angle) of the i-th shown dial; 0 when there is none.
int BriselVisibleBrushDialKind(const BriselBrushDialFlags& flags, int index);

// Per pixel of an N x N dial: sub-sample counts (of 256) inside the disc and inside the ring, and the
// direction from the centre (0 up, growing counter-clockwise, 0.25 left).
struct BriselDialRingSample {
    std::uint16_t discSamples = 0;
    std::uint16_t ringSamples = 0;
    float angle = 0.0f;
};

struct BriselDialRingCoverage {
    int size = 0;
    std::vector<BriselDialRingSample> samples;  // row order
};

// The one process-wide table, rebuilt when the size changes (UI thread only, no locking).
const BriselDialRingCoverage& BriselDialRingCoverageFor(int size);

// N x N premultiplied ARGB pixels (A in the top byte), rows top-down. colorRgb is 0xRRGGBB.
std::vector<std::uint32_t> BriselRenderDialRing(double progress, bool available, bool highlighted,
                                                std::uint32_t colorRgb, int size);

}  // namespace brisel
