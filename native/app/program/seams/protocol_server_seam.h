#pragma once
// What the run function's tick, dispatch and shutdown use of the protocol server (adapter in
// protocol_server_seam.cpp): the connection, the plug-in's queued messages, the workspace input
// handoff and the stop.

#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brisel {
class BriselProtocolRuntimeServer;
}

namespace brisel::seam {

class ProtocolServer {
public:
    virtual ~ProtocolServer() = default;

    virtual bool IsConnected() const = 0;
    virtual std::uint64_t ConnectionId() const = 0;
    virtual bool IsPluginStopping() const = 0;
    // Fails every queued and in-flight request, then joins the worker.
    virtual void Stop() = 0;

    virtual bool TakeProductAction(nlohmann::json* out) = 0;
    virtual bool TakeOperationResult(BriselOperationResult* out) = 0;
    virtual bool TakeRecordingSnapshot(BriselRecordingSnapshot* out) = 0;
    virtual bool TakeRecordingFailure(std::string* out) = 0;
    virtual bool TakeToolNamesSnapshot(BriselToolNamesSnapshot* out) = 0;
    virtual bool TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot* out) = 0;

    virtual void BeginWorkspaceInputHandoff(std::uint64_t handoffId, const std::function<void()>& onBegin) = 0;
    virtual void MarkWorkspaceInputHandoffReleased(std::uint64_t handoffId) = 0;
    // kBriselHandoffPending while the plug-in has not answered.
    virtual int PollWorkspaceInputHandoff(std::uint64_t handoffId) = 0;
    virtual void ClearWorkspaceInputHandoff() = 0;
};

// Forwards to `server`, which must outlive the adapter.
std::unique_ptr<ProtocolServer> AdaptProtocolServer(BriselProtocolRuntimeServer& server);

}  // namespace brisel::seam
