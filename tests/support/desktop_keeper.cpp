// Keeps Wine's desktop up for a whole test run. The test tools start it detached before any test:
// it brings up the desktop process itself, so that process holds no test's output, and it stays on
// the desktop, so Wine never closes the desktop between two tests and never starts a new desktop
// process as the child of whichever test needs a window next. It prints "ready" once a window can
// be made on the display (or why not) and then waits until the Wine server ends it.

#include <windows.h>

#include <string>

namespace {

void Report(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The first call on a desktop without its process starts that process and waits until it is ready.
    ::GetDesktopWindow();
    // A top-level window needs the display driver the desktop process loaded.
    HWND probe = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   instance, nullptr);
    if (probe == nullptr) {
        Report("no window on the desktop: error " + std::to_string(::GetLastError()));
        return 1;
    }
    ::DestroyWindow(probe);
    Report("ready");
    ::Sleep(INFINITE);
    return 0;
}
