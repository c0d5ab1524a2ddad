// A frame write killed at random points never loses a committed frame without saying so: each
// scan afterwards either lists every frame committed before, or names the unfinished file.

#include "recording_addon/frame_write.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace inkreel::test {
namespace {

const std::string kUnfinishedEnglish = "Unfinished recording file is preserved. Choose a new recording output folder or "
                                       "restore the frame and its sidecar from backup: ";

std::set<std::uint32_t> Indexes(const std::vector<CommittedFrame>& frames) {
    std::set<std::uint32_t> indexes;
    for (const CommittedFrame& frame : frames) indexes.insert(frame.index);
    return indexes;
}

void RunAndKill(const std::wstring& output_dir, DWORD delay_ms) {
    std::wstring command = brisel::test::Quote(brisel::test::SiblingPath(L"store_crash_writer.exe")) + L" " +
                           brisel::test::Quote(output_dir);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    ::WaitForSingleObject(process.hProcess, delay_ms);
    ::TerminateProcess(process.hProcess, 9);
    ::WaitForSingleObject(process.hProcess, 10000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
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
        RunAndKill(out.Path(), delay(random));
        // Recover as a user would from backup: take away each file the scan names, one at a time.
        for (int leftover = 0;; ++leftover) {
            ASSERT_LT(leftover, 4) << "run " << run;
            try {
                const std::set<std::uint32_t> now = Indexes(ReadCommittedFrames(root));
                for (std::uint32_t index : committed) ASSERT_TRUE(now.count(index)) << "frame " << index << " lost, run " << run;
                if (!now.empty()) EXPECT_EQ(*now.rbegin(), now.size()) << "gap after run " << run;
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

}  // namespace
}  // namespace inkreel::test
