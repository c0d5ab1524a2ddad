/*
 * Pins down brush token validation: which token objects match, how the canonical JSON and the slot
 * fields are derived from them, and how stored tokens, slot assets, group and slot indices and
 * ASCII trimming are checked. Matching writes its outputs only on success, so each refused case
 * checks that a preset field kept its value.
 */
#include "native/palettes/brush_token.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel {
namespace {

using nlohmann::json;

// A version 1 name token whose name may be any JSON value, so that non-string names can be tested.
json V1(const json& name) { return {{"version", 1}, {"kind", "photoshop.brush.name.select"}, {"name", name}}; }

TEST(BrushToken, AcceptedTokenIsNormalised) {
    BriselBrushToken token;
    ASSERT_TRUE(BriselBrushTokenMatches(V1("  Soft Round "), &token));
    EXPECT_EQ(token.tokenName, "Soft Round");
    EXPECT_EQ(token.displayName, "Soft Round");
    // The source is set to this fixed value, not copied from the token's kind.
    EXPECT_EQ(token.source, "photoshop.brush.select");
    // Compact, members in key order, the name inside the JSON untouched.
    EXPECT_EQ(token.tokenJson, R"({"kind":"photoshop.brush.name.select","name":"  Soft Round ","version":1})");

    BriselBrushToken chinese;
    ASSERT_TRUE(BriselBrushTokenMatches(V1("柔边圆"), &chinese));
    // Non-ASCII names stay as raw UTF-8 in the compact JSON instead of being escaped.
    EXPECT_EQ(chinese.tokenJson, "{\"kind\":\"photoshop.brush.name.select\",\"name\":\"柔边圆\",\"version\":1}");
}

TEST(BrushToken, TokenObjectRules) {
    // A version 2 token needs its own kind and a target object whose _ref is exactly "brush". It
    // also carries a name.
    const json v2 = {{"version", 2}, {"kind", "photoshop.brush.target.select"}, {"target", {{"_ref", "brush"}}}, {"name", "Hard"}};
    struct Case {
        const char* what;
        json token;
        bool accepted;
    };
    auto with = [](json token, const char* key, json value) {
        token[key] = std::move(value);
        return token;
    };
    auto without = [](json token, const char* key) {
        token.erase(key);
        return token;
    };
    // The version must be the integer 1 or 2, signed or unsigned. The float 1.0, the text "1", 0,
    // 3 and -1 all fail. Unknown members do not cause a refusal.
    const Case cases[] = {
        {"version 1", V1("Hard"), true},
        {"version 2", v2, true},
        {"version as unsigned", with(V1("Hard"), "version", 1u), true},
        {"version 1.0", with(V1("Hard"), "version", 1.0), false},
        {"version as text", with(V1("Hard"), "version", "1"), false},
        {"version 0", with(V1("Hard"), "version", 0), false},
        {"version 3", with(V1("Hard"), "version", 3), false},
        {"version -1", with(V1("Hard"), "version", -1), false},
        {"no version", without(V1("Hard"), "version"), false},
        {"version 2 with the version 1 kind", with(v2, "kind", "photoshop.brush.name.select"), false},
        {"version 2 without target", without(v2, "target"), false},
        {"target as text", with(v2, "target", "brush"), false},
        {"_ref differs in case", with(v2, "target", {{"_ref", "Brush"}}), false},
        {"name dot", V1("."), false},
        {"name blank", V1("   "), false},
        {"name a number", V1(5), false},
        {"no name", without(V1("Hard"), "name"), false},
        {"extra members are kept", with(V1("Hard"), "preset", 7), true},
    };
    for (const Case& c : cases) {
        BriselBrushToken token;
        // A preset display name shows whether a refused match wrote anything into the output.
        token.displayName = "unchanged";
        EXPECT_EQ(BriselBrushTokenMatches(c.token, &token), c.accepted) << c.what;
        if (!c.accepted) EXPECT_EQ(token.displayName, "unchanged") << c.what;
    }
    BriselBrushToken token;
    // A non-object token and a null output are both refused.
    EXPECT_FALSE(BriselBrushTokenMatches(json::array(), &token));
    EXPECT_FALSE(BriselBrushTokenMatches(V1("Hard"), nullptr));
}

TEST(BrushToken, SlotFieldsAgreeWithTheToken) {
    struct Case {
        const char* what;
        BriselBrushToken given;
        bool accepted;
        BriselBrushToken expected;
    };
    const std::string json1 = R"({"kind":"photoshop.brush.name.select","name":"B","version":1})";
    // The given slot fields must agree with the token. A non-empty name must equal the token name
    // once trimmed. A dot or blank display name falls back to that name. A trimmed source must
    // equal the fixed source. On refusal, every field stays as it was given.
    const Case cases[] = {
        {"other name", {"", "A", "", ""}, false, {}},
        {"same name with spaces", {"", "  B ", "", ""}, true, {json1, "B", "B", "photoshop.brush.select"}},
        {"display name dot", {"", "", ".", ""}, true, {json1, "B", "B", "photoshop.brush.select"}},
        {"display name trimmed", {"", "", " Mine ", ""}, true, {json1, "B", "Mine", "photoshop.brush.select"}},
        {"source trimmed", {"", "", "", " photoshop.brush.select\t"}, true, {json1, "B", "B", "photoshop.brush.select"}},
        {"other source", {"", "", "", "library"}, false, {}},
    };
    for (const Case& c : cases) {
        BriselBrushToken token = c.given;
        ASSERT_EQ(BriselBrushTokenMatches(V1("B"), &token), c.accepted) << c.what;
        EXPECT_EQ(token, c.accepted ? c.expected : c.given) << c.what;
    }
}

TEST(BrushToken, StoredTokenIsCheckedWhole) {
    // A stored token with extra spaces and a different key order is accepted and rewritten into
    // the compact, key-ordered form.
    BriselBrushToken stored{R"({ "version": 1, "kind": "photoshop.brush.name.select", "name": "B" })", "B", "", ""};
    ASSERT_TRUE(BriselIsValidBrushToken(&stored));
    EXPECT_EQ(stored.tokenJson, R"({"kind":"photoshop.brush.name.select","name":"B","version":1})");
    EXPECT_EQ(stored.source, "photoshop.brush.select");

    // Refused: a missing or dot name, a non-object, a duplicated key, 70 levels of nesting inside
    // one member, and a slot name that differs from the one in the JSON. Each refusal leaves the
    // token untouched.
    const BriselBrushToken invalid[] = {
        {stored.tokenJson, "", "", ""},   // no name in the slot
        {stored.tokenJson, " . ", "", ""},
        {"[1]", "B", "", ""},
        {R"({"version":1,"version":1,"kind":"photoshop.brush.name.select","name":"B"})", "B", "", ""},
        {R"({"version":1,"kind":"photoshop.brush.name.select","name":"B","deep":)" + std::string(70, '[') +
             std::string(70, ']') + "}",
         "B", "", ""},
        {stored.tokenJson, "C", "", ""},
    };
    for (BriselBrushToken token : invalid) {
        const BriselBrushToken before = token;
        EXPECT_FALSE(BriselIsValidBrushToken(&token)) << before.tokenJson << " / " << before.tokenName;
        EXPECT_EQ(token, before);
    }
}

TEST(BrushSlotAsset, KindsAndKeys) {
    struct Case {
        std::int32_t kind;
        const char* key;
        bool valid;
        const char* keyAfter;
    };
    // Placeholders accept any key, blank included. Cached thumbnails need a non-blank key, and the
    // None kind and unknown kinds are refused. The kind 3 case shows the key is trimmed even when
    // the asset is refused.
    const Case cases[] = {
        {kBriselBrushSlotAssetPlaceholder, " p ", true, "p"},
        {kBriselBrushSlotAssetPlaceholder, "", true, ""},
        {kBriselBrushSlotAssetCachedThumbnail, "\t C:\\thumb.png \r\n", true, "C:\\thumb.png"},
        {kBriselBrushSlotAssetCachedThumbnail, "   ", false, ""},
        {kBriselBrushSlotAssetNone, "key", false, ""},
        {3, " key", false, "key"},
    };
    for (const Case& c : cases) {
        BriselBrushSlotAsset asset{c.kind, c.key};
        EXPECT_EQ(BriselIsValidBrushSlotAsset(&asset), c.valid) << c.kind << " '" << c.key << "'";
        EXPECT_EQ(asset.key, c.keyAfter);
    }
    EXPECT_FALSE(BriselIsValidBrushSlotAsset(nullptr));
}

TEST(BrushPalette, GroupsSlotsAndTrimming) {
    // 6 is the highest valid group and 19 the highest valid slot. The largest unsigned value is
    // refused rather than wrapping around.
    EXPECT_TRUE(BriselIsValidBrushPaletteGroup(6));
    EXPECT_FALSE(BriselIsValidBrushPaletteGroup(7));
    EXPECT_TRUE(BriselIsValidBrushPaletteSlot(19));
    EXPECT_FALSE(BriselIsValidBrushPaletteSlot(20));
    EXPECT_FALSE(BriselIsValidBrushPaletteSlot(0xFFFFFFFFu));
    // Only ASCII white space counts; inner spaces and other bytes stay.
    std::string text = "\x0b\x0c a  b \xc2\xa0\r";
    BriselTrimAsciiWhitespace(&text);
    EXPECT_EQ(text, "a  b \xc2\xa0");
    // A null pointer is accepted and does nothing.
    BriselTrimAsciiWhitespace(nullptr);
}

}  // namespace
}  // namespace brisel
