/*
 * Runs discovery and toggle jobs for one host pid on a single worker thread and hands the results
 * back through slots guarded by mutex_. Start launches the worker. RequestRefresh and
 * RequestToggle set flags, advance generation_ and wake it. The worker runs one job at a time with
 * the lock released, then stores a toggle result, or a discovery state if that state is still
 * current. TakeState and TakeToggleResult move results out, and an untaken toggle result holds
 * back refreshes. Shutdown stops and joins the worker and clears all results.
 */
#include "native/skewline/skewline_session.h"

#include <exception>
#include <system_error>

namespace brisel::skewline {
namespace {

const wchar_t kExceptionMessage[] =
    L"无法检查 Skewline 联动，请稍后重试。\nCould not inspect the Skewline integration. Try again shortly.";

// A toggle job runs its own discovery first; a discovery job is ok exactly when its state is
// ready.
Result RunDefaultJob(unsigned long pid, Session::Action action) {
    if (action == Session::ToggleAction) return Session::Toggle(pid);
    const State state = Session::Discover(pid, nullptr);
    return Result{state.ready, state.message, state.diagnostic, state};
}

}  // namespace

Session::Session() : Session(WorkerFunction(&RunDefaultJob)) {}

Session::Session(WorkerFunction worker) : workerFunction_(std::move(worker)) {}

// Shutdown joins the worker before the job function is released, because the worker calls that
// function.
Session::~Session() {
    Shutdown();
    workerFunction_ = nullptr;
}

bool Session::Start(unsigned long photoshopPid) {
    std::lock_guard<std::mutex> lock(mutex_);
    // While running, Start succeeds only for the same pid with no stop pending; a different pid
    // needs Shutdown first.
    if (running_) return !stopRequested_ && pid_ == photoshopPid;
    if (photoshopPid == 0) return false;
    pid_ = photoshopPid;
    stopRequested_ = false;
    try {
        // The thread is created under the lock, so WorkerLoop blocks until Start finishes setting
        // running_. A failed creation rolls pid_ back.
        worker_ = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        pid_ = 0;
        return false;
    }
    running_ = true;
    return true;
}

bool Session::RequestRefresh() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_ || stopRequested_) return false;
        // The generation bump keeps a discovery now in flight from publishing, and the reset drops
        // a state that has not been taken.
        ++generation_;
        refreshRequested_ = true;
        state_.reset();
    }
    wake_.notify_all();
    return true;
}

bool Session::RequestToggle() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_ || stopRequested_ || toggleBusy_) return false;
        toggleRequested_ = true;
        toggleBusy_ = true;
        ++generation_;
        // A pending refresh is dropped because the toggle job runs its own discovery.
        refreshRequested_ = false;
        state_.reset();
    }
    wake_.notify_all();
    return true;
}

bool Session::TakeState(State* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!state_) return false;
    *out = *state_;
    // Each state is handed out once.
    state_.reset();
    return true;
}

bool Session::TakeToggleResult(Result* out) {
    if (out == nullptr) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!toggleResult_) return false;
        *out = *toggleResult_;
        toggleResult_.reset();
        toggleBusy_ = false;
    }
    // A refresh held back by the busy toggle may run now.
    wake_.notify_all();
    return true;
}

void Session::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        stopRequested_ = true;
        refreshRequested_ = false;
        toggleRequested_ = false;
        ++generation_;
    }
    wake_.notify_all();
    // A probe in flight ends within its time-out; its result is discarded.
    worker_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    toggleBusy_ = false;
    running_ = false;
    pid_ = 0;
    state_.reset();
    toggleResult_.reset();
}

void Session::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A refresh waits while a toggle result is still untaken, but a toggle or a stop wakes the
        // worker at any time.
        wake_.wait(lock, [this] { return stopRequested_ || toggleRequested_ || (refreshRequested_ && !toggleBusy_); });
        if (stopRequested_) return;
        // A toggle wins when both flags are set.
        const bool toggle = toggleRequested_;
        if (toggle) {
            toggleRequested_ = false;
        } else {
            refreshRequested_ = false;
        }
        const unsigned long pid = pid_;
        const std::uint64_t generation = generation_;
        // The lock is released for the job, which can block on window messages; requests made
        // meanwhile only change flags and the generation.
        lock.unlock();

        Result result;
        try {
            result = workerFunction_(pid, toggle ? ToggleAction : Discovery);
        } catch (const std::exception& error) {
            const std::string diagnostic = std::string("stage=integration outcome=exception ") + error.what();
            result = Result{false, kExceptionMessage, diagnostic, State{false, false, 2, kExceptionMessage, diagnostic}};
        }

        lock.lock();
        // A job that finishes after Shutdown has begun is dropped, which lets Shutdown's join
        // return.
        if (stopRequested_) return;
        if (toggle) {
            // A toggle result is stored whatever the generation; toggleBusy_ stays set until
            // TakeToggleResult.
            toggleResult_ = std::move(result);
        } else if (generation == generation_ && !toggleBusy_) {
            // A newer request or a pending toggle makes this discovery stale.
            state_ = std::move(result.state);
        }
    }
}

}  // namespace brisel::skewline
