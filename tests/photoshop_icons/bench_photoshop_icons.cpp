// Start-up cost of the HUD icon set: building all entries from the stand-in installation, and
// the fallback set built when there is no installation.
#include "native/photoshop_icons/hud_icons.h"
#include "tests/support/test_support.h"

#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

template <typename Build>
void Measure(const char* name, Build&& build) {
    constexpr int kRuns = 5;
    std::vector<double> milliseconds;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto icons = build();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (run == 0) std::printf("%s: %zu entries, rasteriser %s\n", name, icons->Entries().size(),
                                  icons->SvgRasterizerName().c_str());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%s: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs)\n", name, milliseconds[kRuns / 2],
                milliseconds.front(), milliseconds.back(), kRuns);
}

}  // namespace

int main() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring resources = brisel::test::ExecutableFolder() + L"\\Resources";
    Measure("icon set from the installation", [&] {
        return std::make_unique<brisel::photoshop_icons::HudIcons>(std::filesystem::path(resources));
    });
    Measure("fallback icon set (standalone)", [] { return brisel::photoshop_icons::BriselCreateHudIcons(nullptr); });
    ::CoUninitialize();
    return 0;
}
