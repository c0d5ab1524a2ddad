/*
 * Drives the state-read scheduler and its brush and colour request objects over a real command
 * queue, with the test acting as the protocol worker that takes, sends and finishes requests. Each
 * test sets demand masks, asks for reads or pumps the scheduler, drains the queue with SendAll,
 * and feeds completions and snapshots back into the brush or colour object. The checks cover the
 * order of observe-begin and read, withdrawal of stale queued reads, one-time failure reporting
 * through TakeResult, read-version ordering, connection changes, alternation between flavours and
 * the reserved queue slot.
 */
#include "native/bridge/state_read_scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

constexpr bool kBrush = false;  // the scheduler's flavour argument is "colour"
constexpr bool kColor = true;
constexpr std::uint64_t kConnection = 1;
// Request type codes under short names, so the expected send orders stay readable.
constexpr int kBrushRead = kBriselRequestBrushState;
constexpr int kBrushBegin = kBriselRequestBrushStateObserveBegin;
constexpr int kBrushEnd = kBriselRequestBrushStateObserveEnd;

// Reduces the sent requests to their types so a whole send order can be compared at once.
std::vector<int> Types(const std::vector<BriselPluginRequest>& requests) {
    std::vector<int> types;
    for (const BriselPluginRequest& r : requests) types.push_back(r.type);
    return types;
}

// Builds a completion that echoes the request's seq, type and connection, as the worker would; by
// default it is a success at read version zero with no message.
BriselOperationResult Completion(const BriselPluginRequest& request, std::int32_t status = kBriselOperationSucceeded,
                                 std::string message = {}, std::uint64_t readVersion = 0) {
    BriselOperationResult result;
    result.seq = request.seq;
    result.kind = request.type;
    result.status = status;
    result.message = std::move(message);
    result.connectionId = request.connectionId;
    result.readVersion = readVersion;
    return result;
}

// A request that is not a state request, used to fill queue slots and to probe what the state
// objects and the reservation refuse.
BriselPluginRequest Ordinary() { return BriselMakeBrushParameterCommitRequest(0, 10.0); }

// The state-read objects over the real command queue; the test plays the protocol worker.
class StateReadTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so queue_ exists before the state objects and
    // the scheduler take its address; the capacity parameter lets a subclass shrink the queue.
    explicit StateReadTest(std::size_t capacity = 64)
        : queue_(capacity), brush_(&queue_, true), color_(&queue_, false), scheduler_(&queue_, &brush_, &color_) {}

    // The worker sends every queued request, oldest first.
    std::vector<BriselPluginRequest> SendAll() {
        std::vector<BriselPluginRequest> sent;
        BriselPluginRequest request;
        // Each request is finished right after it is taken, so nothing stays in flight; a test
        // that needs a request in flight calls TakeNext without FinishInFlight.
        while (queue_.TakeNext(&request)) {
            queue_.FinishInFlight(request.seq);
            sent.push_back(request);
        }
        return sent;
    }

    BriselCommandQueue queue_;
    BriselStateReadRequests brush_;
    BriselStateReadRequests color_;
    BriselStateReadScheduler scheduler_;
};

TEST_F(StateReadTest, TypicalRunObservesReadsAndEndsObservation) {
    scheduler_.SetDemand(kBrush, kConnection, 1, 1);
    std::uint64_t pending = 0;
    ASSERT_TRUE(scheduler_.Request(kBrush, 1, 1, &pending));
    const std::vector<BriselPluginRequest> sent = SendAll();
    // Observation begins before the first read, so the begin is queued ahead of it.
    ASSERT_EQ(Types(sent), (std::vector<int>{kBrushBegin, kBrushRead}));
    EXPECT_EQ(pending, sent[1].seq);
    EXPECT_EQ(sent[1].connectionId, kConnection);
    EXPECT_TRUE(scheduler_.IsActiveSinkCurrent(kBrush));
    EXPECT_FALSE(scheduler_.IsActiveSinkCurrent(kColor));

    EXPECT_TRUE(brush_.HandleOperationResult(Completion(sent[0])));
    EXPECT_TRUE(brush_.ObserveEstablished());
    EXPECT_TRUE(brush_.HandleOperationResult(Completion(sent[1])));  // acknowledged; the snapshot follows
    // A completed read readies nothing by itself; the channel becomes ready only when a snapshot
    // carrying the read's seq arrives.
    EXPECT_EQ(brush_.TakeResult().readyChannels, 0);
    // The arguments are connection, read version, the seq of the read being answered, and whether
    // a document is present; false in the last one is counted as unavailable, as the stale-read
    // test shows.
    EXPECT_TRUE(brush_.AcceptSnapshot(kConnection, 5, sent[1].seq, true));
    const BriselStateReadResult result = brush_.TakeResult();
    EXPECT_EQ(result.readyChannels, 1);
    EXPECT_EQ(result.failedChannels, 0);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(brush_.PendingCount(), 0u);

    // Observation pushes unsolicited snapshots; read versions never go back.
    EXPECT_TRUE(brush_.AcceptSnapshot(kConnection, 6, 0, true));
    // Version 5 is below the 6 already accepted and is refused, while an equal version 6 is
    // accepted again; any other connection id, 0 included, is refused.
    EXPECT_FALSE(brush_.AcceptSnapshot(kConnection, 5, 0, true));
    EXPECT_TRUE(brush_.AcceptSnapshot(kConnection, 6, 0, true));
    EXPECT_FALSE(brush_.AcceptSnapshot(2, 7, 0, true));
    EXPECT_FALSE(brush_.AcceptSnapshot(0, 7, 0, true));

    // The toolbar hides its brush controls.
    scheduler_.SetDemand(kBrush, kConnection, 0, 0);
    // Dropping the demand to zero leaves an observe end owed, and this keeps the scheduler busy
    // until a pump queues it.
    EXPECT_TRUE(scheduler_.IsBusy());
    scheduler_.Pump();
    EXPECT_FALSE(scheduler_.IsBusy());
    EXPECT_EQ(Types(SendAll()), (std::vector<int>{kBrushEnd}));
    EXPECT_FALSE(scheduler_.IsActiveSinkCurrent(kBrush));
}

TEST_F(StateReadTest, FailedObserveBeginReportsOnceAndDegrades) {
    scheduler_.SetDemand(kBrush, kConnection, 1, 1);
    ASSERT_TRUE(scheduler_.Request(kBrush, 1, 1, nullptr));
    BriselPluginRequest begin;
    ASSERT_TRUE(queue_.TakeNext(&begin));
    queue_.FinishInFlight(begin.seq);
    // The begin fails with an empty message, so the object uses kBriselStateObservationNotReady as
    // the text.
    EXPECT_TRUE(brush_.HandleOperationResult(Completion(begin, kBriselOperationFailed, "")));
    EXPECT_EQ(queue_.Size(), 0u) << "the read waiting behind the failed begin is withdrawn";
    EXPECT_EQ(brush_.ObserveError(), kBriselStateObservationNotReady);

    // TakeResult hands out each failure once: the second call returns no failed channels and no
    // errors.
    BriselStateReadResult result = brush_.TakeResult();
    EXPECT_EQ(result.failedChannels, 1);
    EXPECT_EQ(result.errors, (std::vector<std::string>{kBriselStateObservationNotReady}));
    EXPECT_EQ(brush_.ChannelText(1), kBriselStateObservationNotReady);
    result = brush_.TakeResult();
    EXPECT_EQ(result.failedChannels, 0);
    EXPECT_TRUE(result.errors.empty());

    // While degraded, a read of an observed channel reports the observation failure.
    std::uint64_t pending = 0;
    // After the failure the flavour does not begin observation again by itself: only the read is
    // sent, and its snapshot still reports channel 1 as failed with the observation text.
    ASSERT_TRUE(scheduler_.Request(kBrush, 1, 1, &pending));
    std::vector<BriselPluginRequest> sent = SendAll();
    ASSERT_EQ(Types(sent), (std::vector<int>{kBrushRead}));
    EXPECT_TRUE(brush_.AcceptSnapshot(kConnection, 3, pending, true));
    result = brush_.TakeResult();
    EXPECT_EQ(result.failedChannels, 1);
    EXPECT_EQ(result.errors, (std::vector<std::string>{kBriselStateObservationNotReady}));

    // A channel that starts to be observed is worth another begin, forced, and a fresh read.
    scheduler_.SetDemand(kBrush, kConnection, 1 | 8, 1 | 8);
    scheduler_.Pump();
    sent = SendAll();
    ASSERT_EQ(Types(sent), (std::vector<int>{kBrushBegin, kBrushRead}));
    EXPECT_TRUE(brush_.HandleOperationResult(Completion(sent[0])));
    EXPECT_TRUE(brush_.ObserveError().empty());
    EXPECT_TRUE(brush_.AcceptSnapshot(kConnection, 4, sent[1].seq, true));
    result = brush_.TakeResult();
    EXPECT_EQ(result.readyChannels, 1 | 8);
    EXPECT_TRUE(result.errors.empty());
}

TEST_F(StateReadTest, ObserveBeginFailureMovesDirtyObservedChannels) {
    // The begin fails while the read could not be issued yet: the dirty channel fails with the begin's text.
    scheduler_.SetDemand(kColor, kConnection, 2 | 4, 2 | 4);
    // Marks channels 2 and 4 dirty before any read exists, then queues only the begin, directly
    // through the colour object.
    ASSERT_TRUE(color_.Invalidate(2 | 4, 2));
    std::uint64_t seq = 0;
    ASSERT_EQ(color_.Enqueue(BriselMakeColorStateObserveBeginRequest(), &seq), 0);
    EXPECT_TRUE(color_.HasPendingObserveBegin());
    const std::vector<BriselPluginRequest> sent = SendAll();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(color_.HandleOperationResult(Completion(sent[0], kBriselOperationFailed, "Photoshop is busy")));
    EXPECT_FALSE(color_.HasPendingObserveBegin());
    // The failed begin moves both dirty channels into the failed set, 2 | 4 = 6, with the begin's
    // message as their text.
    EXPECT_EQ(color_.DirtyChannels(), 0);
    const BriselStateReadResult result = color_.TakeResult();
    EXPECT_EQ(result.failedChannels, 2 | 4);
    EXPECT_EQ(result.errors, (std::vector<std::string>{"Photoshop is busy"}));
    EXPECT_EQ(color_.ChannelText(2), "Photoshop is busy");
    EXPECT_EQ(color_.ChannelText(4), "");  // not a reporting channel
}

TEST_F(StateReadTest, StaleReadsAreWithdrawnOrRefused) {
    // The second mask is zero, so no observation is asked for and reads go out without an observe
    // begin.
    scheduler_.SetDemand(kBrush, kConnection, 2, 0);
    std::uint64_t first = 0;
    ASSERT_TRUE(scheduler_.Request(kBrush, 2, 2, &first));
    std::uint64_t second = 0;
    // Repeating the request while the first read is still queued replaces it with a new seq; the
    // queue still holds one request.
    ASSERT_TRUE(scheduler_.Request(kBrush, 2, 2, &second));
    EXPECT_NE(first, second);
    EXPECT_EQ(queue_.Size(), 1u) << "the first read was still queued and is withdrawn";

    BriselPluginRequest inFlight;
    // Taken but not finished, the second read is now in flight and is not withdrawn; the third
    // request is queued alongside it.
    ASSERT_TRUE(queue_.TakeNext(&inFlight));
    EXPECT_EQ(inFlight.seq, second);
    std::uint64_t third = 0;
    ASSERT_TRUE(scheduler_.Request(kBrush, 2, 2, &third));
    EXPECT_EQ(queue_.Size(), 1u);
    // The read in flight stays; its snapshot no longer answers the channel.
    EXPECT_TRUE(brush_.HandleOperationResult(Completion(inFlight)));
    queue_.FinishInFlight(inFlight.seq);
    // The second read's snapshot is refused because the third read now answers channel 2; the
    // first seq was withdrawn and is no longer known.
    EXPECT_FALSE(brush_.AcceptSnapshot(kConnection, 2, second, true));
    EXPECT_FALSE(brush_.AcceptSnapshot(kConnection, 3, first, true)) << "unknown read";
    // The third read's snapshot comes with the document flag false, so channel 2 counts as
    // unavailable, not ready.
    EXPECT_TRUE(brush_.AcceptSnapshot(kConnection, 3, third, false));
    const BriselStateReadResult result = brush_.TakeResult();
    EXPECT_EQ(result.unavailableChannels, 2) << "a snapshot without a document";
    EXPECT_EQ(brush_.PendingCount(), 0u);
}

TEST_F(StateReadTest, RequestNeedsAnEnabledChannelOfABoundFlavour) {
    // The seq starts non-zero to show that a refused request writes 0 into it.
    std::uint64_t seq = 7;
    EXPECT_FALSE(scheduler_.Request(kBrush, 1, 1, &seq)) << "unbound";
    EXPECT_EQ(seq, 0u);
    // Only channel 2 is enabled, so a request for channel 1 is refused and queues nothing.
    scheduler_.SetDemand(kBrush, kConnection, 2, 0);
    EXPECT_FALSE(scheduler_.Request(kBrush, 1, 1, &seq));
    EXPECT_EQ(queue_.Size(), 0u);
    // The state object's Enqueue reports kBriselEnqueueNoRoom for a request that is not a state
    // request as well as for an unbound flavour.
    EXPECT_EQ(brush_.Enqueue(Ordinary(), &seq), kBriselEnqueueNoRoom) << "not a state request";
    EXPECT_EQ(color_.Enqueue(BriselMakeColorStateRequest(), &seq), kBriselEnqueueNoRoom) << "colour is unbound";
}

TEST_F(StateReadTest, FailedReadAndSyncFailureReportTheirTexts) {
    scheduler_.SetDemand(kColor, kConnection, 2, 2);
    ASSERT_TRUE(scheduler_.Request(kColor, 2, 2, nullptr));
    std::vector<BriselPluginRequest> sent = SendAll();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(color_.HandleOperationResult(Completion(sent[0])));
    // The read fails with its own message at read version 4, and channel 2 is reported failed with
    // that text.
    EXPECT_TRUE(color_.HandleOperationResult(Completion(sent[1], kBriselOperationFailed, "No document", 4)));
    BriselStateReadResult result = color_.TakeResult();
    EXPECT_EQ(result.failedChannels, 2);
    EXPECT_EQ(result.errors, (std::vector<std::string>{"No document"}));
    EXPECT_FALSE(color_.HandleOperationResult(Completion(sent[1]))) << "already reported and dropped";

    // An accepted snapshot clears the failure; a later sync failure of a newer version sets it again.
    EXPECT_TRUE(color_.AcceptSnapshot(kConnection, 5, 0, true));
    // A sync failure has no seq; it is tied to the connection and to read version 6, which is
    // newer than the accepted 5.
    BriselOperationResult sync;
    sync.kind = kBriselRequestColorState;
    sync.status = kBriselOperationFailed;
    sync.message = "Lost the colour state";
    sync.connectionId = kConnection;
    sync.readVersion = 6;
    sync.stateSyncFailure = true;
    EXPECT_TRUE(color_.HandleOperationResult(sync));
    // Colour observation is already established, so the request sends only a read and no begin.
    ASSERT_TRUE(scheduler_.Request(kColor, 2, 2, nullptr));
    sent = SendAll();
    ASSERT_EQ(Types(sent), (std::vector<int>{kBriselRequestColorState}));
    EXPECT_TRUE(color_.HandleOperationResult(Completion(sent[0])));
    EXPECT_FALSE(color_.AcceptSnapshot(kConnection, 5, sent[0].seq, true)) << "older than the sync failure";
    // The refused snapshot leaves the sync failure in place, so channel 2 is reported failed with
    // its message.
    result = color_.TakeResult();
    EXPECT_EQ(result.failedChannels, 2);
    EXPECT_EQ(result.errors, (std::vector<std::string>{"Lost the colour state"}));

    // Completions of another connection and of other types are not this object's business.
    BriselOperationResult other = Completion(sent[0]);
    // A completion for connection 9 still returns true, while one carrying a brush type returns
    // false.
    other.connectionId = 9;
    EXPECT_TRUE(color_.HandleOperationResult(other));
    other.kind = kBrushRead;
    EXPECT_FALSE(color_.HandleOperationResult(other));
}

TEST_F(StateReadTest, ConnectionChangeDropsEverythingOfTheOldOne) {
    scheduler_.SetDemand(kBrush, kConnection, 2, 0);
    std::uint64_t old = 0;
    ASSERT_TRUE(scheduler_.Request(kBrush, 2, 2, &old));
    ASSERT_TRUE(brush_.AcceptSnapshot(kConnection, 50, 0, true));
    // Switching to connection 2 withdraws connection 1's queued read and forgets its pending reads
    // and its read version of 50.
    scheduler_.SetDemand(kBrush, 2, 2, 0);
    EXPECT_EQ(queue_.Size(), 0u) << "the old connection's read is withdrawn";
    EXPECT_EQ(brush_.PendingCount(), 0u);
    EXPECT_TRUE(brush_.AcceptSnapshot(2, 1, 0, true)) << "read versions count again from the new connection";
    std::uint64_t fresh = 0;
    ASSERT_TRUE(scheduler_.Request(kBrush, 2, 2, &fresh));
    // Seqs keep increasing across the connection change, so the old read's seq is not reused.
    EXPECT_GT(fresh, old);
    EXPECT_EQ(SendAll().front().connectionId, 2u);
}

TEST_F(StateReadTest, PumpAlternatesTheFlavours) {
    scheduler_.SetDemand(kBrush, kConnection, 1, 1);
    scheduler_.SetDemand(kColor, kConnection, 2, 2);
    ASSERT_TRUE(brush_.Invalidate(1, 1));
    ASSERT_TRUE(color_.Invalidate(2, 2));
    // One pump queues the work of both flavours interleaved: each begin first, then each read,
    // brush before colour each time.
    scheduler_.Pump();
    EXPECT_EQ(Types(SendAll()), (std::vector<int>{kBrushBegin, kBriselRequestColorStateObserveBegin, kBrushRead,
                                                  kBriselRequestColorState}));
    // With only the colour flavour due, the pump keeps taking it.
    ASSERT_TRUE(color_.Invalidate(2, 2));
    scheduler_.Pump();
    EXPECT_EQ(Types(SendAll()), (std::vector<int>{kBriselRequestColorState}));
}

TEST_F(StateReadTest, DisarmedFlavourWaitsForTheTicksDemand) {
    // UpdateDemand alone leaves the flavour disarmed: the request is accepted, but nothing is
    // queued and no seq is returned until SetDemand arms the flavour and a pump runs.
    scheduler_.UpdateDemand(kBrush, kConnection, 1, 1);
    std::uint64_t pending = 9;
    ASSERT_TRUE(scheduler_.Request(kBrush, 1, 1, &pending));
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(queue_.Size(), 0u);
    scheduler_.SetDemand(kBrush, kConnection, 1, 1);
    scheduler_.Pump();
    EXPECT_EQ(Types(SendAll()), (std::vector<int>{kBrushBegin, kBrushRead}));
}

class SmallQueueStateReadTest : public StateReadTest {
protected:
    // A two-slot queue makes the reservation and full-queue cases reachable with only a few
    // requests.
    SmallQueueStateReadTest() : StateReadTest(2) {}
};

TEST_F(SmallQueueStateReadTest, ReservationKeepsRoomAndReadsJoinWhileTheQueueIsFull) {
    std::uint64_t seq = 0;
    ASSERT_EQ(queue_.Enqueue(Ordinary(), &seq), 0);
    // Once brush state is due, the last free slot is kept for state requests, so the ordinary
    // request that would take it is refused.
    scheduler_.SetDemand(kBrush, kConnection, 1 | 2, 1);
    EXPECT_EQ(queue_.Enqueue(Ordinary(), &seq), kBriselEnqueueNoRoom) << "the last slot is reserved";

    std::uint64_t pending = 9;
    ASSERT_TRUE(scheduler_.Request(kBrush, 1, 1, &pending));
    EXPECT_EQ(pending, 0u) << "the begin took the last slot; the read must wait";
    EXPECT_EQ(queue_.Size(), 2u);
    // A second request while the queue is full is still accepted; channel 2 joins channel 1 as
    // dirty, 1 | 2 = 3, to be read later.
    ASSERT_TRUE(scheduler_.Request(kBrush, 2, 2, &pending));
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(brush_.DirtyChannels(), 1 | 2);
    EXPECT_EQ(queue_.Enqueue(Ordinary(), &seq), kBriselEnqueueNoRoom);

    ASSERT_EQ(SendAll().size(), 2u);
    // After the queue drains, one pump issues a single read that answers both dirty channels, so
    // both pending seqs are the same.
    scheduler_.Pump();
    const std::vector<BriselPluginRequest> sent = SendAll();
    ASSERT_EQ(Types(sent), (std::vector<int>{kBrushRead}));
    EXPECT_EQ(brush_.PendingSeq(1), sent[0].seq);
    EXPECT_EQ(brush_.PendingSeq(2), sent[0].seq);
    EXPECT_EQ(queue_.Enqueue(Ordinary(), &seq), 0) << "nothing due: the reservation is off";
}

TEST_F(SmallQueueStateReadTest, BusyUntilTheObserveEndIsQueued) {
    scheduler_.SetDemand(kBrush, kConnection, 1, 1);
    scheduler_.Pump();
    SendAll();
    std::uint64_t seq = 0;
    ASSERT_EQ(queue_.Enqueue(Ordinary(), &seq), 0);
    ASSERT_EQ(queue_.Enqueue(Ordinary(), &seq), 0);
    // Two ordinary requests fill the queue, so the observe end owed by the zero demand cannot be
    // queued yet.
    scheduler_.SetDemand(kBrush, kConnection, 0, 0);
    scheduler_.Pump();
    EXPECT_TRUE(scheduler_.IsBusy()) << "no room for the observe end";
    SendAll();
    // Once the worker has drained the queue, the next pump finds room and the end goes out.
    scheduler_.Pump();
    EXPECT_FALSE(scheduler_.IsBusy());
    EXPECT_EQ(Types(SendAll()), (std::vector<int>{kBrushEnd}));
}

}  // namespace
}  // namespace brisel
