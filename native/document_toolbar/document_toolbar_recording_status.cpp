// The frame-count pill beside the recording control: shown while a recording runs or pauses,
// placed outside the strip beside the control, and painted as a layered picture.

#include "native/app/popup_placement.h"
#include "native/document_toolbar/document_toolbar_window.h"
#include "native/document_toolbar/layered_popup_window.h"
#include "native/document_toolbar/two_font_text_path.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace brisel {

void BriselDocumentToolbarWindow::RefreshRecordingStatus() {
    if (!contextStatusWindow_) return;
    HWND pill = contextStatusWindow_.Get();
    RECT anchor{};
    for (std::size_t i = 0; i < visibleSpecialItems_.size() && static_cast<int>(i) < placement_.specialItemCount; ++i) {
        if (visibleSpecialItems_[i] == kBriselToolbarRecordingControl) anchor = placement_.specialItems[i];
    }
    const bool wanted = shown_ && contextReady_ && recording_.valid && (recording_.active || recording_.paused) &&
                        !recordingStatusHidden_ && !::IsRectEmpty(&anchor) && !surfaceOpen_ &&
                        !SettingsWindowOverPhotoshop() && pointer_.dragPhase == 0;
    if (!wanted) {
        ::ShowWindow(pill, SW_HIDE);
        // A pill shown again (a recording started anew, say) tells its misfit once more.
        recordingStatusMisfit_ = false;
        return;
    }
    // Stretched to the strip's outer edge, so the pill keeps clear of the strip.
    switch (side_) {
        case kBriselToolbarSideLeft: anchor.right = placement_.specialGroup.right; break;
        case kBriselToolbarSideRight: anchor.left = placement_.specialGroup.left; break;
        default: anchor.bottom = placement_.specialGroup.bottom; break;
    }
    if (!std::isfinite(scale_) || scale_ <= 0.0) {
        ReportFailure(E_INVALIDARG, "measure recording status");
        return;
    }
    Gdiplus::GraphicsPath text;
    HRESULT result = BriselAddTwoFontText(&text, std::to_wstring(recording_.frameCount) + L" ", L"帧",
                                          static_cast<float>(12.0 * scale_));
    Gdiplus::RectF bounds;
    if (SUCCEEDED(result) && text.GetBounds(&bounds) != Gdiplus::Ok) result = E_FAIL;
    if (FAILED(result)) {
        ReportFailure(result, "measure recording status");
        return;
    }
    const int width = static_cast<int>(std::ceil(18.0 * scale_ + bounds.Width));
    const int height = static_cast<int>(std::lround(16.0 * scale_));
    const bool horizontal = side_ == kBriselToolbarSideBottom || side_ == kBriselToolbarSideTop;
    const BriselPopupPlacement placed =
        BriselPlacePopupBesideAnchor(workArea_, anchor, side_, width, height, scale_, horizontal, false, 4);
    // Every recording snapshot comes here: the misfit is told once, until the pill fits or hides.
    const bool misfitBefore = recordingStatusMisfit_;
    recordingStatusMisfit_ = !placed.placed;
    if (!placed.placed) {
        ::ShowWindow(pill, SW_HIDE);
        if (!misfitBefore && operationErrorHandler_) {
            operationErrorHandler_("Recording frame count does not fit the Toolbar display.");
        }
        return;
    }
    if (!::SetWindowPos(pill, HWND_TOPMOST, placed.popup.left, placed.popup.top, width, height,
                        SWP_NOOWNERZORDER | SWP_NOACTIVATE)) {
        const DWORD error = ::GetLastError();
        ReportFailure(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL, "position recording status");
        return;
    }
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        const float r = static_cast<float>(8.0 * scale_);
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        const float d = std::min(2 * r, std::min(w, h));
        Gdiplus::GraphicsPath capsule;
        capsule.AddArc(0.0f, 0.0f, d, d, 180, 90);
        capsule.AddArc(w - d, 0.0f, d, d, 270, 90);
        capsule.AddArc(w - d, h - d, d, d, 0, 90);
        capsule.AddArc(0.0f, h - d, d, d, 90, 90);
        capsule.CloseFigure();
        Gdiplus::SolidBrush fill(Gdiplus::Color(255, 66, 66, 66));
        graphics.FillPath(&fill, &capsule);
        Gdiplus::Matrix centre;
        centre.Translate((w - bounds.Width) / 2 - bounds.X, (h - bounds.Height) / 2 - bounds.Y);
        text.Transform(&centre);
        Gdiplus::SolidBrush ink(Gdiplus::Color(255, 235, 235, 235));
        graphics.FillPath(&ink, &text);
        if (graphics.GetLastStatus() != Gdiplus::Ok) result = E_FAIL;
    }
    if (SUCCEEDED(result)) result = BriselPresentLayeredBitmap(pill, &bitmap);
    if (FAILED(result)) {
        ReportFailure(result, "render recording status");
        return;
    }
    ::ShowWindow(pill, SW_SHOWNOACTIVATE);
}

}  // namespace brisel
