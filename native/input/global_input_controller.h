#pragma once
// The object behind the system-wide keyboard and mouse hooks: per-key and per-button state machines,
// shortcut activations, pointer routing, press hand-off and the input event ring. UI thread only;
// the hook procedures run inside that thread's message retrieval, so nothing here locks, allocates,
// logs or touches a file. See README.md in this folder for the flow.

#include "native/input/input_environment.h"
#include "native/input/input_event.h"
#include "native/input/lost_release_watch.h"
#include "native/input/shortcut_matching.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace brisel {

// Answer to a HUD window that received a press natively.
enum class BriselNativePointerDelivery : std::int32_t {
    HandleNatively = 0,    // not ours: handle the message as usual
    ClaimedAndHeld = 1,    // the hook passed the press to this window; the button is still down
    AlreadyCompleted = 2,  // the hook already saw the release: treat it as a complete click
};

// A press passed natively to a HUD window (palette, search box, countdown field).
struct BriselPressClaim {
    HWND target = nullptr;
    std::uint32_t messageTime = 0;
    POINT releasePoint{};
    bool releasedEarly = false;  // the button went up before the window took the press
    bool takenNatively = false;  // the window has taken the press
    bool fromPaletteQuery = false;
};

struct BriselPressSession {
    std::uint64_t sessionKey = 0;
    bool valid = false;
};

struct BriselButtonRoute {
    std::int32_t kind = 0;  // input event kind of the HUD that owns the press
    bool active = false;
};

class BriselGlobalInputController {
public:
    static constexpr int kRingCapacity = 128;
    static constexpr std::uint64_t kPaletteHoldMs = 160;

    BriselGlobalInputController();  // the Win32 environment
    explicit BriselGlobalInputController(BriselInputEnvironment& environment);
    ~BriselGlobalInputController();
    BriselGlobalInputController(const BriselGlobalInputController&) = delete;
    BriselGlobalInputController& operator=(const BriselGlobalInputController&) = delete;

    // Callbacks from the HUDs; an empty one answers no (false, null, none, session 0).
    void SetColorPickerHitTest(std::function<bool(POINT)> hitTest);
    void SetBrushPaletteHitTest(std::function<bool(POINT)> hitTest);
    void SetPaletteWindowQuery(std::function<std::uint64_t(HWND)> query);
    void SetPaletteWindowAtPoint(std::function<HWND(POINT)> query);
    void SetCommandPaletteHitTest(std::function<bool(POINT)> hitTest);
    void SetWheelTargetQuery(std::function<std::optional<BriselHudPointerTarget>(POINT)> query);
    void SetCommandPaletteSearchBoxQueries(std::function<bool()> hasFocus, std::function<HWND(POINT)> windowAt);
    void SetDocumentToolbarHitTest(std::function<bool(POINT)> hitTest);
    void SetCountdownInputQueries(std::function<bool()> toolbarInteractionOpen, std::function<bool()> countdownHasFocus);
    void SetCountdownInputWindowQuery(std::function<HWND(POINT)> query);
    // Failures of the idle tick's own work (hooks that cannot be renewed); never called on the hook path.
    void SetErrorReporter(std::function<void(std::string_view)> reporter);

    // Hooks. Only one controller per process holds them.
    bool InstallHooks();
    void UninstallHooks();
    bool HooksInstalled() const { return keyboardHook_ != nullptr; }

    // Hook entry points (the hook procedures call these): true = swallow the message.
    bool HandleKeyboardHook(unsigned virtualKey, unsigned message);
    bool HandleMouseHook(unsigned message, const MSLLHOOKSTRUCT& info);

    // Gates and idle tick.
    void Poll();
    void CancelActivations(bool keepColorPicker);
    void SettleAndCancelActivations(bool keepColorPicker);
    void ResetInteractions(bool keepColorPicker);
    void SetShortcutsEnabled(bool enabled);
    void SetShortcutsSuppressed(bool suppressed);
    void SetWorkspaceInputActive(bool active);
    void SetRequireHostForeground(bool require);
    void SetCommandPaletteEngaged(bool engaged);
    void SetPhotoshopProcessId(DWORD processId) { photoshopProcessId_ = processId; }
    void SetPersistentColorPickerShown(bool shown);
    void SetBrushModeMenuOpen(bool open);
    void RefreshForeground();
    void UpdateForeground(HWND foreground);

    bool IsAcceptingInput() const;
    bool HasActiveInteraction() const;
    bool IsColorPickerShown() const;
    bool IsBrushGestureActive() const { return gesture_.active; }
    bool IsBrushModePaletteKeyHeld() const { return brushMode_.active; }
    bool IsBrushPaletteHoldReady() const;
    bool IsColorSliderKeyHeld() const { return slider_.active; }
    POINT GetActivationCursorPosition() const { return lastCursor_; }
    bool IsForegroundEligible() const { return foregroundEligible_; }
    bool IsWorkspaceInputActive() const { return workspaceInputActive_; }
    // What the controller asks of the system, for callers that must see it the same way.
    const BriselInputEnvironment& Environment() const { return env_; }

    // Bindings (a change first ends the activation it affects). Picker mode 1 is toggle, else hold.
    void SetColorPickerShortcut(const BriselShortcutBinding& binding, std::int32_t mode);
    void SetSizeHudShortcut(const BriselShortcutBinding& binding);
    void SetBrushOpacityAndAngleShortcuts(const BriselShortcutBinding& opacity, const BriselShortcutBinding& angle);
    void SetBrushPaletteShortcut(const BriselShortcutBinding& binding);
    void SetCommandPaletteShortcut(const BriselShortcutBinding& binding);
    void SetBrushModePaletteShortcut(const BriselShortcutBinding& binding);
    void SetColorSliderShortcut(const BriselShortcutBinding& binding);
    void SetEraserAndSmudgePaletteShortcuts(const BriselShortcutBinding& eraser, const BriselShortcutBinding& smudge);
    void SetLightnessStepShortcuts(const BriselShortcutBinding& decrease, const BriselShortcutBinding& increase);
    void SetHueStepShortcuts(const BriselShortcutBinding& decrease, const BriselShortcutBinding& increase);

    // Event ring.
    bool PushInputEvent(std::int32_t kind, std::uint32_t message, POINT point, std::int32_t param,
                        bool positionValid, const BriselModifierState* modifiers, std::int32_t wheelDelta);
    bool TakeInputEvent(BriselInputEvent* out);
    int QueuedEventCount() const { return count_; }
    bool HasOverflowed() const { return overflow_; }
    void EndBrushGesture(std::uint64_t sessionKey);
    void CancelBrushGesture(bool notify);
    void DropGestureEvents(std::uint64_t sessionKey, bool keepCancels);

    // Routing (called by the state machines).
    bool RouteKey(unsigned virtualKey, unsigned message);
    bool RoutePointer(unsigned message, const MSLLHOOKSTRUCT* info);

    // Press hand-off and pointer queries.
    BriselNativePointerDelivery DeliverPalettePress(HWND window, unsigned message, unsigned long messageTime);
    BriselNativePointerDelivery DeliverCommandPalettePress(HWND window, unsigned long messageTime, POINT* releasePoint);
    bool IsCommandPalettePressClaimed(HWND window) const;
    bool TakeToolbarPress(HWND window, POINT* releasePoint);
    void ReleasePrimaryPointer(HWND window);
    void ReleasePointers(HWND window);
    void ReleaseHudClaims();
    bool HasPointerCapture() const;
    bool IsHudDragActive() const;
    bool IsButtonHeldForOtherSession(std::uint64_t sessionKey) const;

    // Cancellation of single activations.
    void QueuePickerPointerCancel();
    void CancelBrushPalette(bool notify);
    void CancelBrushModePalette(bool notify);
    void CancelCommandPalette(bool notify);
    void CancelColorSlider();
    void QueuePaletteCancels();

    BriselModifierState ModifiersForControlChange(unsigned virtualKey, bool down) const;

    // State inspection for the tick and for tests.
    std::uint32_t KeyState(unsigned virtualKey) const { return virtualKey < 256 ? keyStates_[virtualKey] : 0; }
    std::uint32_t ButtonState(int button) const { return buttonStates_[button]; }
    const BriselPressClaim& PressClaim(int button) const { return claims_[button]; }
    const BriselPressSession& PressSession(int button) const { return pressSessions_[button]; }
    std::uint64_t BrushPaletteSession() const { return brushPalette_.sessionKey; }
    std::uint64_t BrushModePaletteSession() const { return brushMode_.sessionKey; }
    std::uint64_t ColorSliderSession() const { return slider_.sessionKey; }
    std::uint64_t BrushGestureSession() const { return gesture_.sessionKey; }
    bool IsCommandPaletteEngaged() const { return commandPaletteEngaged_; }
    bool IsBrushPaletteActive() const { return brushPalette_.active; }
    std::uint32_t HookRenewals() const { return hookRenewals_; }

private:
    struct PickerActivation {
        unsigned key = 0;
        std::int32_t mode = 0;  // 1 toggle, else hold
        bool quickShown = false;
        bool persistentShown = false;
        std::int32_t lastPresented = 0;
        bool dHeld = false;
        bool xHeld = false;
    };
    struct BrushPaletteActivation {
        bool active = false;
        unsigned key = 0;
        std::int32_t variant = 0;
        std::uint64_t pressTick = 0;
        std::uint64_t sessionKey = 0;
        POINT activationCursor{};
    };
    struct CommandPaletteActivation {
        bool active = false;
        unsigned key = 0;
    };
    struct BrushModeActivation {
        bool active = false;
        bool held = false;
        unsigned key = 0;
        bool menuOpen = false;
        std::uint64_t sessionKey = 0;
        POINT activationCursor{};
    };
    struct SliderActivation {
        bool active = false;
        bool held = false;
        unsigned key = 0;
        std::uint64_t sessionKey = 0;
    };
    struct GestureActivation {
        bool active = false;
        unsigned key = 0;
        std::int32_t mode = 1;
        std::uint64_t sessionKey = 0;
        std::uint64_t counter = 0;
        HWND rootWindow = nullptr;
    };
    // Which HUD text field received a key's down natively.
    enum : std::uint8_t { kNoField = 0, kSearchBoxField = 1, kCountdownField = 2 };

    // Helpers shared by the state machines.
    bool CutOff() const { return workspaceInputActive_ || overflow_; }
    bool QuickHold() const { return picker_.mode != 1 && picker_.quickShown; }
    bool ToolbarInteractionOpen() const;
    bool AnyClaimOrRoute() const;
    bool RoutedTo(int button, std::int32_t kind) const {
        return routes_[button].active && routes_[button].kind == kind;
    }
    void Settle(std::uint32_t& state) const;
    void SettleEverything();
    void SettleSearchBoxKeys();
    void ClearKeyBookkeeping(unsigned virtualKey);
    void EndRoute(int button);
    void ClearClaim(int button) { claims_[button] = BriselPressClaim{}; }
    BriselNativePointerDelivery HandOffClaim(int button, POINT* releasePoint);
    void ReleasePaletteClaims(HWND window);
    void CancelToolbarInteraction();
    void HideQuickPicker();
    void ResetAfterUnhook();
    // Releases the hooks never saw (see lost_release_watch.h).
    void SettleLostReleases();
    void SettleLostInput();
    void ReleaseLostKey(unsigned key);
    // Whether the previous hooks were still installed (false: the system had removed them); none
    // when the new hooks could not be installed, which keeps the previous ones until the next try.
    std::optional<bool> RenewHooks();
    std::uint64_t NextSharedSession();
    void CaptureCursor();
    // What the system answers stays the same while one hook message is decided, and every query costs
    // a trip to the window server: each is asked at most once per message.
    struct MessageQueries {
        bool active = false;
        bool modifiersRead = false;
        BriselModifierState modifiers;
        bool foregroundRead = false;
        HWND foreground = nullptr;
        bool captureRead = false;
        HWND capture = nullptr;
        bool windowEvaluated = false;
        HWND window = nullptr;
        DWORD windowProcessId = 0;
        bool isPhotoshopRoot = false;
        bool textFocus = false;
    };
    template <typename Queries>
    friend class BriselMessageQueryScope;
    HWND CurrentForeground() const;
    HWND CurrentCapture() const;
    const MessageQueries& EvaluateWindow(HWND window) const;
    bool IsPhotoshopRootWindow(HWND window) const { return EvaluateWindow(window).isPhotoshopRoot; }
    bool HasTextEntryFocus(HWND window) const;
    bool IsOwnProcessWindow(HWND window) const;
    bool HostForeground() const;
    bool HostOrOwnProcessForeground() const;
    BriselModifierState CurrentModifiers() const;

    // Picker presentation.
    std::int32_t CurrentPresentation() const;
    void UpdatePickerPresentation();
    bool PushPresentation(std::int32_t presentation);

    // Ring.
    BriselInputEvent& RingAt(int index) { return ring_[(head_ + index) % kRingCapacity]; }
    template <typename Keep>
    void CompactRing(Keep keep);
    bool RingContains(std::int32_t kind, std::uint32_t message, bool anyMessage) const;
    bool PushActivationEvent(std::int32_t kind, std::uint32_t message, POINT point, std::int32_t param,
                             std::uint64_t sessionKey, std::int32_t variant, bool heldLong, bool otherButtonHeld);
    bool QueueAtCursor(std::int32_t kind, std::uint32_t message, std::int32_t param = 0);

    // The last key routing step: activation shortcuts.
    bool RouteActivationShortcut(unsigned virtualKey, const BriselModifierState& modifiers);

    BriselInputEnvironment& env_;
    mutable MessageQueries queries_;
    mutable MessageQueries scratchQueries_;  // the answer for a window other than the cached one
    HHOOK keyboardHook_ = nullptr;
    HHOOK mouseHook_ = nullptr;
    HWINEVENTHOOK desktopSwitchHook_ = nullptr;
    std::uint32_t hookRenewals_ = 0;
    bool renewalFailureReported_ = false;  // once for a run of failed renewals
    BriselLostReleaseWatch lostReleases_;

    std::uint32_t keyStates_[256] = {};
    std::uint64_t keyEventTicks_[256] = {};
    std::uint32_t buttonStates_[3] = {};
    BriselPressClaim claims_[3];
    BriselPressSession pressSessions_[3];
    BriselButtonRoute routes_[3];
    std::uint64_t buttonSliderSession_[3] = {};
    bool buttonGestureFlag_[3] = {};
    bool routingStoredClaim_ = false;  // set by pointer routing when a field took the left press

    std::uint8_t fieldOfKey_[256] = {};
    std::uint8_t swallowUntilRelease_[256] = {};

    bool shortcutsEnabled_ = false;
    bool suppressed_ = false;
    bool workspaceInputActive_ = false;
    bool requireHostForeground_ = true;
    bool foregroundEligible_ = false;
    bool commandPaletteEngaged_ = false;
    DWORD photoshopProcessId_ = 0;

    BriselActivationBindings bindings_;
    BriselStepShortcuts lightnessSteps_;
    BriselStepShortcuts hueSteps_;
    PickerActivation picker_;
    BrushPaletteActivation brushPalette_;
    CommandPaletteActivation commandPalette_;
    BrushModeActivation brushMode_;
    SliderActivation slider_;
    GestureActivation gesture_;
    std::uint64_t sharedSessionCounter_ = 0;

    // Cached foreground context.
    bool foregroundCached_ = false;
    HWND cachedForeground_ = nullptr;
    bool cachedIsPhotoshopRoot_ = false;
    bool cachedInteractionLive_ = false;
    bool cachedTextFocus_ = false;

    POINT lastMouse_{};
    POINT lastCursor_{};

    std::function<bool(POINT)> colorPickerHitTest_;
    std::function<bool(POINT)> brushPaletteHitTest_;
    std::function<std::uint64_t(HWND)> paletteWindowQuery_;
    std::function<HWND(POINT)> paletteWindowAtPoint_;
    std::function<bool(POINT)> commandPaletteHitTest_;
    std::function<std::optional<BriselHudPointerTarget>(POINT)> wheelTargetQuery_;
    std::function<bool()> searchBoxHasFocus_;
    std::function<HWND(POINT)> searchBoxAt_;
    std::function<bool(POINT)> toolbarHitTest_;
    std::function<bool()> toolbarInteractionOpen_;
    std::function<bool()> countdownHasFocus_;
    std::function<HWND(POINT)> countdownWindowAt_;
    std::function<void(std::string_view)> reportError_;

    BriselInputEvent ring_[kRingCapacity];
    int head_ = 0;
    int count_ = 0;
    bool overflow_ = false;
};

}  // namespace brisel
