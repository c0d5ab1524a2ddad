/*
 * Tests how a settings patch or an in-process mutator becomes a stored settings file. Each patch
 * is checked as a whole. An accepted one is written, and the returned record matches what a fresh
 * load reads back. A refused one leaves the file's bytes unchanged, resets the output record to
 * its default and reports one message. Some out-of-range values are repaired instead of refused,
 * and later patches merge over what the file already holds. BriselUpdateProductSettings is also
 * driven directly, to check the messages for a missing destination, a failing or throwing mutator,
 * an unsupported schema and a transaction already open.
 */
#include "native/settings/settings_patch.h"

#include "native/settings/product_settings_file.h"
#include "native/settings/settings_ini_text.h"
#include "native/settings/settings_patch_readers.h"
#include "native/settings/settings_validation.h"
#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brisel {
namespace {

using json = nlohmann::json;
using test::SettingsFileFixture;

// The message for a refused patch that has no more specific reason.
const char kInvalid[] = "Settings request contains invalid fields or values";

// Builds the document toolbar layout of a default BriselDocumentToolbarProductSettings in the
// shape a patch sends as baseSequence: one array per slot holding kind, action, the divider flag
// and, only when the slot has members, the member list. Slot edits are accepted only with a base
// that matches the stored layout.
json DefaultBaseSequence() {
    BriselDocumentToolbarProductSettings toolbar;
    json layout = json::array();
    for (size_t i = 0; i < toolbar.slots.size(); ++i) {
        json members = json::array();
        for (const auto& m : toolbar.slots[i].members) members.push_back({{"kind", m.kind}, {"action", m.action}});
        // The divider flag is cast so that the JSON entry holds a boolean whatever type
        // dividerAfter stores.
        json entry = {toolbar.slots[i].kind, toolbar.slots[i].action, static_cast<bool>(toolbar.dividerAfter[i])};
        if (!members.empty()) entry.push_back(members);  // the fourth element may be left out
        layout.push_back(entry);
    }
    return layout;
}

TEST(SettingsPatch, PatchesAreAppliedWholeOrRefusedWithTheirMessage) {
    json changed_base = DefaultBaseSequence();
    // Changing the first slot's action makes the sent base differ from the stored layout, which
    // the patch reports as a changed layout.
    changed_base[0][1] = "cropTool";
    // The cases show that an empty patch, or one holding only schemaVersion, is refused. A valid
    // section followed by a wrong-typed one refuses the whole patch. A popup activation key of 16
    // is repaired, while the same key for the hue shortcut is refused.
    const struct {
        const char* name;
        json patch;
        std::string error;  // empty: accepted
    } cases[] = {
        {"empty", json::object(), kInvalid},
        {"not an object", json::array(), kInvalid},
        {"schema only", {{"schemaVersion", 27}}, kInvalid},
        {"section not an object", {{"sizeHud", 1}}, "settings section must be an object"},
        {"hud scale out of range", {{"hudAppearance", {{"scalePercent", 250}}}},
         "hudAppearance.scalePercent must be an integer from 50 to 200"},
        {"hud scale as text", {{"hudAppearance", {{"scalePercent", "120"}}}}, "settings field must be a finite number"},
        {"hud scale", {{"hudAppearance", {{"scalePercent", 120}}}}, ""},
        {"quick scale 40", {{"quickPanels", {{"scalePercent", 40}}}},
         "Palette scalePercent must be null or an integer from 50 to 200"},
        {"quick colour bad", {{"quickPanels", {{"highlightColorRgb", "#12345g"}}}}, kInvalid},
        {"hue key is a modifier", {{"shortcuts", {{"hueIncreaseShortcut", {{"virtualKey", 16}}}}}}, kInvalid},
        {"popup key is repaired", {{"shortcuts", {{"popupActivationShortcut", {{"virtualKey", 16}}}}}}, ""},
        {"bad mode", {{"shortcuts", {{"popupActivationMode", "Toggle"}}}}, kBriselActivationModeMessage},
        {"reset quick position false", {{"popupLayout", {{"resetQuickPosition", false}}}}, kInvalid},
        {"reset quick position", {{"popupLayout", {{"resetQuickPosition", true}}}}, ""},
        {"reset persistent position", {{"popupLayout", {{"resetPersistentPosition", true}}}}, ""},
        {"diameter", {{"popupLayout", {{"colorPickerDiameterDip", 100}}}},
         "colorPickerDiameterDip must be a number from 200 to 1200"},
        {"channels missing", {{"colorSliders", json::object()}}, kInvalid},
        {"channels repeated", {{"colorSliders", {{"channels", {"gray", "gray"}}}}}, kInvalid},
        {"picker count 4", {{"popupColor", {{"pickerCount", 4}}}}, kInvalid},
        {"picker count 2.5", {{"popupColor", {{"pickerCount", 2.5}}}}, "settings field must be an integer"},
        {"empty profiles", {{"popupColor", {{"pickerProfiles", json::array()}}}}, kInvalid},
        {"icon size", {{"brushPalette", {{"group5CenterIconSize", 81}}}}, kBriselIconSizeMessage},
        {"group name", {{"brushPalette", {{"group1Name", "a\tb"}}}}, kBriselGroupNameMessage},
        {"command group count", {{"commandPalette", {{"groupCount", 5}}}}, ""},
        {"command group count bool", {{"commandPalette", {{"groupCount", true}}}},
         "settings field must be a finite number"},
        {"slot without base", {{"documentToolbar", {{"slot1Kind", "tool"}, {"slot1Action", "moveTool"}}}}, kInvalid},
        {"slot with base",
         {{"documentToolbar", {{"baseSequence", DefaultBaseSequence()}, {"slot1Kind", "tool"}, {"slot1Action", "handTool"}}}},
         ""},
        {"slot with changed base",
         {{"documentToolbar", {{"baseSequence", changed_base}, {"slot1Kind", "tool"}, {"slot1Action", "moveTool"}}}},
         "Document toolbar layout changed; the editor was refreshed. Select the item again"},
        {"malformed base", {{"documentToolbar", {{"baseSequence", {{"tool", "moveTool"}}}, {"side", "top"}}}}, kInvalid},
        {"timer cannot change", {{"documentToolbar", {{"showTimer", false}}}}, kInvalid},
        {"timer unchanged only", {{"documentToolbar", {{"showTimer", true}}}}, kInvalid},
        {"unlisted member", {{"documentToolbar", {{"label", "x"}}}}, kInvalid},
        {"leading zero", {{"documentToolbar", {{"baseSequence", DefaultBaseSequence()}, {"dividerAfter01", true}}}},
         kInvalid},
        {"too many added slots", {{"documentToolbar", {{"baseSequence", DefaultBaseSequence()}, {"slotCount", 20}}}},
         kInvalid},
        {"known list cannot change", {{"documentToolbar", {{"knownCustomCount", 15}}}}, kInvalid},
        {"side", {{"documentToolbar", {{"side", "left"}, {"knownCustom1Action", "moveTool"}}}}, ""},
        {"bad side", {{"documentToolbar", {{"side", "middle"}}}}, kInvalid},
        {"divider flag type", {{"documentToolbar", {{"baseSequence", DefaultBaseSequence()}, {"dividerAfter1", 1}}}},
         "settings field must be a boolean"},
        {"seven modes", {{"brushModePalette", {{"slots", std::vector<std::string>(7, "")}}}}, kInvalid},
        {"gesture gain repaired", {{"sizeHud", {{"gestureGain", 50}}}}, ""},
        {"circle colour null", {{"sizeHud", {{"circleColorRgb", nullptr}}}}, "settings field must be a string"},
        {"valid then wrong type", {{"hudAppearance", {{"scalePercent", 120}}}, {"sizeHud", {{"gestureGain", "x"}}}},
         "settings field must be a finite number"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh file holding the reset defaults, so the refusal check can
        // compare bytes.
        SettingsFileFixture settings;
        BriselProductSettings stored;
        ASSERT_TRUE(BriselResetProductSettings(&stored, nullptr));
        const std::string before = settings.Bytes();
        BriselProductSettings result;
        // Starting from stale shows that success clears the error to an empty string.
        std::string error = "stale";
        const bool ok = BriselApplyProductSettingsPatch(c.patch, &result, &error);
        EXPECT_EQ(ok, c.error.empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        if (ok) {
            // An accepted result is exactly what a fresh load now reads from the file.
            EXPECT_EQ(BriselLoadProductSettings(nullptr), result) << c.name;
        } else {
            EXPECT_EQ(settings.Bytes(), before) << c.name;
            // A refused patch must leave result equal to a default-constructed record, not partly
            // filled.
            EXPECT_EQ(result, BriselProductSettings{}) << c.name;
        }
        // The settings folder must hold exactly one entry afterwards, whether the patch was
        // accepted or refused.
        EXPECT_EQ(settings.FolderEntries().size(), 1u) << c.name;
    }
}

TEST(SettingsPatch, AcceptedPatchesStoreRepairedValues) {
    SettingsFileFixture settings;
    BriselProductSettings result;
    std::string error;
    // Without a settings file the patch applies to the defaults and the commit writes every key.
    ASSERT_TRUE(BriselApplyProductSettingsPatch(
        {{"shortcuts", {{"popupActivationShortcut", {{"virtualKey", 16}}}, {"hueIncreaseShortcut", {{"virtualKey", 72}, {"ctrl", true}}}}},
         {"sizeHud", {{"gestureGain", 50}}},
         {"popupColor", {{"pickerCount", 2}}},
         {"quickPanels", {{"scalePercent", 150}}}},
        &result, &error))
        << error;
    // The repaired values: popup key 16 is stored as 81, a gesture gain of 50 as 1.75, and a
    // picker count of 2 shows the profiles oklch and hsvSquare.
    EXPECT_EQ(result.popupActivation.virtualKey, 81);
    EXPECT_EQ(result.sizeHud.gestureGain, 1.75);
    EXPECT_EQ(result.popupColor.visiblePickerProfiles, (std::vector<std::string>{"oklch", "hsvSquare"}));
    EXPECT_EQ(result.quickPanels.scalePercent, 150);
    // knownCustomCount was not in the patch, yet the written file holds 16.
    EXPECT_EQ(BriselFindIniValue(settings.Text(), L"DocumentToolbar", L"knownCustomCount"), L"16");

    // A binding patch keeps the stored modifiers; null removes the quick panels scale.
    ASSERT_TRUE(BriselApplyProductSettingsPatch(
        {{"shortcuts", {{"hueIncreaseShortcut", {{"virtualKey", 74}}}}}, {"quickPanels", {{"scalePercent", nullptr}}}},
        &result, &error))
        << error;
    // ctrl true from the first patch is kept beside the new key 74.
    EXPECT_EQ(result.hueIncrease, (BriselShortcutBinding{74, true}));
    // null for quickPanels.scalePercent clears the value instead of being refused as a wrong type.
    EXPECT_FALSE(result.quickPanels.scalePercent.has_value());

    // persistentPositionInitialized false is accepted, unlike resetQuickPosition false in the
    // table above.
    ASSERT_TRUE(BriselApplyProductSettingsPatch(
        {{"popupLayout", {{"persistentPositionX", 5}, {"persistentPositionInitialized", false}}}}, &result, &error));
    EXPECT_EQ(result.popupLayout.persistentPositionX, 5);
    EXPECT_FALSE(result.popupLayout.persistentPositionInitialized);

    // Adding one slot needs its kind and action in the same patch.
    json base = json::array();
    for (size_t i = 0; i < result.documentToolbar.slots.size(); ++i) {
        const auto& slot = result.documentToolbar.slots[i];
        json members = json::array();
        for (const auto& m : slot.members) members.push_back({{"kind", m.kind}, {"action", m.action}});
        base.push_back({slot.kind, slot.action, static_cast<bool>(result.documentToolbar.dividerAfter[i]), members});
    }
    // slotCount 14 adds one slot to the stored 13, and the new slot's kind, action, members and
    // divider arrive in the same patch.
    ASSERT_TRUE(BriselApplyProductSettingsPatch({{"documentToolbar",
                                                  {{"baseSequence", base},
                                                   {"slotCount", 14},
                                                   {"slot14Kind", "tool"},
                                                   {"slot14Action", "handTool"},
                                                   {"slot14Members", {{{"kind", "tool"}, {"action", "zoomTool"}}}},
                                                   {"dividerAfter14", true}}}},
                                                &result, &error))
        << error;
    ASSERT_EQ(result.documentToolbar.slots.size(), 14u);
    EXPECT_EQ(result.documentToolbar.slots[13].members.size(), 1u);
    EXPECT_TRUE(result.documentToolbar.dividerAfter[13]);
    // The test expects 18 known custom entries after this patch, where the first patch wrote a
    // count of 16.
    EXPECT_EQ(result.documentToolbar.knownCustom.size(), 18u);
}

TEST(SettingsPatch, UpdateReportsMutatorAndFileFailures) {
    SettingsFileFixture settings;
    std::string error;
    // A null result is refused with its own message before the mutator's answer matters.
    EXPECT_FALSE(BriselUpdateProductSettings([](auto&, auto*) { return true; }, nullptr, &error));
    EXPECT_EQ(error, "Settings update destination is unavailable");

    BriselProductSettings result;
    // A mutator that refuses and sets a message has that message reported. One that refuses
    // silently gets kInvalid, and one that throws anything gets the preparation message.
    EXPECT_FALSE(BriselUpdateProductSettings([](auto&, std::string* message) {
        *message = "mine";
        return false;
    }, &result, &error));
    EXPECT_EQ(error, "mine");
    EXPECT_FALSE(BriselUpdateProductSettings([](auto&, auto*) { return false; }, &result, &error));
    EXPECT_EQ(error, kInvalid);
    EXPECT_FALSE(BriselUpdateProductSettings([](auto&, auto*) -> bool { throw 5; }, &result, &error));
    EXPECT_EQ(error, "Could not prepare the product settings request");
    // None of the four failed updates above created the settings file.
    EXPECT_FALSE(test::FileExists(settings.Path()));

    settings.WriteText(L"[Settings]\r\nschemaVersion=26\r\n");
    // An existing file with schema 26 stops the patch before any change.
    EXPECT_FALSE(BriselApplyProductSettingsPatch({{"hudAppearance", {{"scalePercent", 120}}}}, &result, &error));
    EXPECT_EQ(error, "Unsupported product settings schema");

    // A second update on the same thread while a transaction is open fails in Open.
    BriselSettingsTransaction open;
    ASSERT_TRUE(open.Open(settings.Path()));
    EXPECT_FALSE(BriselUpdateProductSettings([](auto&, auto*) { return true; }, &result, &error));
    EXPECT_EQ(error, "Could not prepare the settings transaction");
}

TEST(SettingsPatch, PanelMutatorsStoreTheirPart) {
    SettingsFileFixture settings;
    BriselProductSettings result;
    std::string error;
    ASSERT_TRUE(BriselUpdateProductSettings(
        [](BriselProductSettings& record, std::string*) {
            // Index 7 is the last of the eight brush mode slots; an empty name is valid there and
            // is read back after the update.
            record.brushModePalette.slots[7] = "";
            return true;
        },
        &result, &error))
        << error;
    EXPECT_EQ(BriselLoadProductSettings(nullptr).brushModePalette.slots[7], "");
    EXPECT_FALSE(BriselUpdateProductSettings(
        [](BriselProductSettings& record, std::string*) {
            // The record is still checked after the mutator returns true, so an unsupported mode
            // refuses the update with the validation message.
            record.brushModePalette.slots[0] = "behind";
            return true;
        },
        &result, &error));
    EXPECT_EQ(error, "Brush mode slots contain an unsupported mode");
}

}  // namespace
}  // namespace brisel
