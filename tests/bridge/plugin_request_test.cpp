/*
 * Checks the plug-in request record and the free functions around it. Factory helpers build
 * requests, and BriselSerializePluginRequest turns them into one-line JSON whose members depend on
 * the request type. BriselQuoteJsonString escapes strings, the classifiers map type numbers to
 * preview and operation flags and to names, and BriselIsSendablePluginRequest refuses non-finite
 * numbers and raw JSON that is not a single object. The cases compare exact strings, so any change
 * to member order, number formatting or escaping shows up here.
 */
#include "native/bridge/plugin_request.h"

#include <gtest/gtest.h>

#include <limits>

namespace brisel {
namespace {

// Only the type is set, so seq keeps its default and the expected JSON shows "seq":0.
BriselPluginRequest Typed(int type) {
    BriselPluginRequest request;
    request.type = type;
    return request;
}

// Every colour field is filled, plus mergeWithQueued and connectionId, but the expected JSON holds
// only seq, type, oklch and rgb, so those two members never reach the wire.
BriselPluginRequest ColorCommit() {
    BriselPluginRequest request = Typed(kBriselRequestColorCommit);
    request.seq = 7;
    request.oklchL = 0.5;
    request.oklchC = 0.125;
    request.oklchH = 270;
    request.rgbR = 10;
    request.rgbG = 20;
    request.rgbB = 255;
    request.mergeWithQueued = true;
    request.connectionId = 9;
    return request;
}

// A documentId of 0 leaves the member out of the JSON, while 42 is appended after "action".
BriselPluginRequest QuickAction(std::uint64_t documentId) {
    BriselPluginRequest request = BriselMakeQuickActionRequest("command", "photoshop.layer.new");
    request.documentId = documentId;
    return request;
}

// Mode "countdown" and 90 seconds are fixed here and appear in the output only when the action is
// exactly "timer.select". A payload is inserted as raw JSON, not quoted.
BriselPluginRequest Recording(const char* action, const char* payload) {
    BriselPluginRequest request = BriselMakeRecordingActionRequest(action, "countdown", 90);
    request.payload = payload;
    return request;
}

// The name is streamed into a failure message so a failing row can be told apart.
struct SerializeCase {
    const char* name;
    BriselPluginRequest request;
    const char* expected;
};

TEST(PluginRequestSerialize, WritesTheMembersOfEachTypeInOrder) {
    // Doubles print with six decimals, for example 25 becomes 25.000000. The token and payload are
    // spliced in as raw JSON, and the payload comes before "action". Parameter index 5 is outside
    // the known parameters and serializes with type "unknown". The largest 64-bit seq prints in
    // full, without sign or exponent.
    const SerializeCase cases[] = {
        {"reset", Typed(kBriselRequestColorReset), R"({"seq":0,"type":"color.reset"})"},
        {"size preview", BriselMakeBrushParameterPreviewRequest(0, 25),
         R"({"seq":0,"type":"brush.size.preview","value":25.000000})"},
        {"angle commit", BriselMakeBrushParameterCommitRequest(4, -12.5),
         R"({"seq":0,"type":"brush.angle.commit","value":-12.500000})"},
        {"colour commit", ColorCommit(),
         R"({"seq":7,"type":"color.commit","oklch":{"l":0.500000,"c":0.125000,"h":270.000000},"rgb":{"r":10,"g":20,"b":255}})"},
        {"mode", BriselMakeBrushModeCommitRequest("multiply"), R"({"seq":0,"type":"brush.mode.commit","mode":"multiply"})"},
        {"token", BriselMakeBrushPresetApplyRequest(R"({"version":1,"name":"A"})"),
         R"({"seq":0,"type":"brush.preset.apply","token":{"version":1,"name":"A"}})"},
        {"slot assign", BriselMakeBrushPresetSlotAssignRequest(2, 19, "b-1"),
         R"({"seq":0,"type":"brush.preset.slot.assignCurrent","group":2,"slot":19,"bindingId":"b-1"})"},
        {"slot result empty", BriselMakeBrushPresetSlotResultRequest("", false, "", ""),
         R"({"seq":0,"type":"brush.preset.slot.result","bindingId":"","accepted":false,"assetKey":"","error":""})"},
        {"quick action without document", QuickAction(0),
         R"({"seq":0,"type":"quick.action.execute","kind":"command","action":"photoshop.layer.new"})"},
        {"quick action with document", QuickAction(42),
         R"({"seq":0,"type":"quick.action.execute","kind":"command","action":"photoshop.layer.new","documentId":42})"},
        {"recording without payload", Recording("recording.toggle", ""),
         R"({"seq":0,"type":"recording.action","action":"recording.toggle"})"},
        {"recording with payload", Recording("recording.toggle", R"({"a":1})"),
         R"({"seq":0,"type":"recording.action","payload":{"a":1},"action":"recording.toggle"})"},
        {"timer select", Recording("timer.select", ""),
         R"({"seq":0,"type":"recording.action","action":"timer.select","mode":"countdown","durationSeconds":90.000000})"},
        {"timer select prefix", Recording("timer.selected", ""),
         R"({"seq":0,"type":"recording.action","action":"timer.selected"})"},
        {"timer select case", Recording("Timer.Select", ""), R"({"seq":0,"type":"recording.action","action":"Timer.Select"})"},
        {"parameter out of range", BriselMakeBrushParameterCommitRequest(5, 1), R"({"seq":0,"type":"unknown"})"},
        {"tool names", BriselMakeToolNamesRequest(), R"({"seq":0,"type":"tool.names.request"})"},
        {"max seq", [] { auto r = Typed(kBriselRequestColorState); r.seq = 18446744073709551615ull; return r; }(),
         R"({"seq":18446744073709551615,"type":"color.state.request"})"},
    };
    // Each row must match byte for byte.
    for (const SerializeCase& c : cases) {
        EXPECT_EQ(BriselSerializePluginRequest(c.request), c.expected) << c.name;
    }
}

TEST(PluginRequestSerialize, QuotesControlBytesAndPassesUtf8) {
    EXPECT_EQ(BriselQuoteJsonString("a\"b\\c\td\x01" "e\x1b/\x7f"), "\"a\\\"b\\\\c\\td\\u0001e\\u001b/\x7f\"");
    EXPECT_EQ(BriselQuoteJsonString("\b\f\n\r"), "\"\\b\\f\\n\\r\"");
    // Multi-byte UTF-8 sequences are copied through unescaped.
    EXPECT_EQ(BriselQuoteJsonString("\xe7\x94\xbb\xe7\xac\x94"), "\"\xe7\x94\xbb\xe7\xac\x94\"");
    // The mode string goes through the same quoting when a request is serialized.
    EXPECT_EQ(BriselSerializePluginRequest(BriselMakeBrushModeCommitRequest("q\"\\\t\x01")),
              R"({"seq":0,"type":"brush.mode.commit","mode":"q\"\\\t\u0001"})");
}

// The range runs one below and a few above the named types, to cover the out-of-range answers too.
TEST(PluginRequestClassify, AnswersForEveryTypeNumber) {
    for (int type = -1; type <= 30; ++type) {
        // Only these five even numbers count as preview types.
        const bool preview = type == 4 || type == 6 || type == 8 || type == 10 || type == 12;
        EXPECT_EQ(BriselIsBrushPreviewType(type), preview) << type;
        // The parameter is (type - 2) / 2 for a preview type, for example 4 gives 1 and 12 gives
        // 5. Any other type gives 0.
        EXPECT_EQ(BriselBrushPreviewParameter(type), preview ? (type - 2) / 2 : 0) << type;
        // This is the full set of types that count as Photoshop operations. Every other number in
        // the range, including -1 and 0, must answer false.
        const bool operation = (type >= 1 && type <= 14) || type == 18 || type == 19 || (type >= 24 && type <= 27);
        EXPECT_EQ(BriselIsPhotoshopOperation(type), operation) << type;
        // Inside 1..28 only two names are checked below. Outside that range every number must map
        // to "unknown".
        if (type < 1 || type > 28) EXPECT_STREQ(BriselPluginRequestTypeName(type), "unknown") << type;
    }
    EXPECT_STREQ(BriselPluginRequestTypeName(20), "brush.preset.slot.result");
    EXPECT_STREQ(BriselPluginRequestTypeName(28), "tool.names.request");
}

// A request is sendable only when every number is finite and any raw JSON field holds exactly one
// object.
TEST(PluginRequestSendable, RefusesNonFiniteNumbersAndRawJsonThatIsNotOneObject) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        BriselPluginRequest request;
        bool sendable;
    };
    // Only the hue is NaN, so the check must cover each colour component, not just the first.
    BriselPluginRequest nanColour = ColorCommit();
    nanColour.oklchH = nan;
    // "member injection" begins with { and ends with }, yet it is not a single object, so a brace
    // check alone would pass it. A repeated key is refused. An empty token is refused, while an
    // empty payload is accepted because it is simply left out. Minus infinity is refused as a
    // timer duration.
    const Case cases[] = {
        {"finite preview", BriselMakeBrushParameterPreviewRequest(1, 0.5), true},
        {"nan preview", BriselMakeBrushParameterPreviewRequest(1, nan), false},
        {"infinite timer", BriselMakeRecordingActionRequest("timer.select", "countdown", -inf), false},
        {"nan colour", nanColour, false},
        {"token object", BriselMakeBrushPresetApplyRequest(R"({"name":"A"})"), true},
        {"token two values", BriselMakeBrushPresetApplyRequest(R"({"name":"A"},"x":1)"), false},
        {"token member injection", BriselMakeBrushPresetApplyRequest(R"({"a":1},"seq":99,"b":{})"), false},
        {"token repeated key", BriselMakeBrushPresetApplyRequest(R"({"a":1,"a":2})"), false},
        {"token array", BriselMakeBrushPresetApplyRequest("[1]"), false},
        {"token empty", BriselMakeBrushPresetApplyRequest(""), false},
        {"payload empty", Recording("recording.toggle", ""), true},
        {"payload object", Recording("recording.toggle", R"({"x":[1,2]})"), true},
        {"payload string", Recording("recording.toggle", R"("text")"), false},
        {"payload trailing", Recording("recording.toggle", R"({} {})"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(BriselIsSendablePluginRequest(c.request), c.sendable) << c.name;
}

// Moving must transfer the string members.
TEST(PluginRequestRecord, MovingLeavesTheSourceStringsEmpty) {
    BriselPluginRequest source = BriselMakeBrushPresetSlotResultRequest("binding", true, "key", "error");
    BriselPluginRequest moved = std::move(source);
    EXPECT_EQ(moved.bindingId, "binding");
    // Reading the moved-from object is deliberate here, which is why the lint rule is silenced.
    EXPECT_TRUE(source.bindingId.empty());  // NOLINT(bugprone-use-after-move)
    // A default request has slot and group at -1, not 0, so index 0 remains a real value.
    EXPECT_EQ(BriselPluginRequest{}.slot, -1);
    EXPECT_EQ(BriselPluginRequest{}.group, -1);
}

}  // namespace
}  // namespace brisel
