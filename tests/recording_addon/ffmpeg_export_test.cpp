/*
 * Tests the timelapse video export: how frame counts and rates are chosen from a recorded
 * timeline, which filter and argument texts go to FFmpeg, how outputs are named and found, and how
 * a run cleans up. ComputeExportTiming and SelectRepresentativeFrames pick the frames,
 * BuildExportVideoFilter and BuildFfmpegExportArguments turn them into a command, and
 * RunFfmpegExport ties these together with staging, progress reports and scratch removal. The run
 * tests write real frames with RunWriteFrame and drive a scripted FFmpeg (ScriptedFfmpeg). Its
 * script decides what the process records, prints and exits with, so failures, cancellation and
 * name clashes can be forced.
 */
#include "recording_addon/ffmpeg_export.h"

#include "native/app/scoped_win.h"
#include "recording_addon/ffmpeg_process.h"
#include "recording_addon/frame_write.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/ffmpeg_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

namespace inkreel {
namespace {

using brisel::test::ReadFileBytes;
using brisel::test::ScratchFolder;
using test::ErrorOf;
using test::Utf8;

// Frames numbered first, first + 1 and so on, with only the index set: count 3 and first 7 give 7,
// 8, 9.
std::vector<CommittedFrame> NumberedFrames(std::uint32_t count, std::uint32_t first = 1) {
    std::vector<CommittedFrame> frames(count);
    for (std::uint32_t i = 0; i < count; ++i) frames[i].index = first + i;
    return frames;
}

// Turns selected frame pointers back into their indexes, so whole selections compare as plain
// number lists.
std::vector<std::uint32_t> Indexes(const std::vector<const CommittedFrame*>& frames) {
    std::vector<std::uint32_t> indexes;
    for (const CommittedFrame* frame : frames) indexes.push_back(frame->index);
    return indexes;
}

// The UTF-8 path with each '%' doubled, which is the form the expected -i pattern takes when the
// test folder name holds '%'.
std::string DoublePercent(const std::filesystem::path& path) {
    std::string text;
    for (const char c : Utf8(path)) text += c == '%' ? std::string("%%") : std::string(1, c);
    return text;
}

// True once a staged-frames folder in `scratch` holds a frame; the run may remove it meanwhile.
bool HasStagedFrame(const std::filesystem::path& scratch) {
    // The error_code overloads keep a folder removed mid-walk from throwing: an iteration error
    // ends the loop, and an entry that cannot be checked is skipped.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(scratch, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code empty_error;
        const bool empty = std::filesystem::is_empty(entry->path(), empty_error);
        if (!empty_error && !empty) return true;
    }
    return false;
}

// Space-joined UTF-8 text with no quoting, so expected argument lists can be written as one plain
// string.
std::string Join(const std::vector<std::wstring>& arguments) {
    std::string text;
    for (const std::wstring& argument : arguments) text += (text.empty() ? "" : " ") + WideToUtf8(argument);
    return text;
}

// Each row gives the recorded frames, target seconds and output fps, then the expected shown
// frames, hold time, output frames, input rate and whether sampling applied. In the rows, output
// frames are seconds times fps, rounded to even and at least one; hold is seconds over shown
// frames; and the rate is fps times shown over output frames. For example, 3 frames for 1 s at 30
// fps give 30 output frames, a hold of 1/3 and "90/30".
TEST(ExportTiming, EncodesAtMostTheTargetFrameCount) {
    struct Case {
        std::uint32_t frames;
        double seconds;
        std::uint32_t fps;
        std::size_t shown;
        double hold;
        std::uint32_t outputFrames;
        const char* rate;
        bool sampled;
    };
    const Case cases[] = {
        {100, 10, 30, 100, 0.1, 300, "3000/300", false},
        {1000, 10, 30, 300, 10.0 / 300, 300, "9000/300", true},
        {5, 2.5, 1, 2, 1.25, 2, "2/2", true},  // 2.5 output frames round to even
        {3, 1, 30, 3, 1.0 / 3, 30, "90/30", false},
        {4, 0.01, 30, 1, 0.01, 1, "30/1", true},  // below one frame: one frame, the last
    };
    for (const Case& c : cases) {
        const auto frames = NumberedFrames(c.frames);
        // The options are target seconds, output fps, crf 18 and a frame name.
        const ExportTiming timing = ComputeExportTiming(frames, {c.seconds, c.fps, 18, "x"});
        EXPECT_EQ(timing.representative.size(), c.shown) << c.frames;
        EXPECT_DOUBLE_EQ(timing.holdSeconds, c.hold) << c.frames;
        EXPECT_EQ(timing.outputFrameCount, c.outputFrames) << c.frames;
        EXPECT_EQ(timing.inputFrameRate, c.rate) << c.frames;
        EXPECT_EQ(timing.samplingApplied, c.sampled) << c.frames;
    }
    // With 1000 frames for 300 output frames, sampling keeps the first and the last frame,
    // compared by address.
    const auto thousand = NumberedFrames(1000);
    const ExportTiming sampled = ComputeExportTiming(thousand, {10, 30, 18, "x"});
    EXPECT_EQ(sampled.representative.front(), &thousand.front());
    EXPECT_EQ(sampled.representative.back(), &thousand.back());

    // Zero fps, a target frame count too large to fit (1e9 s times 30) and an empty frame set each
    // give their own message.
    EXPECT_EQ(ErrorOf([&] { ComputeExportTiming(thousand, {10, 0, 18, "x"}); }),
              "Export outputFps must be greater than zero");
    EXPECT_EQ(ErrorOf([&] { ComputeExportTiming(thousand, {1e9, 30, 18, "x"}); }),
              "Export target frame count is too large");
    EXPECT_EQ(ErrorOf([&] { ComputeExportTiming({}, {10, 30, 18, "x"}); }), "Export representative frame set is empty");
}

// Rows pick count frames spread from first to last at rounded positions i * (frames - 1) / (count
// - 1). For 7 frames and 6 picks that is 0, 1.2, 2.4, 3.6, 4.8 and 6, so positions 0, 1, 2, 4, 5,
// 6 and frames 1, 2, 3, 5, 6, 7. A count of one takes the last frame, a count above the frame
// total takes all frames, and no frames give none.
TEST(ExportTiming, RepresentativeFramesAreEvenlySpread) {
    struct Case {
        std::uint32_t frames;
        std::uint64_t count;
        std::vector<std::uint32_t> indexes;
    };
    const Case cases[] = {
        {5, 3, {1, 3, 5}},
        {4, 3, {1, 3, 4}},  // 1.5 rounds to 2
        {10, 1, {10}},
        {3, 5, {1, 2, 3}},
        {0, 3, {}},
        {7, 6, {1, 2, 3, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Indexes(SelectRepresentativeFrames(NumberedFrames(c.frames), c.count)), c.indexes) << c.frames;
    }
    // A count of zero is refused even when frames exist.
    EXPECT_EQ(ErrorOf([] { SelectRepresentativeFrames(NumberedFrames(2), 0); }),
              "Export representative frame count must be greater than zero");
}

// The expected filter depends on the metadata. A frame already at the output size needs only the
// colorspace conversion. A larger frame is first scaled in full range with bt601 matrices and then
// converted. With no metadata, the scale itself goes to limited-range bt709 and yuv420p.
TEST(ExportCommand, FilterTexts) {
    ExportSource source;
    source.outputWidth = 1920;
    source.outputHeight = 1080;
    FrameMetadata sameSize;
    sameSize.width = 1920;
    sameSize.height = 1080;
    FrameMetadata larger = sameSize;
    larger.width = 3840;
    larger.height = 2160;
    const std::string colorspace =
        "colorspace=all=bt709:iprimaries=bt709:itrc=srgb:ispace=bt470bg:irange=pc:range=tv:format=yuv420p";

    EXPECT_EQ(BuildExportVideoFilter(source, &sameSize), colorspace);
    EXPECT_EQ(BuildExportVideoFilter(source, &larger),
              "scale=1920:1080:in_range=full:out_range=full:in_color_matrix=bt601:out_color_matrix=bt601," + colorspace);
    EXPECT_EQ(BuildExportVideoFilter(source, nullptr),
              "scale=1920:1080:in_range=full:out_range=limited:out_color_matrix=bt709,format=yuv420p");
    // Padding scales down while keeping the aspect ratio, then centres the picture on a 1920 x
    // 1080 canvas.
    source.padToOutput = true;
    EXPECT_EQ(BuildExportVideoFilter(source, nullptr),
              "scale=1920:1080:force_original_aspect_ratio=decrease:in_range=full:out_range=limited:"
              "out_color_matrix=bt709,format=yuv420p,pad=1920:1080:(ow-iw)/2:(oh-ih)/2");

    // Every '%' in the folder is doubled again, including those already doubled, because the
    // pattern's own %06d shows that FFmpeg reads '%' as a format sign. The numbered file part
    // follows after a forward slash.
    EXPECT_EQ(BuildStagedInputPattern(L"C:\\out%dir\\100%%\\s_frames", ".png"),
              L"C:\\out%%dir\\100%%%%\\s_frames/frame_%06d.png");
}

// Each row gives only the middle of the expected command, since head and tail are shared, and a
// row starting "PNG|" gets the staged PNG input colour options put in front. In the rows, only an
// in-place read keeps the recorded start number and adds -frames:v with the output frame count;
// staged and copied inputs start at 1.
TEST(ExportCommand, ArgumentLists) {
    struct Case {
        const char* name;
        bool png;
        bool inPlace;
        std::uint32_t start;
        const wchar_t* pattern;
        const char* filter;
        const char* expected;
    };
    const char* head = "C:\\v\\ffmpeg.exe -y -hide_banner -xerror -progress C:\\logs\\s.progress -f image2 -framerate 90/30 ";
    const char* tail = " -r 30 -fps_mode cfr -c:v libx264 -color_primaries bt709 -color_trc bt709 -colorspace bt709 "
                       "-color_range tv -crf 18 -preset medium -movflags +faststart -f mp4 C:\\temp\\s.mp4.tmp";
    const char* pngInput = "-color_primaries bt709 -color_trc bt709 -colorspace rgb -color_range pc ";
    const Case cases[] = {
        {"png staging", true, false, 7, L"C:\\temp\\s_frames/frame_%06d.png", "scale=2:2,format=yuv420p",
         "PNG|-start_number_range 1 -start_number 1 -i C:\\temp\\s_frames/frame_%06d.png "
         "-vf scale=2:2,format=yuv420p"},
        {"padded", true, false, 1, L"C:\\temp\\s_frames/frame_%06d.png", "scale=2:2:force,pad=2:2:(ow-iw)/2:(oh-ih)/2",
         "PNG|-start_number_range 1 -start_number 1 -i C:\\temp\\s_frames/frame_%06d.png "
         "-vf scale=2:2:force,pad=2:2:(ow-iw)/2:(oh-ih)/2"},
        {"jpeg in place", false, true, 7, L"C:\\root\\frames/frame_%06d.jpg", "colorspace=all",
         "-start_number_range 1 -start_number 7 -i C:\\root\\frames/frame_%06d.jpg -frames:v 30 -vf colorspace=all"},
        {"jpeg copied", false, false, 7, L"C:\\temp\\s_frames/frame_%06d.jpg", "colorspace=all",
         "-start_number_range 1 -start_number 1 -i C:\\temp\\s_frames/frame_%06d.jpg -vf colorspace=all"},
        {"percent folder", false, true, 3, L"C:\\100%%\\frames/frame_%06d.jpg", "colorspace=all",
         "-start_number_range 1 -start_number 3 -i C:\\100%%\\frames/frame_%06d.jpg -frames:v 30 -vf colorspace=all"},
    };
    for (const Case& c : cases) {
        FfmpegExportCommand command;
        command.ffmpegPath = L"C:\\v\\ffmpeg.exe";
        command.progressPath = L"C:\\logs\\s.progress";
        command.temporaryVideoPath = L"C:\\temp\\s.mp4.tmp";
        command.inputPattern = c.pattern;
        command.inputFrameRate = "90/30";
        command.filter = c.filter;
        command.pngStaging = c.png;
        command.inPlace = c.inPlace;
        command.startNumber = c.start;
        command.outputFrameCount = 30;
        command.outputFps = 30;
        command.crf = 18;
        std::string expected = c.expected;
        const std::string marker = "PNG|";
        // rfind at position 0 is a starts-with test; the marker is swapped for the PNG input
        // options.
        if (expected.rfind(marker, 0) == 0) expected = pngInput + expected.substr(marker.size());
        EXPECT_EQ(Join(BuildFfmpegExportArguments(command)), head + expected + tail) << c.name;
    }
}

// A timestamp is UTC written as year, month, day, hour, minute and second with no separators, so 0
// seconds gives 19700101000000. With no argument it uses the current time, which the pattern
// expects to fall in this century.
TEST(ExportNames, UtcTimestampAndFfmpegPlace) {
    EXPECT_EQ(FormatExportTimestamp(0), "19700101000000");
    EXPECT_EQ(FormatExportTimestamp(1700000000), "20231114221320");
    EXPECT_TRUE(std::regex_match(FormatExportTimestamp(), std::regex("20[0-9]{12}")));

    ScratchFolder folder(L"ffmpeg-place");
    const std::filesystem::path root = folder.Path();
    // The add-on module sits in plugin/addon/x64, and FFmpeg is looked for under
    // plugin/vendor/ffmpeg/win/x64 in the same plugin folder.
    const std::filesystem::path module = root / L"plugin" / L"addon" / L"x64" / L"brisel-recording.uxpaddon";
    const std::filesystem::path ffmpeg = root / L"plugin" / L"vendor" / L"ffmpeg" / L"win" / L"x64" / L"ffmpeg.exe";
    EXPECT_TRUE(ResolveFfmpegPath(module).empty());
    std::filesystem::create_directories(ffmpeg);  // a folder of that name is not the program
    EXPECT_TRUE(ResolveFfmpegPath(module).empty());
    std::filesystem::remove(ffmpeg);
    // A two-byte regular file at that place is enough for its path to be returned.
    test::WriteFile(ffmpeg, "MZ");
    EXPECT_EQ(ResolveFfmpegPath(module), ffmpeg);
    // An empty module path resolves to an empty result.
    EXPECT_TRUE(ResolveFfmpegPath({}).empty());
    // Checked against the test executable's own file name.
    EXPECT_EQ(CurrentModulePath().filename(), L"test_ffmpeg_export.exe");
}

// Passing true keeps the temporary video and removes the staged frames, and this first call, where
// nothing fails, creates no log.
TEST(ExportScratchRemoval, RemovesStagedFramesAndLogsWhatStays) {
    ScratchFolder folder(L"ffmpeg-scratch");
    const std::filesystem::path video = folder.Join(L"s.mp4.tmp");
    const std::filesystem::path staged = folder.Join(L"s_frames");
    const std::filesystem::path log = folder.Join(L"s.log");
    test::WriteFile(video, "v");
    test::WriteFile(staged / L"frame_000001.png", "p");
    const ExportScratch scratch{video, staged, log};

    RemoveExportScratch(scratch, true);
    EXPECT_TRUE(std::filesystem::exists(video));
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_FALSE(std::filesystem::exists(log));

    // A video FFmpeg still holds cannot go: the failure is logged, not thrown.
    HANDLE held = ::CreateFileW(video.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // A fresh empty staged folder, so its removal succeeds and is reported as 0 next to the
    // video's error.
    std::filesystem::create_directory(staged);
    // Passing false also tries to remove the video, which the open handle keeps in place because
    // it was opened without delete sharing.
    RemoveExportScratch(scratch, false);
    ::CloseHandle(held);
    std::string text;
    ReadFileBytes(log.wstring(), &text);
    // The warning is appended after a newline and gives the system error code for each item, with
    // 0 where removal worked.
    EXPECT_EQ(text, "\nExport scratch cleanup warning (system errors): video=32, staged frames=0\n");
    EXPECT_FALSE(std::filesystem::exists(staged));
    // Once the handle is closed, the same call removes the video.
    RemoveExportScratch(scratch, false);
    EXPECT_FALSE(std::filesystem::exists(video));
}

// A recorded timeline under a folder whose name holds "%" and a space, exported through the stand-in.
class FfmpegExportRunTest : public ::testing::Test {
protected:
    // A folder name with '%' and a space exercises both pattern escaping and command-line quoting.
    void SetUp() override {
        outputDir_ = std::filesystem::path(folder_.Path()) / L"out 100%";
        root_ = RecordingsRootPath(Utf8(outputDir_));
    }

    // Writes `count` frames (2 x 2 unless told) and returns the prepared source for them.
    ExportSource Timeline(std::uint32_t count, bool jpeg, std::uint32_t width = 2, std::uint32_t height = 2) {
        // Each frame gets a different fill (i * 40) so the frames differ, and all are written
        // through RunWriteFrame under outputDir_.
        for (std::uint32_t i = 0; i < count; ++i) {
            FrameWriteRequest request = jpeg ? test::JpegRequest(Utf8(outputDir_), width, height)
                                             : test::PngRequest(Utf8(outputDir_), width, height);
            request.colorProfile = "sRGB";
            const auto pixels = test::Pixels(request, static_cast<std::uint8_t>(i * 40));
            RunWriteFrame(request, {pixels.data(), pixels.size()});
        }
        return test::TimelineExportSource(root_, jpeg, width, height);
    }

    // Runs at 30 fps and crf 18 and names the output after the last frame; "x" only keeps the
    // options buildable when a test empties the frame set. Every progress report is kept in
    // phases_, in order.
    VideoExportResult Export(const ExportSource& source, double seconds = 1, const std::atomic<bool>* cancel = nullptr) {
        const ExportOptions options{seconds, 30, 18, source.frames.empty() ? "x" : source.frames.back().frameName};
        return RunFfmpegExport(source, options, cancel, [this](const ExportProgress& p) { phases_.push_back(p); });
    }

    // Own exports and logs folders, so runs in the same second do not meet each other's names.
    static ExportSource WithOwnOutputs(ExportSource source, const std::wstring& tag) {
        // Appending the tag gives each case its own exports and logs folders inside the shared
        // ones.
        source.exportsDir /= tag;
        source.logsDir /= tag;
        std::filesystem::create_directories(source.exportsDir);
        std::filesystem::create_directories(source.logsDir);
        return source;
    }

    // What a run leaves in the scratch and exports folders.
    std::vector<std::wstring> Entries(const std::filesystem::path& folder) const {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // Entries named "temp" are left out of the list.
            if (entry.path().filename() != L"temp") names.push_back(entry.path().filename().native());
        }
        return names;
    }

    std::string Argument(const std::vector<std::string>& arguments, const std::string& option) const {
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] == option) return arguments[i + 1];
        }
        return "<none>";
    }

    ScratchFolder folder_{L"ffmpeg-run"};
    std::filesystem::path outputDir_;
    std::filesystem::path root_;
    std::vector<ExportProgress> phases_;
};

// Script for the scripted FFmpeg: record its arguments and input files, write a half-way progress
// block, wait, create the output, then write a final block at frame 30 with progress=end and exit
// 0. The waits give the progress poll time to read each block, and frame 30 is what 1 s at 30 fps
// expects.
constexpr char kSuccessScript[] =
    "record-arguments\nrecord-inputs\n"
    "progress frame=15\\nout_time=00:00:00.500000\\nprogress=continue\\n\nsleep 400\n"
    "create-output\nprogress frame=30\\nout_time=00:00:01.000000\\nprogress=end\\n\nsleep 400\nexit 0\n";

TEST_F(FfmpegExportRunTest, PngStagingRunsAndMovesTheVideoIntoPlace) {
    const ExportSource source = Timeline(3, false);
    test::ScriptedFfmpeg ffmpeg(folder_, kSuccessScript);
    const VideoExportResult result = Export(source);

    // The output stem is Brisel_timelapse_, then a 14-digit timestamp, then the last frame's name;
    // the log and progress files share that stem in the logs folder.
    const std::string stem = WideToUtf8(result.outputPath.stem().native());
    EXPECT_TRUE(std::regex_match(stem, std::regex("Brisel_timelapse_[0-9]{14}_frame_000003"))) << stem;
    EXPECT_EQ(result.outputPath.parent_path(), source.exportsDir);
    EXPECT_EQ(result.logPath, source.logsDir / Utf8ToWide(stem + ".log"));
    EXPECT_EQ(result.progressPath, source.logsDir / Utf8ToWide(stem + ".progress"));
    EXPECT_EQ(result.ffmpegPath, test::StandInFfmpegPath());
    std::string video;
    ASSERT_TRUE(ReadFileBytes(result.outputPath.wstring(), &video));
    EXPECT_EQ(video, "stand-in video");
    // A successful run leaves the scratch folder empty, with the staged PNGs and the temporary
    // video gone.
    EXPECT_TRUE(std::filesystem::is_empty(source.scratchDir));
    EXPECT_EQ(result.frameCount, 3u);
    EXPECT_EQ(result.exportedFrameCount, 3u);
    EXPECT_EQ(result.skippedFrameCount, 0u);
    EXPECT_FALSE(result.samplingApplied);
    EXPECT_DOUBLE_EQ(result.targetDurationSeconds, 1);
    EXPECT_EQ(result.progress.status, "end");
    EXPECT_EQ(result.progress.frame, 30u);

    // Phase 2 first (nothing parsed yet), phase 3 last with the final block.
    ASSERT_GE(phases_.size(), 2u);
    EXPECT_EQ(phases_.front().phase, 2);
    EXPECT_FALSE(phases_.front().ffmpeg.parsed);
    EXPECT_EQ(phases_.back().phase, 3);
    EXPECT_EQ(phases_.back().ffmpeg.frame, 30u);

    const std::vector<std::string> arguments = ffmpeg.Arguments();
    EXPECT_EQ(Argument(arguments, "-framerate"), "90/30");
    EXPECT_EQ(Argument(arguments, "-colorspace"), "rgb");  // the staged PNG's input options
    EXPECT_EQ(Argument(arguments, "-start_number"), "1");
    // PNG frames are staged in scratch under <stem>_frames and renumbered from 1.
    EXPECT_EQ(Argument(arguments, "-i"), DoublePercent(source.scratchDir / Utf8ToWide(stem + "_frames")) + "/frame_%06d.png");
    EXPECT_EQ(Argument(arguments, "-vf"), result.filter);
    EXPECT_EQ(ffmpeg.Inputs(), (std::vector<std::string>{"frame_000001.png", "frame_000002.png", "frame_000003.png"}));
    std::string log;
    ReadFileBytes(result.logPath.wstring(), &log);
    // The log starts with the colour line; all three frames carried the sRGB profile, so none used
    // defaults.
    EXPECT_EQ(log.rfind("SDR Rec.709 limited; frames using sRGB defaults for unspecified color information: 0\r\n", 0), 0u);
}

TEST_F(FfmpegExportRunTest, RecordedJpegsAreReadInPlaceOrCopied) {
    // Nine 2 x 2 JPEG frames numbered 1 to 9; each block below exports part or a variation of
    // them.
    const ExportSource all = Timeline(9, true);

    // Frames 7 to 9 are an unbroken run: FFmpeg reads the frames folder itself.
    ExportSource tail = WithOwnOutputs(all, L"tail");
    // Dropping the first six leaves frames 7, 8 and 9, three consecutive numbers that can be read
    // where they lie.
    tail.frames.erase(tail.frames.begin(), tail.frames.begin() + 6);
    {
        test::ScriptedFfmpeg ffmpeg(folder_, kSuccessScript);
        Export(tail);
        const std::vector<std::string> arguments = ffmpeg.Arguments();
        EXPECT_EQ(Argument(arguments, "-start_number"), "7");
        EXPECT_EQ(Argument(arguments, "-frames:v"), "30");
        EXPECT_EQ(Argument(arguments, "-framerate"), "90/30");
        // Without PNG input options, the first -colorspace is the output one.
        EXPECT_EQ(Argument(arguments, "-colorspace"), "bt709");  // no PNG input options
        EXPECT_EQ(Argument(arguments, "-i"), DoublePercent(root_ / L"frames") + "/frame_%06d.jpg");
        // Reading in place stages nothing, so scratch stays empty.
        EXPECT_TRUE(std::filesystem::is_empty(all.scratchDir));
    }

    // Frames 1, 5 and 9 (3 s at 1 fps): copied as frame_000001.jpg onwards.
    {
        // The final block must report 3 frames, the output count for 3 s at 1 fps. find hits only
        // the end block's "frame=30", because "frame=15" differs, and those 8 characters are
        // replaced by "frame=3".
        test::ScriptedFfmpeg ffmpeg(folder_, std::string(kSuccessScript).replace(
                                                 std::string(kSuccessScript).find("frame=30"), 8, "frame=3"));
        // Calls RunFfmpegExport directly with an empty progress sink.
        const VideoExportResult result = RunFfmpegExport(WithOwnOutputs(all, L"sampled"),
                                                         {3, 1, 18, all.frames.back().frameName}, nullptr, {});
        EXPECT_EQ(result.exportedFrameCount, 3u);
        EXPECT_TRUE(result.samplingApplied);
        const std::vector<std::string> arguments = ffmpeg.Arguments();
        // Copied JPEGs are renumbered from 1 and read without a frame limit.
        EXPECT_EQ(Argument(arguments, "-start_number"), "1");
        EXPECT_EQ(Argument(arguments, "-frames:v"), "<none>");
        EXPECT_EQ(ffmpeg.Inputs(),
                  (std::vector<std::string>{"frame_000001.jpg", "frame_000002.jpg", "frame_000003.jpg"}));
        EXPECT_TRUE(std::filesystem::is_empty(all.scratchDir));
    }

    // Padded to the output size (two aspect ratios): staged as PNG with the input options.
    {
        // Built from the tail, so the same three frames that were read in place are now staged.
        ExportSource padded = WithOwnOutputs(tail, L"padded");
        // Padding takes the PNG staging path even for JPEG sources, as the rgb input colorspace
        // shows.
        padded.padToOutput = true;
        test::ScriptedFfmpeg ffmpeg(folder_, kSuccessScript);
        Export(padded);
        const std::vector<std::string> arguments = ffmpeg.Arguments();
        EXPECT_EQ(Argument(arguments, "-colorspace"), "rgb");
        EXPECT_EQ(Argument(arguments, "-start_number"), "1");
        EXPECT_EQ(ffmpeg.Inputs(),
                  (std::vector<std::string>{"frame_000001.png", "frame_000002.png", "frame_000003.png"}));
    }
}

TEST_F(FfmpegExportRunTest, FailuresRemoveTheScratchAndKeepTheLog) {
    const ExportSource source = Timeline(3, false);
    const std::filesystem::path not_an_image = folder_.Join(L"not an image.png");
    test::WriteFile(not_an_image, "not a PNG");
    // Each row is a script and an expected message; rows with unstaged >= 0 point that frame at a
    // bad image, so the run stops while staging.
    struct Case {
        const char* script;
        const char* message;  // before " Log: "; for a frame that cannot be staged, after "<image path>: "
        int unstaged = -1;    // that frame's index: FFmpeg never starts
        std::filesystem::path image = {};
    };
    const Case cases[] = {
        // The middle frame: the first one was staged already and must go too.
        {"exit 0\n", "Unable to open image for video color conversion (HRESULT 0x88982f50)", 1, not_an_image},
        {"exit 0\n", "Unable to open image for video color conversion (HRESULT 0x80070002)", 2, folder_.Join(L"gone.png")},
        {"create-output\nexit 3\n", "FFmpeg export failed with exit code 3."},
        {"exit 0\n", "FFmpeg did not create export output."},
        {"create-output\nprogress frame=30\\nprogress=continue\\n\nexit 0\n",
         "FFmpeg export failed to encode the complete timeline."},
        {"create-output\nprogress frame=29\\nprogress=end\\n\nexit 0\n",
         "FFmpeg export failed to encode the complete timeline."},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each row gets its own output folders, numbered from 1, so logs and exports from earlier
        // rows do not count.
        ExportSource own = WithOwnOutputs(source, std::to_wstring(++run));
        // Frame 1 points at a file that is not a PNG, and frame 2 at a file that does not exist.
        if (c.unstaged >= 0) own.frames[c.unstaged].framePath = c.image;
        test::ScriptedFfmpeg ffmpeg(folder_, c.script);
        const std::string error = ErrorOf([&] { Export(own); });
        if (c.unstaged >= 0) {
            // A staging failure names the image and carries the conversion message, with no log
            // reference.
            EXPECT_EQ(error, "Unable to prepare video frame " + Utf8(c.image) + ": " + c.message);
        } else {
            // Other failures give the message, then " Log: " and a log path in the row's own logs
            // folder.
            EXPECT_EQ(error.rfind(std::string(c.message) + " Log: " + Utf8(own.logsDir) + "\\Brisel_timelapse_", 0), 0u)
                << error;
        }
        // Scratch and exports are both left empty, even when the script created output.
        EXPECT_TRUE(std::filesystem::is_empty(own.scratchDir)) << c.script;
        EXPECT_TRUE(std::filesystem::is_empty(own.exportsDir)) << c.script;
        // The log stays for diagnosis; a run that never started FFmpeg has none.
        EXPECT_EQ(std::filesystem::is_empty(own.logsDir), c.unstaged >= 0) << c.script;
    }
}

TEST_F(FfmpegExportRunTest, CancelStopsFfmpegAndLeavesNoScratch) {
    const ExportSource source = Timeline(3, false);
    // The script records its process id, reports progress, creates its output and then hangs, so
    // only a stop can end it.
    test::ScriptedFfmpeg ffmpeg(folder_, "record-pid\nprogress frame=3\\nprogress=continue\\n\ncreate-output\nhang\n");
    std::atomic<bool> cancel{false};
    // Sets the cancel flag once the scripted process has started, checking every 10 ms.
    std::thread canceller([&] {
        while (!ffmpeg.Started()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel = true;
    });
    EXPECT_EQ(ErrorOf([&] { Export(source, 1, &cancel); }), "Export cancelled");
    canceller.join();
    // The hung process was stopped, not left running.
    EXPECT_TRUE(ffmpeg.ProcessHasEnded());
    EXPECT_TRUE(std::filesystem::is_empty(source.scratchDir));
    // The output the script created never reaches exports.
    EXPECT_EQ(Entries(source.exportsDir), std::vector<std::wstring>{});

    // A flag set before the run fails at once and creates nothing.
    EXPECT_EQ(ErrorOf([&] { Export(source, 1, &cancel); }), "Export cancelled");

    // A cancel while frames are converted ends the run as cancelled, not as a frame that could not
    // be staged: it is set as soon as a staged frame appears, while the frames are being converted.
    outputDir_ = std::filesystem::path(folder_.Path()) / L"large";
    root_ = RecordingsRootPath(Utf8(outputDir_));
    const ExportSource large = Timeline(3, false, 1024, 768);
    cancel = false;
    // ended stops the watcher if the run finishes before any frame is staged.
    std::atomic<bool> ended{false};
    std::thread staging_canceller([&] {
        while (!ended && !HasStagedFrame(large.scratchDir)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancel = true;
    });
    const std::string staging_error = ErrorOf([&] { Export(large, 1, &cancel); });
    ended = true;
    staging_canceller.join();
    EXPECT_EQ(staging_error, "Export cancelled");
    EXPECT_TRUE(std::filesystem::is_empty(large.scratchDir));
}

TEST_F(FfmpegExportRunTest, RefusesBadInputAndNameClashes) {
    // Two frames, so the run names its output after frame_000002.
    ExportSource source = Timeline(2, false);
    test::ScriptedFfmpeg ffmpeg(folder_, "exit 0\n");
    // Zero and NaN target durations give the same message.
    EXPECT_EQ(ErrorOf([&] { Export(source, 0); }), "Export targetDurationSeconds must be greater than zero");
    EXPECT_EQ(ErrorOf([&] { Export(source, std::nan("")); }), "Export targetDurationSeconds must be greater than zero");
    ExportSource empty = source;
    empty.frames.clear();
    EXPECT_EQ(ErrorOf([&] { Export(empty); }), "Export frame set is empty");

    // Names of this second and the next, so the run meets one of them whenever it starts. Scratch
    // names are held open as a running export holds them: stale scratch would be removed first.
    std::vector<brisel::ScopedHandle> held;
    // For each of three seconds starting now, creates the clashing name (a file, or a folder
    // holding one PNG), opens it for reading without delete sharing, and returns the paths it
    // made.
    const auto clash = [&](const std::filesystem::path& folder, const std::string& suffix, bool directory) {
        std::vector<std::filesystem::path> made;
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        // Three seconds cover a run whose timestamp falls a second or two after the names were
        // made.
        for (int ahead = 0; ahead < 3; ++ahead) {
            const std::filesystem::path path = folder / Utf8ToWide("Brisel_timelapse_" +
                                                                   FormatExportTimestamp(now.count() + ahead) +
                                                                   "_frame_000002" + suffix);
            const std::filesystem::path file = directory ? path / L"frame_000001.png" : path;
            test::WriteFile(file, "x");
            // The handles live in held until the row ends, and an entry open without delete
            // sharing cannot be deleted.
            held.emplace_back(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            made.push_back(path);
        }
        return made;
    };
    struct Case {
        std::filesystem::path folder;
        const char* suffix;
        bool directory;
        const char* message;
    };
    // A clash on the export, on the temporary video or on the staged frames folder each gives its
    // own message.
    const Case cases[] = {
        {source.exportsDir, ".mp4", false, "Export output already exists: "},
        {source.scratchDir, ".mp4.tmp", false, "Export temp output already exists: "},
        {source.scratchDir, "_frames", true, "Export staged input already exists: "},
    };
    for (const Case& c : cases) {
        const auto made = clash(c.folder, c.suffix, c.directory);
        const std::string error = ErrorOf([&] { Export(source); });
        EXPECT_EQ(error.rfind(c.message + Utf8(c.folder) + "\\Brisel_timelapse_", 0), 0u) << error;
        // The run refuses and leaves the clashing entries alone.
        for (const auto& path : made) EXPECT_TRUE(std::filesystem::exists(path)) << Utf8(path);  // not removed
        // Closing the handles first lets remove_all delete the entries before the next row.
        held.clear();
        for (const auto& path : made) std::filesystem::remove_all(path);
    }
}

// A host that ended mid-export left its staged frames and temporary video: the next export of the
// recording removes them first, and nothing else in the folder.
TEST_F(FfmpegExportRunTest, StaleScratchOfAnEndedExportIsRemovedFirst) {
    const ExportSource source = Timeline(2, false);
    // The stale names carry a different timestamp and frame from the ones this run uses.
    const std::filesystem::path stale_frames = source.scratchDir / L"Brisel_timelapse_20240101120000_frame_000001_frames";
    const std::filesystem::path stale_video = source.scratchDir / L"Brisel_timelapse_20240101120000_frame_000001.mp4.tmp";
    const std::filesystem::path other = source.scratchDir / L"notes.txt";
    test::WriteFile(stale_frames / L"frame_000001.png", "p");
    test::WriteFile(stale_video, "v");
    test::WriteFile(other, "mine");
    test::ScriptedFfmpeg ffmpeg(folder_, kSuccessScript);
    // The run removes the earlier export's scratch before its own work, while notes.txt is kept.
    Export(source);
    EXPECT_FALSE(std::filesystem::exists(stale_frames));
    EXPECT_FALSE(std::filesystem::exists(stale_video));
    EXPECT_TRUE(std::filesystem::exists(other));
}

// Debian's FFmpeg through the stand-in. check_ffmpeg_export.py then judges each MP4 with ffprobe
// against the expected.txt written beside it.
TEST_F(FfmpegExportRunTest, RealEncodeForTheProbe) {
    // The e2e folder sits two levels above the test executable's folder and is emptied first, so
    // only this run's outputs remain to be checked.
    const std::filesystem::path e2e =
        (std::filesystem::path(brisel::test::ExecutableFolder()) / L".." / L".." / L"ffmpeg_e2e").lexically_normal();
    brisel::test::RemoveTree(e2e.wstring());
    struct Case {
        const wchar_t* name;
        bool jpeg;
        std::uint32_t frames;
        std::uint32_t outputWidth;
    };
    // 64 x 48 PNG and JPEG frames kept at 64 wide, and PNG frames scaled down to 32 wide.
    for (const Case& c : {Case{L"png", false, 8, 64}, Case{L"jpeg", true, 8, 64}, Case{L"png_scaled", false, 8, 32}}) {
        outputDir_ = e2e / c.name;
        root_ = RecordingsRootPath(Utf8(outputDir_));
        ExportSource source = Timeline(c.frames, c.jpeg, 64, 48);
        source.outputWidth = c.outputWidth;
        // Keeps the 4:3 source ratio: a width of 64 gives 48, and 32 gives 24.
        source.outputHeight = c.outputWidth * 48 / 64;
        phases_.clear();
        const VideoExportResult result = Export(source);
        EXPECT_EQ(result.progress.frame, 30u);
        EXPECT_EQ(phases_.back().phase, 3);
        EXPECT_TRUE(std::filesystem::is_empty(source.scratchDir));
        // The expected file gives the video path relative to the e2e folder, 30 frames for 1 s at
        // 30 fps, and the output size.
        const std::string expected = "video=" + Utf8(result.outputPath.lexically_relative(e2e)) +
                                     "\nframes=30\nwidth=" + std::to_string(source.outputWidth) +
                                     "\nheight=" + std::to_string(source.outputHeight) + "\n";
        test::WriteFile(outputDir_ / L"expected.txt", expected);
    }
}

}  // namespace
}  // namespace inkreel
