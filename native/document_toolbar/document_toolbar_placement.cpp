// The toolbar on the document viewport: the placement for the viewport, side and display, the
// presentation probe (monitor, DPI, work area) and applying a placement to the windows.

#include "native/document_toolbar/document_toolbar_window.h"

#include "native/document_toolbar/layered_popup_window.h"
#include "native/document_toolbar/toolbar_brush_dial_painter.h"
#include "native/document_toolbar/toolbar_presentation.h"

namespace brisel {
namespace {

// Converts the thread's last error into an HRESULT. When the error is zero it returns E_FAIL,
// because HRESULT_FROM_WIN32(0) is S_OK and a failing call that set no error must still be
// reported as a failure.
HRESULT PlacementLastError() {
    const DWORD error = ::GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Compares every field that shapes the windows: body, window and control rects, slot counts,
// column wrap and scale (scale is compared exactly). The brush count of b is checked against
// indicatorControlCount, the count the indicator window last showed, not against a's. So after the
// indicator was hidden (count 0), any placement with brush controls counts as changed and is
// applied again.
bool SameGeometry(const BriselDocumentToolbarPlacement& a, const BriselDocumentToolbarPlacement& b,
                  std::uint32_t indicatorControlCount) {
    const auto same = [](const RECT& x, const RECT& y) { return ::EqualRect(&x, &y) != FALSE; };
    return same(a.body, b.body) && same(a.window, b.window) &&
           static_cast<std::uint32_t>(b.brushControlCount) == indicatorControlCount && a.slotCount == b.slotCount &&
           a.totalSlotCount == b.totalSlotCount && a.wrapsSecondColumn == b.wrapsSecondColumn &&
           a.secondColumnStart == b.secondColumnStart && a.scale == b.scale && same(a.paintingButton, b.paintingButton) &&
           same(a.swatches, b.swatches) && same(a.specialGroup, b.specialGroup) && same(a.timer, b.timer) &&
           same(a.updateButton, b.updateButton) && same(a.brushContext, b.brushContext) &&
           same(a.reservedStrip, b.reservedStrip);
}

}  // namespace

// Collects the window's stored viewport-independent state (work area, side, scale, tool,
// recording, Skewline availability) into the resolver's input without changing anything. The
// update flag asks the resolver to leave room for the update button.
BriselToolbarPlacementInputs BriselDocumentToolbarWindow::PlacementInputs(const RECT& viewport, bool update) const {
    BriselToolbarPlacementInputs inputs;
    inputs.viewport = viewport;
    inputs.workArea = workArea_;
    inputs.side = side_;
    inputs.scale = scale_;
    inputs.brushTool = toolModel_.IsCurrentToolBrush();
    inputs.recordingReceived = recording_.valid;
    inputs.skewlineAvailable = skewlineAvailable_;
    inputs.update = update;
    return inputs;
}

// Resolves against the stored viewport. The update button is counted in only while an update
// action is set.
BriselDocumentToolbarPlacement BriselDocumentToolbarWindow::ResolvePlacement() const {
    return BriselResolveToolbarPlacement(settings_, PlacementInputs(viewportRect_, static_cast<bool>(updateAction_)));
}

// Re-probes the monitor only when the trial layout's centre lands on a different monitor or
// presentationDirty_ is set. Otherwise it returns S_OK with the stored DPI and work area
// unchanged. On success it records the monitor and clears the dirty flag.
HRESULT BriselDocumentToolbarWindow::RefreshPresentationState(const RECT& viewportRect) {
    // A trial layout without the bottom-dock lift and the update button finds the monitor.
    const std::vector<int> specials = CollectVisibleSpecialItems();
    const BriselDocumentToolbarPlacement trial = BriselLayoutDocumentToolbar(
        viewportRect, side_, settings_.dividerAfter, static_cast<int>(settings_.slots.size()), BrushControlCount(), 32,
        static_cast<int>(specials.size()), settings_.showTimer && recording_.valid, scale_, false);
    const POINT probe = BriselToolbarWindowCenter(trial);
    // MONITOR_DEFAULTTONEAREST always yields a monitor, even when the probe point lies off every
    // screen.
    HMONITOR monitor = ::MonitorFromPoint(probe, MONITOR_DEFAULTTONEAREST);
    if (!presentationDirty_ && monitor == monitor_) return S_OK;

    MONITORINFO info{sizeof(info)};
    ::SetLastError(0);
    HWND probeWindow = nullptr;
    bool systemFailure = !::GetMonitorInfoW(monitor, &info);
    if (!systemFailure) {
        // A 1x1 popup is created without WS_VISIBLE at the probe point. Its DPI is that monitor's
        // DPI as this thread's awareness context sees it, and the window is destroyed right after
        // it is read.
        probeWindow = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, probe.x, probe.y,
                                        1, 1, nullptr, nullptr, instance_, nullptr);
        systemFailure = probeWindow == nullptr;
    }
    unsigned dpi = 0;
    DPI_AWARENESS awareness = DPI_AWARENESS_INVALID;
    if (!systemFailure) {
        dpi = ::GetDpiForWindow(probeWindow);
        awareness = ::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(probeWindow));
        systemFailure = !::DestroyWindow(probeWindow);
    }
    // SetLastError(0) above separates a failure with an error code, which is returned, from one
    // that left no code. The second kind is accepted as success with DPI 0 and an empty work area.
    if (systemFailure) {
        const DWORD error = ::GetLastError();
        if (error != 0) return HRESULT_FROM_WIN32(error);
        ApplyPresentationState(0, RECT{});
        monitor_ = monitor;
        presentationDirty_ = false;
        return S_OK;
    }
    // A zero DPI or any awareness other than per-monitor aware fails without touching dpi_,
    // scale_, workArea_ or monitor_.
    if (dpi == 0) return E_FAIL;
    if (awareness != DPI_AWARENESS_PER_MONITOR_AWARE) return E_UNEXPECTED;
    ApplyPresentationState(dpi, info.rcWork);
    monitor_ = monitor;
    presentationDirty_ = false;
    return S_OK;
}

// Derives the scale from the HUD percent and the DPI, and does nothing when the classifier reports
// no change. The change handler runs before Hide, so it still sees the toolbar shown. Scale-bound
// resources are released only for a Scale change. Clearing placementApplied_ stops the next
// Position from taking its unchanged-geometry shortcut.
void BriselDocumentToolbarWindow::ApplyPresentationState(unsigned dpi, const RECT& workArea) noexcept {
    const double newScale = BriselToolbarEffectiveScale(hudScalePercent_, dpi);
    const BriselPresentationChange change =
        BriselClassifyPresentationChange(dpi_, scale_, workArea_, dpi, newScale, workArea);
    if (change == BriselPresentationChange::None) return;
    if (shown_ && presentationChangeHandler_) presentationChangeHandler_();
    Hide("display-presentation-changed");
    dpi_ = dpi;
    scale_ = newScale;
    workArea_ = workArea;
    if (change == BriselPresentationChange::Scale) ReleaseScaleResources();
    placementApplied_ = false;
    lastViewportQueryTick_ = 0;
}

// Sets the dirty flag so the refresh re-probes even when the toolbar stays on the same monitor.
// With an empty viewport there is nothing to probe: the flag stays set for the next refresh, which
// has a viewport. If the probe fails, the placement is reset and the toolbar hidden before the
// error is reported.
bool BriselDocumentToolbarWindow::RevalidatePresentationAfterDisplayChange() noexcept {
    presentationDirty_ = true;
    if (::IsRectEmpty(&viewportRect_)) {
        lastViewportQueryTick_ = 0;
        return true;
    }
    if (FAILED(RefreshPresentationState(viewportRect_))) {
        ResetPlacement();
        Hide("");
        if (operationErrorHandler_) operationErrorHandler_("Cannot determine the document Toolbar display DPI and work area.");
        return false;
    }
    return true;
}

// Reuses the current DPI and work area, so only the scale can change. Marking the state dirty
// afterwards makes the next refresh probe the display again.
void BriselDocumentToolbarWindow::SetHudScalePercent(int percent) {
    if (percent == hudScalePercent_) return;
    hudScalePercent_ = percent;
    ApplyPresentationState(dpi_, workArea_);
    presentationDirty_ = true;
}

void BriselDocumentToolbarWindow::Position(const BriselDocumentToolbarPlacement& placement) noexcept {
    // The shortcut still stores the new placement, because fields outside SameGeometry may differ,
    // but leaves the windows alone.
    if (placementApplied_ && side_ == appliedSide_ && SameGeometry(placement_, placement, indicatorControlCount_)) {
        placement_ = placement;
        return;
    }
    // Any drag or press is cancelled before the hit rects change under it. With no window yet, the
    // placement and applied rects are still recorded.
    CancelInteraction("");
    placement_ = placement;
    visibleSpecialItems_ = CollectVisibleSpecialItems();
    appliedBodyRect_ = placement.body;
    appliedWindowRect_ = placement.window;
    appliedSide_ = side_;
    if (window_ == nullptr) return;
    const int width = placement.window.right - placement.window.left;
    const int height = placement.window.bottom - placement.window.top;
    if (!::SetWindowPos(window_, HWND_TOPMOST, placement.window.left, placement.window.top, width, height,
                        SWP_NOOWNERZORDER | SWP_NOACTIVATE)) {
        ReportFailure(PlacementLastError(), "position document toolbar window");
        return;
    }

    // Regions are relative to the window, so every rect is shifted by the window origin.
    // CreateRoundRectRgn takes the ellipse width and height, hence twice the corner radius. With
    // grow 1, a body spanning 10..50 from origin 0 becomes -1..52: one pixel out on the left and
    // top, two on the right and bottom.
    const LONG ox = placement.window.left;
    const LONG oy = placement.window.top;
    const int corner = static_cast<int>(2 * placement.cornerRadius);
    const auto roundRect = [&](const RECT& r, int grow) {
        return ::CreateRoundRectRgn(r.left - ox - grow, r.top - oy - grow, r.right - ox + 2 * grow,
                                    r.bottom - oy + 2 * grow, corner, corner);
    };
    const auto circle = [&](const BriselToolbarCircle& c) {
        const RECT r = BriselCircleRegionRect(c.x - ox, c.y - oy, c.r);
        return ::CreateEllipticRgn(r.left, r.top, r.right, r.bottom);
    };
    ScopedGdiObject<HRGN> region(roundRect(placement.body, 1));
    if (!region) {
        ReportFailure(PlacementLastError(), "shape document toolbar window");
        return;
    }
    // Takes ownership of the part and ORs it into the body region. A null part or a failed combine
    // is reported and stops the shaping, which leaves the window's previous region in place.
    const auto join = [&](HRGN part, std::string_view action) {
        ScopedGdiObject<HRGN> owned(part);
        if (!owned || ::CombineRgn(region.Get(), region.Get(), owned.Get(), RGN_OR) == ERROR) {
            ReportFailure(PlacementLastError(), action);
            return false;
        }
        return true;
    };
    // Circle 4 is the painting button and circles 5 and 6 are the two swatches. The special group,
    // timer and update button are added only when their rects are non-empty.
    if (!join(circle(placement.circles[4]), "shape document toolbar painting button")) return;
    if (!::IsRectEmpty(&placement.specialGroup) &&
        !join(roundRect(placement.specialGroup, 1), "shape document toolbar special group")) {
        return;
    }
    if (!::IsRectEmpty(&placement.timer) && !join(circle(placement.circles[7]), "shape recording timer")) return;
    if (!::IsRectEmpty(&placement.updateButton)) {
        const RECT& u = placement.updateButton;
        // The update button's rounding is 16 scaled by the placement, rounded: at scale 1.5 the
        // ellipse is 24 pixels.
        const int ellipse = BriselRoundPixels(16.0 * placement.scale);
        if (!join(::CreateRoundRectRgn(u.left - ox, u.top - oy, u.right - ox + 1, u.bottom - oy + 1, ellipse, ellipse),
                  "shape Toolbar update button")) {
            return;
        }
    }
    if (!join(circle(placement.circles[5]), "shape document toolbar color swatches") ||
        !join(circle(placement.circles[6]), "shape document toolbar color swatches")) {
        return;
    }
    // SetWindowRgn takes ownership of the region it is given, so the window gets its own copy and
    // the scoped one is deleted as usual; only a refused copy is deleted here.
    HRGN windowRegion = ::CreateRectRgn(0, 0, 0, 0);
    if (windowRegion == nullptr || ::CombineRgn(windowRegion, region.Get(), nullptr, RGN_COPY) == ERROR ||
        ::SetWindowRgn(window_, windowRegion, TRUE) == 0) {
        const HRESULT failure = PlacementLastError();
        if (windowRegion != nullptr) ::DeleteObject(windowRegion);
        ReportFailure(failure, "shape document toolbar window");
        return;
    }
    // The brush context is positioned and the recording status refreshed only after the region is
    // set. placementApplied_ is set only while firstFailure_ holds no failure, so an earlier error
    // keeps later calls on the full path.
    PositionBrushContext();
    RefreshRecordingStatus();
    if (SUCCEEDED(firstFailure_)) placementApplied_ = true;
    ::InvalidateRect(window_, nullptr, FALSE);
    Render();
}

// The indicator is hidden when there are no brush controls, when a menu other than the flyout
// alone is open, or when the settings window covers the host. Zeroing indicatorControlCount_ makes
// SameGeometry see the next placement with controls as changed.
void BriselDocumentToolbarWindow::PositionBrushContext() {
    if (!indicatorWindow_) return;
    if (placement_.brushControlCount == 0 || (IsAnyMenuOpen() && !IsOnlyFlyoutOpen()) || SettingsWindowOverPhotoshop()) {
        ::ShowWindow(indicatorWindow_.Get(), SW_HIDE);
        indicatorControlCount_ = 0;
        return;
    }
    const RECT& r = placement_.brushContext;
    if (!::SetWindowPos(indicatorWindow_.Get(), HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        SWP_NOOWNERZORDER | SWP_NOACTIVATE)) {
        ReportFailure(PlacementLastError(), "position brush context");
        return;
    }
    const HRESULT rendered = RenderBrushControls();
    if (FAILED(rendered)) {
        ReportFailure(rendered, "render brush context");
        return;
    }
    // The count is recorded only after both the move and the render succeed.
    indicatorControlCount_ = static_cast<std::uint32_t>(placement_.brushControlCount);
    UpdateBrushContextVisibility();
}

// Returns S_OK without painting when there are no dials, the placement is invalid, or the
// placement was built for a different dial count. The dials are painted into a premultiplied
// 32-bit bitmap the size of the brush context, which is then pushed to the layered indicator
// window.
HRESULT BriselDocumentToolbarWindow::RenderBrushControls() {
    const int dials = BrushControlCount();
    if (dials == 0 || !placement_.valid || placement_.brushControlCount != dials) return S_OK;
    const RECT& r = placement_.brushContext;
    if (::IsRectEmpty(&r)) return E_INVALIDARG;
    Gdiplus::Bitmap bitmap(r.right - r.left, r.bottom - r.top, PixelFormat32bppPARGB);
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    HRESULT result = BriselPaintToolbarBrushDials(&bitmap, brush_, pointer_.activeBrushParameter,
                                                  !brushStatusLabel_.Text().empty(), placement_, DialFlags());
    if (SUCCEEDED(result)) result = BriselPresentLayeredBitmap(indicatorWindow_.Get(), &bitmap);
    return result;
}

// The timer has its own rect. Other kinds are found by index, because visibleSpecialItems_ runs
// parallel to placement_.specialItems, bounded by specialItemCount. A control that is not shown
// gives an empty RECT.
RECT BriselDocumentToolbarWindow::SpecialControlRect(int kind) const {
    if (kind == kBriselToolbarTimerControl) return placement_.timer;
    for (std::size_t i = 0; i < visibleSpecialItems_.size() && i < placement_.specialItems.size(); ++i) {
        if (visibleSpecialItems_[i] == kind && static_cast<int>(i) < placement_.specialItemCount) {
            return placement_.specialItems[i];
        }
    }
    return RECT{};
}

// Needs all three out pointers and a shown, ready toolbar with a window. The anchor is the
// settings control stretched to the special group's edge on the toolbar's side, and the side is
// returned as the settings string.
bool BriselDocumentToolbarWindow::SettingsEntryAnchor(RECT* anchor, std::string* side, double* scale) const {
    if (anchor == nullptr || side == nullptr || scale == nullptr || !shown_ || !contextReady_ || window_ == nullptr) {
        return false;
    }
    const RECT control = SpecialControlRect(kBriselToolbarSettingsControl);
    if (::IsRectEmpty(&control)) return false;
    *anchor = BriselStretchToSpecialGroupEdge(control, placement_.specialGroup, side_);
    *side = settings_.side;
    *scale = placement_.scale;
    return true;
}

POINT BriselDocumentToolbarWindow::DocumentViewportCenter() const { return BriselRectCenter(viewportRect_); }

}  // namespace brisel
