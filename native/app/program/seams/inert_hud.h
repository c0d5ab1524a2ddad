#pragma once
// Marks the stand-in a seam's factory gives while its HUD does not exist yet, so the run function
// can leave that HUD's shortcuts unassigned instead of swallowing keys for nothing.

namespace brisel::seam {

class InertHud {
public:
    virtual ~InertHud() = default;
};

template <class Hud>
bool IsInert(const Hud& hud) {
    return dynamic_cast<const InertHud*>(&hud) != nullptr;
}

}  // namespace brisel::seam
