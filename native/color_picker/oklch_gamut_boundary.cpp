/*
 * Computes the sRGB gamut boundary in OKLCH along a fixed hue without iterative search. A hue
 * slice holds, for each linear channel, the four coefficients of a homogeneous cubic in (L, c),
 * derived from four Oklab conversions. Fixing L, or walking a ray from black, turns each channel
 * into a one-variable cubic. Roots of those cubics, plus the range ends, become sorted and
 * de-duplicated candidates. BuildIntervals then tests each candidate and each gap midpoint to
 * assemble the in-gamut intervals that clamping and the direction queries use.
 */
#include "native/color_picker/oklch_gamut_boundary.h"

#include <algorithm>
#include <cmath>

namespace brisel {

namespace {

// Channels count as inside slightly past 0 and 1, so points placed exactly on a computed root are
// not rejected by rounding.
constexpr double kChannelLow = -2e-12;
constexpr double kChannelHigh = 1.000000000002;
// Candidates or interval ends closer than this are treated as the same point.
constexpr double kMergeGap = 2e-14;
// 2^-47: the rounding noise of a cubic whose coefficients are near 1.
constexpr double kRootTolerance = 7.105427357601002e-15;

// Only critical points strictly inside (0, limit) are kept; local has room for the two ends plus
// at most two critical points.
void AddIfInside(double t, double limit, double* local, int* count) {
    if (t > 0.0 && t < limit) {
        local[(*count)++] = t;
    }
}

// Adds [a, b] or extends the last interval when it reaches a, the walk both interval builders share.
template <typename Contains>
BriselChromaIntervalList BuildIntervals(const BriselRootCandidates& candidates, Contains contains) {
    BriselChromaIntervalList list;
    auto append = [&list](double start, double end) {
        // Intervals beyond kCapacity are not recorded.
        if (list.count < BriselChromaIntervalList::kCapacity) {
            list.intervals[list.count++] = {start, end};
        }
    };
    // No bound is crossed between neighbouring candidates, so one midpoint test decides the whole
    // gap. For candidates 0, 0.1, 0.4 with only [0, 0.1] inside: 0 gives [0, 0], the midpoint 0.05
    // extends it to [0, 0.1], and 0.25 and 0.4 fail, leaving one interval.
    for (int j = 0; j < candidates.count; ++j) {
        const double a = candidates.values[j];
        if (contains(a)) {
            if (list.count > 0 && list.intervals[list.count - 1].end + kMergeGap >= a) {
                list.intervals[list.count - 1].end = a;
            } else {
                append(a, a);
            }
        }
        if (j + 1 < candidates.count) {
            const double next = candidates.values[j + 1];
            if (contains((a + next) / 2.0)) {
                if (list.count > 0 && a <= list.intervals[list.count - 1].end + kMergeGap) {
                    list.intervals[list.count - 1].end = next;
                } else {
                    append(a, next);
                }
            }
        }
    }
    return list;
}

std::vector<BriselChromaInterval> ToVector(const BriselChromaIntervalList& list) {
    return std::vector<BriselChromaInterval>(list.intervals, list.intervals + list.count);
}

// Substituting L = 1 - t and c = t into the slice cubic and expanding gives these coefficients of
// 1, t, t^2 and t^3.
BriselCubic DirectionCubic(const double* k) {
    return {k[0], k[1] - 3.0 * k[0], 3.0 * k[0] - 2.0 * k[1] + k[2], k[1] - k[0] - k[2] + k[3]};
}

}  // namespace

void BriselChromaIntervalList::Reset() {
    for (BriselChromaInterval& interval : intervals) {
        interval = {};
    }
    count = 0;
}

BriselOklchHueSlice BriselComputeOklchHueSlice(double hue_degrees) {
    BriselOklchHueSlice slice;
    slice.hue = BriselWrapHueDegrees(hue_degrees);
    const double radians = slice.hue * kBriselPi / 180.0;
    const double cs = std::cos(radians);
    const double sn = std::sin(radians);
    const BriselLinearSrgb a = BriselOklabToLinearSrgb(1.0, 0.0, 0.0);
    const BriselLinearSrgb b = BriselOklabToLinearSrgb(0.0, cs, sn);
    const BriselLinearSrgb p = BriselOklabToLinearSrgb(1.0, cs, sn);
    const BriselLinearSrgb m = BriselOklabToLinearSrgb(1.0, -cs, -sn);
    const double av[3] = {a.r, a.g, a.b};
    const double bv[3] = {b.r, b.g, b.b};
    const double pv[3] = {p.r, p.g, p.b};
    const double mv[3] = {m.r, m.g, m.b};
    for (int ch = 0; ch < 3; ++ch) {
        slice.k[ch][0] = av[ch];
        slice.k[ch][3] = bv[ch];
        // At (1, ±dir) the channel sums to 2(k0 + k2) and differs by 2(k1 + k3), so the half-sum
        // and half-difference, minus the pure-L and pure-chroma terms, isolate the two mixed
        // coefficients.
        slice.k[ch][1] = (pv[ch] - mv[ch]) / 2.0 - bv[ch];
        slice.k[ch][2] = (pv[ch] + mv[ch]) / 2.0 - av[ch];
    }
    return slice;
}

double BriselEvaluateSliceChannel(const BriselOklchHueSlice& slice, int channel, double l, double c) {
    const double* k = slice.k[channel];
    return k[0] * l * l * l + k[1] * l * l * c + k[2] * l * c * c + k[3] * c * c * c;
}

bool BriselOklchSliceContains(const BriselOklchHueSlice& slice, double l, double c) {
    // Written as a negated range test so NaN inputs are also rejected.
    if (!(l >= 0.0 && l <= 1.0 && c >= 0.0 && c <= kBriselMaxSliceChroma)) {
        return false;
    }
    for (int ch = 0; ch < 3; ++ch) {
        const double value = BriselEvaluateSliceChannel(slice, ch, l, c);
        if (!(value >= kChannelLow && value <= kChannelHigh)) {
            return false;
        }
    }
    return true;
}

// Horner form of c0 + c1 t + c2 t^2 + c3 t^3.
double BriselEvaluateCubic(const BriselCubic& cubic, double t) {
    return ((cubic.c3 * t + cubic.c2) * t + cubic.c1) * t + cubic.c0;
}

void BriselAppendCubicRoots(const BriselCubic& cubic, double limit, BriselRootCandidates* candidates) {
    // The root lies between neighbouring critical points, so the cubic is monotone on each piece.
    double local[4] = {0.0, limit, 0.0, 0.0};
    int count = 2;
    // u, v and w are the coefficients of the derivative 3 c3 t^2 + 2 c2 t + c1, whose roots are
    // the critical points.
    const double u = 3.0 * cubic.c3;
    const double v = 2.0 * cubic.c2;
    const double w = cubic.c1;
    // A zero leading coefficient leaves a linear derivative with at most one critical point.
    if (u == 0.0) {
        if (v != 0.0) {
            AddIfInside(-w / v, limit, local, &count);
        }
    } else {
        const double d = v * v - 4.0 * u * w;
        if (d > 0.0) {
            // The stable form of the quadratic formula avoids cancellation for either root.
            const double q = -0.5 * (v + std::copysign(std::sqrt(d), v));
            AddIfInside(q / u, limit, local, &count);
            if (q != 0.0) {
                AddIfInside(w / q, limit, local, &count);
            }
        } else if (d == 0.0) {
            AddIfInside(-v / (2.0 * u), limit, local, &count);
        }
    }
    std::sort(local, local + count);
    // The tolerance scales with the coefficient magnitudes. An interior critical point within it
    // is a root that only touches zero, so it is added directly.
    const double e = (std::fabs(cubic.c0) + std::fabs(cubic.c1) + std::fabs(cubic.c2) + std::fabs(cubic.c3)) *
                     kRootTolerance;
    for (int i = 1; i + 1 < count; ++i) {
        if (std::fabs(BriselEvaluateCubic(cubic, local[i])) <= e) {
            candidates->Add(local[i]);
        }
    }
    for (int i = 0; i + 1 < count; ++i) {
        double a = local[i];
        double b = local[i + 1];
        const double va = BriselEvaluateCubic(cubic, a);
        const double vb = BriselEvaluateCubic(cubic, b);
        // A piece is bisected only when both ends are clearly nonzero with opposite signs; being
        // monotone, it then holds exactly one root.
        if (!(std::fabs(va) > e && std::fabs(vb) > e && std::signbit(va) != std::signbit(vb))) {
            continue;
        }
        const bool negative_a = std::signbit(va);
        while (b - a > 2e-14) {
            const double m = (a + b) / 2.0;
            if (m <= a || m >= b) {
                break;  // no double left between the ends
            }
            if (std::signbit(BriselEvaluateCubic(cubic, m)) != negative_a) {
                b = m;
            } else {
                a = m;
            }
        }
        candidates->Add((a + b) / 2.0);
    }
}

void BriselSortUniqueCandidates(BriselRootCandidates* candidates) {
    std::sort(candidates->values, candidates->values + candidates->count);
    int kept = 0;
    for (int i = 0; i < candidates->count; ++i) {
        // A value is kept only when it lies more than kMergeGap above the last kept one, so each
        // cluster collapses to its smallest member.
        if (kept == 0 || candidates->values[i] > candidates->values[kept - 1] + kMergeGap) {
            candidates->values[kept++] = candidates->values[i];
        }
    }
    candidates->count = kept;
}

BriselChromaIntervalList BriselComputeInGamutChromaIntervals(const BriselOklchHueSlice& slice, double l) {
    BriselRootCandidates candidates;
    // The chroma range ends are candidates so intervals can begin at 0 and end at the maximum.
    candidates.Add(0.0);
    candidates.Add(kBriselMaxSliceChroma);
    for (int ch = 0; ch < 3; ++ch) {
        const double* k = slice.k[ch];
        // With L fixed, the channel is a cubic in c. Its roots for channel = 0 here, and for
        // channel = 1 after the shift below, are where it leaves [0, 1].
        BriselCubic cubic{k[0] * l * l * l, k[1] * l * l, k[2] * l, k[3]};
        BriselAppendCubicRoots(cubic, kBriselMaxSliceChroma, &candidates);
        cubic.c0 -= 1.0;
        BriselAppendCubicRoots(cubic, kBriselMaxSliceChroma, &candidates);
    }
    BriselSortUniqueCandidates(&candidates);
    return BuildIntervals(candidates, [&](double c) { return BriselOklchSliceContains(slice, l, c); });
}

std::vector<BriselChromaInterval> BriselInGamutChromaIntervals(const BriselOklchHueSlice& slice, double l) {
    return ToVector(BriselComputeInGamutChromaIntervals(slice, l));
}

double BriselClampChromaToGamut(const BriselOklchHueSlice& slice, double l, double c) {
    if (BriselOklchSliceContains(slice, l, c)) {
        return c;
    }
    const BriselChromaIntervalList list = BriselComputeInGamutChromaIntervals(slice, l);
    // Returns the end of the highest interval starting at or below c, so c falls to the nearest
    // lower in-gamut chroma. With intervals [0, 0.12] and c = 0.2, the result is 0.12. It is 0
    // when no interval starts at or below c.
    for (int i = list.count - 1; i >= 0; --i) {
        if (list.intervals[i].start <= c) {
            return std::min(list.intervals[i].end, c);
        }
    }
    return 0.0;
}

// Only the lower channel bound is tested; the upper bound is met later by scaling each direction
// in BriselBoundaryPointForDirection.
BriselChromaIntervalList BriselBuildNonNegativeIntervals(BriselRootCandidates candidates, const BriselCubic cubics[3]) {
    BriselSortUniqueCandidates(&candidates);
    return BuildIntervals(candidates, [cubics](double t) {
        for (int ch = 0; ch < 3; ++ch) {
            if (!(BriselEvaluateCubic(cubics[ch], t) >= kChannelLow)) {
                return false;
            }
        }
        return true;
    });
}

std::vector<BriselChromaInterval> BriselComputeBoundaryDirections(const BriselOklchHueSlice& slice) {
    BriselCubic cubics[3];
    BriselRootCandidates candidates;
    candidates.Add(0.0);
    // t runs from pure lightness at 0 to pure chroma at 1.
    candidates.Add(1.0);
    for (int ch = 0; ch < 3; ++ch) {
        cubics[ch] = DirectionCubic(slice.k[ch]);
        BriselAppendCubicRoots(cubics[ch], 1.0, &candidates);
    }
    return ToVector(BriselBuildNonNegativeIntervals(candidates, cubics));
}

BriselOklch BriselBoundaryPointForDirection(const BriselOklchHueSlice& slice, double t) {
    const double u = 1.0 - t;
    double w = 0.0;
    for (int ch = 0; ch < 3; ++ch) {
        // w is the largest channel at the unscaled direction point. Scaling by 1 / cbrt(w) brings
        // that channel to exactly 1; for w = 8, s = 0.5. s is then capped so that L stays at most
        // 1 and c at most kBriselMaxSliceChroma.
        w = std::max(w, BriselEvaluateSliceChannel(slice, ch, u, t));
    }
    // The channels are cubic forms, so scaling the direction by s scales them by s^3.
    double s = 1.0 / std::cbrt(w);
    if (u > 0.0 && 1.0 / u < s) {
        s = 1.0 / u;
    }
    if (t > 0.0 && kBriselMaxSliceChroma / t < s) {
        s = kBriselMaxSliceChroma / t;
    }
    return {s * u, s * t, slice.hue};
}

}  // namespace brisel
