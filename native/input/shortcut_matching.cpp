/*
 * Reads which modifiers are held, holds the default activation keys, and matches a key message
 * against the activation and step bindings. A binding matches only its exact key with exactly its
 * modifier set, and the scan order of the activation table, not the code values, decides between
 * equal bindings.
 */
#include "native/input/shortcut_matching.h"

#include "native/input/input_environment.h"

namespace brisel {

BriselModifierState BriselReadModifierState(const BriselInputEnvironment& environment) {
    BriselModifierState state;
    // Each flag is set when the generic code or either side-specific code reports down, since
    // either form may carry the state; the Windows keys have only their two side codes.
    state.ctrl = environment.IsKeyDown(VK_CONTROL) || environment.IsKeyDown(VK_LCONTROL) ||
                 environment.IsKeyDown(VK_RCONTROL);
    state.shift = environment.IsKeyDown(VK_SHIFT) || environment.IsKeyDown(VK_LSHIFT) ||
                  environment.IsKeyDown(VK_RSHIFT);
    state.alt = environment.IsKeyDown(VK_MENU) || environment.IsKeyDown(VK_LMENU) || environment.IsKeyDown(VK_RMENU);
    state.meta = environment.IsKeyDown(VK_LWIN) || environment.IsKeyDown(VK_RWIN);
    return state;
}

bool BriselIsModifierKey(unsigned virtualKey) {
    return (virtualKey >= 16 && virtualKey <= 18) || virtualKey == 91 || virtualKey == 92 ||
           (virtualKey >= 160 && virtualKey <= 165);
}

BriselActivationBindings BriselDefaultActivationBindings() {
    // Only these seven codes get a letter key here; opacity, angle and color slider keep the
    // binding as constructed.
    BriselActivationBindings bindings;
    bindings.byCode[kBriselShortcutColorPicker].virtualKey = 'Q';
    bindings.byCode[kBriselShortcutBrushPalette].virtualKey = 'W';
    bindings.byCode[kBriselShortcutCommandPalette].virtualKey = 'Z';
    bindings.byCode[kBriselShortcutBrushModePalette].virtualKey = 'F';
    bindings.byCode[kBriselShortcutSizeGesture].virtualKey = 'S';
    bindings.byCode[kBriselShortcutEraserPalette].virtualKey = 'E';
    bindings.byCode[kBriselShortcutSmudgePalette].virtualKey = 'R';
    return bindings;
}

namespace {

// A zero key means unbound and never matches. The modifiers must be equal, not merely included, so
// Ctrl+Q does not match a bare Q binding.
bool Matches(const BriselShortcutBinding& binding, unsigned virtualKey, const BriselModifierState& modifiers) {
    return binding.virtualKey != 0 && static_cast<unsigned>(binding.virtualKey) == virtualKey &&
           binding.ctrl == (modifiers.ctrl != 0) && binding.shift == (modifiers.shift != 0) &&
           binding.alt == (modifiers.alt != 0) && binding.meta == (modifiers.meta != 0);
}

}  // namespace

std::int32_t BriselMatchShortcut(unsigned virtualKey, const BriselModifierState& modifiers,
                                 const BriselActivationBindings& bindings) {
    // Size before brush-mode and the gestures last: earlier codes win when two bindings coincide.
    static constexpr std::int32_t kOrder[] = {
        kBriselShortcutColorPicker,    kBriselShortcutBrushPalette,     kBriselShortcutCommandPalette,
        kBriselShortcutSizeGesture,    kBriselShortcutBrushModePalette, kBriselShortcutColorSlider,
        kBriselShortcutEraserPalette,  kBriselShortcutSmudgePalette,    kBriselShortcutOpacityGesture,
        kBriselShortcutAngleGesture};
    // Example: with Size and Brush-mode both bound to F, Size is reached first and 5 is returned,
    // although Brush-mode has the lower code.
    for (std::int32_t code : kOrder) {
        if (Matches(bindings.byCode[code], virtualKey, modifiers)) return code;
    }
    return kBriselShortcutNone;
}

std::int32_t BriselMatchStepShortcut(unsigned virtualKey, const BriselModifierState& modifiers,
                                     const BriselStepShortcuts& steps) {
    // Decrease is checked first, so a pair bound to the same key always reports a decrease.
    if (Matches(steps.decrease, virtualKey, modifiers)) return 1;
    if (Matches(steps.increase, virtualKey, modifiers)) return 2;
    return 0;
}

}  // namespace brisel
