/*
 * Drives one run. RunMainLoop drains window messages, runs a tick and, between interactions,
 * presents errors and Skewline results, then waits for input, the host or a timeout. A tick
 * applies ComponentTick::Run to each step of kTickOrder over the RunComponents references,
 * carrying marks between passes in LoopState. Photoshop brush and colour reads are channel bit
 * sets: each tick declares demand, requests reads for stale channels, pumps the scheduler and
 * routes the results to the views. EndPass records which views were shown, so the next tick can
 * tell a newly opened view from one left open.
 */
#include "native/app/program/run_loop.h"

#include "native/app/operation_error_presenter.h"
#include "native/app/program/completion_routing.h"
#include "native/app/program/input_dispatch.h"
#include "native/app/program/product_actions.h"
#include "native/app/program/run_callbacks.h"
#include "native/app/program/run_components.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/bridge/command_queue.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/snapshot_mailboxes.h"
#include "native/bridge/state_read_requests.h"
#include "native/bridge/state_read_scheduler.h"
#include "native/color_picker/color_edit_session.h"
#include "native/update/update_checker.h"
#include "native/update/update_manager.h"

namespace brisel::program {
namespace {

// Caps the wait, so the loop ticks about this often even with no messages and no host signal.
constexpr DWORD kLoopWaitMs = 16;

// Brush set channels: 1 toolbar brush controls, 2 brush gesture, 8 brush-mode palette.
constexpr int kToolbarBrush = 1;
constexpr int kGestureBrush = 2;
constexpr int kModePaletteBrush = 8;
// Colour set channels: 1 toolbar swatches, 2 colour picker, 4 colour sliders.
constexpr int kToolbarColor = 1;
constexpr int kPickerColor = 2;
constexpr int kSliderColor = 4;

// These are the channels whose views show brush state. The gesture is wanted but not observed:
// with the toolbar wanting brush state, a gesture active and the mode palette hidden, this gives 1
// while WantedBrushChannels gives 3.
int ObservedBrushChannels(RunComponents& run) {
    return (run.toolbar.WantsBrushState() ? kToolbarBrush : 0) | (run.modePalette.IsVisible() ? kModePaletteBrush : 0);
}

int WantedBrushChannels(RunComponents& run) {
    return ObservedBrushChannels(run) | (run.input.IsBrushGestureActive() ? kGestureBrush : 0);
}

// The routes refer to LoopState's colour marks and routed connection directly, so routing updates
// them in place; the lambdas capture the run by reference.
CompletionRoutes MakeRoutes(RunComponents& run, CompletionInbox& inbox) {
    return CompletionRoutes{
        .inbox = inbox,
        .settingsWindow = run.settingsWindow,
        .commandPalette = run.commandPalette,
        .toolbar = run.toolbar,
        .brushReads = run.brushReads,
        .colorReads = run.colorReads,
        .colorSession = run.colorSession,
        .gesture = [&run](const BriselOperationResult& result) { return run.gestures.HandleOperationResult(result); },
        .report = run.callbacks.report,
        .log = [&run](std::string_view event, std::string_view detail) { run.log.WriteEvent(event, detail); },
        .requestSkewlineRefresh = run.callbacks.requestSkewlineRefresh,
        .colorMarks = run.state.colorReads,
        .routedConnection = run.state.routedConnection,
    };
}

void ShowReadStatus(RunComponents& run) {
    ReadStatusViews views{run.toolbar, run.modePalette,
                          [&run](bool pending, std::string_view text) {
                              run.brushHud.SetBrushSynchronizationStatus(pending, text);
                          },
                          run.picker, run.sliders};
    ShowStateReadStatus(run.brushReads, run.colorReads, views);
}

void RefreshColors(RunComponents& run) {
    ColorViews views{run.colorSession, run.picker, run.toolbar, run.sliders, run.state.colorViewRevision};
    RefreshColorViews(views);
}

// Runs only with a workspace session. A new handoff request resets the held flags and raises
// handoffCounter, which names this handoff in every later server call. The server gets a callback
// that turns workspace input on and hides every HUD.
void PumpWorkspaceHandoff(RunComponents& run) {
    seam::WorkspaceInputSession* workspace = run.workspace;
    if (workspace == nullptr) return;
    LoopState& s = run.state;
    workspace->Poll();
    seam::WorkspaceInputHandoff handoff;
    if (workspace->TakeHandoffRequest(&handoff)) {
        s.handoff = handoff;
        s.handoffHeld = true;
        s.handoffCompleted = false;
        s.hudReleased = false;
        ++s.handoffCounter;
        run.server.BeginWorkspaceInputHandoff(s.handoffCounter, [&run] {
            run.input.SetWorkspaceInputActive(true);
            HideEveryHud(run);
        });
    }
    // Once the workspace no longer reports an active handoff, all held state is dropped and the
    // server's record cleared, whether or not the handoff completed.
    if (!workspace->IsHandoffActive() && s.handoffHeld) {
        s.handoff = seam::WorkspaceInputHandoff{};
        s.handoffHeld = false;
        s.handoffCompleted = false;
        s.hudReleased = false;
        run.server.ClearWorkspaceInputHandoff();
    }
    // The input controller mirrors the workspace's handoff state on every pass, not only on
    // changes.
    run.input.SetWorkspaceInputActive(workspace->IsHandoffActive());
    // The outcome is polled only after HandoffRelease has released the HUD, and only until it
    // stops being pending. A confirmed outcome completes with {0, 0}, any other with {11, 0}.
    if (s.handoffHeld && s.hudReleased && !s.handoffCompleted) {
        const int outcome = run.server.PollWorkspaceInputHandoff(s.handoffCounter);
        if (outcome != kBriselHandoffPending) {
            s.handoffCompleted = true;
            workspace->CompleteHandoff(s.handoff, outcome == kBriselHandoffConfirmed ? seam::WorkspaceInputError{0, 0}
                                                                                     : seam::WorkspaceInputError{11, 0});
        }
    }
    seam::WorkspaceInputError failure;
    if (workspace->TakeFailure(&failure)) {
        run.callbacks.report("Workspace input handoff failed (code " + std::to_string(failure.code) + ", system " +
                             std::to_string(failure.systemError) + ").");
    }
}

void ServicePersistentPicker(RunComponents& run) {
    // The toolbar's request is consumed first on every pass, so a request made while HUD input is
    // not allowed or input is not accepted is dropped, not kept. A picker already in presentation
    // 2 is turned off.
    if (run.toolbar.ConsumeColorPickerRequest() && HudInputAllowed(run) && run.input.IsAcceptingInput()) {
        if (run.picker.CurrentPresentation() == 2) {
            run.input.SetPersistentColorPickerShown(false);
        } else if (run.settings.popupLayout.persistentPositionInitialized) {
            run.input.SetPersistentColorPickerShown(true);
        } else {
            const POINT center = run.toolbar.DocumentViewportCenter();
            if (run.callbacks.commitPickerPosition && run.callbacks.commitPickerPosition(2, center.x, center.y)) {
                run.picker.ApplyLayoutSettings(run.settings.popupLayout);
                run.input.SetPersistentColorPickerShown(true);
            }
        }
    }
    // The toolbar's picker button is active only while the picker is shown in presentation 2.
    run.toolbar.SetColorPickerActive(run.input.IsColorPickerShown() && run.picker.CurrentPresentation() == 2);
}

void RequestColorRead(RunComponents& run) {
    LoopState& s = run.state;
    const bool toolbarWants = run.toolbar.WantsColorState();
    // The toolbar needs a colour read on a live connection when it did not want colour on the
    // previous pass or its last read was for another connection.
    const bool toolbarNeeds = toolbarWants && s.connection != 0 &&
                              (!s.toolbarWantedColorBefore || s.colorReads.toolbar != s.connection);
    const int observed = (run.picker.PresentedProfile() != 0 ? kPickerColor : 0) |
                         (run.sliders.IsVisible() ? kSliderColor : 0) | (toolbarWants ? kToolbarColor : 0);
    // Demand for all observed channels is declared on every pass, even when nothing gets
    // requested.
    run.stateReads.SetDemand(true, s.connection, observed, observed);
    const int needed = (s.sliderNeedsRead ? kSliderColor : 0) | (s.pickerNeedsRead ? kPickerColor : 0) |
                       (toolbarNeeds ? kToolbarColor : 0);
    // Only still-observed channels are requested, and only newly opened ones are reported. For
    // example, a picker just shown, sliders hidden and a toolbar already read on this connection
    // give observed 3, needed 2, requested 2 and reported 2.
    const int requested = needed & observed;
    const int reported = ((s.sliderOpened ? kSliderColor : 0) | (s.pickerNewlyShown ? kPickerColor : 0)) & requested;
    if (requested == 0) return;
    // A refused request leaves the marks untouched, so the same channels are needed again next
    // tick.
    if (!run.stateReads.Request(true, requested, reported, nullptr)) {
        run.callbacks.report("Cannot request Photoshop color state for the current connection.");
        return;
    }
    // Each requested channel records the connection it was read for, so a later connection change
    // makes it stale again.
    if ((requested & kPickerColor) != 0) s.colorReads.picker = s.connection;
    if ((requested & kSliderColor) != 0) s.colorReads.slider = s.connection;
    if ((requested & kToolbarColor) != 0) s.colorReads.toolbar = s.connection;
}

void RequestBrushRead(RunComponents& run) {
    LoopState& s = run.state;
    // Brush demand includes the gesture channel, but this routine requests only the toolbar and
    // mode palette channels.
    run.stateReads.SetDemand(false, s.connection, WantedBrushChannels(run), ObservedBrushChannels(run));
    const bool toolbarShows = run.toolbar.WantsBrushState();
    const std::string tool = run.toolbar.CurrentTool();
    const bool visibility = !s.toolbarWantedBrushBefore;
    const bool connectionChanged = s.toolbarBrushReadMark != s.connection;
    const bool toolChanged = tool != s.toolbarBrushTool;
    // The toolbar needs a read when it starts showing brush state, when the connection changes or
    // when its current tool changes while it stays shown.
    const bool toolbarNeeds = toolbarShows && s.connection != 0 && (visibility || connectionChanged || toolChanged);
    const bool modeVisible = run.modePalette.IsVisible();
    const bool modeNeeds = modeVisible && s.connection != 0 &&
                           (!s.modePaletteVisibleBefore || s.modePaletteReadMark != s.connection);
    const int needed = (toolbarNeeds ? kToolbarBrush : 0) | (modeNeeds ? kModePaletteBrush : 0);
    const int reported = (modeVisible && !s.modePaletteVisibleBefore ? kModePaletteBrush : 0) & needed;
    bool succeeded = true;
    if (needed != 0) {
        std::uint64_t seq = 0;
        succeeded = run.stateReads.Request(false, needed, reported, &seq);
        if (!succeeded) {
            run.callbacks.report("Cannot request Photoshop brush state for the current connection.");
        } else if (toolbarNeeds) {
            // An accepted request with sequence 0 is logged as deferred. In either case the tool
            // and connection marks advance, so the same change is not requested twice.
            run.log.WriteEvent(seq != 0 ? "brush.request.queued" : "brush.request.deferred",
                               "source=toolbar seq=" + std::to_string(seq) + " visibility=" + (visibility ? "1" : "0") +
                                   " connection=" + (connectionChanged ? "1" : "0") + " tool=" + (toolChanged ? "1" : "0"));
            s.toolbarBrushTool = tool;
            s.toolbarBrushReadMark = s.connection;
        }
    }
    // The mode palette keeps the connection as its mark only while visible and not refused; 0
    // makes the next visible pass read again. With nothing needed, succeeded stays true, so a
    // visible palette keeps its mark.
    s.modePaletteReadMark = modeVisible && succeeded ? s.connection : 0;
    // Hiding the toolbar's brush state clears its marks, so showing it again always reads.
    if (!toolbarShows) {
        s.toolbarBrushTool.clear();
        s.toolbarBrushReadMark = 0;
    }
}

}  // namespace

bool HudInputAllowed(const RunComponents& run) {
    return !run.input.IsWorkspaceInputActive() && run.server.IsConnected();
}

// Hides or closes each HUD with false and cancels any brush gesture; the handoff paths call it
// when workspace input is handed off.
void HideEveryHud(RunComponents& run) {
    run.picker.Hide();
    run.brushPalette.Close(false);
    run.commandPalette.Close(false);
    run.modePalette.Close(false);
    run.sliders.Close(false);
    run.gestures.Cancel();
    run.toolbar.Hide("");
}

void RunTick(TickSteps& steps) {
    for (const TickStep step : kTickOrder) steps.Run(step);
}

// Steps share LoopState. Per-tick fields such as connection and the needs-read flags are set by
// earlier steps and read by later ones.
void ComponentTick::Run(TickStep step) {
    RunComponents& run = run_;
    LoopState& s = run.state;
    switch (step) {
        case TickStep::ReplyPump:
            run.callbacks.replyPump();
            return;
        case TickStep::ProductActions: {
            nlohmann::json action;
            while (run.server.TakeProductAction(&action)) {
                // Only "settings.open" actions of the current connection open the window,
                // unanchored; an empty page becomes a null page key. Other actions are drained and
                // dropped.
                const std::optional<std::string> page = SettingsOpenPage(action, run.server.ConnectionId());
                if (page) run.callbacks.openSettingsWindow(page->empty() ? nullptr : page->c_str(), false);
            }
            return;
        }
        case TickStep::WorkspaceHandoff:
            PumpWorkspaceHandoff(run);
            return;
        case TickStep::ShortcutSuppression:
            // Shortcuts are suppressed while the suppression state asks or the settings window is
            // in the foreground, and are enabled on every pass.
            run.input.SetShortcutsSuppressed(run.suppression.IsSuppressed() || run.settingsWindow.IsForeground());
            run.input.SetShortcutsEnabled(true);
            return;
        case TickStep::PollInput:
            run.input.Poll();
            return;
        case TickStep::HideHudsWhileHandedOff:
            if (run.input.IsWorkspaceInputActive()) HideEveryHud(run);
            return;
        case TickStep::Updates: {
            if (run.updateManager.PollLaunchedUpdater()) run.callbacks.refreshUpdateIndicator();
            BriselUpdateState update;
            if (run.updateChecker.TakeResult(&update)) {
                run.updateManager.SetState(std::move(update));
                run.callbacks.refreshUpdateIndicator();
            }
            return;
        }
        case TickStep::CurrentTool: {
            BriselPhotoshopToolSnapshot tool;
            if (run.currentTool.Take(&tool)) {
                // The snapshot is kept so that document commands can be stamped with its document
                // id.
                s.currentTool = tool;
                run.toolbar.ApplyPhotoshopState(tool);
            }
            return;
        }
        case TickStep::PersistentPickerRequest:
            ServicePersistentPicker(run);
            return;
        case TickStep::PresentationAndConnection:
            // Picker presentation and connection are sampled once here for the later steps of this
            // tick.
            s.pickerPresentedNow = run.input.IsColorPickerShown();
            s.connection = run.server.ConnectionId();
            return;
        case TickStep::BrushReset:
            // A new plug-in connection: the brush state every view shows belongs to the old one.
            if (s.connection != s.brushConnectionMark) {
                s.brushConnectionMark = s.connection;
                run.gestures.Cancel();
                run.brushHud.ApplyBrushStateSnapshot(BriselBrushStateSnapshot{});
                run.modePalette.ApplyBrushStateSnapshot(BriselBrushStateSnapshot{});
                run.toolbar.ApplyBrushStateSnapshot(BriselBrushStateSnapshot{});
            }
            return;
        case TickStep::FirstDemand: {
            run.stateReads.UpdateDemand(false, s.connection, WantedBrushChannels(run), ObservedBrushChannels(run));
            // Colour demand counts the slider key being held, not the sliders being visible.
            const int color = (run.toolbar.WantsColorState() ? kToolbarColor : 0) |
                              (s.pickerPresentedNow ? kPickerColor : 0) |
                              (run.input.IsColorSliderKeyHeld() ? kSliderColor : 0);
            run.stateReads.UpdateDemand(true, s.connection, color, color);
            return;
        }
        case TickStep::RouteCompletions:
        // Completions are routed at two points of the tick by the same code.
        case TickStep::RouteCompletionsAgain: {
            ServerCompletionInbox inbox(run.server);
            CompletionRoutes routes = MakeRoutes(run, inbox);
            RouteCompletions(routes);
            return;
        }
        case TickStep::ModePaletteConnected:
            run.modePalette.SetConnected(run.server.IsConnected());
            return;
        case TickStep::BrushSnapshots: {
            BrushSnapshotReceivers receivers{
                run.brushSnapshots, run.brushReads, run.modePalette, run.toolbar,
                [&run](const BriselBrushStateSnapshot& snapshot) { run.gestures.ApplyBrushStateSnapshot(snapshot); }};
            BroadcastBrushSnapshots(receivers, s.connection);
            return;
        }
        case TickStep::SlotReconciliation: {
            SlotReconciliation reconciliation{run.slotAssignments, run.brushPalette,
                                              [&run] { return run.server.ConnectionId(); }, run.commands,
                                              run.callbacks.report};
            ReconcileBrushPresetSlots(reconciliation);
            return;
        }
        case TickStep::ColorReset:
            // A new connection marks the picker stale and makes the sliders unavailable until a
            // snapshot for it is accepted.
            if (s.connection != s.colorConnectionMark) {
                s.colorConnectionMark = s.connection;
                run.colorSession.SetConnection(s.connection);
                run.picker.MarkColorStateStale();
                s.colorKnown = false;
                run.sliders.SetColorStateAvailable(false);
            }
            return;
        case TickStep::ColorSnapshots: {
            BriselColorStateSnapshot snapshot;
            while (run.colorSnapshots.PopForConnection(s.connection, &snapshot)) {
                const bool accepted =
                    run.colorReads.AcceptSnapshot(snapshot.connectionId, snapshot.readVersion, snapshot.requestSeq, true);
                // Rejected snapshots still reach the colour session, flagged as not accepted; only
                // an accepted one makes the colour known.
                run.colorSession.ApplyColorStateSnapshot(snapshot, accepted);
                if (accepted) s.colorKnown = true;
            }
            return;
        }
        case TickStep::ColorViewsAndStatus:
            RefreshColors(run);
            ShowReadStatus(run);
            // The second refresh follows the status update and costs only a revision comparison
            // when nothing changed.
            RefreshColors(run);
            return;
        case TickStep::PickerFreshness:
            s.pickerNewlyShown = false;
            // A picker not presented on the previous pass loses its read mark, so on a live
            // connection it needs a read.
            if (s.pickerPresentedNow && !s.pickerShownBefore) {
                s.pickerNewlyShown = true;
                run.picker.MarkColorStateStale();
                s.colorReads.picker = 0;
            }
            s.pickerNeedsRead = s.pickerPresentedNow && s.connection != 0 && s.connection != s.colorReads.picker;
            if (s.pickerNeedsRead) run.picker.MarkColorStateStale();
            return;
        case TickStep::CommandPaletteCutOff:
            // The command palette closes, and any toolbar copy into it is cancelled, once input is
            // not accepted or the plug-in disconnects.
            if ((!run.input.IsAcceptingInput() || !run.server.IsConnected()) && run.commandPalette.IsShown()) {
                run.toolbar.CancelCopyToCommandPalette();
                run.commandPalette.Close(false);
            }
            return;
        case TickStep::SliderAvailability:
            s.sliderOpened = false;
            // Without a connection the colour is forgotten and the slider mark cleared, so the
            // next connection reads again.
            if (s.connection == 0) {
                s.colorReads.slider = 0;
                s.colorKnown = false;
                run.sliders.SetColorStateAvailable(false);
            } else {
                run.sliders.SetColorStateAvailable(s.colorKnown);
            }
            return;
        case TickStep::InputEvents:
            // Input events are dispatched before the deferred palette openings run, with a colour
            // refresh in between.
            DispatchInputEvents(run);
            RefreshColors(run);
            RunDeferredPaletteOpenings(run);
            return;
        case TickStep::HidePicker:
            if (!s.pickerPresentedNow) run.picker.Hide();
            return;
        case TickStep::ColorViewRefresh:
            RefreshColors(run);
            return;
        case TickStep::SliderFreshness:
            // Visible sliders without a read for this connection need one, and the colour counts
            // as unknown until it arrives.
            s.sliderNeedsRead = run.sliders.IsVisible() && s.connection != 0 && s.connection != s.colorReads.slider;
            if (s.sliderNeedsRead) s.colorKnown = false;
            return;
        case TickStep::Gesture:
            // An active gesture tracks the activation cursor; otherwise any gesture is cancelled.
            // Either way it is revalidated.
            if (run.input.IsBrushGestureActive()) {
                run.gestures.Track(run.input.GetActivationCursorPosition(), false);
            } else {
                run.gestures.CancelIfActive();
            }
            run.gestures.Revalidate();
            return;
        case TickStep::ToolbarUpdate:
            run.toolbar.Update(run.hostProcessId, HudInputAllowed(run), run.input.IsHudDragActive());
            return;
        case TickStep::ColorReadRequest:
            RequestColorRead(run);
            return;
        case TickStep::BrushReadRequest:
            RequestBrushRead(run);
            return;
        case TickStep::PumpStateReads:
            run.stateReads.Pump();
            return;
        case TickStep::TakeReadResults:
            s.brushResult = run.brushReads.TakeResult();
            s.colorResult = run.colorReads.TakeResult();
            return;
        case TickStep::StatusAndColorViews:
            ShowReadStatus(run);
            RefreshColors(run);
            return;
        case TickStep::PickerColorCurrent:
            // The picker's stale mark clears only when its channel reported ready this tick.
            if ((s.colorResult.readyChannels & kPickerColor) != 0) run.picker.ClearColorStateStale();
            return;
        case TickStep::GestureRead:
            if ((s.brushResult.readyChannels & kGestureBrush) != 0) {
                // A ready gesture read resumes with the input's session while the gesture is still
                // active, else with 0. A failed or unavailable read abandons it.
                run.gestures.ResumeAfterStateRead(run.input.IsBrushGestureActive() ? run.input.BrushGestureSession() : 0,
                                                  run.input.GetActivationCursorPosition());
            } else if (((s.brushResult.failedChannels | s.brushResult.unavailableChannels) & kGestureBrush) != 0) {
                run.gestures.AbandonStateRead();
            }
            return;
        case TickStep::ReadErrors:
            for (const std::string& text : s.brushResult.errors) run.callbacks.report("brush.state.request: " + text);
            for (const std::string& text : s.colorResult.errors) run.callbacks.report("color.state.request: " + text);
            return;
        case TickStep::HandoffRelease:
            // The HUD lets go of the input only once no state read is outstanding.
            if (run.workspace != nullptr && s.handoffHeld && !s.hudReleased && !run.stateReads.IsBusy()) {
                s.hudReleased = true;
                run.server.MarkWorkspaceInputHandoffReleased(s.handoffCounter);
                run.workspace->AcknowledgeHudRelease(s.handoff);
            }
            return;
    }
}

bool ComponentLoop::PeekMessage(MSG* message) { return ::PeekMessageW(message, nullptr, 0, 0, PM_REMOVE) != FALSE; }

void ComponentLoop::Dispatch(MSG& message) {
    // The command palette, then the settings window, may take a message first; a message either
    // one takes is neither translated nor dispatched.
    if (run_.commandPalette.PreTranslateMessage(message)) return;
    if (run_.settingsWindow.PreTranslateMessage(message)) return;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

bool ComponentLoop::PluginStopping() { return run_.server.IsPluginStopping(); }

bool ComponentLoop::HostSignalled() {
    // The zero-timeout wait only tests the handle. With no host the run never counts as signalled.
    return run_.host != nullptr && ::WaitForSingleObject(run_.host, 0) == WAIT_OBJECT_0;
}

void ComponentLoop::Tick() {
    RunTick(tick_);
    if (afterTick_) afterTick_();
}

bool ComponentLoop::BetweenInteractions() {
    return !run_.input.HasActiveInteraction() && !run_.input.HasPointerCapture();
}

void ComponentLoop::TakeSkewlineResults() {
    // Skewline results are not taken while the toolbar cannot apply them.
    if (!run_.toolbar.CanApplySkewlineState()) return;
    seam::SkewlineResult result;
    if (run_.skewline.TakeToggleResult(&result) && run_.callbacks.handleSkewlineToggle) {
        run_.callbacks.handleSkewlineToggle(result);
    }
    seam::SkewlineState state;
    if (run_.skewline.TakeState(&state)) run_.toolbar.SetSkewlineState(state.installed, state.ready);
}

void ComponentLoop::PresentErrors() { run_.presenter.PresentPending(); }

bool ComponentLoop::Wait() {
    HANDLE host = run_.host;
    // With no host the wait has no handles, so it returns only on input or timeout and never
    // reports a signal. MWMO_INPUTAVAILABLE also returns at once when input is already queued.
    const DWORD count = host != nullptr ? 1 : 0;
    const DWORD waited =
        ::MsgWaitForMultipleObjectsEx(count, count != 0 ? &host : nullptr, kLoopWaitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return count != 0 && waited == WAIT_OBJECT_0;
}

void ComponentLoop::EndPass() {
    LoopState& s = run_.state;
    // Recorded at the end of the pass, so the next tick compares each view with this pass.
    s.pickerShownBefore = s.pickerPresentedNow;
    s.toolbarWantedColorBefore = run_.toolbar.WantsColorState();
    s.modePaletteVisibleBefore = run_.modePalette.IsVisible();
    s.toolbarWantedBrushBefore = run_.toolbar.WantsBrushState();
}

int RunMainLoop(LoopHost& host) {
    for (;;) {
        MSG message{};
        while (host.PeekMessage(&message)) {
            if (message.message == WM_QUIT) {
                // On WM_QUIT the shutdown is told whether the plug-in is stopping or the host
                // ended, and the quit code is returned.
                host.Shutdown(host.PluginStopping() || host.HostSignalled());
                return static_cast<int>(message.wParam);
            }
            host.Dispatch(message);
        }
        // Stops are checked before and after the tick. A stop seen during message handling skips
        // the tick, and one raised by the tick skips the rest of the pass.
        if (host.PluginStopping() || host.HostSignalled()) return host.Shutdown(true);
        host.Tick();
        if (host.PluginStopping() || host.HostSignalled()) return host.Shutdown(true);
        // Errors and Skewline results wait while the user drags, holds a palette key or a HUD button.
        if (host.BetweenInteractions()) {
            host.TakeSkewlineResults();
            host.PresentErrors();
        }
        // A signalled host ends the loop right after the wait, before EndPass records anything.
        if (host.Wait()) return host.Shutdown(true);
        host.EndPass();
        if (host.PluginStopping()) return host.Shutdown(true);
    }
}

}  // namespace brisel::program
