/*
 * Computes the settings window's rectangle, arrow marker and scale, either beside a toolbar anchor
 * or centred on the host window's monitor. BriselComputeSettingsPlacementOn works through the
 * abstract BriselSettingsScreen, so the sizing rules need no real monitors.
 * BriselComputeSettingsPlacement supplies Win32SettingsScreen, which reads monitor work areas and
 * gets the DPI from a probe window. The steps run in order: find the work area, check the anchor
 * lies inside it, read the DPI at the work area's centre, cap the size, reject too small a size,
 * then place the window. Each failure returns false and stores a message in error when one is
 * given.
 */
#include "native/settings_window/settings_placement.h"

#include "native/app/popup_placement.h"
#include "native/app/scoped_win.h"

#include <algorithm>
#include <cmath>

namespace brisel {
namespace {

// Rounds halves away from zero, as BriselSettingsScaled does.
LONG Scaled(double n, double scale) { return static_cast<LONG>(std::lround(n * scale)); }

// A rect with zero or negative width or height counts as empty.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

class Win32SettingsScreen final : public BriselSettingsScreen {
public:
    explicit Win32SettingsScreen(HWND photoshop) : photoshop_(photoshop) {}

    std::optional<RECT> WorkAreaOfRect(const RECT& rect) const override {
        // MONITOR_DEFAULTTONULL makes a rect that lies on no monitor give nullopt.
        return WorkArea(::MonitorFromRect(&rect, MONITOR_DEFAULTTONULL));
    }
    std::optional<RECT> WorkAreaOfPhotoshop() const override {
        return WorkArea(::MonitorFromWindow(photoshop_, MONITOR_DEFAULTTONULL));
    }
    std::optional<Target> TargetNear(POINT point) const override {
        // The nearest monitor is used, so a point off every screen still finds one.
        HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
        const std::optional<RECT> work = WorkArea(monitor);
        if (!work) return std::nullopt;
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(monitor, &info);
        // A probe window on that monitor reads the DPI a per-monitor aware window gets there.
        HWND probe = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP,
                                       info.rcMonitor.left, info.rcMonitor.top, 1, 1, nullptr, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
        if (probe == nullptr) return std::nullopt;
        const UINT dpi = ::GetDpiForWindow(probe);
        const DPI_AWARENESS_CONTEXT awareness = ::GetWindowDpiAwarenessContext(probe);
        const bool perMonitor = ::AreDpiAwarenessContextsEqual(awareness, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) ||
                                ::AreDpiAwarenessContextsEqual(awareness, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                                ::GetAwarenessFromDpiAwarenessContext(awareness) == DPI_AWARENESS_PER_MONITOR_AWARE;
        // The probe's DPI is used only if the probe could be destroyed, reports a nonzero DPI and
        // is per-monitor aware.
        if (!::DestroyWindow(probe) || dpi == 0 || !perMonitor) return std::nullopt;
        return Target{*work, dpi};
    }

private:
    static std::optional<RECT> WorkArea(HMONITOR monitor) {
        if (monitor == nullptr) return std::nullopt;
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        // Fails when the monitor info cannot be read or the work area is empty.
        if (!::GetMonitorInfoW(monitor, &info) || IsEmptyRect(info.rcWork)) return std::nullopt;
        return info.rcWork;
    }

    HWND photoshop_;
};

}  // namespace

// Maps the toolbar edge the button sits on to the opposite popup direction. A bottom toolbar opens
// the window above. Any other text gives -1.
int BriselSettingsAnchorSide(std::string_view side) {
    if (side == "bottom") return kBriselPopupAbove;
    if (side == "top") return kBriselPopupBelow;
    if (side == "left") return kBriselPopupRight;
    if (side == "right") return kBriselPopupLeft;
    return -1;
}

bool BriselComputeSettingsPlacementOn(const BriselSettingsScreen& screen, bool havePhotoshopWindow,
                                      const RECT* anchor, std::string_view side, double toolbarScale,
                                      BriselSettingsPlacement* placement, std::string* error) {
    auto fail = [&](const char* text) {
        if (error != nullptr) *error = text;
        return false;
    };
    if (!havePhotoshopWindow) return fail("无法找到 Photoshop 窗口。");
    // Without an anchor, sideValue is never used.
    int sideValue = kBriselPopupAbove;
    std::optional<RECT> work;
    if (anchor != nullptr) {
        if (IsEmptyRect(*anchor)) return fail("设置按钮的位置无效。");
        sideValue = BriselSettingsAnchorSide(side);
        if (sideValue < 0) return fail("设置按钮的工具栏方向无效。");
        work = screen.WorkAreaOfRect(*anchor);
    } else {
        work = screen.WorkAreaOfPhotoshop();
    }
    if (!work || IsEmptyRect(*work)) return fail("无法读取 Photoshop 所在屏幕的可用区域。");
    // An anchor that reaches outside the work area in any direction is rejected.
    if (anchor != nullptr && (anchor->left < work->left || anchor->top < work->top || anchor->right > work->right ||
                              anchor->bottom > work->bottom)) {
        return fail("设置按钮不在屏幕的可用区域内。");
    }
    const POINT centre{(work->left + work->right) / 2, (work->top + work->bottom) / 2};
    // The work area returned with the DPI replaces the earlier one for all sizing below.
    const std::optional<BriselSettingsScreen::Target> target = screen.TargetNear(centre);
    if (!target || target->dpi == 0) return fail("无法读取设置窗口目标屏幕的 DPI。");

    // DPI 96 is scale 1. At DPI 144 the scale is 1.5, so the 840 by 650 cap becomes 1260 by 975,
    // limited to the work area.
    const double scale = target->dpi / 96.0;
    const RECT& area = target->workArea;
    LONG width = std::min<LONG>(area.right - area.left, Scaled(840, scale));
    LONG height = std::min<LONG>(area.bottom - area.top, Scaled(650, scale));
    if (anchor != nullptr) {
        // Space left between anchor and window. At toolbarScale 1 this is 8 + 2·4 = 16.
        const LONG gap = Scaled(8, toolbarScale) + 2 * Scaled(4, toolbarScale);
        switch (sideValue) {
            // Only the dimension facing the anchor is limited, by the room between the anchor and
            // the work-area edge.
            case kBriselPopupAbove: height = std::min<LONG>(height, anchor->top - area.top - gap); break;
            case kBriselPopupBelow: height = std::min<LONG>(height, area.bottom - anchor->bottom - gap); break;
            case kBriselPopupRight: width = std::min<LONG>(width, area.right - anchor->right - gap); break;
            default: width = std::min<LONG>(width, anchor->left - area.left - gap); break;
        }
    }
    // Below 640 by 420 design pixels at the target scale, the call fails instead of showing a
    // cramped window.
    if (width < Scaled(640, scale) || height < Scaled(420, scale)) {
        return fail(anchor != nullptr ? "当前屏幕在设置入口方向没有足够空间显示设置窗口。"
                                      : "当前屏幕没有足够空间显示设置窗口。");
    }
    if (anchor != nullptr) {
        const BriselPopupPlacement placed =
            BriselPlacePopupBesideAnchor(area, *anchor, sideValue, width, height, toolbarScale, false, true, 4);
        if (!placed.placed) return fail("无法在设置按钮旁显示设置窗口。");
        placement->windowRect = placed.popup;
        placement->markerRect = placed.arrow;
    } else {
        // Centred in the work area. An odd leftover pixel goes to the right or bottom.
        const LONG left = area.left + (area.right - area.left - width) / 2;
        const LONG top = area.top + (area.bottom - area.top - height) / 2;
        placement->windowRect = RECT{left, top, left + width, top + height};
    }
    placement->windowScale = scale;
    return true;
}

bool BriselComputeSettingsPlacement(HWND photoshopWindow, const RECT* anchor, std::string_view side,
                                    double toolbarScale, RECT* windowRect, RECT* markerRect, double* windowScale,
                                    std::string* error) {
    const Win32SettingsScreen screen(photoshopWindow);
    BriselSettingsPlacement placement;
    // The caller's markerRect is copied in, so the centred path, which never sets a marker,
    // returns it unchanged.
    if (markerRect != nullptr) placement.markerRect = *markerRect;
    if (!BriselComputeSettingsPlacementOn(screen, photoshopWindow != nullptr, anchor, side, toolbarScale, &placement,
                                          error)) {
        return false;
    }
    // Outputs are written only on success, and only through pointers that are not null.
    if (windowRect != nullptr) *windowRect = placement.windowRect;
    if (markerRect != nullptr) *markerRect = placement.markerRect;
    if (windowScale != nullptr) *windowScale = placement.windowScale;
    return true;
}

}  // namespace brisel
