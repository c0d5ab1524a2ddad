/*
 * Runs storage jobs in order on one background thread and settles a job's promise on the
 * JavaScript thread. Submit makes the promise, pins the optional input buffer, queues the job and
 * starts the thread on first use. Run executes the work and posts Complete, which settles the
 * promise and releases the buffer. live_ keeps unfinished jobs until the next Submit prunes them,
 * and Shutdown abandons them so no promise settles afterwards.
 */
#include "recording_addon/storage_worker.h"

#include "recording_addon/recording_diagnostics_log.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace inkreel {
namespace {

constexpr const char* kReleaseFailed = "Brisel storage: could not release the retained input.\n";
constexpr const char* kPostRefused = "The host refused to run the recording storage result on the JavaScript thread";

}  // namespace

StorageWorker::~StorageWorker() {
    Shutdown();
}

bool StorageWorker::HasThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.joinable();
}

addon_value StorageWorker::Submit(addon_env env, StorageWork work, addon_value arrayBuffer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This is checked before the promise and reference are created, so a stopping worker makes
        // neither.
        if (stopping_) throw std::runtime_error("Recording storage is shutting down");
    }
    auto job = std::make_shared<Job>();
    job->env = env;
    job->work = std::move(work);
    addon_value promise = nullptr;
    CallHost<uxp::kCreatePromise>(env, &job->deferred, &promise);
    if (arrayBuffer != nullptr) CallHost<uxp::kCreateReference>(env, arrayBuffer, std::uint32_t{1}, &job->retainedInput);

    std::vector<std::shared_ptr<Job>> pruned;
    try {
        std::lock_guard<std::mutex> lock(mutex_);
        // Unfinished jobs stay in front in their order. Finished ones, including those whose post
        // was refused, move to the tail and leave live_.
        const auto done = std::stable_partition(live_.begin(), live_.end(),
                                                [](const std::shared_ptr<Job>& j) { return !j->finished.load(); });
        pruned.assign(std::make_move_iterator(done), std::make_move_iterator(live_.end()));
        live_.erase(done, live_.end());
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        live_.push_back(job);
        queue_.push_back(job);
    } catch (...) {
        job->error = std::current_exception();
        job->work = nullptr;
        Complete(job);
    }
    // Jobs whose completion the host refused still hold their reference.
    for (const auto& old : pruned) ReleaseRetainedInput(*old);
    wake_.notify_one();
    return promise;
}

void StorageWorker::Run() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // When stopping, the loop still takes every queued job and returns only on an empty
            // queue. Those jobs are abandoned, so they run but never post.
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job->completion = job->work();
        } catch (const std::exception& error) {
            WriteRecordingDiagnostic(error.what());
            job->error = std::current_exception();
        } catch (...) {
            WriteRecordingDiagnostic("Unknown recording storage error");
            job->error = std::current_exception();
        }
        // Dropping the work here frees its captured data on this thread as soon as it has run.
        job->work = nullptr;

        // The job's mutex is held over the abandoned check and the post. Shutdown therefore marks
        // the job either before, so there is no post, or after, so Complete finds it abandoned.
        std::lock_guard<std::mutex> lock(job->mutex);
        if (job->abandoned) continue;
        auto* block = new std::shared_ptr<Job>(job);
        const auto on_js_thread = [](void* data) { Complete(*static_cast<std::shared_ptr<Job>*>(data)); };
        if (!PostToJsThread(job->env, block, on_js_thread)) {
            // The promise can never settle now: fail the job and free what this thread may free.
            job->completion = nullptr;
            job->error = nullptr;
            job->postRefused = true;
            job->finished = true;
            WriteRecordingDiagnostic(kPostRefused);
        }
    }
}

// Runs on the JavaScript thread; an abandoned job is left to Shutdown's cleanup.
void StorageWorker::Complete(const std::shared_ptr<Job>& job) {
    std::lock_guard<std::mutex> lock(job->mutex);
    if (job->abandoned) return;
    SettleJobPromise(job->env, job->deferred, job->completion, job->error,
                     "Brisel storage completion: UXP handle scope unavailable.\n");
    ReleaseRetainedInput(*job);
    job->completion = nullptr;
    job->error = nullptr;
    job->finished = true;
}

// The reference is cleared even when deletion fails, so a second call never deletes it again. The
// failure only goes to the debugger output.
void StorageWorker::ReleaseRetainedInput(Job& job) {
    if (job.retainedInput == nullptr) return;
    if (TryCallHost<uxp::kDeleteReference>(job.env, job.retainedInput) != uxp::kStatusOk) {
        ::OutputDebugStringA(kReleaseFailed);
    }
    job.retainedInput = nullptr;
}

void StorageWorker::Shutdown() {
    std::vector<std::shared_ptr<Job>> live;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live = live_;
    }
    // Jobs are marked abandoned before the thread is told to stop, so none that finishes during
    // the join posts its completion.
    for (const auto& job : live) {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->abandoned = true;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    // After the join no other thread touches these jobs, so their references and captured data are
    // freed here.
    for (const auto& job : live) {
        ReleaseRetainedInput(*job);
        job->work = nullptr;
        job->completion = nullptr;
        job->error = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    live_.clear();
}

}  // namespace inkreel
