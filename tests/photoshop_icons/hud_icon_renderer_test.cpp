#include "native/photoshop_icons/hud_icon_renderer.h"

#include "tests/photoshop_icons/icon_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brisel::photoshop_icons {
namespace {

// Our renderer against resvg: the mean absolute channel difference at most 2 of 255, and at most
// 1% of pixels off by more than 64 in any channel (antialiased edges differ a little).
constexpr int kReferenceEdgeTolerance = 64;
constexpr double kReferenceMeanTolerance = 2.0;
constexpr double kReferenceFarShare = 0.01;

HudIconSource Svg(const std::string& text) {
    HudIconSource source;
    source.svg = true;
    source.bytes.assign(text.begin(), text.end());
    return source;
}

HudIconSource Png(const std::string& bytes) {
    HudIconSource source;
    source.bytes.assign(bytes.begin(), bytes.end());
    return source;
}

// One renderer for the suite: creating its WARP device takes seconds under Wine.
class HudIconRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared_ = new HudIconRenderer(); }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    static HudIconRenderer* shared_;
    HudIconRenderer& renderer_ = *shared_;
};

HudIconRenderer* HudIconRendererTest::shared_ = nullptr;

TEST_F(HudIconRendererTest, ComposedSizes) {
    struct Case {
        HudIconSource source;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {Svg(R"svg(<svg width="24" height="24"><rect width="24" height="24"/></svg>)svg"), 64, 64},
        {Svg(R"svg(<svg width="33.16796875" height="28"><rect width="9" height="9"/></svg>)svg"), 64, 54},
        {Svg(R"svg(<svg width="4096" height="1"><rect width="9" height="9"/></svg>)svg"), 64, 1},
        {Png(test::MakePng(16, 16, 255, 255)), 16, 16},
        {Png(test::MakePng(128, 64, 255, 255)), 64, 32},
        {Png(test::MakePng(1, 200, 255, 255)), 1, 64},
    };
    for (const Case& c : cases) {
        const IconBitmap bitmap = renderer_.Compose(c.source, 64, std::nullopt, 0);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
        EXPECT_EQ(bitmap.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
    }
}

TEST_F(HudIconRendererTest, FailuresNameTheirStep) {
    struct Case {
        HudIconSource source;
        std::uint32_t size;
        unsigned badge;
        std::string error;
    };
    const Case cases[] = {
        {Png(test::MakePng(4, 4, 1, 1)), 64, 1, "HUD icon composition requires an SVG resource"},
        {Png(test::MakePng(4, 4, 1, 1)), 0, 0, "Invalid Photoshop icon rendering dimensions"},
        {Png("\x89PNG\r\n\x1a\nnot really"), 64, 0, "Decode PNG failed (HRESULT "},
        {Svg(R"svg(<svg width="24" height="24"><rect/></svg>)svg"), 4097, 0, "Invalid SVG target size"},
        {Svg(R"svg(<svg width="24px" height="24"></svg>)svg"), 64, 0, "Unsupported SVG icon size"},
        {Svg(R"svg(<svg width="24" height="24"><path fill="var(--x, red)"/></svg>)svg"), 64, 0,
         "SVG icon has unsupported CSS variable"},
        {Svg(R"svg(<svg width="24" height="24"><g></svg>)svg"), 64, 0, "Parse SVG icon failed (HRESULT 2147942487)"},
        {Svg(R"svg(<svg width="24" height="24" viewBox="0 0 24 24"></svg>)svg"), 64, 2, "Unexpected ToolEyedropper SVG viewport"},
        {Svg(R"svg(<svg width="44" height="36" viewBox="0 0 44 36"><g/></svg>)svg"), 64, 2, "Missing ToolEyedropper path"},
        {Svg(R"svg(<svg width="44" height="36" viewBox="0 0 44 36"><path d="M0 0 L4 4"/></svg>)svg"), 64, 3,
         "Open ToolEyedropper silhouette"},
    };
    for (const Case& c : cases) {
        try {
            renderer_.Compose(c.source, c.size, std::nullopt, c.badge);
            ADD_FAILURE() << c.error;
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
        }
    }
    // The renderer stays usable after a failure.
    EXPECT_EQ(renderer_.Compose(Png(test::MakePng(2, 2, 9, 255)), 64, std::nullopt, 0).width, 2u);
}

std::string Repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Files a user might pick that would otherwise exhaust the stack, memory or time of our renderer.
TEST_F(HudIconRendererTest, HostileFilesAreRefused) {
    if (std::string(renderer_.RasterizerName()) != "geometry") GTEST_SKIP() << "bounds of our own renderer";
    const std::string open = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24">)svg";
    // Each level repeats the previous one ten times: 1e6 shapes from about a kilobyte.
    std::string bomb = open + R"svg(<defs><rect id="l0" width="1" height="1"/>)svg";
    for (int level = 1; level <= 6; ++level) {
        bomb += "<g id=\"l" + std::to_string(level) + "\">" +
                Repeat("<use href=\"#l" + std::to_string(level - 1) + "\"/>", 10) + "</g>";
    }
    bomb += R"svg(</defs><use href="#l6"/></svg>)svg";
    std::string zigzag;  // 20,000 vertices, each a round join of up to 256 points at this width
    for (int i = 0; i < 20000; ++i) zigzag += i % 2 ? " 1 1" : " 0 0";
    const std::string many_rects = R"svg(<g id="r">)svg" + Repeat(R"svg(<rect width="1" height="1"/>)svg", 200) + "</g>";
    const std::string long_path = R"svg(<path id="p" fill="none" d="M0 0)svg" + Repeat(" h1 v1", 5000) + R"svg("/>)svg";
    // A selector list copies its declarations to every selector: 40,000 rules of 100 declarations each.
    const std::string rule_bomb = "<style>" + Repeat("*,", 40000) + "*{" + Repeat("fill:red;", 100) + "}</style>";
    // Within the rule bounds, but every rule applies to each of 2,000 shapes.
    const std::string match_bomb = "<style>" + Repeat("*{a:1;b:2;c:3;d:4;e:5;f:6;g:7;h:8}", 1000) + "</style>" +
                                   Repeat(R"svg(<rect width="1" height="1"/>)svg", 2000);
    std::string many_attributes = "<rect";
    for (int i = 0; i < 300; ++i) many_attributes += " a" + std::to_string(i) + "=\"1\"";
    many_attributes += "/>";
    std::string style_bomb;  // each declaration looks through all before it
    for (int i = 0; i < 50000; ++i) style_bomb += "p" + std::to_string(i) + ":1;";
    // One rule of many classes against a long class list whose only match is its last name: each
    // class of the rule is looked for through the whole list. Both stay within the text bounds.
    const auto class_bomb = [&](int rule_classes, int listed) {
        return open + "<style>" + Repeat(".a", rule_classes) + "{fill:red}</style><rect class=\"" + Repeat("b ", listed) +
               "a\" width=\"4\" height=\"4\"/></svg>";
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"deep nesting", open + Repeat("<g>", 400) + "<rect width=\"4\" height=\"4\"/>" + Repeat("</g>", 400) + "</svg>"},
        {"too many elements", open + Repeat("<rect/>", 60000) + "</svg>"},
        {"reference expansion", bomb},
        {"tiny dashes", open + R"svg(<path d="M0 0 H24" stroke="red" stroke-dasharray="1e-300"/></svg>)svg"},
        {"flattening output", open + R"svg(<polyline stroke="red" stroke-width="1000" stroke-linejoin="round" points=")svg" +
                                  zigzag + R"svg("/></svg>)svg"},
        {"deep opacity groups", open + Repeat("<g opacity=\"0.9\">", 20) + "<rect width=\"4\" height=\"4\"/>" +
                                    Repeat("</g>", 20) + "</svg>"},
        {"too many shapes", open + "<defs>" + many_rects + "</defs>" + Repeat("<use href=\"#r\"/>", 300) + "</svg>"},
        {"too many path segments", open + "<defs>" + long_path + "</defs>" + Repeat("<use href=\"#p\"/>", 60) + "</svg>"},
        {"style-sheet selector bomb", open + rule_bomb + "<rect width=\"4\" height=\"4\"/></svg>"},
        {"style rules over many shapes", open + match_bomb + "</svg>"},
        {"style sheets too long", open + "<style>" + Repeat("rect{fill:red}", 20000) + "</style></svg>"},
        {"style-sheet comment", open + "<style>/*" + Repeat("x", 70000) + "*/</style></svg>"},
        {"unterminated style-sheet comment", open + "<style>rect{fill:red}/*" + Repeat("x", 70000) + "</style></svg>"},
        {"document comment", open + "<!--" + Repeat("x", 70000) + "--><rect width=\"4\" height=\"4\"/></svg>"},
        {"attribute value", open + R"svg(<path d="M0 0)svg" + Repeat(" h1", 400000) + R"svg("/></svg>)svg"},
        {"too many attributes", open + many_attributes + "</svg>"},
        {"style attribute of distinct properties", open + "<rect style=\"" + style_bomb + "\"/></svg>"},
        // 120,000 classes against a 1 MB list: about 1e11 comparisons if a rule counted as one step.
        {"class selector against a long class list", class_bomb(120000, 500000)},
        // 3,000 x 3,001 names compared, just past the cascade's budget of 8e6.
        {"class comparisons past the cascade budget", class_bomb(3000, 3000)},
    };
    for (const Case& c : cases) {
        try {
            renderer_.Compose(Svg(c.text), 64, std::nullopt, 0);
            ADD_FAILURE() << c.name << " was rendered";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "Parse SVG icon failed (HRESULT 2147942487)") << c.name;
        }
    }
    // Within the bounds: deep nesting renders, and sibling opacity groups each start clear.
    const std::string nested = open + Repeat("<g>", 100) + R"svg(<rect width="24" height="24" fill="#00f"/>)svg" +
                               Repeat("</g>", 100) + "</svg>";
    EXPECT_EQ(test::PixelAt(renderer_.Compose(Svg(nested), 24, std::nullopt, 0), 12, 12)[3], 255);
    // A style sheet with comments between its rules still styles the shape.
    const std::string commented = open + R"svg(<style>/* a */rect/* b */{fill:#00f}/**/</style>)svg" +
                                  R"svg(<!-- c --><rect width="24" height="24" fill="#f00"/></svg>)svg";
    const IconBitmap styled = renderer_.Compose(Svg(commented), 24, std::nullopt, 0);
    EXPECT_EQ(test::PixelAt(styled, 12, 12)[0], 255);
    EXPECT_EQ(test::PixelAt(styled, 12, 12)[2], 0);
    const std::string siblings = open + R"svg(<g opacity="0.5"><g opacity="0.5"><rect width="12" height="24" fill="#f00"/></g></g>)svg"
                                        R"svg(<g opacity="0.5"><g opacity="0.5"><rect x="12" width="12" height="24" fill="#00f"/></g></g></svg>)svg";
    const IconBitmap groups = renderer_.Compose(Svg(siblings), 24, std::nullopt, 0);
    for (std::uint32_t x : {4u, 18u}) EXPECT_NEAR(test::PixelAt(groups, x, 12)[3], 64, 2) << x;
    EXPECT_EQ(test::PixelAt(groups, 18, 12)[2], 0);  // nothing of the red half left in the reused layer
}

TEST_F(HudIconRendererTest, PngPixelsArePremultipliedAndTinted) {
    const IconBitmap plain = renderer_.Compose(Png(test::MakePng(2, 2, 200, 128)), 64, std::nullopt, 0);
    const std::uint8_t* p = test::PixelAt(plain, 1, 1);
    EXPECT_EQ(p[3], 128);
    EXPECT_NEAR(p[0], 100, 1);  // 200 * 128 / 255
    const IconBitmap tinted = renderer_.Compose(Png(test::MakePng(2, 2, 10, 128)), 64, IconTint{240, 240, 240}, 0);
    const std::uint8_t* t = test::PixelAt(tinted, 0, 0);
    EXPECT_EQ(t[0], 120);  // (240 * 128 + 127) / 255
    EXPECT_EQ(t[1], 120);
    EXPECT_EQ(t[2], 120);
    EXPECT_EQ(t[3], 128);
}

TEST_F(HudIconRendererTest, PlusBadgeClearsACornerAndDrawsTheSign) {
    // A solid red 18 x 18 square: m = 18, half = 3, bar = 1, half bar = 0.5, centre (14.5, 14.5).
    const std::string red = R"svg(<svg width="18" height="18"><rect width="18" height="18" fill="#ff0000"/></svg>)svg";
    const IconBitmap bitmap = renderer_.Compose(Svg(red), 18, std::nullopt, 1);
    ASSERT_EQ(bitmap.width, 18u);
    struct Probe {
        std::uint32_t x, y;
        std::uint8_t b, g, r, a;
    };
    const Probe probes[] = {
        {2, 2, 0, 0, 255, 255},       // untouched icon
        {11, 11, 0, 0, 0, 0},         // the clear margin around the sign
        {14, 12, 255, 255, 255, 255}, // vertical bar
        {11, 16, 0, 0, 0, 0},         // margin below the horizontal bar
        {12, 14, 255, 255, 255, 255}, // horizontal bar
        {17, 17, 0, 0, 0, 0},         // corner inside the margin
    };
    for (const Probe& probe : probes) {
        const std::uint8_t* p = test::PixelAt(bitmap, probe.x, probe.y);
        EXPECT_EQ(p[0], probe.b) << probe.x << "," << probe.y;
        EXPECT_EQ(p[1], probe.g) << probe.x << "," << probe.y;
        EXPECT_EQ(p[2], probe.r) << probe.x << "," << probe.y;
        EXPECT_EQ(p[3], probe.a) << probe.x << "," << probe.y;
    }
}

TEST_F(HudIconRendererTest, EyedropperBadgesShowTheSampledLayers) {
    // An eyedropper that is just a small square in its 44 x 36 box, away from the layer stack's centre.
    const std::string eyedropper =
        R"svg(<svg width="44" height="36" viewBox="0 0 44 36"><path d="M34 2 H42 V10 H34 Z"/></svg>)svg";
    const auto alpha_at = [](const IconBitmap& bitmap, float x, float y) {
        // Document units of the 20 x 23.166667 badge document.
        const auto px = static_cast<std::uint32_t>(x * bitmap.width / 20.0f);
        const auto py = static_cast<std::uint32_t>(y * bitmap.height / 23.166667f);
        return test::PixelAt(bitmap, px, py)[3];
    };
    for (unsigned badge : {2u, 3u, 4u}) {
        const IconBitmap bitmap = renderer_.Compose(Svg(eyedropper), 64, std::nullopt, badge);
        EXPECT_EQ(bitmap.height, 64u);
        const std::uint8_t top = alpha_at(bitmap, 10, 4.5f);      // inside the diamond only
        const std::uint8_t bottom = alpha_at(bitmap, 10, 19.5f);  // inside the lowest chevron only
        EXPECT_NEAR(top, badge == 4 ? 255 : 79, 1) << badge;  // opacity 0.31
        EXPECT_NEAR(bottom, badge == 2 ? 79 : 255, 1) << badge;
        // The eyedropper square lands at scale 0.3315 + offset: its middle is white and opaque.
        const std::uint8_t* mark = test::PixelAt(bitmap, static_cast<std::uint32_t>((38 * 0.3315291f + 2.996079f) * bitmap.width / 20),
                                                 static_cast<std::uint32_t>((6 * 0.3315291f + 5.725072f) * bitmap.height / 23.166667f));
        EXPECT_EQ(mark[3], 255);
        EXPECT_EQ(mark[2], 255);
    }
}

// Our renderer against resvg's renders of the same files (made by the CTest fixture).
TEST_F(HudIconRendererTest, MatchesReferenceRenders) {
    const std::filesystem::path folder = std::filesystem::path(brisel::test::ExecutableFolder()) / L"svg-references";
    ASSERT_TRUE(std::filesystem::exists(folder)) << "run the photoshop_icons_svg_references test first";
    std::size_t compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != L".svg") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        const IconBitmap reference = test::DecodePngFile(std::filesystem::path(entry.path()).replace_extension(L".png"));
        const IconBitmap ours = renderer_.Compose(Svg(text.str()), 64, std::nullopt, 0);
        ASSERT_EQ(ours.width, reference.width) << entry.path();
        ASSERT_EQ(ours.height, reference.height) << entry.path();
        const test::ReferenceDifference difference = test::CompareWithReference(ours, reference, kReferenceEdgeTolerance);
        const double mean = difference.mean;
        const double far_share = difference.farShare;
        std::printf("%-24ls mean difference %.2f, pixels off by more than %d: %.2f%%\n",
                    entry.path().filename().c_str(), mean, kReferenceEdgeTolerance, far_share * 100);
        EXPECT_LE(mean, kReferenceMeanTolerance) << entry.path();
        EXPECT_LE(far_share, kReferenceFarShare) << entry.path();
        ++compared;
    }
    EXPECT_GE(compared, 19u);
}

}  // namespace
}  // namespace brisel::photoshop_icons
