// One toolbar tick with nothing changed and one full redraw of the strip, each beside a blank
// present of the same size on the same presenter (ratio), against a stand-in Photoshop window with a
// 1000 x 800 canvas in this process.

#include "native/app/photoshop_host_process.h"
#include "native/document_toolbar/document_toolbar_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace brisel;
using Clock = std::chrono::steady_clock;

// Runs step rounds times, timing each call alone with the steady clock, then returns the sorted
// sample at index size/2. For 200 rounds that is the 101st smallest. rounds must be at least one.
double MedianMicroseconds(int rounds, const std::function<void()>& step) {
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        step();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Turns the rectangle into a position and a size: {100, 100, 1100, 900} gives a 1000 x 800 child
// at 100, 100 in its parent.
HWND Child(const wchar_t* class_name, HWND parent, RECT r) {
    return ::CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int main() {
    BriselEnablePerMonitorDpiAwareness();
    for (const wchar_t* name : {L"Photoshop", L"OWL.Document", L"PSViewC"}) {
        WNDCLASSEXW window_class{sizeof(window_class)};
        window_class.lpfnWndProc = ::DefWindowProcW;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = name;
        ::RegisterClassExW(&window_class);
    }
    // The document child sits at 100, 100 inside this 1200 x 1000 root, and the view and a Static
    // both fill its 1000 x 800 area.
    HWND root = ::CreateWindowExW(0, L"Photoshop", L"stand-in", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 1000, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    HWND document = Child(L"OWL.Document", root, RECT{100, 100, 1100, 900});
    HWND view = Child(L"PSViewC", document, RECT{0, 0, 1000, 800});
    Child(L"Static", view, RECT{0, 0, 1000, 800});
    ::SetForegroundWindow(root);

    BriselDocumentToolbarWindow toolbar;
    if (FAILED(toolbar.Create(::GetModuleHandleW(nullptr)))) {
        std::printf("cannot create the toolbar\n");
        return 1;
    }
    const DWORD pid = ::GetCurrentProcessId();
    toolbar.Update(pid, true, false);
    if (!toolbar.Shown()) {
        std::printf("the toolbar did not show\n");
        return 1;
    }
    // The blank presenter takes the toolbar window's size, so both presents in each ratio cover
    // the same area.
    const RECT window = toolbar.Placement().window;
    const UINT width = static_cast<UINT>(window.right - window.left);
    const UINT height = static_cast<UINT>(window.bottom - window.top);
    std::unique_ptr<BriselHudPresenter> blank;
    // If BriselCreateHudPresenter fails or leaves the pointer empty, the layered presenter is made
    // instead.
    if (FAILED(BriselCreateHudPresenter(nullptr, width, height, &blank)) || !blank) {
        blank = BriselMakeLayeredHudPresenter();
        blank->Create(nullptr, width, height);
    }
    // Each round clears to fully transparent and presents. A round whose BeginFrame fails still
    // adds its short time to the samples.
    const double blankPresent = MedianMicroseconds(200, [&] {
        ID2D1DeviceContext* context = nullptr;
        if (SUCCEEDED(blank->BeginFrame(&context))) {
            context->Clear(D2D1::ColorF(0, 0, 0, 0));
            blank->EndFrame();
            blank->Present();
        }
    });
    const double tick = MedianMicroseconds(200, [&] { toolbar.Update(pid, true, false); });
    const double redraw = MedianMicroseconds(200, [&] { toolbar.Render(); });
    std::printf("toolbar %ux%u (%s presenter)\n", width, height,
                BriselHudPresenterBackendName(toolbar.Presenter()->Backend()));
    std::printf("blank present:                 %9.1f us\n", blankPresent);
    // Each ratio divides by the blank present: 50 us against 200 us prints 0.25.
    std::printf("tick, nothing changed:         %9.1f us  (ratio %.2f)\n", tick, tick / blankPresent);
    std::printf("full redraw and present:       %9.1f us  (ratio %.2f)\n", redraw, redraw / blankPresent);
    ::DestroyWindow(root);
    return 0;
}
