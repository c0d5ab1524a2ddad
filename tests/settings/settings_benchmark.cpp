// Prints the time of a start-up load and of a one-key commit of the default settings file.

#include "native/settings/product_settings_file.h"
#include "native/settings/settings_file_path.h"
#include "tests/support/test_support.h"

#include <windows.h>

#include <cstdio>
#include <functional>

namespace {

// Calls run once untimed, then times runs further calls with the performance counter and returns
// the mean time per call in milliseconds; runs must be above zero.
double MillisecondsPerRun(int runs, const std::function<void()>& run) {
    LARGE_INTEGER frequency{}, start{}, end{};
    ::QueryPerformanceFrequency(&frequency);
    run();  // warm the file cache
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < runs; ++i) run();
    ::QueryPerformanceCounter(&end);
    // Ticks divided by ticks per second gives seconds, times 1000 gives milliseconds, divided by
    // runs gives the mean: 500000 ticks at a 10000000 Hz frequency over 50 runs is 1000 × 0.05 /
    // 50 = 1 ms.
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart) / runs;
}

}  // namespace

int main() {
    brisel::test::ScratchFolder folder(L"brisel-bench");
    // APPDATA is set to the scratch folder for the rest of main, before any settings call is made.
    brisel::test::ScopedEnvironmentVariable appdata(L"APPDATA", &folder.Path());
    brisel::BriselProductSettings stored;
    std::string error;
    // Reset fills stored with the defaults that the full-write timing writes again; if it fails,
    // nothing is timed and the exit code is 1.
    if (!brisel::BriselResetProductSettings(&stored, &error)) {
        std::printf("reset failed: %s\n", error.c_str());
        return 1;
    }
    std::string bytes;
    // The bytes are read only to print the file size; the read's result is not checked.
    brisel::test::ReadFileBytes(brisel::BriselGetSettingsFilePath(), &bytes);

    const double load = MillisecondsPerRun(50, [] {
        std::string load_error;
        brisel::BriselLoadProductSettings(&load_error);
    });
    int counter = 0;
    const double commit = MillisecondsPerRun(50, [&counter] {
        brisel::BriselSettingsTransaction transaction;
        transaction.Open(brisel::BriselGetSettingsFilePath());
        // ++counter % 100 cycles the written value through 51 to 149 and then 50, so two
        // consecutive commits never write the same value.
        const std::wstring value = std::to_wstring(50 + (++counter % 100));
        transaction.SetValue(L"HudAppearance", L"scalePercent", value.c_str());
        transaction.Commit();
    });
    // Twenty runs, each opening a fresh transaction and writing every field of the stored
    // defaults.
    const double write = MillisecondsPerRun(20, [&stored] {
        brisel::BriselSettingsTransaction transaction;
        transaction.Open(brisel::BriselGetSettingsFilePath());
        brisel::BriselWriteProductSettings(transaction, stored, nullptr, nullptr);
    });
    std::printf("default settings file: %zu bytes\n", bytes.size());
    std::printf("load (open, decode, read, validate):      %.3f ms\n", load);
    std::printf("one-key commit (open, set, verified move): %.3f ms\n", commit);
    std::printf("full write of every key and commit:       %.3f ms\n", write);
    return 0;
}
