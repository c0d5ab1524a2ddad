// Compares the colour maths with values from an independent colour library, produced by
// culori_reference.cjs (run by CTest before this test; the file name comes in the environment).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "native/color_picker/color_math.h"

namespace brisel {
namespace {

std::string ReferencePath() {
    const char* path = std::getenv("BRISEL_CULORI_REFERENCE");
    if (path == nullptr) {
        return {};
    }
    // A Linux path from CTest: the Z: drive is the Linux root under Wine.
    return path[0] == '/' ? std::string("Z:") + path : std::string(path);
}

TEST(CuloriReference, ConversionsAgreeOnAGrid) {
    const std::string path = ReferencePath();
    ASSERT_FALSE(path.empty()) << "BRISEL_CULORI_REFERENCE is not set";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    int from_oklch = 0;
    int from_srgb = 0;
    int encoded_in_full = 0;  // rows whose three encoded channels were all compared
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "O") {
            double l, c, h, lr, lg, lb, sr, sg, sb;
            int r8, g8, b8;
            fields >> l >> c >> h >> lr >> lg >> lb >> sr >> sg >> sb >> r8 >> g8 >> b8;
            ASSERT_TRUE(fields) << line;
            const BriselLinearSrgb linear = BriselOklchToLinearSrgb(l, c, h);
            ASSERT_NEAR(linear.r, lr, 1e-6) << line;
            ASSERT_NEAR(linear.g, lg, 1e-6) << line;
            ASSERT_NEAR(linear.b, lb, 1e-6) << line;
            // Below zero the HUD keeps the linear segment where the library mirrors the curve; such
            // channels are clipped to 0 before they reach a pixel or a commit either way.
            const BriselSrgb encoded = BriselOklchToSrgb({l, c, h});
            const double ours[3] = {encoded.r, encoded.g, encoded.b};
            const double theirs[3] = {sr, sg, sb};
            const double lin[3] = {lr, lg, lb};
            int compared = 0;
            for (int i = 0; i < 3; ++i) {
                if (lin[i] >= 0.0) {
                    ASSERT_NEAR(ours[i], theirs[i], 1e-6) << line;
                    ++compared;
                }
            }
            if (compared == 3) ++encoded_in_full;
            const BriselPickerColor committed = BriselPickerColorFromOklch({l, c, h}, {});
            ASSERT_EQ(BriselPickerColorToRgb8(committed), (BriselRgb8{r8, g8, b8})) << line;
            ++from_oklch;
        } else if (tag == "S") {
            double r, g, b, l, a, bb;
            fields >> r >> g >> b >> l >> a >> bb;
            ASSERT_TRUE(fields) << line;
            const BriselOklch lch = BriselSrgbToOklch({r, g, b});
            ASSERT_NEAR(lch.l, l, 1e-6) << line;
            // Compared as OKLab: the hue of a near-grey is ill-conditioned, its a and b are not.
            const double h = lch.h * kBriselPi / 180.0;
            ASSERT_NEAR(lch.c * std::cos(h), a, 1e-6) << line;
            ASSERT_NEAR(lch.c * std::sin(h), bb, 1e-6) << line;
            ++from_srgb;
        }
    }
    EXPECT_GT(from_oklch, 20000);
    EXPECT_GT(from_srgb, 5000);
    // The skip of negative channels must leave the encoded curve compared on a good part of the
    // grid: 8,524 of its 21,168 rows have no negative linear channel.
    EXPECT_GT(encoded_in_full, 8000);
}

}  // namespace
}  // namespace brisel
