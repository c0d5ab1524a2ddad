#pragma once
// One "tool.names.request" to the plug-in, its outcome and the names it brought: answers with the
// display name of a tool (or why there is none) at any moment. UI thread only.

#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

struct BriselToolNameRequest {
    std::function<void(std::uint64_t requestId)> cancelHandler;
    std::uint64_t connectionId = 0;
    std::uint64_t pendingRequestId = 0;
    bool received = false;
    std::string statusText;
    std::vector<BriselToolLabel> names;

    void Request(BriselCommandSink* sink);
    void Cancel();
    // True when the completion was this request's.
    bool HandleResult(const BriselOperationResult& result);
    // Takes the names when they answer the pending request on this connection; false otherwise.
    bool ApplySnapshot(const BriselToolNamesSnapshot& snapshot);
    // Valid until the record changes.
    std::string_view DisplayName(std::string_view toolId) const;
};

}  // namespace brisel
