/*
 * Keeps one request set per flavour (brush and colour) and turns demand changes into observe begin
 * and end requests and reads on each set's connection. SetDemand or UpdateDemand records the
 * demand and flags which observe request is due. Request marks channels stale and pumps. Pump
 * alternates Step between the two sets until neither makes progress. After each change,
 * UpdateQueueReservation holds the queue's reservation while either set still has a due observe
 * request or dirty channels.
 */
#include "native/bridge/state_read_scheduler.h"

namespace brisel {

BriselStateReadScheduler::BriselStateReadScheduler(BriselCommandQueue* queue, BriselStateReadRequests* brush,
                                                   BriselStateReadRequests* color)
    : queue_(queue) {
    brush_.requests = brush;
    brush_.brush = true;
    color_.requests = color;
    color_.brush = false;
}

// The reservation is turned off whatever is still due, so any observation left open stays open.
BriselStateReadScheduler::~BriselStateReadScheduler() { queue_->SetStateReadReservation(false); }

bool BriselStateReadScheduler::IsActiveSinkCurrent(const RequestSet& set) const {
    // A zero connection means unbound, so an unbound set is never current.
    return set.connectionId != 0 && set.observedConnection == set.connectionId;
}

bool BriselStateReadScheduler::IsActiveSinkCurrent(bool color) const { return IsActiveSinkCurrent(Set(color)); }

bool BriselStateReadScheduler::IsBusy() const { return brush_.needObserveEnd || color_.needObserveEnd; }

void BriselStateReadScheduler::SetDemand(bool color, std::uint64_t connectionId, int channels, int observedChannels) {
    RequestSet& set = Set(color);
    set.armed = true;
    // A new connection voids everything learnt on the old one; clearing observedConnection forces
    // a fresh observe begin there.
    if (connectionId != set.connectionId) {
        set.observedConnection = 0;
        set.connectionId = connectionId;
        set.channels = set.observedChannels = set.newlyObservedChannels = 0;
        set.needObserveEnd = set.needObserveBegin = set.reobserve = false;
    }
    const int observedBefore = set.observedChannels;
    set.channels = channels;
    // Only wanted channels can be observed: channels 0b0101 with observedChannels 0b0011 give
    // 0b0001.
    set.observedChannels = channels & observedChannels;
    set.requests->SetDemand(connectionId, channels, set.observedChannels);
    // Channels that stopped being observed lose their pending restart.
    set.newlyObservedChannels &= set.observedChannels;
    if (connectionId != 0) {
        // Only the edges matter: some to none needs an end and cancels any begin, none to some
        // needs a begin.
        if (observedBefore != 0 && set.observedChannels == 0) {
            set.needObserveEnd = true;
            set.needObserveBegin = set.reobserve = false;
            set.newlyObservedChannels = 0;
        } else if (observedBefore == 0 && set.observedChannels != 0) {
            set.needObserveBegin = true;
        }
    }
    BriselStateReadRequests& requests = *set.requests;
    // Observation failed: a channel that starts to be observed is worth another observe begin.
    if (requests.ConnectionId() != 0 && (requests.ObservedChannels() & requests.ObserveRetryChannels()) != 0 &&
        !requests.ObserveError().empty() && !requests.HasPendingObserveBegin()) {
        // Only channels this call started observing are added: before 0b0001 and now 0b0011 add
        // 0b0010.
        set.newlyObservedChannels |= set.observedChannels & ~observedBefore;
    }
    // Retry channels count once, so a later demand does not restart the observation again.
    requests.ClearObserveRetryChannels();
    set.reobserve = set.newlyObservedChannels != 0;
    UpdateQueueReservation();
}

void BriselStateReadScheduler::UpdateDemand(bool color, std::uint64_t connectionId, int channels, int observedChannels) {
    SetDemand(color, connectionId, channels, observedChannels);
    // SetDemand arms the set first; disarming afterwards keeps Step idle until the tick calls
    // SetDemand.
    Set(color).armed = false;
}

bool BriselStateReadScheduler::Request(bool color, int channels, int reportChannels, std::uint64_t* pendingSeqOut) {
    if (pendingSeqOut != nullptr) *pendingSeqOut = 0;
    BriselStateReadRequests& requests = *Set(color).requests;
    if (!requests.Invalidate(channels, reportChannels)) return false;
    UpdateQueueReservation();
    Pump();
    // No seq is reported while a requested channel is still dirty, since no read answers it yet.
    if (pendingSeqOut == nullptr || (requests.DirtyChannels() & channels) != 0) return true;
    // The first requested channel with a pending read wins: channels 6 check 2, then 4.
    for (int channel : {1, 2, 4, 8}) {
        if ((channels & channel) != 0 && requests.PendingSeq(channel) != 0) {
            *pendingSeqOut = requests.PendingSeq(channel);
            break;
        }
    }
    return true;
}

bool BriselStateReadScheduler::SendObserveBegin(RequestSet& set) {
    const BriselPluginRequest begin =
        set.brush ? BriselMakeBrushStateObserveBeginRequest() : BriselMakeColorStateObserveBeginRequest();
    if (set.requests->Enqueue(begin, nullptr) != kBriselEnqueueAccepted) return false;
    // The connection is recorded only once the begin is accepted, so a refused begin is retried on
    // a later step.
    set.observedConnection = set.connectionId;
    return true;
}

bool BriselStateReadScheduler::Step(RequestSet& set) {
    // True means this set made progress (sent something or settled a flag); false tells Pump to
    // try the other set.
    if (set.connectionId == 0 || !set.armed) return false;
    if (set.needObserveEnd) {
        // An observation never started on this connection needs no end message; the flag is still
        // cleared.
        if (set.observedConnection == set.connectionId) {
            if (!queue_->CanAccept()) return false;
            const BriselPluginRequest end =
                set.brush ? BriselMakeBrushStateObserveEndRequest() : BriselMakeColorStateObserveEndRequest();
            if (set.requests->Enqueue(end, nullptr) != kBriselEnqueueAccepted) return false;
            set.observedConnection = 0;
        }
        set.needObserveEnd = false;
        return true;
    }
    // With no observe work due, the step issues one read if a channel is dirty and the queue has
    // room.
    if (set.observedChannels == 0 || (!set.needObserveBegin && !set.reobserve)) {
        std::uint64_t seq = 0;
        return set.requests->DirtyChannels() != 0 && queue_->CanAccept() && set.requests->IssueRead(&seq);
    }
    // A restart is sent even when this connection is already observed.
    if (set.reobserve || !IsActiveSinkCurrent(set)) {
        if (!queue_->CanAccept() || !SendObserveBegin(set)) return false;
    }
    // A restarted observation may have missed changes: read the observed channels once more.
    if (set.reobserve) set.requests->Invalidate(set.observedChannels, 0);
    set.needObserveBegin = set.reobserve = false;
    set.newlyObservedChannels = 0;
    return true;
}

void BriselStateReadScheduler::Pump() {
    // Whichever set progresses hands the next first try to the other; a step where neither
    // progresses ends the pump early.
    for (int step = 0; step < kBriselStateReadPumpSteps; ++step) {
        RequestSet& first = brushTurn_ ? brush_ : color_;
        RequestSet& second = brushTurn_ ? color_ : brush_;
        if (Step(first)) {
            brushTurn_ = !brushTurn_;
        } else if (!Step(second)) {
            break;
        }
    }
    UpdateQueueReservation();
}

bool BriselStateReadScheduler::NeedsReservation(const RequestSet& set) const {
    if (set.connectionId == 0) return false;
    // Mirrors the work Step can do, but ignores armed, so a disarmed set with work still holds the
    // reservation.
    return set.needObserveEnd || (set.observedChannels != 0 && (set.needObserveBegin || set.reobserve)) ||
           set.requests->DirtyChannels() != 0;
}

void BriselStateReadScheduler::UpdateQueueReservation() {
    queue_->SetStateReadReservation(NeedsReservation(brush_) || NeedsReservation(color_));
}

}  // namespace brisel
