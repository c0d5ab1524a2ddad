#pragma once
// Product actions the plug-in sends for the companion itself.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace brisel::program {

// The page of a "settings.open" action of the current connection (empty: the default page);
// nullopt for any other action, and for an action of another connection.
std::optional<std::string> SettingsOpenPage(const nlohmann::json& action, std::uint64_t connection);

}  // namespace brisel::program
