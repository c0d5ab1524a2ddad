/*
 * Serves exact-length reads from the unread window begin_ to end_ of bytes_, refilling it with one
 * ReceiveSome of up to the whole buffer whenever it runs dry.
 */
#include "native/bridge/socket_inbox.h"

#include <algorithm>
#include <cstring>

namespace brisel {

// A capacity of 0 is raised to 1 so a refill always has room to receive into.
BriselSocketInbox::BriselSocketInbox(std::size_t capacity) : bytes_(std::max<std::size_t>(capacity, 1)) {}

bool BriselSocketInbox::ReceiveExact(SOCKET socket, unsigned char* buffer, std::size_t length, BriselSteadyTime deadline,
                                     const std::atomic<bool>* cancel, std::string* error) {
    if (!BriselCheckSocketWait(deadline, cancel, error)) return false;
    while (length > 0) {
        if (HasBytes()) {
            const std::size_t taken = std::min(length, end_ - begin_);
            std::memcpy(buffer, bytes_.data() + begin_, taken);
            begin_ += taken;
            buffer += taken;
            length -= taken;
            continue;
        }
        Clear();
        // Example: with a 64 KiB inbox and 100000 bytes still wanted, the rest skips the inbox and
        // its extra copy.
        if (length >= bytes_.size()) return brisel::ReceiveExact(socket, buffer, length, deadline, cancel, error);
        std::size_t received = 0;
        if (!ReceiveSome(socket, bytes_.data(), bytes_.size(), &received, deadline, cancel, error)) return false;
        end_ = received;
    }
    return true;
}

}  // namespace brisel
