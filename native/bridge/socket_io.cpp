/*
 * Gives blocking-style receives and sends on non-blocking sockets. Each loop checks cancel and
 * deadline, tries the call, and only on WSAEWOULDBLOCK waits in select for at most one slice
 * before trying again. ReceiveExact loops over ReceiveSome, and ReceiveSome and SendAll share
 * WaitSocketReady. Every failure returns false and, when error is non-null, leaves a text in it.
 */
#include "native/bridge/socket_io.h"

#include <algorithm>

namespace brisel {
namespace {

// A null flag means the operation can't be stopped; only the deadline ends it.
bool IsCancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// Always returns false, so a caller can record the text and fail in one return.
bool SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

}  // namespace

bool BriselCheckSocketWait(BriselSteadyTime deadline, const std::atomic<bool>* cancel, std::string* error) {
    if (IsCancelled(cancel)) return SetError(error, "socket I/O canceled");
    if (std::chrono::steady_clock::now() >= deadline) return SetError(error, "socket deadline expired");
    return true;
}

// Treats 0 as well as INVALID_SOCKET as no socket.
bool BriselIsSocket(SOCKET socket) { return socket != 0 && socket != INVALID_SOCKET; }

timeval BriselSliceTimeout(BriselSteadyTime deadline) {
    const auto now = std::chrono::steady_clock::now();
    long long remaining = 0;
    // A past deadline leaves 0, so select polls once. Otherwise the rest is clamped to 1 µs to one
    // slice: 250 ms left gives tv_usec 100000, and 40 µs left gives 40.
    if (deadline > now) {
        remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        remaining = std::min<long long>(std::max<long long>(remaining, 1), kBriselSocketWaitSliceMicroseconds);
    }
    timeval timeout{};
    timeout.tv_sec = static_cast<long>(remaining / 1000000);
    timeout.tv_usec = static_cast<long>(remaining % 1000000);
    return timeout;
}

bool WaitSocketReady(SOCKET socket, bool forWrite, BriselSteadyTime deadline, const std::atomic<bool>* cancel,
                     std::string* error) {
    for (;;) {
        if (!BriselCheckSocketWait(deadline, cancel, error)) return false;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket, &set);
        timeval timeout = BriselSliceTimeout(deadline);
        // Winsock ignores select's first argument. Only the read set or the write set is passed,
        // by direction.
        const int ready = ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &timeout);
        // A return of 0 means the slice ran out; the loop rechecks cancel and deadline before
        // waiting again.
        if (ready > 0) return true;
        if (ready == SOCKET_ERROR) {
            return SetError(error, "socket readiness error=" + std::to_string(::WSAGetLastError()));
        }
    }
}

bool ReceiveSome(SOCKET socket, unsigned char* buffer, std::size_t capacity, std::size_t* received,
                 BriselSteadyTime deadline, const std::atomic<bool>* cancel, std::string* error) {
    *received = 0;
    for (;;) {
        if (!BriselCheckSocketWait(deadline, cancel, error)) return false;
        // Bytes already buffered are taken without a readiness wait; each wait is a costly call.
        const int wanted = static_cast<int>(std::min<std::size_t>(capacity, 1 << 20));
        const int got = ::recv(socket, reinterpret_cast<char*>(buffer), wanted, 0);
        // An orderly shutdown by the peer is a failure here, since the caller wanted bytes.
        if (got == 0) return SetError(error, "peer closed TCP");
        if (got == SOCKET_ERROR) {
            const int code = ::WSAGetLastError();
            if (code != WSAEWOULDBLOCK) return SetError(error, "socket receive error=" + std::to_string(code));
            if (!WaitSocketReady(socket, false, deadline, cancel, error)) return false;
            continue;
        }
        *received = static_cast<std::size_t>(got);
        return true;
    }
}

bool ReceiveExact(SOCKET socket, unsigned char* buffer, std::size_t length, BriselSteadyTime deadline,
                  const std::atomic<bool>* cancel, std::string* error) {
    std::size_t received = 0;
    while (received < length) {
        std::size_t got = 0;
        // ReceiveSome only succeeds with at least one byte, so each pass makes progress. A length
        // of 0 returns true without touching the socket.
        if (!ReceiveSome(socket, buffer + received, length - received, &got, deadline, cancel, error)) return false;
        received += got;
    }
    return true;
}

bool SendAll(SOCKET socket, const char* data, std::size_t length, BriselSteadyTime deadline,
             const std::atomic<bool>* cancel, std::string* error) {
    std::size_t sent = 0;
    while (sent < length) {
        if (!BriselCheckSocketWait(deadline, cancel, error)) return false;
        const int wanted = static_cast<int>(std::min<std::size_t>(length - sent, 1 << 20));
        const int put = ::send(socket, data + sent, wanted, 0);
        // Only a would-block error leads to a wait. Any other error, or a zero return, falls
        // through to the failure below.
        if (put == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) {
            if (!WaitSocketReady(socket, true, deadline, cancel, error)) return false;
            continue;
        }
        // A zero send is reported as error=0 instead of a Winsock code.
        if (put <= 0) return SetError(error, "socket send error=" + std::to_string(put == 0 ? 0 : ::WSAGetLastError()));
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace brisel
