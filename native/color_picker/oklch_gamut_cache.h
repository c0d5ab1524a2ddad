#pragma once
// Largest in-gamut OKLCH chroma for every hue at one lightness, smoothed for the wheel's lookup texture
// and rebuilt only when the lightness changes at the configured decimal.

#include <cstdint>
#include <vector>

namespace brisel {

struct BriselOklchGamutCacheConfig {
    double maxChroma = 0.4;
    std::int32_t hueSamples = 0;      // 0: 1440
    std::int32_t bisectionSteps = 0;  // 0: 12
    double tolerance = 0.0;
    std::int32_t smoothingPasses = 0;  // 0: 3
    std::int32_t decimals = 0;
};

class BriselOklchGamutCache {
public:
    explicit BriselOklchGamutCache(const BriselOklchGamutCacheConfig& config);
    BriselOklchGamutCache(const BriselOklchGamutCache&) = delete;
    BriselOklchGamutCache& operator=(const BriselOklchGamutCache&) = delete;

    void SetLightness(double l);
    double MaxChromaAtHue(double hue_degrees) const;
    // Bisection against the strict gamut test, without the samples.
    double ComputeMaxChroma(double l, double hue_degrees) const;
    const std::vector<float>& Samples() const { return samples_; }

    const BriselOklchGamutCacheConfig& Config() const { return config_; }
    bool IsValid() const { return valid_; }
    std::int64_t LightnessKey() const { return key_; }

private:
    void Smooth();

    BriselOklchGamutCacheConfig config_;
    bool valid_ = false;
    std::int64_t key_ = 0;
    std::vector<float> samples_;
};

}  // namespace brisel
