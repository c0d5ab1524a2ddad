#pragma once
// Bytes of the active client received ahead of the frame reader. One recv takes whatever has
// arrived, up to the inbox's size, and the reader's small pieces (header, length, mask, payload)
// are served from memory: under Wine a recv that returns data costs several server round trips, so
// reading each piece from the socket made every message cost three or four of them.

#include "native/bridge/socket_io.h"

#include <winsock2.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace brisel {

class BriselSocketInbox {
public:
    explicit BriselSocketInbox(std::size_t capacity = 64 * 1024);

    // Exactly `length` bytes: buffered ones first, then the socket's, with ReceiveExact's checks,
    // waits and texts. A rest at least as long as the inbox goes straight into `buffer`.
    bool ReceiveExact(SOCKET socket, unsigned char* buffer, std::size_t length, BriselSteadyTime deadline,
                      const std::atomic<bool>* cancel, std::string* error);
    bool HasBytes() const { return begin_ < end_; }
    // The socket changed or closed: what was buffered belongs to the old one.
    void Clear() { begin_ = end_ = 0; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace brisel
