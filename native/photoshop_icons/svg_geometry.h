#pragma once
// Plain geometry of our own SVG renderer: path data parsed into absolute segments, curves and
// arcs flattened into polylines, and strokes turned into polygons that a non-zero fill covers.
// No Win32 here, so tests drive it with tables of cases.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace brisel::photoshop_icons::svg {

// Thrown when a file would take the renderer past one of its bounds; the file is then refused.
class SvgLimitExceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The points one render may still produce by flattening, dashing and stroking: a small file can
// otherwise ask for billions (huge transforms, long dashed paths, round joins on every vertex).
inline constexpr std::size_t kMaxRenderPoints = 4000000;

class PointBudget {
public:
    explicit PointBudget(std::size_t points = kMaxRenderPoints) noexcept : left_(points) {}
    void Spend(std::size_t points) {
        if (points > left_) throw SvgLimitExceeded("SVG geometry exceeds its point budget");
        left_ -= points;
    }

private:
    std::size_t left_;
};

struct Point {
    double x = 0;
    double y = 0;
};

// Row-major affine transform: x' = a*x + c*y + e, y' = b*x + d*y + f (SVG's matrix(a b c d e f)).
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Point Apply(Point p) const noexcept { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // this * other: other is applied first.
    Transform Then(const Transform& outer) const noexcept;
    double ScaleFactor() const noexcept;  // square root of the absolute determinant
};

enum class SegmentKind { kMove, kLine, kCubic, kClose };

// Absolute segments; quadratic curves are raised to cubics and arcs become cubics on parsing.
struct PathSegment {
    SegmentKind kind = SegmentKind::kMove;
    Point p1, p2, p3;  // kMove/kLine use p3 as the end point; kCubic uses all three
};

using Path = std::vector<PathSegment>;

// Parses SVG path data. Like browsers, the commands up to the first error are kept;
// *complete says whether the whole text parsed.
Path ParsePathData(std::string_view data, bool* complete = nullptr);

// Appends the cubics of an SVG elliptical arc from `from` to `to` (radii corrected as SVG requires).
void AppendArc(Path& path, Point from, double rx, double ry, double x_axis_rotation, bool large_arc, bool sweep,
               Point to);

// Everything after the first close command is removed; nullopt when the path never closes.
std::optional<Path> CutAfterFirstClose(const Path& path);

struct Polyline {
    std::vector<Point> points;
    bool closed = false;
};

// Flattens after transforming, with the given maximum deviation in transformed units.
std::vector<Polyline> Flatten(const Path& path, const Transform& transform, double tolerance,
                              PointBudget* budget = nullptr);

enum class LineCap { kButt, kRound, kSquare };
enum class LineJoin { kMiter, kRound, kBevel };

struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::kButt;
    LineJoin join = LineJoin::kMiter;
    double miter_limit = 4;
    std::vector<double> dashes;  // empty or all zero: solid
    double dash_offset = 0;
};

// Splits polylines by a dash pattern (SVG semantics: an odd count repeats twice).
// A period shorter than min_period (a fraction of a pixel) is refused, as its dashes cannot be seen
// and their count is unbounded.
std::vector<Polyline> ApplyDashes(const std::vector<Polyline>& lines, const std::vector<double>& dashes,
                                  double offset, double min_period = 0, PointBudget* budget = nullptr);

// Polygons whose non-zero union is the stroke outline; every polygon winds the same way.
std::vector<std::vector<Point>> StrokePolygons(const std::vector<Polyline>& lines, const StrokeStyle& style,
                                               double tolerance, PointBudget* budget = nullptr);

// Parses a list of numbers separated by white space and/or commas.
std::vector<double> ParseNumberList(std::string_view text, bool* complete = nullptr);

// Parses an SVG transform list; nullopt on a syntax error.
std::optional<Transform> ParseTransformList(std::string_view text);

struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
};
Bounds PathBounds(const Path& path);

}  // namespace brisel::photoshop_icons::svg
