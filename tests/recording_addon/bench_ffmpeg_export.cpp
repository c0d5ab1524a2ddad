// RunFfmpegExport on 300 recorded 1920 x 1080 frames (10 s at 30 fps) beside FFmpeg alone encoding
// the same input with the same arguments: the PNG frames already staged (their conversion untimed),
// or the recorded JPEG files read in place. FFmpeg is the stand-in in ffmpeg_layout (Debian's
// FFmpeg under Wine), the same program for both.
//
//   bench_ffmpeg_export.exe [png|jpeg] [frames]

#include "recording_addon/ffmpeg_export.h"
#include "recording_addon/ffmpeg_process.h"
#include "recording_addon/frame_write.h"
#include "recording_addon/text_helpers.h"
#include "recording_addon/video_color_converter.h"
#include "tests/recording_addon/ffmpeg_test_support.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;
using namespace inkreel;

// Seconds elapsed since start, on the monotonic steady_clock, so a change to the system clock does
// not skew the timings.
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A gradient with a bar that moves from frame to frame, so the encoder has real work.
std::vector<std::uint8_t> FramePixels(const FrameWriteRequest& request, std::uint32_t frame) {
    // Pixels are laid out row by row with c bytes each, and a fourth byte, when present, is set to
    // opaque 255. The buffer is sized from byteLength, so that value must cover width x height x
    // c.
    const std::uint32_t c = request.components;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(request.byteLength));
    for (std::uint32_t y = 0; y < request.height; ++y) {
        for (std::uint32_t x = 0; x < request.width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * request.width + x) * c];
            // The red bar covers 40 columns in every 480 and moves 6 columns per frame. At frame
            // 10, (x + 60) % 480 < 40 holds for x = 420..459.
            const bool bar = (x + frame * 6) % 480 < 40;
            p[0] = bar ? 250 : static_cast<std::uint8_t>(x * 255 / request.width);
            p[1] = static_cast<std::uint8_t>(y * 255 / request.height);
            // The & 0xff wraps the diagonal pattern every 256 steps, and adding frame shifts it by
            // one step per frame.
            p[2] = static_cast<std::uint8_t>((x + y + frame) & 0xff);
            if (c == 4) p[3] = 255;
        }
    }
    return pixels;
}

// Writes count frames through the real write_frame path into one output folder, so they form a
// single timeline. It then times RunFfmpegExport against one FFmpeg run of a command assembled
// here with the same input.
int Run(bool png, std::uint32_t count) {
    brisel::test::ScratchFolder folder(L"bench-ffmpeg");
    const std::string outputDir = WideToUtf8(folder.Path());
    for (std::uint32_t i = 0; i < count; ++i) {
        FrameWriteRequest request = png ? test::PngRequest(outputDir, 1920, 1080)
                                        : test::JpegRequest(outputDir, 1920, 1080, 3);
        request.colorProfile = "sRGB";
        const auto pixels = FramePixels(request, i);
        RunWriteFrame(request, {pixels.data(), pixels.size()});
    }
    const std::filesystem::path root = RecordingsRootPath(outputDir);
    const ExportSource source = test::TimelineExportSource(root, !png, 1920, 1080);
    // The duration is count / 30 seconds, so 300 frames give 10.0 s at 30 output fps. 18 becomes
    // the crf, and the last frame's name is passed as the fourth option.
    const ExportOptions options{count / 30.0, 30, 18, source.frames.back().frameName};

    // The same input for FFmpeg alone: staged PNGs made beforehand, or the frames folder itself.
    VideoColorConverter converter;
    bool staged = png;
    const Clock::time_point decideStart = Clock::now();
    // PNG input is always staged. For JPEG, a single frame that the converter cannot copy as
    // recorded is enough to stage every frame. The time measured here is kept only when no staging
    // follows, because the staging branch overwrites preparationSeconds.
    for (const CommittedFrame& frame : source.frames) staged = staged || !converter.CanCopyRecordedJpeg(frame);
    double preparationSeconds = Seconds(decideStart);
    const ExportTiming timing = ComputeExportTiming(source.frames, options);
    const std::filesystem::path inputs = root / L"bench_inputs";
    FfmpegExportCommand command;
    command.ffmpegPath = ResolveFfmpegPath(CurrentModulePath());
    command.progressPath = source.logsDir / L"bench.progress";
    command.temporaryVideoPath = source.scratchDir / L"bench.mp4";
    command.inputFrameRate = timing.inputFrameRate;
    // Only in-place JPEG input hands the first frame's metadata to the filter builder; staged
    // input passes null. This filter must equal the one the export builds, which is checked after
    // the timed run.
    command.filter = BuildExportVideoFilter(source, staged ? nullptr : &source.frames.front().metadata);
    command.outputFrameCount = timing.outputFrameCount;
    command.outputFps = options.outputFps;
    command.crf = options.crf;
    if (staged) {
        std::filesystem::create_directories(inputs);
        const Clock::time_point stagingStart = Clock::now();
        // Staged files are numbered from 1 whatever the recorded indices are, which is why only
        // the in-place branch sets startNumber.
        for (std::uint32_t k = 1; k <= count; ++k) {
            converter.ConvertFrame(source.frames[k - 1], false, inputs / Utf8ToWide(MakeFrameName(k) + ".png"), 1920,
                                   1080, false, nullptr);
        }
        preparationSeconds = Seconds(stagingStart);
        command.inputPattern = BuildStagedInputPattern(inputs, ".png");
        command.pngStaging = true;
    } else {
        // Reads the recorded JPEGs directly from the frames folder, starting from the first
        // frame's own index rather than from 1.
        command.inputPattern = BuildStagedInputPattern(root / L"frames", ".jpg");
        command.inPlace = true;
        command.startNumber = source.frames.front().index;
    }
    // Each lone run first deletes the previous progress file and video, so every run starts from
    // the same state. A non-zero exit code throws, and the catch in main reports it.
    const auto alone = [&](const wchar_t* tag) {
        std::filesystem::remove(command.progressPath);
        std::filesystem::remove(command.temporaryVideoPath);
        const Clock::time_point start = Clock::now();
        const std::uint32_t exitCode = RunFfmpegProcess(command.ffmpegPath, BuildFfmpegExportArguments(command),
                                                        source.logsDir / (std::wstring(L"bench_") + tag + L".log"), 0,
                                                        nullptr, {});
        if (exitCode != 0) throw std::runtime_error("FFmpeg alone failed with exit code " + std::to_string(exitCode));
        return Seconds(start);
    };
    alone(L"warm_up");  // the first start pays for loading FFmpeg and its libraries from disk

    const Clock::time_point runStart = Clock::now();
    // The export runs between the warm-up and the timed lone run, so both measured runs find
    // FFmpeg already loaded.
    const VideoExportResult result = RunFfmpegExport(source, options, nullptr, {});
    const double runSeconds = Seconds(runStart);
    // A different filter means the export took a different input path from the one prepared here,
    // which would make the two timings incomparable, so the benchmark stops.
    if (result.filter != command.filter) throw std::runtime_error("the export chose another input path");
    const double aloneSeconds = alone(L"timed");

    std::printf("%u frames 1920x1080 %s (%s)\n", count, png ? "PNG" : "JPEG",
                staged ? "staged as video input PNG" : "recorded JPEG read in place");
    // A ratio above 1 is the export's overhead over FFmpeg alone; for example, 12.0 s against 10.0
    // s prints 1.20.
    std::printf("  RunFfmpegExport %7.2f s   FFmpeg alone on the same %s %7.2f s   ratio %.2f\n", runSeconds,
                staged ? "staged PNGs" : "JPEGs", aloneSeconds, runSeconds / aloneSeconds);
    std::printf("  of the run: %s of the frames alone %7.2f s\n", staged ? "colour conversion" : "copy decision",
                preparationSeconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // PNG is chosen when there is no argument and for any first argument other than exactly
    // "jpeg".
    const bool png = argc < 2 || std::strcmp(argv[1], "jpeg") != 0;
    // strtoul reads base 10 and stops at the first non-digit, so "120x" gives 120 frames.
    const std::uint32_t count = argc >= 3 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 300;
    try {
        return Run(png, count);
    } catch (const std::exception& error) {
        // Any std::exception from recording, staging, the export or FFmpeg ends the run with exit
        // code 1 and its message.
        std::printf("bench_ffmpeg_export failed: %s\n", error.what());
        return 1;
    }
}
