/*
 * Tracks one tool-names request to the plug-in for one connection. Request enqueues it and records
 * the sequence number. HandleResult accepts only a completion matching the kind, sequence and
 * connection: success keeps waiting for the snapshot, while failure resets and stores the message.
 * ApplySnapshot takes the names only once per pending request. DisplayName answers with a found
 * name, otherwise the status text, otherwise a received or loading message. Cancel notifies the
 * handler of the pending id and resets everything.
 */
#include "native/document_toolbar/tool_name_request.h"

namespace brisel {

void BriselToolNameRequest::Request(BriselCommandSink* sink) {
    // With no connection or sink only the status is set; any earlier pending id is left as it was.
    if (connectionId == 0 || sink == nullptr) {
        statusText = "Tool name unavailable: Photoshop is not connected.";
        return;
    }
    BriselPluginRequest request = BriselMakeToolNamesRequest();
    request.connectionId = connectionId;
    std::uint64_t sequence = 0;
    // A rejected enqueue clears the pending id, so later results and snapshots for the old id no
    // longer match.
    if (sink->Enqueue(request, &sequence) != kBriselEnqueueAccepted) {
        pendingRequestId = 0;
        statusText = "Tool name unavailable: metadata request could not be queued.";
        return;
    }
    pendingRequestId = sequence;
}

void BriselToolNameRequest::Cancel() {
    if (pendingRequestId != 0 && cancelHandler) cancelHandler(pendingRequestId);
    pendingRequestId = 0;
    received = false;
    statusText.clear();
    names.clear();
}

bool BriselToolNameRequest::HandleResult(const BriselOperationResult& result) {
    if (result.kind != kBriselRequestToolNames || pendingRequestId == 0 || result.seq != pendingRequestId ||
        result.connectionId != connectionId) {
        return false;
    }
    // Success changes nothing here; the names arrive later through ApplySnapshot.
    if (result.status == kBriselOperationSucceeded) return true;
    pendingRequestId = 0;
    received = false;
    names.clear();
    statusText = "Tool name unavailable: " + result.message;
    return true;
}

bool BriselToolNameRequest::ApplySnapshot(const BriselToolNamesSnapshot& snapshot) {
    // The received check ensures that only the first matching snapshot for a request is applied.
    if (pendingRequestId == 0 || received || snapshot.requestSeq != pendingRequestId ||
        snapshot.connectionId != connectionId) {
        return false;
    }
    names = snapshot.tools;
    received = true;
    statusText.clear();
    return true;
}

std::string_view BriselToolNameRequest::DisplayName(std::string_view toolId) const {
    for (const BriselToolLabel& name : names) {
        if (name.toolRef == toolId) return name.label;
    }
    // A lookup miss reports the failure text first, then distinguishes names that have arrived
    // from names still loading.
    if (!statusText.empty()) return statusText;
    return received ? std::string_view("Tool name unavailable in Photoshop.") : std::string_view("Loading tool name...");
}

}  // namespace brisel
