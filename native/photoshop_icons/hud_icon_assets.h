#pragma once
// The built-in SVG pictures of the HUD icon set, embedded from resources/photoshop_icons/.

#include <string_view>

namespace brisel::photoshop_icons {

// By the label the icon table uses ("../../assets/tools/star.svg"); empty when unknown.
std::string_view FindHudIconAsset(std::string_view label) noexcept;
// The warning triangle that stands in for an icon that cannot be made.
std::string_view HudIconFallbackSvg() noexcept;

}  // namespace brisel::photoshop_icons
