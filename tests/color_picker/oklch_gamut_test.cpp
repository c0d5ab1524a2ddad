/*
 * Checks the analytic sRGB gamut boundary in OKLCH against a brute-force scan, and the sampled
 * gamut cache against that analytic boundary. For a given hue, BriselComputeOklchHueSlice builds a
 * slice once. The interval, clamp, containment and boundary-direction calls then all read that
 * slice at some lightness. The cubic root helpers the solver rests on are checked on hand-made
 * polynomials. Cache tests call SetLightness before reading Samples or MaxChromaAtHue, and compare
 * the per-hue maxima with the analytic clamp.
 */
#include "native/color_picker/oklch_gamut_boundary.h"
#include "native/color_picker/oklch_gamut_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace brisel {
namespace {

// The brute-force reference: membership of the closed linear sRGB cube.
bool InCube(double l, double c, double hue) {
    // The point test is the ground truth here: the analytic intervals must reproduce exactly where
    // it flips.
    return BriselIsOklchInSrgbGamut(l, c, hue);
}

// Scan chroma in fine steps and bisect every change of membership.
std::vector<BriselChromaInterval> BruteForceIntervals(double l, double hue) {
    // 400 steps over chroma 0 to 0.4 make each scan step 0.001 wide. Only step ends are tested,
    // and bisection then refines the crossing inside the step where membership flipped.
    constexpr int kSteps = 400;
    std::vector<BriselChromaInterval> intervals;
    // Each halving moves a to the midpoint when the midpoint's membership matches inside_at_a,
    // otherwise it moves b. Sixty halvings shrink a 0.001 step to about 8.7e-22, below double
    // spacing at any chroma, so the returned midpoint is the crossing to full precision.
    auto edge = [&](double a, double b, bool inside_at_a) {
        for (int i = 0; i < 60; ++i) {
            const double m = (a + b) / 2.0;
            (InCube(l, m, hue) == inside_at_a ? a : b) = m;
        }
        return (a + b) / 2.0;
    };
    // The scan starts at chroma 0; when that point is inside, the first interval opens at 0.
    bool inside = InCube(l, 0.0, hue);
    double start = 0.0;
    for (int i = 1; i <= kSteps; ++i) {
        const double a = 0.4 * (i - 1) / kSteps;
        const double b = 0.4 * i / kSteps;
        const bool now = InCube(l, b, hue);
        // A flip to outside closes the open interval at the bisected edge. A flip to inside
        // records the edge as the start of the next interval.
        if (now != inside) {
            const double at = edge(a, b, inside);
            if (inside) {
                intervals.push_back({start, at});
            } else {
                start = at;
            }
            inside = now;
        }
    }
    // Still inside at the end of the scan: the interval closes at 0.4, the same upper bound the
    // slice's own chroma range has.
    if (inside) {
        intervals.push_back({start, 0.4});
    }
    return intervals;
}

std::string Describe(const std::vector<BriselChromaInterval>& intervals) {
    std::ostringstream out;
    // Seventeen significant digits print each double so it round-trips, letting a 1e-8 mismatch be
    // read from the message.
    out.precision(17);
    for (const BriselChromaInterval& interval : intervals) {
        out << " [" << interval.start << ", " << interval.end << "]";
    }
    return out.str();
}

// 371 hues (360 at whole degrees plus 0.37, five at or past the wrap including 360 and -0.5, six
// cusp hues) times 107 lightnesses (0.005 to 0.995 in steps of 0.0099, plus six cusp lightnesses)
// make 39,697 comparisons. The closing check asks for more than 36,000.
TEST(OklchGamutBoundary, AnalyticIntervalsMatchBruteForceOnADenseGrid) {
    std::vector<double> hues;
    for (int i = 0; i < 360; ++i) {
        hues.push_back(i + 0.37);
    }
    // The hue wrap and the six cube corners, where the boundary has its cusps.
    hues.insert(hues.end(), {0.0, 1e-9, 359.999999999, 360.0, -0.5});
    std::vector<double> lightnesses;
    for (int i = 0; i <= 100; ++i) {
        lightnesses.push_back(0.005 + 0.0099 * i);
    }
    const BriselSrgb corners[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    for (const BriselSrgb& corner : corners) {
        // A cube corner's own hue and lightness put one grid point exactly on the cusp of that
        // hue.
        const BriselOklch cusp = BriselSrgbToOklch(corner);
        hues.push_back(cusp.h);
        lightnesses.push_back(cusp.l);
    }
    int compared = 0;
    for (double hue : hues) {
        // One slice per hue serves all of that hue's lightnesses.
        const BriselOklchHueSlice slice = BriselComputeOklchHueSlice(hue);
        for (double l : lightnesses) {
            // Where two channels cross zero together (along the ray to a cusp), the solver's 2e-12
            // allowance admits slivers that the strict cube rejects: check that they are only that.
            std::vector<BriselChromaInterval> analytic;
            for (const BriselChromaInterval& interval : BriselInGamutChromaIntervals(slice, l)) {
                // Intervals at least 1e-6 wide are compared with brute force. Narrower ones are
                // checked by their midpoint instead, whose lowest linear channel may fall short of
                // zero by at most 2.5e-12.
                if (interval.end - interval.start >= 1e-6) {
                    analytic.push_back(interval);
                    continue;
                }
                const BriselLinearSrgb mid = BriselOklchToLinearSrgb(l, (interval.start + interval.end) / 2.0, hue);
                ASSERT_GE(std::min({mid.r, mid.g, mid.b}), -2.5e-12) << "L " << l << " hue " << hue;
            }
            // Counts must match first, so that a missing or extra interval is reported with both
            // lists rather than as a misaligned pair.
            const std::vector<BriselChromaInterval> brute = BruteForceIntervals(l, hue);
            ASSERT_EQ(analytic.size(), brute.size()) << "L " << l << " hue " << hue << Describe(analytic) << " vs"
                                                     << Describe(brute);
            for (size_t i = 0; i < brute.size(); ++i) {
                // Near-tangent crossings (two channels meeting at a cusp) are flat: 1e-8 there.
                ASSERT_NEAR(analytic[i].start, brute[i].start, 1e-8) << "L " << l << " hue " << hue;
                ASSERT_NEAR(analytic[i].end, brute[i].end, 1e-8) << "L " << l << " hue " << hue;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 36000);
}

// Clamping from the slice's upper bound 0.4 returns the largest in-gamut chroma. At a corner's own
// lightness and hue, that is the corner's chroma.
TEST(OklchGamutBoundary, CuspsSitOnTheBoundary) {
    const BriselSrgb corners[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    for (const BriselSrgb& corner : corners) {
        const BriselOklch cusp = BriselSrgbToOklch(corner);
        const BriselOklchHueSlice slice = BriselComputeOklchHueSlice(cusp.h);
        // The published matrices are inverses only to about 1e-7.
        EXPECT_NEAR(BriselClampChromaToGamut(slice, cusp.l, 0.4), cusp.c, 1e-6) << cusp.h;
    }
}

// At L 0 and L 1, every hue holds only the point chroma 0: one interval [0, 0]. Any requested
// chroma, even 0.5 beyond the slice range, clamps to 0.
TEST(OklchGamutBoundary, BlackAndWhiteHoldOnlyChromaZero) {
    for (double hue = 0.0; hue < 360.0; hue += 5.0) {
        const BriselOklchHueSlice slice = BriselComputeOklchHueSlice(hue);
        for (double l : {0.0, 1.0}) {
            const BriselChromaIntervalList list = BriselComputeInGamutChromaIntervals(slice, l);
            ASSERT_EQ(list.count, 1) << l << ' ' << hue;
            EXPECT_EQ(list.intervals[0].start, 0.0);
            EXPECT_EQ(list.intervals[0].end, 0.0);
            EXPECT_TRUE(BriselOklchSliceContains(slice, l, 0.0));
            for (double c : {0.001, 0.1, 0.4, 0.5}) {
                EXPECT_EQ(BriselClampChromaToGamut(slice, l, c), 0.0) << l << ' ' << hue << ' ' << c;
            }
        }
    }
}

// At hue 200 and L 0.5, the slice rejects chroma above 0.4, lightness above 1 and negative chroma.
// A clamp from above the gamut lands exactly on the end of the last interval, and a chroma that is
// already in gamut comes back unchanged.
TEST(OklchGamutBoundary, ClampNeverExceedsTheLastIntervalNorTheSliceRange) {
    const BriselOklchHueSlice slice = BriselComputeOklchHueSlice(200.0);
    EXPECT_FALSE(BriselOklchSliceContains(slice, 0.5, 0.4000001));
    EXPECT_FALSE(BriselOklchSliceContains(slice, 1.0000001, 0.0));
    EXPECT_FALSE(BriselOklchSliceContains(slice, 0.5, -1e-9));
    const BriselChromaIntervalList list = BriselComputeInGamutChromaIntervals(slice, 0.5);
    ASSERT_GE(list.count, 1);
    const double top = list.intervals[list.count - 1].end;
    EXPECT_EQ(BriselClampChromaToGamut(slice, 0.5, 0.9), top);
    EXPECT_EQ(BriselClampChromaToGamut(slice, 0.5, top / 2.0), top / 2.0);
    EXPECT_FALSE(BriselOklchSliceContains(slice, 0.5, top + 1e-6));
}

// Coefficients run c0 + c1 t + c2 t^2 + c3 t^3. For example, (t - 0.1)(t - 0.2)(t - 0.3) expands
// to t^3 - 0.6 t^2 + 0.11 t - 0.006, the first case. Only roots strictly between 0 and the limit
// count: t - t^2 has its roots at 0 and 1 and yields none, and t^2 - 0.09 yields 0.3 but not -0.3.
TEST(OklchGamutBoundary, CubicRootsInsideTheOpenRange) {
    struct Case {
        BriselCubic cubic;
        double limit;
        std::vector<double> roots;
    };
    const Case cases[] = {
        // (t - 0.1)(t - 0.2)(t - 0.3)
        {{-0.006, 0.11, -0.6, 1.0}, 0.4, {0.1, 0.2, 0.3}},
        // the same, with the limit cutting off the last root
        {{-0.006, 0.11, -0.6, 1.0}, 0.25, {0.1, 0.2}},
        // (t - 0.2)^2 (t + 1): a double root at a critical point
        {{0.04, -0.36, 0.6, 1.0}, 1.0, {0.2}},
        // linear and quadratic degenerate forms
        {{-0.5, 1.0, 0.0, 0.0}, 1.0, {0.5}},
        {{-0.09, 0.0, 1.0, 0.0}, 1.0, {0.3}},
        // no sign change, no root; roots at the ends are not inside
        {{1.0, 0.0, 0.0, 1.0}, 1.0, {}},
        {{0.0, 1.0, -1.0, 0.0}, 1.0, {}},
    };
    for (const Case& c : cases) {
        BriselRootCandidates candidates;
        // The count is checked after sorting and merging, so the double root at 0.2 counts once.
        BriselAppendCubicRoots(c.cubic, c.limit, &candidates);
        BriselSortUniqueCandidates(&candidates);
        ASSERT_EQ(candidates.count, static_cast<int>(c.roots.size())) << c.cubic.c0 << ' ' << c.limit;
        for (int i = 0; i < candidates.count; ++i) {
            EXPECT_NEAR(candidates.values[i], c.roots[i], 1e-12);
        }
    }
}

// Values 1e-15 apart merge into one, keeping 0.1 here, while 0.3 and 0.3 + 3e-14 stay apart, so
// the merge distance lies between those gaps. Five additions leave four values.
TEST(OklchGamutBoundary, SortUniqueDropsNearDuplicates) {
    BriselRootCandidates candidates;
    for (double v : {0.3, 0.1, 0.1 + 1e-15, 0.2, 0.3 + 3e-14}) {
        candidates.Add(v);
    }
    BriselSortUniqueCandidates(&candidates);
    ASSERT_EQ(candidates.count, 4);
    EXPECT_EQ(candidates.values[0], 0.1);
    EXPECT_EQ(candidates.values[2], 0.3);
    EXPECT_EQ(candidates.values[3], 0.3 + 3e-14);
}

TEST(OklchGamutBoundary, BoundaryPointsLieOnTheGamutEdge) {
    for (double hue = 0.0; hue < 360.0; hue += 3.7) {
        const BriselOklchHueSlice slice = BriselComputeOklchHueSlice(hue);
        const std::vector<BriselChromaInterval> directions = BriselComputeBoundaryDirections(slice);
        ASSERT_FALSE(directions.empty()) << hue;
        // The first interval begins at t 0, the grey-axis direction.
        EXPECT_EQ(directions.front().start, 0.0);
        for (const BriselChromaInterval& interval : directions) {
            for (int i = 0; i <= 16; ++i) {
                const double t = interval.start + (interval.end - interval.start) * i / 16.0;
                const BriselOklch p = BriselBoundaryPointForDirection(slice, t);
                EXPECT_EQ(p.h, slice.hue);
                ASSERT_TRUE(BriselOklchSliceContains(slice, p.l, p.c)) << hue << ' ' << t;
                // Farthest along the ray: a little further leaves the gamut or the slice.
                EXPECT_FALSE(BriselOklchSliceContains(slice, p.l * 1.0001, p.c * 1.0001)) << hue << ' ' << t;
            }
        }
        // t = 0 is straight up the grey axis: white.
        const BriselOklch white = BriselBoundaryPointForDirection(slice, 0.0);
        EXPECT_NEAR(white.l, 1.0, 1e-12);
        EXPECT_EQ(white.c, 0.0);
    }
}

// In order: the chroma range the bisection searches, hue samples, bisection steps, tolerance,
// smoothing passes and a sixth field. With 1440 samples, sample i sits at hue i / 4 degrees.
BriselOklchGamutCacheConfig PickerConfig() {
    return {0.4, 1440, 12, 0.00035, 3, 6};
}

// Zero hue samples, bisection steps and smoothing passes fall back to 1440, 12 and 3. Before any
// SetLightness the cache is not valid and every hue reads 0.
TEST(OklchGamutCache, DefaultsApplyToZeroFields) {
    const BriselOklchGamutCache cache(BriselOklchGamutCacheConfig{0.4, 0, 0, 0.001, 0, 4});
    EXPECT_EQ(cache.Config().hueSamples, 1440);
    EXPECT_EQ(cache.Config().bisectionSteps, 12);
    EXPECT_EQ(cache.Config().smoothingPasses, 3);
    EXPECT_FALSE(cache.IsValid());
    EXPECT_EQ(cache.MaxChromaAtHue(10.0), 0.0);
}

// Sample i is read at hue 360 i / 1440. Positive samples must pass the point test, and every
// sample must lie at most 1e-9 above the analytic maximum and less than 0.02 below it.
TEST(OklchGamutCache, SamplesStayInsideTheGamutAndNearTheAnalyticBoundary) {
    BriselOklchGamutCache cache(PickerConfig());
    for (double l : {0.05, 0.3, 0.5, 0.6279554, 0.75, 0.9, 0.97}) {
        cache.SetLightness(l);
        const std::vector<float>& samples = cache.Samples();
        ASSERT_EQ(samples.size(), 1440u);
        for (size_t i = 0; i < samples.size(); ++i) {
            const double hue = 360.0 * i / samples.size();
            if (samples[i] > 0.0f) {
                ASSERT_TRUE(BriselIsOklchInSrgbGamut(l, samples[i], hue)) << l << ' ' << hue;
            }
            const double analytic = BriselClampChromaToGamut(BriselComputeOklchHueSlice(hue), l, 0.4);
            // Bisection resolution, tolerance and smoothing keep it a little inside, never far.
            ASSERT_LE(samples[i], analytic + 1e-9) << l << ' ' << hue;
            ASSERT_GT(samples[i], analytic - 0.02) << l << ' ' << hue;
        }
    }
}

TEST(OklchGamutCache, DegenerateConfigsStillBuildARealRing) {
    // No tolerance: the safety pass must still walk smoothed samples back into the gamut and stop.
    BriselOklchGamutCache exact({0.4, 360, 12, 0.0, 3, 6});
    exact.SetLightness(0.6);
    for (size_t i = 0; i < exact.Samples().size(); ++i) {
        if (exact.Samples()[i] > 0.0f) {
            ASSERT_TRUE(BriselIsOklchInSrgbGamut(0.6, exact.Samples()[i], static_cast<double>(i))) << i;
        }
    }
    // A negative sample count still leaves exactly one sample, and a read at any hue gives a
    // non-negative chroma.
    BriselOklchGamutCache negative({0.4, -5, 12, 0.001, 1, 3});
    negative.SetLightness(0.5);
    EXPECT_EQ(negative.Samples().size(), 1u);
    EXPECT_GE(negative.MaxChromaAtHue(90.0), 0.0);
}

// The key is the lightness at a resolution of a millionth. 0.5 gives 500000, and 0.50000004 gives
// the same key and reuses identical samples. 0.500001 gives 500001, 2.0 is capped at 1000000 and
// NaN keys as 0.
TEST(OklchGamutCache, KeyResolutionAndHueWrap) {
    BriselOklchGamutCache cache(PickerConfig());
    cache.SetLightness(0.5);
    EXPECT_EQ(cache.LightnessKey(), 500000);
    const std::vector<float> at_half = cache.Samples();
    cache.SetLightness(0.50000004);  // differs in the seventh decimal only
    EXPECT_EQ(cache.LightnessKey(), 500000);
    EXPECT_EQ(cache.Samples(), at_half);
    cache.SetLightness(0.500001);
    EXPECT_EQ(cache.LightnessKey(), 500001);
    cache.SetLightness(2.0);
    EXPECT_EQ(cache.LightnessKey(), 1000000);
    cache.SetLightness(std::nan(""));
    EXPECT_EQ(cache.LightnessKey(), 0);

    cache.SetLightness(0.5);
    const std::vector<float>& s = cache.Samples();
    // With 1440 samples, hue 359.9 falls between the last sample (359.75) and the wrap back to the
    // first at 360. Hue -0.1 wraps into the same gap, so both must read a value between those two
    // samples.
    const double last = s.back();
    const double first = s.front();
    for (double hue : {359.9, -0.1}) {
        const double v = cache.MaxChromaAtHue(hue);
        EXPECT_GE(v, std::min(last, first)) << hue;
        EXPECT_LE(v, std::max(last, first)) << hue;
    }
    // Hues 0 and 360 land on sample 0 exactly, and 2.5 degrees is sample 10 (2.5 x 4), read
    // without interpolation.
    EXPECT_EQ(cache.MaxChromaAtHue(0.0), first);
    EXPECT_EQ(cache.MaxChromaAtHue(360.0), first);
    EXPECT_EQ(cache.MaxChromaAtHue(0.25 * 10), static_cast<double>(s[10]));
    EXPECT_GE(cache.MaxChromaAtHue(std::nan("")), 0.0);
}

// Twelve halvings of the 0.4 range leave a step of 0.4 / 4096, about 9.8e-5. The result is the
// bisection's inside end less the 0.00035 tolerance, so it lies at or below analytic - 0.00035 and
// within one step of it. L 0 and below give 0.
TEST(OklchGamutCache, ComputeMaxChromaIsTheBisectionLessTolerance) {
    const BriselOklchGamutCache cache(PickerConfig());
    const double c = cache.ComputeMaxChroma(0.7, 140.0);
    const double analytic = BriselClampChromaToGamut(BriselComputeOklchHueSlice(140.0), 0.7, 0.4);
    EXPECT_LE(c, analytic - 0.00035 + 1e-12);
    EXPECT_GT(c, analytic - 0.00035 - 0.4 / 4096.0);
    EXPECT_EQ(cache.ComputeMaxChroma(0.0, 10.0), 0.0);
    EXPECT_EQ(cache.ComputeMaxChroma(-1.0, 10.0), 0.0);
}

}  // namespace
}  // namespace brisel
