/*
 * Fetches the installer over HTTPS with WinHTTP and computes SHA-256 digests of files with CNG,
 * both in 64 KiB pieces. Redirects are handled by hand: each Location is resolved against the
 * current address and must again pass the download-host check. The body is streamed into a
 * ".download" file that is moved onto the target only after a complete, uncancelled download;
 * every early return deletes it. BriselUpdaterProgress drives the progress dialog, and it is
 * polled between steps so that a cancel, once seen, ends both the download and the hashing.
 */
#include "updater/updater_program.h"

#include "native/update/update_file_helpers.h"
#include "native/update/update_host_url.h"
#include "native/update/winhttp_handle.h"

#include <bcrypt.h>

#include <cstdio>
#include <vector>

namespace brisel {
namespace {

// Applied to all four WinHTTP timeouts: resolve, connect, send and receive.
constexpr DWORD kStepTimeoutMs = 30000;
// The size of each network read and each file read during hashing.
constexpr DWORD kPieceBytes = 65536;
// Converts bytes to the MB shown, e.g. 3145728 bytes shows as 3.0.
constexpr double kMegabyte = 1048576.0;
// Redirects are followed on hops 0 to 4. A redirect answer on hop 5 fails, so the sixth response
// must be 200.
constexpr int kMaxRedirects = 5;

// The first call passes no buffer to learn the size. Anything other than ERROR_INSUFFICIENT_BUFFER
// (for example a missing header), a size of zero, or a size over 8192 bytes is refused. The second
// call fills a buffer one character larger than needed, and the result is trimmed to the byte
// count that call reports.
bool BriselQueryHeaderText(HINTERNET request, DWORD query, std::wstring* text) {
    DWORD bytes = 0;
    ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0 || bytes > 8192) return false;
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &bytes,
                               WINHTTP_NO_HEADER_INDEX)) {
        return false;
    }
    buffer.resize(bytes / sizeof(wchar_t));
    *text = std::move(buffer);
    return true;
}

// Owns a CNG algorithm provider and closes it on destruction. Out() hands its address to the open
// call. Copying is deleted so the handle is closed only once.
class AlgorithmHandle {
public:
    AlgorithmHandle() = default;
    ~AlgorithmHandle() {
        if (handle_ != nullptr) ::BCryptCloseAlgorithmProvider(handle_, 0);
    }
    AlgorithmHandle(const AlgorithmHandle&) = delete;
    AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
    BCRYPT_ALG_HANDLE* Out() { return &handle_; }
    BCRYPT_ALG_HANDLE Get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// Owns a CNG hash object and destroys it on destruction; it cannot be copied, like
// AlgorithmHandle.
class HashHandle {
public:
    HashHandle() = default;
    ~HashHandle() {
        if (handle_ != nullptr) ::BCryptDestroyHash(handle_);
    }
    HashHandle(const HashHandle&) = delete;
    HashHandle& operator=(const HashHandle&) = delete;
    BCRYPT_HASH_HANDLE* Out() { return &handle_; }
    BCRYPT_HASH_HANDLE Get() const { return handle_; }

private:
    BCRYPT_HASH_HANDLE handle_ = nullptr;
};

// The ".download" file, deleted unless it was moved into place.
class PartialDownload {
public:
    explicit PartialDownload(std::wstring path) : path_(std::move(path)) {}
    // The write handle is closed first so that it cannot block the delete.
    ~PartialDownload() {
        file_.Reset();
        if (!kept_) ::DeleteFileW(path_.c_str());
    }
    PartialDownload(const PartialDownload&) = delete;
    PartialDownload& operator=(const PartialDownload&) = delete;
    // CREATE_ALWAYS truncates a file left by an earlier run. Share mode 0 keeps other openers out
    // while writing.
    bool Create() {
        file_.Reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY, nullptr));
        return static_cast<bool>(file_);
    }
    // A short write counts as a failure.
    bool Write(const char* data, DWORD size) {
        DWORD written = 0;
        return ::WriteFile(file_.Get(), data, size, &written, nullptr) && written == size;
    }
    // The file is closed before the move. An existing installer of the same name is replaced, and
    // write-through makes the move reach the disk before the call returns. kept_ is set only on
    // success, so a failed move still deletes the partial file.
    bool MoveTo(const std::wstring& target) {
        file_.Reset();
        if (!::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return false;
        }
        kept_ = true;
        return true;
    }

private:
    std::wstring path_;
    ScopedFile file_;
    bool kept_ = false;
};

}  // namespace

std::wstring BriselResolveRedirect(const std::wstring& from, const std::wstring& location) {
    // Only a Location starting with a single '/' is joined; absolute, protocol-relative and empty
    // values come back as they stand.
    if (location.empty() || location[0] != L'/' || location.rfind(L"//", 0) == 0) return location;
    const std::size_t authority = from.find(L"://");
    if (authority == std::wstring::npos) return location;
    const std::size_t path = from.find_first_of(L"/?#", authority + 3);
    return from.substr(0, path) + location;
}

bool BriselUpdaterProgress::IsCancelled() {
    // Once cancellation is seen it stays set. Without a dialog the flag is only read.
    if (!cancelled_ && dialog_ && dialog_->HasUserCancelled()) cancelled_ = true;
    return cancelled_;
}

void BriselUpdaterProgress::SetLine(DWORD line, const wchar_t* text) {
    if (dialog_) dialog_->SetLine(line, text, FALSE, nullptr);
}

void BriselUpdaterProgress::ShowDownloaded(std::uint64_t received, std::uint32_t total) {
    wchar_t text[128];
    if (total != 0) {
        std::swprintf(text, std::size(text), L"%.1f / %.1f MB", static_cast<double>(received) / kMegabyte,
                      static_cast<double>(total) / kMegabyte);
    } else {
        std::swprintf(text, std::size(text), L"已下载 / Downloaded %.1f MB", static_cast<double>(received) / kMegabyte);
    }
    SetLine(2, text);
}

void BriselUpdaterProgress::Stop() {
    // Polls one last time, so a cancel pressed just before the dialog closes is still recorded.
    IsCancelled();
    if (dialog_) {
        dialog_->StopProgressDialog();
        dialog_.Reset();
    }
}

bool BriselDownloadInstaller(const std::wstring& url, const std::wstring& targetPath, BriselUpdaterProgress& progress) {
    if (progress.IsCancelled()) return false;
    BriselUrlTarget target;
    // Only https addresses with a host are fetched.
    if (!BriselCrackUrl(url, &target) || target.scheme != INTERNET_SCHEME_HTTPS || target.host.empty()) return false;

    BriselWinHttpHandle session(::WinHttpOpen(L"Brisel HUD Updater/0.1", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return false;
    if (!::WinHttpSetTimeouts(session.Get(), kStepTimeoutMs, kStepTimeoutMs, kStepTimeoutMs, kStepTimeoutMs)) {
        return false;
    }
    BriselWinHttpHandle connection;
    BriselWinHttpHandle request;
    // Redirects are followed here, not by WinHTTP: each new address must pass the same download-host
    // check as the first, so a redirect cannot move the download to another host.
    std::wstring address = url;
    for (int hop = 0;; ++hop) {
        // The old request is released before the connection it belongs to is replaced.
        request = BriselWinHttpHandle();
        connection = BriselWinHttpHandle(::WinHttpConnect(session.Get(), target.host.c_str(), target.port, 0));
        if (!connection) return false;
        request = BriselWinHttpHandle(::WinHttpOpenRequest(connection.Get(), L"GET", target.path.c_str(), nullptr,
                                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                           WINHTTP_FLAG_SECURE));
        if (!request) return false;
        // WinHTTP's own redirect handling is turned off, so 3xx answers reach the check below.
        DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        if (!::WinHttpSetOption(request.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy,
                                sizeof(redirect_policy))) {
            return false;
        }

        // Cancellation is checked before and after each blocking send.
        if (progress.IsCancelled()) return false;
        if (!::WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
            return false;
        }
        if (progress.IsCancelled()) return false;
        if (!::WinHttpReceiveResponse(request.Get(), nullptr)) return false;
        DWORD status_code = 0;
        if (!BriselQueryHeaderNumber(request.Get(), WINHTTP_QUERY_STATUS_CODE, &status_code)) return false;
        // Only 200 starts the download; any other non-redirect status fails.
        if (status_code == 200) break;
        const bool redirect = status_code == 301 || status_code == 302 || status_code == 303 || status_code == 307 ||
                              status_code == 308;
        if (!redirect || hop >= kMaxRedirects) return false;
        std::wstring location;
        if (!BriselQueryHeaderText(request.Get(), WINHTTP_QUERY_LOCATION, &location)) return false;
        // The Location is resolved against the current address, not the first one, so a chain of
        // relative redirects stays on the host it reached.
        address = BriselResolveRedirect(address, location);
        // The download-host check runs before target is replaced, so a refused address is never
        // connected to.
        if (!BriselIsDownloadHostUrl(std::wstring_view(address)) || !BriselCrackUrl(address, &target)) return false;
    }
    if (progress.IsCancelled()) return false;

    DWORD total = 0;
    // A missing length header leaves total at 0, and the download goes on with an unknown size.
    if (!BriselQueryHeaderNumber(request.Get(), WINHTTP_QUERY_CONTENT_LENGTH, &total)) total = 0;
    progress.ShowDownloaded(0, total);

    // The partial file sits beside the target. Its destructor deletes it on every return below
    // except a successful move.
    PartialDownload partial(targetPath + L".download");
    if (!partial.Create()) return false;
    std::vector<char> buffer(kPieceBytes);
    std::uint64_t received = 0;
    for (;;) {
        if (progress.IsCancelled()) return false;
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request.Get(), &available)) return false;
        // Zero bytes available means the body has ended.
        if (available == 0) break;
        while (available > 0) {
            if (progress.IsCancelled()) return false;
            const DWORD wanted = available < kPieceBytes ? available : kPieceBytes;
            DWORD read = 0;
            // A read that returns nothing while data was announced counts as a failure.
            if (!::WinHttpReadData(request.Get(), buffer.data(), wanted, &read) || read == 0) return false;
            received += read;
            // The size cap is checked before writing, so an oversized piece never reaches the
            // file.
            if (received > kUpdaterMaxDownloadBytes) return false;
            if (!partial.Write(buffer.data(), read)) return false;
            progress.ShowDownloaded(received, total);
            // The subtraction is clamped so available cannot wrap below zero.
            available -= read < available ? read : available;
        }
    }
    // An empty body is refused, as is a cancel that arrives after the last piece.
    if (received == 0 || progress.IsCancelled()) return false;
    return partial.MoveTo(targetPath);
}

bool BriselComputeFileSha256(const std::wstring& path, std::wstring* hex, BriselUpdaterProgress& progress) {
    if (hex == nullptr) return false;
    // Cleared first, so every failure leaves an empty string.
    hex->clear();
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    AlgorithmHandle algorithm;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm.Out(), BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return false;
    }
    // Declared after algorithm, so the hash is destroyed before its provider is closed.
    HashHandle hash;
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm.Get(), hash.Out(), nullptr, 0, nullptr, 0, 0))) return false;
    std::vector<UCHAR> buffer(kPieceBytes);
    for (;;) {
        // A cancelled progress aborts hashing as well.
        if (progress.IsCancelled()) return false;
        DWORD read = 0;
        if (!::ReadFile(file.Get(), buffer.data(), kPieceBytes, &read, nullptr)) return false;
        if (read == 0) break;
        if (!BCRYPT_SUCCESS(::BCryptHashData(hash.Get(), buffer.data(), read, 0))) return false;
    }
    UCHAR digest[32];
    if (!BCRYPT_SUCCESS(::BCryptFinishHash(hash.Get(), digest, sizeof(digest), 0))) return false;
    // Each byte becomes two lowercase digits, high nibble first: 0xBA gives "ba".
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(64);
    for (UCHAR byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    *hex = std::move(text);
    return true;
}

}  // namespace brisel
