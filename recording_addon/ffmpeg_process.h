#pragma once
// Runs FFmpeg for one export with its output in the export log, polls the -progress file while it
// works, stops it on a cancel, and parses its progress blocks.

#include "recording_addon/export_task.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inkreel {

// Exit code reported for an FFmpeg process stopped on a cancel (ERROR_CANCELLED).
inline constexpr std::uint32_t kFfmpegStoppedExitCode = 1223;

// Creates the log (new file only), writes the colour-assumption line, runs FFmpeg with the log as
// its output, polls every 50 ms and returns its exit code (1223 when stopped on a cancel). An
// exception thrown by `poll` stops FFmpeg and is rethrown once the process is gone.
std::uint32_t RunFfmpegProcess(const std::filesystem::path& ffmpegPath, const std::vector<std::wstring>& arguments,
                               const std::filesystem::path& logPath, std::uint32_t srgbDefaultFrameCount,
                               const std::atomic<bool>* cancel, const std::function<void()>& poll);

// Windows command-line quoting: every argument in double quotes, so CommandLineToArgvW and the C
// runtime read back exactly the list given.
std::wstring QuoteCommandLineArgument(std::wstring_view text);
std::wstring BuildFfmpegCommandLine(const std::vector<std::wstring>& arguments);
// One byte per code unit; only for ASCII (literals, numbers, the frame rate and the filter).
std::wstring WidenAscii(std::string_view text);
void AppendAsciiArgument(std::vector<std::wstring>& arguments, std::string_view text);

// The poll of one run: reads the progress file at most every 250 ms and reports phase 2 (3 once a
// block says "end") to the sink. Reading failures propagate and stop the run.
class FfmpegProgressPoll {
public:
    FfmpegProgressPoll(ExportProgressSink sink, std::filesystem::path progressPath, double targetDurationSeconds,
                       std::uint32_t expectedFrames, std::chrono::steady_clock::time_point nextPoll);
    void operator()();

private:
    ExportProgressSink sink_;
    std::filesystem::path progressPath_;
    double targetDurationSeconds_;
    std::uint32_t expectedFrames_;
    std::chrono::steady_clock::time_point nextPoll_;
};

FfmpegProgress ReadFfmpegProgress(const std::filesystem::path& progressPath, double targetDurationSeconds,
                                  std::uint32_t expectedFrames);
// The last complete block among the file's last 8192 bytes, or empty text.
std::string ReadLastProgressBlock(const std::filesystem::path& progressPath);
// The last block of `text` (a read window), ignoring a block the window cut at its start.
std::string FindLastProgressBlock(std::string_view text, bool windowStartsInsideFile);
FfmpegProgress ParseFfmpegProgress(std::string_view text, double targetDurationSeconds, std::uint32_t expectedFrames);

std::string_view TrimProgressText(std::string_view text);
std::optional<std::uint32_t> ParseProgressUnsigned(std::string_view text);
std::optional<std::uint64_t> ParseProgressUnsigned64(std::string_view text);
std::optional<double> ParseProgressDouble(std::string_view text);
std::optional<double> ParseProgressTime(std::string_view text);
double ClampProgressPercent(double percent);

}  // namespace inkreel
