// Cost of the gamut-boundary answers the picker and sliders ask for, beside brute-force bisection.
#include <chrono>
#include <cstdio>
#include <vector>

#include "native/color_picker/color_math.h"
#include "native/color_picker/oklch_gamut_boundary.h"
#include "native/color_picker/oklch_gamut_cache.h"

namespace {

using Clock = std::chrono::steady_clock;

// One benchmark input, a lightness and a hue; each timed function turns it into a largest in-gamut
// chroma.
struct Query {
    double l;
    double hue;
};

// Builds 50 × 360 = 18000 queries, the count the first printed line reports.
std::vector<Query> MakeQueries() {
    std::vector<Query> queries;
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 360; ++j) {
            // Lightness runs evenly from 0.01 (i = 0) to 0.99 (i = 49). Hues are whole degrees
            // plus 0.25, so they run 0.25, 1.25, …, 359.25.
            queries.push_back({0.01 + 0.98 * i / 49.0, j + 0.25});
        }
    }
    return queries;
}

// Bisection on the sRGB cube to double precision: the brute-force answer.
double BruteForceMaxChroma(double l, double hue) {
    // lo is only ever moved to a chroma the gamut test accepted, so the result is always the last
    // in-gamut value found. hi starts at 0.4, the same chroma ceiling the analytic clamp and the
    // cache are given.
    double lo = 0.0;
    double hi = 0.4;
    // Each step halves the interval: after 52 steps its width is 0.4 / 2^52, about 9e-17, so the
    // bisection error is far below what the analytic answer is compared at.
    for (int step = 0; step < 52; ++step) {
        const double m = (lo + hi) / 2.0;
        (brisel::BriselIsOklchInSrgbGamut(l, m, hue) ? lo : hi) = m;
    }
    return lo;
}

// Times every query for the given number of rounds and returns the mean cost of one call in
// nanoseconds.
template <typename F>
double NanosecondsPerCall(const std::vector<Query>& queries, int rounds, F&& f, double* checksum) {
    double sum = 0.0;
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const Query& q : queries) {
            sum += f(q);
        }
    }
    const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    *checksum += sum;
    // Example: 18000 queries over 5 rounds divides the elapsed time by 90000 calls.
    return elapsed / (static_cast<double>(queries.size()) * rounds);
}

}  // namespace

int main() {
    using namespace brisel;
    const std::vector<Query> queries = MakeQueries();
    double checksum = 0.0;

    // The brute force is the slowest path, so it gets only 2 rounds against 5 or 50 for the
    // others.
    const double brute = NanosecondsPerCall(queries, 2, [](const Query& q) { return BruteForceMaxChroma(q.l, q.hue); },
                                            &checksum);
    // Rebuilds the hue slice for every query, which is the cost of answering an arbitrary hue.
    const double analytic = NanosecondsPerCall(
        queries, 5,
        [](const Query& q) { return BriselClampChromaToGamut(BriselComputeOklchHueSlice(q.hue), q.l, 0.4); },
        &checksum);
    // The sliders and slice reuse one hue's slice across lightnesses.
    const BriselOklchHueSlice slice = BriselComputeOklchHueSlice(200.0);
    // Every query reuses the slice for hue 200 and ignores q.hue, so only the clamp on a prepared
    // slice is timed.
    const double analytic_on_slice = NanosecondsPerCall(
        queries, 5, [&slice](const Query& q) { return BriselClampChromaToGamut(slice, q.l, 0.4); }, &checksum);

    // Positional config, named as in the HUD benchmark: maxChroma 0.4, 1440 hue samples, 12
    // bisection steps, tolerance 0.00035, 3 smoothing passes, 6 decimals.
    BriselOklchGamutCache cache({0.4, 1440, 12, 0.00035, 3, 6});
    const double cache_bisection =
        NanosecondsPerCall(queries, 5, [&cache](const Query& q) { return cache.ComputeMaxChroma(q.l, q.hue); },
                           &checksum);
    // Fixes the cache at lightness 0.65. The lookups below read only q.hue from its samples, and
    // are cheap enough to need 50 rounds.
    cache.SetLightness(0.65);
    const double lookup =
        NanosecondsPerCall(queries, 50, [&cache](const Query& q) { return cache.MaxChromaAtHue(q.hue); }, &checksum);

    // Each SetLightness call with a new lightness is timed as one rebuild. Reading a sample feeds
    // the checksum, so the rebuilt samples are used.
    const int rebuilds = 40;
    const auto start = Clock::now();
    for (int i = 0; i < rebuilds; ++i) {
        cache.SetLightness(0.3 + 0.01 * i);
        checksum += cache.Samples()[7];
    }
    const double rebuild_us =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rebuilds;

    // Largest disagreement between the analytic boundary and the brute-force search.
    double worst = 0.0;
    // Compares the per-query analytic answer with the brute force over all 18000 queries.
    for (const Query& q : queries) {
        const double a = BriselClampChromaToGamut(BriselComputeOklchHueSlice(q.hue), q.l, 0.4);
        const double d = a - BruteForceMaxChroma(q.l, q.hue);
        // Keeps the largest absolute difference: max(worst, |d|).
        worst = d > worst ? d : (-d > worst ? -d : worst);
    }

    std::printf("queries: %zu (50 lightnesses x 360 hues)\n", queries.size());
    std::printf("brute force, 52-step bisection on the sRGB cube: %9.1f ns/query (baseline)\n", brute);
    std::printf("analytic largest chroma, slice per query:        %9.1f ns/query  (%.1fx faster)\n", analytic,
                brute / analytic);
    std::printf("analytic largest chroma, one slice reused:       %9.1f ns/query  (%.1fx faster)\n",
                analytic_on_slice, brute / analytic_on_slice);
    std::printf("cache's own 12-step bisection:                   %9.1f ns/query  (%.1fx faster)\n", cache_bisection,
                brute / cache_bisection);
    std::printf("cache lookup (Catmull-Rom over 1440 samples):    %9.1f ns/lookup (%.0fx faster)\n", lookup,
                brute / lookup);
    std::printf("cache rebuild for a new lightness:               %9.1f us\n", rebuild_us);
    std::printf("largest |analytic - brute force|:                %9.3g\n", worst);
    // Printing the checksum gives every timed result a use in the output.
    std::printf("(checksum %.6f)\n", checksum);
    return 0;
}
