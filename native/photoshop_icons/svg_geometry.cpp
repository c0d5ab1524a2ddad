/*
 * Turns SVG path data, number lists and transform lists into geometry that can be filled.
 * ParsePathData reads commands into absolute move, line, cubic and close segments; quadratics are
 * raised to cubics and arcs go through AppendArc. Flatten transforms those segments and samples
 * them into polylines, ApplyDashes splits the polylines by a dash pattern, and StrokePolygons
 * builds segment rectangles, joins and caps whose non-zero union is the stroke. An optional
 * PointBudget is charged along that chain and throws SvgLimitExceeded once a render would produce
 * too many points. A Scanner holds one cursor over the text, so callers must read numbers,
 * separators and flags in grammar order.
 */
#include "native/photoshop_icons/svg_geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace brisel::photoshop_icons::svg {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Only these five characters count as white space, whatever the locale; ParseTransformList uses
// the same set between functions.
bool IsGeometrySpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Cursor over a string view. Number and Flag move it only when they succeed, apart from the
// leading white space they skip first.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void SkipSpace() {
        while (at_ < text_.size() && IsGeometrySpace(text_[at_])) ++at_;
    }
    // Takes white space, at most one comma, then more white space, so "1 , 2" and "1,2" both
    // separate; a second comma is left in place, where Number then rejects it.
    void SkipSeparator() {
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == ',') {
            ++at_;
            SkipSpace();
        }
    }
    bool AtEnd() const noexcept { return at_ >= text_.size(); }
    // Returns '\0' at the end so callers can test a character without a bounds check; a '\0'
    // inside the text reads the same way.
    char Peek() const noexcept { return AtEnd() ? '\0' : text_[at_]; }
    void Advance() noexcept { ++at_; }
    // Only a look-ahead: a lone "-" or "." passes here and then fails in Number. ParsePathData
    // repeats the last command only when this is true.
    bool StartsNumber() const noexcept {
        const char c = Peek();
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }

    // SVG number grammar: sign, digits, fraction, exponent. "1.5.5" reads as 1.5 then .5.
    bool Number(double* out) {
        // Finds the end index i of the longest valid number before converting anything, so the
        // cursor moves only on success. At least one digit before or after the point is required,
        // so "." or "+" alone fail.
        SkipSpace();
        const std::size_t start = at_;
        std::size_t i = at_;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
        const std::size_t digits_start = i;
        while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
        bool any = i > digits_start;
        if (i < text_.size() && text_[i] == '.') {
            const std::size_t fraction = ++i;
            while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
            any = any || i > fraction;
        }
        if (!any) return false;
        // An exponent is taken only when digits follow it, so "3em" reads as 3 and leaves "em"
        // unread.
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
            const std::size_t exponent = j;
            while (j < text_.size() && text_[j] >= '0' && text_[j] <= '9') ++j;
            if (j > exponent) i = j;
        }
        std::size_t parse_from = start;
        // Here any is true, so start is inside the text and holds a sign, a digit or a point.
        if (text_[parse_from] == '+') ++parse_from;  // from_chars refuses a plus sign
        // The span [parse_from, i) is exactly what was scanned. An out-of-range value makes
        // from_chars report an error and the number is refused; the finiteness test keeps infinity
        // and NaN out of the geometry.
        const auto result = std::from_chars(text_.data() + parse_from, text_.data() + i, *out);
        if (result.ec != std::errc() || !std::isfinite(*out)) return false;
        at_ = i;
        return true;
    }

    // Reads exactly one character, so arc flags may touch what follows: "a5 5 0 1010 10" gives
    // large 1, sweep 0, then the point (10, 10).
    bool Flag(bool* out) {
        SkipSpace();
        const char c = Peek();
        if (c != '0' && c != '1') return false;
        *out = c == '1';
        ++at_;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Small vector helpers; Lerp(a, b, 0) is a, Lerp(a, b, 1) is b and Lerp(a, b, 0.5) is the
// midpoint.
Point Lerp(Point a, Point b, double t) noexcept { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
double Length(Point p) noexcept { return std::hypot(p.x, p.y); }
Point Sub(Point a, Point b) noexcept { return {a.x - b.x, a.y - b.y}; }
Point Add(Point a, Point b) noexcept { return {a.x + b.x, a.y + b.y}; }
Point Mul(Point a, double s) noexcept { return {a.x * s, a.y * s}; }

// Shoelace formula over the ring, with the last point joined to the first. The square (0,0),
// (1,0), (1,1), (0,1) gives +1. An empty polygon gives 0 because the loop never runs, so the
// modulo never divides by zero.
double SignedArea(const std::vector<Point>& polygon) noexcept {
    double area = 0;
    for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % n];
        area += p.x * q.y - q.x * p.y;
    }
    return area / 2;
}

// A step count from a floating estimate; NaN and infinities (from huge coordinates) must not
// reach the integer conversion.
int ClampedCount(double wanted, int low, int high) noexcept {
    // The negated comparison sends NaN to low as well as values below it. Other values are
    // truncated, e.g. 3.7 in [1, 1000] gives 3; callers pass ceil results.
    if (!(wanted >= low)) return low;
    if (wanted >= high) return high;
    return static_cast<int>(wanted);
}

// A null budget means unlimited. Otherwise PointBudget::Spend throws SvgLimitExceeded when the
// points asked for exceed what remains.
void Spend(PointBudget* budget, std::size_t points) {
    if (budget != nullptr) budget->Spend(points);
}

std::vector<Point> CirclePolygon(Point centre, double radius, double tolerance) {
    int count = 8;
    if (radius > tolerance) count = ClampedCount(std::ceil(kPi / std::acos(1 - tolerance / radius)), 8, 256);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * kPi * i / count;
        points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return points;
}

// Drops each point within 1e-9 of the previous one on both axes. A closed line also loses a last
// point equal to its first, since the closing edge is implied. Remaining neighbours therefore
// differ, and StrokePolygons never normalises a zero-length edge.
std::vector<Point> WithoutRepeats(const Polyline& line) {
    std::vector<Point> points;
    for (const Point& p : line.points) {
        if (points.empty() || std::abs(p.x - points.back().x) > 1e-9 || std::abs(p.y - points.back().y) > 1e-9) {
            points.push_back(p);
        }
    }
    if (line.closed && points.size() > 1 && std::abs(points.front().x - points.back().x) <= 1e-9 &&
        std::abs(points.front().y - points.back().y) <= 1e-9) {
        points.pop_back();
    }
    return points;
}

}  // namespace

// The result applies this transform first and outer second. translate(5, 0).Then(scale 2) maps (1,
// 0) to (6, 0) and then to (12, 0); the formula gives a = 2 and e = 10, which agrees.
Transform Transform::Then(const Transform& outer) const noexcept {
    return {outer.a * a + outer.c * b,     outer.b * a + outer.d * b,     outer.a * c + outer.c * d,
            outer.b * c + outer.d * d,     outer.a * e + outer.c * f + outer.e, outer.b * e + outer.d * f + outer.f};
}

// Area scale of the linear part turned into one length factor: scale(2, 8) gives sqrt(16) = 4, and
// a singular matrix gives 0.
double Transform::ScaleFactor() const noexcept { return std::sqrt(std::abs(a * d - b * c)); }

void AppendArc(Path& path, Point from, double rx, double ry, double x_axis_rotation, bool large_arc, bool sweep,
               Point to) {
    // Coinciding endpoints draw nothing. A zero radius, after taking absolute values, draws a
    // straight line to `to`.
    if (std::abs(from.x - to.x) < 1e-12 && std::abs(from.y - to.y) < 1e-12) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.push_back({SegmentKind::kLine, {}, {}, to});
        return;
    }
    // Endpoint-to-centre conversion: the half difference of the endpoints is rotated into the
    // ellipse's unrotated frame as (x1, y1).
    const double phi = x_axis_rotation * kPi / 180;
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);
    const double dx = (from.x - to.x) / 2;
    const double dy = (from.y - to.y) / 2;
    const double x1 = cos_phi * dx + sin_phi * dy;
    const double y1 = -sin_phi * dx + cos_phi * dy;
    // lambda > 1 means the radii are too small to span the endpoints, so both grow by sqrt(lambda)
    // until the ellipse just reaches. A circle of radius 1 from (0, 0) to (4, 0) has x1 = -2 and
    // lambda = 4, so it grows to radius 2.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    // Rounding can push the numerator slightly below zero after the radii are scaled, so it is
    // clamped; factor places the centre (cx1, cy1) on the chord's perpendicular bisector in the
    // ellipse frame.
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double factor = denominator == 0 ? 0 : std::sqrt(std::max(0.0, numerator / denominator));
    // Of the two possible centres, the one on the negative side is taken when the large-arc and
    // sweep flags are equal; that choice selects the arc the flags ask for.
    if (large_arc == sweep) factor = -factor;
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    // Rotates the centre back out of the ellipse frame and moves it to the endpoints' midpoint.
    const double cx = cos_phi * cx1 - sin_phi * cy1 + (from.x + to.x) / 2;
    const double cy = sin_phi * cx1 + cos_phi * cy1 + (from.y + to.y) / 2;
    // Signed angle from u to v, in (-pi, pi].
    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    // theta1 is the start angle and delta the sweep, both measured on the unit circle of the
    // scaled frame. The corrections make delta's sign follow the sweep flag, so a sweep arc runs
    // with increasing angle.
    const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && delta > 0) delta -= 2 * kPi;
    if (sweep && delta < 0) delta += 2 * kPi;

    // Splits the arc into pieces of at most a quarter turn. The 1e-9 stops an exact quarter from
    // rounding up to two pieces; a half ellipse gives 2.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (kPi / 2) - 1e-9)));
    const double step = delta / pieces;
    // Handle length for a cubic that matches an elliptic piece of angle step, with controls taken
    // along the tangents at both ends. A quarter circle gives 4/3 * tan(pi/8) ≈ 0.5523 of the
    // radius.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto on_ellipse = [&](double t) {
        const double x = rx * std::cos(t);
        const double y = ry * std::sin(t);
        return Point{cos_phi * x - sin_phi * y + cx, sin_phi * x + cos_phi * y + cy};
    };
    const auto derivative = [&](double t) {
        const double x = -rx * std::sin(t);
        const double y = ry * std::cos(t);
        return Point{cos_phi * x - sin_phi * y, sin_phi * x + cos_phi * y};
    };
    double t = theta1;
    for (int i = 0; i < pieces; ++i) {
        const double next = t + step;
        const Point start = on_ellipse(t);
        // The last piece ends exactly at `to`, so trigonometric rounding cannot leave a gap before
        // the next command; its second control still uses the computed end.
        const Point end = i + 1 == pieces ? to : on_ellipse(next);
        path.push_back({SegmentKind::kCubic, Add(start, Mul(derivative(t), k)),
                        Sub(on_ellipse(next), Mul(derivative(next), k)), end});
        t = next;
    }
}

Path ParsePathData(std::string_view data, bool* complete) {
    Path path;
    Scanner scan(data);
    // S and T reflect last_cubic_control and last_quad_control about current. previous keeps the
    // last command in upper case, so a reflection happens only after a curve of the same family.
    Point current, subpath_start, last_cubic_control, last_quad_control;
    char previous = 0;
    // open_subpath records whether a move has been emitted since the last close. Drawing after Z
    // goes through ensure_subpath, which emits an implicit move at current.
    bool open_subpath = false;
    // Turns false at the first error; the segments parsed before it stay in the returned path.
    bool ok = true;
    char command = 0;
    scan.SkipSpace();
    while (!scan.AtEnd()) {
        const char c = scan.Peek();
        // Any letter sets the command, even an unknown one, which then fails in the switch's
        // default branch.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            command = c;
            scan.Advance();
        } else if (command == 0 || command == 'Z' || command == 'z' || !scan.StartsNumber()) {
            ok = false;
            break;
        } else if (command == 'M') {
            command = 'L';  // extra pairs after a move are lines
        } else if (command == 'm') {
            command = 'l';
        }
        // Path data must open with a move: "L 1 1" gives an empty path and complete false.
        if (path.empty() && command != 'M' && command != 'm') {
            ok = false;
            break;
        }
        const bool relative = std::islower(static_cast<unsigned char>(command)) != 0;
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        // Relative pairs are offset by current as it stood when this command began, so all three
        // pairs of a "c" share the same base.
        const Point base = relative ? current : Point{};
        auto point = [&](Point* out) {
            double x = 0, y = 0;
            if (!scan.Number(&x)) return false;
            scan.SkipSeparator();
            if (!scan.Number(&y)) return false;
            scan.SkipSeparator();
            *out = {base.x + x, base.y + y};
            return true;
        };
        auto ensure_subpath = [&] {
            if (!open_subpath) {
                path.push_back({SegmentKind::kMove, {}, {}, current});
                subpath_start = current;
                open_subpath = true;
            }
        };
        // A close is emitted only for an open subpath, so "ZZ" adds one close. current returns to
        // the subpath start in either case.
        if (upper == 'Z') {
            if (open_subpath) path.push_back({SegmentKind::kClose, {}, {}, subpath_start});
            current = subpath_start;
            open_subpath = false;
            scan.SkipSpace();
            previous = 'Z';
            continue;
        }
        bool good = true;
        switch (upper) {
            case 'M': {
                Point p;
                good = point(&p);
                if (good) {
                    current = subpath_start = p;
                    path.push_back({SegmentKind::kMove, {}, {}, p});
                    open_subpath = true;
                }
                break;
            }
            case 'L': {
                Point p;
                good = point(&p);
                if (good) {
                    ensure_subpath();
                    path.push_back({SegmentKind::kLine, {}, {}, p});
                    current = p;
                }
                break;
            }
            case 'H':
            case 'V': {
                double v = 0;
                good = scan.Number(&v);
                scan.SkipSeparator();
                if (good) {
                    ensure_subpath();
                    Point p = current;
                    if (upper == 'H') p.x = relative ? current.x + v : v;
                    else p.y = relative ? current.y + v : v;
                    path.push_back({SegmentKind::kLine, {}, {}, p});
                    current = p;
                }
                break;
            }
            case 'C':
            case 'S': {
                Point c1, c2, p;
                if (upper == 'C') {
                    good = point(&c1) && point(&c2) && point(&p);
                } else {
                    // Reflection applies only after a C or S, in either letter case; otherwise the
                    // first control is the current point.
                    const bool smooth = previous == 'C' || previous == 'S';
                    c1 = smooth ? Sub(Mul(current, 2), last_cubic_control) : current;
                    good = point(&c2) && point(&p);
                }
                if (good) {
                    ensure_subpath();
                    path.push_back({SegmentKind::kCubic, c1, c2, p});
                    last_cubic_control = c2;
                    current = p;
                }
                break;
            }
            case 'Q':
            case 'T': {
                Point q, p;
                if (upper == 'Q') {
                    good = point(&q) && point(&p);
                } else {
                    const bool smooth = previous == 'Q' || previous == 'T';
                    q = smooth ? Sub(Mul(current, 2), last_quad_control) : current;
                    good = point(&p);
                }
                if (good) {
                    ensure_subpath();
                    // A quadratic with control q becomes the cubic whose controls lie two thirds
                    // of the way from each end towards q. From (0,0) to (3,0) with q = (0,3), the
                    // controls are (0,2) and (1,2).
                    path.push_back({SegmentKind::kCubic, Lerp(current, q, 2.0 / 3.0), Lerp(p, q, 2.0 / 3.0), p});
                    last_quad_control = q;
                    current = p;
                }
                break;
            }
            // Only the arc's end point is made relative; radii and rotation are used as read. Each
            // field may be followed by a separator.
            case 'A': {
                double rx = 0, ry = 0, rotation = 0;
                bool large = false, sweep = false;
                Point p;
                good = scan.Number(&rx);
                scan.SkipSeparator();
                good = good && scan.Number(&ry);
                scan.SkipSeparator();
                good = good && scan.Number(&rotation);
                scan.SkipSeparator();
                good = good && scan.Flag(&large);
                scan.SkipSeparator();
                good = good && scan.Flag(&sweep);
                scan.SkipSeparator();
                good = good && point(&p);
                if (good) {
                    ensure_subpath();
                    // Receives absolute endpoints and may append cubics, one line, or nothing.
                    AppendArc(path, current, rx, ry, rotation, large, sweep, p);
                    current = p;
                }
                break;
            }
            default:
                good = false;
        }
        if (!good) {
            ok = false;
            break;
        }
        previous = upper;
        scan.SkipSpace();
    }
    if (complete != nullptr) *complete = ok;
    return path;
}

// Keeps every segment up to and including the first close, which includes any earlier subpaths
// that were left open.
std::optional<Path> CutAfterFirstClose(const Path& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].kind == SegmentKind::kClose) return Path(path.begin(), path.begin() + static_cast<long>(i) + 1);
    }
    return std::nullopt;
}

// Points are transformed before sampling, so tolerance is measured in output units. current stays
// in path units and is transformed at each use.
std::vector<Polyline> Flatten(const Path& path, const Transform& transform, double tolerance, PointBudget* budget) {
    std::vector<Polyline> lines;
    Point current;
    for (const PathSegment& segment : path) {
        switch (segment.kind) {
            case SegmentKind::kMove:
                // A move charges one point, a line two and a cubic its steps plus one.
                Spend(budget, 1);
                lines.push_back({{transform.Apply(segment.p3)}, false});
                current = segment.p3;
                break;
            case SegmentKind::kLine:
                Spend(budget, 2);
                // A line or curve with no move before it starts a polyline at current, which is
                // the origin until a segment sets it.
                if (lines.empty()) lines.push_back({{transform.Apply(current)}, false});
                lines.back().points.push_back(transform.Apply(segment.p3));
                current = segment.p3;
                break;
            case SegmentKind::kCubic: {
                if (lines.empty()) lines.push_back({{transform.Apply(current)}, false});
                const Point p0 = transform.Apply(current);
                const Point p1 = transform.Apply(segment.p1);
                const Point p2 = transform.Apply(segment.p2);
                const Point p3 = transform.Apply(segment.p3);
                // dd is the larger second difference of the control polygon, and n =
                // ceil(sqrt(0.75 * dd / tolerance)) uniform steps keep the deviation within
                // tolerance. dd 48 with tolerance 1 gives 6 steps. A straight cubic (dd 0) gets 1
                // step; zero tolerance gives infinity or NaN, which ClampedCount turns into 1000
                // or 1.
                const double dd = std::max(Length(Add(Sub(p0, Mul(p1, 2)), p2)), Length(Add(Sub(p1, Mul(p2, 2)), p3)));
                const int steps = ClampedCount(std::ceil(std::sqrt(0.75 * dd / tolerance)), 1, 1000);
                Spend(budget, static_cast<std::size_t>(steps) + 1);
                for (int i = 1; i <= steps; ++i) {
                    // t starts above 0 because the curve's start is already the polyline's last
                    // point.
                    const double t = static_cast<double>(i) / steps;
                    const double u = 1 - t;
                    lines.back().points.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                                   u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
                }
                current = segment.p3;
                break;
            }
            case SegmentKind::kClose:
                // Only marks the polyline; the closing edge adds no point here.
                if (!lines.empty()) lines.back().closed = true;
                current = segment.p3;
                // A drawing command after a close starts a new subpath at the same point.
                break;
        }
    }
    return lines;
}

std::vector<Polyline> ApplyDashes(const std::vector<Polyline>& lines, const std::vector<double>& dashes,
                                  double offset, double min_period, PointBudget* budget) {
    std::vector<double> pattern = dashes;
    // An odd count is repeated so that even indices are dashes and odd indices gaps: [5] becomes
    // [5, 5], [1, 2, 3] becomes [1, 2, 3, 1, 2, 3].
    if (pattern.size() % 2 == 1) pattern.insert(pattern.end(), dashes.begin(), dashes.end());
    double total = 0;
    for (double d : pattern) {
        // A negative entry, an empty pattern or a zero total leaves the lines solid and unchanged;
        // these checks run before min_period is tested.
        if (d < 0) return lines;
        total += d;
    }
    if (pattern.empty() || total <= 0) return lines;
    if (!std::isfinite(total) || total < min_period) throw SvgLimitExceeded("SVG dash pattern too short");

    std::vector<Polyline> out;
    for (const Polyline& line : lines) {
        std::vector<Point> points = line.points;
        // A closed line gets its first point appended so its closing edge is dashed too; every
        // output polyline is open.
        if (line.closed && !points.empty()) points.push_back(points.front());
        // The offset is reduced into [0, total), then whole entries are skipped. Offset 7 with [5,
        // 5] leaves phase 2 at index 1, so the line starts in a gap with 3 units left. Zero
        // entries are skipped as well, and total > 0 ends the loop.
        double phase = std::fmod(offset, total);
        if (phase < 0) phase += total;
        std::size_t index = 0;
        while (phase >= pattern[index]) {
            phase -= pattern[index];
            index = (index + 1) % pattern.size();
        }
        double remaining = pattern[index] - phase;
        bool on = index % 2 == 0;
        // Each dash opens a new polyline that starts where the dash begins.
        if (on) out.push_back({{points.empty() ? Point{} : points.front()}, false});
        for (std::size_t i = 1; i < points.size(); ++i) {
            Point from = points[i - 1];
            const Point to = points[i];
            double length = Length(Sub(to, from));
            // While the edge outlasts what is left of the current entry, it is split there, on and
            // off swap, and the next entry loads. A zero entry makes a split at the same point.
            // Every split is charged to the budget.
            while (length > remaining) {
                Spend(budget, 1);
                const Point split = Lerp(from, to, remaining / length);
                if (on) out.back().points.push_back(split);
                length -= remaining;
                from = split;
                index = (index + 1) % pattern.size();
                remaining = pattern[index];
                on = !on;
                if (on) out.push_back({{split}, false});
            }
            // The leftover carries into the next edge, so dashes run around corners.
            remaining -= length;
            Spend(budget, 1);
            if (on) out.back().points.push_back(to);
        }
    }
    // Drops pieces with fewer than two points, such as a dash that began exactly at a line's end.
    std::erase_if(out, [](const Polyline& l) { return l.points.size() < 2; });
    return out;
}

std::vector<std::vector<Point>> StrokePolygons(const std::vector<Polyline>& lines, const StrokeStyle& style,
                                               double tolerance, PointBudget* budget) {
    std::vector<std::vector<Point>> polygons;
    const double hw = style.width / 2;
    // Zero or negative width yields no polygons.
    if (hw <= 0) return polygons;
    // spend_new charges each polygon's point count exactly once, after it is added. Calling it
    // inside the loops keeps the check close to where polygons grow.
    std::size_t counted = 0;  // polygons already spent from the budget
    auto spend_new = [&] {
        for (; counted < polygons.size(); ++counted) Spend(budget, polygons[counted].size());
    };
    // direction is the unit vector pointing out of the line end. A butt cap adds nothing, a square
    // cap a rectangle hw deep beyond the end, and a round cap a full circle polygon.
    auto cap = [&](Point end, Point direction) {
        if (style.cap == LineCap::kRound) {
            polygons.push_back(CirclePolygon(end, hw, tolerance));
        } else if (style.cap == LineCap::kSquare) {
            const Point n{-direction.y * hw, direction.x * hw};
            const Point out = Mul(direction, hw);
            polygons.push_back({Add(end, n), Add(Add(end, n), out), Add(Sub(end, n), out), Sub(end, n)});
        }
    };
    for (const Polyline& line : lines) {
        spend_new();
        const std::vector<Point> points = WithoutRepeats(line);
        if (points.size() == 1) {
            // A zero-length subpath shows only its caps.
            if (style.cap == LineCap::kRound) polygons.push_back(CirclePolygon(points[0], hw, tolerance));
            // With no direction to follow, the square cap becomes an axis-aligned square one
            // stroke width wide.
            if (style.cap == LineCap::kSquare) {
                const Point p = points[0];
                polygons.push_back({{p.x - hw, p.y - hw}, {p.x + hw, p.y - hw}, {p.x + hw, p.y + hw}, {p.x - hw, p.y + hw}});
            }
            continue;
        }
        if (points.empty()) continue;
        // A closed line needs three distinct points; a closed two-point line is stroked as open,
        // with caps.
        const bool closed = line.closed && points.size() > 2;
        const std::size_t segment_count = closed ? points.size() : points.size() - 1;
        std::vector<Point> directions(segment_count);
        // Each segment becomes a full-width rectangle, offset by ±n from both ends; the last
        // segment of a closed line wraps to the first point.
        for (std::size_t i = 0; i < segment_count; ++i) {
            const Point d = Sub(points[(i + 1) % points.size()], points[i]);
            directions[i] = Mul(d, 1 / Length(d));
            const Point n{-directions[i].y * hw, directions[i].x * hw};
            const Point& a = points[i];
            const Point& b = points[(i + 1) % points.size()];
            polygons.push_back({Add(a, n), Add(b, n), Sub(b, n), Sub(a, n)});
            spend_new();
        }
        // Joins go on the interior vertices of an open line and on every vertex of a closed one.
        // d1 is the incoming direction and d2 the outgoing one.
        const std::size_t first_join = closed ? 0 : 1;
        for (std::size_t i = first_join; i < points.size() - (closed ? 0 : 1); ++i) {
            const Point d1 = directions[(i + segment_count - 1) % segment_count];
            const Point d2 = directions[i % segment_count];
            const Point& v = points[i];
            spend_new();
            if (style.join == LineJoin::kRound) {
                polygons.push_back(CirclePolygon(v, hw, tolerance));
                continue;
            }
            // The cross product's sign gives the turn direction. side puts o1 and o2 on the outer
            // side of the turn, where the two rectangles leave a wedge.
            const double cross = d1.x * d2.y - d1.y * d2.x;
            if (std::abs(cross) < 1e-12) continue;  // straight on, or a full turn that only a round join fills
            const double side = cross > 0 ? -1 : 1;
            const Point o1 = Add(v, Mul(Point{-d1.y, d1.x}, hw * side));
            const Point o2 = Add(v, Mul(Point{-d2.y, d2.x}, hw * side));
            const double cos_turn = d1.x * d2.x + d1.y * d2.y;
            // With turn angle θ, (1 + cos θ) / 2 = cos²(θ/2), so ratio = 1 / cos(θ/2), the miter
            // length over the stroke width. A right-angle turn gives sqrt(2) ≈ 1.414, within the
            // default limit of 4.
            const double ratio = 1 / std::sqrt(std::max(1e-12, (1 + cos_turn) / 2));
            if (style.join == LineJoin::kMiter && ratio <= style.miter_limit) {
                const Point bisector = Add(Sub(o1, v), Sub(o2, v));
                // The tip lies hw * ratio from the vertex along the bisector of the two offsets.
                const Point tip = Add(v, Mul(bisector, hw * ratio / Length(bisector)));
                polygons.push_back({v, o1, tip, o2});
            } else {
                // Bevel joins, and miters past the limit, fill the wedge with a triangle.
                polygons.push_back({v, o1, o2});
            }
        }
        if (!closed) {
            // The start cap's direction is reversed so it points out of the line.
            cap(points.front(), Mul(directions.front(), -1));
            cap(points.back(), directions.back());
        }
    }
    spend_new();
    // Reverses every polygon with negative signed area, so all wind the same way and overlaps add
    // under a non-zero fill instead of cancelling.
    for (auto& polygon : polygons) {
        if (SignedArea(polygon) < 0) std::reverse(polygon.begin(), polygon.end());
    }
    return polygons;
}

// Stops at the first token that is not a number and returns the values read so far. A trailing
// comma such as "1,2," still counts as complete, and empty text gives an empty, complete list.
std::vector<double> ParseNumberList(std::string_view text, bool* complete) {
    std::vector<double> values;
    Scanner scan(text);
    scan.SkipSpace();
    bool ok = true;
    while (!scan.AtEnd()) {
        double v = 0;
        if (!scan.Number(&v)) {
            ok = false;
            break;
        }
        values.push_back(v);
        scan.SkipSeparator();
    }
    if (complete != nullptr) *complete = ok;
    return values;
}

std::optional<Transform> ParseTransformList(std::string_view text) {
    Transform result;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && (IsGeometrySpace(text[at]) || text[at] == ',')) ++at;
        if (at >= text.size()) break;
        const std::size_t name_start = at;
        while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
        const std::string_view name = text.substr(name_start, at - name_start);
        while (at < text.size() && IsGeometrySpace(text[at])) ++at;
        if (at >= text.size() || text[at] != '(') return std::nullopt;
        // The arguments end at the first ')' and must all parse as numbers.
        const std::size_t close = text.find(')', at);
        if (close == std::string_view::npos) return std::nullopt;
        bool complete = false;
        const std::vector<double> v = ParseNumberList(text.substr(at + 1, close - at - 1), &complete);
        if (!complete) return std::nullopt;
        at = close + 1;
        Transform t;
        const std::size_t n = v.size();
        // Each function accepts only its listed argument counts. Any other count or an unknown
        // name makes the whole list nullopt; empty text gives the identity.
        if (name == "matrix" && n == 6) {
            t = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            t.e = v[0];
            t.f = n == 2 ? v[1] : 0;
        } else if (name == "scale" && (n == 1 || n == 2)) {
            t.a = v[0];
            t.d = n == 2 ? v[1] : v[0];
        } else if (name == "rotate" && (n == 1 || n == 3)) {
            const double r = v[0] * kPi / 180;
            const Transform rotation{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
            if (n == 3) {
                // rotate(a, cx, cy) moves the centre to the origin, rotates, then moves back; in a
                // Then chain the leftmost transform runs first.
                t = Transform{1, 0, 0, 1, -v[1], -v[2]}.Then(rotation).Then(Transform{1, 0, 0, 1, v[1], v[2]});
            } else {
                t = rotation;
            }
        } else if (name == "skewX" && n == 1) {
            // Skew angles are in degrees, as with rotate.
            t.c = std::tan(v[0] * kPi / 180);
        } else if (name == "skewY" && n == 1) {
            t.b = std::tan(v[0] * kPi / 180);
        } else {
            return std::nullopt;
        }
        // "A B" applies B first, so each new function goes innermost.
        result = t.Then(result);
    }
    return result;
}

// Measures the path in its own units from points flattened at tolerance 0.01, with no budget, so
// curves are bounded by sampled points rather than by their control points. A path that yields no
// points stays empty.
Bounds PathBounds(const Path& path) {
    Bounds bounds;
    for (const Polyline& line : Flatten(path, Transform{}, 0.01)) {
        for (const Point& p : line.points) {
            if (bounds.empty) {
                bounds = {p.x, p.y, p.x, p.y, false};
            } else {
                bounds.left = std::min(bounds.left, p.x);
                bounds.top = std::min(bounds.top, p.y);
                bounds.right = std::max(bounds.right, p.x);
                bounds.bottom = std::max(bounds.bottom, p.y);
            }
        }
    }
    return bounds;
}

}  // namespace brisel::photoshop_icons::svg
