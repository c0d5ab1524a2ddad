/*
 * Shuts the run down in a fixed order and gives its exit code. RunShutdown drives any
 * ShutdownSteps through that order, passing the same flag to every step. ComponentShutdown carries
 * out each step on the run's components: it closes the HUDs, stops the workers, routes the final
 * completions, removes the hooks, retires the workspace and settles the pending errors.
 * ClearCallback detaches one registered callback from its holder. RunShutdown and
 * ClearInputCallbacks call it for whole groups, either through the steps or directly on a set of
 * holders.
 */
#include "native/app/program/run_shutdown.h"

#include "native/app/operation_error_presenter.h"
#include "native/app/operation_error_window.h"
#include "native/app/program/completion_routing.h"
#include "native/app/program/run_components.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/update/update_checker.h"

namespace brisel::program {
namespace {

// Sets the longest wait between two Retire attempts. A busy workspace therefore costs up to this
// long per retry, plus the time to dispatch what arrived.
constexpr DWORD kRetireWaitMs = 16;

// Keeps the windows responsive while the sibling plug-in takes the retirement; a WM_QUIT now has
// nothing left to end.
void PumpWhileRetiring() {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, kRetireWaitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message{};
    // Drains the whole queue after the wait, whether the wait ended on input or on the timeout.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

}  // namespace

// Each step finishes before the next starts, and the return value is always 0 whatever the flag.
// The input callbacks come off after the sliders, toolbar and picker are closed and before the
// gesture is cancelled. The error callbacks come off only after the workers, hooks and workspace
// are dealt with, just before errors are finished.
int RunShutdown(ShutdownSteps& steps, bool flag) {
    steps.Run(ShutdownStep::LogBegin, flag);
    steps.Run(ShutdownStep::CloseSliders, flag);
    steps.Run(ShutdownStep::HideToolbar, flag);
    steps.Run(ShutdownStep::HidePicker, flag);
    // Clearing goes through steps.Clear, so the ShutdownSteps implementation decides how each
    // callback is detached. ComponentShutdown forwards each one to ClearCallback.
    for (const ClearedCallback callback : kInputCallbackGroup) steps.Clear(callback);
    steps.Run(ShutdownStep::CancelGesture, flag);
    // Each worker is joined before the next stops.
    steps.Run(ShutdownStep::StopSkewline, flag);
    steps.Run(ShutdownStep::StopUpdateChecker, flag);
    steps.Run(ShutdownStep::StopProtocolServer, flag);
    // The stop failed every queued and in-flight request; those failures still reach their owners.
    steps.Run(ShutdownStep::RouteCompletions, flag);
    steps.Run(ShutdownStep::UninstallHooks, flag);
    steps.Run(ShutdownStep::RetireWorkspace, flag);
    // Every step above has already run when these come off, so late failures could still reach the
    // error handlers until this point.
    for (const ClearedCallback callback : kErrorCallbackGroup) steps.Clear(callback);
    steps.Run(ShutdownStep::FinishErrors, flag);
    return 0;
}

void ComponentShutdown::Run(ShutdownStep step, bool flag) {
    RunComponents& run = run_;
    switch (step) {
        case ShutdownStep::LogBegin:
            // The plug-in check comes first, so "plugin" wins even when the flag is set. For
            // example, a stopping plug-in with flag true logs "plugin", and flag true alone logs
            // "host".
            run.log.WriteEvent("shutdown.begin", run.server.IsPluginStopping() ? "plugin" : flag ? "host" : "ordinary");
            return;
        case ShutdownStep::CloseSliders:
            run.sliders.Close(false);
            return;
        case ShutdownStep::HideToolbar:
            run.toolbar.Hide("");
            return;
        case ShutdownStep::HidePicker:
            run.picker.Hide();
            return;
        case ShutdownStep::CancelGesture:
            run.gestures.Cancel();
            return;
        case ShutdownStep::StopSkewline:
            run.skewline.Shutdown();
            return;
        case ShutdownStep::StopUpdateChecker:
            run.updateChecker.Stop();
            return;
        case ShutdownStep::StopProtocolServer:
            run.server.Stop();
            return;
        case ShutdownStep::RouteCompletions: {
            // This is routed once more, after the protocol server has stopped. No skewline refresh
            // is requested because the skewline step has already shut that worker down.
            ServerCompletionInbox inbox(run.server);
            CompletionRoutes routes{
                .inbox = inbox,
                .settingsWindow = run.settingsWindow,
                .commandPalette = run.commandPalette,
                .toolbar = run.toolbar,
                .brushReads = run.brushReads,
                .colorReads = run.colorReads,
                .colorSession = run.colorSession,
                .gesture = [&run](const BriselOperationResult& r) { return run.gestures.HandleOperationResult(r); },
                .report = run.callbacks.report,
                .log = [&run](std::string_view event, std::string_view detail) { run.log.WriteEvent(event, detail); },
                .requestSkewlineRefresh = nullptr,
                .colorMarks = run.state.colorReads,
                .routedConnection = run.state.routedConnection,
            };
            RouteCompletions(routes);
            return;
        }
        case ShutdownStep::UninstallHooks:
            run.input.UninstallHooks();
            return;
        case ShutdownStep::RetireWorkspace: {
            // With no workspace there is nothing to retire, and the step does nothing.
            if (run.workspace == nullptr) return;
            int answer = run.workspace->Retire();
            // The retry loop has no limit on attempts: it ends only when Retire gives an answer
            // other than busy. Between attempts it waits and pumps messages so the windows keep
            // responding.
            while (answer == seam::kWorkspaceRetireBusy) {
                PumpWhileRetiring();
                answer = run.workspace->Retire();
            }
            // Only the failed answer is logged. Any other non-busy answer ends the step silently.
            if (answer == seam::kWorkspaceRetireFailed) {
                run.log.WriteEvent("workspace.stop.failed", "Receiver retirement could not be published.");
            }
            return;
        }
        case ShutdownStep::FinishErrors:
            // Nobody is left to read pending errors when the host is gone or the plug-in stopped.
            if (flag || run.server.IsPluginStopping()) {
                run.errorWindow.Hide();
            } else {
                // Otherwise the pending errors are presented, and the step waits for the presenter
                // to close before shutdown returns.
                run.presenter.PresentPending();
                run.presenter.WaitUntilClosed();
            }
            return;
    }
}

// Each enumerator maps to exactly one setter on one holder, given null or an empty value. Setters
// that take a pair or triple of handlers get null for every slot. Unknown values fall through the
// switch and do nothing.
void ClearCallback(CallbackHolders& holders, ClearedCallback callback) {
    switch (callback) {
        case ClearedCallback::InputColorPickerHitTest: holders.input.SetColorPickerHitTest(nullptr); return;
        case ClearedCallback::InputToolbarHitTest: holders.input.SetDocumentToolbarHitTest(nullptr); return;
        case ClearedCallback::InputWheelTargetQuery: holders.input.SetWheelTargetQuery(nullptr); return;
        case ClearedCallback::InputPaletteWindowAtPoint: holders.input.SetPaletteWindowAtPoint(nullptr); return;
        case ClearedCallback::InputPaletteWindowQuery: holders.input.SetPaletteWindowQuery(nullptr); return;
        case ClearedCallback::BrushPalettePointerClaims:
            holders.brushPalette.SetPointerClaimHandlers(nullptr, nullptr);
            return;
        case ClearedCallback::BrushModePalettePointerClaims:
            holders.modePalette.SetPointerClaimHandlers(nullptr, nullptr);
            return;
        case ClearedCallback::InputCountdownWindowQuery: holders.input.SetCountdownInputWindowQuery(nullptr); return;
        case ClearedCallback::ToolbarHookPressQuery: holders.toolbar.SetHookPressQuery(nullptr); return;
        case ClearedCallback::ToolbarPointerRelease: holders.toolbar.SetPointerReleaseHandler(nullptr); return;
        case ClearedCallback::ToolbarDiagnostics: holders.toolbar.SetDiagnosticsHandler(nullptr); return;
        case ClearedCallback::InputCountdownQueries: holders.input.SetCountdownInputQueries(nullptr, nullptr); return;
        case ClearedCallback::PickerPresentationChange: holders.picker.SetPresentationChangeHandler(nullptr); return;
        case ClearedCallback::SlidersPresentationChange: holders.sliders.SetPresentationChangeHandler(nullptr); return;
        case ClearedCallback::BrushHudPresentationChange:
            holders.brushHud.SetPresentationChangeHandler(nullptr);
            return;
        case ClearedCallback::BrushPalettePresentationChange:
            holders.brushPalette.SetPresentationChangeHandler(nullptr);
            return;
        case ClearedCallback::CommandPalettePresentationChange:
            holders.commandPalette.SetPresentationChangeHandler(nullptr);
            return;
        case ClearedCallback::ToolbarPresentationChange: holders.toolbar.SetPresentationChangeHandler(nullptr); return;
        case ClearedCallback::BrushModePalettePresentationChange:
            holders.modePalette.SetPresentationChangeHandler(nullptr);
            return;
        case ClearedCallback::ToolbarCancelActivations: holders.toolbar.SetCancelActivationsHandler(nullptr); return;
        case ClearedCallback::ToolbarCommandPaletteCopy:
            // These copy handlers are a struct rather than a single callable, so they are cleared
            // by passing a default-constructed value.
            holders.toolbar.SetCommandPaletteCopyHandlers(seam::ToolbarCommandPaletteCopyHandlers{});
            return;
        case ClearedCallback::InputCommandPaletteHitTest: holders.input.SetCommandPaletteHitTest(nullptr); return;
        case ClearedCallback::InputSearchBoxQueries:
            holders.input.SetCommandPaletteSearchBoxQueries(nullptr, nullptr);
            return;
        case ClearedCallback::CommandPalettePointerClaims:
            holders.commandPalette.SetPointerClaimHandlers(nullptr, nullptr, nullptr);
            return;
        case ClearedCallback::CommandPaletteForegroundRefresh:
            holders.commandPalette.SetForegroundRefreshHandler(nullptr);
            return;
        case ClearedCallback::CommandPaletteEngaged: holders.commandPalette.SetEngagedHandler(nullptr); return;
        case ClearedCallback::BrushPaletteErrors: holders.brushPalette.SetOperationErrorHandler(nullptr); return;
        case ClearedCallback::CommandPaletteErrors: holders.commandPalette.SetOperationErrorHandler(nullptr); return;
        case ClearedCallback::ToolbarErrors: holders.toolbar.SetOperationErrorHandler(nullptr); return;
        case ClearedCallback::ToolbarSettingsCommit: holders.toolbar.SetSettingsCommitHandler(nullptr); return;
        case ClearedCallback::GestureErrors:
            // The gestures holder is a pointer, so a null holder skips this callback instead of
            // dereferencing it.
            if (holders.gestures != nullptr) holders.gestures->SetErrorReporter(nullptr);
            return;
        case ClearedCallback::PickerErrors: holders.picker.SetErrorReporter(nullptr); return;
        case ClearedCallback::SlidersErrors: holders.sliders.SetErrorReporter(nullptr); return;
        case ClearedCallback::BrushModePaletteErrors: holders.modePalette.SetOperationErrorHandler(nullptr); return;
        case ClearedCallback::InputErrors: holders.input.SetErrorReporter(nullptr); return;
    }
}

// Clears the same input group that RunShutdown clears, but straight on the holders, with no
// ShutdownSteps involved.
void ClearInputCallbacks(CallbackHolders& holders) {
    for (const ClearedCallback callback : kInputCallbackGroup) ClearCallback(holders, callback);
}

void ComponentShutdown::Clear(ClearedCallback callback) {
    RunComponents& run = run_;
    // A fresh holder view over the run's components is built on every call. Gestures is passed by
    // address, so it is never null on this path.
    CallbackHolders holders{run.input,        run.toolbar,        run.picker,      run.sliders, run.brushHud,
                            run.brushPalette, run.commandPalette, run.modePalette, &run.gestures};
    ClearCallback(holders, callback);
}

}  // namespace brisel::program
