// The more menu: the wait for Photoshop's toolbar tools (the completion and the snapshot, in either
// order), the rows (what the strip does not show, and the special controls that are not on it),
// its place beside the more button, its picture on the more window, hover, wheel and choice.

#include "native/app/popup_placement.h"
#include "native/document_toolbar/document_toolbar_window.h"
#include "native/document_toolbar/layered_popup_window.h"
#include "native/document_toolbar/timer_popup_painter.h"
#include "native/palettes/function_menu_painter.h"
#include "native/settings/settings_validation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brisel {
namespace {

// Reported whenever the quick-action handler is missing or refuses an action, from both the flyout
// and the menu paths.
constexpr const char* kActionNotQueued = "Could not queue the Photoshop document-toolbar action.";

// The menu labels of the special controls, by kind.
constexpr const wchar_t* kSpecialLabels[] = {L"录制", L"保存步骤图", L"设置", L"计时", L"Skewline", L"QV-ColorPicker"};

// Copies each label's toolRef and label into a catalog tool, keeping the input order; an empty
// list gives an empty vector.
std::vector<BriselToolCatalogTool> CatalogTools(const std::vector<BriselToolLabel>& labels) {
    std::vector<BriselToolCatalogTool> tools;
    tools.reserve(labels.size());
    for (const BriselToolLabel& label : labels) tools.push_back({label.toolRef, label.label});
    return tools;
}

// Rounds to nearest with halves away from zero: 8 × 1.25 gives 10, 4 × 1.5 gives 6.
int Round(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

bool BriselDocumentToolbarWindow::HandleToolbarToolsResult(const BriselOperationResult& result) {
    // Returns false only for results of other kinds so the caller can pass them on; every
    // toolbar-tools result is consumed here, even a stale one.
    if (result.kind != kBriselRequestToolbarTools) return false;
    // A result counts only while a wait is active, no surface is open and its sequence and
    // connection match the outstanding request; late or repeated replies stop here.
    if (!pointer_.awaitingToolbarTools || surfaceOpen_ || toolbarTools_.requestId == 0 ||
        result.seq != toolbarTools_.requestId || result.connectionId != toolbarToolsConnection_) {
        return true;
    }
    // Success is recorded first, so a snapshot arriving later still sees whether the request
    // worked.
    toolbarTools_.succeeded = result.status == kBriselOperationSucceeded;
    if (result.connectionClosed) {
        // The connection change may come first, and then closes the menus without a word: so here.
        CloseMenus(false, "toolbar-connection-changed");
        Render();
        return true;
    }
    // A failed request ends the wait and reports the host's message with a fixed prefix.
    if (!toolbarTools_.succeeded) {
        CloseMenus(false, "");
        if (operationErrorHandler_) operationErrorHandler_("toolbar.tools.request: " + result.message);
        Render();
        return true;
    }
    // A successful result opens the menu only if the snapshot has already come; OpenMoreMenu
    // checks both halves, so whichever of the two arrives second opens it.
    OpenMoreMenu();
    return true;
}

void BriselDocumentToolbarWindow::ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot) {
    // The same matching as for the result, plus received, so a second snapshot for one request is
    // dropped.
    if (!pointer_.awaitingToolbarTools || surfaceOpen_ || toolbarTools_.requestId == 0 || toolbarTools_.received ||
        snapshot.requestSeq != toolbarTools_.requestId || snapshot.connectionId != toolbarToolsConnection_) {
        return;
    }
    // The groups are rebuilt from scratch; each keeps its representative and its tools in snapshot
    // order.
    toolbarTools_.groups.clear();
    for (const BriselToolbarToolGroup& group : snapshot.groups) {
        toolbarTools_.groups.push_back({group.representative, CatalogTools(group.tools)});
    }
    toolbarTools_.extraTools = CatalogTools(snapshot.extraTools);
    toolbarTools_.received = true;
    OpenMoreMenu();
}

// The readiness checks all live in OpenMoreMenu's guard, so this only forwards to it.
void BriselDocumentToolbarWindow::OpenMoreMenuIfReady() { OpenMoreMenu(); }

void BriselDocumentToolbarWindow::OpenMoreMenu() noexcept {
    // Both halves of the reply, and the release of the press that asked for them.
    if (!pointer_.awaitingToolbarTools || pointer_.surfaceOpenedByPress || !toolbarTools_.received ||
        !toolbarTools_.succeeded || !shown_ || !contextReady_ || !moreWindow_) {
        return;
    }
    // The Skewline state is refreshed before the rows are built, since AppendSpecialControlEntries
    // reads it for the Skewline label.
    if (skewlineRefreshHandler_) skewlineRefreshHandler_();
    // An empty work area leaves no display to place the menu in; CloseMenus ends the wait before
    // the error is reported.
    if (::IsRectEmpty(&workArea_)) {
        CloseMenus(false, "");
        if (operationErrorHandler_) operationErrorHandler_("Could not locate the toolbar menu display.");
        return;
    }
    if (!BuildMoreMenu(workArea_)) {
        CloseMenus(false, "");
        if (operationErrorHandler_) operationErrorHandler_("Toolbar menu display cannot fit the tool and command areas.");
        return;
    }
    // The machine learns here that its wait is over.
    pointer_.awaitingToolbarTools = false;
    ShowExpandedMenu();
}

bool BriselDocumentToolbarWindow::BuildMoreMenu(const RECT& workArea) {
    // The rows are what the strip does not show, then the special entries; the room given to the
    // layout is the side of the strip away from its dock edge, minus a gap.
    menuItems_ = BriselBuildToolbarMenuItems(settings_, placement_.slotCount, toolbarTools_.groups, toolbarTools_.extraTools);
    AppendSpecialControlEntries();
    // For scale 1.5 the gap is Round(12) + 2 × Round(6) = 24 pixels.
    const int gap = Round(8.0 * scale_) + 2 * Round(4.0 * scale_);
    RECT anchor = placement_.moreButton;
    const RECT& body = placement_.body;
    int width = workArea.right - workArea.left;
    int height = workArea.bottom - workArea.top;
    switch (side_) {
        case kBriselToolbarSideTop:
            // A top dock stretches the anchor down to the body's bottom and leaves the space below
            // it: work area bottom 1080, body bottom 60, gap 24 give a height of 996.
            anchor.bottom = body.bottom;
            height = workArea.bottom - body.bottom - gap;
            break;
        case kBriselToolbarSideLeft:
            anchor.right = body.right;
            width = workArea.right - body.right - gap;
            break;
        case kBriselToolbarSideRight:
            anchor.left = body.left;
            width = body.left - workArea.left - gap;
            break;
        default:
            // The default case, used for a bottom dock and any other side value, anchors on the
            // body's top and measures the space above.
            anchor.top = body.top;
            height = body.top - workArea.top - gap;
            break;
    }
    menuLayout_ = BriselLayoutFunctionMenu(menuItems_, width, height, true, false, scale_, false);
    // An invalid layout means the rows cannot fit the given width and height; the caller reports
    // it.
    if (!menuLayout_.valid) return false;
    // The toolbar's dock sides and the popup's sides are numbered alike: bottom dock, popup above.
    const BriselPopupPlacement placed = BriselPlacePopupBesideAnchor(workArea, anchor, side_, menuLayout_.width,
                                                                     menuLayout_.height, scale_, false, true, 4);
    // On success the popup and its arrow rectangle are stored, and the hover is reset because the
    // rows have changed.
    if (!placed.placed) return false;
    surfaceRect_ = placed.popup;
    menuMarkerRect_ = placed.arrow;
    hoveredMenuRow_ = -1;
    return true;
}

void BriselDocumentToolbarWindow::AppendSpecialControlEntries() {
    // A special control already visible on the strip gets no menu row.
    const std::vector<int> visible = CollectVisibleSpecialItems();
    // The order the special rows are appended in, independent of their kind values.
    constexpr int kOrder[] = {kBriselToolbarPickerControl,   kBriselToolbarSkewlineControl, kBriselToolbarRecordingControl,
                              kBriselToolbarSamplingControl, kBriselToolbarSettingsControl, kBriselToolbarTimerControl};
    for (const int kind : kOrder) {
        if (std::find(visible.begin(), visible.end(), kind) != visible.end()) continue;
        // Settings, Skewline and the picker are always offered; recording and sampling need a
        // valid recording state, and the timer also needs the strip's timer turned off in
        // settings.
        const bool offered = kind == kBriselToolbarSettingsControl || kind == kBriselToolbarSkewlineControl ||
                             kind == kBriselToolbarPickerControl ||
                             ((kind == kBriselToolbarRecordingControl || kind == kBriselToolbarSamplingControl) && recording_.valid) ||
                             (kind == kBriselToolbarTimerControl && recording_.valid && !settings_.showTimer);
        if (!offered) continue;
        BriselFunctionMenuItem row;
        row.slot = BriselDocumentToolbarSlotProductSettings("integration", std::string(BriselToolbarSpecialKey(kind)));
        row.label = kSpecialLabels[kind];
        row.groupIndex = 2000;
        // Every special row goes into the commands section of the menu.
        row.section = kBriselMenuSectionCommands;
        if (kind == kBriselToolbarSkewlineControl && !skewlineAvailable_) {
            // An unavailable Skewline gets one of three label suffixes, chosen by whether its
            // state is known and whether it is installed; its action becomes skewline.open, which
            // SelectExpandedMenuItem sends to skewlineOpenHandler_.
            row.label += !skewlineStateKnown_ ? L" (检查中)" : skewlineInstalled_ ? L" (不可用)" : L" (打开 / 下载)";
            row.slot.action = "skewline.open";
        }
        menuItems_.push_back(std::move(row));
    }
}

bool BriselDocumentToolbarWindow::ShowExpandedMenu() noexcept {
    HWND more = moreWindow_.Get();
    // Only the countdown entry may take the activation (and with it the keyboard).
    const LONG_PTR style = ::GetWindowLongPtrW(more, GWL_EXSTYLE);
    // Only a kind-2 surface with its countdown open clears WS_EX_NOACTIVATE; every other surface
    // keeps it set, and the style is written only when it changes.
    const LONG_PTR wanted = surfaceKind_ == 2 && timerPopup_.countdownOpen ? style & ~static_cast<LONG_PTR>(WS_EX_NOACTIVATE)
                                                                           : style | WS_EX_NOACTIVATE;
    if (wanted != style) ::SetWindowLongPtrW(more, GWL_EXSTYLE, wanted);
    // Topmost placement and size come from surfaceRect_ without activating; a failure closes the
    // menus and reports.
    if (!::SetWindowPos(more, HWND_TOPMOST, surfaceRect_.left, surfaceRect_.top, surfaceRect_.right - surfaceRect_.left,
                        surfaceRect_.bottom - surfaceRect_.top, SWP_NOOWNERZORDER | SWP_NOACTIVATE)) {
        CloseMenus(false, "");
        if (operationErrorHandler_) operationErrorHandler_("Could not position the toolbar menu.");
        return false;
    }
    // wasOpen makes cancelActivationsHandler_ run only when a closed surface opens, not when an
    // open one is shown again.
    const bool wasOpen = surfaceOpen_;
    surfaceOpen_ = true;
    // An open menu takes the pointer: no palette or gesture may stay armed under it.
    if (!wasOpen && cancelActivationsHandler_) cancelActivationsHandler_();
    UpdateBrushContextVisibility();
    // The tools timer stops here because the menu it was waiting for is now showing.
    if (window_ != nullptr) ::KillTimer(window_, kBriselToolbarToolsTimer);
    // The surface is drawn before it is shown, so the layered window appears with its content.
    const HRESULT result = RenderMoreSurface();
    if (FAILED(result)) {
        CloseMenus(false, "");
        ReportFailure(result, "render toolbar menu");
        return false;
    }
    ::ShowWindow(more, SW_SHOWNOACTIVATE);
    if (menuMarkerWindow_) {
        // The marker pill appears only for non-flyout surfaces with an arrow rectangle;
        // OpenGroupFlyout empties that rectangle, so flyouts never show one.
        if (shown_ && surfaceKind_ != 3 && !::IsRectEmpty(&menuMarkerRect_)) {
            const HRESULT marker = BriselPresentPillWindow(menuMarkerWindow_.Get(), menuMarkerRect_);
            if (FAILED(marker)) ReportFailure(marker, "render menu context marker");
        } else {
            ::ShowWindow(menuMarkerWindow_.Get(), SW_HIDE);
        }
    }
    RefreshRecordingStatus();
    // Hover is taken at the point stored when the surface was requested, so a row already under
    // the pointer lights up at once.
    UpdateMenuHover(surfaceRequestPoint_);
    Render();
    return true;
}

bool BriselDocumentToolbarWindow::FooterEnabled() const {
    // True when there are slots and the last dividerAfter entry is false; with either vector empty
    // it is false, which also protects the back() in SelectExpandedMenuItem.
    return !settings_.slots.empty() && !settings_.dividerAfter.empty() && !settings_.dividerAfter.back();
}

HRESULT BriselDocumentToolbarWindow::RenderMoreSurface() {
    // With nothing open there is nothing to draw and S_OK is returned; an empty rectangle is an
    // error.
    if (!surfaceOpen_ || !moreWindow_) return S_OK;
    if (::IsRectEmpty(&surfaceRect_)) return E_INVALIDARG;
    // A premultiplied ARGB bitmap of the surface's size is drawn off-screen and then presented to
    // the layered window.
    Gdiplus::Bitmap bitmap(surfaceRect_.right - surfaceRect_.left, surfaceRect_.bottom - surfaceRect_.top,
                           PixelFormat32bppPARGB);
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return E_OUTOFMEMORY;
    const HRESULT drawn = DrawMoreMenu(bitmap);
    if (FAILED(drawn)) return drawn;
    return BriselPresentLayeredBitmap(moreWindow_.Get(), &bitmap);
}

HRESULT BriselDocumentToolbarWindow::DrawMoreMenu(Gdiplus::Bitmap& bitmap) {
    if (surfaceKind_ == 2) {
        // The stop icon is drawn again only when missing or when its size changes: at layout scale
        // 1.5 it is 30 pixels.
        const int iconSize = Round(20.0 * menuLayout_.scale);
        if (!timerStopIcon_ || static_cast<int>(timerStopIcon_->GetWidth()) != iconSize) {
            const HRESULT rendered = RenderControlIconBitmap(kBriselTimerStopIcon, iconSize, &timerStopIcon_);
            if (FAILED(rendered)) return rendered;
        }
        return BriselDrawTimerPopup(bitmap, menuLayout_, menuItems_, hoveredMenuRow_, timerStopIcon_.get());
    }
    // The selected flags are worked out on every draw: a tool row matches the current tool id, a
    // command row matches quick mask being active for its action.
    for (BriselFunctionMenuItem& row : menuItems_) {
        row.selected = (row.slot.kind == "tool" && row.slot.action == toolModel_.CurrentToolId()) ||
                       (row.slot.kind == "command" && toolModel_.IsQuickMaskActive(row.slot.action));
    }
    const HRESULT iconsMade = EnsureIntegrationIcons();
    if (FAILED(iconsMade)) return iconsMade;
    const BriselFunctionMenuItemPainter painter = [this](Gdiplus::Graphics& graphics,
                                                         const BriselDocumentToolbarSlotProductSettings& slot,
                                                         const Gdiplus::Rect& rect) -> HRESULT {
        if (icons_ != nullptr) {
            const HRESULT drawn = icons_->DrawGdiplus(&graphics, slot.kind, slot.action, rect);
            // S_FALSE from the icon set means it has no icon for the slot, so the code below
            // decides.
            if (drawn != S_FALSE) return drawn;
        }
        // Tools and commands the icon set does not know show the painter's letter badge; the
        // special controls' rows show their own icon or none.
        if (slot.kind != "integration") return S_FALSE;
        // Settings uses integration icon 0, both Skewline actions use icon 1, and any other
        // special row draws no icon but still returns S_OK.
        Gdiplus::Bitmap* icon = slot.action == "settings"                                   ? integrationIcons_[0].get()
                                : slot.action == "skewline" || slot.action == "skewline.open" ? integrationIcons_[1].get()
                                                                                              : nullptr;
        if (icon != nullptr && graphics.DrawImage(icon, rect) != Gdiplus::Ok) return E_FAIL;
        return S_OK;
    };
    // Kind 3 is painted as an icon grid, every other kind as the more menu.
    return BriselPaintFunctionMenu(bitmap, menuLayout_, menuItems_, hoveredMenuRow_, FooterEnabled(), L"", painter,
                                   surfaceKind_ == 3 ? kBriselMenuStyleIconGrid : kBriselMenuStyleMoreMenu);
}

int BriselDocumentToolbarWindow::MenuRowAt(POINT point) const {
    if (!surfaceOpen_ || !::PtInRect(&surfaceRect_, point)) return kBriselMenuHitNothing;
    // The screen point is made relative to the surface before hit-testing; a footer hit counts as
    // nothing while the footer is off.
    const int row = BriselHitTestMenuLayout(menuLayout_, menuItems_, point.x - surfaceRect_.left, point.y - surfaceRect_.top);
    if (row == kBriselMenuHitFooter && !FooterEnabled()) return kBriselMenuHitNothing;
    return row;
}

void BriselDocumentToolbarWindow::UpdateMenuHover(POINT point) {
    // The point is stored even while closed, so ShowExpandedMenu can start its hover from it.
    surfaceRequestPoint_ = point;
    if (!surfaceOpen_) return;
    // A row counts only while the pointer is over the more window, and the surface is drawn again
    // only when the hovered row changes.
    const int row = pointerHost_.WindowAt(point) == BriselToolbarWindowAt::More ? MenuRowAt(point) : kBriselMenuHitNothing;
    if (row == hoveredMenuRow_) return;
    hoveredMenuRow_ = row;
    const HRESULT result = RenderMoreSurface();
    if (FAILED(result)) ReportFailure(result, "render toolbar menu hover");
}

void BriselDocumentToolbarWindow::HandleMenuWheel(POINT point, int delta) {
    // Only kind 1 scrolls, only when its content is taller than its viewport, with no press-opened
    // surface, no drag phase 1 or 2 and the pointer over the more window.
    if (!shown_ || !contextReady_ || !surfaceOpen_ || surfaceKind_ != 1 || pointer_.surfaceOpenedByPress ||
        pointer_.dragPhase == 1 || pointer_.dragPhase == 2 ||
        menuLayout_.contentHeight <= menuLayout_.viewport.Height() ||
        pointerHost_.WindowAt(point) != BriselToolbarWindowAt::More) {
        return;
    }
    // A false return means nothing moved; after a scroll the press is dropped and the hover is
    // hit-tested again because rows moved under the pointer.
    if (!BriselScrollMenuLayout(&menuLayout_, delta)) return;
    pressedMenuRow_ = -1;
    hoveredMenuRow_ = MenuRowAt(point);
    const HRESULT result = RenderMoreSurface();
    if (FAILED(result)) ReportFailure(result, "scroll toolbar function menu");
}

bool BriselDocumentToolbarWindow::HitTestMenuScroll(POINT point) const {
    // Mirrors the guard of HandleMenuWheel; the two lists of conditions have to change together.
    return shown_ && contextReady_ && surfaceOpen_ && surfaceKind_ == 1 && !pointer_.surfaceOpenedByPress &&
           pointer_.dragPhase != 1 && pointer_.dragPhase != 2 && menuLayout_.contentHeight > menuLayout_.viewport.Height() &&
           pointerHost_.WindowAt(point) == BriselToolbarWindowAt::More;
}

void BriselDocumentToolbarWindow::SelectExpandedMenuItem(int row) noexcept {
    // No choice is taken while the countdown is in phase 2.
    if (!surfaceOpen_ || !shown_ || !contextReady_ || countdownPhase_ == 2) return;
    const bool inRange = row >= 0 && static_cast<std::size_t>(row) < menuItems_.size();
    if (surfaceKind_ == 2) {
        // Kind 2 gets the raw row, negative hit codes included, before any range check.
        SelectTimerPopupRow(row);
        return;
    }
    if (surfaceKind_ == 3) {
        if (!inRange) return;
        const BriselDocumentToolbarSlotProductSettings& slot = menuItems_[static_cast<std::size_t>(row)].slot;
        // A flyout pick runs the action and leaves the flyout open.
        if (!quickActionHandler_ || !quickActionHandler_(slot.kind, slot.action)) {
            if (operationErrorHandler_) operationErrorHandler_(kActionNotQueued);
        }
        return;
    }
    if (surfaceKind_ != 1) return;
    // The row is copied first because CloseMenus clears menuItems_; the choice is acted on only
    // after the menu is closed.
    const std::optional<BriselFunctionMenuItem> chosen =
        inRange ? std::optional<BriselFunctionMenuItem>(menuItems_[static_cast<std::size_t>(row)]) : std::nullopt;
    CloseMenus(false, "");
    Render();
    if (row == kBriselMenuHitFooter) {
        // The footer closes the strip's last group with a divider.
        if (!shown_ || !contextReady_ || !FooterEnabled()) return;
        BriselDocumentToolbarProductSettings edited = settings_;
        edited.dividerAfter.back() = true;
        BriselNormalizeDocumentToolbarSettings(&edited);
        if (settingsCommitHandler_ && settingsCommitHandler_(edited)) SetProductSettings(edited);
        return;
    }
    // Header rows, out-of-range rows and a toolbar that is no longer shown or ready do nothing.
    if (!chosen || chosen->rowKind == kBriselMenuRowHeader || !shown_ || !contextReady_) return;
    const BriselDocumentToolbarSlotProductSettings& slot = chosen->slot;
    if (slot.kind == "integration") {
        if (slot.action == "skewline.open") {
            if (skewlineOpenHandler_) skewlineOpenHandler_();
            return;
        }
        // An action that maps to no special kind gives a negative value and is ignored.
        const int kind = BriselToolbarSpecialKind(slot.action);
        if (kind >= 0) pointerHost_.ActivateSpecialControl(kind);
        return;
    }
    // Tools and commands go to the quick-action handler; a missing handler or a refusal is
    // reported.
    if (!quickActionHandler_ || !quickActionHandler_(slot.kind, slot.action)) {
        if (operationErrorHandler_) operationErrorHandler_(kActionNotQueued);
    }
}

RECT BriselDocumentToolbarWindow::SlotBand(int slot) const {
    const BriselToolbarFloatRect r = BriselToolbarSlotRectAt(slot, placement_);
    // The cell is rounded outward, so 10.4 to 52.6 becomes 10 to 53.
    RECT band{static_cast<LONG>(std::floor(r.left)), static_cast<LONG>(std::floor(r.top)),
              static_cast<LONG>(std::ceil(r.right)), static_cast<LONG>(std::ceil(r.bottom))};
    // Across the strip's whole thickness, so the pointer may leave the cell towards the flyout.
    if (side_ == kBriselToolbarSideBottom || side_ == kBriselToolbarSideTop) {
        band.top = placement_.body.top;
        band.bottom = placement_.body.bottom;
    } else {
        band.left = placement_.body.left;
        band.right = placement_.body.right;
    }
    return band;
}

void BriselDocumentToolbarWindow::OpenGroupFlyout(int slot, POINT point) {
    // No flyout while another surface is open, the tools wait is running, the settings window is
    // over Photoshop, a drag is in progress, or the slot is out of range or has no members.
    if (!shown_ || !contextReady_ || surfaceOpen_ || pointer_.awaitingToolbarTools || SettingsWindowOverPhotoshop() ||
        pointer_.dragPhase != 0 || slot < 0 || slot >= placement_.slotCount ||
        static_cast<std::size_t>(slot) >= settings_.slots.size() ||
        settings_.slots[static_cast<std::size_t>(slot)].members.empty() || !moreWindow_) {
        return;
    }
    const BriselDocumentToolbarSlotProductSettings& group = settings_.slots[static_cast<std::size_t>(slot)];
    const BriselToolbarFloatRect cell = BriselToolbarSlotRectAt(slot, placement_);
    const int margin = Round(5.0 * scale_);
    int width = workArea_.right - workArea_.left;
    int height = workArea_.bottom - workArea_.top;
    // A left dock measures the room right of the cell, a right dock the room to its left; top and
    // bottom docks take the larger of the space above and below.
    if (side_ == kBriselToolbarSideLeft) {
        width = workArea_.right - margin - static_cast<int>(cell.right);
    } else if (side_ == kBriselToolbarSideRight) {
        width = static_cast<int>(cell.left) - workArea_.left - margin;
    } else {
        height = std::max(static_cast<int>(cell.top) - workArea_.top - margin,
                          workArea_.bottom - margin - static_cast<int>(cell.bottom));
    }
    const BriselMenuLayout layout = BriselLayoutIconGrid(static_cast<int>(group.members.size()), width, height, scale_);
    if (!layout.valid) {
        if (operationErrorHandler_) operationErrorHandler_("Toolbar group does not fit the display.");
        return;
    }
    const RECT slotRect{static_cast<LONG>(cell.left), static_cast<LONG>(cell.top), static_cast<LONG>(cell.right),
                        static_cast<LONG>(cell.bottom)};
    const bool sideDock = side_ == kBriselToolbarSideLeft || side_ == kBriselToolbarSideRight;
    // Side docks open toward their own side; top and bottom docks first try above, and if that
    // fails, try once more with the flag after scale_ set to true.
    BriselPopupPlacement placed = BriselPlacePopupBesideAnchor(workArea_, slotRect, sideDock ? side_ : kBriselPopupAbove,
                                                               layout.width, layout.height, scale_, false, false, 5);
    if (!placed.placed && !sideDock) {
        placed = BriselPlacePopupBesideAnchor(workArea_, slotRect, kBriselPopupAbove, layout.width, layout.height, scale_,
                                              true, false, 5);
    }
    if (!placed.placed) {
        if (operationErrorHandler_) operationErrorHandler_("Toolbar group does not fit beside its Toolbar edge.");
        return;
    }
    // The flyout replaces any surface state: no marker, no press, and one row per group member,
    // made from its kind and action.
    itemTooltip_.Hide();
    flyoutGroup_ = slot;
    surfaceKind_ = 3;
    pointer_.surfaceOpenedByPress = false;
    pressedMenuRow_ = -1;
    menuLayout_ = layout;
    surfaceRect_ = placed.popup;
    menuMarkerRect_ = RECT{};
    surfaceRequestPoint_ = point;
    hoveredMenuRow_ = -1;
    menuItems_.clear();
    for (const BriselDocumentToolbarItemProductSettings& member : group.members) {
        BriselFunctionMenuItem row;
        row.slot = BriselDocumentToolbarSlotProductSettings(member.kind, member.action);
        menuItems_.push_back(std::move(row));
    }
    // ShowExpandedMenu closes the menus and reports on its own failures.
    ShowExpandedMenu();
}

bool BriselDocumentToolbarWindow::PointInFlyoutZone(POINT point) const {
    // True over the flyout's own band on the strip when the slot there is none or the flyout's,
    // inside the flyout, or in the bridge between the two.
    if (!surfaceOpen_ || surfaceKind_ != 3 || flyoutGroup_ < 0 || flyoutGroup_ >= placement_.slotCount) return false;
    const RECT band = SlotBand(flyoutGroup_);
    if (::PtInRect(&band, point) && pointerHost_.WindowAt(point) == BriselToolbarWindowAt::Toolbar) {
        const int slot = pointerHost_.SlotAt(point);
        if (slot < 0 || slot == flyoutGroup_) return true;
    }
    if (::PtInRect(&surfaceRect_, point) && pointerHost_.WindowAt(point) == BriselToolbarWindowAt::More) return true;
    return BriselPointInGroupBridge(side_, band, surfaceRect_, point);
}

void BriselDocumentToolbarWindow::UpdateGroupHover(POINT point, std::uint64_t tick) noexcept {
    // Group hover does nothing while any slot, swatch, button or brush parameter is hovered or
    // pressed, a drag is in progress, or the tools wait is running.
    if (!shown_ || !contextReady_ || pointer_.dragPhase != 0 || pointer_.hoveredSlot >= 0 || pointer_.currentToolPressed ||
        pointer_.swatchAction != kBriselSwatchNone || pointer_.pressedSpecialItem >= 0 || pointer_.updateButtonPressed ||
        pointer_.awaitingToolbarTools || pointer_.activeBrushParameter != 0) {
        return;
    }
    if (surfaceOpen_) {
        if (surfaceKind_ != 3) return;
        const RECT band = SlotBand(flyoutGroup_);
        if (PointInFlyoutZone(point)) {
            // On the band the corridor anchor resets, inside the flyout tracking stops, and in the
            // bridge the anchor follows the pointer.
            if (::PtInRect(&band, point)) {
                groupHover_.Reset(point);
            } else if (::PtInRect(&surfaceRect_, point)) {
                groupHover_.tracking = false;
            } else if (groupHover_.tracking) {
                groupHover_.anchorPoint = point;
            }
            return;
        }
        const int slot = pointerHost_.SlotAt(point);
        // On side docks, another slot whose band starts at the same top counts as a sibling for
        // the corridor test.
        const bool sibling = (side_ == kBriselToolbarSideLeft || side_ == kBriselToolbarSideRight) && slot >= 0 &&
                             slot != flyoutGroup_ && SlotBand(slot).top == band.top;
        // While the corridor test holds, the flyout stays open; once it fails, the flyout closes.
        if (BriselGroupHoverCorridorHolds(&groupHover_, side_, surfaceRect_, point, tick, sibling)) return;
        CloseMenus(false, "group-hover-left");
        Render();
        return;
    }
    // With nothing open, hovering a strip slot opens its flyout, and corridor tracking starts from
    // that point.
    if (pointerHost_.WindowAt(point) != BriselToolbarWindowAt::Toolbar) return;
    OpenGroupFlyout(pointerHost_.SlotAt(point), point);
    if (surfaceOpen_ && surfaceKind_ == 3) groupHover_.Reset(point);
}

bool BriselDocumentToolbarWindow::HandleSurfacePointer(UINT message, POINT point) {
    // False means the message was not used here and the caller handles it as usual.
    if (!surfaceOpen_) return false;
    if (surfaceKind_ == 3) {
        if (message == WM_MOUSEMOVE) {
            UpdateGroupHover(point, ::GetTickCount64());
            // The hover above may have closed the flyout; then the move is left to the caller.
            if (!surfaceOpen_) return false;
            UpdateMenuHover(point);
            return true;
        }
        const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
        if (press && pointerHost_.WindowAt(point) != BriselToolbarWindowAt::More) {
            // A press on the strip (or anywhere else) closes the flyout and goes on as a press.
            CloseMenus(false, "group-main-or-outside-down");
            return false;
        }
    }
    const bool overMore = pointerHost_.WindowAt(point) == BriselToolbarWindowAt::More;
    switch (message) {
        case WM_CANCELMODE:
            CloseMenus(false, "pointer-cancel");
            Render();
            return true;
        case WM_LBUTTONUP: {
            // The release of the opening press also ends the tools wait and any armed special,
            // timer or recording press.
            if (pointer_.surfaceOpenedByPress) {
                // The release of the press that opened the surface does nothing else.
                pointer_.surfaceOpenedByPress = false;
                pointer_.awaitingToolbarTools = false;
                pointer_.pressedSpecialItem = -1;
                pointer_.timerHoldFired = false;
                pointer_.recordingStopArmed = false;
                Render();
                return true;
            }
            const int released = overMore ? MenuRowAt(point) : kBriselMenuHitNothing;
            const int pressed = pressedMenuRow_;
            pressedMenuRow_ = -1;
            // A choice needs the release to land on the pressed row, so dragging off a row cancels
            // it; no-hit codes other than the footer never select.
            if (released == pressed && (released >= 0 || released == kBriselMenuHitFooter)) SelectExpandedMenuItem(released);
            return true;
        }
        case WM_MOUSEMOVE:
            UpdateMenuHover(point);
            return true;
        case WM_LBUTTONDOWN:
            if (!overMore) break;
            // The pressed row is recorded only for an open surface that was not opened by this
            // gesture.
            if (surfaceKind_ != 0 && !pointer_.surfaceOpenedByPress) pressedMenuRow_ = MenuRowAt(point);
            UpdateMenuHover(point);
            return true;
        // A right press falls through to closing the surface below.
        case WM_RBUTTONDOWN:
            break;
        case WM_MBUTTONDOWN: {
            // A middle press on a kind-1 or kind-3 row starts a drag; every other middle press is
            // swallowed.
            if (!overMore || (surfaceKind_ != 1 && surfaceKind_ != 3) || pointer_.surfaceOpenedByPress) return true;
            const int row = MenuRowAt(point);
            if (row == kBriselMenuHitFooter) {
                SelectExpandedMenuItem(kBriselMenuHitFooter);
                return true;
            }
            if (row < 0 || static_cast<std::size_t>(row) >= menuItems_.size()) return true;
            const BriselFunctionMenuItem& item = menuItems_[static_cast<std::size_t>(row)];
            // Headers and the entry that opens or downloads Skewline are not items of the strip.
            if (item.rowKind == kBriselMenuRowHeader || item.slot.action == "skewline.open") return true;
            // Tools and commands drag as slots, the timer as a timer, and other special controls
            // as specials.
            const int kind = item.slot.kind != "integration" ? kBriselToolbarDragSlot
                             : item.slot.action == "timer"   ? kBriselToolbarDragTimer
                                                             : kBriselToolbarDragSpecial;
            if (surfaceKind_ == 3) {
                pointer_.BeginSurfaceDrag(kind, row, point, true, flyoutGroup_);
            } else {
                // For the menu a copy of the row is kept in draggedMenuItem_; flyout drags pass
                // the group index instead.
                draggedMenuItem_ = item;
                pointer_.BeginSurfaceDrag(kind, row, point, false, -1);
            }
            return true;
        }
        default:
            return true;
    }
    // Reached by a left press outside the more window and by any right press.
    CloseMenus(false, "outside-or-secondary-pointer-down");
    Render();
    return true;
}

}  // namespace brisel
