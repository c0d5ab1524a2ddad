/*
 * Checks the video colour conversion from both ends: the table that maps 16-bit samples to 8-bit
 * video bytes, frame sizing, source profile choice, the rules for copying a recorded JPEG
 * unchanged, and whole conversions of fixture images into PNG files that are decoded back through
 * WIC. Frame builds the committed-frame record each conversion reads, and the fixture class gives
 * each test its own WIC factory and a scratch folder for outputs. Expected pixels mostly come from
 * VideoByte, which reads the mode 0 table, so a test checks where and how a value was produced
 * without hard-coding the curve. Some tests drive the WIC source wrappers for widening, the white
 * matte and orientation directly, to check their argument handling and how they report a cancel.
 */
#include "native/app/scoped_win.h"
#include "recording_addon/capture_store.h"
#include "recording_addon/icc_profile.h"
#include "recording_addon/image_container_reader.h"
#include "recording_addon/video_color_converter.h"
#include "recording_addon/video_color_pipeline.h"
#include "recording_addon/video_color_transform.h"
#include "recording_addon/video_pixel_sources.h"
#include "recording_addon/wic_support.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cmath>
#include <filesystem>

namespace inkreel::test {
namespace {

using brisel::ComPtr;

// Both fixture folders are resolved by SiblingPath; conversion fixtures and colour fixtures live
// in separate folders.
std::wstring Fixture(const std::wstring& name) { return brisel::test::SiblingPath(L"conversion_fixtures\\" + name); }
std::wstring ColourFixture(const std::wstring& name) { return brisel::test::SiblingPath(L"colour_fixtures\\" + name); }

IccBytes FixtureBytes(const std::wstring& name) { return ReadWholeFile(Fixture(name)); }

// Returns the what() text of any std::exception the action throws, or an empty string if it
// returns normally, so EXPECT_EQ can compare messages; an exception of any other type still
// escapes.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Fills in a frame record for a timeline JPEG; the sidecar path is the frame path plus ".json"
// unless sidecar is false, and an empty metadataPath is how a frame without a sidecar is
// expressed.
CommittedFrame Frame(const std::wstring& path, std::uint32_t width, std::uint32_t height, const std::string& colorProfile,
                     bool sidecar = true) {
    CommittedFrame frame;
    frame.framePath = path;
    if (sidecar) frame.metadataPath = path + L".json";
    frame.metadata.width = width;
    frame.metadata.height = height;
    frame.metadata.colorProfile = colorProfile;
    frame.metadata.sessionId = kTimelineSessionId;
    frame.metadata.frameStorageFormat = "jpeg";
    frame.metadata.frameExtension = ".jpg";
    return frame;
}

// Rows are packed with no padding, width * 3 bytes each, so At reaches pixel (x, y) at (y * width
// + x) * 3; inside a pixel byte 0 is blue and byte 2 is red, and format keeps the file's own pixel
// format.
struct Image {
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format{};
    std::vector<BYTE> bgr;  // 24bppBGR
    const BYTE* At(UINT x, UINT y) const { return bgr.data() + (std::size_t{y} * width + x) * 3; }
};

class VideoColorConverterTest : public ::testing::Test {
protected:
    // Each test gets a new factory; com_ is declared before factory_, so COM is set up first and,
    // since members are destroyed in reverse order, torn down after the factory is released.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_PPV_ARGS(&factory_))));
    }

    // Records the frame's native pixel format, then converts to 24bppBGR and copies every row with
    // a stride of width * 3; each failure is a non-fatal EXPECT, so a broken file gives an empty
    // or partial image for later asserts to catch.
    Image Decode(const std::wstring& path) {
        Image image;
        const VideoSourceImage source = OpenVideoSourceImage(factory_.Get(), path);
        EXPECT_TRUE(SUCCEEDED(source.frame->GetPixelFormat(&image.format)));
        ComPtr<IWICBitmapSource> bgr;
        EXPECT_TRUE(SUCCEEDED(::WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, source.frame.Get(), &bgr)));
        EXPECT_TRUE(SUCCEEDED(bgr->GetSize(&image.width, &image.height)));
        image.bgr.resize(std::size_t{image.width} * image.height * 3);
        EXPECT_TRUE(SUCCEEDED(bgr->CopyPixels(nullptr, image.width * 3, static_cast<UINT>(image.bgr.size()), image.bgr.data())));
        return image;
    }

    std::wstring Output(const std::wstring& name) { return scratch_.Join(name); }

    ComInitScope com_;
    ComPtr<IWICImagingFactory> factory_;
    brisel::test::ScratchFolder scratch_{L"brisel-video-colour"};
};

// The byte an sRGB-encoded 8-bit sample becomes in the video input (mode 0 table).
int VideoByte(int srgb) {
    // The table is indexed by 16-bit samples, and multiplying an 8-bit value by 257 widens it
    // exactly: 255 * 257 = 65535 and 128 * 257 = 32896. The table is built once, on first use.
    static const std::vector<std::uint8_t> table = BuildVideoTransferTable(0);
    return table[static_cast<std::size_t>(srgb) * 257];
}

TEST(VideoTransferTable, ModesMapEndsAndCurves) {
    const auto srgb = BuildVideoTransferTable(0);
    const auto bt709 = BuildVideoTransferTable(1);
    const auto linear = BuildVideoTransferTable(8);
    EXPECT_EQ(srgb[0], 0);
    EXPECT_EQ(srgb[65535], 255);
    // Mode 13 must produce exactly the mode 0 table.
    EXPECT_EQ(BuildVideoTransferTable(13), srgb);
    for (std::uint32_t v : {0u, 1u, 128u, 129u, 32767u, 32768u, 65535u}) {
        // Mode 1 only rounds from 16 to 8 bits: 128 gives 0.498 + 0.5, which floors to 0, while
        // 129 gives 1.002, which floors to 1; 32768 gives 127.502 + 0.5, which floors to 128.
        EXPECT_EQ(bt709[v], static_cast<int>(std::floor(v * 255.0 / 65535.0 + 0.5))) << v;
    }
    // sRGB mid grey (0.5 encoded, 0.214 linear) is darker in BT.709: 0.4502 -> 115.
    EXPECT_EQ(srgb[32768], 115);
    // Linear 0.5 in BT.709 is 0.7055 -> 180; below 0.018 the slope is 4.5.
    EXPECT_EQ(linear[32768], 180);
    // 655 / 65535 is about 0.0100, below 0.018, so the linear segment gives 4.5 * 0.0100 * 255,
    // about 11.47, which rounds to 11.
    EXPECT_EQ(linear[655], std::lround(4.5 * 655 / 65535.0 * 255));
}

TEST(VideoFrameSize, FitShrinksFillStretchesNeverEnlarges) {
    struct Case {
        VideoFrameSize source, target;
        bool fit;
        VideoFrameSize want;
    };
    // Fit keeps the aspect ratio inside the target: for 3000x4000 the height limits, 1080 / 4000 =
    // 0.27, giving 810x1080, and for 2000x500 the width limits, 0.96, giving 1920x480. Fill
    // stretches to the target exactly. A source smaller than the target keeps its size in both
    // modes, and 100000x1 still keeps one row.
    for (const Case& c : {Case{{3000, 4000}, {1920, 1080}, true, {810, 1080}},
                          Case{{3000, 4000}, {1920, 1080}, false, {1920, 1080}},
                          Case{{640, 480}, {1920, 1080}, true, {640, 480}},
                          Case{{640, 480}, {1920, 1080}, false, {640, 480}},
                          Case{{1920, 1080}, {1920, 1080}, true, {1920, 1080}},
                          Case{{2000, 500}, {1920, 1080}, true, {1920, 480}},
                          Case{{2000, 500}, {1920, 1080}, false, {1920, 1080}},
                          Case{{100000, 1}, {1920, 1080}, true, {1920, 1}}}) {
        EXPECT_EQ(ComputeVideoFrameSize(c.source, c.target, c.fit), c.want)
            << c.source.width << "x" << c.source.height << " fit " << c.fit;
    }
}

TEST(SourceProfileChoice, CicpThenSidecarThenEmbeddedThenExif) {
    const IccBytes standard = StandardSrgbProfile();
    const IccBytes& p3 = BuiltInIccProfile(0);
    const IccBytes adobe = ReadWholeFile(ColourFixture(L"adobe_rgb_v2.icc"));
    const std::string kConflict =
        "图片的颜色配置与录制记录不符。请从同一份备份恢复这张图片和配套 JSON。\nThe embedded ICC profile conflicts with its recording sidecar";
    const std::string kNeedsProfile =
        "请在 Photoshop 中确认这张图片的颜色配置，保存一份嵌入该配置的副本后再导出。\nThis source color space needs an embedded ICC "
        "profile for SDR conversion";
    struct Case {
        const char* name;
        ImageColourInfo info;
        std::string colorProfile;
        const IccBytes* want;
        std::uint8_t mode;
        bool assumed;
        std::string looked_up;
        std::string error;
    };
    auto info = [](std::vector<std::uint8_t> profile, std::uint32_t exif, std::uint8_t primaries = 0, std::uint8_t transfer = 0) {
        ImageColourInfo i;
        i.embeddedProfile = std::move(profile);
        i.exifColorSpace = exif;
        i.cicpPrimaries = primaries;
        i.cicpTransfer = transfer;
        return i;
    };
    // Order of precedence: cICP values win over everything, the sidecar name included, and set the
    // transfer mode; next a sidecar name, which must agree with any embedded profile or is looked
    // up by name; then an embedded profile; then the EXIF colour space. Nothing declared, or EXIF
    // 65535, falls back to the standard profile with assumedSrgb set, while EXIF 1 gives the same
    // profile without it.
    const Case cases[] = {
        {"cICP P3 beats the sidecar", info({}, 0, 12, 13), "Adobe RGB (1998)", &p3, 13, false, "", ""},
        {"cICP BT.709 transfer", info({}, 0, 1, 1), "", &standard, 1, false, "", ""},
        {"cICP linear", info({}, 0, 1, 8), "", &standard, 8, false, "", ""},
        {"sidecar name looked up", info({}, 1), "Adobe RGB (1998)", &adobe, 0, false, "Adobe RGB (1998)", ""},
        {"sidecar name matches embedded", info(p3, 0), "Display P3", &p3, 0, false, "", ""},
        {"sidecar name conflicts", info(p3, 0), "sRGB", nullptr, 0, false, "", kConflict},
        {"embedded without sidecar name", info(adobe, 1), "", &adobe, 0, false, "", ""},
        {"EXIF Adobe RGB", info({}, 2), "", &adobe, 0, false, "Adobe RGB (1998)", ""},
        {"nothing declared", info({}, 0), "", &standard, 0, true, "", ""},
        {"EXIF sRGB", info({}, 1), "", &standard, 0, false, "", ""},
        {"EXIF uncalibrated", info({}, 65535), "", &standard, 0, true, "", ""},
        {"EXIF other", info({}, 3), "", nullptr, 0, false, "", kNeedsProfile},
    };
    for (const Case& c : cases) {
        std::string looked_up;
        // Remembers the last name asked for and always answers with the Adobe RGB bytes, so
        // looked_up tells whether the chooser called it and with what name; an empty string means
        // it did not.
        const auto lookup = [&](const std::string& name) {
            looked_up = name;
            return adobe;
        };
        // Error cases end after the message comparison, and the whole two-line message must match.
        if (!c.error.empty()) {
            EXPECT_EQ(ErrorOf([&] { ChooseSourceProfile(c.info, c.colorProfile, standard, lookup); }), c.error) << c.name;
            continue;
        }
        const SourceProfileChoice choice = ChooseSourceProfile(c.info, c.colorProfile, standard, lookup);
        // Profiles are compared byte by byte; c.want is null only in error cases, which continue
        // before this point.
        EXPECT_TRUE(choice.profile == *c.want) << c.name;
        EXPECT_EQ(choice.transferMode, c.mode) << c.name;
        EXPECT_EQ(choice.assumedSrgb, c.assumed) << c.name;
        EXPECT_EQ(looked_up, c.looked_up) << c.name;
    }
}

TEST(RecordedJpegCopy, ConditionsWithoutTheImage) {
    const IccBytes standard = StandardSrgbProfile();
    struct SidecarCase {
        bool sidecar;
        const char* session;
        const char* storage;
        const char* profile;
        bool copy;
    };
    // A copy needs a sidecar and the exact strings "Timeline" and "jpeg", plus one of the two sRGB
    // spellings; the "srgb" case shows the name match is case-sensitive.
    for (const SidecarCase& c : {SidecarCase{true, "Timeline", "jpeg", "sRGB", true},
                                 SidecarCase{true, "Timeline", "jpeg", "sRGB IEC61966-2.1", true},
                                 SidecarCase{false, "Timeline", "jpeg", "sRGB", false},
                                 SidecarCase{true, "step_frames", "jpeg", "sRGB", false},
                                 SidecarCase{true, "Timeline", "png", "sRGB", false},
                                 SidecarCase{true, "Timeline", "jpeg", "Display P3", false},
                                 SidecarCase{true, "Timeline", "jpeg", "srgb", false}}) {
        CommittedFrame frame = Frame(L"x.jpg", 8, 4, c.profile, c.sidecar);
        frame.metadata.sessionId = c.session;
        frame.metadata.frameStorageFormat = c.storage;
        EXPECT_EQ(SidecarAllowsJpegCopy(frame), c.copy) << c.session << " " << c.storage << " " << c.profile;
    }
    struct HeaderCase {
        JpegFrameHeader header;
        bool copy;
    };
    // Fields are width, height, components and bt601, in the order the message prints them; only
    // three components with bt601 set at exactly the frame's 8x4 allow a copy, so the swapped 4x8
    // fails.
    for (const HeaderCase& c : {HeaderCase{{8, 4, 3, true}, true}, HeaderCase{{8, 4, 3, false}, false},
                                HeaderCase{{8, 4, 1, false}, false}, HeaderCase{{8, 4, 4, false}, false},
                                HeaderCase{{4, 8, 3, true}, false}, HeaderCase{{8, 5, 3, true}, false}}) {
        EXPECT_EQ(JpegHeaderAllowsCopy(c.header, 8, 4), c.copy) << c.header.width << "x" << c.header.height << " "
                                                               << c.header.components << " " << c.header.bt601;
    }
    // Returns a copy of the standard profile with one byte changed, to show which bytes the
    // comparison tolerates.
    auto with = [&](std::size_t at, std::uint8_t value) {
        IccBytes changed = standard;
        changed[at] = value;
        return changed;
    };
    IccBytes longer = standard;
    longer.push_back(0);
    struct ColourCase {
        const char* name;
        IccBytes profile;
        std::uint32_t exif;
        bool copy;
    };
    // Byte 67 may change to 3 but not to 4, and byte 64 may not change at all; any other changed
    // byte, one extra trailing byte or another profile refuses the copy. The embedded profile
    // outranks EXIF: the intent 3 case still copies even though its EXIF value is 2.
    const ColourCase colours[] = {
        {"no declaration", {}, 0, true},
        {"EXIF sRGB", {}, 1, true},
        {"EXIF Adobe RGB", {}, 2, false},
        {"EXIF uncalibrated", {}, 65535, false},
        {"standard profile", standard, 0, true},
        {"standard profile, intent 3", with(67, 3), 2, true},
        {"intent 4", with(67, 4), 0, false},
        {"intent high byte", with(64, 1), 0, false},
        {"header byte differs", with(10, standard[10] ^ 1), 0, false},
        {"tag byte differs", with(standard.size() - 1, standard.back() ^ 1), 0, false},
        {"longer", longer, 0, false},
        {"Display P3", BuiltInIccProfile(0), 0, false},
    };
    for (const ColourCase& c : colours) {
        ImageColourInfo info;
        info.embeddedProfile = c.profile;
        info.exifColorSpace = c.exif;
        EXPECT_EQ(ColourAllowsJpegCopy(info, standard), c.copy) << c.name;
    }
}

TEST_F(VideoColorConverterTest, RecordedJpegsAreCopiedOnlyWhenTheyAreAlreadyVideoInput) {
    struct Case {
        const wchar_t* file;
        std::uint32_t width;
        bool copy;
    };
    VideoColorConverter converter;
    // Each refused fixture fails one condition: intent, an altered profile, P3, EXIF Adobe RGB,
    // rotation, a sidecar width of 9, grey, CMYK, or not being a JPEG.
    for (const Case& c : {Case{L"recorded_plain.jpg", 8, true}, Case{L"recorded_srgb_intent0.jpg", 8, true},
                          Case{L"recorded_srgb_intent1.jpg", 8, true}, Case{L"recorded_srgb_intent2.jpg", 8, true},
                          Case{L"recorded_srgb_intent3.jpg", 8, true}, Case{L"recorded_srgb_intent4.jpg", 8, false},
                          Case{L"recorded_srgb_altered.jpg", 8, false}, Case{L"recorded_p3.jpg", 8, false},
                          Case{L"recorded_exif_adobe.jpg", 8, false}, Case{L"recorded_rotated.jpg", 8, false},
                          Case{L"recorded_plain.jpg", 9, false}, Case{L"recorded_grey.jpg", 8, false},
                          Case{L"recorded_cmyk.jpg", 8, false}, Case{L"grid_srgb.png", 16, false}}) {
        // Height is 4 for the 8-wide JPEGs and 16 for the 16x16 PNG, so only the condition under
        // test differs from a copyable frame.
        EXPECT_EQ(converter.CanCopyRecordedJpeg(Frame(Fixture(c.file), c.width, c.width == 16 ? 16 : 4, "sRGB")), c.copy)
            << c.file << " " << c.width;
    }
    const auto header = ParseJpegFrameHeader(FixtureBytes(L"recorded_plain.jpg"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->components, 3u);
    EXPECT_TRUE(header->bt601);
    EXPECT_EQ(ParseJpegFrameHeader(FixtureBytes(L"recorded_cmyk.jpg"))->components, 4u);
    // The test expects a 20-byte prefix of a valid JPEG to yield no header at all, rather than a
    // partial one.
    IccBytes truncated = FixtureBytes(L"recorded_plain.jpg");
    truncated.resize(20);
    EXPECT_FALSE(ParseJpegFrameHeader(truncated));
    // A missing file is not just a refused copy: CanCopyRecordedJpeg throws, and the message
    // starts with the open failure followed by the HRESULT.
    EXPECT_NE(ErrorOf([&] { converter.CanCopyRecordedJpeg(Frame(Fixture(L"missing.jpg"), 8, 4, "sRGB")); }).find(
                  "Unable to open image for video color conversion (HRESULT "),
              std::string::npos);
}

TEST_F(VideoColorConverterTest, RawRgbaIsFlattenedOnWhiteAndTagged) {
    // Opaque orange, fully transparent black, half transparent black, opaque white.
    const std::string pixels("\xc8\x64\x32\xff" "\x00\x00\x00\x00" "\x00\x00\x00\x80" "\xff\xff\xff\xff", 16);
    // Four RGBA pixels of 8 bits each take 4 * 1 * 4 = 16 bytes, which matches the sidecar's 4x1
    // size.
    const std::wstring raw = Output(L"frame_000001.rgba");
    ASSERT_TRUE(brisel::test::WriteFileBytes(raw, pixels));
    CommittedFrame frame = Frame(raw, 4, 1, "sRGB");
    frame.metadata.pixelFormat = "RGBA";
    frame.metadata.components = 4;
    frame.metadata.componentSize = 8;
    frame.metadata.frameStorageFormat = "raw-rgba";
    VideoColorConverter converter;
    // The call returns false, as it does for each frame whose colour is declared in this file;
    // only plain.png and grid_plain.png below are expected to return true.
    EXPECT_FALSE(converter.ConvertFrame(frame, true, Output(L"raw.png"), 1920, 1080, true, nullptr));
    const Image out = Decode(Output(L"raw.png"));
    ASSERT_EQ(out.width, 4u);
    EXPECT_TRUE(out.format == GUID_WICPixelFormat24bppBGR);
    EXPECT_EQ(out.At(0, 0)[2], VideoByte(200));
    EXPECT_EQ(out.At(0, 0)[1], VideoByte(100));
    EXPECT_EQ(out.At(0, 0)[0], VideoByte(50));
    // A fully transparent pixel over white comes out as white, 255, like the opaque white one;
    // half-transparent black leaves 127 of 255 before the table maps it.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(out.At(1, 0)[c], 255);
        EXPECT_EQ(out.At(3, 0)[c], 255);
        EXPECT_EQ(out.At(2, 0)[c], VideoByte(127));  // 50 % black over white
    }
    // The cHRM chunk with the Rec.709 values, no profile.
    const auto chunks = ReadPngChunksBeforeImageData(ReadWholeFile(Output(L"raw.png")));
    // The cHRM data is eight big-endian 32-bit values, 32 bytes in all, checked against
    // kRec709Chromaticities; no chunk before the image data may be iCCP.
    bool chromaticities = false;
    for (const PngChunk& chunk : chunks) {
        EXPECT_NE(chunk.type, "iCCP");
        if (chunk.type != "cHRM") continue;
        chromaticities = true;
        ASSERT_EQ(chunk.data.size(), 32u);
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint8_t* p = chunk.data.data() + 4 * i;
            EXPECT_EQ((std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3], kRec709Chromaticities[i].value);
        }
    }
    EXPECT_TRUE(chromaticities);

    // A file that does not hold the sidecar's pixels, and an unsupported layout.
    ASSERT_TRUE(brisel::test::WriteFileBytes(raw, pixels + "x"));
    EXPECT_EQ(ErrorOf([&] { converter.ConvertFrame(frame, true, Output(L"bad.png"), 1920, 1080, true, nullptr); }),
              "RGB source buffer size does not match encoder input dimensions");
    // The 17-byte file is still in place, yet the layout message is expected, so the layout check
    // must come before the size check.
    frame.metadata.componentSize = 16;
    EXPECT_EQ(ErrorOf([&] { converter.ConvertFrame(frame, true, Output(L"bad.png"), 1920, 1080, true, nullptr); }),
              "Frame encoding requires 8-bit RGB or RGBA source pixels");
}

TEST_F(VideoColorConverterTest, ProfileDeclarationsDecideTheResult) {
    VideoColorConverter converter;
    // Standard sRGB embedded and named: not transformed, only re-encoded.
    EXPECT_FALSE(converter.ConvertFrame(Frame(Fixture(L"grid_srgb.png"), 16, 16, "sRGB"), false, Output(L"srgb.png"), 1920,
                                        1080, true, nullptr));
    const Image in = Decode(Fixture(L"grid_srgb.png"));
    const Image out = Decode(Output(L"srgb.png"));
    ASSERT_EQ(out.bgr.size(), in.bgr.size());
    // Every output byte must equal the table image of the matching input byte, so no colour
    // transform touched the pixels before encoding.
    for (std::size_t i = 0; i < in.bgr.size(); ++i) ASSERT_EQ(out.bgr[i], VideoByte(in.bgr[i])) << i;
    // Without a sidecar: nothing declared assumes sRGB, an sRGB chunk does not.
    EXPECT_TRUE(converter.ConvertFrame(Frame(ColourFixture(L"plain.png"), 2, 2, "", false), false, Output(L"plain.png"), 1920,
                                       1080, true, nullptr));
    EXPECT_FALSE(converter.ConvertFrame(Frame(ColourFixture(L"srgb_chunk.png"), 2, 2, "", false), false, Output(L"chunk.png"),
                                        1920, 1080, true, nullptr));
    // A Display P3 image whose sidecar says sRGB, and a sidecar of another size.
    EXPECT_EQ(ErrorOf([&] {
                  converter.ConvertFrame(Frame(Fixture(L"grid_p3.png"), 16, 16, "sRGB"), false, Output(L"x.png"), 1920, 1080,
                                         true, nullptr);
              }),
              "图片的颜色配置与录制记录不符。请从同一份备份恢复这张图片和配套 JSON。\nThe embedded ICC profile conflicts with its "
              "recording sidecar");
    // The sidecar says 16x15, but the image is 16x16.
    EXPECT_EQ(ErrorOf([&] {
                  converter.ConvertFrame(Frame(Fixture(L"grid_p3.png"), 16, 15, "Display P3"), false, Output(L"x.png"), 1920,
                                         1080, true, nullptr);
              }),
              "Recorded image dimensions conflict with its sidecar");
    // A CMYK JPEG that embeds an RGB profile.
    EXPECT_EQ(ErrorOf([&] {
                  // The frame has no sidecar and no colour name, so only the file's own
                  // declaration is in play.
                  converter.ConvertFrame(Frame(Fixture(L"cmyk_rgb_profile.jpg"), 8, 4, "", false), false, Output(L"x.png"),
                                         1920, 1080, true, nullptr);
              }),
              "CMYK image requires a matching embedded CMYK profile");
}

// One converter keeps the transform of each profile pair for the next frame: a frame converted
// after another profile's frame is byte for byte what a fresh converter writes.
TEST_F(VideoColorConverterTest, EachProfileKeepsItsOwnTransformAcrossFrames) {
    // This converter has only seen P3, so its output is the reference for a transform built from
    // nothing.
    VideoColorConverter fresh;
    fresh.ConvertFrame(Frame(Fixture(L"grid_p3.png"), 16, 16, "", false), false, Output(L"p3_fresh.png"), 1920, 1080, true,
                       nullptr);
    VideoColorConverter converter;
    const wchar_t* const order[][2] = {{L"grid_p3.png", L"p3_1.png"},
                                       {L"grid_adobe.png", L"adobe.png"},
                                       {L"grid_rec709.png", L"rec709.png"},
                                       {L"grid_p3.png", L"p3_2.png"}};
    // P3 comes back after Adobe RGB and Rec.709 frames. It must match both the fresh output and
    // its own first output byte for byte, and the Adobe output must differ, so the transforms are
    // not shared between profiles.
    for (const auto& [fixture, output] : order) {
        converter.ConvertFrame(Frame(Fixture(fixture), 16, 16, "", false), false, Output(output), 1920, 1080, true, nullptr);
    }
    const std::vector<std::uint8_t> expected = ReadWholeFile(Output(L"p3_fresh.png"));
    EXPECT_EQ(ReadWholeFile(Output(L"p3_1.png")), expected);
    EXPECT_EQ(ReadWholeFile(Output(L"p3_2.png")), expected);
    EXPECT_NE(Decode(Output(L"adobe.png")).bgr, Decode(Output(L"p3_2.png")).bgr);
}

// The Adobe RGB fixture installed where Adobe's applications put profiles, for the scope.
class InstalledAdobeRgb {
public:
    // CoTaskMemFree runs whether or not the lookup succeeded, since it accepts null;
    // overwrite_existing replaces a copy left by an earlier run.
    InstalledAdobeRgb() {
        PWSTR base = nullptr;
        if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &base))) {
            folder_ = std::filesystem::path(base) / L"Adobe" / L"Color" / L"Profiles";
        }
        ::CoTaskMemFree(base);
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(Fixture(L"adobe_rgb.icc"), folder_ / L"BriselTestAdobeRGB1998.icc",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // A test running beside this one in the same prefix may have the file open for a moment while
    // it looks a profile up by name. Left behind, it would be found by the next run, which starts
    // by expecting none installed.
    ~InstalledAdobeRgb() {
        // Deletion is retried every 20 ms for up to 30 seconds, and only while the error is a
        // sharing violation; any other error ends the loop at once, and the EXPECT below reports
        // the leftover file.
        const std::filesystem::path file = folder_ / L"BriselTestAdobeRGB1998.icc";
        const ULONGLONG deadline = ::GetTickCount64() + 30000;
        while (!::DeleteFileW(file.c_str()) && ::GetLastError() == ERROR_SHARING_VIOLATION &&
               ::GetTickCount64() < deadline) {
            ::Sleep(20);
        }
        EXPECT_FALSE(std::filesystem::exists(file)) << "the installed profile could not be removed";
    }

private:
    std::filesystem::path folder_;
};

TEST_F(VideoColorConverterTest, ExifAdobeRgbUsesTheInstalledProfile) {
    VideoColorConverter converter;
    const CommittedFrame frame = Frame(Fixture(L"exif_adobe.jpg"), 8, 4, "", false);
    // Before the profile is installed, the EXIF Adobe RGB frame fails with the install hint; the
    // retry after installing uses a new converter, so nothing from the failed attempt carries
    // over.
    EXPECT_THAT(ErrorOf([&] { converter.ConvertFrame(frame, false, Output(L"adobe.png"), 1920, 1080, true, nullptr); }),
                ::testing::HasSubstr("Install the original RGB ICC profile for 'Adobe RGB (1998)' and retry."));
    InstalledAdobeRgb installed;
    VideoColorConverter fresh;
    EXPECT_FALSE(fresh.ConvertFrame(frame, false, Output(L"adobe.png"), 1920, 1080, true, nullptr));
    // LookupProfile returns exactly the bytes of the installed file.
    EXPECT_EQ(fresh.LookupProfile("Adobe RGB (1998)"), FixtureBytes(L"adobe_rgb.icc"));
    // lcms2's transicc takes Adobe RGB (200, 100, 50) to sRGB (227.08, 100.06, 42.36).
    const Image out = Decode(Output(L"adobe.png"));
    // Each channel may be off by 3 from the table image of the transicc result, to allow for
    // rounding and JPEG coding.
    EXPECT_NEAR(out.At(4, 2)[2], VideoByte(227), 3);
    EXPECT_NEAR(out.At(4, 2)[1], VideoByte(100), 3);
    EXPECT_NEAR(out.At(4, 2)[0], VideoByte(42), 3);
}

TEST_F(VideoColorConverterTest, ExifOrientationTurnsTheFrameBeforeScaling) {
    VideoColorConverter converter;
    const CommittedFrame frame = Frame(Fixture(L"oriented_6.jpg"), 400, 300, "", false);
    struct Case {
        std::uint32_t target_w, target_h;
        bool fit;
        UINT want_w, want_h;
    };
    // The 400x300 source comes out 300x400, so the turn happens before sizing; with fit, 192x108
    // gives 108 / 400 = 0.27 and 300 * 0.27 = 81, so 81x108, while fill stretches to 192x108.
    for (const Case& c : {Case{1920, 1080, true, 300, 400}, Case{192, 108, true, 81, 108}, Case{192, 108, false, 192, 108}}) {
        const std::wstring output = Output(L"oriented.png");
        converter.ConvertFrame(frame, false, output, c.target_w, c.target_h, c.fit, nullptr);
        const Image out = Decode(output);
        ASSERT_EQ(out.width, c.want_w);
        ASSERT_EQ(out.height, c.want_h);
        // Turned clockwise: blue top-left, red top-right, white bottom-left, green bottom-right.
        const auto close_to = [](const BYTE* p, int r, int g, int b) {
            return std::abs(p[2] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[0] - b) < 24;
        };
        // Samples sit at the centre of each quadrant, and a tolerance of 24 per channel allows for
        // scaling and JPEG blur near the colour edges.
        const UINT qx = out.width / 4, qy = out.height / 4;
        EXPECT_TRUE(close_to(out.At(qx, qy), 0, 0, 255)) << c.target_w;
        EXPECT_TRUE(close_to(out.At(3 * qx, qy), 255, 0, 0)) << c.target_w;
        EXPECT_TRUE(close_to(out.At(qx, 3 * qy), 255, 255, 255)) << c.target_w;
        EXPECT_TRUE(close_to(out.At(3 * qx, 3 * qy), 0, 255, 0)) << c.target_w;
    }
    // A 64x48 frame fitted into 192x108 is never enlarged, so it stays 64 wide.
    converter.ConvertFrame(Frame(Fixture(L"small_640.jpg"), 64, 48, "", false), false, Output(L"small.png"), 192, 108, true,
                           nullptr);
    EXPECT_EQ(Decode(Output(L"small.png")).width, 64u);
}

TEST_F(VideoColorConverterTest, DownscalingAveragesAreas) {
    VideoColorConverter converter;
    // Fill from 64 to 32 halves each axis, so every output pixel averages a 2x2 block of the
    // checkerboard.
    converter.ConvertFrame(Frame(Fixture(L"checkerboard.png"), 64, 64, "", false), false, Output(L"board.png"), 32, 32, false,
                           nullptr);
    const Image out = Decode(Output(L"board.png"));
    ASSERT_EQ(out.width, 32u);
    // Each output pixel covers two black and two white samples: the encoded mean, not either.
    const int grey = BuildVideoTransferTable(0)[32768];
    for (const BYTE sample : out.bgr) ASSERT_NEAR(sample, grey, 1);
}

TEST_F(VideoColorConverterTest, GreyImagesConvertThroughTheirGreyProfile) {
    VideoColorConverter converter;
    converter.ConvertFrame(Frame(Fixture(L"grey_gamma22.png"), 4, 1, "", false), false, Output(L"grey.png"), 1920, 1080, true,
                           nullptr);
    const Image out = Decode(Output(L"grey.png"));
    ASSERT_EQ(out.width, 4u);
    const int inputs[] = {0, 64, 128, 255};
    for (UINT x = 0; x < 4; ++x) {
        // Gamma 2.2 to linear light, then the BT.709 encoding (the sRGB round trip cancels).
        const double linear = std::pow(inputs[x] / 255.0, 2.2);
        const double video = linear < 0.018 ? 4.5 * linear : 1.099 * std::pow(linear, 0.45) - 0.099;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.At(x, 0)[c], video * 255, 1.0) << x;
    }
}

TEST_F(VideoColorConverterTest, CancelStopsBeforeAndInsideTheFrame) {
    VideoColorConverter converter;
    std::atomic<bool> cancel{true};
    // With cancel already set, ConvertFrame throws "Export cancelled" before it writes anything.
    EXPECT_EQ(ErrorOf([&] {
                  converter.ConvertFrame(Frame(Fixture(L"grid_p3.png"), 16, 16, "Display P3"), false, Output(L"c.png"), 1920,
                                         1080, true, &cancel);
              }),
              "Export cancelled");
    // The white matte reports a cancel through the WIC call that asked for pixels.
    std::vector<BYTE> rgba(16, 0x80);
    ComPtr<IWICBitmap> bitmap;
    // A 2x2 BGRA bitmap: stride 2 * 4 = 8 and 16 bytes. The matte outputs 48bppBGR, 6 bytes per
    // pixel, so its stride is 12 and its buffer 24.
    ASSERT_TRUE(SUCCEEDED(factory_->CreateBitmapFromMemory(2, 2, GUID_WICPixelFormat32bppBGRA, 8, 16, rgba.data(), &bitmap)));
    ComPtr<IWICBitmapSource> wide = MakeWidenedSource(bitmap.Get(), GUID_WICPixelFormat32bppBGRA, true, nullptr);
    ComPtr<IWICBitmapSource> matte = MakeWhiteMatteSource(wide.Get(), &cancel);
    std::vector<BYTE> out(24);
    // Inside WIC the cancel comes back as an HRESULT, not an exception; once cancel is cleared,
    // the same call succeeds.
    EXPECT_EQ(matte->CopyPixels(nullptr, 12, 24, out.data()), HRESULT_FROM_WIN32(ERROR_CANCELLED));
    cancel = false;
    EXPECT_EQ(matte->CopyPixels(nullptr, 12, 24, out.data()), S_OK);
    // WriteVideoInputPng turns the cancel into an exception again: none while the flag is false,
    // "Export cancelled" once it is true.
    EXPECT_EQ(ErrorOf([&] { WriteVideoInputPng(factory_.Get(), matte.Get(), Output(L"m.png"), BuildVideoTransferTable(0), &cancel); }),
              "");
    cancel = true;
    EXPECT_EQ(ErrorOf([&] { WriteVideoInputPng(factory_.Get(), matte.Get(), Output(L"m.png"), BuildVideoTransferTable(0), &cancel); }),
              "Export cancelled");
}

TEST_F(VideoColorConverterTest, WhiteMatteChecksItsArguments) {
    std::vector<BYTE> rgba(3 * 2 * 4, 0xff);
    ComPtr<IWICBitmap> bitmap;
    ASSERT_TRUE(SUCCEEDED(factory_->CreateBitmapFromMemory(3, 2, GUID_WICPixelFormat32bppBGRA, 12, 24, rgba.data(), &bitmap)));
    ComPtr<IWICBitmapSource> wide = MakeWidenedSource(bitmap.Get(), GUID_WICPixelFormat32bppBGRA, true, nullptr);
    ComPtr<IWICBitmapSource> matte = MakeWhiteMatteSource(wide.Get(), nullptr);
    WICPixelFormatGUID format{};
    ASSERT_EQ(matte->GetPixelFormat(&format), S_OK);
    // The matte reports 48bppBGR whatever the widened source was, has no palette, and refuses a
    // query for IWICBitmapScaler.
    EXPECT_TRUE(format == GUID_WICPixelFormat48bppBGR);
    EXPECT_EQ(matte->CopyPalette(nullptr), WINCODEC_ERR_PALETTEUNAVAILABLE);
    ComPtr<IWICBitmapScaler> not_offered;
    EXPECT_EQ(matte.As(&not_offered), E_NOINTERFACE);
    std::vector<BYTE> out(64);
    struct Case {
        WICRect rect;
        UINT stride, size;
        HRESULT want;
    };
    // At 6 bytes per pixel a full row of the 3x2 matte is 18 bytes and the whole image 36. The
    // rejected cases are a negative X, a zero width, a rect past the right edge (2 + 2 > 3), one
    // past the bottom (1 + 2 > 2), a stride of 17 under 18, and a buffer of 35 under 36.
    for (const Case& c : {Case{{0, 0, 3, 2}, 18, 36, S_OK}, Case{{1, 1, 2, 1}, 12, 12, S_OK},
                          Case{{-1, 0, 1, 1}, 6, 6, E_INVALIDARG}, Case{{0, 0, 0, 1}, 6, 6, E_INVALIDARG},
                          Case{{2, 0, 2, 1}, 12, 12, E_INVALIDARG}, Case{{0, 1, 1, 2}, 6, 12, E_INVALIDARG},
                          Case{{0, 0, 3, 2}, 17, 64, E_INVALIDARG}, Case{{0, 0, 3, 2}, 18, 35, E_INVALIDARG}}) {
        EXPECT_EQ(matte->CopyPixels(&c.rect, c.stride, c.size, out.data()), c.want)
            << c.rect.X << "," << c.rect.Y << " " << c.rect.Width << "x" << c.rect.Height << " " << c.stride << " " << c.size;
    }
    // A null buffer is refused even when the stride and size are valid.
    EXPECT_EQ(matte->CopyPixels(nullptr, 18, 36, nullptr), E_INVALIDARG);
}

TEST_F(VideoColorConverterTest, OwnOrientationMatchesTheTransformOptions) {
    // 3 x 2: 1 2 3 / 4 5 6.
    std::vector<BYTE> pixels = {1, 2, 3, 4, 5, 6};
    ComPtr<IWICBitmap> bitmap;
    ASSERT_TRUE(SUCCEEDED(factory_->CreateBitmapFromMemory(3, 2, GUID_WICPixelFormat8bppGray, 3, 6, pixels.data(), &bitmap)));
    struct Case {
        std::uint32_t transform;
        std::vector<BYTE> want;  // rows of the result
    };
    // The values follow WICBitmapTransformOptions: 1, 2 and 3 are quarter turns clockwise, 8 flips
    // horizontally and 16 vertically. In 9 and 11 the mirror is applied before the turn: mirroring
    // gives 3 2 1 / 6 5 4, and a clockwise quarter turn of that gives 6 3 / 5 2 / 4 1.
    for (const Case& c : {Case{0, {1, 2, 3, 4, 5, 6}}, Case{1, {4, 1, 5, 2, 6, 3}}, Case{2, {6, 5, 4, 3, 2, 1}},
                          Case{3, {3, 6, 2, 5, 1, 4}}, Case{8, {3, 2, 1, 6, 5, 4}}, Case{16, {4, 5, 6, 1, 2, 3}},
                          Case{9, {6, 3, 5, 2, 4, 1}}, Case{11, {1, 4, 2, 5, 3, 6}}}) {
        ComPtr<IWICBitmapSource> oriented = MakeOrientedSource(bitmap.Get(), GUID_WICPixelFormat8bppGray, 1, c.transform, nullptr);
        UINT width = 0, height = 0;
        ASSERT_EQ(oriented->GetSize(&width, &height), S_OK);
        std::vector<BYTE> got(6);
        // The stride equals the width because 8bppGray uses one byte per pixel.
        ASSERT_EQ(oriented->CopyPixels(nullptr, width, 6, got.data()), S_OK);
        EXPECT_EQ(got, c.want) << c.transform;
        // Odd transform values include a quarter turn, which swaps the axes, so the 3-wide source
        // comes out 2 wide.
        EXPECT_EQ(width, (c.transform & 1) != 0 ? 2u : 3u) << c.transform;
    }
}

TEST(MatrixTrcProfile, ReadsMatrixAndCurvesRefusesOthers) {
    const auto p3 = ParseMatrixTrcProfile(BuiltInIccProfile(0));
    ASSERT_TRUE(p3);
    EXPECT_FALSE(p3->gray);
    // Columns sum to the D50 white; the parametric sRGB curve.
    EXPECT_NEAR(p3->toXyz[1][0] + p3->toXyz[1][1] + p3->toXyz[1][2], 1.0, 1e-3);
    EXPECT_NEAR(p3->curves[0].Evaluate(0.5), 0.2140, 1e-3);
    const auto standard = ParseMatrixTrcProfile(StandardSrgbProfile());
    ASSERT_TRUE(standard);
    EXPECT_NEAR(standard->curves[1].Evaluate(0.5), 0.2140, 1e-3);
    const auto gray = ParseMatrixTrcProfile(FixtureBytes(L"gray_gamma22.icc"));
    ASSERT_TRUE(gray);
    EXPECT_TRUE(gray->gray);
    EXPECT_NEAR(gray->curves[0].Evaluate(0.5), std::pow(0.5, 2.2), 1e-3);
    EXPECT_FALSE(ParseMatrixTrcProfile(ReadWholeFile(ColourFixture(L"cmyk_named_adobe.icc"))));
    IccBytes no_curves = BuiltInIccProfile(0);
    // The ICC tag count is at byte 128 and the 12-byte tag entries start at 132, so this
    // overwrites the first byte of the eighth entry's signature; once that tag can't be found,
    // parsing must fail.
    no_curves[132 + 12 * 7] = 'x';  // rTRC renamed
    EXPECT_FALSE(ParseMatrixTrcProfile(no_curves));
    // 100 bytes is shorter than the 128-byte ICC header.
    EXPECT_FALSE(ParseMatrixTrcProfile(IccBytes(100, 0)));
}

// Frames for check_converted_frames.py, which compares them with lcms2's transicc.
TEST_F(VideoColorConverterTest, WritesFramesForTheLcmsCheck) {
    // Outputs go next to the test binary rather than into the scratch folder, so the Python check
    // can find them after the test exits.
    const std::wstring folder = brisel::test::SiblingPath(L"conversion_output");
    std::filesystem::create_directories(folder);
    VideoColorConverter converter;
    for (const wchar_t* name : {L"grid_p3.png", L"grid_adobe.png", L"grid_rec709.png", L"grid_plain.png"}) {
        // Each output is removed first, so a file left by an earlier run can't reach the
        // comparison if this conversion fails.
        std::filesystem::remove(folder + L"\\" + name);
        // Only grid_plain.png is expected to return true.
        EXPECT_EQ(converter.ConvertFrame(Frame(Fixture(name), 16, 16, "", false), false, folder + L"\\" + name, 1920, 1080,
                                         true, nullptr),
                  std::wstring(name) == L"grid_plain.png")
            << std::filesystem::path(name).string();
    }
}

}  // namespace
}  // namespace inkreel::test
