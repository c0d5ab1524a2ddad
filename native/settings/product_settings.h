/*
 * Nests one struct per feature (picker profiles, palettes, toolbar, popup layout, size HUD) inside
 * BriselProductSettings, next to the shortcut bindings. Every field has its default in-class, so a
 * value-initialised BriselProductSettings is the full factory state; the toolbar's default slots
 * and dividers come from functions defined in product_settings.cpp. Every struct defaults
 * operator==, so comparing two records compares every nested field. The file reader returns this
 * default record unchanged when the file has no schemaVersion key, and it starts from it
 * otherwise.
 */
#pragma once
// The one in-memory record of every user setting, with its factory defaults. A plain value:
// validation, normalisation, file reading and writing are free functions beside it.

#include "native/settings/shortcut_binding.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisel {

// The reader accepts a file only when its stored schemaVersion equals this exactly; any other
// value throws "Unsupported product settings schema".
inline constexpr std::int32_t kBriselProductSettingsSchemaVersion = 27;

struct BriselPickerProfileProductSettings {
    // These lists are stored comma-joined and split on every comma, so a profile name that
    // contains a comma would come back as two entries.
    std::vector<std::string> pickerProfiles{"oklch", "hsvSquare", "hsvTriangle", "hsvDiamond", "oklchChroma"};
    std::vector<std::string> visiblePickerProfiles{"oklch", "hsvSquare", "hsvTriangle"};
    std::vector<std::string> persistentVisiblePickerProfiles{"oklch", "hsvSquare", "hsvTriangle"};
    // An int field that the file holds as a double: it is written with six decimals and read back
    // truncated toward zero, and a value outside the int32 range reads as 0.
    std::int32_t lightnessStepPercentagePoints = 1;
    std::int32_t hueStepDegrees = 1;
    bool oklchLightnessArcsEnabled = false;

    friend bool operator==(const BriselPickerProfileProductSettings&,
                           const BriselPickerProfileProductSettings&) = default;
};

struct BriselBrushPaletteGroupProductSettings {
    // In the file the keys are groupNOuterSlotsEnabled, groupNName and groupNCenterColorRgb under
    // BrushPalette, with N running from 1 to 5.
    bool outerSlotsEnabled = true;
    std::string name;
    // A packed 0xRRGGBB value, written through BriselFormatRgbColor and read back through
    // BriselParseSettingsRgb.
    std::uint32_t centerColorRgb = 0xFFFFFF;
    // The reader requires 1 to 80 when the key is present and throws otherwise; when the key is
    // absent it uses 50.
    std::int32_t centerIconSize = 50;

    friend bool operator==(const BriselBrushPaletteGroupProductSettings&,
                           const BriselBrushPaletteGroupProductSettings&) = default;
};

struct BriselBrushPaletteProductSettings {
    // Read leniently: a missing or non-integer value keeps 1.
    std::int32_t groupCount = 1;
    // All five groups are held, stored and validated; the first groupCount are in use.
    std::array<BriselBrushPaletteGroupProductSettings, 5> groups{};

    friend bool operator==(const BriselBrushPaletteProductSettings&,
                           const BriselBrushPaletteProductSettings&) = default;
};

struct BriselCommandPaletteSlotProductSettings {
    // Read as text, so a missing key gives an empty kind or action.
    std::string kind;
    std::string action;

    friend bool operator==(const BriselCommandPaletteSlotProductSettings&,
                           const BriselCommandPaletteSlotProductSettings&) = default;
};

struct BriselCommandPaletteGroupProductSettings {
    bool outerSlotsEnabled = true;
    std::string name;
    std::uint32_t centerColorRgb = 0xFFFFFF;
    std::int32_t centerIconSize = 50;
    // The writer writes all twenty slots of each group in its own section, CommandPaletteGroup1 to
    // CommandPaletteGroup3.
    std::array<BriselCommandPaletteSlotProductSettings, 20> slots{};

    friend bool operator==(const BriselCommandPaletteGroupProductSettings&,
                           const BriselCommandPaletteGroupProductSettings&) = default;
};

struct BriselCommandPaletteProductSettings {
    // There are always three groups; the writer records groupCount as 3 whatever the array holds.
    std::array<BriselCommandPaletteGroupProductSettings, 3> groups{};

    friend bool operator==(const BriselCommandPaletteProductSettings&,
                           const BriselCommandPaletteProductSettings&) = default;
};

struct BriselBrushModePaletteProductSettings {
    // The key for slot M is slotM in BrushModePalette. Only a key that is present replaces the
    // default, and the writer refuses names that BriselIsValidBrushModeSlots rejects.
    std::array<std::string, 8> slots{"normal",    "multiply",   "screen", "overlay",
                                     "softLight", "colorDodge", "color",  "luminosity"};

    friend bool operator==(const BriselBrushModePaletteProductSettings&,
                           const BriselBrushModePaletteProductSettings&) = default;
};

struct BriselDocumentToolbarItemProductSettings {
    std::string kind;  // "tool" or "command"
    std::string action;

    friend bool operator==(const BriselDocumentToolbarItemProductSettings&,
                           const BriselDocumentToolbarItemProductSettings&) = default;
};

struct BriselDocumentToolbarSlotProductSettings {
    // An empty kind and action mark a slot whose own item was a retired command that had no
    // members to take its place.
    std::string kind;
    std::string action;
    // Items grouped with the slot's own item; they have the slot's kind.
    std::vector<BriselDocumentToolbarItemProductSettings> members;

    // BriselDocumentToolbarProductSettings's default constructor needs this to be
    // default-constructible, and the reader's slots.assign(count, {}) uses it to make blank slots.
    BriselDocumentToolbarSlotProductSettings() = default;
    BriselDocumentToolbarSlotProductSettings(std::string slot_kind, std::string slot_action)
        : kind(std::move(slot_kind)), action(std::move(slot_action)) {}

    friend bool operator==(const BriselDocumentToolbarSlotProductSettings&,
                           const BriselDocumentToolbarSlotProductSettings&) = default;
};

// These are used as default member initialisers below, so they must be declared before the toolbar
// struct.
std::vector<BriselDocumentToolbarSlotProductSettings> BriselDefaultDocumentToolbarSlots();
std::vector<bool> BriselDefaultDocumentToolbarDividers();

struct BriselDocumentToolbarProductSettings {
    // Taken as raw text when the key is present; its allowed values are checked by the toolbar
    // validators, not by the reader.
    std::string side = "bottom";
    std::string visibility = "always";
    bool showBrushParameters = true;
    bool showBrushOpacity = true;
    bool showBrushFlow = true;
    bool showBrushHardness = true;
    bool showBrushAngle = true;
    bool showTimer = true;
    // Stored as a JSON array of strings. The key is required in any file that has a schemaVersion,
    // and a non-array or a non-string entry throws.
    std::vector<std::string> specialControlOrder{"picker", "skewline", "recording", "sampling", "settings"};
    // When read from a file, the list is replaced entirely by slotCount entries; defaults are
    // never merged in.
    std::vector<BriselDocumentToolbarSlotProductSettings> slots = BriselDefaultDocumentToolbarSlots();
    // Entry i says whether a divider follows slot i+1; the reader keeps exactly one entry per
    // slot.
    std::vector<bool> dividerAfter = BriselDefaultDocumentToolbarDividers();
    // Every non-catalogue item the toolbar has held, also after it left the toolbar.
    std::vector<BriselDocumentToolbarItemProductSettings> knownCustom;

    friend bool operator==(const BriselDocumentToolbarProductSettings&,
                           const BriselDocumentToolbarProductSettings&) = default;
};

// The colour picker's popup layout.
struct BriselPopupLayoutProductSettings {
    // The seven flags and positions are read leniently: a malformed value keeps the default.
    bool vertical = false;
    bool persistentVertical = false;
    std::int32_t quickPositionX = 0;
    std::int32_t quickPositionY = 0;
    std::int32_t persistentPositionX = 0;
    std::int32_t persistentPositionY = 0;
    // Written and read like the other fields; no code shown here derives it from the persistent
    // position values.
    bool persistentPositionInitialized = false;
    // Read strictly: a value that does not parse as a finite number throws rather than keeping
    // 600.
    double colorPickerDiameterDip = 600.0;

    friend bool operator==(const BriselPopupLayoutProductSettings&,
                           const BriselPopupLayoutProductSettings&) = default;
};

struct BriselQuickPanelsProductSettings {
    // Absent: the quick panels follow the HUD scale (stored as "global").
    std::optional<std::int32_t> scalePercent;
    // A packed 0xRRGGBB value, read leniently.
    std::uint32_t highlightColorRgb = 0xFFB219;

    friend bool operator==(const BriselQuickPanelsProductSettings&,
                           const BriselQuickPanelsProductSettings&) = default;
};

struct BriselSizeHudProductSettings {
    // The doubles here are written with six fixed decimals, so 1.75 is stored as "1.750000".
    double maximumBrushSizePx = 3000.0;
    double gestureGain = 1.75;
    std::uint32_t circleColorRgb = 0xFFB219;
    bool verticalSizeAdjustmentEnabled = false;

    friend bool operator==(const BriselSizeHudProductSettings&, const BriselSizeHudProductSettings&) = default;
};

struct BriselProductSettings {
    // Reading or resetting produces the current constant, because the reader refuses any other
    // stored value.
    std::int32_t schemaVersion = kBriselProductSettingsSchemaVersion;
    // The numbers are stored as the binding's VirtualKey key. An empty brace leaves the binding at
    // its own default. Several bindings share a default number, for example
    // eraserPaletteActivation and lightnessDecrease.
    BriselShortcutBinding eraserPaletteActivation{69};
    BriselShortcutBinding smudgePaletteActivation{82};
    BriselShortcutBinding colorSliderActivation{};
    BriselShortcutBinding brushModePaletteActivation{70};
    BriselShortcutBinding popupActivation{81};
    // The writer stores 1 as "toggle" and any other value as "hold".
    std::int32_t popupActivationMode = 0;  // 0 hold, 1 toggle
    BriselShortcutBinding brushPaletteActivation{87};
    BriselShortcutBinding commandPaletteActivation{90};
    BriselShortcutBinding sizeHudActivation{83};
    BriselShortcutBinding lightnessDecrease{69};
    BriselShortcutBinding lightnessIncrease{87};
    BriselShortcutBinding hueDecrease{};
    BriselShortcutBinding hueIncrease{};
    // This binding and brushAngleActivation are read strictly: an out-of-range key or a modifier
    // other than 0 or 1 throws instead of keeping the default.
    BriselShortcutBinding brushOpacityActivation{};
    BriselShortcutBinding brushAngleActivation{};
    // A file with a schemaVersion must hold this key as an integer from 50 to 200, or reading
    // throws.
    std::int32_t hudScalePercent = 100;
    BriselQuickPanelsProductSettings quickPanels;
    BriselPopupLayoutProductSettings popupLayout;
    BriselPickerProfileProductSettings popupColor;
    // Stored comma-joined in ColorSliders/channels. An empty list is written as "", which reads
    // back as one empty name.
    std::vector<std::string> channels{"oklchL", "oklchC", "oklchH"};
    BriselBrushPaletteProductSettings brushPalette;
    BriselCommandPaletteProductSettings commandPalette;
    BriselDocumentToolbarProductSettings documentToolbar;
    BriselBrushModePaletteProductSettings brushModePalette;
    BriselSizeHudProductSettings sizeHud;

    friend bool operator==(const BriselProductSettings&, const BriselProductSettings&) = default;
};

}  // namespace brisel
