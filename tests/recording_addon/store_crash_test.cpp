// A frame write killed at random points never loses a committed frame without saying so: each
// scan afterwards either lists every frame committed before, or names the unfinished file.

#include "recording_addon/clear_recording.h"
#include "recording_addon/frame_write.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>

namespace inkreel::test {
namespace {

const std::string kUnfinishedEnglish = "Unfinished recording file is preserved. Choose a new recording output folder or "
                                       "restore the frame and its sidecar from backup: ";

std::set<std::uint32_t> CrashIndexes(const std::vector<CommittedFrame>& frames) {
    std::set<std::uint32_t> indexes;
    for (const CommittedFrame& frame : frames) indexes.insert(frame.index);
    return indexes;
}

// What the timeline folder holds: names, sizes and write times of every file below it.
std::set<std::string> FolderState(const std::filesystem::path& root) {
    std::set<std::string> state;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code entry_error;
        const auto size = it->is_regular_file(entry_error) ? it->file_size(entry_error) : 0;
        const auto time = it->last_write_time(entry_error).time_since_epoch().count();
        state.insert(it->path().string() + "|" + std::to_string(size) + "|" + std::to_string(time));
    }
    return state;
}

// Starts the child and kills it once `ready` holds, or delay_ms after `started` first holds (at
// once when there is none), whichever is given; the child's exit code (9 when the kill landed while
// it ran). Delays count from the child's first write, so a slow process start under load still
// lands the kill mid-write.
DWORD RunAndKill(const std::wstring& output_dir, const wchar_t* mode, DWORD delay_ms,
                 const std::function<bool()>& ready = nullptr, const std::function<bool()>& started = nullptr) {
    std::wstring command = brisel::test::Quote(brisel::test::SiblingPath(L"store_crash_writer.exe")) + L" " +
                           brisel::test::Quote(output_dir) + mode;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "store_crash_writer did not start";
        return 0;
    }
    if (ready) {
        while (!ready() && ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) ::SwitchToThread();
    } else {
        if (started) {
            while (!started() && ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) ::Sleep(1);
        }
        ::WaitForSingleObject(process.hProcess, delay_ms);
    }
    ::TerminateProcess(process.hProcess, 9);
    ::WaitForSingleObject(process.hProcess, 10000);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
}

TEST(StoreCrash, KilledWritesLoseNoCommittedFrame) {
    constexpr int kRuns = 16;
    brisel::test::ScratchFolder out(L"store-crash");
    const std::string output_dir = WideToUtf8(out.Path());
    const std::filesystem::path root = RecordingsRootPath(output_dir);
    std::mt19937 random(20240607);
    std::uniform_int_distribution<DWORD> delay(100, 600);
    std::set<std::uint32_t> committed;
    int refusals = 0;

    for (int run = 0; run < kRuns; ++run) {
        // The child writes until it is killed: it must still be running then, or the run tested nothing.
        const std::set<std::string> before = FolderState(root);
        ASSERT_EQ(RunAndKill(out.Path(), L"", delay(random), nullptr, [&] { return FolderState(root) != before; }), 9u)
            << "run " << run;
        // Recover as a user would from backup: take away each file the scan names, one at a time.
        for (int leftover = 0;; ++leftover) {
            ASSERT_LT(leftover, 4) << "run " << run;
            try {
                const std::set<std::uint32_t> now = CrashIndexes(ReadCommittedFrames(root));
                for (std::uint32_t index : committed) ASSERT_TRUE(now.count(index)) << "frame " << index << " lost, run " << run;
                if (!now.empty()) {
                    EXPECT_EQ(*now.rbegin(), now.size()) << "gap after run " << run;
                }
                committed = now;
                break;
            } catch (const std::exception& error) {
                const std::string message = error.what();
                const std::size_t at = message.find(kUnfinishedEnglish);
                ASSERT_NE(at, std::string::npos) << "run " << run << ": " << message;
                // The next write reports the same leftover instead of appending past it.
                const FrameWriteRequest request = PngRequest(output_dir);
                const std::vector<std::uint8_t> pixels = Pixels(request);
                try {
                    RunWriteFrame(request, {pixels.data(), pixels.size()});
                    ADD_FAILURE() << "a write went past " << message;
                } catch (const std::exception& write_error) {
                    EXPECT_EQ(std::string(write_error.what()), message);
                }
                ++refusals;
                std::filesystem::remove(Utf8ToWide(message.substr(at + kUnfinishedEnglish.size())));
            }
        }
    }
    EXPECT_FALSE(committed.empty()) << "the child never committed a frame";
    const FrameWriteRequest request = PngRequest(output_dir, 256, 256);
    const std::vector<std::uint8_t> pixels = Pixels(request);
    const std::uint32_t next = committed.empty() ? 1 : *committed.rbegin() + 1;
    EXPECT_EQ(RunWriteFrame(request, {pixels.data(), pixels.size()}).frameIndex, next);
    std::printf("crash runs: %d, frames committed: %zu, interrupted writes named: %d\n", kRuns, committed.size(), refusals);
}

// A clear killed once it has begun: the scans name the interrupted clear until the next clear
// completes it; a timeline is never left part-cleared without saying so.
TEST(StoreCrash, KilledClearIsNamedUntilTheNextClearCompletesIt) {
    constexpr int kRuns = 3;
    constexpr std::uint32_t kFrames = 120;
    brisel::test::ScratchFolder out(L"store-crash-clear");
    const std::string output_dir = WideToUtf8(out.Path());
    const std::filesystem::path root = RecordingsRootPath(output_dir);
    const std::filesystem::path marker = root / L"recovery" / L"clear-in-progress.txt";
    int interrupted = 0;
    for (int run = 0; run < kRuns; ++run) {
        const FrameWriteRequest request = PngRequest(output_dir);
        const std::vector<std::uint8_t> pixels = Pixels(request);
        for (std::uint32_t i = 0; i < kFrames; ++i) RunWriteFrame(request, {pixels.data(), pixels.size()});
        const DWORD code = RunAndKill(out.Path(), L" clear", 0, [&] { return std::filesystem::exists(marker); });
        if (code == 9 && std::filesystem::exists(marker)) {
            ++interrupted;
            try {
                ReadCommittedFrames(root);
                ADD_FAILURE() << "a part-cleared timeline was read, run " << run;
            } catch (const std::exception& error) {
                EXPECT_NE(std::string(error.what()).find("Recording clear was interrupted"), std::string::npos) << error.what();
            }
        } else {
            EXPECT_TRUE(ReadCommittedFrames(root).empty()) << "the clear ended without the marker, run " << run;
        }
        ClearRecording(root);
        EXPECT_TRUE(ReadCommittedFrames(root).empty()) << "run " << run;
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    EXPECT_GT(interrupted, 0) << "no kill landed inside a clear";
}

}  // namespace
}  // namespace inkreel::test
