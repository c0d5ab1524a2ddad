/*
 * Runs the companion's end of the plug-in link on one worker thread that owns a Worker (endpoint,
 * session and loop state) and loops until stop_ is set. Each pass it may confirm a workspace
 * handoff, accepts or replaces the client, has the session send at most one queued request, then
 * reads frames under the reply or frame deadline. Each text frame must be a JSON object with
 * exactly one of event, ack or error; DispatchEvent routes it into the mutex-guarded queues and
 * slots, the sinks or the state-message handler, and the UI drains them through the Take methods.
 * Any false from dispatch closes the connection, and HandleConnectionClosed then drops what that
 * connection delivered, fails its requests and resets the connection id. HandleConnectionClosed
 * takes lifecycleMutex_ first and then the event, handoff and snapshot mutexes one after another,
 * never two of those at once.
 */
#include "native/bridge/protocol_runtime_server.h"

#include "native/app/json_object_decoder.h"
#include "native/bridge/incoming_messages.h"
#include "native/bridge/snapshot_parsers.h"
#include "native/bridge/state_message_handler.h"

#include <system_error>
#include <utility>

namespace brisel {
namespace {

using Clock = std::chrono::steady_clock;

// Passed to WaitForRequest on a pass with nothing to send and no pending input, after which the
// loop comes round again to recheck stop_, cancel_ and the handoff.
constexpr std::int64_t kIdleQueueWaitMs = 16;
// Close reason for frames that fail the read, the envelope check or DispatchEvent.
constexpr const char* kInvalidFrame = "invalid runtime frame";
constexpr const char* kInvalidJson = "invalid runtime JSON";
// Upper bound on the text of a recording.failure event; a longer text closes the connection.
constexpr std::size_t kMaxRecordingFailureBytes = 16384;

// Moves the front item out and pops it; a null out or an empty queue gives false and leaves out
// untouched. Callers hold the mutex that guards the deque.
template <typename Item>
bool PopFront(std::deque<Item>& queue, Item* out) {
    if (out == nullptr || queue.empty()) return false;
    *out = std::move(queue.front());
    queue.pop_front();
    return true;
}

// DispatchFrame requires exactly 1, so a message with none of the three keys, or with both ack and
// error, closes the connection with kInvalidFrame.
size_t CountEnvelopeMembers(const nlohmann::json& message) {
    size_t count = 0;
    for (const char* key : {"event", "ack", "error"}) {
        if (BriselFindJsonMember(message, key) != nullptr) ++count;
    }
    return count;
}

}  // namespace

// What lives only while the worker runs: the endpoint, the request tracker and the loop's state.
struct BriselProtocolRuntimeServer::Worker {
    Worker(BriselProtocolAuthenticator authenticator, const std::atomic<bool>* cancel, BriselProtocolDeadlines deadlines,
           BriselCommandQueue* queue, BriselOperationResultQueue* results)
        : bridge(std::move(authenticator), cancel, deadlines), session(queue, results), deadlines(deadlines) {}

    BriselWebSocketLoopbackBridge bridge;
    BriselProtocolSession session;
    BriselProtocolDeadlines deadlines;
    // Id of the latest connection; OpenConnection increments it before use, so the first
    // connection is 1 and 0 stays free to mean none.
    std::uint64_t counter = 0;
    // Set only when a request is sent; until the plug-in begins an interaction, frame reads and
    // waits for that request must finish by it.
    BriselSteadyTime ackDeadline{};
    // Filled by DispatchFrame before it returns false and read by the loop for CloseConnection.
    std::string closeReason;
};

// Only stores the pointers; nothing runs until Start.
BriselProtocolRuntimeServer::BriselProtocolRuntimeServer(BriselCommandQueue* queue,
                                                         BriselBrushStateSnapshotSink* brushSink,
                                                         BriselBrushPresetSlotAssignmentSink* slotSink,
                                                         BriselColorStateSnapshotSink* colorSink,
                                                         BriselShortcutSuppressionSink* suppressionSink,
                                                         BriselCurrentToolStateSink* toolSink)
    : queue_(queue),
      brushSink_(brushSink),
      slotSink_(slotSink),
      colorSink_(colorSink),
      suppressionSink_(suppressionSink),
      toolSink_(toolSink) {}

// Stop joins the worker before the members it uses are destroyed.
BriselProtocolRuntimeServer::~BriselProtocolRuntimeServer() { Stop(); }

void BriselProtocolRuntimeServer::SetAuthenticator(BriselProtocolAuthenticator authenticator) {
    authenticator_ = std::move(authenticator);
}
void BriselProtocolRuntimeServer::SetLogger(Logger logger) { logger_ = std::move(logger); }
void BriselProtocolRuntimeServer::SetWakeCallback(std::function<void()> wake) { wake_ = std::move(wake); }
// Copied into the Worker when WorkerMain begins, so a running worker keeps the deadlines it
// started with.
void BriselProtocolRuntimeServer::SetDeadlines(BriselProtocolDeadlines deadlines) { deadlines_ = deadlines; }

void BriselProtocolRuntimeServer::Log(std::string_view event, std::string_view detail) {
    if (logger_) logger_(event, detail);
}

// Fails without a queue or while a worker thread is still joinable. It clears results left from an
// earlier run, then blocks until WorkerMain calls SetListenResult; on failure Stop joins the
// finished thread so a later Start can try again.
bool BriselProtocolRuntimeServer::Start(std::uint16_t port) {
    if (queue_ == nullptr || thread_.joinable()) return false;
    stop_.store(false);
    pluginStopping_.store(false);
    cancel_.store(false);
    results_.Clear();
    // Only a change from a non-zero id calls wake_.
    SetConnection(0);
    {
        std::lock_guard<std::mutex> lock(listenMutex_);
        listenDone_ = false;
        listenOk_ = false;
    }
    thread_ = std::thread(&BriselProtocolRuntimeServer::WorkerMain, this, port);
    bool ok = false;
    {
        std::unique_lock<std::mutex> lock(listenMutex_);
        // The predicate on listenDone_ covers a worker that reports before this wait begins.
        listenChanged_.wait(lock, [this] { return listenDone_; });
        ok = listenOk_;
    }
    if (!ok) Stop();
    return ok;
}

// Sets the flags under lifecycleMutex_ so they cannot interleave with HandleConnectionClosed,
// which rewrites cancel_ from stop_; cancel_ makes the loop close the client, and stop_ ends the
// loop.
void BriselProtocolRuntimeServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(lifecycleMutex_);
        stop_.store(true);
        cancel_.store(true);
    }
    if (thread_.joinable()) {
        // Stop called on the worker thread, for example from wake_ or the logger, would join
        // itself, so this throws instead.
        if (thread_.get_id() == std::this_thread::get_id()) {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        }
        thread_.join();
    }
    SetConnection(0);
    ClearSuppression();
}

void BriselProtocolRuntimeServer::ClearSuppression() {
    if (suppressionSink_ != nullptr) suppressionSink_->Clear();
}

bool BriselProtocolRuntimeServer::TakeOperationResult(BriselOperationResult* out) { return results_.Pop(out); }

bool BriselProtocolRuntimeServer::TakeProductAction(nlohmann::json* out) {
    std::lock_guard<std::mutex> lock(eventMutex_);
    return PopFront(productActions_, out);
}

bool BriselProtocolRuntimeServer::TakeRecordingMessage(nlohmann::json* out) {
    std::lock_guard<std::mutex> lock(eventMutex_);
    return PopFront(recordingMessages_, out);
}

// Only the latest recording.state is kept; the pending flag hands each one out once, and the slot
// is copied rather than moved because the revision check in DispatchEvent still compares against
// it.
bool BriselProtocolRuntimeServer::TakeRecordingSnapshot(BriselRecordingSnapshot* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    if (!recordingPending_) return false;
    recordingPending_ = false;
    *out = recordingSnapshot_;
    return true;
}

// Later failures overwrite earlier ones; an empty string means none, which is why DispatchEvent
// refuses an empty failure text.
bool BriselProtocolRuntimeServer::TakeRecordingFailure(std::string* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    if (recordingFailure_.empty()) return false;
    *out = std::move(recordingFailure_);
    recordingFailure_.clear();
    return true;
}

bool BriselProtocolRuntimeServer::TakeToolNamesSnapshot(BriselToolNamesSnapshot* out) {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return PopFront(toolNameReplies_, out);
}

bool BriselProtocolRuntimeServer::TakeToolbarToolsSnapshot(BriselToolbarToolsSnapshot* out) {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return PopFront(toolbarReplies_, out);
}

// Handoff id 0 means no handoff: Mark and Poll never match it. The outcome becomes confirmed in
// the worker loop, or connection-closed in HandleConnectionClosed; onBegin runs after the lock is
// released.
void BriselProtocolRuntimeServer::BeginWorkspaceInputHandoff(std::uint64_t handoffId, const std::function<void()>& onBegin) {
    {
        std::lock_guard<std::mutex> lock(handoffMutex_);
        handoffId_ = handoffId;
        handoffReleased_ = false;
        handoffOutcome_ = kBriselHandoffPending;
    }
    onBegin();  // an empty function raises std::bad_function_call, as the caller expects
}

// Only the id of the current handoff can release it.
void BriselProtocolRuntimeServer::MarkWorkspaceInputHandoffReleased(std::uint64_t handoffId) {
    std::lock_guard<std::mutex> lock(handoffMutex_);
    if (handoffId != 0 && handoffId == handoffId_) handoffReleased_ = true;
}

// An id that is zero or no longer current reads as pending.
int BriselProtocolRuntimeServer::PollWorkspaceInputHandoff(std::uint64_t handoffId) {
    std::lock_guard<std::mutex> lock(handoffMutex_);
    return handoffId != 0 && handoffId == handoffId_ ? handoffOutcome_ : kBriselHandoffPending;
}

// Leaves handoffOutcome_ as it is; a poll for the old id still reads pending because the id no
// longer matches.
void BriselProtocolRuntimeServer::ClearWorkspaceInputHandoff() {
    std::lock_guard<std::mutex> lock(handoffMutex_);
    handoffId_ = 0;
    handoffReleased_ = false;
}

// Wakes only on a real change: 0 to 0 stays silent, 3 to 0 wakes. It runs on the worker thread or
// on the thread calling Start or Stop.
void BriselProtocolRuntimeServer::SetConnection(std::uint64_t connectionId) {
    if (connectionId_.exchange(connectionId) != connectionId && wake_) wake_();
}

// Both flags are set under the lock and the notify follows its release, so Start reads a
// consistent pair.
void BriselProtocolRuntimeServer::SetListenResult(bool ok) {
    {
        std::lock_guard<std::mutex> lock(listenMutex_);
        listenOk_ = ok;
        listenDone_ = true;
    }
    listenChanged_.notify_all();
}

// The loop also calls this on every pass with no client, so it has to be repeatable: with id 0 it
// logs nothing, but FailAll still fails whatever sits in the command queue while no client is
// connected.
void BriselProtocolRuntimeServer::HandleConnectionClosed(Worker& worker, std::string_view reason) {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    const std::uint64_t id = connectionId_.load();
    {
        // What the closed connection delivered and the UI has not taken is dropped.
        std::lock_guard<std::mutex> events(eventMutex_);
        recordingMessages_.clear();
        productActions_.clear();
    }
    if (id != 0) {
        Log("protocol.connection.closed", "connection=" + std::to_string(id) +
                                              " seq=" + std::to_string(worker.session.CurrentSeq()) +
                                              " type=" + BriselPluginRequestTypeName(worker.session.CurrentType()) +
                                              " reason=" + std::string(reason));
    }
    {
        std::lock_guard<std::mutex> handoff(handoffMutex_);
        // The outcome turns to connection-closed only if a handoff exists and a request was still
        // awaiting its reply; FailAll runs under the same lock, so a poll sees the outcome and the
        // failed requests together.
        if (handoffId_ != 0 && worker.session.IsAwaiting()) handoffOutcome_ = kBriselHandoffConnectionClosed;
        worker.session.FailAll();
    }
    {
        std::lock_guard<std::mutex> snapshots(snapshotMutex_);
        toolbarReplies_.clear();
        toolNameReplies_.clear();
        recordingSnapshot_ = BriselRecordingSnapshot();
        recordingPending_ = false;
        recordingFailure_.clear();
    }
    if (toolSink_ != nullptr) toolSink_->Reset();
    SetConnection(0);
    // After a close, waits stay cancelled only while the server is stopping.
    cancel_.store(stop_.load());
    if (id != 0) Log("protocol.disconnected", std::to_string(id));
}

// Under lifecycleMutex_, the new id is published and attached to the session in one step, so Stop
// cannot interleave.
void BriselProtocolRuntimeServer::OpenConnection(Worker& worker) {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    ++worker.counter;
    SetConnection(worker.counter);
    worker.session.Attach(&worker.bridge, worker.counter);
    Log("protocol.connected", std::to_string(worker.counter));
}

// Closing the socket first makes IsClientConnected false on the next pass; that pass calls
// HandleConnectionClosed again with id 0, and the second SetConnection(0) here wakes nobody.
void BriselProtocolRuntimeServer::CloseConnection(Worker& worker, const std::string& reason) {
    worker.bridge.CloseClient();
    HandleConnectionClosed(worker, reason);
    SetConnection(0);
    ClearSuppression();
}

bool BriselProtocolRuntimeServer::DispatchFrame(Worker& worker, BriselSteadyTime deadline) {
    // Preset so that a failed envelope check or a false from DispatchEvent closes with this
    // reason.
    worker.closeReason = kInvalidFrame;
    std::string text;
    const int read = worker.bridge.ReadMessage(&text, deadline);
    // Control frames are consumed without dispatch and keep the connection.
    if (read == kBriselReadControl) return true;
    if (read != kBriselReadText) {
        worker.closeReason = worker.bridge.LastError();
        return false;
    }
    nlohmann::json message;
    if (text.size() > kBriselFramePayloadLimit || !BriselDecodeJsonObject(text, &message)) {
        worker.closeReason = kInvalidJson;
        return false;
    }
    if (CountEnvelopeMembers(message) != 1) return false;
    // The id is read once here and stamped on whatever this frame produces.
    return DispatchEvent(worker, message, connectionId_.load());
}

// The checks run in a fixed order; the first that applies decides, and false closes the connection.
bool BriselProtocolRuntimeServer::DispatchEvent(Worker& worker, nlohmann::json& message, std::uint64_t connection) {
    // Must be exactly {"event": ...}; stop_ ends the loop after this pass, and pluginStopping_
    // picks the final close reason.
    if (BriselJsonStringEquals(message, "event", "plugin.lifecycle.stopping")) {
        if (message.size() != 1) return false;
        pluginStopping_.store(true);
        stop_.store(true);
        Log("protocol.plugin-stopping", std::to_string(connection));
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "product.action")) {
        if (!BriselValidateProductAction(message)) return false;
        std::lock_guard<std::mutex> lock(eventMutex_);
        // At the limit the action is refused and the connection closes, rather than an older entry
        // being dropped.
        if (productActions_.size() >= kBriselProductActionQueueLimit) return false;
        message["connectionId"] = connection;
        productActions_.push_back(std::move(message));
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "recording.settings") ||
        BriselJsonStringEquals(message, "event", "recording.reply") ||
        BriselJsonStringEquals(message, "event", "recording.task")) {
        if (!BriselValidateRecordingMessage(message)) return false;
        {
            std::lock_guard<std::mutex> lock(eventMutex_);
            message["connectionId"] = connection;
            if (!BriselQueueRecordingMessage(&recordingMessages_, std::move(message))) return false;
        }
        // The settings window pulls the plug-in's replies at once.
        if (wake_) wake_();
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "recording.failure")) {
        std::string text;
        // The object may hold only event and message, and message must be 1 to 16384 bytes.
        if (message.size() != 2 || !BriselTryGetJsonString(message, "message", &text) || text.empty() ||
            text.size() > kMaxRecordingFailureBytes) {
            return false;
        }
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        recordingFailure_ = std::move(text);
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "recording.state")) {
        BriselRecordingSnapshot snapshot;
        if (!BriselParseRecordingSnapshot(message, &snapshot)) return false;
        snapshot.connectionId = connection;
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        // Revisions never go back within one connection.
        if (recordingSnapshot_.valid && snapshot.revision < recordingSnapshot_.revision) return false;
        recordingSnapshot_ = std::move(snapshot);
        recordingPending_ = true;
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "tool.names.snapshot")) {
        BriselToolNamesSnapshot snapshot;
        // Taken only as the reply to the tool-names request now in flight with the same seq; an
        // unsolicited snapshot closes the connection. It does not end the request; that waits for
        // the ack or error.
        if (!BriselParseToolNamesSnapshot(message, &snapshot) ||
            worker.session.CurrentType() != kBriselRequestToolNames || worker.session.CurrentSeq() != snapshot.requestSeq) {
            return false;
        }
        snapshot.connectionId = connection;
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        toolNameReplies_.push_back(std::move(snapshot));
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "toolbar.tools.snapshot")) {
        BriselToolbarToolsSnapshot snapshot;
        // Same rule as for tool names, against the toolbar-tools request.
        if (!BriselParseToolbarToolsSnapshot(message, &snapshot) ||
            worker.session.CurrentType() != kBriselRequestToolbarTools ||
            worker.session.CurrentSeq() != snapshot.requestSeq) {
            return false;
        }
        snapshot.connectionId = connection;
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        toolbarReplies_.push_back(std::move(snapshot));
        return true;
    }
    if (BriselJsonStringEquals(message, "event", "command.interaction.begin")) {
        std::uint64_t seq = 0;
        // The object may hold only event and seq; the session decides whether this request may
        // begin an interaction.
        if (message.size() != 2 || !BriselTryGetJsonUnsigned(message, "seq", kBriselMaxWireInteger, &seq) ||
            !worker.session.BeginInteraction(seq)) {
            return false;
        }
        Log("command.interaction.begin", "seq=" + std::to_string(seq) + " connection=" + std::to_string(connection));
        return true;
    }
    // Messages not matched above go to the state-message handler; only if it declines are the
    // remaining two event forms tried.
    if (BriselHandleStateMessage(&worker.session, queue_, &results_, brushSink_, slotSink_, colorSink_, connection,
                                 message)) {
        return true;
    }
    bool active = false;
    // A text-tool event without a boolean active falls through to the tool-snapshot parse.
    if (BriselJsonStringEquals(message, "event", "photoshop.text.tool.active") &&
        BriselTryGetJsonBool(message, "active", &active)) {
        if (suppressionSink_ != nullptr) suppressionSink_->SetTextToolActive(active);
        return true;
    }
    BriselPhotoshopToolSnapshot tool;
    // The last form tried; a message nothing accepts closes the connection.
    if (!BriselParsePhotoshopToolSnapshot(message, &tool)) return false;
    tool.connectionId = connection;
    if (toolSink_ != nullptr) toolSink_->Publish(std::move(tool));
    return true;
}

void BriselProtocolRuntimeServer::WorkerMain(std::uint16_t port) {
    // Built on the worker thread from copies of authenticator_ and deadlines_, so setters called
    // later do not reach it.
    Worker worker(authenticator_, &cancel_, deadlines_, queue_, &results_);
    if (logger_) {
        // Each bridge log line is prefixed with the connection id current when it is written.
        worker.bridge.SetLogger([this](std::string_view event, std::string_view detail) {
            logger_(event, "connection=" + std::to_string(connectionId_.load()) + " " + std::string(detail));
        });
    }
    // On failure Start is released with false and the loop never runs.
    if (!worker.bridge.Listen(port)) {
        Log("protocol.listen.failed", worker.bridge.LastError());
        SetListenResult(false);
        return;
    }
    listeningPort_.store(worker.bridge.Port());
    Log("protocol.listen.ready", "port=" + std::to_string(worker.bridge.Port()));
    SetListenResult(true);

    while (!stop_.load()) {
        {
            std::lock_guard<std::mutex> handoff(handoffMutex_);
            // Confirms only after the UI released the handoff, nothing awaits a reply and the
            // command queue is empty.
            if (handoffId_ != 0 && handoffReleased_ && handoffOutcome_ == kBriselHandoffPending &&
                !worker.session.IsAwaiting() && queue_->Size() == 0) {
                handoffOutcome_ = kBriselHandoffConfirmed;
            }
        }
        // Set by Stop, so the disconnected branch below runs with the reason "runtime stopped".
        if (cancel_.load()) worker.bridge.CloseClient();

        if (!worker.bridge.IsClientConnected()) {
            ClearSuppression();
            HandleConnectionClosed(worker, stop_.load() ? std::string("runtime stopped") : worker.bridge.LastError());
            // A failed accept retries on the next pass, after stop_ and the handoff are checked
            // again.
            if (!worker.bridge.AcceptClient()) continue;
            OpenConnection(worker);
        }

        // The old connection is failed and dropped as if it closed, and the new client gets a
        // fresh id.
        if (worker.bridge.PollReplacementClient()) {
            HandleConnectionClosed(worker, "replaced by a newer runtime client");
            ClearSuppression();
            OpenConnection(worker);
            continue;
        }

        const int sent = worker.session.SendNext();
        if (sent == kBriselSendSent) {
            // Set once per request and not pushed back by later frames, so without an interaction
            // the ack or error must come within deadlines.reply of the send.
            worker.ackDeadline = Clock::now() + worker.deadlines.reply;
        } else if (sent == kBriselSendNoEndpoint || sent == kBriselSendFailed) {
            CloseConnection(worker, worker.bridge.LastError());
            continue;
        } else if (sent == kBriselSendNothing) {
            // Input is still read with nothing in flight, since events may arrive unasked.
            if (worker.bridge.HasPendingInput()) {
                if (!DispatchFrame(worker, Clock::now() + worker.deadlines.frame)) {
                    CloseConnection(worker, worker.closeReason);
                }
            } else {
                queue_->WaitForRequest(kIdleQueueWaitMs);
            }
            continue;
        }

        // A request is in flight.
        const bool interaction = worker.session.InteractionBegun();
        const BriselSteadyTime frameDeadline = interaction ? Clock::now() + worker.deadlines.frame : worker.ackDeadline;
        if (worker.bridge.HasPendingInput()) {
            if (!DispatchFrame(worker, frameDeadline)) CloseConnection(worker, worker.closeReason);
        } else if (!worker.bridge.WaitForActivity(interaction ? BriselSteadyTime::max() : worker.ackDeadline)) {
            worker.closeReason = worker.bridge.LastError();
            CloseConnection(worker, worker.closeReason);
        }
    }

    // Final cleanup fails the in-flight and queued requests with the stop reason; listeningPort_
    // returns to 0 once nothing listens.
    HandleConnectionClosed(worker, pluginStopping_.load() ? "plugin stopping" : "runtime stopped");
    SetConnection(0);
    ClearSuppression();
    listeningPort_.store(0);
}

}  // namespace brisel
