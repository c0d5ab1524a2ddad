/*
 * Answers the pointer machine's questions and carries out its decisions, all through the window it
 * wraps, reading the window's private members directly. Hit tests read the placement that Position
 * last stored, and the visible special items list runs parallel to that placement's special item
 * rects. Actions go out through the window's handlers or by queueing plug-in requests on the
 * command sink. Settings edits always work on a copy, which is normalised and passed to the commit
 * handler; the window takes the copy only if the handler accepts it.
 */
#include "native/document_toolbar/document_toolbar_pointer_host.h"

#include "native/document_toolbar/document_toolbar_window.h"
#include "native/document_toolbar/layered_popup_window.h"
#include "native/document_toolbar/toolbar_dial_mapping.h"
#include "native/document_toolbar/toolbar_drag_edit.h"
#include "native/document_toolbar/toolbar_group_editing.h"
#include "native/palettes/command_palette_slots.h"
#include "native/settings/settings_validation.h"

#include <cmath>

namespace brisel {
namespace {

// Reported only when a commit request cannot be queued; a preview that fails to queue is dropped
// silently.
constexpr const char* kBrushChangeNotQueued = "Could not queue the Photoshop toolbar brush change.";

bool InRect(const RECT& rect, POINT point) { return ::PtInRect(&rect, point) != FALSE; }

// Tests the circle inscribed in the rect, with half its width as the radius: a rect spanning
// 10..30 gives centre 20 and radius 10. An empty or inverted rect, including RECT{}, never hits.
bool InCircleOf(const RECT& rect, POINT point) {
    const float radius = static_cast<float>(rect.right - rect.left) / 2.0f;
    if (!(radius > 0.0f)) return false;
    const BriselToolbarCircle circle{(rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f, radius};
    return BriselPointInCircle(circle, point);
}

}  // namespace

std::uint64_t BriselDocumentToolbarPointerHost::Now() const { return ::GetTickCount64(); }

// GA_ROOT maps a child control to its top-level window before it is compared with the toolbar,
// indicator and more windows, so a hit on a child counts for its root.
BriselToolbarWindowAt BriselDocumentToolbarPointerHost::WindowAt(POINT point) const {
    HWND at = ::WindowFromPoint(point);
    if (at == nullptr) return BriselToolbarWindowAt::Other;
    HWND root = ::GetAncestor(at, GA_ROOT);
    if (root == nullptr) return BriselToolbarWindowAt::Other;
    if (root == window_.window_) return BriselToolbarWindowAt::Toolbar;
    if (root == window_.indicatorWindow_.Get()) return BriselToolbarWindowAt::Indicator;
    if (root == window_.moreWindow_.Get()) return BriselToolbarWindowAt::More;
    return BriselToolbarWindowAt::Other;
}

// The id is passed as the timer id. False means there is no window or SetTimer refused.
bool BriselDocumentToolbarPointerHost::StartTimer(int id, unsigned milliseconds) {
    return window_.window_ != nullptr && ::SetTimer(window_.window_, static_cast<UINT_PTR>(id), milliseconds, nullptr) != 0;
}

void BriselDocumentToolbarPointerHost::KillTimer(int id) {
    if (window_.window_ != nullptr) ::KillTimer(window_.window_, static_cast<UINT_PTR>(id));
}

unsigned BriselDocumentToolbarPointerHost::DoubleClickTime() const { return ::GetDoubleClickTime(); }

SIZE BriselDocumentToolbarPointerHost::DoubleClickSize() const {
    // A per-monitor aware process gets GetSystemMetrics at the system DPI, not the toolbar's monitor's.
    const UINT dpi = Dpi();
    return SIZE{::GetSystemMetricsForDpi(SM_CXDOUBLECLK, dpi), ::GetSystemMetricsForDpi(SM_CYDOUBLECLK, dpi)};
}

// Falls back to 96 while dpi_ is zero, which the probe stores when a system call failed without an
// error code.
unsigned BriselDocumentToolbarPointerHost::Dpi() const { return window_.dpi_ == 0 ? 96 : window_.dpi_; }

bool BriselDocumentToolbarPointerHost::ShownAndReady() const {
    return window_.shown_ && window_.contextReady_ && window_.window_ != nullptr;
}

bool BriselDocumentToolbarPointerHost::UpdateOffered() const { return static_cast<bool>(window_.updateAction_); }

bool BriselDocumentToolbarPointerHost::ColorStatusShown() const { return !window_.colorStatusLabel_.Text().empty(); }

// With no query handler set, the palette counts as closed.
bool BriselDocumentToolbarPointerHost::CommandPaletteOpen() const {
    return window_.paletteOpenQuery_ && window_.paletteOpenQuery_();
}

bool BriselDocumentToolbarPointerHost::OnUpdateButton(POINT point) const {
    return InRect(window_.placement_.updateButton, point);
}

// Returns -1 for an invalid placement or a miss. Each control is a circle in its rect, so the
// rect's corners never hit.
int BriselDocumentToolbarPointerHost::SpecialItemAt(POINT point) const {
    const BriselDocumentToolbarPlacement& placement = window_.placement_;
    if (!placement.valid) return -1;
    // Controls drawn over one another resolve in this order; the first hit wins.
    constexpr int kOrder[] = {kBriselToolbarPickerControl,   kBriselToolbarSkewlineControl, kBriselToolbarRecordingControl,
                              kBriselToolbarSamplingControl, kBriselToolbarSettingsControl, kBriselToolbarTimerControl};
    for (const int kind : kOrder) {
        if (kind == kBriselToolbarTimerControl) {
            if (InCircleOf(placement.timer, point)) return kind;
            continue;
        }
        // Only the visible kinds within specialItemCount are tested, by their index in the
        // parallel lists.
        const std::vector<int>& visible = window_.visibleSpecialItems_;
        for (std::size_t i = 0; i < visible.size() && i < placement.specialItems.size() &&
                                 static_cast<int>(i) < placement.specialItemCount;
             ++i) {
            if (visible[i] == kind && InCircleOf(placement.specialItems[i], point)) return kind;
        }
    }
    return -1;
}

bool BriselDocumentToolbarPointerHost::OnMoreButton(POINT point) const { return InRect(window_.placement_.moreButton, point); }

// Returns 0 for a miss, 1 for foreground and 2 for background.
int BriselDocumentToolbarPointerHost::SwatchAt(POINT point) const {
    const BriselDocumentToolbarPlacement& placement = window_.placement_;
    if (!placement.valid) return 0;
    // The foreground swatch lies over the background one.
    if (BriselPointInCircle(placement.circles[5], point)) return 1;
    if (BriselPointInCircle(placement.circles[6], point)) return 2;
    return 0;
}

// No dial can be hit while the more surface is open, brush status text is shown, the indicators
// are collapsed or the settings window covers the host. A hit dial index is mapped to its
// parameter kind through the current dial flags, and unavailable kinds give 0.
int BriselDocumentToolbarPointerHost::BrushParameterAt(POINT point) const {
    if (window_.surfaceOpen_ || !window_.brushStatusLabel_.Text().empty() || window_.indicatorsCollapsed_ ||
        window_.SettingsWindowOverPhotoshop()) {
        return 0;
    }
    const int index = BriselHitTestToolbarDial(point, window_.placement_);
    if (index < 0) return 0;
    const int kind = BriselVisibleBrushDialKind(window_.DialFlags(), index);
    return kind != 0 && window_.brush_.IsAvailable(kind) ? kind : 0;
}

bool BriselDocumentToolbarPointerHost::OnCurrentToolButton(POINT point) const {
    return InRect(window_.placement_.paintingButton, point);
}

bool BriselDocumentToolbarPointerHost::OnCurrentToolCircle(POINT point) const {
    return window_.placement_.valid && BriselPointInCircle(window_.placement_.circles[4], point);
}

// Rejects hits past slotCount.
int BriselDocumentToolbarPointerHost::SlotAt(POINT point) const {
    const int slot = BriselHitTestToolbarSlot(point, window_.placement_);
    return slot >= 0 && slot < window_.placement_.slotCount ? slot : -1;
}

// A slot counts only if it exists in settings and has a non-empty kind.
bool BriselDocumentToolbarPointerHost::SlotHasKind(int slot) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < window_.settings_.slots.size() &&
           !window_.settings_.slots[static_cast<std::size_t>(slot)].kind.empty();
}

int BriselDocumentToolbarPointerHost::DividerAt(POINT point) const {
    return BriselHitTestToolbarDivider(point, window_.placement_);
}

bool BriselDocumentToolbarPointerHost::InStripBody(POINT point) const { return InRect(window_.placement_.body, point); }

int BriselDocumentToolbarPointerHost::DropPositionAt(POINT point) const {
    return BriselToolbarDropPosition(point, window_.placement_, window_.side_, window_.settings_.dividerAfter);
}

// Walks the visible items in layout order along the strip's axis: x for top and bottom sides, y
// otherwise. The first item whose centre lies past the pointer gives its order position, so the
// drop goes before it. With centres 100, 140 and 180 on a bottom strip, x = 150 drops at the
// position of the item at 180. Past every item gives the last item's position plus one, and no
// visible item gives -1.
int BriselDocumentToolbarPointerHost::SpecialDropIndex(POINT point) const {
    const BriselDocumentToolbarPlacement& placement = window_.placement_;
    if (!placement.valid || !InRect(placement.specialGroup, point)) return -1;
    const bool horizontal = window_.side_ == kBriselToolbarSideBottom || window_.side_ == kBriselToolbarSideTop;
    int last = -1;
    const std::vector<int>& visible = window_.visibleSpecialItems_;
    for (std::size_t i = 0; i < visible.size() && static_cast<int>(i) < placement.specialItemCount; ++i) {
        const RECT& r = placement.specialItems[i];
        const int centre = horizontal ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
        if (centre > (horizontal ? point.x : point.y)) return window_.SpecialOrderPosition(visible[i]);
        last = visible[i];
    }
    if (last < 0) return -1;
    const int position = window_.SpecialOrderPosition(last);
    return position < 0 ? -1 : position + 1;
}

// Uses the live window rects. The indicator counts only while it is visible.
bool BriselDocumentToolbarPointerHost::InsideToolbarOrIndicator(POINT point) const {
    RECT rect{};
    if (window_.window_ != nullptr && ::GetWindowRect(window_.window_, &rect) && InRect(rect, point)) return true;
    HWND indicator = window_.indicatorWindow_.Get();
    return indicator != nullptr && ::IsWindowVisible(indicator) && ::GetWindowRect(indicator, &rect) && InRect(rect, point);
}

bool BriselDocumentToolbarPointerHost::CanGroupInto(int source, int slot) const {
    return BriselCanMergeToolbarSlots(window_.settings_, source, slot);
}

bool BriselDocumentToolbarPointerHost::CanMoveGroupMember(int group, int member, int slot) const {
    return BriselCanMoveGroupMember(window_.settings_, group, member, slot);
}

// True only while the surface is open, the pointer is over the more window and that row is under
// it.
bool BriselDocumentToolbarPointerHost::OnMenuRow(POINT point, int row) const {
    return window_.surfaceOpen_ && WindowAt(point) == BriselToolbarWindowAt::More && window_.MenuRowAt(point) == row;
}

void BriselDocumentToolbarPointerHost::Render() {
    if (window_.shown_) window_.Render();
}

void BriselDocumentToolbarPointerHost::CancelInteraction() { window_.EndPointerInteraction(); }

// The window's stored cancel reason is used, and its stored cancel location is preferred over the
// caller's.
void BriselDocumentToolbarPointerHost::CloseMenus(std::source_location location) {
    window_.CloseMenus(false, window_.cancelReason_, window_.cancelLocation_.value_or(location));
}

void BriselDocumentToolbarPointerHost::CloseMenusKeepingDrag() { window_.CloseMenus(true, ""); }

void BriselDocumentToolbarPointerHost::ReportError(const std::string& text) {
    if (window_.operationErrorHandler_) window_.operationErrorHandler_(text);
}

// False when the slot is empty or out of range, or no quick action handler is set.
bool BriselDocumentToolbarPointerHost::RunSlot(int slot) {
    if (!SlotHasKind(slot) || !window_.quickActionHandler_) return false;
    const BriselDocumentToolbarSlotProductSettings& record = window_.settings_.slots[static_cast<std::size_t>(slot)];
    return window_.quickActionHandler_(record.kind, record.action);
}

bool BriselDocumentToolbarPointerHost::RunCurrentTool() {
    // The button brings back the last brush tool, whatever tool is current now.
    return window_.quickActionHandler_ && window_.quickActionHandler_("tool", window_.toolModel_.LastBrushToolId());
}

// Whether a recording handler exists is passed to the decision, and CarryOut performs whatever is
// chosen.
void BriselDocumentToolbarPointerHost::ReleaseSpecialControl(int kind, bool recordingStopArmed, bool timerHoldFired) {
    CarryOut(BriselDecideSpecialRelease(kind, recordingStopArmed, timerHoldFired, window_.recording_,
                                        static_cast<bool>(window_.recordingActionHandler_)));
}

void BriselDocumentToolbarPointerHost::ActivateSpecialControl(int kind) {
    CarryOut(BriselDecideSpecialControl(kind, window_.recording_, static_cast<bool>(window_.recordingActionHandler_)));
}

// A RecordingAction calls the recording handler directly, whose existence was given to the
// decision helpers. The colour picker is only flagged here, to be opened elsewhere.
void BriselDocumentToolbarPointerHost::CarryOut(const BriselSpecialControlDecision& decision) {
    switch (decision.outcome) {
        case BriselSpecialOutcome::RecordingAction:
            window_.recordingActionHandler_(decision.action, decision.mode, decision.durationSeconds);
            return;
        case BriselSpecialOutcome::OpenSkewline:
            if (window_.skewlineOpenHandler_) window_.skewlineOpenHandler_();
            return;
        case BriselSpecialOutcome::RequestColorPicker:
            window_.colorPickerRequested_ = true;
            return;
        case BriselSpecialOutcome::Error:
            ReportError(decision.error);
            return;
        case BriselSpecialOutcome::Nothing:
            return;
    }
}

void BriselDocumentToolbarPointerHost::InvokeUpdateAction() {
    if (window_.updateAction_) window_.updateAction_();
}

// The surface kind, pressed row and request point are set and the previous tools reset before the
// sink is checked, so they change even when no request goes out. A refused enqueue or a zero
// request id leaves requestId at 0 and returns false.
bool BriselDocumentToolbarPointerHost::RequestToolbarTools() {
    window_.surfaceKind_ = 1;
    window_.pressedMenuRow_ = -1;
    window_.surfaceRequestPoint_ = window_.lastPointerPoint_;
    window_.toolbarTools_.Reset();
    if (window_.commandSink_ == nullptr || window_.toolbarToolsConnection_ == 0) return false;
    BriselPluginRequest request;
    request.type = kBriselRequestToolbarTools;
    request.connectionId = window_.toolbarToolsConnection_;
    if (window_.commandSink_->Enqueue(request, &window_.toolbarTools_.requestId) != kBriselEnqueueAccepted ||
        window_.toolbarTools_.requestId == 0) {
        window_.toolbarTools_.requestId = 0;
        return false;
    }
    return true;
}

void BriselDocumentToolbarPointerHost::OpenMoreMenuIfReady() { window_.OpenMoreMenuIfReady(); }

void BriselDocumentToolbarPointerHost::UpdateMenuHover(POINT point) { window_.UpdateMenuHover(point); }

void BriselDocumentToolbarPointerHost::OpenTimerPopup() { window_.OpenTimerPopup(); }

bool BriselDocumentToolbarPointerHost::OpenForegroundPicker() {
    // A colour read still pending (or failed) shows its text instead; the picker waits for it.
    if (ColorStatusShown()) return true;
    return window_.commandSink_ != nullptr &&
           window_.commandSink_->Enqueue(BriselMakeForegroundPickerOpenRequest(), nullptr) == kBriselEnqueueAccepted;
}

bool BriselDocumentToolbarPointerHost::RunColorCommand(const std::string& action) {
    return window_.quickActionHandler_ && window_.quickActionHandler_("command", action);
}

double BriselDocumentToolbarPointerHost::BrushValue(int parameter) const {
    return window_.brush_.NormalizedValue(parameter);
}

// The pointer's travel in DIPs is turned into a dial travel for that parameter and applied from
// the value at drag start.
bool BriselDocumentToolbarPointerHost::DragBrushParameter(int parameter, double startValue, double dxDip, double dyDip) {
    return window_.brush_.ApplyPointerDelta(parameter, startValue, BriselToolbarDialTravel(parameter, dxDip, dyDip), 0.0);
}

// Nothing is sent while brush status text is shown, with no sink, for a parameter without a
// request index, or for an unavailable parameter.
void BriselDocumentToolbarPointerHost::SubmitBrushParameter(int parameter, bool commit, std::optional<double> value) {
    if (!window_.brushStatusLabel_.Text().empty() || window_.commandSink_ == nullptr) return;
    const int index = BriselToolbarDialRequestParameter(parameter);
    if (index < 0 || !window_.brush_.IsAvailable(parameter)) return;
    // The plug-in takes the angle in degrees and the others as 0 to 1.
    const double current = parameter == kBriselBrushParameterAngle ? window_.brush_.angle
                                                                    : window_.brush_.NormalizedValue(parameter);
    // The value is preview or commit depending on the flag, and an explicit value overrides the
    // current one.
    const double sent = value.value_or(current);
    const BriselPluginRequest request = commit ? BriselMakeBrushParameterCommitRequest(index, sent)
                                               : BriselMakeBrushParameterPreviewRequest(index, sent);
    std::uint64_t seq = 0;
    if (window_.commandSink_->Enqueue(request, &seq) != kBriselEnqueueAccepted) {
        if (commit) ReportError(kBrushChangeNotQueued);
        return;
    }
    // firstBrushRequest_ keeps the earliest sequence until something else zeroes it.
    // lastBrushRequest_ and the request kind follow every queued request.
    if (window_.firstBrushRequest_ == 0) window_.firstBrushRequest_ = seq;
    window_.lastBrushRequest_ = seq;
    window_.brushRequestKind_ = request.type;
}

void BriselDocumentToolbarPointerHost::RenderBrushControls() {
    if (!window_.indicatorWindow_ || window_.BrushControlCount() <= 0) return;
    const HRESULT result = window_.RenderBrushControls();
    if (FAILED(result)) window_.ReportFailure(result, "render toolbar brush controls");
}

void BriselDocumentToolbarPointerHost::ToggleIndicators() {
    window_.indicatorsCollapsed_ = !window_.indicatorsCollapsed_;
    window_.UpdateBrushContextVisibility();
}

void BriselDocumentToolbarPointerHost::ToggleRecordingStatus() {
    window_.recordingStatusHidden_ = !window_.recordingStatusHidden_;
    window_.RefreshRecordingStatus();
}

// The point argument is unused: the preview is placed at the machine's drag point. It is rendered
// before it is placed, and the toolbar is invalidated so the strip repaints.
bool BriselDocumentToolbarPointerHost::ShowDragPreview(POINT) {
    window_.RefreshRecordingStatus();
    const HRESULT result = window_.RenderDragPreview();
    if (FAILED(result)) {
        window_.ReportFailure(result, "render toolbar drag preview");
        return false;
    }
    if (!window_.PositionDragPreview()) return false;
    if (window_.window_ != nullptr) ::InvalidateRect(window_.window_, nullptr, FALSE);
    return true;
}

// The preview is re-rendered only when asked, after it has been moved and the toolbar invalidated.
void BriselDocumentToolbarPointerHost::MoveDragPreview(POINT, bool redraw) {
    if (!window_.PositionDragPreview()) return;
    if (!redraw) return;
    if (window_.window_ != nullptr) ::InvalidateRect(window_.window_, nullptr, FALSE);
    const HRESULT result = window_.RenderDragPreview();
    if (FAILED(result)) window_.ReportFailure(result, "render toolbar removal preview");
}

// A special-control drag carries its source's key; other drags carry an empty one. When the edit
// applies, the copy is normalised and offered to the commit handler.
void BriselDocumentToolbarPointerHost::CommitDrag(const BriselToolbarDragResult& drag) {
    BriselDocumentToolbarProductSettings edited = window_.settings_;
    const std::string_view key = drag.kind == kBriselToolbarDragSpecial ? BriselToolbarSpecialKey(drag.source)
                                                                         : std::string_view{};
    if (BriselApplyToolbarDrag(&edited, drag, key)) {
        BriselNormalizeDocumentToolbarSettings(&edited);
        // The commit saves and spreads the settings; a refused edit leaves the strip as it was and
        // the commit reports why.
        if (window_.settingsCommitHandler_ && window_.settingsCommitHandler_(edited)) window_.SetProductSettings(edited);
    }
    // Repaints only while the placement has no more slots than the settings.
    if (window_.placement_.valid &&
        static_cast<std::size_t>(window_.placement_.slotCount) <= window_.settings_.slots.size()) {
        Render();
    }
}

// The dragged item is taken and cleared first, so it is used up even when the toolbar is not ready
// or the add is refused.
void BriselDocumentToolbarPointerHost::AddDraggedMenuRow(int insertAt) {
    if (!window_.draggedMenuItem_) return;
    const BriselDocumentToolbarSlotProductSettings item = window_.draggedMenuItem_->slot;
    window_.draggedMenuItem_.reset();
    if (!ShownAndReady()) return;
    BriselDocumentToolbarProductSettings edited = window_.settings_;
    if (!BriselAddItemToToolbar(&edited, item, insertAt)) return;
    BriselNormalizeDocumentToolbarSettings(&edited);
    if (window_.settingsCommitHandler_ && window_.settingsCommitHandler_(edited)) window_.SetProductSettings(edited);
}

void BriselDocumentToolbarPointerHost::PreviewOnCommandPalette(POINT point) {
    if (window_.palettePreviewHandler_) window_.palettePreviewHandler_(point);
}

// Nothing is dropped without a drop handler or with a slot outside the settings.
void BriselDocumentToolbarPointerHost::DropOnCommandPalette(POINT point, int slot) {
    if (!window_.paletteDropHandler_ || slot < 0 || static_cast<std::size_t>(slot) >= window_.settings_.slots.size()) return;
    window_.paletteDropHandler_(point, window_.settings_.slots[static_cast<std::size_t>(slot)]);
}

void BriselDocumentToolbarPointerHost::EndCommandPaletteCopy() {
    if (window_.paletteEndHandler_) window_.paletteEndHandler_();
}

bool BriselDocumentToolbarPointerHost::CanCopyToCommandPalette(int slot) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < window_.settings_.slots.size() &&
           BriselIsCommandPaletteAssignable(window_.settings_.slots[static_cast<std::size_t>(slot)]);
}

// Reports a failed render and returns whether it succeeded.
bool BriselDocumentToolbarPointerHost::RenderCopyPreview() {
    const HRESULT result = window_.RenderDragPreview();
    if (FAILED(result)) window_.ReportFailure(result, "render toolbar copy preview");
    return SUCCEEDED(result);
}

}  // namespace brisel
