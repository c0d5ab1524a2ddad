#pragma once
// Appending one frame to a timeline: image, then sidecar, then manifest, each staged in
// <root>/temp and moved into place, so a crash leaves only states the timeline scan names.

#include "recording_addon/capture_store.h"
#include "recording_addon/timeline_scan.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace inkreel {

struct FrameWriteOutcome {
    FrameWriteRequest request;
    std::filesystem::path sessionPath;
    std::filesystem::path framesPath;
    std::filesystem::path manifestPath;
    std::uint64_t frameCount = 0;
    std::uint32_t frameIndex = 0;
    std::string frameName;
    std::filesystem::path framePath;
    std::filesystem::path metadataPath;
    std::filesystem::path rootPath;
    FrameStorage storage;
    std::uint64_t byteLength = 0;
    std::uint64_t encodedByteLength = 0;
    SessionScan session;
};

// The pixel bytes of a write; they belong to the JavaScript buffer the job keeps alive.
struct PixelBytes {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
};

FrameWriteOutcome RunWriteFrame(const FrameWriteRequest& request, PixelBytes pixels);

std::string DescribeFrameFormat(const FrameMetadata& metadata);
std::string DescribeFrameFormat(const FrameWriteRequest& request);

// Encodes to stagingPath, calls `staged` with the encoded size, then moves the image into place.
std::uint64_t WriteFrameImage(const std::filesystem::path& stagingPath, const std::filesystem::path& finalPath,
                              PixelBytes pixels, const FrameWriteRequest& request, const FrameStorage& storage,
                              const std::function<void(std::uint64_t)>& staged = {});

}  // namespace inkreel
