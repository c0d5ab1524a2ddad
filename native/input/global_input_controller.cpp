/*
 * For each low-level keyboard and mouse hook message, decides whether the message passes to the
 * system or is swallowed, and turns the keys and buttons it takes into events queued for the HUD:
 * palettes, the color picker, the color slider, the brush gesture and the document toolbar. Each
 * of the 256 keys and three buttons carries a numbered state, and Settle moves a held one into a
 * terminal state that lasts until its release. Input is taken only while the gates in
 * IsAcceptingInput hold, with the foreground judged by UpdateForeground. Each hook message runs
 * inside a BriselMessageQueryScope so foreground, capture and modifier queries are read once per
 * message, and Poll catches releases the hooks never saw.
 */
#include "native/input/global_input_controller.h"

#include "native/input/input_messages.h"

#include <cwchar>
#include <utility>

namespace brisel {
namespace {

constexpr unsigned kEscape = 27;
constexpr int kLeft = kBriselLeftButton;
constexpr int kMiddle = kBriselMiddleButton;

// The system's key state holds the mouse buttons too; the keyboard hook never reports them.
bool IsMouseButtonCode(unsigned virtualKey) {
    return virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || (virtualKey >= VK_MBUTTON && virtualKey <= VK_XBUTTON2);
}

bool IsControlKey(unsigned virtualKey) {
    return virtualKey == VK_CONTROL || virtualKey == VK_LCONTROL || virtualKey == VK_RCONTROL;
}

bool EqualsIgnoringCase(const wchar_t* text, const wchar_t* expected) { return _wcsicmp(text, expected) == 0; }

// The comparison covers only the prefix's length, so any class name beginning with it, in any
// case, matches.
bool StartsWithIgnoringCase(const wchar_t* text, const wchar_t* prefix) {
    return _wcsnicmp(text, prefix, std::wcslen(prefix)) == 0;
}

}  // namespace

// Caches the system's answers for the length of one hook message.
template <typename Queries>
class BriselMessageQueryScope {
public:
    // Construction clears every cached answer and marks the cache active; the destructor only
    // clears the flag, so queries made outside a hook message go to the system each time.
    explicit BriselMessageQueryScope(Queries& queries) : queries_(queries) {
        queries_ = Queries{};
        queries_.active = true;
    }
    ~BriselMessageQueryScope() { queries_.active = false; }
    BriselMessageQueryScope(const BriselMessageQueryScope&) = delete;
    BriselMessageQueryScope& operator=(const BriselMessageQueryScope&) = delete;

private:
    Queries& queries_;
};

BriselGlobalInputController::BriselGlobalInputController()
    : BriselGlobalInputController(BriselWin32InputEnvironment()) {}

BriselGlobalInputController::BriselGlobalInputController(BriselInputEnvironment& environment)
    : env_(environment), bindings_(BriselDefaultActivationBindings()) {
    // Lightness steps default to E to decrease and W to increase; hue steps get no keys here.
    lightnessSteps_.decrease.virtualKey = 'E';
    lightnessSteps_.increase.virtualKey = 'W';
    lightnessSteps_.eventKind = kBriselEventLightnessStep;
    hueSteps_.eventKind = kBriselEventHueStep;
}

BriselGlobalInputController::~BriselGlobalInputController() { UninstallHooks(); }

// ---- Callbacks ----

void BriselGlobalInputController::SetColorPickerHitTest(std::function<bool(POINT)> hitTest) {
    colorPickerHitTest_ = std::move(hitTest);
}
void BriselGlobalInputController::SetBrushPaletteHitTest(std::function<bool(POINT)> hitTest) {
    brushPaletteHitTest_ = std::move(hitTest);
}
void BriselGlobalInputController::SetPaletteWindowQuery(std::function<std::uint64_t(HWND)> query) {
    paletteWindowQuery_ = std::move(query);
}
void BriselGlobalInputController::SetPaletteWindowAtPoint(std::function<HWND(POINT)> query) {
    paletteWindowAtPoint_ = std::move(query);
}
void BriselGlobalInputController::SetCommandPaletteHitTest(std::function<bool(POINT)> hitTest) {
    commandPaletteHitTest_ = std::move(hitTest);
}
void BriselGlobalInputController::SetWheelTargetQuery(
    std::function<std::optional<BriselHudPointerTarget>(POINT)> query) {
    wheelTargetQuery_ = std::move(query);
}
void BriselGlobalInputController::SetCommandPaletteSearchBoxQueries(std::function<bool()> hasFocus,
                                                                    std::function<HWND(POINT)> windowAt) {
    searchBoxHasFocus_ = std::move(hasFocus);
    searchBoxAt_ = std::move(windowAt);
}
void BriselGlobalInputController::SetDocumentToolbarHitTest(std::function<bool(POINT)> hitTest) {
    toolbarHitTest_ = std::move(hitTest);
}
void BriselGlobalInputController::SetCountdownInputQueries(std::function<bool()> toolbarInteractionOpen,
                                                           std::function<bool()> countdownHasFocus) {
    toolbarInteractionOpen_ = std::move(toolbarInteractionOpen);
    countdownHasFocus_ = std::move(countdownHasFocus);
}
void BriselGlobalInputController::SetCountdownInputWindowQuery(std::function<HWND(POINT)> query) {
    countdownWindowAt_ = std::move(query);
}
void BriselGlobalInputController::SetErrorReporter(std::function<void(std::string_view)> reporter) {
    reportError_ = std::move(reporter);
}

// ---- Small helpers ----

bool BriselGlobalInputController::ToolbarInteractionOpen() const {
    // An unset query counts as closed.
    return toolbarInteractionOpen_ && toolbarInteractionOpen_();
}

bool BriselGlobalInputController::AnyClaimOrRoute() const {
    for (int button = 0; button < 3; ++button) {
        if (claims_[button].target != nullptr || routes_[button].active) return true;
    }
    return false;
}

// Moves a live state to its terminal one: a passed down (1) goes to 6, which passes the rest; a
// swallowed down (2) or a pending claim (3) goes to 7, which swallows the rest including the
// release; a key held by a HUD text field (4) goes to 5, which swallows further downs of a key but
// passes its release. 0 and the terminal states stay as they are.
void BriselGlobalInputController::Settle(std::uint32_t& state) const {
    switch (state) {
    case 1: state = 6; break;
    case 2:
    case 3: state = 7; break;
    case 4: state = 5; break;
    default: break;
    }
}

void BriselGlobalInputController::SettleEverything() {
    for (std::uint32_t& state : keyStates_) Settle(state);
    for (std::uint32_t& state : buttonStates_) Settle(state);
}

// Only keys whose down went to the search box are settled, and their field mark is dropped, so
// their repeats are swallowed and their releases pass.
void BriselGlobalInputController::SettleSearchBoxKeys() {
    for (int key = 0; key < 256; ++key) {
        if (fieldOfKey_[key] == kSearchBoxField) {
            Settle(keyStates_[key]);
            fieldOfKey_[key] = kNoField;
        }
    }
}

// Forgets everything tied to one key: each activation holding it as its key drops it, a held
// brush-mode palette closes, the step shortcuts let go of it and its state returns to 0. Called
// when a settled or cut-off key is released and for a key taken as lost, among others.
void BriselGlobalInputController::ClearKeyBookkeeping(unsigned virtualKey) {
    swallowUntilRelease_[virtualKey] = 0;
    fieldOfKey_[virtualKey] = kNoField;
    if (virtualKey == 'D') picker_.dHeld = false;
    if (virtualKey == 'X') picker_.xHeld = false;
    for (BriselStepShortcuts* steps : {&lightnessSteps_, &hueSteps_}) {
        if (steps->heldDecreaseKey == virtualKey) steps->heldDecreaseKey = 0;
        if (steps->heldIncreaseKey == virtualKey) steps->heldIncreaseKey = 0;
    }
    if (gesture_.key == virtualKey) gesture_.key = 0;
    if (picker_.key == virtualKey) picker_.key = 0;
    if (brushPalette_.key == virtualKey) brushPalette_.key = 0;
    if (commandPalette_.key == virtualKey) commandPalette_.key = 0;
    if (slider_.key == virtualKey) slider_.held = false;
    if (brushMode_.held && brushMode_.key == virtualKey) {
        brushMode_.active = false;
        brushMode_.held = false;
    }
    keyStates_[virtualKey] = 0;
}

// The button's slider session and gesture flag go with the route.
void BriselGlobalInputController::EndRoute(int button) {
    routes_[button].active = false;
    buttonSliderSession_[button] = 0;
    buttonGestureFlag_[button] = false;
}

// Skips 0 when the counter wraps, so a returned session is never 0.
std::uint64_t BriselGlobalInputController::NextSharedSession() {
    if (++sharedSessionCounter_ == 0) sharedSessionCounter_ = 1;
    return sharedSessionCounter_;
}

// The gesture's root window is kept only when the host foreground is required and the cached
// foreground is a host root; otherwise it is null.
void BriselGlobalInputController::CaptureCursor() {
    POINT point{};
    if (env_.CursorPosition(&point)) lastCursor_ = point;
    gesture_.rootWindow = (requireHostForeground_ && cachedIsPhotoshopRoot_ && cachedForeground_ != nullptr)
                              ? env_.RootWindow(cachedForeground_)
                              : nullptr;
}

BriselModifierState BriselGlobalInputController::CurrentModifiers() const {
    // Outside a hook message the modifiers are read fresh each time; inside one, the first read is
    // kept for the rest of that message. The foreground and capture queries below follow the same
    // pattern.
    if (!queries_.active) return BriselReadModifierState(env_);
    if (!queries_.modifiersRead) {
        queries_.modifiers = BriselReadModifierState(env_);
        queries_.modifiersRead = true;
    }
    return queries_.modifiers;
}

// Builds the Ctrl bit as it will stand after this Control message: the changing key counts only on
// a down, the other physical Control key counts if the system holds it, and any other Control code
// the state machine still tracks keeps Ctrl set. Releasing left Ctrl while right Ctrl is held
// therefore still reports Ctrl.
BriselModifierState BriselGlobalInputController::ModifiersForControlChange(unsigned virtualKey, bool down) const {
    BriselModifierState modifiers = CurrentModifiers();
    bool ctrl = down;
    if (virtualKey == VK_LCONTROL) ctrl = ctrl || env_.IsKeyDown(VK_RCONTROL);
    if (virtualKey == VK_RCONTROL) ctrl = ctrl || env_.IsKeyDown(VK_LCONTROL);
    for (unsigned other : {unsigned(VK_CONTROL), unsigned(VK_LCONTROL), unsigned(VK_RCONTROL)}) {
        if (other != virtualKey && keyStates_[other] != 0) ctrl = true;
    }
    modifiers.ctrl = ctrl ? 1 : 0;
    return modifiers;
}

// ---- Foreground context ----

HWND BriselGlobalInputController::CurrentForeground() const {
    if (!queries_.active) return env_.ForegroundWindow();
    if (!queries_.foregroundRead) {
        queries_.foreground = env_.ForegroundWindow();
        queries_.foregroundRead = true;
    }
    return queries_.foreground;
}

HWND BriselGlobalInputController::CurrentCapture() const {
    if (!queries_.active) return env_.CaptureWindow();
    if (!queries_.captureRead) {
        queries_.capture = env_.CaptureWindow();
        queries_.captureRead = true;
    }
    return queries_.capture;
}

const BriselGlobalInputController::MessageQueries& BriselGlobalInputController::EvaluateWindow(HWND window) const {
    // The message cache answers again only for the window it already evaluated. The first
    // evaluation in a message fills it; every other one, outside a message or for a second window,
    // fills scratchQueries_, whose contents hold only until the next such call.
    if (queries_.active && queries_.windowEvaluated && queries_.window == window) return queries_;
    MessageQueries& facts = queries_.active && !queries_.windowEvaluated ? queries_ : scratchQueries_;
    facts.windowEvaluated = true;
    facts.window = window;
    facts.windowProcessId = window != nullptr ? env_.WindowProcessId(window) : 0;
    facts.isPhotoshopRoot = false;
    facts.textFocus = false;
    // The process test first: most foreground windows belong to other programs.
    if (window != nullptr && facts.windowProcessId != 0 && facts.windowProcessId == photoshopProcessId_ &&
        env_.IsEnabled(window) && env_.RootWindow(window) == window) {
        wchar_t className[128];
        // A host root must belong to the recorded host process, be enabled, be its own root and
        // have one of the two class names; a class name that cannot be read rules it out.
        if (env_.ClassName(window, className, 128) != 0) {
            facts.isPhotoshopRoot =
                std::wcscmp(className, L"Photoshop") == 0 || std::wcscmp(className, L"OWL.DocumentWindow") == 0;
        }
    }
    // Text focus is looked up only for a host root; any other window keeps it false.
    if (facts.isPhotoshopRoot) facts.textFocus = HasTextEntryFocus(window);
    return facts;
}

// A failed thread-state query means no text focus. A caret with a positive height counts on its
// own; otherwise the focus or caret window must have the Edit class or a class starting with
// RichEdit, compared without case.
bool BriselGlobalInputController::HasTextEntryFocus(HWND window) const {
    BriselGuiThreadState state;
    if (!env_.GuiThreadState(window, &state)) return false;
    if (state.caret != nullptr && state.caretRect.bottom > state.caretRect.top) return true;
    for (HWND candidate : {state.focus, state.caret}) {
        if (candidate == nullptr) continue;
        wchar_t className[128];
        if (env_.ClassName(candidate, className, 128) == 0) continue;
        if (EqualsIgnoringCase(className, L"Edit") || StartsWithIgnoringCase(className, L"RichEdit")) return true;
    }
    return false;
}

bool BriselGlobalInputController::IsOwnProcessWindow(HWND window) const {
    return window != nullptr && EvaluateWindow(window).windowProcessId == env_.CurrentProcessId();
}

bool BriselGlobalInputController::HostForeground() const { return IsPhotoshopRootWindow(CurrentForeground()); }

bool BriselGlobalInputController::HostOrOwnProcessForeground() const {
    const HWND foreground = CurrentForeground();
    return IsPhotoshopRootWindow(foreground) || IsOwnProcessWindow(foreground);
}

void BriselGlobalInputController::RefreshForeground() {
    // Without the host requirement every foreground is eligible and no window is evaluated.
    if (requireHostForeground_) {
        UpdateForeground(CurrentForeground());
    } else {
        foregroundEligible_ = true;
    }
}

void BriselGlobalInputController::UpdateForeground(HWND foreground) {
    if (!requireHostForeground_) {
        foregroundEligible_ = true;
        return;
    }
    const bool interactionLive = HasActiveInteraction();
    const MessageQueries& facts = EvaluateWindow(foreground);
    const bool isPhotoshopRoot = facts.isPhotoshopRoot;
    const bool textFocus = facts.textFocus;
    // The cache key covers the window, both facts about it and whether an interaction is live, so
    // the cancel below runs once per change rather than on every message.
    if (foregroundCached_ && foreground == cachedForeground_ && isPhotoshopRoot == cachedIsPhotoshopRoot_ &&
        interactionLive == cachedInteractionLive_ && textFocus == cachedTextFocus_) {
        return;
    }
    foregroundCached_ = true;
    cachedForeground_ = foreground;
    cachedIsPhotoshopRoot_ = isPhotoshopRoot;
    cachedInteractionLive_ = interactionLive;
    cachedTextFocus_ = textFocus;
    // A host root without text focus is eligible; a window of this process only while an
    // interaction is live, so focusing one of the program's own windows mid-interaction keeps it
    // going. Losing eligibility cancels all activations; staying eligible only through this
    // process hides a quick picker shown in mode 1.
    const bool hostEligible = isPhotoshopRoot && !textFocus;
    const bool ownEligible = interactionLive && IsOwnProcessWindow(foreground);
    foregroundEligible_ = hostEligible || ownEligible;
    if (!foregroundEligible_) {
        CancelActivations(false);
    } else if (!hostEligible && picker_.mode == 1 && picker_.quickShown) {
        HideQuickPicker();
    }
}

// ---- Gates ----

bool BriselGlobalInputController::IsAcceptingInput() const {
    // All five must hold; after an overflow, input stays blocked until overflow_ is cleared.
    return foregroundEligible_ && shortcutsEnabled_ && !suppressed_ && !workspaceInputActive_ && !overflow_;
}

bool BriselGlobalInputController::HasActiveInteraction() const {
    return QuickHold() || brushPalette_.active || commandPalette_.active || commandPaletteEngaged_ ||
           gesture_.active || brushMode_.active || brushMode_.menuOpen || slider_.active || ToolbarInteractionOpen();
}

bool BriselGlobalInputController::IsBrushPaletteHoldReady() const {
    // A variant-0 palette is ready at once; any other needs its key held at least kPaletteHoldMs
    // since the press.
    return brushPalette_.active &&
           (brushPalette_.variant == 0 || env_.TickCount() - brushPalette_.pressTick >= kPaletteHoldMs);
}

void BriselGlobalInputController::CancelToolbarInteraction() {
    if (!ToolbarInteractionOpen()) return;
    // Held keys are settled before the cancel, so none of them reaches routing again until
    // released.
    SettleEverything();
    QueueAtCursor(kBriselEventDocumentToolbarPointer, kBriselCancelMessage);
}

void BriselGlobalInputController::SetShortcutsEnabled(bool enabled) {
    if (enabled == shortcutsEnabled_) return;
    shortcutsEnabled_ = enabled;
    // Disabling cancels the toolbar and every activation including the quick picker; enabling
    // changes nothing else. Suppressing below does the same.
    if (!enabled) {
        CancelToolbarInteraction();
        CancelActivations(false);
    }
}

void BriselGlobalInputController::SetShortcutsSuppressed(bool suppressed) {
    if (suppressed == suppressed_) return;
    suppressed_ = suppressed;
    if (suppressed) {
        CancelToolbarInteraction();
        CancelActivations(false);
    }
}

void BriselGlobalInputController::SetWorkspaceInputActive(bool active) {
    if (active == workspaceInputActive_) return;
    workspaceInputActive_ = active;
    // Leaving workspace input only republishes the picker presentation. Entering it settles every
    // key and button, empties the event queue and clears overflow before cancelling, so the cancel
    // events sit at the front of an empty queue.
    if (!active) {
        UpdatePickerPresentation();
        return;
    }
    SettleEverything();
    head_ = 0;
    count_ = 0;
    overflow_ = false;
    CancelToolbarInteraction();
    CancelActivations(false);
    QueuePaletteCancels();
}

void BriselGlobalInputController::SetRequireHostForeground(bool require) {
    // Clears the foreground cache so the next UpdateForeground evaluates afresh; with the
    // requirement on, input stays blocked until that call finds an eligible window.
    requireHostForeground_ = require;
    foregroundEligible_ = !require;
    foregroundCached_ = false;
    cachedForeground_ = nullptr;
    cachedIsPhotoshopRoot_ = false;
    cachedInteractionLive_ = false;
    cachedTextFocus_ = false;
}

void BriselGlobalInputController::SetCommandPaletteEngaged(bool engaged) {
    if (engaged == commandPaletteEngaged_) return;
    commandPaletteEngaged_ = engaged;
    if (!engaged) SettleSearchBoxKeys();
}

void BriselGlobalInputController::SetPersistentColorPickerShown(bool shown) {
    picker_.persistentShown = shown;
    // A pointer cancel goes out only when neither picker stays shown.
    if (!shown && !picker_.quickShown) QueuePickerPointerCancel();
    UpdatePickerPresentation();
}

void BriselGlobalInputController::SetBrushModeMenuOpen(bool open) {
    brushMode_.menuOpen = open;
    if (!open) brushMode_.active = false;
}

void BriselGlobalInputController::SettleLostReleases() {
    bool held = false;
    // A held key or button is anything the state machine tracks as non-zero.
    for (std::uint32_t state : keyStates_) held = held || state != 0;
    for (std::uint32_t state : buttonStates_) held = held || state != 0;
    BriselLostReleaseSignals signals;
    signals.now = env_.TickCount();
    signals.desktopSwitches = env_.DesktopSwitchCount();
    signals.onInputDesktop = !held || env_.OnInputDesktop();  // nothing to lose while nothing is held
    signals.hooksInstalled = HooksInstalled();
    const BriselLostReleaseStep step = lostReleases_.Observe(signals);
    bool lost = step.settleAll;
    // An empty result reports a failed renewal to the watch; false means the hooks were gone
    // before renewal, so all input is settled.
    if (step.renewHooks) {
        const std::optional<bool> previousHooksInstalled = RenewHooks();
        if (!previousHooksInstalled) {
            lostReleases_.RenewalFailed();
        } else if (!*previousHooksInstalled) {
            lost = true;  // input went past the hooks
        }
    }
    if (lost) {
        SettleLostInput();
        return;
    }
    if (!held) return;
    // Otherwise each key whose down the system saw is checked against the system's key state and
    // the time since its last hook event, and a key the watch finds released is released here too.
    for (unsigned key = 1; key < 256; ++key) {
        const std::uint32_t state = keyStates_[key];
        if (state == 0 || state == 2 || state == 7) continue;  // swallowed keys never show in the system's state
        if (BriselLostReleaseWatch::PassedKeyReleaseLost(state, env_.IsKeyDown(static_cast<int>(key)),
                                                         signals.now - keyEventTicks_[key])) {
            ReleaseLostKey(key);
        }
    }
}

// Every key and button the state machine holds is taken as released, and a key the system holds
// passes until its release. What a held key opened ends without its commit (a gesture, a held
// palette or picker); what a toggle opened on an earlier press stays open.
void BriselGlobalInputController::SettleLostInput() {
    bool buttonHeld = false;
    bool toolbarDrag = false;
    for (int button = 0; button < 3; ++button) {
        buttonHeld = buttonHeld || buttonStates_[button] != 0 || claims_[button].target != nullptr || routes_[button].active;
        toolbarDrag = toolbarDrag || RoutedTo(button, kBriselEventDocumentToolbarPointer);
    }
    // Button cleanup runs only if some button is held, claimed or routed: the picker and a toolbar
    // drag get pointer cancels before the HUD claims and each button's state, claim, press session
    // and route are dropped.
    if (buttonHeld) {
        QueuePickerPointerCancel();
        if (toolbarDrag) QueueAtCursor(kBriselEventDocumentToolbarPointer, kBriselCancelMessage);
        ReleaseHudClaims();
        for (int button = 0; button < 3; ++button) {
            buttonStates_[button] = 0;
            ClearClaim(button);
            pressSessions_[button] = BriselPressSession{};
            EndRoute(button);
        }
    }
    for (unsigned key = 1; key < 256; ++key) {
        if (IsMouseButtonCode(key)) continue;
        // A key the system holds got its down there, before or while input went past the hooks (a
        // swallowed down never shows in the system's state). It passes until its release: left at 0,
        // its next repeat would pass for a fresh press that a shortcut may take, and the release
        // after it would be swallowed with the host still holding the key.
        const bool systemHolds = env_.IsKeyDown(static_cast<int>(key));
        if (keyStates_[key] != 0 || swallowUntilRelease_[key] != 0) ReleaseLostKey(key);
        if (systemHolds) keyStates_[key] = 6;
    }
}

// What a held key opened ends without its commit; a toggle it opened stays. A key whose down went to
// the system may hold an activation too: a repeat can open one once the gates let it through.
void BriselGlobalInputController::ReleaseLostKey(unsigned key) {
    // A picker shown in mode 1 stays; the command palette, slider and brush-mode palette are
    // cancelled only while their active or held flag still ties them to the key.
    if (key == gesture_.key) CancelBrushGesture(true);
    if (key == picker_.key && picker_.mode != 1) HideQuickPicker();
    if (key == brushPalette_.key) CancelBrushPalette(true);
    if (commandPalette_.active && key == commandPalette_.key) CancelCommandPalette(true);
    if (slider_.held && key == slider_.key) CancelColorSlider();
    if (brushMode_.held && key == brushMode_.key) CancelBrushModePalette(true);
    ClearKeyBookkeeping(key);
}

void BriselGlobalInputController::Poll() {
    SettleLostReleases();
    RefreshForeground();
    UpdatePickerPresentation();
    if (!suppressed_ && !workspaceInputActive_ && shortcutsEnabled_) {
        // With the gates open but the foreground ineligible, the held activations close without
        // touching the brush gesture; any closed gate cancels everything through
        // CancelActivations.
        if (!foregroundEligible_) {
            HideQuickPicker();
            CancelBrushPalette(true);
            CancelCommandPalette(true);
            CancelBrushModePalette(true);
            CancelColorSlider();
        }
    } else {
        CancelActivations(false);
    }
}

// ---- Picker presentation ----

bool BriselGlobalInputController::IsColorPickerShown() const {
    const std::int32_t presentation = CurrentPresentation();
    return presentation == 1 || presentation == 2;
}

std::int32_t BriselGlobalInputController::CurrentPresentation() const {
    // 0 shows no picker, 1 the quick picker and 2 the persistent one, the quick one winning when
    // both are set. With the host requirement the cached foreground must be a host root, so the
    // picker is hidden while another window is in front.
    if (workspaceInputActive_ || !shortcutsEnabled_) return 0;
    if (requireHostForeground_ && !cachedIsPhotoshopRoot_) return 0;
    if (picker_.quickShown) return 1;
    if (picker_.persistentShown) return 2;
    return 0;
}

bool BriselGlobalInputController::PushPresentation(std::int32_t presentation) {
    POINT point{};
    bool positionValid = true;
    // Only the quick presentation carries the cursor position; if reading it fails, a zero point
    // is pushed marked invalid. The presentation is then written into the event just pushed, at
    // count_ - 1.
    if (presentation == 1) positionValid = env_.CursorPosition(&point);
    if (!positionValid) point = POINT{};
    if (!PushInputEvent(kBriselEventPickerPresentation, 0, point, 0, positionValid, nullptr, 0)) return false;
    RingAt(count_ - 1).pickerPresentation = presentation;
    return true;
}

void BriselGlobalInputController::UpdatePickerPresentation() {
    const std::int32_t presentation = CurrentPresentation();
    // Only changes are pushed, and lastPresented moves only when the push succeeds, so a failed
    // push is retried on the next call; with the queue overflowed, interactions are reset instead.
    if (presentation == picker_.lastPresented) return;
    if (overflow_) {
        ResetInteractions(false);
        return;
    }
    if (PushPresentation(presentation)) picker_.lastPresented = presentation;
}

void BriselGlobalInputController::HideQuickPicker() {
    QueuePickerPointerCancel();
    picker_.quickShown = false;
    UpdatePickerPresentation();
}

// ---- Cancellation ----

void BriselGlobalInputController::QueuePickerPointerCancel() {
    // A cancel is queued only when the left or middle button is routed to the picker, so hiding an
    // idle picker queues nothing.
    if (RoutedTo(kLeft, kBriselEventColorPickerPointer) || RoutedTo(kMiddle, kBriselEventColorPickerPointer)) {
        QueueAtCursor(kBriselEventColorPickerPointer, kBriselCancelMessage);
    }
}

void BriselGlobalInputController::CancelBrushPalette(bool notify) {
    // With notify, HUD claims are released and an active palette is told to cancel; without it the
    // palette is only marked inactive. The brush-mode palette below works the same way and also
    // counts an open menu.
    if (notify) {
        ReleaseHudClaims();
        if (brushPalette_.active) {
            PushActivationEvent(kBriselEventBrushPaletteKey, kBriselCancelMessage, lastCursor_, -1,
                                brushPalette_.sessionKey, brushPalette_.variant, false, false);
        }
    }
    brushPalette_.active = false;
}

void BriselGlobalInputController::CancelBrushModePalette(bool notify) {
    if (notify) {
        ReleaseHudClaims();
        if (brushMode_.active || brushMode_.menuOpen) {
            PushActivationEvent(kBriselEventBrushModePaletteKey, kBriselCancelMessage, lastCursor_, -1,
                                brushMode_.sessionKey, 0, false, false);
        }
    }
    brushMode_.active = false;
    brushMode_.held = false;
    brushMode_.menuOpen = false;
}

void BriselGlobalInputController::CancelCommandPalette(bool notify) {
    // Does nothing unless the palette is active or engaged. The engagement ends first, settling
    // its search box keys and cancelling the palette pointer; with notify, the palette's own key
    // is settled so its repeats and release no longer reach routing.
    if (!commandPalette_.active && !commandPaletteEngaged_) return;
    if (commandPaletteEngaged_) {
        commandPaletteEngaged_ = false;
        SettleSearchBoxKeys();
        QueueAtCursor(kBriselEventCommandPalettePointer, kBriselCancelMessage);
    }
    if (notify) {
        PushInputEvent(kBriselEventCommandPaletteKey, kBriselCancelMessage, lastCursor_, -1, true, nullptr, 0);
        if (commandPalette_.key != 0) Settle(keyStates_[commandPalette_.key]);
    }
    commandPalette_.active = false;
    commandPalette_.key = 0;
}

void BriselGlobalInputController::CancelColorSlider() {
    // The slider is told to cancel only while active; its held flag is left to
    // ClearKeyBookkeeping.
    if (slider_.active) {
        PushActivationEvent(kBriselEventColorSliderKey, kBriselCancelMessage, lastCursor_, -1, slider_.sessionKey, 0,
                            false, false);
    }
    slider_.active = false;
}

void BriselGlobalInputController::CancelActivations(bool keepColorPicker) {
    // Only the quick picker honours keepColorPicker; every other activation is cancelled with
    // notification.
    if (!keepColorPicker) HideQuickPicker();
    CancelBrushPalette(true);
    CancelCommandPalette(true);
    CancelBrushModePalette(true);
    CancelColorSlider();
    CancelBrushGesture(true);
}

void BriselGlobalInputController::SettleAndCancelActivations(bool keepColorPicker) {
    for (unsigned key = 0; key < 256; ++key) {
        // The picker's own key is skipped when the picker is kept, so that key goes on driving it;
        // key 0 is never treated as that key.
        if (keepColorPicker && key == picker_.key && key != 0) continue;
        Settle(keyStates_[key]);
    }
    CancelActivations(keepColorPicker);
}

// ---- Key state machine ----

bool BriselGlobalInputController::HandleKeyboardHook(unsigned virtualKey, unsigned message) {
    const bool down = BriselIsKeyDownMessage(message);
    const bool up = BriselIsKeyUpMessage(message);
    // Only key down and up messages for codes below 256 are handled; anything else passes
    // untouched.
    if ((!down && !up) || virtualKey >= 256) return false;
    const BriselMessageQueryScope<MessageQueries> queries(queries_);
    std::uint32_t& state = keyStates_[virtualKey];
    // SettleLostReleases measures a held key's age from this tick.
    keyEventTicks_[virtualKey] = env_.TickCount();

    // A HUD text field takes keys only while input is open; the search box also needs the command
    // palette engaged and its focus query to report focus.
    const bool inputOpen = shortcutsEnabled_ && !CutOff() && !suppressed_;
    const bool searchFocus = inputOpen && commandPaletteEngaged_ && searchBoxHasFocus_ && searchBoxHasFocus_();
    const bool countdownFocus = inputOpen && countdownHasFocus_ && countdownHasFocus_();

    // A key whose down went to a HUD text field stays with that field while it keeps the focus.
    if (state == 4) {
        const bool stillFocused = fieldOfKey_[virtualKey] == kSearchBoxField ? searchFocus : countdownFocus;
        if (stillFocused) {
            if (up) {
                state = 0;
                fieldOfKey_[virtualKey] = kNoField;
            }
            return false;
        }
        // The field lost focus while the key was down: state 5 swallows the key's further downs
        // and passes its release, so it cannot start a shortcut.
        state = 5;
    }

    // While cut off, a held key is settled and a fresh down is marked 6, so it passes to the
    // system until its release.
    if (CutOff()) {
        Settle(state);
        if (down && state == 0) state = 6;
    }

    // The toolbar follows Ctrl during a middle-button drag, so tell it when Ctrl changes.
    if (IsControlKey(virtualKey) && (up || state == 0) && shortcutsEnabled_ &&
        RoutedTo(kMiddle, kBriselEventDocumentToolbarPointer) && buttonStates_[kMiddle] == 2) {
        const BriselModifierState modifiers = ModifiersForControlChange(virtualKey, down);
        PushInputEvent(kBriselEventDocumentToolbarPointer, WM_MOUSEMOVE, lastMouse_, 0, true, &modifiers, 0);
    }

    // A terminal state decides alone: 7 swallows every message, 5 only downs, 6 none; the release
    // clears the key back to 0.
    if (state >= 5) {
        const bool swallow = state == 7 || (state == 5 && down);
        if (up) ClearKeyBookkeeping(virtualKey);
        return swallow;
    }

    // While cut off, a key that is still untracked passes, and its release clears its bookkeeping.
    if (CutOff()) {
        if (up) ClearKeyBookkeeping(virtualKey);
        return false;
    }

    // A plain key pressed while a HUD text field has focus goes to that field and is marked 4;
    // Escape goes to the search box but is left to routing when only the countdown field has
    // focus.
    if (down && state == 0 && (searchFocus || countdownFocus) && !BriselIsModifierKey(virtualKey) &&
        (searchFocus || virtualKey != kEscape)) {
        state = 4;
        fieldOfKey_[virtualKey] = searchFocus ? kSearchBoxField : kCountdownField;
        return false;
    }

    const std::uint32_t before = state;
    const bool overflowBefore = overflow_;
    const bool consumed = RouteKey(virtualKey, message);
    // An overflow raised while routing this key settles everything and cancels all activations at
    // once.
    if (overflow_ && !overflowBefore) {
        SettleEverything();
        CancelActivations(false);
    }

    if (up) {
        // The system saw the down of a key in state 1, so it gets the release whatever routing did
        // with the repeats; swallowing it would leave the key held in the host.
        const bool swallow = before != 1 && (consumed || before == 2);
        // So a key swallowed on its down has its release swallowed too even when routing ignores
        // the release; under overflow the key's whole bookkeeping is dropped rather than just its
        // state.
        if (overflow_) {
            ClearKeyBookkeeping(virtualKey);
        } else {
            state = 0;
        }
        return swallow;
    }
    if (consumed) {
        // A repeat consumed after a passed down (a gate opened meanwhile) is swallowed, but the key
        // stays with the system until its release.
        if (state == 0) state = overflow_ ? 7 : 2;
        return true;
    }
    if (state == 0) {
        // A first down that routing did not take passes and is marked 1, or 6 under overflow so it
        // passes until released.
        state = overflow_ ? 6 : 1;
        return false;
    }
    // A repeat passes after a passed down and is swallowed after a swallowed one, including a
    // state settled to 7 by an overflow during routing.
    return state == 2 || state == 7;
}

// ---- Button state machine ----

bool BriselGlobalInputController::HandleMouseHook(unsigned message, const MSLLHOOKSTRUCT& info) {
    const BriselMessageQueryScope<MessageQueries> queries(queries_);
    const int button = BriselButtonOfMessage(message);
    bool anyButtonSwallowing = false;
    // A button in state 7 keeps other pointer input from routing and settles new presses.
    for (std::uint32_t state : buttonStates_) anyButtonSwallowing = anyButtonSwallowing || state == 7;

    if (button < 0) {
        // Messages without a button go to routing unless input is cut off or a button swallows
        // until release, where a middle-button drag routed to the picker still gets them. Moves
        // during a pending left-button claim that came from the capture window rather than a
        // palette query pass untouched.
        const bool pickerMiddleDrag = RoutedTo(kMiddle, kBriselEventColorPickerPointer) && buttonStates_[kMiddle] == 2;
        if (CutOff() || (anyButtonSwallowing && !pickerMiddleDrag)) return false;
        if (message == WM_MOUSEMOVE && buttonStates_[kLeft] == 3 && !claims_[kLeft].fromPaletteQuery) return false;
        return RoutePointer(message, &info);
    }

    const bool down = BriselIsButtonDownMessage(message);
    std::uint32_t& state = buttonStates_[button];
    BriselPressClaim& claim = claims_[button];

    // A new press before the window took the previous, already released one: keep it away from the host.
    if (down && claim.releasedEarly) {
        state = 7;
        if (claim.fromPaletteQuery) pressSessions_[button] = BriselPressSession{0, true};
        return true;
    }

    // While cut off, or while a button swallows until release, the press is settled; a fresh press
    // is marked 6 and passes.
    if (CutOff() || (down && anyButtonSwallowing)) {
        Settle(state);
        if (down && state == 0) state = 6;
    }

    // Terminal states end on the release: the press session is invalidated, the claim is cleared
    // unless an early release still waits, the route ends and the state returns to 0.
    if (state >= 5 || CutOff()) {
        const bool swallow = state == 7;
        if (!down) {
            pressSessions_[button].valid = false;
            if (!claim.releasedEarly) ClearClaim(button);
            EndRoute(button);
            state = 0;
        }
        return swallow;
    }

    // State 3 is a press that passed to a window the controller claimed, found under the point by
    // the palette query or as the capture window. Another press is swallowed unless that window is
    // still there; the release ends the claim and passes only when the window is under the point.
    if (state == 3) {
        const HWND atPoint = claim.fromPaletteQuery ? (paletteWindowAtPoint_ ? paletteWindowAtPoint_(info.pt) : nullptr)
                                                    : CurrentCapture();
        const bool targetHere = atPoint != nullptr && atPoint == claim.target;
        if (down) return !targetHere;
        state = 0;
        pressSessions_[button].valid = false;
        if (!claim.takenNatively && claim.target != nullptr && env_.IsVisible(claim.target)) {
            // The window has not processed the press yet: it completes the click when it does.
            claim.releasedEarly = true;
            claim.releasePoint = info.pt;
            return true;
        }
        ClearClaim(button);
        return !targetHere;
    }

    const std::uint32_t before = state;
    const bool overflowBefore = overflow_;
    // Reset before routing, so only a claim stored for this press moves the left button to state 3
    // below.
    routingStoredClaim_ = false;
    const bool consumed = RoutePointer(message, &info);
    if (overflow_ && !overflowBefore) {
        SettleEverything();
        CancelActivations(false);
    }
    if (!down) {
        state = 0;
        return consumed;
    }
    if (button == kLeft && routingStoredClaim_) {
        state = 3;
        return false;
    }
    // A consumed press is swallowed and marked 2; an overflow settles it to 7, so its release is
    // swallowed too.
    if (consumed) {
        state = 2;
        if (overflow_) Settle(state);
        return true;
    }
    // A fresh press that routing left alone passes to the system. Over a palette window it is
    // claimed and tied to the palette query's session, or without that query to the brush-mode
    // session while brush mode is active or its menu open, else to the brush palette's; any other
    // press is marked 1.
    if (before == 0 && state == 0) {
        const HWND palette = paletteWindowAtPoint_ ? paletteWindowAtPoint_(info.pt) : nullptr;
        if (palette != nullptr) {
            claim = BriselPressClaim{};
            claim.target = palette;
            claim.messageTime = info.time;
            claim.fromPaletteQuery = true;
            // While the brush-mode menu is open the claim counts as taken natively, so its release
            // is never held back as an early one.
            claim.takenNatively = brushMode_.menuOpen;
            std::uint64_t session = paletteWindowQuery_ ? paletteWindowQuery_(palette) : 0;
            if (!paletteWindowQuery_) {
                session = (brushMode_.active || brushMode_.menuOpen) ? brushMode_.sessionKey : brushPalette_.sessionKey;
            }
            pressSessions_[button] = BriselPressSession{session, true};
            state = 3;
        } else {
            state = 1;
        }
        if (overflow_) Settle(state);
    }
    // Under overflow a claimed press settles to 7 and is swallowed; a press that stayed 1, 2 or 6
    // passes.
    return state == 7;
}

// ---- Hook removal ----

void BriselGlobalInputController::ResetAfterUnhook() {
    // Returns every key and button state, claim, route, press session and step key to its initial
    // value, drops queued gesture events and clears overflow, so hooks installed later start with
    // nothing held. The quick picker is hidden first so its presentation change is queued before
    // the rest is cleared.
    picker_.quickShown = false;
    UpdatePickerPresentation();
    picker_.key = 0;
    picker_.persistentShown = false;
    picker_.dHeld = false;
    picker_.xHeld = false;
    brushPalette_.key = 0;
    for (BriselStepShortcuts* steps : {&lightnessSteps_, &hueSteps_}) {
        steps->heldDecreaseKey = 0;
        steps->heldIncreaseKey = 0;
    }
    for (int button = 0; button < 3; ++button) {
        routes_[button] = BriselButtonRoute{};
        buttonSliderSession_[button] = 0;
        buttonGestureFlag_[button] = false;
        buttonStates_[button] = 0;
        claims_[button] = BriselPressClaim{};
        pressSessions_[button] = BriselPressSession{};
    }
    for (std::uint32_t& state : keyStates_) state = 0;
    DropGestureEvents(0, false);
    gesture_.sessionKey = 0;
    overflow_ = false;
}

}  // namespace brisel
