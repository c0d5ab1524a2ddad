/*
 * Turns Photoshop's icon SVGs into standalone documents and builds derived badge artwork.
 * PreparePhotoshopSvg checks the root, adds a namespace when the root tag lacks one, replaces the
 * known theme variables with their fallback colours, and rejects any other var(. It then renames
 * the custom definition container to <defs>. ParseSvgRootSize reads a numeric size attribute.
 * ComposeEyedropperBadgeSvg wraps an eyedropper icon's content in a defs element of a new badge
 * picture. ComputePlusBadgeGeometry places a plus sign in the bottom-right corner.
 */
#include "native/photoshop_icons/photoshop_svg_preparation.h"

#include "native/photoshop_icons/photoshop_icon_index.h"

#include <cmath>
#include <stdexcept>

namespace brisel::photoshop_icons {
namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement containing `from` is not
    // matched again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::vector<std::uint8_t> PreparePhotoshopSvg(const std::vector<std::uint8_t>& bytes) {
    if (!IsSvgResource(bytes.data(), bytes.size())) throw std::runtime_error("Invalid SVG icon root");
    std::string text(bytes.begin(), bytes.end());
    const std::size_t root = text.find("<svg");
    const std::size_t root_end = root == std::string::npos ? std::string::npos : text.find('>', root);
    if (root_end == std::string::npos) throw std::runtime_error("Unterminated SVG icon root");
    // Only the root tag, up to its first '>', is searched, and the namespace attribute is inserted
    // right after "<svg".
    if (std::string_view(text).substr(root, root_end - root).find("xmlns=") == std::string_view::npos) {
        text.insert(root + 4, std::string(" xmlns=\"") + kSvgNamespace + "\"");
    }
    // Both spellings, with and without a space after the comma, are listed. Any other variable
    // survives the replacements and is then rejected.
    static const char* const kThemeColors[][2] = {
        {"var(--iconFill,#6E6E6E)", "#6E6E6E"},           {"var(--iconFill, #6E6E6E)", "#6E6E6E"},
        {"var(--iconFill,#B9B9B9)", "#B9B9B9"},           {"var(--iconFill, #B9B9B9)", "#B9B9B9"},
        {"var(--iconFillPale,#E1E1E1)", "#E1E1E1"},       {"var(--iconFillPale, #E1E1E1)", "#E1E1E1"},
        {"var(--iconFillMedium,#B3B3B3)", "#B3B3B3"},     {"var(--iconFillMedium, #B3B3B3)", "#B3B3B3"},
    };
    for (const auto& pair : kThemeColors) ReplaceAll(text, pair[0], pair[1]);
    if (text.find("var(") != std::string::npos) throw std::runtime_error("SVG icon has unsupported CSS variable");
    // Only presence is compared: an opening tag with no closing tag, or the reverse, throws, but
    // unequal counts of each pass.
    const bool opens = text.find("<defsx>") != std::string::npos;
    const bool closes = text.find("</defsx>") != std::string::npos;
    if (opens != closes) throw std::runtime_error("Unpaired Photoshop SVG definition container");
    ReplaceAll(text, "<defsx>", "<defs>");
    ReplaceAll(text, "</defsx>", "</defs>");
    // Only this exact tag text gains gradientUnits; any other gradient is left as it is.
    ReplaceAll(text, R"svg(<linearGradient id="linear-gradient" x1="0" y1="18" x2="44" y2="18">)svg",
               R"svg(<linearGradient id="linear-gradient" gradientUnits="userSpaceOnUse" x1="0" y1="18" x2="44" y2="18">)svg");
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

float ParseSvgRootSize(std::string_view root_tag, std::string_view attribute) {
    // The value must be quoted and parse completely as a finite number in (0, 4096]. For example,
    // width="24" gives 24, while width="24px" consumes 2 of 4 characters and throws.
    const std::string key = std::string(attribute) + "=\"";
    const std::size_t at = root_tag.find(key);
    if (at == std::string_view::npos) throw std::runtime_error("SVG icon missing size");
    const std::size_t start = at + key.size();
    const std::size_t end = root_tag.find('"', start);
    if (end == std::string_view::npos) throw std::runtime_error("SVG icon size is unterminated");
    const std::string value(root_tag.substr(start, end - start));
    std::size_t consumed = 0;
    float size = 0;
    // The conversion's own texts differ between standard libraries; these are the documented ones.
    try {
        size = std::stof(value, &consumed);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stof argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stof argument out of range");
    }
    if (consumed != value.size() || !std::isfinite(size) || size <= 0 || size > 4096) {
        throw std::runtime_error("Unsupported SVG icon size");
    }
    return size;
}

std::string ComposeEyedropperBadgeSvg(std::string_view eyedropper_svg, unsigned badge) {
    const std::size_t root = eyedropper_svg.find("<svg");
    const std::size_t root_end = root == std::string_view::npos ? root : eyedropper_svg.find('>', root);
    const std::size_t close = eyedropper_svg.find("</svg>");
    // The original root must declare viewBox "0 0 44 36". Everything between its root tag and
    // "</svg>" is kept inside <defs id="pipette">, so it is defined but not drawn by this picture
    // itself.
    if (root_end == std::string_view::npos || close == std::string_view::npos || root_end >= close ||
        eyedropper_svg.substr(0, root_end).find(R"svg(viewBox="0 0 44 36")svg") == std::string_view::npos) {
        throw std::runtime_error("Unexpected ToolEyedropper SVG viewport");
    }
    std::string out = std::string("<svg xmlns=\"") + kSvgNamespace +
                      R"svg(" width="20" height="23.166667" viewBox="0 0 20 23.166667">)svg" + "\n";
    out += R"svg(<path fill="#fff" d="M10 2.533815 17.6 7.7 10 12.866185 2.4 7.7Z")svg";
    // The diamond is opaque only for badge 4. The first chevron is always opaque, and the lower
    // one fades only for badge 2. So badge 2 fades the diamond and lower chevron, badge 4 fades
    // nothing, and any other value fades only the diamond.
    out += badge == 4 ? "/>" : R"svg( opacity="0.31"/>)svg";
    static constexpr char kChevron[] = R"svg(d="M2.4 7.7 10 12.866185 17.6 7.7 15.967074 6.59 10 10.646185 4.032926 6.59Z")svg";
    out += std::string(R"svg(<path fill="#fff" transform="translate(0 3.9)" )svg") + kChevron + "/>";
    out += std::string(R"svg(<path fill="#fff" transform="translate(0 7.8)" )svg") + kChevron +
           (badge == 2 ? R"svg( opacity="0.31"/>)svg" : "/>");
    out += "<defs id=\"pipette\">";
    out += eyedropper_svg.substr(root_end + 1, close - root_end - 1);
    out += "</defs></svg>";
    return out;
}

PlusBadgeGeometry ComputePlusBadgeGeometry(float width, float height) {
    // Everything scales with the shorter side. For 36×36, half is 6, bar is 2 and half_bar is 1,
    // putting the centre at (29, 29).
    const float m = width < height ? width : height;
    const float half = m / 6;
    const float bar = m / 18;
    const float half_bar = m / 36;
    const float cx = width - half - half_bar;
    const float cy = height - half - half_bar;
    // In order, the values are a square reaching half + bar around the centre, then the vertical
    // bar, then the horizontal bar, each given as left, top, right, bottom. For 36×36 these are
    // (21,21)-(37,37), (28,23)-(30,35) and (23,28)-(35,30).
    return {cx - (half + bar), cy - (half + bar), cx + (half + bar), cy + (half + bar),
            cx - half_bar,     cy - half,         cx + half_bar,     cy + half,
            cx - half,         cy - half_bar,     cx + half,         cy + half_bar};
}

}  // namespace brisel::photoshop_icons
