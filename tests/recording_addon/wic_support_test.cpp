/*
 * Tests the WIC helper layer and the raw container reader against colour fixture images. It covers
 * HRESULT formatting and throwing, the orientation-to-transform table, JPEG orientation reading,
 * per-image colour declarations, and segment and chunk parsing of damaged files. The fixture class
 * creates a WIC imaging factory for each test, and Decode opens a fixture file and returns its
 * first frame. Tests then pass that frame to the function under test together with the fixture's
 * path.
 */
#include "native/app/scoped_win.h"
#include "recording_addon/icc_profile.h"
#include "recording_addon/image_container_reader.h"
#include "recording_addon/wic_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace inkreel::test {
namespace {

using brisel::ComPtr;

// Fixtures are looked up in a colour_fixtures folder under whatever SiblingPath resolves; name is
// appended after a backslash.
std::wstring WicFixture(const std::wstring& name) { return brisel::test::SiblingPath(L"colour_fixtures\\" + name); }

class WicSupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT failure in SetUp ends the test before its body runs, so test bodies can
        // dereference factory_ without checking it.
        ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_PPV_ARGS(&factory_))));
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. A failed open leaves decoder null and skips GetFrame, so callers receive an
    // empty frame and must check it themselves.
    ComPtr<IWICBitmapFrameDecode> Decode(const std::wstring& name) {
        ComPtr<IWICBitmapDecoder> decoder;
        EXPECT_TRUE(SUCCEEDED(factory_->CreateDecoderFromFilename(WicFixture(name).c_str(), nullptr, GENERIC_READ,
                                                                  WICDecodeMetadataCacheOnLoad, &decoder)));
        ComPtr<IWICBitmapFrameDecode> frame;
        if (decoder) {
            EXPECT_TRUE(SUCCEEDED(decoder->GetFrame(0, &frame)));
        }
        return frame;
    }

    // Declared before factory_, so it is constructed first and destroyed after factory_ has
    // released its interface.
    ComInitScope com_;
    ComPtr<IWICImagingFactory> factory_;
};

// A plain test with no fixture, since these helpers need neither a factory nor a file.
TEST(WicFailureText, HresultsAreFormattedAndOnlyFailuresThrow) {
    // Formatting is lower-case hex padded to eight digits, as the S_OK row shows with its leading
    // zeros.
    EXPECT_EQ(FormatHresult(E_FAIL), "0x80004005");
    EXPECT_EQ(FormatHresult(WINCODEC_ERR_PALETTEUNAVAILABLE), "0x88982f45");
    EXPECT_EQ(FormatHresult(S_OK), "0x00000000");
    // S_FALSE is a success code, so it must not throw even though it is non-zero.
    EXPECT_NO_THROW(ThrowIfFailed(S_FALSE, "never"));
    try {
        ThrowIfFailed(E_FAIL, "Unable to decode frame");
        // Reached only if ThrowIfFailed returned instead of throwing.
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        // The thrown text is the caller's context followed by the formatted HRESULT in
        // parentheses.
        EXPECT_STREQ(error.what(), "Unable to decode frame (HRESULT 0x80004005)");
    }
    // Indexed by orientation value. Entries 0 and 9 are zero, so the loop also checks that values
    // outside 1 to 8 give no transform.
    const std::uint32_t transforms[] = {0, 0, 8, 2, 16, 11, 1, 9, 3, 0};
    for (std::uint32_t orientation = 0; orientation < 10; ++orientation) {
        EXPECT_EQ(OrientationToTransform(orientation), transforms[orientation]) << orientation;
    }
}

TEST_F(WicSupportTest, JpegOrientationComesFromExifShortsOnly) {
    struct Case {
        const wchar_t* file;
        std::uint32_t transform;
    };
    // The orientation_long fixture expects no transform, in line with the test name's rule that
    // only short-typed EXIF values are read.
    for (const Case c : {Case{L"plain.jpg", 0}, Case{L"orientation_long.jpg", 0}, Case{L"exif_srgb_icc_p3.jpg", 1},
                         Case{L"orientation_8.jpg", 3}}) {
        auto frame = Decode(c.file);
        ASSERT_TRUE(frame);
        EXPECT_EQ(ReadJpegOrientation(frame.Get(), WicFixture(c.file)), c.transform) << c.file;
    }
}

TEST_F(WicSupportTest, ImagesReportTheirColourDeclarations) {
    struct Case {
        const wchar_t* file;
        bool png;
        std::uint32_t exif;
        bool profile;  // the built-in Display P3 bytes were read
        bool declared;
        bool chromaticities;
        std::uint8_t cicp_transfer;
        const char* error;
    };
    const char* kChrm = "PNG requires an embedded ICC profile or transfer for its declared primaries";
    const char* kCicp =
        "请先将这张图片转换为带有颜色配置的标准动态范围 RGB，再导出视频。\nThis PNG cICP color space needs a supported SDR conversion";
    // A row with a non-null error expects InspectImageColour to throw exactly that message. A row
    // without one expects a normal return with the listed fields.
    const Case cases[] = {
        {L"plain.png", true, 0, false, false, false, 0, nullptr},
        {L"srgb_chunk.png", true, 1, false, false, false, 0, nullptr},
        {L"iccp_p3.png", true, 0, true, true, false, 0, nullptr},
        {L"chrm_709.png", true, 0, false, false, true, 0, nullptr},
        {L"chrm_p3_srgb.png", true, 1, false, false, true, 0, nullptr},
        {L"chrm_p3.png", true, 0, false, false, true, 0, kChrm},
        {L"cicp_709_srgb_iccp.png", true, 0, false, true, false, 13, nullptr},
        {L"cicp_2020_pq.png", true, 0, false, false, false, 0, kCicp},
        {L"plain.jpg", false, 0, false, false, false, 0, nullptr},
        {L"exif_srgb_icc_p3.jpg", false, 1, true, true, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        auto frame = Decode(c.file);
        ASSERT_TRUE(frame);
        try {
            // If this throws, the catch below checks that the row expected an error. If it
            // returns, the next line fails for rows that expected one.
            const ImageColourInfo info = InspectImageColour(factory_.Get(), frame.Get(), c.png, WicFixture(c.file));
            EXPECT_EQ(c.error, nullptr) << "no failure for " << testing::PrintToString(std::wstring(c.file));
            EXPECT_EQ(info.exifColorSpace, c.exif) << testing::PrintToString(std::wstring(c.file));
            // Together with the following check, profile true demands bytes equal to
            // BuiltInIccProfile(0), and profile false demands an empty profile, so no other bytes
            // pass.
            EXPECT_EQ(info.embeddedProfile == BuiltInIccProfile(0), c.profile) << testing::PrintToString(std::wstring(c.file));
            EXPECT_EQ(info.embeddedProfile.empty(), !c.profile) << testing::PrintToString(std::wstring(c.file));
            EXPECT_EQ(info.profileDeclared, c.declared) << testing::PrintToString(std::wstring(c.file));
            EXPECT_EQ(info.hasChromaticities, c.chromaticities) << testing::PrintToString(std::wstring(c.file));
            EXPECT_EQ(info.cicpTransfer, c.cicp_transfer) << testing::PrintToString(std::wstring(c.file));
            // Only the cICP row has a non-zero transfer, and for it the primaries must be 1. Every
            // other row expects both to be zero.
            EXPECT_EQ(info.cicpPrimaries, c.cicp_transfer == 0 ? 0 : 1) << testing::PrintToString(std::wstring(c.file));
        } catch (const std::runtime_error& error) {
            // ASSERT_NE stops the test on an unexpected throw and prints the actual message.
            ASSERT_NE(c.error, nullptr) << error.what();
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

// Works on raw file bytes with no WIC involved, so the parsing can be checked on truncated
// buffers.
TEST(ImageContainerReader, SegmentsAndChunksSurviveDamage) {
    const auto jpeg = ReadJpegColourSegments(ReadWholeFile(WicFixture(L"exif_srgb_icc_p3.jpg")));
    EXPECT_EQ(jpeg.iccProfile, BuiltInIccProfile(0));
    EXPECT_EQ(jpeg.exifColorSpace.value_or(0), 1u);
    // The raw orientation 6 is the entry the table above maps to transform 1, which
    // ReadJpegOrientation returned for this same file.
    EXPECT_EQ(jpeg.orientation.value_or(0), 6u);
    std::vector<std::uint8_t> cut = ReadWholeFile(WicFixture(L"exif_srgb_icc_p3.jpg"));
    // Cutting to 40 bytes ends the data inside a segment; the reader must return rather than
    // throw.
    cut.resize(40);
    EXPECT_NO_THROW(ReadJpegColourSegments(cut));
    // A six-byte buffer that ends mid-segment yields no ICC profile.
    EXPECT_TRUE(ReadJpegColourSegments({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF}).iccProfile.empty());

    const auto chunks = ReadPngChunksBeforeImageData(ReadWholeFile(WicFixture(L"cicp_709_srgb_iccp.png")));
    // This fixture has three chunks before its image data, and cICP is the second.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].type, "cICP");
    std::vector<std::uint8_t> png = ReadWholeFile(WicFixture(L"chrm_p3.png"));
    png.resize(30);
    // A PNG signature plus a complete IHDR chunk takes 8 + 25 = 33 bytes. Cutting to 30 therefore
    // leaves no whole chunk, and the result is an empty list rather than an error.
    EXPECT_TRUE(ReadPngChunksBeforeImageData(png).empty());
}

}  // namespace
}  // namespace inkreel::test
