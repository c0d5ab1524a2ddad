/*
 * Carries the test plug-in's side of the loopback WebSocket link over blocking Winsock calls.
 * Connect opens a TCP socket to the loopback address and sets the timeouts that bound every later
 * call. Upgrade sends the handshake and reads the answer, SendText and SendRaw write frames built
 * by EncodeClientFrame, and ReadFrame parses server frames through ReceiveExact, which serves
 * bytes from the inbox_ read-ahead buffer. Close resets both the socket and that buffer, so a
 * reconnect starts with nothing left over.
 */
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace brisel::test {
namespace {

// Starts Winsock 2.2 on construction and calls WSACleanup when the static instance is destroyed at
// program exit.
struct WinsockInit {
    WinsockInit() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockInit() { ::WSACleanup(); }
};

// The function-local static is built on the first call only, so every PluginClient shares one
// initialization.
void EnsureWinsock() { static WinsockInit init; }

}  // namespace

// The generation goes in the query string, and the Host header joins host and port. The key,
// version, subprotocol and Origin lines are fixed.
std::string PluginUpgradeRequest(std::uint16_t port, std::uint64_t generation, std::string_view host) {
    return "GET /?briselClientGeneration=" + std::to_string(generation) + " HTTP/1.1\r\n" +
           "Host: " + std::string(host) + ":" + std::to_string(port) + "\r\n" +
           "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: brisel-hud.management.v1\r\nOrigin: file://\r\n\r\n";
}

// For a 300-byte text frame the bytes run 0x81, then 0xFE (mask bit plus 126), then 0x01 0x2C for
// the length, then four mask bytes and the masked payload.
std::string EncodeClientFrame(std::uint8_t opcode, std::string_view payload, bool fin, bool masked) {
    // The fixed seed makes the masks, and so the bytes of every frame, repeat from run to run for
    // the same order of calls.
    static std::mt19937 random(12345);
    std::string frame;
    frame.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0F)));
    const std::uint8_t maskBit = masked ? 0x80 : 0;
    const std::uint64_t length = payload.size();
    if (length < 126) {
        frame.push_back(static_cast<char>(maskBit | length));
    } else if (length <= 0xFFFF) {
        frame.push_back(static_cast<char>(maskBit | 126));
        frame.push_back(static_cast<char>(length >> 8));
        frame.push_back(static_cast<char>(length & 0xFF));
    } else {
        frame.push_back(static_cast<char>(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    // Unmasked frames keep the all-zero mask, so the XOR below leaves the payload as given and no
    // mask bytes are written.
    char mask[4] = {};
    if (masked) {
        for (char& byte : mask) byte = static_cast<char>(random() & 0xFF);
        frame.append(mask, 4);
    }
    for (size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return frame;
}

PluginClient::PluginClient() { EnsureWinsock(); }

PluginClient::~PluginClient() { Close(); }

// Close comes first so a reconnect drops the old socket and any read-ahead bytes. Only loopback
// addresses are dialled. On a failed connect the socket is closed again before false is returned.
bool PluginClient::Connect(bool ipv6, std::uint16_t port, int timeoutMs) {
    Close();
    socket_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return false;
    // These timeouts bound every later send and recv, which is how Upgrade and ReadFrame return
    // false instead of blocking for good.
    const DWORD timeout = static_cast<DWORD>(timeoutMs);
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    // Turns off Nagle coalescing so small frames are sent at once.
    const BOOL noDelay = TRUE;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    int result = SOCKET_ERROR;
    if (ipv6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = ::htons(port);
        address.sin6_addr = in6addr_loopback;
        result = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = ::htons(port);
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        result = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    if (result != 0) {
        Close();
        return false;
    }
    return true;
}

// send may take fewer bytes than asked, so the loop resumes from the offset until all are written.
// A return of zero or an error ends it with false.
bool PluginClient::SendRaw(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int put = ::send(socket_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (put <= 0) return false;
        sent += static_cast<size_t>(put);
    }
    return true;
}

// Reads one byte at a time so reading stops exactly at the empty line: frame bytes sent right
// after the answer stay in the socket for ReadFrame. Success needs the status line to begin with
// "HTTP/1.1 101 ".
bool PluginClient::Upgrade(const std::string& request, std::string* response) {
    if (!SendRaw(request)) return false;
    std::string answer;
    char c = 0;
    while (answer.find("\r\n\r\n") == std::string::npos) {
        if (::recv(socket_, &c, 1, 0) != 1) return false;
        answer.push_back(c);
    }
    if (response != nullptr) *response = answer;
    return answer.rfind("HTTP/1.1 101 ", 0) == 0;
}

// Refills inbox_ with one recv of up to 64 KiB only when it is used up. A 7-byte frame arriving
// together fills it once: the 2-byte header read leaves inboxBegin_ at 2, and the payload read
// takes the other 5. A failed or empty recv leaves inbox_ empty and returns false.
bool PluginClient::ReceiveExact(char* buffer, std::size_t length) {
    size_t got = 0;
    while (got < length) {
        if (!HasBufferedInput()) {
            inbox_.resize(64 * 1024);
            inboxBegin_ = 0;
            const int n = ::recv(socket_, inbox_.data(), static_cast<int>(inbox_.size()), 0);
            inbox_.resize(n > 0 ? static_cast<size_t>(n) : 0);
            if (n <= 0) return false;
        }
        const size_t taken = std::min(length - got, inbox_.size() - inboxBegin_);
        std::memcpy(buffer + got, inbox_.data() + inboxBegin_, taken);
        inboxBegin_ += taken;
        got += taken;
    }
    return true;
}

// Reads no masking key: the payload is taken to follow the length fields directly. A second byte
// of 0x7E followed by 0x01 0x00 gives length 256 and headerBytes 4, while 0x7F reads eight
// big-endian length bytes.
bool PluginClient::ReadFrame(PluginFrame* frame) {
    unsigned char header[2] = {};
    if (!ReceiveExact(reinterpret_cast<char*>(header), 2)) return false;
    frame->first = header[0];
    frame->opcode = header[0] & 0x0F;
    frame->headerBytes = 2;
    std::uint64_t length = header[1] & 0x7F;
    if (length == 126 || length == 127) {
        const size_t bytes = length == 126 ? 2 : 8;
        unsigned char extended[8] = {};
        if (!ReceiveExact(reinterpret_cast<char*>(extended), bytes)) return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = (length << 8) | extended[i];
        frame->headerBytes += bytes;
    }
    frame->payload.assign(static_cast<size_t>(length), '\0');
    return length == 0 || ReceiveExact(frame->payload.data(), frame->payload.size());
}

// Overwrites the receive timeout from Connect for every later read as well. Incoming data is read
// and dropped straight from the socket, bypassing inbox_. A recv result of 0, or any error other
// than a timeout, counts as closed.
bool PluginClient::WaitForClose(int timeoutMs) {
    const DWORD timeout = static_cast<DWORD>(timeoutMs);
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    char buffer[4096];
    for (;;) {
        const int n = ::recv(socket_, buffer, sizeof(buffer), 0);
        if (n > 0) continue;
        if (n == 0) return true;
        return ::WSAGetLastError() != WSAETIMEDOUT;
    }
}

// Clearing inbox_ keeps read-ahead bytes of one connection out of the next.
void PluginClient::Close() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
    inbox_.clear();
    inboxBegin_ = 0;
}

}  // namespace brisel::test
