#pragma once
// Owner of one WinHTTP handle (session, connection or request), shared by the update check and
// the updater program.

#include <windows.h>
#include <winhttp.h>

#include <utility>

namespace brisel {

class BriselWinHttpHandle {
public:
    BriselWinHttpHandle() noexcept = default;
    explicit BriselWinHttpHandle(HINTERNET handle) noexcept : handle_(handle) {}
    ~BriselWinHttpHandle() { Reset(); }
    BriselWinHttpHandle(BriselWinHttpHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    BriselWinHttpHandle& operator=(BriselWinHttpHandle&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    BriselWinHttpHandle(const BriselWinHttpHandle&) = delete;
    BriselWinHttpHandle& operator=(const BriselWinHttpHandle&) = delete;

    HINTERNET Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void Reset(HINTERNET handle = nullptr) noexcept {
        if (handle_ != nullptr) ::WinHttpCloseHandle(handle_);
        handle_ = handle;
    }

private:
    HINTERNET handle_ = nullptr;
};

// A response header as a number (WINHTTP_QUERY_STATUS_CODE, WINHTTP_QUERY_CONTENT_LENGTH); false
// when the header is absent or not a number.
inline bool BriselQueryHeaderNumber(HINTERNET request, DWORD query, DWORD* value) {
    DWORD size = sizeof(*value);
    return ::WinHttpQueryHeaders(request, query | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                                 WINHTTP_NO_HEADER_INDEX) != FALSE;
}

}  // namespace brisel
