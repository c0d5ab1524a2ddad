#pragma once
// The maker's hosts, fixed when the program is built. Kept in a translation unit of its own so
// a test-only build can point the same checks at a loopback server without touching them.

#include <string_view>

namespace brisel {

// The web host of release pages and of the built-in feed; the "www." form is accepted too.
std::wstring_view BriselUpdateWebHost();
// The only host installers are downloaded from, and the only port.
std::wstring_view BriselUpdateDownloadHost();
unsigned short BriselUpdateDownloadPort();
// The built-in feed address (HTTPS, on the web host).
std::wstring_view BriselBuiltInUpdateFeedUrl();

}  // namespace brisel
