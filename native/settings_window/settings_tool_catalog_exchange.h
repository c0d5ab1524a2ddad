#pragma once
// The toolbar page's read of Photoshop's tool catalogue: one request at a time, whose
// acknowledgement (the result) and whose tool list (the snapshot) arrive in either order. After a
// successful result the snapshot is awaited for 5000 ms. A request still queued is cancelled; one
// already sent is abandoned, so its late answers are ignored. No Win32 here: the queue, the timer
// and the clock come through BriselToolCatalogPort.

#include "native/app/tool_catalog_request.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brisel {

inline constexpr std::uint64_t kBriselToolSnapshotWaitMs = 5000;

class BriselToolCatalogPort {
public:
    virtual ~BriselToolCatalogPort() = default;
    virtual bool HasSink() const = 0;
    // The sink's submit: 0 when accepted, *requestId then holds the sequence number.
    virtual int Submit(const BriselPluginRequest& request, std::uint64_t* requestId) = 0;
    // True when the queued request was removed (only requests not yet sent are).
    virtual bool Cancel(std::uint64_t requestId) = 0;
    // Timer 2 for the wait; false when there is no window or the timer cannot be set.
    virtual bool StartTimer(std::uint64_t milliseconds) = 0;
    virtual void StopTimer() = 0;
    virtual std::uint64_t Now() = 0;
};

// What the window does after a step.
struct BriselToolCatalogOutcome {
    bool mine = false;               // the result belonged to this exchange
    bool clearToolbarStatus = false; // clear the window's status text when the toolbar page is current
    bool sync = false;               // run the control sync
    bool takeTools = false;          // take groups and extraTools as the new tool list
    std::vector<BriselToolCatalogGroup> groups;
    std::vector<BriselToolCatalogTool> extraTools;
};

class BriselToolCatalogExchange {
public:
    explicit BriselToolCatalogExchange(BriselToolCatalogPort& port) : port_(port) {}

    bool Pending() const noexcept { return toolCatalogRequest.requestId != 0; }

    BriselToolCatalogOutcome Start(std::uint64_t connectionId);
    BriselToolCatalogOutcome HandleResult(const BriselOperationResult& result, std::uint64_t connectionId);
    BriselToolCatalogOutcome HandleSnapshot(const BriselToolbarToolsSnapshot& snapshot, std::uint64_t connectionId);
    BriselToolCatalogOutcome HandleTimer();
    // giveUp: the request was answered (or failed), so it is abandoned rather than cancelled in the queue.
    // True when the toolbar page needs a sync.
    bool EndWait(bool giveUp);
    // A new connection ends the request; true when one was pending.
    bool ChangeConnection();

    BriselToolCatalogRequest toolCatalogRequest;
    std::uint64_t lastAbandonedToolRequest = 0;
    std::uint64_t toolSnapshotDeadline = 0;
    std::string toolStatusText;

private:
    BriselToolCatalogOutcome Finish();

    BriselToolCatalogPort& port_;
};

}  // namespace brisel
