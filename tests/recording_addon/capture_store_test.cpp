// The store's text formats against hand-written golden files, and its naming and metadata rules.

#include "recording_addon/aspect_ratio_groups.h"
#include "recording_addon/frame_sidecar.h"
#include "recording_addon/recording_frame_encoder.h"
#include "recording_addon/recording_manifest.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace inkreel::test {
namespace {

// A PNG request whose fields exercise escaping: a quote and a backslash in the document key, and a
// tab and a 0x01 byte in boundsJson. The golden sidecar must hold their escaped forms.
FrameWriteRequest GoldenRequest() {
    FrameWriteRequest request = PngRequest("C:\\out");
    request.requestId = "req-7";
    request.sourceDocumentKey = "doc \"A\"\\1";
    request.colorProfile = "sRGB IEC61966-2.1";
    request.boundsJson = "{\"left\":0,\"top\":0}\t\x01";
    return request;
}

// Paths under the C:\out recordings root are only computed, never read. The metadata is parsed
// from the golden text, so a golden file the reader refuses fails here.
CommittedFrame GoldenFrame(std::uint32_t index, const std::wstring& name) {
    const std::filesystem::path frames = RecordingsRootPath("C:\\out") / L"frames";
    CommittedFrame frame;
    frame.index = index;
    frame.frameName = MakeFrameName(index);
    frame.framePath = frames / Utf8ToWide(frame.frameName + ".png");
    frame.metadataPath = frames / Utf8ToWide(frame.frameName + ".json");
    frame.metadataText = GoldenText(name);
    frame.metadata = ParseFrameSidecar(frame.metadataText);
    return frame;
}

TEST(CaptureStore, NamesAndCanonicalFrameFileNames) {
    // Frame names are zero-padded to six digits and grow beyond that; step names are padded to
    // three.
    EXPECT_EQ(MakeFrameName(999999), "frame_999999");
    EXPECT_EQ(MakeFrameName(1000000), "frame_1000000");
    EXPECT_EQ(MakeStepName(7), "step_007");
    EXPECT_EQ(MakeStepName(1000), "step_1000");
    EXPECT_EQ(Utf8(RecordingsRootPath("C:\\out")), "C:\\out\\延时录制_Recordings");

    const struct {
        const wchar_t* name;
        std::optional<std::uint32_t> index;
    } cases[] = {
        {L"frame_000001.PNG", 1u},       {L"frame_4294967295.jpg", 4294967295u}, {L"frame_000012.rgba", 12u},
        {L"Frame_000001.png", {}},       {L"frame_00001.png", {}},               {L"frame_0000001.png", {}},
        {L"frame_000000.png", {}},       {L"frame_4294967296.png", {}},          {L"frame_000001.bmp", {}},
        {L"frame_00000a.png", {}},       {L"frame_000001.json", {}},
    };
    // A name is accepted only in the exact form MakeFrameName produces for a value from 1 to
    // 4294967295. So frame_0000001 fails for its extra leading zero, frame_000000 for zero, and
    // frame_4294967296 for overflow. The prefix case matters, while the extension case does not.
    for (const auto& c : cases) EXPECT_EQ(TryParseFrameFileName(std::filesystem::path(L"C:\\f") / c.name), c.index);
}

TEST(CaptureStore, StorageNormalisationByteLengthsAndEscaping) {
    const struct {
        FrameStorage in;
        FrameStorage out;
        const char* error;
    } cases[] = {
        {{"", ""}, {"jpeg", ".jpg"}, nullptr},
        {{"PNG", ""}, {"png", ".png"}, nullptr},
        {{"", ".JPEG"}, {"jpeg", ".jpeg"}, nullptr},
        {{"png", ".jpg"}, {}, "PNG frame storage must use .png extension"},
        {{"tiff", ".png"}, {}, "Unsupported frame storage format: tiff"},
        {{"png", ".bmp"}, {}, "Unsupported frame extension: .bmp"},
    };
    // An empty format defaults to jpeg with .jpg, and an empty extension follows the format. A
    // given extension is lowercased and kept, so .JPEG stays .jpeg rather than becoming .jpg.
    for (const auto& c : cases) {
        if (c.error == nullptr) {
            const FrameStorage result = NormalizeFrameStorage(c.in);
            EXPECT_EQ(result.storageFormat, c.out.storageFormat);
            EXPECT_EQ(result.frameExtension, c.out.frameExtension);
        } else {
            EXPECT_EQ(ErrorOf([&] { NormalizeFrameStorage(c.in); }), c.error);
        }
    }
    // 1920 x 1080 x 4 components x 8 bits / 8 = 8294400 bytes. componentSize counts bits, so 12 is
    // refused as not byte aligned.
    EXPECT_EQ(ComputeSourceByteLength(1920, 1080, 4, 8), 8294400u);
    EXPECT_EQ(ErrorOf([] { ComputeSourceByteLength(2, 2, 4, 12); }), "Frame metadata componentSize is not byte aligned");
    // The largest uint32 width, height and component count at 8 bytes each give a product beyond
    // 64 bits, which is refused rather than wrapped.
    EXPECT_EQ(ErrorOf([] { ComputeSourceByteLength(4294967295u, 4294967295u, 4294967295u, 64); }),
              "Frame dimensions overflow the source byte length");
    EXPECT_EQ(EscapeJsonString("a\"b\\c\td\x01\x7f\xE5\xBB\xB6"), "a\\\"b\\\\c\\td\\u0001\x7f\xE5\xBB\xB6");
}

TEST(CaptureStore, ExportConsistencyAndWriteCompatibility) {
    // Sets the storage fields from the request explicitly, because both comparisons below depend
    // on them.
    auto metadata = [](const FrameWriteRequest& r) {
        FrameMetadata m = FrameMetadataFromRequest(r);
        m.frameStorageFormat = r.frameStorageFormat;
        m.frameExtension = r.frameExtension;
        m.frameQualityPreset = r.frameQualityPreset;
        return m;
    };
    const FrameMetadata rgb_jpeg = metadata(JpegRequest("C:\\o", 2, 2, 3));
    const FrameMetadata rgba_jpeg = metadata(JpegRequest("C:\\o", 2, 2, 4));
    const FrameMetadata png = metadata(PngRequest("C:\\o"));
    FrameMetadata raw_rgb = rgb_jpeg;
    raw_rgb.frameStorageFormat = "raw-rgba";
    raw_rgb.frameExtension = ".rgba";
    FrameMetadata raw_rgba = raw_rgb;
    raw_rgba.pixelFormat = "RGBA";
    raw_rgba.components = 4;
    // For export, RGB and RGBA JPEG frames agree and PNG differs from JPEG. Raw frames that differ
    // in pixelFormat and components do not agree.
    EXPECT_TRUE(rgba_jpeg.IsExportConsistentWith(rgb_jpeg));
    EXPECT_FALSE(png.IsExportConsistentWith(rgb_jpeg));
    EXPECT_FALSE(raw_rgb.IsExportConsistentWith(raw_rgba));

    EXPECT_TRUE(rgb_jpeg.IsCompatibleWithRequest(JpegRequest("C:\\o", 9, 4, 4)));  // size and alpha may change
    EXPECT_FALSE(rgb_jpeg.IsCompatibleWithRequest(PngRequest("C:\\o")));
    FrameWriteRequest high = JpegRequest("C:\\o");
    high.frameQualityPreset = "high";
    high.jpegQuality = 92;
    // A different quality preset and JPEG quality make an otherwise matching JPEG request
    // incompatible, as does a PNG request.
    EXPECT_FALSE(rgb_jpeg.IsCompatibleWithRequest(high));
}

TEST(FrameSidecar, WrittenTextMatchesTheGoldenFileAndReadsBack) {
    const FrameWriteRequest request = GoldenRequest();
    const CommittedFrame golden = GoldenFrame(1, L"frame_000001.json");
    // The result must match the golden file byte for byte, and parsing it and serialising it again
    // must match the compact golden form.
    const std::string text = FormatFrameSidecar(request, 1, "frame_000001", golden.framePath, golden.metadataPath,
                                                {"png", ".png"}, 16, 123);
    EXPECT_EQ(text, golden.metadataText);
    EXPECT_EQ(FrameMetadataToJson(ParseFrameSidecar(text)), GoldenText(L"frame_000001.compact.json"));

    // JPEG storage flattens alpha; the sidecar says so.
    EXPECT_NE(FormatFrameSidecar(request, 1, "frame_000001", golden.framePath, golden.metadataPath, {"jpeg", ".jpg"}, 16,
                                 123)
                  .find("\"alphaMode\": \"flattened-on-white\",\n"),
              std::string::npos);
}

TEST(FrameSidecar, ReaderDefaultsAndRefusals) {
    // The smallest sidecar the reader accepts: only the required fields, with no storage fields.
    const std::string base = R"("schema":"inkreel.frame.v1","frameIndex":1,"width":2,"height":2,"components":4,)"
                             R"("componentSize":8,"byteLength":16,"pixelFormat":"RGBA")";
    auto parse = [&](const std::string& extra) { return ParseFrameSidecar("{" + base + extra + "}"); };

    const FrameMetadata raw = parse("");
    // Without storage fields a frame reads as raw RGBA, its encoded length falls back to
    // byteLength (16), and it has no quality preset.
    EXPECT_EQ(raw.frameStorageFormat, "raw-rgba");
    EXPECT_EQ(raw.frameExtension, ".rgba");
    EXPECT_EQ(raw.encodedByteLength, 16u);
    EXPECT_EQ(raw.frameQualityPreset, "");
    // Storage values are lowercased and unknown members such as extra are skipped. A JPEG without
    // a preset or quality reads as high with quality 92.
    const FrameMetadata jpeg = parse(R"(,"frameStorageFormat":"JPEG","frameExtension":".JPG","extra":[1])");
    EXPECT_EQ(jpeg.frameStorageFormat, "jpeg");
    EXPECT_EQ(jpeg.frameExtension, ".jpg");
    EXPECT_EQ(jpeg.frameQualityPreset, "high");
    EXPECT_EQ(jpeg.jpegQuality, 92u);
    // A PNG reads as lossless, and a stated jpegQuality is kept even for PNG.
    const FrameMetadata png = parse(R"(,"frameStorageFormat":"png","frameExtension":".png","jpegQuality":80)");
    EXPECT_EQ(png.frameQualityPreset, "lossless");
    EXPECT_EQ(png.jpegQuality, 80u);
    // Member order is free.
    EXPECT_EQ(FrameMetadataToJson(ParseFrameSidecar(
                  R"({"pixelFormat":"RGBA","byteLength":16,"componentSize":8,"components":4,"height":2,"width":2,)"
                  R"("frameIndex":1,"schema":"inkreel.frame.v1"})")),
              FrameMetadataToJson(raw));

    // The partial objects show that schema is checked before the other fields and width before
    // height. Numbers must be plain non-negative integers within uint32, so 1920.0 and -1 fail as
    // not unsigned integers and 4294967296 fails as out of range.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"[1]", "Frame metadata is not a JSON object"},
        {R"({"schema":"inkreel.frame.v1","schema":"inkreel.frame.v1"})", "duplicate JSON field"},
        {"{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}", "JSON nesting is too deep"},
        {R"({"frameIndex":1})", "Frame metadata is missing field: schema"},
        {R"({"schema":1})", "Frame metadata field is not a string: schema"},
        {R"({"schema":"inkreel.frame.v2"})", "Frame metadata schema is not inkreel.frame.v1"},
        {R"({"schema":"inkreel.frame.v1","frameIndex":1,"width":1920.0})", "Frame metadata field is not an unsigned integer: width"},
        {R"({"schema":"inkreel.frame.v1","frameIndex":1,"width":-1})", "Frame metadata field is not an unsigned integer: width"},
        {R"({"schema":"inkreel.frame.v1","frameIndex":1,"width":4294967296})", "Frame metadata field is out of uint32 range: width"},
        {R"({"schema":"inkreel.frame.v1","frameIndex":1,"width":1})", "Frame metadata is missing field: height"},
        {"{" + base + R"(,"jpegQuality":101})", "Frame metadata jpegQuality is out of range"},
        {"{" + base + R"(,"colorProfile":null})", "Frame metadata field is not a string: colorProfile"},
        {"{" + base + R"(,"frameStorageFormat":"png","frameExtension":".jpg"})", "PNG frame storage must use .png extension"},
        // Half a storage pair takes the raw default for the other half.
        {"{" + base + R"(,"frameStorageFormat":"jpeg"})", "JPEG frame storage must use .jpg or .jpeg extension"},
    };
    for (const auto& c : cases) {
        // The offending input is printed when a message differs.
        EXPECT_EQ(ErrorOf([&] { ParseFrameSidecar(c.text); }), c.error) << c.text;
    }
}

TEST(FrameSidecar, CommittedFrameValidationAndProvenance) {
    brisel::test::ScratchFolder scratch(L"sidecar");
    const std::filesystem::path frames = scratch.Path();
    // The fixture writes frame_000003 with a 10-byte image beside its sidecar; the width of 2
    // checked below comes from that sidecar.
    WriteFixtureFrame(frames, {.index = 3, .imageBytes = 10});
    CommittedFrame frame;
    frame.index = 3;
    frame.frameName = "frame_000003";
    frame.framePath = frames / L"frame_000003.png";
    frame.metadataPath = frames / L"frame_000003.json";
    frame.metadataText = ReadTextFile(frame.metadataPath);
    EXPECT_EQ(ValidateCommittedFrame(frame).metadata.width, 2u);
    // The second argument is the measured file size, and 11 disagrees with the sidecar's
    // encodedByteLength of 10.
    EXPECT_EQ(ErrorOf([&] { ValidateCommittedFrame(frame, 11); }),
              "Encoded frame file size does not match metadata: " + Utf8(frame.framePath));
    CommittedFrame renamed = frame;
    renamed.index = 4;
    // Index 4 against a sidecar that says frameIndex 3 fails, and the message names the metadata
    // path.
    EXPECT_EQ(ErrorOf([&] { ValidateCommittedFrame(renamed); }),
              "Frame metadata index does not match filename: " + Utf8(frame.metadataPath));
    CommittedFrame as_jpeg = frame;
    as_jpeg.framePath = frames / L"frame_000003.jpg";
    EXPECT_EQ(ErrorOf([&] { ValidateCommittedFrame(as_jpeg); }),
              "Frame file extension does not match metadata: " + Utf8(as_jpeg.framePath));
    CommittedFrame empty = frame;
    // Replaces the 23 characters of "encodedByteLength": 10 with a value of 0. A zero-length
    // encoded file is refused even though the measured size of 0 agrees with it.
    empty.metadataText.replace(empty.metadataText.find("\"encodedByteLength\": 10"), 23, "\"encodedByteLength\": 0");
    EXPECT_EQ(ErrorOf([&] { ValidateCommittedFrame(empty, 0); }),
              "Encoded frame file size does not match metadata: " + Utf8(frame.framePath));
    CommittedFrame raw;
    raw.index = 1;
    raw.framePath = frames / L"frame_000001.rgba";
    raw.metadataPath = frames / L"frame_000001.json";
    raw.metadataText = R"({"schema":"inkreel.frame.v1","frameIndex":1,"width":2,"height":2,"components":4,)"
                       R"("componentSize":8,"byteLength":16,"pixelFormat":"RGBA"})";
    // Raw sidecars compare the file size with byteLength (2 x 2 x 4 = 16) and use their own error
    // text.
    EXPECT_NO_THROW(ValidateCommittedFrame(raw, 16));
    EXPECT_EQ(ErrorOf([&] { ValidateCommittedFrame(raw, 15); }),
              "Raw frame file size does not match metadata: " + Utf8(raw.framePath));

    const std::vector<CommittedFrame> existing = {ValidateCommittedFrame(frame)};
    // The existing frames accept doc-1 but refuse another key unless the join is explicit. The
    // message starts with Chinese text and continues in English after a newline.
    const std::string foreign = ErrorOf([&] { CheckDocumentProvenance(existing, "doc-2", false); });
    EXPECT_EQ(foreign.rfind("此目录尚未确认属于当前文档。", 0), 0u) << foreign;
    EXPECT_NE(foreign.find("\nSelect this recording project for the current document before appending"), std::string::npos);
    EXPECT_NO_THROW(CheckDocumentProvenance(existing, "doc-2", true));
    EXPECT_NO_THROW(CheckDocumentProvenance(existing, "doc-1", false));
    // With no frames any key passes, but an explicit join still needs a non-empty key.
    EXPECT_NO_THROW(CheckDocumentProvenance({}, "any", false));
    EXPECT_EQ(ErrorOf([&] { CheckDocumentProvenance({}, "", true); }), "metadata.sourceDocumentKey is empty");

    // A committed sidecar is never overwritten, and the staging file is left alone.
    WriteFile(frames / L"staged.tmp", "staged");
    // The temp path is checked first and the final path second. When the final path is refused,
    // the temp file is not created.
    EXPECT_EQ(ErrorOf([&] { WriteFrameSidecar(frames / L"staged.tmp", frame.metadataPath, "x"); }),
              "Temp metadata path already exists");
    EXPECT_EQ(ErrorOf([&] { WriteFrameSidecar(frames / L"other.tmp", frame.metadataPath, "x"); }),
              "Final metadata path already exists");
    EXPECT_EQ(ReadTextFile(frame.metadataPath), frame.metadataText);
    EXPECT_FALSE(brisel::test::FileExists(frames / L"other.tmp"));
}

TEST(Manifest, TextMatchesTheGoldenFile) {
    const std::filesystem::path root = RecordingsRootPath("C:\\out");
    const std::vector<CommittedFrame> frames = {GoldenFrame(1, L"frame_000001.json"), GoldenFrame(2, L"frame_000002.json")};
    // Two golden frames must produce the golden manifest for the session name Timeline.
    EXPECT_EQ(FormatManifest("Timeline", root, root / L"frames", root / L"manifest.json", frames),
              GoldenText(L"manifest.json"));

    std::vector<CommittedFrame> step = {frames[0]};
    // A frame whose sidecar sessionId differs from the timeline name passed in is refused, and the
    // message names its metadata path.
    step[0].metadata.sessionId = "step_frames";
    EXPECT_EQ(ErrorOf([&] { FormatManifest("Timeline", root, root / L"frames", root / L"manifest.json", step); }),
              "Frame metadata sessionId does not match recording timeline: " + Utf8(step[0].metadataPath));
    // An empty frame list is refused rather than producing a manifest with no frames.
    EXPECT_EQ(ErrorOf([&] { FormatManifest("Timeline", root, root / L"frames", root / L"manifest.json", {}); }),
              "Cannot rebuild manifest without committed frames: " + Utf8(root));

    EXPECT_TRUE(IsTimelineManifestText(GoldenText(L"manifest.json")));
    // The same schema with sessionId timeline is not taken as a timeline manifest, and JSON that
    // is not an object reads as false. A duplicate field throws instead of returning false.
    EXPECT_FALSE(IsTimelineManifestText(R"({"schema":"inkreel.manifest.v1","sessionId":"timeline"})"));
    EXPECT_FALSE(IsTimelineManifestText("[]"));
    EXPECT_EQ(ErrorOf([] { IsTimelineManifestText(R"({"schema":1,"schema":2})"); }), "duplicate JSON field");
}

TEST(Manifest, RefreshWritesOnlyWhenTheTextChanged) {
    brisel::test::ScratchFolder scratch(L"manifest");
    const std::filesystem::path root = scratch.Path();
    WriteFixtureFrame(root / L"frames", {.index = 1});
    CommittedFrame frame;
    frame.index = 1;
    frame.frameName = "frame_000001";
    frame.framePath = root / L"frames" / L"frame_000001.png";
    frame.metadataPath = root / L"frames" / L"frame_000001.json";
    frame.metadataText = ReadTextFile(frame.metadataPath);
    const std::vector<CommittedFrame> frames = {ValidateCommittedFrame(frame)};
    // RefreshManifest writes root\manifest.json, and its text must equal FormatManifest's output
    // exactly.
    RefreshManifest(root, frames);
    const std::filesystem::path manifest = root / L"manifest.json";
    const std::string text = ReadTextFile(manifest);
    EXPECT_EQ(text, FormatManifest("Timeline", root, root / L"frames", manifest, frames));
    // The write time is kept to show that a second refresh leaves the file untouched when its text
    // already matches.
    const auto written = std::filesystem::last_write_time(manifest);
    WriteFile(root / L"temp" / L"marker", "");  // any later write would change the time
    RefreshManifest(root, frames);
    EXPECT_EQ(std::filesystem::last_write_time(manifest), written);
    // A stale manifest is rewritten to the expected text, and the rebuild's temp file under
    // root\temp is gone afterwards.
    WriteFile(manifest, "stale");
    RefreshManifest(root, frames);
    EXPECT_EQ(ReadTextFile(manifest), text);
    EXPECT_FALSE(brisel::test::FileExists(root / L"temp" / L"manifest.json.rebuild.tmp"));
}

TEST(AspectRatioGroups, KeysCountsOrderAndMajority) {
    // A key is width and height divided by their greatest common divisor: 1920:1080 over 120 gives
    // 16:9, and 4294967294:2147483647 over 2147483647 gives 2:1. A zero side gives 0:0.
    EXPECT_EQ(AspectRatioKey(1920, 1080), "16:9");
    EXPECT_EQ(AspectRatioKey(1080, 1920), "9:16");
    EXPECT_EQ(AspectRatioKey(0, 500), "0:0");
    EXPECT_EQ(AspectRatioKey(4294967295u, 4294967295u), "1:1");
    EXPECT_EQ(AspectRatioKey(4294967294u, 2147483647u), "2:1");

    std::vector<AspectRatioGroup> groups;
    // Samples that share a key merge into one group holding the largest width and height seen, and
    // groups stay in first-seen order, so 16:9 comes first.
    AddAspectRatioSample(groups, 1280, 720);
    AddAspectRatioSample(groups, 1920, 1080);
    AddAspectRatioSample(groups, 1024, 768);
    AddAspectRatioSample(groups, 800, 600);
    EXPECT_EQ(groups[0].key, "16:9");
    EXPECT_EQ(groups[0].maxWidth, 1920u);
    EXPECT_EQ(groups[0].maxHeight, 1080u);
    EXPECT_EQ(SelectMajorityAspectRatioGroup(groups).key, "16:9");  // ties: "1" sorts before "4"
    EXPECT_EQ(FormatAspectRatioGroupsJson(groups),
              R"([{"ratio":"16:9","frameCount":2,"maxWidth":1920,"maxHeight":1080},)"
              R"({"ratio":"4:3","frameCount":2,"maxWidth":1024,"maxHeight":768}])");

    std::vector<AspectRatioGroup> mixed;
    // 300x200, 600x400 and 900x600 all reduce to 3:2, and the group keeps 900x600 as its maxima.
    for (int i = 0; i < 3; ++i) AddAspectRatioSample(mixed, 300 * (i + 1), 200 * (i + 1));
    for (int i = 0; i < 5; ++i) AddAspectRatioSample(mixed, 160, 90);
    EXPECT_EQ(mixed[0].key, "3:2");
    // The vector keeps first-seen order with 3:2 first, but the JSON lists 16:9 with 5 frames
    // first, so the output is ordered by frame count, larger first.
    EXPECT_EQ(FormatAspectRatioGroupsJson(mixed),
              R"([{"ratio":"16:9","frameCount":5,"maxWidth":160,"maxHeight":90},)"
              R"({"ratio":"3:2","frameCount":3,"maxWidth":900,"maxHeight":600}])");
    EXPECT_EQ(SelectMajorityAspectRatioGroup(mixed).frameCount, 5u);

    // No samples give an empty array and a majority group with an empty key.
    EXPECT_EQ(FormatAspectRatioGroupsJson({}), "[]");
    EXPECT_EQ(SelectMajorityAspectRatioGroup({}).key, "");
}

}  // namespace
}  // namespace inkreel::test
