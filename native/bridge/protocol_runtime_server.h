#pragma once
// The companion's end of the plug-in link. One worker thread listens for the plug-in, sends the
// queued requests one at a time, waits for their replies and routes what arrives; the UI thread
// only polls the take operations and the connection id. See README.md for the flow and lock order.

#include "native/bridge/command_queue.h"
#include "native/bridge/operation_result_queue.h"
#include "native/bridge/protocol_session.h"
#include "native/bridge/snapshot_mailboxes.h"
#include "native/bridge/websocket_loopback_bridge.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace brisel {

// Workspace input handoff outcomes.
inline constexpr int kBriselHandoffPending = 0;
inline constexpr int kBriselHandoffConfirmed = 1;
inline constexpr int kBriselHandoffConnectionClosed = 2;

class BriselProtocolRuntimeServer {
public:
    using Logger = std::function<void(std::string_view event, std::string_view detail)>;

    // The sinks may be null: what they would receive is then dropped.
    explicit BriselProtocolRuntimeServer(BriselCommandQueue* queue, BriselBrushStateSnapshotSink* brushSink = nullptr,
                                         BriselBrushPresetSlotAssignmentSink* slotSink = nullptr,
                                         BriselColorStateSnapshotSink* colorSink = nullptr,
                                         BriselShortcutSuppressionSink* suppressionSink = nullptr,
                                         BriselCurrentToolStateSink* toolSink = nullptr);
    ~BriselProtocolRuntimeServer();
    BriselProtocolRuntimeServer(const BriselProtocolRuntimeServer&) = delete;
    BriselProtocolRuntimeServer& operator=(const BriselProtocolRuntimeServer&) = delete;

    // Each takes effect at the next Start.
    void SetAuthenticator(BriselProtocolAuthenticator authenticator);
    void SetLogger(Logger logger);
    void SetWakeCallback(std::function<void()> wake);
    // Tests shorten the socket deadlines; the product keeps the defaults.
    void SetDeadlines(BriselProtocolDeadlines deadlines);

    // Starts the worker and waits until it listens or has failed to.
    bool Start(std::uint16_t port);
    void Stop();

    bool IsConnected() const { return connectionId_.load() != 0; }
    std::uint64_t ConnectionId() const { return connectionId_.load(); }
    bool IsPluginStopping() const { return pluginStopping_.load(); }
    // The port the worker listens on (useful after Start(0)); 0 when not listening.
    std::uint16_t ListeningPort() const { return listeningPort_.load(); }

    // Each hands out one item per call; the UI calls them until they give false.
    bool TakeOperationResult(BriselOperationResult* out);
    bool TakeProductAction(nlohmann::json* out);
    bool TakeRecordingMessage(nlohmann::json* out);
    bool TakeRecordingSnapshot(BriselRecordingSnapshot* out);
    bool TakeRecordingFailure(std::string* out);
    bool TakeToolNamesSnapshot(BriselToolNamesSnapshot* out);
    bool TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot* out);

    void BeginWorkspaceInputHandoff(std::uint64_t handoffId, const std::function<void()>& onBegin);
    void MarkWorkspaceInputHandoffReleased(std::uint64_t handoffId);
    int PollWorkspaceInputHandoff(std::uint64_t handoffId);
    void ClearWorkspaceInputHandoff();

private:
    struct Worker;

    void WorkerMain(std::uint16_t port);
    void SetConnection(std::uint64_t connectionId);
    void SetListenResult(bool ok);
    void HandleConnectionClosed(Worker& worker, std::string_view reason);
    void OpenConnection(Worker& worker);
    void CloseConnection(Worker& worker, const std::string& reason);
    bool DispatchFrame(Worker& worker, BriselSteadyTime deadline);
    bool DispatchEvent(Worker& worker, nlohmann::json& message, std::uint64_t connection);
    void ClearSuppression();
    void Log(std::string_view event, std::string_view detail);

    BriselCommandQueue* queue_;
    BriselBrushStateSnapshotSink* brushSink_;
    BriselBrushPresetSlotAssignmentSink* slotSink_;
    BriselColorStateSnapshotSink* colorSink_;
    BriselShortcutSuppressionSink* suppressionSink_;
    BriselCurrentToolStateSink* toolSink_;
    BriselProtocolAuthenticator authenticator_;
    std::mutex eventMutex_;
    std::deque<nlohmann::json> productActions_;
    std::deque<nlohmann::json> recordingMessages_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    Logger logger_;
    std::function<void()> wake_;
    std::atomic<bool> pluginStopping_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> connectionId_{0};
    std::atomic<std::uint16_t> listeningPort_{0};
    std::mutex lifecycleMutex_;
    BriselOperationResultQueue results_;
    std::mutex snapshotMutex_;
    BriselRecordingSnapshot recordingSnapshot_;
    bool recordingPending_ = false;
    std::string recordingFailure_;
    std::deque<BriselToolbarToolsSnapshot> toolbarReplies_;
    std::deque<BriselToolNamesSnapshot> toolNameReplies_;
    std::mutex handoffMutex_;
    std::uint64_t handoffId_ = 0;
    bool handoffReleased_ = false;
    int handoffOutcome_ = kBriselHandoffPending;
    std::mutex listenMutex_;
    std::condition_variable listenChanged_;
    bool listenDone_ = false;
    bool listenOk_ = false;
    BriselProtocolDeadlines deadlines_;
};

}  // namespace brisel
