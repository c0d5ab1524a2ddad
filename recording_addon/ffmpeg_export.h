#pragma once
// One FFmpeg run that turns a prepared export source into an H.264 MP4: names, timing, how the
// frames reach FFmpeg (JPEG read in place, JPEG copied, or staged PNG), the filter and the
// argument list, the run, the outcome checks and the scratch clean-up.

#include "recording_addon/export_model.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

VideoExportResult RunFfmpegExport(const ExportSource& source, const ExportOptions& options,
                                  const std::atomic<bool>* cancel, const ExportProgressSink& progress);

// <module folder>/../../vendor/ffmpeg/win/x64/ffmpeg.exe made absolute when it is a file; else empty.
std::filesystem::path ResolveFfmpegPath(const std::filesystem::path& modulePath);
// The module that holds this code (the add-on, or a test executable that links it); empty on failure.
std::filesystem::path CurrentModulePath();
// UTC, "%Y%m%d%H%M%S", whole seconds.
std::string FormatExportTimestamp();
std::string FormatExportTimestamp(std::int64_t secondsSince1970);

// `count` evenly spread frames, first and last included; every frame when there are no more.
std::vector<const CommittedFrame*> SelectRepresentativeFrames(const std::vector<CommittedFrame>& frames,
                                                              std::uint64_t count);

// How many frames are encoded and for how long each is shown.
struct ExportTiming {
    std::vector<const CommittedFrame*> representative;
    double holdSeconds = 0;
    bool samplingApplied = false;
    std::uint32_t outputFrameCount = 0;  // F
    std::string inputFrameRate;          // "<outputFps × R>/<F>"
};
ExportTiming ComputeExportTiming(const std::vector<CommittedFrame>& frames, const ExportOptions& options);

// The image2 pattern: the folder with "%" doubled, then "/frame_%06d" and the extension.
std::wstring BuildStagedInputPattern(const std::filesystem::path& folder, const std::string& extension);
// `directFrame` is the first representative frame's metadata when recorded JPEGs go in as they are.
std::string BuildExportVideoFilter(const ExportSource& source, const FrameMetadata* directFrame);

struct FfmpegExportCommand {
    std::filesystem::path ffmpegPath;
    std::filesystem::path progressPath;
    std::filesystem::path temporaryVideoPath;
    std::wstring inputPattern;
    std::string inputFrameRate;
    std::string filter;
    bool pngStaging = false;
    bool inPlace = false;
    std::uint32_t startNumber = 1;  // the first frame's index when read in place
    std::uint32_t outputFrameCount = 0;
    std::uint32_t outputFps = 0;
    std::uint32_t crf = 0;
};
// The full argument list, the program path first.
std::vector<std::wstring> BuildFfmpegExportArguments(const FfmpegExportCommand& command);

// The files one run owns; the record refers to the run's own paths.
struct ExportScratch {
    const std::filesystem::path& temporaryVideo;
    const std::filesystem::path& stagedFrames;
    const std::filesystem::path& log;
};
// Removes the temporary video (unless kept) and the staged frames; failures go to the log, never thrown.
void RemoveExportScratch(const ExportScratch& scratch, bool keepVideo);

}  // namespace inkreel
