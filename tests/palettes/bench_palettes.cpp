// Per palette: the time from the activation (ShowAt) to the first presented frame on the
// presenter's fallback path (offscreen Direct2D, read-back, UpdateLayeredWindow), beside a blank
// frame of the same size presented the same way; a full redraw of a brush palette frame with
// twenty thumbnails; and the command palette's "Assign Function" menu: from the answer to its
// Photoshop read (snapshot and completion) to the menu's first paint, beside painting an empty
// menu of the same size into the same window; and on the open menu, a hover from row to row and a
// keystroke in its search (filter, layout, repaint), beside a blank repaint of the menu's size into
// a kept bitmap.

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
#include "native/palettes/command_palette_window.h"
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

class CountingSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        if (seqOut != nullptr) *seqOut = ++lastSeq;
        if (request.type == kBriselRequestToolbarTools) toolbarSeq = lastSeq;
        return kBriselEnqueueAccepted;
    }
    std::uint64_t lastSeq = 0;
    std::uint64_t toolbarSeq = 0;
};

// A Photoshop-sized toolbar: 24 groups of three tools and six extra tools (letter badges stand in
// for the icons, as no icon set is loaded here).
BriselToolbarToolsSnapshot BenchToolbar(std::uint64_t seq, std::uint64_t connection) {
    BriselToolbarToolsSnapshot snapshot;
    snapshot.requestSeq = seq;
    snapshot.connectionId = connection;
    int n = 0;
    for (int g = 0; g < 24; ++g) {
        BriselToolbarToolGroup group;
        for (int t = 0; t < 3; ++t, ++n) group.tools.push_back({"benchTool" + std::to_string(n), "工具 " + std::to_string(n)});
        group.representative = group.tools.front().toolRef;
        snapshot.groups.push_back(std::move(group));
    }
    for (int t = 0; t < 6; ++t, ++n) snapshot.extraTools.push_back({"benchTool" + std::to_string(n), "Tool " + std::to_string(n)});
    return snapshot;
}

// The open menu's layout without rows.
BriselMenuLayout EmptyMenuLayout(const BriselCommandPaletteWindow& palette) {
    BriselMenuLayout layout = palette.MenuLayout();
    layout.cells.clear();
    layout.groupBoxes.clear();
    layout.sectionTitles.clear();
    return layout;
}

// Paints a layout without rows into the bitmap and draws it into the menu window, as the menu
// paints and presents itself.
void PaintEmptyMenu(Gdiplus::Bitmap& bitmap, const BriselMenuLayout& layout, HWND window, std::wstring_view title) {
    const std::vector<BriselFunctionMenuItem> none;
    const auto noIcons = [](Gdiplus::Graphics&, const BriselDocumentToolbarSlotProductSettings&, const Gdiplus::Rect&) {
        return S_FALSE;
    };
    BriselPaintFunctionMenu(bitmap, layout, none, -1, false, title, noIcons, kBriselMenuStyleAssignment);
    const HDC dc = ::GetDC(window);
    {
        Gdiplus::Graphics g(dc);
        g.DrawImage(&bitmap, 0, 0);
    }
    ::ReleaseDC(window, dc);
}

// The empty menu painted into a new bitmap of its size, as the menu's first paint makes one.
double EmptyMenuPaintMicros(const BriselCommandPaletteWindow& palette, const std::wstring& title) {
    const BriselMenuLayout layout = EmptyMenuLayout(palette);
    const auto begin = Clock::now();
    Gdiplus::Bitmap bitmap(layout.width, layout.height, PixelFormat32bppPARGB);
    PaintEmptyMenu(bitmap, layout, palette.MenuWindow(), title);
    return std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
}

constexpr std::uint64_t kBenchConnection = 7;
constexpr wchar_t kBenchMenuTitle[] = L"第 1 组 · 槽位 5 — 分配工具或命令";

// A command palette as the run function sets it up, connected to Photoshop.
bool CreateBenchPalette(BriselCommandPaletteWindow& palette, CountingSink& sink, std::string& error) {
    palette.SetOperationErrorHandler([&error](std::string_view text) { error = text; });
    palette.SetSettingsCommitHandler([](const BriselCommandPaletteProductSettings&) { return true; });
    palette.SetCommandSink(&sink);
    palette.SetProductSettings(BriselCommandPaletteProductSettings{});
    if (FAILED(palette.Create(::GetModuleHandleW(nullptr)))) {
        std::printf("function menu: cannot create the command palette (%s)\n", error.c_str());
        return false;
    }
    palette.SetToolNamesConnection(kBenchConnection);
    return true;
}

// Shows the palette, starts an assignment and answers its Photoshop read; the time from the answer
// to the menu's first paint, or a negative value when the menu did not open.
double OpenBenchMenu(BriselCommandPaletteWindow& palette, const CountingSink& sink, const std::string& error) {
    palette.ShowAt(POINT{600, 450});
    PumpPending();
    palette.HandlePointerEvent(WM_MBUTTONDOWN, palette.SlotCenter(4), true, false);
    const std::uint64_t seq = sink.toolbarSeq;
    const BriselToolbarToolsSnapshot snapshot = BenchToolbar(seq, kBenchConnection);
    BriselOperationResult done;
    done.seq = seq;
    done.kind = kBriselRequestToolbarTools;
    done.status = kBriselOperationSucceeded;
    done.connectionId = kBenchConnection;
    const auto begin = Clock::now();
    palette.ApplyToolbarToolsSnapshot(snapshot);
    palette.HandleToolbarToolsResult(done);  // lays out, paints and updates the window at once
    PumpPending();
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    if (!palette.IsMenuShown()) {
        std::printf("function menu: did not open (%s)\n", error.c_str());
        return -1;
    }
    return micros;
}

void FunctionMenuOpening(int runs) {
    CountingSink sink;
    BriselCommandPaletteWindow palette;
    std::string error;
    if (!CreateBenchPalette(palette, sink, error)) return;
    std::vector<double> opening;
    std::vector<double> empty;
    std::size_t rows = 0;
    RECT rect{};
    for (int i = 0; i < runs; ++i) {
        const double open = OpenBenchMenu(palette, sink, error);
        if (open < 0) return;
        opening.push_back(open);
        rows = palette.VisibleRows().size();
        rect = palette.MenuRect();
        empty.push_back(EmptyMenuPaintMicros(palette, kBenchMenuTitle));
        palette.Close(false);
        PumpPending();
    }
    const double open = Median(opening);
    const double blank = Median(empty);
    std::printf("%-20s menu open (answer to first paint, %zu rows): median %.0f us; empty menu %ldx%ld painted %.0f us; "
                "ratio %.2f\n",
                "command palette", rows, open, rect.right - rect.left, rect.bottom - rect.top,
                blank, blank > 0 ? open / blank : 0.0);
}

// The empty menu painted into one bitmap kept across the runs: the least a repaint costs at this size.
double BlankMenuRepaintMicros(const BriselCommandPaletteWindow& palette, int runs) {
    const BriselMenuLayout layout = EmptyMenuLayout(palette);
    Gdiplus::Bitmap bitmap(layout.width, layout.height, PixelFormat32bppPARGB);
    std::vector<double> micros;
    for (int i = 0; i < runs; ++i) {
        const auto begin = Clock::now();
        PaintEmptyMenu(bitmap, layout, palette.MenuWindow(), kBenchMenuTitle);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
    }
    return Median(micros);
}

// On the open menu: the pointer moving between two item rows (each move selects and repaints),
// and a digit typed into the search and erased again (each keystroke filters, lays out, resizes
// and repaints).
void FunctionMenuInteraction(int runs) {
    CountingSink sink;
    BriselCommandPaletteWindow palette;
    std::string error;
    if (!CreateBenchPalette(palette, sink, error) || OpenBenchMenu(palette, sink, error) < 0) return;
    const BriselMenuLayout& layout = palette.MenuLayout();
    const RECT menu = palette.MenuRect();
    std::vector<POINT> targets;
    for (const BriselMenuCell& cell : layout.cells) {
        if (palette.VisibleRows()[static_cast<std::size_t>(cell.itemIndex)].rowKind != kBriselMenuRowItem ||
            cell.rect.bottom > layout.viewport.bottom) {
            continue;
        }
        targets.push_back(POINT{menu.left + (cell.rect.left + cell.rect.right) / 2,
                                menu.top + (cell.rect.top + cell.rect.bottom) / 2});
        if (targets.size() == 2) break;
    }
    if (targets.size() < 2) {
        std::printf("function menu: fewer than two rows to hover\n");
        return;
    }
    std::vector<double> hover;
    for (int i = 0; i < runs; ++i) {
        const int before = palette.SelectedRow();
        const auto begin = Clock::now();
        palette.HandlePointerEvent(WM_MOUSEMOVE, targets[static_cast<std::size_t>(i % 2)], false, false);
        PumpPending();
        hover.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        if (palette.SelectedRow() == before) {
            std::printf("function menu: a hover did not move the selection\n");
            return;
        }
    }
    std::vector<double> keystroke;
    std::size_t narrowed = 0;
    for (int i = 0; i < runs; ++i) {
        const WPARAM key = i % 2 == 0 ? L'7' : VK_BACK;  // "7" keeps a few of the toolbar's tools
        const auto begin = Clock::now();
        ::SendMessageW(palette.SearchBox(), WM_CHAR, key, 1);
        PumpPending();
        keystroke.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        if (i % 2 == 0) narrowed = palette.VisibleRows().size();
    }
    const double blank = BlankMenuRepaintMicros(palette, runs);
    const double hovered = Median(hover);
    const double typed = Median(keystroke);
    std::printf("%-20s menu hover (row to row): median %.0f us; keystroke (search, %zu of %zu rows, repaint): median "
                "%.0f us; blank repaint %ldx%ld %.0f us; ratios %.2f and %.2f\n",
                "command palette", hovered, narrowed, palette.VisibleRows().size(), typed, menu.right - menu.left,
                menu.bottom - menu.top, blank, blank > 0 ? hovered / blank : 0.0, blank > 0 ? typed / blank : 0.0);
    palette.Close(false);
    PumpPending();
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
    FunctionMenuOpening(30);
    FunctionMenuInteraction(60);
    ::CoUninitialize();
    return 0;
}
