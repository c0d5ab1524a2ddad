#pragma once
// Modifier state and exact matching of key messages against the activation bindings.

#include "native/settings/shortcut_binding.h"

#include <cstdint>

namespace brisel {

class BriselInputEnvironment;

struct BriselModifierState {
    std::uint8_t ctrl = 0;
    std::uint8_t shift = 0;
    std::uint8_t alt = 0;
    std::uint8_t meta = 0;  // either Windows key

    bool Any() const { return ctrl || shift || alt || meta; }
};

// Asynchronous key state of both sides of every modifier.
BriselModifierState BriselReadModifierState(const BriselInputEnvironment& environment);

bool BriselIsModifierKey(unsigned virtualKey);

// Shortcut codes; the values are the order of the activation table.
enum BriselShortcutCode : std::int32_t {
    kBriselShortcutNone = 0,
    kBriselShortcutColorPicker = 1,
    kBriselShortcutBrushPalette = 2,
    kBriselShortcutCommandPalette = 3,
    kBriselShortcutBrushModePalette = 4,
    kBriselShortcutSizeGesture = 5,
    kBriselShortcutOpacityGesture = 6,
    kBriselShortcutAngleGesture = 7,
    kBriselShortcutColorSlider = 8,
    kBriselShortcutEraserPalette = 9,
    kBriselShortcutSmudgePalette = 10,
};

// The activation bindings, indexed by shortcut code (index 0 unused).
struct BriselActivationBindings {
    BriselShortcutBinding byCode[11];
};

BriselActivationBindings BriselDefaultActivationBindings();

// The first code whose binding equals the key with exactly these modifiers, else 0.
std::int32_t BriselMatchShortcut(unsigned virtualKey, const BriselModifierState& modifiers,
                                 const BriselActivationBindings& bindings);

// A pair of step shortcuts (lightness or hue) with the keys currently held for them.
struct BriselStepShortcuts {
    BriselShortcutBinding decrease;
    BriselShortcutBinding increase;
    std::int32_t eventKind = 0;
    unsigned heldDecreaseKey = 0;
    unsigned heldIncreaseKey = 0;
};

// 1 decrease, 2 increase, 0 neither; the caller checks that the quick picker is held.
std::int32_t BriselMatchStepShortcut(unsigned virtualKey, const BriselModifierState& modifiers,
                                     const BriselStepShortcuts& steps);

}  // namespace brisel
