/*
 * Runs the command palette as a topmost, non-activating popup that draws the active group's slots
 * and reacts to hover, clicks and middle-button gestures. Create must run first: it reads the
 * active group, registers the class, creates the window, then sets up the tooltip, menu, region
 * and renderer in order. ShowAt places and shows the palette, and Close hides it and may run the
 * hovered slot. A middle press moves interaction_ from idle to pressed, and the press timer turns
 * it into sorting. Every slot edit goes through CommitGroups on a copy of the settings. Repaints
 * are coalesced into one posted message handled by Render. The first graphics failure is recorded,
 * reported and destroys the window, whose WM_DESTROY passes that HRESULT to PostQuitMessage.
 */
#include "native/palettes/command_palette_window.h"

#include "native/app/photoshop_host_process.h"
#include "native/app/text_conversion.h"
#include "native/palettes/command_catalog.h"
#include "native/palettes/command_palette_slots.h"
#include "native/palettes/palette_placement.h"
#include "native/photoshop_icons/hud_icons.h"
#include "native/photoshop_icons/palette_icon_files.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cmath>
#include <cstdio>

namespace brisel {
namespace {

constexpr wchar_t kClassName[] = L"BriselCommandPaletteWindow";
constexpr wchar_t kTitle[] = L"Brisel HUD Quick Command Palette";
// These timer ids are told apart in WM_TIMER.
constexpr UINT_PTR kPressTimer = 1;
constexpr UINT_PTR kTooltipTimer = 2;
constexpr UINT_PTR kMenuDeadlineTimer = 3;
// How long a middle press must be held before it turns into slot sorting.
constexpr UINT kPressHoldMs = 160;

HRESULT LastErrorResult() {
    const DWORD error = ::GetLastError();
    // GetLastError can be 0 after some failures. ERROR_GEN_FAILURE keeps the result a failure
    // code.
    return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_GEN_FAILURE);
}

bool AnyMouseButtonDown() {
    // Bit 0x8000 of GetAsyncKeyState means the button is down now. OR-ing the three states before
    // masking tests all three buttons at once.
    return (::GetAsyncKeyState(VK_LBUTTON) | ::GetAsyncKeyState(VK_MBUTTON) | ::GetAsyncKeyState(VK_RBUTTON)) & 0x8000;
}

}  // namespace

BriselCommandPaletteWindow::~BriselCommandPaletteWindow() {
    if (window_ != nullptr) {
        // The press is ended while the window still exists, so its capture and press timer are
        // released.
        EndSlotPress();
        ::DestroyWindow(window_);
    }
    // The class is unregistered only after its window is destroyed, because a class with live
    // windows cannot be unregistered.
    if (classAtom_ != 0) ::UnregisterClassW(kClassName, instance_);
    renderer_.Shutdown();
    tooltip_.Destroy();
}

void BriselCommandPaletteWindow::SetPointerClaimHandlers(
    std::function<bool(HWND)> isClaimed, std::function<BriselNativePointerDelivery(HWND, unsigned long, POINT*)> deliver,
    std::function<void(HWND)> release) {
    isPointerClaimed_ = std::move(isClaimed);
    deliverPointer_ = std::move(deliver);
    releasePointer_ = std::move(release);
}

void BriselCommandPaletteWindow::SetPhotoshopIcons(const photoshop_icons::HudIcons* icons) {
    icons_ = icons;
    // A non-null icons_ also decides whether Render passes icon kind and id to each slot view.
    renderer_.iconCache.Bind(icons);
}

void BriselCommandPaletteWindow::ReportError(std::string_view text) const {
    if (operationErrorHandler_) operationErrorHandler_(text);
}

bool BriselCommandPaletteWindow::OuterSlotsEnabled() const {
    // activeGroup_ indexes groups_.groups directly. Create, SwitchGroup and SetProductSettings
    // keep it within 0..2.
    return groups_.groups[static_cast<std::size_t>(activeGroup_)].outerSlotsEnabled;
}

bool BriselCommandPaletteWindow::IsSlotEnabled(int slot) const { return BriselIsPaletteSlotEnabled(slot, OuterSlotsEnabled()); }

BriselPaletteLayout BriselCommandPaletteWindow::ClientLayout() const {
    RECT client{};
    if (window_ != nullptr) ::GetClientRect(window_, &client);
    // The minimum of 1 means the layout never gets a zero size, for example when there is no
    // window yet and the client rect stays all zero.
    return BriselComputePaletteLayout(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
}

int BriselCommandPaletteWindow::SlotAtPoint(POINT client) const {
    return BriselHitTestPaletteSlot(ClientLayout(), OuterSlotsEnabled(), client.x, client.y);
}

POINT BriselCommandPaletteWindow::SlotCenter(int slot) const {
    const BriselPaletteSlotGeometry g = BriselGetPaletteSlotGeometry(ClientLayout(), slot);
    // The geometry's centre is fractional and in client coordinates, so it is rounded and then
    // converted to screen coordinates.
    POINT p{static_cast<LONG>(std::lround(g.centerX)), static_cast<LONG>(std::lround(g.centerY))};
    if (window_ != nullptr) ::ClientToScreen(window_, &p);
    return p;
}

HRESULT BriselCommandPaletteWindow::Create(HINSTANCE instance) {
    instance_ = instance;
    std::string error;
    // A failed read stops Create before the class is registered. An empty error means the read
    // worked, even if the key was absent.
    const int group = BriselReadCommandPaletteActiveGroup(&error);
    if (!error.empty()) {
        ReportError(error);
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    // The value is already clamped inside the read, so this clamp only repeats that range.
    activeGroup_ = std::clamp(group, 0, 2);

    WNDCLASSEXW wc{sizeof(wc)};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    classAtom_ = ::RegisterClassExW(&wc);
    if (classAtom_ == 0) return LastErrorResult();

    // The base size is 550 px at 100%: 120% gives 660. The window starts at 0,0, and PlaceAt
    // positions it properly later.
    const int size = static_cast<int>(std::round(scalePercent_ * 550.0 / 100.0));
    ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, kTitle,
                      WS_POPUP, 0, 0, size, size, nullptr, nullptr, instance, this);
    // window_ is set by WindowProc during WM_NCCREATE, not from the return value of
    // CreateWindowExW.
    if (window_ == nullptr) return LastErrorResult();

    HRESULT hr = S_OK;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    if (!::InitCommonControlsEx(&icc)) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = tooltip_.Create(window_, kTooltipTimer);  // S_FALSE: on without a tooltip
    if (SUCCEEDED(hr)) hr = CreateFunctionMenu();
    if (SUCCEEDED(hr)) hr = ApplyWindowRegion();
    if (SUCCEEDED(hr)) hr = renderer_.Attach(window_);
    // A failed PrepareGraphics has already reported and destroyed the window, and graphicsFailure_
    // holds its HRESULT.
    if (SUCCEEDED(hr) && !PrepareGraphics()) hr = FAILED(graphicsFailure_) ? graphicsFailure_ : E_FAIL;
    // Every later setup failure ends the press and destroys the window. The class stays registered
    // until the destructor runs.
    if (FAILED(hr)) {
        EndSlotPress();
        if (window_ != nullptr) ::DestroyWindow(window_);
        return hr;
    }
    return S_OK;
}

bool BriselCommandPaletteWindow::PrepareGraphics() {
    const auto& group = groups_.groups[static_cast<std::size_t>(activeGroup_)];
    // The center icon path depends on the active group, so this reruns after a group switch or a
    // settings change.
    const std::string path = BriselGetPaletteIconSvgPathUtf8(true, activeGroup_);
    const HRESULT hr = renderer_.LoadCenterIcon(path, static_cast<std::int32_t>(group.centerColorRgb), group.centerIconSize,
                                                false);
    std::wstring iconError;
    // An icon error is reported even when the load itself returns success.
    if (renderer_.TakeCenterIconError(&iconError)) ReportError(BriselWideToUtf8Replacing(iconError));
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "prepare command palette graphics");
        return false;
    }
    return true;
}

HRESULT BriselCommandPaletteWindow::ApplyWindowRegion() {
    if (window_ == nullptr) return S_OK;
    // Sorting is passed so the region used during a sort can differ from the idle one.
    // EndSlotPress restores the idle region.
    return BriselApplyPaletteWindowRegion(window_, ClientLayout(), OuterSlotsEnabled(), interaction_ == kSorting);
}

HRESULT BriselCommandPaletteWindow::PlaceAt(POINT screen) {
    RECT work{};
    UINT dpi = 0;
    HRESULT hr = BriselProbePaletteMonitor(screen, instance_, &work, &dpi);
    if (FAILED(hr)) return hr;
    RECT square{};
    // The square comes from the monitor work area, the point, the scale percent and the monitor
    // DPI.
    if (!BriselComputePaletteSquare(work, screen, scalePercent_, dpi, &square)) return E_INVALIDARG;
    dpi_ = dpi;
    anchor_ = screen;
    // This is the scale relative to the 550 px base: a square 660 px wide gives 1.2.
    scale_ = (square.right - square.left) / 550.0;
    if (!::SetWindowPos(window_, HWND_TOPMOST, square.left, square.top, square.right - square.left,
                        square.bottom - square.top, SWP_NOACTIVATE)) {
        return LastErrorResult();
    }
    return ApplyWindowRegion();
}

void BriselCommandPaletteWindow::ShowAt(POINT screen) {
    // Graphics are prepared again on every show, so the center icon follows the current group
    // settings. A second show while visible is ignored.
    if (window_ == nullptr || shown_ || !PrepareGraphics()) return;
    // This is reset so that opening and then closing with no other use can run the hovered slot in
    // Close.
    interactionUsed_ = false;
    const HRESULT hr = PlaceAt(screen);
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "position command palette");
        return;
    }
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    ::SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    shown_ = true;
    RequestToolNames();
    RequestRepaint();
}

void BriselCommandPaletteWindow::TrackPointer(POINT screen) {
    // A press or its hold keeps the highlight where the press began.
    if (window_ == nullptr || !shown_ || IsAssigningSlot() || interaction_ != kIdle) return;
    POINT client = screen;
    if (!::ScreenToClient(window_, &client)) {
        SetHoveredSlot(-1);
        ReportError("Cannot locate the command palette pointer.");
        return;
    }
    SetHoveredSlot(BriselPickPaletteSlot(ClientLayout(), OuterSlotsEnabled(), client.x, client.y));
}

void BriselCommandPaletteWindow::SetHoveredSlot(int slot) {
    // A slot that is not enabled for the current outer-slot setting is never highlighted. A
    // repaint is requested only when the hover actually changes.
    if (slot >= 0 && !IsSlotEnabled(slot)) slot = -1;
    if (slot == hoveredSlot_) return;
    hoveredSlot_ = slot;
    RequestRepaint();
}

void BriselCommandPaletteWindow::ClearHoveredSlot() { SetHoveredSlot(-1); }

bool BriselCommandPaletteWindow::RunSlot(int slot) {
    // The range is checked before the index is used on the slots array.
    if (slot < 0 || slot > 19) return false;
    const auto& record = groups_.groups[static_cast<std::size_t>(activeGroup_)].slots[static_cast<std::size_t>(slot)];
    if (!IsSlotEnabled(slot) || !BriselIsCommandPaletteSlotAssigned(record)) return false;
    // Success needs a handler that accepts the slot's kind and action. Otherwise the error is
    // reported.
    if (quickActionHandler_ && quickActionHandler_(record.kind, record.action)) return true;
    ReportError("Could not queue the Photoshop quick command.");
    return false;
}

void BriselCommandPaletteWindow::Close(bool runHovered) {
    // The menu is closed even when the palette is not shown.
    CloseFunctionMenu(true);
    if (window_ == nullptr || !shown_) return;
    toolNames_.Cancel();
    tooltip_.Hide();
    // The hovered slot runs only if nothing else happened since ShowAt: no click, press, drop,
    // resize or display change.
    if (runHovered && !interactionUsed_ && interaction_ == kIdle) RunSlot(hoveredSlot_);
    EndSlotPress();
    hoveredSlot_ = -1;
    ::ShowWindow(window_, SW_HIDE);
    shown_ = false;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // The palette never activates, so focus is handed to whatever window lies under the cursor.
    BriselFocusWindowUnderPoint(cursor, window_);
}

bool BriselCommandPaletteWindow::HitTest(POINT screen) const {
    if (!shown_ || window_ == nullptr) return false;
    const HWND at = ::WindowFromPoint(screen);
    // This uses WindowFromPoint, so another window covering the palette makes the result false.
    return at == window_;
}

void BriselCommandPaletteWindow::RequestRepaint() {
    if (window_ == nullptr || repaintPosted_) return;
    // repaintPosted_ merges many requests into one message and is cleared at the start of Render.
    // If PostMessageW fails, the flag stays false and the next request tries again.
    if (::PostMessageW(window_, kBriselCommandPaletteRepaintMessage, 0, 0)) repaintPosted_ = true;
}

void BriselCommandPaletteWindow::Render() {
    repaintPosted_ = false;
    if (!shown_) return;
    const auto& group = groups_.groups[static_cast<std::size_t>(activeGroup_)];
    BriselPaletteFrame frame;
    frame.highlightColor = highlightColor_;
    const bool sorting = interaction_ == kSorting;
    // All slot views are filled in even when the renderer is not ready, in which case nothing is
    // drawn.
    for (int i = 0; i < kBriselPaletteSlotCount; ++i) {
        const auto& record = group.slots[static_cast<std::size_t>(i)];
        BriselPaletteSlotView& view = frame.slots[static_cast<std::size_t>(i)];
        view.index = i;
        view.visible = BriselIsPaletteSlotEnabled(i, group.outerSlotsEnabled);
        view.hasContent = BriselIsCommandPaletteSlotAssigned(record);
        view.hovered = i == hoveredSlot_;
        view.dragSource = sorting && i == pressedSlot_;
        view.dropTarget = sorting && i == sortTargetSlot_;
        view.label = BriselMakeCommandPaletteSlotLabel(record);
        if (icons_ != nullptr) {
            // Icon fields are set only while icons are bound. Without them the slot shows only its
            // label.
            view.iconKind = record.kind;
            view.iconId = record.action;
        }
    }
    if (!renderer_.IsReady()) return;
    const HRESULT hr = renderer_.Render(frame, ClientLayout(), pointer_.x, pointer_.y);
    if (FAILED(hr)) ReportGraphicsFailure(hr, "render command palette graphics");
}

void BriselCommandPaletteWindow::ReportGraphicsFailure(HRESULT hr, std::string_view action) {
    // Only the first failure is kept and reported. Later ones are ignored because that first
    // failure already destroyed the window.
    if (FAILED(graphicsFailure_)) return;
    graphicsFailure_ = hr;
    char text[192];
    std::snprintf(text, sizeof(text), "Could not %.*s (HRESULT 0x%08lX).", static_cast<int>(action.size()), action.data(),
                  static_cast<unsigned long>(hr));
    ReportError(text);
    // Destroying the window leads to WM_DESTROY, which posts the quit message carrying this
    // HRESULT.
    if (window_ != nullptr) ::DestroyWindow(window_);
}

void BriselCommandPaletteWindow::SetPanelScalePercent(int percent) {
    if (percent == scalePercent_) return;
    scalePercent_ = percent;
    // The new percent is stored even while hidden and takes effect at the next ShowAt through
    // PlaceAt.
    if (!shown_) return;
    CloseFunctionMenu(true);
    EndSlotPress();
    // Marked as used so that a following Close does not run a slot under the moved layout.
    interactionUsed_ = true;
    ClearHoveredSlot();
    const HRESULT hr = PlaceAt(anchor_);
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "resize command palette");
        return;
    }
    RequestRepaint();
}

void BriselCommandPaletteWindow::SetHighlightColor(int rgb) {
    if (rgb == highlightColor_) return;
    highlightColor_ = rgb;
    if (shown_) RequestRepaint();
}

void BriselCommandPaletteWindow::OnDisplayChange() {
    // The handler is told about the change before the palette lays itself out again.
    if (presentationChangeHandler_) presentationChangeHandler_();
    CloseFunctionMenu(true);
    tooltip_.Hide();
    EndSlotPress();
    interactionUsed_ = true;
    ClearHoveredSlot();
    // The same anchor is placed again, and the monitor's work area and DPI are probed afresh.
    const HRESULT hr = PlaceAt(anchor_);
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "relayout command palette");
        return;
    }
    RequestRepaint();
}

// ---- tool names and the slot tooltip

void BriselCommandPaletteWindow::RequestToolNames() {
    if (!shown_) return;
    bool anyTool = false;
    for (const auto& group : groups_.groups) {
        // All three groups are scanned, not just the active one, so tool names are ready after a
        // group switch.
        for (const auto& slot : group.slots) anyTool = anyTool || slot.kind == "tool";
    }
    if (!anyTool) return;
    toolNames_.Request(commandSink_);
}

void BriselCommandPaletteWindow::ApplyToolNamesSnapshot(const BriselToolNamesSnapshot& snapshot) {
    if (!shown_) return;
    // The tooltip is refreshed only when ApplySnapshot returns true.
    if (toolNames_.ApplySnapshot(snapshot)) RefreshTooltipAtCursor();
}

bool BriselCommandPaletteWindow::HandleToolNameResult(const BriselOperationResult& result) {
    // Every tool-name result is consumed, even one that arrives while the palette is hidden.
    if (result.kind != kBriselRequestToolNames) return false;
    if (shown_ && toolNames_.HandleResult(result)) RefreshTooltipAtCursor();
    return true;
}

void BriselCommandPaletteWindow::SetToolNamesConnection(std::uint64_t connection) {
    // A new connection cancels any request made on the old one, then asks again.
    if (connection == toolNames_.connectionId) return;
    toolNames_.Cancel();
    toolNames_.connectionId = connection;
    CloseFunctionMenu(true);
    tooltip_.Hide();
    RequestToolNames();
}

void BriselCommandPaletteWindow::RefreshTooltipAtCursor() {
    POINT cursor{};
    if (window_ == nullptr || !::GetCursorPos(&cursor) || !::ScreenToClient(window_, &cursor)) {
        tooltip_.Hide();
        return;
    }
    UpdateSlotTooltip(cursor);
}

void BriselCommandPaletteWindow::UpdateSlotTooltip(POINT client) {
    POINT screen = client;
    // The tooltip is hidden during assignment, during a press or sort, while any mouse button is
    // down, and when there is no tooltip window.
    if (!shown_ || IsAssigningSlot() || interaction_ != kIdle || tooltip_.TooltipWindow() == nullptr ||
        AnyMouseButtonDown() || window_ == nullptr || !::ClientToScreen(window_, &screen)) {
        tooltip_.Hide();
        return;
    }
    const HWND at = ::WindowFromPoint(screen);
    const int slot = SlotAtPoint(client);
    // The tooltip is also hidden when the cursor is over some other window or outside every slot.
    if ((at != window_ && at != tooltip_.TooltipWindow()) || slot < 0) {
        tooltip_.Hide();
        return;
    }
    const auto& record = groups_.groups[static_cast<std::size_t>(activeGroup_)].slots[static_cast<std::size_t>(slot)];
    HRESULT hr = S_OK;
    if (record.kind == "command") {
        const BriselCommandCatalogEntry* command = BriselFindCommand(record.action);
        if (command == nullptr) {
            tooltip_.Hide();
            return;
        }
        hr = tooltip_.SetHoverItemWide(slot, command->name, screen);
    } else if (record.kind == "tool") {
        hr = tooltip_.SetHoverItem(slot, toolNames_.DisplayName(record.action), screen);
    } else if (record.kind.empty()) {
        // An empty slot shows the assignment hint instead of a name.
        hr = tooltip_.SetHoverItemWide(slot, L"Shift + 中键分配功能", screen);
    } else {
        // A slot whose kind is neither command, tool nor empty has no tooltip.
        tooltip_.Hide();
        return;
    }
    if (FAILED(hr)) ReportError("Could not show the command palette slot tooltip.");
}

void BriselCommandPaletteWindow::OnTooltipTimer() {
    // The position is refreshed first, then the tooltip's own timer step runs.
    RefreshTooltipAtCursor();
    tooltip_.OnTimer();
}

// ---- messages

LRESULT CALLBACK BriselCommandPaletteWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // lpCreateParams is the this pointer passed to CreateWindowExW. Setting window_ here lets
        // Create detect success and lets messages sent during creation reach the object.
        auto* self = static_cast<BriselCommandPaletteWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return TRUE;
    }
    auto* self = reinterpret_cast<BriselCommandPaletteWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE have no object yet.
    if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

void BriselCommandPaletteWindow::OnMouseMove(POINT client, WPARAM keys) {
    pointer_ = client;
    const int slot = SlotAtPoint(client);
    // During a press or sort, the drop target follows the pointer.
    if (interaction_ != kIdle) sortTargetSlot_ = slot;
    // TME_LEAVE fires only once, so tracking is re-armed after each WM_MOUSELEAVE clears the flag.
    if (!trackingLeave_) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
        trackingLeave_ = ::TrackMouseEvent(&track) != FALSE;
    }
    if (interaction_ != kSorting) {
        POINT screen = client;
        ::ClientToScreen(window_, &screen);
        TrackPointer(screen);
    } else {
        RequestRepaint();
    }
    // The tooltip shows only while no mouse button is held.
    if (keys & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) {
        tooltip_.Hide();
    } else {
        UpdateSlotTooltip(client);
    }
}

LRESULT BriselCommandPaletteWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = window_;
    switch (message) {
        case kBriselCommandPaletteRepaintMessage:
            Render();
            return 0;
        case WM_PAINT:
            ::ValidateRect(window, nullptr);
            RequestRepaint();
            return 0;
        case WM_ERASEBKGND:
            // Returning nonzero skips the erase, because the renderer covers the client area.
            return 1;
        case WM_MOUSEACTIVATE:
            // MA_NOACTIVATEANDEAT keeps the palette inactive and discards the triggering click.
            // HandlePointerEvent feeds button events into HandleMessage instead.
            return MA_NOACTIVATEANDEAT;
        case WM_MOUSEMOVE:
            OnMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
            return 0;
        case WM_MOUSELEAVE:
            trackingLeave_ = false;
            tooltip_.Hide();
            return 0;
        case WM_LBUTTONDOWN: {
            tooltip_.Hide();
            // A left click runs the slot at once. It is ignored during assignment or while a press
            // is active.
            if (!shown_ || IsAssigningSlot() || interaction_ != kIdle) return 0;
            // Marked as used so that Close does not run the same slot a second time.
            interactionUsed_ = true;
            const int slot = SlotAtPoint({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            SetHoveredSlot(slot);
            RunSlot(slot);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            tooltip_.Hide();
            return 0;
        case WM_MBUTTONDOWN: {
            tooltip_.Hide();
            const POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int slot = SlotAtPoint(client);
            pointer_ = client;
            if (interaction_ != kIdle) sortTargetSlot_ = slot;
            // Shift comes from the message's key flags, but Alt is read from the keyboard state
            // because mouse messages do not carry it.
            BeginSlotPress(slot, (wParam & MK_SHIFT) != 0, (::GetKeyState(VK_MENU) & 0x8000) != 0);
            return 0;
        }
        case WM_MBUTTONUP:
            OnMiddleButtonUp({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_TIMER:
            if (wParam == kPressTimer) {
                OnPressTimer();
            } else if (wParam == kTooltipTimer) {
                OnTooltipTimer();
            } else if (wParam == kMenuDeadlineTimer) {
                ::KillTimer(window, kMenuDeadlineTimer);
                // The deadline matters only when an assignment has started but its menu has not
                // yet shown. It cancels the assignment and reports the error.
                if (IsAssigningSlot() && !menuShown_) {
                    CloseFunctionMenu(true);
                    ReportError("The Photoshop tool list did not arrive in time.");
                }
            }
            return 0;
        case WM_CANCELMODE:
            CloseFunctionMenu(true);
            tooltip_.Hide();
            EndSlotPress();
            return 0;
        case WM_CAPTURECHANGED:
            tooltip_.Hide();
            // Losing capture ends any press or sort without a swap.
            if (interaction_ != kIdle) EndSlotPress();
            return 0;
        case WM_DISPLAYCHANGE:
            if (shown_) OnDisplayChange();
            return 0;
        case WM_DPICHANGED:
            // HIWORD(wParam) is the new Y DPI. The palette is laid out again only when it differs
            // from the dpi_ recorded in PlaceAt.
            if (shown_ && HIWORD(wParam) != dpi_) OnDisplayChange();
            return 0;
        case WM_SETTINGCHANGE:
            if (wParam == SPI_SETWORKAREA) {
                if (shown_) OnDisplayChange();
                return 0;
            }
            // All other setting changes go on to DefWindowProcW.
            break;
        case WM_SIZE: {
            const UINT width = LOWORD(lParam);
            const UINT height = HIWORD(lParam);
            // Zero sizes are skipped, as is any resize before the renderer is ready.
            if (width != 0 && height != 0 && renderer_.IsReady()) {
                const HRESULT hr = renderer_.Resize(width, height);
                if (FAILED(hr)) {
                    ReportGraphicsFailure(hr, "resize command palette graphics");
                } else {
                    RequestRepaint();
                }
            }
            return 0;
        }
        case WM_DESTROY:
            shown_ = false;
            DestroyFunctionMenu();
            toolNames_.Cancel();
            tooltip_.Destroy();
            interaction_ = kIdle;
            pressedSlot_ = sortTargetSlot_ = -1;
            renderer_.ReleaseDevice();
            ::PostQuitMessage(FAILED(graphicsFailure_) ? static_cast<int>(graphicsFailure_) : 0);
            return 0;
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void BriselCommandPaletteWindow::HandlePointerEvent(unsigned message, POINT screen, bool shift, bool alt) {
    // Cancel is handled before the assignment check, so it also closes an open menu.
    if (message == WM_CANCELMODE) {
        CloseFunctionMenu(true);
        EndSlotPress();
        return;
    }
    // While a slot is being assigned, every other pointer event goes to the menu.
    if (IsAssigningSlot()) {
        HandleMenuPointerEvent(message, screen);
        return;
    }
    if (!shown_ || window_ == nullptr) return;
    POINT client = screen;
    ::ScreenToClient(window_, &client);
    // A middle press uses the caller's Shift and Alt directly. Other messages go through
    // HandleMessage with Shift as MK_SHIFT and client coordinates packed into lParam.
    if (message == WM_MBUTTONDOWN) {
        tooltip_.Hide();
        pointer_ = client;
        const int slot = SlotAtPoint(client);
        if (interaction_ != kIdle) sortTargetSlot_ = slot;
        BeginSlotPress(slot, shift, alt);
        return;
    }
    HandleMessage(message, shift ? MK_SHIFT : 0, MAKELPARAM(client.x, client.y));
}

// ---- slot editing

bool BriselCommandPaletteWindow::CommitGroups(int group,
                                              const std::function<bool(BriselCommandPaletteGroupProductSettings&)>& edit) {
    // The edit runs on a copy. groups_ is replaced only when both the edit and the commit handler
    // succeed. Without a handler, every edit fails.
    if (group < 0 || group > 2) return false;
    BriselCommandPaletteProductSettings copy = groups_;
    if (!edit(copy.groups[static_cast<std::size_t>(group)])) return false;
    if (!settingsCommitHandler_ || !settingsCommitHandler_(copy)) return false;
    groups_ = std::move(copy);
    return true;
}

void BriselCommandPaletteWindow::BeginSlotPress(int slot, bool shift, bool alt) {
    // A negative slot means the press landed outside every slot.
    if (!shown_ || IsAssigningSlot() || slot < 0) return;
    interactionUsed_ = true;
    // Shift+Alt clears an enabled slot, Shift alone starts assignment, Alt alone does nothing, and
    // a plain press starts the hold timer.
    if (shift && alt) {
        if (IsSlotEnabled(slot)) {
            CommitGroups(activeGroup_, [&](BriselCommandPaletteGroupProductSettings& g) {
                return BriselClearCommandPaletteSlot(g, slot);
            });
        }
        RequestRepaint();
        return;
    }
    if (shift) {
        // The engaged handler hears false when assignment could not begin.
        if (!BeginAssignment(slot) && engagedHandler_) engagedHandler_(false);
        return;
    }
    if (alt) return;
    // Any earlier press is ended first, so its capture and timer do not carry over.
    EndSlotPress();
    pressedSlot_ = sortTargetSlot_ = slot;
    interaction_ = kPressed;
    ::SetCapture(window_);
    if (::SetTimer(window_, kPressTimer, kPressHoldMs, nullptr) == 0) {
        EndSlotPress();
        ReportError("Cannot start slot sorting.");
    }
}

void BriselCommandPaletteWindow::OnPressTimer() {
    ::KillTimer(window_, kPressTimer);
    // If the press ended or capture was lost before the hold time ran out, sorting never starts.
    if (interaction_ != kPressed || ::GetCapture() != window_) return;
    interaction_ = kSorting;
    // The hover highlight is dropped while sorting, and the drag source and drop target are shown
    // instead.
    hoveredSlot_ = -1;
    const HRESULT hr = ApplyWindowRegion();
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "begin command palette sorting region");
        return;
    }
    RequestRepaint();
}

void BriselCommandPaletteWindow::OnMiddleButtonUp(POINT client) {
    const int target = SlotAtPoint(client);
    // The state is saved before EndSlotPress resets it.
    const int previous = interaction_;
    const int pressed = pressedSlot_;
    tooltip_.Hide();
    EndSlotPress();
    // A swap needs the sorting phase. Holding slot 3 past the hold time and releasing over slot 7
    // commits a swap of 3 and 7. A quicker release only updates the hover.
    if (previous == kSorting && IsSlotEnabled(target) && IsSlotEnabled(pressed)) {
        CommitGroups(activeGroup_, [&](BriselCommandPaletteGroupProductSettings& g) {
            return BriselSwapCommandPaletteSlots(g, pressed, target);
        });
    }
    SetHoveredSlot(target);
    RequestRepaint();
}

void BriselCommandPaletteWindow::EndSlotPress() {
    tooltip_.Hide();
    const int previous = interaction_;
    interaction_ = kIdle;
    pressedSlot_ = sortTargetSlot_ = -1;
    // Only a press or a sort shows in the frame; a full palette render costs a noticeable pause under Wine.
    if (previous != kIdle) RequestRepaint();
    if (window_ == nullptr) return;
    ::KillTimer(window_, kPressTimer);
    if (::GetCapture() == window_) ::ReleaseCapture();
    // Only a sort changes the region, so only a sort restores it.
    if (previous == kSorting && shown_) {
        const HRESULT hr = ApplyWindowRegion();
        if (FAILED(hr)) ReportGraphicsFailure(hr, "restore command palette region");
    }
}

bool BriselCommandPaletteWindow::SwitchGroup(unsigned group) {
    if (IsAssigningSlot()) return false;
    // Switching to the current group succeeds without writing anything. This check comes before
    // the range check.
    if (group == static_cast<unsigned>(activeGroup_)) return true;
    if (group > 2) return false;
    std::string error;
    // The new group is persisted first. If that write fails, the palette keeps its group.
    if (!BriselWriteCommandPaletteActiveGroup(group, &error)) {
        ReportError(error);
        return false;
    }
    EndSlotPress();
    activeGroup_ = static_cast<int>(group);
    hoveredSlot_ = -1;
    if (window_ == nullptr) return true;
    const HRESULT hr = ApplyWindowRegion();
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "switch command palette group region");
        return false;
    }
    if (!PrepareGraphics()) return false;
    RequestRepaint();
    return true;
}

void BriselCommandPaletteWindow::SetProductSettings(const BriselCommandPaletteProductSettings& settings) {
    // Counted on every application, so that RefreshToolNamesAfterEdit can tell whether a commit
    // applied settings back.
    ++settingsApplications_;
    CloseFunctionMenu(true);
    groups_ = settings;
    toolNames_.Cancel();
    tooltip_.Hide();
    RequestToolNames();
    // The settings file is written only when the clamp changes the group.
    const int clamped = std::clamp(activeGroup_, 0, 2);
    if (clamped != activeGroup_) {
        activeGroup_ = clamped;
        std::string error;
        if (!BriselWriteCommandPaletteActiveGroup(static_cast<unsigned>(clamped), &error)) ReportError(error);
    }
    EndSlotPress();
    hoveredSlot_ = -1;
    if (window_ == nullptr) return;
    const HRESULT hr = ApplyWindowRegion();
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "update command palette region");
        return;
    }
    if (PrepareGraphics()) RequestRepaint();
}

void BriselCommandPaletteWindow::ResetProductSettings(const BriselCommandPaletteProductSettings& settings) {
    // Resetting returns to group 0. Because 0 survives the clamp, the settings file is not
    // rewritten.
    activeGroup_ = 0;
    SetProductSettings(settings);
}

bool BriselCommandPaletteWindow::PreviewCopyFromToolbar(POINT screen) {
    // Any drop or hover from the toolbar counts as use, so Close does not run the hovered slot
    // afterwards.
    interactionUsed_ = true;
    if (!shown_ || IsAssigningSlot() || !HitTest(screen)) {
        ClearHoveredSlot();
        return false;
    }
    POINT client = screen;
    ::ScreenToClient(window_, &client);
    const int slot = SlotAtPoint(client);
    SetHoveredSlot(slot);
    // This returns whether the point hits any slot. The highlight itself is dropped when that slot
    // is disabled.
    return slot >= 0;
}

bool BriselCommandPaletteWindow::AcceptCopyFromToolbar(POINT screen, const BriselDocumentToolbarSlotProductSettings& item) {
    interactionUsed_ = true;
    if (!shown_ || IsAssigningSlot() || !HitTest(screen)) {
        ClearHoveredSlot();
        return false;
    }
    POINT client = screen;
    ::ScreenToClient(window_, &client);
    const int slot = SlotAtPoint(client);
    SetHoveredSlot(slot);
    if (slot < 0 || !IsSlotEnabled(slot)) return false;
    // The counter is taken before the commit so that a settings application made during the commit
    // can be detected.
    const std::uint64_t applied = settingsApplications_;
    const bool adopted = CommitGroups(activeGroup_, [&](BriselCommandPaletteGroupProductSettings& g) {
        return BriselAssignCommandPaletteSlot(g, slot, item);
    });
    if (!adopted) return false;
    RefreshToolNamesAfterEdit(applied);
    RequestRepaint();
    return true;
}

void BriselCommandPaletteWindow::RefreshToolNamesAfterEdit(std::uint64_t settingsApplicationsBefore) {
    // The run function's commit applies the edited settings back to the palette, which already asked
    // for the tool names again: a second request would only cancel the first.
    if (settingsApplications_ != settingsApplicationsBefore) return;
    toolNames_.Cancel();
    tooltip_.Hide();
    RequestToolNames();
}

}  // namespace brisel
