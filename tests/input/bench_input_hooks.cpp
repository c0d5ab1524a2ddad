// Time the hook callbacks spend deciding one keyboard or mouse message, with the real system queries
// (key state, foreground window, class names, GUI-thread info, cursor). Prints median, 99th percentile
// and worst per message kind; a regression on the hook path shows here before Windows drops the hooks.

#include "native/input/global_input_controller.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Ticks() {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart);
}

struct Timer {
    std::vector<double> samples;
    double frequency = 0;

    Timer() {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        frequency = static_cast<double>(f.QuadPart);
        samples.reserve(400000);
    }
    template <typename Work>
    void Measure(Work work) {
        const double start = Ticks();
        work();
        samples.push_back((Ticks() - start) * 1e6 / frequency);
    }
    double Median() {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    }
    // With the empty callback's median beside it: our share is what the decision adds to it.
    void Print(const char* name, double baseline) {
        std::sort(samples.begin(), samples.end());
        const size_t n = samples.size();
        std::printf("%-34s n=%7zu  median %7.2f us  p99 %7.2f us  worst %8.2f us  | empty callback %6.2f us, "
                    "our share %7.2f us (goal < 50)\n",
                    name, n, samples[n / 2], samples[n * 99 / 100], samples[n - 1], baseline, samples[n / 2] - baseline);
    }
};

}  // namespace

int main() {
    // A window of the host's class in this process stands in for the host in front.
    WNDCLASSEXW windowClass{sizeof(windowClass)};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Photoshop";
    ::RegisterClassExW(&windowClass);
    HWND host = ::CreateWindowExW(0, L"Photoshop", L"bench host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    ::SetForegroundWindow(host);

    brisel::BriselGlobalInputController controller;
    controller.SetPhotoshopProcessId(::GetCurrentProcessId());
    controller.SetShortcutsEnabled(true);
    controller.RefreshForeground();
    std::printf("host window in front: %s\n", controller.IsForegroundEligible() ? "yes" : "no");

    constexpr int kRounds = 20000;
    Timer consumedKeys;
    Timer passedKeys;
    Timer paletteKeys;
    Timer moves;
    Timer clicks;
    Timer empty;  // the same hook call with nothing of ours: only the hand-on to the next hook
    KBDLLHOOKSTRUCT key{};
    brisel::BriselInputEvent event;
    MSLLHOOKSTRUCT info{};
    for (int round = 0; round < kRounds; ++round) {
        // The picker key held and released: both swallowed.
        consumedKeys.Measure([&] { controller.HandleKeyboardHook('Q', WM_KEYDOWN); });
        consumedKeys.Measure([&] { controller.HandleKeyboardHook('Q', WM_KEYDOWN); });
        consumedKeys.Measure([&] { controller.HandleKeyboardHook('Q', WM_KEYUP); });
        // An unbound key: the full routing before it passes.
        passedKeys.Measure([&] { controller.HandleKeyboardHook('A', WM_KEYDOWN); });
        passedKeys.Measure([&] { controller.HandleKeyboardHook('A', WM_KEYUP); });
        // Brush palette with a group digit.
        paletteKeys.Measure([&] { controller.HandleKeyboardHook('W', WM_KEYDOWN); });
        paletteKeys.Measure([&] { controller.HandleKeyboardHook('2', WM_KEYDOWN); });
        paletteKeys.Measure([&] { controller.HandleKeyboardHook('2', WM_KEYUP); });
        // Moves while the palette is held are queued and merged.
        for (int i = 0; i < 8; ++i) {
            info.pt = POINT{round % 500 + i, 200};
            moves.Measure([&] { controller.HandleMouseHook(WM_MOUSEMOVE, info); });
        }
        paletteKeys.Measure([&] { controller.HandleKeyboardHook('W', WM_KEYUP); });
        info.pt = POINT{10, 10};
        clicks.Measure([&] { controller.HandleMouseHook(WM_LBUTTONDOWN, info); });
        clicks.Measure([&] { controller.HandleMouseHook(WM_LBUTTONUP, info); });
        key.vkCode = 'A';
        empty.Measure([&] { ::CallNextHookEx(nullptr, HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&key)); });
        empty.Measure([&] { ::CallNextHookEx(nullptr, HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&info)); });
        // The idle tick drains the ring between bursts.
        while (controller.TakeInputEvent(&event)) {
        }
    }
    const double baseline = empty.Median();
    consumedKeys.Print("keyboard: picker key (swallowed)", baseline);
    passedKeys.Print("keyboard: unbound key (passed)", baseline);
    paletteKeys.Print("keyboard: brush palette and digit", baseline);
    moves.Print("mouse: move (queued, merged)", baseline);
    clicks.Print("mouse: host click (passed)", baseline);
    ::DestroyWindow(host);
    return 0;
}
