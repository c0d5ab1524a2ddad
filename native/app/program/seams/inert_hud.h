#pragma once
// Marks an inert stand-in of a HUD, so the run function leaves that HUD's shortcuts unassigned
// instead of swallowing keys for nothing.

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
