#include "native/color_picker/oklch_gamut_cache.h"

#include <algorithm>
#include <cmath>

#include "native/color_picker/color_math.h"

namespace brisel {

namespace {

// Smallest decrement of the safety pass: a zero or negative tolerance would never leave its loop.
constexpr double kMinimumSafetyStep = 1e-6;

// Sample i of the ring of hues, for any i: the ring closes at 360 degrees.
double SampleAt(const std::vector<float>& samples, std::int32_t i) {
    const auto count = static_cast<std::int32_t>(samples.size());
    return samples[((i % count) + count) % count];
}

}  // namespace

BriselOklchGamutCache::BriselOklchGamutCache(const BriselOklchGamutCacheConfig& config) : config_(config) {
    if (config_.hueSamples == 0) {
        config_.hueSamples = 1440;
    }
    if (config_.bisectionSteps == 0) {
        config_.bisectionSteps = 12;
    }
    if (config_.smoothingPasses == 0) {
        config_.smoothingPasses = 3;
    }
    // A negative sample count cannot size the ring.
    config_.hueSamples = std::max(config_.hueSamples, 1);
}

double BriselOklchGamutCache::ComputeMaxChroma(double l, double hue_degrees) const {
    l = BriselClampUnit(l);
    double lo = 0.0;
    double hi = config_.maxChroma;
    for (std::int32_t step = 0; step < config_.bisectionSteps; ++step) {
        const double m = (lo + hi) / 2.0;
        if (BriselIsOklchInSrgbGamut(l, m, hue_degrees)) {
            lo = m;
        } else {
            hi = m;
        }
    }
    return std::max(lo - config_.tolerance, 0.0);
}

void BriselOklchGamutCache::SetLightness(double l) {
    l = BriselClampUnit(l);
    // Beyond 18 decimals the scaled lightness leaves the key's range (and 0 times infinity is NaN).
    const std::int32_t decimals = std::clamp(config_.decimals, -18, 18);
    const auto key = static_cast<std::int64_t>(BriselRoundHalfAwayFromZero(l * std::pow(10.0, decimals)));
    if (valid_ && key == key_) {
        return;
    }
    key_ = key;
    valid_ = true;
    const std::int32_t count = config_.hueSamples;
    samples_.assign(static_cast<size_t>(count), 0.0f);
    for (std::int32_t i = 0; i < count; ++i) {
        samples_[i] = static_cast<float>(ComputeMaxChroma(l, 360.0 * i / count));
    }
    Smooth();
    // Smoothing can push a sample over a sharp cusp; walk it back until it is a real colour.
    const double step = config_.tolerance > 0.0 ? config_.tolerance : kMinimumSafetyStep;
    for (std::int32_t i = 0; i < count; ++i) {
        const double hue = 360.0 * i / count;
        while (samples_[i] > 0.0f && !BriselIsOklchInSrgbGamut(l, samples_[i], hue)) {
            samples_[i] = static_cast<float>(std::max(static_cast<double>(samples_[i]) - step, 0.0));
        }
    }
}

void BriselOklchGamutCache::Smooth() {
    const std::int32_t count = static_cast<std::int32_t>(samples_.size());
    if (count == 0) {
        return;
    }
    std::vector<float> buffer(samples_.size());
    auto at = [&](std::int32_t i) { return SampleAt(samples_, i); };
    for (std::int32_t pass = 0; pass < config_.smoothingPasses; ++pass) {
        for (std::int32_t i = 0; i < count; ++i) {
            buffer[i] = static_cast<float>(
                (at(i - 2) + 4.0 * at(i - 1) + 6.0 * at(i) + 4.0 * at(i + 1) + at(i + 2)) * 0.0625);
        }
        samples_.swap(buffer);
    }
}

double BriselOklchGamutCache::MaxChromaAtHue(double hue_degrees) const {
    if (!valid_ || samples_.empty()) {
        return 0.0;
    }
    const std::int32_t count = static_cast<std::int32_t>(samples_.size());
    // A NaN hue must not become a sample index.
    const double hue = std::isfinite(hue_degrees) ? BriselWrapHueDegrees(hue_degrees) : 0.0;
    const double x = hue / 360.0 * count;
    const double floor_x = std::floor(x);
    const double f = x - floor_x;
    const auto i = static_cast<std::int32_t>(floor_x);
    auto at = [&](std::int32_t index) { return SampleAt(samples_, index); };
    const double p0 = at(i - 1);
    const double p1 = at(i);
    const double p2 = at(i + 1);
    const double p3 = at(i + 2);
    double value = 0.5 * (2.0 * p1 + (p2 - p0) * f + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * f * f +
                          (3.0 * p1 - p0 - 3.0 * p2 + p3) * f * f * f);
    value = std::clamp(value, std::min(p1, p2), std::max(p1, p2));
    value = std::min(value, config_.maxChroma);
    return std::max(value, 0.0);
}

}  // namespace brisel
