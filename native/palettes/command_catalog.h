#pragma once
// The Photoshop commands, command categories and brush blend modes the product knows.
// Constant tables; every lookup is safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brisel {

struct BriselCommandCatalogEntry {
    std::string_view id;
    std::wstring_view name;
    std::string_view badge;
    std::string_view label;
    std::string_view category;
    bool interactive;
    std::wstring_view englishName;
    bool requiresDocument;
    bool experimental;
};

struct BriselCommandCategory {
    std::string_view id;
    std::wstring_view name;
};

struct BriselBrushModeInfo {
    std::string_view id;
    std::wstring_view name;
    std::int32_t group;
    bool supported;
};

std::span<const BriselCommandCatalogEntry> BriselGetCommandCatalog() noexcept;
const BriselCommandCatalogEntry* BriselFindCommand(std::string_view id) noexcept;
std::span<const BriselCommandCategory> BriselGetCommandCategories() noexcept;
std::span<const BriselBrushModeInfo> BriselGetBrushModes() noexcept;
const BriselBrushModeInfo* BriselFindBrushMode(std::string_view id) noexcept;

// Catalogue badge of a command; for a tool id, up to two capitals taken from its name.
std::string BriselMakeCommandBadge(std::string_view id);

}  // namespace brisel
