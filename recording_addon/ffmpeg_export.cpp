/*
 * Turns a recording's committed frames into an H.264 MP4 by running the bundled FFmpeg once.
 * RunFfmpegExport names every file from a UTC timestamp and the last frame name, clears scratch
 * left by an earlier host, and works out how many frames to show and for how long. It feeds FFmpeg
 * in one of three ways: the recorded JPEGs read where they lie, JPEGs copied into a staged folder,
 * or PNGs converted into that folder. It then builds the filter and the arguments, runs the
 * process while polling progress, checks the exit code and the final progress block, and moves the
 * temporary video into the exports folder. Any failure, a cancel included, removes the temporary
 * video and the staged frames before the error goes on.
 */
#include "recording_addon/ffmpeg_export.h"

#include "native/app/scoped_win.h"
#include "recording_addon/ffmpeg_process.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"
#include "recording_addon/video_color_converter.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <system_error>

namespace inkreel {
namespace {

constexpr char kFfmpegMissing[] =
    "Brisel HUD recording component is incomplete: bundled FFmpeg is missing. Reinstall Brisel HUD.";

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

std::string Decimal(std::uint64_t value) { return std::to_string(value); }

// 0 when the call succeeded or there was nothing to remove.
unsigned long RemovalError(BOOL removed) {
    if (removed) return ERROR_SUCCESS;
    const DWORD error = ::GetLastError();
    // A missing file or folder counts as removed, so cleaning up after a failure that came before
    // the entry existed logs nothing.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
}

void AppendToLog(const std::filesystem::path& log, const std::string& text) {
    brisel::ScopedFile file(::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A log that cannot be opened is skipped and the write result is ignored, so a cleanup warning
    // never throws.
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Whether each representative frame may go to FFmpeg as the recorded JPEG it is.
bool ChooseDirectJpeg(const ExportSource& source, const std::vector<const CommittedFrame*>& frames,
                      VideoColorConverter& converter, const std::atomic<bool>* cancel) {
    const FrameStorage storage{source.inputFrameStorageFormat, source.inputFrameExtension};
    // Only timeline sources stored as JPEG and not padded qualify; every other case falls through
    // to PNG staging.
    if (source.sourceType != "timeline" || !storage.IsJpeg() || source.padToOutput) return false;
    // The caller passes a non-empty list: ComputeExportTiming fails when no representative frame
    // is chosen.
    const FrameMetadata& first = frames.front()->metadata;
    for (const CommittedFrame* frame : frames) {
        ThrowIfExportCancelled(cancel);
        // Every frame must match the first frame's size, because the one filter built from the
        // first frame's metadata scales them all.
        if (frame->metadata.width != first.width || frame->metadata.height != first.height) return false;
        if (!converter.CanCopyRecordedJpeg(*frame)) return false;
    }
    return true;
}

// Runs one frame's staging step; a failure names the frame unless the export was cancelled.
template <typename Step>
void PrepareFrame(const CommittedFrame& frame, const std::atomic<bool>* cancel, Step&& step) {
    ThrowIfExportCancelled(cancel);
    try {
        step();
    } catch (const std::exception& error) {
        // Checking again inside the catch makes a step that failed because of a cancel surface as
        // "Export cancelled" and not as a frame error.
        ThrowIfExportCancelled(cancel);
        Fail("Unable to prepare video frame " + WideToUtf8(frame.framePath) + ": " + error.what());
    }
}

// A host that ended mid-export leaves its scratch behind until a clear; the recording's next export
// removes entries of the export naming first. One that cannot go (a running export still holds it)
// stays and then meets the name checks.
void RemoveStaleExportScratch(const std::filesystem::path& scratchDir) {
    // Matches the stem RunFfmpegExport builds, with its 14-digit FormatExportTimestamp value and
    // any rest, and only the two scratch suffixes it uses: ".mp4.tmp" for the temporary video and
    // "_frames" for the staged folder.
    static const std::regex kScratch("^Brisel_timelapse_[0-9]{14}_.+(\\.mp4\\.tmp|_frames)$", std::regex::ECMAScript);
    // Anything but a directory at scratchDir ends the sweep before listing.
    if (QueryEntryKind(scratchDir, "status") != EntryKind::Directory) return;
    for (const DirectoryItem& item : ListDirectory(scratchDir)) {
        if (!std::regex_match(WideToUtf8(item.path.filename().native()), kScratch)) continue;
        try {
            if (item.kind() == EntryKind::Directory) RemoveTree(item.path);
            else RemoveEntry(item.path);
        } catch (const std::filesystem::filesystem_error&) {
        }
    }
}

}  // namespace

std::filesystem::path CurrentModulePath() {
    HMODULE module = nullptr;
    // The address of this function selects the module that contains it; UNCHANGED_REFCOUNT means
    // the handle is not released afterwards.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&CurrentModulePath), &module)) {
        return {};
    }
    // GetModuleFileNameW returns the full buffer length when it truncates, so the buffer doubles
    // until the name fits: a 300-character path returns 260 first, then fits in 520.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        // Zero is the API's failure result, turned into an empty path.
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

std::filesystem::path ResolveFfmpegPath(const std::filesystem::path& modulePath) {
    if (modulePath.empty()) return {};
    // The first parent_path drops the file name, so C:\app\a\b\addon.node gives
    // C:\app\vendor\ffmpeg\win\x64\ffmpeg.exe.
    const std::filesystem::path candidate =
        modulePath.parent_path().parent_path().parent_path() / L"vendor" / L"ffmpeg" / L"win" / L"x64" / L"ffmpeg.exe";
    std::error_code error;
    // An error while checking, such as a missing folder, counts as absent, so the caller reports
    // the missing-FFmpeg message and nothing is thrown here.
    if (!std::filesystem::is_regular_file(candidate, error)) return {};
    std::filesystem::path absolute = std::filesystem::absolute(candidate, error);
    // Only a failure to make a file that was found absolute is thrown.
    if (error) throw std::filesystem::filesystem_error("absolute", candidate, error);
    return absolute;
}

std::string FormatExportTimestamp(std::int64_t secondsSince1970) {
    const std::time_t time = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    // gmtime_s returns nonzero when the time cannot be broken down, for example a value outside
    // its range.
    if (gmtime_s(&utc, &time) != 0) Fail("Unable to format the export time");
    char text[32] = {};
    // strftime returns 0 when the text does not fit, so an overlong year fails and is never
    // truncated.
    if (std::strftime(text, sizeof(text), "%Y%m%d%H%M%S", &utc) == 0) Fail("Unable to format the export time");
    return text;
}

std::string FormatExportTimestamp() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Flooring drops the fraction, so the name carries whole seconds.
    return FormatExportTimestamp(std::chrono::floor<std::chrono::seconds>(now).count());
}

std::vector<const CommittedFrame*> SelectRepresentativeFrames(const std::vector<CommittedFrame>& frames,
                                                              std::uint64_t count) {
    std::vector<const CommittedFrame*> selected;
    // Empty input returns before count is checked, so a zero count is only an error when frames
    // exist.
    if (frames.empty()) return selected;
    if (count == 0) Fail("Export representative frame count must be greater than zero");
    const std::uint64_t total = frames.size();
    if (total <= count) {
        for (const CommittedFrame& frame : frames) selected.push_back(&frame);
        return selected;
    }
    // A single slot takes the last frame.
    if (count == 1) return {&frames.back()};
    selected.reserve(static_cast<std::size_t>(count));
    std::uint64_t previous = 0;
    // Index j maps to j × (total − 1) / (count − 1) rounded: 10 frames into 4 gives 0, 3, 6, 9; 6
    // into 3 gives 0, 2.5 → 2, 5.
    for (std::uint64_t j = 0; j < count; ++j) {
        // nearbyint in the default rounding mode: halves go to the even neighbour.
        auto index = static_cast<std::uint64_t>(
            std::nearbyint(static_cast<double>(j) * static_cast<double>(total - 1) / static_cast<double>(count - 1)));
        // These two guards keep indices strictly increasing and within range, so the result holds
        // exactly count distinct frames.
        if (!selected.empty() && index <= previous) index = previous + 1;
        if (index >= total) index = total - 1;
        selected.push_back(&frames[static_cast<std::size_t>(index)]);
        previous = index;
    }
    // The ends are pinned to the first and last frames, whatever the rounding produced.
    selected.front() = &frames.front();
    selected.back() = &frames.back();
    return selected;
}

ExportTiming ComputeExportTiming(const std::vector<CommittedFrame>& frames, const ExportOptions& options) {
    if (options.outputFps == 0) Fail("Export outputFps must be greater than zero");
    const double duration = options.targetDurationSeconds;
    // The small addition lets a product that lands a hair below a whole number, from a decimal
    // duration, still count as that whole number.
    const double target = std::floor(options.outputFps * duration + 0.0000001);
    if (target > 4294967295.0) Fail("Export target frame count is too large");
    // A product below one still yields one frame: 30 fps × 0.02 s = 0.6 gives 1.
    const std::uint64_t targetFrames = target >= 1 ? static_cast<std::uint64_t>(target) : 1;

    ExportTiming timing;
    timing.representative = SelectRepresentativeFrames(frames, targetFrames);
    if (timing.representative.empty()) Fail("Export representative frame set is empty");
    const std::uint64_t shown = timing.representative.size();
    // Each shown frame gets an equal share: 10 s over 120 shown frames holds each for about 0.083
    // s.
    timing.holdSeconds = duration / static_cast<double>(shown);
    if (!std::isfinite(timing.holdSeconds) || timing.holdSeconds <= 0) {
        Fail("Export calculated holdSeconds must be greater than zero");
    }
    // Sampling is reported only when fewer frames are shown than were recorded.
    timing.samplingApplied = shown < frames.size();
    const double outputFrames = std::nearbyint(options.outputFps * duration);
    // The floor above kept this within 32 bits but for a half-frame rounding up past the limit.
    if (outputFrames > 4294967295.0) Fail("Export target frame count is too large");
    timing.outputFrameCount = outputFrames >= 1 ? static_cast<std::uint32_t>(outputFrames) : 1;
    // The input rate outputFps × shown / F stretches the shown frames over F output frames: 30
    // fps, 10 s and 120 recorded frames give F = 300 and "3600/300", 12 input frames per second,
    // each held for 2.5 output frames.
    timing.inputFrameRate =
        Decimal(std::uint64_t{options.outputFps} * shown) + "/" + Decimal(timing.outputFrameCount);
    return timing;
}

std::wstring BuildStagedInputPattern(const std::filesystem::path& folder, const std::string& extension) {
    std::wstring pattern;
    for (const wchar_t c : folder.native()) {
        pattern.push_back(c);
        // image2 reads % as a format marker, so a literal % in the folder is doubled: C:\50%\x
        // becomes C:\50%%\x.
        if (c == L'%') pattern.push_back(L'%');
    }
    return pattern + L"/frame_%06d" + Utf8ToWide(extension);
}

std::string BuildExportVideoFilter(const ExportSource& source, const FrameMetadata* directFrame) {
    const std::string width = Decimal(source.outputWidth);
    const std::string height = Decimal(source.outputHeight);
    // Recorded JPEGs are treated as full-range BT.601, rescaled only when their size differs from
    // the output, then converted to BT.709 limited-range yuv420p.
    if (directFrame != nullptr) {
        std::string filter;
        if (source.outputWidth != directFrame->width || source.outputHeight != directFrame->height) {
            filter = "scale=" + width + ":" + height +
                     ":in_range=full:out_range=full:in_color_matrix=bt601:out_color_matrix=bt601,";
        }
        return filter + "colorspace=all=bt709:iprimaries=bt709:itrc=srgb:ispace=bt470bg:irange=pc:range=tv:format=yuv420p";
    }
    std::string filter = "scale=" + width + ":" + height;
    // With padToOutput the scale shrinks while keeping the aspect ratio and pad centres the
    // result: 1920×1200 into 1920×1080 scales to 1728×1080 with 96 columns on each side.
    if (source.padToOutput) filter += ":force_original_aspect_ratio=decrease";
    filter += ":in_range=full:out_range=limited:out_color_matrix=bt709,format=yuv420p";
    if (source.padToOutput) filter += ",pad=" + width + ":" + height + ":(ow-iw)/2:(oh-ih)/2";
    return filter;
}

std::vector<std::wstring> BuildFfmpegExportArguments(const FfmpegExportCommand& command) {
    std::vector<std::wstring> arguments;
    const auto ascii = [&arguments](std::initializer_list<std::string_view> texts) {
        for (const std::string_view text : texts) AppendAsciiArgument(arguments, text);
    };
    arguments.push_back(command.ffmpegPath.native());
    // -xerror stops FFmpeg on the first error, and -progress writes key=value blocks to
    // progressPath, which the poll reads while FFmpeg runs.
    ascii({"-y", "-hide_banner", "-xerror", "-progress"});
    arguments.push_back(command.progressPath.native());
    ascii({"-f", "image2", "-framerate", command.inputFrameRate});
    // Staged PNGs are tagged as full-range RGB with BT.709 primaries and transfer so the scale
    // converts them to the intended output colours.
    if (command.pngStaging) {
        ascii({"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "rgb", "-color_range", "pc"});
    }
    // Reading in place starts at the first frame's recorded index and caps the encode at F frames;
    // staged frames are always numbered from 1.
    ascii({"-start_number_range", "1", "-start_number", Decimal(command.inPlace ? command.startNumber : 1), "-i"});
    arguments.push_back(command.inputPattern);
    if (command.inPlace) ascii({"-frames:v", Decimal(command.outputFrameCount)});
    // -r with cfr gives a constant outputFps by repeating input frames; the output colour tags
    // match the limited BT.709 that both filters produce.
    ascii({"-vf", command.filter, "-r", Decimal(command.outputFps), "-fps_mode", "cfr", "-c:v", "libx264",
           "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv", "-crf",
           Decimal(command.crf), "-preset", "medium", "-movflags", "+faststart", "-f", "mp4"});
    // The output path comes last; the explicit "-f mp4" is needed because the ".tmp" extension
    // would not select the muxer.
    arguments.push_back(command.temporaryVideoPath.native());
    return arguments;
}

void RemoveExportScratch(const ExportScratch& scratch, bool keepVideo) {
    unsigned long videoError = ERROR_SUCCESS;
    // After a successful export the temporary video has already been moved, so keepVideo skips
    // deleting it.
    if (!keepVideo) videoError = RemovalError(::DeleteFileW(scratch.temporaryVideo.c_str()));
    // RemoveDirectoryW only removes an empty folder; a not-empty error falls back to removing the
    // whole tree.
    unsigned long framesError = RemovalError(::RemoveDirectoryW(scratch.stagedFrames.c_str()));
    if (framesError == ERROR_DIR_NOT_EMPTY) {
        try {
            RemoveTree(scratch.stagedFrames);
            framesError = ERROR_SUCCESS;
        } catch (const std::filesystem::filesystem_error& error) {
            // The filesystem_error code becomes the number logged for the staged frames.
            framesError = static_cast<unsigned long>(error.code().value());
        }
    }
    // Nothing is logged when both removals succeeded or found nothing to remove.
    if (videoError == ERROR_SUCCESS && framesError == ERROR_SUCCESS) return;
    AppendToLog(scratch.log, "\nExport scratch cleanup warning (system errors): video=" + Decimal(videoError) +
                                 ", staged frames=" + Decimal(framesError) + "\n");
}

VideoExportResult RunFfmpegExport(const ExportSource& source, const ExportOptions& options,
                                  const std::atomic<bool>* cancel, const ExportProgressSink& progress) {
    ThrowIfExportCancelled(cancel);
    if (source.frames.empty()) Fail("Export frame set is empty");
    if (!std::isfinite(options.targetDurationSeconds) || options.targetDurationSeconds <= 0) {
        Fail("Export targetDurationSeconds must be greater than zero");
    }

    const std::filesystem::path ffmpegPath = ResolveFfmpegPath(CurrentModulePath());
    if (ffmpegPath.empty()) Fail(kFfmpegMissing);

    // The stem is the prefix, the UTC time in seconds and the last frame name; the temporary video
    // and the staged folder carry the suffixes that the stale-scratch sweep matches.
    const std::wstring stem = Utf8ToWide("Brisel_timelapse_" + FormatExportTimestamp() + "_" + options.lastFrameName);
    const std::filesystem::path outputPath = source.exportsDir / (stem + L".mp4");
    const std::filesystem::path temporaryVideo = source.scratchDir / (stem + L".mp4.tmp");
    const std::filesystem::path stagedFrames = source.scratchDir / (stem + L"_frames");
    const std::filesystem::path logPath = source.logsDir / (stem + L".log");
    const std::filesystem::path progressPath = source.logsDir / (stem + L".progress");

    // The sweep runs before the existence checks, so only leftovers still in use can trip them.
    RemoveStaleExportScratch(source.scratchDir);
    // Nothing is overwritten: two exports in the same second with the same last frame name fail
    // here.
    if (EntryExists(outputPath)) Fail("Export output already exists: " + WideToUtf8(outputPath));
    if (EntryExists(temporaryVideo)) Fail("Export temp output already exists: " + WideToUtf8(temporaryVideo));
    if (EntryExists(stagedFrames)) Fail("Export staged input already exists: " + WideToUtf8(stagedFrames));

    const ExportTiming timing = ComputeExportTiming(source.frames, options);
    const std::vector<const CommittedFrame*>& frames = timing.representative;
    const std::uint32_t shown = static_cast<std::uint32_t>(frames.size());
    // shown × holdSeconds gives back the target duration, up to rounding, for the progress
    // percentage.
    const double duration = shown * timing.holdSeconds;

    if (!::CreateDirectoryW(stagedFrames.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        // An existing folder gets the same message as the check above, covering one that appeared
        // between the check and this call.
        if (error == ERROR_ALREADY_EXISTS) Fail("Export staged input already exists: " + WideToUtf8(stagedFrames));
        ThrowFileSystemError("create_directory", stagedFrames, error);
    }
    // The scratch record holds references to the path locals above, which outlive both the try
    // block and the catch handler.
    const ExportScratch scratch{temporaryVideo, stagedFrames, logPath};
    try {
        VideoColorConverter converter;
        const bool directJpeg = ChooseDirectJpeg(source, frames, converter, cancel);
        const CommittedFrame& first = *frames.front();
        const CommittedFrame& last = *frames.back();
        // Reading in place needs consecutive indices: with first.index 5 and 4 shown frames,
        // last.index must be 8, because 8 + 1 equals 5 + 4.
        const bool inPlace = directJpeg && last.index < 2147483647u &&
                             std::uint64_t{last.index} + 1 == std::uint64_t{first.index} + shown;

        std::filesystem::path inputFolder = stagedFrames;
        std::string extension = source.inputFrameExtension;
        std::uint32_t srgbDefaults = 0;
        if (inPlace) {
            // FFmpeg reads from the recording's own folder, so nothing is staged and the staged
            // folder stays empty.
            inputFolder = first.framePath.parent_path();
        } else if (directJpeg) {
            // Each frame is copied as number k from 1 so image2 sees a sequence without gaps;
            // CopyFileW with TRUE fails instead of overwriting.
            for (std::uint32_t k = 1; k <= shown; ++k) {
                const CommittedFrame& frame = *frames[k - 1];
                PrepareFrame(frame, cancel, [&] {
                    const std::filesystem::path staged = stagedFrames / Utf8ToWide(MakeFrameName(k) + extension);
                    if (!::CopyFileW(frame.framePath.c_str(), staged.c_str(), TRUE)) {
                        ThrowFileSystemError("copy_file", frame.framePath, ::GetLastError());
                    }
                });
            }
        } else {
            // Converted frames are always PNG; every conversion that returns true is counted for
            // the colour line at the top of the log.
            extension = ".png";
            const FrameStorage storage{source.inputFrameStorageFormat, source.inputFrameExtension};
            for (std::uint32_t k = 1; k <= shown; ++k) {
                const CommittedFrame& frame = *frames[k - 1];
                PrepareFrame(frame, cancel, [&] {
                    const std::filesystem::path staged = stagedFrames / Utf8ToWide(MakeFrameName(k) + extension);
                    if (converter.ConvertFrame(frame, storage.IsRawRgba(), staged, source.outputWidth,
                                               source.outputHeight, source.padToOutput, cancel)) {
                        ++srgbDefaults;
                    }
                });
            }
        }

        FfmpegExportCommand command;
        command.ffmpegPath = ffmpegPath;
        command.progressPath = progressPath;
        command.temporaryVideoPath = temporaryVideo;
        command.inputPattern = BuildStagedInputPattern(inputFolder, extension);
        command.inputFrameRate = timing.inputFrameRate;
        // Only direct JPEGs pass the first frame's metadata, which ChooseDirectJpeg has already
        // checked against every other frame.
        command.filter = BuildExportVideoFilter(source, directJpeg ? &first.metadata : nullptr);
        command.pngStaging = !directJpeg;
        command.inPlace = inPlace;
        // startNumber is set always but only used when reading in place.
        command.startNumber = first.index;
        command.outputFrameCount = timing.outputFrameCount;
        command.outputFps = options.outputFps;
        command.crf = options.crf;
        const std::vector<std::wstring> arguments = BuildFfmpegExportArguments(command);

        ThrowIfExportCancelled(cancel);
        // Phase 2 is published before FFmpeg starts, with empty FFmpeg figures.
        if (progress) progress(ExportProgress{2, FfmpegProgress{}});
        // Starting the poll schedule at now lets the very first poll read the file.
        const FfmpegProgressPoll poll(progress, progressPath, duration, timing.outputFrameCount,
                                      std::chrono::steady_clock::now());
        const std::uint32_t exitCode = RunFfmpegProcess(ffmpegPath, arguments, logPath, srgbDefaults, cancel, poll);

        // Cancellation is checked before the exit code because a stopped run also returns an exit
        // code, and the cancel should be reported as such.
        ThrowIfExportCancelled(cancel);
        if (exitCode != 0) {
            Fail("FFmpeg export failed with exit code " + Decimal(exitCode) + ". Log: " + WideToUtf8(logPath) +
                 ". Progress: " + WideToUtf8(progressPath));
        }
        // A zero exit alone does not count: the video must exist and the last progress block must
        // say "end" with exactly F frames.
        if (!EntryExists(temporaryVideo)) Fail("FFmpeg did not create export output. Log: " + WideToUtf8(logPath));
        const FfmpegProgress final = ReadFfmpegProgress(progressPath, duration, timing.outputFrameCount);
        if (!final.parsed || final.status != "end" || final.frame != timing.outputFrameCount) {
            Fail("FFmpeg export failed to encode the complete timeline. Log: " + WideToUtf8(logPath));
        }

        VideoExportResult result;
        result.ffmpegPath = ffmpegPath;
        result.outputPath = outputPath;
        result.logPath = logPath;
        result.progressPath = progressPath;
        result.filter = command.filter;
        result.holdSeconds = timing.holdSeconds;
        result.targetDurationSeconds = duration;
        result.frameCount = static_cast<std::uint32_t>(source.frames.size());
        result.exportedFrameCount = shown;
        // shown never exceeds the recorded count, so the skipped count cannot wrap.
        result.skippedFrameCount = result.frameCount - shown;
        result.samplingApplied = timing.samplingApplied;
        result.progress = final;
        // Phase 3 carries the final block before the move.
        if (progress) progress(ExportProgress{3, final});

        // This is the last point where a cancel discards the finished encode; after the move the
        // export has completed.
        ThrowIfExportCancelled(cancel);
        // MOVEFILE_COPY_ALLOWED: the exports folder may lie on another volume than the scratch.
        if (!::MoveFileExW(temporaryVideo.c_str(), outputPath.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
            ThrowFileSystemError("rename", temporaryVideo, ::GetLastError());
        }
        // The kept video has been moved away, so only the staged frames are left to remove.
        RemoveExportScratch(scratch, true);
        return result;
    } catch (...) {
        // Every failure, a cancel included, removes the temporary video and staged frames and
        // rethrows; the log and progress files stay, because the error messages name them.
        RemoveExportScratch(scratch, false);
        throw;
    }
}

}  // namespace inkreel
