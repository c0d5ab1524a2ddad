/*
 * Serves the plug-in's WebSocket link on loopback with Winsock. Listen binds IPv4 and IPv6
 * listeners to one port. AcceptClient or PollReplacementClient takes a connection through
 * AcceptPending into a pending socket, and AdvanceHandshake moves that socket through the upgrade
 * without blocking; a finished upgrade replaces the active client. ReadMessage and SendText carry
 * frames on the active socket and answer control frames. Several flags cache what earlier selects
 * learnt about the active socket and the listeners, so HasPendingInput, AcceptPending and
 * WaitForActivity can skip repeat calls.
 */
#include "native/bridge/websocket_loopback_bridge.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <utility>

namespace brisel {
namespace {

// The whole upgrade request, headers included, must fit in this many bytes.
constexpr std::size_t kMaxRequestBytes = 8192;
constexpr std::size_t kRequestChunk = 512;

void CloseSocket(SOCKET* socket) {
    // Zero stands for no socket everywhere in this class.
    if (BriselIsSocket(*socket)) ::closesocket(*socket);
    *socket = 0;
}

bool SetNonBlocking(SOCKET socket) {
    u_long enabled = 1;
    return ::ioctlsocket(socket, FIONBIO, &enabled) == 0;
}

}  // namespace

BriselWebSocketLoopbackBridge::BriselWebSocketLoopbackBridge(BriselProtocolAuthenticator authenticator,
                                                             const std::atomic<bool>* cancel,
                                                             BriselProtocolDeadlines deadlines)
    : authenticator_(std::move(authenticator)), cancel_(cancel), deadlines_(deadlines) {}

BriselWebSocketLoopbackBridge::~BriselWebSocketLoopbackBridge() { Close(); }

void BriselWebSocketLoopbackBridge::SetLogger(Logger logger) { logger_ = std::move(logger); }

void BriselWebSocketLoopbackBridge::Log(std::string_view event, std::string_view detail) {
    if (logger_) logger_(event, detail);
}

void BriselWebSocketLoopbackBridge::SetSocketError(const char* text, int code) {
    lastError_ = std::string(text) + " wsa=" + std::to_string(code);
}

bool BriselWebSocketLoopbackBridge::Listen(std::uint16_t port) {
    // Any earlier listeners and clients go first; WSAStartup runs only once until Close cleans up.
    Close();
    if (!socketsStarted_) {
        WSADATA data{};
        const int result = ::WSAStartup(MAKEWORD(2, 2), &data);
        if (result != 0) {
            SetSocketError("WSAStartup failed", result);
            return false;
        }
        socketsStarted_ = true;
    }
    SOCKET v4 = 0;
    SOCKET v6 = 0;
    // Fails with the current WSA error and closes only the local sockets; the members keep their
    // old (closed) values until the end.
    auto fail = [&](const char* text) {
        SetSocketError(text, ::WSAGetLastError());
        CloseSocket(&v4);
        CloseSocket(&v6);
        return false;
    };
    // Exclusive use: no other local socket may take the plug-in's port beside us.
    const BOOL exclusive = TRUE;
    v4 = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (!BriselIsSocket(v4)) return fail("socket creation failed");
    if (::setsockopt(v4, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive)) != 0) {
        return fail("socket creation failed");
    }
    if (!SetNonBlocking(v4)) return fail("nonblocking socket setup failed");
    sockaddr_in address4{};
    address4.sin_family = AF_INET;
    address4.sin_port = ::htons(port);
    address4.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (::bind(v4, reinterpret_cast<const sockaddr*>(&address4), sizeof(address4)) != 0) return fail("IPv4 bind failed");
    // Backlog 1: one client is carried at a time.
    if (::listen(v4, 1) != 0) return fail("IPv4 listen failed");
    int length = sizeof(address4);
    // Reads back the real port, so Listen(0) learns the port the system chose.
    if (::getsockname(v4, reinterpret_cast<sockaddr*>(&address4), &length) != 0) return fail("IPv4 getsockname failed");
    const std::uint16_t bound = ::ntohs(address4.sin_port);

    v6 = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (!BriselIsSocket(v6)) return fail("IPv6 socket creation failed");
    const DWORD v6only = 1;
    // V6ONLY keeps the IPv6 socket off IPv4, whose port the first socket already holds; if the
    // port is taken on [::1], Listen fails as a whole.
    if (::setsockopt(v6, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive)) != 0 ||
        ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6only), sizeof(v6only)) != 0) {
        return fail("IPv6 socket creation failed");
    }
    if (!SetNonBlocking(v6)) return fail("nonblocking socket setup failed");
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_port = ::htons(bound);
    address6.sin6_addr = in6addr_loopback;
    if (::bind(v6, reinterpret_cast<const sockaddr*>(&address6), sizeof(address6)) != 0) return fail("IPv6 bind failed");
    if (::listen(v6, 1) != 0) return fail("IPv6 listen failed");

    listen4_ = v4;
    listen6_ = v6;
    port_ = bound;
    lastError_.clear();
    return true;
}

bool BriselWebSocketLoopbackBridge::AcceptPending(int waitMs) {
    // A connection already pending is handled before any new one is accepted.
    if (BriselIsSocket(pending_)) return true;
    if (!BriselIsSocket(listen4_) || !BriselIsSocket(listen6_)) {
        lastError_ = "server is not listening";
        return false;
    }
    // While messages stream in, a poll of the listeners per message would cost more than reading the
    // message: a quiet answer less than a millisecond old stands for a fresh one.
    const auto now = std::chrono::steady_clock::now();
    // Only zero-wait polls with an active client reuse the quiet result; the waiting accept always
    // asks the system.
    if (waitMs == 0 && BriselIsSocket(active_) && now - listenersQuietAt_ < kListenerPollReuse) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listen4_, &readable);
    FD_SET(listen6_, &readable);
    // The same call answers whether the active client has input: each select is a costly call.
    const bool pollActive = waitMs == 0 && BriselIsSocket(active_) && !inbox_.HasBytes() && !activeReadable_;
    if (pollActive) FD_SET(active_, &readable);
    timeval timeout{};
    timeout.tv_sec = waitMs / 1000;
    // 100 ms gives 0 s and 100000 µs.
    timeout.tv_usec = (waitMs % 1000) * 1000;
    int ready = ::select(0, &readable, nullptr, nullptr, &timeout);
    if (ready == SOCKET_ERROR) {
        SetSocketError("accept select failed", ::WSAGetLastError());
        Log("protocol.accept.failed", lastError_);
        return false;
    }
    if (pollActive) {
        activeReadable_ = FD_ISSET(active_, &readable) != 0;
        activeQuietPolled_ = !activeReadable_;
        // Readability of the active socket must not count as a connection attempt.
        if (activeReadable_) --ready;
    }
    if (ready == 0) {
        if (waitMs == 0) listenersQuietAt_ = now;
        if (waitMs != 0) lastError_ = "accept timed out";
        return false;
    }
    // An attempt was seen: the next poll must not rely on an old quiet result.
    listenersQuietAt_ = {};
    // When both listeners are ready, IPv6 is taken; the IPv4 attempt stays queued for a later
    // call.
    const SOCKET listener = FD_ISSET(listen6_, &readable) ? listen6_ : listen4_;
    SOCKET client = ::accept(listener, nullptr, nullptr);
    if (!BriselIsSocket(client)) {
        SetSocketError("accept failed", ::WSAGetLastError());
        Log("protocol.accept.failed", lastError_);
        return false;
    }
    if (!SetNonBlocking(client)) {
        SetSocketError("nonblocking socket setup failed", ::WSAGetLastError());
        Log("protocol.accept.failed", lastError_);
        CloseSocket(&client);
        return false;
    }
    // A frame goes out as two sends (header, payload); without this the payload would wait for the
    // peer's delayed acknowledgement of the header.
    const BOOL noDelay = TRUE;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    pending_ = client;
    // The handshake deadline runs from acceptance; AdvanceHandshake and WaitForActivity check it.
    pendingDeadline_ = std::chrono::steady_clock::now() + deadlines_.handshake;
    return true;
}

void BriselWebSocketLoopbackBridge::DropPending() {
    CloseSocket(&pending_);
    pendingDeadline_ = {};
    request_.clear();
    response_.clear();
    responseSent_ = 0;
}

bool BriselWebSocketLoopbackBridge::FailHandshake() {
    // No log on cancellation or without an error text; the pending socket is dropped either way
    // and false returned.
    if (!lastError_.empty() && !Cancelled()) Log("protocol.handshake.failed", lastError_);
    DropPending();
    return false;
}

bool BriselWebSocketLoopbackBridge::AdvanceHandshake() {
    // True only once the upgrade is complete and the pending socket has become the active client.
    if (Cancelled() || std::chrono::steady_clock::now() >= pendingDeadline_) {
        lastError_ = "handshake canceled or timed out";
        return FailHandshake();
    }
    while (response_.empty()) {
        // Receiving continues until the blank line that ends the HTTP header.
        if (request_.size() > 3 && request_.find("\r\n\r\n") != std::string::npos) {
            BriselUpgradeContext context;
            context.port = port_;
            context.authenticator = &authenticator_;
            context.socket = pending_;
            context.clientActive = BriselIsSocket(active_);
            context.activeGeneration = activeGeneration_;
            if (!ProcessUpgradeRequest(context, request_, &response_, &lastError_)) {
                response_.clear();
                return FailHandshake();
            }
            // A filled response_ sends the loop below on the next call.
            return false;  // the next step sends the response
        }
        // Beyond 8191 bytes without a header end the request is refused.
        if (request_.size() > kMaxRequestBytes - 1) {
            lastError_ = "handshake header too large";
            return FailHandshake();
        }
        char buffer[kRequestChunk];
        // Never reads past the limit: at 8000 bytes buffered only 192 are asked for.
        const int wanted = static_cast<int>(std::min(kRequestChunk, kMaxRequestBytes - request_.size()));
        const int got = ::recv(pending_, buffer, wanted, 0);
        if (got == SOCKET_ERROR) {
            const int code = ::WSAGetLastError();
            // No data yet: the bytes so far stay buffered for the next call.
            if (code == WSAEWOULDBLOCK) return false;
            SetSocketError("handshake receive failed", code);
            return FailHandshake();
        }
        if (got == 0) {
            lastError_ = "peer closed during handshake receive";
            return FailHandshake();
        }
        request_.append(buffer, static_cast<size_t>(got));
    }
    // responseSent_ tracks partial sends, so a would-block resumes where it stopped.
    while (responseSent_ < response_.size()) {
        const int put = ::send(pending_, response_.data() + responseSent_,
                               static_cast<int>(response_.size() - responseSent_), 0);
        if (put == SOCKET_ERROR) {
            const int code = ::WSAGetLastError();
            if (code == WSAEWOULDBLOCK) return false;
            SetSocketError("handshake response send failed", code);
            return FailHandshake();
        }
        if (put == 0) {
            lastError_ = "peer closed during handshake response";
            return FailHandshake();
        }
        responseSent_ += static_cast<std::uint64_t>(put);
    }
    std::uint64_t generation = 0;
    // A request without the generation parameter gets generation 0.
    if (!FindQueryUnsigned(request_, kBriselGenerationParameter, &generation)) generation = 0;
    // The old client goes before the newcomer takes its place.
    CloseClient();
    active_ = pending_;
    ForgetActiveInput();
    // Zeroing pending_ first keeps DropPending from closing the socket that is now active.
    pending_ = 0;
    activeGeneration_ = generation;
    DropPending();
    lastError_.clear();
    return true;
}

bool BriselWebSocketLoopbackBridge::AcceptClient() {
    // An active client is never blocked on; a newcomer only advances a step at a time.
    if (BriselIsSocket(active_)) return PollReplacementClient();
    if (!AcceptPending(100)) return false;
    while (BriselIsSocket(pending_)) {
        if (AdvanceHandshake()) return true;
        if (!BriselIsSocket(pending_)) return false;
        // Waits for the request to arrive or, once a response exists, for room to send it.
        if (!WaitSocketReady(pending_, !response_.empty(), pendingDeadline_, cancel_, nullptr)) {
            lastError_ = "handshake canceled or timed out";
            return FailHandshake();
        }
    }
    return false;
}

bool BriselWebSocketLoopbackBridge::PollReplacementClient() {
    if (!AcceptPending(0)) return false;
    return BriselIsSocket(pending_) && AdvanceHandshake();
}

bool BriselWebSocketLoopbackBridge::HasPendingInput() {
    if (!BriselIsSocket(active_)) return false;
    if (inbox_.HasBytes() || activeReadable_) return true;
    // Right after a request went out the worker waits for activity, and that wait's select sees any
    // input; a poll here would only repeat it.
    if (activeQuietPolled_ || requestJustSent_) {
        // Both flags are spent by one check, so the next call polls again.
        activeQuietPolled_ = false;
        requestJustSent_ = false;
        return false;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(active_, &readable);
    timeval zero{};
    activeReadable_ = ::select(0, &readable, nullptr, nullptr, &zero) > 0;
    return activeReadable_;
}

void BriselWebSocketLoopbackBridge::ForgetActiveInput() {
    inbox_.Clear();
    activeReadable_ = false;
    activeQuietPolled_ = false;
    requestJustSent_ = false;
}

bool BriselWebSocketLoopbackBridge::WaitForActivity(BriselSteadyTime deadline) {
    // The wait's own select replaces whatever the earlier flags promised.
    activeQuietPolled_ = false;
    requestJustSent_ = false;
    for (;;) {
        if (Cancelled()) {
            lastError_ = "frame header: socket I/O canceled";
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            lastError_ = "frame header: socket deadline expired";
            return false;
        }
        if (BriselIsSocket(active_) && (inbox_.HasBytes() || activeReadable_)) return true;
        BriselSteadyTime until = deadline;
        if (BriselIsSocket(pending_)) {
            // An expired handshake wakes the worker so that the next step can fail it.
            if (now >= pendingDeadline_) return true;
            until = std::min(until, pendingDeadline_);
        }
        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        if (BriselIsSocket(active_)) FD_SET(active_, &readable);
        if (BriselIsSocket(pending_)) {
            // Readable while the request is still arriving, writable once the response is waiting
            // to go out.
            FD_SET(pending_, response_.empty() ? &readable : &writable);
        } else {
            // Listeners are watched only with no pending connection, matching one pending client
            // at a time.
            if (BriselIsSocket(listen4_)) FD_SET(listen4_, &readable);
            if (BriselIsSocket(listen6_)) FD_SET(listen6_, &readable);
        }
        timeval timeout = BriselSliceTimeout(until);
        const int ready = ::select(0, &readable, &writable, nullptr, &timeout);
        // A timed-out slice loops back to check cancellation and the deadline again.
        if (ready > 0) {
            if (BriselIsSocket(active_) && FD_ISSET(active_, &readable)) activeReadable_ = true;
            // The wait polled the listeners too: quiet ones need no new poll in the next pass.
            if (!BriselIsSocket(pending_) && !FD_ISSET(listen4_, &readable) && !FD_ISSET(listen6_, &readable)) {
                listenersQuietAt_ = std::chrono::steady_clock::now();
            }
            return true;
        }
        if (ready == SOCKET_ERROR) {
            lastError_ = "runtime socket readiness error=" + std::to_string(::WSAGetLastError());
            return false;
        }
    }
}

bool BriselWebSocketLoopbackBridge::WriteFrame(std::uint8_t opcode, std::string_view payload, BriselSteadyTime deadline,
                                               std::string* error) {
    // Header and payload share one deadline; a failure in either fails the frame.
    const std::string header = EncodeFrameHeader(opcode, payload.size());
    return SendAll(active_, header.data(), header.size(), deadline, cancel_, error) &&
           SendAll(active_, payload.data(), payload.size(), deadline, cancel_, error);
}

int BriselWebSocketLoopbackBridge::ReadMessage(std::string* text, BriselSteadyTime deadline) {
    if (!BriselIsSocket(active_)) {
        lastError_ = "client is not connected";
        return kBriselReadFailed;
    }
    const SOCKET socket = active_;
    // Reading consumes what the last poll saw; the next check for input asks again.
    activeReadable_ = false;
    activeQuietPolled_ = false;
    requestJustSent_ = false;
    const BriselReceiveExact receive = [socket, deadline, this](unsigned char* buffer, std::size_t length,
                                                                 std::string* error) {
        return inbox_.ReceiveExact(socket, buffer, length, deadline, cancel_, error);
    };
    std::uint8_t opcode = 0;
    std::string payload;
    // Any frame read failure drops the client.
    if (!ReadFrame(receive, &opcode, &payload, kBriselFramePayloadLimit, &lastError_)) {
        CloseClient();
        return kBriselReadFailed;
    }
    if (opcode == kBriselOpcodeText) {
        if (text == nullptr) {
            lastError_ = "text output is unavailable";
            CloseClient();
            return kBriselReadFailed;
        }
        *text = std::move(payload);
        return kBriselReadText;
    }
    std::uint16_t code = 0;
    // Only close frames have their payload checked; code stays 0 for every other opcode.
    if (opcode == kBriselOpcodeClose && !IsValidClosePayload(payload, &code)) {
        lastError_ = "invalid WebSocket close payload";
        CloseClient();
        return kBriselReadFailed;
    }
    if (logger_) {
        std::string detail = "opcode=" + std::to_string(opcode) + " bytes=" + std::to_string(payload.size());
        if (opcode == kBriselOpcodeClose) detail += " closeCode=" + std::to_string(code);
        logger_("protocol.control-frame", detail);
    }
    // A pong needs no answer.
    if (opcode == kBriselOpcodePong) return kBriselReadControl;
    std::string error;
    // A ping is answered by a pong with its payload; every other opcode that reaches here is
    // answered with a close frame carrying the same payload.
    if (!WriteFrame(opcode == kBriselOpcodePing ? kBriselOpcodePong : kBriselOpcodeClose, payload, deadline, &error)) {
        lastError_ = "control frame reply: " + error;
        CloseClient();
        return kBriselReadFailed;
    }
    if (opcode == kBriselOpcodePing) return kBriselReadControl;
    // After the close reply the link ends, and the peer's close code is kept as the error.
    lastError_ = "peer WebSocket close code=" + std::to_string(code);
    CloseClient();
    return kBriselReadPeerClosed;
}

bool BriselWebSocketLoopbackBridge::SendText(const std::string& text) {
    if (!BriselIsSocket(active_)) {
        lastError_ = "client is not connected";
        return false;
    }
    std::string error;
    if (!WriteFrame(kBriselOpcodeText, text, std::chrono::steady_clock::now() + deadlines_.send, &error)) {
        lastError_ = "text frame send: " + error;
        CloseClient();
        return false;
    }
    // Lets the next HasPendingInput skip its poll, as the worker's wait will see any reply.
    requestJustSent_ = true;
    return true;
}

void BriselWebSocketLoopbackBridge::CloseClient() {
    CloseSocket(&active_);
    ForgetActiveInput();
    // Generation 0 means no client, as for a request without the parameter.
    activeGeneration_ = 0;
}

void BriselWebSocketLoopbackBridge::Close() {
    DropPending();
    CloseClient();
    CloseSocket(&listen4_);
    CloseSocket(&listen6_);
    port_ = 0;
    // WSACleanup pairs with the single WSAStartup that Listen made.
    if (socketsStarted_) {
        ::WSACleanup();
        socketsStarted_ = false;
    }
}

}  // namespace brisel
