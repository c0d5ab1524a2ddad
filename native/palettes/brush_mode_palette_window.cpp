/*
 * Runs the brush-mode ring window. Create registers the class and builds the window, tooltip,
 * region and renderer. ShowAt places the window at the pointer without activating it, TrackPointer
 * and mouse moves keep the hovered slot current, and Close either commits the hovered favourite or
 * drops it. Middle-button presses move interaction_ from 0 to 1, then to 2 when the hold timer
 * fires, and back to 0 on release, capture loss or cancel. Repaints are coalesced into one posted
 * private message that Paint answers. The first graphics failure is stored, destroys the window
 * and ends the thread's message loop, and after that most methods return at once.
 */
#include "native/palettes/brush_mode_palette_window.h"

#include "native/app/photoshop_host_process.h"
#include "native/app/text_conversion.h"
#include "native/app/window_object_proc.h"
#include "native/palettes/command_catalog.h"
#include "native/palettes/palette_placement.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace brisel {
namespace {

// Timer id for the middle-button hold. After kModePressHoldMs of holding, the press turns into
// slot sorting.
constexpr UINT_PTR kModePressTimer = 1;
constexpr UINT kModePressHoldMs = 160;
// Label drawn for a favourite whose id is not in the brush-mode catalog. Such a slot is also drawn
// disabled.
constexpr char kUnknownModeLabel[] = "未知模式";

// Some failing calls leave the last error at 0, and HRESULT_FROM_WIN32(0) is S_OK. Substituting 1
// guarantees the caller sees a failure.
HRESULT BrushModeLastError() {
    const DWORD error = ::GetLastError();
    return HRESULT_FROM_WIN32(error != 0 ? error : 1);
}

}  // namespace

// These three handlers are cleared before DestroyWindow, so the WM_DESTROY work can no longer
// report errors or menu state to the owner. releasePointer_ is kept, so ReleaseClaims still runs
// there.
BriselBrushModePaletteWindow::~BriselBrushModePaletteWindow() {
    operationErrorHandler_ = nullptr;
    presentationChangeHandler_ = nullptr;
    modeMenuOpenHandler_ = nullptr;
    if (window_ != nullptr) ::DestroyWindow(window_);
    statusTooltip_.Destroy();
    // Unregisters the class only if this object registered it, and only after its window is gone.
    if (classAtom_ != 0) ::UnregisterClassW(kBriselBrushModePaletteClass, instance_);
    renderer_.Shutdown();
}

HRESULT BriselBrushModePaletteWindow::Create(HINSTANCE instance) {
    // Once a graphics failure is stored, Create keeps returning it and builds nothing.
    if (Failed()) return graphicsFailure_;
    instance_ = instance;
    // The class is registered once per object, so a later Create reuses the same atom.
    if (classAtom_ == 0) {
        WNDCLASSEXW windowClass{sizeof(windowClass)};
        windowClass.lpfnWndProc = BriselWindowObjectProc<BriselBrushModePaletteWindow>;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kBriselBrushModePaletteClass;
        classAtom_ = ::RegisterClassExW(&windowClass);
        if (classAtom_ == 0) return BrushModeLastError();
    }
    // Side length in pixels. For example, 125% gives 550 × 1.25 = 687.5, which lround rounds to
    // 688. This is only the initial size, because PlaceAt sets the real placement.
    const int side = static_cast<int>(std::lround(scalePercent_ * 550.0 / 100.0));
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    kBriselBrushModePaletteClass, kBriselBrushModePaletteTitle, WS_POPUP, 0, 0, side,
                                    side, nullptr, nullptr, instance, this);
    if (window == nullptr) return BrushModeLastError();
    HRESULT hr = statusTooltip_.Create(window);
    if (SUCCEEDED(hr)) hr = ApplyWindowRegion();
    if (SUCCEEDED(hr)) hr = renderer_.Attach(window);
    // Each step runs only if every earlier step succeeded. The first failing HRESULT is returned
    // after the tooltip and window are torn down.
    if (SUCCEEDED(hr)) hr = renderer_.LoadCenterIcon("", 0xFFFFFF, 50, false);
    if (FAILED(hr)) {
        statusTooltip_.Destroy();
        ::DestroyWindow(window);
        window_ = nullptr;
        return hr;
    }
    return hr;
}

// The layout comes from the current client size. With no window it is computed for a 0×0 client.
BriselPaletteLayout BriselBrushModePaletteWindow::ClientLayout() const {
    RECT client{};
    if (window_ != nullptr) ::GetClientRect(window_, &client);
    return BriselComputePaletteLayout(client.right, client.bottom);
}

int BriselBrushModePaletteWindow::SlotAtPoint(POINT client) const {
    return BriselHitTestPaletteSlot(ClientLayout(), false, client.x, client.y);
}

// Clearing interactionUsed_ and the hover means a shortcut release with no pointer movement
// commits nothing, because CommitSlot ignores -1.
void BriselBrushModePaletteWindow::ShowAt(POINT screen) {
    if (window_ == nullptr || shown_ || Failed()) return;
    interactionUsed_ = false;
    hoveredSlot_ = -1;
    const HRESULT hr = PlaceAt(screen);
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "position brush mode palette");
        return;
    }
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    shown_ = true;
    RequestRepaint();
}

// anchor_ is kept so Relayout can place the window at the same point again. dpi_ is kept so
// WM_DPICHANGED can ignore a DPI it already handled. The region is reapplied because placement can
// change the window size.
HRESULT BriselBrushModePaletteWindow::PlaceAt(POINT screen) {
    if (Failed()) return graphicsFailure_;
    UINT dpi = 0;
    const HRESULT hr = BriselPlacePaletteWindow(window_, screen, scalePercent_, instance_, &dpi);
    if (FAILED(hr)) return hr;
    dpi_ = dpi;
    anchor_ = screen;
    return ApplyWindowRegion();
}

HRESULT BriselBrushModePaletteWindow::ApplyWindowRegion() {
    if (Failed()) return graphicsFailure_;
    // The region is built differently while sorting (interaction_ 2). The WM_TIMER handler and
    // EndSlotPress reapply it on entering and leaving that state.
    return BriselApplyPaletteWindowRegion(window_, ClientLayout(), false, interaction_ == 2);
}

void BriselBrushModePaletteWindow::TrackPointer(POINT screen) {
    // While the mode menu is open the hover is frozen, so a later shortcut release cannot pick a
    // different slot.
    if (!shown_ || modeMenuOpen_) return;
    POINT client = screen;
    if (!::ScreenToClient(window_, &client)) {
        hoveredSlot_ = -1;
        Report("Cannot locate the brush mode pointer.");
        return;
    }
    UpdatePointer(client);
}

void BriselBrushModePaletteWindow::UpdatePointer(POINT client) {
    const int slot = SlotAtPoint(client);
    pointer_ = client;
    // While the middle button is down (state 1 or 2), every move updates the drop target. In state
    // 1 nothing is redrawn. In state 2 each move repaints so the target highlight follows. When
    // idle, a repaint is requested only if the picked slot changes.
    if (interaction_ != 0) sortTargetSlot_ = slot;
    if (interaction_ == 1) return;
    if (interaction_ == 0) {
        const int picked = BriselPickPaletteSlot(ClientLayout(), false, client.x, client.y);
        if (picked == hoveredSlot_) return;
        hoveredSlot_ = picked;
    }
    RequestRepaint();
}

void BriselBrushModePaletteWindow::Close(bool commit) {
    if (!shown_ || Failed()) return;
    // With the menu open, a committing close such as the shortcut release is ignored and the menu
    // stays. A cancelling close ends the menu, and ShowModeMenu then hides the palette.
    if (modeMenuOpen_) {
        if (commit) return;
        ReleaseClaims();
        ::EndMenu();
        return;
    }
    ReleaseClaims();
    // A commit happens only if nothing else acted since ShowAt. For example, after a left click
    // has already committed a mode, releasing the shortcut does not commit again.
    if (commit && !interactionUsed_ && pressedSlot_ < 0) CommitSlot(hoveredSlot_);
    EndSlotPress();
    HideAndRefocus();
}

void BriselBrushModePaletteWindow::HideAndRefocus() {
    shown_ = false;
    hoveredSlot_ = -1;
    if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
    POINT cursor{};
    // After hiding, focus goes to the window now under the cursor. window_ is passed along with
    // the point.
    if (::GetCursorPos(&cursor)) BriselFocusWindowUnderPoint(cursor, window_);
}

bool BriselBrushModePaletteWindow::CanCommit() const {
    // Commits need a connection, no sync-pending tooltip (a text id other than 0) or warning text,
    // and a brush state whose mode is available.
    return connected_ && statusTooltip_.TextId() == 0 && statusTooltip_.Text().empty() && brushState_.modeAvailable;
}

void BriselBrushModePaletteWindow::CommitSlot(int slot) {
    // Only slots 0–7 hold favourites. A miss (-1) or any other index does nothing.
    if (slot >= 0 && slot < 8) CommitMode(favorites_.slots[slot]);
}

void BriselBrushModePaletteWindow::CommitMode(const std::string& mode) {
    if (Failed() || !CanCommit() || mode.empty()) return;
    const BriselBrushModeInfo* info = BriselFindBrushMode(mode);
    if (info == nullptr || !info->supported) {
        Report("This favorite has an unverified brush mode. Assign a supported mode first.");
        return;
    }
    // A null sink and a nonzero Enqueue result are both reported as a failed submission.
    if (commandSink_ == nullptr || commandSink_->Enqueue(BriselMakeBrushModeCommitRequest(mode), nullptr) != 0) {
        Report("Cannot submit the brush mode change.");
    }
}

void BriselBrushModePaletteWindow::EndSlotPress() {
    // State is reset before ReleaseCapture. ReleaseCapture sends WM_CAPTURECHANGED, which calls
    // EndSlotPress again; with interaction_ already 0, that nested call does not reapply the
    // region. The timer is killed first so a pending hold cannot start sorting after the press
    // ended.
    const int previous = interaction_;
    interaction_ = 0;
    pressedSlot_ = sortTargetSlot_ = -1;
    if (window_ != nullptr) {
        ::KillTimer(window_, kModePressTimer);
        if (::GetCapture() == window_) ::ReleaseCapture();
        if (previous == 2 && !Failed()) {
            const HRESULT hr = ApplyWindowRegion();
            if (FAILED(hr)) {
                ReportGraphicsFailure(hr, "restore brush mode palette region");
                return;
            }
        }
    }
    RequestRepaint();
}

void BriselBrushModePaletteWindow::ReleaseClaims() {
    if (releasePointer_ && window_ != nullptr) releasePointer_(window_);
}

void BriselBrushModePaletteWindow::EndModeMenu() {
    if (modeMenuOpen_) ::EndMenu();
}

void BriselBrushModePaletteWindow::ShowModeMenu(int slot, POINT screen) {
    HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr) {
        Report("Cannot create the brush mode menu.");
        return;
    }
    // Menu ids are row + 1 because TrackPopupMenuEx with TPM_RETURNCMD returns 0 when nothing is
    // chosen. A separator goes between group changes but never before the first row. For example,
    // modes in groups 0, 0, 1 give items 1, 2, a separator, then 3.
    std::int32_t previousGroup = -1;
    std::size_t row = 0;
    for (const BriselBrushModeInfo& mode : BriselGetBrushModes()) {
        bool appended = true;
        if (row > 0 && mode.group != previousGroup) appended = ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) != FALSE;
        previousGroup = mode.group;
        UINT flags = MF_STRING;
        if (favorites_.slots[slot] == mode.id) flags |= MF_CHECKED;
        if (!mode.supported) flags |= MF_GRAYED;
        const std::wstring name(mode.name);
        appended = appended && ::AppendMenuW(menu, flags, row + 1, name.c_str()) != FALSE;
        // A failed append, whether the separator or the item, destroys the partly built menu and
        // shows nothing.
        if (!appended) {
            ::DestroyMenu(menu);
            Report("Cannot populate the brush mode menu.");
            return;
        }
        ++row;
    }
    modeMenuOpen_ = true;
    interactionUsed_ = true;
    if (modeMenuOpenHandler_) modeMenuOpenHandler_(true);
    ::SetForegroundWindow(window_);
    ::SetLastError(0);
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, window_, nullptr));
    const DWORD error = ::GetLastError();
    ::DestroyMenu(menu);
    // A graphics failure can happen while the modal menu loop runs. In that case the choice is not
    // saved.
    if (!Failed()) {
        const auto modes = BriselGetBrushModes();
        // chosen counts rows in the same catalog order the menu was built from. A greyed
        // (unsupported) mode is checked again before saving.
        if (chosen >= 1 && chosen <= modes.size()) {
            const BriselBrushModeInfo& mode = modes[chosen - 1];
            if (mode.supported && slot >= 0 && slot < 8) {
                BriselBrushModePaletteProductSettings changed = favorites_;
                changed.slots[slot] = std::string(mode.id);
                SaveFavorites(changed);
            }
        } else if (chosen == 0 && error != 0) {
            Report("Cannot display the brush mode menu.");
        }
    }
    // After the menu closes the palette is always dismissed without a commit, if it is still
    // shown. The menu-open handler hears false last, after the hide.
    modeMenuOpen_ = false;
    if (shown_ && !Failed()) {
        ReleaseClaims();
        EndSlotPress();
        HideAndRefocus();
    }
    if (modeMenuOpenHandler_) modeMenuOpenHandler_(false);
}

bool BriselBrushModePaletteWindow::SaveFavorites(const BriselBrushModePaletteProductSettings& favorites) {
    if (Failed()) return false;
    if (!settingsCommitHandler_) {
        Report("Cannot save brush mode favorites: no settings owner is connected.");
        return false;
    }
    // favorites_ changes only if the owner accepts. A rejection keeps the old favourites and
    // reports nothing here.
    if (!settingsCommitHandler_(favorites)) return false;
    favorites_ = favorites;
    RequestRepaint();
    return true;
}

void BriselBrushModePaletteWindow::ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& snapshot) {
    // A snapshot without a document becomes an empty state, which disables commits and
    // current-mode marks.
    brushState_ = snapshot.documentAvailable ? snapshot : BriselBrushStateSnapshot{};
    RequestRepaint();
}

void BriselBrushModePaletteWindow::SetConnected(bool connected) {
    if (connected == connected_) return;
    connected_ = connected;
    // The brush state is dropped whenever the connection changes, so a stale mode is not drawn as
    // current.
    brushState_ = BriselBrushStateSnapshot{};
    RequestRepaint();
}

void BriselBrushModePaletteWindow::SetBrushSynchronizationStatus(bool pending, std::string_view text) {
    // Nothing happens when SetText returns false. A pending sync or any warning text cancels the
    // hover and any press, so nothing commits while the status is shown.
    if (!statusTooltip_.SetText(pending ? 1 : 0, text)) return;
    if (pending || !text.empty()) {
        ReleaseClaims();
        hoveredSlot_ = -1;
        EndSlotPress();
    }
    renderer_.warningBadge = !text.empty();
    RequestRepaint();
}

void BriselBrushModePaletteWindow::SetProductSettings(const BriselBrushModePaletteProductSettings& settings) {
    ReleaseClaims();
    EndModeMenu();
    favorites_ = settings;
    hoveredSlot_ = -1;
    // Marking the palette as used means the shortcut release that follows a settings change while
    // shown commits nothing.
    if (shown_) interactionUsed_ = true;
    // EndSlotPress requests the repaint on this path. With no window, only a repaint request is
    // made, and it does nothing.
    if (window_ != nullptr) {
        EndSlotPress();
        const HRESULT hr = ApplyWindowRegion();
        if (FAILED(hr)) ReportGraphicsFailure(hr, "update brush mode palette region");
    } else {
        RequestRepaint();
    }
}

void BriselBrushModePaletteWindow::Relayout(const char* action) {
    ReleaseClaims();
    EndModeMenu();
    EndSlotPress();
    interactionUsed_ = true;
    hoveredSlot_ = -1;
    // The window is re-placed at the original anchor with the current scale and DPI. A failure is
    // reported under the caller's action name.
    const HRESULT hr = PlaceAt(anchor_);
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, action);
        return;
    }
    RequestRepaint();
}

void BriselBrushModePaletteWindow::SetPanelScalePercent(int percent) {
    if (percent == scalePercent_) return;
    scalePercent_ = percent;
    if (shown_) Relayout("resize brush mode palette");
}

void BriselBrushModePaletteWindow::SetHighlightColor(int rgb) {
    if (rgb == highlightColor_) return;
    highlightColor_ = rgb;
    RequestRepaint();
}

void BriselBrushModePaletteWindow::RequestRepaint() {
    // Coalesces repaints: at most one private message is pending. Paint clears the flag.
    if (window_ == nullptr || Failed() || repaintPosted_) return;
    repaintPosted_ = true;
    ::PostMessageW(window_, kBriselBrushModePaletteRepaintMessage, 0, 0);
}

BriselPaletteFrame BriselBrushModePaletteWindow::BuildFrame() const {
    BriselPaletteFrame frame;
    frame.highlightColor = highlightColor_;
    const bool enabled = CanCommit();
    // Every renderer slot gets its index, but only the first eight are filled in as favourites.
    // The rest keep the frame's default values.
    for (int i = 0; i < kBriselPaletteSlotCount; ++i) frame.slots[i].index = i;
    for (int i = 0; i < 8; ++i) {
        BriselPaletteSlotView& view = frame.slots[i];
        const std::string& id = favorites_.slots[i];
        view.visible = true;
        view.hasContent = !id.empty();
        view.hovered = i == hoveredSlot_;
        view.dragSource = interaction_ == 2 && i == pressedSlot_;
        view.dropTarget = interaction_ == 2 && i == sortTargetSlot_;
        view.enabled = enabled;
        // A slot is marked current only if it is not empty and its id equals the snapshot's mode.
        view.current = brushState_.modeAvailable && !id.empty() && id == brushState_.mode;
        if (id.empty()) continue;
        if (const BriselBrushModeInfo* info = BriselFindBrushMode(id)) {
            view.label = BriselWideToUtf8Replacing(info->name);
        } else {
            view.label = kUnknownModeLabel;
            view.enabled = false;
        }
    }
    return frame;
}

void BriselBrushModePaletteWindow::Paint() {
    // The flag is cleared first, so a repaint requested during rendering posts a new message.
    repaintPosted_ = false;
    if (!shown_ || Failed() || !renderer_.IsReady()) return;
    const HRESULT hr = renderer_.Render(BuildFrame(), ClientLayout(), pointer_.x, pointer_.y);
    if (FAILED(hr)) ReportGraphicsFailure(hr, "render brush mode palette");
}

void BriselBrushModePaletteWindow::Report(std::string_view text) const {
    if (operationErrorHandler_) operationErrorHandler_(text);
}

// Only the first failure is stored and reported. For example, an out-of-memory HRESULT from
// rendering produces "Could not render brush mode palette (HRESULT 0x8007000E).". DestroyWindow
// then leads to WM_DESTROY, which posts a quit message carrying this code.
void BriselBrushModePaletteWindow::ReportGraphicsFailure(HRESULT hr, const char* action) {
    if (Failed()) return;
    graphicsFailure_ = hr;
    char text[192];
    std::snprintf(text, sizeof(text), "Could not %.*s (HRESULT 0x%08lX).", static_cast<int>(std::strlen(action)), action,
                  static_cast<unsigned long>(hr));
    Report(text);
    if (window_ != nullptr) ::DestroyWindow(window_);
}

LRESULT BriselBrushModePaletteWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // Without a delivery handler, a press counts as claimed and held. HandleNatively makes the
        // palette ignore the press.
        BriselNativePointerDelivery delivery = BriselNativePointerDelivery::ClaimedAndHeld;
        if (deliverPointer_) {
            delivery = deliverPointer_(window_, message, static_cast<unsigned long>(::GetMessageTime()));
            if (delivery == BriselNativePointerDelivery::HandleNatively) return 0;
        }
        // The short casts keep negative client coordinates, which occur while the window has
        // capture and the pointer is outside it.
        const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        if (message == WM_LBUTTONDOWN) {
            // A left click commits at once and marks the palette used, so the shortcut release
            // does not commit a second time.
            if (!modeMenuOpen_ && pressedSlot_ < 0) {
                interactionUsed_ = true;
                CommitSlot(SlotAtPoint(point));
            }
        } else if (message == WM_MBUTTONDOWN) {
            const int slot = SlotAtPoint(point);
            if (slot < 0 || slot >= 8) return 0;
            interactionUsed_ = true;
            const bool shift = (wparam & MK_SHIFT) != 0;
            // Mouse wParam flags have no Alt bit, so Alt is read from the keyboard state for this
            // message.
            const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
            if (shift && alt) {
                BriselBrushModePaletteProductSettings changed = favorites_;
                changed.slots[slot].clear();
                SaveFavorites(changed);
            } else if (shift) {
                POINT screen = point;
                ::ClientToScreen(window_, &screen);
                ShowModeMenu(slot, screen);
            } else if (delivery == BriselNativePointerDelivery::ClaimedAndHeld) {
                pressedSlot_ = sortTargetSlot_ = slot;
                pointer_ = point;
                interaction_ = 1;
                ::SetCapture(window_);
                if (::SetTimer(window_, kModePressTimer, kModePressHoldMs, nullptr) == 0) {
                    EndSlotPress();
                    Report("Cannot start slot sorting.");
                }
            }
        }
        return 0;
    }
    case WM_TIMER:
        // The hold turns into sorting only if the press is still in state 1 and capture was not
        // lost in the meantime.
        if (wparam == kModePressTimer && interaction_ == 1 && ::GetCapture() == window_) {
            ::KillTimer(window_, kModePressTimer);
            interaction_ = 2;
            const HRESULT hr = ApplyWindowRegion();
            if (FAILED(hr)) {
                ReportGraphicsFailure(hr, "begin brush mode sorting region");
                return 0;
            }
            RequestRepaint();
        }
        return 0;
    case WM_MOUSEMOVE: {
        UpdatePointer(POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
        // Leave tracking is re-armed on each move. WM_MOUSELEAVE itself is swallowed.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
        ::TrackMouseEvent(&track);
        return 0;
    }
    case WM_MOUSELEAVE:
        return 0;
    case WM_MBUTTONUP: {
        const int source = pressedSlot_;
        const int previous = interaction_;
        // The source and target are read before EndSlotPress clears pressedSlot_. Dragging from
        // slot 2 to slot 5 swaps them. Releasing before the hold, or on the same slot, saves
        // nothing.
        const int target = SlotAtPoint(POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
        EndSlotPress();
        if (previous == 2 && target >= 0 && target < 8 && source >= 0 && target != source) {
            BriselBrushModePaletteProductSettings changed = favorites_;
            std::swap(changed.slots[source], changed.slots[target]);
            SaveFavorites(changed);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing capture to another window cancels the press and drops the pointer claim.
        ReleaseClaims();
        EndSlotPress();
        return 0;
    case WM_CANCELMODE:
        ReleaseClaims();
        EndModeMenu();
        EndSlotPress();
        return 0;
    case kBriselBrushModePaletteRepaintMessage:
        Paint();
        return 0;
    case WM_PAINT:
        ::ValidateRect(window_, nullptr);
        RequestRepaint();
        return 0;
    case WM_ERASEBKGND:
        // Returning 1 claims the background is erased, so nothing is drawn underneath the
        // renderer.
        return 1;
    case WM_MOUSEACTIVATE:
        // Clicks on the palette do not activate it, so focus stays in the window behind it.
        return MA_NOACTIVATE;
    case WM_SIZE:
        // Zero sizes, such as a minimized window, are skipped, and so is the time before the
        // renderer is ready.
        if (renderer_.IsReady() && LOWORD(lparam) != 0 && HIWORD(lparam) != 0) {
            const HRESULT hr = renderer_.Resize(LOWORD(lparam), HIWORD(lparam));
            if (FAILED(hr)) {
                ReportGraphicsFailure(hr, "resize brush mode palette graphics");
                return 0;
            }
            RequestRepaint();
        }
        return 0;
    case WM_DPICHANGED:
        // The high word of wParam is the new vertical DPI. When it matches the DPI from the last
        // placement, no relayout is needed.
        if (HIWORD(wparam) == dpi_) return 0;
        [[fallthrough]];
    case WM_DISPLAYCHANGE:
        if (shown_) {
            if (presentationChangeHandler_) presentationChangeHandler_();
            Relayout("relayout brush mode palette");
        }
        return 0;
    case WM_SETTINGCHANGE:
        // Only work-area changes relayout. Other setting changes go to DefWindowProcW.
        if (wparam != SPI_SETWORKAREA) break;
        if (shown_) {
            if (presentationChangeHandler_) presentationChangeHandler_();
            Relayout("relayout brush mode palette");
        }
        return 0;
    case WM_DESTROY:
        ReleaseClaims();
        statusTooltip_.Destroy();
        shown_ = false;
        EndModeMenu();
        EndSlotPress();
        renderer_.ReleaseDevice();
        ::PostQuitMessage(Failed() ? static_cast<int>(graphicsFailure_) : 0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace brisel
