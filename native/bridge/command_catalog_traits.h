#pragma once
// What the bridge needs to know of a command of the palettes' command catalogue. The bridge does not
// own the catalogue: the run function passes a lookup over it, and without one no command is
// experimental or interactive.

#include <string_view>

namespace brisel {

struct BriselCommandTraits {
    bool experimental = false;  // refused while the command queue is busy
    bool interactive = false;   // the plug-in may lift the acknowledgement deadline for it
};

// Gives false for an id the catalogue does not hold. Must be safe on any thread.
using BriselCommandTraitsLookup = bool (*)(std::string_view id, BriselCommandTraits* traits);

}  // namespace brisel
