#pragma once
// Settings as applied to the HUDs. Every change goes through the settings store first (which
// writes the file and gives back the whole new record); the application then tells each HUD only
// about the parts that changed, replaces the applied record and refreshes the settings window.

#include "native/app/program/seams/brush_mode_palette_seam.h"
#include "native/app/program/seams/brush_palette_seam.h"
#include "native/app/program/seams/color_picker_seam.h"
#include "native/app/program/seams/color_slider_seam.h"
#include "native/app/program/seams/command_palette_seam.h"
#include "native/app/program/seams/document_toolbar_seam.h"
#include "native/app/program/seams/settings_window_seam.h"
#include "native/settings/product_settings.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::program {

// Which activations have a HUD to open. A binding whose HUD does not exist is handed over
// unassigned, so its key reaches the host instead of being swallowed.
struct ShortcutHuds {
    bool colorPicker = true;
    bool colorSliders = true;
    bool brushPalette = true;
    bool commandPalette = true;
    bool brushModePalette = true;
};

// Hands the fourteen bindings and the picker's activation mode to the input controller, in the
// order the controller's activations depend on.
template <class Input>
void ApplyShortcutBindings(Input& input, const BriselProductSettings& settings, const ShortcutHuds& huds) {
    const auto bound = [](bool exists, const BriselShortcutBinding& binding) {
        return exists ? binding : BriselShortcutBinding{};
    };
    input.SetColorPickerShortcut(bound(huds.colorPicker, settings.popupActivation), settings.popupActivationMode);
    input.SetSizeHudShortcut(settings.sizeHudActivation);
    input.SetBrushOpacityAndAngleShortcuts(settings.brushOpacityActivation, settings.brushAngleActivation);
    input.SetBrushPaletteShortcut(bound(huds.brushPalette, settings.brushPaletteActivation));
    input.SetCommandPaletteShortcut(bound(huds.commandPalette, settings.commandPaletteActivation));
    input.SetBrushModePaletteShortcut(bound(huds.brushModePalette, settings.brushModePaletteActivation));
    input.SetColorSliderShortcut(bound(huds.colorSliders, settings.colorSliderActivation));
    input.SetEraserAndSmudgePaletteShortcuts(bound(huds.brushPalette, settings.eraserPaletteActivation),
                                             bound(huds.brushPalette, settings.smudgePaletteActivation));
    input.SetLightnessStepShortcuts(bound(huds.colorPicker, settings.lightnessDecrease),
                                    bound(huds.colorPicker, settings.lightnessIncrease));
    input.SetHueStepShortcuts(bound(huds.colorPicker, settings.hueDecrease), bound(huds.colorPicker, settings.hueIncrease));
}

// How one application was asked for.
enum SettingsApplication : std::int32_t {
    kSettingsFromWindow = 0,  // a patch of the settings window (and its toolbar slot patch)
    kSettingsFromHud = 1,     // a HUD committed its own part: no HUD is told anything
    kSettingsRestored = 2,    // restored defaults: interactions always reset, palettes reset
};

// The panel scale: the quick panels' own scale when present, else the HUD scale.
std::int32_t PanelScalePercent(const BriselProductSettings& settings);

// What a new record changes for the HUDs, compared with the applied one.
struct SettingsChanges {
    bool resetInteractions = false;
    bool hudScale = false;
    bool panelScale = false;
    bool shortcuts = false;
    bool highlight = false;
    bool pickerLayout = false;
    bool sizeHud = false;
    bool resetPalettes = false;  // restored defaults: brush and command palettes reset
    bool brushPalette = false;
    bool commandPalette = false;
    bool toolbar = false;
    bool brushModePalette = false;
    bool sliderChannels = false;

    friend bool operator==(const SettingsChanges&, const SettingsChanges&) = default;
};

SettingsChanges DiffSettings(const BriselProductSettings& applied, const BriselProductSettings& next,
                             SettingsApplication mode);

// "oklchL" ... "gray" to 0 ... 9; nullopt for an unknown name.
std::optional<std::vector<int>> SliderChannelIndices(const std::vector<std::string>& channels);

// What the application reaches.
struct SettingsTargets {
    std::uint64_t& presentationChanges;
    std::function<void()> resetInteractions;  // the input controller, not keeping the picker
    std::function<void(const BriselProductSettings&)> applyShortcuts;
    seam::ColorPickerHud& picker;
    seam::ColorSliderHud& sliders;
    std::function<void(int)> brushHudScale;
    std::function<void(const BriselSizeHudProductSettings&)> brushHudSizeSettings;
    seam::DocumentToolbarHud& toolbar;
    seam::BrushPaletteHud& brushPalette;
    seam::CommandPaletteHud& commandPalette;
    seam::BrushModePaletteHud& modePalette;
    std::function<void(std::string_view)> report;
    std::function<void(HRESULT)> postQuit;
    seam::SettingsWindowHud& settingsWindow;
};

// Applies `next` over `applied`; false when the companion is stopping (a picker layout failure or
// invalid slider channels) and `applied` was left as it was.
bool ApplySettings(SettingsTargets& targets, BriselProductSettings& applied, const BriselProductSettings& next,
                   SettingsApplication mode);

using SettingsApplier = std::function<bool(const BriselProductSettings&, SettingsApplication)>;

// A HUD's commit of its own part: read-modify-write through the store, then the application with
// mode 1. A store failure is reported with the store's text.
bool CommitSettingsPart(const std::function<void(BriselProductSettings&)>& write, const SettingsApplier& apply,
                        const std::function<void(std::string_view)>& report);

bool CommitPickerProfiles(seam::PickerPresentation presentation, const std::vector<std::string>& profiles,
                          const SettingsApplier& apply, const std::function<void(std::string_view)>& report);
bool CommitPickerPosition(seam::PickerPresentation presentation, std::int32_t x, std::int32_t y,
                          const SettingsApplier& apply, const std::function<void(std::string_view)>& report);

// The settings window's patch commit: the patch over a default record, applied with mode 0.
bool CommitSettingsPatch(const nlohmann::json& patch, std::string* error, const SettingsApplier& apply);

// Restored defaults: the store's defaults applied with mode 2, then the deferred update read again.
struct RestoreTargets {
    SettingsApplier apply;
    std::function<bool(std::string*)> loadDeferredVersion;
    std::function<void()> refreshUpdateIndicator;
    std::function<void(std::string_view)> report;
    std::function<void(int)> postQuit;
};
bool RestoreDefaults(RestoreTargets& targets, std::string* error);

}  // namespace brisel::program
