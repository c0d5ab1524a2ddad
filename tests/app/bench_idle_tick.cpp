// One idle tick of the run function with every service wired and nothing to do, beside an empty
// pass of the message loop (a peek that finds nothing and a zero-timeout wait).

#include "native/app/program/brisel_run.h"
#include "tests/support/test_support.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 7;
constexpr int kPasses = 2000;

double MedianMicroseconds(const std::function<void()>& pass) {
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPasses; ++i) pass();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        rounds.push_back(spent.count() / kPasses);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

void EmptyLoopPass() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace

int main() {
    brisel::test::ScratchFolder appdata(L"brisel-bench-tick");
    ::SetEnvironmentVariableW(L"APPDATA", appdata.Path().c_str());
    ::CreateDirectoryW(appdata.Join(L"Brisel").c_str(), nullptr);

    double tick_us = 0.0;
    double loop_us = 0.0;
    brisel::BriselRunSeams seams;
    seams.makeAuthenticator = nullptr;
    seams.loopReady = [&](const std::function<void()>& run_tick) {
        loop_us = MedianMicroseconds(EmptyLoopPass);
        tick_us = MedianMicroseconds(run_tick);
        ::PostQuitMessage(0);
    };
    // Port 0: any free port; run mode 1: no hooks, no workers beyond the protocol server.
    const int code = brisel::BriselRunWithSeams(::GetModuleHandleW(nullptr), SW_SHOWNORMAL, L"--standalone", nullptr,
                                                brisel::BriselRunModeNoHooks, 0, seams);
    if (code != 0 || tick_us == 0.0) {
        std::printf("the companion did not reach its loop (exit code %d)\n", code);
        return 1;
    }
    std::printf("idle tick, every service wired:  %8.2f us\n", tick_us);
    std::printf("empty message-loop pass:         %8.2f us\n", loop_us);
    std::printf("ratio (tick / loop pass):        %8.2f\n", loop_us > 0.0 ? tick_us / loop_us : 0.0);
    return 0;
}
