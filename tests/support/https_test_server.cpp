/*
 * Reads where the loopback HTTPS server for the update tests runs, and finds and drives dialogs of
 * other test processes. ReadHttpsTestServer decodes the JSON info file named by an environment
 * variable and turns the server's Unix root into a Windows path under Z:. WaitForProcessDialog
 * polls EnumWindows with MatchDialog until a visible dialog of that process with exactly that
 * caption appears or the time runs out. DialogText then gathers the dialog's static texts through
 * CollectStatic, and PressDialogButton posts the click without waiting for the other process to
 * handle it.
 */
#include "tests/support/https_test_server.h"

#include "native/app/json_object_decoder.h"
#include "native/app/text_conversion.h"
#include "tests/support/test_support.h"

namespace brisel::test {

bool ReadHttpsTestServer(HttpsTestServer* server) {
    wchar_t path[4096];
    const DWORD length = ::GetEnvironmentVariableW(L"BRISEL_TEST_HTTPS_INFO", path, 4096);
    // Zero means the variable is unset; a length of 4096 or more is the size a longer value would
    // need, so a path that does not fit also reads as no server.
    if (length == 0 || length >= 4096) return false;
    std::string text;
    if (!ReadFileBytes(std::wstring(path, length), &text)) return false;
    nlohmann::json info;
    double port = 0;
    bool port443 = false;
    std::string root;
    if (!BriselDecodeJsonObject(text, &info) || !BriselTryGetJsonNumber(info, "port", &port) ||
        !BriselTryGetJsonBool(info, "port443", &port443) || !BriselTryGetJsonString(info, "root", &root)) {
        return false;
    }
    server->port = static_cast<int>(port);
    server->port443 = port443;
    std::wstring windows_root = L"Z:" + BriselUtf8ToWideReplacing(root);
    for (wchar_t& c : windows_root) {
        if (c == L'/') c = L'\\';
    }
    server->root = windows_root;
    return true;
}

namespace {

struct DialogSearch {
    DWORD process_id;
    const std::wstring* caption;
    HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // Windows of other processes and hidden ones are passed over; returning TRUE keeps the
    // enumeration going.
    if (owner != search->process_id || !::IsWindowVisible(window)) return TRUE;
    wchar_t class_name[64];
    wchar_t caption[512];
    ::GetClassNameW(window, class_name, 64);
    const int length = ::GetWindowTextW(window, caption, 512);
    if (std::wstring(class_name) == L"#32770" && std::wstring(caption, length) == *search->caption) {
        search->found = window;
        // Returning FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectStatic(HWND window, LPARAM parameter) {
    auto* text = reinterpret_cast<std::wstring*>(parameter);
    wchar_t class_name[64];
    ::GetClassNameW(window, class_name, 64);
    if (_wcsicmp(class_name, L"Static") != 0) return TRUE;
    wchar_t buffer[4096];
    const LRESULT length =
        ::SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(std::size(buffer)), reinterpret_cast<LPARAM>(buffer));
    // A static control with no text adds no line, so no empty lines appear between texts.
    if (length <= 0) return TRUE;
    if (!text->empty()) text->push_back(L'\n');
    text->append(buffer, static_cast<size_t>(length));
    return TRUE;
}

}  // namespace

HWND WaitForProcessDialog(DWORD process_id, const std::wstring& caption, DWORD timeout_ms) {
    const ULONGLONG end = ::GetTickCount64() + timeout_ms;
    for (;;) {
        DialogSearch search{process_id, &caption, nullptr};
        ::EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
        // The deadline is checked after a search, so a time-out of 0 still searches once.
        if (search.found != nullptr || ::GetTickCount64() >= end) return search.found;
        ::Sleep(50);
    }
}

std::wstring DialogText(HWND dialog) {
    std::wstring text;
    ::EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&text));
    return text;
}

void PressDialogButton(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

}  // namespace brisel::test
