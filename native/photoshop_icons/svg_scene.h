#pragma once
// An SVG document resolved into an ordered list of things to paint: every shape as a path in
// its own user space with the transform to document units, its resolved fill and stroke, and
// opacity groups. The Direct2D geometry rasteriser paints this list; tests read it directly.

#include "native/photoshop_icons/svg_document.h"
#include "native/photoshop_icons/svg_geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::photoshop_icons::svg {

struct Color {
    double r = 0, g = 0, b = 0, a = 1;  // straight alpha, 0 to 1
    bool operator==(const Color&) const = default;
};

// "#rgb", "#rrggbb", "#rgba", "#rrggbbaa", "rgb()", "rgba()", the CSS named colours, "transparent".
std::optional<Color> ParseColor(std::string_view text);

struct GradientStop {
    double offset = 0;
    Color color;
};

struct Paint {
    enum class Kind { kNone, kColor, kLinearGradient, kRadialGradient };
    Kind kind = Kind::kNone;
    Color color;
    std::vector<GradientStop> stops;
    Transform gradient_to_user;  // gradient coordinates to the shape's user space
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // linear
    double cx = 0, cy = 0, r = 0, fx = 0, fy = 0;  // radial
    bool reflect = false;
    bool repeat = false;
};

struct DrawItem {
    enum class Kind { kShape, kBeginGroup, kEndGroup };
    Kind kind = Kind::kShape;
    Path path;
    Transform transform;  // user space to document units
    Paint fill;
    double fill_opacity = 1;
    bool even_odd = false;
    Paint stroke;
    double stroke_opacity = 1;
    StrokeStyle stroke_style;
    double group_opacity = 1;
};

struct Scene {
    double width = 0;
    double height = 0;
    std::vector<DrawItem> items;
};

// Bounds on the scene a document expands to (references repeat their targets); past one,
// BuildScene throws SvgLimitExceeded. Each opacity group costs a bitmap while it is open.
inline constexpr int kMaxSceneDepth = 2 * kMaxElementDepth;  // nesting, counted through references
inline constexpr std::size_t kMaxSceneElements = 100000;     // elements visited, references included
inline constexpr std::size_t kMaxSceneItems = 50000;         // shapes and groups
inline constexpr std::size_t kMaxScenePathSegments = 500000;
inline constexpr int kMaxOpacityGroupDepth = 16;

// Lays the document out in a viewport of the given size (document units), honouring the root's
// viewBox and preserveAspectRatio.
Scene BuildScene(const Document& document, double viewport_width, double viewport_height);

// The transform that maps a viewBox into a viewport under a preserveAspectRatio value.
Transform ViewBoxTransform(double vb_x, double vb_y, double vb_width, double vb_height, std::string_view aspect,
                           double viewport_width, double viewport_height);

}  // namespace brisel::photoshop_icons::svg
