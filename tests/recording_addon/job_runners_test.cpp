// The storage worker, the export task and the registries, driven in-process through the host stand-in.

#include "recording_addon/addon_entry.h"
#include "recording_addon/addon_registry.h"
#include "recording_addon/export_task.h"
#include "recording_addon/host_services.h"
#include "recording_addon/storage_worker.h"
#include "tests/recording_addon/addon_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace inkreel::test {
namespace {

using uxp_stand_in::Kind;
using uxp_stand_in::PromiseState;
using State = PromiseState::State;

class JobRunnersTest : public ::testing::Test {
protected:
    // The host's function table is handed to CopyHostTable in the constructor, so it is in place
    // before any test body submits work.
    JobRunnersTest() { CopyHostTable(host_.Table()); }

    void TearDown() override { EXPECT_THAT(host_.Violations(), ::testing::IsEmpty()); }

    // Submits inside a handle scope, as a JavaScript function would.
    std::shared_ptr<PromiseState> Submit(StorageWorker& worker, StorageWork work, const ValuePtr& buffer = nullptr) {
        // Only the promise state outlives the scope: the handle Submit returns is resolved to its
        // PromiseState while the scope is still open.
        std::shared_ptr<PromiseState> promise;
        const auto result = host_.InScope(env_, [&] {
            // A null buffer passes a null handle, so the job holds no reference. This is what the
            // failure tests use.
            addon_value handle = buffer ? host_.Wrap(env_, buffer) : nullptr;
            promise = host_.Resolve(worker.Submit(env_, std::move(work), handle))->promise;
        });
        // A non-null exception means Submit itself failed on the JavaScript side; the test fails
        // but the promise is still returned.
        EXPECT_EQ(result.exception, nullptr);
        return promise;
    }

    std::shared_ptr<PromiseState> StartExport(ExportTask& task, ExportWork work) {
        std::shared_ptr<PromiseState> promise;
        // Unlike Submit, the scope's exception is not checked here, so tests that expect Start to
        // throw call task.Start inside their own InScope instead.
        host_.InScope(env_, [&] { promise = host_.Resolve(task.Start(env_, std::move(work)))->promise; });
        return promise;
    }

    bool Settles(const std::shared_ptr<PromiseState>& promise) {
        // Pumps the host on this thread until the promise leaves Pending, with 10000 as the
        // RunUntil bound; false means it was still pending when RunUntil gave up.
        return host_.RunUntil([&] { return promise->state != State::Pending; }, 10000);
    }

    // A 16-byte buffer the job keeps alive; tests check LiveReferences is 0 afterwards to show
    // that reference was released.
    static ValuePtr Buffer() { return Host::ArrayBuffer(std::vector<std::uint8_t>(16, 1)); }

    brisel::test::ScratchFolder local_{L"runners-local"};
    brisel::test::ScopedEnvironmentVariable local_app_data_{L"LOCALAPPDATA", &local_.Path()};
    Host host_;
    addon_env env_ = host_.NewEnvironment();
};

// The worker thread is only created by the first Submit. The work runs there, and the builder it
// returns runs later on this thread to make { answer: 42 }.
TEST_F(JobRunnersTest, StorageJobRunsOffTheJsThreadAndResolvesOnIt) {
    StorageWorker worker;
    EXPECT_FALSE(worker.HasThread());
    const auto js_thread = std::this_thread::get_id();
    std::thread::id work_thread;
    const auto promise = Submit(
        worker,
        [&]() -> CompletionBuilder {
            work_thread = std::this_thread::get_id();
            // The job returns a builder rather than a value; the builder gets an environment only
            // when the host runs the post on the JavaScript thread.
            return [](addon_env env) { return ResultObject(env).Count("answer", 42).Value(); };
        },
        Buffer());
    EXPECT_TRUE(worker.HasThread());
    // Settles pumps the host here, so the completion runs on js_thread while the work ran on
    // work_thread.
    ASSERT_TRUE(Settles(promise));
    EXPECT_NE(work_thread, js_thread);
    ASSERT_EQ(promise->state, State::Resolved);
    EXPECT_EQ(promise->value->Get("answer")->number, 42);
    // Zero live references after settling: the buffer's reference was deleted along with the
    // completion.
    EXPECT_EQ(host_.LiveReferences(), 0u);
}

// A std::exception rejects with its what() text and logs it too. Any other thrown value, such as
// int 5, rejects with "unknown exception" and logs "Unknown recording storage error". Both cases
// reject with code "-1".
TEST_F(JobRunnersTest, FailedStorageJobsRejectWithCodeMinusOne) {
    StorageWorker worker;
    struct Case {
        std::function<void()> fail;
        std::string rejection;
        std::string log;
    };
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("Disk is full"); }, "Disk is full", "Disk is full"},
        {[] { throw 5; }, "unknown exception", "Unknown recording storage error"},
    };
    for (const auto& c : cases) {
        // The work captures c by reference; Settles waits for the job before the loop moves on, so
        // c is still alive while the job runs.
        const auto promise = Submit(worker, [&]() -> CompletionBuilder {
            c.fail();
            return nullptr;
        });
        ASSERT_TRUE(Settles(promise));
        ASSERT_EQ(promise->state, State::Rejected);
        EXPECT_EQ(promise->value->errorCode->text, "-1");
        EXPECT_EQ(promise->value->errorMessage->text, c.rejection);
        // "Z " ends the UTC stamp of each record, so EndsWith checks only the newest record's
        // message.
        EXPECT_THAT(ReadRecordingLog(local_.Path()), ::testing::EndsWith("Z " + c.log + "\n"));
    }
    // A result that cannot be built rejects as well.
    const auto promise = Submit(worker, []() -> CompletionBuilder {
        return [](addon_env) -> addon_value { throw std::runtime_error("Result build failed"); };
    });
    ASSERT_TRUE(Settles(promise));
    EXPECT_EQ(promise->value->errorMessage->text, "Result build failed");
}

// Shutdown runs all three queued jobs (ran == 3), but no completion is delivered, so every promise
// stays Pending while the buffer references are still freed. Afterwards Submit throws.
TEST_F(JobRunnersTest, ShutdownDrainsQueuedWorkButSettlesNothing) {
    std::atomic<int> ran{0};
    std::vector<std::shared_ptr<PromiseState>> promises;
    {
        StorageWorker idle;
        idle.Shutdown();  // never got a job: no thread to join
        EXPECT_FALSE(idle.HasThread());
    }
    StorageWorker worker;
    for (int i = 0; i < 3; ++i) {
        promises.push_back(Submit(
            worker,
            [&]() -> CompletionBuilder {
                ++ran;
                return [](addon_env env) { return GetUndefined(env); };
            },
            Buffer()));
    }
    worker.Shutdown();
    // Even after every queued post has run, the promises remain Pending, so Shutdown posted no
    // completions for the drained jobs.
    host_.RunPending();
    EXPECT_EQ(ran.load(), 3);
    for (const auto& promise : promises) EXPECT_EQ(promise->state, State::Pending);
    EXPECT_EQ(host_.LiveReferences(), 0u);

    // The refusal is a C++ std::runtime_error thrown out of Submit. It is caught inside the
    // lambda, so InScope reports no JavaScript exception.
    const auto refused = host_.InScope(env_, [&] {
        try {
            worker.Submit(env_, [] { return CompletionBuilder(); }, nullptr);
            ADD_FAILURE() << "a stopped worker accepted a job";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Recording storage is shutting down");
        }
    });
    EXPECT_EQ(refused.exception, nullptr);
}

// With the host refusing posts, the job's completion never runs; the worker logs a line containing
// "refused".
TEST_F(JobRunnersTest, RefusedCompletionFailsTheJobAndFreesItsBuffer) {
    StorageWorker worker;
    host_.SetRefuseRunOnJsThread(true);
    Submit(worker, [] { return CompletionBuilder([](addon_env env) { return GetUndefined(env); }); }, Buffer());
    // The host finalizes a refused post at once; the worker then fails the job and logs why.
    ASSERT_TRUE(host_.RunUntil(
        [&] { return ReadRecordingLog(local_.Path()).find("refused") != std::string::npos; }, 10000));
    host_.SetRefuseRunOnJsThread(false);

    // The next submission, on the JavaScript thread, deletes the refused job's reference.
    const auto promise =
        Submit(worker, [] { return CompletionBuilder([](addon_env env) { return GetUndefined(env); }); }, Buffer());
    // Exactly 1: the new job's buffer. The refused job's reference was deleted during this Submit,
    // on the JavaScript thread.
    EXPECT_EQ(host_.LiveReferences(), 1u);
    ASSERT_TRUE(Settles(promise));
    EXPECT_EQ(host_.LiveReferences(), 0u);

    // An export whose completion is refused does not block the next export.
    ExportTask task;
    host_.SetRefuseRunOnJsThread(true);
    StartExport(task, [](std::atomic<bool>&, const ExportProgressSink&) { return CompletionBuilder(); });
    // Waits until the refused export post has been finalized and the task reports phase 0, the
    // idle phase, so the next Start is accepted.
    ASSERT_TRUE(host_.RunUntil([&] { return host_.Finalized() == 3 && task.GetProgress().phase == 0; }, 10000));
    host_.SetRefuseRunOnJsThread(false);
    const auto next = StartExport(
        task, [](std::atomic<bool>&, const ExportProgressSink&) {
            return CompletionBuilder([](addon_env env) { return MakeString(env, "done"); });
        });
    ASSERT_TRUE(Settles(next));
    EXPECT_EQ(next->value->text, "done");
}

// Opening a handle scope fails, so the completion cannot run and the promise stays Pending. The
// post is still finalized (Finalized() == 1) and the buffer reference is still released.
TEST_F(JobRunnersTest, CompletionWithoutHandleScopeStillReleasesTheBuffer) {
    StorageWorker worker;
    const auto promise =
        Submit(worker, [] { return CompletionBuilder([](addon_env env) { return GetUndefined(env); }); }, Buffer());
    host_.FailSlot(uxp::kOpenHandleScope);
    ASSERT_TRUE(host_.RunUntil([&] { return host_.Finalized() == 1; }, 10000));
    host_.FailSlot(uxp::kOpenHandleScope, false);
    EXPECT_EQ(promise->state, State::Pending);
    EXPECT_EQ(host_.LiveReferences(), 0u);
}

// Stored percent is kept within 0..99, as the cases show: 120 → 99, -3 → 0, 42.5 → 42.5. While an
// export runs, a second Start throws. Cancel rejects it with "Export cancelled" and code "-1",
// writes no log line, and resets progress to phase 0 with status "unknown".
TEST_F(JobRunnersTest, ExportProgressIsClampedAndOneExportRunsAtATime) {
    ExportTask task;
    EXPECT_EQ(task.GetProgress().phase, 0);
    struct Case {
        std::int32_t phase;
        double percent;
        double stored;
    };
    for (const Case c : {Case{2, 120, 99}, Case{3, -3, 0}, Case{7, 42.5, 42.5}}) {
        const auto promise = StartExport(task, [c](std::atomic<bool>& cancel, const ExportProgressSink& sink) -> CompletionBuilder {
            ExportProgress progress;
            progress.phase = c.phase;
            progress.ffmpeg.percent = c.percent;
            progress.ffmpeg.status = "continue";
            sink(progress);
            while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw std::runtime_error("Export cancelled");
        });
        // The export thread may not have called the sink yet, so the phase is either 1 or already
        // c.phase.
        EXPECT_EQ(task.GetProgress().phase == 1 || task.GetProgress().phase == c.phase, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls for up to 10 s until the sink's values show through GetProgress.
        while (task.GetProgress().phase != c.phase && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const ExportProgress seen = task.GetProgress();
        EXPECT_EQ(seen.phase, c.phase);
        EXPECT_EQ(seen.ffmpeg.percent, c.stored);
        EXPECT_EQ(seen.ffmpeg.status, "continue");

        host_.InScope(env_, [&] {
            EXPECT_THROW(
                {
                    try {
                        task.Start(env_, [](std::atomic<bool>&, const ExportProgressSink&) { return CompletionBuilder(); });
                    } catch (const std::runtime_error& error) {
                        EXPECT_STREQ(error.what(), "An export is already running");
                        throw;
                    }
                },
                std::runtime_error);
        });

        const std::string log_before = ReadRecordingLog(local_.Path());
        task.Cancel();
        ASSERT_TRUE(Settles(promise));
        EXPECT_EQ(promise->state, State::Rejected);
        EXPECT_EQ(promise->value->errorCode->text, "-1");
        EXPECT_EQ(promise->value->errorMessage->text, "Export cancelled");
        EXPECT_EQ(ReadRecordingLog(local_.Path()), log_before) << "a cancelled export writes no diagnostics";
        const ExportProgress idle = task.GetProgress();
        EXPECT_EQ(idle.phase, 0);
        EXPECT_EQ(idle.ffmpeg.status, "unknown");
    }
}

// An export stays running until its completion has run on the JavaScript thread, not merely until
// its thread returned. QueuedPosts() == 1 means the completion was posted but has not run, and
// Start still refuses.
TEST_F(JobRunnersTest, ExportCountsAsRunningUntilItsCompletionRan) {
    ExportTask task;
    const auto promise = StartExport(task, [](std::atomic<bool>&, const ExportProgressSink&) {
        return CompletionBuilder([](addon_env env) { return MakeNumber(env, 1); });
    });
    // The thread may well be done; the completion has not run, so the export still runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host_.QueuedPosts() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(host_.QueuedPosts(), 1u);
    host_.InScope(env_, [&] {
        EXPECT_THROW(task.Start(env_, [](std::atomic<bool>&, const ExportProgressSink&) { return CompletionBuilder(); }),
                     std::runtime_error);
    });
    ASSERT_TRUE(Settles(promise));
    EXPECT_EQ(promise->state, State::Resolved);
}

// A second AddonInit on the same environment reuses the registered worker and task (same
// addresses). AddonTerminate erases both entries, after which StorageWorkerFor throws
// std::out_of_range.
TEST_F(JobRunnersTest, SecondInitKeepsOneWorkerAndOneTask) {
    ValuePtr exports;
    host_.Init(env_, AddonInit, &exports);
    StorageWorker* worker = &StorageWorkerFor(env_);
    ExportTask* task = &ExportTaskFor(env_);
    host_.Init(env_, AddonInit, &exports);
    EXPECT_EQ(&StorageWorkerFor(env_), worker);
    EXPECT_EQ(&ExportTaskFor(env_), task);
    EXPECT_EQ(Registries().storageWorkers.count(env_), 1u);
    host_.Terminate(env_, AddonTerminate);
    EXPECT_EQ(Registries().storageWorkers.count(env_), 0u);
    EXPECT_EQ(Registries().exportTasks.count(env_), 0u);
    EXPECT_THROW(StorageWorkerFor(env_), std::out_of_range);
}

}  // namespace
}  // namespace inkreel::test
