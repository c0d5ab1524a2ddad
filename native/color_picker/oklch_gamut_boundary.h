#pragma once
// The sRGB gamut in OKLCH, solved analytically. Along one hue, every linear sRGB channel is a
// homogeneous cubic in (L, c), so gamut edges are roots of cubics rather than bisection results.

#include <cstdint>
#include <vector>

#include "native/color_picker/color_math.h"

namespace brisel {

inline constexpr double kBriselMaxSliceChroma = 0.4;

// channel(L, c) = k[ch][0] L^3 + k[ch][1] L^2 c + k[ch][2] L c^2 + k[ch][3] c^3, channels red, green, blue.
struct BriselOklchHueSlice {
    double hue = 0.0;
    double k[3][4] = {};
};

// c0 + c1 t + c2 t^2 + c3 t^3
struct BriselCubic {
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    double c3 = 0.0;
};

// Two endpoints plus up to three roots for each of the six cubics of one lightness.
struct BriselRootCandidates {
    static constexpr int kCapacity = 20;
    double values[kCapacity] = {};
    int count = 0;
    void Add(double value) {
        if (count < kCapacity) {
            values[count++] = value;
        }
    }
};

struct BriselChromaInterval {
    double start = 0.0;
    double end = 0.0;
};

// Ascending and disjoint.
struct BriselChromaIntervalList {
    static constexpr int kCapacity = 20;
    BriselChromaInterval intervals[kCapacity] = {};
    int count = 0;
    void Reset();
};

BriselOklchHueSlice BriselComputeOklchHueSlice(double hue_degrees);
double BriselEvaluateSliceChannel(const BriselOklchHueSlice& slice, int channel, double l, double c);
bool BriselOklchSliceContains(const BriselOklchHueSlice& slice, double l, double c);

double BriselEvaluateCubic(const BriselCubic& cubic, double t);
void BriselAppendCubicRoots(const BriselCubic& cubic, double limit, BriselRootCandidates* candidates);
void BriselSortUniqueCandidates(BriselRootCandidates* candidates);

BriselChromaIntervalList BriselComputeInGamutChromaIntervals(const BriselOklchHueSlice& slice, double l);
std::vector<BriselChromaInterval> BriselInGamutChromaIntervals(const BriselOklchHueSlice& slice, double l);
double BriselClampChromaToGamut(const BriselOklchHueSlice& slice, double l, double c);

// Directions from black in the (L, c) plane, parameterised by t along (L, c) = (1 - t, t).
std::vector<BriselChromaInterval> BriselComputeBoundaryDirections(const BriselOklchHueSlice& slice);
BriselChromaIntervalList BriselBuildNonNegativeIntervals(BriselRootCandidates candidates, const BriselCubic cubics[3]);
BriselOklch BriselBoundaryPointForDirection(const BriselOklchHueSlice& slice, double t);

}  // namespace brisel
