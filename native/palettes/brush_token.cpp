/*
 * Validates and normalises brush tokens and brush slot assets. A token is accepted only when its
 * JSON object is a version 1 or version 2 brush selection, its trimmed name agrees with any name
 * the token already holds, and the object can be written back as strict compact JSON.
 * BriselIsValidBrushToken decodes the stored text and passes it to BriselBrushTokenMatches, which
 * fills a copy and writes it back only on success. The trimming helper is shared by both checks
 * and by the slot asset check.
 */
#include "native/palettes/brush_token.h"

#include "native/app/json_object_decoder.h"

#include <string_view>
#include <utility>

namespace brisel {
namespace {

// Bytes of a multi-byte UTF-8 sequence never fall in this range, signed or unsigned, so trimming
// never cuts into a non-ASCII character.
bool IsAsciiWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string Trimmed(std::string text) {
    BriselTrimAsciiWhitespace(&text);
    return text;
}

// A lone "." is refused as well as the empty string; callers pass text that is already trimmed.
bool IsUsableName(const std::string& trimmed) { return !trimmed.empty() && trimmed != "."; }

// The integer version 1 or 2; floating numbers, strings and negative numbers are not versions.
std::uint64_t TokenVersion(const nlohmann::json& token) {
    const nlohmann::json* version = BriselFindJsonMember(token, "version");
    if (version == nullptr || !(version->is_number_integer() || version->is_number_unsigned())) return 0;
    // A non-negative integer may be stored either as unsigned or as signed, so both kinds are
    // read. A negative value can only be signed and gives 0.
    if (version->is_number_unsigned()) {
        const std::uint64_t value = version->get<std::uint64_t>();
        return value == 1 || value == 2 ? value : 0;
    }
    const std::int64_t value = version->get<std::int64_t>();
    return value == 1 || value == 2 ? static_cast<std::uint64_t>(value) : 0;
}

}  // namespace

bool BriselIsValidBrushPaletteGroup(std::uint32_t group) noexcept { return group < 7; }
bool BriselIsValidBrushPaletteSlot(std::uint32_t slot) noexcept { return slot < 20; }

// The end is trimmed first so the leading scan stops at the new end. An all-whitespace string
// gives begin == end == 0 and becomes empty. A null pointer is ignored.
void BriselTrimAsciiWhitespace(std::string* text) {
    if (text == nullptr) return;
    std::size_t end = text->size();
    while (end > 0 && IsAsciiWhitespace((*text)[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsAsciiWhitespace((*text)[begin])) ++begin;
    *text = text->substr(begin, end - begin);
}

// The key is trimmed in place even when the result is false, and kind None also clears it. A
// placeholder is valid with any key, including an empty one.
bool BriselIsValidBrushSlotAsset(BriselBrushSlotAsset* asset) {
    if (asset == nullptr) return false;
    BriselTrimAsciiWhitespace(&asset->key);
    switch (asset->kind) {
        case kBriselBrushSlotAssetNone:
            asset->key.clear();
            return false;
        case kBriselBrushSlotAssetPlaceholder:
            return true;
        case kBriselBrushSlotAssetCachedThumbnail:
            return !asset->key.empty();
        default:
            return false;
    }
}

// For example, version 2 needs kind "photoshop.brush.target.select" and a "target" object whose
// "_ref" is "brush". Version 1 needs only the name kind.
bool BriselBrushTokenMatches(const nlohmann::json& tokenObject, BriselBrushToken* token) {
    if (token == nullptr || !tokenObject.is_object()) return false;
    const std::uint64_t version = TokenVersion(tokenObject);
    if (version == 0) return false;
    const char* kind = version == 1 ? "photoshop.brush.name.select" : "photoshop.brush.target.select";
    if (!BriselJsonStringEquals(tokenObject, "kind", kind)) return false;
    if (version == 2) {
        const nlohmann::json* target = BriselFindJsonMember(tokenObject, "target");
        if (target == nullptr || !target->is_object() || !BriselJsonStringEquals(*target, "_ref", "brush")) return false;
    }
    std::string name;
    if (!BriselTryGetJsonString(tokenObject, "name", &name)) return false;
    name = Trimmed(std::move(name));
    if (!IsUsableName(name)) return false;

    // The work is done on a copy, so *token is untouched on every false return, including the late
    // serialisation failure.
    BriselBrushToken copy = *token;
    BriselTrimAsciiWhitespace(&copy.tokenName);
    // A stored tokenName of " Brush A " matches a JSON name "Brush A" after trimming; a stored
    // "Brush B" refuses it. An empty tokenName accepts any usable name.
    if (!copy.tokenName.empty() && copy.tokenName != name) return false;
    copy.tokenName = name;
    BriselTrimAsciiWhitespace(&copy.displayName);
    if (!IsUsableName(copy.displayName)) copy.displayName = copy.tokenName;
    BriselTrimAsciiWhitespace(&copy.source);
    // An empty source defaults to kBriselBrushTokenSource; any other non-empty value is refused.
    if (copy.source.empty()) copy.source = kBriselBrushTokenSource;
    if (copy.source != kBriselBrushTokenSource) return false;
    try {
        // Indent -1 gives the compact form that becomes the normal form. The strict handler throws
        // on invalid UTF-8 rather than replacing bytes.
        copy.tokenJson = tokenObject.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return false;  // a string that is not UTF-8 has no JSON text
    }
    *token = std::move(copy);
    return true;
}

bool BriselIsValidBrushToken(BriselBrushToken* token) {
    // A token with no usable name is refused before decoding. The decoded JSON name must then
    // equal this stored name.
    if (token == nullptr || !IsUsableName(Trimmed(token->tokenName))) return false;
    nlohmann::json decoded;
    if (!BriselDecodeJsonObject(token->tokenJson, &decoded)) return false;
    return BriselBrushTokenMatches(decoded, token);
}

}  // namespace brisel
