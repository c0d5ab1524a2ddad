// Per palette: the time from the activation (ShowAt) to the first presented frame on the
// presenter's fallback path (offscreen Direct2D, read-back, UpdateLayeredWindow), beside a blank
// frame of the same size presented the same way; and a full redraw of a brush palette frame with
// twenty thumbnails.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "native/app/hud_presenter.h"
#include "native/app/text_conversion.h"
#include "native/palettes/brush_mode_palette_window.h"
#include "native/palettes/brush_palette_window.h"
#include "native/palettes/palette_renderer.h"
#include "tests/palettes/palette_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace brisel;
using Clock = std::chrono::steady_clock;

void PumpPending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        ::DispatchMessageW(&message);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A blank frame of the palette's size through the same fallback presenter.
double BlankFrameMicros(HWND window, int runs) {
    RECT client{};
    ::GetClientRect(window, &client);
    std::unique_ptr<BriselHudPresenter> presenter = BriselMakeLayeredHudPresenter();
    if (FAILED(presenter->Create(window, client.right, client.bottom))) return 0;
    std::vector<double> micros;
    for (int i = 0; i < runs; ++i) {
        const auto begin = Clock::now();
        ID2D1DeviceContext* context = nullptr;
        presenter->BeginFrame(&context);
        context->Clear(D2D1::ColorF(0, 0, 0, 0));
        presenter->EndFrame();
        presenter->Present();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    return Median(micros);
}

template <typename Palette>
void Activation(const char* name, Palette& palette, int runs) {
    std::vector<double> micros;
    for (int i = 0; i < runs; ++i) {
        const auto begin = Clock::now();
        palette.ShowAt(POINT{600, 450});
        PumpPending();  // the posted repaint draws and presents the first frame
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        palette.Close(false);
        PumpPending();
    }
    const double activation = Median(micros);
    const double blank = BlankFrameMicros(palette.GetHwnd(), runs);
    std::printf("%-20s activation to first frame: median %.0f us; blank frame %.0f us; ratio %.2f (%s)\n", name,
                activation, blank, blank > 0 ? activation / blank : 0.0,
                BriselHudPresenterBackendName(palette.Renderer().Presenter()->Backend()));
}

void ThumbnailRedraw(const std::wstring& folder, int runs) {
    BriselPaletteRenderer renderer;
    std::unique_ptr<BriselHudPresenter> presenter = BriselMakeLayeredHudPresenter();
    if (FAILED(presenter->Create(nullptr, 550, 550)) || FAILED(renderer.AttachWith(std::move(presenter)))) {
        std::printf("thumbnail redraw: cannot attach\n");
        return;
    }
    renderer.LoadCenterIcon("", 0xFFFFFF, 50, false);
    BriselPaletteFrame frame;
    for (int i = 0; i < kBriselPaletteSlotCount; ++i) {
        const std::wstring path = folder + L"\\thumb-" + std::to_wstring(i) + L".png";
        test::WriteSolidPng(path, 128, 128, 0xFF000000u | (0x0B0B0Bu * static_cast<unsigned>(i + 1)));
        const std::string key = BriselWideToUtf8(path).value();
        std::wstring error;
        renderer.LoadThumbnail({kBriselBrushSlotAssetCachedThumbnail, key}, &error);
        BriselPaletteSlotView& view = frame.slots[i];
        view.index = i;
        view.visible = view.hasContent = true;
        view.contentKind = kBriselPaletteContentThumbnail;
        view.thumbnailKey = key;
    }
    std::vector<double> micros;
    const BriselPaletteLayout layout = BriselComputePaletteLayout(550, 550);
    HRESULT hr = S_OK;
    for (int i = 0; i < runs; ++i) {
        frame.slots[i % 20].hovered = !frame.slots[i % 20].hovered;
        const auto begin = Clock::now();
        hr = renderer.Render(frame, layout, 0, 0);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    std::printf("%-20s full redraw with 20 thumbnails: median %.0f us (HRESULT 0x%08lX)\n", "brush palette",
                Median(micros), static_cast<unsigned long>(hr));
}

}  // namespace

int main() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    test::ScratchFolder scratch(L"brisel-bench-palettes");
    const std::wstring appdata = scratch.Path();
    test::ScopedEnvironmentVariable settings(L"APPDATA", &appdata);
    std::filesystem::create_directories(scratch.Join(L"Brisel"));
    {
        BriselBrushModePaletteWindow brushMode;
        if (SUCCEEDED(brushMode.Create(::GetModuleHandleW(nullptr)))) Activation("brush-mode palette", brushMode, 30);
        BriselBrushPaletteWindow brush;
        BriselBrushPaletteProductSettings part;
        brush.SetProductSettings(part);
        if (SUCCEEDED(brush.Create(::GetModuleHandleW(nullptr)))) Activation("brush palette", brush, 30);
    }
    ThumbnailRedraw(scratch.Path(), 50);
    ::CoUninitialize();
    return 0;
}
