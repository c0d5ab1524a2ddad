// The ICC transform by WIC's colour transformer, used wherever it converts (Windows).

#include "recording_addon/video_color_transform.h"

#include "recording_addon/video_color_pipeline.h"
#include "recording_addon/wic_support.h"

namespace inkreel {
namespace {

using brisel::ComPtr;

// Hands the conversion to WIC's colour transformer. It keeps no state of its own, so one object
// can serve any number of frames.
class WicColorTransform final : public VideoColorTransform {
public:
    const char* Name() const override { return "WIC"; }

    // Builds colour contexts from both profile byte strings and returns the initialised
    // transformer itself as the frame's source, asking for 48bppBGR output. The cancel flag is
    // never consulted. A failing creation or initialisation throws with the given text.
    ComPtr<IWICBitmapSource> Apply(IWICImagingFactory* factory, IWICBitmapSource* source, const IccBytes& sourceProfile,
                                   const IccBytes& targetProfile, const std::atomic<bool>*) override {
        ComPtr<IWICColorContext> from = CreateIccColorContext(factory, sourceProfile);
        ComPtr<IWICColorContext> to = CreateIccColorContext(factory, targetProfile);
        ComPtr<IWICColorTransform> transform;
        ThrowIfFailed(factory->CreateColorTransformer(&transform), "Unable to create video ICC transform");
        ThrowIfFailed(transform->Initialize(source, from.Get(), to.Get(), GUID_WICPixelFormat48bppBGR),
                      "Unable to convert the source ICC profile to sRGB");
        return transform;
    }
};

}  // namespace

std::unique_ptr<VideoColorTransform> MakeWicColorTransform() { return std::make_unique<WicColorTransform>(); }

}  // namespace inkreel
