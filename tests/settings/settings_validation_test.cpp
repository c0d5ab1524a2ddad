/*
 * Exercises the settings validation and normalisation functions with table-driven googletest
 * cases. Each test builds a BriselProductSettings or a toolbar record, changes one field, and
 * checks the validator's result, the normaliser's output, or the exact message returned or thrown.
 * The validators come in three shapes: boolean predicates, checks that return an optional message,
 * and throwing checks whose text is read through ThrownMessage. Normalisation is checked both for
 * what it repairs and for leaving the default record unchanged apart from its known custom items.
 */
#include "native/settings/settings_validation.h"

#include "tests/settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brisel {
namespace {

using Slot = BriselDocumentToolbarSlotProductSettings;
using Item = BriselDocumentToolbarItemProductSettings;

using test::ThrownMessage;

// Builds a toolbar from its slots and divider flags and leaves every other field at its default,
// so each case states only the slots and dividers it is about.
BriselDocumentToolbarProductSettings Toolbar(std::vector<Slot> slots, std::vector<bool> dividers) {
    BriselDocumentToolbarProductSettings toolbar;
    toolbar.slots = std::move(slots);
    toolbar.dividerAfter = std::move(dividers);
    return toolbar;
}

// The id table pins the tool id shape by example: an id needs at least one character before a
// trailing "Tool", and wrong case, a leading digit or underscore, a hyphen, a trailing space or an
// empty string all fail.
TEST(SettingsValidation, ToolIdsAndToolbarItems) {
    const struct {
        const char* id;
        bool valid;
    } ids[] = {
        {"patchSelection", true}, {"recomposeSelection", true}, {"moveTool", true},  {"a_1Tool", true},
        {"Tool", false},          {"1moveTool", false},         {"move-Tool", false}, {"moveTool ", false},
        {"movetool", false},      {"", false},                  {"_moveTool", false},
    };
    // Streaming the id into the failure message names the row that failed.
    for (const auto& c : ids) EXPECT_EQ(BriselIsPhotoshopToolId(c.id), c.valid) << c.id;
    // 92 + 4 = 96 characters passes and 93 + 4 = 97 fails, which pins the id length limit at
    // exactly 96.
    EXPECT_TRUE(BriselIsPhotoshopToolId(std::string(92, 'a') + "Tool"));
    EXPECT_FALSE(BriselIsPhotoshopToolId(std::string(93, 'a') + "Tool"));

    // A toolbar item must be a tool or catalogue command that the toolbar accepts: moveTool passes
    // but eraserTool does not, and an empty kind with an empty action never passes.
    EXPECT_TRUE(BriselIsValidDocumentToolbarItem("tool", "moveTool"));
    EXPECT_FALSE(BriselIsValidDocumentToolbarItem("tool", "eraserTool"));
    EXPECT_TRUE(BriselIsValidDocumentToolbarItem("command", "photoshop.color.reset"));
    EXPECT_FALSE(BriselIsValidDocumentToolbarItem("command", "photoshop.layer.reverse"));
    EXPECT_FALSE(BriselIsValidDocumentToolbarItem("", ""));

    // The command palette, unlike the toolbar, keeps the painting tools.
    BriselProductSettings settings;
    settings.commandPalette.groups[0].slots[0] = {"tool", "eraserTool"};
    settings.commandPalette.groups[0].slots[1] = {"command", "photoshop.nothing"};
    settings.commandPalette.groups[0].slots[2] = {"tool", "photoshop.color.reset"};
    // The unknown command and the command name given with the tool kind are each reset to a
    // default-constructed slot rather than removed, so the indices of the other slots stay put.
    BriselNormalizeProductSettings(&settings);
    EXPECT_EQ(settings.commandPalette.groups[0].slots[0].action, "eraserTool");
    EXPECT_EQ(settings.commandPalette.groups[0].slots[1], BriselCommandPaletteSlotProductSettings{});
    EXPECT_EQ(settings.commandPalette.groups[0].slots[2], BriselCommandPaletteSlotProductSettings{});
}

// A channel list must hold one to ten keys, all distinct, and each must match one of the ten names
// in all exactly, including case.
TEST(SettingsValidation, SliderChannelsAreOneToTenDistinctKeys) {
    const std::vector<std::string> all = {"oklchL", "oklchC", "oklchH", "hsvH", "hsvS",
                                          "hsvV",   "rgbR",   "rgbG",   "rgbB", "gray"};
    struct Row {
        const char* name;
        std::vector<std::string> channels;
        bool valid;
    };
    const Row rows[] = {
        {"all ten", all, true},
        {"one", {"rgbB"}, true},
        {"none", {}, false},
        {"repeated", {"hsvH", "gray", "hsvH"}, false},
        {"unknown key", {"oklchL", "grey"}, false},
        {"keys compare exactly", {"OKLCHL"}, false},
    };
    // The row name labels any failure.
    for (const Row& row : rows) EXPECT_EQ(BriselIsValidColorSliderChannels(row.channels), row.valid) << row.name;
}

// The default record must pass every validator and survive normalisation unchanged, except that
// normalising fills knownCustom with the sixteen tool items listed below, in that order.
TEST(SettingsValidation, DefaultRecordPassesAndNormalisesOnlyItsKnownItems) {
    const BriselProductSettings defaults;
    // Thirteen default slots, with dividers after the second, seventh and tenth.
    EXPECT_EQ(defaults.documentToolbar.slots.size(), 13u);
    EXPECT_EQ(defaults.documentToolbar.dividerAfter,
              (std::vector<bool>{false, true, false, false, false, false, true, false, false, true, false, false,
                                 false}));
    EXPECT_FALSE(defaults.quickPanels.scalePercent.has_value());
    EXPECT_TRUE(BriselIsValidDocumentToolbarSettings(defaults.documentToolbar));
    EXPECT_TRUE(BriselIsValidPickerProfileSettings(defaults.popupColor));
    EXPECT_TRUE(BriselIsValidColorSliderChannels(defaults.channels));
    EXPECT_TRUE(BriselIsValidBrushModeSlots(defaults.brushModePalette));
    // The shortcut check returns an empty optional when there is no problem, so false here means
    // no message.
    EXPECT_FALSE(BriselCheckBrushParameterShortcuts(defaults));
    EXPECT_NO_THROW(BriselValidateSettingsNumbers(defaults));
    EXPECT_NO_THROW(BriselValidatePaletteGroupAppearance(defaults));

    BriselProductSettings normalised = defaults;
    BriselNormalizeProductSettings(&normalised);
    const char* tools[] = {"moveTool",      "cropTool",    "lassoTool",    "polySelTool",
                           "marqueeRectTool", "marqueeEllipTool", "magicWandTool", "lineTool",
                           "rectangleTool", "ellipseTool", "penTool",      "directSelectTool",
                           "pathComponentSelectTool", "sharpenTool", "dodgeTool", "burnInTool"};
    std::vector<Item> expected;
    for (const char* tool : tools) expected.push_back({"tool", tool});
    EXPECT_EQ(normalised.documentToolbar.knownCustom, expected);
    // Clearing the filled list before comparing shows that knownCustom is the only thing
    // normalisation changes in the defaults.
    normalised.documentToolbar.knownCustom.clear();
    EXPECT_EQ(normalised, defaults);
}

// Each case runs the toolbar normaliser, then checks the kept slots, their dividers, and that no
// action is assigned twice afterwards.
TEST(SettingsValidation, ToolbarNormalisationDropsDuplicatesAndMovesDividers) {
    const struct {
        const char* name;
        BriselDocumentToolbarProductSettings in;
        std::vector<Slot> slots;
        std::vector<bool> dividers;
    } cases[] = {
        {"same slot twice", Toolbar({Slot("tool", "moveTool"), Slot("tool", "moveTool")}, {true, true}),
         {Slot("tool", "moveTool")}, {true}},
        {"duplicate slot taken over by its new member",
         Toolbar({Slot("tool", "moveTool"), [] {
                      // The second slot repeats moveTool as its primary, so it loses that primary
                      // and its first member, cropTool, takes its place, as the expected slot
                      // below shows.
                      Slot s("tool", "moveTool");
                      s.members = {{"tool", "cropTool"}, {"tool", "penTool"}};
                      return s;
                  }()},
                 {false, false}),
         {Slot("tool", "moveTool"), [] {
              Slot s("tool", "cropTool");
              s.members = {{"tool", "penTool"}};
              return s;
          }()},
         {false, false}},
        {"placeholder dropped, divider moves back",
         Toolbar({Slot("tool", "moveTool"), Slot(), Slot("tool", "cropTool")}, {false, true, false}),
         {Slot("tool", "moveTool"), Slot("tool", "cropTool")}, {true, false}},
        {"divider before the first kept slot is lost", Toolbar({Slot(), Slot("tool", "cropTool")}, {true, false}),
         {Slot("tool", "cropTool")}, {false}},
    };
    // In the placeholder case, the dropped middle slot's divider moves onto moveTool, so {false,
    // true, false} becomes {true, false}; a leading placeholder has no kept slot before it, so its
    // divider is lost.
    for (const auto& c : cases) {
        BriselDocumentToolbarProductSettings toolbar = c.in;
        BriselNormalizeDocumentToolbarSettings(&toolbar);
        EXPECT_EQ(toolbar.slots, c.slots) << c.name;
        EXPECT_EQ(toolbar.dividerAfter, c.dividers) << c.name;
        EXPECT_TRUE(BriselHasUniqueToolbarAssignments(toolbar)) << c.name;
    }
    // Two identical slots pass the check when it is called with true, yet fail the strict
    // validator, so that flag lets a repeated assignment through.
    const auto twice = Toolbar({Slot("tool", "moveTool"), Slot("tool", "moveTool")}, {false, false});
    EXPECT_TRUE(BriselCheckDocumentToolbarSettings(twice, true));
    EXPECT_FALSE(BriselIsValidDocumentToolbarSettings(twice));
    // Catalogue commands never enter the known list; earlier known items stay first.
    auto known = Toolbar({Slot("command", "photoshop.color.reset"), Slot("tool", "cropTool")}, {false, false});
    // penTool is in no slot but stays in the known list, cropTool is not added a second time, and
    // the catalogue command in the first slot is not added at all, so the list keeps its earlier
    // order.
    known.knownCustom = {{"tool", "penTool"}, {"tool", "cropTool"}};
    BriselNormalizeDocumentToolbarSettings(&known);
    EXPECT_EQ(known.knownCustom, (std::vector<Item>{{"tool", "penTool"}, {"tool", "cropTool"}}));
}

// Each case changes one field of a valid single-slot toolbar, so the result reflects only that
// change: an empty special control order and an extra placeholder with its own divider are
// accepted, and every other change here is rejected.
TEST(SettingsValidation, ToolbarChecksInOrder) {
    const auto valid = Toolbar({Slot("tool", "moveTool")}, {false});
    const struct {
        const char* name;
        std::function<void(BriselDocumentToolbarProductSettings&)> change;
        bool valid;
    } cases[] = {
        {"side", [](auto& t) { t.side = "middle"; }, false},
        {"visibility", [](auto& t) { t.visibility = "never"; }, false},
        {"empty order", [](auto& t) { t.specialControlOrder.clear(); }, true},
        {"repeated order", [](auto& t) { t.specialControlOrder = {"picker", "picker"}; }, false},
        {"unknown control", [](auto& t) { t.specialControlOrder = {"timer"}; }, false},
        {"dividers", [](auto& t) { t.dividerAfter.push_back(false); }, false},
        {"placeholder", [](auto& t) { t.slots.push_back(Slot()); t.dividerAfter.push_back(false); }, true},
        {"member kind", [](auto& t) { t.slots[0].members = {{"command", "photoshop.color.reset"}}; }, false},
        {"member repeats slot", [](auto& t) { t.slots[0].members = {{"tool", "moveTool"}}; }, false},
        {"bad known", [](auto& t) { t.knownCustom = {{"tool", "eraserTool"}}; }, false},
    };
    for (const auto& c : cases) {
        // Starting each case from a fresh copy keeps one case's change out of the next.
        BriselDocumentToolbarProductSettings toolbar = valid;
        c.change(toolbar);
        EXPECT_EQ(BriselIsValidDocumentToolbarSettings(toolbar), c.valid) << c.name;
    }
}

// Checks the exact message the brush parameter shortcut check returns: a binding equal to a panel
// shortcut gives the assigned text, one equal to a hue step gives no message, the modifier-key and
// above-255 rows give the invalid-shortcut text, and opacity equal to angle gives the
// same-shortcut text.
TEST(SettingsValidation, BrushParameterShortcutMessages) {
    const std::string assigned = "该快捷键已分配给其他面板，请选择其他组合。 / This shortcut is already assigned to another panel.";
    const std::string same = "不透明度和角度不能使用相同快捷键。 / Opacity and angle require different shortcuts.";
    const struct {
        const char* name;
        std::function<void(BriselProductSettings&)> change;
        std::optional<std::string> message;
    } cases[] = {
        {"both unassigned", [](auto&) {}, std::nullopt},
        {"same as a panel",
         [](auto& s) {
             // Both bindings carry the same code and flag, and that match is what makes them
             // collide.
             s.popupActivation = {81, true};
             s.brushOpacityActivation = {81, true};
         },
         assigned},
        {"same as a hue step", [](auto& s) { s.hueIncrease = s.brushOpacityActivation = {65, true}; }, std::nullopt},
        {"modifier key", [](auto& s) { s.brushAngleActivation = {17}; }, kBriselBrushParameterShortcutInvalidMessage},
        {"above 255", [](auto& s) { s.brushOpacityActivation = {300}; }, kBriselBrushParameterShortcutInvalidMessage},
        {"opacity equals angle", [](auto& s) { s.brushOpacityActivation = s.brushAngleActivation = {66}; }, same},
    };
    for (const auto& c : cases) {
        BriselProductSettings settings;
        c.change(settings);
        EXPECT_EQ(BriselCheckBrushParameterShortcuts(settings), c.message) << c.name;
    }
}

// Runs the number check and then the palette appearance check on one record, and compares the
// first message thrown; an empty expected message means neither call threw. Scale percents must
// lie from 50 to 200 (the quick panels may also be null), a NaN diameter is refused, a name with a
// tab is refused, and a name of 96 'x' characters passes while 97 fails.
TEST(SettingsValidation, ThrowingChecksCarryTheirMessages) {
    const struct {
        std::function<void(BriselProductSettings&)> change;
        std::string message;
    } cases[] = {
        {[](auto& s) { s.hudScalePercent = 49; }, "hudAppearance.scalePercent must be an integer from 50 to 200"},
        {[](auto& s) { s.quickPanels.scalePercent = 201; },
         "quickPanels.scalePercent must be null or an integer from 50 to 200"},
        {[](auto& s) { s.popupLayout.colorPickerDiameterDip = std::nan(""); },
         "colorPickerDiameterDip must be a number from 200 to 1200"},
        {[](auto& s) { s.brushPalette.groups[4].centerIconSize = 81; }, kBriselIconSizeMessage},
        {[](auto& s) { s.commandPalette.groups[2].name = "a\tb"; }, kBriselGroupNameMessage},
        {[](auto& s) { s.brushPalette.groups[0].name = std::string(97, 'x'); }, kBriselGroupNameMessage},
        {[](auto& s) { s.brushPalette.groups[0].name = "\xC3\x28"; }, kBriselGroupNameMessage},
        {[](auto& s) { s.brushPalette.groups[0].name = std::string(96, 'x'); }, ""},
        {[](auto& s) { s.brushPalette.groups[0].name = "\xE4\xB8\xAD"; }, ""},
    };
    for (const auto& c : cases) {
        BriselProductSettings settings;
        c.change(settings);
        // Because the number check runs first, a record that broke both checks would report only
        // the number message.
        EXPECT_EQ(ThrownMessage([&] {
                      BriselValidateSettingsNumbers(settings);
                      BriselValidatePaletteGroupAppearance(settings);
                  }),
                  c.message);
    }
}

// Normalisation repairs bad values instead of rejecting the record: each field below is replaced,
// reset or masked, and the expectations pin the value each one gets.
TEST(SettingsValidation, NormalisationRepairsBindingsAndRanges) {
    BriselProductSettings s;
    s.eraserPaletteActivation = {300, true};
    s.hueDecrease = {16, true};
    s.colorSliderActivation = {300, true};
    s.popupActivation = {0, true, true};
    s.popupColor.lightnessStepPercentagePoints = 0;
    s.popupColor.hueStepDegrees = 361;
    s.brushPalette.groupCount = 9;
    s.sizeHud.gestureGain = 50;
    s.sizeHud.maximumBrushSizePx = std::nan("");
    s.quickPanels.highlightColorRgb = 0x1FFB219;
    BriselNormalizeProductSettings(&s);
    // The eraser palette binding is replaced by a different binding rather than cleared, while the
    // colour slider binding with the same code stays as given, so the repair rule differs from
    // field to field.
    EXPECT_EQ(s.eraserPaletteActivation, BriselShortcutBinding{69});
    EXPECT_EQ(s.hueDecrease, BriselShortcutBinding{});
    EXPECT_EQ(s.colorSliderActivation, (BriselShortcutBinding{300, true}));
    // A popup binding with code 0 and both flags set is cleared to the empty binding.
    EXPECT_EQ(s.popupActivation, BriselShortcutBinding{});
    // A lightness step of 0 rises to 1, and a hue step of 361 becomes 1 rather than 360, so an
    // out-of-range step is not clamped to its nearest bound.
    EXPECT_EQ(s.popupColor.lightnessStepPercentagePoints, 1);
    EXPECT_EQ(s.popupColor.hueStepDegrees, 1);
    // A group count of 9 becomes 5, a gesture gain of 50 becomes 1.75, and a NaN maximum brush
    // size becomes 3000.
    EXPECT_EQ(s.brushPalette.groupCount, 5);
    EXPECT_EQ(s.sizeHud.gestureGain, 1.75);
    EXPECT_EQ(s.sizeHud.maximumBrushSizePx, 3000.0);
    // Only the low 24 bits of 0x1FFB219 are kept, which gives 0xFFB219.
    EXPECT_EQ(s.quickPanels.highlightColorRgb, 0xFFB219u);
    // A null record must be accepted without faulting.
    BriselNormalizeProductSettings(nullptr);
}

// Checks how a picker count patch is fitted to the visible profile list: a count of 2 gives oklch
// and hsvSquare, so the unknown entry does not survive; 3 gives three profiles; 4 and 0 are
// refused; and a fractional count, a string or null throws. With no count in the patch, the list
// comes back unchanged when has_profiles is false and as oklch, hsvSquare, hsvTriangle when it is
// true.
TEST(SettingsValidation, PickerCountsFitTheVisibleLists) {
    const BriselProductSettings settings;
    const struct {
        nlohmann::json patch;
        bool has_profiles;
        bool result;
        std::vector<std::string> list;
        std::string thrown;
    } cases[] = {
        {{{"pickerCount", 2}}, false, true, {"oklch", "hsvSquare"}, ""},
        {{{"pickerCount", 3}}, false, true, {"oklch", "hsvSquare", "hsvTriangle"}, ""},
        {{{"pickerCount", 4}}, false, false, {}, ""},
        {{{"pickerCount", 0}}, false, false, {}, ""},
        {{{"pickerCount", 2.5}}, false, false, {}, "settings field must be an integer"},
        {{{"pickerCount", "2"}}, false, false, {}, "settings field must be a finite number"},
        {{{"pickerCount", nullptr}}, false, false, {}, "settings field must be a finite number"},
        {nlohmann::json::object(), false, true, {"oklch", "bogus", "hsvTriangle"}, ""},
        {nlohmann::json::object(), true, true, {"oklch", "hsvSquare", "hsvTriangle"}, ""},
    };
    for (const auto& c : cases) {
        // Every case starts from the same list, with an unknown entry in the middle.
        std::vector<std::string> list{"oklch", "bogus", "hsvTriangle"};
        // Throwing cases check only the message, because the call defines no result or list when
        // it throws.
        if (!c.thrown.empty()) {
            EXPECT_EQ(ThrownMessage([&] { BriselFitVisiblePickerProfiles(c.patch, "pickerCount", false, &list, settings); }),
                      c.thrown);
            continue;
        }
        EXPECT_EQ(BriselFitVisiblePickerProfiles(c.patch, "pickerCount", c.has_profiles, &list, settings), c.result)
            << c.patch.dump();
        // The list is compared only when the call succeeded; a refused count leaves its contents
        // unchecked.
        if (c.result) EXPECT_EQ(list, c.list) << c.patch.dump();
    }
}

}  // namespace
}  // namespace brisel
