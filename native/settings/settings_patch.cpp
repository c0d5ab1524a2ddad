/*
 * Applies a JSON patch from the settings window to a product settings record, and wraps that in a
 * read-modify-write update of the settings file. BriselApplyPatchToSettings copies the record into
 * a scratch copy and hands each known section object to a PatchApplier method in a fixed order.
 * Only when every section succeeds and at least one member was applied does it validate the
 * numbers, normalise and copy the scratch back. Sections refuse a patch by returning false, and
 * the readers throw on a field of the wrong type or range; either way the caller's record is left
 * as it was. The document toolbar section also checks that the layout the editor started from
 * still matches the file before it changes any slot.
 */
#include "native/settings/settings_patch.h"

#include "native/settings/product_settings_file.h"
#include "native/settings/settings_file_path.h"
#include "native/settings/settings_patch_readers.h"
#include "native/settings/settings_transaction.h"
#include "native/settings/settings_validation.h"

#include <windows.h>

#include <stdexcept>

namespace brisel {
namespace {

using json = nlohmann::json;

// Reported when the mutator refuses without leaving a message of its own.
constexpr char kInvalidRequest[] = "Settings request contains invalid fields or values";
// Set by the document toolbar section when the base sequence sent with the patch no longer matches
// the toolbar read from the file, so the editor can reload before trying again.
constexpr char kLayoutChanged[] = "Document toolbar layout changed; the editor was refreshed. Select the item again";

// One patch applied to a scratch record. Each section gives false to refuse the patch; field
// errors throw from the readers.
class PatchApplier {
public:
    // Keeps a reference to the scratch record, so every section writes straight into it. The error
    // pointer may be null, and only the document toolbar section writes to it.
    PatchApplier(BriselProductSettings* scratch, std::string* error) : s_(*scratch), error_(error) {}

    // True once any section has applied at least one member; the caller refuses a patch that
    // changed nothing.
    bool Changed() const { return changed_; }

    // A missing scalePercent leaves the scale unchanged and the section still succeeds.
    bool HudAppearance(const json& section) {
        Mark(BriselReadPatchInt(section, "scalePercent", &s_.hudScalePercent));
        return true;
    }

    bool QuickPanels(const json& section) {
        // A present scalePercent of JSON null clears the stored scale. A number must be an integer
        // from 50 to 200: 150 is stored and 250 throws. Either case counts as a change.
        if (const json* scale = BriselFindJsonMemberOrNull(section, "scalePercent")) {
            if (scale->is_null()) {
                s_.quickPanels.scalePercent.reset();
            } else {
                std::int32_t value = 0;
                BriselReadPatchInt(section, "scalePercent", &value);
                if (value < 50 || value > 200) {
                    throw std::invalid_argument("Palette scalePercent must be null or an integer from 50 to 200");
                }
                s_.quickPanels.scalePercent = value;
            }
            Mark(true);
        }
        // The highlight colour is optional. Colour text that does not parse refuses the whole
        // patch.
        return Colour(section, "highlightColorRgb", &s_.quickPanels.highlightColorRgb);
    }

    bool Shortcuts(const json& section) {
        std::string mode;
        if (BriselReadPatchString(section, "popupActivationMode", &mode)) {
            s_.popupActivationMode = BriselParsePopupActivationMode(mode);
            Mark(true);
        }
        // A binding in this list whose key is not allowed refuses the patch. The binding has
        // already been written into the scratch record at that point, but returning false discards
        // that record.
        const std::pair<const char*, BriselShortcutBinding*> checked[] = {
            {"brushOpacityActivationShortcut", &s_.brushOpacityActivation},
            {"brushAngleActivationShortcut", &s_.brushAngleActivation},
            {"eraserPaletteActivation", &s_.eraserPaletteActivation},
            {"smudgePaletteActivation", &s_.smudgePaletteActivation},
            {"hueDecreaseShortcut", &s_.hueDecrease},
            {"hueIncreaseShortcut", &s_.hueIncrease},
            {"brushModePaletteActivation", &s_.brushModePaletteActivation},
            {"colorSliderActivation", &s_.colorSliderActivation},
        };
        for (const auto& [name, binding] : checked) {
            if (!BriselReadPatchShortcutBinding(section, name, binding)) continue;
            if (!BriselIsAllowedShortcutKey(binding->virtualKey)) return false;
            Mark(true);
        }
        // Normalisation replaces a key that is not allowed by the binding's default.
        const std::pair<const char*, BriselShortcutBinding*> repaired[] = {
            {"popupActivationShortcut", &s_.popupActivation},
            {"brushPaletteActivationShortcut", &s_.brushPaletteActivation},
            {"commandPaletteActivationShortcut", &s_.commandPaletteActivation},
            {"sizeHudActivationShortcut", &s_.sizeHudActivation},
            {"lightnessDecreaseShortcut", &s_.lightnessDecrease},
            {"lightnessIncreaseShortcut", &s_.lightnessIncrease},
        };
        // These keys are not checked here; any binding that is present counts as a change.
        for (const auto& [name, binding] : repaired) Mark(BriselReadPatchShortcutBinding(section, name, binding));
        return true;
    }

    bool PopupLayout(const json& section) {
        auto& layout = s_.popupLayout;
        // Each reader gives false when its member is absent, so Mark records only the members that
        // were present.
        Mark(BriselReadPatchBool(section, "vertical", &layout.vertical));
        Mark(BriselReadPatchBool(section, "persistentVertical", &layout.persistentVertical));
        Mark(BriselReadPatchInt(section, "quickPositionX", &layout.quickPositionX));
        Mark(BriselReadPatchInt(section, "quickPositionY", &layout.quickPositionY));
        // Setting either persistent coordinate marks the persistent position as initialised. An
        // explicit persistentPositionInitialized member is read afterwards, so it overrides that.
        for (const auto& [name, field] : {std::pair{"persistentPositionX", &layout.persistentPositionX},
                                          std::pair{"persistentPositionY", &layout.persistentPositionY}}) {
            if (BriselReadPatchInt(section, name, field)) {
                layout.persistentPositionInitialized = true;
                Mark(true);
            }
        }
        Mark(BriselReadPatchBool(section, "persistentPositionInitialized", &layout.persistentPositionInitialized));
        bool reset = false;
        // The reset flags act only when true; a false value refuses the patch instead of being
        // ignored.
        if (BriselReadPatchBool(section, "resetQuickPosition", &reset)) {
            if (!reset) return false;
            layout.quickPositionX = layout.quickPositionY = 0;
            Mark(true);
        }
        if (BriselReadPatchBool(section, "resetPersistentPosition", &reset)) {
            // The persistent position resets to the centre of the work area of the monitor under
            // the pointer. If any of the Windows calls fails, the patch is refused.
            if (!reset || !CentreOfPointerMonitor(&layout.persistentPositionX, &layout.persistentPositionY)) return false;
            layout.persistentPositionInitialized = true;
            Mark(true);
        }
        Mark(BriselReadPatchNumber(section, "colorPickerDiameterDip", &layout.colorPickerDiameterDip));
        return true;
    }

    bool ColorSliders(const json& section) {
        std::vector<std::string> channels;
        // When the section is present, channels must be present too. A section without channels,
        // or with an invalid list, refuses the patch.
        if (!BriselReadPatchStringList(section, "channels", &channels)) return false;
        if (!BriselIsValidColorSliderChannels(channels)) return false;
        s_.channels = std::move(channels);
        Mark(true);
        return true;
    }

    bool PopupColor(const json& section) {
        auto& color = s_.popupColor;
        Mark(BriselReadPatchBool(section, "oklchLightnessArcsEnabled", &color.oklchLightnessArcsEnabled));
        std::vector<std::string> profiles;
        const bool has_profiles = BriselReadPatchStringList(section, "pickerProfiles", &profiles);
        if (has_profiles) {
            // An empty profile list is refused instead of being stored.
            if (profiles.empty()) return false;
            color.pickerProfiles = std::move(profiles);
        }
        // Counts sent without a new profile list still need the combined validity check below, so
        // their presence is noted separately.
        const bool has_counts = BriselFindJsonMemberOrNull(section, "pickerCount") != nullptr ||
                                BriselFindJsonMemberOrNull(section, "persistentPickerCount") != nullptr;
        // If either fitting call gives false, the patch is refused. has_profiles tells each call
        // whether this patch replaced the profile list.
        if (!BriselFitVisiblePickerProfiles(section, "pickerCount", has_profiles, &color.visiblePickerProfiles, s_) ||
            !BriselFitVisiblePickerProfiles(section, "persistentPickerCount", has_profiles,
                                            &color.persistentVisiblePickerProfiles, s_)) {
            return false;
        }
        if (has_profiles || has_counts) {
            if (!BriselIsValidPickerProfileSettings(color)) return false;
            Mark(true);
        }
        Mark(BriselReadPatchInt(section, "hueStepDegrees", &color.hueStepDegrees));
        Mark(BriselReadPatchInt(section, "lightnessStepPercentagePoints", &color.lightnessStepPercentagePoints));
        return true;
    }

    bool BrushPalette(const json& section) {
        Mark(BriselReadPatchInt(section, "groupCount", &s_.brushPalette.groupCount));
        // Every stored group is read, whatever groupCount says. Groups are numbered from 1, so for
        // n = 2 the members are named like group2Name and group2CenterColorRgb.
        for (size_t n = 1; n <= s_.brushPalette.groups.size(); ++n) {
            if (!GroupAppearance(section, "group" + std::to_string(n), &s_.brushPalette.groups[n - 1])) return false;
        }
        return true;
    }

    bool CommandPalette(const json& section) {
        std::int32_t ignored = 0;
        // groupCount is still read, so a value that is not an integer throws, and its presence
        // counts as a change.
        Mark(BriselReadPatchInt(section, "groupCount", &ignored));  // the palette always has three groups
        for (size_t n = 1; n <= s_.commandPalette.groups.size(); ++n) {
            auto& group = s_.commandPalette.groups[n - 1];
            const std::string prefix = "group" + std::to_string(n);
            if (!GroupAppearance(section, prefix, &group)) return false;
            for (size_t slot = 1; slot <= group.slots.size(); ++slot) {
                // Slot members are named like group1Slot3Kind and group1Slot3Action for group 1,
                // slot 3.
                const std::string slot_prefix = prefix + "Slot" + std::to_string(slot);
                Mark(BriselReadPatchString(section, (slot_prefix + "Kind").c_str(), &group.slots[slot - 1].kind));
                Mark(BriselReadPatchString(section, (slot_prefix + "Action").c_str(), &group.slots[slot - 1].action));
            }
        }
        return true;
    }

    bool DocumentToolbar(const json& section);

    bool BrushModePalette(const json& section) {
        // A section without slots changes nothing and is accepted.
        if (BriselFindJsonMemberOrNull(section, "slots") == nullptr) return true;
        // A slot list of the wrong length or with invalid content refuses the patch.
        if (!BriselReadPatchBrushModeSlots(section, &s_.brushModePalette.slots)) return false;
        Mark(true);
        return true;
    }

    bool SizeHud(const json& section) {
        auto& hud = s_.sizeHud;
        Mark(BriselReadPatchBool(section, "verticalSizeAdjustmentEnabled", &hud.verticalSizeAdjustmentEnabled));
        Mark(BriselReadPatchNumber(section, "maximumBrushSizePx", &hud.maximumBrushSizePx));
        Mark(BriselReadPatchNumber(section, "gestureGain", &hud.gestureGain));
        return Colour(section, "circleColorRgb", &hud.circleColorRgb);
    }

private:
    // Gives null for a section that is not an object or a member that is missing, so callers can
    // test presence without throwing. A member whose value is JSON null is still returned.
    static const json* BriselFindJsonMemberOrNull(const json& object, const char* name) {
        if (!object.is_object()) return nullptr;
        const auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    }

    // Sticky: once any member has been applied, later absent members cannot clear the flag.
    void Mark(bool applied) { changed_ = changed_ || applied; }

    // An absent colour gives true and changes nothing, and text that is not a colour gives false.
    // For example, "#00FF00" is stored as 0x00FF00.
    bool Colour(const json& section, const char* name, std::uint32_t* field) {
        std::string text;
        if (!BriselReadPatchString(section, name, &text)) return true;
        const std::optional<std::uint32_t> rgb = BriselParseRgbColor(text);
        if (!rgb) return false;
        *field = *rgb;
        Mark(true);
        return true;
    }

    template <typename Group>
    bool GroupAppearance(const json& section, const std::string& prefix, Group* group) {
        // The icon size is passed to BriselCheckIconSize before it is stored in the group.
        std::int32_t icon_size = 0;
        if (BriselReadPatchInt(section, (prefix + "CenterIconSize").c_str(), &icon_size)) {
            BriselCheckIconSize(icon_size);
            group->centerIconSize = icon_size;
            Mark(true);
        }
        Mark(BriselReadPatchBool(section, (prefix + "OuterSlotsEnabled").c_str(), &group->outerSlotsEnabled));
        Mark(BriselReadPatchString(section, (prefix + "Name").c_str(), &group->name));
        return Colour(section, (prefix + "CenterColorRgb").c_str(), &group->centerColorRgb);
    }

    // Midpoint of the work area: for a work area from (0,0) to (1920,1040) this gives x = 960 and
    // y = 520. Both outputs are written only on success.
    static bool CentreOfPointerMonitor(std::int32_t* x, std::int32_t* y) {
        POINT point{};
        if (!::GetCursorPos(&point)) return false;
        HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return false;
        *x = (info.rcWork.left + info.rcWork.right) / 2;
        *y = (info.rcWork.top + info.rcWork.bottom) / 2;
        return true;
    }

    BriselProductSettings& s_;
    // May be null; it is written only when a toolbar layout mismatch needs its own message.
    std::string* error_;
    // Starts false for each applier; Mark can only raise it.
    bool changed_ = false;
};

// The toolbar's slot layout as [kind, action, dividerAfter, members] entries.
json LayoutOf(const BriselDocumentToolbarProductSettings& toolbar) {
    // A slot beyond the end of dividerAfter counts as having no divider. For example, two slots
    // with dividerAfter [true] give [[k1,a1,true,[...]],[k2,a2,false,[...]]].
    json layout = json::array();
    for (size_t i = 0; i < toolbar.slots.size(); ++i) {
        json members = json::array();
        for (const auto& member : toolbar.slots[i].members) {
            members.push_back({{"kind", member.kind}, {"action", member.action}});
        }
        layout.push_back({toolbar.slots[i].kind, toolbar.slots[i].action,
                          i < toolbar.dividerAfter.size() && toolbar.dividerAfter[i], std::move(members)});
    }
    return layout;
}

// The completed base sequence, or null when an entry does not have the expected form.
std::optional<json> CompleteBaseSequence(const json& value) {
    // Brings a client sequence into the same form as LayoutOf. An entry of three elements gains an
    // empty members array. An entry of four elements has its members rebuilt as kind/action
    // objects, so it compares equal to the stored layout.
    if (!value.is_array()) return std::nullopt;
    json completed = json::array();
    for (const json& entry : value) {
        if (!entry.is_array() || (entry.size() != 3 && entry.size() != 4)) return std::nullopt;
        if (!entry[0].is_string() || !entry[1].is_string() || !entry[2].is_boolean()) return std::nullopt;
        std::vector<BriselDocumentToolbarItemProductSettings> items;
        // A members element that does not parse as toolbar items makes the whole sequence invalid.
        if (entry.size() == 4 && !BriselParseDocumentToolbarItems(entry[3], &items)) return std::nullopt;
        json members = json::array();
        for (const auto& item : items) members.push_back({{"kind", item.kind}, {"action", item.action}});
        completed.push_back({entry[0], entry[1], entry[2], std::move(members)});
    }
    return completed;
}

// Parses prefix + decimal number (no leading zeros) + one of the suffixes; 0 when it does not match.
size_t NumberedMember(std::string_view name, std::string_view prefix, std::initializer_list<std::string_view> suffixes) {
    // For example, "slot12Kind" with prefix slot and suffix Kind leaves "12Kind". Stripping Kind
    // leaves the digits "12", which give 12.
    if (name.substr(0, prefix.size()) != prefix) return 0;
    name.remove_prefix(prefix.size());
    for (const std::string_view suffix : suffixes) {
        // With the empty suffix used for dividerAfter, all of the remaining text must be the
        // number.
        if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) continue;
        const std::string_view digits = name.substr(0, name.size() - suffix.size());
        // Leading zeros and more than ten digits are refused, so each number has a single
        // spelling; "slot01Kind" gives 0.
        if (digits.empty() || digits.size() > 10 || digits.front() == '0') continue;
        size_t number = 0;
        bool all_digits = true;
        for (const char c : digits) {
            if (c < '0' || c > '9') all_digits = false;
            number = number * 10 + static_cast<size_t>(c - '0');
        }
        // A non-digit character fails only this suffix, and the next suffix is tried.
        if (all_digits) return number;
    }
    return 0;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool PatchApplier::DocumentToolbar(const json& section) {
    // The record read from the file must already be valid. The edits work on a normalised copy, so
    // the base comparison and the edits both see the layout that would be stored.
    if (!BriselIsValidDocumentToolbarSettings(s_.documentToolbar)) return false;
    BriselDocumentToolbarProductSettings toolbar = s_.documentToolbar;
    BriselNormalizeDocumentToolbarSettings(&toolbar);

    // Any member whose name starts with slot or dividerAfter, including slotCount, counts as a
    // layout change and needs baseSequence.
    bool layout_member = false;
    for (const auto& [name, value] : section.items()) {
        layout_member = layout_member || StartsWith(name, "slot") || StartsWith(name, "dividerAfter");
    }
    const json* base = BriselFindJsonMemberOrNull(section, "baseSequence");
    if (layout_member && base == nullptr) return false;
    if (base != nullptr) {
        const std::optional<json> completed = CompleteBaseSequence(*base);
        if (!completed) return false;
        // A mismatch means the stored layout differs from the one the editor sent as its base, so
        // nothing is applied.
        if (*completed != LayoutOf(toolbar)) {
            if (error_ != nullptr) *error_ = kLayoutChanged;
            return false;
        }
    }
    // specialControlOrder, showTimer, knownCustomCount and the knownCustom entries may be sent,
    // but they must equal the stored values; this section cannot change them.
    if (const json* order = BriselFindJsonMemberOrNull(section, "specialControlOrder")) {
        if (*order != json(toolbar.specialControlOrder)) return false;
    }
    if (const json* timer = BriselFindJsonMemberOrNull(section, "showTimer")) {
        if (!timer->is_boolean() || timer->get<bool>() != toolbar.showTimer) return false;
    }
    std::int32_t known_count = 0;
    if (BriselReadPatchInt(section, "knownCustomCount", &known_count)) {
        if (known_count < 0 || static_cast<size_t>(known_count) != toolbar.knownCustom.size()) return false;
    }
    for (size_t k = 1; k <= toolbar.knownCustom.size(); ++k) {
        const std::string prefix = "knownCustom" + std::to_string(k);
        std::string text;
        if (BriselReadPatchString(section, (prefix + "Kind").c_str(), &text) && text != toolbar.knownCustom[k - 1].kind) {
            return false;
        }
        if (BriselReadPatchString(section, (prefix + "Action").c_str(), &text) &&
            text != toolbar.knownCustom[k - 1].action) {
            return false;
        }
    }
    size_t slot_count = toolbar.slots.size();
    std::int32_t requested = 0;
    const bool has_slot_count = BriselReadPatchInt(section, "slotCount", &requested);
    if (has_slot_count) {
        if (requested < 0) return false;
        const size_t wanted = static_cast<size_t>(requested);
        // Each added slot needs at least its kind and action in the same patch.
        if (wanted > slot_count && wanted - slot_count > section.size() / 2) return false;
        slot_count = wanted;
    }
    // Members outside these names and the numbered ranges below refuse the patch.
    static constexpr std::string_view kFixedNames[] = {
        "side",           "visibility",       "showBrushParameters", "specialControlOrder",
        "showTimer",      "slotCount",        "baseSequence",        "knownCustomCount",
        "showBrushOpacity", "showBrushFlow",  "showBrushHardness",   "showBrushAngle",
    };
    for (const auto& [name, value] : section.items()) {
        if (std::find(std::begin(kFixedNames), std::end(kFixedNames), name) != std::end(kFixedNames)) continue;
        const size_t known = NumberedMember(name, "knownCustom", {"Kind", "Action"});
        if (known >= 1 && known <= toolbar.knownCustom.size()) continue;
        const size_t slot = NumberedMember(name, "slot", {"Kind", "Action", "Members"});
        // Slot numbers up to the requested count are accepted, so a patch can fill the slots it
        // adds.
        if (slot >= 1 && slot <= slot_count) continue;
        const size_t divider = NumberedMember(name, "dividerAfter", {""});
        if (divider >= 1 && divider <= slot_count) continue;
        return false;
    }

    Mark(BriselReadPatchString(section, "side", &toolbar.side));
    Mark(BriselReadPatchString(section, "visibility", &toolbar.visibility));
    Mark(BriselReadPatchBool(section, "showBrushParameters", &toolbar.showBrushParameters));
    Mark(BriselReadPatchBool(section, "showBrushOpacity", &toolbar.showBrushOpacity));
    Mark(BriselReadPatchBool(section, "showBrushFlow", &toolbar.showBrushFlow));
    Mark(BriselReadPatchBool(section, "showBrushHardness", &toolbar.showBrushHardness));
    Mark(BriselReadPatchBool(section, "showBrushAngle", &toolbar.showBrushAngle));
    if (has_slot_count) {
        // Shrinking drops the trailing slots and dividers; growing appends default slots, with
        // their dividers set to false.
        toolbar.slots.resize(slot_count);
        toolbar.dividerAfter.resize(slot_count, false);
        Mark(true);
    }
    for (size_t n = 1; n <= slot_count; ++n) {
        auto& slot = toolbar.slots[n - 1];
        const std::string prefix = "slot" + std::to_string(n);
        Mark(BriselReadPatchString(section, (prefix + "Kind").c_str(), &slot.kind));
        Mark(BriselReadPatchString(section, (prefix + "Action").c_str(), &slot.action));
        // A members list replaces the slot's members as a whole; a list that does not parse
        // refuses the patch.
        if (const json* members = BriselFindJsonMemberOrNull(section, (prefix + "Members").c_str())) {
            if (!BriselParseDocumentToolbarItems(*members, &slot.members)) return false;
            Mark(true);
        }
    }
    for (size_t n = 1; n <= slot_count; ++n) {
        bool divider = false;
        if (BriselReadPatchBool(section, ("dividerAfter" + std::to_string(n)).c_str(), &divider)) {
            toolbar.dividerAfter[n - 1] = divider;
            Mark(true);
        }
    }
    // The edited copy is validated as a whole before it replaces the scratch toolbar. The
    // normalised copy is stored even when no member was marked.
    if (!BriselIsValidDocumentToolbarSettings(toolbar)) return false;
    s_.documentToolbar = std::move(toolbar);
    return true;
}

}  // namespace

// The patch must be a JSON object. Only the eleven section names below are read, and any other
// top-level member is ignored.
bool BriselApplyPatchToSettings(const json& patch, BriselProductSettings& settings, std::string* error) {
    if (!patch.is_object()) return false;
    // All sections write into this copy, so a refusal or throw in any section leaves settings
    // untouched.
    BriselProductSettings scratch = settings;
    PatchApplier applier(&scratch, error);
    using Step = bool (PatchApplier::*)(const json&);
    const std::pair<const char*, Step> sections[] = {
        {"hudAppearance", &PatchApplier::HudAppearance},   {"quickPanels", &PatchApplier::QuickPanels},
        {"shortcuts", &PatchApplier::Shortcuts},           {"popupLayout", &PatchApplier::PopupLayout},
        {"colorSliders", &PatchApplier::ColorSliders},     {"popupColor", &PatchApplier::PopupColor},
        {"brushPalette", &PatchApplier::BrushPalette},     {"commandPalette", &PatchApplier::CommandPalette},
        {"documentToolbar", &PatchApplier::DocumentToolbar}, {"brushModePalette", &PatchApplier::BrushModePalette},
        {"sizeHud", &PatchApplier::SizeHud},
    };
    for (const auto& [name, step] : sections) {
        json section;
        // A missing section is skipped, and a section that is not an object throws from the
        // reader.
        if (!BriselReadPatchSection(patch, name, &section)) continue;
        if (!(applier.*step)(section)) return false;
    }
    // A patch whose sections are all absent or apply nothing is refused.
    if (!applier.Changed()) return false;
    // Number checks and normalisation run on the scratch record only after every section has
    // succeeded.
    BriselValidateSettingsNumbers(scratch);
    BriselNormalizeProductSettings(&scratch);
    settings = std::move(scratch);
    return true;
}

bool BriselUpdateProductSettings(const BriselProductSettingsMutator& mutator, BriselProductSettings* settings,
                                 std::string* error) {
    // Cleared first so that, after a refusal, an empty message shows the mutator left none.
    if (error != nullptr) error->clear();
    const auto fail = [&](std::string message) {
        if (error != nullptr) *error = std::move(message);
        return false;
    };
    if (settings == nullptr) return fail("Settings update destination is unavailable");
    try {
        BriselSettingsTransaction transaction;
        if (!transaction.Open(BriselGetSettingsFilePath())) return fail(transaction.LastError());
        // The record comes from the open transaction, so the mutator changes the file's contents
        // and not the record passed in *settings.
        BriselProductSettings current = BriselReadProductSettings(transaction);
        // An empty mutator, or one that gives false, fails with the generic message unless the
        // mutator wrote its own.
        if (!mutator || !mutator(current, error)) {
            if (error != nullptr && error->empty()) *error = kInvalidRequest;
            return false;
        }
        // The write goes through the same transaction that read the record.
        return BriselWriteProductSettings(transaction, current, settings, error);
    } catch (const std::exception& exception) {
        return fail(exception.what());
    } catch (...) {
        return fail("Could not prepare the product settings request");
    }
}

bool BriselApplyProductSettingsPatch(const json& patch, BriselProductSettings* settings, std::string* error) {
    try {
        // Any standard exception that escapes the update is also turned into the error text.
        return BriselUpdateProductSettings(
            [&patch](BriselProductSettings& record, std::string* message) {
                return BriselApplyPatchToSettings(patch, record, message);
            },
            settings, error);
    } catch (const std::exception& exception) {
        if (error != nullptr) *error = exception.what();
        return false;
    }
}

}  // namespace brisel
