/*
 * Maps BriselProductSettings to and from the sections and keys of the settings file, all of it
 * through a BriselSettingsTransaction. Reading wraps the transaction in SettingsReader and fills a
 * default record: some keys are lenient (a bad value keeps the default), others are strict
 * (std::invalid_argument). Then the toolbar is cleaned up, and validation, normalisation and a
 * shortcut check run. Writing validates, normalises a copy, and sets every key through
 * SettingsWriter, which remembers whether any setter failed. It commits only if none failed. Load
 * and reset open the settings file path themselves and turn exceptions into an error string and a
 * bool or default result.
 */
#include "native/settings/product_settings_file.h"

#include "native/app/json_object_decoder.h"
#include "native/app/text_conversion.h"
#include "native/settings/settings_file_path.h"
#include "native/settings/settings_ini_text.h"
#include "native/settings/settings_number_text.h"
#include "native/settings/settings_patch_readers.h"
#include "native/settings/settings_snapshot.h"
#include "native/settings/settings_validation.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace brisel {
namespace {

using json = nlohmann::json;

// Every reader failure is a std::invalid_argument whose message BriselLoadProductSettings hands
// back through its error string.
[[noreturn]] void Throw(const std::string& message) { throw std::invalid_argument(message); }

// Numbers are 1-based throughout the file, so Numbered(L"slot", 3, L"Kind") gives L"slot3Kind" for
// slots[2].
std::wstring Numbered(const wchar_t* prefix, size_t number, const wchar_t* suffix = L"") {
    return prefix + std::to_wstring(number) + suffix;
}

// Widens one byte per character, which is correct only for the ASCII key names it is given.
std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

// One binding's five keys: prefix + "VirtualKey", "Ctrl", "Shift", "Alt", "Meta".
constexpr const wchar_t* kBindingSuffixes[] = {L"VirtualKey", L"Ctrl", L"Shift", L"Alt", L"Meta"};

// Index 1 to 4 selects ctrl, shift, alt or meta, which lines up with kBindingSuffixes[1..4]. Every
// caller loops from 1, because index 0 (VirtualKey) has no flag here.
bool* ModifierOf(BriselShortcutBinding* binding, size_t index) {
    bool* flags[] = {&binding->ctrl, &binding->shift, &binding->alt, &binding->meta};
    return flags[index - 1];
}

// A pointer-to-member lets one loop read many bindings of the same record by their key prefix.
struct NamedBinding {
    const wchar_t* prefix;
    BriselShortcutBinding BriselProductSettings::*field;
};

// These twelve bindings are read leniently. brushOpacityActivation and brushAngleActivation are
// left out because they are read strictly beforehand.
constexpr NamedBinding kLenientBindings[] = {
    {L"eraserPaletteActivation", &BriselProductSettings::eraserPaletteActivation},
    {L"smudgePaletteActivation", &BriselProductSettings::smudgePaletteActivation},
    {L"colorSliderActivation", &BriselProductSettings::colorSliderActivation},
    {L"brushModePaletteActivation", &BriselProductSettings::brushModePaletteActivation},
    {L"popupActivation", &BriselProductSettings::popupActivation},
    {L"brushPaletteActivation", &BriselProductSettings::brushPaletteActivation},
    {L"commandPaletteActivation", &BriselProductSettings::commandPaletteActivation},
    {L"sizeHudActivation", &BriselProductSettings::sizeHudActivation},
    {L"lightnessDecrease", &BriselProductSettings::lightnessDecrease},
    {L"lightnessIncrease", &BriselProductSettings::lightnessIncrease},
    {L"hueDecrease", &BriselProductSettings::hueDecrease},
    {L"hueIncrease", &BriselProductSettings::hueIncrease},
};

// Never returns an empty list, and no part is trimmed: "" gives {""}, "a,b" gives {"a","b"}, and
// "a,,b" gives {"a","","b"}.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> list;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        list.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return list;
        start = comma + 1;
    }
}

// The inverse of SplitList for entries without commas. An empty list becomes "", which SplitList
// reads back as one empty entry.
std::string JoinList(const std::vector<std::string>& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text.push_back(',');
        text += list[i];
    }
    return text;
}

// Reads the file's keys; the reader's rules live here so each step reads like the schema.
class SettingsReader {
public:
    // Holds a reference, so the transaction must outlive the reader.
    explicit SettingsReader(const BriselSettingsTransaction& transaction) : tx_(transaction) {}

    // A transaction that is not open makes every key look absent. BriselReadProductSettings then
    // sees no schemaVersion and returns the defaults.
    std::optional<std::wstring> Value(const wchar_t* section, const std::wstring& key) const {
        if (!tx_.IsOpen()) return std::nullopt;
        return BriselFindIniValue(tx_.Text(), section, key);
    }
    // For the keys where an empty value counts as absent.
    std::optional<std::wstring> NonEmptyValue(const wchar_t* section, const std::wstring& key) const {
        std::optional<std::wstring> value = Value(section, key);
        if (value && value->empty()) return std::nullopt;
        return value;
    }
    std::string Text(const wchar_t* section, const std::wstring& key) const {
        return BriselWideToUtf8Replacing(Value(section, key).value_or(std::wstring()));
    }
    static std::optional<std::int32_t> Int(const std::optional<std::wstring>& value) {
        return value ? BriselParseSettingsInt(*value) : std::nullopt;
    }
    // Only the integers 0 and 1 count; "2", "true" or an unparsable value give nullopt.
    static std::optional<bool> Bool(const std::optional<std::wstring>& value) {
        const std::optional<std::int32_t> number = Int(value);
        if (!number || (*number != 0 && *number != 1)) return std::nullopt;
        return *number == 1;
    }
    template <typename T>
    void Lenient(const wchar_t* section, const std::wstring& key, T* field) const {
        const std::optional<std::wstring> value = Value(section, key);
        if (!value) return;
        if constexpr (std::is_same_v<T, bool>) {
            if (auto parsed = Bool(value)) *field = *parsed;
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            if (auto parsed = Int(value)) *field = *parsed;
        } else if constexpr (std::is_same_v<T, double>) {
            if (auto parsed = BriselParseSettingsDouble(*value)) *field = *parsed;
        } else {
            static_assert(std::is_same_v<T, std::uint32_t>);
            if (auto parsed = BriselParseSettingsRgb(*value)) *field = *parsed;
        }
    }
    // Absent gives 50. Present means it must be an integer from 1 to 80, or this throws
    // kBriselIconSizeMessage.
    std::int32_t IconSize(const wchar_t* section, const std::wstring& key) const {
        const std::optional<std::wstring> value = Value(section, key);
        if (!value) return 50;
        const std::optional<std::int32_t> size = Int(value);
        if (!size || *size < 1 || *size > 80) Throw(kBriselIconSizeMessage);
        return *size;
    }
    // Absent gives nullopt, which means follow the HUD scale. A present value outside 50 to 200
    // throws.
    std::optional<std::int32_t> OptionalScale(const std::optional<std::wstring>& value) const {
        if (!value) return std::nullopt;
        const std::optional<std::int32_t> scale = Int(value);
        if (!scale || *scale < 50 || *scale > 200) Throw("Palette scalePercent must be an integer from 50 to 200");
        return scale;
    }
    // Entries up to the file size / 8: a count the file cannot hold is refused before any work.
    std::int32_t Count(const wchar_t* key, const char* missing, const char* invalid) const {
        const std::optional<std::wstring> value = NonEmptyValue(L"DocumentToolbar", key);
        if (!value) Throw(missing);
        const std::optional<std::int32_t> count = Int(value);
        if (!count || *count < 0 || static_cast<std::uint64_t>(*count) > tx_.OpenedByteCount() / 8) Throw(invalid);
        return *count;
    }
    size_t FileSize() const { return tx_.OpenedByteCount(); }

private:
    const BriselSettingsTransaction& tx_;
};

// Reads the toolbar strictly, and it throws on the first bad key. specialControlOrder, showTimer,
// slotCount and every slot's kind and action are required. side and visibility are copied
// unchecked when present. The slot list and divider list are resized to slotCount here, so
// ReadDividersAndKnownItems must run after this.
void ReadToolbar(const SettingsReader& r, BriselDocumentToolbarProductSettings* toolbar) {
    const wchar_t* section = L"DocumentToolbar";
    {
        const std::optional<std::wstring> order = r.Value(section, L"specialControlOrder");
        if (!order) Throw("Invalid document toolbar special control order");
        // With exceptions off, malformed JSON yields a discarded value that is not an array, so it
        // fails the same check below.
        const json parsed = json::parse(BriselWideToUtf8Replacing(*order), nullptr, false);
        if (!parsed.is_array()) Throw("Invalid document toolbar special control order");
        std::vector<std::string> list;
        for (const json& entry : parsed) {
            if (!entry.is_string()) Throw("Invalid document toolbar special control order");
            list.push_back(entry.get<std::string>());
        }
        toolbar->specialControlOrder = std::move(list);
    }
    const std::optional<bool> show_timer = SettingsReader::Bool(r.Value(section, L"showTimer"));
    if (!show_timer) Throw("Document toolbar timer visibility is invalid");
    toolbar->showTimer = *show_timer;
    if (r.Value(section, L"side")) toolbar->side = r.Text(section, L"side");
    if (r.Value(section, L"visibility")) toolbar->visibility = r.Text(section, L"visibility");
    // An empty showBrushParameters counts as absent and keeps the default. The four flags below
    // take an empty value as present and pass it to Bool.
    if (const auto value = r.NonEmptyValue(section, L"showBrushParameters")) {
        const std::optional<bool> flag = SettingsReader::Bool(value);
        if (!flag) Throw("Document toolbar brush parameter visibility is invalid");
        toolbar->showBrushParameters = *flag;
    }
    const std::pair<const char*, bool*> flags[] = {
        {"showBrushOpacity", &toolbar->showBrushOpacity},
        {"showBrushFlow", &toolbar->showBrushFlow},
        {"showBrushHardness", &toolbar->showBrushHardness},
        {"showBrushAngle", &toolbar->showBrushAngle},
    };
    for (const auto& [key, field] : flags) {
        const auto value = r.Value(section, Widen(key));
        if (!value) continue;
        const std::optional<bool> flag = SettingsReader::Bool(value);
        if (!flag) Throw(std::string("Document toolbar brush parameter visibility is invalid: ") + key);
        *field = *flag;
    }

    const std::int32_t slot_count =
        r.Count(L"slotCount", "Document toolbar slot count is missing", "Document toolbar slot count is invalid");
    // Both lists are replaced, not merged. The dividers are only sized here, and each one is read
    // later from its own key.
    toolbar->slots.assign(static_cast<size_t>(slot_count), {});
    toolbar->dividerAfter.assign(static_cast<size_t>(slot_count), false);
    for (size_t n = 1; n <= toolbar->slots.size(); ++n) {
        auto& slot = toolbar->slots[n - 1];
        const auto kind = r.Value(section, Numbered(L"slot", n, L"Kind"));
        const auto action = r.Value(section, Numbered(L"slot", n, L"Action"));
        if (!kind || kind->empty() || !action || action->empty()) Throw("Document toolbar item is missing");
        slot.kind = BriselWideToUtf8Replacing(*kind);
        slot.action = BriselWideToUtf8Replacing(*action);
        // A missing Members key means no members, as the writer removes the key for a slot without
        // members.
        const std::string members =
            BriselWideToUtf8Replacing(r.Value(section, Numbered(L"slot", n, L"Members")).value_or(L"[]"));
        // Wrapped into an object so the strict decoder checks it; a value that smuggles in a
        // second member is refused by the size check.
        json wrapper;
        // For example, a Members value of [],"x":1 becomes {"members":[],"x":1}, which has two
        // entries and is refused.
        if (!BriselDecodeJsonObject("{\"members\":" + members + "}", &wrapper) || wrapper.size() != 1 ||
            !BriselParseDocumentToolbarItems(wrapper["members"], &slot.members)) {
            Throw("Document toolbar group members are invalid");
        }
        for (const auto& member : slot.members) {
            if (member.kind != slot.kind) Throw("Document toolbar group members have a different kind");
        }
    }
}

// Relies on ReadToolbar having sized dividerAfter to slotCount: every dividerAfterN from 1 to
// slotCount must be present and be 0 or 1. The known items are then rebuilt from scratch, and each
// one needs a non-empty kind and action.
void ReadDividersAndKnownItems(const SettingsReader& r, BriselDocumentToolbarProductSettings* toolbar) {
    const wchar_t* section = L"DocumentToolbar";
    for (size_t n = 1; n <= toolbar->dividerAfter.size(); ++n) {
        const auto value = r.NonEmptyValue(section, Numbered(L"dividerAfter", n));
        if (!value) Throw("Document toolbar divider is missing");
        const std::optional<bool> flag = SettingsReader::Bool(value);
        if (!flag) Throw("Document toolbar divider is invalid");
        toolbar->dividerAfter[n - 1] = *flag;
    }
    const std::int32_t known_count = r.Count(L"knownCustomCount", "Document toolbar known item count is missing",
                                             "Document toolbar known item count is invalid");
    toolbar->knownCustom.clear();
    for (size_t n = 1; n <= static_cast<size_t>(known_count); ++n) {
        const auto kind = r.Value(section, Numbered(L"knownCustom", n, L"Kind"));
        const auto action = r.Value(section, Numbered(L"knownCustom", n, L"Action"));
        if (!kind || kind->empty() || !action || action->empty()) Throw("Document toolbar known item is missing");
        toolbar->knownCustom.push_back({BriselWideToUtf8Replacing(*kind), BriselWideToUtf8Replacing(*action)});
    }
}

// "photoshop.layer.reverse" left the catalogue; files that still hold it load without it.
void RemoveRetiredCommand(BriselDocumentToolbarProductSettings* toolbar) {
    // Matches only the exact pair kind "command" and the retired action.
    const auto retired = [](const std::string& kind, const std::string& action) {
        return kind == "command" && action == "photoshop.layer.reverse";
    };
    // Members are filtered before the slot's own item is checked, so a member promoted below can
    // never be the retired command. For example, a slot holding the retired command with members
    // [A, B] becomes slot A with members [B].
    for (auto& slot : toolbar->slots) {
        std::erase_if(slot.members, [&](const auto& member) { return retired(member.kind, member.action); });
        if (!retired(slot.kind, slot.action)) continue;
        if (slot.members.empty()) {
            // With nothing left to promote, the slot stays in place with an empty kind and action,
            // so the slot and divider counts still match.
            slot.kind.clear();
            slot.action.clear();
        } else {
            slot.kind = slot.members.front().kind;
            slot.action = slot.members.front().action;
            slot.members.erase(slot.members.begin());
        }
    }
    std::erase_if(toolbar->knownCustom, [&](const auto& item) { return retired(item.kind, item.action); });
}

// Sets every key in the schema's order; remembers whether any setter failed.
class SettingsWriter {
public:
    // Holds the transaction by reference; Ok() reports on every setter called since construction.
    explicit SettingsWriter(BriselSettingsTransaction& transaction) : tx_(transaction) {}

    void Int(const wchar_t* section, const std::wstring& key, std::int32_t value) {
        // The write is evaluated before && ok_, so every later key is still written after a
        // failure, and ok_ stays false once set.
        ok_ = BriselWriteSettingsInt(tx_, section, key.c_str(), value) && ok_;
    }
    void Bool(const wchar_t* section, const std::wstring& key, bool value) { Int(section, key, value ? 1 : 0); }
    void Double(const wchar_t* section, const std::wstring& key, double value) {
        ok_ = BriselWriteSettingsDouble(tx_, section, key.c_str(), value) && ok_;
    }
    void Text(const wchar_t* section, const std::wstring& key, const std::string& value) {
        ok_ = BriselWriteSettingsText(tx_, section, key.c_str(), value) && ok_;
    }
    void Rgb(const wchar_t* section, const std::wstring& key, std::uint32_t value) {
        Text(section, key, BriselFormatRgbColor(value));
    }
    void Remove(const wchar_t* section, const std::wstring& key) {
        // A key is removed by calling SetValue with a null value.
        ok_ = tx_.SetValue(section, key.c_str(), nullptr) && ok_;
    }
    // Writes prefixVirtualKey and the four modifier flags, all in the Shortcuts section.
    void Binding(const std::wstring& prefix, const BriselShortcutBinding& binding) {
        Int(L"Shortcuts", prefix + L"VirtualKey", binding.virtualKey);
        Bool(L"Shortcuts", prefix + L"Ctrl", binding.ctrl);
        Bool(L"Shortcuts", prefix + L"Shift", binding.shift);
        Bool(L"Shortcuts", prefix + L"Alt", binding.alt);
        Bool(L"Shortcuts", prefix + L"Meta", binding.meta);
    }
    bool Ok() const { return ok_; }

private:
    BriselSettingsTransaction& tx_;
    bool ok_ = true;
};

// Sets every stored field, and removes keys that the reader no longer reads: three PopupLayout
// dimensions, scalePercent in the palette sections, and CommandPalette's flat slot and
// outerSlotsEnabled keys. The call order only decides the order of the keys.
void WriteAllKeys(SettingsWriter& w, const BriselProductSettings& s) {
    w.Text(L"Shortcuts", L"popupActivationMode", s.popupActivationMode == 1 ? "toggle" : "hold");
    w.Binding(L"brushOpacityActivation", s.brushOpacityActivation);
    w.Binding(L"brushAngleActivation", s.brushAngleActivation);
    w.Int(L"HudAppearance", L"scalePercent", s.hudScalePercent);
    w.Binding(L"eraserPaletteActivation", s.eraserPaletteActivation);
    w.Binding(L"smudgePaletteActivation", s.smudgePaletteActivation);
    w.Binding(L"hueDecrease", s.hueDecrease);
    w.Binding(L"hueIncrease", s.hueIncrease);
    const auto& layout = s.popupLayout;
    w.Bool(L"PopupLayout", L"vertical", layout.vertical);
    w.Bool(L"PopupLayout", L"persistentVertical", layout.persistentVertical);
    w.Int(L"PopupLayout", L"quickPositionX", layout.quickPositionX);
    w.Int(L"PopupLayout", L"quickPositionY", layout.quickPositionY);
    w.Int(L"PopupLayout", L"persistentPositionX", layout.persistentPositionX);
    w.Int(L"PopupLayout", L"persistentPositionY", layout.persistentPositionY);
    w.Bool(L"PopupLayout", L"persistentPositionInitialized", layout.persistentPositionInitialized);
    w.Int(L"Settings", L"schemaVersion", s.schemaVersion);
    w.Binding(L"popupActivation", s.popupActivation);
    w.Binding(L"brushPaletteActivation", s.brushPaletteActivation);
    {
        // These three are written as all three VirtualKey keys first, then the Ctrl keys, then
        // Shift, Alt and Meta. The keys are the same as Binding would write; only their order
        // differs.
        const std::pair<const wchar_t*, const BriselShortcutBinding*> three[] = {
            {L"commandPaletteActivation", &s.commandPaletteActivation},
            {L"brushModePaletteActivation", &s.brushModePaletteActivation},
            {L"colorSliderActivation", &s.colorSliderActivation},
        };
        for (const auto& [prefix, binding] : three) {
            w.Int(L"Shortcuts", std::wstring(prefix) + L"VirtualKey", binding->virtualKey);
        }
        for (size_t modifier = 1; modifier <= 4; ++modifier) {
            for (const auto& [prefix, binding] : three) {
                // A copy is needed because ModifierOf takes a non-const binding.
                BriselShortcutBinding copy = *binding;
                w.Bool(L"Shortcuts", std::wstring(prefix) + kBindingSuffixes[modifier], *ModifierOf(&copy, modifier));
            }
        }
    }
    w.Binding(L"sizeHudActivation", s.sizeHudActivation);
    w.Binding(L"lightnessDecrease", s.lightnessDecrease);
    w.Binding(L"lightnessIncrease", s.lightnessIncrease);
    w.Double(L"PopupLayout", L"colorPickerDiameterDip", layout.colorPickerDiameterDip);
    for (const wchar_t* retired : {L"visibleDiskDiameterDip", L"quickActionRadiusDip", L"quickActionGapDip"}) {
        w.Remove(L"PopupLayout", retired);
    }
    const auto& color = s.popupColor;
    // The int step is written as a double, so 1 becomes "1.000000". The reader parses a double and
    // truncates it back.
    w.Double(L"PopupColor", L"lightnessStepPercentagePoints", color.lightnessStepPercentagePoints);
    w.Int(L"PopupColor", L"hueStepDegrees", color.hueStepDegrees);
    w.Bool(L"PopupColor", L"oklchLightnessArcsEnabled", color.oklchLightnessArcsEnabled);
    w.Text(L"PopupColor", L"pickerProfiles", JoinList(color.pickerProfiles));
    w.Text(L"ColorSliders", L"channels", JoinList(s.channels));
    w.Text(L"PopupColor", L"visiblePickerProfiles", JoinList(color.visiblePickerProfiles));
    w.Text(L"PopupColor", L"persistentVisiblePickerProfiles", JoinList(color.persistentVisiblePickerProfiles));
    // nullopt is written as the literal "global", which the reader maps back to nullopt. This
    // keeps the key present, so the reader never falls back to BrushPalette's scalePercent for a
    // file written here.
    if (s.quickPanels.scalePercent) {
        w.Int(L"QuickPanels", L"scalePercent", *s.quickPanels.scalePercent);
    } else {
        w.Text(L"QuickPanels", L"scalePercent", "global");
    }
    w.Rgb(L"QuickPanels", L"highlightColorRgb", s.quickPanels.highlightColorRgb);
    for (const wchar_t* section : {L"BrushPalette", L"CommandPalette", L"BrushModePalette"}) {
        w.Remove(section, L"scalePercent");
    }
    w.Int(L"BrushPalette", L"groupCount", s.brushPalette.groupCount);
    // All five groups are written whatever groupCount says, matching the reader, which reads all
    // five.
    for (size_t n = 1; n <= s.brushPalette.groups.size(); ++n) {
        const auto& group = s.brushPalette.groups[n - 1];
        w.Int(L"BrushPalette", Numbered(L"group", n, L"CenterIconSize"), group.centerIconSize);
        w.Bool(L"BrushPalette", Numbered(L"group", n, L"OuterSlotsEnabled"), group.outerSlotsEnabled);
        w.Text(L"BrushPalette", Numbered(L"group", n, L"Name"), group.name);
        w.Rgb(L"BrushPalette", Numbered(L"group", n, L"CenterColorRgb"), group.centerColorRgb);
    }
    for (size_t m = 1; m <= s.brushModePalette.slots.size(); ++m) {
        w.Text(L"BrushModePalette", Numbered(L"slot", m), s.brushModePalette.slots[m - 1]);
    }
    const auto& toolbar = s.documentToolbar;
    const wchar_t* tb = L"DocumentToolbar";
    // A JSON array dump, which is what ReadToolbar parses back.
    w.Text(tb, L"specialControlOrder", json(toolbar.specialControlOrder).dump());
    w.Bool(tb, L"showTimer", toolbar.showTimer);
    w.Text(tb, L"side", toolbar.side);
    w.Text(tb, L"visibility", toolbar.visibility);
    w.Bool(tb, L"showBrushParameters", toolbar.showBrushParameters);
    w.Bool(tb, L"showBrushOpacity", toolbar.showBrushOpacity);
    w.Bool(tb, L"showBrushFlow", toolbar.showBrushFlow);
    w.Bool(tb, L"showBrushHardness", toolbar.showBrushHardness);
    w.Bool(tb, L"showBrushAngle", toolbar.showBrushAngle);
    w.Int(tb, L"slotCount", static_cast<std::int32_t>(toolbar.slots.size()));
    for (size_t n = 1; n <= toolbar.slots.size(); ++n) {
        const auto& slot = toolbar.slots[n - 1];
        w.Text(tb, Numbered(L"slot", n, L"Kind"), slot.kind);
        w.Text(tb, Numbered(L"slot", n, L"Action"), slot.action);
        // An empty member list removes the key rather than writing "[]"; the reader treats a
        // missing key as no members.
        if (slot.members.empty()) {
            w.Remove(tb, Numbered(L"slot", n, L"Members"));
        } else {
            w.Text(tb, Numbered(L"slot", n, L"Members"), BriselDocumentToolbarItemsToJson(slot.members).dump());
        }
    }
    for (size_t n = 1; n <= toolbar.dividerAfter.size(); ++n) {
        w.Bool(tb, Numbered(L"dividerAfter", n), toolbar.dividerAfter[n - 1]);
    }
    w.Int(tb, L"knownCustomCount", static_cast<std::int32_t>(toolbar.knownCustom.size()));
    for (size_t n = 1; n <= toolbar.knownCustom.size(); ++n) {
        w.Text(tb, Numbered(L"knownCustom", n, L"Kind"), toolbar.knownCustom[n - 1].kind);
        w.Text(tb, Numbered(L"knownCustom", n, L"Action"), toolbar.knownCustom[n - 1].action);
    }
    // grouped is always 1, which the reader requires; a file without it, or with 0, fails to load.
    w.Int(L"CommandPalette", L"initialized", 1);
    w.Int(L"CommandPalette", L"grouped", 1);
    w.Int(L"CommandPalette", L"groupCount", 3);
    for (size_t n = 1; n <= s.commandPalette.groups.size(); ++n) {
        const auto& group = s.commandPalette.groups[n - 1];
        const std::wstring section = Numbered(L"CommandPaletteGroup", n);
        w.Bool(section.c_str(), L"outerSlotsEnabled", group.outerSlotsEnabled);
        w.Text(section.c_str(), L"name", group.name);
        w.Rgb(section.c_str(), L"centerColorRgb", group.centerColorRgb);
        w.Int(section.c_str(), L"centerIconSize", group.centerIconSize);
        for (size_t m = 1; m <= group.slots.size(); ++m) {
            w.Text(section.c_str(), Numbered(L"slot", m, L"Kind"), group.slots[m - 1].kind);
            w.Text(section.c_str(), Numbered(L"slot", m, L"Action"), group.slots[m - 1].action);
        }
    }
    // The flat slot keys are cleared for all twenty positions, the same count as a group's slots.
    w.Remove(L"CommandPalette", L"outerSlotsEnabled");
    for (size_t m = 1; m <= 20; ++m) {
        w.Remove(L"CommandPalette", Numbered(L"slot", m, L"Kind"));
        w.Remove(L"CommandPalette", Numbered(L"slot", m, L"Action"));
    }
    w.Double(L"SizeHud", L"maximumBrushSizePx", s.sizeHud.maximumBrushSizePx);
    w.Double(L"SizeHud", L"gestureGain", s.sizeHud.gestureGain);
    w.Rgb(L"SizeHud", L"circleColorRgb", s.sizeHud.circleColorRgb);
    w.Bool(L"SizeHud", L"verticalSizeAdjustmentEnabled", s.sizeHud.verticalSizeAdjustmentEnabled);
}

// Returns false so that callers can write return FailWith(...). A null error pointer just drops
// the message.
bool FailWith(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

}  // namespace

// Reports false when the transaction is not open.
bool BriselSettingsHasValue(const BriselSettingsTransaction& transaction, const wchar_t* section, const wchar_t* key) {
    return SettingsReader(transaction).Value(section, key).has_value();
}

// A missing key and an empty value both give an empty string.
std::wstring BriselReadSettingsText(const BriselSettingsTransaction& transaction, const wchar_t* section,
                                    const wchar_t* key) {
    return SettingsReader(transaction).Value(section, key).value_or(std::wstring());
}

// Strict steps throw std::invalid_argument, and lenient ones keep the defaults. The toolbar must
// be read before its dividers, and retired commands are dropped before the toolbar check.
// Validation and normalisation run last, on the fully read record.
BriselProductSettings BriselReadProductSettings(const BriselSettingsTransaction& transaction) {
    const SettingsReader r(transaction);
    BriselProductSettings s;
    const auto schema = r.Value(L"Settings", L"schemaVersion");
    // Without a schemaVersion, no other key is read, even if the file holds some.
    if (!schema) return s;  // a new or empty file
    // An unparsable value gives nullopt, which never equals the constant, so it throws like a
    // wrong version does.
    if (SettingsReader::Int(schema) != kBriselProductSettingsSchemaVersion) Throw("Unsupported product settings schema");

    const auto hud_scale = SettingsReader::Int(r.Value(L"HudAppearance", L"scalePercent"));
    if (!hud_scale || *hud_scale < 50 || *hud_scale > 200) Throw("hudAppearance.scalePercent is missing or invalid");
    s.hudScalePercent = *hud_scale;

    if (r.Value(L"Shortcuts", L"popupActivationMode")) {
        s.popupActivationMode = BriselParsePopupActivationMode(r.Text(L"Shortcuts", L"popupActivationMode"));
    }
    for (auto [prefix, binding] : {std::pair{L"brushOpacityActivation", &s.brushOpacityActivation},
                                   std::pair{L"brushAngleActivation", &s.brushAngleActivation}}) {
        // The key must parse as an integer, be at least 0 and pass BriselIsAllowedShortcutKey;
        // absent keeps the default.
        if (const auto value = r.Value(L"Shortcuts", std::wstring(prefix) + L"VirtualKey")) {
            const auto key = SettingsReader::Int(value);
            if (!key || *key < 0 || !BriselIsAllowedShortcutKey(*key)) Throw("Brush parameter shortcut key is invalid");
            binding->virtualKey = *key;
        }
        for (size_t modifier = 1; modifier <= 4; ++modifier) {
            const auto value = r.Value(L"Shortcuts", std::wstring(prefix) + kBindingSuffixes[modifier]);
            if (!value) continue;
            const auto flag = SettingsReader::Bool(value);
            if (!flag) Throw("Brush parameter shortcut modifier is invalid");
            *ModifierOf(binding, modifier) = *flag;
        }
    }
    // Each VirtualKey and modifier key is read leniently and on its own, so one bad modifier does
    // not undo the rest of the binding.
    for (const NamedBinding& named : kLenientBindings) {
        BriselShortcutBinding& binding = s.*named.field;
        const std::wstring prefix = named.prefix;
        r.Lenient(L"Shortcuts", prefix + L"VirtualKey", &binding.virtualKey);
        for (size_t modifier = 1; modifier <= 4; ++modifier) {
            r.Lenient(L"Shortcuts", prefix + kBindingSuffixes[modifier], ModifierOf(&binding, modifier));
        }
    }
    auto& layout = s.popupLayout;
    r.Lenient(L"PopupLayout", L"vertical", &layout.vertical);
    r.Lenient(L"PopupLayout", L"persistentVertical", &layout.persistentVertical);
    r.Lenient(L"PopupLayout", L"persistentPositionInitialized", &layout.persistentPositionInitialized);
    r.Lenient(L"PopupLayout", L"quickPositionX", &layout.quickPositionX);
    r.Lenient(L"PopupLayout", L"quickPositionY", &layout.quickPositionY);
    r.Lenient(L"PopupLayout", L"persistentPositionX", &layout.persistentPositionX);
    r.Lenient(L"PopupLayout", L"persistentPositionY", &layout.persistentPositionY);
    if (const auto value = r.Value(L"PopupLayout", L"colorPickerDiameterDip")) {
        const auto diameter = BriselParseSettingsDouble(*value);
        if (!diameter) Throw("Popup layout dimension must be a finite number");
        layout.colorPickerDiameterDip = *diameter;
    }
    auto& color = s.popupColor;
    if (const auto value = r.Value(L"PopupColor", L"lightnessStepPercentagePoints")) {
        // A step that does not parse is ignored. The cast truncates toward zero, so 2.9 gives 2
        // and -1.5 gives -1, while 1e12 is outside the bounds and gives 0.
        if (const auto step = BriselParseSettingsDouble(*value)) {
            // Range-checked as a double first: a huge value must not reach the int conversion.
            color.lightnessStepPercentagePoints =
                (*step > -2147483649.0 && *step < 2147483648.0) ? static_cast<std::int32_t>(*step) : 0;
        }
    }
    r.Lenient(L"PopupColor", L"hueStepDegrees", &color.hueStepDegrees);
    r.Lenient(L"PopupColor", L"oklchLightnessArcsEnabled", &color.oklchLightnessArcsEnabled);
    r.Lenient(L"QuickPanels", L"highlightColorRgb", &s.quickPanels.highlightColorRgb);

    if (const auto quick = r.Value(L"QuickPanels", L"scalePercent")) {
        // Only the exact, case-sensitive text "global" means follow the HUD scale; anything else
        // must be an integer from 50 to 200.
        if (*quick != L"global") s.quickPanels.scalePercent = r.OptionalScale(quick);
    } else {
        // When QuickPanels has no scalePercent, BrushPalette's value is used, and if that is
        // absent too the result is nullopt.
        s.quickPanels.scalePercent = r.OptionalScale(r.Value(L"BrushPalette", L"scalePercent"));
    }

    r.Lenient(L"BrushPalette", L"groupCount", &s.brushPalette.groupCount);
    for (size_t n = 1; n <= s.brushPalette.groups.size(); ++n) {
        auto& group = s.brushPalette.groups[n - 1];
        group.centerIconSize = r.IconSize(L"BrushPalette", Numbered(L"group", n, L"CenterIconSize"));
        r.Lenient(L"BrushPalette", Numbered(L"group", n, L"OuterSlotsEnabled"), &group.outerSlotsEnabled);
        group.name = r.Text(L"BrushPalette", Numbered(L"group", n, L"Name"));
        r.Lenient(L"BrushPalette", Numbered(L"group", n, L"CenterColorRgb"), &group.centerColorRgb);
    }

    // Comparing the optional with true throws for a missing key, an invalid value and 0 alike.
    if (SettingsReader::Bool(r.Value(L"CommandPalette", L"grouped")) != true) {
        Throw("Command palette grouped state is missing or invalid");
    }
    for (size_t n = 1; n <= s.commandPalette.groups.size(); ++n) {
        auto& group = s.commandPalette.groups[n - 1];
        const std::wstring section = Numbered(L"CommandPaletteGroup", n);
        // Every group's centerIconSize is checked strictly, so one bad group fails the whole read.
        group.centerIconSize = r.IconSize(section.c_str(), L"centerIconSize");
        r.Lenient(section.c_str(), L"outerSlotsEnabled", &group.outerSlotsEnabled);
        group.name = r.Text(section.c_str(), L"name");
        r.Lenient(section.c_str(), L"centerColorRgb", &group.centerColorRgb);
        for (size_t m = 1; m <= group.slots.size(); ++m) {
            // Missing keys give empty strings; no slot keeps a default.
            group.slots[m - 1].kind = r.Text(section.c_str(), Numbered(L"slot", m, L"Kind"));
            group.slots[m - 1].action = r.Text(section.c_str(), Numbered(L"slot", m, L"Action"));
        }
    }

    r.Lenient(L"SizeHud", L"maximumBrushSizePx", &s.sizeHud.maximumBrushSizePx);
    r.Lenient(L"SizeHud", L"gestureGain", &s.sizeHud.gestureGain);
    r.Lenient(L"SizeHud", L"circleColorRgb", &s.sizeHud.circleColorRgb);
    r.Lenient(L"SizeHud", L"verticalSizeAdjustmentEnabled", &s.sizeHud.verticalSizeAdjustmentEnabled);
    for (size_t m = 1; m <= s.brushModePalette.slots.size(); ++m) {
        if (r.Value(L"BrushModePalette", Numbered(L"slot", m))) {
            s.brushModePalette.slots[m - 1] = r.Text(L"BrushModePalette", Numbered(L"slot", m));
        }
    }

    // ReadToolbar must come before ReadDividersAndKnownItems, because it sets how many dividers
    // are expected.
    ReadToolbar(r, &s.documentToolbar);
    if (r.Value(L"PopupColor", L"pickerProfiles")) color.pickerProfiles = SplitList(r.Text(L"PopupColor", L"pickerProfiles"));
    if (r.Value(L"ColorSliders", L"channels")) s.channels = SplitList(r.Text(L"ColorSliders", L"channels"));
    ReadDividersAndKnownItems(r, &s.documentToolbar);
    // Retired commands are removed before the toolbar check, so a file that still lists one passes
    // the check rather than failing it.
    RemoveRetiredCommand(&s.documentToolbar);
    if (!BriselCheckDocumentToolbarSettings(s.documentToolbar, true)) Throw("Document toolbar settings are invalid");
    if (r.Value(L"PopupColor", L"visiblePickerProfiles")) {
        color.visiblePickerProfiles = SplitList(r.Text(L"PopupColor", L"visiblePickerProfiles"));
    }
    if (r.Value(L"PopupColor", L"persistentVisiblePickerProfiles")) {
        color.persistentVisiblePickerProfiles = SplitList(r.Text(L"PopupColor", L"persistentVisiblePickerProfiles"));
    }

    // These checks run on what the file held, after every key has been read. The shortcut check
    // runs on the normalised record, as it does in BriselWriteProductSettings.
    BriselValidateSettingsNumbers(s);
    BriselValidatePaletteGroupAppearance(s);
    BriselNormalizeProductSettings(&s);
    if (const auto message = BriselCheckBrushParameterShortcuts(s)) Throw(*message);
    return s;
}

// The error is cleared first, so an empty error means success. Any failure to open or read returns
// a default record along with the message.
BriselProductSettings BriselLoadProductSettings(std::string* error) {
    if (error != nullptr) error->clear();
    BriselSettingsTransaction transaction;
    if (!transaction.Open(BriselGetSettingsFilePath())) {
        if (error != nullptr) *error = transaction.LastError();
        return {};
    }
    try {
        return BriselReadProductSettings(transaction);
    } catch (const std::exception& exception) {
        if (error != nullptr) *error = exception.what();
        return {};
    }
}

// Written as plain decimal digits, with a leading minus sign for negative values.
bool BriselWriteSettingsInt(BriselSettingsTransaction& transaction, const wchar_t* section, const wchar_t* key,
                            std::int32_t value) {
    return transaction.SetValue(section, key, std::to_wstring(value).c_str());
}

bool BriselWriteSettingsDouble(BriselSettingsTransaction& transaction, const wchar_t* section, const wchar_t* key,
                               double value) {
    // Six fixed decimals, formatted the same on every toolchain.
    char buffer[400];
    // Six fixed decimals turn 1.75 into "1.750000". The largest finite double needs 309 integer
    // digits plus a sign, a point and six decimals, so 400 bytes always suffice; a failing ec
    // returns false.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return false;
    // to_chars emits only ASCII here, so widening byte by byte keeps the text unchanged.
    const std::wstring text(buffer, result.ptr);
    return transaction.SetValue(section, key, text.c_str());
}

bool BriselWriteSettingsText(BriselSettingsTransaction& transaction, const wchar_t* section, const wchar_t* key,
                             const std::string& value) {
    // The value becomes a wide C string, which would end at an embedded NUL, so such a value is
    // refused.
    if (value.find('\0') != std::string::npos) return false;
    const std::wstring wide = BriselUtf8ToWideOrEmpty(value);
    // An empty result from non-empty input is taken as a failed UTF-8 conversion.
    if (wide.empty() && !value.empty()) return false;
    return transaction.SetValue(section, key, wide.c_str());
}

// Checks the given settings, then normalises a copy and checks its shortcuts before writing
// anything. It commits only if every key was set. written receives the normalised copy, and only
// on success.
bool BriselWriteProductSettings(BriselSettingsTransaction& transaction, const BriselProductSettings& settings,
                                BriselProductSettings* written, std::string* error) {
    BriselValidateSettingsNumbers(settings);
    BriselValidatePaletteGroupAppearance(settings);
    if (!BriselIsValidBrushModeSlots(settings.brushModePalette)) {
        return FailWith(error, "Brush mode slots contain an unsupported mode");
    }
    if (!BriselIsValidDocumentToolbarSettings(settings.documentToolbar)) {
        return FailWith(error,
                        "Document toolbar settings contain an invalid side, visibility, binding, group, or duplicate "
                        "assignment");
    }
    if (!BriselIsValidPickerProfileSettings(settings.popupColor)) {
        return FailWith(error, "Color picker settings contain an unsupported selection");
    }
    if (!BriselIsValidColorSliderChannels(settings.channels) ||
        !BriselIsAllowedShortcutKey(settings.colorSliderActivation.virtualKey)) {
        return FailWith(error, "Color slider channels or shortcut are invalid");
    }
    if (!BriselIsAllowedShortcutKey(settings.brushOpacityActivation.virtualKey) ||
        !BriselIsAllowedShortcutKey(settings.brushAngleActivation.virtualKey)) {
        return FailWith(error, kBriselBrushParameterShortcutInvalidMessage);
    }
    BriselProductSettings copy = settings;
    BriselNormalizeProductSettings(&copy);
    if (const auto message = BriselCheckBrushParameterShortcuts(copy)) return FailWith(error, *message);

    SettingsWriter writer(transaction);
    WriteAllKeys(writer, copy);
    // Commit is attempted only when every setter succeeded.
    if (writer.Ok() && transaction.Commit()) {
        if (written != nullptr) *written = std::move(copy);
        return true;
    }
    // When the transaction reports no error, the failure is attributed to a text value that was
    // refused.
    return FailWith(error, transaction.LastError().empty() ? std::string("Settings contain an invalid UTF-8 value")
                                                           : transaction.LastError());
}

// Opens the settings file, resets it, then writes the default record. result receives the
// normalised defaults. An exception from the validators or the transaction comes back as a false
// return with its message.
bool BriselResetProductSettings(BriselProductSettings* result, std::string* error) {
    if (error != nullptr) error->clear();
    if (result == nullptr) return FailWith(error, "Settings reset destination is unavailable");
    try {
        BriselSettingsTransaction transaction;
        if (!transaction.Open(BriselGetSettingsFilePath()) || !transaction.Reset()) {
            return FailWith(error, transaction.LastError());
        }
        return BriselWriteProductSettings(transaction, BriselProductSettings{}, result, error);
    } catch (const std::exception& exception) {
        return FailWith(error, exception.what());
    } catch (...) {
        return FailWith(error, "Could not restore the initial product settings");
    }
}

}  // namespace brisel
