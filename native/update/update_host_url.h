#pragma once
// Which addresses the update code accepts as the maker's release pages and downloads.

#include <string>
#include <string_view>

namespace brisel {

// What WinHTTP connects with for an address: scheme (INTERNET_SCHEME_*), host, port, whether user
// information was given, and the request path (URL path and extra part; "/" when both are empty).
struct BriselUrlTarget {
    int scheme = 0;
    std::wstring host;
    unsigned short port = 0;
    bool hasUserInfo = false;
    std::wstring path;
};

// WinHttpCrackUrl; false when it fails.
bool BriselCrackUrl(const std::wstring& url, BriselUrlTarget* out);

// "https://" (any case), then an authority up to the first "/", "?" or "#" that is non-empty, has
// no "@" or ":" and equals host (ASCII case-insensitive). The byte form (companion) accepts printable
// ASCII only; the UTF-16 form (updater) refuses only 0-32, 127, '"' and '\'.
bool BriselIsHttpsUrlOnHost(std::string_view url, std::string_view host);
bool BriselIsHttpsUrlOnHost(std::wstring_view url, std::wstring_view host);

// What WinHTTP would connect to: after WinHttpCrackUrl the scheme is HTTPS, the host equals host,
// the port is port and there is no user name or password. The text test alone can be fooled by
// addresses such as "https://host#@other/x", which WinHTTP sends to "other".
bool BriselIsAllowedConnectTarget(std::wstring_view url, std::wstring_view host, unsigned short port);

// The download host with its port (text test and connect target); used by the companion and the updater.
bool BriselIsDownloadHostUrl(std::string_view url);
bool BriselIsDownloadHostUrl(std::wstring_view url);

// The web host, or the same host with the "www." label.
bool BriselIsWebHostUrl(std::string_view url);
bool BriselIsWebHostUrl(std::wstring_view url);

}  // namespace brisel
