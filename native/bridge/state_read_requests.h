#pragma once
// Brush or colour state reads for the HUD components (channels 1, 2, 4, 8): one read covers every
// channel that went stale, an observation makes the plug-in push snapshots while a channel wants to
// stay current, and snapshots and completions are matched to the reads they answer. Decorates the
// command queue; UI thread only.

#include "native/bridge/command_queue.h"
#include "native/bridge/plugin_request.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace brisel {

inline constexpr const char* kBriselStateObservationNotReady = "Photoshop state observation is not ready";
inline constexpr int kBriselStateReadChannelCount = 4;

// What happened to the channels since the last TakeResult.
struct BriselStateReadResult {
    int readyChannels = 0;        // read completed with a usable snapshot
    int failedChannels = 0;
    int unavailableChannels = 0;  // read completed, but the snapshot was not ready (no document)
    std::vector<std::string> errors;
};

class BriselStateReadRequests : public BriselCommandSink {
public:
    // A read, an observe begin or an observe end of this object, queued, in flight or not yet reported.
    struct PendingRead {
        std::uint64_t seq = 0;
        int type = 0;
        std::uint64_t connectionId = 0;
        int channels = 0;
        int reportChannels = 0;
        std::array<std::uint64_t, kBriselStateReadChannelCount> generations{};
        std::uint64_t observeEpoch = 0;
        bool done = false;     // an answer arrived
        bool failed = false;   // the answer was an error
        bool settled = false;  // no longer queued or in flight
        bool reported = false;
        bool ready = true;  // the answering snapshot's ready flag
        std::string text;
    };

    BriselStateReadRequests(BriselCommandQueue* queue, bool brush);

    // Takes only this flavour's read, observe begin and observe end, and only while bound.
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override;

    void SetDemand(std::uint64_t connectionId, int channels, int observedChannels);
    bool Invalidate(int channels, int reportChannels);
    bool IssueRead(std::uint64_t* seqOut);
    bool HandleOperationResult(const BriselOperationResult& result);
    bool AcceptSnapshot(std::uint64_t connectionId, std::uint64_t readVersion, std::uint64_t requestSeq, bool ready);
    BriselStateReadResult TakeResult();
    // The read's channels still enabled and not declared stale since it was issued.
    int CurrentChannels(const PendingRead& read) const;
    bool HasPendingObserveBegin() const;

    // What the scheduler reads of the object.
    std::uint64_t ConnectionId() const { return connectionId_; }
    int EnabledChannels() const { return enabledChannels_; }
    int ObservedChannels() const { return observedChannels_; }
    int DirtyChannels() const { return dirtyChannels_; }
    int ObserveRetryChannels() const { return observeRetryChannels_; }
    void ClearObserveRetryChannels() { observeRetryChannels_ = 0; }
    const std::string& ObserveError() const { return observeError_; }
    // The failure of the last read or "state.sync.failed" of the connection; cleared by a snapshot.
    const std::string& LastError() const { return lastError_; }
    bool ObserveEstablished() const { return observeEstablished_; }
    // The read that will answer one channel (1, 2, 4 or 8); 0 = none.
    std::uint64_t PendingSeq(int channel) const;
    const std::string& ChannelText(int channel) const;
    std::size_t PendingCount() const { return pendingReads_.size(); }

private:
    PendingRead* FindPending(std::uint64_t seq);
    void MarkStale(int channels);
    void CancelStaleReads();
    void Rebind(std::uint64_t connectionId);
    void FailObserveBegin(const PendingRead& begin, const BriselOperationResult& result);

    BriselCommandQueue* queue_;
    int readType_;
    int observeBeginType_;
    int observeEndType_;
    std::uint64_t connectionId_ = 0;
    std::uint64_t readVersionMark_ = 0;
    std::uint64_t observeEpoch_ = 0;
    std::uint64_t observeFailedSeq_ = 0;
    int enabledChannels_ = 0;
    int observedChannels_ = 0;
    int observeRetryChannels_ = 0;
    int dirtyChannels_ = 0;
    int dirtyReportChannels_ = 0;
    int observeFailedChannels_ = 0;
    int observeFailedReportChannels_ = 0;
    std::array<std::uint64_t, kBriselStateReadChannelCount> generation_{};
    std::array<std::uint64_t, kBriselStateReadChannelCount> pendingSeq_{};
    std::array<std::string, kBriselStateReadChannelCount> channelText_;
    std::list<PendingRead> pendingReads_;
    bool observeEstablished_ = false;
    bool lastSnapshotReady_ = false;
    std::string lastError_;
    std::string observeError_;
    std::string observeFailureReport_;
};

}  // namespace brisel
