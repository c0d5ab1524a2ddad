// The stand-in Skewline companion: shows a control panel window for one Photoshop process and
// answers the panel's registered message as the plug-in's panel does, or late, wrongly or never.
//
// Usage: Skewline.exe --photoshop-pid=<n> [--answer=ack|wrong|late|hung] [--late-ms=<n>]
//                     [--windows=<n>] [--property=<n>] [--ready-event=<name>] [--report=<file>]
//   --answer       ack (default) returns the acknowledgement; wrong returns another number;
//                  toggle-wrong acknowledges probes but answers toggles with 0; late
//                  returns it after --late-ms (default 1500); hung stops pumping messages once ready
//   --windows      how many panel windows to show (default 1)
//   --property     the Photoshop pid written into the windows' property (default --photoshop-pid;
//                  0 leaves the property out)
//   --ready-event  a named event set once the windows exist
//   --report       JSON lines: each handled request ("panel.request" with operation and pid)
// The process ends when its last window is closed or it is terminated.

#include "native/skewline/skewline_session.h"

#include <shellapi.h>

#include <cstdint>
#include <string>

namespace {

namespace sk = brisel::skewline;

enum class Answer { Ack, Wrong, ToggleWrong, Late, Hung };

Answer g_answer = Answer::Ack;
DWORD g_late_ms = 1500;
std::wstring g_report;
UINT g_message = 0;

void Report(const std::string& line) {
    if (g_report.empty()) return;
    HANDLE file = ::CreateFileW(g_report.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == g_message && g_message != 0) {
        Report("{\"event\":\"panel.request\",\"operation\":" + std::to_string(wparam) +
               ",\"pid\":" + std::to_string(static_cast<std::uint64_t>(lparam)) + "}");
        if (wparam == sk::kControlPanelToggle) ::ShowWindow(window, ::IsWindowVisible(window) ? SW_HIDE : SW_SHOWNA);
        switch (g_answer) {
            case Answer::Wrong:
                return sk::kControlPanelAcknowledgement + 1;
            case Answer::ToggleWrong:
                return wparam == sk::kControlPanelToggle ? 0 : sk::kControlPanelAcknowledgement;
            case Answer::Late:
                ::Sleep(g_late_ms);
                return sk::kControlPanelAcknowledgement;
            default:
                return sk::kControlPanelAcknowledgement;
        }
    }
    if (message == WM_DESTROY) {
        ::RemovePropW(window, sk::kControlPanelPhotoshopPidProperty);
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

bool Option(const std::wstring& arg, const wchar_t* name, std::wstring* value) {
    const std::wstring prefix = std::wstring(L"--") + name + L"=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    *value = arg.substr(prefix.size());
    return true;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    std::uint64_t photoshop_pid = 0;
    std::uint64_t property = 0;
    bool property_given = false;
    int windows = 1;
    std::wstring ready_event;
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        std::wstring value;
        if (Option(argv[i], L"photoshop-pid", &value)) photoshop_pid = std::stoull(value);
        else if (Option(argv[i], L"answer", &value))
            g_answer = value == L"wrong" ? Answer::Wrong : value == L"toggle-wrong" ? Answer::ToggleWrong : value == L"late" ? Answer::Late : value == L"hung" ? Answer::Hung : Answer::Ack;
        else if (Option(argv[i], L"late-ms", &value)) g_late_ms = std::stoul(value);
        else if (Option(argv[i], L"windows", &value)) windows = std::stoi(value);
        else if (Option(argv[i], L"property", &value)) property = std::stoull(value), property_given = true;
        else if (Option(argv[i], L"ready-event", &value)) ready_event = value;
        else if (Option(argv[i], L"report", &value)) g_report = value;
    }
    if (argv != nullptr) ::LocalFree(argv);
    if (!property_given) property = photoshop_pid;

    g_message = ::RegisterWindowMessageW(sk::kControlPanelMessageName);
    WNDCLASSEXW panel_class{sizeof(panel_class)};
    panel_class.lpfnWndProc = PanelProc;
    panel_class.hInstance = instance;
    panel_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    panel_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panel_class.lpszClassName = sk::kControlPanelWindowClass;
    ::RegisterClassExW(&panel_class);
    for (int i = 0; i < windows; ++i) {
        HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, sk::kControlPanelWindowClass, L"Skewline", WS_POPUP | WS_CAPTION,
                                        900 - 40 * i, 60 + 40 * i, 220, 160, nullptr, nullptr, instance, nullptr);
        if (property != 0) {
            ::SetPropW(window, sk::kControlPanelPhotoshopPidProperty,
                       reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(property)));
        }
    }
    if (!ready_event.empty()) {
        HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_event.c_str());
        if (event != nullptr) {
            ::SetEvent(event);
            ::CloseHandle(event);
        }
    }
    if (g_answer == Answer::Hung) {
        // A panel that stopped answering: its messages are never pumped again.
        ::Sleep(INFINITE);
    }
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
