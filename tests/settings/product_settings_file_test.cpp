/*
 * Tests loading, resetting and writing the product settings INI file. DefaultFileText captures the
 * text that a reset writes. Each case edits keys in that text with WithValue, writes it into a
 * fresh SettingsFileFixture and loads it. Refused files load as BriselProductSettings{} with a
 * message, lenient keys fall back to defaults with no error, and loading never alters the file.
 * Writes go through an opened BriselSettingsTransaction: refused records leave both the file and
 * the output unchanged, while accepted ones edit existing lines in place and keep foreign sections
 * and comments.
 */
#include "native/settings/product_settings_file.h"

#include "native/settings/settings_ini_text.h"
#include "native/settings/settings_validation.h"
#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <tuple>

namespace brisel {
namespace {

using test::SettingsFileFixture;

// The file text a reset writes.
std::wstring DefaultFileText() {
    // The reset writes into this fixture, and its text is read before the fixture goes out of
    // scope, so callers get plain text that is not tied to any file.
    SettingsFileFixture settings;
    BriselProductSettings written;
    std::string error;
    EXPECT_TRUE(BriselResetProductSettings(&written, &error)) << error;
    return settings.Text();
}

std::wstring WithValue(std::wstring text, const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    // A null value becomes nullopt, which BriselSetIniValue takes as removal; any other value is
    // set.
    std::optional<std::wstring_view> v;
    if (value != nullptr) v = value;
    // EXPECT rather than ASSERT, so a failed edit is recorded but the unedited text is still
    // returned.
    EXPECT_TRUE(BriselSetIniValue(&text, section, key, v));
    return text;
}

// A reset yields these normalised defaults, whereas refused loads return a default-constructed
// record, so the tests compare against two different baselines.
BriselProductSettings NormalisedDefaults() {
    BriselProductSettings defaults;
    BriselNormalizeProductSettings(&defaults);
    return defaults;
}

TEST(ProductSettingsFile, MissingEmptyOrUnversionedFilesLoadTheDefaults) {
    // Three inputs: no file at all (empty bytes skip the write), a two-byte file, and a file with
    // only an unrelated section. Each must load defaults with no error.
    for (const std::string& bytes : {std::string(), std::string("\xFF\xFE", 2), test::Utf16LeWithBom(L"[Other]\r\nx=1\r\n")}) {
        SettingsFileFixture settings;
        if (!bytes.empty()) settings.Write(bytes);
        // Pre-filled so the test proves that a successful load clears the message rather than
        // leaving it alone.
        std::string error = "stale";
        EXPECT_EQ(BriselLoadProductSettings(&error), BriselProductSettings{});
        EXPECT_EQ(error, "");
    }
    SettingsFileFixture settings;
    // A null error pointer is accepted, and loading without a file does not create one.
    EXPECT_EQ(BriselLoadProductSettings(nullptr), BriselProductSettings{});
    EXPECT_FALSE(test::FileExists(settings.Path()));
}

TEST(ProductSettingsFile, ResetWritesEveryKeyInSchemaOrderAndReadsBack) {
    SettingsFileFixture settings;
    // The existing file has a comment, known keys with non-default values and an unknown section;
    // the reset must remove all of them.
    settings.WriteText(L"; user comment\r\n[PopupLayout]\r\nvisibleDiskDiameterDip=5\r\n[BrushPalette]\r\nscalePercent=120\r\n"
                       L"activeGroup=2\r\n[Unknown]\r\nz=1\r\n");
    BriselProductSettings written;
    std::string error;
    ASSERT_TRUE(BriselResetProductSettings(&written, &error)) << error;
    EXPECT_EQ(written, NormalisedDefaults());
    // Normalisation fills in 16 known custom items, matching the knownCustomCount of 16 expected
    // in the text below.
    EXPECT_EQ(written.documentToolbar.knownCustom.size(), 16u);
    const std::wstring text = settings.Text();
    for (const wchar_t* gone : {L"visibleDiskDiameterDip", L"activeGroup", L"Unknown", L"user comment"}) {
        EXPECT_EQ(text.find(gone), std::wstring::npos) << gone;
    }
    std::vector<std::wstring> headers;
    // Only a '[' at the start of the file or right after a newline counts as a header, so JSON
    // values such as specialControlOrder are skipped. For the text [A] CRLF k=1 CRLF [B], the
    // first pass reads A at position 0. The next search from 1 finds the newline before [B], pos
    // steps onto the bracket and reads B, and the final ++pos makes the following search miss.
    for (size_t pos = text.find(L'['); pos != std::wstring::npos; pos = text.find(L"\n[", pos) ) {
        if (text[pos] == L'\n') ++pos;
        headers.push_back(text.substr(pos + 1, text.find(L']', pos) - pos - 1));
        ++pos;
    }
    EXPECT_EQ(headers, (std::vector<std::wstring>{L"Shortcuts", L"HudAppearance", L"PopupLayout", L"Settings",
                                                   L"PopupColor", L"ColorSliders", L"QuickPanels", L"BrushPalette",
                                                   L"BrushModePalette", L"DocumentToolbar", L"CommandPalette",
                                                   L"CommandPaletteGroup1", L"CommandPaletteGroup2",
                                                   L"CommandPaletteGroup3", L"SizeHud"}));
    // Values are in their stored forms: doubles with six decimals, colours as lower-case #rrggbb,
    // compact JSON, and the word global for the quick panel scale.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } stored[] = {
        {L"DocumentToolbar", L"knownCustomCount", L"16"},
        {L"QuickPanels", L"scalePercent", L"global"},
        {L"QuickPanels", L"highlightColorRgb", L"#ffb219"},
        {L"PopupColor", L"lightnessStepPercentagePoints", L"1.000000"},
        {L"SizeHud", L"maximumBrushSizePx", L"3000.000000"},
        {L"SizeHud", L"gestureGain", L"1.750000"},
        {L"DocumentToolbar", L"specialControlOrder", L"[\"picker\",\"skewline\",\"recording\",\"sampling\",\"settings\"]"},
        {L"DocumentToolbar", L"slot3Members",
         L"[{\"action\":\"polySelTool\",\"kind\":\"tool\"},{\"action\":\"marqueeRectTool\",\"kind\":\"tool\"},"
         L"{\"action\":\"marqueeEllipTool\",\"kind\":\"tool\"}]"},
        {L"Shortcuts", L"popupActivationMode", L"hold"},
        {L"CommandPalette", L"groupCount", L"3"},
        {L"PopupColor", L"pickerProfiles", L"oklch,hsvSquare,hsvTriangle,hsvDiamond,oklchChroma"},
    };
    for (const auto& c : stored) EXPECT_EQ(BriselFindIniValue(text, c.section, c.key), c.value) << c.key;
    // No slot1Members key is written for the default first slot.
    EXPECT_FALSE(BriselFindIniValue(text, L"DocumentToolbar", L"slot1Members"));

    std::string load_error;
    // The written file loads back to exactly the record the reset reported.
    EXPECT_EQ(BriselLoadProductSettings(&load_error), written);
    EXPECT_EQ(load_error, "");
    // A null destination makes the reset fail with its own message, reusing the error string from
    // above.
    EXPECT_FALSE(BriselResetProductSettings(nullptr, &error));
    EXPECT_EQ(error, "Settings reset destination is unavailable");
}

TEST(ProductSettingsFile, RefusedFilesGiveTheirMessageAndTheDefaults) {
    // Each case changes a single key in the reset text. The whole file is then refused with that
    // case's message, and no partly loaded values are returned.
    const std::wstring base = DefaultFileText();
    const std::wstring tb = L"DocumentToolbar";
    const struct {
        const wchar_t* section;
        std::wstring key;
        const wchar_t* value;  // null removes the key
        std::string message;
    } cases[] = {
        {L"Settings", L"schemaVersion", L"26", "Unsupported product settings schema"},
        {L"Settings", L"schemaVersion", L"", "Unsupported product settings schema"},
        {L"HudAppearance", L"scalePercent", L"250", "hudAppearance.scalePercent is missing or invalid"},
        {L"HudAppearance", L"scalePercent", nullptr, "hudAppearance.scalePercent is missing or invalid"},
        {L"Shortcuts", L"popupActivationMode", L"Hold", "拾色器触发方式无效。 / Invalid picker activation mode."},
        {L"Shortcuts", L"brushOpacityActivationVirtualKey", L"16", "Brush parameter shortcut key is invalid"},
        {L"Shortcuts", L"brushAngleActivationVirtualKey", L"256", "Brush parameter shortcut key is invalid"},
        {L"Shortcuts", L"brushOpacityActivationCtrl", L"2", "Brush parameter shortcut modifier is invalid"},
        {L"PopupLayout", L"colorPickerDiameterDip", L"inf", "Popup layout dimension must be a finite number"},
        {L"PopupLayout", L"colorPickerDiameterDip", L"100", "colorPickerDiameterDip must be a number from 200 to 1200"},
        {L"QuickPanels", L"scalePercent", L"Global", "Palette scalePercent must be an integer from 50 to 200"},
        {L"QuickPanels", L"scalePercent", L"40", "Palette scalePercent must be an integer from 50 to 200"},
        {L"BrushPalette", L"group5CenterIconSize", L"0", kBriselIconSizeMessage},
        {L"CommandPaletteGroup3", L"centerIconSize", L"x", kBriselIconSizeMessage},
        {L"BrushPalette", L"group2Name", L"a\tb", kBriselGroupNameMessage},
        {L"CommandPalette", L"grouped", L"0", "Command palette grouped state is missing or invalid"},
        {L"CommandPalette", L"grouped", nullptr, "Command palette grouped state is missing or invalid"},
        {L"DocumentToolbar", L"specialControlOrder", L"[1]", "Invalid document toolbar special control order"},
        {L"DocumentToolbar", L"specialControlOrder", L"{}", "Invalid document toolbar special control order"},
        {L"DocumentToolbar", L"showTimer", nullptr, "Document toolbar timer visibility is invalid"},
        {L"DocumentToolbar", L"showBrushParameters", L"yes", "Document toolbar brush parameter visibility is invalid"},
        {L"DocumentToolbar", L"showBrushFlow", L"", "Document toolbar brush parameter visibility is invalid: showBrushFlow"},
        {L"DocumentToolbar", L"slotCount", L"", "Document toolbar slot count is missing"},
        {L"DocumentToolbar", L"slotCount", L"-1", "Document toolbar slot count is invalid"},
        {L"DocumentToolbar", L"slotCount", L"100000", "Document toolbar slot count is invalid"},
        {L"DocumentToolbar", L"slot2Kind", L"", "Document toolbar item is missing"},
        {L"DocumentToolbar", L"slot13Action", nullptr, "Document toolbar item is missing"},
        {L"DocumentToolbar", L"slot3Members", L"[{\"kind\":\"tool\",\"action\":\"penTool\",\"label\":\"x\"}]",
         "Document toolbar group members are invalid"},
        {L"DocumentToolbar", L"slot3Members", L"[{\"kind\":\"tool\"}]", "Document toolbar group members are invalid"},
        {L"DocumentToolbar", L"slot3Members", L"[],\"x\":1", "Document toolbar group members are invalid"},
        {L"DocumentToolbar", L"slot3Members", L"[{\"kind\":\"command\",\"action\":\"photoshop.color.reset\"}]",
         "Document toolbar group members have a different kind"},
        {L"DocumentToolbar", L"dividerAfter13", L"", "Document toolbar divider is missing"},
        {L"DocumentToolbar", L"dividerAfter1", L"2", "Document toolbar divider is invalid"},
        {L"DocumentToolbar", L"knownCustomCount", nullptr, "Document toolbar known item count is missing"},
        {L"DocumentToolbar", L"knownCustomCount", L"x", "Document toolbar known item count is invalid"},
        {L"DocumentToolbar", L"knownCustom16Action", L"", "Document toolbar known item is missing"},
        {L"DocumentToolbar", L"slot1Action", L"eraserTool", "Document toolbar settings are invalid"},
        {L"DocumentToolbar", L"side", L"middle", "Document toolbar settings are invalid"},
        {L"Shortcuts", L"brushOpacityActivationVirtualKey", L"81",
         "该快捷键已分配给其他面板，请选择其他组合。 / This shortcut is already assigned to another panel."},
    };
    // A fresh fixture for each case, so no file from an earlier case is read.
    for (const auto& c : cases) {
        SettingsFileFixture settings;
        settings.WriteText(WithValue(base, c.section, c.key.c_str(), c.value));
        std::string error;
        // The message is streamed so that a mismatch names the case that failed.
        EXPECT_EQ(BriselLoadProductSettings(&error), BriselProductSettings{}) << c.message;
        EXPECT_EQ(error, c.message) << std::string(c.key.begin(), c.key.end());
    }
    // An unreadable file reports the transaction's error.
    SettingsFileFixture settings;
    settings.Write("\xEF\xBB\xBF\xFF");
    std::string error;
    // The result is not checked; only the message matters for bytes that cannot be decoded.
    BriselLoadProductSettings(&error);
    EXPECT_EQ(error, "Existing settings text could not be decoded without data loss");
}

// Each case applies its edits in order to the reset text, loads it and runs its own check. Bad
// lenient values keep the key's default, and older keys are used when the newer ones are absent.
TEST(ProductSettingsFile, LenientKeysKeepDefaultsAndOlderFormsAreUnderstood) {
    const std::wstring base = DefaultFileText();
    const struct {
        const char* name;
        std::vector<std::tuple<const wchar_t*, const wchar_t*, const wchar_t*>> values;
        std::function<void(const BriselProductSettings&)> check;
    } cases[] = {
        {"lenient modifier", {{L"Shortcuts", L"eraserPaletteActivationCtrl", L"2"}},
         [](const auto& s) { EXPECT_FALSE(s.eraserPaletteActivation.ctrl); }},
        {"lenient key out of range", {{L"Shortcuts", L"popupActivationVirtualKey", L"300"}},
         [](const auto& s) { EXPECT_EQ(s.popupActivation.virtualKey, 81); }},
        {"colour forms",
         {{L"QuickPanels", L"highlightColorRgb", L"0xff00ff"},
          {L"SizeHud", L"circleColorRgb", L"FF00FF"},
          {L"BrushPalette", L"group1CenterColorRgb", L"#1234567"},
          {L"BrushPalette", L"group2CenterColorRgb", L"#gg0000"}},
         [](const auto& s) {
             // Both a 0x prefix and bare hex digits are accepted.
             EXPECT_EQ(s.quickPanels.highlightColorRgb, 0xFF00FFu);
             EXPECT_EQ(s.sizeHud.circleColorRgb, 0xFF00FFu);
             // Seven digits and non-hex digits are not errors here; each colour falls back to
             // 0xFFFFFF.
             EXPECT_EQ(s.brushPalette.groups[0].centerColorRgb, 0xFFFFFFu);
             EXPECT_EQ(s.brushPalette.groups[1].centerColorRgb, 0xFFFFFFu);
         }},
        {"lightness 2.9", {{L"PopupColor", L"lightnessStepPercentagePoints", L"2.9"}},
         [](const auto& s) { EXPECT_EQ(s.popupColor.lightnessStepPercentagePoints, 2); }},
        {"lightness 0.5", {{L"PopupColor", L"lightnessStepPercentagePoints", L"0.5"}},
         [](const auto& s) { EXPECT_EQ(s.popupColor.lightnessStepPercentagePoints, 1); }},
        {"lightness huge", {{L"PopupColor", L"lightnessStepPercentagePoints", L"1e300"}},
         [](const auto& s) { EXPECT_EQ(s.popupColor.lightnessStepPercentagePoints, 1); }},
        {"quick scale 150", {{L"QuickPanels", L"scalePercent", L"150"}},
         [](const auto& s) { EXPECT_EQ(s.quickPanels.scalePercent, 150); }},
        {"older brush palette scale",
         {{L"QuickPanels", L"scalePercent", nullptr}, {L"BrushPalette", L"scalePercent", L"120"}},
         [](const auto& s) { EXPECT_EQ(s.quickPanels.scalePercent, 120); }},
        {"empty picker profiles", {{L"PopupColor", L"pickerProfiles", L""}},
         [](const auto& s) { EXPECT_EQ(s.popupColor.pickerProfiles, std::vector<std::string>{""}); }},
        {"toggle and lists",
         {{L"Shortcuts", L"popupActivationMode", L"toggle"}, {L"ColorSliders", L"channels", L"gray, rgbR"}},
         [](const auto& s) {
             // toggle loads as mode 1. The channel list is split on commas without trimming, so "
             // rgbR" keeps its leading space.
             EXPECT_EQ(s.popupActivationMode, 1);
             EXPECT_EQ(s.channels, (std::vector<std::string>{"gray", " rgbR"}));
         }},
        {"empty toolbar",
         {{L"DocumentToolbar", L"slotCount", L"0"}, {L"DocumentToolbar", L"knownCustomCount", L"0"}},
         [](const auto& s) {
             // Counts of zero are allowed and give empty lists, unlike the refused slotCount of
             // -1.
             EXPECT_TRUE(s.documentToolbar.slots.empty());
             EXPECT_TRUE(s.documentToolbar.knownCustom.empty());
         }},
        {"retired command with a member",
         {{L"DocumentToolbar", L"slot8Action", L"photoshop.layer.reverse"},
          {L"DocumentToolbar", L"slot8Members", L"[{\"kind\":\"command\",\"action\":\"photoshop.layer.newPixel\"}]"}},
         [](const auto& s) {
             // A retired command slot that has a member is replaced by that member as a command
             // slot at the same index (slot 8 is index 7), and the count stays at 13.
             EXPECT_EQ(s.documentToolbar.slots[7], BriselDocumentToolbarSlotProductSettings("command", "photoshop.layer.newPixel"));
             EXPECT_EQ(s.documentToolbar.slots.size(), 13u);
         }},
        {"retired command alone moves its divider back",
         {{L"DocumentToolbar", L"slot10Action", L"photoshop.layer.reverse"}},
         [](const auto& s) {
             // A retired command with no member is dropped, so 13 slots become 12. Index 8 still
             // holds slot 9's action, and the divider is expected after it.
             EXPECT_EQ(s.documentToolbar.slots.size(), 12u);
             EXPECT_EQ(s.documentToolbar.slots[8].action, "photoshop.workflow.toggleHueChromaCheck");
             EXPECT_TRUE(s.documentToolbar.dividerAfter[8]);
         }},
    };
    for (const auto& c : cases) {
        std::wstring text = base;
        // The edits are chained on one text, so later edits see earlier ones.
        for (const auto& [section, key, value] : c.values) text = WithValue(text, section, key, value);
        SettingsFileFixture settings;
        settings.WriteText(text);
        std::string error;
        const BriselProductSettings loaded = BriselLoadProductSettings(&error);
        EXPECT_EQ(error, "") << c.name;
        c.check(loaded);
        // Falling back and converting older forms happen only in memory; the file text must stay
        // byte for byte the same.
        EXPECT_EQ(settings.Text(), text) << "loading never changes the file: " << c.name;
    }
}

// The existing file has a comment, a key with odd case, indentation and a trailing comment, a
// foreign section, and a slot1Members line.
TEST(ProductSettingsFile, WriterRefusesBadRecordsAndEditsInPlace) {
    SettingsFileFixture settings;
    const std::wstring original =
        L"; keep\r\n[Shortcuts]\r\n  PopupActivationVirtualKey = 70 ; old\r\n[Mine]\r\nx=1\r\n"
        L"[DocumentToolbar]\r\nslot1Members=[]\r\n";
    settings.WriteText(original);
    const std::string assigned =
        "该快捷键已分配给其他面板，请选择其他组合。 / This shortcut is already assigned to another panel.";
    const struct {
        const char* name;
        std::function<void(BriselProductSettings&)> change;
        std::string message;
        // Tells apart records whose refusal throws invalid_argument from those where the writer
        // returns false with a message.
        bool throws;
    } refused[] = {
        {"duplicate tool", [](auto& s) { s.documentToolbar.slots[1].action = "moveTool"; },
         "Document toolbar settings contain an invalid side, visibility, binding, group, or duplicate assignment", false},
        {"slider key", [](auto& s) { s.colorSliderActivation = {300}; }, "Color slider channels or shortcut are invalid",
         false},
        {"slider channels", [](auto& s) { s.channels = {"gray", "gray"}; }, "Color slider channels or shortcut are invalid",
         false},
        {"brush mode", [](auto& s) { s.brushModePalette.slots[0] = "behind"; },
         "Brush mode slots contain an unsupported mode", false},
        {"picker", [](auto& s) { s.popupColor.visiblePickerProfiles.clear(); },
         "Color picker settings contain an unsupported selection", false},
        {"opacity key", [](auto& s) { s.brushOpacityActivation = {300}; }, kBriselBrushParameterShortcutInvalidMessage,
         false},
        {"conflict", [](auto& s) { s.brushAngleActivation = s.popupActivation; }, assigned, false},
        {"group name", [](auto& s) { s.brushPalette.groups[3].name = "\xC3\x28"; }, kBriselGroupNameMessage, true},
        {"hud scale", [](auto& s) { s.hudScalePercent = 20; },
         "hudAppearance.scalePercent must be an integer from 50 to 200", true},
    };
    // Each case starts from a default-constructed record with one change and opens its own
    // transaction on the same unchanged file.
    for (const auto& c : refused) {
        BriselProductSettings record;
        c.change(record);
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        BriselProductSettings written;
        std::string error;
        if (c.throws) {
            try {
                BriselWriteProductSettings(transaction, record, &written, &error);
                ADD_FAILURE() << c.name;
            } catch (const std::invalid_argument& thrown) {
                EXPECT_EQ(std::string(thrown.what()), c.message) << c.name;
            }
        } else {
            EXPECT_FALSE(BriselWriteProductSettings(transaction, record, &written, &error)) << c.name;
            EXPECT_EQ(error, c.message) << c.name;
        }
        // A refusal leaves written at its default and the file text as it was, so nothing is half
        // written.
        EXPECT_EQ(written, BriselProductSettings{}) << c.name;
        EXPECT_EQ(settings.Text(), original) << c.name;
    }

    BriselProductSettings record;
    // The out-of-range key is not refused: the written binding comes back as {69}, as checked
    // below.
    record.eraserPaletteActivation = {300, true};
    record.quickPanels.scalePercent = 150;
    record.popupColor.lightnessStepPercentagePoints = 5;
    BriselProductSettings written;
    {
        BriselSettingsTransaction transaction;
        ASSERT_TRUE(transaction.Open(settings.Path()));
        std::string error;
        ASSERT_TRUE(BriselWriteProductSettings(transaction, record, &written, &error)) << error;
    }
    EXPECT_EQ(written.eraserPaletteActivation, BriselShortcutBinding{69});
    const std::wstring text = settings.Text();
    // The existing key's line is edited in place: everything before '=' keeps its original case
    // and indentation, the value becomes 81 and the trailing comment is dropped. The leading
    // comment and header stay first.
    EXPECT_EQ(text.rfind(L"; keep\r\n[Shortcuts]\r\n  PopupActivationVirtualKey =81\r\n", 0), 0u);
    EXPECT_EQ(BriselFindIniValue(text, L"Mine", L"x"), L"1");
    EXPECT_EQ(BriselFindIniValue(text, L"Shortcuts", L"eraserPaletteActivationVirtualKey"), L"69");
    EXPECT_EQ(BriselFindIniValue(text, L"Shortcuts", L"eraserPaletteActivationCtrl"), L"0");
    EXPECT_EQ(BriselFindIniValue(text, L"QuickPanels", L"scalePercent"), L"150");
    // The integer 5 is stored as a double with six decimals.
    EXPECT_EQ(BriselFindIniValue(text, L"PopupColor", L"lightnessStepPercentagePoints"), L"5.000000");
    // The stale slot1Members line is removed from the file.
    EXPECT_FALSE(BriselFindIniValue(text, L"DocumentToolbar", L"slot1Members"));
    std::string load_error;
    EXPECT_EQ(BriselLoadProductSettings(&load_error), written);
    EXPECT_EQ(load_error, "");
}

TEST(ProductSettingsFile, TextSetterRefusesZeroBytesAndInvalidUtf8) {
    SettingsFileFixture settings;
    BriselSettingsTransaction transaction;
    ASSERT_TRUE(transaction.Open(settings.Path()));
    // Text with an embedded zero byte and text that is not valid UTF-8 are both rejected. The
    // transaction stays open and its text empty, so neither rejected write left anything behind.
    EXPECT_FALSE(BriselWriteSettingsText(transaction, L"S", L"k", std::string("a\0b", 3)));
    EXPECT_FALSE(BriselWriteSettingsText(transaction, L"S", L"k", "\xC3\x28"));
    EXPECT_EQ(transaction.Text(), L"");
    EXPECT_TRUE(transaction.IsOpen());
    // An empty string is accepted and stored as a value.
    EXPECT_TRUE(BriselWriteSettingsText(transaction, L"S", L"k", ""));
    EXPECT_TRUE(BriselWriteSettingsDouble(transaction, L"S", L"d", -0.5));
    // Doubles keep their sign and are written with six decimals.
    EXPECT_EQ(transaction.GetValue(L"S", L"d", L""), L"-0.500000");
    EXPECT_EQ(BriselReadSettingsText(transaction, L"S", L"k"), L"");
    // An empty value still counts as present, unlike a key that was never written.
    EXPECT_TRUE(BriselSettingsHasValue(transaction, L"S", L"k"));
    EXPECT_FALSE(BriselSettingsHasValue(transaction, L"S", L"absent"));
}

}  // namespace
}  // namespace brisel
