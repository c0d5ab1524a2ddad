/*
 * Turns a parsed SVG document into a flat Scene of draw items. BuildScene creates a SceneBuilder,
 * which maps the root viewBox onto the requested viewport and then walks the element tree depth
 * first. Each rendered element copies its parent's Style, overlays its own presentation properties
 * and composes its transform. It then recurses into container children, expands a use reference,
 * or turns a basic shape into a Path whose fill and stroke resolve to solid colours or gradients.
 * Opacity below one brackets an element's output in begin and end group items, and counters on the
 * builder throw SvgLimitExceeded once elements, nesting, groups, segments or items pass their
 * caps.
 */
#include "native/photoshop_icons/svg_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brisel::photoshop_icons::svg {
namespace {

// Pairs a lowercase colour name with its packed 0xRRGGBB value, which FromRgb unpacks. ParseColor
// compares names only after lowercasing its input, so every entry must be lowercase.
struct NamedColor {
    const char* name;
    std::uint32_t rgb;
};

// The CSS named colours.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF}, {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0}, {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xADFF2F},
    {"grey", 0x808080}, {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2}, {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6},
    {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F},
    {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072}, {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D}, {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4}, {"tan", 0xD2B48C}, {"teal", 0x008080},
    {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// Caps how many nested use expansions Visit follows and how many href hops GradientAttribute and
// GradientStops take, so reference cycles end instead of recursing forever.
constexpr int kMaxUseDepth = 16;

// Only space, tab, line feed and carriage return count as whitespace; other control characters
// stay part of a value.
bool IsSceneSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns a view into the same buffer, so the result must not outlive the string it came from; an
// all-space input yields an empty view.
std::string_view TrimSceneText(std::string_view text) {
    while (!text.empty() && IsSceneSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSceneSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Lowercases byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values; ParseColor relies on it so "RGB(" and "Red" match.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Gives 0 to 15 for a hex digit in either case, or -1 for anything else, which makes ParseColor
// reject the whole colour.
int HexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Unpacks 0xRRGGBB into channels in 0..1, e.g. 0xFF8000 gives 1, 128/255 ≈ 0.502 and 0.
Color FromRgb(std::uint32_t rgb, double alpha = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// Chooses which viewport size a percentage refers to; kDiagonal serves radii, stroke widths and
// dash offsets.
enum class Axis { kX, kY, kDiagonal };

// A length in user units: a number with an optional absolute unit, or a percentage of the
// viewport along the axis.
std::optional<double> ParseLength(std::string_view text, Axis axis, double viewport_width, double viewport_height) {
    text = TrimSceneText(text);
    bool complete = false;
    // The unit is the trailing run of letters and '%' found by walking back from the end, so
    // "12.5mm" splits into "12.5" and "mm"; the remainder must parse as exactly one number or the
    // whole length is rejected.
    std::size_t unit_at = text.size();
    while (unit_at > 0 && (std::isalpha(static_cast<unsigned char>(text[unit_at - 1])) || text[unit_at - 1] == '%')) {
        --unit_at;
    }
    const std::string_view unit = text.substr(unit_at);
    const std::vector<double> numbers = ParseNumberList(text.substr(0, unit_at), &complete);
    if (!complete || numbers.size() != 1) return std::nullopt;
    const double v = numbers[0];
    if (unit.empty() || unit == "px") return v;
    if (unit == "%") {
        // On kDiagonal the reference is sqrt((w² + h²) / 2). A 300 by 400 viewport gives
        // sqrt(125000) ≈ 353.55, so "10%" is about 35.36; on kX with width 200, "10%" is 20.
        const double reference = axis == Axis::kX   ? viewport_width
                                 : axis == Axis::kY ? viewport_height
                                                    : std::sqrt((viewport_width * viewport_width +
                                                                 viewport_height * viewport_height) / 2);
        return v * reference / 100;
    }
    // Absolute units convert at 96 user units per inch: "12pt" gives 16, "1in" 96, "25.4mm" 96. em
    // is a fixed 16 because no font size is tracked, and any other unit returns nullopt.
    if (unit == "pt") return v * 4.0 / 3.0;
    if (unit == "pc") return v * 16;
    if (unit == "mm") return v * 96 / 25.4;
    if (unit == "cm") return v * 96 / 2.54;
    if (unit == "in") return v * 96;
    if (unit == "em") return v * 16;
    return std::nullopt;
}

// A number, or a percentage as a fraction (gradient offsets, opacities, bounding-box units).
std::optional<double> ParseNumberOrPercent(std::string_view text) {
    text = TrimSceneText(text);
    // A single trailing '%' divides by 100, so "50%" gives 0.5 while "0.5" stays 0.5; callers
    // clamp where they need a range.
    const bool percent = !text.empty() && text.back() == '%';
    if (percent) text.remove_suffix(1);
    bool complete = false;
    const std::vector<double> numbers = ParseNumberList(text, &complete);
    if (!complete || numbers.size() != 1) return std::nullopt;
    return percent ? numbers[0] / 100 : numbers[0];
}

// A parsed but unresolved paint. For kUrl, url holds the fragment id without '#', and the fallback
// pair holds whatever followed url() for ResolvePaint to use when the id does not name a gradient.
struct PaintSpec {
    enum class Kind { kNone, kColor, kCurrentColor, kUrl };
    Kind kind = Kind::kNone;
    Color color;
    std::string url;
    Kind fallback_kind = Kind::kNone;  // after a url that cannot be used
    Color fallback_color;
};

// Returns nullopt for text that is none of "none", currentColor, a fragment url or a colour, and
// ApplyInherited then keeps the inherited paint; "none" gives the default spec of kind kNone.
std::optional<PaintSpec> ParsePaint(std::string_view text) {
    text = TrimSceneText(text);
    PaintSpec spec;
    if (text == "none") return spec;
    // Matched case-sensitively, unlike colour names, which ParseColor lowercases.
    if (text == "currentColor") {
        spec.kind = PaintSpec::Kind::kCurrentColor;
        return spec;
    }
    if (text.starts_with("url(")) {
        const std::size_t close = text.find(')');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view reference = TrimSceneText(text.substr(4, close - 4));
        // Quotes around the reference are stripped, so url('#g') and url("#g") both work; only
        // references starting with '#' are accepted, and any other url rejects the whole paint.
        if (!reference.empty() && (reference.front() == '"' || reference.front() == '\'')) {
            reference = reference.substr(1, reference.size() >= 2 ? reference.size() - 2 : 0);
        }
        if (!reference.starts_with("#")) return std::nullopt;
        spec.kind = PaintSpec::Kind::kUrl;
        spec.url = std::string(reference.substr(1));
        // Text after the closing parenthesis, as in "url(#g) red", becomes the fallback; if it is
        // empty or unparseable, fallback_kind stays kNone and an unresolvable url then paints
        // nothing.
        const std::string_view fallback = TrimSceneText(text.substr(close + 1));
        if (fallback == "currentColor") {
            spec.fallback_kind = PaintSpec::Kind::kCurrentColor;
        } else if (const auto color = ParseColor(fallback)) {
            spec.fallback_kind = PaintSpec::Kind::kColor;
            spec.fallback_color = *color;
        }
        return spec;
    }
    const auto color = ParseColor(text);
    if (!color) return std::nullopt;
    spec.kind = PaintSpec::Kind::kColor;
    spec.color = *color;
    return spec;
}

// The inherited drawing state, copied from parent to child in Visit. Fill starts as opaque black
// and stroke as kNone, and color is what currentColor resolves to. visible gates only leaf shapes,
// so a child of a hidden group can show itself again.
struct Style {
    PaintSpec fill{PaintSpec::Kind::kColor, Color{0, 0, 0, 1}, {}, PaintSpec::Kind::kNone, {}};
    PaintSpec stroke;
    double fill_opacity = 1;
    double stroke_opacity = 1;
    bool even_odd = false;
    StrokeStyle stroke_style;
    Color color{0, 0, 0, 1};
    bool visible = true;
};

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Walks one Document once, appending DrawItems to the Scene it was given. Its counters accumulate
// over the whole walk and are never reset.
class SceneBuilder {
public:
    SceneBuilder(const Document& document, Scene& scene) : document_(document), scene_(scene) {}

    // A valid viewBox (four numbers, positive width and height) maps the root onto the requested
    // viewport and replaces the size used for percentages with the viewBox size. Otherwise the
    // base transform stays identity and percentages refer to the requested size.
    void Build(double viewport_width, double viewport_height) {
        const Element& root = *document_.root;
        viewport_width_ = viewport_width;
        viewport_height_ = viewport_height;
        Transform base;
        if (const std::string* view_box = root.Attribute("viewBox")) {
            bool complete = false;
            const std::vector<double> box = ParseNumberList(*view_box, &complete);
            if (complete && box.size() == 4 && box[2] > 0 && box[3] > 0) {
                const std::string* aspect = root.Attribute("preserveAspectRatio");
                base = ViewBoxTransform(box[0], box[1], box[2], box[3], aspect ? *aspect : "", viewport_width,
                                        viewport_height);
                viewport_width_ = box[2];
                viewport_height_ = box[3];
            }
        }
        Style style;
        Visit(root, style, base, 0, true);
    }

private:
    // Treats "inherit" as absent, so the caller leaves the value already copied from the parent
    // style in place.
    const std::string* Prop(const Element& e, std::string_view name) const {
        const std::string* value = e.Property(name);
        if (value != nullptr && TrimSceneText(*value) == "inherit") return nullptr;
        return value;
    }

    // Overlays this element's properties onto a copy of the parent style. A value that fails to
    // parse or is out of range, such as a negative stroke-width, a miter limit below 1 or an
    // unknown keyword, leaves the inherited value unchanged.
    void ApplyInherited(const Element& e, Style& s) const {
        if (const std::string* v = Prop(e, "color")) {
            if (const auto c = ParseColor(*v)) s.color = *c;
        }
        if (const std::string* v = Prop(e, "fill")) {
            if (const auto p = ParsePaint(*v)) s.fill = *p;
        }
        if (const std::string* v = Prop(e, "stroke")) {
            if (const auto p = ParsePaint(*v)) s.stroke = *p;
        }
        if (const std::string* v = Prop(e, "fill-opacity")) {
            if (const auto o = ParseNumberOrPercent(*v)) s.fill_opacity = Clamp01(*o);
        }
        if (const std::string* v = Prop(e, "stroke-opacity")) {
            if (const auto o = ParseNumberOrPercent(*v)) s.stroke_opacity = Clamp01(*o);
        }
        if (const std::string* v = Prop(e, "fill-rule")) {
            const std::string_view rule = TrimSceneText(*v);
            if (rule == "evenodd") s.even_odd = true;
            if (rule == "nonzero") s.even_odd = false;
        }
        if (const std::string* v = Prop(e, "stroke-width")) {
            if (const auto w = ParseLength(*v, Axis::kDiagonal, viewport_width_, viewport_height_); w && *w >= 0) {
                s.stroke_style.width = *w;
            }
        }
        if (const std::string* v = Prop(e, "stroke-linecap")) {
            const std::string_view cap = TrimSceneText(*v);
            if (cap == "butt") s.stroke_style.cap = LineCap::kButt;
            if (cap == "round") s.stroke_style.cap = LineCap::kRound;
            if (cap == "square") s.stroke_style.cap = LineCap::kSquare;
        }
        if (const std::string* v = Prop(e, "stroke-linejoin")) {
            const std::string_view join = TrimSceneText(*v);
            // miter-clip and arcs have no join of their own here and fall back to kMiter.
            if (join == "miter" || join == "miter-clip" || join == "arcs") s.stroke_style.join = LineJoin::kMiter;
            if (join == "round") s.stroke_style.join = LineJoin::kRound;
            if (join == "bevel") s.stroke_style.join = LineJoin::kBevel;
        }
        if (const std::string* v = Prop(e, "stroke-miterlimit")) {
            bool complete = false;
            const auto n = ParseNumberList(*v, &complete);
            if (complete && n.size() == 1 && n[0] >= 1) s.stroke_style.miter_limit = n[0];
        }
        if (const std::string* v = Prop(e, "stroke-dasharray")) {
            // "none" clears the dash list; a malformed list keeps the parent's dashes.
            if (TrimSceneText(*v) == "none") {
                s.stroke_style.dashes.clear();
            } else {
                bool complete = false;
                auto dashes = ParseNumberList(*v, &complete);
                if (complete) s.stroke_style.dashes = std::move(dashes);
            }
        }
        if (const std::string* v = Prop(e, "stroke-dashoffset")) {
            if (const auto o = ParseLength(*v, Axis::kDiagonal, viewport_width_, viewport_height_)) {
                s.stroke_style.dash_offset = *o;
            }
        }
        if (const std::string* v = Prop(e, "visibility")) {
            const std::string_view visibility = TrimSceneText(*v);
            // Only hidden and collapse hide; any other value, unknown ones included, makes the
            // element visible again.
            s.visible = visibility != "hidden" && visibility != "collapse";
        }
    }

    // Reads a geometry attribute, not a style property, as a length against the current viewport.
    // A missing or unparseable attribute yields fallback, which callers set to -1 to tell "not
    // given" apart from 0.
    double Length(const Element& e, std::string_view name, Axis axis, double fallback = 0) const {
        const std::string* v = e.Attribute(name);
        if (v == nullptr) return fallback;
        return ParseLength(*v, axis, viewport_width_, viewport_height_).value_or(fallback);
    }

    // Used only for non-root elements; Visit composes the result with the parent's transform.
    Transform OwnTransform(const Element& e) const {
        const std::string* v = e.Attribute("transform");
        if (v == nullptr) return {};
        // An invalid transform list disables the element's transform, as browsers do.
        return ParseTransformList(*v).value_or(Transform{});
    }

    // Renders one element and its subtree. Limits are checked on entry, so elements reached again
    // through use count each time. The DepthScope is built before any early return, so depth_
    // drops back on every exit path, exceptions included.
    void Visit(const Element& e, const Style& parent, const Transform& parent_transform, int use_depth, bool is_root) {
        if (++visited_ > kMaxSceneElements) throw SvgLimitExceeded("SVG references expand to too many elements");
        if (depth_ >= kMaxSceneDepth) throw SvgLimitExceeded("SVG elements nested too deeply");
        const DepthScope nesting(depth_);
        // display:none ends the subtree before its style or children are read; this reads Property
        // directly, so "inherit" gets no special handling here.
        const std::string* display = e.Property("display");
        if (display != nullptr && TrimSceneText(*display) == "none") return;
        // These elements are never drawn where they appear: symbol content is drawn only through
        // use, and gradients only when a paint url names them.
        static const char* const kNotRendered[] = {"defs", "style", "title", "desc", "metadata", "symbol",
                                                  "linearGradient", "radialGradient", "clipPath", "mask",
                                                  "pattern", "marker", "filter", "script", "text"};
        for (const char* name : kNotRendered) {
            if (e.name == name) return;
        }
        Style style = parent;
        ApplyInherited(e, style);
        // The style is finished before transform and opacity are looked at. The root keeps
        // parent_transform as given, so its own transform attribute is not combined with the
        // viewBox mapping from Build.
        Transform transform = is_root ? parent_transform : OwnTransform(e).Then(parent_transform);

        // Opacity is not part of Style: it belongs to this element alone and reaches descendants
        // only through the group that brackets their items. A value of zero or below skips the
        // whole subtree.
        double opacity = 1;
        if (const std::string* v = e.Property("opacity")) {
            if (const auto o = ParseNumberOrPercent(*v)) opacity = Clamp01(*o);
        }
        if (opacity <= 0) return;
        // Only opacity strictly between 0 and 1 opens a group. group_depth_ is checked before the
        // begin item is added and raised afterwards by group_nesting, which counts only when group
        // is true.
        const bool group = opacity < 1;
        if (group) {
            if (group_depth_ >= kMaxOpacityGroupDepth) throw SvgLimitExceeded("SVG opacity groups nested too deeply");
            AddItem({DrawItem::Kind::kBeginGroup, {}, {}, {}, 1, false, {}, 1, {}, opacity});
        }
        const DepthScope group_nesting(group_depth_, group);

        // Containers pass their finished style and transform to each child; a nested svg first
        // adds its own position and viewBox mapping to the accumulated transform.
        if (e.name == "svg" || e.name == "g" || e.name == "a" || e.name == "switch") {
            if (e.name == "svg" && !is_root) transform = NestedViewport(e).Then(transform);
            for (const auto& child : e.children) Visit(*child, style, transform, use_depth, false);
        } else if (e.name == "use") {
            const std::string* href = e.Href();
            // Only fragment references are followed, and only while use_depth is below
            // kMaxUseDepth; each expansion adds one, so chains of use referencing use stop after
            // 16 levels.
            if (href != nullptr && href->starts_with("#") && use_depth < kMaxUseDepth) {
                const Element* target = document_.FindById(std::string_view(*href).substr(1));
                // x and y form a pure translation, using the same layout ViewBoxTransform returns,
                // where the last two entries are the offset.
                const Transform offset{1, 0, 0, 1, Length(e, "x", Axis::kX), Length(e, "y", Axis::kY)};
                // IsAncestor rejects a target that contains this use, which would otherwise
                // re-enter it at once. The target is styled from this use's style, not from its
                // own ancestors.
                if (target != nullptr && !IsAncestor(*target, e)) {
                    // A symbol's children are visited directly because Visit skips symbol itself;
                    // any other target is visited whole, so a target inside defs still draws.
                    if (target->name == "symbol") {
                        for (const auto& child : target->children) {
                            Visit(*child, style, offset.Then(transform), use_depth + 1, false);
                        }
                    } else {
                        Visit(*target, style, offset.Then(transform), use_depth + 1, false);
                    }
                }
            }
        } else if (style.visible) {
            Path path = ShapePath(e);
            // Counted whether or not the shape paints: a reference repeats the parsing too.
            path_segments_ += path.size();
            if (path_segments_ > kMaxScenePathSegments) throw SvgLimitExceeded("SVG scene has too many path segments");
            if (!path.empty()) EmitShape(std::move(path), style, transform);
        }
        // Carries the same opacity as the begin item. It is reached only when Visit finishes
        // normally, since every limit failure throws and aborts the build.
        if (group) AddItem({DrawItem::Kind::kEndGroup, {}, {}, {}, 1, false, {}, 1, {}, opacity});
    }

    // Raises the referenced counter on construction only when counts is true and undoes exactly
    // that on destruction; copying is deleted so the decrement cannot run twice.
    struct DepthScope {
        explicit DepthScope(int& depth, bool counts = true) : depth_(depth), counts_(counts) { depth_ += counts_ ? 1 : 0; }
        ~DepthScope() { depth_ -= counts_ ? 1 : 0; }
        DepthScope(const DepthScope&) = delete;
        DepthScope& operator=(const DepthScope&) = delete;
        int& depth_;
        bool counts_;
    };

    // Every item counts toward kMaxSceneItems, group begin and end markers included.
    void AddItem(DrawItem item) {
        if (scene_.items.size() >= kMaxSceneItems) throw SvgLimitExceeded("SVG scene has too many shapes");
        scene_.items.push_back(std::move(item));
    }

    // Walks parent links upward starting at e itself, so a use that references itself is also
    // caught.
    static bool IsAncestor(const Element& maybe_ancestor, const Element& e) {
        for (const Element* at = &e; at != nullptr; at = at->parent) {
            if (at == &maybe_ancestor) return true;
        }
        return false;
    }

    // width and height default to the current viewport size and matter only when a valid viewBox
    // is present. The viewBox mapping is composed with the x/y translation through Then.
    Transform NestedViewport(const Element& e) const {
        const double x = Length(e, "x", Axis::kX);
        const double y = Length(e, "y", Axis::kY);
        const double w = Length(e, "width", Axis::kX, viewport_width_);
        const double h = Length(e, "height", Axis::kY, viewport_height_);
        Transform t{1, 0, 0, 1, x, y};
        if (const std::string* view_box = e.Attribute("viewBox")) {
            bool complete = false;
            const std::vector<double> box = ParseNumberList(*view_box, &complete);
            if (complete && box.size() == 4 && box[2] > 0 && box[3] > 0) {
                const std::string* aspect = e.Attribute("preserveAspectRatio");
                t = ViewBoxTransform(box[0], box[1], box[2], box[3], aspect ? *aspect : "", w, h).Then(t);
            }
        }
        return t;
    }

    // Builds the outline of a basic shape in the element's own coordinates. The close lambda
    // copies the first segment's point, so it must only be called after move has added one.
    Path ShapePath(const Element& e) const {
        Path path;
        auto move = [&](double x, double y) { path.push_back({SegmentKind::kMove, {}, {}, {x, y}}); };
        auto line = [&](double x, double y) { path.push_back({SegmentKind::kLine, {}, {}, {x, y}}); };
        auto close = [&] { path.push_back({SegmentKind::kClose, {}, {}, path.front().p3}); };
        // Starts at the rightmost point and adds four quarter arcs through the bottom, left and
        // top points. A non-positive radius adds nothing, so the path stays empty and no item is
        // emitted.
        auto ellipse = [&](double cx, double cy, double rx, double ry) {
            if (rx <= 0 || ry <= 0) return;
            move(cx + rx, cy);
            AppendArc(path, {cx + rx, cy}, rx, ry, 0, false, true, {cx, cy + ry});
            AppendArc(path, {cx, cy + ry}, rx, ry, 0, false, true, {cx - rx, cy});
            AppendArc(path, {cx - rx, cy}, rx, ry, 0, false, true, {cx, cy - ry});
            AppendArc(path, {cx, cy - ry}, rx, ry, 0, false, true, {cx + rx, cy});
            close();
        };
        if (e.name == "path") {
            // A missing d attribute leaves the path empty.
            if (const std::string* d = e.Attribute("d")) path = ParsePathData(*d);
        } else if (e.name == "rect") {
            const double x = Length(e, "x", Axis::kX), y = Length(e, "y", Axis::kY);
            const double w = Length(e, "width", Axis::kX), h = Length(e, "height", Axis::kY);
            if (w <= 0 || h <= 0) return path;
            // A missing or negative radius takes the other, and both become 0 when neither is
            // usable; each is then capped at half its side. E.g. rx="5" alone on an 8 by 20 rect
            // gives ry 5, then rx = min(5, 4) = 4 and ry stays 5.
            const bool has_rx = e.Attribute("rx") != nullptr, has_ry = e.Attribute("ry") != nullptr;
            double rx = Length(e, "rx", Axis::kX, -1), ry = Length(e, "ry", Axis::kY, -1);
            if (!has_rx || rx < 0) rx = has_ry && ry >= 0 ? ry : 0;
            if (!has_ry || ry < 0) ry = rx;
            rx = std::min(rx, w / 2);
            ry = std::min(ry, h / 2);
            // A zero radius gives a plain four-line rectangle; otherwise straight edges alternate
            // with corner arcs, starting rx along the top edge and heading right.
            if (rx <= 0 || ry <= 0) {
                move(x, y);
                line(x + w, y);
                line(x + w, y + h);
                line(x, y + h);
                close();
            } else {
                move(x + rx, y);
                line(x + w - rx, y);
                AppendArc(path, {x + w - rx, y}, rx, ry, 0, false, true, {x + w, y + ry});
                line(x + w, y + h - ry);
                AppendArc(path, {x + w, y + h - ry}, rx, ry, 0, false, true, {x + w - rx, y + h});
                line(x + rx, y + h);
                AppendArc(path, {x + rx, y + h}, rx, ry, 0, false, true, {x, y + h - ry});
                line(x, y + ry);
                AppendArc(path, {x, y + ry}, rx, ry, 0, false, true, {x + rx, y});
                close();
            }
        } else if (e.name == "circle") {
            // Percentage radii use the diagonal reference.
            const double r = Length(e, "r", Axis::kDiagonal);
            ellipse(Length(e, "cx", Axis::kX), Length(e, "cy", Axis::kY), r, r);
        } else if (e.name == "ellipse") {
            // Missing radii arrive as -1; when both are missing both stay -1, and ellipse draws
            // nothing.
            double rx = Length(e, "rx", Axis::kX, -1), ry = Length(e, "ry", Axis::kY, -1);
            if (rx < 0) rx = ry;  // SVG 2: "auto" takes the other radius
            if (ry < 0) ry = rx;
            ellipse(Length(e, "cx", Axis::kX), Length(e, "cy", Axis::kY), rx, ry);
        } else if (e.name == "line") {
            // Missing endpoints default to 0.
            move(Length(e, "x1", Axis::kX), Length(e, "y1", Axis::kY));
            line(Length(e, "x2", Axis::kX), Length(e, "y2", Axis::kY));
        } else if (e.name == "polyline" || e.name == "polygon") {
            const std::string* points = e.Attribute("points");
            if (points == nullptr) return path;
            std::vector<double> v = ParseNumberList(*points);
            if (v.size() % 2 == 1) v.pop_back();  // an odd coordinate ends the list, as browsers do
            // Fewer than two points give no shape. E.g. "0 0 10 0 10" loses its trailing 10 and
            // draws one segment from (0,0) to (10,0).
            if (v.size() < 4) return path;
            move(v[0], v[1]);
            for (std::size_t i = 2; i + 1 < v.size(); i += 2) line(v[i], v[i + 1]);
            // Only polygon gets a closing segment back to the first point; polyline stays open.
            if (e.name == "polygon") close();
        }
        return path;
    }

    // Paints are resolved against the untransformed path bounds, so bounding-box gradients follow
    // the shape in its own coordinates. The item is dropped when fill and stroke both resolve to
    // none, e.g. when no paint is set or a bounding-box gradient meets a zero-area shape.
    void EmitShape(Path path, const Style& style, const Transform& transform) {
        DrawItem item;
        item.kind = DrawItem::Kind::kShape;
        const Bounds bounds = PathBounds(path);
        item.fill = ResolvePaint(style.fill, style, bounds);
        item.stroke = ResolvePaint(style.stroke, style, bounds);
        item.fill_opacity = style.fill_opacity;
        item.stroke_opacity = style.stroke_opacity;
        item.even_odd = style.even_odd;
        item.stroke_style = style.stroke_style;
        item.transform = transform;
        item.path = std::move(path);
        if (item.fill.kind == Paint::Kind::kNone && item.stroke.kind == Paint::Kind::kNone) return;
        AddItem(std::move(item));
    }

    // Looks up an attribute on the gradient and, if it is absent, on the gradient its href names,
    // for at most kMaxUseDepth hops. The nearest gradient that sets the attribute wins; a missing
    // or non-fragment href ends the search with nullptr.
    const std::string* GradientAttribute(const Element* gradient, std::string_view name, int depth = 0) const {
        for (; gradient != nullptr && depth < kMaxUseDepth; ++depth) {
            if (const std::string* v = gradient->Attribute(name)) return v;
            const std::string* href = gradient->Href();
            gradient = href != nullptr && href->starts_with("#") ? document_.FindById(std::string_view(*href).substr(1))
                                                                  : nullptr;
        }
        return nullptr;
    }

    // Takes the stops of the first gradient in the href chain that has any stop children; stops on
    // referenced gradients are ignored once the current one has its own.
    std::vector<GradientStop> GradientStops(const Element* gradient) const {
        for (int depth = 0; gradient != nullptr && depth < kMaxUseDepth; ++depth) {
            std::vector<GradientStop> stops;
            for (const auto& child : gradient->children) {
                if (child->name != "stop") continue;
                GradientStop stop;
                // Offsets are clamped to 0..1 and never decrease: stops at 0.6 then 0.2 become 0.6
                // and 0.6. A missing offset starts at 0 and is raised to the previous one.
                if (const std::string* v = child->Property("offset")) stop.offset = Clamp01(ParseNumberOrPercent(*v).value_or(0));
                if (!stops.empty()) stop.offset = std::max(stop.offset, stops.back().offset);
                // Defaults to opaque black. currentColor reads the stop's own color property, and
                // an unparseable colour keeps the default.
                stop.color = Color{0, 0, 0, 1};
                if (const std::string* v = child->Property("stop-color")) {
                    if (TrimSceneText(*v) == "currentColor") {
                        if (const std::string* c = child->Property("color")) stop.color = ParseColor(*c).value_or(stop.color);
                    } else {
                        stop.color = ParseColor(*v).value_or(stop.color);
                    }
                }
                if (const std::string* v = child->Property("stop-opacity")) {
                    // stop-opacity multiplies into the colour's alpha, so rgba(0,0,0,0.5) with
                    // stop-opacity 0.5 ends at 0.25.
                    stop.color.a *= Clamp01(ParseNumberOrPercent(*v).value_or(1));
                }
                stops.push_back(stop);
            }
            if (!stops.empty()) return stops;
            const std::string* href = gradient->Href();
            gradient = href != nullptr && href->starts_with("#") ? document_.FindById(std::string_view(*href).substr(1))
                                                                  : nullptr;
        }
        return {};
    }

    // Turns a PaintSpec into a concrete Paint. Whenever nothing should be painted, the untouched
    // Paint is returned, the same value the kNone case gives, and EmitShape checks for that.
    Paint ResolvePaint(const PaintSpec& spec, const Style& style, const Bounds& bounds) const {
        Paint paint;
        switch (spec.kind) {
            case PaintSpec::Kind::kNone:
                return paint;
            case PaintSpec::Kind::kColor:
                paint.kind = Paint::Kind::kColor;
                paint.color = spec.color;
                return paint;
            case PaintSpec::Kind::kCurrentColor:
                paint.kind = Paint::Kind::kColor;
                paint.color = style.color;
                return paint;
            case PaintSpec::Kind::kUrl:
                break;
        }
        const Element* gradient = document_.FindById(spec.url);
        const bool linear = gradient != nullptr && gradient->name == "linearGradient";
        const bool radial = gradient != nullptr && gradient->name == "radialGradient";
        // A url naming neither gradient kind uses the spec's fallback. The kUrl check keeps the
        // recursion to one step; ParsePaint never stores kUrl as a fallback.
        if (!linear && !radial) {
            PaintSpec fallback;
            fallback.kind = spec.fallback_kind;
            fallback.color = spec.fallback_color;
            return fallback.kind == PaintSpec::Kind::kUrl ? paint : ResolvePaint(fallback, style, bounds);
        }
        const std::vector<GradientStop> stops = GradientStops(gradient);
        // With no stops nothing is painted; a single stop is a solid colour and needs no geometry.
        if (stops.empty()) return paint;
        if (stops.size() == 1) {
            paint.kind = Paint::Kind::kColor;
            paint.color = stops[0].color;
            return paint;
        }
        const std::string* units = GradientAttribute(gradient, "gradientUnits");
        // Anything other than userSpaceOnUse, a missing value included, is treated as bounding-box
        // units.
        const bool user_space = units != nullptr && TrimSceneText(*units) == "userSpaceOnUse";
        Transform to_user;
        if (const std::string* t = GradientAttribute(gradient, "gradientTransform")) {
            to_user = ParseTransformList(*t).value_or(Transform{});
        }
        // In bounding-box units the unit square maps onto the shape bounds after the gradient
        // transform. E.g. bounds at left 10, top 20, 100 wide and 50 tall send x2 = 1 to user x
        // 110.
        if (!user_space) {
            const double w = bounds.right - bounds.left;
            const double h = bounds.bottom - bounds.top;
            if (bounds.empty || w <= 0 || h <= 0) return paint;  // a bounding box without area paints nothing
            to_user = to_user.Then(Transform{w, 0, 0, h, bounds.left, bounds.top});
        }
        // User-space coordinates are lengths that may carry units or viewport percentages;
        // bounding-box coordinates are plain fractions, where "50%" means 0.5.
        auto coordinate = [&](std::string_view name, Axis axis, double fallback) {
            const std::string* v = GradientAttribute(gradient, name);
            if (v == nullptr) return fallback;
            if (user_space) return ParseLength(*v, axis, viewport_width_, viewport_height_).value_or(fallback);
            return ParseNumberOrPercent(*v).value_or(fallback);
        };
        // Default end points and radius come from the full reference box: with a 300 by 400
        // viewport in user space the default r is 353.55 / 2 ≈ 176.78, and in bounding-box units
        // it is 0.5.
        const double full_x = user_space ? viewport_width_ : 1;
        const double full_y = user_space ? viewport_height_ : 1;
        const double full_d = user_space ? std::sqrt((viewport_width_ * viewport_width_ + viewport_height_ * viewport_height_) / 2) : 1;
        paint.stops = stops;
        paint.gradient_to_user = to_user;
        // pad or an unknown value leaves both flags false; a missing attribute leaves them
        // untouched.
        if (const std::string* spread = GradientAttribute(gradient, "spreadMethod")) {
            paint.reflect = TrimSceneText(*spread) == "reflect";
            paint.repeat = TrimSceneText(*spread) == "repeat";
        }
        if (linear) {
            paint.kind = Paint::Kind::kLinearGradient;
            paint.x1 = coordinate("x1", Axis::kX, 0);
            paint.y1 = coordinate("y1", Axis::kY, 0);
            paint.x2 = coordinate("x2", Axis::kX, full_x);
            paint.y2 = coordinate("y2", Axis::kY, 0);
        } else {
            paint.kind = Paint::Kind::kRadialGradient;
            paint.cx = coordinate("cx", Axis::kX, full_x / 2);
            paint.cy = coordinate("cy", Axis::kY, full_y / 2);
            paint.r = coordinate("r", Axis::kDiagonal, full_d / 2);
            // The focal point defaults to the resolved centre.
            paint.fx = coordinate("fx", Axis::kX, paint.cx);
            paint.fy = coordinate("fy", Axis::kY, paint.cy);
            // A non-positive radius falls back to the last stop's colour.
            if (paint.r <= 0) {
                paint.kind = Paint::Kind::kColor;
                paint.color = stops.back().color;
            }
        }
        return paint;
    }

    const Document& document_;
    Scene& scene_;
    // Reference size for percentage lengths, set by Build to the requested size or to the root
    // viewBox size.
    double viewport_width_ = 0;
    double viewport_height_ = 0;
    // Counts every Visit call, including repeats through use and elements that draw nothing.
    std::size_t visited_ = 0;
    // Running total of segments over all visible shapes built, whether or not they paint.
    std::size_t path_segments_ = 0;
    // Both depth counters change only through DepthScope, so they return to zero as Visit unwinds.
    int depth_ = 0;
    int group_depth_ = 0;
};

}  // namespace

// Accepts hex forms, rgb() and rgba(), "transparent" and named colours. Everything except hex is
// lowercased first, and hex digits accept either case anyway. Any other input returns nullopt.
std::optional<Color> ParseColor(std::string_view text) {
    text = TrimSceneText(text);
    if (text.empty()) return std::nullopt;
    if (text[0] == '#') {
        const std::string_view hex = text.substr(1);
        std::vector<int> digits;
        for (char c : hex) {
            const int d = HexDigit(c);
            if (d < 0) return std::nullopt;
            digits.push_back(d);
        }
        // Short forms repeat each digit, which is a multiply by 17: "#f80" gives 255/255 = 1,
        // 136/255 ≈ 0.533 and 0.
        if (digits.size() == 3 || digits.size() == 4) {
            const double alpha = digits.size() == 4 ? digits[3] * 17 / 255.0 : 1;
            return Color{digits[0] * 17 / 255.0, digits[1] * 17 / 255.0, digits[2] * 17 / 255.0, alpha};
        }
        if (digits.size() == 6 || digits.size() == 8) {
            // The eighth-digit form carries alpha, e.g. "#ff000080" gives 128/255 ≈ 0.502.
            const double alpha = digits.size() == 8 ? (digits[6] * 16 + digits[7]) / 255.0 : 1;
            return Color{(digits[0] * 16 + digits[1]) / 255.0, (digits[2] * 16 + digits[3]) / 255.0,
                         (digits[4] * 16 + digits[5]) / 255.0, alpha};
        }
        return std::nullopt;
    }
    const std::string lower = Lower(text);
    if (lower.starts_with("rgb(") || lower.starts_with("rgba(")) {
        const std::size_t open = lower.find('(');
        const std::size_t close = lower.rfind(')');
        if (close == std::string::npos || close < open) return std::nullopt;
        // Commas and slashes become spaces, so "rgb(255, 0, 0)" and "rgb(255 0 0 / 0.5)" split
        // alike. Only the prefix is checked, so rgb( may carry an alpha and rgba( may omit it.
        std::string inner = lower.substr(open + 1, close - open - 1);
        for (char& c : inner) {
            if (c == ',' || c == '/') c = ' ';
        }
        std::vector<std::string> parts;
        for (std::size_t at = 0; at < inner.size();) {
            while (at < inner.size() && inner[at] == ' ') ++at;
            std::size_t end = at;
            while (end < inner.size() && inner[end] != ' ') ++end;
            if (end > at) parts.push_back(inner.substr(at, end - at));
            at = end;
        }
        if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
        double channel[3];
        for (int i = 0; i < 3; ++i) {
            const bool percent = parts[static_cast<std::size_t>(i)].back() == '%';
            const auto v = ParseNumberOrPercent(parts[static_cast<std::size_t>(i)]);
            if (!v) return std::nullopt;
            // A channel with '%' is already a fraction; otherwise it is divided by 255. Both are
            // clamped, so "rgb(300, 50%, 0)" gives 1, 0.5 and 0.
            channel[i] = std::clamp(percent ? *v : *v / 255.0, 0.0, 1.0);
        }
        double alpha = 1;
        if (parts.size() == 4) {
            // Alpha is a plain number or percentage, clamped to 0..1.
            const auto v = ParseNumberOrPercent(parts[3]);
            if (!v) return std::nullopt;
            alpha = Clamp01(*v);
        }
        return Color{channel[0], channel[1], channel[2], alpha};
    }
    if (lower == "transparent") return Color{0, 0, 0, 0};
    for (const NamedColor& named : kNamedColors) {
        if (lower == named.name) return FromRgb(named.rgb);
    }
    return std::nullopt;
}

// Maps a viewBox onto a viewport per preserveAspectRatio. "none" scales each axis on its own;
// otherwise one scale, the smaller (meet) or larger (slice), serves both axes and leftover space
// is shared out by the align keyword. E.g. a 24 by 24 box in a 48 by 32 viewport under the default
// xMidYMid meet gives s = 32/24 ≈ 1.333, extra_x 16 and tx 8; with slice, s = 2, extra_y -16 and
// ty -8.
Transform ViewBoxTransform(double vb_x, double vb_y, double vb_width, double vb_height, std::string_view aspect,
                           double viewport_width, double viewport_height) {
    aspect = TrimSceneText(aspect);
    // A leading defer is skipped, and a word after the align value counts only if it is exactly
    // slice.
    if (aspect.starts_with("defer")) aspect = TrimSceneText(aspect.substr(5));
    std::string_view align = aspect;
    bool slice = false;
    const std::size_t space = aspect.find_first_of(" \t\n\r");
    if (space != std::string_view::npos) {
        align = aspect.substr(0, space);
        slice = TrimSceneText(aspect.substr(space)) == "slice";
    }
    // Alignment is matched by substring, so xMin, YMin and unknown text add no offset on their
    // axis.
    if (align.empty()) align = "xMidYMid";
    double sx = viewport_width / vb_width;
    double sy = viewport_height / vb_height;
    if (align == "none") return {sx, 0, 0, sy, -vb_x * sx, -vb_y * sy};
    const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
    double tx = -vb_x * s;
    double ty = -vb_y * s;
    const double extra_x = viewport_width - vb_width * s;
    const double extra_y = viewport_height - vb_height * s;
    if (align.find("xMid") != std::string_view::npos) tx += extra_x / 2;
    if (align.find("xMax") != std::string_view::npos) tx += extra_x;
    if (align.find("YMid") != std::string_view::npos) ty += extra_y / 2;
    if (align.find("YMax") != std::string_view::npos) ty += extra_y;
    return {s, 0, 0, s, tx, ty};
}

// The scene is sized to the requested viewport even when the document has no root, and then holds
// no items. SvgLimitExceeded thrown during the walk propagates to the caller, and no scene is
// returned.
Scene BuildScene(const Document& document, double viewport_width, double viewport_height) {
    Scene scene;
    scene.width = viewport_width;
    scene.height = viewport_height;
    if (document.root) SceneBuilder(document, scene).Build(viewport_width, viewport_height);
    return scene;
}

}  // namespace brisel::photoshop_icons::svg
