#pragma once
// Drives the brush and colour state-read request objects in turns from the UI tick: starts and
// ends observation as the demand changes, issues one read for every stale channel, and keeps the
// command queue's state-read reservation on while anything of it is due.

#include "native/bridge/command_queue.h"
#include "native/bridge/state_read_requests.h"

#include <cstdint>

namespace brisel {

inline constexpr int kBriselStateReadPumpSteps = 12;

class BriselStateReadScheduler {
public:
    BriselStateReadScheduler(BriselCommandQueue* queue, BriselStateReadRequests* brush, BriselStateReadRequests* color);
    // Turns the queue's reservation off.
    ~BriselStateReadScheduler();
    BriselStateReadScheduler(const BriselStateReadScheduler&) = delete;
    BriselStateReadScheduler& operator=(const BriselStateReadScheduler&) = delete;

    // One flavour's demand: the wanted channels and which of them to keep observed. Arms the flavour.
    void SetDemand(bool color, std::uint64_t connectionId, int channels, int observedChannels);
    // SetDemand without arming: connection changes take effect before completions are routed, and
    // nothing is sent until the tick sets the demand again.
    void UpdateDemand(bool color, std::uint64_t connectionId, int channels, int observedChannels);
    // Declares channels stale and pumps; *pendingSeqOut is the read that will answer them, 0 when
    // none could be issued yet. False when the flavour is unbound or no channel is enabled.
    bool Request(bool color, int channels, int reportChannels, std::uint64_t* pendingSeqOut);
    void Pump();
    void UpdateQueueReservation();
    // The flavour is bound and its observation was started on its connection.
    bool IsActiveSinkCurrent(bool color) const;
    // An observe end is still to be sent.
    bool IsBusy() const;

private:
    struct RequestSet {
        BriselStateReadRequests* requests = nullptr;
        bool brush = true;
        std::uint64_t observedConnection = 0;  // where the last observe begin went
        std::uint64_t connectionId = 0;
        int channels = 0;
        int observedChannels = 0;
        int newlyObservedChannels = 0;
        bool needObserveEnd = false;
        bool needObserveBegin = false;
        bool reobserve = false;
        bool armed = true;
    };

    RequestSet& Set(bool color) { return color ? color_ : brush_; }
    const RequestSet& Set(bool color) const { return color ? color_ : brush_; }
    bool IsActiveSinkCurrent(const RequestSet& set) const;
    bool Step(RequestSet& set);
    bool SendObserveBegin(RequestSet& set);
    bool NeedsReservation(const RequestSet& set) const;

    BriselCommandQueue* queue_;
    RequestSet brush_;
    RequestSet color_;
    bool brushTurn_ = true;
};

}  // namespace brisel
