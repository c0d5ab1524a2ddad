// Export preparation: which frames an export takes, the output size and the folders it writes,
// for recorded timelines and image folders, before any FFmpeg run.

#include "recording_addon/export_preparation.h"
#include "recording_addon/frame_sidecar.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"
#include "recording_addon/timeline_scan.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace inkreel::test {
namespace {

using Path = std::filesystem::path;

// Renders a size as "WxH", for example {1920, 1080} becomes "1920x1080", so each size check
// compares one string.
std::string SizeText(const ImageSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Lists the frame index of each frame an export took, in the order the source holds them, so a
// check covers both which frames were chosen and their order.
std::vector<std::uint32_t> Indexes(const ExportSource& source) {
    std::vector<std::uint32_t> indexes;
    for (const CommittedFrame& frame : source.frames) indexes.push_back(frame.index);
    return indexes;
}

// The width is capped at the limit and the height scales with it, odd sides drop to even, sides
// below 2 rise to 2, and a size is never enlarged. For example, 3840x2160 at 1920 becomes
// 1920x1080, and 4x7 at a limit of 2 gives a height of 7*2/4 = 3.5, which rounds to the even 4. A
// side of exactly 16384 is still accepted.
TEST(ExportOutputSizeTest, NarrowsToTheLimitEvenSidesAndTheH264Ceiling) {
    struct Case {
        std::uint32_t width, height, maxWidth;
        const char* expected;
    };
    const Case cases[] = {
        {3840, 2160, 1920, "1920x1080"},
        {1001, 1001, 1920, "1000x1000"},  // never enlarged; odd sides lowered
        {1, 1, 1920, "2x2"},
        {1280, 720, 1920, "1280x720"},
        {4, 5, 2, "2x2"},                 // 2.5 rounds to even
        {4, 7, 2, "2x4"},                 // 3.5 rounds to even
        {16384, 16384, 16384, "16384x16384"},
    };
    // Each case goes through ComputeExportOutputSize, and the streamed input names the failing
    // case.
    for (const Case& c : cases) {
        EXPECT_EQ(SizeText(ComputeExportOutputSize({"k", 1, c.width, c.height}, c.maxWidth)), c.expected)
            << c.width << "x" << c.height << " at " << c.maxWidth;
    }
    const std::string limit =
        "导出尺寸 100 x 20000 超过 H.264 编码器单边 16384 像素的上限。请使用等比缩小的素材副本导出。\nH.264 output "
        "exceeds 16384 pixels on one side. Export proportionally resized copies of the source images.";
    // At 100 wide the 1920 limit narrows nothing, so the 20000 height reaches the 16384 check and
    // raises the two-language message, which quotes the unscaled size.
    EXPECT_EQ(ErrorOf([] { ComputeExportOutputSize({"1:200", 1, 100, 20000}, 1920); }), limit);
}

// The pairs give two 16:9 frames (32x18, 16x9) and two 4:3 frames (8x6, 4x3). Keeping "16:9" drops
// the 4:3 frames and leaves indexes 1 and 3 in their original order.
TEST(KeepMajorityAspectFramesTest, KeepsTheOrderOfTheMatchingFramesAndStopsOnCancel) {
    std::vector<CommittedFrame> frames(4);
    const std::uint32_t sizes[][2] = {{32, 18}, {8, 6}, {16, 9}, {4, 3}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        frames[i].index = i + 1;
        frames[i].metadata.width = sizes[i][0];
        frames[i].metadata.height = sizes[i][1];
    }
    std::vector<CommittedFrame> kept = frames;
    KeepMajorityAspectFrames(kept, "16:9", nullptr);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].index, 1u);
    EXPECT_EQ(kept[1].index, 3u);
    // With the cancel flag already set, the call throws "Export cancelled". The vector still holds
    // all four frames, so cancelling never leaves it half filtered.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(ErrorOf([&] { KeepMajorityAspectFrames(frames, "16:9", &cancel); }), "Export cancelled");
    EXPECT_EQ(frames.size(), 4u);
}

// Each test gets its own scratch folder with a "project" folder inside it. The recording root is
// whatever RecordingsRootPath derives from that project.
class ExportPreparationTest : public ::testing::Test {
protected:
    Path Project() const { return Path(scratch_.Path()) / L"project"; }
    Path Root() const { return RecordingsRootPath(Utf8(Project())); }
    // Writes a recorded frame into the root's frames folder: an image plus its .json sidecar, as
    // the later removal of both files shows. Frames are 2x2 unless a size is given.
    void Frame(std::uint32_t index, std::uint32_t width = 2, std::uint32_t height = 2) const {
        WriteFixtureFrame(Root() / L"frames", {.index = index, .width = width, .height = height});
    }
    // Defaults to the strict aspect mode and a 1920 width limit, the settings most checks run
    // under.
    ExportPreparationRequest Request(const std::string& mode = "strict", std::uint32_t maxWidth = 1920) const {
        return {Utf8(Project()), mode, maxWidth};
    }
    // A listing given as evidence, as the admitting scan leaves it.
    static SequenceListing Listing(const Path& folder, const std::vector<ImageSize>& sizes, const char* prefix = "frame_") {
        SequenceListing listing;
        for (std::uint32_t i = 0; i < sizes.size(); ++i) {
            const std::string name = (std::string(prefix) == "step_" ? MakeStepName(i + 1) : MakeFrameName(i + 1));
            listing.frames.push_back({i + 1, name, folder / Utf8ToWide(name + ".png"), prefix,
                                      name.size() - std::string(prefix).size(), ".png"});
            listing.sizes.push_back(sizes[i]);
            AddAspectRatioSample(listing.groups, sizes[i].width, sizes[i].height);
        }
        return listing;
    }

    // The scratch folder is named per fixture, so these tests use their own folders.
    brisel::test::ScratchFolder scratch_{L"export-prep"};
};

// The frames start at 5, which is accepted. The reference metadata comes from the first frame
// (index 5), and preparation creates the exports, exports/temp and logs folders. A single 2x2 size
// needs no padding.
TEST_F(ExportPreparationTest, TimelineStartsAnywhereButMayNotSkip) {
    for (std::uint32_t index : {5u, 6u, 7u}) Frame(index);
    const ExportSource source = PrepareSessionExport(Request(), nullptr, std::nullopt);
    EXPECT_EQ(Indexes(source), (std::vector<std::uint32_t>{5, 6, 7}));
    EXPECT_EQ(source.sourceType, "timeline");
    EXPECT_EQ(source.sourcePath, Root());
    EXPECT_EQ(source.exportsDir, Root() / L"exports");
    EXPECT_EQ(source.scratchDir, Root() / L"exports" / L"temp");
    EXPECT_EQ(source.logsDir, Root() / L"logs");
    for (const Path& folder : {source.scratchDir, source.exportsDir, source.logsDir}) {
        EXPECT_EQ(QueryEntryKind(folder), EntryKind::Directory) << Utf8(folder);
    }
    EXPECT_EQ(source.inputFrameStorageFormat, "png");
    EXPECT_EQ(source.inputFrameExtension, ".png");
    EXPECT_EQ(source.referenceMetadata.frameIndex, 5u);
    EXPECT_EQ(source.referenceMetadata.pixelFormat, "RGBA");
    EXPECT_EQ(SizeText({source.outputWidth, source.outputHeight}), "2x2");
    EXPECT_FALSE(source.padToOutput);

    // Removing both files of frame 6 leaves frames 5 and 7. The error names frame 7, the first
    // frame after the gap.
    RemoveEntry(Root() / L"frames" / L"frame_000006.png");
    RemoveEntry(Root() / L"frames" / L"frame_000006.json");
    EXPECT_EQ(ErrorOf([&] { PrepareSessionExport(Request(), nullptr, std::nullopt); }),
              "Frame sequence is not contiguous at: frame_000007");
}

// The refusals come in the order the checks run: first a missing recording root, then a frames
// folder with no completed frames, then a PNG frame followed by a JPEG frame. The storage error
// names the sidecar of frame 2.
TEST_F(ExportPreparationTest, TimelineRefusals) {
    EXPECT_EQ(ErrorOf([&] { PrepareSessionExport(Request(), nullptr, std::nullopt); }),
              "Export recording timeline directory does not exist: " + Utf8(Root()));
    std::filesystem::create_directories(Root() / L"frames");
    EXPECT_EQ(ErrorOf([&] { PrepareSessionExport(Request(), nullptr, std::nullopt); }),
              "Export recording timeline has no completed frames: " + Utf8(Root()));

    Frame(1);
    WriteFixtureFrame(Root() / L"frames", {.index = 2, .extension = ".jpg", .storage = "jpeg"});
    EXPECT_EQ(ErrorOf([&] { PrepareSessionExport(Request(), nullptr, std::nullopt); }),
              "Export frame metadata is inconsistent: " + Utf8(Root() / L"frames" / L"frame_000002.json"));

    // Evidence stands for the disk: a 16-bit first frame is refused without reading anything.
    std::vector<CommittedFrame> evidence(1);
    evidence[0].index = 1;
    evidence[0].metadata = {1, 2, 2, 4, 16, 32, 10, "RGBA"};
    EXPECT_EQ(ErrorOf([&] { PrepareSessionExport(Request(), nullptr, evidence); }),
              "Current export only supports frames captured from 8-bit RGB or RGBA source pixels");

    // Cancelled before the start: nothing is created.
    std::atomic<bool> cancel{true};
    // Both preparation paths check cancellation first, so neither the exports folder nor the logs
    // folder exists afterwards.
    EXPECT_EQ(ErrorOf([&] { PrepareSessionExport(Request(), &cancel, std::nullopt); }), "Export cancelled");
    EXPECT_EQ(ErrorOf([&] { PrepareSequenceExport(Request(), &cancel, std::nullopt); }), "Export cancelled");
    EXPECT_FALSE(EntryExists(Root() / L"exports"));
    EXPECT_FALSE(EntryExists(Root() / L"logs"));
}

TEST_F(ExportPreparationTest, AspectModesOfATimeline) {
    // Three 16:9 frames of two sizes, two 4:3 frames: the 16:9 group holds the majority.
    Frame(1, 32, 18);
    Frame(2, 8, 6);
    Frame(3, 64, 36);
    Frame(4, 4, 3);
    Frame(5, 16, 9);
    // Strict mode refuses mixed ratios before any folder is made, as the missing exports folder
    // confirms.
    EXPECT_EQ(ErrorOf([&] { PrepareSessionExport(Request("strict"), nullptr, std::nullopt); }),
              "Recording timeline contains mixed aspect ratios. Choose pad or majority export.");
    EXPECT_FALSE(EntryExists(Root() / L"exports"));

    // Majority mode keeps frames 1, 3 and 5, and the first kept frame (1) becomes the reference.
    // The largest kept size, 64x36, narrowed to the limit of 48 gives a height of 36*48/64 = 27,
    // which is lowered to the even 26.
    const ExportSource majority = PrepareSessionExport(Request("majority", 48), nullptr, std::nullopt);
    EXPECT_EQ(Indexes(majority), (std::vector<std::uint32_t>{1, 3, 5}));
    EXPECT_EQ(majority.referenceMetadata.frameIndex, 1u);
    EXPECT_EQ(SizeText({majority.outputWidth, majority.outputHeight}), "48x26");  // 64 x 36 narrowed, 27 lowered
    EXPECT_FALSE(majority.padToOutput);

    // Pad mode keeps all five frames and sets padToOutput. The output is 64x36, the widest and
    // tallest frame here.
    const ExportSource pad = PrepareSessionExport(Request("pad"), nullptr, std::nullopt);
    EXPECT_EQ(pad.frames.size(), 5u);
    EXPECT_TRUE(pad.padToOutput);
    EXPECT_EQ(SizeText({pad.outputWidth, pad.outputHeight}), "64x36");
}

// Each ratio has two frames, so the tie goes to the key that sorts first as a string: "16:9"
// before "4:3". That keeps frames 2 and 4.
TEST_F(ExportPreparationTest, MajorityTiesGoToTheSmallerKeyAndOneRatioNeverPads) {
    Frame(1, 8, 6);
    Frame(2, 16, 9);
    Frame(3, 4, 3);
    Frame(4, 32, 18);
    // "16:9" sorts before "4:3".
    EXPECT_EQ(Indexes(PrepareSessionExport(Request("majority"), nullptr, std::nullopt)),
              (std::vector<std::uint32_t>{2, 4}));

    // The evidence is the disk's frames cut down to one, so only a single ratio is present. Even
    // in pad mode, padToOutput then stays false.
    std::vector<CommittedFrame> one_ratio = ReadCommittedFrames(Root());
    one_ratio.resize(1);
    EXPECT_FALSE(PrepareSessionExport(Request("pad"), nullptr, one_ratio).padToOutput);
}

// Only a folder named exactly "frames" writes its temp, exports and logs folders into its parent.
// "Frames" with a capital letter, like any other name, writes inside itself. Unlike a timeline,
// temp sits directly beside exports, not inside it.
TEST_F(ExportPreparationTest, SequenceFoldersNamedFramesWriteBesideThemselves) {
    struct Case {
        std::wstring folder;
        std::wstring base;
    };
    const Path top(scratch_.Path());
    const Case cases[] = {
        {L"project\\frames", L"project"},
        {L"other\\Frames", L"other\\Frames"},
        {L"plain", L"plain"},
    };
    for (const Case& c : cases) {
        const Path folder = top / c.folder;
        WritePngImage(folder / L"frame_000001.png", 4, 2);
        WritePngImage(folder / L"frame_000002.png", 4, 2);
        // The strict request holds the same two 4x2 PNGs, so no aspect check fails.
        const ExportSource source = PrepareSequenceExport({Utf8(folder), "strict", 1920}, nullptr, std::nullopt);
        const Path base = top / c.base;
        EXPECT_EQ(source.scratchDir, base / L"temp") << Utf8(c.folder);
        EXPECT_EQ(source.exportsDir, base / L"exports") << Utf8(c.folder);
        EXPECT_EQ(source.logsDir, base / L"logs") << Utf8(c.folder);
        EXPECT_EQ(QueryEntryKind(base / L"logs"), EntryKind::Directory) << Utf8(c.folder);
        EXPECT_EQ(source.sourceType, "directory");
        EXPECT_EQ(source.sourcePath, folder);
        EXPECT_EQ(source.frames.size(), 2u);
        EXPECT_EQ(source.frames.back().frameName, "frame_000002");
        // A plain image folder has no sidecars, so metadataPath stays empty. The reference
        // metadata is built from the image itself: "encoded" pixel format, 4 components of 8 bits,
        // and the storage taken from the extension.
        EXPECT_TRUE(source.frames.back().metadataPath.empty());
        const FrameMetadata& reference = source.referenceMetadata;
        EXPECT_EQ(SizeText({reference.width, reference.height}), "4x2");
        EXPECT_EQ(reference.pixelFormat, "encoded");
        EXPECT_EQ(reference.components, 4u);
        EXPECT_EQ(reference.componentSize, 8u);
        EXPECT_EQ(reference.frameStorageFormat, "png");
        EXPECT_EQ(source.inputFrameExtension, ".png");
    }
    // A path that does not exist fails as "not a directory". Once the folder exists but is empty,
    // the error becomes "no exportable frames".
    EXPECT_EQ(ErrorOf([&] { PrepareSequenceExport({Utf8(top / L"empty"), "strict", 1920}, nullptr, std::nullopt); }),
              "Selected project path is not a directory: " + Utf8(top / L"empty"));
    std::filesystem::create_directories(top / L"empty");
    EXPECT_EQ(ErrorOf([&] { PrepareSequenceExport({Utf8(top / L"empty"), "strict", 1920}, nullptr, std::nullopt); }),
              "Sequence directory has no exportable frames: " + Utf8(top / L"empty"));
}

// The sizes are 8x6 (4:3), 32x18 (16:9), 16x9 (16:9), 4x3 (4:3) and 64x36 (16:9). The listing is
// passed as evidence, so the folder needs no image files.
TEST_F(ExportPreparationTest, AspectModesOfASequence) {
    const Path folder = Path(scratch_.Path()) / L"seq";
    const std::vector<ImageSize> sizes = {{8, 6}, {32, 18}, {16, 9}, {4, 3}, {64, 36}};
    const auto prepare = [&](const char* mode, std::uint32_t maxWidth = 1920) {
        return PrepareSequenceExport({Utf8(folder), mode, maxWidth}, nullptr, Listing(folder, sizes));
    };
    EXPECT_EQ(ErrorOf([&] { prepare("strict"); }),
              "Sequence directory contains mixed aspect ratios. Choose pad or majority export.");
    EXPECT_FALSE(EntryExists(folder / L"exports"));

    // Majority keeps frames 2, 3 and 5, the three 16:9 frames.
    const ExportSource majority = prepare("majority");
    EXPECT_EQ(Indexes(majority), (std::vector<std::uint32_t>{2, 3, 5}));
    // The first kept frame fixes the reference size; the storage pair is the first listed frame's.
    EXPECT_EQ(SizeText({majority.referenceMetadata.width, majority.referenceMetadata.height}), "32x18");
    // The output is the largest kept frame, 64x36, which is under the 1920 limit and stays
    // unchanged.
    EXPECT_EQ(SizeText({majority.outputWidth, majority.outputHeight}), "64x36");
    EXPECT_FALSE(majority.padToOutput);

    const ExportSource pad = prepare("pad");
    EXPECT_EQ(pad.frames.size(), 5u);
    EXPECT_TRUE(pad.padToOutput);
    // Pad keeps every frame, so the reference is the first listed frame, 8x6.
    EXPECT_EQ(SizeText({pad.referenceMetadata.width, pad.referenceMetadata.height}), "8x6");

    // The H.264 limit fails before any frame is looked at.
    const std::vector<ImageSize> tall = {{100, 20000}};
    EXPECT_THAT(ErrorOf([&] { PrepareSequenceExport({Utf8(folder), "strict", 1920}, nullptr, Listing(folder, tall)); }),
                ::testing::StartsWith("导出尺寸 100 x 20000 "));
}

// Three step images are written at 4x2, and the first keeps its sidecar. The second sidecar is
// rewritten to claim 2x4, and the third sidecar is deleted. Both of those frames are then read as
// bare images.
TEST_F(ExportPreparationTest, StepSidecarsDescribeTheirImageOrAreLeftOut) {
    const Path folder = Path(scratch_.Path()) / L"steps";
    const Path first = WriteStepImage(folder, 4, 2);
    const Path second = WriteStepImage(folder, 4, 2);
    const Path third = WriteStepImage(folder, 4, 2);
    // The second sidecar claims the turned size: the bare image stands in for it.
    FrameWriteRequest turned = PngRequest(Utf8(folder), 2, 4);
    turned.sessionId = kStepSessionId;
    const Path second_sidecar = Path(second).replace_extension(L".json");
    WriteFile(second_sidecar, FormatFrameSidecar(turned, 2, "step_002", second, second_sidecar, {"png", ".png"},
                                                 turned.byteLength, FileSizeOf(second)));
    RemoveEntry(Path(third).replace_extension(L".json"));

    const ExportSource source = PrepareSequenceExport({Utf8(folder), "strict", 1920}, nullptr, std::nullopt);
    ASSERT_EQ(source.frames.size(), 3u);
    // The valid sidecar supplies metadata a bare image lacks, namely the colour profile and the
    // step session id.
    EXPECT_EQ(source.frames[0].metadataPath, Path(first).replace_extension(L".json"));
    EXPECT_EQ(source.frames[0].metadata.colorProfile, "Display P3");
    EXPECT_EQ(source.frames[0].metadata.sessionId, "step_frames");
    EXPECT_TRUE(source.frames[1].metadataPath.empty());
    EXPECT_TRUE(source.frames[1].metadata.colorProfile.empty());
    EXPECT_TRUE(source.frames[2].metadataPath.empty());

    // A sidecar that does not validate fails the export with its own message.
    WriteFile(second_sidecar, FormatFrameSidecar(turned, 2, "step_002", second, second_sidecar, {"png", ".png"},
                                                 turned.byteLength, 1));
    EXPECT_EQ(ErrorOf([&] { PrepareSequenceExport({Utf8(folder), "strict", 1920}, nullptr, std::nullopt); }),
              "Encoded frame file size does not match metadata: " + Utf8(second));
}

}  // namespace
}  // namespace inkreel::test
