/*
 * Draws the brush dials on the CPU in two steps. BriselDialRingCoverageFor counts, for each pixel
 * of an N x N square, the 16 x 16 sub-samples that fall in the inner disc and in the ring around
 * it, and stores the pixel's direction. That table is shared and is rebuilt whenever another size
 * is asked for. BriselRenderDialRing mixes the disc, track and progress colours by those counts
 * into premultiplied ARGB, and BriselVisibleBrushDialKind maps a shown dial's position to its
 * kind.
 */
#include "native/document_toolbar/toolbar_brush_dials.h"

#include <algorithm>
#include <cmath>

namespace brisel {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

struct Rgb {
    double r;
    double g;
    double b;
};

// Ignores the top byte; 0x63666E gives 99, 102, 110.
Rgb FromRgb(std::uint32_t rgb) {
    return {static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
            static_cast<double>(rgb & 0xFF)};
}

BriselDialRingCoverage& CoverageCache() {
    static BriselDialRingCoverage cache;
    return cache;
}

}  // namespace

// Counts only the switched-on flags, in the order opacity, flow, hardness, angle: with flow and
// angle on, index 1 returns 5; an index past the shown ones returns 0.
int BriselVisibleBrushDialKind(const BriselBrushDialFlags& flags, int index) {
    if (index < 0) return 0;
    const bool shown[4] = {flags.opacity, flags.flow, flags.hardness, flags.angle};
    int seen = 0;
    for (int i = 0; i < 4; ++i) {
        if (!shown[i]) continue;
        if (seen == index) return i + 2;
        ++seen;
    }
    return 0;
}

const BriselDialRingCoverage& BriselDialRingCoverageFor(int size) {
    BriselDialRingCoverage& cache = CoverageCache();
    // Reused only when the size and the sample count both match; a negative size counts as zero
    // samples.
    if (cache.size == size && cache.samples.size() == static_cast<std::size_t>(std::max(size, 0)) * std::max(size, 0)) {
        return cache;
    }
    cache.size = size;
    cache.samples.assign(static_cast<std::size_t>(std::max(size, 0)) * std::max(size, 0), {});
    const double n = size;
    const double center = n / 2.0;
    // At size 44 the disc has radius 19 and the ring is two pixels wide around radius 20, the line
    // that the renderer's arc and caps follow.
    const double outer = 21.0 * n / 44.0;
    const double inner = 19.0 * n / 44.0;
    const double outer2 = outer * outer;
    const double inner2 = inner * inner;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            BriselDialRingSample& sample = cache.samples[static_cast<std::size_t>(y) * size + x];
            int disc = 0;
            int ring = 0;
            // 256 sub-samples per pixel, matching the renderer's division by 256; any sub-sample
            // beyond the outer radius counts for neither.
            for (int j = 0; j < 16; ++j) {
                const double dy = y + (j + 0.5) / 16.0 - center;
                for (int i = 0; i < 16; ++i) {
                    const double dx = x + (i + 0.5) / 16.0 - center;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 >= outer2) continue;
                    if (d2 < inner2) ++disc;
                    else ++ring;
                }
            }
            sample.discSamples = static_cast<std::uint16_t>(disc);
            sample.ringSamples = static_cast<std::uint16_t>(ring);
            // Up gives 0, left 0.25 and down 0.5; right comes out as -0.25 and wraps to 0.75.
            double angle = std::atan2(-(x + 0.5 - center), -(y + 0.5 - center)) / (2.0 * kPi);
            if (angle < 0.0) angle += 1.0;
            sample.angle = static_cast<float>(angle);
        }
    }
    return cache;
}

std::vector<std::uint32_t> BriselRenderDialRing(double progress, bool available, bool highlighted,
                                                std::uint32_t colorRgb, int size) {
    if (size <= 0) return {};
    const BriselDialRingCoverage& coverage = BriselDialRingCoverageFor(size);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size, 0u);
    // Unavailable or non-finite progress draws an empty track.
    const double t = available && std::isfinite(progress) ? Clamp01(progress) : 0.0;
    const double n = size;
    const double center = n / 2.0;
    const double radius = 20.0 * n / 44.0;
    const double capRadius = n / 44.0;
    const Rgb progressColor = FromRgb(colorRgb);
    const Rgb track = FromRgb(available ? 0x63666E : 0x85878C);
    const Rgb disc = FromRgb(highlighted ? 0x383B40 : 0x424242);
    // Cap centres relative to the dial centre: the start at the top, the end where the arc stops.
    const double startCapX = 0.0;
    const double startCapY = -radius;
    // At t = 0.25 the end cap sits at (-radius, 0), left of centre, matching a sample angle of
    // 0.25.
    const double endCapX = -radius * std::sin(2.0 * kPi * t);
    const double endCapY = -radius * std::cos(2.0 * kPi * t);

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * size + x;
            const BriselDialRingSample& sample = coverage.samples[index];
            const int covered = sample.discSamples + sample.ringSamples;
            if (covered == 0) continue;
            double f = 0.0;
            if (t >= 1.0) {
                f = 1.0;
            } else if (t > 0.0 && sample.ringSamples > 0) {
                // Distance in pixels along the ring behind the arc's end, softened over one pixel:
                // at size 44 and t = 0.5, angle 0.49 gives 1.76, clamped to 1; angle 0.5 gives
                // 0.5; angle 0.51 gives 0.
                const double arc = Clamp01((t - sample.angle) * 2.0 * kPi * radius + 0.5);
                const double px = x + 0.5 - center;
                const double py = y + 0.5 - center;
                const double toStart = std::hypot(px - startCapX, py - startCapY);
                const double toEnd = std::hypot(px - endCapX, py - endCapY);
                const double cap = Clamp01(capRadius + 0.5 - std::min(toStart, toEnd));
                f = std::max(arc, cap);
            }
            const Rgb ring{track.r + (progressColor.r - track.r) * f, track.g + (progressColor.g - track.g) * f,
                           track.b + (progressColor.b - track.b) * f};
            const auto channel = [&](double ringValue, double discValue) {
                // Weights the ring and disc colours by their sub-sample counts over 256, which is
                // already premultiplied: 128 ring samples of value 200 give 100.
                const double value = (ringValue * sample.ringSamples + discValue * sample.discSamples) / 256.0;
                return static_cast<std::uint32_t>(std::clamp(std::lround(value), 0L, 255L));
            };
            const std::uint32_t alpha = static_cast<std::uint32_t>((covered * 255 + 128) / 256);
            pixels[index] = (alpha << 24) | (channel(ring.r, disc.r) << 16) | (channel(ring.g, disc.g) << 8) |
                            channel(ring.b, disc.b);
        }
    }
    return pixels;
}

}  // namespace brisel
