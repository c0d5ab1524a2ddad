// What the run function's steps do to the components, driven over fakes of the input controller,
// the protocol server, the brush gesture and every HUD: input dispatch of each event kind, the
// tick's effects step by step and over whole ticks, and the shutdown's clearing and order.

#include "native/app/operation_error_presenter.h"
#include "native/app/operation_error_window.h"
#include "native/app/program/input_dispatch.h"
#include "native/app/program/run_callbacks.h"
#include "native/app/program/run_components.h"
#include "native/app/program/run_loop.h"
#include "native/app/program/run_shutdown.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/bridge/command_queue.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/snapshot_mailboxes.h"
#include "native/bridge/state_read_requests.h"
#include "native/bridge/state_read_scheduler.h"
#include "native/color_picker/color_edit_session.h"
#include "native/update/update_checker.h"
#include "native/update/update_manager.h"
#include "tests/app/program_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <span>
#include <utility>

namespace brisel::program {
namespace {

using test::CallList;

// Formats a point as "x,y", e.g. {10, 20} gives "10,20", which is the form the expected call texts
// use for positions.
std::string At(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// Records only whether a callback was given ("set") or emptied ("null"), so the shutdown tables
// can check that a holder was cleared without calling the function.
template <class F>
std::string Held(const F& f) {
    return f ? "set" : "null";
}

// Scripted input controller: events plays the controller's ring of input events, and each flag or
// session field is what the matching query answers, so a test sets the controller's state directly
// before dispatching.
class StepInput final : public seam::InputController {
public:
    explicit StepInput(CallList& calls) : calls_(calls) {}
    std::deque<BriselInputEvent> events;
    bool accepting = true;
    bool otherButton = false;
    bool pickerShown = false;
    bool persistentShown = false;
    bool gestureActive = false;
    bool workspaceActive = false;
    bool holdReady = false;
    bool modeKeyHeld = false;
    bool sliderKeyHeld = false;
    std::uint64_t brushSession = 0;
    std::uint64_t modeSession = 0;
    std::uint64_t sliderSession = 0;
    POINT cursor{};
    std::optional<POINT> pointer;  // where the pointer is now; none when the system cannot tell

    // Hands out events first in, first out, and returns false once the deque is empty, which is
    // what ends a drain of the queue.
    bool TakeInputEvent(BriselInputEvent* out) override {
        if (events.empty()) return false;
        *out = events.front();
        events.pop_front();
        return true;
    }
    void Poll() override { calls_.Add("input.Poll"); }
    void UninstallHooks() override { calls_.Add("input.UninstallHooks"); }
    bool IsAcceptingInput() const override { return accepting; }
    // Interaction, pointer capture and HUD drag are never reported as active, so no step under
    // test sees any of them held.
    bool HasActiveInteraction() const override { return false; }
    bool HasPointerCapture() const override { return false; }
    bool IsHudDragActive() const override { return false; }
    bool IsButtonHeldForOtherSession(std::uint64_t) const override { return otherButton; }
    // A picker counts as shown when either the quick flag or the persistent flag is set, so the
    // two can be scripted apart while the query sees both.
    bool IsColorPickerShown() const override { return pickerShown || persistentShown; }
    bool IsBrushGestureActive() const override { return gestureActive; }
    bool IsBrushModePaletteKeyHeld() const override { return modeKeyHeld; }
    bool IsBrushPaletteHoldReady() const override { return holdReady; }
    bool IsColorSliderKeyHeld() const override { return sliderKeyHeld; }
    bool IsWorkspaceInputActive() const override { return workspaceActive; }
    POINT GetActivationCursorPosition() const override { return cursor; }
    // Returns false while pointer is unset, which is how rows model a system that cannot tell
    // where the pointer is.
    bool CursorPosition(POINT* point) const override {
        if (!pointer) return false;
        *point = *pointer;
        return true;
    }
    std::uint64_t BrushPaletteSession() const override { return brushSession; }
    std::uint64_t BrushModePaletteSession() const override { return modeSession; }
    std::uint64_t ColorSliderSession() const override { return sliderSession; }
    // The gesture session is always 0, unlike the palette and slider sessions that tests set.
    std::uint64_t BrushGestureSession() const override { return 0; }
    void SetShortcutsEnabled(bool enabled) override {
        calls_.Add(std::string("input.SetShortcutsEnabled ") + (enabled ? "1" : "0"));
    }
    void SetShortcutsSuppressed(bool suppressed) override {
        calls_.Add(std::string("input.SetShortcutsSuppressed ") + (suppressed ? "1" : "0"));
    }
    // Stores the flag without recording it, so handoff tests check workspaceActive itself after a
    // tick instead of looking for a call.
    void SetWorkspaceInputActive(bool active) override { workspaceActive = active; }
    void SetCommandPaletteEngaged(bool engaged) override {
        calls_.Add(std::string("input.SetCommandPaletteEngaged ") + (engaged ? "1" : "0"));
    }
    // Records every call, even one that changes nothing, then acts only when the persistent state
    // actually flips; a repeated value returns right after the record.
    void SetPersistentColorPickerShown(bool shown) override {
        calls_.Add(std::string("input.SetPersistentColorPickerShown ") + (shown ? "1" : "0"));
        if (shown == persistentShown) return;
        persistentShown = shown;
        // While the quick picker is shown no presentation event is queued.
        if (pickerShown) return;
        // The controller tells the picker its new presentation through the ring.
        BriselInputEvent presentation;
        presentation.kind = kBriselEventPickerPresentation;
        // Queues presentation 2 to show the persistent picker and 0 to hide it, the same values
        // the picker-presentation dispatch rows use, so the queued event comes back in through the
        // normal dispatch path.
        presentation.pickerPresentation = shown ? 2 : 0;
        events.push_back(presentation);
    }
    void SetColorPickerHitTest(std::function<bool(POINT)> f) override { calls_.Add("input.SetColorPickerHitTest " + Held(f)); }
    void SetDocumentToolbarHitTest(std::function<bool(POINT)> f) override {
        calls_.Add("input.SetDocumentToolbarHitTest " + Held(f));
    }
    void SetWheelTargetQuery(std::function<std::optional<BriselHudPointerTarget>(POINT)> f) override {
        calls_.Add("input.SetWheelTargetQuery " + Held(f));
    }
    void SetPaletteWindowAtPoint(std::function<HWND(POINT)> f) override {
        calls_.Add("input.SetPaletteWindowAtPoint " + Held(f));
    }
    void SetPaletteWindowQuery(std::function<std::uint64_t(HWND)> f) override {
        calls_.Add("input.SetPaletteWindowQuery " + Held(f));
    }
    void SetCountdownInputWindowQuery(std::function<HWND(POINT)> f) override {
        calls_.Add("input.SetCountdownInputWindowQuery " + Held(f));
    }
    void SetCountdownInputQueries(std::function<bool()> open, std::function<bool()> focus) override {
        calls_.Add("input.SetCountdownInputQueries " + Held(open) + " " + Held(focus));
    }
    void SetCommandPaletteHitTest(std::function<bool(POINT)> f) override {
        calls_.Add("input.SetCommandPaletteHitTest " + Held(f));
    }
    void SetCommandPaletteSearchBoxQueries(std::function<bool()> focus, std::function<HWND(POINT)> at) override {
        calls_.Add("input.SetCommandPaletteSearchBoxQueries " + Held(focus) + " " + Held(at));
    }
    void SetErrorReporter(std::function<void(std::string_view)> f) override { calls_.Add("input.SetErrorReporter " + Held(f)); }

private:
    CallList& calls_;
};

// Scripted protocol server: connection is the id the run sees, and 0 means disconnected; it starts
// at 1, so a test that sets 2 or 3 looks like a new connection to the run.
class StepServer final : public seam::ProtocolServer {
public:
    explicit StepServer(CallList& calls) : calls_(calls) {}
    std::uint64_t connection = 1;
    bool stopping = false;
    int handoffOutcome = kBriselHandoffPending;

    bool IsConnected() const override { return connection != 0; }
    std::uint64_t ConnectionId() const override { return connection; }
    bool IsPluginStopping() const override { return stopping; }
    void Stop() override { calls_.Add("server.Stop"); }
    // Nothing ever arrives from the plug-in through these Take calls, so each tick's intake steps
    // find empty mailboxes.
    bool TakeProductAction(nlohmann::json*) override { return false; }
    bool TakeOperationResult(BriselOperationResult*) override { return false; }
    bool TakeRecordingSnapshot(BriselRecordingSnapshot*) override { return false; }
    bool TakeRecordingFailure(std::string*) override { return false; }
    bool TakeToolNamesSnapshot(BriselToolNamesSnapshot*) override { return false; }
    bool TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot*) override { return false; }
    void BeginWorkspaceInputHandoff(std::uint64_t id, const std::function<void()>& onBegin) override {
        calls_.Add("server.BeginWorkspaceInputHandoff " + std::to_string(id));
        // onBegin runs inside the call, so whatever the run does at the start of a handoff happens
        // before this method returns.
        onBegin();
    }
    void MarkWorkspaceInputHandoffReleased(std::uint64_t id) override {
        calls_.Add("server.MarkWorkspaceInputHandoffReleased " + std::to_string(id));
    }
    // Starts pending; the handoff test switches it to a confirmed or closed outcome between ticks
    // to drive the answer on the channel.
    int PollWorkspaceInputHandoff(std::uint64_t) override { return handoffOutcome; }
    void ClearWorkspaceInputHandoff() override {}

private:
    CallList& calls_;
};

class StepGestures final : public seam::BrushGestures {
public:
    explicit StepGestures(CallList& calls) : calls_(calls) {}
    std::function<void()> onCancel;  // what the gesture's end tells the input controller
    void HandleInputEvent(const BriselInputEvent& e) override {
        calls_.Add("gestures.HandleInputEvent " + std::to_string(e.kind));
    }
    void Track(POINT, bool) override { calls_.Add("gestures.Track"); }
    void Revalidate() override { calls_.Add("gestures.Revalidate"); }
    void Cancel() override {
        // The call is recorded before onCancel runs, so any calls made by the hook come after
        // "gestures.Cancel" in the list.
        calls_.Add("gestures.Cancel");
        // A test hooks this to clear input.gestureActive, so later steps in the same tick see the
        // gesture ended.
        if (onCancel) onCancel();
    }
    void CancelIfActive() override { calls_.Add("gestures.CancelIfActive"); }
    void ResumeAfterStateRead(std::uint64_t, POINT) override {}
    void AbandonStateRead() override {}
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot&) override {}
    bool HandleOperationResult(const BriselOperationResult&) override { return false; }
    void SetErrorReporter(std::function<void(std::string_view)> f) override {
        calls_.Add("gestures.SetErrorReporter " + Held(f));
    }

private:
    CallList& calls_;
};

// Brush HUD fake that marks cleared snapshots "empty", the same way the toolbar and mode palette
// fakes do, so a brush reset shows up in each view.
class StepBrushHud final : public seam::BrushParameterDisplay {
public:
    explicit StepBrushHud(CallList& calls) : calls_(calls) {}
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& s) override {
        calls_.Add(s == BriselBrushStateSnapshot{} ? "hud.ApplyBrushStateSnapshot empty" : "hud.ApplyBrushStateSnapshot");
    }
    void SetBrushSynchronizationStatus(bool, std::string_view) override {}
    void SetPresentationChangeHandler(std::function<void()> f) override {
        calls_.Add("hud.SetPresentationChangeHandler " + Held(f));
    }

private:
    CallList& calls_;
};

class StepToolbar final : public seam::InertDocumentToolbar {
public:
    explicit StepToolbar(CallList& calls) : calls_(calls) {}
    std::function<void()> onRefresh;  // what happens while the context is refreshed
    bool pickerRequest = false;
    bool wantsBrush = false;
    bool wantsColor = false;
    bool menuOpen = false;  // a toolbar menu holds Skewline results back
    std::string currentTool;
    BriselBrushStateSnapshot brush;  // the last brush state its dials were given
    POINT center{};

    // Runs onRefresh during the refresh and always reports success, so a test can simulate the
    // toolbar moving while its context is refreshed.
    bool RefreshContextNow(DWORD, bool) override {
        calls_.Add("toolbar.RefreshContextNow");
        if (onRefresh) onRefresh();
        return true;
    }
    void HandlePointerEvent(UINT message, POINT point, std::uint64_t, bool, bool, bool,
                            std::optional<RECT>) override {
        // Records the message and the point but drops the session and flag arguments, so toolbar
        // rows can only tell events apart by message and position.
        calls_.Add("toolbar.HandlePointerEvent " + std::to_string(message) + " " + At(point));
    }
    void HandleMenuWheel(POINT, int delta) override { calls_.Add("toolbar.HandleMenuWheel " + std::to_string(delta)); }
    void Hide(std::string_view, std::source_location) override { calls_.Add("toolbar.Hide"); }
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& s) override {
        calls_.Add(s == BriselBrushStateSnapshot{} ? "toolbar.ApplyBrushStateSnapshot empty" : "toolbar.ApplyBrushStateSnapshot");
        // Keeps the last snapshot so a test can read the dials' tool, size and opacity after a
        // tick, not just see that a call happened.
        brush = s;
    }
    void ApplyColorState(std::int32_t foreground, std::int32_t background, bool known) override {
        char text[64];
        // Prints each colour as at least six hex digits: foreground {200, 40, 10} becomes
        // "#c8280a". Even eight digits per colour, about 45 characters in all, fit in the 64-byte
        // buffer.
        std::snprintf(text, sizeof(text), "toolbar.ApplyColorState #%06x #%06x %d", static_cast<unsigned>(foreground),
                      static_cast<unsigned>(background), known ? 1 : 0);
        calls_.Add(text);
    }
    void SetSkewlineState(bool installed, bool ready) override {
        calls_.Add(std::string("toolbar.SetSkewlineState ") + (installed ? "1" : "0") + " " + (ready ? "1" : "0"));
    }
    // Holding a toolbar menu open is the only thing that makes this false, and that is how the
    // skewline test holds results back.
    bool CanApplySkewlineState() const override { return !menuOpen; }
    std::string CurrentTool() const override { return currentTool; }
    // The request is one-shot: exchange returns the pending value and clears it, so only the first
    // read after it is set sees true.
    bool ConsumeColorPickerRequest() override { return std::exchange(pickerRequest, false); }
    POINT DocumentViewportCenter() const override { return center; }
    void SetColorPickerActive(bool) override {}
    bool WantsBrushState() const override { return wantsBrush; }
    bool WantsColorState() const override { return wantsColor; }
    void BeginCopyToCommandPalette(POINT point) override { calls_.Add("toolbar.BeginCopyToCommandPalette " + At(point)); }
    void CancelCopyToCommandPalette() override { calls_.Add("toolbar.CancelCopyToCommandPalette"); }
    void SetHookPressQuery(std::function<bool(HWND, POINT*)> f) override { calls_.Add("toolbar.SetHookPressQuery " + Held(f)); }
    void SetPointerReleaseHandler(std::function<void(HWND)> f) override {
        calls_.Add("toolbar.SetPointerReleaseHandler " + Held(f));
    }
    void SetDiagnosticsHandler(std::function<void(std::string_view, std::string_view)> f) override {
        calls_.Add("toolbar.SetDiagnosticsHandler " + Held(f));
    }
    void SetPresentationChangeHandler(std::function<void()> f) override {
        calls_.Add("toolbar.SetPresentationChangeHandler " + Held(f));
    }
    void SetCancelActivationsHandler(std::function<void()> f) override {
        calls_.Add("toolbar.SetCancelActivationsHandler " + Held(f));
    }
    void SetCommandPaletteCopyHandlers(seam::ToolbarCommandPaletteCopyHandlers h) override {
        // Counts as "set" when any of the four handlers is non-empty and as "null" only when all
        // four are empty.
        const bool any = h.paletteShown || h.preview || h.accept || h.end;
        calls_.Add(std::string("toolbar.SetCommandPaletteCopyHandlers ") + (any ? "set" : "null"));
    }
    void SetOperationErrorHandler(std::function<void(std::string_view)> f) override {
        calls_.Add("toolbar.SetOperationErrorHandler " + Held(f));
    }
    void SetSettingsCommitHandler(std::function<bool(const BriselDocumentToolbarProductSettings&)> f) override {
        calls_.Add("toolbar.SetSettingsCommitHandler " + Held(f));
    }

private:
    CallList& calls_;
};

class StepPicker final : public seam::InertColorPicker {
public:
    explicit StepPicker(CallList& calls) : calls_(calls) {}
    seam::PickerPresentation presentation = 0;
    std::int32_t profile = 0;

    // Hiding clears both presentation and profile, so a later Present starts again from profile 0.
    void Hide() override {
        calls_.Add("picker.Hide");
        presentation = 0;
        profile = 0;
    }
    void Present(seam::PickerPresentation p, seam::PickerInvocationPosition at) override {
        calls_.Add("picker.Present " + std::to_string(p) + " " + At(at.point));
        presentation = p;
        // Only the first Present after a hide sets profile 1; a later Present keeps the profile it
        // already has.
        if (profile == 0) profile = 1;  // a presented picker shows a profile
    }
    void HandlePointerEvent(UINT message, POINT) override { calls_.Add("picker.HandlePointerEvent " + std::to_string(message)); }
    bool AdjustHue(int steps) override {
        calls_.Add("picker.AdjustHue " + std::to_string(steps));
        // The step adjustments always report that the picker changed.
        return true;
    }
    bool AdjustLightness(int steps) override {
        calls_.Add("picker.AdjustLightness " + std::to_string(steps));
        return true;
    }
    void ApplyLayoutSettings(const BriselPopupLayoutProductSettings&) override { calls_.Add("picker.ApplyLayoutSettings"); }
    seam::PickerPresentation CurrentPresentation() const override { return presentation; }
    std::int32_t PresentedProfile() const override { return profile; }
    void SetPresentationChangeHandler(std::function<void()> f) override {
        calls_.Add("picker.SetPresentationChangeHandler " + Held(f));
    }
    void SetErrorReporter(std::function<void(std::string_view)> f) override { calls_.Add("picker.SetErrorReporter " + Held(f)); }

private:
    CallList& calls_;
};

// Slider fake whose opens flag decides whether Show makes it visible, so a test can make a show
// that leaves the sliders hidden.
class StepSliders final : public seam::InertColorSlider {
public:
    explicit StepSliders(CallList& calls) : calls_(calls) {}
    bool visible = false;
    bool opens = true;

    void Show(POINT anchor) override {
        calls_.Add("sliders.Show " + At(anchor));
        visible = opens;
    }
    void Close(bool commit) override {
        calls_.Add(std::string("sliders.Close ") + (commit ? "1" : "0"));
        visible = false;
    }
    bool IsVisible() const override { return visible; }
    void HandlePointerEvent(UINT message, POINT) override { calls_.Add("sliders.HandlePointerEvent " + std::to_string(message)); }
    void SetColorStateAvailable(bool available) override {
        calls_.Add(std::string("sliders.SetColorStateAvailable ") + (available ? "1" : "0"));
    }
    void SetPresentationChangeHandler(std::function<void()> f) override {
        calls_.Add("sliders.SetPresentationChangeHandler " + Held(f));
    }
    void SetErrorReporter(std::function<void(std::string_view)> f) override { calls_.Add("sliders.SetErrorReporter " + Held(f)); }

private:
    CallList& calls_;
};

class StepBrushPalette final : public seam::InertBrushPalette {
public:
    explicit StepBrushPalette(CallList& calls) : calls_(calls) {}
    bool shown = false;
    bool sorting = false;

    // A test sets sorting to model slots being sorted; the digit test expects no group switch
    // while this is true.
    bool IsSorting() const override { return sorting; }

    void SwitchContext(int variant) override { calls_.Add("brush.SwitchContext " + std::to_string(variant)); }
    bool SwitchGroup(int group) override {
        calls_.Add("brush.SwitchGroup " + std::to_string(group));
        return true;
    }
    void ShowAt(POINT point) override {
        calls_.Add("brush.ShowAt " + At(point));
        shown = true;
    }
    void TrackPointer(POINT point) override { calls_.Add("brush.TrackPointer " + At(point)); }
    // Closing always reports success and hides the palette, whether or not it commits.
    bool Close(bool commit) override {
        calls_.Add(std::string("brush.Close ") + (commit ? "1" : "0"));
        shown = false;
        return true;
    }
    void HandlePointerEvent(UINT message, POINT) override { calls_.Add("brush.HandlePointerEvent " + std::to_string(message)); }
    bool IsShown() const override { return shown; }
    void SetPointerClaimHandlers(std::function<BriselNativePointerDelivery(HWND, UINT, unsigned long)> deliver,
                                 std::function<void(HWND)> release) override {
        calls_.Add("brush.SetPointerClaimHandlers " + Held(deliver) + " " + Held(release));
    }
    void SetPresentationChangeHandler(std::function<void()> f) override {
        calls_.Add("brush.SetPresentationChangeHandler " + Held(f));
    }
    void SetOperationErrorHandler(std::function<void(std::string_view)> f) override {
        calls_.Add("brush.SetOperationErrorHandler " + Held(f));
    }

private:
    CallList& calls_;
};

class StepModePalette final : public seam::InertBrushModePalette {
public:
    explicit StepModePalette(CallList& calls) : calls_(calls) {}
    bool visible = false;

    void ShowAt(POINT point) override {
        calls_.Add("mode.ShowAt " + At(point));
        visible = true;
    }
    void TrackPointer(POINT point) override { calls_.Add("mode.TrackPointer " + At(point)); }
    void Close(bool commit) override {
        calls_.Add(std::string("mode.Close ") + (commit ? "1" : "0"));
        visible = false;
    }
    bool IsVisible() const override { return visible; }
    void ApplyBrushStateSnapshot(const BriselBrushStateSnapshot& s) override {
        calls_.Add(s == BriselBrushStateSnapshot{} ? "mode.ApplyBrushStateSnapshot empty" : "mode.ApplyBrushStateSnapshot");
    }
    void SetPointerClaimHandlers(std::function<BriselNativePointerDelivery(HWND, UINT, unsigned long)> deliver,
                                 std::function<void(HWND)> release) override {
        calls_.Add("mode.SetPointerClaimHandlers " + Held(deliver) + " " + Held(release));
    }
    void SetPresentationChangeHandler(std::function<void()> f) override {
        calls_.Add("mode.SetPresentationChangeHandler " + Held(f));
    }
    void SetOperationErrorHandler(std::function<void(std::string_view)> f) override {
        calls_.Add("mode.SetOperationErrorHandler " + Held(f));
    }

private:
    CallList& calls_;
};

// Command palette fake: shown and assigning are read back by the run, and a test sets them to
// model an open palette or one that is assigning a slot.
class StepCommandPalette final : public seam::InertCommandPalette {
public:
    explicit StepCommandPalette(CallList& calls) : calls_(calls) {}
    bool shown = false;
    bool assigning = false;

    void ShowAt(POINT point) override {
        calls_.Add("command.ShowAt " + At(point));
        shown = true;
    }
    void TrackPointer(POINT point) override { calls_.Add("command.TrackPointer " + At(point)); }
    bool SwitchGroup(int group) override {
        calls_.Add("command.SwitchGroup " + std::to_string(group));
        return true;
    }
    bool Close(bool execute) override {
        calls_.Add(std::string("command.Close ") + (execute ? "1" : "0"));
        shown = false;
        return true;
    }
    void HandlePointerEvent(UINT message, POINT, bool, bool) override {
        calls_.Add("command.HandlePointerEvent " + std::to_string(message));
    }
    void HandleMenuWheel(POINT, int delta) override { calls_.Add("command.HandleMenuWheel " + std::to_string(delta)); }
    bool IsAssigningSlot() const override { return assigning; }
    bool IsShown() const override { return shown; }
    void SetPointerClaimHandlers(std::function<bool(HWND)> claimed,
                                 std::function<BriselNativePointerDelivery(HWND, unsigned long, POINT*)> deliver,
                                 std::function<void(HWND)> release) override {
        calls_.Add("command.SetPointerClaimHandlers " + Held(claimed) + " " + Held(deliver) + " " + Held(release));
    }
    void SetPresentationChangeHandler(std::function<void()> f) override {
        calls_.Add("command.SetPresentationChangeHandler " + Held(f));
    }
    void SetOperationErrorHandler(std::function<void(std::string_view)> f) override {
        calls_.Add("command.SetOperationErrorHandler " + Held(f));
    }
    void SetEngagedHandler(std::function<void(bool)> f) override { calls_.Add("command.SetEngagedHandler " + Held(f)); }
    void SetForegroundRefreshHandler(std::function<void()> f) override {
        calls_.Add("command.SetForegroundRefreshHandler " + Held(f));
    }

private:
    CallList& calls_;
};

// Skewline session fake: state and result each hold at most one waiting value, and the loop takes
// each one once.
class StepSkewline final : public seam::InertSkewlineSession {
public:
    explicit StepSkewline(CallList& calls) : calls_(calls) {}
    std::optional<seam::SkewlineState> state;
    std::optional<seam::SkewlineResult> result;

    bool TakeState(seam::SkewlineState* out) override { return Take(state, out); }
    bool TakeToggleResult(seam::SkewlineResult* out) override { return Take(result, out); }
    void Shutdown() override { calls_.Add("skewline.Shutdown"); }

private:
    // Moves the waiting value out and clears it, so a first call returns true and fills out, and a
    // second returns false until a test sets another.
    template <class T>
    static bool Take(std::optional<T>& waiting, T* out) {
        if (!waiting) return false;
        *out = *std::exchange(waiting, std::nullopt);
        return true;
    }
    CallList& calls_;
};

class StepWorkspace final : public seam::InertWorkspaceInputSession {
public:
    explicit StepWorkspace(CallList& calls) : calls_(calls) {}
    bool handoffActive = false;
    // Delivered once through TakeHandoffRequest, which clears it, so only one tick starts the
    // handoff.
    std::optional<seam::WorkspaceInputHandoff> request;  // published by the sibling plug-in
    // Failures wait here first in, first out until the run takes them, whether a completed handoff
    // put them here or a test pushed one in directly.
    std::deque<seam::WorkspaceInputError> failures;

    bool TakeHandoffRequest(seam::WorkspaceInputHandoff* out) override {
        if (!request) return false;
        *out = *std::exchange(request, std::nullopt);
        return true;
    }
    bool IsHandoffActive() const override { return handoffActive; }
    void AcknowledgeHudRelease(const seam::WorkspaceInputHandoff&) override { calls_.Add("workspace.AcknowledgeHudRelease"); }
    // As the channel does: a failed handoff is offered once as the channel's failure.
    void CompleteHandoff(const seam::WorkspaceInputHandoff&, seam::WorkspaceInputError error) override {
        calls_.Add("workspace.CompleteHandoff " + std::to_string(error.code) + " " + std::to_string(error.systemError));
        // Code 0 is treated as success, so only a nonzero code is queued as a failure for the run
        // to take and report.
        if (error.code != 0) failures.push_back(error);
    }
    bool TakeFailure(seam::WorkspaceInputError* out) override {
        if (failures.empty()) return false;
        *out = failures.front();
        failures.pop_front();
        return true;
    }
    // Retiring always finishes at once with kWorkspaceRetireDone, so shutdown never waits on the
    // workspace.
    int Retire() override {
        calls_.Add("workspace.Retire");
        return seam::kWorkspaceRetireDone;
    }

private:
    CallList& calls_;
};

// Holds no CallList; its only part in the tests is the foreground flag that the
// shortcut-suppression step reads.
class StepSettingsWindow final : public seam::InertSettingsWindow {
public:
    bool foreground = false;
    bool IsForeground() const override { return foreground; }
};

// Every component of one run: fakes where the run function holds an interface, the real queues,
// read sets and mailboxes otherwise.
struct RunFixture {
    // queueCapacity sizes the real command queue; rows pass 1 to make the queue full after a
    // single request. report collects report texts in order, replyPump does nothing, and the
    // colour session starts on the server's initial connection, 1.
    explicit RunFixture(std::size_t queueCapacity = 64) : commands(queueCapacity) {
        callbacks.report = [this](std::string_view text) { reports.emplace_back(text); };
        callbacks.replyPump = [] {};
        colorSession.SetConnection(server.connection);
    }

    // Declared before the fakes, since members are built in declaration order and each fake binds
    // this list in its constructor.
    CallList calls;
    StepInput input{calls};
    StepServer server{calls};
    StepGestures gestures{calls};
    StepBrushHud brushHud{calls};
    StepToolbar toolbar{calls};
    StepPicker picker{calls};
    StepSliders sliders{calls};
    StepBrushPalette brushPalette{calls};
    StepModePalette modePalette{calls};
    StepCommandPalette commandPalette{calls};
    StepSkewline skewline{calls};
    StepWorkspace workspace{calls};
    StepSettingsWindow settingsWindow;
    BriselRuntimeDiagnosticsLog log{L""};
    BriselCommandQueue commands;
    test::FakeCommandSink colorSink;
    // The colour session sends through colorSink instead of the command queue, so its requests are
    // counted in colorSink.accepted and never show up in Queued().
    BriselColorEditSession colorSession{&colorSink, nullptr};
    BriselStateReadRequests brushReads{&commands, true};
    BriselStateReadRequests colorReads{&commands, false};
    // Both read sets and the scheduler share commands, so state-read requests land in the same
    // queue that Queued() drains.
    BriselStateReadScheduler stateReads{&commands, &brushReads, &colorReads};
    BriselProductSettings settings;
    BriselBrushStateSnapshotQueue brushSnapshots;
    BriselColorStateSnapshotQueue colorSnapshots;
    BriselBrushPresetSlotAssignmentQueue slotAssignments;
    BriselCurrentToolState currentTool;
    BriselShortcutSuppressionState suppression;
    BriselUpdateChecker updateChecker;
    BriselUpdateManager updateManager{L"", nullptr, BriselDeferredVersionStore{}};
    BriselOperationErrorWindow errorWindow;
    BriselOperationErrorIdleSamples samples;
    // The presenter takes log, samples and errorWindow, which are declared above it and so already
    // exist when it is built.
    BriselOperationErrorPresenter presenter{log, samples, errorWindow};
    std::vector<std::string> reports;
    RunCallbacks callbacks;
    LoopState state;
    // Declared last, since it binds every member above by reference or pointer; those members must
    // exist first and outlive it.
    RunComponents run{.log = log,
                      .workspace = &workspace,
                      .commands = commands,
                      .colorSession = colorSession,
                      .brushReads = brushReads,
                      .colorReads = colorReads,
                      .stateReads = stateReads,
                      .settings = settings,
                      .brushSnapshots = brushSnapshots,
                      .colorSnapshots = colorSnapshots,
                      .slotAssignments = slotAssignments,
                      .currentTool = currentTool,
                      .suppression = suppression,
                      .updateChecker = updateChecker,
                      .skewline = skewline,
                      .updateManager = updateManager,
                      .errorWindow = errorWindow,
                      .presenter = presenter,
                      .toolbar = toolbar,
                      .server = server,
                      .settingsWindow = settingsWindow,
                      .picker = picker,
                      .sliders = sliders,
                      .brushHud = brushHud,
                      .brushPalette = brushPalette,
                      .commandPalette = commandPalette,
                      .modePalette = modePalette,
                      .input = input,
                      .gestures = gestures,
                      .callbacks = callbacks,
                      .state = state};

    void Dispatch(const BriselInputEvent& event) { DispatchInputEvent(run, event); }
    // Builds a new ComponentTick on each call and runs only the listed steps, in the listed order,
    // so whatever carries over between calls lives in run and state.
    void Tick(std::initializer_list<TickStep> steps) {
        ComponentTick tick(run);
        for (TickStep step : steps) tick.Run(step);
    }
    // One whole tick in the loop's own order; `afterEachStep` looks at the components between steps.
    void WholeTick(std::function<void()> afterEachStep = nullptr) {
        // Wraps ComponentTick so RunTick picks the steps and their order, while after_ runs
        // between steps to sample the components mid-tick.
        class Watched final : public TickSteps {
        public:
            Watched(RunComponents& run, std::function<void()> after) : tick_(run), after_(std::move(after)) {}
            void Run(TickStep step) override {
                tick_.Run(step);
                if (after_) after_();
            }

        private:
            ComponentTick tick_;
            std::function<void()> after_;
        } tick(run, std::move(afterEachStep));
        RunTick(tick);
    }
    // Pops everything, so the queue is empty afterwards and a second call returns nothing new;
    // tests use this as the plug-in's side taking requests.
    std::vector<BriselPluginRequest> Queued() {
        std::vector<BriselPluginRequest> out;
        BriselPluginRequest request;
        while (commands.PopFront(&request)) out.push_back(request);
        return out;
    }
};

// The default point {10, 20} is why so many expected call texts read "10,20".
BriselInputEvent Event(std::int32_t kind, UINT message, std::uint64_t session = 0, POINT point = {10, 20}) {
    BriselInputEvent event;
    event.kind = kind;
    event.message = message;
    event.sessionKey = session;
    event.point = point;
    return event;
}

// --- Input dispatch ------------------------------------------------------------------------------

TEST(ProgramDispatch, EachPointerKindReachesItsHud) {
    struct Row {
        std::int32_t kind;
        UINT message;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {kBriselEventColorPickerPointer, WM_MOUSEMOVE, {"picker.HandlePointerEvent 512"}},
        {kBriselEventBrushGesturePointer, WM_MOUSEMOVE, {"gestures.HandleInputEvent 2"}},
        {kBriselEventBrushGestureKey, WM_KEYUP, {"gestures.HandleInputEvent 13"}},
        {kBriselEventCommandPalettePointer, WM_LBUTTONDOWN,
         {"command.HandlePointerEvent 513", "input.SetCommandPaletteEngaged 0"}},
        {kBriselEventCommandPalettePointer, WM_MOUSEWHEEL,
         {"command.HandleMenuWheel 120", "input.SetCommandPaletteEngaged 0"}},
        {kBriselEventDocumentToolbarPointer, WM_MOUSEMOVE, {"toolbar.HandlePointerEvent 512 10,20"}},
        {kBriselEventDocumentToolbarPointer, WM_MOUSEWHEEL, {"toolbar.HandleMenuWheel 120"}},
    };
    // Each row gets a fresh fixture, so the call list holds only what one event did.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + " " + std::to_string(row.message));
        RunFixture f;
        BriselInputEvent event = Event(row.kind, row.message);
        // wheelDelta is set on every event, but only the wheel rows expect it to appear (as 120);
        // the command-palette rows also expect the engaged flag to be set back to 0 after the
        // palette handles the event.
        event.wheelDelta = 120;
        f.Dispatch(event);
        EXPECT_EQ(f.calls.calls, row.expected);
    }
}

TEST(ProgramDispatch, EraserAndSmudgeKeysAskForTheirToolAndOpenThePaletteOnceTheHoldIsReady) {
    struct Row {
        const char* name;
        std::int32_t variant;
        bool connected;
        bool queueFull;
        bool holdReady;
        const char* tool;  // the quick action queued, or null
        std::vector<std::string> reports;
        std::vector<std::string> calls;
    };
    // Variant 0 is the brush key, 1 the eraser and 2 smudge, as the row names say. Only rows whose
    // hold is ready open the palette, and only the eraser and smudge rows queue a quick tool
    // action.
    const Row rows[] = {
        {"brush key: no tool request", 0, true, false, true, nullptr, {},
         {"brush.SwitchContext 0", "brush.ShowAt 10,20", "brush.TrackPointer 10,20"}},
        {"eraser key", 1, true, false, false, "eraserTool", {}, {}},
        {"smudge key with the hold ready", 2, true, false, true, "smudgeTool", {},
         {"brush.SwitchContext 2", "brush.ShowAt 10,20", "brush.TrackPointer 10,20"}},
        {"eraser key while disconnected", 1, false, false, true, nullptr, {}, {}},
        {"eraser key with a full queue", 1, true, true, false, nullptr, {"Could not queue the Photoshop tool selection."}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Capacity 1 together with the prefilled request below leaves no room for the eraser's
        // tool request, which must then be refused with a report.
        RunFixture f(row.queueFull ? 1 : 64);
        if (row.queueFull) {
            // Fills the one slot, so the queue holds exactly one request before the dispatch.
            ASSERT_EQ(f.commands.Enqueue(BriselMakeQuickActionRequest("tool", "brushTool"), nullptr), kBriselEnqueueAccepted);
        }
        f.server.connection = row.connected ? 1 : 0;
        f.input.brushSession = 7;
        f.input.holdReady = row.holdReady;
        BriselInputEvent event = Event(kBriselEventBrushPaletteKey, WM_KEYDOWN, 7);
        event.variant = row.variant;
        event.activationCursor = POINT{10, 20};
        f.Dispatch(event);
        auto queued = f.Queued();
        if (row.queueFull) {
            // Only the request that filled it.
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0].action, "brushTool");
            queued.clear();
        }
        if (row.tool == nullptr) {
            EXPECT_TRUE(queued.empty());
        } else {
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0].type, kBriselRequestQuickAction);
            EXPECT_EQ(queued[0].kind, "tool");
            EXPECT_EQ(queued[0].action, row.tool);
        }
        EXPECT_EQ(f.reports, row.reports);
        EXPECT_EQ(f.calls.calls, row.calls);
        // The key-down always records its session as pending, even when nothing opens; ownership
        // passes only when the palette actually opened.
        EXPECT_EQ(f.state.activations.brushPending, 7u);
        EXPECT_EQ(f.state.activations.brushOwner, row.calls.empty() ? 0u : 7u);
    }
}

TEST(ProgramDispatch, ADeferredPaletteOpensOnlyForItsOwnHeldSession) {
    struct Row {
        const char* name;
        bool brush;  // else the brush-mode palette
        std::uint64_t controllerSession;
        bool held;
        bool connected;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"brush palette once the hold is ready", true, 7, true, true,
         {"brush.SwitchContext 2", "brush.ShowAt 10,20", "brush.TrackPointer 30,40"}},
        {"brush palette before the hold", true, 7, false, true, {}},
        {"brush palette of an older session", true, 8, true, true, {}},
        {"brush palette while disconnected", true, 7, true, false, {}},
        {"mode palette while its key is held", false, 7, true, true, {"mode.ShowAt 10,20", "mode.TrackPointer 10,20"}},
        {"mode palette of an older session", false, 8, true, true, {}},
    };
    // Row 1 shows why two positions are used: the palette opens at the stored pending cursor {10,
    // 20}, then tracks the controller's current cursor {30, 40}.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.server.connection = row.connected ? 1 : 0;
        f.input.cursor = POINT{30, 40};
        ActivationState& a = f.state.activations;
        if (row.brush) {
            a.brushPending = 7;
            a.brushPendingVariant = 2;
            a.brushPendingCursor = POINT{10, 20};
            // Setting a controller session other than the pending 7 models an older session's
            // pending opening, which must stay closed.
            f.input.brushSession = row.controllerSession;
            f.input.holdReady = row.held;
        } else {
            a.modePending = 7;
            a.modePendingPoint = POINT{10, 20};
            f.input.modeSession = row.controllerSession;
            f.input.modeKeyHeld = row.held;
        }
        // Runs the deferred openings on their own, outside any tick, so only this step's effects
        // are checked.
        RunDeferredPaletteOpenings(f.run);
        EXPECT_EQ(f.calls.calls, row.expected);
        EXPECT_EQ(row.brush ? a.brushOwner : a.modeOwner, row.expected.empty() ? 0u : 7u);
    }
}

TEST(ProgramDispatch, ADigitWhileTheBrushKeyIsHeldSwitchesToThatGroup) {
    struct Row {
        const char* name;
        std::uint64_t pending;  // the held brush key's session; the digit is session 7's
        std::uint64_t owner;
        std::int32_t variant;
        bool sorting;
        bool connected;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"open palette: the group changes under the pointer", 7, 7, 0, false, true,
         {"brush.SwitchContext 0", "brush.SwitchGroup 3", "brush.TrackPointer 30,40"}},
        {"palette not open yet: it opens on that group", 7, 0, 0, false, true,
         {"brush.SwitchContext 0", "brush.SwitchGroup 3"}},
        {"the eraser palette's digits switch nothing", 7, 7, 1, false, true, {}},
        {"a digit of an older session", 6, 6, 0, false, true, {}},
        {"while slots are being sorted", 7, 7, 0, true, true, {}},
        {"while disconnected", 7, 7, 0, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.server.connection = row.connected ? 1 : 0;
        f.brushPalette.sorting = row.sorting;
        f.state.activations.brushPending = row.pending;
        f.state.activations.brushOwner = row.owner;
        f.state.activations.brushLastPointer = POINT{30, 40};
        // The digit is sent as session 7 with param 3 as the group, so the expected texts read
        // "SwitchGroup 3".
        BriselInputEvent digit = Event(kBriselEventBrushPaletteKey, kBriselGroupDigitMessage, 7);
        digit.variant = row.variant;
        digit.param = 3;
        f.Dispatch(digit);
        EXPECT_EQ(f.calls.calls, row.expected);
    }
}

TEST(ProgramDispatch, AKeyPressedWhileAnotherButtonIsHeldOpensItsPaletteAtTheCurrentPointer) {
    // The key went down while a button of another activation was held: the activation's own point is
    // stale by the time the palette opens.
    const std::string lost = "Could not capture the palette position after the previous pointer release.";
    struct Row {
        const char* name;
        std::int32_t kind;  // key-down of the brush or brush-mode palette; else the deferred brush opening
        std::optional<POINT> pointer;
        std::vector<std::string> expected;
        std::vector<std::string> reports;
    };
    const Row rows[] = {
        {"brush palette", kBriselEventBrushPaletteKey, POINT{300, 200},
         {"brush.SwitchContext 0", "brush.ShowAt 300,200", "brush.TrackPointer 300,200"}, {}},
        {"brush palette, pointer unknown", kBriselEventBrushPaletteKey, std::nullopt, {}, {lost}},
        {"brush-mode palette", kBriselEventBrushModePaletteKey, POINT{300, 200},
         {"mode.ShowAt 300,200", "mode.TrackPointer 300,200"}, {}},
        {"brush-mode palette, pointer unknown", kBriselEventBrushModePaletteKey, std::nullopt, {}, {lost}},
        {"brush palette opened once its hold is ready", 0, POINT{300, 200},
         {"brush.SwitchContext 0", "brush.ShowAt 300,200", "brush.TrackPointer 300,200"}, {}},
        {"brush palette opened once its hold is ready, pointer unknown", 0, std::nullopt, {}, {lost}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.input.brushSession = 7;
        f.input.modeSession = 7;
        f.input.holdReady = true;
        f.input.modeKeyHeld = true;
        f.input.cursor = POINT{10, 20};
        f.input.pointer = row.pointer;
        // Kind 0 is not a key event; it selects the deferred opening path, where the pending flag
        // brushPendingOtherButton stands in for the event's otherButtonHeld.
        if (row.kind == 0) {
            f.state.activations.brushPending = 7;
            f.state.activations.brushPendingCursor = POINT{10, 20};
            f.state.activations.brushPendingOtherButton = true;
            RunDeferredPaletteOpenings(f.run);
        } else {
            BriselInputEvent down = Event(row.kind, WM_KEYDOWN, 7, POINT{10, 20});
            down.activationCursor = POINT{10, 20};
            // With another button held, the rows expect the palette at the current pointer
            // (300,200) instead of the activation point (10,20), and a report when the pointer is
            // unknown.
            down.otherButtonHeld = 1;
            f.Dispatch(down);
        }
        EXPECT_EQ(f.calls.calls, row.expected);
        EXPECT_EQ(f.reports, row.reports);
        const ActivationState& a = f.state.activations;
        const bool brush = row.kind != kBriselEventBrushModePaletteKey;
        // When the pointer is unknown the pending session is also dropped, so a later tick cannot
        // open it at a stale point.
        EXPECT_EQ(brush ? a.brushPending : a.modePending, row.pointer ? 7u : 0u) << "a palette that cannot be placed is dropped";
    }
}

TEST(ProgramDispatch, AQuickTapOfTheEraserKeyStillShowsItsPaletteAndCommits) {
    RunFixture f;
    // Only a key-up is sent, with no key-down before it; pending is set by hand and heldLong is 1.
    BriselInputEvent release = Event(kBriselEventBrushPaletteKey, WM_KEYUP, 7, POINT{50, 60});
    release.variant = 1;
    release.heldLong = 1;
    release.activationCursor = POINT{10, 20};
    f.state.activations.brushPending = 7;
    f.Dispatch(release);
    // The palette opens at the activation cursor (10,20), tracks the release point (50,60) twice
    // and then commits. Afterwards both owner and pending are cleared, so a later event of session
    // 7 finds nothing.
    EXPECT_EQ(f.calls.calls, (std::vector<std::string>{"brush.SwitchContext 1", "brush.ShowAt 10,20",
                                                       "brush.TrackPointer 50,60", "brush.TrackPointer 50,60",
                                                       "brush.Close 1"}));
    EXPECT_EQ(f.state.activations.brushOwner, 0u);
    EXPECT_EQ(f.state.activations.brushPending, 0u);
}

TEST(ProgramDispatch, ColorResetExchangeAndStepsNeedTheConnectedPlugin) {
    struct Row {
        const char* name;
        std::int32_t kind;
        bool connected;
        bool stopping;
        int sinkAnswer;
        std::size_t requests;
        std::vector<std::string> calls;
        std::vector<std::string> reports;
    };
    // Reset and exchange rows all expect this cancel sent to the picker first, so the picker's
    // drag ends even when nothing can be queued.
    const std::string cancel = "picker.HandlePointerEvent " + std::to_string(kBriselCancelMessage);
    const Row rows[] = {
        {"reset", kBriselEventResetColors, true, false, kBriselEnqueueAccepted, 1, {cancel}, {}},
        {"exchange", kBriselEventExchangeColors, true, false, kBriselEnqueueAccepted, 1, {cancel}, {}},
        {"reset while disconnected: the picker's drag still ends", kBriselEventResetColors, false, false,
         kBriselEnqueueAccepted, 0, {cancel}, {}},
        {"exchange while the plug-in stops", kBriselEventExchangeColors, true, true, kBriselEnqueueAccepted, 0, {cancel}, {}},
        {"reset refused by the queue", kBriselEventResetColors, true, false, kBriselEnqueueNoRoom, 0, {cancel},
         {"Could not queue the Photoshop default-colors reset."}},
        {"exchange refused by the queue", kBriselEventExchangeColors, true, false, kBriselEnqueueNoRoom, 0, {cancel},
         {"Could not queue the Photoshop foreground/background exchange."}},
        {"hue step", kBriselEventHueStep, true, false, kBriselEnqueueAccepted, 0, {"picker.AdjustHue -1"}, {}},
        {"lightness step", kBriselEventLightnessStep, true, false, kBriselEnqueueAccepted, 0, {"picker.AdjustLightness -1"}, {}},
        {"hue step while disconnected", kBriselEventHueStep, false, false, kBriselEnqueueAccepted, 0, {}, {}},
        {"lightness step while the plug-in stops", kBriselEventLightnessStep, true, true, kBriselEnqueueAccepted, 0, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.server.connection = row.connected ? 1 : 0;
        f.server.stopping = row.stopping;
        f.colorSink.answer = row.sinkAnswer;
        BriselInputEvent event = Event(row.kind, WM_KEYDOWN);
        // param -1 is the step count, which the step rows expect to see passed through, as
        // "AdjustHue -1".
        event.param = -1;
        f.Dispatch(event);
        // Colour requests go through the colour session to colorSink, so they are counted there
        // rather than in the command queue.
        EXPECT_EQ(f.colorSink.accepted.size(), row.requests);
        EXPECT_EQ(f.calls.calls, row.calls);
        EXPECT_EQ(f.reports, row.reports);
    }
}

TEST(ProgramDispatch, LateEventsOfAnotherSessionNeverReachTheNewerActivation) {
    // Session 5 owns every palette; session 4's events arrive late.
    struct Row {
        const char* name;
        std::int32_t kind;
        UINT message;
        std::uint64_t session;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"brush palette key-up of the older session", kBriselEventBrushPaletteKey, WM_KEYUP, 4, {}},
        {"brush palette pointer of the older session", kBriselEventBrushPalettePointer, WM_MOUSEMOVE, 4, {}},
        {"mode palette key-up of the older session", kBriselEventBrushModePaletteKey, WM_KEYUP, 4, {}},
        {"mode palette pointer of the older session", kBriselEventBrushModePalettePointer, WM_MOUSEMOVE, 4, {}},
        {"slider key-up of the older session", kBriselEventColorSliderKey, WM_KEYUP, 4, {}},
        {"slider pointer of the older session", kBriselEventColorSliderPointer, WM_MOUSEMOVE, 4, {}},
        {"brush palette key-up of the owner commits", kBriselEventBrushPaletteKey, WM_KEYUP, 5,
         {"brush.TrackPointer 10,20", "brush.Close 1"}},
        {"brush palette pointer of the owner", kBriselEventBrushPalettePointer, WM_MOUSEMOVE, 5,
         {"brush.HandlePointerEvent 512"}},
        {"mode palette key-up of the owner commits", kBriselEventBrushModePaletteKey, WM_KEYUP, 5,
         {"mode.TrackPointer 10,20", "mode.Close 1"}},
        {"mode palette pointer of the owner", kBriselEventBrushModePalettePointer, WM_MOUSEMOVE, 5,
         {"mode.TrackPointer 10,20"}},
        {"slider key-up of the owner commits", kBriselEventColorSliderKey, WM_KEYUP, 5, {"sliders.Close 1"}},
        {"slider pointer of the owner", kBriselEventColorSliderPointer, WM_MOUSEMOVE, 5, {"sliders.HandlePointerEvent 512"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        // Session 5 owns all three palettes; the row's session decides whether an event is the
        // owner's or a late one from session 4.
        f.state.activations.brushOwner = 5;
        f.state.activations.modeOwner = 5;
        f.state.activations.sliderOwner = 5;
        BriselInputEvent event = Event(row.kind, row.message, row.session);
        // heldLong is set so that an owner's key-up takes the commit path.
        event.heldLong = 1;
        f.Dispatch(event);
        EXPECT_EQ(f.calls.calls, row.expected);
        // Only the owner's key-up gives up ownership; every other row expects owner 5 to remain.
        const std::uint64_t owner = row.message == WM_KEYUP && row.session == 5 ? 0u : 5u;
        // Pointer kinds have no owner field to check, so kept is null for them and only the call
        // expectations apply.
        const std::uint64_t* const kept = row.kind == kBriselEventBrushPaletteKey       ? &f.state.activations.brushOwner
                                          : row.kind == kBriselEventBrushModePaletteKey ? &f.state.activations.modeOwner
                                          : row.kind == kBriselEventColorSliderKey      ? &f.state.activations.sliderOwner
                                                                                        : nullptr;
        if (kept != nullptr) {
            EXPECT_EQ(*kept, owner);
        }
    }
}

TEST(ProgramDispatch, AToolbarPressIsDroppedWhenTheToolbarMovedWhileItsContextWasRefreshed) {
    struct Row {
        const char* name;
        UINT message;
        bool movesDuringRefresh;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"press", WM_LBUTTONDOWN, false, {"toolbar.RefreshContextNow", "toolbar.HandlePointerEvent 513 10,20"}},
        {"press while the toolbar moves", WM_LBUTTONDOWN, true, {"toolbar.RefreshContextNow"}},
        {"middle release while the toolbar moves", WM_MBUTTONUP, true, {"toolbar.RefreshContextNow"}},
        {"a move needs no fresh context", WM_MOUSEMOVE, true, {"toolbar.HandlePointerEvent 512 10,20"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        // Bumping presentationChanges during the refresh simulates the toolbar moving; the rows
        // expect a press or a middle release to be dropped after the refresh.
        if (row.movesDuringRefresh) f.toolbar.onRefresh = [&f] { ++f.state.presentationChanges; };
        f.Dispatch(Event(kBriselEventDocumentToolbarPointer, row.message));
        EXPECT_EQ(f.calls.calls, row.expected);
    }
}

TEST(ProgramDispatch, CommandPaletteKeys) {
    struct Row {
        const char* name;
        UINT message;
        bool shown;
        bool assigning;
        bool positionValid;
        bool fromToolbar;
        std::vector<std::string> expected;
        std::vector<std::string> reports;
    };
    // Digits are sent with param 3, so the expected switch is "command.SwitchGroup 3". The cancel
    // message number is spelled out here because the no-position row expects it sent to the
    // toolbar.
    const std::string cancel = std::to_string(kBriselCancelMessage);
    const Row rows[] = {
        {"key-down opens at the pointer", WM_KEYDOWN, false, false, true, false,
         {"command.ShowAt 10,20", "command.TrackPointer 10,20"}, {}},
        {"key-down during a toolbar middle drag starts the copy", WM_KEYDOWN, false, false, true, true,
         {"command.ShowAt 10,20", "command.TrackPointer 10,20", "toolbar.BeginCopyToCommandPalette 10,20"}, {}},
        {"key-down without a position", WM_KEYDOWN, false, false, false, true,
         {"toolbar.HandlePointerEvent " + cancel + " 0,0"},
         {"Could not capture the command palette invocation position."}},
        {"key-up executes", WM_KEYUP, true, false, true, false,
         {"toolbar.CancelCopyToCommandPalette", "command.TrackPointer 10,20", "command.Close 1"}, {}},
        {"key-up while a slot is being assigned keeps the palette", WM_KEYUP, true, true, true, false,
         {"toolbar.CancelCopyToCommandPalette"}, {}},
        {"cancel closes without executing", kBriselCancelMessage, true, true, true, false,
         {"toolbar.CancelCopyToCommandPalette", "command.Close 0"}, {}},
        {"digit switches the group", kBriselGroupDigitMessage, true, false, true, false,
         {"command.SwitchGroup 3", "command.TrackPointer 10,20"}, {}},
        {"digit while assigning", kBriselGroupDigitMessage, true, true, true, false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.commandPalette.shown = row.shown;
        f.commandPalette.assigning = row.assigning;
        BriselInputEvent event = Event(kBriselEventCommandPaletteKey, row.message);
        event.positionValid = row.positionValid ? 1 : 0;
        // toolbarMiddleDrag marks a key-down during a toolbar middle drag, which the row expects
        // to start copying to the command palette at the same point.
        event.toolbarMiddleDrag = row.fromToolbar ? 1 : 0;
        event.param = 3;
        f.Dispatch(event);
        EXPECT_EQ(f.calls.calls, row.expected);
        EXPECT_EQ(f.reports, row.reports);
    }
}

TEST(ProgramDispatch, PickerPresentationFollowsTheController) {
    struct Row {
        const char* name;
        std::int32_t presentation;
        bool controllerShows;
        bool positionValid;
        std::vector<std::string> expected;
        std::vector<std::string> reports;
    };
    const Row rows[] = {
        {"hide", 0, false, true, {"picker.Hide"}, {}},
        {"quick picker at the pointer", 1, true, true, {"picker.Present 1 10,20"}, {}},
        {"persistent picker", 2, true, true, {"picker.Present 2 10,20"}, {}},
        {"no position", 1, true, false, {"picker.Hide"}, {"Could not capture the quick color picker invocation position."}},
        {"the controller already let go", 1, false, true, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        // controllerShows models whether the controller still shows a picker; when it has already
        // let go, the row expects the stale event to be ignored.
        f.input.pickerShown = row.controllerShows;
        BriselInputEvent event = Event(kBriselEventPickerPresentation, 0);
        event.pickerPresentation = row.presentation;
        event.positionValid = row.positionValid ? 1 : 0;
        f.Dispatch(event);
        EXPECT_EQ(f.calls.calls, row.expected);
        EXPECT_EQ(f.reports, row.reports);
    }
}

TEST(ProgramDispatch, TheSliderKeyOpensTheSlidersWithoutAColourUntilARead) {
    RunFixture f;
    // colorKnown and a slider read mark are set first, so the test can check that opening the
    // sliders forgets both and shows no colour until a new read.
    f.state.colorKnown = true;
    f.state.colorReads.slider = 1;
    f.input.sliderSession = 3;
    f.input.sliderKeyHeld = true;
    f.Dispatch(Event(kBriselEventColorSliderKey, WM_KEYDOWN, 3));
    EXPECT_EQ(f.calls.calls, (std::vector<std::string>{"sliders.SetColorStateAvailable 0", "sliders.Show 10,20"}));
    EXPECT_EQ(f.state.activations.sliderOwner, 3u);
    EXPECT_TRUE(f.state.sliderOpened);
    EXPECT_FALSE(f.state.colorKnown);
    EXPECT_EQ(f.state.colorReads.slider, 0u);
    // Released while the plug-in is gone: closed without a commit.
    f.server.connection = 0;
    f.Dispatch(Event(kBriselEventColorSliderKey, WM_KEYUP, 3));
    EXPECT_EQ(f.calls.calls.back(), "sliders.Close 0");
    EXPECT_EQ(f.state.activations.sliderOwner, 0u);
}

TEST(ProgramDispatch, DispatchDrainsTheControllersQueueInOrder) {
    RunFixture f;
    // Three events across two receivers; the expected list keeps their order, so the drain must
    // hand them on first in, first out.
    f.input.events = {Event(kBriselEventColorPickerPointer, WM_MOUSEMOVE), Event(kBriselEventBrushGesturePointer, WM_MOUSEMOVE),
                      Event(kBriselEventColorPickerPointer, WM_LBUTTONUP)};
    DispatchInputEvents(f.run);
    EXPECT_EQ(f.calls.calls, (std::vector<std::string>{"picker.HandlePointerEvent 512", "gestures.HandleInputEvent 2",
                                                       "picker.HandlePointerEvent 514"}));
    EXPECT_TRUE(f.input.events.empty());
}

// --- Tick ----------------------------------------------------------------------------------------

// The HUD hide routine's order: every HUD closes without committing, the toolbar last.
const std::vector<std::string> kHudHideOrder{"picker.Hide",     "brush.Close 0",   "command.Close 0", "mode.Close 0",
                                             "sliders.Close 0", "gestures.Cancel", "toolbar.Hide"};

// Whole ticks in the loop's own order: what one step leaves for a later one.
TEST(ProgramTick, ANewConnectionEndsTheGestureBeforeTheBrushDemandIsSet) {
    // Connection 2 differs from the session's initial 1, so this whole tick sees a new connection.
    RunFixture f;
    f.server.connection = 2;
    f.input.gestureActive = true;
    // The real gesture ends on cancel, so the hook clears the controller's flag and later steps
    // see no gesture.
    f.gestures.onCancel = [&f] { f.input.gestureActive = false; };
    std::vector<int> demands;  // the brush channels wanted on the new connection, after each step
    f.WholeTick([&f, &demands] {
        // Samples only after brushReads has moved to connection 2; the gesture channel is bit 2,
        // which must never be wanted on the new connection.
        if (f.brushReads.ConnectionId() == 2) demands.push_back(f.brushReads.EnabledChannels());
    });
    ASSERT_FALSE(demands.empty());
    for (int channels : demands) EXPECT_EQ(channels & 2, 0) << "the old connection's gesture is wanted";
    EXPECT_TRUE(f.calls.Has("hud.ApplyBrushStateSnapshot empty"));
}

TEST(ProgramTick, APersistentPickerTheToolbarAsksForIsShownAndReadInTheSameTick) {
    RunFixture f;
    f.server.connection = 3;
    f.toolbar.pickerRequest = true;
    f.settings.popupLayout.persistentPositionInitialized = true;
    // Path through the fakes: the toolbar's one-shot request is consumed,
    // StepInput::SetPersistentColorPickerShown queues presentation 2, and the tick's dispatch
    // presents the picker. The colour read must then be marked for connection 3 within the same
    // tick.
    f.WholeTick();
    // Position 0,0 comes from the default settings; persistentPositionInitialized only skips the
    // first-showing placement.
    EXPECT_TRUE(f.calls.Has("picker.Present 2 0,0"));
    EXPECT_FALSE(f.calls.Has("picker.Hide"));
    EXPECT_EQ(f.state.colorReads.picker, 3u) << "its colour is asked for in the tick that shows it";
}

TEST(ProgramTick, TheTickThatSeesTheInputHandedOffClosesEveryHudInOrder) {
    RunFixture f;
    f.workspace.handoffActive = true;
    f.WholeTick();
    const std::vector<std::string>& calls = f.calls.calls;
    // Finds the first hide and requires the next seven calls to be exactly kHudHideOrder; nothing
    // after them may show or present any HUD.
    const auto first = std::find(calls.begin(), calls.end(), kHudHideOrder.front());
    ASSERT_GE(calls.end() - first, static_cast<std::ptrdiff_t>(kHudHideOrder.size())) << "no HUD was closed";
    const auto last = first + static_cast<std::ptrdiff_t>(kHudHideOrder.size());
    EXPECT_EQ(std::vector<std::string>(first, last), kHudHideOrder);
    for (auto call = last; call != calls.end(); ++call) {
        EXPECT_EQ(call->find("Show"), std::string::npos) << *call;
        EXPECT_EQ(call->find("Present"), std::string::npos) << *call;
    }
}

// The plug-in's side of one state read: the seq of the one read of `type` the companion queued
// (everything queued is taken).
::testing::AssertionResult TakeOneRead(RunFixture& f, int type, std::uint64_t* seq) {
    std::vector<std::uint64_t> reads;
    for (const BriselPluginRequest& request : f.Queued()) {
        if (request.type == type) reads.push_back(request.seq);
    }
    // The failure message gives the number of reads found, so a run that queued two reads, or
    // none, says so.
    if (reads.size() != 1) return ::testing::AssertionFailure() << reads.size() << " reads queued";
    *seq = reads[0];
    return ::testing::AssertionSuccess();
}

TEST(ProgramTick, TheToolbarsBrushDialsAreReadWhenShownAndAgainAfterAToolChange) {
    RunFixture f;
    f.server.connection = 3;
    f.toolbar.wantsBrush = true;
    f.toolbar.currentTool = "paintbrushTool";
    // The callback passed here always returns 0; pass runs one Tick then EndPass, standing for one
    // full pass of the loop.
    ComponentLoop loop(f.run, [](bool) { return 0; }, nullptr);
    const auto pass = [&loop] {
        loop.Tick();
        loop.EndPass();
    };
    // Publishes the plug-in's answer for the read with sequence seq; connectionId must match
    // connection 3, and a new readVersion is used for each answer.
    const auto answer = [&f](std::uint64_t seq, std::uint64_t version, const char* tool, double size) {
        BriselBrushStateSnapshot brush;
        brush.toolRef = tool;
        brush.sizePx = size;
        brush.opacity = 0.5;
        brush.flow = 1.0;
        brush.sizeAvailable = brush.opacityAvailable = brush.flowAvailable = true;
        brush.documentAvailable = true;
        brush.connectionId = 3;
        brush.readVersion = version;
        brush.requestSeq = seq;
        f.brushSnapshots.Publish(brush);
    };

    pass();
    std::uint64_t seq = 0;
    ASSERT_TRUE(TakeOneRead(f, kBriselRequestBrushState, &seq));
    answer(seq, 1, "paintbrushTool", 42.0);
    pass();
    EXPECT_EQ(f.toolbar.brush.toolRef, "paintbrushTool");
    EXPECT_EQ(f.toolbar.brush.sizePx, 42.0);
    EXPECT_EQ(f.toolbar.brush.opacity, 0.5);
    pass();
    // With the same tool on the same connection a third pass queues nothing, so the dials are read
    // again only after a tool change.
    EXPECT_EQ(f.commands.Size(), 0u) << "the same tool on the same connection is not read again";

    // Changing the tool's name is enough for the next pass to queue a new brush read.
    f.toolbar.currentTool = "eraserTool";
    pass();
    ASSERT_TRUE(TakeOneRead(f, kBriselRequestBrushState, &seq)) << "the new tool's brush";
    answer(seq, 2, "eraserTool", 12.0);
    pass();
    EXPECT_EQ(f.toolbar.brush.toolRef, "eraserTool");
    EXPECT_EQ(f.toolbar.brush.sizePx, 12.0);
}

TEST(ProgramTick, TheToolbarsSwatchesShowPhotoshopsColoursOnceTheirStateArrives) {
    RunFixture f;
    f.server.connection = 3;
    f.toolbar.wantsColor = true;
    ComponentLoop loop(f.run, [](bool) { return 0; }, nullptr);
    loop.Tick();
    loop.EndPass();
    std::uint64_t seq = 0;
    ASSERT_TRUE(TakeOneRead(f, kBriselRequestColorState, &seq));
    BriselColorStateSnapshot colors;
    // 200, 40, 10 print as c8, 28, 0a and 10, 60, 220 as 0a, 3c, dc, which gives the swatch text
    // expected below.
    colors.foreground = {200, 40, 10};
    colors.background = {10, 60, 220};
    colors.connectionId = 3;
    colors.readVersion = 1;
    colors.requestSeq = seq;
    f.colorSnapshots.Publish(colors);
    // Clearing the list after the first pass leaves only the tick that takes the published
    // colours; the last swatch call is checked, since earlier ones may have been made before the
    // state was known.
    f.calls.calls.clear();
    loop.Tick();
    std::vector<std::string> swatches;
    for (const std::string& call : f.calls.calls) {
        if (call.rfind("toolbar.ApplyColorState", 0) == 0) swatches.push_back(call);
    }
    ASSERT_FALSE(swatches.empty());
    EXPECT_EQ(swatches.back(), "toolbar.ApplyColorState #c8280a #0a3cdc 1");
}

TEST(ProgramTick, AHandoffIsAnsweredOnTheChannelAndAFailedOneIsShown) {
    struct Row {
        const char* name;
        int pluginOutcome;
        std::optional<seam::WorkspaceInputError> channelFailure;  // the channel's own, after the release
        std::vector<std::string> completions;
        std::vector<std::string> reports;
    };
    const Row rows[] = {
        {"the plug-in confirms", kBriselHandoffConfirmed, std::nullopt, {"workspace.CompleteHandoff 0 0"}, {}},
        {"the plug-in link closes first", kBriselHandoffConnectionClosed, std::nullopt,
         {"workspace.CompleteHandoff 11 0"}, {"Workspace input handoff failed (code 11, system 0)."}},
        {"the sibling plug-in vanishes", kBriselHandoffPending, seam::WorkspaceInputError{5, 0}, {},
         {"Workspace input handoff failed (code 5, system 0)."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        seam::WorkspaceInputHandoff handoff;
        // Set so the handoff carries a distinguishable value; the row checks below only look at
        // what the run does with it.
        handoff.bytes[32] = 9;  // its serial
        f.workspace.request = handoff;
        f.workspace.handoffActive = true;
        f.WholeTick();
        // The first tick expects the server to begin handoff 1, mark it released, the channel to
        // be acknowledged and the controller's workspace flag to be set, with nothing reported
        // yet.
        EXPECT_TRUE(f.calls.Has("server.BeginWorkspaceInputHandoff 1"));
        EXPECT_TRUE(f.calls.Has("server.MarkWorkspaceInputHandoffReleased 1"));
        EXPECT_TRUE(f.calls.Has("workspace.AcknowledgeHudRelease"));
        EXPECT_TRUE(f.input.workspaceActive);
        EXPECT_TRUE(f.reports.empty());

        // The outcome is set only after the first tick, so the release happens before the
        // plug-in's answer is polled.
        f.server.handoffOutcome = row.pluginOutcome;
        // Pushed straight into the channel's failures, the way the channel offers its own failure,
        // without any CompleteHandoff call.
        if (row.channelFailure) f.workspace.failures.push_back(*row.channelFailure);
        f.WholeTick();
        f.WholeTick();  // answered once
        std::vector<std::string> completions;
        // Collects only the completion calls, so the row checks how often and with which code the
        // channel was answered.
        for (const std::string& call : f.calls.calls) {
            if (call.rfind("workspace.CompleteHandoff", 0) == 0) completions.push_back(call);
        }
        EXPECT_EQ(completions, row.completions);
        EXPECT_EQ(f.reports, row.reports);
    }
}

// Between interactions the loop takes what the Skewline worker found; a toolbar menu holds it back.
TEST(ProgramLoopSteps, SkewlineStateAndToggleResultsReachTheToolbarAndThePainter) {
    const seam::SkewlineState ready{true, true, 0, {}, {}};
    // The result shapes cover a toggle that opened the panel, a toggle where nothing is installed,
    // and a toggle that failed with a message the painter must show.
    seam::SkewlineResult opened;
    opened.ok = true;
    opened.state = ready;
    seam::SkewlineResult absent;
    absent.state = seam::SkewlineState{false, false, 1, {}, {}};
    seam::SkewlineResult failed;
    failed.message = L"面板没有响应。\nThe panel did not answer.";
    failed.state = ready;
    const std::wstring offer = L"尚未安装 Skewline，是否前往下载？\nSkewline is not installed. Open the download page?";
    struct Row {
        const char* name;
        std::optional<seam::SkewlineState> state;
        std::optional<seam::SkewlineResult> result;
        std::vector<std::string> calls;
        std::vector<std::wstring> boxes;
    };
    const Row rows[] = {
        {"installed and ready", ready, std::nullopt, {"toolbar.SetSkewlineState 1 1"}, {}},
        {"not installed", absent.state, std::nullopt, {"toolbar.SetSkewlineState 0 0"}, {}},
        {"a toggle that opened the panel", std::nullopt, opened, {"toolbar.SetSkewlineState 1 1"}, {}},
        {"a toggle without Skewline offers the download", std::nullopt, absent, {"toolbar.SetSkewlineState 0 0"}, {offer}},
        {"a toggle that failed says why", std::nullopt, failed, {"toolbar.SetSkewlineState 1 1"}, {failed.message}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.skewline.state = row.state;
        f.skewline.result = row.result;
        std::vector<std::wstring> boxes;
        // Routes toggle results through HandleSkewlineToggleResult with the real toolbar fake and
        // a message-box stub that records each text; the stub answers IDNO, so the download offer
        // is declined.
        f.callbacks.handleSkewlineToggle = [&f, &boxes](const seam::SkewlineResult& result) {
            SkewlineToggleTargets targets{f.toolbar, [](std::string_view, std::string_view) {},
                                          [&boxes](const std::wstring& text, UINT) {
                                              boxes.push_back(text);
                                              return IDNO;
                                          },
                                          [](const wchar_t*) { return true; }, f.callbacks.report};
            HandleSkewlineToggleResult(targets, result);
        };
        ComponentLoop loop(f.run, [](bool) { return 0; }, nullptr);
        // With a menu open, nothing is applied or shown; the second take with the menu closed must
        // still find the same state and result waiting.
        f.toolbar.menuOpen = true;
        loop.TakeSkewlineResults();
        EXPECT_TRUE(f.calls.calls.empty());
        EXPECT_TRUE(boxes.empty());
        f.toolbar.menuOpen = false;
        loop.TakeSkewlineResults();
        EXPECT_EQ(f.calls.calls, row.calls);
        EXPECT_EQ(boxes, row.boxes);
        EXPECT_TRUE(f.reports.empty());
    }
}

TEST(ProgramTickSteps, ShortcutsAreSuppressedWhileTheTextToolOrTheSettingsWindowIsInFrontAndComeBackAfter) {
    // One run through the states in turn: each tick decides from what holds now.
    struct Row {
        const char* name;
        bool textTool;
        bool pluginSuppresses;
        bool settingsInFront;
        bool suppressed;
    };
    const Row rows[] = {
        {"painting", false, false, false, false},
        {"the host's text tool is active", true, false, false, true},
        {"the text tool ends", false, false, false, false},
        {"the plug-in asks for it", false, true, false, true},
        {"the plug-in lets go", false, false, false, false},
        {"the settings window comes to the front", false, false, true, true},
        {"the host comes back to the front", false, false, false, false},
    };
    // A single fixture runs through every row in turn, showing that each tick decides from current
    // state alone and that suppression lifts once its cause ends.
    RunFixture f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        f.suppression.SetTextToolActive(row.textTool);
        f.suppression.SetSuppressed(row.pluginSuppresses);
        f.settingsWindow.foreground = row.settingsInFront;
        f.calls.calls.clear();
        f.Tick({TickStep::ShortcutSuppression});
        // Each row expects the suppression flag first and then shortcuts enabled, on every tick,
        // whether or not the value changed.
        EXPECT_EQ(f.calls.calls, (std::vector<std::string>{std::string("input.SetShortcutsSuppressed ") +
                                                                (row.suppressed ? "1" : "0"),
                                                            "input.SetShortcutsEnabled 1"}));
    }
}

TEST(ProgramTickSteps, ANewConnectionResetsEveryBrushViewOnce) {
    RunFixture f;
    f.server.connection = 2;
    f.Tick({TickStep::PresentationAndConnection, TickStep::BrushReset});
    // The expected order is: the gesture is cancelled, then the brush HUD, mode palette and
    // toolbar each get a cleared snapshot.
    EXPECT_EQ(f.calls.calls, (std::vector<std::string>{"gestures.Cancel", "hud.ApplyBrushStateSnapshot empty",
                                                       "mode.ApplyBrushStateSnapshot empty",
                                                       "toolbar.ApplyBrushStateSnapshot empty"}));
    f.calls.calls.clear();
    // The same connection on a second tick triggers no reset, so each new connection resets the
    // brush views once.
    f.Tick({TickStep::PresentationAndConnection, TickStep::BrushReset});
    EXPECT_TRUE(f.calls.calls.empty());
}

TEST(ProgramTickSteps, DemandChannelsFollowWhatIsShown) {
    // Brush: 1 toolbar, 2 gesture (wanted, not observed), 8 mode palette. Colour: 1 toolbar, 2 picker, 4 sliders.
    struct Row {
        const char* name;
        bool toolbarBrush, modeVisible, gesture, toolbarColor, picker, sliderKey;
        int brushEnabled, brushObserved, colorEnabled;
    };
    // Example for "everything": brush enabled 1+2+8 = 11 while observed leaves out the gesture,
    // 1+8 = 9; colour enabled is 1+2+4 = 7, and every colour channel is also observed.
    const Row rows[] = {
        {"nothing shown", false, false, false, false, false, false, 0, 0, 0},
        {"toolbar shows both", true, false, false, true, false, false, 1, 1, 1},
        {"gesture only", false, false, true, false, false, false, 2, 0, 0},
        {"mode palette and gesture", false, true, true, false, false, false, 10, 8, 0},
        {"picker and sliders", false, false, false, false, true, true, 0, 0, 6},
        {"everything", true, true, true, true, true, true, 11, 9, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.toolbar.wantsBrush = row.toolbarBrush;
        f.modePalette.visible = row.modeVisible;
        f.input.gestureActive = row.gesture;
        f.toolbar.wantsColor = row.toolbarColor;
        f.input.pickerShown = row.picker;
        f.input.sliderKeyHeld = row.sliderKey;
        f.Tick({TickStep::PresentationAndConnection, TickStep::FirstDemand});
        EXPECT_EQ(f.brushReads.EnabledChannels(), row.brushEnabled);
        EXPECT_EQ(f.brushReads.ObservedChannels(), row.brushObserved);
        EXPECT_EQ(f.colorReads.EnabledChannels(), row.colorEnabled);
        EXPECT_EQ(f.colorReads.ObservedChannels(), row.colorEnabled);
    }
}

TEST(ProgramTickSteps, ColourReadsMarkTheViewsTheyServe) {
    struct Row {
        const char* name;
        bool pickerShown, slidersVisible, toolbarWants, toolbarWantedBefore;
        std::uint64_t picker, slider, toolbar;  // marks after the request
    };
    const Row rows[] = {
        {"nothing needs a read", false, false, false, false, 0, 0, 0},
        {"picker newly shown", true, false, false, false, 3, 0, 0},
        {"sliders shown", false, true, false, false, 0, 3, 0},
        {"toolbar begins to show colours", false, false, true, false, 0, 0, 3},
        {"toolbar already read on an older connection", false, false, true, true, 0, 0, 3},
        {"all three", true, true, true, false, 3, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.server.connection = 3;
        f.input.pickerShown = row.pickerShown;
        // A shown picker is given profile 1, as a presented one would have, so the freshness step
        // treats it as showing colour.
        f.picker.profile = row.pickerShown ? 1 : 0;
        f.sliders.visible = row.slidersVisible;
        f.toolbar.wantsColor = row.toolbarWants;
        f.state.toolbarWantedColorBefore = row.toolbarWantedBefore;
        // An older mark of 2 with wantedBefore set models a toolbar read on an earlier connection,
        // which must be read again and marked with connection 3.
        f.state.colorReads.toolbar = row.toolbarWantedBefore ? 2 : 0;
        f.Tick({TickStep::PresentationAndConnection, TickStep::PickerFreshness, TickStep::SliderFreshness,
                TickStep::ColorReadRequest});
        EXPECT_EQ(f.state.colorReads.picker, row.picker);
        EXPECT_EQ(f.state.colorReads.slider, row.slider);
        EXPECT_EQ(f.state.colorReads.toolbar, row.toolbar);
        EXPECT_TRUE(f.reports.empty());
        // A second tick on the same connection asks nothing again.
        const std::size_t queued = f.commands.Size();
        // Records what was shown or wanted this tick, so the second tick sees nothing newly shown
        // on the same connection.
        f.state.pickerShownBefore = row.pickerShown;
        f.state.toolbarWantedColorBefore = row.toolbarWants;
        f.Tick({TickStep::PickerFreshness, TickStep::SliderFreshness, TickStep::ColorReadRequest});
        EXPECT_EQ(f.commands.Size(), queued);
    }
}

TEST(ProgramTickSteps, TheToolbarsPickerRequestTogglesThePersistentPicker) {
    struct Row {
        const char* name;
        bool requested;
        bool connected;
        seam::PickerPresentation presentation;
        bool positionKnown;
        bool commitAccepted;
        std::vector<std::string> expected;
        std::vector<std::string> commits;
    };
    const Row rows[] = {
        {"no request", false, true, 0, true, true, {}, {}},
        {"shown persistently: hide it", true, true, 2, true, true, {"input.SetPersistentColorPickerShown 0"}, {}},
        {"position known: show it", true, true, 0, true, true, {"input.SetPersistentColorPickerShown 1"}, {}},
        {"first showing: centred on the document", true, true, 1, false, true,
         {"picker.ApplyLayoutSettings", "input.SetPersistentColorPickerShown 1"}, {"2 400,300"}},
        {"first showing, the commit fails", true, true, 0, false, false, {}, {"2 400,300"}},
        {"disconnected", true, false, 0, true, true, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RunFixture f;
        f.server.connection = row.connected ? 1 : 0;
        f.toolbar.pickerRequest = row.requested;
        f.toolbar.center = POINT{400, 300};
        f.picker.presentation = row.presentation;
        f.settings.popupLayout.persistentPositionInitialized = row.positionKnown;
        std::vector<std::string> commits;
        // Records each commit as "presentation x,y" and answers with the row's acceptance.
        f.callbacks.commitPickerPosition = [&](seam::PickerPresentation p, std::int32_t x, std::int32_t y) {
            commits.push_back(std::to_string(p) + " " + std::to_string(x) + "," + std::to_string(y));
            return row.commitAccepted;
        };
        f.Tick({TickStep::PersistentPickerRequest});
        EXPECT_EQ(f.calls.calls, row.expected);
        EXPECT_EQ(commits, row.commits);
    }
}

TEST(ProgramTickSteps, WhileTheWorkspaceInputIsHandedOffEveryHudClosesInOrder) {
    RunFixture f;
    // With the workspace input not handed off, the step does nothing.
    f.Tick({TickStep::HideHudsWhileHandedOff});
    EXPECT_TRUE(f.calls.calls.empty());
    // Sets the controller's flag directly; this step only reads it and does not need an actual
    // handoff.
    f.input.workspaceActive = true;
    f.Tick({TickStep::HideHudsWhileHandedOff});
    EXPECT_EQ(f.calls.calls, kHudHideOrder);
}

// --- Shutdown ------------------------------------------------------------------------------------

// What each cleared callback does to its holder.
struct ClearedRow {
    ClearedCallback callback;
    const char* call;
};

// The shutdown-order test builds its expected list from this table, so the rows must follow the
// order in which the routine clears the input group.
const ClearedRow kInputGroupCalls[] = {
    {ClearedCallback::InputColorPickerHitTest, "input.SetColorPickerHitTest null"},
    {ClearedCallback::InputToolbarHitTest, "input.SetDocumentToolbarHitTest null"},
    {ClearedCallback::InputWheelTargetQuery, "input.SetWheelTargetQuery null"},
    {ClearedCallback::InputPaletteWindowAtPoint, "input.SetPaletteWindowAtPoint null"},
    {ClearedCallback::InputPaletteWindowQuery, "input.SetPaletteWindowQuery null"},
    {ClearedCallback::BrushPalettePointerClaims, "brush.SetPointerClaimHandlers null null"},
    {ClearedCallback::BrushModePalettePointerClaims, "mode.SetPointerClaimHandlers null null"},
    {ClearedCallback::InputCountdownWindowQuery, "input.SetCountdownInputWindowQuery null"},
    {ClearedCallback::ToolbarHookPressQuery, "toolbar.SetHookPressQuery null"},
    {ClearedCallback::ToolbarPointerRelease, "toolbar.SetPointerReleaseHandler null"},
    {ClearedCallback::ToolbarDiagnostics, "toolbar.SetDiagnosticsHandler null"},
    {ClearedCallback::InputCountdownQueries, "input.SetCountdownInputQueries null null"},
    {ClearedCallback::PickerPresentationChange, "picker.SetPresentationChangeHandler null"},
    {ClearedCallback::SlidersPresentationChange, "sliders.SetPresentationChangeHandler null"},
    {ClearedCallback::BrushHudPresentationChange, "hud.SetPresentationChangeHandler null"},
    {ClearedCallback::BrushPalettePresentationChange, "brush.SetPresentationChangeHandler null"},
    {ClearedCallback::CommandPalettePresentationChange, "command.SetPresentationChangeHandler null"},
    {ClearedCallback::ToolbarPresentationChange, "toolbar.SetPresentationChangeHandler null"},
    {ClearedCallback::BrushModePalettePresentationChange, "mode.SetPresentationChangeHandler null"},
    {ClearedCallback::ToolbarCancelActivations, "toolbar.SetCancelActivationsHandler null"},
    {ClearedCallback::ToolbarCommandPaletteCopy, "toolbar.SetCommandPaletteCopyHandlers null"},
    {ClearedCallback::InputCommandPaletteHitTest, "input.SetCommandPaletteHitTest null"},
    {ClearedCallback::InputSearchBoxQueries, "input.SetCommandPaletteSearchBoxQueries null null"},
    {ClearedCallback::CommandPalettePointerClaims, "command.SetPointerClaimHandlers null null null"},
    {ClearedCallback::CommandPaletteForegroundRefresh, "command.SetForegroundRefreshHandler null"},
    {ClearedCallback::CommandPaletteEngaged, "command.SetEngagedHandler null"},
};

// Like the input table, its row order is part of the expected shutdown order, which clears this
// group last.
const ClearedRow kErrorGroupCalls[] = {
    {ClearedCallback::BrushPaletteErrors, "brush.SetOperationErrorHandler null"},
    {ClearedCallback::CommandPaletteErrors, "command.SetOperationErrorHandler null"},
    {ClearedCallback::ToolbarErrors, "toolbar.SetOperationErrorHandler null"},
    {ClearedCallback::ToolbarSettingsCommit, "toolbar.SetSettingsCommitHandler null"},
    {ClearedCallback::GestureErrors, "gestures.SetErrorReporter null"},
    {ClearedCallback::PickerErrors, "picker.SetErrorReporter null"},
    {ClearedCallback::SlidersErrors, "sliders.SetErrorReporter null"},
    {ClearedCallback::BrushModePaletteErrors, "mode.SetOperationErrorHandler null"},
    {ClearedCallback::InputErrors, "input.SetErrorReporter null"},
};

TEST(ProgramShutdownSteps, EachClearedCallbackEmptiesItsOwnHolder) {
    for (const auto& group : {std::span<const ClearedRow>(kInputGroupCalls), std::span<const ClearedRow>(kErrorGroupCalls)}) {
        for (const ClearedRow& row : group) {
            SCOPED_TRACE(row.call);
            RunFixture f;
            // A fresh fixture per row shows that clearing one callback reaches only its own
            // holder, since exactly one call must be recorded.
            ComponentShutdown(f.run).Clear(row.callback);
            EXPECT_EQ(f.calls.calls, std::vector<std::string>{row.call});
        }
    }
}

TEST(ProgramShutdownSteps, TheRoutineStopsEverythingInOrder) {
    // One table from the first effect to the last: HUDs closed, the input group cleared, the
    // gesture cancelled, workers joined, hooks removed, the workspace retired, the error group cleared.
    std::vector<std::string> expected{"sliders.Close 0", "toolbar.Hide", "picker.Hide"};
    for (const ClearedRow& row : kInputGroupCalls) expected.emplace_back(row.call);
    for (const char* call : {"gestures.Cancel", "skewline.Shutdown", "server.Stop", "input.UninstallHooks",
                             "workspace.Retire"}) {
        expected.emplace_back(call);
    }
    for (const ClearedRow& row : kErrorGroupCalls) expected.emplace_back(row.call);

    // A shutdown with the host gone is expected to make the same calls in the same order, and to
    // return 0 as well.
    for (const bool hostGone : {false, true}) {
        SCOPED_TRACE(hostGone ? "host gone" : "ordinary");
        RunFixture f;
        ComponentShutdown steps(f.run);
        EXPECT_EQ(RunShutdown(steps, hostGone), 0);
        EXPECT_EQ(f.calls.calls, expected);
    }
}

TEST(ProgramShutdownSteps, AStartUpThatEndsAfterWiringClearsTheInputGroupAlone) {
    RunFixture f;
    // The holders are built without the gesture controller, as after a start-up that ended once
    // the HUDs were wired.
    CallbackHolders holders{f.input, f.toolbar, f.picker, f.sliders, f.brushHud, f.brushPalette, f.commandPalette,
                            f.modePalette};
    ClearInputCallbacks(holders);
    std::vector<std::string> expected;
    for (const ClearedRow& row : kInputGroupCalls) expected.emplace_back(row.call);
    EXPECT_EQ(f.calls.calls, expected);
    // Without a gesture controller yet, its reporter is skipped rather than reached through null.
    ClearCallback(holders, ClearedCallback::GestureErrors);
    // The list stays as it was after clearing the input group: asking to clear the gesture
    // reporter added no call.
    EXPECT_EQ(f.calls.calls, expected);
}

}  // namespace
}  // namespace brisel::program
