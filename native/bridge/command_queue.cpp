/*
 * Holds outgoing plug-in requests in a fixed array of slots guarded by one mutex, kept in arrival
 * order with index 0 as the oldest. Producers call Enqueue, which numbers each request and applies
 * the merge, coalescing and room rules. The protocol worker waits with WaitForRequest, takes the
 * head with TakeNext and releases it with FinishInFlight, so only one request is in flight at a
 * time. A condition variable wakes the worker on each accepted request.
 */
#include "native/bridge/command_queue.h"

#include <chrono>
#include <utility>

namespace brisel {
namespace {

bool IsReservedType(int type) {
    switch (type) {
        case kBriselRequestBrushState:
        case kBriselRequestBrushStateObserveBegin:
        case kBriselRequestBrushStateObserveEnd:
        case kBriselRequestBrushPresetSlotResult:
        case kBriselRequestColorState:
        case kBriselRequestColorStateObserveBegin:
        case kBriselRequestColorStateObserveEnd:
            return true;
        default:
            return false;
    }
}

bool IsCancellableType(int type) {
    constexpr std::uint32_t kCancellableMask = 0x18208000u;  // types 15, 21, 27, 28
    // Bit n of the mask marks type n; types outside 0 to kBriselLastRequestType are never
    // cancellable.
    return type >= 0 && type <= kBriselLastRequestType && ((kCancellableMask >> type) & 1u) != 0;
}

}  // namespace

BriselCommandQueue::BriselCommandQueue(std::size_t capacity, BriselCommandTraitsLookup commands)
    : capacity_(capacity == 0 ? 1 : (capacity > kBriselCommandQueueMaxCapacity ? kBriselCommandQueueMaxCapacity : capacity)),
      commands_(commands) {}

bool BriselCommandQueue::FindCommandTraits(std::string_view id, BriselCommandTraits* traits) const {
    BriselCommandTraits found;
    // The lookup writes into a local, so the caller's traits stay untouched when the id is
    // unknown.
    if (commands_ == nullptr || !commands_(id, &found)) return false;
    if (traits != nullptr) *traits = found;
    return true;
}

bool BriselCommandQueue::IsBusyExperimentalCommand(const BriselPluginRequest& request) const {
    // The queue counts as busy while anything is queued or in flight; only quick-action commands
    // whose catalogue traits mark them experimental are refused then.
    if (count_ == 0 && inFlightSeq_ == 0) return false;
    if (request.type != kBriselRequestQuickAction || request.kind != "command") return false;
    BriselCommandTraits traits;
    return FindCommandTraits(request.action, &traits) && traits.experimental;
}

bool BriselCommandQueue::HasPreview() const {
    for (std::size_t i = 0; i < count_; ++i) {
        if (BriselIsBrushPreviewType(slots_[i].type)) return true;
    }
    return false;
}

void BriselCommandQueue::RemoveAt(std::size_t index) {
    // Shifting down keeps arrival order; the vacated last slot is reset to a default request.
    for (std::size_t i = index; i + 1 < count_; ++i) slots_[i] = std::move(slots_[i + 1]);
    --count_;
    slots_[count_] = BriselPluginRequest{};
}

void BriselCommandQueue::Append(BriselPluginRequest&& request) {
    slots_[count_] = std::move(request);
    ++count_;
}

bool BriselCommandQueue::RemoveOldestPreview() {
    for (std::size_t i = 0; i < count_; ++i) {
        if (BriselIsBrushPreviewType(slots_[i].type)) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

int BriselCommandQueue::Accept(std::uint64_t seq, std::uint64_t* seqOut) {
    available_.notify_one();
    if (seqOut != nullptr) *seqOut = seq;
    return kBriselEnqueueAccepted;
}

int BriselCommandQueue::Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) {
    std::lock_guard<std::mutex> lock(mutex_);
    // seqOut is zeroed first, so every refusal reports 0.
    if (seqOut != nullptr) *seqOut = 0;
    if (!BriselIsSendablePluginRequest(request)) return kBriselEnqueueInvalid;
    if (IsBusyExperimentalCommand(request)) return kBriselEnqueueBusy;

    // Keyboard colour steps: the newest queued step of the same connection takes the new colour.
    if (request.type == kBriselRequestColorCommit && request.mergeWithQueued && request.connectionId != 0 && count_ > 0) {
        // Only the newest queued request is examined; the merged request keeps its sequence number
        // and its place, and the caller receives that older number.
        BriselPluginRequest& newest = slots_[count_ - 1];
        if (newest.type == kBriselRequestColorCommit && newest.mergeWithQueued &&
            newest.connectionId == request.connectionId) {
            newest.oklchL = request.oklchL;
            newest.oklchC = request.oklchC;
            newest.oklchH = request.oklchH;
            newest.rgbR = request.rgbR;
            newest.rgbG = request.rgbG;
            newest.rgbB = request.rgbB;
            if (seqOut != nullptr) *seqOut = newest.seq;
            return kBriselEnqueueAccepted;
        }
    }

    BriselPluginRequest copy = request;
    copy.seq = nextSeq_++;  // used up even when refused below
    const std::uint64_t seq = copy.seq;
    // Under a state-read reservation, a request that is not a reserved type may not fill the last
    // slot of the capacity. Example: with capacity 8 and 7 queued, 7 + 1 >= 8, so the reservation
    // applies.
    const bool reservationApplies = readReservation_ && !IsReservedType(copy.type) && count_ + 1 >= capacity_;

    const int parameter = BriselBrushPreviewParameter(copy.type);
    if (parameter != 0) {
        // Walks back only through the trailing run of previews. A preview for the same parameter
        // is removed and the new one appended at the end, so the count does not change and no room
        // check is needed.
        for (std::size_t i = count_; i > 0; --i) {
            const int queued = BriselBrushPreviewParameter(slots_[i - 1].type);
            if (queued == 0) break;
            if (queued == parameter) {
                RemoveAt(i - 1);
                Append(std::move(copy));
                return Accept(seq, seqOut);
            }
        }
        if (reservationApplies || count_ >= capacity_) return kBriselEnqueueNoRoom;
        Append(std::move(copy));
        return Accept(seq, seqOut);
    }

    if (reservationApplies) {
        // Evicting the oldest preview helps only when exactly one slot short: the count goes from
        // capacity - 1 down to capacity - 2 and back, so the last slot stays free.
        if (count_ + 1 == capacity_ && RemoveOldestPreview()) {
            Append(std::move(copy));
            return Accept(seq, seqOut);
        }
        return kBriselEnqueueNoRoom;
    }
    // Slot results may exceed the capacity by up to 64; slots_ is sized as the maximum capacity
    // plus that extra, so this limit always fits in the array.
    const std::size_t limit =
        capacity_ + (copy.type == kBriselRequestBrushPresetSlotResult ? kBriselCommandQueueSlotResultExtra : 0);
    // At the limit, the oldest queued preview is dropped to admit the new request.
    if (count_ < limit || (count_ == limit && RemoveOldestPreview())) {
        Append(std::move(copy));
        return Accept(seq, seqOut);
    }
    return kBriselEnqueueNoRoom;
}

bool BriselCommandQueue::Cancel(std::uint64_t seq, int type) {
    // Checked before locking, since the type alone decides.
    if (!IsCancellableType(type)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < count_; ++i) {
        if (slots_[i].seq == seq && slots_[i].type == type) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

void BriselCommandQueue::SetStateReadReservation(bool reserved) {
    std::lock_guard<std::mutex> lock(mutex_);
    readReservation_ = reserved;
}

bool BriselCommandQueue::CanAccept() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Follows Enqueue's general room rule only; it ignores the reservation and the slot-result
    // extra.
    return count_ < capacity_ || (count_ == capacity_ && HasPreview());
}

std::size_t BriselCommandQueue::Capacity() {
    std::lock_guard<std::mutex> lock(mutex_);
    return capacity_;
}

std::size_t BriselCommandQueue::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

bool BriselCommandQueue::TakeNext(BriselPluginRequest* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sequence numbers start at 1, so 0 in inFlightSeq_ means nothing is in flight.
    if (inFlightSeq_ != 0 || out == nullptr || count_ == 0) return false;
    *out = std::move(slots_[0]);
    RemoveAt(0);
    inFlightSeq_ = out->seq;
    return true;
}

void BriselCommandQueue::FinishInFlight(std::uint64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A seq that does not match leaves the in-flight mark in place.
    if (inFlightSeq_ == seq) inFlightSeq_ = 0;
}

bool BriselCommandQueue::PopFront(BriselPluginRequest* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0) return false;
    // Unlike TakeNext, nothing is marked in flight.
    if (out != nullptr) *out = std::move(slots_[0]);
    RemoveAt(0);
    return true;
}

bool BriselCommandQueue::WaitForRequest(std::int64_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    Clock::time_point deadline = now;
    if (timeoutMs > 0) {
        // The deadline saturates at time_point::max when timeoutMs would overflow it; a timeout of
        // zero or less leaves the deadline at now, so only the current count is checked.
        const auto headroom = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
        deadline = timeoutMs >= headroom.count() ? Clock::time_point::max() : now + std::chrono::milliseconds(timeoutMs);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (count_ > 0) return true;
    for (;;) {
        const Clock::time_point current = Clock::now();
        if (current >= deadline) break;
        constexpr std::int64_t kOneDayMs = 86400000;
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - current);
        // Each wait is capped at one day, and the loop recomputes the remaining time, so long
        // deadlines are waited out in steps.
        if (remaining.count() > kOneDayMs) remaining = std::chrono::milliseconds(kOneDayMs);
        // A wake-up without a queued request, spurious or not, loops back to wait for the rest of
        // the time.
        if (available_.wait_for(lock, remaining) == std::cv_status::no_timeout && count_ > 0) return true;
    }
    return count_ > 0;
}

void BriselCommandQueue::DestroySlots() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Resets every slot of the array, not only the first count_.
    for (BriselPluginRequest& slot : slots_) slot = BriselPluginRequest{};
    count_ = 0;
}

}  // namespace brisel
