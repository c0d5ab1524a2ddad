/*
 * A tiny topmost popup whose class cursor is blank, held under the pointer so that the pointer
 * disappears while a slider HUD is dragged. Create makes the cursor, class and window once;
 * Capture sizes the window for the pointer's monitor, shows it and installs the blank cursor
 * through its own WM_SETCURSOR handling. KeepUnderPointer moves it only when the pointer leaves
 * its inner half, and Release hides it and puts back the cursor that was replaced. An optional
 * layered mode paints it fully transparent.
 */
#include "native/input/slider_hud_cursor_window.h"

#include <algorithm>
#include <cstdint>

#include "native/app/photoshop_host_process.h"
#include "native/app/scoped_win.h"

namespace brisel {
namespace {

constexpr wchar_t kCursorClassName[] = L"BriselSliderHudCursorWindow";
constexpr wchar_t kCursorWindowTitle[] = L"Brisel Brush Size Cursor Owner";

// A zero last error still yields a failure code, so a failed call never reports S_OK.
HRESULT CursorWindowLastError() {
    const DWORD error = ::GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

// Release runs first so the replaced cursor comes back; the window goes before its class is
// unregistered, and the blank cursor, which the class referenced, goes last.
BriselSliderHudCursorWindow::~BriselSliderHudCursorWindow() {
    Release();
    if (window_ != nullptr) ::DestroyWindow(window_);
    if (classAtom_ != 0) ::UnregisterClassW(kCursorClassName, instance_);
    if (blankCursor_ != nullptr) ::DestroyCursor(blankCursor_);
}

// Repeat calls reuse the cursor and class already made. A failed window creation keeps both; the
// destructor frees them.
HRESULT BriselSliderHudCursorWindow::Create(HINSTANCE instance) {
    instance_ = instance;
    if (blankCursor_ == nullptr) blankCursor_ = BriselCreateBlankCursor(instance);
    if (blankCursor_ == nullptr) return CursorWindowLastError();
    if (classAtom_ == 0) {
        WNDCLASSEXW window_class{sizeof(window_class)};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = BriselWindowObjectProc<BriselSliderHudCursorWindow>;
        window_class.hInstance = instance;
        window_class.hCursor = blankCursor_;
        window_class.lpszClassName = kCursorClassName;
        classAtom_ = ::RegisterClassExW(&window_class);
        if (classAtom_ == 0) {
            const HRESULT hr = CursorWindowLastError();
            ::DestroyCursor(blankCursor_);
            blankCursor_ = nullptr;
            return hr;
        }
    }
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    kCursorClassName, kCursorWindowTitle, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, this);
    if (window == nullptr) return CursorWindowLastError();
    return S_OK;
}

// A window that has just become layered shows nothing until UpdateLayeredWindow is called, so it
// is painted at once.
void BriselSliderHudCursorWindow::UseLayeredSurface() {
    if (window_ == nullptr || layeredSurface_) return;
    ::SetWindowLongPtrW(window_, GWL_EXSTYLE, ::GetWindowLongPtrW(window_, GWL_EXSTYLE) | WS_EX_LAYERED);
    layeredSurface_ = true;
    PaintLayeredSurface();
}

// Every pixel is zeroed, including alpha, so with per-pixel alpha the surface is fully
// transparent; the negative height makes the DIB top-down.
void BriselSliderHudCursorWindow::PaintLayeredSurface() {
    RECT rectangle{};
    if (!layeredSurface_ || !::GetWindowRect(window_, &rectangle)) return;
    SIZE size{(std::max)(rectangle.right - rectangle.left, 1L), (std::max)(rectangle.bottom - rectangle.top, 1L)};
    ScopedMemoryDC memory(::CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ScopedGdiObject<HBITMAP> pixels(::CreateDIBSection(memory.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory.Get() || !pixels || bits == nullptr) return;
    std::fill_n(static_cast<std::uint32_t*>(bits), static_cast<size_t>(size.cx) * size.cy, 0u);
    ScopedSelectObject selected(memory.Get(), pixels.Get());
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(window_, nullptr, nullptr, &size, memory.Get(), &origin, 0, &blend, ULW_ALPHA);
}

// Nothing changes while monitor, work area and DPI stay the same. Example: a cursor metric of 32
// gives a 64-pixel side, cut down to the work area when that is narrower. Clearing windowRect_
// makes the next PlaceAt move the window even to an equal rectangle.
void BriselSliderHudCursorWindow::UpdateMonitor(POINT point) {
    HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{sizeof(info)};
    ::GetMonitorInfoW(monitor, &info);
    const UINT dpi = ::GetDpiForWindow(window_);
    if (monitor == monitor_ && ::EqualRect(&info.rcWork, &workArea_) && dpi == dpi_) return;
    // Moving the hidden window onto the monitor first gives that monitor's DPI.
    const bool was_holding = holding_;
    ::ShowWindow(window_, SW_HIDE);
    ::SetWindowPos(window_, nullptr, point.x, point.y, 1, 1, SWP_NOACTIVATE | SWP_NOZORDER);
    monitor_ = monitor;
    workArea_ = info.rcWork;
    dpi_ = ::GetDpiForWindow(window_);
    const UINT cursor_dpi = dpi_ != 0 ? dpi_ : 96;
    width_ = (std::max)(::GetSystemMetricsForDpi(SM_CXCURSOR, cursor_dpi), 1) * 2;
    height_ = (std::max)(::GetSystemMetricsForDpi(SM_CYCURSOR, cursor_dpi), 1) * 2;
    width_ = (std::min)(width_, static_cast<int>(workArea_.right - workArea_.left));
    height_ = (std::min)(height_, static_cast<int>(workArea_.bottom - workArea_.top));
    windowRect_ = RECT{};
    if (was_holding) PlaceAt(point, true);
}

// Centres the window on the point and keeps it inside the work area. Example: width 64 and work
// area 0 to 1920; a point at x 10 gives left -22, raised to 0, and a point at 1915 gives left
// 1883, lowered to 1856.
void BriselSliderHudCursorWindow::PlaceAt(POINT point, bool force) {
    LONG left = point.x - width_ / 2;
    LONG top = point.y - height_ / 2;
    left = (std::max)(workArea_.left, (std::min)(left, workArea_.right - width_));
    top = (std::max)(workArea_.top, (std::min)(top, workArea_.bottom - height_));
    const RECT rectangle{left, top, left + width_, top + height_};
    if (!force && ::EqualRect(&rectangle, &windowRect_)) return;
    windowRect_ = rectangle;
    ::SetWindowPos(window_, HWND_TOPMOST, left, top, width_, height_,
                   SWP_NOACTIVATE | (holding_ ? SWP_SHOWWINDOW : 0));
    PaintLayeredSurface();
}

// Sending WM_SETCURSOR puts the blank cursor in place now rather than at the next mouse move. When
// another window is on top at the point, the holding is dropped and false tells the caller the
// pointer is still visible.
bool BriselSliderHudCursorWindow::Capture(POINT point) {
    if (window_ == nullptr) return false;
    UpdateMonitor(point);
    holding_ = true;
    PlaceAt(point, true);
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    const bool under_pointer = ::WindowFromPoint(point) == window_ &&
                               ::SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_),
                                              MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)) != 0;
    if (!under_pointer) Release();
    return under_pointer;
}

// With a 64-pixel side the inset is 16, so the pointer may move 16 pixels from the centre before
// the window follows it. The result is true whenever the window is holding, moved or not.
bool BriselSliderHudCursorWindow::KeepUnderPointer(POINT point) {
    if (!holding_ || window_ == nullptr) return false;
    const LONG inset_x = (std::max)(static_cast<LONG>(width_ / 4), 1L);
    const LONG inset_y = (std::max)(static_cast<LONG>(height_ / 4), 1L);
    RECT inner = windowRect_;
    ::InflateRect(&inner, -inset_x, -inset_y);
    if (::PtInRect(&inner, point)) return true;
    UpdateMonitor(point);
    PlaceAt(point, false);
    return true;
}

// Also hides a window left visible while not holding.
void BriselSliderHudCursorWindow::Release() {
    if (window_ != nullptr && (holding_ || ::IsWindowVisible(window_))) ::ShowWindow(window_, SW_HIDE);
    holding_ = false;
    RestoreCursor();
}

void BriselSliderHudCursorWindow::RestoreCursor() {
    // The previous cursor is put back only while the blank one is still current, so a cursor set
    // by another window in the meantime stays.
    if (cursorReplaced_ && ::GetCursor() == blankCursor_) ::SetCursor(previousCursor_);
    cursorReplaced_ = false;
    previousCursor_ = nullptr;
}

LRESULT BriselSliderHudCursorWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SETCURSOR:
            if (!holding_) break;
            {
                // Only the first replacement records the previous cursor; later ones would record
                // the blank cursor itself. Returning 1 keeps DefWindowProc from setting a cursor
                // of its own.
                HCURSOR previous = ::SetCursor(blankCursor_);
                if (!cursorReplaced_) {
                    previousCursor_ = previous;
                    cursorReplaced_ = true;
                }
            }
            return 1;
        case WM_NCHITTEST:
            // When not holding, the window lets the mouse through to the windows below.
            return holding_ ? HTCLIENT : HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_DESTROY:
            holding_ = false;
            RestoreCursor();
            return 0;
        case WM_CLOSE:
            // Hides instead of passing the message on, which would destroy the window.
            Release();
            return 0;
        case WM_PAINT:
            ::ValidateRect(window_, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace brisel
