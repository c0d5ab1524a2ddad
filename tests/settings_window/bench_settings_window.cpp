// Prints how long the settings window takes to open the first time (every page created), to open
// again, and to lay a page out, beside creating the same number of plain controls.
#include "native/settings/settings_snapshot.h"
#include "native/settings_window/settings_window.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady clock duration to fractional milliseconds for the printed figures.
double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Pumps every message queued on this thread, so work the window posted while opening or resizing
// finishes inside the timed span.
void Drain() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Enumeration callback that adds one to the int behind count for each window it is given, and
// returns TRUE so enumeration goes on.
BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

}  // namespace

int main() {
    using namespace brisel;
    WNDCLASSEXW host{};
    host.cbSize = sizeof(host);
    host.lpfnWndProc = ::DefWindowProcW;
    host.hInstance = ::GetModuleHandleW(nullptr);
    host.lpszClassName = L"SettingsBenchHost";
    ::RegisterClassExW(&host);
    HWND photoshop = ::CreateWindowExW(0, host.lpszClassName, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                                       300, nullptr, nullptr, host.hInstance, nullptr);
    BriselSettingsHostCallbacks callbacks;
    // The commit callback accepts every patch, so no page change is refused during the run.
    callbacks.commitSettingsPatch = [](const nlohmann::json&, std::string*) { return true; };
    BriselSettingsWindow settings(std::move(callbacks), nullptr);
    // Loads the default settings as a snapshot before opening, so the pages are built from a full
    // record.
    settings.ApplySettingsSnapshot(BriselProductSettingsToJson(BriselProductSettings{}));

    const auto openStart = Clock::now();
    // If the first open fails, the window's status text is printed and the bench exits with 1
    // before any timing is reported.
    if (!settings.Open(::GetCurrentProcessId(), "general", nullptr, "", 1.0)) {
        std::printf("settings window did not open: %s\n", settings.StatusText().c_str());
        return 1;
    }
    // Opening each remaining page builds it, and the empty entry is mapped to pickers, so all
    // seven pages are created inside the first-open time.
    for (const char* page : {"toolbar", "", "brushes", "commands", "recording", "account"}) {
        settings.Open(::GetCurrentProcessId(), *page ? page : "pickers", nullptr, "", 1.0);
    }
    Drain();
    const auto firstOpen = Clock::now() - openStart;
    // EnumChildWindows also visits descendants, so the count includes controls nested in page
    // containers; this count sets how many plain controls the baseline creates.
    int windows = 0;
    ::EnumChildWindows(settings.Window(), CountChild, reinterpret_cast<LPARAM>(&windows));

    ::ShowWindow(settings.Window(), SW_HIDE);
    // The window was hidden first, so Open shows an already built window and this span times the
    // reopen path alone.
    const auto reopenStart = Clock::now();
    settings.Open(::GetCurrentProcessId(), "general", nullptr, "", 1.0);
    Drain();
    const auto reopen = Clock::now() - reopenStart;

    // A width change invalidates the layout key, so each resize runs one full pass.
    RECT r{};
    ::GetWindowRect(settings.Window(), &r);
    constexpr int kPasses = 20;
    const auto layoutStart = Clock::now();
    // Passes alternate between one and two pixels narrower than the original width, so each width
    // differs from the one before.
    for (int i = 0; i < kPasses; ++i) {
        ::SetWindowPos(settings.Window(), nullptr, 0, 0, r.right - r.left - 1 - (i % 2), r.bottom - r.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Dividing the total by kPasses gives the average time of one pass.
    const auto layout = (Clock::now() - layoutStart) / kPasses;

    // A hidden popup parent holds the baseline controls, and destroying it destroys them all.
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    const auto plainStart = Clock::now();
    // Alternating EDIT and STATIC controls of zero size, matching the settings window's count,
    // give the baseline the first-open time is divided by.
    for (int i = 0; i < windows; ++i) {
        ::CreateWindowExW(0, i % 2 ? L"EDIT" : L"STATIC", L"text", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                          nullptr, nullptr);
    }
    const auto plain = Clock::now() - plainStart;
    ::DestroyWindow(parent);

    std::printf("settings window: %d child windows over seven pages\n", windows);
    std::printf("first open (all pages built):  %8.2f ms   %6.2fx plain controls\n", Milliseconds(firstOpen),
                Milliseconds(firstOpen) / Milliseconds(plain));
    std::printf("reopen:                        %8.2f ms\n", Milliseconds(reopen));
    std::printf("one layout pass (general page): %8.2f ms\n", Milliseconds(layout));
    std::printf("creating %d plain controls:    %8.2f ms (baseline)\n", windows, Milliseconds(plain));
    ::DestroyWindow(photoshop);
    return 0;
}
