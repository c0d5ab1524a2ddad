/*
 * Runs the brush gesture window, a topmost, non-activating popup that shows the size circle or the
 * opacity dial through its graphics object. It also turns pointer travel into brush values that it
 * queues on the command sink. Create builds the class, window, label and graphics. Begin starts a
 * gesture, Track feeds it pointer positions, SwitchMode, CommitAndPause and Resume change its mode
 * or pause it, and End clears it. PlaceAndDraw is their shared step for positioning and redrawing.
 * A drawing failure records graphicsError_ and destroys the window, and WM_DESTROY then posts a
 * quit carrying that error.
 */
#include "native/input/brush_parameter_hud.h"

#include <commctrl.h>

#include "native/bridge/snapshot_records.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace brisel {
namespace {

constexpr wchar_t kClassName[] = L"BriselSliderHudWindow";
constexpr wchar_t kWindowTitle[] = L"Brisel Brush Parameter HUD";

// A failed call can leave GetLastError at 0; E_FAIL keeps the result a failure in that case.
HRESULT LastErrorResult() {
    const DWORD error = ::GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Returns 0 when the probe window cannot be made or is not per-monitor aware, because its DPI
// would then not be the monitor's own.
UINT ProbeWindowDpi(POINT anchor, HINSTANCE instance) {
    // A 1 x 1 window at the anchor tells the DPI of the monitor the display will stand on.
    HWND probe = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, anchor.x, anchor.y, 1, 1,
                                   nullptr, nullptr, instance, nullptr);
    if (probe == nullptr) return 0;
    UINT dpi = 0;
    const DPI_AWARENESS awareness = ::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(probe));
    if (awareness == DPI_AWARENESS_PER_MONITOR_AWARE) dpi = ::GetDpiForWindow(probe);
    ::DestroyWindow(probe);
    return dpi;
}

}  // namespace

// The callbacks are cleared first so that messages sent while the window is destroyed cannot call
// into the owner; the window must be gone before its class can be unregistered.
BriselBrushParameterHud::~BriselBrushParameterHud() {
    reportError_ = nullptr;
    presentationChanged_ = nullptr;
    label_.Destroy();
    if (window_ != nullptr) ::DestroyWindow(window_);
    if (classAtom_ != 0) ::UnregisterClassW(kClassName, instance_);
    graphics_.Release();
}

HRESULT BriselBrushParameterHud::Create(HINSTANCE instance) {
    // Once a graphics failure is recorded, Create returns it instead of building another window.
    if (graphicsError_ < 0) return graphicsError_;
    instance_ = instance;
    // The class is registered once per object and reused when Create runs again.
    if (classAtom_ == 0) {
        WNDCLASSEXW window_class{sizeof(window_class)};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = BriselWindowObjectProc<BriselBrushParameterHud>;
        window_class.hInstance = instance;
        window_class.lpszClassName = kClassName;
        classAtom_ = ::RegisterClassExW(&window_class);
        if (classAtom_ == 0) return LastErrorResult();
    }
    // The window starts 96 x 96 at the origin and stays hidden until PlaceAndDraw moves and shows
    // it.
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    kClassName, kWindowTitle, WS_POPUP, 0, 0, 96, 96, nullptr, nullptr, instance, this);
    if (window == nullptr) return LastErrorResult();
    HRESULT hr = label_.Create(window);
    if (SUCCEEDED(hr)) hr = graphics_.Initialize(window);
    if (FAILED(hr)) {
        label_.Destroy();
        // The caller reports the failure and waits until its errors are dismissed; a quit posted by
        // this window's destruction would end that wait at once.
        destroyingAfterFailedCreate_ = true;
        ::DestroyWindow(window);
        destroyingAfterFailedCreate_ = false;
        // Clearing window_ makes Healthy false, so no gesture can start on the destroyed window.
        window_ = nullptr;
        return hr;
    }
    return S_OK;
}

void BriselBrushParameterHud::Report(std::string_view text) const {
    if (reportError_) reportError_(text);
}

void BriselBrushParameterHud::ReportGraphicsFailure(const char* action, HRESULT hr) {
    char text[192];
    // The message is cut to fit the 192-character buffer, with the HRESULT as eight hex digits.
    std::snprintf(text, sizeof(text), "Could not %.*s (HRESULT 0x%08lX).", static_cast<int>(std::strlen(action)), action,
                  static_cast<unsigned long>(hr));
    Report(text);
}

// An unchanged percent does nothing. A new one redraws a running, unpaused gesture at once, and a
// failed redraw marks the display failed and hides it.
void BriselBrushParameterHud::SetHudScalePercent(int percent) {
    if (percent == hudScalePercent_) return;
    hudScalePercent_ = percent;
    if (active_ && !paused_ && !PlaceAndDraw()) {
        failed_ = true;
        Hide();
    }
}

void BriselBrushParameterHud::SetBrushSynchronizationStatus(bool pending, std::string_view text) {
    // When SetText returns false, nothing else is changed.
    if (!label_.SetText(pending ? 1 : 0, text)) return;
    if (StatusShown() && active_) {
        // The display's value can no longer be trusted against Photoshop's.
        if (mode_ == kBriselBrushSize) parameters_.size = parameters_.ClampSize(startSize_);
        End();
    }
    // The shown window is placed and drawn again after the label changes.
    if (shown_) PlaceAndDraw();
}

void BriselBrushParameterHud::ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) {
    // Without a document, every availability flag is false.
    const BriselBrushAvailability availability =
        snapshot.documentAvailable
            ? BriselBrushAvailability{snapshot.sizeAvailable, snapshot.opacityAvailable, snapshot.flowAvailable,
                                      snapshot.hardnessAvailable, snapshot.angleAvailable}
            : BriselBrushAvailability{};
    parameters_.sizeAvailable = availability.size;
    parameters_.opacityAvailable = availability.opacity;
    parameters_.flowAvailable = availability.flow;
    parameters_.hardnessAvailable = availability.hardness;
    parameters_.angleAvailable = availability.angle;
    // A running gesture ends when the document is gone or its own parameter stops being available.
    if (active_ && (!snapshot.documentAvailable || !parameters_.IsAvailable(mode_))) End();
    if (!snapshot.documentAvailable || active_) return;
    parameters_.Assign(snapshot.sizePx, snapshot.opacity, snapshot.flow, snapshot.hardness, snapshot.angle, snapshot.zoom,
                       availability);
}

bool BriselBrushParameterHud::CanShow(int mode) const {
    return Healthy() && !StatusShown() && parameters_.IsAvailable(mode);
}

bool BriselBrushParameterHud::Begin(POINT point, HWND rootWindow, int mode) {
    if (!Healthy() || StatusShown() || active_ || !parameters_.IsAvailable(mode)) return false;
    // startSize_ later decides whether a size commit changed anything and is the value restored
    // when a status appears.
    runningSize_ = startSize_ = parameters_.size;
    rootWindow_ = rootWindow;
    anchor_ = lastPoint_ = point;
    mode_ = mode;
    changed_ = false;
    active_ = true;
    failed_ = false;
    paused_ = false;
    // On failure, the gesture is cleared so that a later Begin starts from a clean state.
    if (!ProbeDpi() || !PlaceAndDraw()) {
        Hide();
        ClearGesture();
        return false;
    }
    return true;
}

bool BriselBrushParameterHud::ProbeDpi() {
    // An injected probe replaces the probe window.
    const UINT dpi = dpiProbe_ ? dpiProbe_(anchor_) : ProbeWindowDpi(anchor_, instance_);
    // A DPI of 0 would become a divisor of every opacity and angle change.
    if (dpi == 0) {
        Report("Cannot determine the brush gesture display DPI.");
        return false;
    }
    dpi_ = static_cast<double>(dpi);
    return true;
}

// Uses the work area of the monitor nearest the anchor, cut to the root window's rectangle while
// that window exists; no overlap gives an empty rectangle. The full monitor rectangle goes out
// through monitor.
RECT BriselBrushParameterHud::Bounds(RECT* monitor) const {
    MONITORINFO info{sizeof(info)};
    ::GetMonitorInfoW(::MonitorFromPoint(anchor_, MONITOR_DEFAULTTONEAREST), &info);
    if (monitor != nullptr) *monitor = info.rcMonitor;
    RECT bounds = info.rcWork;
    RECT root{};
    if (rootWindow_ != nullptr && ::IsWindow(rootWindow_) && ::GetWindowRect(rootWindow_, &root)) {
        RECT both{};
        if (!::IntersectRect(&both, &bounds, &root)) both = RECT{};
        bounds = both;
    }
    return bounds;
}

bool BriselBrushParameterHud::MoveWindowTo(const RECT& rectangle) {
    RECT current{};
    ::GetWindowRect(window_, &current);
    // An unchanged rectangle skips SetWindowPos, so steady pointer moves do not reposition the
    // window each time; a move also reasserts topmost order.
    if (SameRect(current, rectangle)) return true;
    return ::SetWindowPos(window_, HWND_TOPMOST, rectangle.left, rectangle.top, rectangle.right - rectangle.left,
                          rectangle.bottom - rectangle.top, SWP_NOACTIVATE) != FALSE;
}

// Returns true when the display was drawn or deliberately hidden (paused, angle mode, or a circle
// too large to fit), and false when placement or drawing failed.
bool BriselBrushParameterHud::PlaceAndDraw() {
    if (graphicsError_ < 0 || window_ == nullptr) return false;
    if (paused_ || mode_ == kBriselBrushAngle) {
        Hide();
        return true;
    }
    RECT monitor{};
    bounds_ = Bounds(&monitor);
    HRESULT drawn = S_OK;
    const char* action = nullptr;
    if (mode_ == kBriselBrushSize) {
        // The monitor width is kept for ApplySizeDelta in Update.
        monitorWidth_ = static_cast<double>(monitor.right - monitor.left);
        placement_ = BriselPlaceCircleInBounds(anchor_, parameters_.ScreenDiameter(), bounds_, 2);
        // Placement status 0 fails this step.
        if (placement_.status == 0) return false;
        if (placement_.status == 2) {
            // The circle does not fit: the gesture goes on without a display.
            Hide();
            return true;
        }
        MoveWindowTo(placement_.rectangle);
        action = "render brush size gesture";
        drawn = graphics_.DrawSizeCircle(placement_, parameters_.circleColorRgb);
    } else {
        // The scale is dpi / 96 times percent / 100; 144 DPI at 125% gives 1.5 × 1.25 = 1.875.
        const double scale = dpi_ / 96.0 * hudScalePercent_ / 100.0;
        const auto [square, fits] = BriselPlaceSquareInBounds(anchor_, bounds_, scale);
        if (!fits) {
            Report("There is not enough space to display the opacity control.");
            return false;
        }
        MoveWindowTo(square);
        action = "render brush opacity gesture";
        drawn = graphics_.DrawOpacityDial(parameters_.opacity, scale, parameters_.circleColorRgb);
    }
    // The failure is reported and only the first error is kept in graphicsError_. Destroying the
    // window makes WM_DESTROY post a quit with that error; size mode also marks the display failed
    // and hides it first.
    if (FAILED(drawn)) {
        ReportGraphicsFailure(action, drawn);
        if (graphicsError_ >= 0) graphicsError_ = drawn;
        if (mode_ == kBriselBrushSize) {
            failed_ = true;
            Hide();
        }
        ::DestroyWindow(window_);
        return false;
    }
    // The window is shown on its first successful draw without activation, so focus stays where it
    // was.
    if (!shown_) {
        ::ShowWindow(window_, SW_SHOWNOACTIVATE);
        shown_ = true;
    }
    return true;
}

bool BriselBrushParameterHud::Update(POINT point, bool commit) {
    // Travel is measured from the previous call's point, so each call uses only the newest
    // movement.
    const double dx = static_cast<double>(point.x - lastPoint_.x);
    const double dy = static_cast<double>(point.y - lastPoint_.y);
    lastPoint_ = point;
    if (mode_ == kBriselBrushSize) {
        // With vertical adjustment on, moving up also grows the size: 10 right and 5 up gives 10 -
        // (-5) = 15. A redraw happens only when ApplySizeDelta returns true.
        const double delta = parameters_.verticalSizeAdjustmentEnabled ? dx - dy : dx;
        if (parameters_.ApplySizeDelta(&runningSize_, delta, monitorWidth_) && !PlaceAndDraw()) {
            failed_ = true;
            Hide();
            return false;
        }
        // Size values are never previewed: Photoshop redraws its own cursor too slowly for that.
        if (!commit) return true;
        // A commit that ends at the clamped start size sends nothing.
        if (parameters_.DisplaySize() == parameters_.ClampSize(startSize_)) return true;
        return Submit(kBriselBrushSize, true);
    }
    // Travel is converted to 96-DPI units, so the same hand movement gives the same change on any
    // monitor.
    const double unit = 96.0 / dpi_;
    bool changed_now = false;
    if (mode_ == kBriselBrushOpacity) {
        const double before = parameters_.opacity;
        // 200 units of horizontal travel span the whole range; at 192 DPI the unit is 0.5, so 100
        // pixels right adds 100 × 0.5 / 200 = 0.25.
        parameters_.opacity = BriselClampBrushUnit(parameters_.opacity + dx * unit / 200.0);
        changed_now = parameters_.opacity != before;
    } else if (mode_ == kBriselBrushAngle) {
        const double before = parameters_.angle;
        // Moving up raises the angle, which wraps into -180 to 180: 170 plus 20 upward at 96 DPI
        // gives 370 mod 360 = 10, stored as -170.
        double angle = std::fmod(parameters_.angle - dy * unit + 180.0, 360.0);
        if (angle < 0.0) angle += 360.0;
        parameters_.angle = angle - 180.0;
        changed_now = parameters_.angle != before;
    }
    // changed_ remembers any change since the gesture or mode began.
    changed_ = changed_ || changed_now;
    // A preview is sent only on a change now, and a commit only if anything changed; otherwise the
    // display is just redrawn.
    if ((!commit && !changed_now) || (commit && !changed_)) return PlaceAndDraw();
    if (!Submit(mode_, commit)) {
        if (!commit) Report("Could not queue the Photoshop brush preview.");
        return false;
    }
    return PlaceAndDraw();
}

// Maps each kind to its request slot 0 to 4; size and angle send raw values and the rest
// normalized ones. Enqueue counts as accepted only when it returns 0. Only commit failures are
// reported here.
bool BriselBrushParameterHud::Submit(int kind, bool commit) {
    if (StatusShown()) return false;
    if (sink_ == nullptr || kind == 0) {
        if (commit) Report("Could not queue the Photoshop brush change.");
        return false;
    }
    if (!parameters_.IsAvailable(kind)) return false;
    int index = 0;
    double value = 0.0;
    switch (kind) {
        case kBriselBrushSize: index = 0; value = parameters_.DisplaySize(); break;
        case kBriselBrushOpacity: index = 1; value = parameters_.NormalizedValue(kind); break;
        case kBriselBrushFlow: index = 2; value = parameters_.NormalizedValue(kind); break;
        case kBriselBrushHardness: index = 3; value = parameters_.NormalizedValue(kind); break;
        case kBriselBrushAngle: index = 4; value = parameters_.angle; break;
        default: return false;
    }
    const BriselPluginRequest request = commit ? BriselMakeBrushParameterCommitRequest(index, value)
                                               : BriselMakeBrushParameterPreviewRequest(index, value);
    const bool accepted = sink_->Enqueue(request, nullptr) == 0;
    if (!accepted && commit) Report("Could not queue the Photoshop brush change.");
    return accepted;
}

bool BriselBrushParameterHud::Track(POINT point, bool commit) {
    // Tracking stops after a failure, while paused, or without a window.
    if (!active_ || paused_ || HasFailed() || window_ == nullptr) return false;
    return Update(point, commit);
}

bool BriselBrushParameterHud::CommitAndPause(POINT point) {
    // The pause happens only after the commit succeeded. Resetting changed_ means a resumed
    // gesture commits only if it changes something again.
    if (!Track(point, true)) return false;
    paused_ = true;
    changed_ = false;
    Hide();
    return true;
}

// The gesture is re-anchored at the new point, possibly in another mode; the DPI is probed again
// because that point may lie on another monitor.
bool BriselBrushParameterHud::Resume(int mode, POINT point) {
    if (!paused_ || !active_ || StatusShown() || !Healthy() || failed_ || !parameters_.IsAvailable(mode)) return false;
    mode_ = mode;
    changed_ = false;
    anchor_ = lastPoint_ = point;
    paused_ = false;
    return ProbeDpi() && PlaceAndDraw();
}

// The current mode is committed before switching, and the start size is rebased on the size just
// committed; asking for the current mode succeeds without doing anything.
bool BriselBrushParameterHud::SwitchMode(int mode, POINT point) {
    if (!active_ || paused_ || !Healthy() || failed_ || StatusShown() || !parameters_.IsAvailable(mode)) return false;
    if (mode == mode_) return true;
    if (!Update(point, true)) return false;
    runningSize_ = startSize_ = parameters_.size;
    mode_ = mode;
    changed_ = false;
    anchor_ = lastPoint_ = point;
    return ProbeDpi() && PlaceAndDraw();
}

void BriselBrushParameterHud::End() {
    Hide();
    ClearGesture();
}

void BriselBrushParameterHud::Hide() {
    // ShowWindow runs only while the window is shown, but shown_ is cleared in every case.
    if (window_ != nullptr && shown_) ::ShowWindow(window_, SW_HIDE);
    shown_ = false;
}

// failed_, shown_ and the parameter values are left as they are; the mode returns to size.
void BriselBrushParameterHud::ClearGesture() {
    active_ = false;
    paused_ = false;
    changed_ = false;
    mode_ = kBriselBrushSize;
    anchor_ = lastPoint_ = POINT{};
    runningSize_ = startSize_ = 0.0;
    rootWindow_ = nullptr;
    placement_ = BriselCirclePlacement{};
}

LRESULT BriselBrushParameterHud::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            label_.Destroy();
            graphics_.Release();
            shown_ = false;
            ClearGesture();
            // Marking the display failed makes Track and Resume refuse once the window is gone.
            failed_ = true;
            // A graphics failure ends the program's main loop with its HRESULT.
            if (!destroyingAfterFailedCreate_) ::PostQuitMessage(graphicsError_ < 0 ? static_cast<int>(graphicsError_) : 0);
            return 0;
        case WM_SIZE:
            // A zero width or height, as when minimized, is skipped; a resize failure is only
            // reported.
            if (LOWORD(lparam) != 0 && HIWORD(lparam) != 0 && graphics_.IsReady()) {
                const HRESULT hr = graphics_.Resize(LOWORD(lparam), HIWORD(lparam));
                if (FAILED(hr)) ReportGraphicsFailure("resize brush gesture graphics", hr);
            }
            return 0;
        case WM_PAINT:
            ::ValidateRect(window_, nullptr);
            return 0;
        case WM_CLOSE:
            ::DestroyWindow(window_);
            return 0;
        case WM_ERASEBKGND:
            // Returning 1 claims the background is erased, so no erase paints over the presented
            // content.
            return 1;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_NCHITTEST:
            // Only a status text needs the pointer, so that its tooltip can show.
            return StatusShown() ? HTCLIENT : HTTRANSPARENT;
        case WM_SETTINGCHANGE:
            // Only work-area changes are handled; other settings go to DefWindowProcW.
            if (wparam != SPI_SETWORKAREA) break;
            [[fallthrough]];
        case WM_DISPLAYCHANGE:
        case WM_DPICHANGED:
            // A DPI change to the DPI already in use is ignored and passed to DefWindowProcW.
            if (message == WM_DPICHANGED && static_cast<double>(HIWORD(wparam)) == dpi_) break;
            if (shown_ && presentationChanged_) presentationChanged_();
            // A running, unpaused gesture is probed and redrawn for the new layout; if that fails,
            // the display is marked failed and hidden.
            if (active_ && !paused_ && (!ProbeDpi() || !PlaceAndDraw())) {
                failed_ = true;
                Hide();
            }
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace brisel
