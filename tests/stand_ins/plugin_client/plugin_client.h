#pragma once
// The plug-in side of the loopback link, for tests and the simulated host: connects over IPv4 or
// IPv6, sends the upgrade request (or any bytes), writes masked client frames and reads the
// companion's frames. Blocking sockets with a receive timeout keep every call bounded.

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace brisel::test {

struct PluginFrame {
    std::uint8_t first = 0;  // FIN, RSV and opcode
    std::uint8_t opcode = 0;
    std::string payload;
    std::size_t headerBytes = 0;
};

// The upgrade request the real plug-in sends; tests replace pieces of it.
std::string PluginUpgradeRequest(std::uint16_t port, std::uint64_t generation, std::string_view host = "127.0.0.1");

// One client frame as raw bytes: FIN and masking as given, 7/16/64-bit length chosen canonically.
std::string EncodeClientFrame(std::uint8_t opcode, std::string_view payload, bool fin = true, bool masked = true);

class PluginClient {
public:
    PluginClient();
    ~PluginClient();
    PluginClient(const PluginClient&) = delete;
    PluginClient& operator=(const PluginClient&) = delete;

    bool Connect(bool ipv6, std::uint16_t port, int timeoutMs = 5000);
    // Sends the request and reads the answer up to its empty line; false when the server closed instead.
    bool Upgrade(const std::string& request, std::string* response = nullptr);
    bool SendRaw(std::string_view bytes);
    bool SendText(std::string_view text) { return SendRaw(EncodeClientFrame(1, text)); }
    // One server frame; false on timeout or close. Bytes that arrived with it stay for the next call.
    bool ReadFrame(PluginFrame* frame);
    // Bytes of a later frame were read ahead: the socket may show nothing while a frame waits here.
    bool HasBufferedInput() const { return inboxBegin_ < inbox_.size(); }
    // True when the server closed the connection (recv gives 0 or a reset) within the timeout.
    bool WaitForClose(int timeoutMs);
    void Close();
    bool IsOpen() const { return socket_ != INVALID_SOCKET; }
    SOCKET Socket() const { return socket_; }

private:
    bool ReceiveExact(char* buffer, std::size_t length);
    SOCKET socket_ = INVALID_SOCKET;
    // One recv takes what has arrived, as a WebSocket client reads whole messages, instead of a
    // call per header and payload.
    std::string inbox_;
    std::size_t inboxBegin_ = 0;
};

}  // namespace brisel::test
