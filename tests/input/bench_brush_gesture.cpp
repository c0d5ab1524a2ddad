// Time from one brush gesture pointer event to the presented frame of the display, per frame, on the
// presenter's fallback path (offscreen Direct2D, read-back, UpdateLayeredWindow), which the display
// is switched to even where composition works. Size frames redraw the circle at a new diameter;
// opacity frames redraw the dial with its text.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "native/app/hud_presenter.h"
#include "native/input/brush_gesture_controller.h"
#include "native/input/brush_parameter_hud.h"
#include "native/input/slider_hud_cursor_window.h"

namespace {

using namespace brisel;

class CountingSink : public BriselCommandSink {
public:
    int Enqueue(const BriselPluginRequest&, std::uint64_t*) override {
        ++count;
        return 0;
    }
    int count = 0;
};

BriselInputEvent Event(std::int32_t kind, UINT message, POINT point, int mode) {
    BriselInputEvent event;
    event.kind = kind;
    event.message = message;
    event.point = point;
    event.gestureMode = mode;
    event.gestureSession = 1;
    return event;
}

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures Summarise(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 95 / 100]};
}

// The system's share of a size frame: the same window moves and resizes through SetWindowPos
// alone, with no drawing, so the figure above can be read as ours plus this.
void RunWindowCallsAlone(int frames) {
    BriselBrushParameterHud display;
    if (FAILED(display.Create(::GetModuleHandleW(nullptr)))) return;
    const HWND window = display.GetHwnd();
    ::ShowWindow(window, SW_SHOWNOACTIVATE);
    std::vector<double> micros;
    for (int i = 0; i < frames; ++i) {
        const int side = 110 + ((i / 100) % 2 == 0 ? i % 100 : 100 - i % 100);
        const auto begin = std::chrono::steady_clock::now();
        ::SetWindowPos(window, HWND_TOPMOST, 500 - side / 2, 400 - side / 2, side, side, SWP_NOACTIVATE);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    const Figures figures = Summarise(micros);
    std::printf("%-8s SetWindowPos alone, same sizes: median=%.0f us p95=%.0f us\n", "window", figures.median, figures.p95);
}

void Run(const char* name, int mode, int frames) {
    CountingSink sink;
    BriselBrushParameterHud display;
    BriselSliderHudCursorWindow cursor;
    if (FAILED(display.Create(::GetModuleHandleW(nullptr))) || FAILED(cursor.Create(::GetModuleHandleW(nullptr)))) {
        std::printf("%s: cannot create the display\n", name);
        return;
    }
    std::unique_ptr<BriselHudPresenter> fallback = BriselMakeLayeredHudPresenter();
    if (FAILED(fallback->Create(display.GetHwnd(), 96, 96)) ||
        FAILED(display.Graphics().InitializeWith(std::move(fallback)))) {
        std::printf("%s: cannot draw on the layered-window path\n", name);
        return;
    }
    display.SetCommandSink(&sink);
    display.SetDpiProbe([](POINT) { return 96u; });
    display.Parameters().Assign(100, 0.5, 1, 1, 0, 100, BriselBrushAvailability{true, true, true, true, true});
    BriselBrushGestureController controller(&display, &cursor, nullptr);
    const POINT start{500, 400};
    controller.HandleInputEvent(Event(kBriselEventBrushGestureKey, WM_KEYDOWN, start, mode));
    std::vector<double> micros;
    micros.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        // Back and forth over 100 pixels so every event changes the value.
        const int offset = (i / 100) % 2 == 0 ? i % 100 + 1 : 100 - i % 100 - 1;
        const POINT point{start.x + offset, start.y};
        const auto begin = std::chrono::steady_clock::now();
        controller.HandleInputEvent(Event(kBriselEventBrushGesturePointer, WM_MOUSEMOVE, point, mode));
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    const bool dragging = controller.GetState() == BriselBrushGestureController::kDragging;
    controller.Cancel();
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double value : micros) sum += value;
    std::printf("%-8s %s frames=%d per frame: mean=%.0f us median=%.0f us p95=%.0f us worst=%.0f us (%s, %d previews)\n",
                name, BriselHudPresenterBackendName(display.Graphics().Presenter()->Backend()), frames, sum / frames,
                micros[frames / 2], micros[frames * 95 / 100], micros.back(),
                dragging ? "dragging throughout" : "gesture ended early", sink.count);
}

}  // namespace

int main() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::printf("brush gesture: pointer event to presented frame\n");
    Run("size", 1, 300);
    Run("opacity", 2, 300);
    RunWindowCallsAlone(300);
    ::CoUninitialize();
    return 0;
}
