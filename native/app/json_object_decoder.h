#pragma once
// The one strict decoder for JSON texts from outside, and typed member readers that never
// convert between JSON types on their own. Nothing here throws.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace brisel {

// Most objects and arrays a key or value may lie inside.
inline constexpr int kBriselJsonMaxDepth = 64;

// True only when the whole text is one JSON object with no key repeated within one object
// and nothing nested deeper than kBriselJsonMaxDepth. On false *out is untouched.
bool BriselDecodeJsonObject(std::string_view text, nlohmann::json* out) noexcept;

// As above; on false, *reason (when given) receives why: "JSON nesting is too deep",
// "duplicate JSON field", or an empty text for any other failure. The recording add-on
// passes these two texts through to its callers.
bool BriselDecodeJsonObject(std::string_view text, nlohmann::json* out, std::string* reason) noexcept;

const nlohmann::json* BriselFindJsonMember(const nlohmann::json& object, std::string_view key) noexcept;
bool BriselTryGetJsonBool(const nlohmann::json& object, std::string_view key, bool* out) noexcept;
bool BriselTryGetJsonNumber(const nlohmann::json& object, std::string_view key, double* out) noexcept;
bool BriselTryGetJsonString(const nlohmann::json& object, std::string_view key, std::string* out) noexcept;
bool BriselTryGetJsonUnsigned(const nlohmann::json& object, std::string_view key, std::uint64_t max,
                              std::uint64_t* out) noexcept;
bool BriselJsonStringEquals(const nlohmann::json& object, std::string_view key, std::string_view text) noexcept;

}  // namespace brisel
