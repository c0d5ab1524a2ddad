/*
 * Creates and runs a topmost popup window that never takes focus and shows the colour pickers. Its
 * size comes from the visible profiles, the layout settings, the DPI probed at the target point
 * and a HUD scale percent. Create registers the class and builds the window, label and graphics.
 * ShowAt is the common path behind Present, Represent and UpdateLayout: it hides the window,
 * cancels any drag or edit, stores the settings, places the window, renders, and shows it only
 * after the first frame is committed. Render requests are posted as custom messages that flags
 * merge, and the first failure is kept in firstFailure_, reported once, and ends the window.
 */
#include "native/color_picker/color_picker_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "native/app/photoshop_host_process.h"
#include "native/color_picker/picker_window_region.h"
#include "native/color_picker/wheel_shader_compiler.h"
#include "native/settings/settings_validation.h"

namespace brisel {
namespace {

constexpr wchar_t kClassName[] = L"BriselHudWindow";
constexpr wchar_t kTitle[] = L"Brisel";

// Returns E_FAIL when no error code is set, so a failed call never maps to HRESULT_FROM_WIN32(0),
// which is S_OK.
HRESULT LastErrorHResult() {
    const DWORD error = ::GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Reads the DPI that a 1x1 hidden popup gets at the point. The probe is destroyed before either
// check, so no failure path leaks it. Only a per-monitor-aware result is accepted; any other
// awareness gives E_UNEXPECTED and leaves *dpi at 0.
HRESULT ProbeWindowDpi(POINT point, HINSTANCE instance, UINT* dpi) {
    *dpi = 0;
    HWND probe = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, point.x, point.y, 1,
                                   1, nullptr, nullptr, instance, nullptr);
    if (probe == nullptr) return LastErrorHResult();
    const UINT value = ::GetDpiForWindow(probe);
    const DPI_AWARENESS awareness = ::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(probe));
    ::DestroyWindow(probe);
    // A DPI of 0 would become a divisor of the window's scale.
    if (value == 0) return E_FAIL;
    if (awareness != DPI_AWARENESS_PER_MONITOR_AWARE) return E_UNEXPECTED;
    *dpi = value;
    return S_OK;
}

// If the monitor nearest the point cannot be read, this falls back to the work area from
// SystemParametersInfo.
BriselRectD WorkAreaAt(POINT point) {
    MONITORINFO info{sizeof(info)};
    HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) {
        RECT area{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        return {static_cast<double>(area.left), static_cast<double>(area.top), static_cast<double>(area.right),
                static_cast<double>(area.bottom)};
    }
    return {static_cast<double>(info.rcWork.left), static_cast<double>(info.rcWork.top),
            static_cast<double>(info.rcWork.right), static_cast<double>(info.rcWork.bottom)};
}

// Left and top rounded up, right and bottom down, so the window never leaves the fitted rectangle.
RECT PixelRect(const BriselRectD& rect) {
    // For example, 10.2 to 109.8 becomes 11 to 109.
    return {static_cast<LONG>(std::ceil(rect.left)), static_cast<LONG>(std::ceil(rect.top)),
            static_cast<LONG>(std::floor(rect.right)), static_cast<LONG>(std::floor(rect.bottom))};
}

}  // namespace

// Windows are destroyed before the class is unregistered, because a class cannot be unregistered
// while a window of it exists.
BriselColorPickerWindow::~BriselColorPickerWindow() {
    DestroyWindows();
    if (classAtom_ != 0) ::UnregisterClassW(kClassName, instance_);
    graphics_.Release();
}

// Returns a reference into profiles_, so it is only valid until profiles_ is next assigned.
const std::vector<std::string>& BriselColorPickerWindow::VisibleProfiles(BriselPickerPresentation presentation) const {
    return presentation == kBriselPickerPersistent ? profiles_.persistentVisiblePickerProfiles
                                                   : profiles_.visiblePickerProfiles;
}

bool BriselColorPickerWindow::VerticalFor(BriselPickerPresentation presentation) const {
    return presentation == kBriselPickerPersistent ? layout_.persistentVertical : layout_.vertical;
}

BriselPickerLayoutInput BriselColorPickerWindow::LayoutInputFor(BriselPickerPresentation presentation) const {
    return {VerticalFor(presentation), layout_.colorPickerDiameterDip};
}

void BriselColorPickerWindow::Report(std::string_view text) const {
    if (reportError_) reportError_(text);
}

// The work runs in order: cursors, the class (registered once per object because classAtom_ is
// kept), the window, the label, the region, the graphics and a first frame. On failure the windows
// are destroyed but the class stays registered until the destructor runs.
HRESULT BriselColorPickerWindow::Create(HINSTANCE instance) {
    instance_ = instance;
    pickerCursor_ = ::LoadCursorW(instance, MAKEINTRESOURCEW(kBriselPickerCursorResource));
    if (pickerCursor_ == nullptr) return LastErrorHResult();
    blankCursor_ = ScopedCursor(BriselCreateBlankCursor(instance));
    if (blankCursor_.Get() == nullptr) return LastErrorHResult();
    if (classAtom_ == 0) {
        WNDCLASSEXW window_class{sizeof(window_class)};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = &BriselWindowObjectProc<BriselColorPickerWindow>;
        window_class.hInstance = instance;
        window_class.hCursor = pickerCursor_;
        window_class.lpszClassName = kClassName;
        classAtom_ = ::RegisterClassExW(&window_class);
        if (classAtom_ == 0) return LastErrorHResult();
    }
    // Sized for the pickers of a quick presentation at scale 1, centred on the work area.
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // A hidden presentation is sized like the quick one, since only the persistent presentation
    // has its own profile list.
    const BriselPickerPresentation sizing = presentation_ == kBriselPickerPersistent ? presentation_ : kBriselPickerQuick;
    const BriselSizeD size =
        BriselPickerWindowSize(static_cast<int>(VisibleProfiles(sizing).size()), LayoutInputFor(sizing), 1.0);
    const BriselRectD work{static_cast<double>(area.left), static_cast<double>(area.top),
                           static_cast<double>(area.right), static_cast<double>(area.bottom)};
    const RECT rect = PixelRect(BriselFitRectInWorkArea(
        size, {(work.left + work.right) / 2.0, (work.top + work.bottom) / 2.0}, work));
    // NOACTIVATE and TOOLWINDOW keep the window out of focus and off the taskbar.
    // NOREDIRECTIONBITMAP leaves it without a GDI surface, so everything visible comes from
    // graphics_.
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    kClassName, kTitle, WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                                    rect.bottom - rect.top, nullptr, nullptr, instance, this);
    if (window == nullptr) return LastErrorHResult();
    HRESULT hr = label_.Create(window_);
    if (SUCCEEDED(hr)) hr = UpdateWindowRegion();
    if (SUCCEEDED(hr)) {
        graphics_.SetLayout(LayoutInputFor(sizing));
        hr = graphics_.Initialize(window_);
    }
    // If graphics falls back to the CPU colour field, the wheel shader failure is sent to
    // diagnostics; creation still succeeds.
    if (SUCCEEDED(hr) && graphics_.UsesCpuColorField() && diagnostics_) {
        diagnostics_(kBriselWheelShaderFailedEvent, BriselDescribeWheelShaderFailure(BriselWheelShaders()));
    }
    if (SUCCEEDED(hr)) {
        ApplyProfilesToGraphics();
        hr = graphics_.RenderFrame();
    }
    if (FAILED(hr)) {
        DestroyWindows();
        return hr;
    }
    return S_OK;
}

// Invalid profile settings are rejected with E_INVALIDARG before anything is stored. If neither
// the position nor any input to the layout changed, the settings are only stored. Otherwise the
// window is shown again through ShowAt and keeps its current visibility.
HRESULT BriselColorPickerWindow::UpdateLayout(const BriselPickerLayoutSettings& layout,
                                              const BriselPickerProfileProductSettings& profiles) {
    if (!BriselIsValidPickerProfileSettings(profiles)) return E_INVALIDARG;
    const BriselPickerPresentation current = presentation_;
    const bool persistent = current == kBriselPickerPersistent;
    const bool position_changed =
        persistent ? (layout.persistentPositionX != layout_.persistentPositionX ||
                      layout.persistentPositionY != layout_.persistentPositionY)
                   : (layout.quickPositionX != layout_.quickPositionX || layout.quickPositionY != layout_.quickPositionY);
    const std::vector<std::string>& old_visible = VisibleProfiles(current);
    const std::vector<std::string>& new_visible =
        persistent ? profiles.persistentVisiblePickerProfiles : profiles.visiblePickerProfiles;
    const bool new_vertical = persistent ? layout.persistentVertical : layout.vertical;
    const bool has_oklch = std::find(new_visible.begin(), new_visible.end(), "oklch") != new_visible.end();
    // The arcs flag only counts when an "oklch" entry is visible; toggling arcs with no such entry
    // does not trigger a relayout.
    const bool relayout = !(new_vertical == VerticalFor(current) &&
                            layout.colorPickerDiameterDip == layout_.colorPickerDiameterDip && new_visible == old_visible &&
                            (profiles.oklchLightnessArcsEnabled == profiles_.oklchLightnessArcsEnabled || !has_oklch));
    if (!position_changed && !relayout) {
        layout_ = layout;
        profiles_ = profiles;
        return S_OK;
    }
    POINT centre{};
    RECT rect{};
    // When only the layout changed, the window keeps its current centre. When the position
    // changed, the centre comes from the new settings; a quick presentation's centre is relative
    // to invocation_.
    if (window_ != nullptr && ::GetWindowRect(window_, &rect) && !position_changed) {
        centre = {rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
    } else if (persistent) {
        centre = {layout.persistentPositionX, layout.persistentPositionY};
    } else {
        centre = {invocation_.x + layout.quickPositionX, invocation_.y + layout.quickPositionY};
    }
    if (window_ == nullptr) {
        // Before the window exists the settings only wait for the first presentation.
        layout_ = layout;
        profiles_ = profiles;
        return S_OK;
    }
    return ShowAt(current, layout, profiles, centre, shown_);
}

void BriselColorPickerWindow::ApplyLayoutSettings(const BriselPickerLayoutSettings& layout) {
    const HRESULT hr = UpdateLayout(layout, profiles_);
    if (FAILED(hr)) ReportFailure(hr, "apply color picker layout settings");
}

// The percent is stored even while hidden and takes effect at the next placement through
// PlaceAtPoint.
void BriselColorPickerWindow::SetHudScalePercent(std::int32_t percent) {
    if (percent == hudScalePercent_) return;
    hudScalePercent_ = percent;
    if (!shown_) return;
    const HRESULT hr = Represent();
    if (FAILED(hr)) ReportFailure(hr, "apply color picker HUD size");
}

// Interaction is reset before the arcs are toggled, so an arc interaction cannot outlive the arcs.
// Profile ids keep the order of the visible list, so index i matches picker i in the layout and
// the region.
void BriselColorPickerWindow::ApplyProfilesToGraphics() {
    graphics_.SetLayout(LayoutInputFor(presentation_));
    if (graphics_.LightnessArcsEnabled() != profiles_.oklchLightnessArcsEnabled) {
        graphics_.State().ResetInteraction();
        graphics_.SetLightnessArcsEnabled(profiles_.oklchLightnessArcsEnabled);
    }
    std::vector<std::int32_t> ids;
    for (const std::string& id : VisibleProfiles(presentation_)) ids.push_back(BriselPickerProfileFromId(id));
    graphics_.SetProfiles(ids);
}

// Builds the window region and starts it empty. The whole client area is added during a pointer
// edit. Each picker with a positive radius adds a disc of hitRadius, and OKLCH pickers add two
// lightness arc bands when arcs are enabled. Points outside the region do not reach this window.
HRESULT BriselColorPickerWindow::UpdateWindowRegion() {
    if (window_ == nullptr) return E_HANDLE;
    ScopedGdiObject<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
    if (!region) return LastErrorHResult();
    RECT client{};
    ::GetClientRect(window_, &client);
    if (pointerEdit_) {
        // The dragging pointer must never fall off the window.
        ScopedGdiObject<HRGN> whole(::CreateRectRgn(0, 0, client.right, client.bottom));
        ::CombineRgn(region.Get(), region.Get(), whole.Get(), RGN_OR);
    }
    // The layout is computed from the client size and the visible list, while the profile ids come
    // from graphics_; index i is checked only against the graphics list.
    const BriselPickerLayout layout =
        BriselComputePickerLayout(client.right, client.bottom, static_cast<int>(VisibleProfiles(presentation_).size()),
                                  LayoutInputFor(presentation_));
    const std::vector<std::int32_t>& profiles = graphics_.Profiles();
    for (int i = 0; i < layout.count; ++i) {
        const BriselPickerLayout::Picker& picker = layout.pickers[i];
        if (picker.radius <= 0.0) continue;
        DWORD error = BriselAddDiscRegion(region.Get(), picker.x, picker.y, layout.hitRadius);
        if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
        if (i < static_cast<int>(profiles.size()) && profiles[i] == kBriselPickerProfileOklch &&
            profiles_.oklchLightnessArcsEnabled) {
            for (int number = 1; number <= 2; ++number) {
                error = BriselAddArcBandRegion(region.Get(),
                                               BriselLightnessArc(picker.x, picker.y, picker.radius, number));
                if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
            }
        }
    }
    ::SetLastError(0);
    // The window owns the region from here on.
    if (::SetWindowRgn(window_, region.Get(), TRUE) == 0) return LastErrorHResult();
    // Released only after success; on any earlier return, ScopedGdiObject still owns and frees the
    // region.
    region.Release();
    return S_OK;
}

// When dpiProbe_ is set it replaces the probe window.
HRESULT BriselColorPickerWindow::ProbeDpi(POINT point, UINT* dpi) const {
    if (dpiProbe_) return dpiProbe_(point, dpi);
    return ProbeWindowDpi(point, instance_, dpi);
}

// For example, hudScalePercent_ 125 at DPI 144 gives a scale of 125 × 1.5 / 100 = 1.875.
HRESULT BriselColorPickerWindow::PlaceAtPoint(POINT centre) {
    const BriselRectD work = WorkAreaAt(centre);
    UINT dpi = 0;
    HRESULT hr = ProbeDpi(centre, &dpi);
    if (FAILED(hr)) return hr;
    if (dpi == 0) return E_FAIL;
    const double scale = hudScalePercent_ * (dpi / 96.0) / 100.0;
    const BriselSizeD size =
        BriselPickerWindowSize(static_cast<int>(VisibleProfiles(presentation_).size()), LayoutInputFor(presentation_), scale);
    const RECT rect = PixelRect(BriselFitRectInWorkArea(size, {static_cast<double>(centre.x), static_cast<double>(centre.y)}, work));
    // dpi_ is set before the move, so a WM_DPICHANGED caused by this move carries the same DPI and
    // does not trigger another placement.
    dpi_ = dpi;
    if (!::SetWindowPos(window_, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        SWP_NOACTIVATE)) {
        return LastErrorHResult();
    }
    return UpdateWindowRegion();
}

// The window is always hidden, and any drag or edit cancelled, before anything can fail. Settings
// are stored before placement, so they stay even if placement fails. With show false the window is
// placed and rendered but stays hidden.
HRESULT BriselColorPickerWindow::ShowAt(BriselPickerPresentation presentation, const BriselPickerLayoutSettings& layout,
                                        const BriselPickerProfileProductSettings& profiles, POINT centre, bool show) {
    if (shown_ && window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
    shown_ = false;
    CancelWindowDrag();
    CancelPointerEdit();
    EndPointerEdit(false);
    // A recorded failure has already destroyed the window, so every later call returns that
    // failure.
    if (FAILED(firstFailure_)) return firstFailure_;
    if (window_ == nullptr) return E_HANDLE;
    presentation_ = presentation;
    layout_ = layout;
    profiles_ = profiles;
    ApplyProfilesToGraphics();
    HRESULT hr = PlaceAtPoint(centre);
    if (SUCCEEDED(hr)) hr = graphics_.RenderFrame();
    if (FAILED(hr) || !show) return hr;
    // The first frame must be on screen before the window is.
    hr = graphics_.WaitForCommit();
    if (FAILED(hr)) return hr;
    ::SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    shown_ = true;
    return S_OK;
}

// Showing the presentation that is already shown does nothing. The persistent presentation needs a
// saved position. A quick presentation uses the invocation point, or the cursor if there is none,
// and stores it in invocation_ for Represent and for saving drag positions.
void BriselColorPickerWindow::Present(BriselPickerPresentation presentation, BriselPickerInvocation invocation) {
    if (presentation == kBriselPickerHidden) {
        Hide();
        return;
    }
    if (shown_ && presentation == presentation_) return;
    POINT centre{};
    if (presentation == kBriselPickerPersistent) {
        if (!layout_.persistentPositionInitialized) {
            Report("The persistent color picker has no saved position.");
            return;
        }
        centre = {layout_.persistentPositionX, layout_.persistentPositionY};
    } else {
        POINT point = invocation.point;
        if (!invocation.hasPoint && !::GetCursorPos(&point)) {
            ReportFailure(LastErrorHResult(), "read Q invocation position");
            return;
        }
        invocation_ = point;
        centre = {point.x + layout_.quickPositionX, point.y + layout_.quickPositionY};
    }
    const HRESULT hr = ShowAt(presentation, layout_, profiles_, centre, true);
    if (FAILED(hr)) ReportFailure(hr, "present color picker layout");
}

// Places the window again from the stored settings rather than its current position, for example
// after a DPI or HUD scale change.
HRESULT BriselColorPickerWindow::Represent() {
    const POINT centre = presentation_ == kBriselPickerPersistent
                             ? POINT{layout_.persistentPositionX, layout_.persistentPositionY}
                             : POINT{invocation_.x + layout_.quickPositionX, invocation_.y + layout_.quickPositionY};
    return ShowAt(presentation_, layout_, profiles_, centre, shown_);
}

void BriselColorPickerWindow::Hide() {
    if (window_ == nullptr || !shown_) return;
    ::ShowWindow(window_, SW_HIDE);
    shown_ = false;
    CancelWindowDrag();
    CancelPointerEdit();
    EndPointerEdit(false);
}

// The window must be the one at the point on screen before the graphics hit test runs in client
// coordinates.
bool BriselColorPickerWindow::HitTest(POINT point) const {
    if (!shown_ || window_ == nullptr || !graphics_.IsReady()) return false;
    if (::WindowFromPoint(point) != window_) return false;
    POINT client = point;
    if (!::ScreenToClient(window_, &client)) return false;
    return graphics_.HitTest(client.x, client.y);
}

// Returns true when the caller's change has been held back until the window drag ends.
bool BriselColorPickerWindow::DeferPresentationChange() {
    if (!dragActive_) return false;
    presentationChangeDeferred_ = true;
    return true;
}

// Merges requests: at most one overlay message is queued, and none while a full render is queued.
// If PostMessage fails the flag stays false, so the next request tries again.
void BriselColorPickerWindow::RequestRender() {
    if (!shown_ || window_ == nullptr) return;
    if (graphics_.NeedsFullRender()) {
        RequestFullRender();
        return;
    }
    if (!overlayRenderPosted_ && !fullRenderPosted_) {
        overlayRenderPosted_ = ::PostMessageW(window_, kBriselPickerOverlayRenderMessage, 0, 0) != FALSE;
    }
}

void BriselColorPickerWindow::RequestFullRender() {
    if (!shown_ || window_ == nullptr || fullRenderPosted_) return;
    fullRenderPosted_ = ::PostMessageW(window_, kBriselPickerFullRenderMessage, 0, 0) != FALSE;
}

// Only the first failure is recorded and reported, and a success code passed in becomes E_FAIL.
// The message is cut to fit 192 bytes. Destroying the window leads to WM_DESTROY posting quit with
// this code.
void BriselColorPickerWindow::ReportFailure(HRESULT hr, std::string_view action) {
    if (FAILED(firstFailure_)) return;
    firstFailure_ = SUCCEEDED(hr) ? E_FAIL : hr;
    char text[192];
    std::snprintf(text, sizeof(text), "Could not %.*s (HRESULT 0x%08lX).", static_cast<int>(action.size()), action.data(),
                  static_cast<unsigned long>(firstFailure_));
    Report(text);
    if (window_ != nullptr) ::DestroyWindow(window_);
}

void BriselColorPickerWindow::DestroyWindows() {
    if (window_ != nullptr) ::DestroyWindow(window_);
    label_.Destroy();
}

// Display changes are ignored while hidden and held back during a window drag.
void BriselColorPickerWindow::HandleDisplayChange(std::string_view action) {
    if (!shown_) return;
    if (dragActive_) {
        presentationChangeDeferred_ = true;
        return;
    }
    if (presentationChanged_) presentationChanged_();
    const HRESULT hr = Represent();
    if (FAILED(hr)) ReportFailure(hr, action);
}

LRESULT BriselColorPickerWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY: {
        dragActive_ = false;
        label_.Destroy();
        const bool editing = pointerEdit_;
        CancelPointerEdit();
        if (editing) EndPointerEdit(false);
        graphics_.Release();
        shown_ = false;
        ::PostQuitMessage(FAILED(firstFailure_) ? static_cast<int>(firstFailure_) : 0);
        return 0;
    }
    case WM_SIZE: {
        const UINT width = LOWORD(lparam);
        const UINT height = HIWORD(lparam);
        // A zero width or height is ignored, leaving the region and buffers as they were.
        if (width == 0 || height == 0) return 0;
        HRESULT hr = UpdateWindowRegion();
        if (FAILED(hr)) {
            ReportFailure(hr, "resize Q visible region");
            return 0;
        }
        if (graphics_.IsReady()) {
            hr = graphics_.Resize(width, height);
            if (FAILED(hr)) {
                ReportFailure(hr, "resize Q graphics buffers");
                return 0;
            }
        }
        RequestFullRender();
        return 0;
    }
    // The content comes from graphics_, so painting only validates the update region and asks for
    // a full render.
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        ::BeginPaint(window_, &paint);
        ::EndPaint(window_, &paint);
        RequestFullRender();
        return 0;
    }
    case WM_CLOSE:
        ::DestroyWindow(window_);
        return 0;
    case WM_SETTINGCHANGE:
        if (wparam == SPI_SETWORKAREA) HandleDisplayChange("reposition picker after display change");
        return ::DefWindowProcW(window_, message, wparam, lparam);
    case WM_DISPLAYCHANGE:
        HandleDisplayChange("reposition picker after display change");
        return 0;
    case WM_DPICHANGED:
        // Reacts only when the new DPI differs from the one the window was placed for.
        if (shown_ && LOWORD(wparam) != dpi_) HandleDisplayChange("apply color picker display DPI");
        return 0;
    case WM_CANCELMODE: {
        CancelWindowDrag();
        const bool editing = pointerEdit_;
        CancelPointerEdit();
        if (editing) {
            if (graphics_.NeedsFullRender()) {
                RequestFullRender();
            } else {
                RequestRender();
            }
        }
        return 0;
    }
    // Unlike WM_CANCELMODE, this ends the pointer edit without ending the session edit or
    // restoring the session colour.
    case WM_CAPTURECHANGED:
        if (pointerEdit_) {
            EndPointerEdit(false);
            RequestFullRender();
        }
        return 0;
    // These return 0 without DefWindowProc; left button and move handling is in
    // HandlePointerEvent.
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        return 0;
    case WM_RBUTTONDOWN:
        // The short casts keep negative coordinates negative.
        if (shown_) SwitchProfileAt(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lparam) == HTCLIENT) {
            ::SetCursor(pointerEdit_ ? blankCursor_.Get() : pickerCursor_);
            return TRUE;
        }
        return ::DefWindowProcW(window_, message, wparam, lparam);
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    // During an edit the whole window takes the pointer; elsewhere, points that miss a picker are
    // passed to the window beneath.
    case WM_NCHITTEST: {
        if (pointerEdit_) return HTCLIENT;
        POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        ::ScreenToClient(window_, &point);
        return graphics_.HitTest(point.x, point.y) ? HTCLIENT : HTTRANSPARENT;
    }
    case WM_ERASEBKGND:
        return 1;
    // A full render clears both flags, because it draws the feedback as well.
    case kBriselPickerFullRenderMessage:
        fullRenderPosted_ = false;
        overlayRenderPosted_ = false;
        if (shown_ && graphics_.IsReady()) {
            const HRESULT hr = graphics_.RenderFrame();
            if (FAILED(hr)) ReportFailure(hr, "render Q color picker");
        }
        return 0;
    case kBriselPickerOverlayRenderMessage:
        overlayRenderPosted_ = false;
        if (shown_ && graphics_.IsReady()) {
            const HRESULT hr = graphics_.RenderFeedback();
            if (FAILED(hr)) ReportFailure(hr, "render Q color feedback");
        }
        return 0;
    default:
        return ::DefWindowProcW(window_, message, wparam, lparam);
    }
}

}  // namespace brisel
