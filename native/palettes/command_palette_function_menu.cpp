// The command palette's "Assign Function" menu: the Photoshop tool read, the searchable menu
// window, keyboard and pointer handling, and the focus hand-over of the search box.
#include "native/palettes/command_palette_window.h"

#include "native/palettes/command_palette_slots.h"
#include "native/palettes/function_menu_filter.h"
#include "native/photoshop_icons/hud_icons.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cmath>
#include <string>

namespace brisel {
namespace {

constexpr wchar_t kMenuClassName[] = L"BriselCommandPaletteAssignmentMenu";
constexpr wchar_t kMenuTitle[] = L"Brisel HUD Assign Function";
constexpr wchar_t kSearchCue[] = L"搜索工具或命令（中文 / English）";
// A timer id on the palette window (window_), not on the menu window. It is set when the tool list
// is requested and killed when the menu shows or closes.
constexpr UINT_PTR kFunctionMenuDeadlineTimer = 3;
// The deadline for the tool-list read, in milliseconds.
constexpr UINT kMenuDeadlineMs = 5000;
// Posted to the menu window after IME composition ends, so the search runs again once the composed
// text is in the box.
constexpr UINT kSearchMessage = WM_APP + 1;
// The control id matched against the WM_COMMAND notification in HandleMenuMessage.
constexpr int kSearchBoxId = 1;

// A zero last error is mapped to ERROR_GEN_FAILURE, so a failed call never turns into S_OK.
HRESULT MenuLastError() {
    const DWORD error = ::GetLastError();
    return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_GEN_FAILURE);
}

int Round(double value) { return static_cast<int>(std::round(value)); }

// A rectangle off every screen falls back to the nearest monitor. The result is false only when no
// monitor information is available.
bool WorkAreaNear(const RECT& rect, RECT* work) {
    const HMONITOR monitor = ::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{sizeof(info)};
    if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return false;
    *work = info.rcWork;
    return true;
}

// The +1 leaves room for the terminator that GetWindowTextW writes. The string is then cut to the
// characters actually read, which can be fewer if the text changed between the two calls.
std::wstring WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int read = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(read, 0)));
    return text;
}

}  // namespace

// Starts GDI+, registers the menu class and creates the popup, owned by window_, together with its
// search box. On failure it returns at once. Whatever was already built stays in the members,
// which DestroyFunctionMenu releases.
HRESULT BriselCommandPaletteWindow::CreateFunctionMenu() {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr) != Gdiplus::Ok) {
        gdiplusToken_ = 0;
        return E_FAIL;
    }
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = &FunctionMenuProc;
    wc.hInstance = instance_;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMenuClassName;
    menuClassAtom_ = ::RegisterClassExW(&wc);
    if (menuClassAtom_ == 0) return MenuLastError();
    ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuClassName, kMenuTitle, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1, 1,
                      window_, nullptr, instance_, this);
    // The handle is not taken from the return value of CreateWindowExW. FunctionMenuProc stores it
    // in menuWindow_ during WM_NCCREATE, using this as the create parameter, so null here means
    // creation failed.
    if (menuWindow_ == nullptr) return MenuLastError();
    // HandleMenuMessage returns this brush for WM_CTLCOLOREDIT, so the edit's background matches
    // the grey field that PaintAssignmentMenu draws.
    searchBackground_ = ::CreateSolidBrush(RGB(0x2E, 0x2E, 0x2E));
    if (searchBackground_ == nullptr) return E_OUTOFMEMORY;
    searchBox_ = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                   menuWindow_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSearchBoxId)), instance_, nullptr);
    if (searchBox_ == nullptr) return MenuLastError();
    // The subclass id 1 carries this as reference data; SearchBoxProc casts it back.
    // HandleSearchBoxMessage removes the subclass on WM_NCDESTROY.
    if (!::SetWindowSubclass(searchBox_, &SearchBoxProc, 1, reinterpret_cast<DWORD_PTR>(this))) return MenuLastError();
    ::SendMessageW(searchBox_, EM_LIMITTEXT, 256, 0);
    ::SendMessageW(searchBox_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(kSearchCue));
    return S_OK;
}

// Closes first, so the pointer release, timer kill and engaged callback run while the windows
// still exist. The class is unregistered only after its window is destroyed. GDI+ is shut down
// last, after FreeMenuBitmap has released the bitmap that depends on it.
void BriselCommandPaletteWindow::DestroyFunctionMenu() {
    CloseFunctionMenu(true);
    if (menuWindow_ != nullptr) ::DestroyWindow(menuWindow_);
    menuWindow_ = nullptr;
    searchBox_ = nullptr;
    FreeMenuBitmap();
    if (searchFont_ != nullptr) ::DeleteObject(searchFont_);
    searchFont_ = nullptr;
    if (searchBackground_ != nullptr) ::DeleteObject(searchBackground_);
    searchBackground_ = nullptr;
    if (menuClassAtom_ != 0) ::UnregisterClassW(kMenuClassName, instance_);
    menuClassAtom_ = 0;
    if (gdiplusToken_ != 0) Gdiplus::GdiplusShutdown(gdiplusToken_);
    gdiplusToken_ = 0;
}

// Resets every piece of menu state, so it can be called repeatedly or with nothing open. The
// foreground goes back to previousForeground_ only when restoration is asked for and the menu
// itself is in the foreground. That happens only after a press claimed for the search box has
// activated it.
void BriselCommandPaletteWindow::CloseFunctionMenu(bool restoreForeground) {
    // Computed before the menu is hidden, since hiding it can change which window is in the
    // foreground.
    const bool restore = restoreForeground && menuWindow_ != nullptr && ::GetForegroundWindow() == menuWindow_;
    const HWND previous = previousForeground_;
    previousForeground_ = nullptr;
    menuShown_ = false;
    // Captured before the reset, so engagedHandler_(false) fires only when an assignment slot had
    // been set.
    const bool wasAssigning = assignSlot_ >= 0;
    assignGroup_ = assignSlot_ = -1;
    selectedRow_ = pressedRow_ = -1;
    imeComposing_ = false;
    if (searchBox_ != nullptr) {
        // Releases both the pointer claim made through the callbacks and any Win32 mouse capture
        // the edit still holds.
        if (releasePointer_) releasePointer_(searchBox_);
        if (::GetCapture() == searchBox_) ::ReleaseCapture();
    }
    toolCatalog_.Reset();
    if (window_ != nullptr) ::KillTimer(window_, kFunctionMenuDeadlineTimer);
    if (menuWindow_ != nullptr) ::ShowWindow(menuWindow_, SW_HIDE);
    if (searchBox_ != nullptr) ::SetWindowTextW(searchBox_, L"");
    visibleRows_.clear();
    allRows_.clear();
    menuLayout_ = BriselMenuLayout{};
    FreeMenuBitmap();
    // The callbacks run last, after all state is cleared, so code they trigger sees the menu
    // already closed.
    if (wasAssigning && engagedHandler_) engagedHandler_(false);
    // IsWindow guards against a previous window that was destroyed while the menu was open.
    if (restore && previous != nullptr && ::IsWindow(previous)) ::SetForegroundWindow(previous);
}

// Closes before reporting, so the error appears with the menu hidden and the assignment abandoned.
void BriselCommandPaletteWindow::FailMenu(std::string_view text) {
    CloseFunctionMenu(true);
    ReportError(text);
}

// Starts an asynchronous flow: records the target group and slot, queues a toolbar-tools request
// and arms the deadline. The menu appears later, in ShowFunctionMenu, once
// ApplyToolbarToolsSnapshot has stored the tools and HandleToolbarToolsResult has reported
// success, in either order.
bool BriselCommandPaletteWindow::BeginAssignment(int slot) {
    if (!shown_ || !IsSlotEnabled(slot)) return false;
    EndSlotPress();
    // Closing any earlier menu first means a press on another slot replaces the pending request
    // and its state rather than mixing with it.
    CloseFunctionMenu(true);
    interactionUsed_ = true;
    if (commandSink_ == nullptr || toolNames_.connectionId == 0) {
        ReportError("Cannot load functions: Photoshop is not connected.");
        return false;
    }
    // The group is fixed from activeGroup_ at press time, so a later group switch does not move
    // the assignment.
    assignGroup_ = activeGroup_;
    assignSlot_ = slot;
    menuAnchor_ = SlotCenter(slot);
    toolCatalog_.Reset();
    BriselPluginRequest request;
    request.type = kBriselRequestToolbarTools;
    request.connectionId = toolNames_.connectionId;
    std::uint64_t sequence = 0;
    if (commandSink_->Enqueue(request, &sequence) != kBriselEnqueueAccepted) {
        toolCatalog_.requestId = 0;
        FailMenu("Could not queue the Photoshop tool list.");
        return false;
    }
    // This sequence number identifies the request. Snapshots and results carrying another sequence
    // or connection id are ignored.
    toolCatalog_.requestId = sequence;
    // The timer belongs to window_, so its expiry reaches the palette window and not the menu.
    if (::SetTimer(window_, kFunctionMenuDeadlineTimer, kMenuDeadlineMs, nullptr) == 0) {
        FailMenu("Could not start the function-menu read deadline.");
        return false;
    }
    if (engagedHandler_) engagedHandler_(true);
    return true;
}

// Accepts only the first snapshot that matches the pending request and connection, and only before
// the menu is shown. Groups and extra tools are copied into the catalogue's own types, so the
// snapshot need not outlive the call.
void BriselCommandPaletteWindow::ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot) {
    if (!IsAssigningSlot() || menuShown_ || toolCatalog_.requestId == 0 || toolCatalog_.received) return;
    if (snapshot.requestSeq != toolCatalog_.requestId || snapshot.connectionId != toolNames_.connectionId) return;
    toolCatalog_.groups.clear();
    for (const BriselToolbarToolGroup& group : snapshot.groups) {
        BriselToolCatalogGroup copy;
        copy.representativeToolId = group.representative;
        for (const BriselToolLabel& tool : group.tools) copy.tools.push_back({tool.toolRef, tool.label});
        toolCatalog_.groups.push_back(std::move(copy));
    }
    toolCatalog_.extraTools.clear();
    for (const BriselToolLabel& tool : snapshot.extraTools) toolCatalog_.extraTools.push_back({tool.toolRef, tool.label});
    toolCatalog_.received = true;
    ShowFunctionMenu();
}

// Returns true whenever the result belongs to the pending request, whatever its status, so the
// caller can tell it was consumed.
bool BriselCommandPaletteWindow::HandleToolbarToolsResult(const BriselOperationResult& result) {
    if (!IsAssigningSlot() || toolCatalog_.requestId == 0 || result.kind != kBriselRequestToolbarTools ||
        result.seq != toolCatalog_.requestId || result.connectionId != toolNames_.connectionId) {
        return false;
    }
    toolCatalog_.succeeded = result.status == kBriselOperationSucceeded;
    if (result.connectionClosed) {
        // The connection change may come first, and then closes the menu without a word: so here.
        CloseFunctionMenu(true);
    } else if (!toolCatalog_.succeeded) {
        FailMenu(result.message);
    } else {
        ShowFunctionMenu();
    }
    return true;
}

// Runs only when both halves are in: received is set by the snapshot and succeeded by the result.
// Whichever arrives second opens the menu.
void BriselCommandPaletteWindow::ShowFunctionMenu() {
    if (!IsAssigningSlot() || menuShown_ || !toolCatalog_.received || !toolCatalog_.succeeded) return;
    RECT work{};
    const RECT anchor{menuAnchor_.x, menuAnchor_.y, menuAnchor_.x + 1, menuAnchor_.y + 1};
    if (!WorkAreaNear(anchor, &work)) {
        FailMenu("Cannot determine the function menu work area.");
        return;
    }
    // Every function already bound in any group is passed to the item builder as a kind and action
    // pair.
    std::vector<BriselDocumentToolbarItemProductSettings> bound;
    for (const auto& group : groups_.groups) {
        for (const auto& slot : group.slots) {
            if (BriselIsCommandPaletteSlotAssigned(slot)) bound.push_back({slot.kind, slot.action});
        }
    }
    allRows_ = BriselBuildAssignmentMenuItems(toolCatalog_.groups, bound, toolCatalog_.extraTools);
    visibleRows_ = allRows_;
    // The width is 640 px scaled, capped at the work-area width; at scale 1.5 that is 960, or 900
    // on a 900-wide work area. The whole work-area height is offered to the layout.
    const int width = std::min<int>(Round(640 * scale_), work.right - work.left);
    if (!LayoutFunctionMenu(width, work.bottom - work.top)) {
        FailMenu("The complete function menu does not fit this monitor's work area.");
        return;
    }
    // The top-left corner is put at the slot centre, then pulled back inside the work area. For
    // example, work 0..1920, anchor x 1700 and width 640 give x = min(1700, 1280) = 1280.
    const int x = std::min<int>(std::max<int>(menuAnchor_.x, work.left), work.right - menuLayout_.width);
    const int y = std::min<int>(std::max<int>(menuAnchor_.y, work.top), work.bottom - menuLayout_.height);
    menuRect_ = {x, y, x + menuLayout_.width, y + menuLayout_.height};
    // SWP_NOACTIVATE leaves the foreground where it is. The menu is shown without activation and
    // becomes active only through WM_MOUSEACTIVATE.
    if (!::SetWindowPos(menuWindow_, HWND_TOPMOST, x, y, menuLayout_.width, menuLayout_.height, SWP_NOACTIVATE)) {
        FailMenu("Cannot position the function menu.");
        return;
    }
    // A negative height requests the character height in pixels, 14 px at scale 1. The new font is
    // installed before the old one is deleted, so the edit never refers to a deleted font.
    const HFONT font = ::CreateFontW(-Round(14 * scale_), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                     L"Microsoft YaHei UI");
    if (font == nullptr) {
        FailMenu("Cannot create the function-search font.");
        return;
    }
    ::SendMessageW(searchBox_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (searchFont_ != nullptr) ::DeleteObject(searchFont_);
    searchFont_ = font;
    ::SetWindowTextW(searchBox_, L"");
    // Clearing the text searched again; the complete list stands.
    visibleRows_ = allRows_;
    selectedRow_ = pressedRow_ = -1;
    // Set after the text is cleared, so any EN_CHANGE from that clear returns early in
    // UpdateSearchResults. The full list assigned just above is what shows.
    menuShown_ = true;
    ::KillTimer(window_, kFunctionMenuDeadlineTimer);
    // The bitmap is painted before ShowWindow, so the first WM_PAINT already has pixels to copy.
    if (FAILED(PaintAssignmentMenu())) {
        FailMenu("Cannot draw the function menu.");
        return;
    }
    ::ShowWindow(menuWindow_, SW_SHOWNOACTIVATE);
}

// Lays out visibleRows_ and places a search box of 22 px scaled height, centred vertically in the
// layout's search field with 10 px scaled padding on each side. It then clips the window to a
// rounded rectangle. On false, menuLayout_ keeps whatever was computed, valid or not.
bool BriselCommandPaletteWindow::LayoutFunctionMenu(int width, int height) {
    menuLayout_ = BriselLayoutFunctionMenu(visibleRows_, width, height, false, true, scale_, true);
    if (!menuLayout_.valid) return false;
    const BriselMenuRect& field = menuLayout_.searchField;
    const int pad = Round(10 * scale_);
    const int boxHeight = Round(22 * scale_);
    if (!::SetWindowPos(searchBox_, nullptr, field.left + pad, field.top + (field.Height() - boxHeight) / 2,
                        field.Width() - 2 * pad, boxHeight, SWP_NOACTIVATE | SWP_NOZORDER)) {
        return false;
    }
    // The +1 is there because the region excludes its right and bottom edges; without it the last
    // column and row of the menu would be clipped.
    const HRGN region = ::CreateRoundRectRgn(0, 0, menuLayout_.width + 1, menuLayout_.height + 1, Round(16 * scale_),
                                             Round(16 * scale_));
    if (region == nullptr) return false;
    // On success the system owns the region, so it is deleted here only when SetWindowRgn fails.
    if (!::SetWindowRgn(menuWindow_, region, FALSE)) {
        ::DeleteObject(region);
        return false;
    }
    return true;
}

// Skipped while the IME is composing, so partial composition text never filters.
// WM_IME_ENDCOMPOSITION posts kSearchMessage to run the search afterwards.
void BriselCommandPaletteWindow::UpdateSearchResults() {
    if (!menuShown_ || imeComposing_) return;
    const std::wstring query(BriselTrimSearchText(WindowText(searchBox_)));
    visibleRows_ = BriselFilterFunctionMenuItems(allRows_, query);
    selectedRow_ = pressedRow_ = -1;
    // With a query, the first item row (not a header) is preselected, so Enter takes the top
    // match. An empty query leaves nothing selected.
    if (!query.empty()) {
        for (std::size_t i = 0; i < visibleRows_.size(); ++i) {
            if (visibleRows_[i].rowKind == kBriselMenuRowItem) {
                selectedRow_ = static_cast<int>(i);
                break;
            }
        }
    }
    RECT work{};
    // The menu keeps its left, top and width; only its height is recomputed, limited to the space
    // from its top down to the bottom of the work area.
    if (!WorkAreaNear(menuRect_, &work) ||
        !LayoutFunctionMenu(menuRect_.right - menuRect_.left, work.bottom - menuRect_.top)) {
        FailMenu("Cannot lay out the function search results.");
        return;
    }
    if (!::SetWindowPos(menuWindow_, nullptr, 0, 0, menuLayout_.width, menuLayout_.height,
                        SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE)) {
        FailMenu("Cannot show the function search results.");
        return;
    }
    menuRect_.right = menuRect_.left + menuLayout_.width;
    menuRect_.bottom = menuRect_.top + menuLayout_.height;
    if (FAILED(PaintAssignmentMenu())) FailMenu("Cannot show the function search results.");
}

// Moves among item rows only, skipping headers, and does not wrap. From no selection, down goes to
// the first item and up to the last. For example, items at rows 1, 2 and 4 with row 4 selected
// stay at 4 on +1.
void BriselCommandPaletteWindow::MoveMenuSelection(int delta) {
    std::vector<int> candidates;
    for (std::size_t i = 0; i < visibleRows_.size(); ++i) {
        if (visibleRows_[i].rowKind == kBriselMenuRowItem) candidates.push_back(static_cast<int>(i));
    }
    if (candidates.empty()) return;
    const auto at = std::find(candidates.begin(), candidates.end(), selectedRow_);
    int position = 0;
    if (at != candidates.end()) {
        position = std::clamp(static_cast<int>(at - candidates.begin()) + delta, 0, static_cast<int>(candidates.size()) - 1);
    } else {
        position = delta > 0 ? 0 : static_cast<int>(candidates.size()) - 1;
    }
    selectedRow_ = candidates[static_cast<std::size_t>(position)];
    pressedRow_ = -1;
    // Scrolls just enough to bring the selected cell into view. For example, with viewport
    // 40..440, offset 0 and a cell at 600..640, the bottom 640 exceeds 440, so the offset becomes
    // 200, clamped to contentHeight minus 400.
    for (const BriselMenuCell& cell : menuLayout_.cells) {
        if (cell.itemIndex != selectedRow_) continue;
        const BriselMenuRect& view = menuLayout_.viewport;
        int offset = menuLayout_.scrollOffset;
        if (cell.rect.top - offset < view.top) {
            offset = cell.rect.top - view.top;
        } else if (cell.rect.bottom - offset > view.bottom) {
            offset = cell.rect.bottom - view.bottom;
        }
        menuLayout_.scrollOffset = std::clamp(offset, 0, std::max(0, menuLayout_.contentHeight - view.Height()));
        break;
    }
    if (FAILED(PaintAssignmentMenu())) FailMenu("Cannot draw the selected search result.");
}

// The item, group and slot are copied before closing, because CloseFunctionMenu clears
// visibleRows_ and resets assignGroup_ and assignSlot_ to -1.
void BriselCommandPaletteWindow::ChooseMenuRow(int row) {
    if (!menuShown_ || row < 0 || static_cast<std::size_t>(row) >= visibleRows_.size() ||
        visibleRows_[static_cast<std::size_t>(row)].rowKind != kBriselMenuRowItem) {
        return;
    }
    const BriselDocumentToolbarSlotProductSettings item = visibleRows_[static_cast<std::size_t>(row)].slot;
    const int group = assignGroup_;
    const int slot = assignSlot_;
    CloseFunctionMenu(true);
    AssignSlot(group, slot, item);
}

// Accepts groups 0 to 2 only, and a slot must be enabled under that group's outer-slot setting.
// The settings-application counter is read before the commit and passed to
// RefreshToolNamesAfterEdit.
bool BriselCommandPaletteWindow::AssignSlot(int group, int slot, const BriselDocumentToolbarSlotProductSettings& item) {
    if (group < 0 || group > 2 || !BriselIsPaletteSlotEnabled(slot, groups_.groups[static_cast<std::size_t>(group)].outerSlotsEnabled)) {
        return false;
    }
    const std::uint64_t applied = settingsApplications_;
    const bool adopted = CommitGroups(group, [&](BriselCommandPaletteGroupProductSettings& g) {
        return BriselAssignCommandPaletteSlot(g, slot, item);
    });
    if (!adopted) return false;
    RefreshToolNamesAfterEdit(applied);
    RequestRepaint();
    return true;
}

// Only a point over the menu window or one of its children is hit-tested. It is made menu-relative
// through menuRect_, so menuRect_ must track the window's actual position and size.
int BriselCommandPaletteWindow::MenuRowAtPoint(POINT screen) const {
    if (!menuShown_ || menuWindow_ == nullptr) return -1;
    const HWND at = ::WindowFromPoint(screen);
    if (at != menuWindow_ && ::GetAncestor(at, GA_ROOT) != menuWindow_) return -1;
    return BriselHitTestMenuLayout(menuLayout_, visibleRows_, screen.x - menuRect_.left, screen.y - menuRect_.top);
}

// True only when the content is taller than the viewport, so a wheel over a menu that fits does
// nothing.
bool BriselCommandPaletteWindow::HitTestMenuScroll(POINT screen) const {
    if (!shown_ || !menuShown_ || menuLayout_.contentHeight <= menuLayout_.viewport.Height()) return false;
    const HWND at = ::WindowFromPoint(screen);
    return at == menuWindow_ || (at != nullptr && ::GetAncestor(at, GA_ROOT) == menuWindow_);
}

// After scrolling, whatever row now lies under the pointer becomes the selection, or -1 if there
// is none.
void BriselCommandPaletteWindow::HandleMenuWheel(POINT screen, int wheelDelta) {
    if (!HitTestMenuScroll(screen)) return;
    if (!BriselScrollMenuLayout(&menuLayout_, wheelDelta)) return;
    pressedRow_ = -1;
    selectedRow_ = MenuRowAtPoint(screen);
    if (FAILED(PaintAssignmentMenu())) FailMenu("Cannot redraw the function menu.");
}

bool BriselCommandPaletteWindow::SearchBoxHasFocus() const {
    return menuShown_ && ::GetForegroundWindow() == menuWindow_ && ::GetFocus() == searchBox_;
}

HWND BriselCommandPaletteWindow::SearchBoxAtPoint(POINT screen) const {
    if (!menuShown_ || searchBox_ == nullptr) return nullptr;
    return ::WindowFromPoint(screen) == searchBox_ ? searchBox_ : nullptr;
}

// Takes mouse messages with screen coordinates.
void BriselCommandPaletteWindow::HandleMenuPointerEvent(unsigned message, POINT screen) {
    switch (message) {
        case WM_MOUSEMOVE: {
            if (!menuShown_) return;
            const int row = MenuRowAtPoint(screen);
            if (row >= 0 && row != selectedRow_) {
                selectedRow_ = row;
                if (FAILED(PaintAssignmentMenu())) FailMenu("Cannot redraw the function menu.");
            }
            return;
        }
        // pressedRow_ is recorded before the inside test. A press outside menuRect_ closes the
        // menu; one inside keeps it open.
        case WM_LBUTTONDOWN:
            pressedRow_ = MenuRowAtPoint(screen);
            if (menuShown_ && ::PtInRect(&menuRect_, screen)) return;
            CloseFunctionMenu(true);
            return;
        // A row is chosen only when press and release land on the same row, so dragging off a row
        // cancels. ChooseMenuRow further ignores anything that is not an item row.
        case WM_LBUTTONUP: {
            const int row = MenuRowAtPoint(screen);
            if (row >= 0 && row == pressedRow_) ChooseMenuRow(row);
            pressedRow_ = -1;
            return;
        }
        // A right press anywhere closes the menu.
        case WM_RBUTTONDOWN:
            CloseFunctionMenu(true);
            return;
        default:
            return;
    }
}

// Reuses the bitmap when the size is unchanged. Otherwise it wraps menuPixels_ in a new GDI+
// bitmap. The stride counts pixels, and the byte stride passed to GDI+ is four times it.
HRESULT BriselCommandPaletteWindow::PrepareMenuBitmap() {
    const int width = menuLayout_.width;
    const int height = menuLayout_.height;
    if (width <= 0 || height <= 0) return E_FAIL;
    if (menuBitmap_ && static_cast<int>(menuBitmap_->GetWidth()) == width &&
        static_cast<int>(menuBitmap_->GetHeight()) == height) {
        return S_OK;
    }
    // A search only narrows the opening's list, so the opening's pixels fit every later size and
    // a changed size only wraps them anew.
    const std::size_t stride = std::max(menuPixelStride_, static_cast<std::size_t>(width));
    // For example, a first layout of 640 by 900 gives stride 640 and 576000 pixels. A later 640 by
    // 300 keeps both the stride and the buffer and wraps only 300 rows.
    const std::size_t needed = stride * static_cast<std::size_t>(height);
    // The old bitmap points into menuPixels_, so it is released before the buffer may be
    // reassigned.
    menuBitmap_.reset();
    if (stride != menuPixelStride_ || needed > menuPixels_.size()) {
        menuPixels_.assign(needed, 0);
        menuPixelStride_ = stride;
    }
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, static_cast<INT>(stride * 4), PixelFormat32bppPARGB,
                                                    reinterpret_cast<BYTE*>(menuPixels_.data()));
    if (bitmap->GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    menuBitmap_ = std::move(bitmap);
    return S_OK;
}

// Clears the buffer and the stride along with the bitmap, so the next PrepareMenuBitmap starts
// from an empty buffer.
void BriselCommandPaletteWindow::FreeMenuBitmap() {
    menuBitmap_.reset();
    menuPixels_ = {};
    menuPixelStride_ = 0;
}

// Draws everything into the off-screen bitmap, then invalidates and updates the window so that
// WM_PAINT copies it to the screen. The shared painter draws the rows. The search field, and for
// an empty result the no-match message, are drawn on top here.
HRESULT BriselCommandPaletteWindow::PaintAssignmentMenu() {
    if (!menuLayout_.valid || FAILED(PrepareMenuBitmap())) return E_FAIL;
    Gdiplus::Bitmap* const bitmap = menuBitmap_.get();
    const std::wstring title = BriselMakeAssignmentMenuTitle(assignGroup_, assignSlot_);
    BriselMenuLayout layout = menuLayout_;
    // With no visible rows the section titles are dropped from a copy of the layout; menuLayout_
    // itself is unchanged.
    if (visibleRows_.empty()) layout.sectionTitles.clear();
    const photoshop_icons::HudIcons* icons = icons_;
    // Captures the icon pointer by value; without icons it returns S_FALSE for every item.
    const BriselFunctionMenuItemPainter painter = [icons](Gdiplus::Graphics& g, const BriselDocumentToolbarSlotProductSettings& slot,
                                                          const Gdiplus::Rect& rect) -> HRESULT {
        if (icons == nullptr) return S_FALSE;
        return icons->DrawGdiplus(&g, slot.kind, slot.action, rect);
    };
    const HRESULT hr = BriselPaintFunctionMenu(*bitmap, layout, visibleRows_, selectedRow_, false, title, painter,
                                               kBriselMenuStyleAssignment);
    if (FAILED(hr)) return hr;
    {
        Gdiplus::Graphics g(bitmap);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        const BriselMenuRect& field = layout.searchField;
        // The same grey as searchBackground_, so the edit control and the painted field look like
        // one box.
        Gdiplus::SolidBrush fill(Gdiplus::Color(0xFF2E2E2E));
        Gdiplus::Pen frame(Gdiplus::Color(0xFF686868), static_cast<Gdiplus::REAL>(scale_));
        bool ok = g.FillRectangle(&fill, field.left, field.top, field.Width(), field.Height()) == Gdiplus::Ok &&
                  g.DrawRectangle(&frame, field.left, field.top, field.Width(), field.Height()) == Gdiplus::Ok;
        if (ok && visibleRows_.empty()) {
            Gdiplus::FontFamily family(L"Microsoft YaHei UI");
            std::unique_ptr<Gdiplus::FontFamily> fallback;
            const Gdiplus::FontFamily* use = &family;
            // If the font family is unavailable, a clone of the generic sans-serif family is used
            // instead, owned by fallback until this block ends.
            if (family.GetLastStatus() != Gdiplus::Ok) {
                const Gdiplus::FontFamily* sansSerif = Gdiplus::FontFamily::GenericSansSerif();
                if (sansSerif == nullptr) return E_FAIL;
                fallback.reset(sansSerif->Clone());
                use = fallback.get();
            }
            Gdiplus::Font font(use, static_cast<Gdiplus::REAL>(14 * scale_), Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
            Gdiplus::StringFormat format;
            format.SetAlignment(Gdiplus::StringAlignmentCenter);
            format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
            Gdiplus::SolidBrush ink(Gdiplus::Color(0xFFAAAAAA));
            const BriselMenuRect& view = layout.viewport;
            const Gdiplus::RectF box(static_cast<Gdiplus::REAL>(view.left), static_cast<Gdiplus::REAL>(view.top),
                                     static_cast<Gdiplus::REAL>(view.Width()), static_cast<Gdiplus::REAL>(view.Height()));
            ok = font.GetLastStatus() == Gdiplus::Ok &&
                 g.DrawString(L"未找到匹配的工具或命令", -1, &font, box, &format, &ink) == Gdiplus::Ok;
        }
        if (!ok) return E_FAIL;
    }
    ::InvalidateRect(menuWindow_, nullptr, FALSE);
    ::UpdateWindow(menuWindow_);
    return S_OK;
}

// Hands the menu's messages to IsDialogMessageW for navigation such as Tab. Enter, Escape, the
// arrow keys, IME process keys and every key during composition are kept out and return false.
bool BriselCommandPaletteWindow::PreTranslateMessage(MSG* message) {
    if (message == nullptr || !menuShown_ || menuWindow_ == nullptr) return false;
    if (message->hwnd != menuWindow_ && !::IsChild(menuWindow_, message->hwnd)) return false;
    if (message->message == WM_KEYDOWN) {
        if (imeComposing_) return false;
        switch (message->wParam) {
            case VK_RETURN:
            case VK_ESCAPE:
            case VK_UP:
            case VK_DOWN:
            case VK_PROCESSKEY:
                return false;
            default:
                break;
        }
    }
    return ::IsDialogMessageW(menuWindow_, message) != FALSE;
}

// WM_NCCREATE arrives inside CreateWindowExW, before it returns. Here the instance from the create
// parameters is stored both in menuWindow_ and in GWLP_USERDATA. Messages that come before it find
// no user data and go to DefWindowProcW.
LRESULT CALLBACK BriselCommandPaletteWindow::FunctionMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<BriselCommandPaletteWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->menuWindow_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<BriselCommandPaletteWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMenuMessage(window, message, wParam, lParam);
}

// WM_PAINT only copies the bitmap prepared by PaintAssignmentMenu. WM_PRINTCLIENT brings its DC in
// wParam and needs no BeginPaint or EndPaint.
LRESULT BriselCommandPaletteWindow::HandleMenuMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT paint{};
            const HDC dc = message == WM_PAINT ? ::BeginPaint(window, &paint) : reinterpret_cast<HDC>(wParam);
            bool failed = false;
            if (menuBitmap_) {
                Gdiplus::Graphics g(dc);
                failed = g.DrawImage(menuBitmap_.get(), 0, 0) != Gdiplus::Ok;
            }
            if (message == WM_PAINT) ::EndPaint(window, &paint);
            if (failed) FailMenu("Cannot present the function menu.");
            return 0;
        }
        // Returning 1 skips the background erase; the bitmap covers the client area.
        case WM_ERASEBKGND:
            return 1;
        case WM_CLOSE:
        case WM_CANCELMODE:
            CloseFunctionMenu(true);
            return 0;
        // The menu normally stays inactive, so the previous window keeps the foreground. Only a
        // press claimed for the search box activates it, and the window it takes the foreground
        // from is remembered so that CloseFunctionMenu(true) can give it back.
        case WM_MOUSEACTIVATE:
            if (!menuShown_) break;
            if (isPointerClaimed_ && isPointerClaimed_(searchBox_)) {
                const HWND foreground = ::GetForegroundWindow();
                if (foreground != menuWindow_) previousForeground_ = foreground;
                return MA_ACTIVATE;
            }
            return MA_NOACTIVATE;
        // Losing activation closes the menu without restoring the foreground, since another window
        // has already taken it.
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE && menuShown_) {
                CloseFunctionMenu(false);
                return 0;
            }
            break;
        // Focus given to the menu window is passed on to the search box.
        case WM_SETFOCUS:
            if (menuShown_ && searchBox_ != nullptr) {
                ::SetFocus(searchBox_);
                return 0;
            }
            break;
        case WM_COMMAND:
            if (LOWORD(wParam) == kSearchBoxId && HIWORD(wParam) == EN_CHANGE) {
                UpdateSearchResults();
                return 0;
            }
            break;
        case kSearchMessage:
            UpdateSearchResults();
            return 0;
        // The returned brush paints the edit's background; the text and background colours match
        // the field drawn in PaintAssignmentMenu.
        case WM_CTLCOLOREDIT: {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, RGB(0xEB, 0xEB, 0xEB));
            ::SetBkColor(dc, RGB(0x2E, 0x2E, 0x2E));
            return reinterpret_cast<LRESULT>(searchBackground_);
        }
        // Clears the back-pointer and menuWindow_, so later messages reach DefWindowProcW and
        // later closes see no window.
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            menuWindow_ = nullptr;
            break;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK BriselCommandPaletteWindow::SearchBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                           UINT_PTR, DWORD_PTR data) {
    return reinterpret_cast<BriselCommandPaletteWindow*>(data)->HandleSearchBoxMessage(window, message, wParam, lParam);
}

// Handles the search box's messages ahead of the edit control's own procedure, which
// DefSubclassProc reaches.
LRESULT BriselCommandPaletteWindow::HandleSearchBoxMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // The press is swallowed when the menu is hidden, the box is invisible or no delivery
            // callback is set; otherwise it is offered to deliverPointer_ first.
            if (!menuShown_ || !::IsWindowVisible(window) || !deliverPointer_) return 0;
            POINT release{};
            const BriselNativePointerDelivery delivery =
                deliverPointer_(window, static_cast<unsigned long>(::GetMessageTime()), &release);
            // 0: no claim for this press (or it was settled otherwise); the press is not the box's.
            if (delivery == BriselNativePointerDelivery::HandleNatively) return 0;
            // The edit then handles the press itself. If delivery reports the press already
            // completed, a matching button-up at the returned release point is sent as well, so
            // the edit ends the drag it began.
            const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
            if (delivery == BriselNativePointerDelivery::AlreadyCompleted) {
                ::ScreenToClient(window, &release);
                ::DefSubclassProc(window, WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
            }
            return result;
        }
        case WM_SETFOCUS:
            // Gaining focus calls foregroundRefreshHandler_ while the menu is shown.
            if (menuShown_ && foregroundRefreshHandler_) foregroundRefreshHandler_();
            break;
        case WM_KEYDOWN:
            // Keys are left to the edit while the IME is composing or when the key was routed to
            // the IME (VK_PROCESSKEY).
            if (imeComposing_ || wParam == VK_PROCESSKEY) break;
            switch (wParam) {
                case VK_ESCAPE:
                    CloseFunctionMenu(true);
                    return 0;
                case VK_RETURN:
                    ChooseMenuRow(selectedRow_);
                    return 0;
                case VK_UP:
                    MoveMenuSelection(-1);
                    return 0;
                case VK_DOWN:
                    MoveMenuSelection(+1);
                    return 0;
                case 'A':
                    if (::GetKeyState(VK_CONTROL) & 0x8000) {
                        ::SendMessageW(window, EM_SETSEL, 0, -1);
                        return 0;
                    }
                    break;
                default:
                    break;
            }
            break;
        case WM_CHAR:
            // Enter and Escape are acted on in WM_KEYDOWN; their characters 13 and 27 are dropped,
            // so the edit never receives them as text.
            if (!imeComposing_ && (wParam == 13 || wParam == 27)) return 0;
            break;
        case WM_IME_STARTCOMPOSITION:
            imeComposing_ = true;
            break;
        // The default handler runs first so that composition ends in the edit. The search is
        // posted rather than run here, so it happens after the messages already queued.
        case WM_IME_ENDCOMPOSITION: {
            const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
            imeComposing_ = false;
            if (menuWindow_ != nullptr) ::PostMessageW(menuWindow_, kSearchMessage, 0, 0);
            return result;
        }
        // Asks for all keys during composition, and for the Enter, Escape and arrow keydowns, so
        // IsDialogMessageW leaves them to the box instead of treating them as dialog navigation.
        case WM_GETDLGCODE: {
            LRESULT code = ::DefSubclassProc(window, message, wParam, lParam);
            const MSG* asked = reinterpret_cast<const MSG*>(lParam);
            if (imeComposing_) {
                code |= DLGC_WANTALLKEYS;
            } else if (asked != nullptr && asked->message == WM_KEYDOWN &&
                       (asked->wParam == VK_RETURN || asked->wParam == VK_ESCAPE || asked->wParam == VK_UP ||
                        asked->wParam == VK_DOWN)) {
                code |= DLGC_WANTALLKEYS;
            }
            return code;
        }
        // The subclass is removed on the box's last message, with the same id 1 used when it was
        // installed.
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(window, &SearchBoxProc, 1);
            break;
        default:
            break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace brisel
