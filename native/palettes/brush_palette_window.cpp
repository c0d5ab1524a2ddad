/*
 * Runs the popup brush palette: a topmost window that never takes focus, shows the slots of the
 * current context, applies a slot's brush preset by click or on close, stores or clears the
 * current brush with Shift and middle click, and reorders slots by a held middle-button drag. Each
 * change is made on a copy of store_, saved through the persistence functions and only then moved
 * into store_, after which CleanupThumbnails prunes the renderer cache and deletes orphaned files.
 * Drawing is deferred: RequestRender posts one repaint message and Render builds a frame from
 * store_ and the hover and sort state. interactionState_ is 0 when idle, 1 while a middle press
 * waits for the sort timer and 2 while sorting, when the window region changes.
 */
#include "native/palettes/brush_palette_window.h"

#include "native/app/photoshop_host_process.h"
#include "native/app/text_conversion.h"
#include "native/app/window_object_proc.h"
#include "native/palettes/palette_placement.h"
#include "native/photoshop_icons/palette_icon_files.h"

#include <commctrl.h>
#include <objbase.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unordered_set>

namespace brisel {
namespace {

// Two timers on the same window, told apart by id in WM_TIMER.
constexpr UINT_PTR kSortTimer = 1;
constexpr UINT_PTR kBrushTooltipTimer = 2;
// A middle press must be held this long before it becomes a sort drag.
constexpr UINT kSortDelayMs = 160;
// Tooltip text shown over an empty slot.
constexpr char kEmptySlotTip[] = "Shift + 中键收藏当前笔刷";

// HRESULT_FROM_WIN32(0) is S_OK, so a missing error code becomes 1 to keep the result a failure.
HRESULT BrushPaletteLastError() {
    const DWORD error = ::GetLastError();
    return HRESULT_FROM_WIN32(error != 0 ? error : 1);
}

std::string RefusedThumbnailText(const std::string& assetKey) {
    return "Brush thumbnail is unavailable or does not match its native binding: " + assetKey;
}

// " (HRESULT 0x<lower-case hex>)", the suffix of every brush palette text that carries a code.
std::string WithResult(std::string text, HRESULT hr) {
    char suffix[32];
    // For example 0x80070005 gives " (HRESULT 0x80070005)"; %lx prints no leading zeros.
    std::snprintf(suffix, sizeof(suffix), " (HRESULT 0x%lx)", static_cast<unsigned long>(hr));
    return text + suffix;
}

BriselPalettePointerState ReadSystemPointer() {
    BriselPalettePointerState state;
    state.read = ::GetCursorPos(&state.screen) != FALSE;
    // Any held left, middle or right button counts; the high bit of GetAsyncKeyState is the
    // current down state.
    state.buttonDown = (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0 || (::GetAsyncKeyState(VK_MBUTTON) & 0x8000) != 0 ||
                       (::GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
    return state;
}

std::string MakeBindingId(const GUID& guid) {
    char text[40];
    // Lower-case 8-4-4-4-12 text, 36 characters plus NUL in 40, the form
    // BriselIsValidBrushBindingId accepts; Data4[0] and Data4[1] make the fourth group.
    std::snprintf(text, sizeof(text), "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

}  // namespace

BriselBrushPaletteWindow::~BriselBrushPaletteWindow() {
    // Report and presentation callbacks are cleared first so destruction, WM_DESTROY included,
    // reports nothing through them.
    operationErrorHandler_ = nullptr;
    presentationChangeHandler_ = nullptr;
    if (window_ != nullptr) {
        CancelInteraction();
        ::DestroyWindow(window_);
    }
    tooltip_.Destroy();
    // Unregistered only after DestroyWindow, as a class with live windows cannot be unregistered.
    if (classAtom_ != 0) ::UnregisterClassW(kBriselBrushPaletteClass, instance_);
    renderer_.Shutdown();
}

bool BriselBrushPaletteWindow::OuterSlots() const {
    const int context = store_.context;
    // Contexts from the eraser on always show the outer slots; groups 0..4 follow their own
    // setting, and a negative context shows none.
    if (context >= kBriselBrushPaletteEraserContext) return true;
    return context >= 0 && context < 5 && groups_[context].outerSlotsEnabled;
}

BriselPaletteLayout BriselBrushPaletteWindow::ClientLayout() const {
    RECT client{};
    if (window_ != nullptr) ::GetClientRect(window_, &client);
    return BriselComputePaletteLayout(client.right, client.bottom);
}

int BriselBrushPaletteWindow::ExactHit(POINT client) const {
    return BriselHitTestPaletteSlot(ClientLayout(), OuterSlots(), client.x, client.y);
}

int BriselBrushPaletteWindow::DirectionPick(POINT client) const {
    const int slot = BriselPickPaletteSlot(ClientLayout(), OuterSlots(), client.x, client.y);
    // A direction pick onto a slot disabled in the current ring setting counts as no slot.
    return BriselIsPaletteSlotEnabled(slot, OuterSlots()) ? slot : -1;
}

void BriselBrushPaletteWindow::Report(std::string_view text) const {
    if (operationErrorHandler_) operationErrorHandler_(text);
}

void BriselBrushPaletteWindow::ReportGraphicsFailure(HRESULT hr, const char* action) {
    // Only the first failure is kept and reported, so later failures that follow from it stay
    // silent.
    if (Failed()) return;
    graphicsFailure_ = hr;
    char text[192];
    // %.*s with strlen prints the whole action; the text is cut at 191 characters.
    std::snprintf(text, sizeof(text), "Could not %.*s (HRESULT 0x%08lX).", static_cast<int>(std::strlen(action)), action,
                  static_cast<unsigned long>(hr));
    Report(text);
    if (window_ != nullptr) ::DestroyWindow(window_);
}

HRESULT BriselBrushPaletteWindow::Create(HINSTANCE instance) {
    if (Failed()) return graphicsFailure_;
    std::string error;
    BriselBrushPaletteStore loaded = BriselLoadBrushPaletteStore(&error);
    // A load error returns before store_ changes or any window exists.
    if (!error.empty()) {
        Report(error);
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    store_ = std::move(loaded);
    // Clamps to the brush groups, so a stored smudge context 6 with three groups opens group 3
    // (index 2); activeGroup_ and store_.context agree afterwards.
    int context = store_.context;
    if (context < 0) context = 0;
    if (context >= groupCount_) context = groupCount_ - 1;
    activeGroup_ = store_.context = context;
    instance_ = instance;
    if (classAtom_ == 0) {
        WNDCLASSEXW windowClass{sizeof(windowClass)};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = BriselWindowObjectProc<BriselBrushPaletteWindow>;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kBriselBrushPaletteClass;
        classAtom_ = ::RegisterClassExW(&windowClass);
        if (classAtom_ == 0) return BrushPaletteLastError();
    }
    // The side scales 550 pixels: 125 percent gives lround(687.5) = 688.
    const int side = static_cast<int>(std::lround(scalePercent_ * 550.0 / 100.0));
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    kBriselBrushPaletteClass, kBriselBrushPaletteTitle, WS_POPUP, 0, 0, side, side,
                                    nullptr, nullptr, instance, this);
    if (window == nullptr) return BrushPaletteLastError();
    // Undoes what was made so far: interaction state, tooltip and the window.
    auto fail = [&](HRESULT hr) {
        CancelInteraction();
        tooltip_.Destroy();
        if (window_ != nullptr) ::DestroyWindow(window_);
        window_ = nullptr;
        return hr;
    };
    // Tooltip controls need the common control classes registered first.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    if (!::InitCommonControlsEx(&controls)) return fail(E_FAIL);
    HRESULT hr = tooltip_.Create(window, kBrushTooltipTimer);
    if (FAILED(hr)) return fail(hr);
    hr = ApplyRegion();
    if (SUCCEEDED(hr)) hr = renderer_.Attach(window);
    if (FAILED(hr)) return fail(hr);
    if (!PrepareGraphics()) return fail(graphicsFailure_);
    // With store_ as both previous and live, this deletes unreferenced thumbnail files in the
    // folders the palette's keys point to.
    CleanupThumbnails(store_, "");
    return S_OK;
}

HRESULT BriselBrushPaletteWindow::ApplyRegion() {
    if (window_ == nullptr) return S_OK;
    // The region depends on the layout, the outer ring and whether a sort (state 2) is in
    // progress.
    return BriselApplyPaletteWindowRegion(window_, ClientLayout(), OuterSlots(), interactionState_ == 2);
}

HRESULT BriselBrushPaletteWindow::Place(POINT screen) {
    UINT dpi = 0;
    const HRESULT hr = BriselPlacePaletteWindow(window_, screen, scalePercent_, instance_, &dpi);
    if (FAILED(hr)) return hr;
    // Stored only on success; Relayout places the window again at placementPoint_.
    dpi_ = dpi;
    placementPoint_ = screen;
    return ApplyRegion();
}

bool BriselBrushPaletteWindow::PrepareGraphics() {
    // The cache is pruned to keys used in any context, then only visible slots of the current
    // context are loaded.
    std::unordered_set<std::string> keys;
    for (const auto& group : store_.groups) {
        for (const BriselBrushPaletteSlot& slot : group) {
            if (slot.assetKind == kBriselBrushSlotAssetCachedThumbnail) keys.insert(slot.assetKey);
        }
    }
    renderer_.PruneThumbnails(keys);
    const int context = store_.context;
    for (int i = 0; i < kBriselPaletteSlotCount; ++i) {
        if (!BriselIsPaletteSlotEnabled(i, OuterSlots())) continue;
        const BriselBrushPaletteSlot& slot = store_.groups[context][i];
        // A key from the settings file passes the check a plug-in answer passes before it is opened:
        // a hand-edited path could name a network share or another file.
        if (slot.assetKind == kBriselBrushSlotAssetCachedThumbnail &&
            !BriselIsValidBrushThumbnail(slot.assetKey, slot.bindingId)) {
            // insert().second is true only for a new key, so each failing key is reported once
            // until it loads or leaves the store.
            if (failedThumbnailKeys_.insert(slot.assetKey).second) Report(RefusedThumbnailText(slot.assetKey));
            continue;
        }
        std::wstring error;
        const HRESULT hr = renderer_.LoadThumbnail({slot.assetKind, slot.assetKey}, &error);
        if (SUCCEEDED(hr)) {
            failedThumbnailKeys_.erase(slot.assetKey);
        } else if (failedThumbnailKeys_.insert(slot.assetKey).second) {
            Report(WithResult(BriselWideToUtf8Replacing(error), hr));
        }
    }
    // The eraser and smudge contexts borrow group 0's icon, colour and size.
    const int group = context < 5 ? context : 0;
    const std::string iconPath = BriselGetPaletteIconSvgPathUtf8(false, group);
    const HRESULT hr = renderer_.LoadCenterIcon(iconPath, static_cast<std::int32_t>(groups_[group].centerColorRgb),
                                                groups_[group].centerIconSize, false);
    std::wstring iconError;
    // An icon error text is reported even when hr succeeded; only a failed hr stops the palette.
    if (renderer_.TakeCenterIconError(&iconError)) Report(WithResult(BriselWideToUtf8Replacing(iconError), hr));
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "prepare brush palette graphics");
        return false;
    }
    return true;
}

void BriselBrushPaletteWindow::RequestRender() {
    // One message is outstanding at a time, and a hidden window posts none.
    if (window_ == nullptr || !shown_ || repaintPosted_) return;
    repaintPosted_ = true;
    ::PostMessageW(window_, kBriselBrushPaletteRepaintMessage, 0, 0);
}

BriselPaletteFrame BriselBrushPaletteWindow::BuildFrame() const {
    BriselPaletteFrame frame;
    frame.highlightColor = highlightRgb_;
    // Drag source and drop target are drawn only in sort state 2, not during the wait of state 1.
    const int source = interactionState_ == 2 ? sortSourceSlot_ : -1;
    const int target = interactionState_ == 2 ? sortTargetSlot_ : -1;
    const bool outer = OuterSlots();
    for (int i = 0; i < kBriselPaletteSlotCount; ++i) {
        const BriselBrushPaletteSlot& slot = store_.groups[store_.context][i];
        BriselPaletteSlotView& view = frame.slots[i];
        view.index = i;
        view.visible = BriselIsPaletteSlotEnabled(i, outer);
        view.hasContent = slot.Occupied();
        view.hovered = i == hoveredSlot_;
        view.dragSource = i == source;
        view.dropTarget = i == target;
        if (!slot.Occupied()) continue;
        switch (slot.assetKind) {
            case kBriselBrushSlotAssetPlaceholder:
                view.contentKind = kBriselPaletteContentPlaceholder;
                break;
            case kBriselBrushSlotAssetCachedThumbnail:
                view.contentKind = kBriselPaletteContentThumbnail;
                break;
            default:
                view.contentKind = kBriselPaletteContentBrush;
                break;
        }
        view.thumbnailKey = slot.assetKey;
        // A thumbnail that failed to load draws as a plain brush slot.
        if (failedThumbnailKeys_.count(slot.assetKey) != 0) {
            view.contentKind = kBriselPaletteContentBrush;
            view.thumbnailKey.clear();
        }
    }
    return frame;
}

void BriselBrushPaletteWindow::Render() {
    // Cleared first so a request made while rendering posts a new message.
    repaintPosted_ = false;
    if (!shown_ || Failed() || !renderer_.IsReady()) return;
    const HRESULT hr = renderer_.Render(BuildFrame(), ClientLayout(), pointerX_, pointerY_);
    if (FAILED(hr)) ReportGraphicsFailure(hr, "render brush palette graphics");
}

void BriselBrushPaletteWindow::ShowAt(POINT screen) {
    // Graphics are prepared before showing, so a failure leaves the palette hidden; touched and
    // applied state are reset for Close.
    if (window_ == nullptr || shown_ || !PrepareGraphics()) return;
    interactionTouched_ = false;
    appliedSlot_ = appliedContext_ = -1;
    const HRESULT hr = Place(screen);
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "position brush palette");
        return;
    }
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    ::SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    shown_ = true;
    RequestRender();
}

void BriselBrushPaletteWindow::Hover(POINT screen, bool buttonDown) {
    if (!shown_ || interactionState_ != 0) {
        tooltip_.Hide();
        return;
    }
    const HWND atPoint = ::WindowFromPoint(screen);
    // The tooltip shows only when the point is over the palette or its own tooltip, not over
    // another window stacked above.
    const bool armed = atPoint != nullptr && (atPoint == window_ || atPoint == tooltip_.TooltipWindow());
    POINT client = screen;
    if (!::ScreenToClient(window_, &client)) {
        tooltip_.Hide();
        return;
    }
    // Without a tooltip window (its creation failed without an error code) there is nothing to show.
    if (armed && tooltip_.TooltipWindow() != nullptr) {
        const int slot = ExactHit(client);
        // A held button or a point off every slot hides the tooltip.
        if (slot < 0 || buttonDown) {
            tooltip_.Hide();
        } else {
            const BriselBrushPaletteSlot& s = store_.groups[store_.context][slot];
            const std::string text = s.Occupied() ? s.token.displayName : kEmptySlotTip;
            if (FAILED(tooltip_.SetHoverItem(slot, text, screen))) Report("Could not show the brush palette slot tooltip.");
        }
    } else {
        tooltip_.Hide();
    }
    // The hover highlight uses the direction pick even when the tooltip is not armed, and redraws
    // only on change.
    const int picked = DirectionPick(client);
    if (picked != hoveredSlot_) {
        hoveredSlot_ = picked;
        RequestRender();
    }
}

void BriselBrushPaletteWindow::TrackPointer(POINT screen) {
    // readPointerState_ replaces the system query when set; buttons count only if the read
    // succeeded.
    const BriselPalettePointerState state = readPointerState_ ? readPointerState_() : ReadSystemPointer();
    Hover(screen, state.read && state.buttonDown);
}

bool BriselBrushPaletteWindow::ApplyPreset(int slot) {
    if (slot < 0 || slot >= kBriselPaletteSlotCount || commandSink_ == nullptr) return false;
    const BriselBrushPaletteSlot& s = store_.groups[store_.context][slot];
    // A slot without preset JSON cannot be applied.
    if (!s.Occupied() || s.token.tokenJson.empty()) return false;
    // A non-zero Enqueue result is treated as failure.
    if (commandSink_->Enqueue(BriselMakeBrushPresetApplyRequest(s.token.tokenJson), nullptr) != 0) {
        Report("Could not queue the Photoshop brush preset selection.");
        return false;
    }
    return true;
}

void BriselBrushPaletteWindow::HandlePointerEvent(unsigned message, POINT screen) {
    if (message == WM_MOUSEMOVE) {
        const BriselPalettePointerState state = readPointerState_ ? readPointerState_() : ReadSystemPointer();
        Hover(screen, state.buttonDown);
        return;
    }
    tooltip_.Hide();
    if (message != WM_LBUTTONDOWN || !shown_ || interactionState_ != 0) return;
    POINT client = screen;
    if (!::ScreenToClient(window_, &client)) return;
    const int slot = ExactHit(client);
    // Recording the applied slot and context keeps Close from applying the same preset again.
    if (ApplyPreset(slot)) {
        appliedSlot_ = slot;
        appliedContext_ = store_.context;
    }
}

void BriselBrushPaletteWindow::ReleaseClaims() {
    // Hands pointer claims back through the owner's handler.
    if (pointerReleaseHandler_ && window_ != nullptr) pointerReleaseHandler_(window_);
}

void BriselBrushPaletteWindow::CancelInteraction() {
    tooltip_.Hide();
    // Read before the reset, since only leaving sort state 2 needs the region restored.
    const int previous = interactionState_;
    sortSourceSlot_ = sortTargetSlot_ = -1;
    interactionState_ = 0;
    if (window_ != nullptr) {
        ::KillTimer(window_, kSortTimer);
        // Capture is released only if this window holds it.
        if (::GetCapture() == window_) ::ReleaseCapture();
        if (previous == 2 && shown_) {
            const HRESULT hr = ApplyRegion();
            if (FAILED(hr)) {
                ReportGraphicsFailure(hr, "restore brush palette region");
                return;
            }
        }
    }
    RequestRender();
}

bool BriselBrushPaletteWindow::Close(bool commit) {
    if (window_ == nullptr || !shown_) return false;
    ReleaseClaims();
    // Commit applies the hovered preset unless a store, clear, sort or relayout marked the
    // interaction touched, an interaction is running, or a click already applied that slot in this
    // context; a hovered -1 makes ApplyPreset refuse.
    if (commit && !interactionTouched_ && interactionState_ == 0 &&
        !(appliedContext_ == store_.context && appliedSlot_ == hoveredSlot_)) {
        ApplyPreset(hoveredSlot_);
    }
    appliedSlot_ = appliedContext_ = -1;
    CancelInteraction();
    hoveredSlot_ = -1;
    ::ShowWindow(window_, SW_HIDE);
    shown_ = false;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    return BriselFocusWindowUnderPoint(cursor, window_);
}

// Close without the commit step and without its shown check, used when the context changes under
// an open palette.
void BriselBrushPaletteWindow::HideForSwitch() {
    ReleaseClaims();
    appliedSlot_ = appliedContext_ = -1;
    CancelInteraction();
    hoveredSlot_ = -1;
    ::ShowWindow(window_, SW_HIDE);
    shown_ = false;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    BriselFocusWindowUnderPoint(cursor, window_);
}

bool BriselBrushPaletteWindow::HitTest(POINT screen) const {
    // True only when the palette is the top window at the point and the point lies on a slot.
    if (!shown_ || window_ == nullptr || ::WindowFromPoint(screen) != window_) return false;
    POINT client = screen;
    if (!::ScreenToClient(window_, &client)) return false;
    return ExactHit(client) >= 0;
}

void BriselBrushPaletteWindow::SwitchContext(int variant) {
    // Variant 0 is the active brush group, 1 the eraser, anything else the smudge palette.
    const int target = variant == 0 ? activeGroup_ : (variant == 1 ? kBriselBrushPaletteEraserContext : kBriselBrushPaletteSmudgeContext);
    if (target == store_.context) return;
    // An open palette is hidden because its slots are about to change; graphics are loaded at the
    // next ShowAt.
    if (shown_ && window_ != nullptr) HideForSwitch();
    store_.context = target;
    if (window_ != nullptr) {
        const HRESULT hr = ApplyRegion();
        if (FAILED(hr)) ReportGraphicsFailure(hr, "switch brush palette context region");
    }
}

bool BriselBrushPaletteWindow::SwitchGroup(int group) {
    // Group switching works only from a brush group context and while idle; the choice is saved
    // first, so a failed save leaves the group unchanged.
    if (store_.context >= 5 || interactionState_ != 0 || group < 0 || group >= groupCount_) return false;
    if (group == activeGroup_) return true;
    std::string error;
    if (!BriselSaveBrushPaletteActiveGroup(group, &error)) {
        Report(error);
        return false;
    }
    activeGroup_ = store_.context = group;
    tooltip_.Hide();
    // Hover is recomputed from the last client pointer position for the new group.
    const int hit = ExactHit(POINT{pointerX_, pointerY_});
    hoveredSlot_ = BriselIsPaletteSlotEnabled(hit, OuterSlots()) ? hit : -1;
    const HRESULT hr = ApplyRegion();
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, "switch brush palette group region");
        return false;
    }
    PrepareGraphics();
    RequestRender();
    return true;
}

void BriselBrushPaletteWindow::SetProductSettings(const BriselBrushPaletteProductSettings& settings) {
    ReleaseClaims();
    // Clamped to 1..5: 0 becomes 1 and 8 becomes 5.
    groupCount_ = settings.groupCount < 1 ? 1 : (settings.groupCount > 5 ? 5 : settings.groupCount);
    groups_ = settings.groups;
    // A vanished active group moves to the last one and is saved; eraser and smudge contexts keep
    // their context.
    if (activeGroup_ >= groupCount_) {
        activeGroup_ = groupCount_ - 1;
        std::string error;
        if (!BriselSaveBrushPaletteActiveGroup(activeGroup_, &error)) Report(error);
        if (store_.context < 5) store_.context = activeGroup_;
    }
    CancelInteraction();
    if (hoveredSlot_ != -1) {
        hoveredSlot_ = -1;
        RequestRender();
    }
    if (window_ != nullptr) {
        const HRESULT hr = ApplyRegion();
        if (FAILED(hr)) {
            ReportGraphicsFailure(hr, "update brush palette region");
            return;
        }
        if (PrepareGraphics()) RequestRender();
    }
}

void BriselBrushPaletteWindow::ResetProductSettings(const BriselBrushPaletteProductSettings& settings) {
    // Memory only: with activeGroup_ 0, SetProductSettings never rewrites the active group, since
    // 0 is always below groupCount_.
    store_ = BriselBrushPaletteStore{};
    failedThumbnailKeys_.clear();
    CancelInteraction();
    tooltip_.Hide();
    activeGroup_ = 0;
    appliedSlot_ = appliedContext_ = -1;
    SetProductSettings(settings);
}

void BriselBrushPaletteWindow::Relayout(const char* action) {
    ReleaseClaims();
    tooltip_.Hide();
    CancelInteraction();
    // Marked touched so a following Close applies no preset.
    interactionTouched_ = true;
    hoveredSlot_ = -1;
    const HRESULT hr = Place(placementPoint_);
    if (FAILED(hr)) {
        ReportGraphicsFailure(hr, action);
        return;
    }
    RequestRender();
}

void BriselBrushPaletteWindow::SetPanelScalePercent(int percent) {
    if (percent == scalePercent_) return;
    scalePercent_ = percent;
    // A hidden palette takes the new scale at its next ShowAt through Place.
    if (shown_) Relayout("resize brush palette");
}

void BriselBrushPaletteWindow::SetHighlightColor(int rgb) {
    if (rgb == highlightRgb_) return;
    highlightRgb_ = rgb;
    RequestRender();
}

void BriselBrushPaletteWindow::OnMiddleDown(WPARAM wparam, POINT client, BriselNativePointerDelivery delivery) {
    tooltip_.Hide();
    const int slot = ExactHit(client);
    // The position is kept for rendering and for SwitchGroup's hover.
    pointerX_ = client.x;
    pointerY_ = client.y;
    // During a sort, a press moves the drop target.
    if (interactionState_ != 0) sortTargetSlot_ = slot;
    if (slot < 0 || slot >= kBriselPaletteSlotCount) return;
    if ((wparam & MK_SHIFT) != 0) {
        interactionTouched_ = true;
        // GetKeyState is negative while the key is down: Shift with Alt clears, Shift alone
        // stores.
        if (::GetKeyState(VK_MENU) < 0) {
            ClearSlot(slot);
        } else {
            StoreCurrentBrush(slot);
        }
        return;
    }
    // Sorting starts only when the press is claimed and held; any previous interaction is
    // cancelled first.
    if (delivery != BriselNativePointerDelivery::ClaimedAndHeld) return;
    CancelInteraction();
    sortSourceSlot_ = sortTargetSlot_ = slot;
    interactionState_ = 1;
    ::SetCapture(window_);
    // Without the timer state 1 could never become 2, so the sort is undone.
    if (::SetTimer(window_, kSortTimer, kSortDelayMs, nullptr) == 0) {
        tooltip_.Hide();
        CancelInteraction();
        Report("Cannot start slot sorting.");
    }
}

void BriselBrushPaletteWindow::EndSort(int targetSlot) {
    // Read before CancelInteraction resets them.
    const int previous = interactionState_;
    const int source = sortSourceSlot_;
    CancelInteraction();
    // A press released before the timer fired (state 1), or dropped off an enabled slot, changes
    // nothing.
    if (previous != 2 || !BriselIsPaletteSlotEnabled(targetSlot, OuterSlots())) return;
    BriselBrushPaletteStore copy = store_;
    if (BriselSwapBrushPaletteSlots(&copy, copy.context, source, targetSlot)) {
        std::string error;
        // The pair is saved in one transaction before store_ changes, so memory and file swap
        // together.
        if (BriselSaveBrushPaletteSlotPair(copy, copy.context, source, targetSlot, &error)) {
            store_ = std::move(copy);
        } else {
            Report(error);
        }
    }
    hoveredSlot_ = targetSlot;
    RequestRender();
}

bool BriselBrushPaletteWindow::ClearSlot(int slot) {
    BriselBrushPaletteStore copy = store_;
    if (!BriselClearBrushPaletteSlot(&copy, copy.context, slot)) return false;
    std::string error;
    if (!BriselSaveBrushPaletteSlot(copy, copy.context, slot, &error)) {
        Report(error);
        return false;
    }
    tooltip_.Hide();
    BriselBrushPaletteStore previous = std::move(store_);
    store_ = std::move(copy);
    // previous is passed so the cleared slot's thumbnail folder is scanned and its file can be
    // deleted.
    CleanupThumbnails(previous, "");
    if (!PrepareGraphics()) return false;
    RequestRender();
    return true;
}

bool BriselBrushPaletteWindow::StoreCurrentBrush(int slot) {
    if (commandSink_ == nullptr) return false;
    GUID guid{};
    const HRESULT hr = ::CoCreateGuid(&guid);
    if (FAILED(hr)) {
        Report(WithResult("Cannot create brush binding identity.", hr));
        return false;
    }
    const std::string id = MakeBindingId(guid);
    BriselBrushPaletteStore copy = store_;
    // Refused for an invalid place or an id already bound or pending.
    if (!BriselBeginBrushPaletteBinding(&copy, copy.context, slot, id)) return false;
    if (commandSink_->Enqueue(BriselMakeBrushPresetSlotAssignRequest(copy.context, slot, id), nullptr) != 0) {
        Report("Could not queue the Photoshop brush preset assignment.");
        return false;
    }
    tooltip_.Hide();
    BriselBrushPaletteStore previous = std::move(store_);
    store_ = std::move(copy);
    // The pending id in live keeps the thumbnail the plug-in is about to write.
    CleanupThumbnails(previous, "");
    return true;
}

// Handles the plug-in's answer: a thumbnail-only event replaces the asset of the slot bound to the
// id, any other completes the pending binding. The change is made on a copy, the thumbnail loaded,
// the slot saved and only then moved into store_; every false result leaves its reason in error.
bool BriselBrushPaletteWindow::ApplySlotAssignment(const BriselBrushPresetSlotAssignment& event, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    error->clear();
    try {
        BriselBrushPaletteStore copy = store_;
        const BriselBrushSlotAsset asset{event.assetKind, event.assetKey};
        BriselBrushSlotRef ref;
        if (event.thumbnailOnly) {
            ref = BriselUpdateBrushPaletteSlotAsset(&copy, event.bindingId, asset);
        } else {
            ref = BriselCompleteBrushPaletteBinding(&copy, event.bindingId, BriselBrushToken(event.token),
                                                    event.hasAsset ? &asset : nullptr);
        }
        if (!ref.found) {
            *error = "Brush binding was cleared or replaced before the response arrived.";
            // The answer's own file, valid but unreferenced, lies in a folder this cleanup then
            // scans, so it can be removed.
            if (event.hasAsset && BriselIsValidBrushThumbnail(event.assetKey, event.bindingId)) {
                CleanupThumbnails(store_, event.assetKey);
            }
            return false;
        }
        if (event.hasAsset) {
            if (!BriselIsValidBrushThumbnail(event.assetKey, event.bindingId)) {
                *error = RefusedThumbnailText(event.assetKey);
                Report(*error);
                return false;
            }
            // The key as the store normalised it, which may differ from event.assetKey.
            const std::string& key = copy.groups[ref.group][ref.slot].assetKey;
            const BriselBrushPaletteSlot& live = store_.groups[ref.group][ref.slot];
            // A thumbnail event for an unchanged kind and key needs only a reload and redraw, not
            // a save.
            const bool unchanged = live.assetKind == event.assetKind && live.assetKey == key;
            // A thumbnail event brings a new picture, perhaps under the same key: read the file again.
            if (event.thumbnailOnly) renderer_.EvictThumbnail(key);
            std::wstring loadError;
            const HRESULT hr = renderer_.LoadThumbnail({event.assetKind, key}, &loadError);
            if (FAILED(hr)) {
                // The slot draws without its picture rather than failing the frame.
                failedThumbnailKeys_.insert(key);
                *error = WithResult(BriselWideToUtf8Replacing(loadError), hr);
                Report(*error);
                return false;
            }
            failedThumbnailKeys_.erase(key);
            if (event.thumbnailOnly && unchanged) {
                RequestRender();
                return true;
            }
        }
        std::string saveError;
        // On a failed save the cache is pruned back to store_'s keys, dropping the thumbnail just
        // loaded for the copy.
        if (!BriselSaveBrushPaletteSlot(copy, ref.group, ref.slot, &saveError)) {
            *error = saveError;
            std::unordered_set<std::string> keys;
            for (const auto& group : store_.groups) {
                for (const BriselBrushPaletteSlot& slot : group) {
                    if (slot.assetKind == kBriselBrushSlotAssetCachedThumbnail) keys.insert(slot.assetKey);
                }
            }
            renderer_.PruneThumbnails(keys);
            Report(*error);
            return false;
        }
        tooltip_.Hide();
        BriselBrushPaletteStore previous = std::move(store_);
        store_ = std::move(copy);
        // The event's key only adds its folder to the cleanup scan.
        CleanupThumbnails(previous, event.hasAsset ? event.assetKey : std::string());
        RequestRender();
        return true;
    } catch (const std::exception& exception) {
        *error = exception.what();
        Report(*error);
        return false;
    }
}

// The renderer cache is pruned to live keys even when file cleanup cannot run; if the backups
// cannot be read, no file is deleted.
void BriselBrushPaletteWindow::CleanupThumbnails(const BriselBrushPaletteStore& previous, const std::string& keptKey) {
    try {
        std::unordered_set<std::string> live;
        for (const auto& group : store_.groups) {
            for (const BriselBrushPaletteSlot& slot : group) {
                if (slot.assetKind == kBriselBrushSlotAssetCachedThumbnail) live.insert(slot.assetKey);
            }
        }
        renderer_.PruneThumbnails(live);
        std::vector<std::string> backupKeys;
        std::string error;
        if (!BriselCollectBackupThumbnailKeys(&backupKeys, &error)) {
            Report("Brush thumbnail cleanup could not inspect retained settings backups: " + error);
            return;
        }
        const std::vector<std::string> errors = BriselDeleteOrphanedBrushThumbnails(previous, store_, keptKey, backupKeys);
        // Only the first deletion error is reported.
        if (!errors.empty()) Report("Brush thumbnail cleanup failed: " + errors.front());
        // Failure marks are dropped for keys no live slot uses, so a key that comes back is tried
        // again.
        for (auto it = failedThumbnailKeys_.begin(); it != failedThumbnailKeys_.end();) {
            it = live.count(*it) != 0 ? std::next(it) : failedThumbnailKeys_.erase(it);
        }
    } catch (const std::exception& exception) {
        Report(exception.what());
    }
}

void BriselBrushPaletteWindow::OnTooltipTimer() {
    const BriselPalettePointerState state = readPointerState_ ? readPointerState_() : ReadSystemPointer();
    if (state.read && shown_) {
        if (interactionState_ != 0) {
            tooltip_.Hide();
        } else {
            Hover(state.screen, state.buttonDown);
        }
    } else {
        tooltip_.Hide();
    }
    // The tooltip gets its timer tick in every case.
    tooltip_.OnTimer();
}

LRESULT BriselBrushPaletteWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    // The signed short casts keep coordinates left of or above the window negative while the mouse
    // is captured.
    const POINT client{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        // Without a delivery handler every press counts as claimed and held; HandleNatively drops
        // it here.
        BriselNativePointerDelivery delivery = BriselNativePointerDelivery::ClaimedAndHeld;
        if (pointerDeliveryHandler_) {
            delivery = pointerDeliveryHandler_(window_, message, static_cast<unsigned long>(::GetMessageTime()));
            if (delivery == BriselNativePointerDelivery::HandleNatively) return 0;
        }
        if (message == WM_MBUTTONDOWN) {
            OnMiddleDown(wparam, client, delivery);
        } else {
            tooltip_.Hide();
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        tooltip_.Hide();
        return 0;
    case WM_MBUTTONUP:
        EndSort(window_ != nullptr ? ExactHit(client) : -1);
        return 0;
    case WM_TIMER:
        if (wparam == kSortTimer) {
            // The promotion happens only while still waiting and holding capture; a lost capture
            // means the press already ended.
            if (interactionState_ == 1 && ::GetCapture() == window_) {
                ::KillTimer(window_, kSortTimer);
                interactionState_ = 2;
                interactionTouched_ = true;
                hoveredSlot_ = -1;
                const HRESULT hr = ApplyRegion();
                if (FAILED(hr)) {
                    ReportGraphicsFailure(hr, "begin brush palette sorting region");
                    return 0;
                }
                RequestRender();
            }
        } else if (wparam == kBrushTooltipTimer) {
            OnTooltipTimer();
        }
        return 0;
    case WM_MOUSEMOVE: {
        pointerX_ = client.x;
        pointerY_ = client.y;
        if (interactionState_ != 0) sortTargetSlot_ = ExactHit(client);
        // Leave tracking is requested once and re-armed after WM_MOUSELEAVE.
        if (!mouseTracked_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window_, 0};
            mouseTracked_ = ::TrackMouseEvent(&track) != FALSE;
        }
        if (interactionState_ == 2) {
            RequestRender();
        } else if (shown_ && interactionState_ == 0) {
            POINT screen = client;
            ::ClientToScreen(window_, &screen);
            const BriselPalettePointerState state = readPointerState_ ? readPointerState_() : ReadSystemPointer();
            Hover(screen, state.buttonDown);
        } else {
            tooltip_.Hide();
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        mouseTracked_ = false;
        tooltip_.Hide();
        return 0;
    case WM_SIZE:
        // A zero width or height, as when minimised, is ignored.
        if (renderer_.IsReady() && LOWORD(lparam) != 0 && HIWORD(lparam) != 0) {
            const HRESULT hr = renderer_.Resize(LOWORD(lparam), HIWORD(lparam));
            if (FAILED(hr)) {
                ReportGraphicsFailure(hr, "resize brush palette graphics");
                return 0;
            }
            RequestRender();
        }
        return 0;
    // BeginPaint and EndPaint validate the update region so WM_PAINT stops repeating; the drawing
    // itself goes through the posted repaint message.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        ::BeginPaint(window_, &paint);
        ::EndPaint(window_, &paint);
        RequestRender();
        return 0;
    }
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased, so the system does not erase it.
        return 1;
    case WM_SETTINGCHANGE:
        // Only work-area changes relayout; a DPI change to the same DPI (HIWORD of wparam) is
        // ignored.
        if (wparam != SPI_SETWORKAREA) break;
        [[fallthrough]];
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
        if (!shown_ || (message == WM_DPICHANGED && HIWORD(wparam) == dpi_)) return 0;
        if (presentationChangeHandler_) presentationChangeHandler_();
        Relayout("relayout brush palette");
        return 0;
    // Losing capture cancels a pending or running sort.
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        ReleaseClaims();
        CancelInteraction();
        return 0;
    case WM_MOUSEACTIVATE:
        // MA_NOACTIVATE keeps focus where it was when the palette is clicked.
        return MA_NOACTIVATE;
    case kBriselBrushPaletteRepaintMessage:
        Render();
        return 0;
    case WM_DESTROY:
        ReleaseClaims();
        shown_ = false;
        tooltip_.Destroy();
        CancelInteraction();
        renderer_.ReleaseDevice();
        ::PostQuitMessage(Failed() ? static_cast<int>(graphicsFailure_) : 0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace brisel
