#pragma once
// A folder of numbered images as an export source: its listing with each image's displayed size
// and aspect-ratio groups (kept as export evidence), and the work of scan_sequence.

#include "recording_addon/aspect_ratio_groups.h"
#include "recording_addon/sequence_frame_name.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

struct ExportAdmissionScan;

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct SequenceListing {
    std::vector<SequenceFrame> frames;  // ascending, contiguous
    std::vector<ImageSize> sizes;       // one per frame
    std::vector<AspectRatioGroup> groups;
};

struct SequenceScanResult {
    std::filesystem::path framesDir;
    bool exists = false;
    std::uint64_t frameCount = 0;
    SequenceFrame firstFrame;
    SequenceFrame lastFrame;
    std::string frameStorageFormat;
    bool aspectRatioConsistent = true;
    std::string aspectRatioGroupsJson = "[]";
    AspectRatioGroup majority;
};

// The folder's frame_ / step_ images, sorted by index; one prefix, one extension, one digit width
// (growing only where the number needs it) and no gap, or it throws. A missing folder lists nothing.
std::vector<SequenceFrame> ListSequenceFrames(const std::filesystem::path& folder,
                                              const std::atomic<bool>* cancel = nullptr);

// The size as displayed: a JPEG turned by its EXIF orientation reports the turned size.
ImageSize ReadImageDimensions(const std::filesystem::path& image);

// With classify, a managed or ambiguous source is refused before any image is read.
SequenceListing ListSequenceSource(const std::filesystem::path& folder, const std::atomic<bool>* cancel, bool classify);

// With an admission scan the source is classified and a non-empty listing becomes its evidence.
SequenceScanResult RunSequenceScan(const std::filesystem::path& framesDir, ExportAdmissionScan* admission);

}  // namespace inkreel
