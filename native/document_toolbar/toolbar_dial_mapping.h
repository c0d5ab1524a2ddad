#pragma once
// The brush dials' kinds (2 opacity, 3 flow, 4 hardness, 5 angle) as the plug-in's brush parameter
// requests number them, and the one pointer coordinate a dial drag follows.

namespace brisel {

// The request's parameter index (1 opacity, 2 flow, 3 hardness, 4 angle); -1 for anything else.
int BriselToolbarDialRequestParameter(int dialKind);

// The brush model takes one coordinate of travel, not both axes: opacity, flow and hardness follow
// the travel to the right, the angle the upward travel, as the brush gesture display does.
double BriselToolbarDialTravel(int dialKind, double dxDip, double dyDip);

}  // namespace brisel
