#pragma once
// The wire rules of the plug-in link: the checks and answer of the HTTP upgrade request, and the
// frame codec. A small subset of RFC 6455, written out so that nothing beyond it is accepted:
// single unfragmented text frames of at most 64 KiB, ping, pong and close; one subprotocol.
// Byte sources and sinks are passed in, so the codec runs on sockets and on test buffers alike.

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brisel {

inline constexpr std::string_view kBriselSubprotocol = "brisel-hud.management.v1";
inline constexpr std::string_view kBriselGenerationParameter = "briselClientGeneration";
inline constexpr std::size_t kBriselFramePayloadLimit = 65536;
inline constexpr std::size_t kBriselControlPayloadLimit = 125;

inline constexpr std::uint8_t kBriselOpcodeText = 1;
inline constexpr std::uint8_t kBriselOpcodeClose = 8;
inline constexpr std::uint8_t kBriselOpcodePing = 9;
inline constexpr std::uint8_t kBriselOpcodePong = 10;

using BriselProtocolAuthenticator = std::function<bool(SOCKET, std::string_view)>;

// --- Upgrade request ---

// Header value by name, case-insensitive; the first matching line; empty when absent.
std::string FindHttpHeader(std::string_view request, std::string_view name);
// The header's comma-separated list, lower-cased and trimmed, contains the token.
bool HttpHeaderHasToken(std::string_view request, std::string_view name, std::string_view token);
// A non-empty run of decimal digits that fits 64 bits, from the first parameter "name=" of the target's query.
bool FindQueryUnsigned(std::string_view request, std::string_view name, std::uint64_t* out);
bool IsWebSocketUpgradeRequest(std::string_view request);
std::string EncodeBase64(const unsigned char* data, std::size_t length);
// Base64 of SHA-1(key + the RFC 6455 GUID) through CNG; false on an empty key or any CNG failure.
bool MakeWebSocketAccept(std::string_view key, std::string* accept);

struct BriselUpgradeContext {
    std::uint16_t port = 0;                                   // the bound port, for the Host check
    const BriselProtocolAuthenticator* authenticator = nullptr;  // null or empty: none installed
    SOCKET socket = INVALID_SOCKET;                           // passed to the authenticator
    bool clientActive = false;
    std::uint64_t activeGeneration = 0;
};

// Checks one complete request (it holds "\r\n\r\n"). True: *response holds the 101 answer. False:
// *error says why, or is empty when a newcomer of no greater generation is dropped silently.
bool ProcessUpgradeRequest(const BriselUpgradeContext& context, std::string_view request, std::string* response,
                           std::string* error);

// --- Frames ---

// Fills exactly `length` bytes or fails with a reason in *error.
using BriselReceiveExact = std::function<bool(unsigned char* buffer, std::size_t length, std::string* error)>;

// Reads one client frame: FIN set, RSV clear, masked, opcode 1/8/9/10, canonical length, payload within
// `limit`. The opcode is stored as soon as the header is read. Texts name the failing piece.
bool ReadFrame(const BriselReceiveExact& receive, std::uint8_t* opcode, std::string* payload, std::size_t limit,
               std::string* error);

// The header of an unmasked server frame with FIN set: 2, 4 or 10 bytes.
std::string EncodeFrameHeader(std::uint8_t opcode, std::uint64_t length);

// Empty, or a status code (1000-1003, 1007-1014, 3000-4999) and a well-formed UTF-8 reason.
// *code is 0 for an empty payload.
bool IsValidClosePayload(std::string_view payload, std::uint16_t* code);

}  // namespace brisel
