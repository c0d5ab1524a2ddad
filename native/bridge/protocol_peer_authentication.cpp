/*
 * Decides whether a connected TCP client belongs to the bound host process and runs as the same
 * Windows user as this process. The client's process is found in the system TCP owner table, as
 * the row whose local endpoint is our peer and whose remote endpoint is our own socket. That
 * process ID must equal the host's. The peer process is then opened, and its process ID, creation
 * time and user SID are compared with the host's and with this process's SID. Each failure returns
 * false, with text through Fail.
 */
#include "native/bridge/protocol_peer_authentication.h"

#include "native/app/scoped_win.h"

#include <cstring>

namespace brisel {
namespace {

// Upper bound on the size the first table query may report, checked before anything is allocated.
constexpr DWORD kMaxTableBytes = 0x1000000;  // 16 MiB

// Returns false so callers can write return Fail(...); error may be null.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

// A zero-timeout wait returns WAIT_TIMEOUT only while the process is unsignalled, that is, still
// running. A null handle counts as not running.
bool IsRunning(HANDLE process) { return process != nullptr && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// Table ports are DWORDs holding a network-order port in the low 16 bits. Example: port 8080
// (0x1F90) is read as 0x901F on a little-endian machine, and ntohs turns it back into 8080.
std::uint16_t RowPort(DWORD port) { return ::ntohs(static_cast<u_short>(port & 0xFFFF)); }

// Reads one owner table of the family into raw bytes.
bool ReadOwnerTable(ULONG family, std::vector<unsigned char>* bytes) {
    // The first call with a null buffer only reports the needed size. A table that grows before
    // the second call makes that call fail, and the read gives false.
    DWORD size = 0;
    if (::GetExtendedTcpTable(nullptr, &size, FALSE, family, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) !=
            ERROR_INSUFFICIENT_BUFFER ||
        size == 0 || size > kMaxTableBytes) {
        return false;
    }
    bytes->assign(size, 0);
    return ::GetExtendedTcpTable(bytes->data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) == NO_ERROR;
}

template <typename Table, typename Row>
std::vector<Row> RowsOf(const std::vector<unsigned char>& bytes) {
    // Rows are counted as the smaller of dwNumEntries and the number of whole rows that fit after
    // the header, so the copy stays inside the bytes read.
    const auto* table = reinterpret_cast<const Table*>(bytes.data());
    const size_t header = offsetof(Table, table);
    const size_t fit = bytes.size() < header ? 0 : (bytes.size() - header) / sizeof(Row);
    const size_t count = table->dwNumEntries < fit ? table->dwNumEntries : fit;
    return std::vector<Row>(table->table, table->table + count);
}

DWORD FindTcpPeerProcessId(SOCKET socket, int family) {
    sockaddr_storage self{};
    sockaddr_storage peer{};
    int selfLength = sizeof(self);
    int peerLength = sizeof(peer);
    // Both endpoints must belong to the family asked for, because the table read and the row
    // matching are chosen per family.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 ||
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || self.ss_family != family ||
        peer.ss_family != family) {
        return 0;
    }
    std::vector<unsigned char> bytes;
    if (!ReadOwnerTable(static_cast<ULONG>(family), &bytes)) return 0;
    if (family == AF_INET) {
        return BriselFindTcpOwnerV4(RowsOf<MIB_TCPTABLE_OWNER_PID, MIB_TCPROW_OWNER_PID>(bytes),
                                    reinterpret_cast<const sockaddr_in&>(peer), reinterpret_cast<const sockaddr_in&>(self));
    }
    return BriselFindTcpOwnerV6(RowsOf<MIB_TCP6TABLE_OWNER_PID, MIB_TCP6ROW_OWNER_PID>(bytes),
                                reinterpret_cast<const sockaddr_in6&>(peer), reinterpret_cast<const sockaddr_in6&>(self));
}

// The first GetTokenInformation call only reports the size; its failure is expected and ignored.
bool QueryProcessUserSid(HANDLE process, std::vector<unsigned char>* sid) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return false;
    ScopedHandle token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return false;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    // The SID points into buffer, so its bytes are copied out before buffer goes away.
    const DWORD length = ::GetLengthSid(user->User.Sid);
    const auto* first = static_cast<const unsigned char*>(user->User.Sid);
    sid->assign(first, first + length);
    return true;
}

bool QueryIdentity(HANDLE process, BriselProcessIdentity* identity) {
    identity->processId = ::GetProcessId(process);
    if (identity->processId == 0) return false;
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
    // The two FILETIME halves become one 64-bit value. Together with the process ID, it tells a
    // reused process ID apart from the original process.
    identity->creationTime = (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    return QueryProcessUserSid(process, &identity->userSid);
}

}  // namespace

// Each row is seen from its owner's side, so the owner's local endpoint must equal our peer and
// its remote endpoint must equal our own socket.
DWORD BriselFindTcpOwnerV4(const std::vector<MIB_TCPROW_OWNER_PID>& rows, const sockaddr_in& peer, const sockaddr_in& self) {
    for (const MIB_TCPROW_OWNER_PID& row : rows) {
        if (row.dwLocalAddr == peer.sin_addr.s_addr && RowPort(row.dwLocalPort) == ::ntohs(peer.sin_port) &&
            row.dwRemoteAddr == self.sin_addr.s_addr && RowPort(row.dwRemotePort) == ::ntohs(self.sin_port)) {
            return row.dwOwningPid;
        }
    }
    return 0;
}

DWORD BriselFindTcpOwnerV6(const std::vector<MIB_TCP6ROW_OWNER_PID>& rows, const sockaddr_in6& peer,
                           const sockaddr_in6& self) {
    for (const MIB_TCP6ROW_OWNER_PID& row : rows) {
        if (std::memcmp(row.ucLocalAddr, &peer.sin6_addr, 16) == 0 && RowPort(row.dwLocalPort) == ::ntohs(peer.sin6_port) &&
            std::memcmp(row.ucRemoteAddr, &self.sin6_addr, 16) == 0 && RowPort(row.dwRemotePort) == ::ntohs(self.sin6_port)) {
            return row.dwOwningPid;
        }
    }
    return 0;
}

// The SID layout is a revision byte, a sub-authority count, a 6-byte authority and 4 bytes per
// sub-authority. For example, 2 sub-authorities require exactly 16 bytes. IsValidSid then checks
// the rest; its parameter is non-const, hence the cast.
bool BriselIsWellFormedSid(const std::vector<unsigned char>& sid) {
    if (sid.size() < 8) return false;
    const unsigned subAuthorities = sid[1];
    if (subAuthorities > 15 || sid.size() != 8 + 4 * size_t{subAuthorities}) return false;
    return ::IsValidSid(const_cast<unsigned char*>(sid.data())) != FALSE;
}

bool BriselPeerIdentityMatches(const BriselProcessIdentity& host, const BriselProcessIdentity& peer,
                               const std::vector<unsigned char>& ownSid) {
    // Zero process IDs and zero creation times never match. All three SIDs must be well formed,
    // and host, peer and this process must share one user.
    return host.processId != 0 && host.processId == peer.processId && host.creationTime != 0 &&
           host.creationTime == peer.creationTime && BriselIsWellFormedSid(host.userSid) &&
           BriselIsWellFormedSid(peer.userSid) && BriselIsWellFormedSid(ownSid) && host.userSid == peer.userSid &&
           peer.userSid == ownSid;
}

bool BriselAuthenticateProtocolPeer(SOCKET client, HANDLE photoshop, std::string* error) {
    if (error != nullptr) error->clear();
    if (!IsRunning(photoshop)) return Fail(error, "bound Photoshop process is unavailable");
    sockaddr_storage peer{};
    int peerLength = 128;
    if (::getpeername(client, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        return Fail(error, "TCP peer address query failed wsa=" + std::to_string(::WSAGetLastError()));
    }
    // Here the peer address only supplies the family; FindTcpPeerProcessId queries both endpoints
    // again itself.
    const DWORD peerId = FindTcpPeerProcessId(client, peer.ss_family);
    if (peerId == 0) return Fail(error, "TCP peer process could not be identified");
    const DWORD hostId = ::GetProcessId(photoshop);
    if (peerId != hostId) {
        return Fail(error, "TCP peer process differs from Photoshop: peer=" + std::to_string(peerId) +
                               " host=" + std::to_string(hostId));
    }
    // Limited query access is enough for the token, time and process ID queries below.
    ScopedHandle peerProcess(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peerId));
    if (!peerProcess) return Fail(error, "TCP peer process query failed win32=" + std::to_string(::GetLastError()));

    BriselProcessIdentity host;
    BriselProcessIdentity peerIdentity;
    std::vector<unsigned char> ownSid;
    if (!QueryIdentity(photoshop, &host) || !QueryIdentity(peerProcess.Get(), &peerIdentity) ||
        !QueryProcessUserSid(::GetCurrentProcess(), &ownSid)) {
        return Fail(error, "process identity query failed win32=" + std::to_string(::GetLastError()));
    }
    // The host is checked again so that one which exited during the identity queries is refused.
    if (!IsRunning(photoshop) || !BriselPeerIdentityMatches(host, peerIdentity, ownSid)) {
        return Fail(error, "Photoshop instance or Windows user does not match");
    }
    return true;
}

}  // namespace brisel
