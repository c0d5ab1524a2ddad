/*
 * Exercises BriselCommandQueue through small request builders and helpers that enqueue, fill and
 * drain it. The cases check several behaviours: capacity clamping, sequence numbering across
 * refusals, coalescing of previews and merging of colour steps, overflow rules, the state-read
 * reservation, experimental commands, unsendable requests and cancellation. They also check the
 * single in-flight slot, where TakeNext holds a request until FinishInFlight is called with its
 * seq, and WaitForRequest, which blocks on an empty queue. Enqueue's results are 0 for accepted, 1
 * for no room, 2 for an experimental command refused while busy, and 3 for a request that cannot
 * be sent.
 */
#include "native/bridge/command_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace brisel {
namespace {

constexpr int kCommit = kBriselRequestBrushSizeCommit;
constexpr int kSizePreview = kBriselRequestBrushSizePreview;
constexpr int kOpacityPreview = kBriselRequestBrushOpacityPreview;

// Sets only the type, leaving every other field at its default.
BriselPluginRequest Of(int type) {
    BriselPluginRequest request;
    request.type = type;
    return request;
}

// The hue is copied into both oklchH and rgbR so that, after a merge, the surviving request shows
// the newer step's values in both fields.
BriselPluginRequest ColorStep(std::uint64_t connection, double hue, bool merge = true) {
    BriselPluginRequest request = Of(kBriselRequestColorCommit);
    request.connectionId = connection;
    request.oklchH = hue;
    request.rgbR = static_cast<int>(hue);
    request.mergeWithQueued = merge;
    return request;
}

BriselPluginRequest QuickCommand(const char* kind, const char* action) { return BriselMakeQuickActionRequest(kind, action); }

// Trait lookup handed to the queue: liquifyLayers is known and experimental, layer.new is known
// and ordinary, and any other id is unknown.
bool ExperimentalLookup(std::string_view id, BriselCommandTraits* traits) {
    if (id == "photoshop.canvas.liquifyLayers") {
        traits->experimental = true;
        return true;
    }
    return id == "photoshop.layer.new";
}

// Types and sequence numbers in queue order, drained through PopFront.
std::vector<std::pair<int, std::uint64_t>> Drain(BriselCommandQueue& queue) {
    std::vector<std::pair<int, std::uint64_t>> out;
    BriselPluginRequest request;
    while (queue.PopFront(&request)) out.emplace_back(request.type, request.seq);
    return out;
}

// A dummy seq of 99 lets callers ignore the number, since Enqueue overwrites it.
int Submit(BriselCommandQueue& queue, const BriselPluginRequest& request, std::uint64_t* seq = nullptr) {
    std::uint64_t ignored = 99;
    return queue.Enqueue(request, seq != nullptr ? seq : &ignored);
}

// ASSERT here aborts only this helper, so callers continue after a failed fill.
void Fill(BriselCommandQueue& queue, int type, int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(Submit(queue, Of(type)), 0);
}

// Capacity is clamped to the range 1 to 64; a refusal sets seq to 0 but still uses up a number, so
// the next accepted request gets 3.
TEST(CommandQueue, ClampsCapacityAndNumbersFromOneThroughRefusals) {
    EXPECT_EQ(BriselCommandQueue(0).Capacity(), 1u);
    EXPECT_EQ(BriselCommandQueue(200).Capacity(), 64u);

    BriselCommandQueue queue(1);
    std::uint64_t seq = 99;
    EXPECT_EQ(queue.Enqueue(Of(kCommit), &seq), 0);
    EXPECT_EQ(seq, 1u);
    EXPECT_EQ(queue.Enqueue(Of(kCommit), &seq), 1);  // number 2 is used up
    EXPECT_EQ(seq, 0u);
    // A null output simply drops the front request.
    queue.PopFront(nullptr);
    EXPECT_EQ(queue.Enqueue(Of(kCommit), &seq), 0);
    EXPECT_EQ(seq, 3u);
    EXPECT_EQ(queue.Enqueue(Of(kCommit), nullptr), 1);
}

// A new preview removes the queued preview of the same parameter and goes to the back with its own
// new number; the backward search skips other previews but stops at any non-preview, as the third
// case shows.
TEST(CommandQueue, CoalescesPreviewsOfOneParameterUntilAnotherRequestIntervenes) {
    struct Case {
        const char* name;
        std::vector<int> submitted;
        std::vector<std::pair<int, std::uint64_t>> queued;
    };
    const Case cases[] = {
        {"two size previews", {kSizePreview, kSizePreview}, {{kSizePreview, 2}}},
        {"size, opacity, size", {kSizePreview, kOpacityPreview, kSizePreview}, {{kOpacityPreview, 2}, {kSizePreview, 3}}},
        {"walk stops at a commit", {kSizePreview, kCommit, kSizePreview}, {{kSizePreview, 1}, {kCommit, 2}, {kSizePreview, 3}}},
    };
    for (const Case& c : cases) {
        BriselCommandQueue queue(64);
        for (int type : c.submitted) EXPECT_EQ(Submit(queue, Of(type)), 0) << c.name;
        EXPECT_EQ(Drain(queue), c.queued) << c.name;
    }
}

// A step merges only into the newest queued colour step when that step has the same nonzero
// connection and mergeWithQueued is set; the merged request keeps its old number and takes the new
// values.
TEST(CommandQueue, MergesKeyboardColourStepsOnlyIntoTheNewestQueuedStepOfTheSameConnection) {
    BriselCommandQueue queue(64);
    std::uint64_t seq = 0;
    ASSERT_EQ(queue.Enqueue(ColorStep(5, 10), &seq), 0);
    EXPECT_EQ(seq, 1u);
    ASSERT_EQ(queue.Enqueue(ColorStep(5, 20), &seq), 0);
    EXPECT_EQ(seq, 1u);  // merged: no new number
    ASSERT_EQ(queue.Enqueue(ColorStep(6, 30), &seq), 0);
    EXPECT_EQ(seq, 2u);
    // With mergeWithQueued false, the step is queued separately with number 3.
    ASSERT_EQ(queue.Enqueue(ColorStep(6, 40, false), &seq), 0);
    EXPECT_EQ(seq, 3u);
    ASSERT_EQ(queue.Enqueue(ColorStep(5, 50), &seq), 0);  // the connection-5 step is no longer the newest
    EXPECT_EQ(seq, 4u);
    ASSERT_EQ(queue.Enqueue(ColorStep(0, 60), &seq), 0);  // connection 0 never merges
    ASSERT_EQ(queue.Enqueue(ColorStep(0, 70), &seq), 0);
    // The two connection-0 steps took numbers 5 and 6.
    EXPECT_EQ(seq, 6u);

    BriselPluginRequest first;
    ASSERT_TRUE(queue.PopFront(&first));
    EXPECT_EQ(first.seq, 1u);
    EXPECT_EQ(first.oklchH, 20.0);
    EXPECT_EQ(first.rgbR, 20);
    // Seven steps with one merge leave six queued, and popping one leaves five.
    EXPECT_EQ(queue.Size(), 5u);
}

// A full queue refuses commits and previews, yet slot results still fit in up to 64 more, for 128
// in total. In the mixed queue, a new commit pushes out the oldest preview (the opacity one at
// index 1), the size preview shifts to index 62, and the new commit, number 65, goes last.
TEST(CommandQueue, FullQueueRefusesExceptSlotResultsAndPushesOutTheOldestPreview) {
    BriselCommandQueue queue(64);
    Fill(queue, kCommit, 64);
    EXPECT_EQ(Submit(queue, Of(kCommit)), 1);
    EXPECT_EQ(Submit(queue, Of(kSizePreview)), 1);
    EXPECT_FALSE(queue.CanAccept());
    Fill(queue, kBriselRequestBrushPresetSlotResult, 64);
    EXPECT_EQ(Submit(queue, Of(kBriselRequestBrushPresetSlotResult)), 1);
    EXPECT_EQ(queue.Size(), 128u);

    BriselCommandQueue mixed(64);
    Fill(mixed, kCommit, 1);
    Fill(mixed, kOpacityPreview, 1);
    Fill(mixed, kCommit, 61);
    Fill(mixed, kSizePreview, 1);
    EXPECT_TRUE(mixed.CanAccept());
    EXPECT_EQ(Submit(mixed, Of(kCommit)), 0);
    const auto queued = Drain(mixed);
    ASSERT_EQ(queued.size(), 64u);
    EXPECT_EQ(queued[1].first, kCommit);  // the opacity preview was the oldest preview
    EXPECT_EQ(queued[62].first, kSizePreview);
    EXPECT_EQ(queued[63].second, 65u);
}

// With the reservation on, the last free slot is kept for state reads (brush state, colour state,
// observe end); ordinary requests and previews are refused with 1 unless a queued preview can be
// pushed out. At capacity 1 the only slot is the last one.
TEST(CommandQueue, ReservationKeepsTheLastSlotForStateReads) {
    struct Case {
        const char* name;
        std::size_t capacity;
        std::vector<int> before;
        int submitted;
        int result;
    };
    std::vector<int> ordinary63(63, kCommit);
    std::vector<int> withPreview(62, kCommit);
    withPreview.insert(withPreview.begin() + 10, kOpacityPreview);
    const Case cases[] = {
        {"63 ordinary, another ordinary", 64, ordinary63, kCommit, 1},
        {"63 ordinary, a brush state read", 64, ordinary63, kBriselRequestBrushState, 0},
        {"63 ordinary, a preview", 64, ordinary63, kSizePreview, 1},
        {"a preview can be pushed out", 64, withPreview, kCommit, 0},
        {"62 ordinary, another ordinary", 64, std::vector<int>(62, kCommit), kCommit, 0},
        {"capacity 1, ordinary", 1, {}, kCommit, 1},
        {"capacity 1, colour read", 1, {}, kBriselRequestColorState, 0},
        {"capacity 1, observe end", 1, {}, kBriselRequestColorStateObserveEnd, 0},
    };
    for (const Case& c : cases) {
        BriselCommandQueue queue(c.capacity);
        for (int type : c.before) ASSERT_EQ(Submit(queue, Of(type)), 0) << c.name;
        queue.SetStateReadReservation(true);
        EXPECT_EQ(Submit(queue, Of(c.submitted)), c.result) << c.name;
    }
}

// An experimental command is refused with 2 while anything is queued or in flight; with kind
// "tool" the same id is not treated as experimental. Numbers 1 to 3 go to the first accepted
// requests.
TEST(CommandQueue, ExperimentalCommandMayNotJoinABusyQueue) {
    BriselCommandQueue queue(64, &ExperimentalLookup);
    const auto liquify = QuickCommand("command", "photoshop.canvas.liquifyLayers");
    EXPECT_EQ(Submit(queue, liquify), 0);  // idle queue
    EXPECT_EQ(Submit(queue, liquify), 2);  // one queued
    EXPECT_EQ(Submit(queue, QuickCommand("tool", "photoshop.canvas.liquifyLayers")), 0);
    EXPECT_EQ(Submit(queue, QuickCommand("command", "photoshop.layer.new")), 0);
    BriselPluginRequest taken;
    // The first request moves into flight and the rest are dropped, so only the in-flight request
    // makes the queue busy.
    ASSERT_TRUE(queue.TakeNext(&taken));
    while (queue.PopFront(nullptr)) {
    }
    EXPECT_EQ(Submit(queue, liquify), 2);  // one in flight
    queue.FinishInFlight(taken.seq);
    std::uint64_t seq = 0;
    EXPECT_EQ(queue.Enqueue(liquify, &seq), 0);
    EXPECT_EQ(seq, 4u);  // the refusals used no number
}

// Unsendable requests, here an infinite preview value and a preset text the queue rejects, return
// 3 with seq 0 and are not queued.
TEST(CommandQueue, RefusesRequestsThatCouldNotBeSent) {
    BriselCommandQueue queue(64);
    std::uint64_t seq = 99;
    EXPECT_EQ(queue.Enqueue(BriselMakeBrushParameterPreviewRequest(0, std::numeric_limits<double>::infinity()), &seq), 3);
    EXPECT_EQ(seq, 0u);
    EXPECT_EQ(queue.Enqueue(BriselMakeBrushPresetApplyRequest(R"({"a":1},"seq":1)"), &seq), 3);
    EXPECT_EQ(queue.Size(), 0u);
}

// The types take numbers 1 to 8 in order. Cancel succeeds only for a queued request whose number
// and type both match and whose type is cancellable: 21, 27 and 28 here. That leaves 8 − 1 in
// flight − 3 cancelled = 4.
TEST(CommandQueue, CancelsOnlyQueuedRequestsOfCancellableTypes) {
    BriselCommandQueue queue(64);
    for (int type : {15, 16, 17, 21, 22, 23, 27, 28}) ASSERT_EQ(Submit(queue, Of(type)), 0);
    BriselPluginRequest taken;
    ASSERT_TRUE(queue.TakeNext(&taken));  // seq 1, type 15, in flight
    EXPECT_FALSE(queue.Cancel(1, 15));
    EXPECT_FALSE(queue.Cancel(2, 16));
    EXPECT_FALSE(queue.Cancel(3, 17));
    EXPECT_FALSE(queue.Cancel(5, 22));
    EXPECT_FALSE(queue.Cancel(6, 23));
    EXPECT_FALSE(queue.Cancel(8, 27));  // wrong type for the seq
    EXPECT_FALSE(queue.Cancel(8, 60));
    EXPECT_TRUE(queue.Cancel(8, 28));
    EXPECT_TRUE(queue.Cancel(4, 21));
    EXPECT_TRUE(queue.Cancel(7, 27));
    EXPECT_EQ(queue.Size(), 4u);
}

// TakeNext refuses a null output and hands out nothing while a request is in flight; only
// FinishInFlight with the matching number frees the slot, while WaitForRequest reports any queued
// request regardless.
TEST(CommandQueue, TakeNextWaitsForTheRequestInFlightButWaitForRequestDoesNot) {
    BriselCommandQueue queue(64);
    Fill(queue, kCommit, 2);
    BriselPluginRequest taken;
    EXPECT_FALSE(queue.TakeNext(nullptr));
    ASSERT_TRUE(queue.TakeNext(&taken));
    EXPECT_EQ(taken.seq, 1u);
    EXPECT_FALSE(queue.TakeNext(&taken));
    EXPECT_TRUE(queue.WaitForRequest(0));
    queue.FinishInFlight(7);  // not the one in flight
    EXPECT_FALSE(queue.TakeNext(&taken));
    queue.FinishInFlight(1);
    ASSERT_TRUE(queue.TakeNext(&taken));
    EXPECT_EQ(taken.seq, 2u);
}

// On an empty queue, negative and short timeouts return false; the largest possible timeout must
// still wake when the producer enqueues after 20 ms.
TEST(CommandQueue, WaitForRequestWakesOnEnqueueAndTimesOut) {
    BriselCommandQueue queue(64);
    EXPECT_FALSE(queue.WaitForRequest(-5));
    EXPECT_FALSE(queue.WaitForRequest(20));
    std::thread producer([&queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Enqueue(Of(kCommit), nullptr);
    });
    EXPECT_TRUE(queue.WaitForRequest(std::numeric_limits<std::int64_t>::max()));
    producer.join();
}

}  // namespace
}  // namespace brisel
