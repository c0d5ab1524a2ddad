/*
 * Runs at most one export at a time for an environment, on its own thread, and settles a promise
 * with the result on the JavaScript thread. Start creates a Job that holds the deferred promise,
 * the cancel flag, the progress and the outcome. It shares the Job with the thread and keeps it as
 * current_. The thread runs the work, then posts Complete, which settles the promise and marks the
 * job finished. The destructor marks the job abandoned, so that neither the thread nor Complete
 * settles the promise afterwards.
 */
#include "recording_addon/export_task.h"

#include "recording_addon/recording_diagnostics_log.h"

#include <stdexcept>

namespace inkreel {
namespace {

constexpr const char* kExportPostRefused = "The host refused to run the export result on the JavaScript thread";

}  // namespace

ExportTask::~ExportTask() {
    if (current_) {
        // Abandoned and cancel are set under the job's mutex. A thread that has not yet posted
        // returns, and a posted Complete returns early; the join then waits for the work to stop.
        std::lock_guard<std::mutex> lock(current_->mutex);
        current_->abandoned = true;
        current_->cancelRequested = true;
    }
    if (thread_.joinable()) thread_.join();
    current_.reset();
}

addon_value ExportTask::Start(addon_env env, ExportWork work) {
    // A new export is refused while the current job is unfinished. The finished job's thread is
    // joined before the slot is reused.
    if (current_ && !current_->finished.load()) throw std::runtime_error("An export is already running");
    if (thread_.joinable()) thread_.join();

    auto job = std::make_shared<Job>();
    job->env = env;
    addon_value promise = nullptr;
    CallHost<uxp::kCreatePromise>(env, &job->deferred, &promise);
    current_ = job;

    // The block the thread posts; if it is never posted it goes with the thread's state.
    auto block = std::make_unique<std::shared_ptr<Job>>(job);
    try {
        thread_ = std::thread([job, work = std::move(work), block = std::move(block)]() mutable {
            // Each report replaces the stored snapshot under the mutex, with the FFmpeg percent
            // kept between 0 and 99. For example, a reported 100 is stored as 99, so running
            // progress never reads 100.
            const ExportProgressSink sink = [&job](const ExportProgress& progress) {
                std::lock_guard<std::mutex> lock(job->mutex);
                job->progress = progress;
                double& percent = job->progress.ffmpeg.percent;
                if (percent > 99) percent = 99;
                if (percent < 0) percent = 0;
            };
            try {
                // The job's own cancel flag is handed to the work; this is how Cancel reaches the
                // running export.
                job->completion = work(job->cancelRequested, sink);
            } catch (const std::exception& error) {
                // An error raised while a cancel is pending is kept to settle the promise but is
                // not written to the diagnostics log.
                if (!job->cancelRequested.load()) WriteRecordingDiagnostic(error.what());
                job->error = std::current_exception();
            } catch (...) {
                if (!job->cancelRequested.load()) WriteRecordingDiagnostic("Unknown export error");
                job->error = std::current_exception();
            }
            // The work is released before the lock is taken, so whatever it captured is destroyed
            // on this thread.
            work = nullptr;
            std::lock_guard<std::mutex> lock(job->mutex);
            // This is checked under the mutex the destructor takes, so an abandoned job is never
            // posted.
            if (job->abandoned) return;
            const auto on_js_thread = [](void* data) { Complete(*static_cast<std::shared_ptr<Job>*>(data)); };
            if (!PostToJsThread(job->env, block.release(), on_js_thread)) {
                // Fail the job now so the environment can start the next export.
                job->completion = nullptr;
                job->error = nullptr;
                job->finished = true;
                WriteRecordingDiagnostic(kExportPostRefused);
            }
        });
    } catch (...) {
        // If the thread cannot start, the job completes at once on this thread and the promise is
        // settled with that error.
        job->error = std::current_exception();
        Complete(job);
    }
    return promise;
}

void ExportTask::Complete(const std::shared_ptr<Job>& job) {
    std::lock_guard<std::mutex> lock(job->mutex);
    if (job->abandoned) return;
    SettleJobPromise(job->env, job->deferred, job->completion, job->error,
                     "Brisel export completion: UXP handle scope unavailable.\n");
    // Clearing the outcome and setting finished lets GetProgress return empty progress and lets
    // Start accept the next export.
    job->completion = nullptr;
    job->error = nullptr;
    job->finished = true;
}

void ExportTask::Cancel() {
    // This only raises the flag: the work stops at its next check, and a finished job is
    // unaffected.
    if (current_) current_->cancelRequested = true;
}

ExportProgress ExportTask::GetProgress() const {
    // A finished job reports default progress without taking the lock.
    if (!current_ || current_->finished.load()) return ExportProgress{};
    std::lock_guard<std::mutex> lock(current_->mutex);
    return current_->progress;
}

}  // namespace inkreel
