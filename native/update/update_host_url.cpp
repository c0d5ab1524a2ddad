#include "native/update/update_host_url.h"

#include "native/update/update_hosts.h"

#include <windows.h>
#include <winhttp.h>

#include <string>

namespace brisel {
namespace {

template <typename Char>
Char AsciiLower(Char c) {
    // Only ASCII 'A'-'Z' are folded, so non-ASCII letters match only when identical.
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
bool EqualsAsciiNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    // The sizes must match before the loop, because it indexes both views with the same i.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

template <typename Char, typename Refused>
bool IsHttpsUrlOnHost(std::basic_string_view<Char> url, std::basic_string_view<Char> host, Refused refused) {
    constexpr Char kPrefix[] = {'h', 't', 't', 'p', 's', ':', '/', '/'};
    // Eight units or fewer is at most the bare prefix with no authority, so it is refused. This
    // also keeps the prefix loop in range.
    if (url.size() <= 8) return false;
    for (size_t i = 0; i < 8; ++i) {
        if (AsciiLower(url[i]) != kPrefix[i]) return false;
    }
    // The whole address is scanned, not just the authority, so a refused unit in the path or query
    // rejects it too.
    for (Char c : url) {
        if (refused(c) || c == '"' || c == '\\') return false;
    }
    size_t end = 8;
    while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#') ++end;
    const std::basic_string_view<Char> authority = url.substr(8, end - 8);
    if (authority.empty()) return false;
    for (Char c : authority) {
        if (c == '@' || c == ':') return false;
    }
    return EqualsAsciiNoCase(authority, host);
}

bool RefusedByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes, space, DEL and every byte from 128 to 255 are refused, so only printable
    // ASCII passes.
    return byte < 33 || byte > 126;
}

// There is no upper bound here: non-ASCII UTF-16 units pass and are left to the host comparison
// and the connect check.
bool RefusedUnit(wchar_t c) { return c <= 32 || c == 127; }

// The byte form has passed the printable-ASCII test before it is widened, so widening is exact.
std::wstring WidenAscii(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// Built on each call from the configured web host.
std::wstring WwwHost() { return L"www." + std::wstring(BriselUpdateWebHost()); }

}  // namespace

bool BriselIsHttpsUrlOnHost(std::string_view url, std::string_view host) {
    return IsHttpsUrlOnHost<char>(url, host, RefusedByte);
}

bool BriselIsHttpsUrlOnHost(std::wstring_view url, std::wstring_view host) {
    return IsHttpsUrlOnHost<wchar_t>(url, host, RefusedUnit);
}

// Setting each length to -1 with null buffers asks WinHttpCrackUrl for pointers into url rather
// than copies. The lengths therefore delimit each part, and the parts are copied into target while
// url is still alive. *out is written only on success.
bool BriselCrackUrl(const std::wstring& url, BriselUrlTarget* out) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUserNameLength = static_cast<DWORD>(-1);
    parts.dwPasswordLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (url.empty() || !::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return false;
    BriselUrlTarget target;
    target.scheme = parts.nScheme;
    target.port = parts.nPort;
    // User info counts as present when either the name or the password has a non-zero length, even
    // if the other is empty.
    target.hasUserInfo = parts.dwUserNameLength != 0 || parts.dwPasswordLength != 0;
    if (parts.lpszHostName != nullptr) target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    if (parts.lpszUrlPath != nullptr) target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query (extra info) is appended, so the path is exactly what the request line will carry.
    if (parts.lpszExtraInfo != nullptr) target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // An empty path becomes "/" so that a request always has a target.
    if (target.path.empty()) target.path = L"/";
    *out = std::move(target);
    return true;
}

bool BriselIsAllowedConnectTarget(std::wstring_view url, std::wstring_view host, unsigned short port) {
    BriselUrlTarget target;
    if (!BriselCrackUrl(std::wstring(url), &target)) return false;
    return target.scheme == INTERNET_SCHEME_HTTPS && target.port == port && !target.hasUserInfo &&
           EqualsAsciiNoCase(std::wstring_view(target.host), host);
}

bool BriselIsDownloadHostUrl(std::wstring_view url) {
    const std::wstring_view host = BriselUpdateDownloadHost();
    // The cheap text test runs first; the crack runs only for addresses that pass it.
    return BriselIsHttpsUrlOnHost(url, host) && BriselIsAllowedConnectTarget(url, host, BriselUpdateDownloadPort());
}

bool BriselIsDownloadHostUrl(std::string_view url) {
    const std::wstring host(BriselUpdateDownloadHost());
    const std::string narrow_host(host.begin(), host.end());
    // Because of the && short-circuit, the address is widened only after the byte test has
    // confirmed it is printable ASCII.
    return BriselIsHttpsUrlOnHost(url, narrow_host) &&
           BriselIsAllowedConnectTarget(WidenAscii(url), host, BriselUpdateDownloadPort());
}

bool BriselIsWebHostUrl(std::wstring_view url) {
    // Web pages get no connect check. The text test still refuses any port or user info because it
    // rejects ':' and '@'.
    return BriselIsHttpsUrlOnHost(url, BriselUpdateWebHost()) || BriselIsHttpsUrlOnHost(url, WwwHost());
}

bool BriselIsWebHostUrl(std::string_view url) {
    const std::wstring host(BriselUpdateWebHost());
    const std::wstring www = WwwHost();
    return BriselIsHttpsUrlOnHost(url, std::string(host.begin(), host.end())) ||
           BriselIsHttpsUrlOnHost(url, std::string(www.begin(), www.end()));
}

}  // namespace brisel
