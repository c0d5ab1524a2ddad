/*
 * Wraps a BriselProtocolRuntimeServer behind the seam::ProtocolServer interface so the run
 * function's code can use a fake server. The adapter holds only a reference to a server owned by
 * the caller. Each override forwards to the server member of the same name, including the Take
 * methods, which fill the caller's out pointer and report whether anything was taken.
 */
#include "native/app/program/seams/protocol_server_seam.h"

#include "native/bridge/protocol_runtime_server.h"

namespace brisel::seam {
namespace {

// Holds no state of its own, so the connection and handoff state live entirely in the server.
class ProtocolServerAdapter final : public ProtocolServer {
public:
    explicit ProtocolServerAdapter(BriselProtocolRuntimeServer& server) : server_(server) {}

    bool IsConnected() const override { return server_.IsConnected(); }
    std::uint64_t ConnectionId() const override { return server_.ConnectionId(); }
    bool IsPluginStopping() const override { return server_.IsPluginStopping(); }
    void Stop() override { server_.Stop(); }

    bool TakeProductAction(nlohmann::json* out) override { return server_.TakeProductAction(out); }
    bool TakeOperationResult(BriselOperationResult* out) override { return server_.TakeOperationResult(out); }
    bool TakeRecordingSnapshot(BriselRecordingSnapshot* out) override { return server_.TakeRecordingSnapshot(out); }
    bool TakeRecordingFailure(std::string* out) override { return server_.TakeRecordingFailure(out); }
    bool TakeToolNamesSnapshot(BriselToolNamesSnapshot* out) override { return server_.TakeToolNamesSnapshot(out); }
    bool TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot* out) override {
        return server_.TakeToolbarToolsSnapshot(out);
    }

    // onBegin is passed on by const reference, so the adapter never copies or keeps it.
    void BeginWorkspaceInputHandoff(std::uint64_t handoffId, const std::function<void()>& onBegin) override {
        server_.BeginWorkspaceInputHandoff(handoffId, onBegin);
    }
    void MarkWorkspaceInputHandoffReleased(std::uint64_t handoffId) override {
        server_.MarkWorkspaceInputHandoffReleased(handoffId);
    }
    // The int result is returned as is, including the pending value.
    int PollWorkspaceInputHandoff(std::uint64_t handoffId) override { return server_.PollWorkspaceInputHandoff(handoffId); }
    void ClearWorkspaceInputHandoff() override { server_.ClearWorkspaceInputHandoff(); }

private:
    BriselProtocolRuntimeServer& server_;
};

}  // namespace

// The returned adapter refers to `server` and does nothing to keep it alive.
std::unique_ptr<ProtocolServer> AdaptProtocolServer(BriselProtocolRuntimeServer& server) {
    return std::make_unique<ProtocolServerAdapter>(server);
}

}  // namespace brisel::seam
