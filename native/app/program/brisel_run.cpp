/*
 * Builds and runs the companion. It resolves the host process, takes the single-instance mutex,
 * loads settings, then creates the command queue, protocol server, error window and each HUD as
 * locals in dependency order, wires them together with closures and hands them all to the main
 * loop. Failures before the error window exists end silently or through a message box; later ones
 * queue text for the presenter and end start-up with an exit code once the user closed the errors.
 * Test seams can replace several HUDs, observe each component's lifetime, refuse hook installation
 * and step the loop.
 */
#include "native/app/program/brisel_run.h"

#include "native/app/operation_error_presenter.h"
#include "native/app/operation_error_window.h"
#include "native/app/photoshop_host_process.h"
#include "native/app/program/completion_routing.h"
#include "native/app/program/run_callbacks.h"
#include "native/app/program/run_components.h"
#include "native/app/program/run_loop.h"
#include "native/app/program/run_shutdown.h"
#include "native/app/program/seams/inert_hud.h"
#include "native/app/program/settings_application.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/bridge/command_queue.h"
#include "native/bridge/protocol_peer_authentication.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/snapshot_mailboxes.h"
#include "native/bridge/state_read_requests.h"
#include "native/bridge/state_read_scheduler.h"
#include "native/color_picker/color_edit_session.h"
#include "native/input/brush_gesture_controller.h"
#include "native/input/brush_parameter_hud.h"
#include "native/input/global_input_controller.h"
#include "native/input/slider_hud_cursor_window.h"
#include "native/palettes/command_catalog.h"
#include "native/photoshop_icons/hud_icons.h"
#include "native/settings/product_settings_file.h"
#include "native/settings/settings_file_path.h"
#include "native/settings/settings_validation.h"
#include "native/update/deferred_version_store.h"
#include "native/update/update_checker.h"
#include "native/update/update_manager.h"

#include <shellapi.h>

namespace brisel {
namespace {

using namespace program;

// The fixed capacity of the shared command queue, also reported with each queued-error line
// through RunErrorSamples.
constexpr std::size_t kCommandQueueCapacity = 64;
constexpr wchar_t kMessageBoxCaption[] = L"Brisel HUD";
// Type codes passed with a sequence number to BriselCommandQueue::Cancel for tool-name and
// toolbar-tools requests.
constexpr int kToolNamesType = 28;
constexpr int kToolbarToolsType = 27;

// The command queue learns which catalogue commands are experimental or interactive.
bool LookupCommandTraits(std::string_view id, BriselCommandTraits* traits) {
    // Unknown ids give false; traits may be null when the caller only asks whether the command
    // exists.
    const BriselCommandCatalogEntry* command = BriselFindCommand(id);
    if (command == nullptr) return false;
    if (traits != nullptr) *traits = BriselCommandTraits{command->experimental, command->interactive};
    return true;
}

// The figures every "operation.error.queued" line carries.
class RunErrorSamples final : public BriselOperationErrorSamples {
public:
    // Holds references only; the session and queue are locals declared earlier in
    // BriselRunWithSeams, so they outlive these samples.
    RunErrorSamples(const BriselColorEditSession& session, BriselCommandQueue& queue) : session_(session), queue_(queue) {}
    std::uint64_t ColorConnectionId() const override { return session_.ConnectionId(); }
    std::size_t QueueDepth() const override { return queue_.Size(); }
    std::size_t QueueCapacity() const override { return queue_.Capacity(); }

private:
    const BriselColorEditSession& session_;
    BriselCommandQueue& queue_;
};

// Tells the test observer, if any, when the component declared just before it exists and, as
// locals go in reverse order, just before that component goes.
class LifetimeMark {
public:
    // observe_ refers to the seam's function, so the seams object must outlive every mark; an
    // empty function keeps both ends silent. A mark named "log" reports "+log" when made and
    // "-log" when destroyed.
    LifetimeMark(const BriselRunSeams& seams, const char* name) : observe_(seams.observeLifetime), name_(name) {
        if (observe_) observe_(std::string("+") + name_);
    }
    ~LifetimeMark() {
        if (observe_) observe_(std::string("-") + name_);
    }
    LifetimeMark(const LifetimeMark&) = delete;
    LifetimeMark& operator=(const LifetimeMark&) = delete;

private:
    const std::function<void(std::string_view)>& observe_;
    const char* name_;
};

}  // namespace

// Normal mode uses one session-wide name, so a second companion finds the first; every other mode
// appends this process's id, so such runs never collide with each other or with a normal run.
std::wstring BriselSingleInstanceMutexName(BriselRunMode mode, DWORD process_id) {
    if (mode == BriselRunModeNormal) return L"Local\\Vantrell.Brisel.Companion.SingleInstance";
    return L"Local\\Brisel.DesktopSmoke." + std::to_wstring(process_id);
}

BriselProtocolAuthenticator BriselMakeProtocolPeerAuthenticator(HANDLE host, BriselRuntimeDiagnosticsLog& log) {
    // The request text is not used; a failed check is logged with its error and the connection is
    // refused.
    return [host, &log](SOCKET socket, std::string_view /*request*/) {
        std::string error;
        if (BriselAuthenticateProtocolPeer(socket, host, &error)) return true;
        log.WriteEvent("protocol.peer.failed", error);
        return false;
    };
}

int BriselRun(HINSTANCE instance, int show_command, const wchar_t* command_line, BriselHudIconFactory icon_factory,
              BriselRunMode mode, std::uint16_t port) {
    // The production entry point runs with empty seams.
    return BriselRunWithSeams(instance, show_command, command_line, icon_factory, mode, port, BriselRunSeams{});
}

int BriselRunWithSeams(HINSTANCE instance, int /*show_command*/, const wchar_t* command_line,
                       BriselHudIconFactory icon_factory, BriselRunMode mode, std::uint16_t port,
                       const BriselRunSeams& seams) {
    // The thread's message queue exists from here on, so a WM_QUIT posted during start-up is kept
    // for the loop instead of being refused.
    MSG probe{};
    ::PeekMessageW(&probe, nullptr, 0, 0, PM_NOREMOVE);

    // Every object below is a local in creation order: every return destroys what exists so far in
    // reverse order, ending with COM, the log ("session.end"), the settings path, the mutex and the
    // host handle.
    BriselPhotoshopHostProcess host = BriselResolvePhotoshopHostProcess(command_line);
    // An unavailable host ends the run with 0 before the mutex or the log exist, so nothing is
    // logged.
    if (host.IsUnavailable()) return 0;
    // 0 when running standalone without a host handle; live_workspace then stays false.
    const DWORD host_process_id = host.Handle() != nullptr ? ::GetProcessId(host.Handle()) : 0;
    // Host identity, workspace input, Skewline and the update check belong to normal use only.
    const bool live_workspace =
        (mode == BriselRunModeNormal || seams.workspaceInputInAnyMode) && host_process_id != 0;

    BriselSingleInstanceGuard instance_guard(BriselSingleInstanceMutexName(mode, ::GetCurrentProcessId()));
    // Losing to a running instance exits with 0; any other failure to get the mutex exits with 1.
    if (!instance_guard.IsOwner()) return instance_guard.AlreadyExists() ? 0 : 1;

    BriselEnablePerMonitorDpiAwareness();

    const std::wstring settings_path = BriselGetSettingsFilePath();
    // The log is placed from the settings path; from here on failures can be logged before the run
    // ends.
    BriselRuntimeDiagnosticsLog log(BriselRuntimeLogPathForSettings(settings_path));
    const LifetimeMark log_mark(seams, "log");

    BriselComApartment com;
    // A COM failure becomes the exit code itself.
    if (FAILED(com.Result())) return static_cast<int>(com.Result());

    std::unique_ptr<seam::WorkspaceInputSession> workspace;
    if (live_workspace) {
        seam::ProcessIdentity identity;
        seam::WorkspaceInputError identity_error;
        // A failed identity query is logged with its system error and ends start-up with 1, before
        // any window exists.
        if (!seam::QueryProcessIdentity(host_process_id, &identity, &identity_error)) {
            log.WriteEvent("workspace.identity.failed", std::to_string(identity_error.systemError));
            return 1;
        }
        workspace = seam::MakeWorkspaceInputSession(identity);
        // Polled once here, before any HUD or the server exists.
        workspace->Poll();
    }

    // The traits lookup lets the queue tag each command from the catalogue, and unknown ids are
    // reported back as not found.
    BriselCommandQueue commands(kCommandQueueCapacity, &LookupCommandTraits);
    // Rejected colour commits are logged together with the queue's state.
    BriselColorEditSession color_session(&commands, [&log, &commands](std::string_view reason) {
        LogRejectedCommit(log, commands, reason);
    });
    BriselStateReadRequests brush_reads(&commands, true);
    BriselStateReadRequests color_reads(&commands, false);
    BriselStateReadScheduler state_reads(&commands, &brush_reads, &color_reads);
    // Clears the read reservation before the read sets go.
    struct ReservationRelease {
        BriselCommandQueue& queue;
        ~ReservationRelease() {
            queue.SetStateReadReservation(false);
            queue.DestroySlots();
        }
    } reservation_release{commands};
    const LifetimeMark commands_mark(seams, "commands");

    // The settings as applied to the HUDs; a file the companion cannot read ends the start-up
    // before any window exists, so the plain message box is the only way to tell the user.
    std::string settings_error;
    BriselProductSettings product_settings = BriselLoadProductSettings(&settings_error);
    // Any non-empty error text counts as failure, even though settings were returned.
    if (!settings_error.empty()) {
        log.WriteEvent("messagebox.present-attempt", settings_error);
        ::MessageBoxW(nullptr, BriselFormatOperationErrorText(settings_error).c_str(), kMessageBoxCaption,
                      MB_ICONERROR);
        return 1;
    }

    // Shared with the protocol server by pointer and with the loop through RunComponents; declared
    // before both, so they outlive them.
    BriselBrushStateSnapshotQueue brush_snapshots;
    BriselColorStateSnapshotQueue color_snapshots;
    BriselBrushPresetSlotAssignmentQueue slot_assignments;
    BriselCurrentToolState current_tool;
    BriselShortcutSuppressionState suppression;

    BriselUpdateChecker update_checker;
    std::unique_ptr<seam::SkewlineSession> skewline = seam::MakeSkewlineSession();
    // The launcher either starts an update or opens the release page in the browser; the deferred
    // version is kept in the settings store.
    BriselUpdateManager update_manager(
        settings_path,
        [](const BriselUpdateState& state) {
            return BriselLaunchUpdateOrOpenReleasePage(state, BriselOpenReleasePageInBrowser);
        },
        BriselSettingsDeferredVersionStore());

    BriselOperationErrorWindow error_window;
    // Errors cannot be shown in a window that failed to be made, so this failure falls back to a
    // message box in two languages and exit code 1.
    if (!error_window.Create(instance)) {
        log.WriteEvent("messagebox.present-attempt", "Could not initialize the operation error window.");
        ::MessageBoxW(nullptr, L"无法初始化错误提示窗口。\nCould not initialize the operation error window.",
                      kMessageBoxCaption, MB_ICONERROR);
        return 1;
    }
    RunErrorSamples error_samples(color_session, commands);
    BriselOperationErrorPresenter presenter(log, error_samples, error_window, host.Handle());
    const LifetimeMark error_window_mark(seams, "error-window");
    // report only queues text; nothing appears until the presenter presents, as present_and_wait
    // and fail_start do.
    const auto report = [&presenter](std::string_view text) { presenter.Enqueue(text); };
    // Shows every queued error, blocks until the window closes, then passes the exit code through
    // unchanged.
    const auto present_and_wait = [&presenter](int exit_code) {
        presenter.PresentPending();
        presenter.WaitUntilClosed();
        return exit_code;
    };

    // The HUD icon set: built once, shared read-only. Rows that could not be made are logged and
    // start-up goes on; only a failing factory ends the run.
    std::unique_ptr<photoshop_icons::HudIcons> hud_icons;
    // An exception from the factory or from logging the icons is shown, and start-up ends with
    // what PresentAndWait returns for E_FAIL.
    try {
        if (icon_factory != nullptr) hud_icons = icon_factory(host.Handle());
        if (hud_icons) {
            photoshop_icons::BriselLogHudIcons(*hud_icons, log);
        } else {
            log.WriteEvent("photoshop.icons.loaded", "mapped=0");
        }
    } catch (const std::exception& error) {
        presenter.Enqueue(error.what());
        return static_cast<int>(presenter.PresentAndWait(E_FAIL));
    }
    const LifetimeMark icons_mark(seams, "icons");

    // An unreadable deferred version is shown, and start-up goes on.
    std::string deferred_version_error;
    // The error is only queued here; it appears with the next presentation.
    if (!update_manager.LoadDeferredVersion(&deferred_version_error)) presenter.Enqueue(deferred_version_error);

    if (live_workspace) {
        // Failing to start the worker ends start-up with E_FAIL once the message is seen; without
        // a live workspace the session is made but never started.
        if (!skewline->Start(host_process_id)) {
            presenter.Enqueue("Could not start the Skewline integration worker.");
            return present_and_wait(static_cast<int>(E_FAIL));
        }
        skewline->RequestRefresh();
    }

    // Closures installed before these are filled hold references to them; none runs before the loop.
    LoopState loop_state;
    RunCallbacks callbacks;
    SettingsApplier apply_settings;
    std::function<void(std::string_view)> refresh_palette_settings;
    callbacks.report = report;

    // A seam factory, when set, replaces the document toolbar and receives the log.
    std::unique_ptr<seam::DocumentToolbarHud> toolbar =
        seams.makeDocumentToolbar ? seams.makeDocumentToolbar(log) : seam::MakeDocumentToolbarHud();
    const LifetimeMark toolbar_mark(seams, "toolbar");

    BriselProtocolRuntimeServer server(&commands, &brush_snapshots, &slot_assignments, &color_snapshots, &suppression,
                                       &current_tool);
    const LifetimeMark server_mark(seams, "server");
    // With empty seams the server receives a default-constructed authenticator.
    server.SetAuthenticator(seams.makeAuthenticator != nullptr ? seams.makeAuthenticator(host.Handle(), log)
                                                               : BriselProtocolAuthenticator());

    std::unique_ptr<seam::SettingsWindowHud> settings_window;
    {
        // A block local: its closures move into the settings window, and the ones that dereference
        // settings_window or toolbar must not run before settings_window is assigned at the end of
        // this block.
        seam::SettingsHostCallbacks host_callbacks;
        host_callbacks.commitSettingsPatch = [&apply_settings](const nlohmann::json& patch, std::string* error) {
            return CommitSettingsPatch(patch, error, apply_settings);
        };
        host_callbacks.pluginRequest = [&](std::string_view action, const nlohmann::json& payload) {
            PluginRequestBridge bridge{*toolbar, *settings_window, apply_settings, commands};
            return BridgePluginRequest(bridge, action, payload);
        };
        host_callbacks.openFolder = [&settings_window, &seams, &log](const std::wstring& path) {
            // The shell opens the folder by default; a seam can replace that, still logging
            // through the run log.
            std::function<bool(const std::wstring&)> show_folder = &ShowFolderInShell;
            if (seams.showFolder) {
                show_folder = [&seams, &log](const std::wstring& folder) { return seams.showFolder(folder, log); };
            }
            FolderOpener opener{std::move(show_folder), *settings_window};
            OpenFolder(opener, path);
        };
        host_callbacks.paletteIconAction = [&](std::string_view palette, std::string_view event, std::int32_t group) {
            RunPaletteIconAction(*settings_window, refresh_palette_settings, palette, event, group);
        };
        host_callbacks.updateAction = [&](std::string_view action, std::string_view version) {
            // The update action reaches the manager, the log, the settings window and the
            // indicator refresh, which is filled later, before the loop.
            UpdateActionTargets targets{
                [&update_manager](const std::string& a, const std::string& v, std::string* diagnostic) {
                    return update_manager.HandleUserAction(a, v, diagnostic);
                },
                [&log](std::string_view event, std::string_view detail) { log.WriteEvent(event, detail); },
                *settings_window, callbacks.refreshUpdateIndicator};
            RunUpdateAction(targets, action, version);
        };
        host_callbacks.restoreDefaults = [&](std::string* error) {
            RestoreTargets targets{apply_settings,
                                   [&update_manager](std::string* e) { return update_manager.LoadDeferredVersion(e); },
                                   callbacks.refreshUpdateIndicator, report,
                                   [](int code) { ::PostQuitMessage(code); }};
            return RestoreDefaults(targets, error);
        };
        settings_window = seams.makeSettingsWindow
                              ? seams.makeSettingsWindow(std::move(host_callbacks), hud_icons.get(), log)
                              : seam::MakeSettingsWindowHud(std::move(host_callbacks), hud_icons.get());
    }
    const LifetimeMark settings_window_mark(seams, "settings-window");
    // A raw pointer for later closures; settings_window keeps ownership until the function
    // returns.
    seam::SettingsWindowHud* const window = settings_window.get();
    window->SetToolRequestSink(&commands,
                               [&commands](std::uint64_t seq) { return commands.Cancel(seq, kToolbarToolsType); });
    window->ApplyProductSettings(product_settings);
    window->SetPhotoshopProcess(host.Handle());
    // The pump is also kept in callbacks, so the settings opener can pass it on.
    callbacks.replyPump = [&server, window] { PumpReplies(server, *window); };
    window->SetReplyPump(callbacks.replyPump);
    // Both run on the protocol worker: the window only posts to itself or sets a flag.
    server.SetWakeCallback([window] { window->NotifyPluginReplies(); });
    server.SetLogger([&log, window](std::string_view event, std::string_view detail) {
        log.WriteEvent(event, detail);
        // A stopping plugin closes the settings window through RequestClose, called from the
        // protocol worker.
        if (event == "protocol.plugin-stopping") window->RequestClose();
    });

    // The server logs why it could not listen; the run function adds nothing of its own.
    if (!server.Start(port)) return 1;
    // The update check starts only in normal mode unless a seam asks for it in every mode.
    if (mode == BriselRunModeNormal || seams.updateCheckInAnyMode) update_checker.Start(BriselResolveUpdateManifestUrl());

    // A HUD that cannot be made ends start-up with its HRESULT once the user saw the errors.
    const auto fail_start = [&](HRESULT hr) {
        skewline->Shutdown();
        update_checker.Stop();
        server.Stop();
        return present_and_wait(static_cast<int>(hr));
    };

    callbacks.openSettingsWindow = [&](const char* page, bool anchored) {
        SettingsOpener opener{*toolbar, *window, callbacks.replyPump, product_settings, host_process_id, report};
        OpenSettingsWindow(opener, page, anchored);
    };
    // The refresh target is fixed when the closure is made: 0 whenever the workspace is not live.
    callbacks.requestSkewlineRefresh = [&, skewline_host = live_workspace ? host_process_id : 0] {
        RequestSkewlineRefresh(skewline_host, *skewline, report);
    };
    callbacks.handleSkewlineToggle = [&](const seam::SkewlineResult& result) {
        SkewlineToggleTargets targets{
            *toolbar, [&log](std::string_view event, std::string_view detail) { log.WriteEvent(event, detail); },
            [](const std::wstring& text, UINT flags) {
                return ::MessageBoxW(nullptr, text.c_str(), kMessageBoxCaption, flags);
            },
            [](const wchar_t* address) {
                // ShellExecuteW reports success with a value above 32; smaller values are error
                // codes.
                return reinterpret_cast<INT_PTR>(
                           ::ShellExecuteW(nullptr, L"open", address, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
            },
            report};
        HandleSkewlineToggleResult(targets, result);
    };
    callbacks.commitPickerPosition = [&](seam::PickerPresentation presentation, std::int32_t x, std::int32_t y) {
        return CommitPickerPosition(presentation, x, y, apply_settings, report);
    };

    // One panel scale and one highlight colour are shared by the brush, command and mode palettes.
    const int panel_scale = PanelScalePercent(product_settings);
    const int highlight = static_cast<int>(product_settings.quickPanels.highlightColorRgb);

    std::unique_ptr<seam::ColorPickerHud> picker =
        seams.makeColorPicker ? seams.makeColorPicker(log) : seam::MakeColorPickerHud();
    const LifetimeMark picker_mark(seams, "picker");
    picker->SetColorEditSession(&color_session);
    picker->SetCommandSink(&commands);
    picker->SetErrorReporter(report);
    picker->SetProfileCommitHandler(
        [&](seam::PickerPresentation presentation, const std::vector<std::string>& profiles) {
            return CommitPickerProfiles(presentation, profiles, apply_settings, report);
        });
    picker->SetPositionCommitHandler(callbacks.commitPickerPosition);
    picker->SetDiagnosticsHandler(
        [&log](std::string_view event, std::string_view detail) { log.WriteEvent(event, detail); });
    // Layout and scale are set before Create, and any failing HRESULT ends start-up through
    // fail_start.
    HRESULT created = picker->UpdateLayout(product_settings.popupLayout, product_settings.popupColor);
    if (FAILED(created)) return fail_start(created);
    picker->SetHudScalePercent(product_settings.hudScalePercent);
    created = picker->Create(instance);
    if (FAILED(created)) return fail_start(created);

    std::unique_ptr<seam::ColorSliderHud> sliders = seam::MakeColorSliderHud();
    const LifetimeMark sliders_mark(seams, "sliders");
    sliders->SetErrorReporter(report);
    sliders->SetColorEditSession(&color_session);
    // Channel text that fails validation becomes nullopt, which queues a message and ends start-up
    // with E_INVALIDARG.
    const std::optional<std::vector<int>> channels = BriselIsValidColorSliderChannels(product_settings.channels)
                                                         ? SliderChannelIndices(product_settings.channels)
                                                         : std::nullopt;
    if (!channels) {
        presenter.Enqueue("Invalid color slider channels in settings.ini.");
        return fail_start(E_INVALIDARG);
    }
    sliders->SetChannels(*channels);
    sliders->SetHudScalePercent(product_settings.hudScalePercent);
    created = sliders->Create(instance);
    if (FAILED(created)) return fail_start(created);

    BriselBrushParameterHud brush_hud;
    const LifetimeMark brush_hud_mark(seams, "brush-hud");
    brush_hud.SetCommandSink(&commands);
    brush_hud.SetErrorReporter(report);
    // Turns the product settings into the HUD's own form; the settings applier reuses it when
    // settings change later.
    const auto size_hud_settings = [](const BriselSizeHudProductSettings& size) {
        return BriselSizeHudSettings{size.maximumBrushSizePx, size.gestureGain, static_cast<std::int32_t>(size.circleColorRgb),
                                     size.verticalSizeAdjustmentEnabled};
    };
    brush_hud.SetSizeHudSettings(size_hud_settings(product_settings.sizeHud));
    brush_hud.SetHudScalePercent(product_settings.hudScalePercent);
    created = brush_hud.Create(instance);
    if (FAILED(created)) return fail_start(created);

    std::unique_ptr<seam::BrushPaletteHud> brush_palette = seam::MakeBrushPaletteHud();
    const LifetimeMark brush_palette_mark(seams, "brush-palette");
    brush_palette->SetOperationErrorHandler(report);
    brush_palette->SetCommandSink(&commands);
    brush_palette->SetProductSettings(product_settings.brushPalette);
    brush_palette->SetPanelScalePercent(panel_scale);
    brush_palette->SetHighlightColor(highlight);
    created = brush_palette->Create(instance);
    if (FAILED(created)) return fail_start(created);

    // Shared by the command palette and the toolbar; the document id is read from loop_state at
    // call time, so it follows the current tool.
    const auto quick_action = [&](std::string_view kind, std::string_view action) {
        QuickActionTargets targets{
            *picker, color_session, [&server] { return server.ConnectionId(); },
            [&loop_state](std::uint64_t connection) { return DocumentIdFor(loop_state.currentTool, connection); }, commands,
            report};
        return ExecuteQuickAction(targets, kind, action);
    };
    const auto cancel_tool_names = [&commands](std::uint64_t seq) { return commands.Cancel(seq, kToolNamesType); };
    const auto cancel_toolbar_tools = [&commands](std::uint64_t seq) { return commands.Cancel(seq, kToolbarToolsType); };

    std::unique_ptr<seam::CommandPaletteHud> command_palette = seam::MakeCommandPaletteHud();
    const LifetimeMark command_palette_mark(seams, "command-palette");
    command_palette->SetPhotoshopIcons(hud_icons.get());
    command_palette->SetOperationErrorHandler(report);
    command_palette->SetCommandSink(&commands);
    command_palette->SetQuickActionHandler(quick_action);
    command_palette->SetToolNameCancelHandler(cancel_tool_names);
    command_palette->SetToolbarToolsCancelHandler(cancel_toolbar_tools);
    command_palette->SetSettingsCommitHandler([&](const BriselCommandPaletteProductSettings& part) {
        return CommitSettingsPart([&part](BriselProductSettings& s) { s.commandPalette = part; }, apply_settings, report);
    });
    command_palette->SetProductSettings(product_settings.commandPalette);
    command_palette->SetPanelScalePercent(panel_scale);
    command_palette->SetHighlightColor(highlight);
    created = command_palette->Create(instance);
    if (FAILED(created)) return fail_start(created);

    // Filled only now because it uses the toolbar and the settings window. When an update should
    // be notified, the toolbar gets an action that opens the account page anchored; state text
    // that does not parse is discarded without throwing and nothing is applied.
    callbacks.refreshUpdateIndicator = [&] {
        if (update_manager.ShouldNotify()) {
            toolbar->SetUpdateAction([&callbacks] { callbacks.openSettingsWindow("account", true); });
        } else {
            toolbar->SetUpdateAction(nullptr);
        }
        const nlohmann::json state = nlohmann::json::parse(update_manager.BuildStateJson(), nullptr, false);
        if (!state.is_discarded()) window->ApplyUpdateState(state);
    };
    toolbar->SetToolNameCancelHandler(cancel_tool_names);
    toolbar->SetPhotoshopIcons(hud_icons.get());
    toolbar->SetSkewlineRefreshHandler(callbacks.requestSkewlineRefresh);
    toolbar->SetSkewlineOpenHandler([&] { RequestSkewlineToggle(*skewline, report); });
    toolbar->SetOperationErrorHandler(report);
    toolbar->SetCommandSink(&commands);
    toolbar->SetQuickActionHandler(quick_action);
    toolbar->SetToolbarToolsCancelHandler(cancel_toolbar_tools);
    toolbar->SetRecordingActionHandler([&](std::string_view action, std::string_view timer_mode, double seconds) {
        RecordingActionTargets targets{[&callbacks] { callbacks.openSettingsWindow(nullptr, true); }, commands, report};
        RunRecordingAction(targets, action, timer_mode, seconds);
    });
    toolbar->SetSettingsCommitHandler([&](const BriselDocumentToolbarProductSettings& part) {
        return CommitSettingsPart([&part](BriselProductSettings& s) { s.documentToolbar = part; }, apply_settings,
                                  report);
    });
    toolbar->SetProductSettings(product_settings.documentToolbar);
    // Lets the toolbar drag a slot onto the command palette: ask whether it shows, preview at a
    // point, accept the slot, or clear the hover and close it.
    toolbar->SetCommandPaletteCopyHandlers(seam::ToolbarCommandPaletteCopyHandlers{
        [&command_palette] { return command_palette->IsShown(); },
        [&command_palette](POINT point) { return command_palette->PreviewCopyFromToolbar(point); },
        [&command_palette](POINT point, const BriselDocumentToolbarSlotProductSettings& slot) {
            return command_palette->AcceptCopyFromToolbar(point, slot);
        },
        [&command_palette] {
            command_palette->ClearHoveredSlot();
            command_palette->Close(false);
        }});
    toolbar->SetSizeHudSettings(product_settings.sizeHud.maximumBrushSizePx, product_settings.sizeHud.gestureGain,
                                static_cast<std::int32_t>(product_settings.sizeHud.circleColorRgb),
                                product_settings.sizeHud.verticalSizeAdjustmentEnabled);
    toolbar->SetHudScalePercent(product_settings.hudScalePercent);
    created = toolbar->Create(instance);
    if (FAILED(created)) return fail_start(created);

    std::unique_ptr<seam::BrushModePaletteHud> mode_palette = seam::MakeBrushModePaletteHud();
    const LifetimeMark mode_palette_mark(seams, "mode-palette");
    mode_palette->SetOperationErrorHandler(report);
    mode_palette->SetCommandSink(&commands);
    mode_palette->SetSettingsCommitHandler([&](const BriselBrushModePaletteProductSettings& part) {
        return CommitSettingsPart([&part](BriselProductSettings& s) { s.brushModePalette = part; }, apply_settings,
                                  report);
    });
    mode_palette->SetProductSettings(product_settings.brushModePalette);
    mode_palette->SetPanelScalePercent(panel_scale);
    mode_palette->SetHighlightColor(highlight);
    created = mode_palette->Create(instance);
    if (FAILED(created)) return fail_start(created);

    BriselSliderHudCursorWindow gesture_cursor;
    const LifetimeMark gesture_cursor_mark(seams, "gesture-cursor");
    created = gesture_cursor.Create(instance);
    if (FAILED(created)) return fail_start(created);
    // With the layered-window backend the cursor window also draws on a layered surface.
    if (brush_hud.Graphics().Presenter()->Backend() == BriselHudPresenterBackend::LayeredWindow) {
        gesture_cursor.UseLayeredSurface();
    }

    BriselGlobalInputController input;
    const LifetimeMark input_mark(seams, "input");
    // Every HUD's presentation change (DPI, scale, rectangle) resets the input interactions.
    const auto presentation_changed = [&] {
        ++loop_state.presentationChanges;
        input.ResetInteractions(picker->DeferPresentationChange());
    };
    picker->SetPresentationChangeHandler(presentation_changed);
    sliders->SetPresentationChangeHandler(presentation_changed);
    brush_hud.SetPresentationChangeHandler(presentation_changed);
    brush_palette->SetPresentationChangeHandler(presentation_changed);
    command_palette->SetPresentationChangeHandler(presentation_changed);
    toolbar->SetPresentationChangeHandler(presentation_changed);
    mode_palette->SetPresentationChangeHandler(presentation_changed);
    // HUD hit tests answer only while workspace input is inactive and the plugin is connected;
    // otherwise presses are not taken by the toolbar.
    const auto hud_input_allowed = [&] { return !input.IsWorkspaceInputActive() && server.IsConnected(); };
    toolbar->SetCancelActivationsHandler([&input] { input.SettleAndCancelActivations(false); });
    toolbar->SetHookPressQuery([&input](HWND target, POINT* release) { return input.TakeToolbarPress(target, release); });
    toolbar->SetPointerReleaseHandler([&input](HWND target) { input.ReleasePrimaryPointer(target); });
    toolbar->SetDiagnosticsHandler(
        [&log](std::string_view event, std::string_view detail) { log.WriteEvent(event, detail); });
    mode_palette->SetModeMenuOpenHandler([&input](bool open) { input.SetBrushModeMenuOpen(open); });
    const auto deliver_palette_press = [&input](HWND target, UINT message, unsigned long time) {
        return input.DeliverPalettePress(target, message, time);
    };
    const auto release_palette = [&input](HWND target) { input.ReleasePointers(target); };
    brush_palette->SetPointerClaimHandlers(deliver_palette_press, release_palette);
    mode_palette->SetPointerClaimHandlers(deliver_palette_press, release_palette);
    command_palette->SetPointerClaimHandlers(
        [&input](HWND target) { return input.IsCommandPalettePressClaimed(target); },
        [&input](HWND target, unsigned long time, POINT* release) {
            return input.DeliverCommandPalettePress(target, time, release);
        },
        [&input](HWND target) { input.ReleasePrimaryPointer(target); });
    command_palette->SetEngagedHandler([&input](bool engaged) { input.SetCommandPaletteEngaged(engaged); });
    command_palette->SetForegroundRefreshHandler([&input] { input.RefreshForeground(); });
    input.SetColorPickerHitTest([&picker](POINT point) { return picker->HitTest(point); });
    input.SetBrushPaletteHitTest([&brush_palette](POINT point) { return brush_palette->HitTest(point); });
    // A null target counts as the brush palette; a window that is neither palette has no owner, 0.
    input.SetPaletteWindowQuery([&](HWND target) -> std::uint64_t {
        if (target == nullptr || target == brush_palette->GetHwnd()) return loop_state.activations.brushOwner;
        if (target == mode_palette->GetHwnd()) return loop_state.activations.modeOwner;
        return 0;
    });
    // While the mode menu is open every press goes to the mode palette; otherwise the capture
    // window, or else the window under the point, counts only when it is a shown palette.
    input.SetPaletteWindowAtPoint([&](POINT point) -> HWND {
        if (mode_palette->IsModeMenuOpen()) return mode_palette->GetHwnd();
        HWND target = ::GetCapture();
        if (target == nullptr) target = ::WindowFromPoint(point);
        if (target == nullptr) return nullptr;
        if (target == brush_palette->GetHwnd() && brush_palette->IsShown()) return target;
        if (target == mode_palette->GetHwnd() && mode_palette->IsVisible()) return target;
        return nullptr;
    });
    input.SetCommandPaletteHitTest([&command_palette](POINT point) { return command_palette->HitTest(point); });
    input.SetCommandPaletteSearchBoxQueries([&command_palette] { return command_palette->SearchBoxHasFocus(); },
                                            [&command_palette](POINT point) { return command_palette->SearchBoxAtPoint(point); });
    // The controller takes every press and the Escape key while the more window shows the menu or
    // the timer popup, and hands a press on the countdown entry to its window.
    input.SetCountdownInputQueries([&toolbar] { return toolbar->IsInteractionOpen(); },
                                   [&toolbar] { return toolbar->CountdownInputHasFocus(); });
    input.SetDocumentToolbarHitTest([&toolbar, hud_input_allowed](POINT point) {
        return hud_input_allowed() && toolbar->HitTest(point);
    });
    input.SetWheelTargetQuery([&](POINT point) -> std::optional<BriselHudPointerTarget> {
        if (toolbar->HitTestMenuScroll(point)) return BriselHudPointerTarget::DocumentToolbar;
        if (command_palette->HitTestMenuScroll(point)) return BriselHudPointerTarget::CommandPalette;
        return std::nullopt;
    });
    input.SetCountdownInputWindowQuery([&toolbar, hud_input_allowed](POINT point) -> HWND {
        if (!hud_input_allowed()) return nullptr;
        HWND countdown = toolbar->CountdownInputWindowAt(point);
        // A countdown window is returned only when its session could begin.
        return countdown != nullptr && toolbar->BeginCountdownSession(countdown) ? countdown : nullptr;
    });

    ShortcutHuds huds;
    // Inert HUDs get no shortcut bindings; the same set is reused whenever settings change.
    huds.colorPicker = !seam::IsInert(*picker);
    huds.colorSliders = !seam::IsInert(*sliders);
    huds.brushPalette = !seam::IsInert(*brush_palette);
    huds.commandPalette = !seam::IsInert(*command_palette);
    huds.brushModePalette = !seam::IsInert(*mode_palette);
    ApplyShortcutBindings(input, product_settings, huds);
    input.SetErrorReporter(report);
    // Only the any-foreground mode lets input act while the host is not in the foreground.
    input.SetRequireHostForeground(mode != BriselRunModeAnyForeground);
    input.SetPhotoshopProcessId(host_process_id);
    input.SetWorkspaceInputActive(workspace != nullptr);
    const std::unique_ptr<seam::InputController> input_seam = seam::AdaptInputController(input);
    const std::unique_ptr<seam::BrushParameterDisplay> brush_hud_seam = seam::AdaptBrushParameterDisplay(brush_hud);
    // No-hooks mode never installs hooks; otherwise a refused or failed installation clears the
    // callbacks that the controller and every HUD hold, then ends start-up with exit code 1.
    if (mode != BriselRunModeNoHooks && (seams.refuseHookInstallation || !input.InstallHooks())) {
        CallbackHolders holders{*input_seam,     *toolbar,          *picker,       *sliders, *brush_hud_seam,
                                *brush_palette, *command_palette, *mode_palette, nullptr};
        ClearInputCallbacks(holders);
        return fail_start(1);
    }

    // The gesture controller uses the brush HUD, the cursor window and the server, each declared
    // before it, so all of them outlive it.
    BriselBrushGestureController gestures(&brush_hud, &gesture_cursor, &server);
    const LifetimeMark gestures_mark(seams, "gestures");
    gestures.SetErrorReporter(report);
    gestures.SetGestureEndedHandler([&input](std::uint64_t session) { input.EndBrushGesture(session); });
    gestures.SetStateReadRequester([&brush_reads, &state_reads](std::uint64_t* request_id) {
        return RequestGestureBrushRead(brush_reads, state_reads, request_id);
    });

    const std::unique_ptr<seam::ProtocolServer> server_seam = seam::AdaptProtocolServer(server);
    const std::unique_ptr<seam::BrushGestures> gestures_seam = seam::AdaptBrushGestures(gestures);
    // Bundles references for the loop and shutdown; every member is a local declared above, so the
    // bundle stays valid until the function returns.
    RunComponents run{.host = host.Handle(),
                      .hostProcessId = host_process_id,
                      .log = log,
                      .workspace = workspace.get(),
                      .commands = commands,
                      .colorSession = color_session,
                      .brushReads = brush_reads,
                      .colorReads = color_reads,
                      .stateReads = state_reads,
                      .settings = product_settings,
                      .brushSnapshots = brush_snapshots,
                      .colorSnapshots = color_snapshots,
                      .slotAssignments = slot_assignments,
                      .currentTool = current_tool,
                      .suppression = suppression,
                      .updateChecker = update_checker,
                      .skewline = *skewline,
                      .updateManager = update_manager,
                      .errorWindow = error_window,
                      .presenter = presenter,
                      .toolbar = *toolbar,
                      .server = *server_seam,
                      .settingsWindow = *window,
                      .picker = *picker,
                      .sliders = *sliders,
                      .brushHud = *brush_hud_seam,
                      .brushPalette = *brush_palette,
                      .commandPalette = *command_palette,
                      .modePalette = *mode_palette,
                      .input = *input_seam,
                      .gestures = *gestures_seam,
                      .callbacks = callbacks,
                      .state = loop_state};

    // Settings changes push into each HUD, reset interactions and rebind shortcuts with the same
    // inert set; a fatal change posts WM_QUIT with its HRESULT.
    SettingsTargets settings_targets{
        .presentationChanges = loop_state.presentationChanges,
        .resetInteractions = [&input] { input.ResetInteractions(false); },
        .applyShortcuts = [&input, huds](const BriselProductSettings& next) { ApplyShortcutBindings(input, next, huds); },
        .picker = *picker,
        .sliders = *sliders,
        .brushHudScale = [&brush_hud](int percent) { brush_hud.SetHudScalePercent(percent); },
        .brushHudSizeSettings = [&brush_hud, size_hud_settings](const BriselSizeHudProductSettings& size) {
            brush_hud.SetSizeHudSettings(size_hud_settings(size));
        },
        .toolbar = *toolbar,
        .brushPalette = *brush_palette,
        .commandPalette = *command_palette,
        .modePalette = *mode_palette,
        .report = report,
        .postQuit = [](HRESULT hr) { ::PostQuitMessage(static_cast<int>(hr)); },
        .settingsWindow = *window,
    };
    // From here on apply_settings is filled, so the earlier closures that call it become usable
    // before the loop starts.
    apply_settings = [&settings_targets, &product_settings](const BriselProductSettings& next, SettingsApplication how) {
        return ApplySettings(settings_targets, product_settings, next, how);
    };
    // Any key other than "brush" refreshes the command palette from the current settings.
    refresh_palette_settings = [&](std::string_view key) {
        if (key == "brush") {
            brush_palette->SetProductSettings(product_settings.brushPalette);
        } else {
            command_palette->SetProductSettings(product_settings.commandPalette);
        }
    };

    ComponentShutdown shutdown_steps(run);
    const auto shutdown = [&shutdown_steps](bool host_gone_or_plugin_stopped) {
        return RunShutdown(shutdown_steps, host_gone_or_plugin_stopped);
    };
    std::function<void()> after_tick;
    // A seam tick runs after each loop tick with the queue, the current connection id and the log.
    if (seams.tick) after_tick = [&] { seams.tick(commands, server.ConnectionId(), log); };
    ComponentLoop loop(run, shutdown, after_tick);
    const LifetimeMark loop_mark(seams, "loop");
    // The seam receives a callable that ticks the loop once, so a test can drive ticks itself.
    if (seams.loopReady) seams.loopReady([&loop] { loop.Tick(); });
    // A plugin that began stopping during start-up ends the run through the same shutdown used
    // when the host goes, and the loop never starts.
    if (server.IsPluginStopping()) return shutdown(true);
    // The main loop's result becomes the exit code, after which every local is destroyed in
    // reverse order.
    return RunMainLoop(loop);
}

}  // namespace brisel
