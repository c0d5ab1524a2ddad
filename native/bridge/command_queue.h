#pragma once
// The one road by which requests leave for the plug-in: numbered, kept in arrival order, with
// previews and keyboard colour steps coalesced and a last slot kept for state reads while they are due.

#include "native/bridge/command_catalog_traits.h"
#include "native/bridge/plugin_request.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace brisel {

inline constexpr std::size_t kBriselCommandQueueMaxCapacity = 64;
inline constexpr std::size_t kBriselCommandQueueSlotResultExtra = 64;  // slot results beyond the capacity

class BriselCommandQueue : public BriselCommandSink {
public:
    // Capacity 0 becomes 1, above 64 becomes 64.
    explicit BriselCommandQueue(std::size_t capacity, BriselCommandTraitsLookup commands = nullptr);
    ~BriselCommandQueue() override = default;
    BriselCommandQueue(const BriselCommandQueue&) = delete;
    BriselCommandQueue& operator=(const BriselCommandQueue&) = delete;

    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override;

    // Withdraws a queued request of a cancellable type (15, 21, 27, 28) matching seq and type.
    bool Cancel(std::uint64_t seq, int type);
    void SetStateReadReservation(bool reserved);
    bool CanAccept();
    std::size_t Capacity();
    std::size_t Size();

    // Protocol worker: the oldest request, only while nothing is in flight.
    bool TakeNext(BriselPluginRequest* out);
    void FinishInFlight(std::uint64_t seq);
    // Removes the oldest queued request whatever is in flight.
    bool PopFront(BriselPluginRequest* out);
    // True as soon as a request is queued; does not look at the request in flight.
    bool WaitForRequest(std::int64_t timeoutMs);

    // The command catalogue's traits of a command id; false when unknown or no catalogue was given.
    bool FindCommandTraits(std::string_view id, BriselCommandTraits* traits) const;

    // Frees every queued request (teardown).
    void DestroySlots();

private:
    static constexpr std::size_t kSlotCount = kBriselCommandQueueMaxCapacity + kBriselCommandQueueSlotResultExtra;

    void RemoveAt(std::size_t index);
    void Append(BriselPluginRequest&& request);
    bool RemoveOldestPreview();
    bool HasPreview() const;
    bool IsBusyExperimentalCommand(const BriselPluginRequest& request) const;
    int Accept(std::uint64_t seq, std::uint64_t* seqOut);

    std::array<BriselPluginRequest, kSlotCount> slots_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::size_t capacity_;
    std::size_t count_ = 0;
    std::uint64_t inFlightSeq_ = 0;
    bool readReservation_ = false;
    std::uint64_t nextSeq_ = 1;
    BriselCommandTraitsLookup commands_;
};

}  // namespace brisel
