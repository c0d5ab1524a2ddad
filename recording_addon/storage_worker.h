#pragma once
// Per-environment runners that keep disk and video work off the JavaScript thread. A job's result
// comes back only through the host's run-on-JavaScript-thread slot; see README.md for the flow.

#include "recording_addon/job_completion.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inkreel {

using StorageWork = std::function<CompletionBuilder()>;

class StorageWorker {
public:
    struct Job {
        addon_env env = nullptr;
        addon_deferred deferred = nullptr;
        addon_ref retainedInput = nullptr;
        StorageWork work;
        CompletionBuilder completion;
        std::exception_ptr error;
        std::mutex mutex;
        bool abandoned = false;
        std::atomic<bool> finished{false};
        // Set on the storage thread when the host refused the completion: the reference can only
        // be deleted on the JavaScript thread, at the next submission or at shutdown.
        std::atomic<bool> postRefused{false};
    };

    StorageWorker() = default;
    ~StorageWorker();
    StorageWorker(const StorageWorker&) = delete;
    StorageWorker& operator=(const StorageWorker&) = delete;

    // JavaScript thread. arrayBuffer may be null; a non-null one stays referenced until the job's
    // completion (or shutdown).
    addon_value Submit(addon_env env, StorageWork work, addon_value arrayBuffer);
    // JavaScript thread. Drains the queue without settling any promise, joins the thread.
    void Shutdown();

    bool HasThread() const;

private:
    void Run();
    static void Complete(const std::shared_ptr<Job>& job);
    static void ReleaseRetainedInput(Job& job);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::vector<std::shared_ptr<Job>> live_;
    std::thread thread_;
    bool stopping_ = false;
};

}  // namespace inkreel
