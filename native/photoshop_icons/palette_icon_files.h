#pragma once
// The user's own centre icons of the palette groups: one SVG or PNG per group under
// "icons\brush-palette" and "icons\command-palette" beside the settings file, the settings
// window's folder/reload/restore events, and the import of a chosen file (copied beside the
// target, validated, existing pictures moved aside as backups, rolled back on any failure).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

inline constexpr int kBriselBrushPaletteIconGroups = 5;
inline constexpr int kBriselCommandPaletteIconGroups = 3;

// Empty when the settings file path is unavailable.
std::filesystem::path BriselGetPaletteIconFolder(bool command_palette);
// "group-<group + 1><extension>"; empty for a group out of range or an extension other than
// ".svg" or ".png" (lower case).
std::filesystem::path BriselGetPaletteIconPath(bool command_palette, int group, std::wstring_view extension);
std::string BriselGetPaletteIconSvgPathUtf8(bool command_palette, int group);

// The file a group uses (empty when it has none), given its icon path with either extension.
bool BriselResolveCustomPaletteIcon(const std::filesystem::path& group_icon_path, std::filesystem::path* icon,
                                    std::wstring* error);

struct BriselIconFileIdentity {
    std::filesystem::path path;
    std::uint32_t volume_serial = 0;
    std::uint32_t index_high = 0;
    std::uint32_t index_low = 0;
    std::uint32_t size_high = 0;
    std::uint32_t size_low = 0;
    std::uint32_t write_high = 0;
    std::uint32_t write_low = 0;

    bool SameFile(const BriselIconFileIdentity& other) const noexcept;
};

using BriselIconValidation = std::function<bool(const std::filesystem::path& copy, std::wstring* message)>;

class BriselIconImportPlan {
public:
    BriselIconImportPlan() = default;
    BriselIconImportPlan(BriselIconImportPlan&&) = default;
    BriselIconImportPlan& operator=(BriselIconImportPlan&&) = default;
    BriselIconImportPlan(const BriselIconImportPlan&) = delete;
    BriselIconImportPlan& operator=(const BriselIconImportPlan&) = delete;

    // True once the new picture is in place; the message may then name backups left behind.
    bool Execute(const BriselIconValidation& validate, std::wstring* message);

    std::filesystem::path source;
    std::filesystem::path target;  // the group's path in the source's format
    std::filesystem::path other;   // the group's path in the other format
    std::vector<BriselIconFileIdentity> existing;  // of target and other, as prepared
};

bool BriselPreparePaletteIconImport(bool command_palette, int group, const std::filesystem::path& source,
                                    BriselIconImportPlan* plan, std::wstring* message);

// "palette.centerIcon.openFolder", "...reload" or "...restoreDefault" for {"palette", "group"}.
bool BriselHandlePaletteIconEvent(const nlohmann::json& event, std::string* error);

}  // namespace brisel
