#include "native/app/program/brisel_run.h"

#include "native/app/operation_error_presenter.h"
#include "native/app/photoshop_host_process.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/app/text_conversion.h"
#include "native/bridge/command_queue.h"
#include "native/bridge/protocol_peer_authentication.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/snapshot_mailboxes.h"
#include "native/bridge/state_read_requests.h"
#include "native/bridge/state_read_scheduler.h"
#include "native/input/brush_gesture_controller.h"
#include "native/input/brush_parameter_hud.h"
#include "native/input/global_input_controller.h"
#include "native/input/slider_hud_cursor_window.h"
#include "native/palettes/command_catalog.h"
#include "native/settings/product_settings_file.h"
#include "native/photoshop_icons/hud_icons.h"
#include "native/settings/settings_file_path.h"
#include "native/update/deferred_version_store.h"
#include "native/update/update_checker.h"
#include "native/update/update_manager.h"

namespace brisel {
namespace {

constexpr DWORD kLoopWaitMs = 16;
constexpr std::size_t kCommandQueueCapacity = 64;
constexpr wchar_t kMessageBoxCaption[] = L"Brisel HUD";

bool IsSignalled(HANDLE handle) { return handle != nullptr && ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

// Everything a plug-in completion can be routed to.
struct CompletionRoutes {
    BriselProtocolRuntimeServer& server;
    BriselStateReadRequests& brush_reads;
    BriselStateReadRequests& color_reads;
    BriselBrushGestureController& gestures;
    BriselOperationErrorPresenter& presenter;
    BriselRuntimeDiagnosticsLog& log;
};

std::string CompletionDetail(const BriselOperationResult& result) {
    std::string detail = std::string(BriselPluginRequestTypeName(result.kind)) + " seq=" + std::to_string(result.seq) +
                         " connection=" + std::to_string(result.connectionId);
    if (result.kind == kBriselRequestQuickAction) detail += " kind=" + result.kindText + " action=" + result.actionText;
    return detail;
}

// What the user reads before the message of a failed operation nobody handled.
std::string FailureLabel(const BriselOperationResult& result) {
    if (result.kind != kBriselRequestQuickAction) return BriselPluginRequestTypeName(result.kind);
    if (result.kindText == "command") {
        if (const BriselCommandCatalogEntry* command = BriselFindCommand(result.actionText)) {
            return BriselWideToUtf8Replacing(command->name);
        }
    }
    return result.actionText;
}

// Hands every completion to the component that asked; failures nobody handled are logged, and
// those of Photoshop operations are shown.
void RouteCompletions(CompletionRoutes& routes) {
    BriselOperationResult result;
    while (routes.server.TakeOperationResult(&result)) {
        const bool succeeded = result.status == kBriselOperationSucceeded;
        // A read set also takes, and drops, the reads of a connection that has gone; a failure it
        // took is logged here once and not again as unhandled.
        const bool read = routes.brush_reads.HandleOperationResult(result) || routes.color_reads.HandleOperationResult(result);
        if (read && !succeeded) {
            routes.log.WriteEvent("state.sync.failed", CompletionDetail(result) + " readVersion=" +
                                                           std::to_string(result.readVersion) + " " + result.message);
        }
        if (routes.gestures.HandleOperationResult(result) || succeeded || read) continue;
        const std::string detail = CompletionDetail(result) + ": " + result.message;
        if (!BriselIsPhotoshopOperation(result.kind)) {
            routes.log.WriteEvent("state.sync.failed", detail);
            continue;
        }
        routes.log.WriteEvent(result.userMessage.empty() ? "operation.failed" : "operation.rejected", detail);
        routes.presenter.Enqueue(!result.userMessage.empty() ? result.userMessage
                                                             : FailureLabel(result) + ": " + result.message);
    }
}

// References the shutdown routine works on, built once start-up is complete.
struct ShutdownContext {
    BriselRuntimeDiagnosticsLog& log;
    BriselProtocolRuntimeServer& server;
    BriselOperationErrorPresenter& presenter;
    BriselOperationErrorWindow& error_window;
    BriselGlobalInputController& input;
    BriselUpdateChecker& update_checker;
    BriselBrushGestureController& gestures;
    CompletionRoutes& completions;
};

// Ends the run in order; gives 0 (the loop substitutes the WM_QUIT wParam where one ended it).
int RunShutdown(ShutdownContext& context, bool host_gone_or_plugin_stopped) {
    const char* reason = context.server.IsPluginStopping() ? "plugin" : host_gone_or_plugin_stopped ? "host" : "ordinary";
    context.log.WriteEvent("shutdown.begin", reason);
    context.gestures.Cancel();
    context.update_checker.Stop();
    // Stopping fails every request still queued or in flight; those failures are routed once more.
    context.server.Stop();
    RouteCompletions(context.completions);
    context.input.UninstallHooks();
    context.gestures.SetErrorReporter(nullptr);
    // Nobody is left to read pending errors when the host is gone or the plug-in stopped;
    // otherwise the user sees them before the companion ends.
    if (host_gone_or_plugin_stopped || context.server.IsPluginStopping()) {
        context.error_window.Hide();
    } else {
        context.presenter.PresentPending();
        context.presenter.WaitUntilClosed();
    }
    return 0;
}

// Brush state-read channel of the gesture display.
constexpr int kGestureBrushChannel = 2;

struct LoopContext {
    HANDLE host = nullptr;
    ShutdownContext& shutdown;
    CompletionRoutes& completions;
    BriselProtocolRuntimeServer& server;
    BriselCommandQueue& commands;
    const BriselRunSeams& seams;
    BriselGlobalInputController& input;
    BriselUpdateChecker& update_checker;
    BriselUpdateManager& update_manager;
    BriselStateReadScheduler& state_reads;
    BriselStateReadRequests& brush_reads;
    BriselStateReadRequests& color_reads;
    BriselBrushStateSnapshotQueue& brush_snapshots;
    BriselColorStateSnapshotQueue& color_snapshots;
    BriselShortcutSuppressionState& suppression;
    BriselBrushParameterHud& brush_hud;
    BriselBrushGestureController& gestures;
    // The connection the last tick saw, for the brush reset on a change.
    std::uint64_t brush_connection_mark = 0;
};

// The end of a launched updater and a new check result change what the update offer shows.
bool ServiceUpdates(BriselUpdateChecker& checker, BriselUpdateManager& manager) {
    bool changed = manager.PollLaunchedUpdater();
    BriselUpdateState state;
    if (checker.TakeResult(&state)) {
        manager.SetState(std::move(state));
        changed = true;
    }
    return changed;
}

bool PluginStopping(const LoopContext& context) { return context.server.IsPluginStopping(); }

// Brush channels the gesture wants: its own while a gesture is active. Nothing is observed.
int GestureBrushChannels(const LoopContext& context) {
    return context.input.IsBrushGestureActive() ? kGestureBrushChannel : 0;
}

// Snapshots of the current connection that answer no withdrawn read reach the gesture.
void BroadcastBrushSnapshots(LoopContext& context, std::uint64_t connection) {
    BriselBrushStateSnapshot snapshot;
    while (context.brush_snapshots.PopForConnection(connection, &snapshot)) {
        if (!context.brush_reads.AcceptSnapshot(snapshot.connectionId, snapshot.readVersion, snapshot.requestSeq,
                                                snapshot.documentAvailable)) {
            continue;
        }
        context.gestures.ApplyBrushStateSnapshot(snapshot);
    }
}

// Colour snapshots have no view yet; they still settle the colour reads and leave the queue.
void DrainColorSnapshots(LoopContext& context, std::uint64_t connection) {
    BriselColorStateSnapshot snapshot;
    while (context.color_snapshots.PopForConnection(connection, &snapshot)) {
        context.color_reads.AcceptSnapshot(snapshot.connectionId, snapshot.readVersion, snapshot.requestSeq, true);
    }
}

// The gesture display shows whether its brush state is still being read, or why it could not be.
void ShowBrushReadStatus(LoopContext& context) {
    const BriselStateReadRequests& reads = context.brush_reads;
    const int channel = kGestureBrushChannel;
    const bool pending = (reads.DirtyChannels() & channel) != 0 || reads.PendingSeq(channel) != 0;
    const bool observed = (reads.ObservedChannels() & channel) != 0;
    const std::string& text = !reads.LastError().empty()                 ? reads.LastError()
                              : observed && !reads.ObserveError().empty() ? reads.ObserveError()
                                                                          : reads.ChannelText(channel);
    context.brush_hud.SetBrushSynchronizationStatus(pending, text);
}

// One idle tick: everything that reaches the UI thread from other threads is polled here.
void RunTick(LoopContext& context) {
    context.input.SetShortcutsSuppressed(context.suppression.IsSuppressed());
    context.input.SetShortcutsEnabled(true);
    context.input.Poll();
    ServiceUpdates(context.update_checker, context.update_manager);

    // A new plug-in connection: the gesture's state belongs to the old one.
    const std::uint64_t connection = context.server.ConnectionId();
    if (connection != context.brush_connection_mark) {
        context.brush_connection_mark = connection;
        context.gestures.Cancel();
        context.brush_hud.ApplyBrushStateSnapshot(BriselBrushStateSnapshot{});
    }
    context.state_reads.UpdateDemand(false, connection, GestureBrushChannels(context), 0);
    context.state_reads.UpdateDemand(true, connection, 0, 0);
    RouteCompletions(context.completions);
    BroadcastBrushSnapshots(context, connection);
    DrainColorSnapshots(context, connection);
    ShowBrushReadStatus(context);

    // Only the brush gesture takes its events yet; the other HUDs' events are drained so the ring
    // never overflows.
    BriselInputEvent event;
    while (context.input.TakeInputEvent(&event)) {
        if (event.kind == kBriselEventBrushGestureKey || event.kind == kBriselEventBrushGesturePointer) {
            context.gestures.HandleInputEvent(event);
        }
    }
    if (context.input.IsBrushGestureActive()) {
        context.gestures.Track(context.input.GetActivationCursorPosition(), false);
    } else {
        context.gestures.CancelIfActive();
    }
    context.gestures.Revalidate();

    context.state_reads.SetDemand(true, connection, 0, 0);
    context.state_reads.SetDemand(false, connection, GestureBrushChannels(context), 0);
    context.state_reads.Pump();
    RouteCompletions(context.completions);
    const BriselStateReadResult brush = context.brush_reads.TakeResult();
    const BriselStateReadResult color = context.color_reads.TakeResult();
    ShowBrushReadStatus(context);
    if ((brush.readyChannels & kGestureBrushChannel) != 0) {
        context.gestures.ResumeAfterStateRead(
            context.input.IsBrushGestureActive() ? context.input.BrushGestureSession() : 0,
            context.input.GetActivationCursorPosition());
    } else if (((brush.failedChannels | brush.unavailableChannels) & kGestureBrushChannel) != 0) {
        context.gestures.AbandonStateRead();
    }
    for (const std::string& text : brush.errors) context.shutdown.presenter.Enqueue("brush.state.request: " + text);
    for (const std::string& text : color.errors) context.shutdown.presenter.Enqueue("color.state.request: " + text);
    if (context.seams.tick) context.seams.tick(context.commands, connection, context.shutdown.log);
}

int RunMainLoop(LoopContext& context) {
    for (;;) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                RunShutdown(context.shutdown, PluginStopping(context) || IsSignalled(context.host));
                return static_cast<int>(message.wParam);
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (PluginStopping(context) || IsSignalled(context.host)) return RunShutdown(context.shutdown, true);

        RunTick(context);

        if (PluginStopping(context) || IsSignalled(context.host)) return RunShutdown(context.shutdown, true);

        // Queued errors are shown only between interactions.
        if (!context.input.HasActiveInteraction() && !context.input.HasPointerCapture()) {
            context.shutdown.presenter.PresentPending();
        }

        const DWORD handle_count = context.host != nullptr ? 1 : 0;
        const DWORD waited = ::MsgWaitForMultipleObjectsEx(handle_count, handle_count ? &context.host : nullptr,
                                                           kLoopWaitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (handle_count != 0 && waited == WAIT_OBJECT_0) return RunShutdown(context.shutdown, true);
        if (PluginStopping(context)) return RunShutdown(context.shutdown, true);
    }
}

}  // namespace

std::wstring BriselSingleInstanceMutexName(BriselRunMode mode, DWORD process_id) {
    if (mode == BriselRunModeNormal) return L"Local\\Vantrell.Brisel.Companion.SingleInstance";
    return L"Local\\Brisel.DesktopSmoke." + std::to_wstring(process_id);
}

BriselProtocolAuthenticator BriselMakeProtocolPeerAuthenticator(HANDLE host, BriselRuntimeDiagnosticsLog& log) {
    return [host, &log](SOCKET socket, std::string_view /*request*/) {
        std::string error;
        if (BriselAuthenticateProtocolPeer(socket, host, &error)) return true;
        log.WriteEvent("protocol.peer.failed", error);
        return false;
    };
}

int BriselRun(HINSTANCE instance, int show_command, const wchar_t* command_line, BriselHudIconFactory icon_factory,
              BriselRunMode mode, std::uint16_t port) {
    return BriselRunWithSeams(instance, show_command, command_line, icon_factory, mode, port, BriselRunSeams{});
}

int BriselRunWithSeams(HINSTANCE instance, int /*show_command*/, const wchar_t* command_line,
                       BriselHudIconFactory icon_factory, BriselRunMode mode, std::uint16_t port,
                       const BriselRunSeams& seams) {
    // The thread's message queue exists from here on, so a WM_QUIT posted during start-up is kept
    // for the loop instead of being refused.
    MSG probe{};
    ::PeekMessageW(&probe, nullptr, 0, 0, PM_NOREMOVE);

    // Every early return below destroys what exists so far in reverse order of creation:
    // COM, then the log ("session.end"), the settings path, the mutex, the host handle.
    BriselPhotoshopHostProcess host = BriselResolvePhotoshopHostProcess(command_line);
    if (host.IsUnavailable()) return 0;
    const DWORD host_process_id = host.Handle() != nullptr ? ::GetProcessId(host.Handle()) : 0;

    BriselSingleInstanceGuard instance_guard(BriselSingleInstanceMutexName(mode, ::GetCurrentProcessId()));
    if (!instance_guard.IsOwner()) return instance_guard.AlreadyExists() ? 0 : 1;

    BriselEnablePerMonitorDpiAwareness();

    const std::wstring settings_path = BriselGetSettingsFilePath();
    BriselRuntimeDiagnosticsLog log(BriselRuntimeLogPathForSettings(settings_path));

    BriselComApartment com;
    if (FAILED(com.Result())) return static_cast<int>(com.Result());

    BriselCommandQueue commands(kCommandQueueCapacity);
    BriselStateReadRequests brush_reads(&commands, true);
    BriselStateReadRequests color_reads(&commands, false);
    BriselStateReadScheduler state_reads(&commands, &brush_reads, &color_reads);

    // The settings as applied to the HUDs; a file the companion cannot read ends the start-up
    // before any window exists, so the plain message box is the only way to tell the user.
    std::string settings_error;
    const BriselProductSettings product_settings = BriselLoadProductSettings(&settings_error);
    if (!settings_error.empty()) {
        log.WriteEvent("messagebox.present-attempt", settings_error);
        ::MessageBoxW(nullptr, BriselFormatOperationErrorText(settings_error).c_str(), kMessageBoxCaption,
                      MB_ICONERROR);
        commands.DestroySlots();
        return 1;
    }

    BriselBrushStateSnapshotQueue brush_snapshots;
    BriselColorStateSnapshotQueue color_snapshots;
    BriselBrushPresetSlotAssignmentQueue slot_assignments;
    BriselCurrentToolState current_tool;
    BriselShortcutSuppressionState suppression;

    BriselUpdateChecker update_checker;
    BriselUpdateManager update_manager(settings_path, BriselLaunchUpdateOrOpenReleasePage,
                                       BriselSettingsDeferredVersionStore());

    BriselOperationErrorWindow error_window;
    if (!error_window.Create(instance)) {
        log.WriteEvent("messagebox.present-attempt", "Could not initialize the operation error window.");
        ::MessageBoxW(nullptr, L"无法初始化错误提示窗口。\nCould not initialize the operation error window.",
                      kMessageBoxCaption, MB_ICONERROR);
        commands.DestroySlots();
        return 1;
    }
    BriselOperationErrorIdleSamples error_samples;
    BriselOperationErrorPresenter presenter(log, error_samples, error_window, host.Handle());

    // The HUD icon set: built once, shared read-only by the panels made later. Rows that could
    // not be made are logged and start-up goes on; only a failing factory ends the run.
    std::unique_ptr<photoshop_icons::HudIcons> hud_icons;
    try {
        if (icon_factory != nullptr) hud_icons = icon_factory(host.Handle());
        if (hud_icons) {
            photoshop_icons::BriselLogHudIcons(*hud_icons, log);
        } else {
            log.WriteEvent("photoshop.icons.loaded", "mapped=0");
        }
    } catch (const std::exception& error) {
        presenter.Enqueue(error.what());
        commands.DestroySlots();
        return static_cast<int>(presenter.PresentAndWait(E_FAIL));
    }

    // An unreadable deferred version is shown, and start-up goes on.
    std::string deferred_version_error;
    if (!update_manager.LoadDeferredVersion(&deferred_version_error)) presenter.Enqueue(deferred_version_error);

    BriselProtocolRuntimeServer server(&commands, &brush_snapshots, &slot_assignments, &color_snapshots, &suppression,
                                       &current_tool);
    server.SetAuthenticator(seams.makeAuthenticator != nullptr ? seams.makeAuthenticator(host.Handle(), log)
                                                               : BriselProtocolAuthenticator());
    server.SetLogger([&log](std::string_view event, std::string_view detail) { log.WriteEvent(event, detail); });
    // The server logs why it could not listen; the run function adds nothing of its own.
    if (!server.Start(port)) {
        commands.DestroySlots();
        return 1;
    }
    if (mode == BriselRunModeNormal) update_checker.Start(BriselResolveUpdateManifestUrl());
    // A HUD window that cannot be made ends start-up with its HRESULT once the user saw the errors.
    const auto fail_start = [&](HRESULT hr) {
        update_checker.Stop();
        server.Stop();
        presenter.PresentPending();
        presenter.WaitUntilClosed();
        commands.DestroySlots();
        return static_cast<int>(hr);
    };
    const auto report = [&presenter](std::string_view text) { presenter.Enqueue(text); };

    BriselBrushParameterHud brush_hud;
    brush_hud.SetCommandSink(&commands);
    brush_hud.SetErrorReporter(report);
    brush_hud.SetSizeHudSettings(BriselSizeHudSettings{
        product_settings.sizeHud.maximumBrushSizePx, product_settings.sizeHud.gestureGain,
        static_cast<std::int32_t>(product_settings.sizeHud.circleColorRgb),
        product_settings.sizeHud.verticalSizeAdjustmentEnabled});
    brush_hud.SetHudScalePercent(product_settings.hudScalePercent);
    HRESULT created = brush_hud.Create(instance);
    if (FAILED(created)) return fail_start(created);
    BriselSliderHudCursorWindow gesture_cursor;
    created = gesture_cursor.Create(instance);
    if (FAILED(created)) return fail_start(created);
    if (brush_hud.Graphics().Presenter()->Backend() == BriselHudPresenterBackend::LayeredWindow) {
        gesture_cursor.UseLayeredSurface();
    }

    // The input controller takes the gesture's shortcuts from the settings; the other activations keep
    // their default bindings until their panels exist. The hooks stay out in run mode 1.
    BriselGlobalInputController input;
    input.SetSizeHudShortcut(product_settings.sizeHudActivation);
    input.SetBrushOpacityAndAngleShortcuts(product_settings.brushOpacityActivation, product_settings.brushAngleActivation);
    input.SetRequireHostForeground(mode != BriselRunModeAnyForeground);
    input.SetPhotoshopProcessId(host_process_id);
    input.SetWorkspaceInputActive(false);
    if (mode != BriselRunModeNoHooks && !input.InstallHooks()) return fail_start(1);

    BriselBrushGestureController gestures(&brush_hud, &gesture_cursor, &server);
    gestures.SetErrorReporter(report);
    gestures.SetGestureEndedHandler([&input](std::uint64_t session) { input.EndBrushGesture(session); });
    // A gesture starts from a fresh reading of Photoshop's brush; its id is 0 while the read waits
    // for room in the queue.
    gestures.SetStateReadRequester([&brush_reads, &state_reads](std::uint64_t* request_id) {
        *request_id = 0;
        if (!brush_reads.Invalidate(kGestureBrushChannel, kGestureBrushChannel)) return false;
        state_reads.UpdateQueueReservation();
        state_reads.Pump();
        if ((brush_reads.DirtyChannels() & kGestureBrushChannel) == 0) {
            *request_id = brush_reads.PendingSeq(kGestureBrushChannel);
        }
        return true;
    });

    CompletionRoutes completions{server, brush_reads, color_reads, gestures, presenter, log};
    ShutdownContext shutdown{log, server, presenter, error_window, input, update_checker, gestures, completions};
    if (server.IsPluginStopping()) return RunShutdown(shutdown, true);
    LoopContext loop{.host = host.Handle(),
                     .shutdown = shutdown,
                     .completions = completions,
                     .server = server,
                     .commands = commands,
                     .seams = seams,
                     .input = input,
                     .update_checker = update_checker,
                     .update_manager = update_manager,
                     .state_reads = state_reads,
                     .brush_reads = brush_reads,
                     .color_reads = color_reads,
                     .brush_snapshots = brush_snapshots,
                     .color_snapshots = color_snapshots,
                     .suppression = suppression,
                     .brush_hud = brush_hud,
                     .gestures = gestures};
    const int exit_code = RunMainLoop(loop);
    commands.DestroySlots();
    return exit_code;
}

}  // namespace brisel
