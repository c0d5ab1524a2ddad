/*
 * Checks the JSON snapshot that BriselProductSettingsToJson builds from a settings record: the
 * member count of each section, the values a default record produces, and how out-of-range fields
 * are replaced by what normalisation would store. The settingsPath member follows APPDATA, which
 * the fixture points at a scratch folder and the last test clears. The same file covers the colour
 * formatter and the UTF-8 and UTF-16 helpers, including how each one treats malformed input.
 */
#include "native/settings/settings_snapshot.h"

#include "native/settings/settings_validation.h"
#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using json = nlohmann::json;

TEST(SettingsSnapshot, DefaultRecordShowsTheNormalisedValues) {
    // The fixture is used only for its APPDATA redirect, which gives settingsPath a known value.
    test::SettingsFileFixture settings;
    const json snapshot = BriselProductSettingsToJson(BriselProductSettings{});
    // The size checks pin the shape of the snapshot, so adding or dropping a key anywhere must
    // update these counts.
    EXPECT_EQ(snapshot.size(), 13u);
    EXPECT_EQ(snapshot["schemaVersion"], 27);
    EXPECT_EQ(snapshot["settingsPath"], BriselWideToUtf8Replacing(settings.Path()));
    // An unset quick-panel scale is JSON null here, where the profile file stores "global".
    EXPECT_TRUE(snapshot["quickPanels"]["scalePercent"].is_null());
    EXPECT_EQ(snapshot["quickPanels"]["highlightColorRgb"], "#ffb219");
    EXPECT_EQ(snapshot["hudAppearance"]["scalePercent"], 100);
    EXPECT_EQ(snapshot["popupColor"]["pickerCount"], 3u);
    // The count must also be an unsigned JSON number, not just a number equal to 3.
    EXPECT_TRUE(snapshot["popupColor"]["pickerCount"].is_number_unsigned());
    EXPECT_EQ(snapshot["popupColor"]["persistentPickerCount"], 3u);
    EXPECT_EQ(snapshot["brushPalette"]["groupCount"], 1);
    EXPECT_EQ(snapshot["brushPalette"].size(), 21u);
    EXPECT_EQ(snapshot["brushPalette"]["group5CenterIconSize"], 50);
    EXPECT_EQ(snapshot["commandPalette"]["groupCount"], 3);
    EXPECT_EQ(snapshot["commandPalette"].size(), 133u);
    // An empty slot action is kept as an empty string rather than left out, which keeps the
    // section size fixed.
    EXPECT_EQ(snapshot["commandPalette"]["group2Slot17Action"], "");
    EXPECT_EQ(snapshot["shortcuts"].size(), 15u);
    EXPECT_EQ(snapshot["shortcuts"]["popupActivationShortcut"],
              (json{{"virtualKey", 81}, {"ctrl", false}, {"shift", false}, {"alt", false}, {"meta", false}}));
    EXPECT_EQ(snapshot["shortcuts"]["popupActivationMode"], "hold");
    EXPECT_EQ(snapshot["popupLayout"].size(), 8u);
    // The type check guards against a whole-number value being stored as an integer.
    EXPECT_TRUE(snapshot["popupLayout"]["colorPickerDiameterDip"].is_number_float());

    const json& toolbar = snapshot["documentToolbar"];
    EXPECT_EQ(toolbar["slotCount"], 13u);
    EXPECT_EQ(toolbar["knownCustomCount"], 16u);
    // 11 fixed members, four per slot and two per known item of the normalised record.
    EXPECT_EQ(toolbar.size(), 11u + 4u * 13u + 2u * 16u);
    for (int i = 1; i <= 13; ++i) {
        // Only slots 2, 7 and 10 carry a divider after them.
        EXPECT_EQ(toolbar["dividerAfter" + std::to_string(i)], i == 2 || i == 7 || i == 10) << i;
    }
    // A slot with no members gives an empty array, not null.
    EXPECT_EQ(toolbar["slot1Members"], json::array());
    EXPECT_EQ(toolbar["slot5Members"],
              (json{{{"action", "rectangleTool"}, {"kind", "tool"}}, {{"action", "ellipseTool"}, {"kind", "tool"}}}));
    EXPECT_EQ(toolbar["knownCustom16Action"], "burnInTool");

    const json& size_hud = snapshot["sizeHud"];
    EXPECT_EQ(size_hud["maximumBrushSizePx"], 3000.0);
    EXPECT_TRUE(size_hud["maximumBrushSizePx"].is_number_float());
    EXPECT_EQ(size_hud["gestureGain"], 1.75);
    EXPECT_EQ(size_hud["circleColorRgb"], "#ffb219");
    EXPECT_EQ(snapshot["brushModePalette"]["slots"].size(), 8u);
}

TEST(SettingsSnapshot, ShowsWhatNormalisationWouldStore) {
    BriselProductSettings record;
    record.popupActivationMode = 1;
    // 0x1FFB219 does not fit in 24 bits. It comes out as the default "#ffb219" rather than masked,
    // while the formatter alone masks, as 0xFF000000 shows below.
    record.quickPanels.highlightColorRgb = 0x1FFB219;
    record.quickPanels.scalePercent = 120;
    record.popupColor.hueStepDegrees = 0;
    record.sizeHud.gestureGain = 50;
    record.popupColor.visiblePickerProfiles = {"oklch", "hsvSquare"};
    record.schemaVersion = 3;
    const json snapshot = BriselProductSettingsToJson(record);
    // Each expectation shows one replacement: mode 1 becomes "toggle", a hue step of 0 is raised
    // to 1, a gain of 50 falls back to 1.75, two profiles give a picker count of 2, and the schema
    // version is forced to 27.
    EXPECT_EQ(snapshot["shortcuts"]["popupActivationMode"], "toggle");
    EXPECT_EQ(snapshot["quickPanels"]["highlightColorRgb"], "#ffb219");
    EXPECT_EQ(snapshot["quickPanels"]["scalePercent"], 120);
    EXPECT_EQ(snapshot["popupColor"]["hueStepDegrees"], 1);
    EXPECT_EQ(snapshot["sizeHud"]["gestureGain"], 1.75);
    EXPECT_EQ(snapshot["popupColor"]["pickerCount"], 2u);
    EXPECT_EQ(snapshot["schemaVersion"], 27);
    EXPECT_EQ(record.sizeHud.gestureGain, 50);  // the argument is not changed
}

TEST(SettingsSnapshot, ConversionsAndColours) {
    EXPECT_EQ(BriselFormatRgbColor(0xFFB219), "#ffb219");
    EXPECT_EQ(BriselFormatRgbColor(10), "#00000a");
    // The formatter keeps only the low 24 bits and zero-pads, so 10 gives "#00000a".
    EXPECT_EQ(BriselFormatRgbColor(0xFF000000), "#000000");
    EXPECT_EQ(BriselUtf8ToWideOrEmpty(""), L"");
    // Invalid UTF-8 yields an empty string, not partial text.
    EXPECT_EQ(BriselUtf8ToWideOrEmpty("\xC3\x28"), L"");
    EXPECT_EQ(BriselUtf8ToWideOrEmpty("\xE4\xB8\xAD"), L"\x4E2D");
    // An unpaired surrogate is replaced rather than failing the whole conversion.
    EXPECT_EQ(BriselWideToUtf8Replacing(std::wstring(L"a\xD800", 2)), "a\xEF\xBF\xBD");
    // Without APPDATA the path member is empty.
    test::ScopedEnvironmentVariable no_appdata(L"APPDATA", nullptr);
    EXPECT_EQ(BriselProductSettingsToJson(BriselProductSettings{})["settingsPath"], "");
}

}  // namespace
}  // namespace brisel
