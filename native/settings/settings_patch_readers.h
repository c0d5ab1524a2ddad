#pragma once
// Typed readers of settings patch members and the value parsers shared with the file reader.
// An absent member gives false and leaves the output; a member of the wrong JSON type (null
// included) throws std::invalid_argument with a fixed message that reaches the user unchanged.

#include "native/settings/product_settings.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

bool BriselReadPatchBool(const nlohmann::json& object, const char* name, bool* out);
bool BriselReadPatchNumber(const nlohmann::json& object, const char* name, double* out);
bool BriselReadPatchInt(const nlohmann::json& object, const char* name, std::int32_t* out);
bool BriselReadPatchString(const nlohmann::json& object, const char* name, std::string* out);
bool BriselReadPatchStringList(const nlohmann::json& object, const char* name, std::vector<std::string>* out);
bool BriselReadPatchSection(const nlohmann::json& object, const char* name, nlohmann::json* out);
// Merges the member's fields over *binding; "virtualKey" is required.
bool BriselReadPatchShortcutBinding(const nlohmann::json& object, const char* name, BriselShortcutBinding* binding);

// The integer check of patch numbers: integral and within the signed 32-bit range, else throws
// "settings field must be an integer".
std::int32_t BriselRequirePatchInteger(double value);

// "hold" gives 0, "toggle" 1; anything else throws the activation-mode message.
std::int32_t BriselParsePopupActivationMode(std::string_view text);
// "#rrggbb", "rrggbb" or "0xrrggbb" (1 to 6 digits); never throws.
std::optional<std::uint32_t> BriselParseRgbColor(std::string text);
// An array of objects with exactly "kind" and "action" strings; on false *out is untouched.
bool BriselParseDocumentToolbarItems(const nlohmann::json& value,
                                     std::vector<BriselDocumentToolbarItemProductSettings>* out);
// "slots": exactly eight texts, each empty or a supported blend mode.
bool BriselReadPatchBrushModeSlots(const nlohmann::json& section, std::array<std::string, 8>* slots);

inline constexpr char kBriselActivationModeMessage[] =
    "拾色器触发方式无效。 / Invalid picker activation mode.";

}  // namespace brisel
