// The frame-count pill beside the recording control: shown while a recording runs or pauses,
// placed outside the strip beside the control, and painted as a layered picture.

#include "native/app/popup_placement.h"
#include "native/document_toolbar/document_toolbar_window.h"
#include "native/document_toolbar/layered_popup_window.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace brisel {
namespace {

// The count in "Segoe UI" and the unit in "Microsoft YaHei UI", on one baseline, as one path.
HRESULT BuildStatusPath(Gdiplus::GraphicsPath* path, std::uint64_t frames, double scale) {
    const std::wstring digits = std::to_wstring(frames) + L" ";
    const float size = static_cast<float>(12.0 * scale);
    Gdiplus::FontFamily latin(L"Segoe UI");
    Gdiplus::FontFamily chinese(L"Microsoft YaHei UI");
    const Gdiplus::FontFamily* digitsFamily = latin.IsAvailable() ? &latin : Gdiplus::FontFamily::GenericSansSerif();
    const Gdiplus::FontFamily* unitFamily = chinese.IsAvailable() ? &chinese : Gdiplus::FontFamily::GenericSansSerif();
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    const auto ascent = [](const Gdiplus::FontFamily* family) {
        return static_cast<float>(family->GetCellAscent(Gdiplus::FontStyleRegular)) /
               static_cast<float>(family->GetEmHeight(Gdiplus::FontStyleRegular));
    };
    if (path->AddString(digits.c_str(), -1, digitsFamily, Gdiplus::FontStyleRegular, size, Gdiplus::PointF(0, 0),
                        &format) != Gdiplus::Ok) {
        return E_FAIL;
    }
    Gdiplus::Bitmap scratch(1, 1, PixelFormat32bppPARGB);
    Gdiplus::Graphics graphics(&scratch);
    Gdiplus::Font font(digitsFamily, size, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    // The unit follows the digits' advance (trailing space included), not their ink.
    Gdiplus::RectF measured;
    graphics.MeasureString(digits.c_str(), -1, &font, Gdiplus::PointF(0, 0), &format, &measured);
    const float baselineShift = (ascent(digitsFamily) - ascent(unitFamily)) * size;
    if (path->AddString(L"帧", -1, unitFamily, Gdiplus::FontStyleRegular, size,
                        Gdiplus::PointF(measured.Width, baselineShift), &format) != Gdiplus::Ok) {
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace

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
    HRESULT result = BuildStatusPath(&text, recording_.frameCount, scale_);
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
    if (!placed.placed) {
        ::ShowWindow(pill, SW_HIDE);
        if (operationErrorHandler_) operationErrorHandler_("Recording frame count does not fit the Toolbar display.");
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
