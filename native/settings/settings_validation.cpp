/*
 * Implements the settings rules in three groups: true/false tests, throwing checks and in-place
 * normalisations. A toolbar item is valid when it is a command found in the catalogue or a tool id
 * that matches a fixed pattern. Toolbar normalisation keeps the first use of each item across all
 * slots and keeps the dividers aligned with the surviving slots. BriselNormalizeProductSettings
 * repairs shortcut bindings, steps, colours and palette slots, then runs the toolbar
 * normalisation. The validators only read the record and leave repairs to the normalisers, so
 * callers normalise first when they want a record to pass.
 */
#include "native/settings/settings_validation.h"

#include "native/color_picker/color_slider_channels.h"
#include "native/palettes/command_catalog.h"
#include "native/settings/settings_patch_readers.h"
#include "native/settings/settings_snapshot.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

namespace brisel {
namespace {

using ToolbarItem = BriselDocumentToolbarItemProductSettings;
using ItemKey = std::pair<std::string, std::string>;

// The only accepted picker profile ids; the picker list must hold 1 to 5 distinct entries from
// this set.
constexpr std::string_view kPickerProfileIds[] = {"oklch", "hsvSquare", "hsvTriangle", "hsvDiamond", "oklchChroma"};
// The only special toolbar controls; the order list holds 0 to 5 of them, each at most once.
constexpr std::string_view kSpecialControlIds[] = {"picker", "skewline", "recording", "sampling", "settings"};

// Exact, case-sensitive match; N is deduced from the array, so the sets above need no separate
// count.
template <size_t N>
bool IsOneOf(std::string_view value, const std::string_view (&set)[N]) {
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// A list of distinct entries from the set, with a length in [minimum, maximum].
template <size_t N>
bool IsDistinctSelection(const std::vector<std::string>& list, const std::string_view (&set)[N], size_t minimum,
                         size_t maximum) {
    if (list.size() < minimum || list.size() > maximum) return false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!IsOneOf(list[i], set)) return false;
        // Each entry is searched for only among the entries before it, so the first repeat fails:
        // ["oklch","hsvSquare","oklch"] fails at i = 2.
        if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i), list[i]) !=
            list.begin() + static_cast<std::ptrdiff_t>(i)) {
            return false;
        }
    }
    return true;
}

// ASCII-only tests that do not depend on the locale.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A command counts only when its kind is exactly "command" and the catalogue lookup finds the
// action; any other kind, including "tool", gives false.
bool IsCatalogueCommand(std::string_view kind, std::string_view action) {
    return kind == "command" && BriselFindCommand(action) != nullptr;
}

bool IsValidGroupName(const std::string& name) {
    // The limit counts UTF-8 bytes, not characters.
    if (name.size() > 96) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Rejects C0 control bytes and DEL; bytes of 0x80 and above pass here because they are
        // parts of multi-byte UTF-8 sequences.
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    // An empty name is allowed; a non-empty name whose conversion gives an empty string is
    // rejected.
    return name.empty() || !BriselUtf8ToWideOrEmpty(name).empty();
}

// An unassigned key resets the whole binding and drops any stray modifier flags; a disallowed key
// becomes default_key with every modifier off, since the other members take their false
// initialisers.
void NormalizeBinding(BriselShortcutBinding* binding, std::int32_t default_key) {
    if (binding->virtualKey == 0) {
        *binding = {};
    } else if (!BriselIsAllowedShortcutKey(binding->virtualKey)) {
        *binding = {default_key};
    }
}

// Unlike NormalizeBinding, there is no fallback key: a disallowed key leaves the binding
// unassigned.
void ClearUnlessAllowed(BriselShortcutBinding* binding) {
    if (binding->virtualKey == 0 || !BriselIsAllowedShortcutKey(binding->virtualKey)) *binding = {};
}

// Both bounds are inclusive (200.0 passes for 200 to 1200), and NaN or infinity never passes.
bool InRange(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

}  // namespace

bool BriselIsModifierVirtualKey(std::uint32_t virtual_key) noexcept {
    return virtual_key == 16 || virtual_key == 17 || virtual_key == 18 || virtual_key == 91 || virtual_key == 92 ||
           (virtual_key >= 160 && virtual_key <= 165);
}

bool BriselIsAllowedShortcutKey(std::int32_t virtual_key) noexcept {
    if (virtual_key == 0) return true;
    // The cast turns any negative key into a value above 255, so the range test refuses it: -1
    // becomes 4294967295.
    const auto key = static_cast<std::uint32_t>(virtual_key);
    return key <= 255 && !BriselIsModifierVirtualKey(key);
}

bool BriselIsPhotoshopToolId(std::string_view id) noexcept {
    if (id == "patchSelection" || id == "recomposeSelection") return true;
    // The minimum of 5 leaves at least one character before the "Tool" suffix and keeps the substr
    // call in range. So "moveTool" passes, "Tool" fails on length and "2dTool" fails on its first
    // character.
    if (id.size() < 5 || id.size() > 96) return false;
    if (id.substr(id.size() - 4) != "Tool" || !IsAsciiLetter(id.front())) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; });
}

bool BriselIsValidDocumentToolbarItem(std::string_view kind, std::string_view action) noexcept {
    if (kind == "tool") {
        // The painting tools have panels of their own and never sit on the toolbar.
        return BriselIsPhotoshopToolId(action) && action != "paintbrushTool" && action != "wetBrushTool" &&
               action != "eraserTool" && action != "smudgeTool";
    }
    // Any kind other than "tool" passes only as a catalogue command.
    return IsCatalogueCommand(kind, action);
}

bool BriselIsValidPickerProfileSettings(const BriselPickerProfileProductSettings& profiles) {
    if (!IsDistinctSelection(profiles.pickerProfiles, kPickerProfileIds, 1, 5)) return false;
    // Each visible list must hold 1 to 3 ids, and each id must be present in the picker list.
    const auto visible_ok = [&](const std::vector<std::string>& list) {
        if (list.empty() || list.size() > 3) return false;
        return std::all_of(list.begin(), list.end(), [&](const std::string& id) {
            return std::find(profiles.pickerProfiles.begin(), profiles.pickerProfiles.end(), id) !=
                   profiles.pickerProfiles.end();
        });
    };
    return visible_ok(profiles.visiblePickerProfiles) && visible_ok(profiles.persistentVisiblePickerProfiles);
}

bool BriselIsValidColorSliderChannels(const std::vector<std::string>& channels) {
    if (channels.empty() || channels.size() > 10) return false;
    std::set<BriselColorChannel> seen;
    // Duplicates are judged on the resolved channels held in the set, not on the key text; all_of
    // stops at the first unknown key or repeat.
    return std::all_of(channels.begin(), channels.end(), [&](const std::string& key) {
        const std::optional<BriselColorChannel> channel = BriselFindColorChannel(key);
        return channel && seen.insert(*channel).second;
    });
}

bool BriselIsValidBrushModeSlots(const BriselBrushModePaletteProductSettings& palette) {
    return std::all_of(palette.slots.begin(), palette.slots.end(), [](const std::string& id) {
        // Empty slots are allowed as gaps; a filled slot needs a known mode that is flagged
        // supported.
        if (id.empty()) return true;
        const BriselBrushModeInfo* mode = BriselFindBrushMode(id);
        return mode != nullptr && mode->supported;
    });
}

bool BriselHasUniqueToolbarAssignments(const BriselDocumentToolbarProductSettings& toolbar) {
    // An item may appear only once on the whole toolbar, either as a slot's own item or as a
    // member. If slot A is {command,x} and a later slot has the member {command,x}, the check
    // fails at that later slot.
    std::set<ItemKey> earlier;  // items and members of the slots before the current one
    for (const auto& slot : toolbar.slots) {
        const ItemKey own{slot.kind, slot.action};
        if (!slot.kind.empty() && earlier.count(own)) return false;
        std::set<ItemKey> in_slot{own};
        for (const auto& member : slot.members) {
            const ItemKey key{member.kind, member.action};
            if (earlier.count(key) || !in_slot.insert(key).second) return false;
        }
        earlier.insert(in_slot.begin(), in_slot.end());
    }
    return true;
}

bool BriselCheckDocumentToolbarSettings(const BriselDocumentToolbarProductSettings& toolbar,
                                        bool allow_duplicate_assignments) {
    const std::string_view sides[] = {"bottom", "top", "left", "right"};
    if (!IsOneOf(toolbar.side, sides)) return false;
    if (toolbar.visibility != "always" && toolbar.visibility != "proximity") return false;
    if (!IsDistinctSelection(toolbar.specialControlOrder, kSpecialControlIds, 0, 5)) return false;
    // One divider flag per slot; the normaliser rebuilds both vectors together so that this holds.
    if (toolbar.dividerAfter.size() != toolbar.slots.size()) return false;
    for (const auto& slot : toolbar.slots) {
        const bool placeholder = slot.kind.empty() && slot.action.empty() && slot.members.empty();
        if (placeholder) continue;
        if (!BriselIsValidDocumentToolbarItem(slot.kind, slot.action)) return false;
        for (const auto& member : slot.members) {
            // A member must share its slot's kind, so a tool slot cannot group commands.
            if (member.kind != slot.kind || !BriselIsValidDocumentToolbarItem(member)) return false;
        }
    }
    for (const auto& item : toolbar.knownCustom) {
        if (!BriselIsValidDocumentToolbarItem(item)) return false;
    }
    // The uniqueness check comes last and runs only when duplicates are not allowed.
    return allow_duplicate_assignments || BriselHasUniqueToolbarAssignments(toolbar);
}

bool BriselIsValidDocumentToolbarSettings(const BriselDocumentToolbarProductSettings& toolbar) {
    return BriselCheckDocumentToolbarSettings(toolbar, false);
}

// Checks run in this order: an invalid opacity or angle key, then a collision with any of the
// eight panel bindings, then opacity equal to angle. The comparison covers the whole binding, so
// the same key with different modifiers does not collide.
std::optional<std::string> BriselCheckBrushParameterShortcuts(const BriselProductSettings& settings) {
    const BriselShortcutBinding* panels[] = {
        &settings.popupActivation,          &settings.brushPaletteActivation,     &settings.commandPaletteActivation,
        &settings.sizeHudActivation,        &settings.brushModePaletteActivation, &settings.colorSliderActivation,
        &settings.eraserPaletteActivation,  &settings.smudgePaletteActivation,
    };
    for (const BriselShortcutBinding* binding : {&settings.brushOpacityActivation, &settings.brushAngleActivation}) {
        if (!BriselIsAllowedShortcutKey(binding->virtualKey)) return std::string(kBriselBrushParameterShortcutInvalidMessage);
        // An unassigned binding never collides with anything.
        if (binding->virtualKey == 0) continue;
        for (const BriselShortcutBinding* panel : panels) {
            if (*panel == *binding) {
                return std::string("该快捷键已分配给其他面板，请选择其他组合。 / This shortcut is already assigned to "
                                   "another panel.");
            }
        }
    }
    // Testing opacity alone suffices: if the two are equal and opacity is assigned, angle is
    // assigned too. Two unassigned bindings are allowed.
    if (settings.brushOpacityActivation.virtualKey != 0 &&
        settings.brushOpacityActivation == settings.brushAngleActivation) {
        return std::string("不透明度和角度不能使用相同快捷键。 / Opacity and angle require different shortcuts.");
    }
    return std::nullopt;
}

// Only the first failing number is reported. The bounds are inclusive, and a null quick-panel
// scale passes.
void BriselValidateSettingsNumbers(const BriselProductSettings& settings) {
    if (settings.hudScalePercent < 50 || settings.hudScalePercent > 200) {
        throw std::invalid_argument("hudAppearance.scalePercent must be an integer from 50 to 200");
    }
    const auto& quick = settings.quickPanels.scalePercent;
    if (quick && (*quick < 50 || *quick > 200)) {
        throw std::invalid_argument("quickPanels.scalePercent must be null or an integer from 50 to 200");
    }
    if (!InRange(settings.popupLayout.colorPickerDiameterDip, 200.0, 1200.0)) {
        throw std::invalid_argument("colorPickerDiameterDip must be a number from 200 to 1200");
    }
}

void BriselCheckIconSize(std::int32_t icon_size) {
    // Inclusive range: 1 and 80 pass, while 0 and 81 throw.
    if (icon_size < 1 || icon_size > 80) throw std::invalid_argument(kBriselIconSizeMessage);
}

void BriselValidatePaletteGroupAppearance(const BriselProductSettings& settings) {
    // Within a group the icon size is checked before the name. Brush palette groups come before
    // command palette groups, and the first failure throws.
    const auto check = [](std::int32_t icon_size, const std::string& name) {
        BriselCheckIconSize(icon_size);
        if (!IsValidGroupName(name)) throw std::invalid_argument(kBriselGroupNameMessage);
    };
    for (const auto& group : settings.brushPalette.groups) check(group.centerIconSize, group.name);
    for (const auto& group : settings.commandPalette.groups) check(group.centerIconSize, group.name);
}

// The first pass rebuilds knownCustom from every distinct non-catalogue item in the old list, the
// slots and the members, in that order. The second pass keeps the first occurrence of each item
// across the toolbar and drops emptied slots.
void BriselNormalizeDocumentToolbarSettings(BriselDocumentToolbarProductSettings* toolbar) {
    if (toolbar == nullptr) return;
    std::vector<ToolbarItem> known;
    std::set<ItemKey> known_keys;
    const auto offer = [&](const std::string& kind, const std::string& action) {
        // Placeholders and catalogue commands are never recorded, so knownCustom holds only other
        // items, such as tools.
        if (kind.empty() || IsCatalogueCommand(kind, action)) return;
        if (known_keys.insert({kind, action}).second) known.push_back({kind, action});
    };
    for (const auto& item : toolbar->knownCustom) offer(item.kind, item.action);
    for (const auto& slot : toolbar->slots) {
        offer(slot.kind, slot.action);
        for (const auto& member : slot.members) offer(member.kind, member.action);
    }
    toolbar->knownCustom = std::move(known);

    std::set<ItemKey> seen;
    std::vector<BriselDocumentToolbarSlotProductSettings> slots;
    std::vector<bool> dividers;
    for (size_t i = 0; i < toolbar->slots.size(); ++i) {
        const auto& old = toolbar->slots[i];
        BriselDocumentToolbarSlotProductSettings slot;
        // seen spans all slots, so an item already used by an earlier slot or member is dropped.
        if (!old.kind.empty() && seen.insert({old.kind, old.action}).second) {
            slot.kind = old.kind;
            slot.action = old.action;
        }
        for (const auto& member : old.members) {
            if (member.kind.empty() || !seen.insert({member.kind, member.action}).second) continue;
            // When the slot's own item was dropped or empty, the first surviving member takes its
            // place. For example, a duplicated {command,a} with members b and c becomes
            // {command,b} with member c.
            if (slot.kind.empty()) {
                slot.kind = member.kind;
                slot.action = member.action;
            } else {
                slot.members.push_back(member);
            }
        }
        // A slot left without an item gets no divider entry. For example, [X, placeholder, Y] with
        // dividers [false, true, false] becomes [X, Y] with [true, false]. A divider that comes
        // before any kept slot is discarded because dividers is still empty.
        if (!slot.kind.empty()) {
            slots.push_back(std::move(slot));
            dividers.push_back(false);
        }
        // A divider after a dropped slot moves to the nearest kept slot before it.
        if (!dividers.empty() && i < toolbar->dividerAfter.size() && toolbar->dividerAfter[i]) dividers.back() = true;
    }
    toolbar->slots = std::move(slots);
    toolbar->dividerAfter = std::move(dividers);
}

void BriselNormalizeProductSettings(BriselProductSettings* settings) {
    if (settings == nullptr) return;
    BriselProductSettings& s = *settings;
    s.schemaVersion = kBriselProductSettingsSchemaVersion;
    // Colours keep only their low 24 bits: 0xFF123456 becomes 0x123456.
    s.quickPanels.highlightColorRgb &= 0xFFFFFF;
    // These nine bindings fall back to their listed default key when the key is disallowed; an
    // unassigned binding stays unassigned.
    NormalizeBinding(&s.eraserPaletteActivation, 69);
    NormalizeBinding(&s.smudgePaletteActivation, 82);
    NormalizeBinding(&s.popupActivation, 81);
    NormalizeBinding(&s.brushPaletteActivation, 87);
    NormalizeBinding(&s.commandPaletteActivation, 90);
    NormalizeBinding(&s.brushModePaletteActivation, 70);
    NormalizeBinding(&s.sizeHudActivation, 83);
    NormalizeBinding(&s.lightnessDecrease, 69);
    NormalizeBinding(&s.lightnessIncrease, 87);
    // These four have no default key, so a disallowed key leaves them unassigned.
    ClearUnlessAllowed(&s.brushOpacityActivation);
    ClearUnlessAllowed(&s.brushAngleActivation);
    ClearUnlessAllowed(&s.hueDecrease);
    ClearUnlessAllowed(&s.hueIncrease);
    // An out-of-range colour slider key is left for the writer to refuse.
    if (s.colorSliderActivation.virtualKey == 0) s.colorSliderActivation = {};
    // Out-of-range steps reset to 1 rather than to the nearest bound: both 0 and 101 become 1.
    if (s.popupColor.lightnessStepPercentagePoints < 1 || s.popupColor.lightnessStepPercentagePoints > 100) {
        s.popupColor.lightnessStepPercentagePoints = 1;
    }
    // A hue step of 361 or 0 becomes 1.
    if (s.popupColor.hueStepDegrees < 1 || s.popupColor.hueStepDegrees > 360) s.popupColor.hueStepDegrees = 1;
    // Clamped, not reset: 0 becomes 1 and 9 becomes 5.
    s.brushPalette.groupCount = std::clamp(s.brushPalette.groupCount, 1, 5);
    for (auto& group : s.brushPalette.groups) group.centerColorRgb &= 0xFFFFFF;
    for (auto& group : s.commandPalette.groups) {
        group.centerColorRgb &= 0xFFFFFF;
        for (auto& slot : group.slots) {
            // Unlike the toolbar, the command palette may hold the painting tools.
            const bool keep = IsCatalogueCommand(slot.kind, slot.action) ||
                              (slot.kind == "tool" && BriselIsPhotoshopToolId(slot.action));
            // A rejected slot is cleared in place, so slot positions and the slot count stay the
            // same.
            if (!keep) slot = {};
        }
    }
    BriselNormalizeDocumentToolbarSettings(&s.documentToolbar);
    // Out-of-range or non-finite values reset to fixed defaults instead of being clamped: 5000 px
    // becomes 3000, and a gain of 0 becomes 1.75.
    if (!InRange(s.sizeHud.maximumBrushSizePx, 1.0, 3000.0)) s.sizeHud.maximumBrushSizePx = 3000.0;
    if (!InRange(s.sizeHud.gestureGain, 0.1, 10.0)) s.sizeHud.gestureGain = 1.75;
    s.sizeHud.circleColorRgb &= 0xFFFFFF;
}

bool BriselFitVisiblePickerProfiles(const nlohmann::json& popup_color, const char* count_member,
                                    bool patch_has_profiles, std::vector<std::string>* visible,
                                    const BriselProductSettings& settings) {
    // The count starts at the list's current size; a count in the patch replaces it.
    size_t count = visible->size();
    double number = 0.0;
    const bool has_count = BriselReadPatchNumber(popup_color, count_member, &number);
    if (has_count) {
        const std::int32_t value = BriselRequirePatchInteger(number);
        if (value < 1 || value > 3) return false;
        count = static_cast<size_t>(value);
    }
    // With neither a count nor new profiles in the patch, the list is left as it is.
    if (!has_count && !patch_has_profiles) return true;
    // Resizing drops tail entries or appends empty strings. The empty strings then fail the
    // membership test and are filled in cyclically. For example, profiles [oklch, hsvSquare],
    // visible [oklch] and a count of 3 give [oklch, hsvSquare, oklch].
    visible->resize(count);
    const auto& profiles = settings.popupColor.pickerProfiles;
    // The list has already been resized when this returns false.
    if (profiles.empty()) return false;
    for (size_t i = 0; i < visible->size(); ++i) {
        if (std::find(profiles.begin(), profiles.end(), (*visible)[i]) == profiles.end()) {
            (*visible)[i] = profiles[i % profiles.size()];
        }
    }
    return true;
}

}  // namespace brisel
