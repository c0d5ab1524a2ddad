// Frame and step writes in-process, on real files: numbering, the timeline's format rules,
// what the encoders store, and the states a failed write leaves.

#include "recording_addon/clear_recording.h"
#include "recording_addon/frame_sidecar.h"
#include "recording_addon/frame_write.h"
#include "recording_addon/icc_profile.h"
#include "recording_addon/image_container_reader.h"
#include "recording_addon/recording_frame_encoder.h"
#include "recording_addon/recording_manifest.h"
#include "recording_addon/step_frames.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"
#include "recording_addon/wic_support.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <wincodec.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace inkreel::test {
namespace {

// Each test writes into its own scratch folder. Out() is that folder as UTF-8, and Root() is the
// recordings root the add-on derives from it.
class FrameWriteTest : public ::testing::Test {
protected:
    std::string Out() const { return WideToUtf8(scratch_.Path()); }
    std::filesystem::path Root() const { return RecordingsRootPath(Out()); }

    // The generated pixels stay in pixels_ so that a test can compare the written file with them
    // after the write.
    FrameWriteOutcome Write(const FrameWriteRequest& request, std::uint8_t seed = 7) {
        pixels_ = Pixels(request, seed);
        return RunWriteFrame(request, {pixels_.data(), pixels_.size()});
    }
    // Returns the message the write throws, or "<no error>" when it succeeds, as ErrorOf reports
    // it.
    std::string WriteError(const FrameWriteRequest& request) {
        return ErrorOf([&] { Write(request); });
    }
    StepWriteOutcome WriteStep(const FrameWriteRequest& request) {
        pixels_ = Pixels(request);
        return RunWriteStepFrame(request, {pixels_.data(), pixels_.size()});
    }

    brisel::test::ScratchFolder scratch_{L"frame-write"};
    std::vector<std::uint8_t> pixels_;
};

TEST_F(FrameWriteTest, FirstFrameCreatesTheLayoutAndLaterFramesFollowTheLastIndex) {
    const FrameWriteOutcome first = Write(PngRequest(Out()));
    // The first write into an empty output folder gets index 1 and builds the whole layout.
    // Afterwards temp must be empty, and the manifest must equal what FormatManifest gives for the
    // committed frames.
    EXPECT_EQ(first.frameIndex, 1u);
    EXPECT_EQ(first.frameName, "frame_000001");
    EXPECT_EQ(first.framePath, Root() / L"frames" / L"frame_000001.png");
    EXPECT_EQ(first.frameCount, 1u);
    for (const wchar_t* folder : {L"temp", L"frames", L"exports", L"logs"}) {
        EXPECT_TRUE(std::filesystem::is_directory(Root() / folder));
    }
    EXPECT_TRUE(std::filesystem::is_empty(Root() / L"temp"));
    EXPECT_EQ(first.encodedByteLength, std::filesystem::file_size(first.framePath));
    const std::vector<CommittedFrame> frames = ReadCommittedFrames(Root());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ReadTextFile(Root() / L"manifest.json"),
              FormatManifest("Timeline", Root(), Root() / L"frames", Root() / L"manifest.json", frames));

    // Frames 3, 4 and 9 on disk: the next one is 10, the gap stays.
    brisel::test::ScratchFolder gaps(L"frame-gaps");
    const std::string gap_out = WideToUtf8(gaps.Path());
    // Each gap frame is committed by hand: an image written through a staging name, plus its
    // sidecar, with no manifest. The next write must therefore learn the numbering from the files
    // alone.
    for (std::uint32_t index : {3u, 4u, 9u}) {
        FrameWriteRequest request = PngRequest(gap_out);
        pixels_ = Pixels(request);
        const std::filesystem::path root = RecordingsRootPath(gap_out);
        std::filesystem::create_directories(root / L"frames");
        const std::wstring name = Utf8ToWide(MakeFrameName(index));
        const std::filesystem::path image = root / L"frames" / (name + L".png");
        WriteFrameImage(root / L"frames" / (name + L".png.staging"), image, {pixels_.data(), pixels_.size()}, request,
                        {"png", ".png"});
        const std::filesystem::path sidecar = root / L"frames" / (name + L".json");
        WriteFile(sidecar, FormatFrameSidecar(request, index, MakeFrameName(index), image, sidecar, {"png", ".png"},
                                              pixels_.size(), std::filesystem::file_size(image)));
    }
    const FrameWriteOutcome tenth = Write(PngRequest(gap_out));
    // The next index is the highest on disk plus one (9 + 1 = 10). The count is the three existing
    // frames plus the new one. Because 3 and 4 are present, the first gap after the first frame is
    // 5.
    EXPECT_EQ(tenth.frameIndex, 10u);
    EXPECT_EQ(tenth.frameCount, 4u);
    EXPECT_FALSE(tenth.session.contiguousFrames);
    EXPECT_EQ(tenth.session.firstMissingFrameIndex, 5u);
}

TEST_F(FrameWriteTest, TheTimelineKeepsItsFirstFormat) {
    // The first frame fixes a 4x2 RGB JPEG timeline, so a 2x2 RGBA PNG request is refused with
    // both descriptions in the message.
    Write(JpegRequest(Out(), 4, 2, 3));
    const std::string incompatible = WriteError(PngRequest(Out()));
    EXPECT_EQ(incompatible,
              "write_frame metadata is incompatible with existing timeline. expected 4x2, components=3, "
              "componentSize=8, pixelFormat=RGB, storage=jpeg, qualityPreset=default, jpegQuality=80, got 2x2, "
              "components=4, componentSize=8, pixelFormat=RGBA, storage=png, qualityPreset=lossless, jpegQuality=0");
    // RGBA after RGB in one JPEG timeline, and another size, are accepted.
    const FrameWriteOutcome rgba = Write(JpegRequest(Out(), 3, 3, 4));
    // The 3x3 RGBA frame is accepted as frame 2 and keeps the export metadata consistent. Two
    // aspect ratios now exist, though: 3x3 forms a 1:1 group and 4x2 a 2:1 group, each with one
    // frame.
    EXPECT_EQ(rgba.frameIndex, 2u);
    EXPECT_TRUE(rgba.session.exportFrameMetadataConsistent);
    EXPECT_FALSE(rgba.session.aspectRatioConsistent);
    EXPECT_EQ(rgba.session.aspectRatioGroupsJson,
              R"([{"ratio":"1:1","frameCount":1,"maxWidth":3,"maxHeight":3},{"ratio":"2:1","frameCount":1,"maxWidth":4,"maxHeight":2}])");

    // A request carrying another document key is refused with a message that starts with the given
    // prefix. Once explicitProjectJoin is set the write is accepted and continues the numbering at
    // 3.
    FrameWriteRequest other_document = JpegRequest(Out(), 4, 2, 3);
    other_document.sourceDocumentKey = "doc-2";
    EXPECT_EQ(WriteError(other_document).rfind("此目录尚未确认属于当前文档。", 0), 0u);
    other_document.explicitProjectJoin = true;
    EXPECT_EQ(Write(other_document).frameIndex, 3u);

    // CheckEncoderInput validates a request before encoding. An unknown storage format, 16-bit
    // components, a buffer whose size does not fit the dimensions, and a frame too wide for the
    // encoder's stride are each refused with their own message.
    FrameWriteRequest raw = PngRequest(Out());
    raw.frameStorageFormat = "raw-rgba";
    raw.frameExtension = ".rgba";
    EXPECT_EQ(ErrorOf([&] { CheckEncoderInput(raw, raw.byteLength); }), "Unsupported WIC frame storage format");
    // 2 x 2 pixels x 4 components x 2 bytes = 32 bytes, so only the component size is wrong.
    FrameWriteRequest sixteen = PngRequest(Out());
    sixteen.componentSize = 16;
    EXPECT_EQ(ErrorOf([&] { CheckEncoderInput(sixteen, 32); }), "Frame encoding requires 8-bit RGB or RGBA source pixels");
    // The default PNG request is 2x2 RGBA, which is 2 * 2 * 4 = 16 bytes, so 15 bytes is one
    // short.
    EXPECT_EQ(ErrorOf([&] { CheckEncoderInput(PngRequest(Out()), 15); }),
              "RGB source buffer size does not match encoder input dimensions");
    // A 1073741824 by 1 RGBA frame has a stride of 4 * 1073741824 = 4294967296 bytes, one more
    // than the largest 32-bit value.
    EXPECT_EQ(ErrorOf([&] { CheckEncoderInput(PngRequest(Out(), 1073741824, 1), 4294967296); }),
              "Frame is too large for WIC encoder stride or buffer capacity");
}

TEST_F(FrameWriteTest, AnImageWithoutSidecarBlocksTheNextWriteWithTheUnfinishedFileError) {
    // Copying frame 1's image as frame 2 leaves an image with no sidecar. The next write refuses,
    // keeps the file, and names it in its error.
    Write(PngRequest(Out()));
    const std::filesystem::path orphan = Root() / L"frames" / L"frame_000002.png";
    std::filesystem::copy_file(Root() / L"frames" / L"frame_000001.png", orphan);
    const std::string error = WriteError(PngRequest(Out()));
    EXPECT_NE(error.find("Unfinished recording file is preserved."), std::string::npos) << error;
    EXPECT_NE(error.find(Utf8(orphan)), std::string::npos) << error;
}

TEST_F(FrameWriteTest, PixelConversionsForJpegAndPng) {
    // The input is three RGBA pixels: opaque, fully transparent and alpha 128. For JPEG the
    // channels come out in BGR order, composited over white. The transparent pixel becomes 255,
    // 255, 255. The pixel (200, 100, 0) at alpha 128 becomes about 0 * 128/255 + 127 = 127, 100 *
    // 128/255 + 127 = 177 and 200 * 128/255 + 127 = 227. PNG only swaps the order to BGRA and
    // keeps alpha.
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 255, 10, 20, 30, 0, 200, 100, 0, 128};
    EXPECT_EQ(ConvertToJpegPixels(rgba.data(), 3, 4),
              (std::vector<std::uint8_t>{30, 20, 10, 255, 255, 255, 127, 177, 227}));
    EXPECT_EQ(ConvertToPngPixels(rgba.data(), 3, 4),
              (std::vector<std::uint8_t>{30, 20, 10, 255, 30, 20, 10, 0, 0, 100, 200, 128}));
    // For PNG, RGB input gains an opaque alpha of 255; for JPEG it only has its bytes swapped.
    const std::vector<std::uint8_t> rgb = {1, 2, 3};
    EXPECT_EQ(ConvertToPngPixels(rgb.data(), 1, 3), (std::vector<std::uint8_t>{3, 2, 1, 255}));
    EXPECT_EQ(ConvertToJpegPixels(rgb.data(), 1, 3), (std::vector<std::uint8_t>{3, 2, 1}));
}

// What the encoders store decodes to the source, each row in its place (PNG exactly, JPEG within
// its loss).
TEST_F(FrameWriteTest, FramesDecodeToTheirSource) {
    // COM stays initialised for this scope so that WIC can decode the written files.
    ComInitScope com;
    brisel::ComPtr<IWICImagingFactory> factory;
    ASSERT_EQ(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)), S_OK);
    // Decodes frame 0 of a file into tightly packed rows with the given channel count. Returns an
    // empty vector when decoding or copying fails.
    const auto decode = [&](const std::filesystem::path& path, UINT channels) {
        brisel::ComPtr<IWICBitmapDecoder> decoder;
        brisel::ComPtr<IWICBitmapFrameDecode> frame;
        std::vector<std::uint8_t> out;
        if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                      &decoder)) ||
            FAILED(decoder->GetFrame(0, &frame))) {
            return out;
        }
        UINT width = 0, height = 0;
        frame->GetSize(&width, &height);
        out.resize(static_cast<std::size_t>(width) * height * channels);
        if (FAILED(frame->CopyPixels(nullptr, width * channels, static_cast<UINT>(out.size()), out.data()))) out.clear();
        return out;
    };
    constexpr std::uint32_t kWidth = 37, kHeight = 150;
    const FrameWriteOutcome png = Write(PngRequest(Out(), kWidth, kHeight));
    // The PNG must decode to exactly the BGRA conversion of the source pixels.
    EXPECT_EQ(decode(png.framePath, 4), ConvertToPngPixels(pixels_.data(), std::uint64_t{kWidth} * kHeight, 4));

    // JPEG is lossy: rows of one grey level each, so a row out of place is far off.
    brisel::test::ScratchFolder jpeg_out(L"frame-jpeg-strips");
    const FrameWriteRequest request = JpegRequest(WideToUtf8(jpeg_out.Path()), kWidth, kHeight, 3);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(request.byteLength));
    // Each byte's row is i / (37 * 3), and its value is row * 255 / 150. So row 0 is 0, row 75 is
    // 127 and row 149 is 253. The decoded JPEG must stay within 6 of every source byte.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i / (kWidth * 3) * 255 / kHeight);
    const FrameWriteOutcome jpeg = RunWriteFrame(request, {rows.data(), rows.size()});
    const std::vector<std::uint8_t> decoded = decode(jpeg.framePath, 3);
    ASSERT_EQ(decoded.size(), rows.size());
    int worst = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) worst = (std::max)(worst, std::abs(decoded[i] - rows[i]));
    EXPECT_LE(worst, 6);
}

TEST_F(FrameWriteTest, EveryFrameCarriesItsProfile) {
    // The JPEG frame below must carry exactly built-in profile 0. For the PNG, the test only needs
    // an iCCP chunk among the chunks before the image data, with IHDR first.
    const IccBytes& profile = BuiltInIccProfile(0);
    const FrameWriteOutcome png = Write(PngRequest(Out()));
    const std::vector<PngChunk> chunks = ReadPngChunksBeforeImageData(ReadWholeFile(png.framePath));
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    bool has_iccp = false;
    for (const PngChunk& chunk : chunks) has_iccp = has_iccp || chunk.type == "iCCP";
    EXPECT_TRUE(has_iccp);

    brisel::test::ScratchFolder jpeg_out(L"frame-jpeg");
    pixels_ = Pixels(JpegRequest(WideToUtf8(jpeg_out.Path())));
    const FrameWriteOutcome jpeg = RunWriteFrame(JpegRequest(WideToUtf8(jpeg_out.Path())), {pixels_.data(), pixels_.size()});
    EXPECT_EQ(ReadJpegColourSegments(ReadWholeFile(jpeg.framePath)).iccProfile, profile);

    // Large profiles split over as many APP2 segments as needed, in order.
    IccBytes large(200000);
    // The byte pattern varies with position, so segments joined out of order would not compare
    // equal. At 200000 bytes the profile needs several APP2 segments.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> bare = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xD9};
    EXPECT_EQ(ReadJpegColourSegments(InsertJpegIccProfile(bare, large)).iccProfile, large);
    // One byte over kMaxJpegIccBytes throws std::runtime_error.
    EXPECT_THROW(InsertJpegIccProfile(bare, IccBytes(kMaxJpegIccBytes + 1)), std::runtime_error);
}

TEST_F(FrameWriteTest, StepFramesAreNumberedAfterTheStepsInTheFolder) {
    // Steps are written straight into the named folder, which is created along with its missing
    // parents. The sidecar carries the request's sessionId.
    const std::filesystem::path folder = std::filesystem::path(scratch_.Path()) / L"steps" / L"nested";
    FrameWriteRequest step = PngRequest(WideToUtf8(folder));
    step.sessionId = "step_frames";
    const StepWriteOutcome first = WriteStep(step);
    EXPECT_EQ(first.frameName, "step_001");
    EXPECT_EQ(first.frameCount, 1u);
    EXPECT_TRUE(brisel::test::FileExists(folder / L"step_001.json"));
    EXPECT_EQ(ParseFrameSidecar(ReadTextFile(folder / L"step_001.json")).sessionId, "step_frames");

    // The copies add steps 2, 3 and 10 without sidecars. notes.txt and step_1.png do not count as
    // steps. The next index is the highest plus one (10 + 1 = 11), and with the new step the count
    // is five, gaps kept.
    for (const wchar_t* name : {L"step_002", L"step_003", L"step_010"}) {
        std::filesystem::copy_file(folder / L"step_001.png", folder / (std::wstring(name) + L".png"));
    }
    WriteFile(folder / L"notes.txt", "n");
    WriteFile(folder / L"step_1.png", "not a step name");
    const StepWriteOutcome next = WriteStep(step);
    EXPECT_EQ(next.frameIndex, 11u);
    EXPECT_EQ(next.frameCount, 5u);
    const std::vector<CommittedFrame> steps = ScanStepFrames(folder);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[1].metadataPath, std::filesystem::path());  // step_002 has no sidecar
    EXPECT_EQ(steps.back().frameName, "step_011");

    // Another document key is refused until explicitProjectJoin is set, and the joined step then
    // takes index 12.
    FrameWriteRequest foreign = step;
    foreign.sourceDocumentKey = "doc-2";
    EXPECT_EQ(ErrorOf([&] { WriteStep(foreign); }).rfind("此目录尚未确认属于当前文档。", 0), 0u);
    foreign.explicitProjectJoin = true;
    EXPECT_EQ(WriteStep(foreign).frameName, "step_012");

    // An empty folder starts at 1. Names grow past three digits (999 + 1 gives step_1000). The
    // largest 32-bit index has no successor, so it throws.
    EXPECT_EQ(NextStepIndex({}), 1u);
    CommittedFrame last;
    last.index = 999;
    EXPECT_EQ(MakeStepName(NextStepIndex({last})), "step_1000");
    last.index = 4294967295u;
    EXPECT_EQ(ErrorOf([&] { NextStepIndex({last}); }), "Step frame index overflow");
}

// Wine makes no links, so the folders named here (real directories) read as directory junctions
// while it lives, as a junction to a folder does on Windows.
class StandInJunctions {
public:
    // Installs Read as the process-wide entry attribute reader and keeps the previous reader,
    // which the destructor puts back.
    explicit StandInJunctions(std::vector<std::filesystem::path> folders) {
        folders_ = std::move(folders);
        previous_ = ReplaceEntryAttributeReader(&Read);
    }
    ~StandInJunctions() {
        ReplaceEntryAttributeReader(previous_);
        folders_.clear();
    }
    StandInJunctions(const StandInJunctions&) = delete;
    StandInJunctions& operator=(const StandInJunctions&) = delete;

private:
    // Takes the real attributes. For an existing entry whose normalised path equals a listed
    // folder, it adds the reparse-point flag and the mount-point tag that a directory junction
    // has.
    static EntryAttributes Read(const std::filesystem::path& path) {
        EntryAttributes entry = ReadSystemEntryAttributes(path);
        for (const std::filesystem::path& folder : folders_) {
            if (entry.found && path.lexically_normal() == folder.lexically_normal()) {
                entry.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                entry.reparse_tag = IO_REPARSE_TAG_MOUNT_POINT;
            }
        }
        return entry;
    }
    // Static because Read is installed as a plain function pointer and has no object to reach.
    static inline std::vector<std::filesystem::path> folders_;
    EntryAttributeReader previous_ = nullptr;
};

// The output folder and the recordings root are picked by the user and may be links, as may any
// folder above them; a link inside the store is still refused.
TEST_F(FrameWriteTest, LinksAtOrAboveTheChosenFolderAreFollowedAndLinksBelowAreRefused) {
    // Each case links one folder, given relative to the scratch folder, and then writes to
    // above\out. Links at or above the output folder, at the recordings root and at the step
    // folder are followed. A link at the frames folder inside the store must make the write fail.
    const struct {
        const char* name;
        const wchar_t* linked;  // below the scratch folder; made as a real folder
        bool written;
    } cases[] = {
        {"the output folder, no store yet", L"above\\out", true},
        {"a folder above the output folder", L"above", true},
        {"the recordings root, no layout yet", L"above\\out\\延时录制_Recordings", true},
        {"the step folder", L"above\\out\\steps", true},
        {"the frames folder inside the store", L"above\\out\\延时录制_Recordings\\frames", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brisel::test::ScratchFolder scratch(L"linked-store");
        const std::filesystem::path out = std::filesystem::path(scratch.Path()) / L"above" / L"out";
        const std::filesystem::path linked = std::filesystem::path(scratch.Path()) / c.linked;
        std::filesystem::create_directories(linked);
        const StandInJunctions junctions({linked});
        ASSERT_EQ(QueryEntryKind(linked), EntryKind::Link);
        const std::filesystem::path root = RecordingsRootPath(WideToUtf8(out));
        const std::string error = ErrorOf([&] { Write(PngRequest(WideToUtf8(out))); });
        // In the refused case the frames folder exists, since it is the linked folder, and it must
        // stay empty.
        if (!c.written) {
            EXPECT_NE(error, "<no error>");
            EXPECT_TRUE(std::filesystem::is_empty(root / L"frames")) << "nothing is written through the link";
            continue;
        }
        EXPECT_EQ(error, "<no error>");
        EXPECT_EQ(ReadCommittedFrames(root).size(), 1u);

        // A clear through the link completes and leaves no marker that would block the store.
        ClearRecording(root);
        EXPECT_TRUE(ReadCommittedFrames(root).empty());
        EXPECT_FALSE(brisel::test::FileExists(root / L"recovery" / L"clear-in-progress.txt"));
        // After the clear, the numbering restarts at 1.
        EXPECT_EQ(Write(PngRequest(WideToUtf8(out))).frameIndex, 1u);

        // A step folder under the linked output folder is written as well.
        FrameWriteRequest step = PngRequest(WideToUtf8(out / L"steps"));
        step.sessionId = "step_frames";
        EXPECT_EQ(WriteStep(step).frameName, "step_001");
    }
}

TEST_F(FrameWriteTest, StepFolderScanRefusals) {
    // The start of the message for a name or format that differs from the current step rules. It
    // is compared only as a prefix.
    const std::string bilingual_start = "此步骤图序列的图片格式或编号规则与当前保存格式不同。";
    struct Case {
        const char* label;
        std::function<void(const std::filesystem::path&)> build;
        std::function<std::string(const std::filesystem::path&)> error;
    };
    // Builds the expected message for a preserved entry, including the full path of the named file
    // or folder.
    const auto incomplete = [](const wchar_t* name) {
        return [name](const std::filesystem::path& f) {
            return "Incomplete or ambiguous step image is preserved: " + Utf8(f / name);
        };
    };
    // Each case leaves one entry that the scan must refuse. The cases are: a sidecar with no
    // image, a staging file, a four-digit name, a JPEG step, a sidecar whose stem differs from its
    // image, a folder with a step name, and a timeline sidecar renamed next to a step image, which
    // fails the document provenance check.
    const std::vector<Case> cases = {
        {"sidecar without image", [](const auto& f) { WriteFile(f / L"step_004.json", "{}"); }, incomplete(L"step_004.json")},
        {"staging file", [](const auto& f) { WriteFile(f / L"step_005.png.tmp", ""); }, incomplete(L"step_005.png.tmp")},
        {"four digits", [](const auto& f) { WriteFile(f / L"step_0001.png", ""); },
         [&](const auto&) { return bilingual_start; }},
        {"jpeg step", [](const auto& f) { WriteFile(f / L"step_001.jpg", ""); }, [&](const auto&) { return bilingual_start; }},
        {"sidecar stem differs",
         [](const auto& f) {
             WriteFile(f / L"step_001.png", "");
             WriteFile(f / L"step_0001.json", "{}");
         },
         incomplete(L"step_0001.json")},
        {"step name that is a folder", [](const auto& f) { std::filesystem::create_directories(f / L"step_002.png"); },
         incomplete(L"step_002.png")},
        {"timeline sidecar",
         [](const auto& f) {
             WriteFixtureFrame(f, {.index = 1});
             std::filesystem::rename(f / L"frame_000001.png", f / L"step_001.png");
             std::string text = ReadTextFile(f / L"frame_000001.json");
             std::filesystem::remove(f / L"frame_000001.json");
             WriteFile(f / L"step_001.json", text);
         },
         [](const auto& f) { return "Step sidecar has invalid document provenance: " + Utf8(f / L"step_001.json"); }},
    };
    for (const auto& c : cases) {
        brisel::test::ScratchFolder folder(L"step-case");
        c.build(folder.Path());
        const std::string error = ErrorOf([&] { ScanStepFrames(folder.Path()); });
        // Only the start of the error is compared with the expected text.
        EXPECT_EQ(error.substr(0, c.error(folder.Path()).size()), c.error(folder.Path())) << c.label << ": " << error;
        // The write refuses the folder the same way and adds nothing.
        FrameWriteRequest step = PngRequest(WideToUtf8(folder.Path()));
        step.sessionId = "step_frames";
        EXPECT_EQ(ErrorOf([&] { WriteStep(step); }), error) << c.label;
        EXPECT_FALSE(brisel::test::FileExists(std::filesystem::path(folder.Path()) / L"step_006.png"));
    }
    // A path that is a plain file is refused as a step folder.
    WriteFile(std::filesystem::path(scratch_.Path()) / L"file", "");
    EXPECT_EQ(ErrorOf([&] { ScanStepFrames(std::filesystem::path(scratch_.Path()) / L"file"); }),
              "Step output path is not a directory: " + Utf8(std::filesystem::path(scratch_.Path()) / L"file"));
}

}  // namespace
}  // namespace inkreel::test
