#pragma once
// The update check worker: fetches the feed over HTTPS right after Start and then every six hours,
// and hands each decision to the UI thread through TakeResult.

#include "native/update/update_manifest.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brisel {

// "BRISEL_UPDATE_MANIFEST_URL" when it holds 1 to 2046 characters, else the built-in feed address.
std::wstring BriselResolveUpdateManifestUrl();

// Shared by one fetch and WinHTTP's status callback; WinHTTP's context holds its own reference
// so a late notification never touches freed memory.
struct RequestCompletion {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t status = 0;     // last completion notification not yet consumed
    std::uint32_t error = 0;      // error of a failed request
    std::uint32_t bytesRead = 0;  // length of the last completed read
    char buffer[8192] = {};
};

inline constexpr size_t kBriselMaxFeedBytes = 65536;

// GET over HTTPS within timeout_ms; false on any failure, a status other than 200, a body over
// 64 KiB, or when cancelled() answers true (asked at least every 25 ms).
bool BriselFetchUpdateManifest(const std::wstring& url, std::string* body, std::uint32_t timeout_ms,
                               const std::function<bool()>& cancelled);

bool BriselWaitForRequestCompletion(const std::shared_ptr<RequestCompletion>& completion,
                                    std::chrono::steady_clock::time_point deadline,
                                    const std::function<bool()>& cancelled);

class BriselUpdateChecker {
public:
    BriselUpdateChecker() = default;
    ~BriselUpdateChecker();
    BriselUpdateChecker(const BriselUpdateChecker&) = delete;
    BriselUpdateChecker& operator=(const BriselUpdateChecker&) = delete;

    bool Start(std::wstring feedUrl);
    void Stop();
    bool TakeResult(BriselUpdateState* out);

private:
    void WorkerMain(std::wstring feedUrl);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool resultReady_ = false;
    BriselUpdateState result_;
};

}  // namespace brisel
