#include "native/palettes/palette_center_icon.h"

#include "tests/palettes/palette_test_support.h"
#include "tests/photoshop_icons/icon_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace brisel {
namespace {

constexpr wchar_t kSelectText[] = L"请选择 SVG 或 PNG 图标。 / Select an SVG or PNG icon.";

struct Preview {
    bool ok = false;
    std::vector<std::uint8_t> pixels;
    std::wstring error;
    RECT opaque{};
    bool any = false;

    std::uint32_t At(int x, int y) const {
        const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * 64 + x) * 4;
        return (static_cast<std::uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
    }
};

Preview RunPreview(const std::wstring& path, std::int32_t colour, double size) {
    Preview preview;
    preview.ok = BriselPreviewCenterIcon(path, colour, size, &preview.pixels, &preview.error);
    if (preview.ok && preview.pixels.size() == 64u * 64u * 4u) {
        preview.any = BriselFindOpaqueBounds(preview.pixels.data(), 64, 64, 256, &preview.opaque);
    }
    return preview;
}

class PaletteCenterIconTest : public testing::Test {
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { ::CoUninitialize(); }
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring path = folder_.Join(name);
        EXPECT_TRUE(test::WriteFileBytes(path, bytes));
        return path;
    }
    test::ScratchFolder folder_{L"brisel-center-icon"};
};

TEST_F(PaletteCenterIconTest, BuiltInPreviewIsRecolouredAndCentred) {
    const Preview preview = RunPreview(L"", 0x3366CC, 50);
    ASSERT_TRUE(preview.ok) << std::string(preview.error.begin(), preview.error.end());
    ASSERT_EQ(preview.pixels.size(), 16384u);
    ASSERT_TRUE(preview.any);
    // Centred on (32, 32); drawn at 1.16 x 50 = 58 pixels for the whole 388 viewport.
    EXPECT_NEAR((preview.opaque.left + preview.opaque.right) / 2.0, 32, 1.5);
    EXPECT_NEAR((preview.opaque.top + preview.opaque.bottom) / 2.0, 32, 4);
    EXPECT_LE(preview.opaque.right - preview.opaque.left, 58);
    EXPECT_GE(preview.opaque.right - preview.opaque.left, 44);
    EXPECT_TRUE(test::PixelNear(preview.At(32, 32), 0xFF3366CC, 2)) << std::hex << preview.At(32, 32);
    // Premultiplied: no channel above alpha anywhere.
    for (std::size_t i = 0; i < preview.pixels.size(); i += 4) {
        ASSERT_LE(preview.pixels[i], preview.pixels[i + 3]);
        ASSERT_LE(preview.pixels[i + 1], preview.pixels[i + 3]);
        ASSERT_LE(preview.pixels[i + 2], preview.pixels[i + 3]);
    }
}

TEST_F(PaletteCenterIconTest, CustomIconsAreFittedByTheirVisibleBounds) {
    // Artwork in one corner of a large viewBox is drawn as large as artwork that fills it.
    const std::wstring corner = Write(L"corner.svg",
                                      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 400">)"
                                      R"(<rect x="10" y="20" width="40" height="20" fill="#ff0000"/></svg>)");
    const std::wstring full = Write(L"full.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 20">)"
                                                 R"(<rect width="40" height="20"/></svg>)");
    for (const std::wstring& path : {corner, full}) {
        const Preview preview = RunPreview(path, 0xFFFFFF, 50);
        ASSERT_TRUE(preview.ok) << std::string(preview.error.begin(), preview.error.end());
        ASSERT_TRUE(preview.any);
        EXPECT_NEAR(preview.opaque.right - preview.opaque.left, 50, 1.5);
        EXPECT_NEAR(preview.opaque.bottom - preview.opaque.top, 25, 1.5);
        EXPECT_NEAR((preview.opaque.left + preview.opaque.right) / 2.0, 32, 1);
        EXPECT_NEAR((preview.opaque.top + preview.opaque.bottom) / 2.0, 32, 1);
        EXPECT_TRUE(test::PixelNear(preview.At(32, 32), 0xFFFFFFFF, 2));
    }
}

TEST_F(PaletteCenterIconTest, RecolouringKeepsNonePaint) {
    // A root without fill gets the colour; a ring drawn with fill="none" keeps its hole; an explicit
    // stroke takes the colour too.
    const std::wstring ring = Write(
        L"ring.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
                     R"(<circle cx="50" cy="50" r="40" fill="none" stroke="#ff0000" stroke-width="10"/></svg>)");
    const Preview preview = RunPreview(ring, 0x00FF00, 50);
    ASSERT_TRUE(preview.ok) << std::string(preview.error.begin(), preview.error.end());
    EXPECT_EQ(preview.At(32, 32), 0u);  // the hole
    const int edge = preview.opaque.left + 2;
    EXPECT_TRUE(test::PixelNear(preview.At(edge, 32), 0xFF00FF00, 40)) << std::hex << preview.At(edge, 32);
}

TEST_F(PaletteCenterIconTest, RefusedFilesAndTheirTexts) {
    const std::wstring empty = Write(L"group-1.svg", "");
    const std::wstring large = Write(L"large.svg", std::string(1048577, ' '));
    const std::wstring clear = folder_.Join(L"clear.png");
    ASSERT_TRUE(test::WriteSolidPng(clear, 4, 4, 0x00000000));
    const std::wstring capital = folder_.Join(L"solid.PNG");
    ASSERT_TRUE(test::WriteSolidPng(capital, 4, 2, 0xFFFF0000));
    const std::wstring missing = folder_.Join(L"missing.svg");
    const std::wstring png = L"无法读取 PNG 图标，请检查文件是否损坏、超过设备尺寸限制或完全透明。\nInvalid custom PNG icon:\n";
    struct Case {
        const char* what;
        std::wstring path;
        bool valid;
        std::wstring error;
    };
    const Case cases[] = {
        {"empty path", L"", false, kSelectText},
        {"other extension", folder_.Join(L"icon.gif"), false, kSelectText},
        {"missing file", missing, false, L"无法读取所选图标文件。 / Cannot read the selected icon file:\n" + missing},
        {"empty SVG", empty, false, L"Invalid custom SVG icon:\n" + empty},
        {"SVG over 1 MiB", large, false, L"Invalid custom SVG icon:\n" + large},
        {"transparent PNG", clear, false, png + clear},
        {"PNG in capitals", capital, true, L""},
    };
    for (const Case& c : cases) {
        std::wstring error = L"stale";
        EXPECT_EQ(BriselValidateCenterIcon(c.path, &error), c.valid) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    std::wstring error;
    EXPECT_FALSE(BriselPreviewCenterIcon(L"", 0xFFFFFF, 50, nullptr, &error));
    EXPECT_EQ(error, L"图标预览不可用。 / Icon preview output is unavailable.");
    // A PNG preview shows its opaque pixels fitted to the size.
    const Preview solid = RunPreview(capital, 0, 50);
    ASSERT_TRUE(solid.ok);
    EXPECT_NEAR(solid.opaque.right - solid.opaque.left, 50, 1);
    EXPECT_TRUE(test::PixelNear(solid.At(32, 32), 0xFFFF0000, 2));
}

// A many-coloured icon recoloured to the group's colour against resvg's render of the same icon
// recoloured by hand (made by the CTest fixture): explicit paint takes the colour, "none" stays
// empty, and the root's unpainted shapes take it from the root. The artwork touches its viewBox,
// so the preview at size 64 covers the same 64 x 64 pixels as the reference.
TEST_F(PaletteCenterIconTest, RecolouredIconMatchesTheReferenceRender) {
    const std::filesystem::path folder = std::filesystem::path(test::ExecutableFolder()) / L"center-icon-references";
    ASSERT_TRUE(std::filesystem::exists(folder / L"recolour-expected.png"))
        << "run the palette_center_icon_references test first";
    // Alone in a folder: the fixture put resvg's own render of the source beside it.
    std::string source;
    ASSERT_TRUE(test::ReadFileBytes((folder / L"recolour-source.svg").wstring(), &source));
    const Preview preview = RunPreview(Write(L"recolour.svg", source), 0x3366CC, 64);
    ASSERT_TRUE(preview.ok) << std::string(preview.error.begin(), preview.error.end());
    const photoshop_icons::IconBitmap ours{64, 64, preview.pixels};
    const photoshop_icons::IconBitmap reference = photoshop_icons::test::DecodePngFile(folder / L"recolour-expected.png");
    ASSERT_EQ(reference.width, 64u);
    ASSERT_EQ(reference.height, 64u);
    const photoshop_icons::test::ReferenceDifference difference =
        photoshop_icons::test::CompareWithReference(ours, reference, 64);
    std::printf("recoloured centre icon: mean difference %.2f, pixels off by more than 64: %.2f%%\n", difference.mean,
                difference.farShare * 100);
    EXPECT_LE(difference.mean, 2.0);
    EXPECT_LE(difference.farShare, 0.01);
    // The stroked square's hole stays empty; the filled disc is the group's colour.
    EXPECT_EQ(preview.At(48, 38), 0u);
    EXPECT_TRUE(test::PixelNear(preview.At(16, 38), 0xFF3366CC, 2)) << std::hex << preview.At(16, 38);
}

}  // namespace
}  // namespace brisel
