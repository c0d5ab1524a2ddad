/*
 * Validates a WebSocket upgrade request for the management link, builds its 101 answer, and reads
 * and writes the frames that follow. ProcessUpgradeRequest runs the header helpers through
 * IsWebSocketUpgradeRequest and its own target, Host, Origin, authenticator and generation checks.
 * It then derives Sec-WebSocket-Accept from a CNG SHA-1 digest and Base64. After the handshake,
 * ReadFrame pulls one client frame through a caller-supplied exact-read callback,
 * EncodeFrameHeader builds server headers, and IsValidClosePayload vets close bodies. No function
 * keeps state between calls.
 */
#include "native/bridge/websocket_protocol.h"

#include "native/app/text_conversion.h"

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <charconv>

namespace brisel {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// ProcessUpgradeRequest requires the request to begin with exactly this text, so the target path
// must be "/" and the generation parameter must come first in the query.
constexpr std::string_view kTargetPrefix = "GET /?briselClientGeneration=";
constexpr std::string_view kTargetEnd = " HTTP/1.1\r\n";
constexpr std::string_view kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Returns a view into the caller's buffer, valid only while that buffer lives; empty or all-blank
// input gives an empty view. Example: "  a b \r" gives "a b".
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// ASCII-only lowering; every byte outside A-Z, including UTF-8 bytes, passes through unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool IsDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// IsDigits excludes signs, spaces and empty input; from_chars then fails on values above 2^64-1,
// e.g. "18446744073709551616". *out is written only on success.
bool ParseUnsigned(std::string_view digits, std::uint64_t* out) {
    if (!IsDigits(digits)) return false;
    std::uint64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size()) return false;
    *out = value;
    return true;
}

// SHA-1 through CNG; handles are released on every path.
bool Sha1(std::string_view data, std::array<unsigned char, 20>* digest) {
    // The provider is opened on each call; the hash object is destroyed only inside the branch
    // where BCryptCreateHash succeeded.
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0))) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    if (ok) {
        ok = BCRYPT_SUCCESS(::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                             static_cast<ULONG>(data.size()), 0)) &&
             BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest->data(), static_cast<ULONG>(digest->size()), 0));
        ::BCryptDestroyHash(hash);
    }
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

// Sets a fixed message when the caller passed an error string and returns false, so each check
// fits in one return statement; frame errors use it too.
bool FailHandshake(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

// Prefixes the piece being read to the callback's reason, e.g. "frame mask: " followed by that
// reason.
bool FailPiece(std::string* error, const char* piece, const std::string& reason) {
    if (error != nullptr) *error = std::string(piece) + ": " + reason;
    return false;
}

}  // namespace

// Starts after the first CRLF to skip the request line, then scans lines until an empty line or
// the end of input; lines without a colon are skipped. Example: "host:  LocalHost:80 " for name
// "Host" yields "LocalHost:80".
std::string FindHttpHeader(std::string_view request, std::string_view name) {
    const std::string wanted = Lower(name);
    size_t line_start = request.find("\r\n");
    if (line_start == std::string_view::npos) return {};
    line_start += 2;
    while (line_start < request.size()) {
        size_t line_end = request.find("\r\n", line_start);
        if (line_end == std::string_view::npos) line_end = request.size();
        const std::string_view line = request.substr(line_start, line_end - line_start);
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && Lower(Trim(line.substr(0, colon))) == wanted) {
            return std::string(Trim(line.substr(colon + 1)));
        }
        // When the last line has no CRLF, line_end equals size() and this steps past the end,
        // which ends the loop.
        line_start = line_end + 2;
    }
    return {};
}

// Splits the lowered value on commas and compares each trimmed item, so "keep-alive, Upgrade"
// holds "upgrade". An absent header gives one empty item, which matches only an empty token.
bool HttpHeaderHasToken(std::string_view request, std::string_view name, std::string_view token) {
    const std::string value = Lower(FindHttpHeader(request, name));
    const std::string wanted = Lower(token);
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        const std::string_view piece =
            std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (Trim(piece) == wanted) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

// Needs a GET request line; the target runs from after "GET " to the next space. The first
// parameter named exactly name followed by '=' decides, so a non-digit value there returns false
// without trying later ones; values are not percent-decoded. Example: "GET
// /?a=1&briselClientGeneration=42 HTTP/1.1" gives 42.
bool FindQueryUnsigned(std::string_view request, std::string_view name, std::uint64_t* out) {
    if (out == nullptr || request.substr(0, 4) != "GET ") return false;
    std::string_view target = request.substr(4);
    target = target.substr(0, target.find(' '));
    const size_t question = target.find('?');
    if (question == std::string_view::npos) return false;
    std::string_view query = target.substr(question + 1);
    for (;;) {
        const size_t ampersand = query.find('&');
        const std::string_view parameter = query.substr(0, ampersand);
        // The size check keeps parameter[name.size()] in range; a bare "name" or "namex=1" does
        // not match.
        if (parameter.size() > name.size() && parameter.substr(0, name.size()) == name && parameter[name.size()] == '=') {
            return ParseUnsigned(parameter.substr(name.size() + 1), out);
        }
        if (ampersand == std::string_view::npos) return false;
        query = query.substr(ampersand + 1);
    }
}

// The key only has to be present; it is neither decoded nor length-checked here.
bool IsWebSocketUpgradeRequest(std::string_view request) {
    return request.find("\r\n") != std::string_view::npos && request.substr(0, 4) == "GET " &&
           HttpHeaderHasToken(request, "Connection", "upgrade") && Lower(FindHttpHeader(request, "Upgrade")) == "websocket" &&
           FindHttpHeader(request, "Sec-WebSocket-Version") == "13" && !FindHttpHeader(request, "Sec-WebSocket-Key").empty();
}

// Every 3 input bytes become 4 characters; a final 1 or 2 bytes become 2 or 3 characters plus '='
// padding. Example: a 20-byte digest gives 28 characters ending in one '='.
std::string EncodeBase64(const unsigned char* data, std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const unsigned value = (unsigned{data[i]} << 16) | (i + 1 < length ? unsigned{data[i + 1]} << 8 : 0u) |
                               (i + 2 < length ? unsigned{data[i + 2]} : 0u);
        out.push_back(kAlphabet[(value >> 18) & 63]);
        out.push_back(kAlphabet[(value >> 12) & 63]);
        out.push_back(i + 1 < length ? kAlphabet[(value >> 6) & 63] : '=');
        out.push_back(i + 2 < length ? kAlphabet[value & 63] : '=');
    }
    return out;
}

bool MakeWebSocketAccept(std::string_view key, std::string* accept) {
    if (key.empty() || accept == nullptr) return false;
    std::string input(key);
    input.append(kWebSocketGuid);
    std::array<unsigned char, 20> digest{};
    if (!Sha1(input, &digest)) return false;
    *accept = EncodeBase64(digest.data(), digest.size());
    return true;
}

// Checks run in a fixed order and the first failure chooses the message; the generation comparison
// and accept key come only after the authenticator has approved the peer.
bool ProcessUpgradeRequest(const BriselUpgradeContext& context, std::string_view request, std::string* response,
                           std::string* error) {
    if (!IsWebSocketUpgradeRequest(request)) return FailHandshake(error, "invalid WebSocket handshake");
    // An exact comparison: the header must name this subprotocol alone, not a list containing it.
    if (FindHttpHeader(request, "Sec-WebSocket-Protocol") != kBriselSubprotocol) {
        return FailHandshake(error, "WebSocket management subprotocol is required");
    }
    // Together these reject an empty generation and any extra query text, e.g. "=7 HTTP/1.1"
    // passes but "=7&x=1 HTTP/1.1" fails.
    const size_t target_end = request.find(kTargetEnd);
    if (request.substr(0, kTargetPrefix.size()) != kTargetPrefix || target_end == std::string_view::npos ||
        target_end < kTargetPrefix.size() + 1 ||
        !IsDigits(request.substr(kTargetPrefix.size(), target_end - kTargetPrefix.size()))) {
        return FailHandshake(error, "management request target is invalid");
    }
    const std::string host = Lower(FindHttpHeader(request, "Host"));
    const std::string port = ":" + std::to_string(context.port);
    if (host != "localhost" + port && host != "127.0.0.1" + port && host != "[::1]" + port) {
        return FailHandshake(error, "management Host is not the loopback listener");
    }
    if (context.authenticator == nullptr || !*context.authenticator) {
        return FailHandshake(error, "management authenticator is unavailable");
    }
    if (FindHttpHeader(request, "Origin") != "file://") return FailHandshake(error, "management Origin is not file://");
    if (!(*context.authenticator)(context.socket, request)) {
        return FailHandshake(error, "management peer does not match the bound Photoshop user and instance");
    }
    std::uint64_t generation = 0;
    // The target check already proved the digits; only 64-bit overflow can fail here, and it
    // counts as generation 0.
    if (!FindQueryUnsigned(request, kBriselGenerationParameter, &generation)) generation = 0;
    // A newcomer needs a strictly greater generation than the active client: with activeGeneration
    // 5, generation 5 is dropped and 6 proceeds.
    if (context.clientActive && generation <= context.activeGeneration) {
        if (error != nullptr) error->clear();
        return false;
    }
    std::string accept;
    if (!MakeWebSocketAccept(FindHttpHeader(request, "Sec-WebSocket-Key"), &accept)) {
        return FailHandshake(error, "WebSocket accept key creation failed");
    }
    // The response echoes the single subprotocol and ends with the blank line that closes the
    // headers.
    if (response != nullptr) {
        *response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " +
                    accept + "\r\nSec-WebSocket-Protocol: " + std::string(kBriselSubprotocol) + "\r\n\r\n";
    }
    if (error != nullptr) error->clear();
    return true;
}

// Reads in wire order: 2-byte header, optional 2- or 8-byte length, 4-byte mask, payload. Each
// read goes through receive, so a short read names the piece it stopped in; *payload is written
// only on success.
bool ReadFrame(const BriselReceiveExact& receive, std::uint8_t* opcode, std::string* payload, std::size_t limit,
               std::string* error) {
    if (opcode == nullptr || payload == nullptr) return FailHandshake(error, "frame output is unavailable");
    std::string reason;
    unsigned char header[2] = {};
    if (!receive(header, 2, &reason)) return FailPiece(error, "frame header", reason);
    *opcode = header[0] & 0x0F;
    const bool fin = (header[0] & 0x80) != 0;
    const bool rsv = (header[0] & 0x70) != 0;
    const bool masked = (header[1] & 0x80) != 0;
    if (!fin || rsv || !masked) {
        if (error != nullptr) *error = "invalid frame flags opcode=" + std::to_string(*opcode);
        return false;
    }
    if (*opcode != kBriselOpcodeText && *opcode != kBriselOpcodeClose && *opcode != kBriselOpcodePing &&
        *opcode != kBriselOpcodePong) {
        if (error != nullptr) *error = "unsupported frame opcode=" + std::to_string(*opcode);
        return false;
    }
    // The 7-bit field, where 126 and 127 announce longer forms; the control limit is tested on
    // this raw field, so a control frame using 126 or 127 is refused before more bytes are read.
    std::uint64_t length = header[1] & 0x7F;
    if (*opcode != kBriselOpcodeText && length > kBriselControlPayloadLimit) {
        return FailHandshake(error, "control frame exceeds 125 bytes");
    }
    if (length == 126) {
        unsigned char extended[2] = {};
        if (!receive(extended, 2, &reason)) return FailPiece(error, "frame length", reason);
        length = (std::uint64_t{extended[0]} << 8) | extended[1];
        // A length below 126 must use the short form; 126 followed by 0x00 0x7D (125) is refused.
        if (length < 126) return FailHandshake(error, "noncanonical frame length");
    } else if (length == 127) {
        unsigned char extended[8] = {};
        if (!receive(extended, 8, &reason)) return FailPiece(error, "frame length", reason);
        length = 0;
        for (const unsigned char byte : extended) length = (length << 8) | byte;
        if ((length >> 63) != 0 || length < 65536) return FailHandshake(error, "invalid extended frame length");
    }
    // Checked before allocating, so an oversized length never sizes the buffer.
    if (length > limit) return FailHandshake(error, "frame payload exceeds byte limit");
    unsigned char mask[4] = {};
    if (!receive(mask, 4, &reason)) return FailPiece(error, "frame mask", reason);
    std::string data(static_cast<size_t>(length), '\0');
    if (length > 0 && !receive(reinterpret_cast<unsigned char*>(data.data()), data.size(), &reason)) {
        return FailPiece(error, "frame payload", reason);
    }
    // Byte i of the payload is XORed with mask[i % 4].
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ mask[i % 4]);
    *payload = std::move(data);
    return true;
}

// Sets FIN, never the mask bit, and keeps the low 4 bits of opcode. Examples: length 5 gives 2
// bytes; 300 gives 0x7E 0x01 0x2C; 70000 gives 0x7F and 8 big-endian bytes.
std::string EncodeFrameHeader(std::uint8_t opcode, std::uint64_t length) {
    std::string header;
    header.push_back(static_cast<char>(0x80 | (opcode & 0x0F)));
    if (length < 126) {
        header.push_back(static_cast<char>(length));
    } else if (length <= 0xFFFF) {
        header.push_back(static_cast<char>(126));
        header.push_back(static_cast<char>((length >> 8) & 0xFF));
        header.push_back(static_cast<char>(length & 0xFF));
    } else {
        header.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) header.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    return header;
}

// *code is zeroed first, so it stays 0 on every refusal; a one-byte body cannot hold a status. The
// status is big-endian, e.g. 0x03 0xE8 gives 1000.
bool IsValidClosePayload(std::string_view payload, std::uint16_t* code) {
    if (code != nullptr) *code = 0;
    if (payload.empty()) return true;
    if (payload.size() == 1) return false;
    const auto status = static_cast<std::uint16_t>((static_cast<unsigned char>(payload[0]) << 8) |
                                                   static_cast<unsigned char>(payload[1]));
    const bool accepted = (status >= 1000 && status <= 1003) || (status >= 1007 && status <= 1014) ||
                          (status >= 3000 && status <= 4999);
    if (!accepted || !BriselIsValidUtf8(payload.substr(2))) return false;
    if (code != nullptr) *code = status;
    return true;
}

}  // namespace brisel
