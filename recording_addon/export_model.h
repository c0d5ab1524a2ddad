#pragma once
// What an export carries from its preparation to the FFmpeg run and back to the JavaScript result.

#include "recording_addon/capture_store.h"
#include "recording_addon/export_task.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

struct ExportPreparationRequest {
    std::string directory;  // outputDir of a timeline, framesDir of a sequence
    std::string aspectRatioMode = "strict";
    std::uint32_t maxWidth = 1920;
};

struct ExportSource {
    std::filesystem::path scratchDir;
    std::filesystem::path exportsDir;
    std::filesystem::path logsDir;
    std::vector<CommittedFrame> frames;  // ascending frame index
    FrameMetadata referenceMetadata;
    std::string inputFrameStorageFormat;
    std::string inputFrameExtension;  // with its dot
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    bool padToOutput = false;
    std::string sourceType;  // "timeline" or "directory"
    std::filesystem::path sourcePath;
};

struct ExportOptions {
    double targetDurationSeconds = 10.0;
    std::uint32_t outputFps = 30;
    std::uint32_t crf = 18;
    std::string lastFrameName;
};

struct VideoExportResult {
    std::filesystem::path ffmpegPath;
    std::filesystem::path outputPath;
    std::filesystem::path logPath;
    std::filesystem::path progressPath;
    std::string filter;
    double holdSeconds = 0;
    double targetDurationSeconds = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t exportedFrameCount = 0;
    std::uint32_t skippedFrameCount = 0;
    bool samplingApplied = false;
    FfmpegProgress progress;
};

struct ExportJobOutcome {
    std::string sessionId;  // empty for a sequence
    ExportSource source;
    ExportOptions options;
    VideoExportResult result;
};

// Fails with "Export cancelled" when the flag is present and set; a missing flag never cancels.
void ThrowIfExportCancelled(const std::atomic<bool>* cancel);

}  // namespace inkreel
