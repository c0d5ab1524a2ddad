/*
 * Decides which host process the companion serves and hands back a handle with only synchronize
 * and limited query rights. A process id switch on the command line decides alone; without one,
 * the parent process is accepted when it was created no later than this process and its image file
 * name matches the host's. BriselParseHostCommandLine only reads the text, and
 * BriselResolvePhotoshopHostProcess opens processes from its result. The same image-name test lets
 * BriselFocusWindowUnderPoint return keyboard focus only to host windows. The rest are small
 * wrappers for the single-instance mutex, the COM apartment, DPI awareness and an invisible
 * cursor.
 */
#include "native/app/photoshop_host_process.h"

#include <winternl.h>

#include <algorithm>
#include <cwctype>
#include <iterator>

namespace brisel {
namespace {

// The id must follow the equals sign directly; BriselParseHostCommandLine decides what value
// counts as valid.
constexpr std::wstring_view kProcessIdSwitch = L"--photoshop-process-id=";
constexpr std::wstring_view kStandaloneSwitch = L"--standalone";
// SYNCHRONIZE lets holders wait on the handle for the host's exit; limited query is enough for
// process times, the image name and GetProcessId.
constexpr DWORD kHostAccess = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;

// Only these six characters separate switches; a quote does not, so a switch written as
// "--standalone" inside quotes is not found.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

// Finds `word` where it starts the line or follows white space.
size_t FindSwitch(std::wstring_view line, std::wstring_view word, size_t from) {
    // Each hit is checked and the search resumes one character later, so in "x--standalone
    // --standalone" the hit at 1 is skipped and 14 is returned. Only the start is checked here;
    // callers check what follows.
    for (size_t at = line.find(word, from); at != std::wstring_view::npos; at = line.find(word, at + 1)) {
        if (at == 0 || IsSpace(line[at - 1])) return at;
    }
    return std::wstring_view::npos;
}

// ASCII letters fold without consulting the locale; other characters are left to std::towlower in
// EqualsIgnoringCase.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Two characters match when either the ASCII fold or the locale-dependent towlower makes
        // them equal.
        if (FoldAscii(a[i]) != FoldAscii(b[i]) && std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

// Both separators are accepted; a path without one is returned whole, and a trailing separator
// gives an empty name, which never matches.
std::wstring_view FileNamePart(std::wstring_view path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

bool CreationTime(HANDLE process, ULONGLONG* out) {
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &creation, &exit, &kernel, &user)) return false;
    *out = (static_cast<ULONGLONG>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    return true;
}

// capacity is in characters; the query fails when the path does not fit, and on success size holds
// the written length without the terminator, which trims the buffer.
bool ImagePath(HANDLE process, DWORD capacity, std::wstring* out) {
    std::wstring buffer(capacity, L'\0');
    DWORD size = capacity;
    // A zero length is also treated as failure, so an empty path is never returned.
    if (!::QueryFullProcessImageNameW(process, 0, buffer.data(), &size) || size == 0) return false;
    buffer.resize(size);
    *out = std::move(buffer);
    return true;
}

// Any failure gives 0, which the caller treats as having no parent to bind to.
DWORD ParentProcessId() {
    using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return 0;
    // Looked up at run time instead of linked, so a missing export only means no parent is found.
    const auto query = reinterpret_cast<QueryFn>(::GetProcAddress(ntdll, "NtQueryInformationProcess"));
    if (query == nullptr) return 0;
    // The SDK and MinGW headers name the fields differently; the layout is the same: the parent
    // process id is the last of six pointer-sized fields.
    struct BasicInformation {
        void* exitStatus;
        void* pebBaseAddress;
        void* affinityMask;
        void* basePriority;
        ULONG_PTR uniqueProcessId;
        ULONG_PTR inheritedFromUniqueProcessId;
    } info{};
    ULONG length = 0;
    // A negative NTSTATUS is a failure; the returned length is not used.
    if (query(::GetCurrentProcess(), ProcessBasicInformation, &info, sizeof(info), &length) < 0) return 0;
    const ULONG_PTR parent = info.inheritedFromUniqueProcessId;
    // An id that needs more than 32 bits cannot be a DWORD, so it is refused rather than
    // truncated.
    if (parent == 0 || parent > 0xFFFFFFFFull) return 0;
    return static_cast<DWORD>(parent);
}

// An owner of 0 means the window was not found, so an invalid window never matches any process.
bool IsWindowOfProcess(HWND window, DWORD process_id) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    return owner != 0 && owner == process_id;
}

// Focuses the window or its nearest visible, enabled ancestor, but only when its root window
// belongs to the host image and the current foreground window is a host window, one of this
// process's windows or that root; otherwise nothing changes and false is returned.
bool TryFocusWindow(HWND window) {
    if (window == nullptr || !::IsWindow(window) || !::IsWindowVisible(window)) return false;
    HWND root = ::GetAncestor(window, GA_ROOT);
    if (root == nullptr) root = window;
    if (!BriselIsPhotoshopWindow(root)) return false;

    HWND foreground = ::GetForegroundWindow();
    if (foreground == nullptr) return false;
    const DWORD own_process = ::GetCurrentProcessId();
    if (!BriselIsPhotoshopWindow(foreground) && !IsWindowOfProcess(foreground, own_process) && foreground != root) {
        return false;
    }

    // Attaching input queues lets SetActiveWindow and SetFocus act on windows of other threads;
    // every attachment made here is undone before returning, whether focusing worked or not.
    const DWORD own_thread = ::GetCurrentThreadId();
    const DWORD window_thread = ::GetWindowThreadProcessId(window, nullptr);
    const DWORD foreground_thread = ::GetWindowThreadProcessId(foreground, nullptr);
    const bool attach_window = window_thread != 0 && window_thread != own_thread &&
                               ::AttachThreadInput(own_thread, window_thread, TRUE) != FALSE;
    // The foreground thread is attached only when it differs from both this thread and the
    // window's thread, so no thread is attached twice.
    const bool attach_foreground = foreground_thread != 0 && foreground_thread != own_thread &&
                                   foreground_thread != window_thread &&
                                   ::AttachThreadInput(own_thread, foreground_thread, TRUE) != FALSE;

    // The foreground moves to the root only when one of this process's windows holds it; otherwise
    // only activation and focus are set.
    if (IsWindowOfProcess(foreground, own_process)) ::SetForegroundWindow(root);
    ::SetActiveWindow(root);

    bool focused = false;
    // Walks up from the target: a hidden or disabled window, or one that does not end up with the
    // focus, passes the attempt to its parent, and the walk stops at the root.
    for (HWND candidate = window; candidate != nullptr;) {
        if (::IsWindowVisible(candidate) && ::IsWindowEnabled(candidate)) {
            ::SetFocus(candidate);
            if (::GetFocus() == candidate) {
                focused = true;
                break;
            }
        }
        if (candidate == root) break;
        candidate = ::GetParent(candidate);
    }

    if (attach_foreground) ::AttachThreadInput(own_thread, foreground_thread, FALSE);
    if (attach_window) ::AttachThreadInput(own_thread, window_thread, FALSE);
    return focused;
}

}  // namespace

// A process id switch decides alone and "--standalone" is then not looked at. For "=1234" the id
// is 1234; "=0", "=12a", a value followed directly by white space or the line's end, or anything
// above 4294967295 leaves the id 0 while processIdGiven stays true.
BriselHostCommandLine BriselParseHostCommandLine(std::wstring_view line) {
    BriselHostCommandLine result;
    const size_t at = FindSwitch(line, kProcessIdSwitch, 0);
    if (at != std::wstring_view::npos) {
        result.processIdGiven = true;
        size_t pos = at + kProcessIdSwitch.size();
        std::uint64_t value = 0;
        // An empty value is invalid from the start, so the digit loop never runs.
        bool valid = pos < line.size() && !IsSpace(line[pos]);
        for (; valid && pos < line.size() && !IsSpace(line[pos]); ++pos) {
            const wchar_t c = line[pos];
            if (c < L'0' || c > L'9') {
                valid = false;
                break;
            }
            value = value * 10 + static_cast<std::uint64_t>(c - L'0');
            // Once past 32 bits the value is marked invalid and the loop condition stops it, so
            // value cannot grow further and overflow.
            if (value > 0xFFFFFFFFull) valid = false;
        }
        if (valid && value != 0) result.processId = static_cast<std::uint32_t>(value);
        return result;
    }
    // A hit counts only when the switch ends the line or is followed by white space, so
    // "--standalone-x" is skipped and the search resumes one character after it.
    for (size_t from = 0;;) {
        const size_t found = FindSwitch(line, kStandaloneSwitch, from);
        if (found == std::wstring_view::npos) break;
        const size_t end = found + kStandaloneSwitch.size();
        if (end == line.size() || IsSpace(line[end])) {
            result.standalone = true;
            break;
        }
        from = found + 1;
    }
    return result;
}

bool BriselIsPhotoshopImagePath(std::wstring_view image_path) {
    return EqualsIgnoringCase(FileNamePart(image_path), L"Photoshop.exe");
}

// A given id binds the result even when it is 0 or the process cannot be opened; bound without a
// handle makes IsUnavailable true, so the companion ends instead of falling back to its parent.
BriselPhotoshopHostProcess BriselResolvePhotoshopHostProcess(const wchar_t* command_line) {
    BriselPhotoshopHostProcess host;
    const BriselHostCommandLine parsed = BriselParseHostCommandLine(command_line == nullptr ? L"" : command_line);
    if (parsed.processIdGiven) {
        host.bound = true;
        if (parsed.processId != 0) host.process.Reset(::OpenProcess(kHostAccess, FALSE, parsed.processId));
        return host;
    }
    // The standalone request matters only when no parent host is found, since IsUnavailable
    // ignores it once a handle exists.
    host.standaloneRequested = parsed.standalone;

    const DWORD parent_id = ParentProcessId();
    if (parent_id == 0) return host;
    ScopedHandle parent(::OpenProcess(kHostAccess, FALSE, parent_id));
    if (!parent) return host;
    // A parent created after this process cannot have started it, so a parent id that now names a
    // newer process is refused.
    ULONGLONG parent_created = 0, own_created = 0;
    if (!CreationTime(parent.Get(), &parent_created) || !CreationTime(::GetCurrentProcess(), &own_created) ||
        parent_created > own_created) {
        return host;
    }
    std::wstring image;
    // The parent's path gets a 32768-character buffer, while the window check uses MAX_PATH.
    if (!ImagePath(parent.Get(), 32768, &image) || !BriselIsPhotoshopImagePath(image)) return host;
    host.process = std::move(parent);
    host.bound = true;
    return host;
}

// Opens the window's process for limited query only; a path longer than MAX_PATH characters makes
// the query fail, and the window then counts as not the host's.
bool BriselIsPhotoshopWindow(HWND window) {
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(window, &process_id);
    if (process_id == 0) return false;
    ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return false;
    std::wstring image;
    if (!ImagePath(process.Get(), MAX_PATH, &image)) return false;
    return BriselIsPhotoshopImagePath(image);
}

// Descends from the top-level window under the point to its deepest visible, enabled,
// non-transparent child, stopping at window_to_skip, and tries to focus it. If that fails, the
// current foreground window is tried instead, unless it is that same target.
bool BriselFocusWindowUnderPoint(POINT screen_point, HWND window_to_skip) {
    HWND target = nullptr;
    HWND top = ::WindowFromPoint(screen_point);
    if (top != nullptr) top = ::GetAncestor(top, GA_ROOT);
    if (top != nullptr && top != window_to_skip) {
        target = top;
        for (;;) {
            POINT client = screen_point;
            // The point is converted again at each level because every child has its own client
            // origin.
            if (!::ScreenToClient(target, &client)) break;
            HWND child = ::ChildWindowFromPointEx(target, client, CWP_SKIPTRANSPARENT | CWP_SKIPDISABLED | CWP_SKIPINVISIBLE);
            // ChildWindowFromPointEx gives the parent itself when no child lies under the point,
            // which ends the descent.
            if (child == nullptr || child == target || child == window_to_skip) break;
            target = child;
        }
    }
    if (target != nullptr && TryFocusWindow(target)) return true;
    HWND foreground = ::GetForegroundWindow();
    if (foreground == target) return false;
    return TryFocusWindow(foreground);
}

// An empty name is refused with ERROR_INVALID_PARAMETER and no mutex, so the guard never owns.
BriselSingleInstanceGuard::BriselSingleInstanceGuard(const std::wstring& mutex_name) {
    if (mutex_name.empty()) {
        last_error_ = ERROR_INVALID_PARAMETER;
        return;
    }
    ::SetLastError(ERROR_SUCCESS);
    mutex_.Reset(::CreateMutexW(nullptr, TRUE, mutex_name.c_str()));
    last_error_ = ::GetLastError();
    // Ownership needs both a handle and a newly made mutex; when the name already existed the
    // initial-owner request is not granted and the guard does not own.
    owner_ = mutex_ && last_error_ != ERROR_ALREADY_EXISTS;
}

BriselSingleInstanceGuard::~BriselSingleInstanceGuard() {
    // Only the owner releases; a guard that found the mutex existing leaves it alone.
    if (owner_) ::ReleaseMutex(mutex_.Get());
}

// The HRESULT is kept, so S_FALSE for an apartment already initialised on this thread also counts
// as success and is balanced by CoUninitialize, while RPC_E_CHANGED_MODE is not.
BriselComApartment::BriselComApartment() noexcept : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

BriselComApartment::~BriselComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
}

// For example, a setter that fails v2 with ERROR_INVALID_PARAMETER is called again with v1; one
// that fails with ERROR_ACCESS_DENIED, which the system reports when awareness was already set, is
// not.
void BriselEnablePerMonitorDpiAwareness(const BriselDpiAwarenessSetter& setter) {
    DWORD error = 0;
    if (setter(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, &error)) return;
    if (error == ERROR_ACCESS_DENIED) return;
    setter(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, &error);
}

void BriselEnablePerMonitorDpiAwareness() {
    using SetterFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    // Resolved at run time, so where user32 lacks this export nothing is changed and start-up goes
    // on.
    const auto set_context = reinterpret_cast<SetterFn>(::GetProcAddress(user32, "SetProcessDpiAwarenessContext"));
    if (set_context == nullptr) return;
    BriselEnablePerMonitorDpiAwareness([set_context](DPI_AWARENESS_CONTEXT context, DWORD* error) {
        if (set_context(context)) return true;
        *error = ::GetLastError();
        return false;
    });
}

// A 32 by 32 cursor with its hot spot at 0,0: 128 bytes per mask, the AND mask all ones and the
// XOR mask all zeros, which leaves every screen pixel as it was, so the cursor is invisible.
HCURSOR BriselCreateBlankCursor(HINSTANCE instance) {
    BYTE and_mask[32 * 32 / 8];
    BYTE xor_mask[32 * 32 / 8];
    std::fill(std::begin(and_mask), std::end(and_mask), BYTE{0xFF});
    std::fill(std::begin(xor_mask), std::end(xor_mask), BYTE{0x00});
    return ::CreateCursor(instance, 0, 0, 32, 32, and_mask, xor_mask);
}

}  // namespace brisel
