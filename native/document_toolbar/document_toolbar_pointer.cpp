// The toolbar's pointer events: the run function's dispatch hands each to the window, which keeps
// the tooltips and hands the gesture to the pointer machine; the machine's decisions come back
// through the host (document_toolbar_pointer_host.cpp). Also the drag preview's place.

#include "native/document_toolbar/document_toolbar_window.h"

#include <algorithm>
#include <cmath>

namespace brisel {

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
