/*
 * Turns a new settings record into targeted HUD updates and routes every commit path through one
 * applier. DiffSettings compares the applied and next records area by area. ApplySettings pushes
 * only the changed areas to the HUDs in a fixed order, then replaces the applied record and
 * refreshes the settings window. The Commit and Restore helpers get the next record from the store
 * or from a patch, then call the supplied applier with the matching mode.
 */
#include "native/app/program/settings_application.h"

#include "native/color_picker/color_slider_channels.h"
#include "native/settings/product_settings_file.h"
#include "native/settings/settings_patch.h"
#include "native/settings/settings_snapshot.h"
#include "native/settings/settings_validation.h"

namespace brisel::program {
namespace {

// Covers fourteen bindings plus the popup activation mode; any single difference makes the whole
// set be handed over again.
bool SameShortcuts(const BriselProductSettings& a, const BriselProductSettings& b) {
    return a.eraserPaletteActivation == b.eraserPaletteActivation &&
           a.smudgePaletteActivation == b.smudgePaletteActivation && a.colorSliderActivation == b.colorSliderActivation &&
           a.brushModePaletteActivation == b.brushModePaletteActivation && a.popupActivation == b.popupActivation &&
           a.popupActivationMode == b.popupActivationMode && a.brushPaletteActivation == b.brushPaletteActivation &&
           a.commandPaletteActivation == b.commandPaletteActivation && a.sizeHudActivation == b.sizeHudActivation &&
           a.lightnessDecrease == b.lightnessDecrease && a.lightnessIncrease == b.lightnessIncrease &&
           a.hueDecrease == b.hueDecrease && a.hueIncrease == b.hueIncrease &&
           a.brushOpacityActivation == b.brushOpacityActivation && a.brushAngleActivation == b.brushAngleActivation;
}

}  // namespace

// Example: hudScalePercent 125 with quickPanels.scalePercent unset gives 125; with scalePercent
// set to 90 it gives 90.
std::int32_t PanelScalePercent(const BriselProductSettings& settings) {
    return settings.quickPanels.scalePercent.value_or(settings.hudScalePercent);
}

// Doubles compare by value through the records' own equality, so a NaN always counts as a change.
SettingsChanges DiffSettings(const BriselProductSettings& a, const BriselProductSettings& n, SettingsApplication mode) {
    SettingsChanges changes;
    // A HUD commit returns every flag false, so no HUD is told again what it has just committed.
    if (mode == kSettingsFromHud) return changes;
    changes.hudScale = n.hudScalePercent != a.hudScalePercent;
    changes.panelScale = PanelScalePercent(n) != PanelScalePercent(a);
    // Example: a HUD scale change from 100 to 125 with no quick-panel scale sets hudScale. It also
    // sets panelScale, because the panel scale falls back to the HUD scale. Either flag forces
    // resetInteractions, and a restore forces it even when nothing differs.
    changes.resetInteractions = mode == kSettingsRestored || changes.hudScale || changes.panelScale;
    changes.shortcuts = !SameShortcuts(a, n);
    changes.highlight = n.quickPanels.highlightColorRgb != a.quickPanels.highlightColorRgb;
    changes.pickerLayout = !(n.popupLayout == a.popupLayout) || !(n.popupColor == a.popupColor);
    changes.sizeHud = !(n.sizeHud == a.sizeHud);
    // A restore raises resetPalettes instead of the per-palette flags, so those two palettes are
    // reset rather than given a settings update.
    if (mode == kSettingsRestored) {
        changes.resetPalettes = true;
    } else {
        changes.brushPalette = !(n.brushPalette == a.brushPalette);
        changes.commandPalette = !(n.commandPalette == a.commandPalette);
    }
    changes.toolbar = !(n.documentToolbar == a.documentToolbar);
    changes.brushModePalette = !(n.brushModePalette == a.brushModePalette);
    changes.sliderChannels = n.channels != a.channels;
    return changes;
}

// Names are mapped in order, and a single unknown name rejects the whole list instead of being
// skipped.
std::optional<std::vector<int>> SliderChannelIndices(const std::vector<std::string>& channels) {
    std::vector<int> indices;
    for (const std::string& name : channels) {
        const std::optional<BriselColorChannel> channel = BriselFindColorChannel(name);
        if (!channel) return std::nullopt;
        indices.push_back(*channel);
    }
    return indices;
}

bool ApplySettings(SettingsTargets& t, BriselProductSettings& applied, const BriselProductSettings& next,
                   SettingsApplication mode) {
    const SettingsChanges changes = DiffSettings(applied, next, mode);
    // The presentationChanges counter is bumped and interactions are reset before any scale is
    // set, and only when a scale changed or defaults were restored.
    if (changes.resetInteractions) {
        ++t.presentationChanges;
        if (t.resetInteractions) t.resetInteractions();
        if (changes.hudScale) {
            t.picker.SetHudScalePercent(next.hudScalePercent);
            t.sliders.SetHudScalePercent(next.hudScalePercent);
            if (t.brushHudScale) t.brushHudScale(next.hudScalePercent);
            t.toolbar.SetHudScalePercent(next.hudScalePercent);
        }
        if (changes.panelScale) {
            const int panel = PanelScalePercent(next);
            t.brushPalette.SetPanelScalePercent(panel);
            t.commandPalette.SetPanelScalePercent(panel);
            t.modePalette.SetPanelScalePercent(panel);
        }
    }
    // Each optional callback is skipped when it is empty; the HUD references are always called.
    if (changes.shortcuts && t.applyShortcuts) t.applyShortcuts(next);
    if (changes.highlight) {
        const int rgb = static_cast<int>(next.quickPanels.highlightColorRgb);
        t.brushPalette.SetHighlightColor(rgb);
        t.commandPalette.SetHighlightColor(rgb);
        t.modePalette.SetHighlightColor(rgb);
    }
    if (changes.pickerLayout) {
        const HRESULT hr = t.picker.UpdateLayout(next.popupLayout, next.popupColor);
        // This returns before `applied` is replaced. Scale, shortcut and highlight updates already
        // sent stay with the HUDs, while the applied record keeps its old values, and the
        // companion is asked to quit with the HRESULT.
        if (FAILED(hr)) {
            t.report("Could not apply committed color picker settings (HRESULT " +
                     std::to_string(static_cast<std::uint32_t>(hr)) + ").");
            t.postQuit(hr);
            return false;
        }
    }
    if (changes.sizeHud) {
        if (t.brushHudSizeSettings) t.brushHudSizeSettings(next.sizeHud);
        t.toolbar.SetSizeHudSettings(next.sizeHud.maximumBrushSizePx, next.sizeHud.gestureGain,
                                     static_cast<std::int32_t>(next.sizeHud.circleColorRgb),
                                     next.sizeHud.verticalSizeAdjustmentEnabled);
    }
    // Only the restore path reaches this, and it skips the two per-palette updates below.
    if (changes.resetPalettes) {
        t.brushPalette.ResetProductSettings(next.brushPalette);
        t.commandPalette.ResetProductSettings(next.commandPalette);
    }
    if (changes.brushPalette) t.brushPalette.SetProductSettings(next.brushPalette);
    if (changes.commandPalette) t.commandPalette.SetProductSettings(next.commandPalette);
    if (changes.toolbar) t.toolbar.SetProductSettings(next.documentToolbar);
    if (changes.brushModePalette) t.modePalette.SetProductSettings(next.brushModePalette);
    if (changes.sliderChannels) {
        // The list is validated first and then mapped to indices. A failure in either step gives
        // the same report and an E_INVALIDARG quit.
        const std::optional<std::vector<int>> indices =
            BriselIsValidColorSliderChannels(next.channels) ? SliderChannelIndices(next.channels) : std::nullopt;
        if (!indices) {
            t.report("Invalid color slider channels in settings.ini.");
            t.postQuit(E_INVALIDARG);
            return false;
        }
        t.sliders.SetChannels(*indices);
    }
    // Reached only when every step succeeded. The window gets a JSON snapshot of the whole applied
    // record, even for a HUD commit where no HUD flag was set.
    applied = next;
    t.settingsWindow.ApplySettingsSnapshot(BriselProductSettingsToJson(applied));
    return true;
}

bool CommitSettingsPart(const std::function<void(BriselProductSettings&)>& write, const SettingsApplier& apply,
                        const std::function<void(std::string_view)>& report) {
    BriselProductSettings stored;
    std::string error;
    // The store runs the edit inside its read-modify-write and returns the full stored record. The
    // edit callback always reports success, so only the store itself can fail here.
    const bool written = BriselUpdateProductSettings(
        [&write](BriselProductSettings& settings, std::string*) {
            write(settings);
            return true;
        },
        &stored, &error);
    if (!written) {
        if (report) report(error);
        return false;
    }
    // Mode kSettingsFromHud, so the applier tells no HUD about the part that HUD already shows.
    return apply(stored, kSettingsFromHud);
}

bool CommitPickerProfiles(seam::PickerPresentation presentation, const std::vector<std::string>& profiles,
                          const SettingsApplier& apply, const std::function<void(std::string_view)>& report) {
    // Presentation 2 writes the persistent picker's profile list; any other value writes the quick
    // picker's list.
    return CommitSettingsPart(
        [&](BriselProductSettings& settings) {
            (presentation == 2 ? settings.popupColor.persistentVisiblePickerProfiles
                               : settings.popupColor.visiblePickerProfiles) = profiles;
        },
        apply, report);
}

bool CommitPickerPosition(seam::PickerPresentation presentation, std::int32_t x, std::int32_t y,
                          const SettingsApplier& apply, const std::function<void(std::string_view)>& report) {
    return CommitSettingsPart(
        [&](BriselProductSettings& settings) {
            // Only the persistent position carries an initialized flag, set on every save; the
            // quick position is simply overwritten.
            if (presentation == 2) {
                settings.popupLayout.persistentPositionX = x;
                settings.popupLayout.persistentPositionY = y;
                settings.popupLayout.persistentPositionInitialized = true;
            } else {
                settings.popupLayout.quickPositionX = x;
                settings.popupLayout.quickPositionY = y;
            }
        },
        apply, report);
}

bool CommitSettingsPatch(const nlohmann::json& patch, std::string* error, const SettingsApplier& apply) {
    BriselProductSettings settings;
    std::string patch_error;
    if (!BriselApplyProductSettingsPatch(patch, &settings, &patch_error)) {
        // An empty patch error is replaced with a generic text, so the caller always gets a
        // message.
        if (error != nullptr) *error = patch_error.empty() ? "Invalid settings value." : patch_error;
        return false;
    }
    if (!apply(settings, kSettingsFromWindow)) {
        if (error != nullptr) *error = "Could not apply committed settings; the companion is stopping.";
        return false;
    }
    return true;
}

bool RestoreDefaults(RestoreTargets& t, std::string* error) {
    BriselProductSettings defaults;
    // The store fills both the defaults and the error text; on failure nothing is applied.
    if (!BriselResetProductSettings(&defaults, error)) return false;
    if (!t.apply(defaults, kSettingsRestored)) {
        if (error != nullptr) *error = "Could not apply restored settings; the companion is stopping.";
        return false;
    }
    // Runs only after the defaults are applied. It shares the caller's error pointer, which may be
    // null, and that is why the report below falls back to a fixed text.
    if (t.loadDeferredVersion(error)) {
        if (t.refreshUpdateIndicator) t.refreshUpdateIndicator();
        return true;
    }
    // A read that failed without a text would otherwise show an empty error.
    t.report(error != nullptr && !error->empty() ? *error : std::string("Could not apply restored update preferences."));
    t.postQuit(1);
    return false;
}

}  // namespace brisel::program
