// The session's request, generation and hand-over rules, with a worker function that the test
// holds inside a job until it lets go.

#include "native/skewline/skewline_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brisel::skewline {
namespace {

using namespace std::chrono_literals;

// Each job waits until the test releases it; the job's result carries its call number.
class HeldWorker {
public:
    // Each call records itself, wakes WaitForCalls, then blocks until released_ reaches its own
    // call number. ReleaseOne therefore frees jobs strictly in call order: the first release frees
    // call 1, the second frees call 2.
    Session::WorkerFunction Function() {
        return [this](unsigned long pid, Session::Action action) {
            std::unique_lock<std::mutex> lock(mutex_);
            calls_.push_back({pid, action});
            const std::size_t call = calls_.size();
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_ >= call; });
            // A pending ThrowNext fires in the next job to be released and is then cleared, so
            // exactly one job throws.
            if (throwNext_) {
                throwNext_ = false;
                throw std::runtime_error("boom");
            }
            // Status and message carry the call number; ready is true only for discovery and ok
            // only for toggles, so a test can tell which job produced a result.
            State state{true, action == Session::Discovery, static_cast<int>(call), L"call " + std::to_wstring(call), {}};
            return Result{action == Session::ToggleAction, state.message, "call=" + std::to_string(call), state};
        };
    }
    // Waits until `count` jobs have started.
    bool WaitForCalls(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
    }
    void ReleaseOne() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        // A count larger than any test issues, so every held and later job runs straight through.
        released_ = 1000000;
        changed_.notify_all();
    }
    void ThrowNext() {
        std::lock_guard<std::mutex> lock(mutex_);
        throwNext_ = true;
    }
    std::vector<std::pair<unsigned long, Session::Action>> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<unsigned long, Session::Action>> calls_;
    std::size_t released_ = 0;
    bool throwNext_ = false;
};

// The worker stores a result after its job returns; the UI side only sees it by taking it.
template <typename T, typename Take>
bool WaitToTake(Take take, T* out) {
    // Polls for up to 10 seconds, yielding between tries, and returns false on timeout so the
    // caller's ASSERT fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!take(out)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class SkewlineSession : public ::testing::Test {
protected:
    // Jobs are released before Shutdown, because a job still held in the worker would keep a
    // Shutdown that waits for it from returning.
    ~SkewlineSession() override {
        worker_.ReleaseAll();
        session_.Shutdown();
    }
    bool TakeStateWithin(State* out) {
        return WaitToTake<State>([this](State* s) { return session_.TakeState(s); }, out);
    }
    bool TakeToggleWithin(Result* out) {
        return WaitToTake<Result>([this](Result* r) { return session_.TakeToggleResult(r); }, out);
    }

    HeldWorker worker_;
    // Declared after worker_, so the worker exists when its function is bound and is destroyed
    // after the session.
    Session session_{worker_.Function()};
};

// Requests fail before Start, and Start refuses pid 0. Starting again with the same pid succeeds,
// a different pid is refused while running, and after Shutdown a new pid is accepted.
TEST_F(SkewlineSession, StartRules) {
    EXPECT_FALSE(session_.RequestRefresh());
    EXPECT_FALSE(session_.RequestToggle());
    EXPECT_FALSE(session_.Start(0));
    EXPECT_TRUE(session_.Start(41));
    EXPECT_TRUE(session_.Start(41));
    EXPECT_FALSE(session_.Start(42));
    session_.Shutdown();
    EXPECT_FALSE(session_.RequestRefresh());
    EXPECT_TRUE(session_.Start(42));
    ASSERT_TRUE(session_.RequestRefresh());
    ASSERT_TRUE(worker_.WaitForCalls(1));
    EXPECT_EQ(worker_.Calls()[0], std::make_pair(42ul, Session::Discovery));
}

TEST_F(SkewlineSession, DiscoveryIsHandedOutOnce) {
    ASSERT_TRUE(session_.Start(7));
    State state;
    // A null out-pointer is accepted and reports that nothing was taken.
    EXPECT_FALSE(session_.TakeState(nullptr));
    ASSERT_TRUE(session_.RequestRefresh());
    worker_.ReleaseOne();
    ASSERT_TRUE(TakeStateWithin(&state));
    EXPECT_EQ(state.message, L"call 1");
    // A state is handed out once; a second take finds nothing until another refresh completes.
    EXPECT_FALSE(session_.TakeState(&state));
}

TEST_F(SkewlineSession, StaleDiscoveryIsDiscarded) {
    ASSERT_TRUE(session_.Start(7));
    ASSERT_TRUE(session_.RequestRefresh());
    ASSERT_TRUE(worker_.WaitForCalls(1));
    ASSERT_TRUE(session_.RequestRefresh());  // makes the job in flight stale
    worker_.ReleaseOne();
    ASSERT_TRUE(worker_.WaitForCalls(2));  // the first job's result has been judged by now
    State state;
    // The first job's result belonged to the earlier refresh and was dropped, so no state is
    // available yet.
    EXPECT_FALSE(session_.TakeState(&state));
    worker_.ReleaseOne();
    ASSERT_TRUE(TakeStateWithin(&state));
    EXPECT_EQ(state.message, L"call 2");
}

TEST_F(SkewlineSession, ToggleCancelsRefreshAndHoldsLaterRefreshesUntilTaken) {
    ASSERT_TRUE(session_.Start(7));
    ASSERT_TRUE(session_.RequestRefresh());
    ASSERT_TRUE(worker_.WaitForCalls(1));
    ASSERT_TRUE(session_.RequestToggle());  // the discovery in flight goes stale
    // A second toggle is refused while the first is still pending.
    EXPECT_FALSE(session_.RequestToggle());
    worker_.ReleaseOne();
    ASSERT_TRUE(worker_.WaitForCalls(2));
    EXPECT_EQ(worker_.Calls()[1].second, Session::ToggleAction);
    State state;
    // The discovery overtaken by the toggle yields no state.
    EXPECT_FALSE(session_.TakeState(&state));

    EXPECT_TRUE(session_.RequestRefresh());  // accepted, but held behind the busy toggle
    worker_.ReleaseAll();
    Result toggled;
    ASSERT_TRUE(TakeToggleWithin(&toggled));
    EXPECT_TRUE(toggled.ok);
    EXPECT_EQ(toggled.diagnostic, "call=2");
    // The toggle result is also handed out only once.
    EXPECT_FALSE(session_.TakeToggleResult(&toggled));
    // Taking the toggle result frees the held refresh and allows the next toggle.
    ASSERT_TRUE(TakeStateWithin(&state));
    EXPECT_EQ(state.message, L"call 3");
    // Exactly three jobs ran: the stale discovery, the toggle and the held refresh.
    EXPECT_EQ(worker_.Calls().size(), 3u);
    EXPECT_TRUE(session_.RequestToggle());
}

TEST_F(SkewlineSession, ExceptionBecomesAnInspectionFailure) {
    ASSERT_TRUE(session_.Start(7));
    // The throw is armed and all jobs are released before the toggle, so the first job throws and
    // the session must turn that exception into a failed result.
    worker_.ThrowNext();
    worker_.ReleaseAll();
    ASSERT_TRUE(session_.RequestToggle());
    Result result;
    ASSERT_TRUE(TakeToggleWithin(&result));
    const std::wstring message =
        L"无法检查 Skewline 联动，请稍后重试。\nCould not inspect the Skewline integration. Try again shortly.";
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, message);
    // The diagnostic is a fixed prefix followed by the exception's what() text.
    EXPECT_EQ(result.diagnostic, "stage=integration outcome=exception boom");
    EXPECT_FALSE(result.state.installed);
    EXPECT_FALSE(result.state.ready);
    EXPECT_EQ(result.state.status, 2);
    EXPECT_EQ(result.state.message, message);
    EXPECT_EQ(result.state.diagnostic, result.diagnostic);
}

TEST_F(SkewlineSession, ShutdownWaitsForTheJobInFlightAndDropsItsResult) {
    ASSERT_TRUE(session_.Start(7));
    ASSERT_TRUE(session_.RequestToggle());
    ASSERT_TRUE(worker_.WaitForCalls(1));
    // Shutdown runs on its own thread because it blocks until the held toggle returns; the release
    // that follows lets the toggle finish.
    std::thread stopper([this] { session_.Shutdown(); });
    worker_.ReleaseAll();
    stopper.join();
    Result result;
    // Shutdown dropped the finished toggle's result, and requests are refused until the next
    // Start.
    EXPECT_FALSE(session_.TakeToggleResult(&result));
    EXPECT_FALSE(session_.RequestToggle());
    // The object stays usable: a new start has no busy toggle left over.
    ASSERT_TRUE(session_.Start(7));
    EXPECT_TRUE(session_.RequestToggle());
}

}  // namespace
}  // namespace brisel::skewline
