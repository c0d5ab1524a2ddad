/*
 * Tests the parts of peer authentication that run without real sockets. One part finds which
 * process owns the client end of a loopback TCP connection in IPv4 and IPv6 owner tables. Another
 * compares a host and a peer process identity together with the caller's own SID. The last checks
 * the refusal when no Photoshop process is bound. The helpers build addresses and table rows in
 * the layout the owner tables use, so the search functions can be fed hand-made tables.
 */
#include "native/bridge/protocol_peer_authentication.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brisel {
namespace {

// The port is converted to network order here, so callers pass ordinary port numbers.
sockaddr_in V4(const char* address, std::uint16_t port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = ::htons(port);
    ::inet_pton(AF_INET, address, &out.sin_addr);
    return out;
}

sockaddr_in6 V6(const char* address, std::uint16_t port) {
    sockaddr_in6 out{};
    out.sin6_family = AF_INET6;
    out.sin6_port = ::htons(port);
    ::inet_pton(AF_INET6, address, &out.sin6_addr);
    return out;
}

// The owner table stores ports in network byte order in the low 16 bits.
MIB_TCPROW_OWNER_PID Row4(const sockaddr_in& local, const sockaddr_in& remote, DWORD pid, bool hostOrderPorts = false) {
    // Every row is marked as an established connection.
    MIB_TCPROW_OWNER_PID row{};
    row.dwState = MIB_TCP_STATE_ESTAB;
    row.dwLocalAddr = local.sin_addr.s_addr;
    row.dwRemoteAddr = remote.sin_addr.s_addr;
    // With hostOrderPorts set, the row holds the port in host order. That must not match a
    // network-order sockaddr port.
    row.dwLocalPort = hostOrderPorts ? ::ntohs(local.sin_port) : local.sin_port;
    row.dwRemotePort = hostOrderPorts ? ::ntohs(remote.sin_port) : remote.sin_port;
    row.dwOwningPid = pid;
    return row;
}

MIB_TCP6ROW_OWNER_PID Row6(const sockaddr_in6& local, const sockaddr_in6& remote, DWORD pid) {
    MIB_TCP6ROW_OWNER_PID row{};
    // The 16 address bytes are copied raw, matching the fixed-size byte arrays of the IPv6 row.
    std::memcpy(row.ucLocalAddr, &local.sin6_addr, 16);
    std::memcpy(row.ucRemoteAddr, &remote.sin6_addr, 16);
    row.dwLocalPort = local.sin6_port;
    row.dwRemotePort = remote.sin6_port;
    row.dwLocalScopeId = 7;  // scope ids are not compared
    row.dwOwningPid = pid;
    return row;
}

// The search wants the row whose local end is the client and whose remote end is the server. The
// server's own row, with the ends swapped, must be skipped.
TEST(PeerAuthentication, FindsTheOwnerOfTheClientEndOfTheConnection) {
    const sockaddr_in server = V4("127.0.0.1", 47831);
    const sockaddr_in client = V4("127.0.0.1", 50000);
    const sockaddr_in other = V4("127.0.0.1", 50001);
    struct Case {
        const char* name;
        std::vector<MIB_TCPROW_OWNER_PID> rows;
        DWORD owner;
    };
    // An owner of 0 means no row matched. When two rows match, the first one wins. A wrong remote
    // address or host-order ports both give 0.
    const Case cases[] = {
        {"client row after our own row", {Row4(server, client, 99), Row4(client, server, 1234)}, 1234},
        {"only our own row", {Row4(server, client, 99)}, 0},
        {"another client", {Row4(other, server, 555)}, 0},
        {"ports in host order", {Row4(client, server, 1234, true)}, 0},
        {"other remote address", {Row4(client, V4("127.0.0.2", 47831), 1234)}, 0},
        {"first matching row", {Row4(client, server, 1), Row4(client, server, 2)}, 1},
        {"empty table", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(BriselFindTcpOwnerV4(c.rows, client, server), c.owner) << c.name;

    const sockaddr_in6 server6 = V6("::1", 47831);
    const sockaddr_in6 client6 = V6("::1", 50000);
    // The IPv6 search follows the same rules. It skips the reversed row and refuses a different
    // remote address or client port.
    EXPECT_EQ(BriselFindTcpOwnerV6({Row6(server6, client6, 99), Row6(client6, server6, 4321)}, client6, server6), 4321u);
    EXPECT_EQ(BriselFindTcpOwnerV6({Row6(client6, V6("::2", 47831), 4321)}, client6, server6), 0u);
    EXPECT_EQ(BriselFindTcpOwnerV6({Row6(V6("::1", 50002), server6, 4321)}, client6, server6), 0u);
}

// Builds a SID byte vector: an 8-byte header whose second byte is claimedCount, followed by five
// 4-byte sub-authorities. With the defaults it is 8 + 20 = 28 bytes. cut removes bytes from the
// end, so a cut of 4 leaves 24 bytes, one sub-authority short of the five claimed.
std::vector<unsigned char> Sid(DWORD lastSubAuthority, unsigned char claimedCount = 5, size_t cut = 0) {
    std::vector<unsigned char> sid = {1, claimedCount, 0, 0, 0, 0, 0, 5};
    for (const DWORD value : {21ul, 1ul, 2ul, 3ul, static_cast<unsigned long>(lastSubAuthority)}) {
        // Each value is written low byte first. For example, 1001 (0x3E9) becomes E9 03 00 00.
        for (int i = 0; i < 4; ++i) sid.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    sid.resize(sid.size() - cut);
    return sid;
}

// An identity is the process id, the creation time and the SID bytes. All three must agree, and
// the peer's SID must also equal the caller's own.
TEST(PeerAuthentication, AcceptsOnlyTheSameInstanceRunningAsTheSameUser) {
    const BriselProcessIdentity host{1234, 1000, Sid(1001)};
    struct Case {
        const char* name;
        BriselProcessIdentity host;
        BriselProcessIdentity peer;
        std::vector<unsigned char> own;
        bool ok;
    };
    // Creation time catches a reused process id. A zero process id or zero creation time is
    // refused even when both sides are equal. A SID that is truncated, claims more sub-authorities
    // than allowed, or is empty is refused even when all three copies match.
    const Case cases[] = {
        {"same instance and user", host, host, Sid(1001), true},
        {"other process", host, {4321, 1000, Sid(1001)}, Sid(1001), false},
        {"reused process id", host, {1234, 2000, Sid(1001)}, Sid(1001), false},
        {"peer of another user", host, {1234, 1000, Sid(1002)}, Sid(1001), false},
        {"companion of another user", host, host, Sid(1002), false},
        {"process id 0", {0, 1000, Sid(1001)}, {0, 1000, Sid(1001)}, Sid(1001), false},
        {"creation time 0", {1234, 0, Sid(1001)}, {1234, 0, Sid(1001)}, Sid(1001), false},
        {"truncated SID", {1234, 1000, Sid(1001, 5, 4)}, {1234, 1000, Sid(1001, 5, 4)}, Sid(1001, 5, 4), false},
        {"too many sub-authorities", {1234, 1000, Sid(1001, 16)}, {1234, 1000, Sid(1001, 16)}, Sid(1001, 16), false},
        {"empty SID", {1234, 1000, {}}, {1234, 1000, {}}, {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(BriselPeerIdentityMatches(c.host, c.peer, c.own), c.ok) << c.name;
}

TEST(PeerAuthentication, RefusesWithoutARunningPhotoshop) {
    // The error is pre-filled so the test shows it gets overwritten with the reason.
    std::string error = "stale";
    EXPECT_FALSE(BriselAuthenticateProtocolPeer(INVALID_SOCKET, nullptr, &error));
    EXPECT_EQ(error, "bound Photoshop process is unavailable");
}

}  // namespace
}  // namespace brisel
