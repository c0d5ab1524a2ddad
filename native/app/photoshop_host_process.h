#pragma once
// Which Photoshop process the companion serves, the guard against a second companion, and the
// small process and window utilities that start-up and the HUDs share.

#include "native/app/scoped_win.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brisel {

struct BriselPhotoshopHostProcess {
    bool bound = false;
    bool standaloneRequested = false;
    ScopedHandle process;  // SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, or none

    HANDLE Handle() const noexcept { return process.Get(); }
    // The companion must end: no handle, unless no id was given and "--standalone" was.
    bool IsUnavailable() const noexcept { return !process && (bound || !standaloneRequested); }
};

// What the command line says about the host, before any process is opened.
struct BriselHostCommandLine {
    bool processIdGiven = false;  // "--photoshop-process-id=" found as a switch
    std::uint32_t processId = 0;  // 0 when the id text is not a valid non-zero decimal id
    bool standalone = false;      // only looked for when no process id switch was given
};

BriselHostCommandLine BriselParseHostCommandLine(std::wstring_view command_line);

// True when the file name part of an image path is "Photoshop.exe", ignoring case.
bool BriselIsPhotoshopImagePath(std::wstring_view image_path);

BriselPhotoshopHostProcess BriselResolvePhotoshopHostProcess(const wchar_t* command_line);

bool BriselIsPhotoshopWindow(HWND window);
bool BriselFocusWindowUnderPoint(POINT screen_point, HWND window_to_skip);

class BriselSingleInstanceGuard {
public:
    explicit BriselSingleInstanceGuard(const std::wstring& mutex_name);
    ~BriselSingleInstanceGuard();
    BriselSingleInstanceGuard(const BriselSingleInstanceGuard&) = delete;
    BriselSingleInstanceGuard& operator=(const BriselSingleInstanceGuard&) = delete;

    bool IsOwner() const noexcept { return owner_; }
    bool AlreadyExists() const noexcept { return last_error_ == ERROR_ALREADY_EXISTS; }
    DWORD LastError() const noexcept { return last_error_; }

private:
    ScopedHandle mutex_;
    DWORD last_error_ = 0;
    bool owner_ = false;
};

class BriselComApartment {
public:
    BriselComApartment() noexcept;
    ~BriselComApartment();
    BriselComApartment(const BriselComApartment&) = delete;
    BriselComApartment& operator=(const BriselComApartment&) = delete;
    HRESULT Result() const noexcept { return result_; }

private:
    HRESULT result_;
};

// Asks for per-monitor awareness v2, then v1 unless v2 was refused with ERROR_ACCESS_DENIED.
// The setter gives the call's result and, on failure, its last error.
using BriselDpiAwarenessSetter = std::function<bool(DPI_AWARENESS_CONTEXT, DWORD* error)>;
void BriselEnablePerMonitorDpiAwareness(const BriselDpiAwarenessSetter& setter);
void BriselEnablePerMonitorDpiAwareness();

HCURSOR BriselCreateBlankCursor(HINSTANCE instance);

}  // namespace brisel
