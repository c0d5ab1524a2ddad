#pragma once
// The ICC transform of a frame to the standard sRGB profile, one interface with two backends:
// WIC's colour transformer (video_color_transform_wic.cpp) and our own matrix/TRC conversion
// (video_color_transform_matrix_trc.cpp). Wine's transformer reports success but leaves the
// pixels unchanged, so a probe transforms one known colour when the converter is created and the
// choice holds for the whole export.

#include "native/app/scoped_win.h"
#include "recording_addon/icc_profile.h"

#include <windows.h>
#include <wincodec.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace inkreel {

class VideoColorTransform {
public:
    virtual ~VideoColorTransform() = default;
    virtual const char* Name() const = 0;
    // `source` is 48bppBGR for an RGB profile, 16bppGray for a GRAY one or CMYK for a CMYK one;
    // the result is 48bppBGR in the target profile. Failures throw the conversion's texts.
    virtual brisel::ComPtr<IWICBitmapSource> Apply(IWICImagingFactory* factory, IWICBitmapSource* source,
                                                   const IccBytes& sourceProfile, const IccBytes& targetProfile,
                                                   const std::atomic<bool>* cancel) = 0;
};

std::unique_ptr<VideoColorTransform> MakeWicColorTransform();
std::unique_ptr<VideoColorTransform> MakeMatrixTrcColorTransform();

// What this system's imaging component does right, measured once per process on tiny images.
struct VideoPipelineCapabilities {
    bool iccTransform = false;       // the colour transformer changes pixels as the profiles say
    bool sixteenBitFormats = false;  // conversions to 48bppBGR and 64bppBGRA exist
    bool fantScaler = false;         // Fant interpolation averages (not nearest-neighbour)
    std::uint32_t flipRotations = 0; // bit t set: the flip rotator performs transform option t
};
const VideoPipelineCapabilities& ProbeVideoPipelineCapabilities(IWICImagingFactory* factory);
// The backend the capabilities call for; the choice is logged.
std::unique_ptr<VideoColorTransform> CreateVideoColorTransform(const VideoPipelineCapabilities& capabilities);

// A matrix/TRC profile as the fallback reads it: the D50 colorant matrix (columns red, green,
// blue; for GRAY the D50 white in every column) and one tone curve per channel.
struct ToneCurve {
    enum class Kind { Identity, Gamma, Table, Parametric } kind = Kind::Identity;
    double gamma = 1.0;
    std::vector<std::uint16_t> table;
    std::uint16_t parametricType = 0;
    std::array<double, 7> parameters{};  // g, a, b, c, d, e, f
    double Evaluate(double x) const;
};

struct MatrixTrcProfile {
    bool gray = false;
    std::array<std::array<double, 3>, 3> toXyz{};
    std::array<ToneCurve, 3> curves;
};

// Empty for a profile that is not an RGB matrix/TRC or GRAY TRC profile, or is damaged.
std::optional<MatrixTrcProfile> ParseMatrixTrcProfile(const IccBytes& profile);

}  // namespace inkreel
