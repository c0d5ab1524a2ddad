/*
 * Checks for updates on a background thread and hands each decision to the UI thread. Start
 * launches WorkerMain, which fetches the feed, parses it and evaluates it against the current
 * version, stores the result under mutex_, then sleeps six hours or until Stop. The fetch drives
 * WinHTTP asynchronously: the status callback records each completion in a RequestCompletion
 * shared with the fetching thread, which waits on it after every send, receive and read. Stop sets
 * stopRequested_, which ends the six-hour wait and also serves as the fetch's cancel check, then
 * joins the thread; the destructor calls Stop.
 */
#include "native/update/update_checker.h"

#include "native/update/update_host_url.h"
#include "native/update/update_hosts.h"
#include "native/update/update_version.h"
#include "native/update/winhttp_handle.h"

#include <vector>

namespace brisel {
namespace {

using Clock = std::chrono::steady_clock;

// This is the deadline for a whole fetch, from send to the last read, while kStepTimeoutMs bounds
// each WinHTTP step on its own.
constexpr std::uint32_t kFetchBudgetMs = 15000;
constexpr int kStepTimeoutMs = 5000;
constexpr auto kCheckInterval = std::chrono::hours(6);
// This is the longest single wait, so the cancel check and the deadline are looked at at least
// this often even when no notification arrives.
constexpr auto kWaitSlice = std::chrono::milliseconds(25);
// All completion notifications and the handle notifications. Newer SDK headers and MinGW's
// WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS disagree, so the value is written out.
constexpr DWORD kNotificationMask = 0x097E0C00;


void CALLBACK BriselWinHttpStatusCallback(HINTERNET, DWORD_PTR context, DWORD code, LPVOID information,
                                          DWORD length) {
    // A context of zero means the context value has not been set yet, so such notifications are
    // ignored.
    if (context == 0) return;
    auto* reference = reinterpret_cast<std::shared_ptr<RequestCompletion>*>(context);
    if (code == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        // This drops the heap reference handed to WinHTTP by the fetch, while the fetch's own
        // reference keeps the completion alive if it is still running.
        delete reference;
        return;
    }
    RequestCompletion& completion = **reference;
    {
        std::lock_guard<std::mutex> lock(completion.mutex);
        switch (code) {
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
                completion.status = code;
                break;
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                completion.status = code;
                completion.bytesRead = length;
                break;
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
                const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(information);
                // Falling back to ERROR_WINHTTP_INTERNAL_ERROR means error is never left at 0
                // after a failed request, and the nonzero value is what the waiter tests.
                completion.error = result != nullptr && result->dwError != 0 ? result->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
                completion.status = code;
                break;
            }
            default:
                // Any other notification changes nothing and wakes no one.
                return;
        }
    }
    completion.changed.notify_one();
}

}  // namespace

std::wstring BriselResolveUpdateManifestUrl() {
    std::vector<wchar_t> buffer(2048);
    const DWORD length =
        ::GetEnvironmentVariableW(L"BRISEL_UPDATE_MANIFEST_URL", buffer.data(), static_cast<DWORD>(buffer.size()));
    // An unset variable yields 0, and a value too long for the buffer yields its required size,
    // which is above 2046. Both cases fall back to the built-in address.
    if (length >= 1 && length <= 2046) return std::wstring(buffer.data(), length);
    return std::wstring(BriselBuiltInUpdateFeedUrl());
}

bool BriselWaitForRequestCompletion(const std::shared_ptr<RequestCompletion>& completion, Clock::time_point deadline,
                                    const std::function<bool()>& cancelled) {
    std::unique_lock<std::mutex> lock(completion->mutex);
    for (;;) {
        // Cancellation and the deadline are checked before any pending notification, so a request
        // that completes after either one still fails.
        if ((cancelled && cancelled()) || Clock::now() >= deadline) return false;
        // error is never reset, so once a request fails, every later wait on the same completion
        // fails too.
        if (completion->error != 0) return false;
        if (completion->status != 0) {
            // Consuming the status means the next wait needs a fresh notification from the next
            // WinHTTP call.
            completion->status = 0;
            return true;
        }
        completion->changed.wait_until(lock, std::min(Clock::now() + kWaitSlice, deadline));
    }
}

bool BriselFetchUpdateManifest(const std::wstring& url, std::string* body, std::uint32_t timeout_ms,
                               const std::function<bool()>& cancelled) {
    if (url.empty() || body == nullptr) return false;
    if (cancelled && cancelled()) return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    body->clear();

    BriselUrlTarget target;
    // HTTPS only: a feed read over plain HTTP could offer a downgrade with a matching digest.
    if (!BriselCrackUrl(url, &target) || target.scheme != INTERNET_SCHEME_HTTPS || target.host.empty()) return false;

    BriselWinHttpHandle session(::WinHttpOpen(L"Brisel HUD Update/0.1", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) return false;
    // Declared in this order so they close request first, then connection, then session.
    BriselWinHttpHandle connection;
    BriselWinHttpHandle request;

    if (!::WinHttpSetTimeouts(session.Get(), kStepTimeoutMs, kStepTimeoutMs, kStepTimeoutMs, kStepTimeoutMs)) {
        return false;
    }
    connection = BriselWinHttpHandle(::WinHttpConnect(session.Get(), target.host.c_str(), target.port, 0));
    if (!connection) return false;
    request = BriselWinHttpHandle(::WinHttpOpenRequest(connection.Get(), L"GET", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                  WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request) return false;

    // The feed is read from its own address only: a redirect, which could name another host, fails it.
    DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!::WinHttpSetOption(request.Get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy, sizeof(redirect_policy))) {
        return false;
    }

    auto completion = std::make_shared<RequestCompletion>();
    // The callback is registered while the context is still 0, so anything reported before the
    // context is set is dropped by the callback's zero check.
    if (::WinHttpSetStatusCallback(request.Get(), BriselWinHttpStatusCallback, kNotificationMask, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK) {
        return false;
    }
    // This heap reference belongs to WinHTTP and is deleted by the callback on HANDLE_CLOSING. If
    // the option cannot be set, no callback will ever see it, so it is deleted here instead.
    auto* context = new std::shared_ptr<RequestCompletion>(completion);
    DWORD_PTR context_value = reinterpret_cast<DWORD_PTR>(context);
    if (!::WinHttpSetOption(request.Get(), WINHTTP_OPTION_CONTEXT_VALUE, &context_value, sizeof(context_value))) {
        delete context;
        return false;
    }

    if (!::WinHttpSendRequest(request.Get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return false;
    }
    // This wait covers the send completing, and the one after WinHttpReceiveResponse covers the
    // headers becoming available.
    if (!BriselWaitForRequestCompletion(completion, deadline, cancelled)) return false;
    if (!::WinHttpReceiveResponse(request.Get(), nullptr)) return false;
    if (!BriselWaitForRequestCompletion(completion, deadline, cancelled)) return false;

    DWORD status_code = 0;
    // Any status other than exactly 200, including other 2xx codes, fails the fetch.
    if (!BriselQueryHeaderNumber(request.Get(), WINHTTP_QUERY_STATUS_CODE, &status_code) || status_code != 200) {
        return false;
    }

    for (;;) {
        if (!::WinHttpReadData(request.Get(), completion->buffer, sizeof(completion->buffer), nullptr)) return false;
        if (!BriselWaitForRequestCompletion(completion, deadline, cancelled)) return false;
        std::lock_guard<std::mutex> lock(completion->mutex);
        // A completed read of zero bytes marks the end of the body.
        if (completion->bytesRead == 0) return true;
        // The limit is checked before appending, and the body is cleared on failure, so a caller
        // never gets a partial feed. A body of exactly 64 KiB still passes.
        if (body->size() + completion->bytesRead > kBriselMaxFeedBytes) {
            body->clear();
            return false;
        }
        body->append(completion->buffer, completion->bytesRead);
    }
}

BriselUpdateChecker::~BriselUpdateChecker() { Stop(); }

bool BriselUpdateChecker::Start(std::wstring feedUrl) {
    if (feedUrl.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Start while a worker is running keeps that worker and its URL and reports success.
    if (running_) return true;
    stopRequested_ = false;
    resultReady_ = false;
    try {
        // The std::thread constructor throws when no thread can be started, and running_ is set
        // only after it succeeds.
        worker_ = std::thread(&BriselUpdateChecker::WorkerMain, this, std::move(feedUrl));
    } catch (...) {
        running_ = false;
        stopRequested_ = false;
        return false;
    }
    running_ = true;
    return true;
}

void BriselUpdateChecker::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        stopRequested_ = true;
    }
    // The lock is released before joining because both the worker's cancel check and its wait need
    // mutex_.
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    // Resetting both flags lets a later Start launch a fresh worker.
    stopRequested_ = false;
}

bool BriselUpdateChecker::TakeResult(BriselUpdateState* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!resultReady_) return false;
    *out = result_;
    // Each result is handed out only once, and a newer result that has not been taken replaces the
    // older one.
    resultReady_ = false;
    return true;
}

void BriselUpdateChecker::WorkerMain(std::wstring feedUrl) {
    const auto cancelled = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopRequested_;
    };
    for (;;) {
        std::string body;
        BriselUpdateManifest manifest;
        // A failed fetch or parse leaves the previous result, taken or not, unchanged.
        if (BriselFetchUpdateManifest(feedUrl, &body, kFetchBudgetMs, cancelled) &&
            BriselParseUpdateManifest(body, &manifest)) {
            BriselUpdateState state = BriselEvaluateUpdateManifest(manifest, kBriselCurrentVersion);
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = std::move(state);
            resultReady_ = true;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // This catches a Stop that arrived during the fetch, before the worker goes to sleep.
        if (stopRequested_) return;
        const Clock::time_point next = Clock::now() + kCheckInterval;
        // The predicate form returns true only when stopRequested_ is set, which ends the worker.
        // A timeout returns false and starts the next check.
        if (wake_.wait_until(lock, next, [this] { return stopRequested_; })) return;
    }
}

}  // namespace brisel
