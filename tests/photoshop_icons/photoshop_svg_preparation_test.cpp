/*
 * Feeds small SVG strings to PreparePhotoshopSvg, ParseSvgRootSize and ComposeEyedropperBadgeSvg
 * and compares the exact output text or the exception text. Prepare folds both outcomes into one
 * string, so success and failure cases share one table. Each table is checked in a loop that names
 * the failing input.
 */
#include "native/photoshop_icons/photoshop_svg_preparation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace brisel::photoshop_icons {
namespace {

// Converts the text to bytes, runs the preparation and converts the result back. Any
// std::exception becomes "error: " plus its what() text, so expected messages sit in the same
// column as expected output.
std::string Prepare(const std::string& text) {
    try {
        const auto out = PreparePhotoshopSvg(std::vector<std::uint8_t>(text.begin(), text.end()));
        return std::string(out.begin(), out.end());
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

// The cases show these rules. The xmlns attribute is added after "<svg" only when the root lacks
// it. A var(--name, #hex) is replaced by its fallback colour whether or not a space follows the
// comma. A variable whose fallback differs from the accepted one (#123456 here) is an error. defsx
// is renamed to defs only when opened and closed. linearGradient gets gradientUnits inserted right
// after its id.
TEST(PhotoshopSvgPreparation, RewritesPhotoshopSvg) {
    const std::string ns = R"svg(<svg xmlns="http://www.w3.org/2000/svg")svg";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"<svg width=\"1\"/>", ns + " width=\"1\"/>"},
        {ns + "><path fill=\"var(--iconFill, #6E6E6E)\"/></svg>", ns + "><path fill=\"#6E6E6E\"/></svg>"},
        {"<svg>var(--iconFillPale,#E1E1E1)var(--iconFillMedium, #B3B3B3)</svg>", ns + ">#E1E1E1#B3B3B3</svg>"},
        {"<svg>var(--iconFill, #123456)</svg>", "error: SVG icon has unsupported CSS variable"},
        {"<svg><defsx></defsx></svg>", ns + "><defs></defs></svg>"},
        {"<svg><defsx></svg>", "error: Unpaired Photoshop SVG definition container"},
        {"<svg></defsx></svg>", "error: Unpaired Photoshop SVG definition container"},
        {R"svg(<svg><linearGradient id="linear-gradient" x1="0" y1="18" x2="44" y2="18"></svg>)svg",
         ns + R"svg(><linearGradient id="linear-gradient" gradientUnits="userSpaceOnUse" x1="0" y1="18" x2="44" y2="18"></svg>)svg"},
        {"<svg ", "error: Unterminated SVG icon root"},
        {"<html/>", "error: Invalid SVG icon root"},
    };
    // Streaming c.in names the failing input in the assertion message.
    for (const Case& c : cases) EXPECT_EQ(Prepare(c.in), c.out) << c.in;
}

// Only plain numbers in the range (0, 4096] are accepted: units, percent, 0 and 4097 are rejected.
// A missing or unterminated attribute has its own message. std::stof's own exception texts pass
// through unchanged, so the last two expected strings are the standard library's messages.
TEST(PhotoshopSvgPreparation, RootSizes) {
    struct Case {
        const char* tag;
        const char* result;
    };
    const Case cases[] = {
        {R"(<svg width="24")", "24"},
        {R"(<svg width="4096")", "4096"},
        {R"(<svg width="33.16796875")", "33.168"},
        {R"(<svg width="24px")", "Unsupported SVG icon size"},
        {R"(<svg width="50%")", "Unsupported SVG icon size"},
        {R"(<svg width="0")", "Unsupported SVG icon size"},
        {R"(<svg width="4097")", "Unsupported SVG icon size"},
        {R"(<svg height="24")", "SVG icon missing size"},
        {R"(<svg width="24)", "SVG icon size is unterminated"},
        {R"(<svg width="px")", "invalid stof argument"},
        {R"(<svg width="1e999")", "stof argument out of range"},
    };
    for (const Case& c : cases) {
        std::string result;
        try {
            char buffer[32];
            // %g keeps six significant digits, so 33.16796875 prints as 33.168 and integers print
            // without a decimal point.
            std::snprintf(buffer, sizeof(buffer), "%g", ParseSvgRootSize(c.tag, "width"));
            result = buffer;
        } catch (const std::exception& error) {
            result = error.what();
        }
        EXPECT_EQ(result, c.result) << c.tag;
    }
}

// The 44x36 eyedropper's body must end up inside a defs element with id pipette at the end of the
// document. The number of opacity="0.31" layers is 4 - badge: 2, 1 and 0 for badges 2, 3 and 4.
TEST(PhotoshopSvgPreparation, EyedropperBadgeDocument) {
    const std::string eyedropper = R"svg(<svg width="44" height="36" viewBox="0 0 44 36"><path d="M0 0Z"/></svg>)svg";
    for (unsigned badge : {2u, 3u, 4u}) {
        const std::string composed = ComposeEyedropperBadgeSvg(eyedropper, badge);
        EXPECT_NE(composed.find(R"svg(<defs id="pipette"><path d="M0 0Z"/></defs></svg>)svg"), std::string::npos);
        // Dimmed layers: badge 2 the top and bottom, badge 3 the top, badge 4 none.
        std::size_t dimmed = 0;
        // Searching again from at + 1 counts every occurrence, including ones that start right
        // after the previous match.
        for (std::size_t at = composed.find("opacity=\"0.31\""); at != std::string::npos;
             at = composed.find("opacity=\"0.31\"", at + 1)) {
            ++dimmed;
        }
        EXPECT_EQ(dimmed, 4 - badge) << badge;
    }
    // A viewBox other than 0 0 44 36 is rejected.
    EXPECT_THROW(ComposeEyedropperBadgeSvg(R"svg(<svg viewBox="0 0 24 24"></svg>)svg", 2), std::runtime_error);
    // A root that is never closed by </svg> is rejected even with the right viewBox.
    EXPECT_THROW(ComposeEyedropperBadgeSvg(R"svg(<svg viewBox="0 0 44 36">)svg", 2), std::runtime_error);
}

}  // namespace
}  // namespace brisel::photoshop_icons
