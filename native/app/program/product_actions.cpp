/*
 * Filters the plug-in's product actions down to "settings.open" actions of the current connection
 * and extracts the page each one names.
 */
#include "native/app/program/product_actions.h"

namespace brisel::program {

std::optional<std::string> SettingsOpenPage(const nlohmann::json& action, std::uint64_t connection) {
    if (!action.is_object()) return std::nullopt;
    // An action without an unsigned connectionId counts as connection 0, so it passes only while
    // the current connection is also 0.
    std::uint64_t of = 0;
    if (const auto it = action.find("connectionId"); it != action.end() && it->is_number_unsigned()) {
        of = it->get<std::uint64_t>();
    }
    if (of != connection) return std::nullopt;
    const auto name = action.find("action");
    if (name == action.end() || !name->is_string() || name->get<std::string>() != "settings.open") return std::nullopt;
    // A missing or non-string page leaves the string empty, which the header documents as the
    // default page.
    std::string page;
    if (const auto payload = action.find("payload"); payload != action.end() && payload->is_object()) {
        if (const auto it = payload->find("page"); it != payload->end() && it->is_string()) page = it->get<std::string>();
    }
    return page;
}

}  // namespace brisel::program
