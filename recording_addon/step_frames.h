#pragma once
// Numbered PNG "steps" written straight into a folder the user chose: step_001.png with its
// sidecar, numbered after the steps already there. The sidecar is committed before the image.

#include "recording_addon/capture_store.h"
#include "recording_addon/frame_write.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

struct StepWriteOutcome {
    FrameWriteRequest request;
    std::filesystem::path rootPath;
    std::uint64_t frameCount = 0;
    std::uint32_t frameIndex = 0;
    std::string frameName;
    std::filesystem::path framePath;
    std::uint64_t byteLength = 0;
    std::uint64_t encodedByteLength = 0;
};

// The committed steps of the folder in index order; refuses leftovers and foreign numbering.
std::vector<CommittedFrame> ScanStepFrames(const std::filesystem::path& folder);
std::uint32_t NextStepIndex(const std::vector<CommittedFrame>& steps);
[[noreturn]] void RaiseIncompleteStepImage(const std::filesystem::path& path);
StepWriteOutcome RunWriteStepFrame(const FrameWriteRequest& request, PixelBytes pixels);

}  // namespace inkreel
