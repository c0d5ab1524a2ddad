/*
 * Declares the state of one background export: ExportTask owns a worker thread and a shared Job
 * where the JavaScript-side calls and the work function meet. The work gets a cancel flag and a
 * progress sink and returns a CompletionBuilder. Cancel, GetProgress and the static Complete act
 * on the current Job.
 */
#pragma once
// At most one video export per environment, on a thread of its own, with published progress.

#include "recording_addon/job_completion.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace inkreel {

// One parsed FFmpeg progress block.
struct FfmpegProgress {
    bool parsed = false;
    std::string status = "unknown";
    std::uint32_t frame = 0;
    double fps = 0;
    double outTimeSeconds = 0;
    double targetDurationSeconds = 0;
    double percent = 0;
    std::uint64_t totalSizeBytes = 0;
    std::string bitrate;
    std::string speed;
};

struct ExportProgress {
    std::int32_t phase = 0;  // 0 idle, 1 preparing, 2 encoding, 3 finishing
    FfmpegProgress ffmpeg;
};

using ExportProgressSink = std::function<void(const ExportProgress&)>;
using ExportWork = std::function<CompletionBuilder(std::atomic<bool>& cancel, const ExportProgressSink& progress)>;

class ExportTask {
public:
    struct Job {
        addon_env env = nullptr;
        addon_deferred deferred = nullptr;
        std::atomic<bool> cancelRequested{false};
        std::atomic<bool> finished{false};
        std::mutex mutex;
        // A new Job reports phase 1, preparing, until the work publishes anything.
        ExportProgress progress{1, {}};
        bool abandoned = false;
        CompletionBuilder completion;
        std::exception_ptr error;
    };

    ExportTask() = default;
    ~ExportTask();
    // Copying is deleted because one task owns its thread and its current job.
    ExportTask(const ExportTask&) = delete;
    ExportTask& operator=(const ExportTask&) = delete;

    // JavaScript thread.
    addon_value Start(addon_env env, ExportWork work);
    void Cancel();
    ExportProgress GetProgress() const;

private:
    static void Complete(const std::shared_ptr<Job>& job);

    std::shared_ptr<Job> current_;
    std::thread thread_;
};

}  // namespace inkreel
