#pragma once
// Proves that a TCP client of the plug-in port is the bound Photoshop process running as the same
// Windows user as the companion: the owner of the client's end of the connection (the TCP owner
// table) must be that very process instance (id and creation time) with the same user SID.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brisel {

struct BriselProcessIdentity {
    DWORD processId = 0;
    std::uint64_t creationTime = 0;  // FILETIME ticks
    std::vector<unsigned char> userSid;
};

// The owning process of the row whose local end is the peer and whose remote end is our socket; 0 when none.
DWORD BriselFindTcpOwnerV4(const std::vector<MIB_TCPROW_OWNER_PID>& rows, const sockaddr_in& peer, const sockaddr_in& self);
DWORD BriselFindTcpOwnerV6(const std::vector<MIB_TCP6ROW_OWNER_PID>& rows, const sockaddr_in6& peer,
                           const sockaddr_in6& self);

// At least 8 bytes, at most 15 sub-authorities, exactly 8 + 4 per sub-authority, and IsValidSid.
bool BriselIsWellFormedSid(const std::vector<unsigned char>& sid);

// Same non-zero process id and creation time, well-formed SIDs, host SID == peer SID == own SID.
bool BriselPeerIdentityMatches(const BriselProcessIdentity& host, const BriselProcessIdentity& peer,
                               const std::vector<unsigned char>& ownSid);

bool BriselAuthenticateProtocolPeer(SOCKET client, HANDLE photoshop, std::string* error);

}  // namespace brisel
