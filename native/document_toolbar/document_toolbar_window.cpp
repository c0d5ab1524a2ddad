/*
 * Builds and tears down the document toolbar's windows, stores its callbacks, and applies new
 * product settings. Create registers two window classes and lays the strip out once to size the
 * main window. It then creates the main window, its graphics, the decoration windows, the status
 * labels and the item tooltip. It subclasses the more window and starts GDI+ last; the first
 * failing step returns its HRESULT and skips the rest. SetProductSettings swaps the settings,
 * cancels any interaction and repositions the strip. ReportFailure keeps only the first failure
 * and ends the message loop.
 */
#include "native/document_toolbar/document_toolbar_window.h"

#include "native/app/window_object_proc.h"
#include "native/document_toolbar/toolbar_presentation.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

namespace brisel {
namespace {

constexpr wchar_t kToolbarClass[] = L"BriselDocumentToolbarWindow";
constexpr wchar_t kDecorationClass[] = L"BriselDocumentToolbarDecoration";

// HRESULT_FROM_WIN32(0) is S_OK, so a failed call that left no error code falls back to E_FAIL and
// still reads as a failure.
HRESULT LastErrorResult() {
    const DWORD error = ::GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

// Derives the side and proximity mode from the default settings the same way SetProductSettings
// does, so the object is consistent before any settings arrive.
BriselDocumentToolbarWindow::BriselDocumentToolbarWindow() {
    brush_.size = 24.0;
    toolModel_.SetSlots(settings_.slots);
    side_ = BriselToolbarSideFromText(settings_.side);
    proximityMode_ = settings_.visibility == "proximity";
}

// Labels and the tooltip go first, then the decoration windows, then the main window. The classes
// are unregistered only after every window of theirs is destroyed, because UnregisterClassW fails
// while such windows exist. Icon bitmaps are released before GdiplusShutdown.
BriselDocumentToolbarWindow::~BriselDocumentToolbarWindow() {
    brushStatusLabel_.Destroy();
    colorStatusLabel_.Destroy();
    itemTooltip_.Hide();
    itemTooltip_.Destroy();
    contextStatusWindow_.Reset();
    menuMarkerWindow_.Reset();
    moreWindow_.Reset();
    dragPreviewWindow_.Reset();
    indicatorWindow_.Reset();
    // The IsWindow check skips a handle whose window is already gone.
    if (window_ != nullptr && ::IsWindow(window_)) ::DestroyWindow(window_);
    iconCache_.ReleaseBitmaps();
    ReleaseGraphics();
    if (gdiplusToken_ != 0) Gdiplus::GdiplusShutdown(gdiplusToken_);
    if (decorationClassAtom_ != 0) ::UnregisterClassW(kDecorationClass, instance_);
    if (windowClassAtom_ != 0) ::UnregisterClassW(kToolbarClass, instance_);
    toolNames_.cancelHandler = nullptr;
    toolbarTools_.cancel = nullptr;
}

HRESULT BriselDocumentToolbarWindow::Create(HINSTANCE instance) {
    instance_ = instance;
    WNDCLASSEXW toolbarClass{sizeof(toolbarClass)};
    // The object proc receives this through the last CreateWindowExW argument and routes the
    // window's messages to HandleMessage.
    toolbarClass.lpfnWndProc = BriselWindowObjectProc<BriselDocumentToolbarWindow>;
    toolbarClass.hInstance = instance;
    toolbarClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    toolbarClass.lpszClassName = kToolbarClass;
    windowClassAtom_ = ::RegisterClassExW(&toolbarClass);
    if (windowClassAtom_ == 0) return LastErrorResult();

    // The visible special items are collected first because their count is an input to the layout
    // below.
    visibleSpecialItems_ = CollectVisibleSpecialItems();
    // Lay the strip out once on a large area to size the window, relative to the window.
    BriselDocumentToolbarPlacement sized = BriselLayoutDocumentToolbar(
        RECT{0, 0, 2000, 2000}, side_, settings_.dividerAfter, static_cast<int>(settings_.slots.size()), 0, 32,
        static_cast<int>(visibleSpecialItems_.size()), false, scale_, false);
    // An invalid layout fails Create before any window exists.
    if (!sized.valid) return E_FAIL;
    // Moves every rect so the window's corner becomes the origin. For example, a window laid out
    // at (1940, 800) shifts all rects by (-1940, -800). Empty rects are skipped and stay all zero.
    const LONG dx = -sized.window.left;
    const LONG dy = -sized.window.top;
    const auto shift = [&](RECT& r) { ::OffsetRect(&r, dx, dy); };
    for (RECT* r : {&sized.body, &sized.window, &sized.paintingButton, &sized.swatches, &sized.specialGroup, &sized.timer,
                    &sized.updateButton, &sized.brushContext, &sized.moreButton}) {
        if (!::IsRectEmpty(r)) shift(*r);
    }
    for (RECT& r : sized.specialItems) {
        if (!::IsRectEmpty(&r)) shift(r);
    }
    // Float slot rects are shifted field by field because OffsetRect takes only integer RECTs.
    for (auto* list : {&sized.slotRects, &sized.slotExtraRects}) {
        for (BriselToolbarFloatRect& r : *list) {
            if (r.IsEmpty()) continue;
            r.left += dx; r.right += dx; r.top += dy; r.bottom += dy;
        }
    }
    for (BriselToolbarCircle& c : sized.circles) {
        // A circle with radius zero or less is unused and left where it is.
        if (c.r <= 0.0f) continue;
        c.x += dx;
        c.y += dy;
    }
    placement_ = sized;
    // The applied rects start equal to the sized layout until a real placement is applied.
    appliedBodyRect_ = placement_.body;
    appliedWindowRect_ = placement_.window;

    const int width = placement_.window.right - placement_.window.left;
    const int height = placement_.window.bottom - placement_.window.top;
    ::CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kToolbarClass,
                      L"Brisel HUD Document Toolbar", WS_POPUP, 0, 0, width, height, nullptr, nullptr, instance, this);
    // Success is judged by window_, not by the return value, which is discarded.
    if (window_ == nullptr) return LastErrorResult();

    const HRESULT graphics = CreateGraphics();
    // ReportFailure also posts the quit message, so a graphics failure ends the run as well as
    // failing Create.
    if (FAILED(graphics)) {
        ReportFailure(graphics, "initialize document toolbar graphics");
        return graphics;
    }

    WNDCLASSEXW decorationClass{sizeof(decorationClass)};
    // Decoration windows use the default procedure and get no object pointer. The more window
    // gains its handling through the subclass below.
    decorationClass.lpfnWndProc = ::DefWindowProcW;
    decorationClass.hInstance = instance;
    decorationClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    decorationClass.lpszClassName = kDecorationClass;
    decorationClassAtom_ = ::RegisterClassExW(&decorationClass);
    if (decorationClassAtom_ == 0) return LastErrorResult();

    // Layered plus transparent makes a window let the pointer fall through to what lies beneath.
    // The indicator and more windows leave out WS_EX_TRANSPARENT so they can take clicks.
    const DWORD clickThrough = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    const auto decoration = [&](ScopedWindow& target, DWORD exStyle, const wchar_t* title, int w, int h) {
        target.Reset(::CreateWindowExW(exStyle, kDecorationClass, title, WS_POPUP, 0, 0, w, h, nullptr, nullptr,
                                       instance, nullptr));
        return target ? S_OK : LastErrorResult();
    };
    // Each step runs only if the previous one succeeded, so the first failure's code is the one
    // returned.
    HRESULT result = decoration(indicatorWindow_, WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                L"Brisel HUD toolbar indicators", 200, 44);
    if (SUCCEEDED(result)) result = decoration(contextStatusWindow_, clickThrough, L"Brisel HUD context status", 1, 1);
    if (SUCCEEDED(result)) result = decoration(menuMarkerWindow_, clickThrough, L"Brisel HUD context status", 1, 1);
    if (FAILED(result)) return result;

    // The brush label belongs to the indicator window and the colour label to the main strip.
    result = brushStatusLabel_.Create(indicatorWindow_.Get());
    if (SUCCEEDED(result)) result = colorStatusLabel_.Create(window_);
    if (FAILED(result)) return result;

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    // Common controls are initialised before the tooltip, which depends on them.
    if (!::InitCommonControlsEx(&controls)) return E_FAIL;

    // The item tooltip never takes the pointer or the activation (the hover tooltip's subclass).
    result = itemTooltip_.Create(window_, 6);
    if (FAILED(result)) return result;

    result = decoration(dragPreviewWindow_, clickThrough, L"Brisel HUD dragged toolbar slot", 66, 66);
    if (SUCCEEDED(result)) {
        result = decoration(moreWindow_, WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                            L"Brisel HUD toolbar more", 1, 1);
    }
    if (FAILED(result)) return result;
    // Subclass id 1 carries this as reference data, which ContextSurfaceProc uses to reach the
    // object.
    if (!::SetWindowSubclass(moreWindow_.Get(), ContextSurfaceProc, 1, reinterpret_cast<DWORD_PTR>(this))) return E_FAIL;

    Gdiplus::GdiplusStartupInput startup;
    // On failure the token is zeroed so the destructor does not call GdiplusShutdown for a start
    // that never happened.
    if (Gdiplus::GdiplusStartup(&gdiplusToken_, &startup, nullptr) != Gdiplus::Ok) {
        gdiplusToken_ = 0;
        return E_FAIL;
    }
    return S_OK;
}

// Every setter moves its callback in and replaces any earlier one. They touch only members, so
// they do not depend on Create.
void BriselDocumentToolbarWindow::SetQuickActionHandler(std::function<bool(std::string_view, std::string_view)> h) {
    quickActionHandler_ = std::move(h);
}
void BriselDocumentToolbarWindow::SetOperationErrorHandler(std::function<void(std::string_view)> h) {
    operationErrorHandler_ = std::move(h);
}
void BriselDocumentToolbarWindow::SetSettingsCommitHandler(
    std::function<bool(const BriselDocumentToolbarProductSettings&)> h) {
    settingsCommitHandler_ = std::move(h);
}
void BriselDocumentToolbarWindow::SetRecordingActionHandler(std::function<void(std::string, std::string, double)> h) {
    recordingActionHandler_ = std::move(h);
}
void BriselDocumentToolbarWindow::SetSkewlineOpenHandler(std::function<void()> h) { skewlineOpenHandler_ = std::move(h); }
void BriselDocumentToolbarWindow::SetSkewlineRefreshHandler(std::function<void()> h) {
    skewlineRefreshHandler_ = std::move(h);
}
// This handler lives inside toolNames_ and the next one inside toolbarTools_; the destructor
// clears both.
void BriselDocumentToolbarWindow::SetToolNameCancelHandler(std::function<void(std::uint64_t)> h) {
    toolNames_.cancelHandler = std::move(h);
}
void BriselDocumentToolbarWindow::SetToolbarToolsCancelHandler(std::function<void(std::uint64_t)> h) {
    toolbarTools_.cancel = std::move(h);
}
void BriselDocumentToolbarWindow::SetCommandPaletteCopyHandlers(
    std::function<bool()> paletteOpen, std::function<bool(POINT)> preview,
    std::function<bool(POINT, const BriselDocumentToolbarSlotProductSettings&)> drop, std::function<void()> end) {
    paletteOpenQuery_ = std::move(paletteOpen);
    palettePreviewHandler_ = std::move(preview);
    paletteDropHandler_ = std::move(drop);
    paletteEndHandler_ = std::move(end);
}
void BriselDocumentToolbarWindow::SetPresentationChangeHandler(std::function<void()> h) {
    presentationChangeHandler_ = std::move(h);
}
void BriselDocumentToolbarWindow::SetCancelActivationsHandler(std::function<void()> h) {
    cancelActivationsHandler_ = std::move(h);
}
void BriselDocumentToolbarWindow::SetHookPressQuery(std::function<bool(HWND, POINT*)> q) { hookPressQuery_ = std::move(q); }
void BriselDocumentToolbarWindow::SetPointerReleaseHandler(std::function<void(HWND)> h) {
    pointerReleaseHandler_ = std::move(h);
}
void BriselDocumentToolbarWindow::SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)> h) {
    diagnosticsHandler_ = std::move(h);
}

// The icon set is held by pointer, not owned, and the bitmap cache is bound to the same set.
void BriselDocumentToolbarWindow::SetPhotoshopIcons(const photoshop_icons::HudIcons* icons) {
    icons_ = icons;
    iconCache_.Bind(icons);
}

void BriselDocumentToolbarWindow::SetSizeHudSettings(const BriselSizeHudSettings& settings) {
    brush_.ApplySizeHudSettings(settings);
    // The dials are redrawn only after Create has made the indicator window and only when at least
    // one brush control shows. A render failure is reported, not returned.
    if (indicatorWindow_ && BrushControlCount() > 0) {
        const HRESULT result = RenderBrushControls();
        if (FAILED(result)) ReportFailure(result, "render toolbar brush controls");
    }
}

void BriselDocumentToolbarWindow::SetProductSettings(const BriselDocumentToolbarProductSettings& settings) {
    RECT anchorBefore{};
    std::string sideBefore;
    double scaleBefore = 0.0;
    // The settings window's anchor is captured only while that window lies over Photoshop, so only
    // then can a moved anchor close it.
    const bool hadAnchor =
        SettingsWindowOverPhotoshop() && SettingsEntryAnchor(&anchorBefore, &sideBefore, &scaleBefore);

    // Cancelling before the swap ends gestures and menus that were built from the old slots.
    CancelInteraction("product-settings-changed");
    // Only these fields change the special controls or dials. If any differs, placementApplied_ is
    // cleared so the placement counts as not yet applied.
    const bool layoutKept = settings.specialControlOrder == settings_.specialControlOrder &&
                            settings.showBrushParameters == settings_.showBrushParameters &&
                            settings.showBrushOpacity == settings_.showBrushOpacity &&
                            settings.showBrushFlow == settings_.showBrushFlow &&
                            settings.showBrushHardness == settings_.showBrushHardness &&
                            settings.showBrushAngle == settings_.showBrushAngle && settings.showTimer == settings_.showTimer;
    if (!layoutKept) placementApplied_ = false;
    settings_ = settings;
    side_ = BriselToolbarSideFromText(settings_.side);
    proximityMode_ = settings_.visibility == "proximity";
    toolModel_.SetSlots(settings_.slots);
    lastViewportQueryTick_ = 0;

    // The strip is repositioned only if it has a window and a valid placement. If the new settings
    // give no valid placement, it is reset and hidden.
    if (window_ != nullptr && placement_.valid) {
        const BriselDocumentToolbarPlacement next = ResolvePlacement();
        if (next.valid) {
            Position(next);
        } else {
            ResetPlacement();
            Hide("");
        }
    }
    if (hadAnchor) {
        RECT anchorAfter{};
        std::string sideAfter;
        double scaleAfter = 0.0;
        // If the anchor is gone, or its rect, side or scale changed (say, side left becomes
        // right), a WM_CLOSE is posted to the settings window; it closes later, not inside this
        // call.
        if (!SettingsEntryAnchor(&anchorAfter, &sideAfter, &scaleAfter) || !::EqualRect(&anchorAfter, &anchorBefore) ||
            sideAfter != sideBefore || scaleAfter != scaleBefore) {
            ::PostMessageW(settingsWindow_, WM_CLOSE, 0, 0);
        }
    }
    // Invalidates the whole window without erasing, so the next paint redraws with the new
    // settings.
    if (window_ != nullptr) ::InvalidateRect(window_, nullptr, FALSE);
}

std::vector<int> BriselDocumentToolbarWindow::CollectVisibleSpecialItems() const {
    return BriselCollectVisibleSpecialItems(settings_.specialControlOrder, recording_.valid, skewlineAvailable_);
}

// The control's place in the settings' order, where drops among the special controls are counted.
int BriselDocumentToolbarWindow::SpecialOrderPosition(int kind) const {
    // Returns -1 when the control's key is not in the order.
    const std::vector<std::string>& order = settings_.specialControlOrder;
    const auto found = std::find(order.begin(), order.end(), BriselToolbarSpecialKey(kind));
    return found == order.end() ? -1 : static_cast<int>(found - order.begin());
}

int BriselDocumentToolbarWindow::BrushControlCount() const {
    // The count depends on whether the current tool is a brush, so it can change on a tool switch
    // without any settings change.
    return BriselToolbarBrushControlCount(settings_, toolModel_.IsCurrentToolBrush());
}

BriselBrushDialFlags BriselDocumentToolbarWindow::DialFlags() const {
    return {settings_.showBrushOpacity, settings_.showBrushFlow, settings_.showBrushHardness, settings_.showBrushAngle};
}

void BriselDocumentToolbarWindow::ReportFailure(HRESULT result, std::string_view action) {
    // Success is ignored, and once one failure is stored, later ones are neither stored nor
    // reported.
    if (SUCCEEDED(result) || FAILED(firstFailure_)) return;
    firstFailure_ = result;
    char text[160];
    // The action text is cut to fit 160 bytes. E_FAIL prints as "...: HRESULT 0x80004005".
    std::snprintf(text, sizeof(text), "%.*s: HRESULT 0x%08lX", static_cast<int>(action.size()), action.data(),
                  static_cast<unsigned long>(result));
    if (operationErrorHandler_) operationErrorHandler_(text);
    ::PostQuitMessage(static_cast<int>(result));
}

void BriselDocumentToolbarWindow::WriteDiagnostic(std::string_view event, std::string_view detail) {
    // Without a handler nothing is built.
    if (!diagnosticsHandler_) return;
    const auto handle = [](HWND window) {
        char buffer[24];
        // Handles print as 16 hex digits, so a null handle shows as all zeros.
        std::snprintf(buffer, sizeof(buffer), "%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
        return std::string(buffer);
    };
    std::string text(detail);
    text += " phase=" + std::to_string(countdownPhase_);
    text += " menu=" + handle(moreWindow_.Get());
    text += " foreground=" + handle(::GetForegroundWindow());
    text += " focus=" + handle(::GetFocus());
    text += " capture=" + handle(::GetCapture());
    text += " previous=" + handle(countdownPreviousForeground_);
    text += timerPopup_.editing ? " editing=1" : " editing=0";
    diagnosticsHandler_(event, text);
}

// True over the main or indicator window. The more window counts only while a surface is open or
// the toolbar awaits its tools, and never in countdown phase 2.
bool BriselDocumentToolbarWindow::HitTest(POINT point) const {
    if (!shown_ || !contextReady_ || window_ == nullptr) return false;
    HWND at = ::WindowFromPoint(point);
    if (at == nullptr) return false;
    // Comparing root ancestors also counts child windows of those surfaces.
    HWND root = ::GetAncestor(at, GA_ROOT);
    if (root == window_ || root == indicatorWindow_.Get()) return true;
    return (surfaceOpen_ || pointer_.awaitingToolbarTools) && countdownPhase_ != 2 && root == moreWindow_.Get();
}

bool BriselDocumentToolbarWindow::IsInteractionOpen() const {
    // Surface kind 2 is the timer popup set by OpenTimerPopup, and kind 1 is the other one that
    // counts. Kind 3, the flyout, and countdown phase 2 do not count.
    return surfaceOpen_ && (surfaceKind_ == 1 || surfaceKind_ == 2) && countdownPhase_ != 2;
}

bool BriselDocumentToolbarWindow::ConsumeColorPickerRequest() {
    // The request is cleared as it is read, so each one is reported to a single caller once.
    const bool requested = colorPickerRequested_;
    colorPickerRequested_ = false;
    return requested;
}

// These three calls hand the snapshot, the result and the request through to toolNames_. The
// request goes through the command sink, which may still be null if SetCommandSink was never
// called.
void BriselDocumentToolbarWindow::ApplyToolNamesSnapshot(const BriselToolNamesSnapshot& snapshot) {
    toolNames_.ApplySnapshot(snapshot);
}

bool BriselDocumentToolbarWindow::HandleToolNameResult(const BriselOperationResult& result) {
    return toolNames_.HandleResult(result);
}

void BriselDocumentToolbarWindow::RequestToolNames() { toolNames_.Request(commandSink_); }

}  // namespace brisel
