// What opening the colour picker and the colour sliders costs on the presenter's fallback path
// (the layered window): from the activation to the first presented frame, beside presenting a
// blank frame of the same size on the same path; and the CPU colour-field renderer per frame.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "native/color_picker/color_field_renderer.h"
#include "native/color_picker/color_picker_window.h"
#include "native/color_picker/color_slider_window.h"
#include "tests/color_picker/picker_test_support.h"

namespace {

using namespace brisel;
using Clock = std::chrono::steady_clock;

// Runs setup outside the timed span, then times measured, rounds times, and returns the median.
// With 15 rounds that is sorted index 7. rounds must be positive, or the median read has no
// element.
double MedianMs(int rounds, const std::function<void()>& setup, const std::function<void()>& measured) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        if (setup) setup();
        const auto start = Clock::now();
        measured();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Presents one blank frame through a layered-window presenter on a window of the given size.
double BlankFrameMs(UINT width, UINT height, int rounds) {
    // A borderless no-activate topmost tool window, made the same size as the measured window,
    // serves as the presenter's target.
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP, 0, 0,
                                    static_cast<int>(width), static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<BriselHudPresenter> presenter = BriselMakeLayeredHudPresenter();
    // -1 marks a presenter that could not be created. The callers print a ratio of 0 when the
    // blank time is not positive.
    if (FAILED(presenter->Create(window, width, height))) return -1.0;
    // Each round is the minimal frame on the layered path: begin, clear to fully transparent, end,
    // present.
    const double ms = MedianMs(rounds, nullptr, [&] {
        ID2D1DeviceContext* context = nullptr;
        presenter->BeginFrame(&context);
        context->Clear(D2D1::ColorF(0, 0.0f));
        presenter->EndFrame();
        presenter->Present();
    });
    // The presenter is released while its window still exists, and only then is the window
    // destroyed.
    presenter->Release();
    ::DestroyWindow(window);
    return ms;
}

// Centre of the primary work area, the anchor point both windows are shown at.
POINT WorkCentre() {
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

// Measures one picker configuration: opening from hidden to the first frame, set beside a blank
// frame of the window's measured size.
void BenchPicker(const char* name, const std::vector<std::string>& visible) {
    testing::ConnectedSession rig;
    BriselColorPickerWindow picker;
    BriselPickerProfileProductSettings profiles;
    profiles.visiblePickerProfiles = visible;
    picker.SetColorEditSession(&rig.session);
    // A fixed 96 DPI keeps the picker's size independent of the monitor the benchmark runs on.
    picker.SetDpiProbe([](POINT, UINT* dpi) {
        *dpi = 96;
        return S_OK;
    });
    // The layout is set before Create, and failure of either skips this configuration.
    if (FAILED(picker.UpdateLayout({}, profiles)) || FAILED(picker.Create(::GetModuleHandleW(nullptr)))) {
        std::printf("%s: the picker could not be created\n", name);
        return;
    }
    picker.SyncColorFromSession();
    // The activation: an invocation arrives while the picker is hidden and ends with its first frame
    // presented and the window shown.
    const double open = MedianMs(15, [&] { picker.Hide(); }, [&] {
        picker.Present(kBriselPickerQuick, {WorkCentre(), true});
    });
    // The size is read after the last Present, so the blank frame matches the window that was
    // actually shown.
    RECT rect{};
    ::GetWindowRect(picker.GetHwnd(), &rect);
    const UINT width = static_cast<UINT>(rect.right - rect.left);
    const UINT height = static_cast<UINT>(rect.bottom - rect.top);
    const double blank = BlankFrameMs(width, height, 15);
    std::printf("picker %-28s %4u x %-4u activation to first frame %8.2f ms   blank frame %7.2f ms   ratio %6.2f   (%s)\n",
                name, width, height, open, blank, blank > 0 ? open / blank : 0.0,
                picker.Graphics().UsesCpuColorField() ? "CPU colour field" : "shader colour field");
}

// The sliders' DPI probe returns the DPI itself, where the picker's probe writes it through a
// pointer and returns an HRESULT.
void BenchSliders(const char* name, std::vector<std::int32_t> channels) {
    testing::ConnectedSession rig;
    BriselColorSliderWindow sliders;
    sliders.SetColorEditSession(&rig.session);
    sliders.SetDpiProbe([](POINT) { return 96u; });
    sliders.SetChannels(std::move(channels));
    if (FAILED(sliders.Create(::GetModuleHandleW(nullptr)))) {
        std::printf("%s: the sliders could not be created\n", name);
        return;
    }
    // Marks colour state as available before any Show is timed.
    sliders.SetColorStateAvailable(true);
    // Close(false) in the untimed setup makes each Show an activation from closed.
    const double open = MedianMs(15, [&] { sliders.Close(false); }, [&] { sliders.Show(WorkCentre()); });
    const UINT width = static_cast<UINT>(sliders.Layout().width);
    const UINT height = static_cast<UINT>(sliders.Layout().height);
    const double blank = BlankFrameMs(width, height, 15);
    std::printf("sliders %-27s %4u x %-4u activation to first frame %8.2f ms   blank frame %7.2f ms   ratio %6.2f\n",
                name, width, height, open, blank, blank > 0 ? open / blank : 0.0);
}

// Times the CPU colour-field renderer alone for each picker profile, on a cache set to lightness
// 0.72, the same lightness the pixel constants are built for.
void BenchCpuField() {
    BriselOklchGamutCacheConfig config;
    config.maxChroma = 0.4;
    config.hueSamples = 1440;
    config.bisectionSteps = 12;
    config.tolerance = 0.00035;
    config.smoothingPasses = 3;
    config.decimals = 6;
    BriselOklchGamutCache cache(config);
    cache.SetLightness(0.72);
    BriselOklchSliceGeometry slice;
    const std::vector<BriselHueRingTexel> ring = BriselBuildHueRingTexels();
    // The default picker: a 600-pixel design square (diameter 600 at 100 % and 96 DPI).
    const int size = 648;
    std::vector<std::uint32_t> pixels(static_cast<size_t>(size) * size);
    const struct {
        const char* name;
        BriselPickerProfile profile;
    } profiles[] = {{"oklch disc", kBriselPickerProfileOklch},        {"hsv square", kBriselPickerProfileHsvSquare},
                    {"hsv triangle", kBriselPickerProfileHsvTriangle}, {"hsv diamond", kBriselPickerProfileHsvDiamond},
                    {"oklch chroma slice", kBriselPickerProfileOklchChroma}};
    for (const auto& item : profiles) {
        const BriselWheelPixelConstants constants = BriselMakeWheelPixelConstants(item.profile, 264.0, 0.72, &slice);
        // The buffer is cleared in the untimed setup, so every timed render starts from zeroed
        // pixels. With 9 rounds the median is sorted index 4.
        const double ms = MedianMs(9, [&] { std::fill(pixels.begin(), pixels.end(), 0u); }, [&] {
            BriselRenderColorField(constants, cache.Samples(), ring, 24, 24, 624, 624, pixels.data(), size, size);
        });
        std::printf("CPU colour field %-20s 600 x 600 square  %8.2f ms per frame\n", item.name, ms);
    }
}

}  // namespace

// The CPU field runs first, then two picker configurations and two slider channel counts.
int main() {
    BenchCpuField();
    BenchPicker("one OKLCH wheel", {"oklch"});
    BenchPicker("default three pickers", {"oklch", "hsvSquare", "hsvTriangle"});
    BenchSliders("three channels", {0, 1, 2});
    BenchSliders("ten channels", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    return 0;
}
