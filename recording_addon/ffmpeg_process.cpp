/*
 * Runs FFmpeg as a child process and reads the progress file it writes. RunFfmpegProcess creates a
 * fresh log that becomes the child's stdout and stderr and, where the system allows, lets only
 * that handle be inherited. It then waits in 50 ms steps, calls a poll callback and watches the
 * cancel flag between waits, and terminates the child when either one asks to stop.
 * FfmpegProgressPoll is such a callback: at most every 250 ms it reads the end of the progress
 * file, keeps the last complete block and passes it to a sink. The parse helpers accept plain
 * unsigned integers, C-locale doubles and h:m:s times, and leave a field at its default when its
 * value does not parse.
 */
#include "recording_addon/ffmpeg_process.h"

#include "native/app/scoped_win.h"
#include "recording_addon/export_model.h"
#include "recording_addon/text_helpers.h"

#include <windows.h>

#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>

namespace inkreel {
namespace {

constexpr DWORD kPollStepMs = 50;
// After TerminateProcess the child has up to 5 seconds to exit before the run fails.
constexpr DWORD kStopWaitMs = 5000;
// Only the last 8192 bytes of the progress file are read, which keeps each read bounded however
// long the run.
constexpr std::int64_t kProgressWindowBytes = 8192;
// The wait loop calls the poll every 50 ms, but the file is read at most every 250 ms.
constexpr auto kPollInterval = std::chrono::milliseconds(250);

[[noreturn]] void FailFfmpegProcess(const std::string& message) { throw std::runtime_error(message); }

// Only the log reaches FFmpeg: without a list, every inheritable handle of the host process would
// go with it and could outlive the export (open pipes, locked files).
class InheritedHandleList {
public:
    explicit InheritedHandleList(HANDLE handle) : handle_(handle) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0) return;
        storage_ = std::make_unique<unsigned char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            storage_.reset();
            return;
        }
        // The list keeps a pointer to handle_, so the member must live as long as the list, which
        // it does as part of this object.
        if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof(handle_),
                                         nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(list);
            storage_.reset();
        }
    }
    ~InheritedHandleList() {
        // storage_ is reset at every failed setup step, so only a fully initialised list is
        // deleted.
        if (storage_) ::DeleteProcThreadAttributeList(Get());
    }
    InheritedHandleList(const InheritedHandleList&) = delete;
    InheritedHandleList& operator=(const InheritedHandleList&) = delete;

    // Null when the system offers no attribute list; the start then inherits as the API defaults.
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const {
        return storage_ ? reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get()) : nullptr;
    }

private:
    HANDLE handle_;
    std::unique_ptr<unsigned char[]> storage_;
};

// A zero timeout just checks whether the process has already exited.
bool HasWaitEnded(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

}  // namespace

// A null flag means the export cannot be cancelled.
void ThrowIfExportCancelled(const std::atomic<bool>* cancel) {
    if (cancel != nullptr && cancel->load()) throw std::runtime_error("Export cancelled");
}

std::uint32_t RunFfmpegProcess(const std::filesystem::path& ffmpegPath, const std::vector<std::wstring>& arguments,
                               const std::filesystem::path& logPath, std::uint32_t srgbDefaultFrameCount,
                               const std::atomic<bool>* cancel, const std::function<void()>& poll) {
    // The log handle is inheritable so it can serve as the child's output; CREATE_NEW fails when
    // the log exists, so a run never writes into an earlier log.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    brisel::ScopedFile log(::CreateFileW(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) FailFfmpegProcess("Unable to create export log: " + WideToUtf8(logPath));

    // This line goes into the log before FFmpeg's own output and records how many frames used the
    // sRGB defaults.
    const std::string colourLine =
        "SDR Rec.709 limited; frames using sRGB defaults for unspecified color information: " +
        std::to_string(srgbDefaultFrameCount) + "\r\n";
    DWORD written = 0;
    if (!::WriteFile(log.Get(), colourLine.data(), static_cast<DWORD>(colourLine.size()), &written, nullptr) ||
        written != colourLine.size()) {
        log.Reset();
        FailFfmpegProcess("Unable to write color assumptions to export log: " + WideToUtf8(logPath));
    }

    std::wstring commandLine = BuildFfmpegCommandLine(arguments);
    InheritedHandleList inherited(log.Get());
    STARTUPINFOEXW startup{};
    // cb tells CreateProcessW which structure it received; without a list it is the plain
    // STARTUPINFOW and the extended flag stays off.
    startup.StartupInfo.cb = inherited.Get() != nullptr ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = log.Get();
    startup.StartupInfo.hStdError = log.Get();
    startup.lpAttributeList = inherited.Get();
    DWORD flags = CREATE_NO_WINDOW;
    if (inherited.Get() != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION info{};
    // Handle inheritance must be on for the log to reach the child; the attribute list, when
    // present, narrows it to that one handle.
    if (!::CreateProcessW(ffmpegPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &startup.StartupInfo, &info)) {
        log.Reset();
        FailFfmpegProcess("Unable to start FFmpeg process");
    }
    brisel::ScopedHandle process(info.hProcess);
    brisel::ScopedHandle(info.hThread).Reset();  // only the process is waited for

    std::exception_ptr pollFailure;
    bool stopped = false;
    for (;;) {
        // Waiting in short steps lets the poll and the cancel flag be checked between waits.
        const DWORD wait = ::WaitForSingleObject(process.Get(), kPollStepMs);
        if (wait == WAIT_OBJECT_0) break;
        if (wait != WAIT_TIMEOUT) FailFfmpegProcess("Unable to wait for FFmpeg exit");
        bool stop = false;
        if (poll) {
            try {
                poll();
            } catch (...) {
                // A failing poll is held until the child is stopped and the handles are closed, so
                // the child never outlives the failure.
                pollFailure = std::current_exception();
                stop = true;
            }
        }
        if (cancel != nullptr && cancel->load()) stop = true;
        if (!stop) continue;

        // TerminateProcess can fail because the child already exited; that case counts as stopped.
        if (!::TerminateProcess(process.Get(), kFfmpegStoppedExitCode) && !HasWaitEnded(process.Get())) {
            FailFfmpegProcess("Unable to stop FFmpeg process");
        }
        if (::WaitForSingleObject(process.Get(), kStopWaitMs) != WAIT_OBJECT_0) FailFfmpegProcess("Unable to wait for FFmpeg exit");
        stopped = true;
        break;
    }

    // A stopped run never reads the real exit code and reports kFfmpegStoppedExitCode.
    DWORD exitCode = kFfmpegStoppedExitCode;
    if (!stopped && !::GetExitCodeProcess(process.Get(), &exitCode)) FailFfmpegProcess("Unable to read FFmpeg exit code");
    process.Reset();
    log.Reset();
    // The poll's exception takes precedence over any exit code.
    if (pollFailure) std::rethrow_exception(pollFailure);
    return stopped ? kFfmpegStoppedExitCode : exitCode;
}

std::wstring QuoteCommandLineArgument(std::wstring_view text) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Backslashes before the closing quote would escape it.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// Every argument is quoted, the program path and empty arguments included, so an empty argument
// still appears as "".
std::wstring BuildFfmpegCommandLine(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        if (!line.empty()) line.push_back(L' ');
        line += QuoteCommandLineArgument(argument);
    }
    return line;
}

std::wstring WidenAscii(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    // Each byte becomes the code point of the same value, so only ASCII text comes through
    // unchanged.
    for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

void AppendAsciiArgument(std::vector<std::wstring>& arguments, std::string_view text) {
    arguments.push_back(WidenAscii(text));
}

FfmpegProgressPoll::FfmpegProgressPoll(ExportProgressSink sink, std::filesystem::path progressPath,
                                       double targetDurationSeconds, std::uint32_t expectedFrames,
                                       std::chrono::steady_clock::time_point nextPoll)
    : sink_(std::move(sink)),
      progressPath_(std::move(progressPath)),
      targetDurationSeconds_(targetDurationSeconds),
      expectedFrames_(expectedFrames),
      nextPoll_(nextPoll) {}

void FfmpegProgressPoll::operator()() {
    // With no sink nothing would use the result, so the file is never read.
    if (!sink_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPoll_) return;
    // The next time is set before reading, so a slow or failing read still waits a full interval
    // before the next attempt.
    nextPoll_ = now + kPollInterval;
    // The progress file appears only once FFmpeg writes it; until then the poll returns quietly
    // instead of letting ReadLastProgressBlock throw.
    if (::GetFileAttributesW(progressPath_.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    const FfmpegProgress progress = ReadFfmpegProgress(progressPath_, targetDurationSeconds_, expectedFrames_);
    if (!progress.parsed) return;
    // An "end" block is published as phase 3, finishing; any other parsed block as phase 2.
    sink_(ExportProgress{progress.status == "end" ? 3 : 2, progress});
}

FfmpegProgress ReadFfmpegProgress(const std::filesystem::path& progressPath, double targetDurationSeconds,
                                  std::uint32_t expectedFrames) {
    return ParseFfmpegProgress(ReadLastProgressBlock(progressPath), targetDurationSeconds, expectedFrames);
}

std::string ReadLastProgressBlock(const std::filesystem::path& progressPath) {
    // FFmpeg keeps the file open and rewrites it while we read.
    brisel::ScopedFile file(::CreateFileW(progressPath.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) FailFfmpegProcess("Unable to open FFmpeg progress file: " + WideToUtf8(progressPath));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) {
        FailFfmpegProcess("Unable to size FFmpeg progress file: " + WideToUtf8(progressPath));
    }
    // A 10000-byte file is read from offset 1808, the last 8192 bytes, and its first block counts
    // as cut.
    const bool insideFile = size.QuadPart > kProgressWindowBytes;
    const std::int64_t start = insideFile ? size.QuadPart - kProgressWindowBytes : 0;
    LARGE_INTEGER offset{};
    offset.QuadPart = start;
    if (!::SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN)) {
        FailFfmpegProcess("Unable to read FFmpeg progress file: " + WideToUtf8(progressPath));
    }
    std::string text(static_cast<std::size_t>(size.QuadPart - start), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), text.data() + filled, static_cast<DWORD>(text.size() - filled), &read, nullptr)) {
            FailFfmpegProcess("Unable to read FFmpeg progress file: " + WideToUtf8(progressPath));
        }
        if (read == 0) break;  // the file was rewritten shorter while we read
        filled += read;
    }
    // The text is cut to what was actually read when the file shrank.
    text.resize(filled);
    return FindLastProgressBlock(text, insideFile);
}

std::string FindLastProgressBlock(std::string_view text, bool windowStartsInsideFile) {
    std::string_view last;
    std::size_t blockStart = 0;
    // When the window starts inside the file, the first block's beginning may be missing, so the
    // block ended by the first progress= line is dropped.
    bool skipNext = windowStartsInsideFile;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t newline = text.find('\n', lineStart);
        if (newline == std::string_view::npos) break;  // a line still being written
        const std::size_t lineEnd = newline + 1;
        if (text.substr(lineStart, 9) == "progress=") {
            if (skipNext) {
                skipNext = false;  // the block before it was cut by the read window
            } else {
                // A block runs from just after the previous progress= line through this one:
                // "frame=1\nprogress=continue\nframe=2\nprogress=end\n" keeps
                // "frame=2\nprogress=end\n"; with no complete block the result is empty.
                last = text.substr(blockStart, lineEnd - blockStart);
            }
            blockStart = lineEnd;
        }
        lineStart = lineEnd;
    }
    return std::string(last);
}

FfmpegProgress ParseFfmpegProgress(std::string_view text, double targetDurationSeconds, std::uint32_t expectedFrames) {
    // A zero, negative or NaN duration becomes 0, which turns off the time-based percentage.
    const double duration = targetDurationSeconds > 0 ? targetDurationSeconds : 0;
    FfmpegProgress result;
    result.targetDurationSeconds = duration;
    FfmpegProgress block;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t newline = text.find('\n', lineStart);
        if (newline == std::string_view::npos) break;
        const std::string_view line = text.substr(lineStart, newline - lineStart);
        lineStart = newline + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = TrimProgressText(line.substr(0, equals));
        const std::string_view value = TrimProgressText(line.substr(equals + 1));
        // Lines without "=" or with an empty key are skipped; a value that does not parse leaves
        // that field unchanged.
        if (key.empty()) continue;
        if (key == "frame") {
            if (auto frame = ParseProgressUnsigned(value)) block.frame = *frame;
        } else if (key == "fps") {
            if (auto fps = ParseProgressDouble(value)) block.fps = *fps;
        } else if (key == "out_time") {
            if (auto time = ParseProgressTime(value)) block.outTimeSeconds = *time;
        } else if (key == "total_size") {
            if (auto size = ParseProgressUnsigned64(value)) block.totalSizeBytes = *size;
        } else if (key == "bitrate") {
            block.bitrate = std::string(value);
        } else if (key == "speed") {
            block.speed = std::string(value);
        } else if (key == "progress" && (value == "continue" || value == "end")) {
            // Only "continue" or "end" commits the block and starts a new one, so the result is
            // the last committed block; another progress value keeps gathering keys. With no
            // commit the result stays unparsed with status "unknown".
            result = std::move(block);
            result.status = std::string(value);
            result.parsed = true;
            result.targetDurationSeconds = duration;
            block = FfmpegProgress{};
        }
    }

    // An "end" block gives 100; otherwise out_time over duration, so 5 s of 20 gives 25; otherwise
    // frames over expected; otherwise 0.
    if (result.status == "end") {
        result.percent = 100;
    } else if (duration > 0 && result.outTimeSeconds > 0) {
        result.percent = ClampProgressPercent(result.outTimeSeconds / duration * 100);
    } else if (expectedFrames != 0 && result.frame != 0) {
        result.percent = ClampProgressPercent(static_cast<double>(result.frame) / expectedFrames * 100);
    } else {
        result.percent = 0;
    }
    return result;
}

std::string_view TrimProgressText(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    // An all-whitespace value trims to empty.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

std::optional<std::uint64_t> ParseProgressUnsigned64(std::string_view text) {
    text = TrimProgressText(text);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        // Signs, spaces inside the value and "N/A" are rejected.
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: value × 10 + digit would pass UINT64_MAX exactly when value
        // exceeds (UINT64_MAX − digit) / 10.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint32_t> ParseProgressUnsigned(std::string_view text) {
    const auto value = ParseProgressUnsigned64(text);
    // Values above UINT32_MAX are rejected, never wrapped.
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<double> ParseProgressDouble(std::string_view text) {
    text = TrimProgressText(text);
    if (text.empty()) return std::nullopt;
    double value = 0;
    // from_chars: the C locale's decimal point whatever locale the host process set.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed and the value finite, so "inf", "nan", trailing text and
    // out-of-range values all fail.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> ParseProgressTime(std::string_view text) {
    text = TrimProgressText(text);
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find(':', first + 1);
    // Exactly two colons are required: "00:01:02.5" gives 0 h, 1 min and 2.5 s, which is 62.5
    // seconds.
    if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) return std::nullopt;
    const auto hours = ParseProgressUnsigned(text.substr(0, first));
    const auto minutes = ParseProgressUnsigned(text.substr(first + 1, second - first - 1));
    const auto seconds = ParseProgressDouble(text.substr(second + 1));
    // Minutes must be below 60 and seconds within [0, 61); hours have no bound beyond 32 bits, and
    // a leading sign fails the hours parse.
    if (!hours || !minutes || !seconds || *minutes >= 60 || *seconds < 0 || *seconds >= 61) return std::nullopt;
    return *minutes * 60.0 + *hours * 3600.0 + *seconds;
}

double ClampProgressPercent(double percent) {
    // NaN, infinities and negatives clamp to 0, and anything above 100 clamps to 100.
    if (!std::isfinite(percent) || percent < 0) return 0;
    return percent > 100 ? 100 : percent;
}

}  // namespace inkreel
