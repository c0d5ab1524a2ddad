/*
 * Parses JSON text into a top-level object, refusing nesting deeper than kBriselJsonMaxDepth and a
 * key repeated within one object, then reads typed members from such objects. No function lets an
 * exception out: parse errors, callback rejections and allocation failures all become false. The
 * getters write their output only when the member exists with the requested type and range, and
 * leave it unchanged otherwise.
 */
#include "native/app/json_object_decoder.h"

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;

constexpr const char* kTooDeep = "JSON nesting is too deep";
constexpr const char* kDuplicate = "duplicate JSON field";

}  // namespace

bool BriselDecodeJsonObject(std::string_view text, json* out) noexcept {
    return BriselDecodeJsonObject(text, out, nullptr);
}

bool BriselDecodeJsonObject(std::string_view text, json* out, std::string* reason) noexcept {
    if (out == nullptr) return false;
    try {
        // One key set per open object; arrays add none.
        std::vector<std::set<std::string, std::less<>>> keys;
        // The parser calls this for every event. Throwing from it stops the parse, whereas
        // allow_exceptions=false only turns syntax errors into a discarded value.
        json::parser_callback_t watch = [&keys](int depth, json::parse_event_t event, json& value) -> bool {
            if (depth > kBriselJsonMaxDepth) throw std::runtime_error(kTooDeep);
            switch (event) {
                case json::parse_event_t::object_start:
                    keys.emplace_back();
                    break;
                case json::parse_event_t::object_end:
                    if (!keys.empty()) keys.pop_back();
                    break;
                case json::parse_event_t::key:
                    // On a key event value holds the key name; a second insert of the same name
                    // into this object's set fails.
                    if (keys.empty() || !keys.back().insert(value.get<std::string>()).second) {
                        throw std::runtime_error(kDuplicate);
                    }
                    break;
                default:
                    break;
            }
            return true;
        };
        json parsed = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false,
                                  /*ignore_comments=*/false);
        // A syntax error gives a discarded value, which fails here just like a top-level array,
        // string or number, with an empty reason.
        if (!parsed.is_object()) {
            if (reason != nullptr) reason->clear();
            return false;
        }
        *out = std::move(parsed);
        return true;
    } catch (const std::exception& error) {
        if (reason != nullptr) {
            // Only the two messages thrown by the callback are reported, and any other exception
            // leaves reason empty; copying the message may itself throw, which is swallowed to
            // keep noexcept.
            try {
                *reason = error.what();
                if (*reason != kTooDeep && *reason != kDuplicate) reason->clear();
            } catch (...) {
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

const json* BriselFindJsonMember(const json& object, std::string_view key) noexcept {
    if (!object.is_object()) return nullptr;
    const auto& members = object.get_ref<const json::object_t&>();
    const auto found = members.find(key);
    return found == members.end() ? nullptr : &found->second;
}

bool BriselTryGetJsonBool(const json& object, std::string_view key, bool* out) noexcept {
    if (out == nullptr) return false;
    const json* member = BriselFindJsonMember(object, key);
    if (member == nullptr || !member->is_boolean()) return false;
    *out = member->get<bool>();
    return true;
}

bool BriselTryGetJsonNumber(const json& object, std::string_view key, double* out) noexcept {
    if (out == nullptr) return false;
    const json* member = BriselFindJsonMember(object, key);
    if (member == nullptr) return false;
    double value = 0.0;
    // Unsigned is tested first because is_number_integer also holds for unsigned values. Large
    // integers round: 2^53 + 1 comes back as 2^53.
    if (member->is_number_unsigned()) {
        value = static_cast<double>(member->get<std::uint64_t>());
    } else if (member->is_number_integer()) {
        value = static_cast<double>(member->get<std::int64_t>());
    } else if (member->is_number_float()) {
        value = member->get<double>();
    } else {
        return false;
    }
    // Non-finite values, which a json built in code can hold, are refused.
    if (!std::isfinite(value)) return false;
    *out = value;
    return true;
}

bool BriselTryGetJsonString(const json& object, std::string_view key, std::string* out) noexcept {
    if (out == nullptr) return false;
    const json* member = BriselFindJsonMember(object, key);
    if (member == nullptr || !member->is_string()) return false;
    // Copying the string can throw on allocation; that becomes false.
    try {
        *out = member->get_ref<const std::string&>();
    } catch (...) {
        return false;
    }
    return true;
}

bool BriselTryGetJsonUnsigned(const json& object, std::string_view key, std::uint64_t max,
                              std::uint64_t* out) noexcept {
    if (out == nullptr) return false;
    const json* member = BriselFindJsonMember(object, key);
    if (member == nullptr) return false;
    std::uint64_t value = 0;
    if (member->is_number_unsigned()) {
        value = member->get<std::uint64_t>();
    } else if (member->is_number_integer()) {
        const std::int64_t signed_value = member->get<std::int64_t>();
        if (signed_value < 0) return false;
        value = static_cast<std::uint64_t>(signed_value);
    } else {
        return false;
    }
    // With max 255, a value of 300 is refused and *out keeps its old value.
    if (value > max) return false;
    *out = value;
    return true;
}

bool BriselJsonStringEquals(const json& object, std::string_view key, std::string_view text) noexcept {
    const json* member = BriselFindJsonMember(object, key);
    if (member == nullptr || !member->is_string()) return false;
    // An absent or non-string member gives false for any text.
    return member->get_ref<const std::string&>() == text;
}

}  // namespace brisel
