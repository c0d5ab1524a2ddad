// The toolbar's pointer events: the run function's dispatch hands each to the window, which keeps
// the tooltips and hands the gesture to the pointer machine; the machine's decisions come back
// through the host (document_toolbar_pointer_host.cpp). Also the drag preview's picture and place.

#include "native/document_toolbar/document_toolbar_window.h"
#include "native/document_toolbar/layered_popup_window.h"

#include <algorithm>
#include <cmath>

namespace brisel {
namespace {

Gdiplus::Color Opaque(int r, int g, int b) { return Gdiplus::Color(255, static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)); }

void AddRoundedRect(Gdiplus::GraphicsPath* path, float x, float y, float size, float radius) {
    const float d = 2 * radius;
    path->AddArc(x, y, d, d, 180, 90);
    path->AddArc(x + size - d, y, d, d, 270, 90);
    path->AddArc(x + size - d, y + size - d, d, d, 0, 90);
    path->AddArc(x, y + size - d, d, d, 90, 90);
    path->CloseFigure();
}

}  // namespace

void BriselDocumentToolbarWindow::HandlePointerEvent(UINT message, POINT point, std::uint64_t tick, bool shift, bool alt,
                                                     bool ctrl, std::optional<RECT> dragBounds) {
    if (message != WM_MOUSEMOVE) groupHover_.tracking = false;
    if (countdownPhase_ == 2) {
        CloseMenus(false, countdownEndReason_);
        Render();
        return;
    }
    if (message == WM_MOUSEMOVE) {
        UpdateItemTooltip(point);
    } else {
        itemTooltip_.Hide();
    }
    RelayStatusTooltips(message, point);
    lastPointerPoint_ = point;
    // A row or group member dragged from the more surface keeps the pointer, open surface or not.
    if (pointer_.draggingMenuRow || pointer_.draggingGroupMember) {
        pointer_.HandlePointerEvent(BriselToolbarPointerEvent{message, point, tick, shift, alt, ctrl, dragBounds});
        return;
    }
    if (HandleSurfacePointer(message, point)) return;
    pointer_.HandlePointerEvent(BriselToolbarPointerEvent{message, point, tick, shift, alt, ctrl, dragBounds});
    // With nothing pressed, hovering a group slot opens its flyout.
    if (message == WM_MOUSEMOVE && !surfaceOpen_) UpdateGroupHover(point, tick != 0 ? tick : ::GetTickCount64());
}


void BriselDocumentToolbarWindow::BeginCopyToCommandPalette(POINT point) { pointer_.BeginCopyToCommandPalette(point); }

void BriselDocumentToolbarWindow::CancelCopyToCommandPalette() {
    if (pointer_.copyingToPalette) CancelInteraction("");
}



HRESULT BriselDocumentToolbarWindow::RenderDragPreview() {
    if (!dragPreviewWindow_) return E_HANDLE;
    const int size = std::max(1, static_cast<int>(std::lround(66.0 * scale_)));
    Gdiplus::Bitmap bitmap(size, size, PixelFormat32bppPARGB);
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return E_OUTOFMEMORY;
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        // The dragged item a little larger than on the strip, centred.
        const float s = static_cast<float>(scale_) * 1.08f;
        const float centre = size / 2.0f;
        const bool control = pointer_.dragKind == kBriselToolbarDragSpecial || pointer_.dragKind == kBriselToolbarDragTimer;
        const float cell = (pointer_.dragKind == kBriselToolbarDragTimer ? 56.0f : 36.0f) * s;
        const float x = centre - cell / 2;
        if (pointer_.dragKind == kBriselToolbarDragDivider) {
            const bool horizontal = side_ == kBriselToolbarSideBottom || side_ == kBriselToolbarSideTop;
            const float length = std::round(22.0f * s);
            const float thickness = std::max(1.0f, std::round(s));
            Gdiplus::SolidBrush bar(Opaque(117, 117, 117));
            if (horizontal) {
                graphics.FillRectangle(&bar, centre - thickness / 2, centre - length / 2, thickness, length);
            } else {
                graphics.FillRectangle(&bar, centre - length / 2, centre - thickness / 2, length, thickness);
            }
        } else if (control) {
            Gdiplus::SolidBrush disc(Opaque(66, 66, 66));
            graphics.FillEllipse(&disc, x, x, cell, cell);
        } else {
            Gdiplus::GraphicsPath path;
            AddRoundedRect(&path, x, x, cell, 8.0f * s);
            Gdiplus::SolidBrush background(Opaque(74, 74, 74));
            graphics.FillPath(&background, &path);
        }
        if (pointer_.dropRemoves || (pointer_.groupModifier && pointer_.groupDropTarget < 0)) {
            Gdiplus::Pen mark(Opaque(230, 57, 70), 2.0f * s);
            if (control) {
                graphics.DrawEllipse(&mark, x + s, x + s, cell - 2 * s, cell - 2 * s);
            } else {
                Gdiplus::GraphicsPath path;
                AddRoundedRect(&path, x + s, x + s, cell - 2 * s, 7.0f * s);
                graphics.DrawPath(&mark, &path);
            }
        }
        if (graphics.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    }
    return BriselPresentLayeredBitmap(dragPreviewWindow_.Get(), &bitmap);
}

bool BriselDocumentToolbarWindow::PositionDragPreview() {
    if (!dragPreviewWindow_) return false;
    const int size = std::max(1, static_cast<int>(std::lround(66.0 * scale_)));
    const POINT at = pointer_.dragPoint;
    if (!::SetWindowPos(dragPreviewWindow_.Get(), HWND_TOPMOST, at.x - size / 2, at.y - size / 2, 0, 0,
                        SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW)) {
        const DWORD error = ::GetLastError();
        CancelInteraction("");
        ReportFailure(error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL, "position toolbar drag preview");
        return false;
    }
    return true;
}

}  // namespace brisel
