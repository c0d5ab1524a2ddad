/*
 * Typed readers for the members of a settings patch, plus the parsers those members need. A Read
 * function gives false when its member is absent, stores the value and gives true when it has the
 * expected type. It throws std::invalid_argument when the member is present with the wrong type or
 * value. The colour, toolbar item and brush mode slot parsers report a bad value through an empty
 * result or false instead, letting the calling section refuse the patch.
 */
#include "native/settings/settings_patch_readers.h"

#include "native/app/json_object_decoder.h"
#include "native/settings/settings_number_text.h"
#include "native/settings/settings_validation.h"

#include <cmath>
#include <stdexcept>

namespace brisel {
namespace {

using json = nlohmann::json;

// Every patch field error leaves through here as std::invalid_argument, which the settings update
// turns into its error message.
[[noreturn]] void ThrowPatchError(const char* message) { throw std::invalid_argument(message); }

}  // namespace

bool BriselReadPatchBool(const json& object, const char* name, bool* out) {
    const json* member = BriselFindJsonMember(object, name);
    if (member == nullptr) return false;
    if (!member->is_boolean()) ThrowPatchError("settings field must be a boolean");
    *out = member->get<bool>();
    return true;
}

bool BriselReadPatchNumber(const json& object, const char* name, double* out) {
    const json* member = BriselFindJsonMember(object, name);
    if (member == nullptr) return false;
    // Integer and floating JSON numbers both pass; the finiteness check refuses a stored NaN or
    // infinity.
    if (!member->is_number()) ThrowPatchError("settings field must be a finite number");
    const double value = member->get<double>();
    if (!std::isfinite(value)) ThrowPatchError("settings field must be a finite number");
    *out = value;
    return true;
}

std::int32_t BriselRequirePatchInteger(double value) {
    // 3.0 gives 3, while 3.5 and 2147483648.0 throw. The range check keeps the conversion inside
    // int32.
    if (value != std::floor(value) || value < -2147483648.0 || value > 2147483647.0) {
        ThrowPatchError("settings field must be an integer");
    }
    return static_cast<std::int32_t>(value);
}

bool BriselReadPatchInt(const json& object, const char* name, std::int32_t* out) {
    double value = 0.0;
    if (!BriselReadPatchNumber(object, name, &value)) return false;
    *out = BriselRequirePatchInteger(value);
    return true;
}

bool BriselReadPatchString(const json& object, const char* name, std::string* out) {
    const json* member = BriselFindJsonMember(object, name);
    if (member == nullptr) return false;
    if (!member->is_string()) ThrowPatchError("settings field must be a string");
    *out = member->get<std::string>();
    return true;
}

bool BriselReadPatchStringList(const json& object, const char* name, std::vector<std::string>* out) {
    const json* member = BriselFindJsonMember(object, name);
    // *out is replaced only after every entry is known to be a string, so a throw leaves it as it
    // was.
    if (member == nullptr) return false;
    if (!member->is_array()) ThrowPatchError("settings field must be an array");
    std::vector<std::string> list;
    list.reserve(member->size());
    for (const json& entry : *member) {
        if (!entry.is_string()) ThrowPatchError("settings array entries must be strings");
        list.push_back(entry.get<std::string>());
    }
    *out = std::move(list);
    return true;
}

bool BriselReadPatchSection(const json& object, const char* name, json* out) {
    const json* member = BriselFindJsonMember(object, name);
    if (member == nullptr) return false;
    if (!member->is_object()) ThrowPatchError("settings section must be an object");
    *out = *member;
    return true;
}

bool BriselReadPatchShortcutBinding(const json& object, const char* name, BriselShortcutBinding* binding) {
    const json* member = BriselFindJsonMember(object, name);
    if (member == nullptr) return false;
    if (!member->is_object()) ThrowPatchError("settings section must be an object");
    // Works on a copy, so a throw leaves the binding unchanged. Absent modifiers keep their old
    // values. virtualKey is required but checked last, so a modifier of the wrong type throws
    // first.
    BriselShortcutBinding copy = *binding;
    std::int32_t key = 0;
    const bool has_key = BriselReadPatchInt(*member, "virtualKey", &key);
    if (has_key) copy.virtualKey = key;
    BriselReadPatchBool(*member, "ctrl", &copy.ctrl);
    BriselReadPatchBool(*member, "shift", &copy.shift);
    BriselReadPatchBool(*member, "alt", &copy.alt);
    BriselReadPatchBool(*member, "meta", &copy.meta);
    if (!has_key) ThrowPatchError("shortcut binding requires virtualKey");
    *binding = copy;
    return true;
}

std::int32_t BriselParsePopupActivationMode(std::string_view text) {
    // "hold" gives 0 and "toggle" gives 1; any other text throws with the shared activation mode
    // message.
    if (text == "hold") return 0;
    if (text == "toggle") return 1;
    ThrowPatchError(kBriselActivationModeMessage);
}

std::optional<std::uint32_t> BriselParseRgbColor(std::string text) {
    if (text.empty()) return std::nullopt;
    std::string_view rest = text;
    if (rest.front() == '#') {
        rest.remove_prefix(1);
    } else if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
    }
    // "#FF8000" leaves "FF8000", which gives 0xFF8000. "#1234567" is refused for having seven
    // digits.
    if (rest.empty() || rest.size() > 6) return std::nullopt;
    // Bytes outside ASCII are never hexadecimal digits; widening them keeps them refused.
    std::wstring wide;
    for (const char c : rest) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    const std::optional<std::uint32_t> value = BriselScanWholeHexUnsigned(wide);
    // The whole scan must succeed and stay within 24 bits.
    if (!value || *value > 0xFFFFFF) return std::nullopt;
    return value;
}

bool BriselParseDocumentToolbarItems(const json& value, std::vector<BriselDocumentToolbarItemProductSettings>* out) {
    if (!value.is_array()) return false;
    std::vector<BriselDocumentToolbarItemProductSettings> items;
    items.reserve(value.size());
    for (const json& entry : value) {
        // Each item must be an object with exactly the two string members kind and action; an
        // extra member refuses the list. *out is left unchanged on failure.
        if (!entry.is_object() || entry.size() != 2) return false;
        const json* kind = BriselFindJsonMember(entry, "kind");
        const json* action = BriselFindJsonMember(entry, "action");
        if (kind == nullptr || action == nullptr || !kind->is_string() || !action->is_string()) return false;
        items.push_back({kind->get<std::string>(), action->get<std::string>()});
    }
    *out = std::move(items);
    return true;
}

bool BriselReadPatchBrushModeSlots(const json& section, std::array<std::string, 8>* slots) {
    std::vector<std::string> list;
    if (!BriselReadPatchStringList(section, "slots", &list)) return false;
    // The list needs exactly one entry per slot. The slots are overwritten before the validity
    // check, so a false result leaves them changed, and the caller then discards the scratch
    // record.
    if (list.size() != slots->size()) return false;
    for (size_t i = 0; i < list.size(); ++i) (*slots)[i] = std::move(list[i]);
    BriselBrushModePaletteProductSettings palette;
    palette.slots = *slots;
    return BriselIsValidBrushModeSlots(palette);
}

}  // namespace brisel
