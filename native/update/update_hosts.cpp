/*
 * Supplies the update hosts, the download port and the built-in feed address as wide literals.
 * These come from macro values fixed at build time, with defaults when the build sets none.
 */
#include "native/update/update_hosts.h"

// Build settings (CMake cache variables BRISEL_UPDATE_WEB_HOST and BRISEL_UPDATE_DOWNLOAD_HOST).
#ifndef BRISEL_UPDATE_WEB_HOST
#define BRISEL_UPDATE_WEB_HOST "vantrell.com"
#endif
#ifndef BRISEL_UPDATE_DOWNLOAD_HOST
#define BRISEL_UPDATE_DOWNLOAD_HOST "download.vantrell.com"
#endif
// The macro uses two levels so that a host macro is expanded first and L is then pasted onto its
// literal.
#define BRISEL_WIDE_TEXT_(text) L##text
#define BRISEL_WIDE_TEXT(text) BRISEL_WIDE_TEXT_(text)

namespace brisel {

std::wstring_view BriselUpdateWebHost() { return BRISEL_WIDE_TEXT(BRISEL_UPDATE_WEB_HOST); }
std::wstring_view BriselUpdateDownloadHost() { return BRISEL_WIDE_TEXT(BRISEL_UPDATE_DOWNLOAD_HOST); }
unsigned short BriselUpdateDownloadPort() { return 443; }
std::wstring_view BriselBuiltInUpdateFeedUrl() {
    // The adjacent wide literals join into one feed address at compile time.
    return L"https://" BRISEL_WIDE_TEXT(BRISEL_UPDATE_WEB_HOST) L"/updates/brisel-hud-v2/latest.json";
}

}  // namespace brisel
