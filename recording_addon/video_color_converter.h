#pragma once
// Turns one recorded frame into the video input PNG (8-bit BGR, Rec.709, the video's size), or
// decides that a recorded JPEG can be staged by copying it. One converter per export run.

#include "recording_addon/capture_store.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace inkreel {

class VideoColorConverter {
public:
    VideoColorConverter();
    ~VideoColorConverter();
    VideoColorConverter(const VideoColorConverter&) = delete;
    VideoColorConverter& operator=(const VideoColorConverter&) = delete;

    std::vector<std::uint8_t> LookupProfile(const std::string& name);
    bool CanCopyRecordedJpeg(const CommittedFrame& frame);
    // True when sRGB was assumed because the frame declared no colour space.
    bool ConvertFrame(const CommittedFrame& frame, bool raw, const std::filesystem::path& output,
                      std::uint32_t targetWidth, std::uint32_t targetHeight, bool fit,
                      const std::atomic<bool>* cancel);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace inkreel
