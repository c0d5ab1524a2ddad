/*
 * Tests the management WebSocket protocol functions directly, without sockets. Process builds an
 * upgrade context around a counting authenticator and calls ProcessUpgradeRequest. The handshake
 * tests compare the exact 101 response, the text of the first failing check, the header variants
 * that are allowed and the generation rule for replacing an active client. BufferSource feeds
 * ReadFrame from a string, so the frame tests can check limits, flags, length forms and a cut at
 * each stage. Server header encoding, close payload checks and a fixed-seed fuzz loop over mutated
 * frames and requests complete the coverage.
 */
#include "native/bridge/websocket_protocol.h"

#include "tests/bridge/wire_mutator.h"
#include "tests/stand_ins/plugin_client/plugin_client.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel {
namespace {

using test::EncodeClientFrame;
using test::PluginUpgradeRequest;

// Matches the port in the Host header of the generated request, so the Host check passes unless a
// case edits that header.
constexpr std::uint16_t kPort = 47831;

// Replaces only the first occurrence; when from is absent the text comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct HandshakeOutcome {
    bool ok = false;
    std::string response;
    std::string error;
    int authenticatorCalls = 0;
};

// The defaults give a peer that passes, no active client and an authenticator that is present;
// each parameter changes one of these for a case.
HandshakeOutcome Process(const std::string& request, bool peerOk = true, bool clientActive = false,
                         std::uint64_t activeGeneration = 0, bool withAuthenticator = true) {
    HandshakeOutcome outcome;
    // The authenticator counts its calls and checks that it got the full request text, so a test
    // can tell whether a refusal came before or after it.
    BriselProtocolAuthenticator authenticator = [&](SOCKET, std::string_view text) {
        ++outcome.authenticatorCalls;
        EXPECT_EQ(text, request);
        return peerOk;
    };
    BriselUpgradeContext context;
    context.port = kPort;
    context.authenticator = withAuthenticator ? &authenticator : nullptr;
    context.clientActive = clientActive;
    context.activeGeneration = activeGeneration;
    outcome.ok = ProcessUpgradeRequest(context, request, &outcome.response, &outcome.error);
    return outcome;
}

TEST(WebSocketHandshake, AnswersAValidRequestByteForByte) {
    // The plugin's request with generation 3; the response must match byte for byte, including
    // header order, the accept value and the single subprotocol.
    const HandshakeOutcome outcome = Process(PluginUpgradeRequest(kPort, 3));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.response,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\nSec-WebSocket-Protocol: brisel-hud.management.v1\r\n\r\n");
    EXPECT_EQ(outcome.authenticatorCalls, 1);
}

TEST(WebSocketHandshake, RefusesWithTheFirstFailingCheck) {
    const std::string valid = PluginUpgradeRequest(kPort, 3);
    // The request line as the plugin sends it, used as the anchor for edits to the target.
    const std::string target = "GET /?briselClientGeneration=3 HTTP/1.1";
    struct Case {
        const char* name;
        std::string request;
        const char* error;
    };
    // Each case edits one part of an otherwise valid request; zero authenticator calls in every
    // case shows that these checks run before authentication.
    const Case cases[] = {
        {"no line break", "GET / HTTP/1.1", "invalid WebSocket handshake"},
        {"POST", Replace(valid, "GET ", "POST "), "invalid WebSocket handshake"},
        {"no upgrade token", Replace(valid, "Connection: Upgrade", "Connection: keep-alive"), "invalid WebSocket handshake"},
        {"upgrade not websocket", Replace(valid, "Upgrade: websocket", "Upgrade: h2c"), "invalid WebSocket handshake"},
        {"version 8", Replace(valid, "Version: 13", "Version: 8"), "invalid WebSocket handshake"},
        {"empty key", Replace(valid, "Key: dGhlIHNhbXBsZSBub25jZQ==", "Key: "), "invalid WebSocket handshake"},
        {"subprotocol list", Replace(valid, "v1\r\n", "v1, chat\r\n"), "WebSocket management subprotocol is required"},
        {"subprotocol case", Replace(valid, "brisel-hud.management.v1", "Brisel-hud.management.v1"),
         "WebSocket management subprotocol is required"},
        {"no subprotocol", Replace(valid, "Sec-WebSocket-Protocol", "X-Protocol"), "WebSocket management subprotocol is required"},
        {"no digits", Replace(valid, target, "GET /?briselClientGeneration= HTTP/1.1"), "management request target is invalid"},
        {"other path", Replace(valid, target, "GET /x?briselClientGeneration=3 HTTP/1.1"), "management request target is invalid"},
        {"second parameter", Replace(valid, target, "GET /?briselClientGeneration=3&a=1 HTTP/1.1"),
         "management request target is invalid"},
        {"HTTP/1.0", Replace(valid, "HTTP/1.1", "HTTP/1.0"), "management request target is invalid"},
        {"host without port", Replace(valid, "127.0.0.1:47831", "localhost"), "management Host is not the loopback listener"},
        {"host other port", Replace(valid, "127.0.0.1:47831", "localhost:47832"), "management Host is not the loopback listener"},
        {"host leading zero", Replace(valid, "127.0.0.1:47831", "[::1]:047831"), "management Host is not the loopback listener"},
        {"host name", Replace(valid, "127.0.0.1:47831", "example.com:47831"), "management Host is not the loopback listener"},
        {"no origin", Replace(valid, "Origin: file://\r\n", ""), "management Origin is not file://"},
        {"origin null", Replace(valid, "Origin: file://", "Origin: null"), "management Origin is not file://"},
    };
    for (const Case& c : cases) {
        const HandshakeOutcome outcome = Process(c.request);
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(outcome.authenticatorCalls, 0) << c.name;
    }
    // Without an authenticator the request is refused with its own text; an authenticator that
    // refuses is called exactly once.
    EXPECT_EQ(Process(valid, true, false, 0, false).error, "management authenticator is unavailable");
    const HandshakeOutcome refusedPeer = Process(valid, false);
    EXPECT_EQ(refusedPeer.error, "management peer does not match the bound Photoshop user and instance");
    EXPECT_EQ(refusedPeer.authenticatorCalls, 1);
}

TEST(WebSocketHandshake, AcceptsHeaderVariantsThatTheRulesAllow) {
    const std::string valid = PluginUpgradeRequest(kPort, 3);
    // Header names and tokens compare without regard to case, token lists and extra spaces are
    // allowed, LOCALHOST and [::1] pass as Host, and a header line without a colon does not cause
    // a refusal.
    const std::string variants[] = {
        Replace(valid, "127.0.0.1:47831", "LOCALHOST:47831"),
        Replace(valid, "127.0.0.1:47831", "[::1]:47831"),
        Replace(valid, "Connection: Upgrade", "connection:  keep-alive, UPGRADE "),
        Replace(valid, "Upgrade: websocket", "UPGRADE: WebSocket"),
        Replace(valid, "Origin: file://\r\n", "Origin: file://\r\nBogus line without colon\r\n"),
    };
    for (const std::string& request : variants) EXPECT_TRUE(Process(request).ok) << request;
}

TEST(WebSocketHandshake, OnlyAGreaterGenerationReplacesTheActiveClient) {
    struct Case {
        const char* generation;
        bool clientActive;
        std::uint64_t activeGeneration;
        bool ok;
    };
    // A newcomer needs a generation strictly greater than the active one; an equal or smaller one
    // is refused. With no active client, any generation is accepted, including the too-large one.
    const Case cases[] = {
        {"5", true, 4, true},
        {"4", true, 4, false},
        {"3", true, 4, false},
        {"18446744073709551615", true, 18446744073709551614ull, true},
        {"18446744073709551616", true, 0, false},  // too large: reads as 0
        {"18446744073709551616", false, 0, true},
        {"0", false, 0, true},
    };
    for (const Case& c : cases) {
        // The request is built with generation 1 and its "Generation=1 " text is swapped; the
        // trailing space keeps the match on the request line.
        const std::string request =
            Replace(PluginUpgradeRequest(kPort, 1), "Generation=1 ", std::string("Generation=") + c.generation + " ");
        const HandshakeOutcome outcome = Process(request, true, c.clientActive, c.activeGeneration);
        EXPECT_EQ(outcome.ok, c.ok) << c.generation;
        // Refusing a newcomer leaves the error empty, unlike a failed check.
        if (!c.ok) EXPECT_EQ(outcome.error, "") << "a newcomer is dropped silently";
    }
}

TEST(WebSocketHandshake, ReadsQueryParametersAndBase64) {
    std::uint64_t value = 0;
    EXPECT_TRUE(FindQueryUnsigned("GET /?a=1&n=42 HTTP/1.1\r\n", "n", &value));
    EXPECT_EQ(value, 42u);
    // Only the first n decides: its value 4x2 is not all digits, so the later n=5 is never used.
    EXPECT_FALSE(FindQueryUnsigned("GET /?n=4x2&n=5 HTTP/1.1\r\n", "n", &value));  // the first one decides
    // The name nn does not match n, since names match whole.
    EXPECT_FALSE(FindQueryUnsigned("GET /?nn=1 HTTP/1.1\r\n", "n", &value));
    EXPECT_FALSE(FindQueryUnsigned("GET /?n=-1 HTTP/1.1\r\n", "n", &value));
    // Without a ? there is no query to search.
    EXPECT_FALSE(FindQueryUnsigned("GET /n=1 HTTP/1.1\r\n", "n", &value));
    const unsigned char bytes[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    // Output length follows the three-bytes-to-four-characters rule: 1 byte gives 2 characters
    // plus two = pads, 2 bytes give 3 plus one pad, and 6 bytes give 8 with no pad.
    EXPECT_EQ(EncodeBase64(bytes, 0), "");
    EXPECT_EQ(EncodeBase64(bytes, 1), "Zg==");
    EXPECT_EQ(EncodeBase64(bytes, 2), "Zm8=");
    EXPECT_EQ(EncodeBase64(bytes, 6), "Zm9vYmFy");
    std::string accept;
    // An empty key gives no accept value.
    EXPECT_FALSE(MakeWebSocketAccept("", &accept));
}

// Reads frames from a byte buffer as the socket reader would.
struct BufferSource {
    std::string bytes;
    size_t offset = 0;
    // The receiver captures this, so the BufferSource must outlive every call made through it.
    // Asking for more bytes than remain fails with the socket's close text, which ReadFrame
    // prefixes with the stage, as in "frame header: peer closed TCP".
    BriselReceiveExact Receiver() {
        return [this](unsigned char* buffer, size_t length, std::string* error) {
            if (bytes.size() - offset < length) {
                *error = "peer closed TCP";
                return false;
            }
            std::memcpy(buffer, bytes.data() + offset, length);
            offset += length;
            return true;
        };
    }
};

// A masked header in the 16-bit length form: marker 126, a big-endian length, then four zero mask
// bytes and no payload.
std::string Header16(std::uint8_t first, std::uint16_t length) {
    std::string h;
    h.push_back(static_cast<char>(first));
    h.push_back(static_cast<char>(0x80 | 126));
    h.push_back(static_cast<char>(length >> 8));
    h.push_back(static_cast<char>(length & 0xFF));
    return h + std::string(4, '\0');
}

// A header in the 64-bit length form: marker 127 with the mask bit and eight big-endian length
// bytes, with no mask bytes and no payload.
std::string Header64(std::uint8_t first, std::uint64_t length) {
    std::string h;
    h.push_back(static_cast<char>(first));
    h.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) h.push_back(static_cast<char>((length >> shift) & 0xFF));
    return h;
}

TEST(WebSocketFrame, ReadsOrRefusesClientFrames) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        const char* error;
        size_t payloadSize;
    };
    // kBriselFramePayloadLimit admits 65536 payload bytes and refuses 65537, while control frames
    // stop at 125. Length forms must be the shortest: 125 in the 16-bit form and 65535 in the
    // 64-bit form are refused, as is a 64-bit length with its top bit set.
    const Case cases[] = {
        {"text", EncodeClientFrame(1, "hello"), true, "", 5},
        {"empty text", EncodeClientFrame(1, ""), true, "", 0},
        {"text of 65536", EncodeClientFrame(1, std::string(65536, 'x')), true, "", 65536},
        {"text of 65537", EncodeClientFrame(1, std::string(65537, 'x')), false, "frame payload exceeds byte limit", 0},
        {"ping of 125", EncodeClientFrame(9, std::string(125, 'p')), true, "", 125},
        {"ping of 126", EncodeClientFrame(9, std::string(126, 'p')), false, "control frame exceeds 125 bytes", 0},
        {"unmasked", EncodeClientFrame(1, "x", true, false), false, "invalid frame flags opcode=1", 0},
        {"fragment", EncodeClientFrame(1, "x", false), false, "invalid frame flags opcode=1", 0},
        {"continuation", EncodeClientFrame(0, "x"), false, "unsupported frame opcode=0", 0},
        {"binary", EncodeClientFrame(2, "x"), false, "unsupported frame opcode=2", 0},
        {"rsv1", std::string("\xC1\x80\0\0\0\0", 6), false, "invalid frame flags opcode=1", 0},
        {"16-bit length 125", Header16(0x81, 125), false, "noncanonical frame length", 0},
        {"64-bit length 65535", Header64(0x81, 65535), false, "invalid extended frame length", 0},
        {"64-bit top bit", Header64(0x81, 0x8000000000000000ull), false, "invalid extended frame length", 0},
        {"64-bit huge", Header64(0x81, 0x7FFFFFFFFFFFFFFFull), false, "frame payload exceeds byte limit", 0},
        {"cut header", std::string("\x81", 1), false, "frame header: peer closed TCP", 0},
        {"cut length", std::string("\x81\xFE\x01", 3), false, "frame length: peer closed TCP", 0},
        {"cut mask", std::string("\x81\x85\x01\x02", 4), false, "frame mask: peer closed TCP", 0},
        {"cut payload", EncodeClientFrame(1, "hello").substr(0, 8), false, "frame payload: peer closed TCP", 0},
    };
    // In the cut payload case, hello encodes to 11 bytes (2 header, 4 mask, 5 payload), and
    // cutting them to 8 leaves only 2 payload bytes, so the payload read fails.
    for (const Case& c : cases) {
        BufferSource source{c.bytes};
        std::uint8_t opcode = 0xFF;
        std::string payload;
        std::string error;
        EXPECT_EQ(ReadFrame(source.Receiver(), &opcode, &payload, kBriselFramePayloadLimit, &error), c.ok) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        if (c.ok) EXPECT_EQ(payload.size(), c.payloadSize) << c.name;
    }
    BufferSource masked{EncodeClientFrame(1, "unmask me")};
    std::uint8_t opcode = 0;
    std::string payload;
    // A null error pointer is accepted on success, and the payload comes back unmasked as it was
    // sent.
    ASSERT_TRUE(ReadFrame(masked.Receiver(), &opcode, &payload, kBriselFramePayloadLimit, nullptr));
    EXPECT_EQ(payload, "unmask me");
    std::string error;
    // The source is now used up, but the null opcode output is refused first with its own text.
    EXPECT_FALSE(ReadFrame(masked.Receiver(), nullptr, &payload, kBriselFramePayloadLimit, &error));
    EXPECT_EQ(error, "frame output is unavailable");
}

TEST(WebSocketFrame, ServerHeadersUseTheShortestLength) {
    // 0x81 is the final-frame bit with opcode 1. Lengths up to 125 sit in the second byte, up to
    // 65535 use 126 plus two bytes, and larger ones use 127 plus eight bytes; server headers carry
    // no mask bit.
    EXPECT_EQ(EncodeFrameHeader(1, 125), std::string("\x81\x7D", 2));
    EXPECT_EQ(EncodeFrameHeader(1, 126), std::string("\x81\x7E\x00\x7E", 4));
    EXPECT_EQ(EncodeFrameHeader(10, 65535), std::string("\x8A\x7E\xFF\xFF", 4));
    EXPECT_EQ(EncodeFrameHeader(1, 65536), std::string("\x81\x7F\0\0\0\0\0\x01\0\0", 10));
}

TEST(WebSocketFrame, ChecksClosePayloads) {
    struct Case {
        const char* name;
        std::string payload;
        bool ok;
        std::uint16_t code;
    };
    // Builds a close payload: the code as two big-endian bytes, then the reason.
    auto close = [](std::uint16_t code, std::string reason = {}) {
        return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + reason;
    };
    // One byte is too short to hold a code, and an empty payload is valid with code 0. Codes 1004,
    // 1005, 1006 and 1015 are refused, as are codes below 1000, 2999, and anything from 5000 up;
    // 3000 to 4999 pass. A reason that is not valid UTF-8, surrogates included, is refused.
    const Case cases[] = {
        {"empty", "", true, 0},           {"one byte", "\x03", false, 0},
        {"1000", close(1000), true, 1000}, {"1003 reason", close(1003, "bye"), true, 1003},
        {"1004", close(1004), false, 0},   {"1005", close(1005), false, 0},
        {"1006", close(1006), false, 0},   {"1007", close(1007), true, 1007},
        {"1014", close(1014), true, 1014}, {"1015", close(1015), false, 0},
        {"999", close(999), false, 0},     {"2999", close(2999), false, 0},
        {"3000", close(3000), true, 3000}, {"4999", close(4999), true, 4999},
        {"5000", close(5000), false, 0},   {"bad utf8", close(1000, "\xC3\x28"), false, 0},
        {"surrogate", close(1000, "\xED\xA0\x80"), false, 0},
        {"utf8 reason", close(1000, "\xE7\x94\xBB"), true, 1000},
    };
    for (const Case& c : cases) {
        // 77 differs from every expected code, which shows that the function writes the code even
        // when it refuses or the payload is empty.
        std::uint16_t code = 77;
        EXPECT_EQ(IsValidClosePayload(c.payload, &code), c.ok) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

// Malformed input must never crash the frame reader or the request checks: random mutations of
// valid frames and requests, fixed seed so a failure reproduces.
TEST(WebSocketFuzz, FrameReaderAndRequestChecksSurviveMalformedInput) {
    // The fixed seed makes the mutation sequence repeat on every run.
    test::WireMutator mutator(20261214);
    const std::string frameSeeds[] = {EncodeClientFrame(1, "{\"ack\":1}"), EncodeClientFrame(9, "ping"),
                                      EncodeClientFrame(8, std::string("\x03\xE8ok", 4)),
                                      EncodeClientFrame(1, std::string(300, 'x')), Header64(0x81, 70000)};
    const std::string requestSeed = PluginUpgradeRequest(kPort, 9);
    BriselProtocolAuthenticator yes = [](SOCKET, std::string_view) { return true; };
    for (int i = 0; i < 40000; ++i) {
        BufferSource source{mutator.Mutate(frameSeeds[mutator.Next() % std::size(frameSeeds)])};
        std::uint8_t opcode = 0;
        std::string payload;
        std::string error;
        // Only properties are asserted: an accepted payload stays within the limit and a refusal
        // always gives text; close payloads are also run through the check with no code output.
        if (ReadFrame(source.Receiver(), &opcode, &payload, kBriselFramePayloadLimit, &error)) {
            ASSERT_LE(payload.size(), kBriselFramePayloadLimit);
            if (opcode == 8) IsValidClosePayload(payload, nullptr);
        } else {
            ASSERT_FALSE(error.empty());
        }
        const std::string request = mutator.Mutate(requestSeed);
        BriselUpgradeContext context;
        context.port = kPort;
        context.authenticator = &yes;
        // Alternating clientActive against active generation 9 covers both paths; the unmutated
        // seed's generation 9 is refused while a client is active and accepted when none is.
        context.clientActive = (i & 1) != 0;
        context.activeGeneration = 9;
        std::string response;
        // The result is ignored, since the loop only requires the checks to return on any input.
        ProcessUpgradeRequest(context, request, &response, &error);
    }
}

}  // namespace
}  // namespace brisel
