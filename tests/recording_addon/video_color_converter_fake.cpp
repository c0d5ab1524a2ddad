// Test-only stand-in for the converter's members until the real colour conversion is built:
// copies frames as they are and trusts the sidecar for the JPEG copy decision.
#include "recording_addon/video_color_converter.h"

#include "recording_addon/export_model.h"

#include <windows.h>

#include <stdexcept>

namespace inkreel {

struct VideoColorConverter::State {};

VideoColorConverter::VideoColorConverter() : state_(std::make_unique<State>()) {}
VideoColorConverter::~VideoColorConverter() = default;

std::vector<std::uint8_t> VideoColorConverter::LookupProfile(const std::string&) { return {}; }

bool VideoColorConverter::CanCopyRecordedJpeg(const CommittedFrame& frame) {
    const FrameMetadata& m = frame.metadata;
    return !frame.metadataPath.empty() && m.sessionId == "Timeline" && m.frameStorageFormat == "jpeg" &&
           (m.colorProfile == "sRGB" || m.colorProfile == "sRGB IEC61966-2.1");
}

bool VideoColorConverter::ConvertFrame(const CommittedFrame& frame, bool, const std::filesystem::path& output,
                                       std::uint32_t, std::uint32_t, bool, const std::atomic<bool>* cancel) {
    ThrowIfExportCancelled(cancel);
    if (!::CopyFileW(frame.framePath.c_str(), output.c_str(), FALSE)) throw std::runtime_error("fake copy failed");
    return frame.metadataPath.empty();
}

}  // namespace inkreel
