/*
 * Tests the strict JSON object decoder and its field readers. BriselDecodeJsonObject accepts only
 * a single top-level object of valid UTF-8, with no comments, trailing data or duplicate keys. It
 * also limits nesting depth, writes its output only on success and can report a reason for
 * failure. The field readers check the member's JSON type before converting, and leave the output
 * unchanged when they refuse.
 */
#include "native/app/json_object_decoder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace brisel {
namespace {

using nlohmann::json;

// Wraps inner in count opening and closing brackets as the value of "a"; for example,
// NestedArrays(2, "1") gives {"a":[[1]]}.
std::string NestedArrays(int count, const std::string& inner) {
    return "{\"a\":" + std::string(count, '[') + inner + std::string(count, ']') + "}";
}

TEST(JsonObjectDecoder, AcceptsOnlyOneWholeObject) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // For depth, 63 arrays around a value pass and 64 fail. An empty array as the 64th passes, but
    // the same array holding 1 fails, so the limit applies where a value sits, not where a bracket
    // opens.
    const Case cases[] = {
        {"", false},
        {"null", false},
        {"[]", false},
        {"\"text\"", false},
        {"42", false},
        {"{}", true},
        {" {\"a\":1} \n", true},
        {"{\"a\":1}{\"b\":2}", false},
        {"{\"a\":1} // comment", false},
        {"{\"a\":1 /* c */}", false},
        {"{\"a\":\"\xC3\x28\"}", false},  // invalid UTF-8 inside a string
        {"{\"a\":\"\xE4\xB8\xAD\"}", true},
        {"{\"a\":1,\"a\":2}", false},
        {"{\"a\":1,\"\\u0061\":2}", false},  // escape decoding to the same key
        {"{\"list\":[{\"a\":1},{\"a\":2}]}", true},
        {"{\"a\":{\"a\":{\"a\":1}}}", true},
        {NestedArrays(63, "1"), true},
        {NestedArrays(64, "1"), false},
        {NestedArrays(63, "[]"), true},
        {NestedArrays(63, "[1]"), false},
        {"{\"a\":[}", false},
    };
    for (const Case& c : cases) {
        json out;
        // Only the first 80 characters label a failure, which keeps the deep cases readable.
        EXPECT_EQ(BriselDecodeJsonObject(c.text, &out), c.accepted) << c.text.substr(0, 80);
        if (c.accepted) {
            EXPECT_TRUE(out.is_object());
        }
    }
}

TEST(JsonObjectDecoder, FailureLeavesOutputUntouchedAndNullOutputFails) {
    json out = {{"kept", true}};
    // A duplicate key fails even when both values are equal.
    EXPECT_FALSE(BriselDecodeJsonObject("{\"a\":1,\"a\":1}", &out));
    EXPECT_EQ(out, (json{{"kept", true}}));
    // A null output pointer fails even for valid input.
    EXPECT_FALSE(BriselDecodeJsonObject("{}", nullptr));
    EXPECT_TRUE(BriselDecodeJsonObject("{\"x\":[1,2]}", &out));
    EXPECT_EQ(out, (json{{"x", {1, 2}}}));
}

TEST(JsonObjectDecoder, ReportsTheReasonForDepthAndDuplicates) {
    json out;
    std::string reason = "stale";
    EXPECT_FALSE(BriselDecodeJsonObject(NestedArrays(64, "1"), &out, &reason));
    EXPECT_EQ(reason, "JSON nesting is too deep");
    EXPECT_FALSE(BriselDecodeJsonObject("{\"k\":0,\"k\":0}", &out, &reason));
    EXPECT_EQ(reason, "duplicate JSON field");
    // A plain syntax error gives no reason, but the stale text is still overwritten with an empty
    // string.
    EXPECT_FALSE(BriselDecodeJsonObject("{", &out, &reason));
    EXPECT_EQ(reason, "");
}

TEST(JsonFieldReaders, UnsignedReaderTakesOnlyIntegersWithinMax) {
    const json object = json::parse(R"({"ten":10,"eleven":11,"neg":-1,"float":10.0,"text":"10","null":null,"big":18446744073709551615})");
    std::uint64_t value = 77;
    // The maximum is inclusive: 10 passes with a maximum of 10, and 11 fails.
    EXPECT_TRUE(BriselTryGetJsonUnsigned(object, "ten", 10, &value));
    EXPECT_EQ(value, 10u);
    value = 77;
    // Negative, float-typed 10.0, string, null and absent values are all refused without writing.
    for (const char* key : {"eleven", "neg", "float", "text", "null", "missing"}) {
        EXPECT_FALSE(BriselTryGetJsonUnsigned(object, key, 10, &value)) << key;
        EXPECT_EQ(value, 77u) << key;
    }
    // The largest uint64 value is read when the maximum allows it.
    EXPECT_TRUE(BriselTryGetJsonUnsigned(object, "big", std::numeric_limits<std::uint64_t>::max(), &value));
    EXPECT_FALSE(BriselTryGetJsonUnsigned(object, "ten", 10, nullptr));
}

TEST(JsonFieldReaders, NumberBoolStringAndEquality) {
    const json object = json::parse(
        R"({"one":1,"minus":-1,"max":18446744073709551615,"half":0.5,"yes":true,"str":"1","null":null,"empty":"","word":"Brush"})");
    double number = 0;
    EXPECT_TRUE(BriselTryGetJsonNumber(object, "one", &number));
    EXPECT_EQ(number, 1.0);
    EXPECT_TRUE(BriselTryGetJsonNumber(object, "minus", &number));
    EXPECT_EQ(number, -1.0);
    EXPECT_TRUE(BriselTryGetJsonNumber(object, "max", &number));
    // The uint64 maximum becomes the nearest double, the same conversion the literal gets.
    EXPECT_EQ(number, 18446744073709551615.0);
    EXPECT_TRUE(BriselTryGetJsonNumber(object, "half", &number));
    EXPECT_EQ(number, 0.5);
    // true, "1" and null are not numbers.
    for (const char* key : {"yes", "str", "null"}) EXPECT_FALSE(BriselTryGetJsonNumber(object, key, &number)) << key;

    bool flag = false;
    EXPECT_TRUE(BriselTryGetJsonBool(object, "yes", &flag));
    EXPECT_TRUE(flag);
    // The number 1 is not a bool, and neither is null.
    EXPECT_FALSE(BriselTryGetJsonBool(object, "one", &flag));
    EXPECT_FALSE(BriselTryGetJsonBool(object, "null", &flag));

    std::string text;
    EXPECT_TRUE(BriselTryGetJsonString(object, "str", &text));
    EXPECT_EQ(text, "1");
    EXPECT_FALSE(BriselTryGetJsonString(object, "one", &text));

    EXPECT_TRUE(BriselJsonStringEquals(object, "empty", ""));
    EXPECT_TRUE(BriselJsonStringEquals(object, "word", "Brush"));
    // The comparison is exact and case-sensitive, and a non-string member never matches.
    EXPECT_FALSE(BriselJsonStringEquals(object, "word", "brush"));
    EXPECT_FALSE(BriselJsonStringEquals(object, "one", "1"));

    // A member whose value is null is still found; a non-object never has members.
    EXPECT_NE(BriselFindJsonMember(object, "null"), nullptr);
    EXPECT_EQ(BriselFindJsonMember(object, "absent"), nullptr);
    EXPECT_EQ(BriselFindJsonMember(json::array({1}), "0"), nullptr);
}

}  // namespace
}  // namespace brisel
