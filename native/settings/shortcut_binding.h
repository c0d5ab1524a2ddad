#pragma once

#include <cstdint>

namespace brisel {

// One activation shortcut; matched exactly, modifiers included. virtualKey 0 means unassigned.
struct BriselShortcutBinding {
    std::int32_t virtualKey = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;  // either Windows key

    friend bool operator==(const BriselShortcutBinding&, const BriselShortcutBinding&) = default;
};

}  // namespace brisel
