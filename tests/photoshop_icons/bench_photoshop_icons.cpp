// Start-up cost of the HUD icon set: building all entries from the stand-in installation, and
// the fallback set built when there is no installation; then where one installation build's
// time goes (device set-up, index reading, SVG rasterising, PNG decoding).
#include "native/photoshop_icons/hud_icon_renderer.h"
#include "native/photoshop_icons/hud_icons.h"
#include "native/photoshop_icons/photoshop_icon_index.h"
#include "tests/support/test_support.h"

#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs build kRuns times. It prints entries and rasteriser from the first run only, then sorts the
// times so index kRuns / 2 is the median (index 2 of 5), front the best and back the worst.
template <typename Build>
void Measure(const char* name, Build&& build) {
    // Odd, so kRuns / 2 picks a single middle value.
    constexpr int kRuns = 5;
    std::vector<double> milliseconds;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The built set is destroyed at the end of each iteration, after the stop time is taken,
        // so teardown is not timed.
        const auto icons = build();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (run == 0) std::printf("%s: %zu entries, rasteriser %s\n", name, icons->Entries().size(),
                                  icons->SvgRasterizerName().c_str());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%s: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs)\n", name, milliseconds[kRuns / 2],
                milliseconds.front(), milliseconds.back(), kRuns);
}

// Milliseconds elapsed since start, as a double.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The steps of one installation build, each timed on its own.
void Split(const std::filesystem::path& resources) {
    using namespace brisel::photoshop_icons;
    // Each step resets start, so the timed spans do not overlap and each sums separately.
    auto start = std::chrono::steady_clock::now();
    HudIconRenderer renderer;
    const double device = Since(start);
    start = std::chrono::steady_clock::now();
    renderer.ProbeOpacityMasks();
    const double probe = Since(start);
    start = std::chrono::steady_clock::now();
    PhotoshopIconIndex index(resources);
    // Not const: each row's index read below is added to it.
    double reading = Since(start);
    double svg = 0, png = 0;
    int svg_count = 0, png_count = 0;
    for (const HudIconDescriptor& row : HudIconDescriptors()) {
        HudIconSource source;
        start = std::chrono::steady_clock::now();
        // Built-in rows copy their SVG text from the table instead of reading the index; that copy
        // is still counted as reading.
        if (row.builtin_svg.empty()) {
            try {
                source = index.Read(std::string(row.icon_name), row.pack, row.variant);
            } catch (const std::exception&) {
                // A row whose read throws is skipped, counted neither as SVG nor as PNG.
                continue;
            }
        } else {
            source.svg = true;
            source.bytes.assign(row.builtin_svg.begin(), row.builtin_svg.end());
        }
        reading += Since(start);
        start = std::chrono::steady_clock::now();
        try {
            const std::optional<IconTint> tint = row.tint ? std::optional<IconTint>(IconTint{240, 240, 240}) : std::nullopt;
            // Composition failures are swallowed, but their time still goes to the SVG or PNG
            // total by source type. Cropping is inside the timed span.
            CropToVisiblePixels(renderer.Compose(source, kHudIconComposeSize, tint, row.badge));
        } catch (const std::exception&) {
        }
        (source.svg ? svg : png) += Since(start);
        ++(source.svg ? svg_count : png_count);
    }
    std::printf("split of one installation build: device set-up %.1f ms, opacity-mask probe %.1f ms, index reading "
                "%.1f ms, SVG rasterising %.1f ms (%d icons), PNG decoding %.1f ms (%d icons)\n",
                device, probe, reading, svg, svg_count, png, png_count);
}

}  // namespace

// COM is initialised apartment-threaded before any renderer is made. It runs the installation set,
// the set built with no process handle, then the step split.
int main() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The Resources folder beside this executable.
    const std::wstring resources = brisel::test::ExecutableFolder() + L"\\Resources";
    Measure("icon set from the installation", [&] {
        return std::make_unique<brisel::photoshop_icons::HudIcons>(std::filesystem::path(resources));
    });
    Measure("fallback icon set (standalone)", [] { return brisel::photoshop_icons::BriselCreateHudIcons(nullptr); });
    Split(resources);
    ::CoUninitialize();
    return 0;
}
