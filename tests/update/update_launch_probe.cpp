// Test program: started from a folder that holds a stand-in "Brisel Updater.exe", it launches the
// updater for a fixed offer the way the companion does, waits for it and exits with its exit code
// (200 when nothing was launched).

#include "native/update/update_manager.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    brisel::BriselUpdateState state;
    state.available = 1;
    state.version = "2.2 beta";
    state.releasePageUrl = "https://vantrell.com/release/2.2";
    state.downloadUrl = "https://download.vantrell.com/files/setup.exe?id=\"2\"";
    state.sha256 = std::string(64, 'c');
    brisel::BriselUpdateLaunchResult result = brisel::BriselLaunchUpdater(state);
    if (!result.launched || result.process == nullptr) return 200;
    brisel::ScopedHandle process(result.process);
    DWORD exit_code = 201;
    ::WaitForSingleObject(process.Get(), 30000);
    ::GetExitCodeProcess(process.Get(), &exit_code);
    return static_cast<int>(exit_code);
}
