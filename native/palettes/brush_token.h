#pragma once
// Brush tokens and slot assets: the rules that decide whether the plug-in's description of a brush
// preset may sit in a brush palette slot, and the one normal form an accepted token is kept in.
// Plain values, no shared state: safe on any thread.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace brisel {

inline constexpr const char* kBriselBrushTokenSource = "photoshop.brush.select";

// The identity of a brush in a palette slot.
struct BriselBrushToken {
    std::string tokenJson;    // after acceptance the compact normal form
    std::string tokenName;    // after acceptance the token's trimmed "name"
    std::string displayName;  // defaults to tokenName
    std::string source;       // after acceptance always kBriselBrushTokenSource

    friend bool operator==(const BriselBrushToken&, const BriselBrushToken&) = default;
};

// Asset kinds of a slot; "placeholder" and "cached-thumbnail" in settings and events.
enum BriselBrushSlotAssetKind : std::int32_t {
    kBriselBrushSlotAssetNone = 0,
    kBriselBrushSlotAssetPlaceholder = 1,
    kBriselBrushSlotAssetCachedThumbnail = 2,
};

struct BriselBrushSlotAsset {
    std::int32_t kind = kBriselBrushSlotAssetNone;
    std::string key;  // a cached thumbnail's file path; kept as given (trimmed) for a placeholder

    friend bool operator==(const BriselBrushSlotAsset&, const BriselBrushSlotAsset&) = default;
};

// Five brush groups, the eraser and the smudge group; twenty slots each.
bool BriselIsValidBrushPaletteGroup(std::uint32_t group) noexcept;
bool BriselIsValidBrushPaletteSlot(std::uint32_t slot) noexcept;

// Removes space, tab, line feed, vertical tab, form feed and carriage return from both ends.
void BriselTrimAsciiWhitespace(std::string* text);

// Trims the key; kind 0 clears it and is invalid; kind 2 needs a key; other kinds are invalid.
bool BriselIsValidBrushSlotAsset(BriselBrushSlotAsset* asset);

// True when tokenObject is a valid brush token agreeing with *token's name (when it has one); then
// *token holds the compact token text, the trimmed name, display name and source. On false *token
// is unchanged.
bool BriselBrushTokenMatches(const nlohmann::json& tokenObject, BriselBrushToken* token);

// Full check of a stored token (its JSON text decoded strictly), normalising it on success.
bool BriselIsValidBrushToken(BriselBrushToken* token);

}  // namespace brisel
