#pragma once
// The loopback HTTPS server that CTest starts for the update tests (tests/stand_ins/https_server),
// and the dialogs of other test processes (message boxes, progress windows).

#include <windows.h>

#include <string>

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

}  // namespace brisel::test
