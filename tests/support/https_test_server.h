#pragma once
// The loopback HTTPS server that CTest starts for the update tests (tests/stand_ins/https_server),
// and the dialogs of other test processes (message boxes, progress windows).

#include <windows.h>

#include <string>
#include <vector>

namespace brisel::test {

struct HttpsTestServer {
    int port = 0;
    bool port443 = false;  // also answers on 127.0.0.1:443 (needs root; the updater downloads only there)
    std::wstring root;  // a folder the server serves under /root/
    std::wstring Url(const std::wstring& path) const {
        return L"https://localhost:" + std::to_wstring(port) + path;
    }
};

// Reads the server's info file named by BRISEL_TEST_HTTPS_INFO; false when no server runs.
bool ReadHttpsTestServer(HttpsTestServer* server);

// A top-level dialog window ("#32770") of the process with this caption, waited for up to timeout_ms.
HWND WaitForProcessDialog(DWORD process_id, const std::wstring& caption, DWORD timeout_ms);
// All static texts of a dialog, joined by "\n" (a message box holds its text in one).
std::wstring DialogText(HWND dialog);
// Presses a button of a dialog of another process by its command identifier.
void PressDialogButton(HWND dialog, int id);

// A started process that the test drives and then waits for.
struct ChildProcess {
    HANDLE process = nullptr;
    DWORD id = 0;
    ~ChildProcess();
    // Waits for the end; false on time-out (the process is then terminated).
    bool Wait(DWORD timeout_ms, DWORD* exit_code);
};

bool StartProcess(const std::wstring& application, const std::wstring& command_line,
                  const std::vector<std::pair<std::wstring, std::wstring>>& environment, ChildProcess* child);

}  // namespace brisel::test
