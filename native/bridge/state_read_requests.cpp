/*
 * Tracks, for one flavour, brush or colour, which of four channel bits need a fresh state read and
 * which listed requests can still answer them. Each channel has a generation counter that
 * MarkStale bumps. A PendingRead answers a channel only while its recorded generation still
 * matches and its connection is the bound one. Invalidate marks channels dirty, and IssueRead
 * turns all dirty channels into one queued read. HandleOperationResult and AcceptSnapshot record
 * the answers, and TakeResult turns finished reads into per-channel outcomes and drops those
 * reported and settled.
 */
#include "native/bridge/state_read_requests.h"

#include <utility>

namespace brisel {
namespace {

// All four channel bits; SetDemand masks its input with this.
constexpr int kAllChannels = 0xF;

// Channel bit 1, 2, 4, 8 to its index 0 to 3; -1 for anything else.
int ChannelIndex(int channel) {
    switch (channel) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return -1;
    }
}

// The bit of index i, the inverse of ChannelIndex.
constexpr int kChannels[kBriselStateReadChannelCount] = {1, 2, 4, 8};

// Shared empty text, so ChannelText can return a valid reference for an unknown channel.
const std::string kNoText;

}  // namespace

BriselStateReadRequests::BriselStateReadRequests(BriselCommandQueue* queue, bool brush)
    : queue_(queue),
      readType_(brush ? kBriselRequestBrushState : kBriselRequestColorState),
      observeBeginType_(brush ? kBriselRequestBrushStateObserveBegin : kBriselRequestColorStateObserveBegin),
      observeEndType_(brush ? kBriselRequestBrushStateObserveEnd : kBriselRequestColorStateObserveEnd) {}

std::uint64_t BriselStateReadRequests::PendingSeq(int channel) const {
    const int index = ChannelIndex(channel);
    return index < 0 ? 0 : pendingSeq_[index];
}

const std::string& BriselStateReadRequests::ChannelText(int channel) const {
    const int index = ChannelIndex(channel);
    return index < 0 ? kNoText : channelText_[index];
}

// A linear search over this object's listed requests.
BriselStateReadRequests::PendingRead* BriselStateReadRequests::FindPending(std::uint64_t seq) {
    for (PendingRead& read : pendingReads_) {
        if (read.seq == seq) return &read;
    }
    return nullptr;
}

int BriselStateReadRequests::CurrentChannels(const PendingRead& read) const {
    // Example: a read issued for channels 1|4, after which channel 4 was invalidated and its
    // generation bumped, answers only 1.
    if (read.connectionId != connectionId_) return 0;
    int current = 0;
    for (int i = 0; i < kBriselStateReadChannelCount; ++i) {
        const int channel = kChannels[i];
        if ((read.channels & enabledChannels_ & channel) != 0 && read.generations[i] == generation_[i]) current |= channel;
    }
    return current;
}

bool BriselStateReadRequests::HasPendingObserveBegin() const {
    for (const PendingRead& read : pendingReads_) {
        // Only a begin of the bound connection and the current observe epoch counts.
        if (read.type == observeBeginType_ && read.connectionId == connectionId_ && read.observeEpoch == observeEpoch_) {
            return true;
        }
    }
    return false;
}

// Declares channels stale: a read issued before no longer answers them.
void BriselStateReadRequests::MarkStale(int channels) {
    for (int i = 0; i < kBriselStateReadChannelCount; ++i) {
        if ((channels & kChannels[i]) == 0) continue;
        // The bump makes every earlier read's recorded generation differ, so CurrentChannels drops
        // this channel from them. Clearing pendingSeq_ forgets the read that was to answer it.
        ++generation_[i];
        pendingSeq_[i] = 0;
        channelText_[i].clear();
    }
}

// A read that answers no channel any more is withdrawn while it is still queued; one already sent
// stays until its answer arrives.
void BriselStateReadRequests::CancelStaleReads() {
    for (auto it = pendingReads_.begin(); it != pendingReads_.end();) {
        // An entry of another connection is stale whatever its channels; only plain reads are
        // withdrawn.
        const bool stale = it->type == readType_ && (it->connectionId != connectionId_ || CurrentChannels(*it) == 0);
        if (stale && queue_->Cancel(it->seq, readType_)) {
            it = pendingReads_.erase(it);
        } else {
            ++it;
        }
    }
}

// Every entry is dropped whatever Cancel returns, so later answers for them are no longer matched
// by seq.
void BriselStateReadRequests::Rebind(std::uint64_t connectionId) {
    for (const PendingRead& read : pendingReads_) {
        if (read.type == readType_) queue_->Cancel(read.seq, readType_);
    }
    pendingReads_.clear();
    generation_ = {};
    pendingSeq_ = {};
    for (std::string& text : channelText_) text.clear();
    enabledChannels_ = observedChannels_ = observeRetryChannels_ = 0;
    dirtyChannels_ = dirtyReportChannels_ = 0;
    observeFailedChannels_ = observeFailedReportChannels_ = 0;
    lastError_.clear();
    observeError_.clear();
    observeFailureReport_.clear();
    readVersionMark_ = 0;
    observeEstablished_ = false;
    observeFailedSeq_ = 0;
    connectionId_ = connectionId;
}

int BriselStateReadRequests::Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) {
    if (seqOut != nullptr) *seqOut = 0;
    const int type = request.type;
    // Other request types, and any request while unbound (connection 0), get kBriselEnqueueNoRoom.
    if ((type != readType_ && type != observeBeginType_ && type != observeEndType_) || connectionId_ == 0) {
        return kBriselEnqueueNoRoom;
    }
    if (type == readType_) CancelStaleReads();
    BriselPluginRequest copy = request;
    copy.connectionId = connectionId_;
    std::uint64_t seq = 0;
    const int result = queue_->Enqueue(copy, &seq);
    if (result != kBriselEnqueueAccepted) return result;
    // The epoch bump makes answers to earlier begins ignored in HandleOperationResult. Observation
    // counts as not established until this begin succeeds.
    if (type == observeBeginType_) {
        ++observeEpoch_;
        observeEstablished_ = false;
    }
    PendingRead read;
    read.seq = seq;
    read.type = type;
    read.connectionId = connectionId_;
    // Reads queued here cover no channel and never take over a channel's pendingSeq_; only
    // IssueRead's reads do.
    read.channels = type == observeBeginType_ ? observedChannels_ : 0;
    read.generations = generation_;
    read.observeEpoch = observeEpoch_;
    pendingReads_.push_back(std::move(read));
    if (seqOut != nullptr) *seqOut = seq;
    return kBriselEnqueueAccepted;
}

void BriselStateReadRequests::SetDemand(std::uint64_t connectionId, int channels, int observedChannels) {
    // Example: channels 0x13 with observed 0x6 become 0x3 and 0x2.
    channels &= kAllChannels;
    observedChannels &= channels;
    // A new connection id resets all state before the new demand is applied.
    if (connectionId != connectionId_) Rebind(connectionId);
    observeRetryChannels_ &= observedChannels;
    // After a failed observe begin, newly observed channels justify another attempt.
    if (!observeError_.empty() && !HasPendingObserveBegin()) {
        observeRetryChannels_ |= observedChannels & ~observedChannels_;
    }
    // Channels no longer wanted go stale, so earlier reads stop answering them. Their dirty and
    // failed bits are dropped below.
    MarkStale(enabledChannels_ & ~channels);
    dirtyChannels_ &= channels;
    dirtyReportChannels_ &= channels;
    observeFailedChannels_ &= channels;
    observeFailedReportChannels_ &= channels;
    // The epoch changes only when observation switches on or off, so answers to begins from the
    // other phase are ignored.
    if ((observedChannels_ == 0) != (observedChannels == 0)) ++observeEpoch_;
    enabledChannels_ = channels;
    observedChannels_ = observedChannels;
    if (observedChannels_ == 0) {
        observeError_.clear();
        observeEstablished_ = false;
        observeFailedSeq_ = 0;
    }
    CancelStaleReads();
}

bool BriselStateReadRequests::Invalidate(int channels, int reportChannels) {
    // Returns false when unbound or when none of the channels is enabled. The channels in
    // reportChannels will report errors, and earlier observe failures of these channels are
    // forgotten.
    if (connectionId_ == 0) return false;
    channels &= enabledChannels_;
    if (channels == 0) return false;
    MarkStale(channels);
    dirtyChannels_ |= channels;
    dirtyReportChannels_ |= channels & reportChannels;
    observeFailedChannels_ &= ~channels;
    observeFailedReportChannels_ &= ~channels;
    CancelStaleReads();
    return true;
}

bool BriselStateReadRequests::IssueRead(std::uint64_t* seqOut) {
    if (seqOut != nullptr) *seqOut = 0;
    // Nothing dirty returns true with seq 0. An unbound object or a refused enqueue returns false
    // and keeps the dirty bits for a later attempt.
    if (dirtyChannels_ == 0) return true;
    if (connectionId_ == 0) return false;
    BriselPluginRequest request = readType_ == kBriselRequestBrushState ? BriselMakeBrushStateRequest()
                                                                        : BriselMakeColorStateRequest();
    request.connectionId = connectionId_;
    std::uint64_t seq = 0;
    if (queue_->Enqueue(request, &seq) != kBriselEnqueueAccepted) return false;
    PendingRead read;
    read.seq = seq;
    read.type = readType_;
    read.connectionId = connectionId_;
    read.channels = dirtyChannels_;
    read.reportChannels = dirtyReportChannels_;
    read.generations = generation_;
    read.observeEpoch = observeEpoch_;
    pendingReads_.push_back(std::move(read));
    // Each dirty channel now waits on this seq, and TakeResult reports a channel only from the
    // read whose seq matches.
    for (int i = 0; i < kBriselStateReadChannelCount; ++i) {
        if ((dirtyChannels_ & kChannels[i]) != 0) pendingSeq_[i] = seq;
    }
    dirtyChannels_ = 0;
    dirtyReportChannels_ = 0;
    if (seqOut != nullptr) *seqOut = seq;
    return true;
}

void BriselStateReadRequests::FailObserveBegin(const PendingRead& begin, const BriselOperationResult& result) {
    observeFailedSeq_ = begin.seq;
    // Dirty observed channels are moved to the observe-failed set instead of being read.
    // TakeResult reports them failed, and reported ones take the observe error as their text.
    const int moved = dirtyChannels_ & observedChannels_;
    observeFailedChannels_ |= moved;
    observeFailedReportChannels_ |= dirtyReportChannels_ & moved;
    if (moved != 0) {
        observeFailureReport_ = observeError_;
        for (int i = 0; i < kBriselStateReadChannelCount; ++i) {
            if ((moved & dirtyReportChannels_ & kChannels[i]) != 0) channelText_[i] = observeError_;
        }
    }
    dirtyChannels_ &= ~moved;
    dirtyReportChannels_ &= ~moved;
    // Reads that only observed channels wait for cannot give them usable state now.
    for (PendingRead& read : pendingReads_) {
        // A read is ended when it answers no unobserved channel. If Cancel succeeds it never left
        // the queue and is settled at once; otherwise settlement waits for its answer.
        if (read.type != readType_ || (CurrentChannels(read) & ~observedChannels_) != 0) continue;
        read.done = true;
        read.text = result.message;
        if (queue_->Cancel(read.seq, readType_)) read.settled = true;
    }
}

bool BriselStateReadRequests::HandleOperationResult(const BriselOperationResult& result) {
    if (result.kind != readType_ && result.kind != observeBeginType_ && result.kind != observeEndType_) return false;
    // A result of another connection belongs to this flavour but is stale, so it is consumed
    // without effect.
    if (result.connectionId != connectionId_) return true;
    if (result.stateSyncFailure) {
        // A sync failure older than the newest accepted version, or one arriving while nothing is
        // observed, is ignored.
        if (observedChannels_ != 0 && result.readVersion >= readVersionMark_) {
            readVersionMark_ = result.readVersion;
            lastError_ = result.message;
        }
        return true;
    }
    auto it = pendingReads_.begin();
    while (it != pendingReads_.end() && it->seq != result.seq) ++it;
    if (it == pendingReads_.end()) return false;
    const bool succeeded = result.status == kBriselOperationSucceeded;
    // Success alone changes nothing; AcceptSnapshot handles the snapshot that follows.
    if (it->type == readType_ && succeeded) return true;  // the snapshot follows
    if (it->type == observeBeginType_) {
        // A copy, since FailObserveBegin needs it after the list entry is erased.
        const PendingRead begin = *it;
        pendingReads_.erase(it);
        if (observedChannels_ != 0 && begin.observeEpoch == observeEpoch_) {
            observeEstablished_ = succeeded;
            observeError_ = succeeded ? std::string()
                                      : (result.message.empty() ? std::string(kBriselStateObservationNotReady) : result.message);
            if (succeeded) {
                observeFailedSeq_ = 0;
            } else {
                FailObserveBegin(begin, result);
            }
        }
        return true;
    }
    if (it->type == observeEndType_) {
        pendingReads_.erase(it);
        return true;
    }
    // A failed read.
    if (!it->reported && CurrentChannels(*it) != 0 &&
        (result.readVersion == 0 || result.readVersion >= readVersionMark_)) {
        if (result.readVersion > readVersionMark_) readVersionMark_ = result.readVersion;
        lastError_ = result.message;
    }
    // The read stays listed until TakeResult reports it.
    it->done = true;
    it->failed = true;
    it->settled = true;
    it->text = result.message;
    return true;
}

bool BriselStateReadRequests::AcceptSnapshot(std::uint64_t connectionId, std::uint64_t readVersion,
                                             std::uint64_t requestSeq, bool ready) {
    if (connectionId == 0 || connectionId != connectionId_) return false;
    // With requestSeq 0, only the connection and the version are checked.
    if (requestSeq != 0) {
        PendingRead* read = FindPending(requestSeq);
        if (read == nullptr) return false;
        read->settled = true;
        // A snapshot for an already reported read settles it, so TakeResult can drop it, but the
        // snapshot is refused.
        if (read->reported) return false;
        read->done = true;
        read->ready = ready;
        // A read that answers nothing any more is marked done, but its snapshot is refused.
        if (CurrentChannels(*read) == 0) return false;
    }
    // Example: with the mark at 7, version 5 is refused, and 7 or 9 is accepted and becomes the
    // mark.
    if (readVersion < readVersionMark_) return false;
    readVersionMark_ = readVersion;
    lastError_.clear();
    lastSnapshotReady_ = ready;
    return true;
}

BriselStateReadResult BriselStateReadRequests::TakeResult() {
    BriselStateReadResult result;
    const int observeFailed = enabledChannels_ & observeFailedChannels_;
    result.failedChannels = observeFailed;
    // Observe failures since the last call share a single error text, added once.
    if ((observeFailed & observeFailedReportChannels_) != 0) result.errors.push_back(observeFailureReport_);
    observeFailedChannels_ = 0;
    observeFailedReportChannels_ = 0;
    observeFailureReport_.clear();

    for (auto it = pendingReads_.begin(); it != pendingReads_.end();) {
        PendingRead& read = *it;
        if (read.type != readType_ || !read.done) {
            ++it;
            continue;
        }
        if (read.reported) {
            // Reported reads stay only until they are settled.
            it = read.settled ? pendingReads_.erase(it) : std::next(it);
            continue;
        }
        const int current = CurrentChannels(read);
        bool errorQueued = false;
        for (int i = 0; i < kBriselStateReadChannelCount; ++i) {
            const int channel = kChannels[i];
            // A channel is reported only by the read it last waited on; older reads that still
            // cover it are skipped.
            if ((current & channel) == 0 || pendingSeq_[i] != read.seq) continue;
            pendingSeq_[i] = 0;
            const bool observed = (observedChannels_ & channel) != 0;
            const bool reports = (read.reportChannels & channel) != 0;
            // A channel fails when its own read failed and the channel reports errors, when the
            // connection has a last error, or when it is observed but observation is not
            // established.
            const bool failed = (read.failed && reports) || !lastError_.empty() || (observed && !observeEstablished_);
            if (!failed) {
                // Ready needs both this read's snapshot and the latest accepted snapshot to be
                // ready.
                if (read.ready && lastSnapshotReady_) {
                    result.readyChannels |= channel;
                } else {
                    result.unavailableChannels |= channel;
                }
                channelText_[i].clear();
                continue;
            }
            // Text priority: the connection's last error, then the observe error for observed
            // channels, then the read's own text, then the not-ready message.
            std::string text = !lastError_.empty()                   ? lastError_
                               : observed && !observeError_.empty() ? observeError_
                               : !read.text.empty()                 ? read.text
                                                                    : std::string(kBriselStateObservationNotReady);
            result.failedChannels |= channel;
            if (reports) {
                // One error per read, however many of its channels fail.
                if (!errorQueued) {
                    result.errors.push_back(read.failed && !read.text.empty() ? read.text : text);
                    errorQueued = true;
                }
                channelText_[i] = std::move(text);
            }
        }
        read.reported = true;
        // An unsettled read remains listed so its late answer can still settle it.
        it = read.settled ? pendingReads_.erase(it) : std::next(it);
    }
    return result;
}

}  // namespace brisel
