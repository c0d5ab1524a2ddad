#include "native/app/program/brisel_run.h"

#include "native/app/operation_error_presenter.h"
#include "native/app/photoshop_host_process.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/app/text_conversion.h"
#include "native/bridge/command_queue.h"
#include "native/bridge/protocol_peer_authentication.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/input/brush_gesture_controller.h"
#include "native/input/brush_parameter_hud.h"
#include "native/input/global_input_controller.h"
#include "native/input/slider_hud_cursor_window.h"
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

// References the shutdown routine works on, built once start-up is complete.
struct ShutdownContext {
    BriselRuntimeDiagnosticsLog& log;
    BriselProtocolRuntimeServer& server;
    BriselOperationErrorPresenter& presenter;
    BriselOperationErrorWindow& error_window;
    BriselGlobalInputController& input;
    BriselUpdateChecker& update_checker;
    BriselBrushGestureController& gestures;
};

// Hands every completion to its owner; failures that nobody handled are logged.
void RouteCompletions(BriselProtocolRuntimeServer& server, BriselRuntimeDiagnosticsLog& log) {
    BriselOperationResult result;
    while (server.TakeOperationResult(&result)) {
        if (result.status == kBriselOperationSucceeded) continue;
        std::string detail = std::string(BriselPluginRequestTypeName(result.kind)) + " seq=" + std::to_string(result.seq) +
                             " connection=" + std::to_string(result.connectionId);
        if (result.kind == kBriselRequestQuickAction) detail += " kind=" + result.kindText + " action=" + result.actionText;
        detail += ": " + result.message;
        const char* event = !BriselIsPhotoshopOperation(result.kind) ? "state.sync.failed"
                            : result.userMessage.empty()             ? "operation.failed"
                                                                     : "operation.rejected";
        log.WriteEvent(event, detail);
    }
}

// Ends the run in order; gives 0 (the loop substitutes the WM_QUIT wParam where one ended it).
int RunShutdown(ShutdownContext& context, bool host_gone_or_plugin_stopped) {
    const char* reason = context.server.IsPluginStopping() ? "plugin" : host_gone_or_plugin_stopped ? "host" : "ordinary";
    context.log.WriteEvent("shutdown.begin", reason);
    context.gestures.Cancel();
    context.update_checker.Stop();
    // Stopping fails every request still queued or in flight; those failures are routed once more.
    context.server.Stop();
    RouteCompletions(context.server, context.log);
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

struct LoopContext {
    HANDLE host = nullptr;
    ShutdownContext& shutdown;
    BriselProtocolRuntimeServer& server;
    BriselCommandQueue& commands;
    const BriselRunSeams& seams;
    BriselGlobalInputController& input;
    BriselUpdateChecker& update_checker;
    BriselUpdateManager& update_manager;
    BriselBrushGestureController& gestures;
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

// One idle tick: everything that reaches the UI thread from other threads is polled here.
void RunTick(LoopContext& context) {
    ServiceUpdates(context.update_checker, context.update_manager);
    RouteCompletions(context.server, context.shutdown.log);
    context.input.SetShortcutsEnabled(true);
    context.input.Poll();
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
    if (context.seams.tick) context.seams.tick(context.commands, context.server.ConnectionId(), context.shutdown.log);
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
    (void)product_settings;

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

    BriselProtocolRuntimeServer server(&commands);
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

    // The input controller starts with the default shortcut bindings; the hooks stay out in run mode 1.
    BriselGlobalInputController input;
    input.SetRequireHostForeground(mode != BriselRunModeAnyForeground);
    input.SetPhotoshopProcessId(host_process_id);
    input.SetWorkspaceInputActive(false);
    if (mode != BriselRunModeNoHooks && !input.InstallHooks()) return fail_start(1);

    BriselBrushGestureController gestures(&brush_hud, &gesture_cursor, &server);
    gestures.SetErrorReporter(report);
    gestures.SetGestureEndedHandler([&input](std::uint64_t session) { input.EndBrushGesture(session); });

    ShutdownContext shutdown{log, server, presenter, error_window, input, update_checker, gestures};
    if (server.IsPluginStopping()) return RunShutdown(shutdown, true);
    LoopContext loop{host.Handle(), shutdown, server, commands, seams, input, update_checker, update_manager, gestures};
    const int exit_code = RunMainLoop(loop);
    commands.DestroySlots();
    return exit_code;
}

}  // namespace brisel
