#pragma once
// The rules that decide whether a settings record may be stored, and the normalisation that
// repairs what can be repaired without asking. Three kinds, kept apart: tests (true/false or a
// message, never throwing), checks that throw std::invalid_argument with a fixed message, and
// normalisations that change the record in place and never fail.

#include "native/settings/product_settings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

bool BriselIsModifierVirtualKey(std::uint32_t virtual_key) noexcept;
// 0 (unassigned), or 1 to 255 except the modifier keys.
bool BriselIsAllowedShortcutKey(std::int32_t virtual_key) noexcept;
bool BriselIsPhotoshopToolId(std::string_view id) noexcept;
bool BriselIsValidDocumentToolbarItem(std::string_view kind, std::string_view action) noexcept;
inline bool BriselIsValidDocumentToolbarItem(const BriselDocumentToolbarItemProductSettings& item) noexcept {
    return BriselIsValidDocumentToolbarItem(item.kind, item.action);
}

bool BriselIsValidPickerProfileSettings(const BriselPickerProfileProductSettings& profiles);
bool BriselIsValidColorSliderChannels(const std::vector<std::string>& channels);
bool BriselIsValidBrushModeSlots(const BriselBrushModePaletteProductSettings& palette);
bool BriselHasUniqueToolbarAssignments(const BriselDocumentToolbarProductSettings& toolbar);
bool BriselCheckDocumentToolbarSettings(const BriselDocumentToolbarProductSettings& toolbar,
                                        bool allow_duplicate_assignments);
bool BriselIsValidDocumentToolbarSettings(const BriselDocumentToolbarProductSettings& toolbar);

// The message of the first problem of the brush opacity and angle shortcuts, or none.
std::optional<std::string> BriselCheckBrushParameterShortcuts(const BriselProductSettings& settings);

// Throwing checks (std::invalid_argument with a fixed message).
void BriselValidateSettingsNumbers(const BriselProductSettings& settings);
void BriselValidatePaletteGroupAppearance(const BriselProductSettings& settings);
void BriselCheckIconSize(std::int32_t icon_size);

// Normalisations (a null pointer does nothing).
void BriselNormalizeProductSettings(BriselProductSettings* settings);
void BriselNormalizeDocumentToolbarSettings(BriselDocumentToolbarProductSettings* toolbar);

// Applies a patch's picker count ("pickerCount" or "persistentPickerCount" of the popup colour
// object) to one visible list, repairing entries that are not among the record's picker profiles.
// Throws the patch number messages for a count of the wrong type; false for a count outside 1 to 3.
bool BriselFitVisiblePickerProfiles(const nlohmann::json& popup_color, const char* count_member,
                                    bool patch_has_profiles, std::vector<std::string>* visible,
                                    const BriselProductSettings& settings);

inline constexpr char kBriselIconSizeMessage[] =
    "图标大小须为 1–80 的整数。 / Icon size must be an integer from 1 to 80.";
inline constexpr char kBriselGroupNameMessage[] =
    "组名称须为有效 UTF-8，最多 96 字节，且不能包含控制字符。 / Group names must be valid UTF-8, at most 96 bytes, "
    "and contain no control characters.";
inline constexpr char kBriselBrushParameterShortcutInvalidMessage[] =
    "笔刷参数快捷键无效。 / Brush parameter shortcut is invalid.";

}  // namespace brisel
