#include "native/app/program/brisel_run.h"

#include "native/app/operation_error_presenter.h"
#include "native/app/photoshop_host_process.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/photoshop_icons/hud_icons.h"
#include "native/settings/settings_file_path.h"

namespace brisel {
namespace {

constexpr DWORD kLoopWaitMs = 16;
constexpr wchar_t kMessageBoxCaption[] = L"Brisel HUD";

bool IsSignalled(HANDLE handle) { return handle != nullptr && ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

// References the shutdown routine works on, built once start-up is complete.
struct ShutdownContext {
    BriselRuntimeDiagnosticsLog& log;
    BriselOperationErrorPresenter& presenter;
    BriselOperationErrorWindow& error_window;
};

// Ends the run in order; gives 0 (the loop substitutes the WM_QUIT wParam where one ended it).
int RunShutdown(ShutdownContext& context, bool host_gone_or_plugin_stopped) {
    context.log.WriteEvent("shutdown.begin", host_gone_or_plugin_stopped ? "host" : "ordinary");
    // Nobody is left to read pending errors when the host is gone; otherwise the user sees them
    // before the companion ends.
    if (host_gone_or_plugin_stopped) {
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
    BriselOperationErrorPresenter& presenter;
};

// One idle tick: everything that reaches the UI thread from other threads is polled here.
void RunTick(LoopContext& /*context*/) {}

int RunMainLoop(LoopContext& context) {
    for (;;) {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                RunShutdown(context.shutdown, IsSignalled(context.host));
                return static_cast<int>(message.wParam);
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (IsSignalled(context.host)) return RunShutdown(context.shutdown, true);

        RunTick(context);

        if (IsSignalled(context.host)) return RunShutdown(context.shutdown, true);

        // Queued errors are shown only between interactions.
        context.presenter.PresentPending();

        const DWORD handle_count = context.host != nullptr ? 1 : 0;
        const DWORD waited = ::MsgWaitForMultipleObjectsEx(handle_count, handle_count ? &context.host : nullptr,
                                                           kLoopWaitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (handle_count != 0 && waited == WAIT_OBJECT_0) return RunShutdown(context.shutdown, true);
    }
}

}  // namespace

std::wstring BriselSingleInstanceMutexName(BriselRunMode mode, DWORD process_id) {
    if (mode == BriselRunModeNormal) return L"Local\\Vantrell.Brisel.Companion.SingleInstance";
    return L"Local\\Brisel.DesktopSmoke." + std::to_wstring(process_id);
}

int BriselRun(HINSTANCE instance, int /*show_command*/, const wchar_t* command_line,
              BriselHudIconFactory icon_factory, BriselRunMode mode, std::uint16_t /*port*/) {
    // Every early return below destroys what exists so far in reverse order of creation:
    // COM, then the log ("session.end"), the settings path, the mutex, the host handle.
    BriselPhotoshopHostProcess host = BriselResolvePhotoshopHostProcess(command_line);
    if (host.IsUnavailable()) return 0;
    const DWORD host_process_id = host.Handle() != nullptr ? ::GetProcessId(host.Handle()) : 0;
    (void)host_process_id;

    BriselSingleInstanceGuard instance_guard(BriselSingleInstanceMutexName(mode, ::GetCurrentProcessId()));
    if (!instance_guard.IsOwner()) return instance_guard.AlreadyExists() ? 0 : 1;

    BriselEnablePerMonitorDpiAwareness();

    const std::wstring settings_path = BriselGetSettingsFilePath();
    BriselRuntimeDiagnosticsLog log(BriselRuntimeLogPathForSettings(settings_path));

    BriselComApartment com;
    if (FAILED(com.Result())) return static_cast<int>(com.Result());

    BriselOperationErrorWindow error_window;
    if (!error_window.Create(instance)) {
        log.WriteEvent("messagebox.present-attempt", "Could not initialize the operation error window.");
        ::MessageBoxW(nullptr, L"无法初始化错误提示窗口。\nCould not initialize the operation error window.",
                      kMessageBoxCaption, MB_ICONERROR);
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
        return static_cast<int>(presenter.PresentAndWait(E_FAIL));
    }

    ShutdownContext shutdown{log, presenter, error_window};
    LoopContext loop{host.Handle(), shutdown, presenter};
    return RunMainLoop(loop);
}

}  // namespace brisel
