#pragma once
// Text rewriting that turns Photoshop's SVG icons into plain SVG, the declared-size reader and
// the eyedropper layer badge document. Plain text work, shared by both SVG rasterisers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::photoshop_icons {

inline constexpr char kSvgNamespace[] = "http://www.w3.org/2000/svg";

std::vector<std::uint8_t> PreparePhotoshopSvg(const std::vector<std::uint8_t>& bytes);

// root_tag: the text from "<svg" up to its ">"; attribute: "width" or "height".
float ParseSvgRootSize(std::string_view root_tag, std::string_view attribute);

// The eyedropper over a three-layer stack; badge 2, 3 or 4 picks which layers are solid.
std::string ComposeEyedropperBadgeSvg(std::string_view eyedropper_svg, unsigned badge);

// Plus sign of badge 1, in document units: a clear square, then two white bars.
struct PlusBadgeGeometry {
    float clear_left, clear_top, clear_right, clear_bottom;
    float vertical_left, vertical_top, vertical_right, vertical_bottom;
    float horizontal_left, horizontal_top, horizontal_right, horizontal_bottom;
};
PlusBadgeGeometry ComputePlusBadgeGeometry(float width, float height);

// Where the eyedropper of a layer badge sits in the composed document.
inline constexpr float kEyedropperBadgeScale = 0.3315291f;
inline constexpr float kEyedropperBadgeOffsetX = 2.996079f;
inline constexpr float kEyedropperBadgeOffsetY = 5.725072f;
inline constexpr float kEyedropperCutoutStrokeWidth = 3.4989386f;
inline constexpr char kEyedropperBadgeElementId[] = "pipette";

}  // namespace brisel::photoshop_icons
