/*
 * Checks how a key and its modifier state map to a shortcut code. Each case starts from the
 * default activation bindings and may rebind one code first. The match must be exact on modifiers,
 * and where two codes share a key, the earlier code in the table's order wins. The step shortcuts
 * and the modifier-key predicate are checked on their own.
 */
#include "native/input/shortcut_matching.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Fields follow the aggregate's order: key, then Ctrl, Shift, Alt and meta.
BriselShortcutBinding Binding(int key, bool ctrl = false, bool shift = false, bool alt = false, bool meta = false) {
    return BriselShortcutBinding{key, ctrl, shift, alt, meta};
}

TEST(ShortcutMatchingTest, MatchesExactlyWithModifiersInTableOrder) {
    struct Case {
        const char* name;
        unsigned key;
        // The brace order is Ctrl, Shift, Alt, meta: Shift+Q is {0, 1, 0, 0} and Ctrl+Alt is {1,
        // 0, 1, 0}.
        BriselModifierState modifiers;
        void (*adjust)(BriselActivationBindings&);
        std::int32_t code;
    };
    const Case cases[] = {
        {"plain Q opens the picker", 'Q', {}, nullptr, kBriselShortcutColorPicker},
        {"Shift+Q is not Q", 'Q', {0, 1, 0, 0}, nullptr, kBriselShortcutNone},
        {"meta+W is not W", 'W', {0, 0, 0, 1}, nullptr, kBriselShortcutNone},
        {"defaults", 'E', {}, nullptr, kBriselShortcutEraserPalette},
        {"defaults", 'R', {}, nullptr, kBriselShortcutSmudgePalette},
        {"defaults", 'F', {}, nullptr, kBriselShortcutBrushModePalette},
        {"defaults", 'S', {}, nullptr, kBriselShortcutSizeGesture},
        {"unassigned opacity never matches key 0", 0, {}, nullptr, kBriselShortcutNone},
        {"Ctrl+Alt binding needs both", 'K', {1, 0, 1, 0},
         [](BriselActivationBindings& b) { b.byCode[kBriselShortcutColorSlider] = Binding('K', true, false, true); },
         kBriselShortcutColorSlider},
        {"Ctrl+Alt binding refuses Ctrl alone", 'K', {1, 0, 0, 0},
         [](BriselActivationBindings& b) { b.byCode[kBriselShortcutColorSlider] = Binding('K', true, false, true); },
         kBriselShortcutNone},
        {"size wins over brush-mode on the same key", 'S', {},
         [](BriselActivationBindings& b) { b.byCode[kBriselShortcutBrushModePalette] = Binding('S'); },
         kBriselShortcutSizeGesture},
        {"eraser wins over opacity on the same key", 'E', {},
         [](BriselActivationBindings& b) { b.byCode[kBriselShortcutOpacityGesture] = Binding('E'); },
         kBriselShortcutEraserPalette},
        {"angle when assigned", 'A', {},
         [](BriselActivationBindings& b) { b.byCode[kBriselShortcutAngleGesture] = Binding('A'); },
         kBriselShortcutAngleGesture},
    };
    for (const Case& c : cases) {
        // Each case gets fresh defaults, so one case's rebinding cannot leak into the next.
        BriselActivationBindings bindings = BriselDefaultActivationBindings();
        if (c.adjust != nullptr) c.adjust(bindings);
        EXPECT_EQ(BriselMatchShortcut(c.key, c.modifiers, bindings), c.code) << c.name << " key " << c.key;
    }
}

TEST(ShortcutMatchingTest, StepShortcutsAndModifierKeys) {
    BriselStepShortcuts steps;
    steps.decrease = Binding('E');
    steps.increase = Binding('W', false, true);
    // E matches the decrease step (1). Plain W matches nothing (0) because the increase binding
    // needs Shift. Shift+W gives 2.
    EXPECT_EQ(BriselMatchStepShortcut('E', {}, steps), 1);
    EXPECT_EQ(BriselMatchStepShortcut('W', {}, steps), 0);
    EXPECT_EQ(BriselMatchStepShortcut('W', {0, 1, 0, 0}, steps), 2);
    // These are the virtual-key codes for Shift, Ctrl and Alt (16 to 18), both Windows keys (91,
    // 92) and the ends of the left/right modifier range (160 to 165). The rejected keys are their
    // neighbours plus Escape (27).
    for (unsigned key : {16u, 17u, 18u, 91u, 92u, 160u, 165u}) EXPECT_TRUE(BriselIsModifierKey(key)) << key;
    for (unsigned key : {15u, 19u, 90u, 93u, 159u, 166u, 27u}) EXPECT_FALSE(BriselIsModifierKey(key)) << key;
}

}  // namespace
}  // namespace brisel
