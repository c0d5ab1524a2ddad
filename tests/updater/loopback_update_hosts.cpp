// Test-only hosts for "brisel_updater_loopback": the updater's own code, with the host names taken
// from BRISEL_TEST_WEB_HOST and BRISEL_TEST_DOWNLOAD_HOST so it downloads from the loopback HTTPS
// server (on port 443, as shipped). The shipped updater links native/update/update_hosts.cpp instead.

#include "native/update/update_hosts.h"

#include <windows.h>

#include <string>

namespace brisel {
namespace {

const std::wstring& Variable(const wchar_t* name, std::wstring* cache) {
    if (cache->empty()) {
        wchar_t buffer[1024];
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, 1024);
        if (length > 0 && length < 1024) cache->assign(buffer, length);
    }
    return *cache;
}

}  // namespace

std::wstring_view BriselUpdateWebHost() {
    static std::wstring host;
    return Variable(L"BRISEL_TEST_WEB_HOST", &host);
}

std::wstring_view BriselUpdateDownloadHost() {
    static std::wstring host;
    return Variable(L"BRISEL_TEST_DOWNLOAD_HOST", &host);
}

unsigned short BriselUpdateDownloadPort() { return 443; }

std::wstring_view BriselBuiltInUpdateFeedUrl() { return L""; }

}  // namespace brisel
