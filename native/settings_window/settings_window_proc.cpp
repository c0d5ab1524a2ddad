// The settings window's procedure: routing, scrolling, painting, status line and fonts.
#include "native/photoshop_icons/hud_icons.h"
#include "native/settings/settings_patch_readers.h"
#include "native/settings_window/settings_drawing.h"
#include "native/settings_window/settings_recording_traffic.h"
#include "native/settings_window/settings_values.h"
#include "native/settings_window/settings_window_internal.h"

#include <commctrl.h>
#include <windowsx.h>

namespace brisel {
namespace {

// A combo box with its list open: the key's own window, or the edit inside an editable combo.
bool IsDroppedSettingsCombo(HWND control) {
    // The control itself is checked first, then its parent, so the edit child of an editable combo
    // still finds its combo box. The first candidate whose class is ComboBox decides the result. A
    // control that is not a combo and has no combo parent gives false.
    for (HWND candidate : {control, ::GetParent(control)}) {
        wchar_t className[16] = {};
        if (candidate != nullptr && ::GetClassNameW(candidate, className, 16) > 0 &&
            ::lstrcmpiW(className, L"ComboBox") == 0) {
            return ::SendMessageW(candidate, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
        }
    }
    return false;
}

// Text, Color and Number rows are edit-style inputs. They share the key handling in
// PreTranslateMessage and the framed painting in PaintContainer.
bool IsTextRowKind(BriselSettingsRowKind kind) {
    return kind == BriselSettingsRowKind::Text || kind == BriselSettingsRowKind::Color ||
           kind == BriselSettingsRowKind::Number;
}

// Turns a rectangle in page-content coordinates into container client coordinates by moving it up
// by the scroll offset. For example, a frame with top 500 at offset 120 is drawn with top 380.
RECT Shifted(RECT r, int dy) {
    ::OffsetRect(&r, 0, -dy);
    return r;
}

// True when the two rectangles overlap in a non-empty area. Painting uses it to skip cards and
// rows outside the dirty rectangle.
bool Meets(const RECT& a, const RECT& b) {
    RECT ignored{};
    return ::IntersectRect(&ignored, &a, &b) != FALSE;
}

}  // namespace

// The creation parameter is stored in GWLP_USERDATA on WM_NCCREATE. Messages that arrive before it
// is stored, or for windows created without one, fall through to DefWindowProcW.
LRESULT CALLBACK BriselSettingsWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<BriselSettingsWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->HandleMessage(window, message, wparam, lparam);
}

LRESULT BriselSettingsWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Only the top-level window and the current page's container are handled here. Any other
    // handle, including a container of a page not being shown, gets default processing.
    BriselSettingsPage& page = pages[currentPage];
    const bool isWindow = hwnd == window && window != nullptr;
    const bool isContainer = hwnd == page.container && page.container != nullptr;
    if (!isWindow && !isContainer) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
        // Only the top-level window lays out again on resize. The container's own WM_SIZE falls
        // through to default handling.
        case WM_SIZE:
            if (!isWindow) break;
            LayoutCurrentPage(false);
            ApplyRoundedCorners();
            return 0;
        case WM_ACTIVATE:
            if (!isWindow) break;
            // lparam names the window gaining activation. Activation that moves to this window,
            // one of its children, or a window it owns keeps it open. Deactivation caused by the
            // code itself, flagged by programmaticChange, never hides it.
            if (LOWORD(wparam) == WA_INACTIVE && !programmaticChange) {
                HWND next = reinterpret_cast<HWND>(lparam);
                const bool ours = next != nullptr && (next == window || ::IsChild(window, next) ||
                                                      ::GetWindow(next, GW_OWNER) == window);
                // While the file dialog closes, Wine re-enables its owner only after it is gone, so the
                // activation passes to the host: the command that asked must find the window still open.
                if (!ours && openFileDialog == nullptr) Hide();
            }
            return 0;
        // Both windows paint through Paint, which chooses the window or the container drawing by
        // handle.
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            HDC dc = ::BeginPaint(hwnd, &ps);
            Paint(hwnd, dc, &ps.rcPaint);
            ::EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            // WM_PRINTCLIENT passes no update rectangle, so Paint draws the whole client area.
            Paint(hwnd, reinterpret_cast<HDC>(wparam), nullptr);
            return 0;
        // A close request goes through Dismiss and returns 0, so the default handler never
        // destroys the window.
        case WM_CLOSE: Dismiss(); return 0;
        // Reporting the background as erased without drawing it avoids flicker, because Paint
        // covers the area from its own buffer.
        case WM_ERASEBKGND: return 1;
        case WM_SHOWWINDOW:
            if (!isWindow) break;
            // When the window is hidden, a queued page switch is dropped, and the marker window
            // and any open tooltip are removed so they do not stay on screen.
            if (!wparam) {
                pendingPage = -1;
                if (markerWindow != nullptr) ::ShowWindow(markerWindow, SW_HIDE);
                if (tooltip != nullptr) ::SendMessageW(tooltip, TTM_POP, 0, 0);
            }
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            // The minimum tracking size is scaled by the current DPI factor through S.
            info->ptMinTrackSize = POINT{S(640), S(420)};
            return 0;
        }
        case WM_DRAWITEM: return DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        // Every owner-drawn list and combo item gets the same scaled height of 24.
        case WM_MEASUREITEM: reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = static_cast<UINT>(S(24)); return 1;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lparam);
            // The tool id is the control handle. The text is kept in the tooltipText member
            // because the tooltip reads lpszText after this handler returns, and a local string
            // would no longer exist by then.
            if (header->hwndFrom == tooltip && tooltip != nullptr && header->code == TTN_GETDISPINFOW) {
                auto* info = reinterpret_cast<NMTTDISPINFOW*>(lparam);
                HWND control = reinterpret_cast<HWND>(info->hdr.idFrom);
                const int index = RowOfControl(control);
                const std::string key = index >= 0 ? page.controls[index].key : std::string();
                // The quality preset tooltip shows a reason only while the control is disabled and
                // the recording state holds a string reason under "capabilities". Otherwise its
                // text is empty.
                if (key == "frameQualityPreset") {
                    tooltipText.clear();
                    if (!::IsWindowEnabled(control)) {
                        const nlohmann::json* caps = recordingState.contains("capabilities") ? &recordingState["capabilities"] : nullptr;
                        if (caps != nullptr && caps->is_object() && caps->contains("qualityUnavailableReason") &&
                            (*caps)["qualityUnavailableReason"].is_string()) {
                            tooltipText = BriselUtf8ToUtf16((*caps)["qualityUnavailableReason"].get<std::string>());
                        }
                    }
                } else if (key == "intervalSeconds") {
                    tooltipText = L"到达采样间隔后优先等待 Photoshop 空闲；超过最长等待时间则尝试采样。任一等待时间设为 0 时不等待空闲。";
                } else if (key == "exportMaxWidth") {
                    tooltipText = L"同时影响新录制帧和导出视频；修改前需停止录制。提高分辨率不会恢复已有帧的细节。";
                } else if (key == "exportHoldSeconds") {
                    tooltipText = L"按源帧总数计算的名义停留时间。30 fps 抽帧或只导出数量最多的画幅比例组后，实际停留会不同。 / Nominal hold per source frame. 30 fps resampling or exporting only the largest aspect-ratio group can change the actual hold.";
                } else {
                    // Any other control shows its own window text as its tooltip.
                    tooltipText = BriselGetWindowTextWide(control);
                }
                info->lpszText = tooltipText.data();
            }
            return 0;
        }
        // A change of display settings dismisses the window instead of placing it again.
        case WM_DISPLAYCHANGE:
            if (!isWindow) break;
            Dismiss();
            return 0;
        case WM_COMMAND: HandleCommandMessage(wparam, lparam); return 0;
        case WM_TIMER: OnTimer(wparam); return 0;
        // One line is 40 scaled pixels and one page is the container's client height. Codes not
        // listed here, such as thumb tracking, are ignored because the custom thumb handles
        // dragging. SetScrollPosition clamps the result to [0, scrollRange].
        case WM_VSCROLL: {
            RECT client{};
            if (page.container != nullptr) ::GetClientRect(page.container, &client);
            int offset = page.scrollOffset;
            switch (LOWORD(wparam)) {
                case SB_LINEUP: offset -= S(40); break;
                case SB_LINEDOWN: offset += S(40); break;
                case SB_PAGEUP: offset -= client.bottom; break;
                case SB_PAGEDOWN: offset += client.bottom; break;
                case SB_TOP: offset = 0; break;
                case SB_BOTTOM: offset = page.scrollRange; break;
                default: return 0;
            }
            SetScrollPosition(offset);
            return 0;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            // Every child control's colours come from ControlColor. It returns brushes from the
            // window's own brushes array.
            return ControlColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), message);
        case WM_LBUTTONDOWN:
            if (!isContainer) break;
            // A left click on the container either drives the custom scroll bar or is forwarded to
            // the row control under the point.
            HandleContainerClick(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}, wparam, lparam);
            return 0;
        case WM_MOUSEMOVE:
            // Dragging the thumb scales the mouse movement by scrollRange over the thumb's travel.
            // Example: travel 200, range 1000, anchor scroll 100, mouse moved 50 down gives 100 +
            // 50*1000/200 = 350, then clamped to [0, 1000]. Travel uses the same formula as
            // HandleContainerClick and ApplyScroll.
            if (!isContainer || !dragging) break;
            {
                RECT client{};
                ::GetClientRect(hwnd, &client);
                const int h = client.bottom;
                const int length = page.scrollThumb.bottom - page.scrollThumb.top;
                const int travel = h - length - S(16);
                if (travel > 0) {
                    const int y = GET_Y_LPARAM(lparam);
                    int offset = (y - dragAnchorY) * page.scrollRange / travel + dragAnchorScroll;
                    offset = std::clamp(offset, 0, page.scrollRange);
                    if (offset != page.scrollOffset) {
                        page.scrollOffset = offset;
                        ApplyScroll(false);
                    }
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (!isContainer || !dragging) break;
            // Ends the drag. Releasing capture also sends WM_CAPTURECHANGED, which only clears
            // dragging again.
            dragging = false;
            ::ReleaseCapture();
            return 0;
        case WM_MOUSEWHEEL: {
            const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
            // One standard wheel notch of 120 moves 40 scaled pixels. A positive delta scrolls up.
            // For example, delta 240 at scale 1 reduces the offset by 80.
            SetScrollPosition(page.scrollOffset - (delta * S(40)) / 120);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (!isContainer) break;
            // If capture moves elsewhere, the drag ends so later mouse moves do not scroll. The
            // message then falls through to default handling.
            dragging = false;
            break;
        case WM_DPICHANGED: HandleDpiChanged(wparam, lparam); return 0;
        // Each rebuild request carries the page it was posted for and is dropped if that page is
        // no longer current. Order of work: first a pending page switch, held back while text is
        // being composed on this page; then a full rebuild; then only a sync of control values.
        case kBriselSettingsRebuildMessage:
            if (static_cast<int>(wparam) != currentPage) return 0;
            if (pendingPage >= 0 && !IsComposingOnPage()) {
                SwitchPage(pendingPage);
            } else if (page.needsRebuild) {
                BuildCurrentPage(deferredKeepRecordingEdit);
            } else if (page.needsSync) {
                SyncControls(nullptr);
            }
            return 0;
        case kBriselSettingsCloseMessage:
            // The notes dialog is closed first. The window is hidden only when no file dialog or
            // modal is active, but the message loop ends in every case.
            if (notesDialog != nullptr) ::SendMessageW(notesDialog, WM_CLOSE, 0, 0);
            if (openFileDialog == nullptr && !modalActive) Hide();
            ::PostQuitMessage(0);
            return 0;
        case kBriselSettingsLayoutMessage:
            // Layout requests are gathered under layoutPosted. A request for a page that is no
            // longer current does nothing.
            if (layoutPosted && static_cast<int>(wparam) == currentPage) LayoutCurrentPage(false);
            return 0;
        case kBriselSettingsRepliesMessage:
            // Queued replies are drained on the window thread through replyPump when it is set.
            if (replyPump) replyPump();
            return 0;
        default: break;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Every timer tick refreshes the status line. The tool catalog timer also advances the catalog and
// passes the step's result on.
void BriselSettingsWindow::OnTimer(UINT_PTR id) {
    if (id == kBriselToolCatalogTimer) FinishToolCatalogStep(toolCatalog.HandleTimer());
    RefreshStatusLine(true);
}

void BriselSettingsWindow::HandleCommandMessage(WPARAM wparam, LPARAM lparam) {
    // Ids are matched in this order: close button, one navigation button per page, list buttons,
    // then rows. Any id at or above kBriselListButtonFirstId counts as a list button. Ids that
    // match nothing are ignored.
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    HWND control = reinterpret_cast<HWND>(lparam);
    BriselSettingsPage& page = pages[currentPage];
    if (id == kBriselCloseButtonId) {
        if (code == BN_CLICKED) Dismiss();
        return;
    }
    if (id >= kBriselNavigationFirstId && id < kBriselNavigationFirstId + kBriselSettingsPageCount) {
        if (code == BN_CLICKED) SwitchPage(id - kBriselNavigationFirstId);
        return;
    }
    if (id >= kBriselListButtonFirstId) {
        // Each ordered-list row owns three buttons with consecutive ids, id = first + row*3 +
        // button. For example, first+7 gives row 2, button 1. The handle must equal the stored
        // extra window, so ids left over from an earlier page build are ignored.
        const int row = (id - kBriselListButtonFirstId) / 3;
        const int button = (id - kBriselListButtonFirstId) % 3;
        if (code == BN_CLICKED && row < static_cast<int>(page.controls.size()) &&
            button < static_cast<int>(page.controls[row].extraWindows.size()) &&
            page.controls[row].extraWindows[button] == control) {
            OrderedListAction(row, button);
        }
        return;
    }
    if (id < kBriselRowFirstId) return;
    const int index = id - kBriselRowFirstId;
    // The handle must match the row found from the id, so notifications from controls of an
    // earlier build are dropped.
    if (index >= static_cast<int>(page.controls.size()) || page.controls[index].control != control) return;
    BriselSettingsControl& row = page.controls[index];
    // A colour row repaints on each keystroke so its swatch follows the text, but it commits only
    // when focus leaves.
    if (row.kind == BriselSettingsRowKind::Color && code == EN_CHANGE) InvalidateControlRow(control);
    switch (row.kind) {
        case BriselSettingsRowKind::Action:
            if (code == BN_CLICKED) HandleCommand(row.key);
            break;
        case BriselSettingsRowKind::OrderedList:
            if (code == LBN_DBLCLK) OrderedListAction(index, 0);
            break;
        case BriselSettingsRowKind::Check:
            if (code == BN_CLICKED) CommitRow(index);
            break;
        case BriselSettingsRowKind::Choice:
            if (code == CBN_SELCHANGE) CommitRow(index);
            break;
        default:
            // Edit-style and other remaining rows commit on losing focus, not on each change.
            if (code == EN_KILLFOCUS) CommitRow(index);
            break;
    }
}

// Runs before dispatch. Returning true means the message was consumed. Only messages for the
// visible window or its descendants are looked at.
bool BriselSettingsWindow::PreTranslateMessage(MSG* message) {
    if (window == nullptr || !::IsWindowVisible(window) || message == nullptr) return false;
    if (message->hwnd != window && !::IsChild(window, message->hwnd)) return false;
    if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN) {
        const int index = RowOfControl(message->hwnd);
        bool kept = false;
        if (index >= 0) {
            const BriselSettingsControl& row = pages[currentPage].controls[index];
            if (IsTextRowKind(row.kind)) {
                // An edit row keeps all keys while composing, and always keeps Enter and Escape,
                // so Escape in an edit does not close the window. A shortcut row keeps every key
                // so any combination can be recorded. For kept keys, only Tab still goes through
                // dialog navigation.
                kept = row.composing || message->wParam == VK_RETURN || message->wParam == VK_ESCAPE;
            } else if (row.kind == BriselSettingsRowKind::Shortcut) {
                kept = true;
            }
        }
        if (kept) return message->wParam == VK_TAB ? ::IsDialogMessageW(window, message) != FALSE : false;
        if (message->wParam == VK_ESCAPE) {
            // With a drop-down list open, Esc belongs to the combo box, which closes only the list.
            if (IsDroppedSettingsCombo(message->hwnd)) return false;
            Dismiss();
            return true;
        }
    }
    // All other messages get dialog navigation such as Tab and default buttons.
    return ::IsDialogMessageW(window, message) != FALSE;
}

void BriselSettingsWindow::HandleDpiChanged(WPARAM wparam, LPARAM lparam) {
    // The new DPI is in the high word of wparam, and scale is DPI/96, so 144 DPI gives 1.5. The
    // offset is rescaled in proportion: 200 at 96 DPI becomes MulDiv(200, 144, 96) = 300. Fonts
    // are recreated only when the scale actually changes.
    const int dpi = HIWORD(wparam);
    const double next = dpi / 96.0;
    if (next != scale) {
        BriselSettingsPage& page = pages[currentPage];
        page.scrollOffset = ::MulDiv(page.scrollOffset, dpi, static_cast<int>(scale * 96));
        scale = next;
        RebuildFonts();
    }
    // While opening is set, the suggested rectangle is not applied. Otherwise, if the marker
    // window is showing with the window, the window is dismissed instead of moved.
    if (!opening) {
        if (window != nullptr && markerWindow != nullptr && ::IsWindowVisible(window) &&
            ::IsWindowVisible(markerWindow)) {
            Dismiss();
            return;
        }
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        if (suggested != nullptr) {
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Corners and layout are redone in every case, since either the scale or the size may have
    // changed.
    ApplyRoundedCorners();
    LayoutCurrentPage(false);
}

void BriselSettingsWindow::HandleContainerClick(HWND container, POINT p, WPARAM wparam, LPARAM lparam) {
    BriselSettingsPage& page = pages[currentPage];
    RECT client{};
    ::GetClientRect(container, &client);
    // When the page scrolls, the rightmost 10 scaled pixels act as the scroll bar. Clicking the
    // thumb starts a drag with the mouse captured. Clicking above or below the thumb moves by one
    // client height.
    if (page.scrollRange > 0 && p.x >= client.right - S(10)) {
        const RECT& thumb = page.scrollThumb;
        if (::PtInRect(&thumb, p)) {
            // A drag needs room for the thumb to travel.
            const int travel = client.bottom - (thumb.bottom - thumb.top) - S(16);
            if (travel > 0) {
                dragging = true;
                dragAnchorY = p.y;
                dragAnchorScroll = page.scrollOffset;
                ::SetCapture(container);
            }
        } else {
            SetScrollPosition(page.scrollOffset + (p.y < thumb.top ? -client.bottom : client.bottom));
        }
        return;
    }
    // Otherwise the click goes to the first visible, enabled row control whose scrolled frame
    // contains it, so a click in an input's padding acts on the input. The point is mapped into
    // the control and clamped to its client area so the control gets an in-bounds click.
    for (BriselSettingsControl& row : page.controls) {
        const RECT frame = Shifted(row.frameRect, page.scrollOffset);
        if (IsEmptyArea(frame) || !::PtInRect(&frame, p)) continue;
        if (row.control == nullptr || !::IsWindowVisible(row.control) || !::IsWindowEnabled(row.control)) continue;
        ::SetFocus(row.control);
        POINT mapped = p;
        ::MapWindowPoints(container, row.control, &mapped, 1);
        RECT controlClient{};
        ::GetClientRect(row.control, &controlClient);
        mapped.x = std::clamp<LONG>(mapped.x, 0, std::max<LONG>(0, controlClient.right - 1));
        mapped.y = std::clamp<LONG>(mapped.y, 0, std::max<LONG>(0, controlClient.bottom - 1));
        ::SendMessageW(row.control, WM_LBUTTONDOWN, wparam, MAKELPARAM(mapped.x, mapped.y));
        return;
    }
    ::DefWindowProcW(container, WM_LBUTTONDOWN, wparam, lparam);
}

// Clamps to [0, scrollRange], treating a negative range as 0. Windows move only when the offset
// actually changes.
void BriselSettingsWindow::SetScrollPosition(int offset) {
    BriselSettingsPage& page = pages[currentPage];
    offset = std::clamp(offset, 0, std::max(0, page.scrollRange));
    if (offset != page.scrollOffset) {
        page.scrollOffset = offset;
        ApplyScroll(false);
    }
}

// Recomputes the thumb, then moves every placed child by the scroll offset in one deferred batch.
// With placeAll false, only visible windows move and their sizes stay. With placeAll true, every
// window is sized and shown or hidden as its record says. A failed batch is reported in the status
// line and returns false.
bool BriselSettingsWindow::ApplyScroll(bool placeAll) {
    BriselSettingsPage& page = pages[currentPage];
    if (page.container == nullptr) return true;
    RECT client{};
    ::GetClientRect(page.container, &client);
    const int h = client.bottom;
    const int w = client.right;
    if (page.scrollRange > 0) {
        // Thumb length is the track (height minus 16 scaled pixels) times the visible share, at
        // least 32. Example at scale 1: h=400, range=600 gives 400*384/1000 = 153, and travel is
        // 384-153 = 231. At offset 300 the top is 8 + 231*300/600 = 123.
        const int length = std::max(S(32), h * (h - S(16)) / (h + page.scrollRange));
        const int travel = h - S(16) - length;
        const int top = S(8) + travel * page.scrollOffset / page.scrollRange;
        page.scrollThumb = RECT{w - S(6), top, w - S(1), top + length};
    } else {
        page.scrollThumb = RECT{};
    }
    bool ok = true;
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(page.placements.size()));
    if (batch == nullptr) ok = false;
    for (const BriselSettingsPlacementRecord& p : page.placements) {
        if (!ok) break;
        if (p.window == nullptr) continue;
        // SWP_NOREDRAW leaves painting to the single RedrawWindow at the end. SWP_NOCOPYBITS
        // discards old contents instead of copying them.
        UINT flags = SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOCOPYBITS;
        if (!placeAll) {
            if (!p.visible) continue;
            flags |= SWP_NOSIZE;
        } else {
            flags |= p.visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
        }
        // The child's y is its content position minus the scroll offset.
        batch = ::DeferWindowPos(batch, p.window, nullptr, p.x, p.y - page.scrollOffset, p.width, p.height, flags);
        if (batch == nullptr) ok = false;
    }
    if (ok && !::EndDeferWindowPos(batch)) ok = false;
    if (!ok) {
        statusText = "无法滚动设置内容。 / Could not position Settings content.";
        RefreshStatusLine(true);
        return false;
    }
    // The quality preset tooltip is registered by rectangle on the container, so after the move
    // its rectangle is set to the control's new position.
    for (const BriselSettingsControl& row : page.controls) {
        if (row.key != "frameQualityPreset" || row.control == nullptr || tooltip == nullptr) continue;
        TOOLINFOW info{};
        info.cbSize = 64;
        info.hwnd = page.container;
        info.uId = reinterpret_cast<UINT_PTR>(row.control);
        ::GetWindowRect(row.control, &info.rect);
        ::MapWindowPoints(nullptr, page.container, reinterpret_cast<POINT*>(&info.rect), 2);
        ::SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    }
    ::RedrawWindow(page.container, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    return true;
}

void BriselSettingsWindow::ScrollControlIntoView(HWND control) {
    BriselSettingsPage& page = pages[currentPage];
    // Nothing happens while a page is being built, while a rebuild is deferred, or for controls
    // that are not direct children of the container.
    if (buildingPage || rebuildDeferred || page.container == nullptr || ::GetParent(control) != page.container) return;
    RECT client{};
    ::GetClientRect(page.container, &client);
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, page.container, reinterpret_cast<POINT*>(&r), 2);
    // Keeps the control at least 12 scaled pixels inside the view. It scrolls up or down just far
    // enough. The top edge is tested first, so a control taller than the view lines up by its top.
    const int margin = S(12);
    int offset = page.scrollOffset;
    if (r.top < margin) {
        offset += r.top - margin;
    } else if (r.bottom > client.bottom - margin) {
        offset += r.bottom - (client.bottom - margin);
    } else {
        return;
    }
    offset = std::clamp(offset, 0, std::max(0, page.scrollRange));
    if (offset != page.scrollOffset) {
        page.scrollOffset = offset;
        ApplyScroll(false);
    }
}

// A non-empty statusText takes the place of any page's default status.
void BriselSettingsWindow::ShowStatusMessage(std::string_view text) {
    statusText = std::string(text);
    RefreshStatusLine(true);
}

void BriselSettingsWindow::RefreshStatusLine(bool relayout) {
    if (statusLabel == nullptr) return;
    std::string text = statusText;
    // With no explicit message, page 5 shows the tool catalog status and the recording page shows
    // the recording status. Other pages show nothing.
    if (text.empty()) {
        if (currentPage == 5) {
            text = toolCatalog.toolStatusText;
        } else if (currentPage == kBriselSettingsPageRecording) {
            text = BriselRecordingStatusText(recordingState);
        }
    }
    const std::wstring wide = BriselUtf8ToUtf16(text);
    // Unchanged text returns early, so timer-driven refreshes do not cause layout work or flicker.
    if (wide == BriselGetWindowTextWide(statusLabel)) return;
    ::SetWindowTextW(statusLabel, wide.c_str());
    if (!relayout || window == nullptr) return;
    RECT client{};
    ::GetClientRect(window, &client);
    const StatusLayout status = ComputeStatusLayout(client.right, client.bottom);
    const BriselSettingsPage& page = pages[currentPage];
    // If the footer band cached in the page's layout key still matches, only the label moves.
    // Otherwise a full layout is requested, because the content height changes.
    if (page.layoutKey.valid && page.layoutKey.footer == status.band) {
        PlaceStatusLabel(status.text);
    } else {
        RequestLayout();
    }
}

// The text goes on one line at the right of the header when it has no line break and fits beside
// the title. Otherwise it goes in a word-wrapped footer band. A default StatusLayout, with no band
// and an empty rectangle, means the label is hidden.
BriselSettingsWindow::StatusLayout BriselSettingsWindow::ComputeStatusLayout(std::int32_t width, std::int32_t height) {
    StatusLayout layout;
    if (statusLabel == nullptr || window == nullptr) return layout;
    const std::wstring text = BriselGetWindowTextWide(statusLabel);
    if (text.empty()) return layout;
    HDC dc = ::GetDC(window);
    if (dc == nullptr) return layout;
    HGDIOBJ previous = ::SelectObject(dc, fonts[2]);
    SIZE title{};
    ::GetTextExtentPoint32W(dc, L"Brisel HUD", 10, &title);
    ::SelectObject(dc, fonts[6]);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    const bool lineBreak = text.find_first_of(L"\r\n") != std::wstring::npos;
    // The header room is the width minus 48 at the right and minus the title's extent (46 + 20 +
    // title width). Example at scale 1: width 800 and title 90 allow up to 800-48-156 = 596 pixels
    // of text.
    if (!lineBreak && extent.cx <= width - S(48) - (S(46) + S(20) + title.cx)) {
        layout.text = RECT{width - S(48) - extent.cx, S(7), width - S(48), S(27)};
    } else {
        // The footer starts 200 scaled pixels from the left, past the navigation column. Its
        // height is the wrapped text height plus 6 above and below, at least 40. For example, 36
        // pixels of text gives a band of 48.
        RECT measure{S(200), 0, width - S(20), 0};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
        layout.band = std::max(S(40), static_cast<int>(measure.bottom - measure.top) + 2 * S(6));
        layout.text = RECT{S(200), height - layout.band + S(6), width - S(20), height - S(6)};
    }
    ::SelectObject(dc, previous);
    ::ReleaseDC(window, dc);
    return layout;
}

void BriselSettingsWindow::PlaceStatusLabel(const RECT& rect) {
    if (statusLabel == nullptr) return;
    // An empty rectangle hides the label. A label that is visible and already in place is left
    // alone to avoid repainting it.
    if (IsEmptyArea(rect)) {
        if (::IsWindowVisible(statusLabel)) ::ShowWindow(statusLabel, SW_HIDE);
        return;
    }
    RECT current{};
    ::GetWindowRect(statusLabel, &current);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&current), 2);
    if (::IsWindowVisible(statusLabel) && ::EqualRect(&current, &rect)) return;
    ::SetWindowPos(statusLabel, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
}

// Builds eleven new fonts sized by the current scale, gives them to every control on every page,
// and only then deletes the old set, so no control is left holding a deleted font. A negative
// height in CreateFontW asks for the character height in pixels.
void BriselSettingsWindow::RebuildFonts() {
    struct FontSpec {
        const wchar_t* face;
        double size;
        int weight;
    };
    static constexpr FontSpec kFonts[11] = {
        {L"Microsoft YaHei UI", 13.5, 400}, {L"Microsoft YaHei UI", 20, 600}, {L"Microsoft YaHei UI", 14, 600},
        {L"Segoe UI", 13.5, 500},           {L"Microsoft YaHei UI", 13.5, 600}, {L"Microsoft YaHei UI", 14, 400},
        {L"Microsoft YaHei UI", 13, 400},   {L"Segoe UI", 12, 400},           {L"Microsoft YaHei UI", 13, 500},
        {L"Microsoft YaHei UI", 13.5, 500}, {L"Segoe UI", 13, 500}};
    // The old handles are copied before being replaced. Null entries, as on the first call, are
    // skipped when deleting.
    std::array<HFONT, 11> previous = fonts;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        fonts[i] = ::CreateFontW(-S(kFonts[i].size), 0, 0, 0, kFonts[i].weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                                 kFonts[i].face);
    }
    for (std::size_t p = 0; p < navButtons.size(); ++p) {
        // The current page's navigation button gets font 2 and the others font 5. These buttons
        // redraw at once.
        if (navButtons[p] != nullptr) {
            ::SendMessageW(navButtons[p], WM_SETFONT,
                           reinterpret_cast<WPARAM>(fonts[static_cast<int>(p) == currentPage ? 2 : 5]), TRUE);
        }
    }
    for (BriselSettingsPage& page : pages) {
        // Every page's layout key is marked invalid because text sizes have changed.
        page.layoutKey.valid = false;
        for (BriselSettingsControl& row : page.controls) {
            if (row.label != nullptr) ::SendMessageW(row.label, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[0]), FALSE);
            if (row.control != nullptr) {
                ::SendMessageW(row.control, WM_SETFONT, reinterpret_cast<WPARAM>(FontForControl(row)), FALSE);
            }
            for (HWND extra : row.extraWindows) ::SendMessageW(extra, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[6]), FALSE);
        }
        for (HWND panel : page.panels) {
            ::SendMessageW(panel, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[panel == page.statusPanel ? 0 : 6]), FALSE);
        }
        for (HWND title : page.groupTitles) ::SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[2]), FALSE);
    }
    if (statusLabel != nullptr) ::SendMessageW(statusLabel, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[6]), TRUE);
    for (HFONT font : previous) {
        if (font != nullptr) ::DeleteObject(font);
    }
}

// Editable EDIT controls without the flat-path property, and all drop-down lists, use input
// colours with brushes 4 or 5. The status label matches the band it sits in. Other controls use
// the card colour inside the container and the window background elsewhere.
LRESULT BriselSettingsWindow::ControlColor(HDC dc, HWND control, UINT message) {
    const BriselSettingsPage& page = pages[currentPage];
    wchar_t className[16] = {};
    ::GetClassNameW(control, className, 16);
    const bool input = message == WM_CTLCOLORLISTBOX ||
                       (::lstrcmpiW(className, L"EDIT") == 0 && ::GetPropW(control, kBriselFlatPathProperty) == nullptr);
    const bool enabled = ::IsWindowEnabled(control) != FALSE;
    if (input) {
        ::SetBkColor(dc, enabled ? kSettingsInput : kSettingsInputDisabled);
        ::SetTextColor(dc, enabled ? kSettingsStrongText : kSettingsDisabled);
        return reinterpret_cast<LRESULT>(brushes[enabled ? 4 : 5]);
    }
    HWND parent = ::GetParent(control);
    if (control == statusLabel) {
        RECT r{};
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        ::SetTextColor(dc, kSettingsSecondary);
        // The label is in the header when its top lies within the 32 scaled pixels of header
        // height. Otherwise it is in the footer.
        if (r.top <= S(32)) {
            ::SetBkColor(dc, kSettingsHeader);
            return reinterpret_cast<LRESULT>(brushes[1]);
        }
        ::SetBkColor(dc, kSettingsBackground);
        return reinterpret_cast<LRESULT>(brushes[2]);
    }
    const bool inContainer = parent != nullptr && parent == page.container;
    const bool groupTitle = std::find(page.groupTitles.begin(), page.groupTitles.end(), control) != page.groupTitles.end();
    const bool secondary = control == page.statusPanel;
    COLORREF text = enabled ? kSettingsText : kSettingsDisabled;
    // Group titles and the status panel override the usual enabled or disabled text colour.
    if (groupTitle) text = kSettingsGroupTitle;
    if (secondary) text = kSettingsSecondary;
    ::SetTextColor(dc, text);
    if (inContainer) {
        ::SetBkColor(dc, kSettingsCard);
        return reinterpret_cast<LRESULT>(brushes[3]);
    }
    ::SetBkColor(dc, kSettingsBackground);
    return reinterpret_cast<LRESULT>(brushes[2]);
}

// Draws into an off-screen buffer the size of the client area, clipped to the dirty rectangle,
// then copies only that rectangle to the target. If the buffer cannot be made, nothing is drawn
// and the failure is shown in the status line.
void BriselSettingsWindow::Paint(HWND hwnd, HDC target, const RECT* paintRect) {
    RECT client{};
    ::GetClientRect(hwnd, &client);
    const RECT paint = paintRect != nullptr ? *paintRect : client;
    SettingsPaintBuffer buffer(target, client.right, client.bottom);
    if (!buffer.Ok()) {
        statusText = "无法绘制设置窗口。 / Could not allocate the Settings paint buffer.";
        RefreshStatusLine(true);
        return;
    }
    HRGN clip = ::CreateRectRgnIndirect(&paint);
    ::SelectClipRgn(buffer.Dc(), clip);
    if (hwnd == window) {
        PaintWindow(buffer.Dc(), client);
    } else {
        PaintContainer(buffer.Dc(), paint);
    }
    ::SelectClipRgn(buffer.Dc(), nullptr);
    ::DeleteObject(clip);
    ::BitBlt(target, paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top, buffer.Dc(),
             paint.left, paint.top, SRCCOPY);
}

void BriselSettingsWindow::PaintWindow(HDC dc, const RECT& client) {
    const int w = client.right;
    const int h = client.bottom;
    ::FillRect(dc, &client, brushes[2]);
    FillRoundedRect(dc, client, S(10), kSettingsBackground, kSettingsBorder, 1);
    const int saved = ::SaveDC(dc);
    // The rounded clip is inset by 1 so the border stays visible. SaveDC and RestoreDC remove the
    // clip again before icon and text drawing.
    HRGN rounded = ::CreateRoundRectRgn(S(1), S(1), w - S(1), h - S(1), S(18), S(18));
    ::ExtSelectClipRgn(dc, rounded, RGN_AND);
    RECT header{S(1), S(1), w - S(1), S(32)};
    ::FillRect(dc, &header, brushes[1]);
    RECT navigation{S(1), S(33), S(180), h - S(1)};
    ::FillRect(dc, &navigation, brushes[0]);
    ::RestoreDC(dc, saved);
    ::DeleteObject(rounded);

    HICON icon = reinterpret_cast<HICON>(::GetClassLongPtrW(window, GCLP_HICON));
    if (icon != nullptr) ::DrawIconEx(dc, S(14), S(5), icon, S(22), S(22), 0, nullptr, DI_NORMAL);
    RECT title{S(46), 0, w - S(48), 0};
    BriselDrawSingleLineText(dc, fonts[2], kSettingsStrongText, L"Brisel HUD", &title, S(21), 0);
    RECT pageTitle{S(200), 0, w - S(20), 0};
    BriselDrawSingleLineText(dc, fonts[1], kSettingsStrongText, BriselSettingsPageTable()[currentPage].label,
                             &pageTitle, S(70), 0);
    // Page 2 shows the command palette shortcut from the settings snapshot at the right of the
    // header. A missing section passes an empty binding to BriselShortcutText. The tab strip
    // background is drawn only when one was laid out.
    if (currentPage == 2) {
        const nlohmann::json shortcuts = settingsSnapshot.is_object() && settingsSnapshot.contains("shortcuts")
                                             ? settingsSnapshot["shortcuts"]
                                             : nlohmann::json::object();
        const nlohmann::json binding = shortcuts.is_object() && shortcuts.contains("commandPaletteActivationShortcut")
                                           ? shortcuts["commandPaletteActivationShortcut"]
                                           : nlohmann::json();
        RECT line{S(200) + S(120), 0, w - S(20), 0};
        BriselDrawSingleLineText(dc, fonts[6], kSettingsSecondary, L"快捷键  " + BriselShortcutText(binding), &line,
                                 S(68), DT_RIGHT);
        if (!IsEmptyArea(pages[2].tabStrip)) {
            FillRoundedRect(dc, pages[2].tabStrip, S(7), kSettingsNavigation, kSettingsBorder, S(1));
        }
    }
    if (currentPage == kBriselSettingsPageRecording) {
        // A missing or non-object recording state gives an empty document object to
        // BriselRecordingDocumentLine.
        const nlohmann::json document = recordingState.is_object() && recordingState.contains("document")
                                            ? recordingState["document"]
                                            : nlohmann::json::object();
        RECT line{S(200) + S(128), 0, w - S(20), 0};
        BriselDrawSingleLineText(dc, fonts[6], kSettingsSecondary,
                                 BriselUtf8ToUtf16(BriselRecordingDocumentLine(document)), &line, S(68), DT_RIGHT);
    }
    // The vertical line separates navigation from content at 180 scaled pixels. The short
    // horizontal line sits above the version label.
    HPEN pen = ::CreatePen(PS_SOLID, S(1), kSettingsBorder);
    HGDIOBJ previousPen = ::SelectObject(dc, pen);
    ::MoveToEx(dc, S(180), S(32), nullptr);
    ::LineTo(dc, S(180), h);
    ::MoveToEx(dc, S(20), h - S(77), nullptr);
    ::LineTo(dc, S(160), h - S(77));
    ::SelectObject(dc, previousPen);
    ::DeleteObject(pen);
    RECT version{S(20), 0, S(160), 0};
    BriselDrawSingleLineText(dc, fonts[7], kSettingsSecondary, L"v2.1.3", &version, h - S(13), 0);
}

// Cards, input frames and swatches are stored in content coordinates and shifted by the scroll
// offset. The thumb is already in client coordinates, so it is drawn as stored and last, on top.
void BriselSettingsWindow::PaintContainer(HDC dc, const RECT& paint) {
    BriselSettingsPage& page = pages[currentPage];
    RECT clip{};
    ::GetClipBox(dc, &clip);
    ::FillRect(dc, &clip, brushes[2]);
    // Cards outside the dirty rectangle are skipped.
    for (const RECT& frame : page.groupFrames) {
        const RECT card = Shifted(frame, page.scrollOffset);
        if (Meets(card, paint)) FillRoundedRect(dc, card, S(10), kSettingsCard, kSettingsBorder, 1);
    }
    HWND focus = ::GetFocus();
    for (const BriselSettingsControl& row : page.controls) {
        if (!row.visible || row.control == nullptr || !::IsWindowVisible(row.control)) continue;
        // Only edit-style, shortcut and read-only rows get a drawn frame, and only when they lack
        // the flat-path property. The frame, swatch and preview together decide whether the row
        // meets the paint area. A focused control's border uses the accent colour.
        const bool framed = IsTextRowKind(row.kind) || row.kind == BriselSettingsRowKind::Shortcut ||
                            row.kind == BriselSettingsRowKind::ReadOnly;
        if (!framed || ::GetPropW(row.control, kBriselFlatPathProperty) != nullptr) continue;
        RECT all = row.frameRect;
        if (!IsEmptyArea(row.swatchRect)) ::UnionRect(&all, &all, &row.swatchRect);
        if (!IsEmptyArea(row.previewRect)) ::UnionRect(&all, &all, &row.previewRect);
        if (IsEmptyArea(all) || !Meets(Shifted(all, page.scrollOffset), paint)) continue;
        const bool enabled = ::IsWindowEnabled(row.control) != FALSE;
        if (!IsEmptyArea(row.frameRect)) {
            FillRoundedRect(dc, Shifted(row.frameRect, page.scrollOffset), S(5),
                            enabled ? kSettingsInput : kSettingsInputDisabled,
                            focus == row.control ? kSettingsAccent : kSettingsInputBorder, S(1));
        }
        if (row.kind != BriselSettingsRowKind::Color) continue;
        // The colour is parsed from the control's current text on each paint, which is why
        // EN_CHANGE invalidates colour rows. The 0xRRGGBB value is unpacked into a COLORREF, so
        // 0x3366CC becomes RGB(0x33, 0x66, 0xCC). Text that does not parse gives a card-coloured
        // swatch crossed by a diagonal line.
        const std::optional<std::uint32_t> rgb = BriselParseRgbColor(BriselGetWindowTextUtf8(row.control));
        const COLORREF colour = rgb ? RGB((*rgb >> 16) & 0xFF, (*rgb >> 8) & 0xFF, *rgb & 0xFF) : 0;
        if (!IsEmptyArea(row.swatchRect)) {
            const RECT swatch = Shifted(row.swatchRect, page.scrollOffset);
            FillRoundedRect(dc, swatch, S(5), rgb ? colour : kSettingsCard, kSettingsInputBorder, 1);
            if (!rgb) {
                Gdiplus::Graphics graphics(dc);
                graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
                Gdiplus::Pen pen(GdiplusColor(kSettingsSecondary), static_cast<Gdiplus::REAL>(S(1)));
                graphics.DrawLine(&pen, static_cast<int>(swatch.left + S(5)), static_cast<int>(swatch.bottom - S(5)),
                                  static_cast<int>(swatch.right - S(5)), static_cast<int>(swatch.top + S(5)));
            }
        }
        // The preview tints the page's group icon with the parsed colour, or with white when
        // groupIconWhite is set.
        if (rgb && !IsEmptyArea(row.previewRect) && !page.groupIcon.pixels.empty()) {
            photoshop_icons::IconBitmap preview;
            preview.width = static_cast<std::uint32_t>(page.groupIcon.width);
            preview.height = static_cast<std::uint32_t>(page.groupIcon.height);
            preview.pixels = page.groupIcon.pixels;
            DrawTintedIcon(dc, Shifted(row.previewRect, page.scrollOffset), preview,
                           page.groupIconWhite ? RGB(255, 255, 255) : colour);
        }
    }
    if (page.scrollRange > 0 && !IsEmptyArea(page.scrollThumb)) {
        FillRoundedRect(dc, page.scrollThumb, S(2), kSettingsThumb, kSettingsThumb, 1);
    }
}

// Lists and combos, navigation buttons and all other owner-drawn buttons each have their own
// drawer. TRUE is returned in every case.
LRESULT BriselSettingsWindow::DrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType == ODT_LISTBOX || item.CtlType == ODT_COMBOBOX) {
        DrawListItem(item);
    } else if (item.CtlID >= kBriselNavigationFirstId && item.CtlID < kBriselNavigationFirstId + kBriselSettingsPageCount) {
        DrawNavigationItem(item);
    } else {
        DrawButtonItem(item);
    }
    return 1;
}

void BriselSettingsWindow::DrawListItem(const DRAWITEMSTRUCT& item) {
    ::FillRect(item.hDC, &item.rcItem, brushes[4]);
    // An itemID of -1 means there is no item to draw, so only the background is filled. A negative
    // text length stops drawing.
    if (item.itemID == static_cast<UINT>(-1)) return;
    if ((item.itemState & ODS_SELECTED) != 0) {
        FillRoundedRect(item.hDC, item.rcItem, S(4), kSettingsSelected, kSettingsSelected, 1);
    }
    const bool list = item.CtlType == ODT_LISTBOX;
    const LRESULT length = ::SendMessageW(item.hwndItem, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, item.itemID, 0);
    if (length < 0) return;
    // The buffer has room for the terminating null and is then trimmed to the text length.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(item.hwndItem, list ? LB_GETTEXT : CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    RECT r{item.rcItem.left + S(8), item.rcItem.top, item.rcItem.right - S(4), item.rcItem.bottom};
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    HGDIOBJ previous = ::SelectObject(item.hDC, font);
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, kSettingsStrongText);
    ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::SelectObject(item.hDC, previous);
}

// Each navigation button is drawn in its own buffer. The current page gets the selected fill and a
// 2-pixel accent bar, and a hovered button gets a lightly blended fill. Page 0 uses pickerIcon,
// and page 1 uses the "tool"/"paintbrushTool" icon when found, tinted only if tintable. Every
// other case takes an action icon slot from kSlots, indexed by page.
void BriselSettingsWindow::DrawNavigationItem(const DRAWITEMSTRUCT& item) {
    const int navPage = static_cast<int>(item.CtlID) - kBriselNavigationFirstId;
    const int width = item.rcItem.right - item.rcItem.left;
    const int height = item.rcItem.bottom - item.rcItem.top;
    SettingsPaintBuffer buffer(item.hDC, width, height);
    if (!buffer.Ok()) {
        statusText = "无法绘制设置分类。 / Could not allocate the settings category paint buffer.";
        RefreshStatusLine(true);
        return;
    }
    HDC dc = buffer.Dc();
    const RECT r{0, 0, width, height};
    const bool current = navPage == currentPage;
    ::FillRect(dc, &r, brushes[0]);
    const COLORREF fill = current ? kSettingsSelected
                          : ::GetPropW(item.hwndItem, kBriselHoveredProperty) != nullptr
                              ? BriselBlendColor(kSettingsText, kSettingsNavigation, 5)
                              : kSettingsNavigation;
    FillRoundedRect(dc, r, S(6), fill, fill, 1);
    if (current) {
        RECT bar{0, S(8), S(2), height - S(8)};
        HBRUSH accent = ::CreateSolidBrush(kSettingsAccent);
        ::FillRect(dc, &bar, accent);
        ::DeleteObject(accent);
    }
    static constexpr int kSlots[kBriselSettingsPageCount] = {-1, 5, 3, 7, 8, 6, 4};
    const photoshop_icons::IconBitmap* bitmap = nullptr;
    photoshop_icons::IconBitmap photoshopIcon;
    bool tint = navPage != 0;
    if (navPage == 0) {
        bitmap = &pickerIcon;
    } else if (navPage == 1 && icons != nullptr && icons->Find("tool", "paintbrushTool") != nullptr) {
        const photoshop_icons::HudIcon* found = icons->Find("tool", "paintbrushTool");
        photoshopIcon.width = found->width;
        photoshopIcon.height = found->height;
        photoshopIcon.pixels = found->pixels;
        bitmap = &photoshopIcon;
        tint = found->tintable;
    } else {
        bitmap = &actionIcons[kSlots[navPage]];
    }
    bool ok = true;
    // The icon is fitted into an 18-pixel box with its aspect ratio kept and centred on x = 22. At
    // scale 1, a 32x16 bitmap becomes 18x9.
    if (bitmap != nullptr && bitmap->width > 0 && bitmap->height > 0) {
        const int box = S(18);
        const int larger = static_cast<int>(std::max(bitmap->width, bitmap->height));
        const int iw = ::MulDiv(static_cast<int>(bitmap->width), box, larger);
        const int ih = ::MulDiv(static_cast<int>(bitmap->height), box, larger);
        const int cx = S(22);
        RECT iconRect{cx - iw / 2, (height - ih) / 2, cx - iw / 2 + iw, (height - ih) / 2 + ih};
        // An icon that is not tinted is drawn white. A tinted icon uses the accent colour on the
        // current page and the secondary colour on the others.
        const COLORREF colour = !tint ? RGB(255, 255, 255) : current ? kSettingsAccent : kSettingsSecondary;
        ok = DrawTintedIcon(dc, iconRect, *bitmap, colour);
    }
    RECT label{S(44), 0, width - S(6), 0};
    BriselDrawSingleLineText(dc, reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)),
                             current ? kSettingsStrongText : kSettingsText, BriselGetWindowTextWide(item.hwndItem),
                             &label, S(24), 0);
    // A failed icon draw or copy is reported in the status line, but the label has already been
    // drawn.
    if (!::BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, dc, 0, 0, SRCCOPY)) ok = false;
    if (!ok) {
        statusText = "无法绘制设置分类。 / Could not draw the settings category.";
        RefreshStatusLine(true);
    }
}

// The close button is a cross. Rows with an icon index are icon-only buttons. Keys starting
// "view.commandGroup." are tabs, and the export and update-install keys are primary buttons in the
// accent colour. The background matches the surface under the button so the rounded corners blend
// in.
void BriselSettingsWindow::DrawButtonItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const bool hovered = ::GetPropW(item.hwndItem, kBriselHoveredProperty) != nullptr;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0;
    const BriselSettingsPage& page = pages[currentPage];
    const int index = RowOfControl(item.hwndItem);
    const std::string key = index >= 0 ? page.controls[index].key : std::string();
    const bool primary = key == "recording.export" || key == "update.install";
    const bool tab = key.rfind("view.commandGroup.", 0) == 0;
    // The selected tab is the one whose key ends in selectedCommandGroup, for example
    // "view.commandGroup.2" when it is 2.
    const bool selectedTab = tab && key == "view.commandGroup." + std::to_string(selectedCommandGroup);
    const COLORREF background = item.hwndItem == closeButton                ? kSettingsHeader
                                : tab                                       ? kSettingsNavigation
                                : ::GetParent(item.hwndItem) == page.container ? kSettingsCard
                                                                            : kSettingsBackground;
    HBRUSH backgroundBrush = ::CreateSolidBrush(background);
    ::FillRect(dc, &r, backgroundBrush);
    ::DeleteObject(backgroundBrush);

    if (item.hwndItem == closeButton) {
        if (hovered || pressed) {
            const COLORREF fill = BriselBlendColor(kSettingsText, background, 5);
            FillRoundedRect(dc, r, S(4), fill, fill, 1);
        }
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        Gdiplus::Pen pen(GdiplusColor(focused ? kSettingsAccent : kSettingsSecondary),
                         static_cast<Gdiplus::REAL>(1.4 * scale));
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        // Cross coordinates are unscaled units multiplied by scale as floating values, so the
        // lines stay anti-aliased at fractional scales. The strokes span units 7 to 17 inside the
        // button.
        const auto f = [this](double n) { return static_cast<Gdiplus::REAL>(n * scale); };
        graphics.DrawLine(&pen, f(7) + r.left, f(7) + r.top, f(17) + r.left, f(17) + r.top);
        graphics.DrawLine(&pen, f(17) + r.left, f(7) + r.top, f(7) + r.left, f(17) + r.top);
        return;
    }
    // Icon-only buttons show disabled or pressed through the fill and focus through the border.
    // Their 20-pixel icon is centred. A failed icon draw is reported in the status line.
    if (index >= 0 && page.controls[index].iconIndex >= 0) {
        FillRoundedRect(dc, r, S(5), disabled ? kSettingsCard : pressed ? kSettingsSelected : kSettingsButtonFill,
                        focused ? kSettingsAccent : kSettingsButtonBorder, 1);
        const int size = S(20);
        const RECT iconRect{(r.left + r.right - size) / 2, (r.top + r.bottom - size) / 2,
                            (r.left + r.right - size) / 2 + size, (r.top + r.bottom - size) / 2 + size};
        if (!DrawTintedIcon(dc, iconRect, actionIcons[page.controls[index].iconIndex],
                            disabled ? kSettingsDisabled : kSettingsText)) {
            statusText = "无法绘制设置操作图标。 / Could not draw the settings action icon.";
            RefreshStatusLine(true);
        }
        return;
    }
    COLORREF fill = tab ? (selectedTab ? kSettingsSelected : hovered ? kSettingsHoveredTab : background)
                    : primary ? kSettingsAccent
                              : kSettingsButtonFill;
    COLORREF border = tab ? fill : kSettingsButtonBorder;
    // Tabs do not change on hover or press. A primary fill is blended with the background at 90
    // when pressed and 95 when hovered. Other fills blend the text colour in at 6 or 10. Disabled
    // buttons blend fill and border 50 toward the background.
    if (!tab && (hovered || pressed)) {
        fill = primary ? BriselBlendColor(fill, background, pressed ? 90 : 95)
                       : BriselBlendColor(kSettingsText, fill, pressed ? 6 : 10);
    }
    if (disabled) {
        fill = BriselBlendColor(fill, background, 50);
        border = BriselBlendColor(border, background, 50);
    }
    if (focused) border = kSettingsAccent;
    FillRoundedRect(dc, r, tab ? S(7) - S(4) : S(5), fill, border, S(1));
    const COLORREF textColour = disabled      ? BriselBlendColor(kSettingsText, background, 50)
                                : primary     ? kSettingsPrimaryText
                                : selectedTab ? kSettingsStrongText
                                : tab         ? kSettingsSecondary
                                              : kSettingsText;
    const std::wstring text = BriselGetWindowTextWide(item.hwndItem);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    const int glyph = BriselIconActionGlyph(key);
    const int left = r.left + S(12);
    const int right = r.right - S(12);
    // The 17-pixel glyph, a 6-pixel gap and the text are centred as one group. The text is capped
    // to fit inside the 12-pixel side margins. Example at scale 1, for a 200-wide button at left 0
    // with 80 pixels of text: x0 = (12+188-80-23)/2 = 48, the icon spans 48 to 65, and the text
    // spans 71 to 151.
    if (glyph >= 0) {
        HGDIOBJ previous = ::SelectObject(dc, font);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        ::SelectObject(dc, previous);
        const int textWidth = std::min<int>(extent.cx, right - left - S(23));
        const int x0 = (left + right - textWidth - S(23)) / 2;
        const int size = S(17);
        const RECT iconRect{x0, (r.top + r.bottom - size) / 2, x0 + size, (r.top + r.bottom - size) / 2 + size};
        DrawTintedIcon(dc, iconRect, actionIcons[glyph], disabled ? kSettingsDisabled : kSettingsText);
        RECT textRect{x0 + S(17) + S(6), 0, x0 + S(17) + S(6) + textWidth, 0};
        BriselDrawSingleLineText(dc, font, textColour, text, &textRect, r.top + S(20), DT_LEFT);
    } else {
        RECT textRect{left, 0, right, 0};
        // Without a glyph the label is centred. Tabs use 19 as the vertical argument and other
        // buttons use 21.
        BriselDrawSingleLineText(dc, font, textColour, text, &textRect, r.top + (tab ? S(19) : S(21)), DT_CENTER);
    }
}

}  // namespace brisel
