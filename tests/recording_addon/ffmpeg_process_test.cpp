/*
 * Tests the helpers that run FFmpeg and follow its progress. They parse single progress values and
 * pick the last complete key=value block closed by a progress line. They also read only the tail
 * window of a growing progress file and quote arguments into one Windows command line.
 * RunFfmpegProcess is driven by a scripted FFmpeg that writes progress, sleeps, hangs or exits
 * with a chosen code. A poll callback turns progress into reports, and a cancel flag or a throwing
 * poll stops the process.
 */
#include "recording_addon/ffmpeg_process.h"

#include "tests/recording_addon/ffmpeg_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace inkreel {
namespace {

using brisel::test::ReadFileBytes;
using brisel::test::ScratchFolder;
using brisel::test::WriteFileBytes;
using test::ErrorOf;
using test::ScriptedFfmpeg;
using test::StandInFfmpegPath;
using test::Utf8;

// One complete block as FFmpeg writes it: keys first, then the progress line that closes the
// block.
constexpr char kBlock150[] = "frame=150\nfps=30.0\nout_time=00:00:05.000000\ntotal_size=4096\nbitrate=N/A\nspeed=1.5x\n"
                             "progress=continue\n";

// Values parse only when the whole trimmed text is a plain decimal in range; a sign, a fraction, a
// unit suffix or one past the maximum give no value.
TEST(FfmpegProgressValues, ParseOnlyWholeValidValues) {
    EXPECT_EQ(TrimProgressText(" \t42\r\n"), "42");
    EXPECT_EQ(ParseProgressUnsigned(" 150 "), 150u);
    EXPECT_EQ(ParseProgressUnsigned("4294967295"), 4294967295u);
    for (const char* bad : {"", " ", "+1", "-1", "1.5", "12x", "4294967296", "N/A"}) {
        EXPECT_FALSE(ParseProgressUnsigned(bad).has_value()) << bad;
    }
    EXPECT_EQ(ParseProgressUnsigned64("18446744073709551615"), 18446744073709551615ull);
    EXPECT_FALSE(ParseProgressUnsigned64("18446744073709551616").has_value());
    EXPECT_DOUBLE_EQ(*ParseProgressDouble("29.97"), 29.97);
    // Non-finite results are rejected, including 1e999, which overflows.
    for (const char* bad : {"", "abc", "1.5x", "inf", "nan", "1e999"}) {
        EXPECT_FALSE(ParseProgressDouble(bad).has_value()) << bad;
    }
    // Times are hours:minutes:seconds with an optional fraction, so 01:02:03.25 is 3600 + 120 +
    // 3.25 = 3723.25. Minutes must stay below 60, seconds may reach 60.x but not 61, and negative
    // or short forms fail.
    EXPECT_DOUBLE_EQ(*ParseProgressTime("00:00:03.500000"), 3.5);
    EXPECT_DOUBLE_EQ(*ParseProgressTime("01:02:03.25"), 3723.25);
    EXPECT_DOUBLE_EQ(*ParseProgressTime("00:00:60.5"), 60.5);
    for (const char* bad : {"00:61:00.0", "00:60:00", "-00:00:01.000000", "00:00:61", "3.5", "1:2:3:4", "N/A"}) {
        EXPECT_FALSE(ParseProgressTime(bad).has_value()) << bad;
    }
    // NaN clamps to 0, not 100.
    EXPECT_EQ(ClampProgressPercent(-3), 0);
    EXPECT_EQ(ClampProgressPercent(120), 100);
    EXPECT_EQ(ClampProgressPercent(std::nan("")), 0);
    EXPECT_EQ(ClampProgressPercent(42.5), 42.5);
}

TEST(FfmpegProgressParse, TakesLastCompleteBlockAndIgnoresTheUnfinishedOne) {
    // The trailing "frame=151" has no closing progress line, so the 150 block is used; with a 10 s
    // target, an out_time of 5 s gives 50 percent.
    const FfmpegProgress progress = ParseFfmpegProgress(std::string(kBlock150) + "frame=151\n", 10, 300);
    EXPECT_TRUE(progress.parsed);
    EXPECT_EQ(progress.status, "continue");
    EXPECT_EQ(progress.frame, 150u);
    EXPECT_DOUBLE_EQ(progress.fps, 30.0);
    EXPECT_DOUBLE_EQ(progress.outTimeSeconds, 5);
    EXPECT_DOUBLE_EQ(progress.percent, 50);
    EXPECT_DOUBLE_EQ(progress.targetDurationSeconds, 10);
    EXPECT_EQ(progress.totalSizeBytes, 4096u);
    EXPECT_EQ(progress.bitrate, "N/A");
    EXPECT_EQ(progress.speed, "1.5x");
}

TEST(FfmpegProgressParse, PercentAndBadValues) {
    struct Case {
        const char* text;
        double duration;
        std::uint32_t expected;
        double percent;
    };
    // Rows are text, target seconds, expected frames and percent. With a positive target, out_time
    // sets the percent, and 15 s of 10 clamps to 100. With no target, frame over expected frames
    // sets it: 75 of 300 is 25, 400 of 300 clamps to 100, and no expected frames gives 0.
    const Case cases[] = {
        {"frame=300\nprogress=end\n", 10, 300, 100},
        {"frame=75\nprogress=continue\n", 0, 300, 25},
        {"frame=400\nprogress=continue\n", 0, 300, 100},
        {"frame=75\nprogress=continue\n", 0, 0, 0},
        {"out_time=00:00:15.0\nprogress=continue\n", 10, 300, 100},
        {"frame=10\nprogress=stalled\n", 10, 300, 0},  // not a block end: nothing parsed
        {"", 10, 300, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseFfmpegProgress(c.text, c.duration, c.expected).percent, c.percent) << c.text;
    }

    // Bad lines are skipped: a frame that is not a number, an out-of-range time, N/A sizes, a line
    // with no '=' and a blank key. A negative target is reported as 0.
    const FfmpegProgress bad = ParseFfmpegProgress(
        "frame=12\nframe=x\nout_time=00:61:00.0\ntotal_size=N/A\nbitrate=N/A\nno equals\n =5\nprogress=continue\n", -1, 0);
    EXPECT_TRUE(bad.parsed);
    EXPECT_EQ(bad.frame, 12u);  // a value that does not parse keeps the earlier one
    EXPECT_EQ(bad.outTimeSeconds, 0);
    EXPECT_EQ(bad.totalSizeBytes, 0u);
    EXPECT_EQ(bad.bitrate, "N/A");
    EXPECT_EQ(bad.targetDurationSeconds, 0);
    // A block counts as parsed only when it ends in a recognised progress status.
    EXPECT_FALSE(ParseFfmpegProgress("frame=12\nprogress=stalled\n", 10, 0).parsed);
    // Values never leak from an earlier block into the next.
    EXPECT_EQ(ParseFfmpegProgress("frame=9\nprogress=continue\nfps=2\nprogress=continue\n", 0, 0).frame, 0u);
}

TEST(FfmpegProgressFile, ReadsOnlyTheLastWindowAndSkipsTheCutBlock) {
    ScratchFolder folder(L"ffmpeg-progress");
    const std::wstring path = folder.Join(L"run.progress");

    // The file ends in a cut block, which is left out.
    ASSERT_TRUE(WriteFileBytes(path, std::string(kBlock150) + "frame=151\nfps=30"));
    EXPECT_EQ(ReadLastProgressBlock(path), kBlock150);

    // 20000 bytes: only the last 8192 are read; the block the window cuts is not returned.
    std::string big;
    // Builds more than 20000 bytes of blocks ending in one end block, which is larger than the
    // read window.
    for (int frame = 1; big.size() < 20000; ++frame) {
        big += "frame=" + std::to_string(frame) + "\nout_time=00:00:01.000000\nprogress=continue\n";
    }
    big += "frame=999\nprogress=end\n";
    ASSERT_TRUE(WriteFileBytes(path, big));
    EXPECT_EQ(ReadLastProgressBlock(path), "frame=999\nprogress=end\n");
    // 10 and 999 are the target seconds and expected frames passed to the parser.
    const FfmpegProgress progress = ReadFfmpegProgress(path, 10, 999);
    EXPECT_EQ(progress.status, "end");
    EXPECT_EQ(progress.frame, 999u);

    // Window logic on its own: a window that starts inside the file drops everything up to the
    // first "progress=" line, which may close a block cut by the window.
    EXPECT_EQ(FindLastProgressBlock("me=5\nprogress=continue\nframe=6\nprogress=continue\n", true),
              "frame=6\nprogress=continue\n");
    // true means the window starts inside the file, so the text before the first progress line is
    // dropped; here no complete block follows it, so the result is empty.
    EXPECT_EQ(FindLastProgressBlock("me=5\nprogress=continue\nframe=6\n", true), "");
    // false means the window holds the whole file from its start, so the first block is complete
    // and kept.
    EXPECT_EQ(FindLastProgressBlock("frame=5\nprogress=continue\nframe=6\n", false), "frame=5\nprogress=continue\n");

    // A missing file throws with its path instead of returning empty progress.
    EXPECT_EQ(ErrorOf([&] { ReadLastProgressBlock(folder.Join(L"missing.progress")); }),
              "Unable to open FFmpeg progress file: " + Utf8(folder.Join(L"missing.progress")));
}

// Each argument is wrapped in quotes. Backslashes are doubled only before a quote or the closing
// quote, and quotes are escaped, so the trailing backslash of "C:\out dir\" still reads as one.
TEST(FfmpegCommandLine, QuotesEveryArgumentSoTheChildReadsTheSameList) {
    EXPECT_EQ(QuoteCommandLineArgument(L"plain"), L"\"plain\"");
    EXPECT_EQ(QuoteCommandLineArgument(L"C:\\out dir\\"), L"\"C:\\out dir\\\\\"");
    EXPECT_EQ(QuoteCommandLineArgument(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
    EXPECT_EQ(QuoteCommandLineArgument(L"a\\\\\"b"), L"\"a\\\\\\\\\\\"b\"");
    EXPECT_EQ(QuoteCommandLineArgument(L"a\\b"), L"\"a\\b\"");
    EXPECT_EQ(QuoteCommandLineArgument(L""), L"\"\"");
    EXPECT_EQ(BuildFfmpegCommandLine({L"C:\\ff.exe", L"-y"}), L"\"C:\\ff.exe\" \"-y\"");

    const std::vector<std::wstring> arguments = {L"C:\\ffmpeg.exe", L"C:\\a b\\", L"x\"y", L"\\\\server\\share\\",
                                                 L"50%", L"", L"scale=1:2,pad=(ow-iw)/2", L"\u5f55\u5236\\"};
    int count = 0;
    // CommandLineToArgvW splits the text back. Equality shows the quoting survives spaces, quotes,
    // UNC paths, trailing backslashes, '%', an empty argument and non-ASCII text.
    wchar_t** parsed = ::CommandLineToArgvW(BuildFfmpegCommandLine(arguments).c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::wstring> roundTrip(parsed, parsed + count);
    ::LocalFree(parsed);
    EXPECT_EQ(roundTrip, arguments);

    EXPECT_EQ(WidenAscii("-crf"), L"-crf");
    std::vector<std::wstring> list;
    AppendAsciiArgument(list, "30");
    EXPECT_EQ(list, std::vector<std::wstring>{L"30"});
}

// RunFfmpegProcess against the scripted stand-in.
class FfmpegProcessTest : public ::testing::Test {
protected:
    ScratchFolder folder_{L"ffmpeg-process"};
    std::wstring log_ = folder_.Join(L"run.log");
    std::wstring progress_ = folder_.Join(L"run.progress");

    std::uint32_t Run(const std::string& script, const std::atomic<bool>* cancel = nullptr,
                      const std::function<void()>& poll = {}) {
        // Uses a fresh scripted FFmpeg for each call; the run passes -progress with the progress
        // path, and 2 is the count printed in the log's colour line.
        stand_in_.emplace(folder_, script);
        return RunFfmpegProcess(StandInFfmpegPath(), {StandInFfmpegPath().native(), L"-progress", progress_, L"out"},
                                log_, 2, cancel, poll);
    }
    std::string Log() {
        std::string text;
        ReadFileBytes(log_, &text);
        return text;
    }
    std::optional<ScriptedFfmpeg> stand_in_;
};

TEST_F(FfmpegProcessTest, LogStartsWithTheColourLineAndTheExitCodeComesBack) {
    // The script's exit code comes back as the result.
    EXPECT_EQ(Run("exit 7\n"), 7u);
    EXPECT_EQ(Log(), "SDR Rec.709 limited; frames using sRGB defaults for unspecified color information: 2\r\n");
    // The log is created new for every run.
    EXPECT_EQ(ErrorOf([&] { Run("exit 0\n"); }), "Unable to create export log: " + Utf8(log_));
    ::DeleteFileW(log_.c_str());
    // A missing program fails to start; the log is deleted first so that the log check is not the
    // one that fails.
    EXPECT_EQ(ErrorOf([&] { RunFfmpegProcess(folder_.Join(L"none.exe"), {L"none"}, log_, 0, nullptr, {}); }),
              "Unable to start FFmpeg process");
}

TEST_F(FfmpegProcessTest, PollSeesProgressWhileFfmpegRuns) {
    std::vector<ExportProgress> seen;
    const ExportProgressSink sink = [&seen](const ExportProgress& p) { seen.push_back(p); };
    // A 10 s target and 300 expected frames, so an out_time of 5 s reads as 50 percent.
    const FfmpegProgressPoll poll(sink, progress_, 10, 300, std::chrono::steady_clock::now());
    EXPECT_EQ(Run("progress frame=150\\nout_time=00:00:05.000000\\nprogress=continue\\n\nsleep 700\n"
                  "progress frame=300\\nprogress=end\\n\nsleep 700\nexit 0\n",
                  nullptr, poll),
              0u);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().phase, 2);
    EXPECT_DOUBLE_EQ(seen.front().ffmpeg.percent, 50);
    EXPECT_EQ(seen.back().phase, 3);
    EXPECT_EQ(seen.back().ffmpeg.status, "end");
    EXPECT_EQ(seen.back().ffmpeg.frame, 300u);
    // At most four reads a second: the 1.4 s run cannot give more than about six reports.
    EXPECT_LE(seen.size(), 8u);
}

TEST_F(FfmpegProcessTest, CancelAndPollFailureStopTheProcess) {
    std::atomic<bool> cancel{false};
    const auto cancelOnceStarted = [&] {
        if (stand_in_->Started()) cancel = true;
    };
    // A cancel stops the hung process and returns kFfmpegStoppedExitCode instead of the script's
    // exit code.
    EXPECT_EQ(Run("record-pid\nhang\n", &cancel, cancelOnceStarted), kFfmpegStoppedExitCode);
    EXPECT_TRUE(stand_in_->ProcessHasEnded());

    ::DeleteFileW(log_.c_str());
    // The log was deleted so this run can create it again. An exception from the poll escapes
    // RunFfmpegProcess with its own message, and the process is still ended.
    const auto failOnceStarted = [this] {
        if (stand_in_->Started()) throw std::runtime_error("poll failed");
    };
    EXPECT_EQ(ErrorOf([&] { Run("record-pid\nhang\n", nullptr, failOnceStarted); }), "poll failed");
    EXPECT_TRUE(stand_in_->ProcessHasEnded());
}

}  // namespace
}  // namespace inkreel
