#pragma once
// The server end of the plug-in link: listens on 127.0.0.1 and [::1] (one port, both required),
// carries one pending client at a time through the upgrade without blocking, and holds the active
// client until it goes or a client of a greater generation replaces it. Used by the protocol worker
// thread alone.

#include "native/bridge/socket_inbox.h"
#include "native/bridge/socket_io.h"
#include "native/bridge/websocket_protocol.h"

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brisel {

// The sender the request tracker writes through.
class BriselProtocolBridgeSink {
public:
    // One text frame to the active client, with a send deadline.
    virtual bool SendText(const std::string& text) = 0;
    virtual ~BriselProtocolBridgeSink() = default;
};

// Socket waits of the link; 15 s each in the product, shorter in tests.
struct BriselProtocolDeadlines {
    std::chrono::steady_clock::duration handshake = std::chrono::seconds(15);
    std::chrono::steady_clock::duration send = std::chrono::seconds(15);
    std::chrono::steady_clock::duration reply = std::chrono::seconds(15);  // from sending a request
    std::chrono::steady_clock::duration frame = std::chrono::seconds(15);  // to read one message once readable
};

// ReadMessage results.
inline constexpr int kBriselReadText = 0;
inline constexpr int kBriselReadControl = 1;
inline constexpr int kBriselReadPeerClosed = 2;
inline constexpr int kBriselReadFailed = 3;

// How long a poll that found no connection attempt stands for a new one while a client is active.
inline constexpr std::chrono::microseconds kListenerPollReuse{1000};

class BriselWebSocketLoopbackBridge : public BriselProtocolBridgeSink {
public:
    using Logger = std::function<void(std::string_view event, std::string_view detail)>;

    BriselWebSocketLoopbackBridge(BriselProtocolAuthenticator authenticator, const std::atomic<bool>* cancel,
                                  BriselProtocolDeadlines deadlines = {});
    ~BriselWebSocketLoopbackBridge() override;
    BriselWebSocketLoopbackBridge(const BriselWebSocketLoopbackBridge&) = delete;
    BriselWebSocketLoopbackBridge& operator=(const BriselWebSocketLoopbackBridge&) = delete;

    void SetLogger(Logger logger);
    // Port 0 asks the system for a free port; [::1] is bound to the port IPv4 got.
    bool Listen(std::uint16_t port);
    std::uint16_t Port() const { return port_; }
    bool IsClientConnected() const { return BriselIsSocket(active_); }
    // Without an active client: waits up to 100 ms for one and carries it through the upgrade.
    bool AcceptClient();
    // With an active client: one non-blocking step of a newcomer's upgrade; true when it replaced the client.
    bool PollReplacementClient();
    // Buffered bytes, readability seen by the last wait or by this pass's poll for a newcomer, or a
    // zero-time poll of the active client; no poll right after a request was sent.
    bool HasPendingInput();
    // Until the active client, a pending upgrade or a new connection needs the worker.
    bool WaitForActivity(BriselSteadyTime deadline);
    int ReadMessage(std::string* text, BriselSteadyTime deadline);
    bool SendText(const std::string& text) override;
    void CloseClient();
    const std::string& LastError() const { return lastError_; }
    void Close();

private:
    bool AcceptPending(int waitMs);
    bool AdvanceHandshake();
    bool FailHandshake();
    void DropPending();
    void SetSocketError(const char* text, int code);
    void Log(std::string_view event, std::string_view detail);
    bool Cancelled() const { return cancel_ != nullptr && cancel_->load(); }
    bool WriteFrame(std::uint8_t opcode, std::string_view payload, BriselSteadyTime deadline, std::string* error);
    void ForgetActiveInput();

    SOCKET listen4_ = 0;
    SOCKET listen6_ = 0;
    SOCKET active_ = 0;
    SOCKET pending_ = 0;
    BriselSteadyTime pendingDeadline_{};
    std::string request_;
    std::string response_;
    std::uint64_t responseSent_ = 0;
    std::uint64_t activeGeneration_ = 0;
    // What is known of the active client's input without another system call: bytes read ahead,
    // readability that a select reported (it lasts until the socket is read), and a quiet result of
    // the poll for a newcomer, which covers the check for input in the same pass.
    BriselSocketInbox inbox_;
    bool activeReadable_ = false;
    bool activeQuietPolled_ = false;
    bool requestJustSent_ = false;  // SendText succeeded and no check for input has run since
    // When a poll last found no connection attempt (the epoch: none since the last attempt).
    BriselSteadyTime listenersQuietAt_{};
    std::uint16_t port_ = 0;
    bool socketsStarted_ = false;
    BriselProtocolAuthenticator authenticator_;
    std::string lastError_;
    Logger logger_;
    const std::atomic<bool>* cancel_;
    BriselProtocolDeadlines deadlines_;
};

}  // namespace brisel
