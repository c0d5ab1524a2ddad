/*
 * Tests the socket inbox's exact-length reads over a real loopback TCP connection. SocketPair
 * builds the connection. Take wraps ReceiveExact with a nearby deadline and turns a failure into
 * readable text. The three tests check read-ahead buffering and ordering, bypassing the inbox for
 * long reads, and the error text for a peer close, a cancel and a deadline that has already
 * passed.
 */
#include "native/bridge/socket_inbox.h"

#include <gtest/gtest.h>

#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <string>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A connected loopback pair: `reader` non-blocking, as the bridge's client sockets are.
class SocketPair {
public:
    // Each pair starts Winsock itself and releases it in the destructor, so the tests need no
    // global setup.
    SocketPair() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Port zero in the zeroed address lets the system choose a free port; getsockname below
        // writes the chosen port back into address so the writer can connect to it.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        ::listen(listener, 1);
        // The connect completes against the listen backlog before accept runs, so both calls can
        // be made in order on one thread.
        writer = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        reader = ::accept(listener, nullptr, nullptr);
        ::closesocket(listener);
        // FIONBIO makes the reader non-blocking, so ReceiveExact has to wait for readiness itself
        // instead of blocking in recv.
        u_long enabled = 1;
        ::ioctlsocket(reader, FIONBIO, &enabled);
    }
    ~SocketPair() {
        // CloseWriter leaves writer as INVALID_SOCKET, and this check uses that to avoid closing
        // the socket twice.
        if (writer != INVALID_SOCKET) ::closesocket(writer);
        ::closesocket(reader);
        ::WSACleanup();
    }
    void Write(const std::string& bytes) const { ::send(writer, bytes.data(), static_cast<int>(bytes.size()), 0); }
    void CloseWriter() {
        ::closesocket(writer);
        writer = INVALID_SOCKET;
    }

    SOCKET reader = INVALID_SOCKET;
    SOCKET writer = INVALID_SOCKET;
};

// The deadline is five seconds ahead, so a read that never completes fails the test instead of
// hanging it.
BriselSteadyTime Soon() { return std::chrono::steady_clock::now() + 5s; }

std::string Take(BriselSocketInbox& inbox, SOCKET socket, std::size_t length, std::string* error = nullptr) {
    std::string bytes(length, '\0');
    std::string reason;
    if (!inbox.ReceiveExact(socket, reinterpret_cast<unsigned char*>(bytes.data()), length, Soon(), nullptr, &reason)) {
        if (error != nullptr) *error = reason;
        // Putting the reason inside the returned string makes an EXPECT_EQ mismatch show why the
        // read failed.
        return "<failed: " + reason + ">";
    }
    return bytes;
}

TEST(SocketInbox, PiecesComeInOrderFromOneReadAheadAndWaitForTheirRest) {
    SocketPair pair;
    BriselSocketInbox inbox;
    // All 17 bytes go out in one send, so one receive can bring them all into the inbox.
    pair.Write("ab" "cdef" "payload" "NEXT");
    EXPECT_EQ(Take(inbox, pair.reader, 2), "ab");
    EXPECT_TRUE(inbox.HasBytes());  // the rest came with the first piece
    EXPECT_EQ(Take(inbox, pair.reader, 4), "cdef");
    EXPECT_EQ(Take(inbox, pair.reader, 7), "payload");
    EXPECT_EQ(Take(inbox, pair.reader, 2), "NE");
    // A piece whose rest is still on its way waits for it.
    pair.Write("XY");
    // The two bytes "XT" were left over from "NEXT"; the read takes them and then waits for the
    // two new bytes.
    EXPECT_EQ(Take(inbox, pair.reader, 4), "XTXY");
    EXPECT_FALSE(inbox.HasBytes());

    pair.Write("stale");
    EXPECT_EQ(Take(inbox, pair.reader, 1), "s");
    // Clear drops the four bytes still held from "stale".
    inbox.Clear();
    EXPECT_FALSE(inbox.HasBytes());
}

TEST(SocketInbox, ARestLongerThanTheInboxGoesStraightToTheCaller) {
    SocketPair pair;
    // The inbox holds 16 bytes, far fewer than the 1000-byte body that follows the 2-byte head.
    BriselSocketInbox inbox(16);
    std::string large;
    // The repeating alphabet makes any lost or reordered byte show up in the comparison.
    for (int i = 0; i < 1000; ++i) large.push_back(static_cast<char>('a' + i % 26));
    pair.Write("hd" + large + "tail");
    EXPECT_EQ(Take(inbox, pair.reader, 2), "hd");
    EXPECT_EQ(Take(inbox, pair.reader, large.size()), large);
    EXPECT_EQ(Take(inbox, pair.reader, 4), "tail");
}

TEST(SocketInbox, FailuresGiveTheSocketRoutinesTexts) {
    struct Case {
        const char* name;
        bool closeWriter;
        bool cancel;
        bool pastDeadline;
        const char* error;
    };
    const Case cases[] = {
        {"peer closes inside a piece", true, false, false, "peer closed TCP"},
        {"cancelled", false, true, false, "socket I/O canceled"},
        {"deadline passed", false, false, true, "socket deadline expired"},
    };
    for (const Case& c : cases) {
        SocketPair pair;
        BriselSocketInbox inbox;
        pair.Write("abc");
        if (c.closeWriter) pair.CloseWriter();
        const std::atomic<bool> cancel{c.cancel};
        // A deadline of now has already passed, so the wait for the missing bytes ends at once.
        const BriselSteadyTime deadline = c.pastDeadline ? std::chrono::steady_clock::now() : Soon();
        // The 8-byte buffer asks for more than the 3 bytes written, so each case has to fail
        // through its own ending instead of completing.
        unsigned char buffer[8] = {};
        std::string error;
        EXPECT_FALSE(inbox.ReceiveExact(pair.reader, buffer, sizeof(buffer), deadline, &cancel, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace brisel
