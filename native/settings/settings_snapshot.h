#pragma once
// The JSON snapshot of the settings that the settings window shows; its member names are the
// ones patches use. Made from a normalised copy, so it shows what would be stored.

#include "native/app/text_conversion.h"
#include "native/settings/product_settings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace brisel {

nlohmann::json BriselProductSettingsToJson(const BriselProductSettings& settings);
// "#" and six lower-case hexadecimal digits of the low 24 bits.
std::string BriselFormatRgbColor(std::uint32_t rgb);
nlohmann::json BriselShortcutBindingToJson(const BriselShortcutBinding& binding);
// Strict: invalid UTF-8 gives an empty result (tell it from an empty text by the input's length).
std::wstring BriselUtf8ToWideOrEmpty(const std::string& text);

}  // namespace brisel
