// Discovery and toggling of the Skewline control panel: the installation's files, the panel window
// of this Photoshop process and the registered-message exchange with it. Worker thread only.

#include "native/skewline/skewline_session.h"

#include "native/app/scoped_win.h"

#include <cstdio>
#include <vector>

namespace brisel::skewline {
namespace {

// User texts returned in State.message or Result.message, with one line per language; the
// discovery stage that failed picks which one is shown.
const wchar_t kHostUnavailableMessage[] =
    L"无法确认当前 Photoshop，请重新连接后重试。\nCould not identify the current Photoshop instance. Reconnect and try again.";
const wchar_t kFolderUnreadableMessage[] =
    L"无法读取当前 Photoshop 的 Skewline 安装目录。\nCould not read the Skewline installation directory for this Photoshop "
    L"instance.";
const wchar_t kNotInstalledMessage[] = L"当前 Photoshop 尚未安装 Skewline。\nSkewline is not installed in this Photoshop instance.";
const wchar_t kIdentityUnconfirmedMessage[] =
    L"Skewline 安装文件无法确认，请修复或更新该插件。\nCould not verify the Skewline installation. Repair or update the plugin.";
const wchar_t kPanelNotReadyMessage[] =
    L"Skewline 面板尚未就绪或未响应，请稍后重试。\nThe Skewline panel is not ready or is not responding. Try again shortly.";
const wchar_t kIntegrationUnavailableMessage[] =
    L"Skewline 已安装但联动不可用。请启用或更新插件，并重启当前 Photoshop。\nSkewline is installed but integration is "
    L"unavailable. Enable or update the plugin, then restart Photoshop.";
const wchar_t kToggleUnconfirmedMessage[] =
    L"尚未确认 Skewline 面板切换，请先检查面板状态。\nThe Skewline panel toggle was not confirmed. Check the panel before "
    L"trying again.";

std::string Decimal(std::uint64_t value) { return std::to_string(value); }

// Text after the last backslash or forward slash, or the whole path when there is none:
// C:\Apps\Host.exe gives Host.exe.
std::wstring FileName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Text before the last separator, without the separator; a path with no separator gives an empty
// folder.
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Ordinal comparison with case ignored, so no locale rules apply; the explicit lengths mean the
// full strings are compared, not just up to an early null.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

State MakeState(bool installed, bool ready, int status, const wchar_t* message, std::string diagnostic) {
    return State{installed, ready, status, message, std::move(diagnostic)};
}

// Whether something exists at the path, following links; the Win32 error when the test failed.
bool PathExists(const std::wstring& path, DWORD* error) {
    *error = ERROR_SUCCESS;
    // FILE_READ_ATTRIBUTES with FILE_FLAG_BACKUP_SEMANTICS opens folders as well as files, and the
    // wide sharing flags avoid a sharing failure on items that other processes have open.
    ScopedFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) return true;
    *error = ::GetLastError();
    return false;
}

}  // namespace

// Any other code, access denied for example, makes the discovery report the folder as unreadable
// (status 2) rather than not installed (status 1).
bool IsAbsentFolderError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_NETNAME_DELETED:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return true;
        default:
            return false;
    }
}

// Returns nullopt for pid 0, for a process that cannot be opened with limited query rights, or
// when the name query fails or yields nothing. The 32768-character buffer fits long paths, and
// size comes back as the length without the terminator.
std::optional<std::wstring> QueryProcessImagePath(unsigned long pid) {
    if (pid == 0) return std::nullopt;
    ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return std::nullopt;
    std::vector<wchar_t> buffer(32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!::QueryFullProcessImageNameW(process.Get(), 0, buffer.data(), &size) || size == 0) return std::nullopt;
    return std::wstring(buffer.data(), size);
}

// Takes the first language and code-page pair from the translation table of the version resource.
// Four string values under that pair must equal the expected text exactly, case included: two
// fixed names, plus the original file name and description passed in. Any missing resource or
// value gives false.
bool HasExpectedVersionInfo(const std::wstring& path, const std::wstring& expectedOriginalFilename,
                            const std::wstring& expectedDescription) {
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return false;
    std::vector<unsigned char> data(size, 0);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return false;
    void* translation = nullptr;
    UINT translation_size = 0;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translation, &translation_size) ||
        translation == nullptr || translation_size < 4) {
        return false;
    }
    const WORD language = static_cast<const WORD*>(translation)[0];
    const WORD code_page = static_cast<const WORD*>(translation)[1];
    const std::pair<const wchar_t*, std::wstring> expected[] = {
        {L"ProductName", L"Skewline"},
        {L"CompanyName", L"VANTRELL"},
        {L"OriginalFilename", expectedOriginalFilename},
        {L"FileDescription", expectedDescription},
    };
    for (const auto& [key, value] : expected) {
        wchar_t query[128];
        // Each WORD prints as four lowercase hex digits, so language 0x0409 with code page 0x04b0
        // gives the block name 040904b0.
        std::swprintf(query, std::size(query), L"\\StringFileInfo\\%04x%04x\\%ls", language, code_page, key);
        void* text = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(data.data(), query, &text, &length) || text == nullptr || length == 0) return false;
        // The length counts the terminating null when there is one.
        std::wstring found(static_cast<const wchar_t*>(text), length);
        while (!found.empty() && found.back() == L'\0') found.pop_back();
        // A value made only of nulls counts as missing, and a value that differs only in case
        // fails.
        if (found.empty() || found != value) return false;
    }
    return true;
}

// Called by EnumWindows for each top-level window. It rejects a window by class, then by the
// host-pid window property, then by the image path of the owning process, and counts each kind of
// rejection for the diagnostic. Returning TRUE continues the enumeration.
BOOL CALLBACK MatchControlPanelWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<ControlPanelSearch*>(parameter);
    wchar_t class_name[128] = {};
    if (::GetClassNameW(window, class_name, static_cast<int>(std::size(class_name))) == 0 ||
        std::wstring(class_name) != kControlPanelWindowClass) {
        return TRUE;
    }
    ++search->classMatches;
    // The property stores the pid as its handle value; zero means the property is absent or unset.
    const auto host = reinterpret_cast<std::uintptr_t>(::GetPropW(window, kControlPanelPhotoshopPidProperty));
    if (host == 0) {
        ++search->hostMissing;
        return TRUE;
    }
    if (host != search->photoshopPid) {
        ++search->hostMismatches;
        return TRUE;
    }
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    const std::optional<std::wstring> owner_path = QueryProcessImagePath(owner);
    if (!owner_path) {
        ++search->pathUnavailable;
        return TRUE;
    }
    // Only a window owned by the companion executable at the expected path passes, compared
    // without case; a same-class window from another installation is rejected.
    if (!EqualsIgnoringCase(*owner_path, search->companionPath)) {
        ++search->pathMismatches;
        return TRUE;
    }
    // A second full match stops the enumeration at once and flags the search as ambiguous; the
    // first window stays recorded, but Discover does not use it.
    if (search->window != nullptr) {
        search->ambiguous = true;
        return FALSE;
    }
    search->window = window;
    return TRUE;
}

// Sends the operation in wParam and the host pid in lParam, under a registered message id shared
// by every process that registers the same name. SMTO_ABORTIFHUNG returns at once for a hung
// target. Only a completed send whose reply equals the acknowledgement counts as confirmed.
ControlPanelReply SendControlPanelMessage(HWND window, unsigned long pid, int operation) {
    const UINT message = ::RegisterWindowMessageW(kControlPanelMessageName);
    if (message == 0) return ControlPanelReply{false, "stage=register-message win32_error=" + Decimal(::GetLastError())};
    const ULONGLONG started = ::GetTickCount64();
    ::SetLastError(0);
    DWORD_PTR reply = 0;
    const LRESULT sent = ::SendMessageTimeoutW(window, message, static_cast<WPARAM>(operation), static_cast<LPARAM>(pid),
                                               SMTO_BLOCK | SMTO_ABORTIFHUNG, kControlPanelMessageTimeoutMs, &reply);
    const DWORD error = ::GetLastError();
    const ULONGLONG elapsed = ::GetTickCount64() - started;
    if (sent != 0 && reply == kControlPanelAcknowledgement) return ControlPanelReply{true, {}};
    // win32_error is logged only for a failed send; a send that completed with another reply logs
    // 0, together with that reply and the elapsed time.
    return ControlPanelReply{false, "operation=" + Decimal(static_cast<std::uint64_t>(operation)) + " photoshop_pid=" +
                                        Decimal(pid) + " outcome=" + (sent != 0 ? "unconfirmed" : "send-failed") +
                                        " win32_error=" + Decimal(sent != 0 ? 0 : error) + " reply=" + Decimal(reply) +
                                        " elapsed_ms=" + Decimal(elapsed)};
}

// The stages run in order and return at the first failure: host image (status 2), plug-in folder
// (1 absent, 2 unreadable), identity of the bridge file and companion executable (3), panel window
// search (3), then a probe (3 unanswered, 0 acknowledged). installed is true from the identity
// stage on.
State Session::Discover(unsigned long pid, ControlPanelSearch* search_out) {
    ControlPanelSearch local_search;
    // Toggle passes its own search so it can reuse the found window; other callers fill a local
    // search that is discarded.
    ControlPanelSearch& search = search_out != nullptr ? *search_out : local_search;
    const std::string suffix = " photoshop_pid=" + Decimal(pid);
    const std::optional<std::wstring> host = QueryProcessImagePath(pid);
    // The pid must name an openable process whose image file name equals the expected host
    // executable name, in any case; otherwise nothing else is examined.
    if (!host || !EqualsIgnoringCase(FileName(*host), L"Photoshop.exe")) {
        return MakeState(false, false, 2, kHostUnavailableMessage, "stage=host outcome=unavailable" + suffix);
    }
    // The plug-in folder lies under Plug-ins, beside the host executable.
    const std::wstring folder = FolderOf(*host) + L"\\Plug-ins\\Skewline";
    DWORD folder_error = ERROR_SUCCESS;
    if (!PathExists(folder, &folder_error)) {
        if (!IsAbsentFolderError(folder_error)) {
            return MakeState(false, false, 2, kFolderUnreadableMessage,
                             "stage=installation outcome=unreadable filesystem_error=" + Decimal(folder_error) + suffix);
        }
        return MakeState(false, false, 1, kNotInstalledMessage, "stage=installation outcome=absent" + suffix);
    }
    const std::wstring companion = folder + L"\\companion\\Skewline.exe";
    // Both checks run even when the first fails, so the diagnostic reports each flag.
    const bool bridge_identity =
        HasExpectedVersionInfo(folder + L"\\SkewlineBridge.8li", L"SkewlineBridge.8li", L"Skewline Photoshop Bridge");
    const bool companion_identity = HasExpectedVersionInfo(companion, L"Skewline.exe", L"Skewline Overlay Companion");
    if (!bridge_identity || !companion_identity) {
        return MakeState(true, false, 3, kIdentityUnconfirmedMessage,
                         "stage=installation outcome=identity-unconfirmed bridge_identity=" +
                             std::string(bridge_identity ? "1" : "0") +
                             " companion_identity=" + (companion_identity ? "1" : "0") + suffix);
    }
    search.photoshopPid = pid;
    search.companionPath = companion;
    ::SetLastError(0);
    const BOOL enumerated = ::EnumWindows(&MatchControlPanelWindow, reinterpret_cast<LPARAM>(&search));
    const DWORD enumeration_error = ::GetLastError();
    // A single match is not yet enough: the panel must also acknowledge a probe before the state
    // is ready.
    if (!search.ambiguous && search.window != nullptr) {
        const ControlPanelReply reply = SendControlPanelMessage(search.window, pid, kControlPanelProbe);
        if (reply.confirmed) return MakeState(true, true, 0, L"", {});
        return MakeState(true, false, 3, kPanelNotReadyMessage, reply.diagnostic);
    }
    // EnumWindows also reports FALSE when the callback stopped it, which only the ambiguous case does.
    const bool enumeration_ok = enumerated != FALSE;
    // No match with a TRUE return gives missing with win32_error 0. A FALSE return without
    // ambiguity gives enumeration-failed with the recorded error. The counters show why candidates
    // were rejected.
    const char* outcome = search.ambiguous ? "ambiguous" : enumeration_ok ? "missing" : "enumeration-failed";
    const DWORD error = search.ambiguous || enumeration_ok ? 0 : enumeration_error;
    return MakeState(true, false, 3, kIntegrationUnavailableMessage,
                     "stage=endpoint outcome=" + std::string(outcome) + suffix +
                         " class_matches=" + Decimal(search.classMatches) + " host_missing=" + Decimal(search.hostMissing) +
                         " host_mismatches=" + Decimal(search.hostMismatches) +
                         " path_unavailable=" + Decimal(search.pathUnavailable) +
                         " path_mismatches=" + Decimal(search.pathMismatches) + " win32_error=" + Decimal(error));
}

// Runs a full discovery first, so the window is found and probed again before each toggle. The
// returned State is that discovery's, even when the toggle itself goes unconfirmed.
Result Session::Toggle(unsigned long pid) {
    ControlPanelSearch search;
    const State state = Discover(pid, &search);
    if (!state.ready) return Result{false, state.message, state.diagnostic, state};
    const ControlPanelReply reply = SendControlPanelMessage(search.window, pid, kControlPanelToggle);
    if (reply.confirmed) return Result{true, L"", {}, state};
    return Result{false, kToggleUnconfirmedMessage, reply.diagnostic, state};
}

}  // namespace brisel::skewline
