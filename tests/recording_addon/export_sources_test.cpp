// Export sources on real folders: the naming and contiguity rules of image sequences, the size
// read, and the decision between a managed recording, an ordinary sequence and an ambiguous folder.

#include "recording_addon/export_admission_scan.h"
#include "recording_addon/project_inspection.h"
#include "recording_addon/recording_manifest.h"
#include "recording_addon/sequence_source.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace inkreel::test {
namespace {

using Path = std::filesystem::path;

// A manifest carrying the schema and the "Timeline" session id, wherever the cases need one that
// is accepted.
const std::string kTimelineManifest = "{\"schema\":\"inkreel.manifest.v1\",\"sessionId\":\"Timeline\"}";

class ExportSourcesTest : public ::testing::Test {
protected:
    Path Folder(const std::wstring& name) const { return Path(scratch_.Path()) / name; }
    // Files with placeholder bytes: the listing reads names only.
    Path Touch(const Path& folder, const std::vector<std::wstring>& names) const {
        for (const auto& name : names) WriteFile(folder / name, "x");
        return folder;
    }

    brisel::test::ScratchFolder scratch_{L"export-sources"};
};

// Each case gives a prefix and a minimum digit count, and an index of 0 marks a name that must be
// rejected. The cases show the extension is lowercased, more digits than the minimum are allowed,
// 4294967295 parses but 4294967296 overflows, and too few digits, index zero, trailing letters, a
// capitalised prefix, .tif and .rgba are all refused.
TEST(SequenceFrameNameTest, NamesAreFramesOnlyWithPrefixDigitsAndAPositiveIndex) {
    struct Case {
        const wchar_t* name;
        const char* prefix;
        std::size_t digits;
        std::uint32_t index;  // 0: not a frame
        const char* extension;
    };
    const Case cases[] = {
        {L"frame_000001.PNG", "frame_", 6, 1, ".png"},
        {L"frame_0000012.jpeg", "frame_", 6, 12, ".jpeg"},
        {L"frame_4294967295.jpg", "frame_", 6, 4294967295u, ".jpg"},
        {L"frame_4294967296.jpg", "frame_", 6, 0, ""},
        {L"frame_00001.png", "frame_", 6, 0, ""},
        {L"frame_000000.png", "frame_", 6, 0, ""},
        {L"frame_000001a.png", "frame_", 6, 0, ""},
        {L"Frame_000001.png", "frame_", 6, 0, ""},
        {L"frame_000001.tif", "frame_", 6, 0, ""},
        {L"frame_000001.rgba", "frame_", 6, 0, ""},
        {L"step_01.png", "step_", 3, 0, ""},
        {L"step_001.png", "step_", 3, 1, ".png"},
        {L"step_.png", "step_", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SequenceFrame frame;
        const bool parsed = TryParseSequenceFrame(Path(L"C:\\seq") / c.name, c.prefix, c.digits, &frame);
        EXPECT_EQ(parsed, c.index != 0) << Utf8(c.name);
        if (!parsed) continue;
        EXPECT_EQ(frame.index, c.index) << Utf8(c.name);
        EXPECT_EQ(frame.extension, c.extension) << Utf8(c.name);
        EXPECT_EQ(frame.name, Utf8(Path(c.name).stem())) << Utf8(c.name);
        // indexDigits counts the digits actually present, for example 7 for "frame_0000012", not
        // the minimum.
        EXPECT_EQ(frame.indexDigits, Utf8(Path(c.name).stem()).size() - std::string(c.prefix).size());
    }
    // The storage format is the extension without its dot, and the extension is kept as written,
    // so ".jpeg" gives "jpeg" and ".jpeg".
    EXPECT_EQ(SequenceFrameStorage({1, "f", {}, "frame_", 6, ".png"}).storageFormat, "png");
    const FrameStorage jpeg = SequenceFrameStorage({1, "f", {}, "frame_", 6, ".jpeg"});
    EXPECT_EQ(jpeg.storageFormat, "jpeg");
    EXPECT_EQ(jpeg.frameExtension, ".jpeg");
}

// The cases show the rules. Files that do not match give an empty listing with no error, and the
// listing is sorted by index and may start at 2. A gap, PNG mixed with JPG, .jpg mixed with .jpeg,
// or two prefixes are all errors. step_999 to step_1000 is accepted, while an extra zero
// (frame_0000010 after frame_000009) counts as a different naming. .PNG and .png match.
TEST_F(ExportSourcesTest, ListingAcceptsOneContiguousPatternAndNamesTheFirstBreak) {
    struct Case {
        const wchar_t* folder;
        std::vector<std::wstring> files;
        std::vector<std::string> names;  // expected listing when there is no error
        std::string error;               // appended to the folder path for the mixed-naming message
    };
    const std::string mixed = "Sequence directory contains mixed frame naming or image formats: ";
    const std::vector<Case> cases = {
        {L"unrelated", {L"img1.png", L"frame_01.png", L"notes.txt"}, {}, ""},
        {L"from2", {L"frame_000003.png", L"frame_000002.png"}, {"frame_000002", "frame_000003"}, ""},
        {L"gap", {L"frame_000001.png", L"frame_000003.png"}, {}, "Sequence frame numbers are not contiguous at: frame_000003"},
        {L"png-jpg", {L"frame_000001.png", L"frame_000002.jpg"}, {}, mixed},
        {L"jpg-jpeg", {L"frame_000001.jpg", L"frame_000002.jpeg"}, {}, mixed},
        {L"prefixes", {L"frame_000001.png", L"step_002.png"}, {}, mixed},
        {L"wider", {L"step_999.png", L"step_1000.png"}, {"step_999", "step_1000"}, ""},
        {L"padding", {L"frame_000009.png", L"frame_0000010.png"}, {}, mixed},
        {L"cased", {L"step_001.PNG", L"step_002.png"}, {"step_001", "step_002"}, ""},
    };
    for (const Case& c : cases) {
        const Path folder = Touch(Folder(c.folder), c.files);
        // A directory named like a frame is made inside "unrelated", and that case still expects
        // an empty listing with no error, so directories are not taken as frames.
        std::filesystem::create_directories(Folder(L"unrelated") / L"frame_000001.png");
        std::vector<std::string> names;
        const std::string error = ErrorOf([&] {
            for (const SequenceFrame& frame : ListSequenceFrames(folder)) names.push_back(frame.name);
        });
        const std::string expected_error =
            c.error.empty() ? "<no error>" : c.error == mixed ? mixed + Utf8(folder) : c.error;
        EXPECT_EQ(error, expected_error) << Utf8(c.folder);
        if (c.error.empty()) {
            EXPECT_EQ(names, c.names) << Utf8(c.folder);
        }
    }
    // A missing folder lists nothing without an error, a path that is a file throws, and a cancel
    // flag that is already set throws before anything is listed.
    EXPECT_TRUE(ListSequenceFrames(Folder(L"missing")).empty());
    WriteFile(Folder(L"file.png"), "x");
    EXPECT_EQ(ErrorOf([&] { ListSequenceFrames(Folder(L"file.png")); }),
              "Sequence path is not a directory: " + Utf8(Folder(L"file.png")));
    std::atomic<bool> cancel{true};
    EXPECT_EQ(ErrorOf([&] { ListSequenceFrames(Folder(L"from2"), &cancel); }), "Export cancelled");
}

TEST_F(ExportSourcesTest, ImageSizesAreReadAsDisplayed) {
    const Path fixtures = brisel::test::SiblingPath(L"colour_fixtures");
    const auto size_of = [](const Path& path) {
        // Returns the size as displayed, which is why an EXIF orientation of 6 or 8 swaps width
        // and height.
        const ImageSize size = ReadImageDimensions(path);
        return std::to_string(size.width) + "x" + std::to_string(size.height);
    };
    EXPECT_EQ(size_of(fixtures / L"plain.jpg"), "8x4");
    // EXIF orientations 6 and 8 turn the 8 x 4 image; a LONG orientation is no EXIF orientation.
    EXPECT_EQ(size_of(fixtures / L"exif_srgb_icc_p3.jpg"), "4x8");
    EXPECT_EQ(size_of(fixtures / L"orientation_long.jpg"), "8x4");
    EXPECT_EQ(size_of(fixtures / L"orientation_8.jpg"), "4x8");
    WritePngImage(Folder(L"five.png"), 5, 3);
    EXPECT_EQ(size_of(Folder(L"five.png")), "5x3");
    WriteFile(Folder(L"broken.png"), "not an image");
    // An unreadable file fails with a message that carries the HRESULT from the image decoder.
    EXPECT_THAT(ErrorOf([&] { ReadImageDimensions(Folder(L"broken.png")); }),
                ::testing::StartsWith("Unable to open sequence frame for dimension read (HRESULT 0x"));
}

// Evidence is a raw .rgba frame, a sidecar with six digits, a manifest with the timeline schema,
// or, in the folder named frames, a manifest.json that is not even valid JSON. A short sidecar
// name, plain images and a manifest of another schema are not evidence.
TEST_F(ExportSourcesTest, EvidenceIsWhatOnlyTheRecorderWrites) {
    struct Case {
        const wchar_t* folder;
        std::vector<std::pair<std::wstring, std::string>> files;
        bool evidence;
    };
    const std::vector<Case> cases = {
        {L"raw", {{L"frame_000001.rgba", ""}}, true},
        {L"sidecar", {{L"frame_000001.json", "{}"}}, true},
        {L"short-sidecar", {{L"frame_00001.json", "{}"}}, false},
        {L"images", {{L"frame_000001.png", ""}, {L"frame_000002.jpg", ""}}, false},
        {L"manifest", {{L"manifest.json", kTimelineManifest}}, true},
        {L"other-manifest", {{L"manifest.json", "{\"schema\":\"other\"}"}}, false},
        {L"frames", {{L"manifest.json", "not even json"}}, true},
    };
    for (const Case& c : cases) {
        for (const auto& [name, text] : c.files) WriteFile(Folder(c.folder) / name, text);
        EXPECT_EQ(HasRecordingEvidence(Folder(c.folder)), c.evidence) << Utf8(c.folder);
    }
    // A missing folder has no evidence and does not throw.
    EXPECT_FALSE(HasRecordingEvidence(Folder(L"missing")));
}

// Each case builds a project folder and expects a kind, whether outputDir is the project itself, a
// reason and a session count. Project-style names with an underscore suffix but no structure are
// ambiguous, while a bare "Inkreel" is ordinary. Evidence outside the layout leaves outputDir
// empty. A manifest alone is managed with no sessions.
TEST_F(ExportSourcesTest, InspectionTable) {
    const auto timeline = [](const Path& project) { return RecordingsRootPath(Utf8(project)) / L"frames"; };
    struct Case {
        const wchar_t* name;
        std::function<void(const Path&)> make;
        std::string kind;
        bool outputDirSet;
        std::string reason;
        std::size_t sessions;
    };
    const std::string outside = "Recording evidence is outside the supported recording layout; select the original project root";
    const std::vector<Case> cases = {
        {L"plain", [](const Path& p) { WriteFile(p / L"frame_000001.png", "x"); }, "ordinary", false, "", 0},
        {L"Inkreel", [](const Path& p) { WriteFile(p / L"notes.txt", "x"); }, "ordinary", false, "", 0},
        {L"Inkreel_2024", [](const Path& p) { WriteFile(p / L"notes.txt", "x"); }, "ambiguous", true,
         "Project-named folder has no recording structure", 0},
        {L"Brisel_x", [](const Path& p) { std::filesystem::create_directories(p); }, "ambiguous", true,
         "Project-named folder has no recording structure", 0},
        {L"loose-sidecar", [](const Path& p) { WriteFile(p / L"frame_000001.json", "{}"); }, "ambiguous", false, outside, 0},
        {L"Brisel_moved", [](const Path& p) { WriteFile(p / L"frames" / L"frame_000001.rgba", ""); }, "ambiguous", false,
         outside, 0},
        {L"nested",
         [&](const Path& p) {
             const Path root = RecordingsRootPath(Utf8(p));
             WriteFile(root / L"Timeline" / L"frames" / L"frame_000001.rgba", "");
             // Whatever else the root holds: a leftover that would stop the timeline read.
             WriteFile(root / L"temp" / L"leftover.tmp", "");
         },
         "ambiguous", true, "Nested recording session layout is not supported; select the original supported project root", 0},
        {L"manifest-only", [](const Path& p) { WriteFile(RecordingsRootPath(Utf8(p)) / L"manifest.json", kTimelineManifest); },
         "managed", true, "", 0},
        {L"empty-root", [](const Path& p) { std::filesystem::create_directories(RecordingsRootPath(Utf8(p))); }, "ambiguous",
         true, "Recording structure has no valid manifest or frame sidecar", 0},
        {L"other-session", [&](const Path& p) { WriteFixtureFrame(timeline(p), {.index = 1, .sessionId = "Other"}); },
         "ambiguous", true, "Frame sidecar sessionId does not match the recording timeline", 0},
        {L"gap",
         [&](const Path& p) {
             WriteFixtureFrame(timeline(p), {.index = 1});
             WriteFixtureFrame(timeline(p), {.index = 3});
         },
         "ambiguous", true, "Frame sequence is not contiguous at expected frame index: 2", 0},
        {L"mixed-storage",
         [&](const Path& p) {
             WriteFixtureFrame(timeline(p), {.index = 1});
             WriteFixtureFrame(timeline(p), {.index = 2, .extension = ".jpg", .storage = "jpeg"});
         },
         "ambiguous", true, "Export frame metadata is inconsistent at: frame_000002", 0},
        {L"managed",
         [&](const Path& p) {
             WriteFixtureFrame(timeline(p), {.index = 1, .width = 4, .height = 2});
             WriteFixtureFrame(timeline(p), {.index = 2, .width = 2, .height = 2});
         },
         "managed", true, "", 1},
    };
    for (const Case& c : cases) {
        const Path project = Folder(c.name);
        c.make(project);
        std::vector<CommittedFrame> evidence;
        // The evidence list receives the frames only for the managed case, two of them. Every
        // other case leaves it empty.
        const ProjectInspection inspection = InspectRecordingProject(project, nullptr, &evidence);
        EXPECT_EQ(inspection.kind, c.kind) << Utf8(c.name);
        EXPECT_EQ(inspection.outputDir, c.outputDirSet ? project : Path()) << Utf8(c.name);
        EXPECT_EQ(inspection.reason, c.reason) << Utf8(c.name);
        EXPECT_EQ(inspection.scan.sessions.size(), c.sessions) << Utf8(c.name);
        // No case adds an invalid session; each problem is reported through kind and reason
        // instead.
        EXPECT_TRUE(inspection.scan.invalidSessions.empty()) << Utf8(c.name);
        EXPECT_EQ(evidence.size(), c.sessions == 1 ? 2u : 0u) << Utf8(c.name);
    }
    // A missing folder throws rather than being classified, and a preset cancel flag stops the
    // inspection of an otherwise managed project.
    EXPECT_EQ(ErrorOf([&] { InspectRecordingProject(Folder(L"missing")); }),
              "Selected project path is not a directory: " + Utf8(Folder(L"missing")));
    std::atomic<bool> cancel{true};
    EXPECT_EQ(ErrorOf([&] { InspectRecordingProject(Folder(L"managed"), &cancel); }), "Export cancelled");
}

// The project, its recording root, and its frames folder with either kind of trailing slash, or a
// "/./" suffix, all resolve to the same managed project. In each case outputDir is the project.
TEST_F(ExportSourcesTest, AnyLevelOfTheRecordingSelectsTheProject) {
    const Path project = Folder(L"project");
    const Path root = RecordingsRootPath(Utf8(project));
    WriteFixtureFrame(root / L"frames", {.index = 1});
    for (const std::wstring& selected :
         {project.wstring(), root.wstring(), (root / L"frames").wstring() + L"\\", (root / L"frames").wstring() + L"/",
          project.wstring() + L"/./"}) {
        const ProjectInspection inspection = InspectRecordingProject(selected);
        EXPECT_EQ(inspection.kind, "managed") << Utf8(selected);
        EXPECT_EQ(inspection.outputDir, project) << Utf8(selected);
    }
}

TEST_F(ExportSourcesTest, ClassifiedListingRefusesRecordingsAndAPlainScanDescribesThem) {
    const Path project = Folder(L"project");
    WriteFixtureFrame(RecordingsRootPath(Utf8(project)) / L"frames", {.index = 1});
    const Path frames = RecordingsRootPath(Utf8(project)) / L"frames";
    // With the third argument true, the listing classifies the folder first. A managed frames
    // folder is refused and points to the project, an ambiguous folder reports its reason, and a
    // missing folder throws. Unclassified, a missing folder gives an empty listing.
    EXPECT_EQ(ErrorOf([&] { ListSequenceSource(frames, nullptr, true); }),
              "Managed recording project requires export_session with outputDir: " + Utf8(project));
    WriteFile(Folder(L"Inkreel_old") / L"a.txt", "x");
    EXPECT_EQ(ErrorOf([&] { ListSequenceSource(Folder(L"Inkreel_old"), nullptr, true); }),
              "Recording source is ambiguous: Project-named folder has no recording structure");
    EXPECT_EQ(ErrorOf([&] { ListSequenceSource(Folder(L"missing"), nullptr, true); }),
              "Selected project path is not a directory: " + Utf8(Folder(L"missing")));
    EXPECT_TRUE(ListSequenceSource(Folder(L"missing"), nullptr, false).frames.empty());

    // A plain scan lists the recorded PNG names like any sequence; a scan that admits an export refuses.
    const Path image_folder = Folder(L"recorded");
    WritePngImage(image_folder / L"frame_000001.png", 4, 2);
    WriteFixtureFrame(image_folder, {.index = 2});  // a sidecar: recording evidence
    ExportAdmissionScan admission;
    EXPECT_EQ(ErrorOf([&] { RunSequenceScan(image_folder, &admission); }),
              "Recording source is ambiguous: Recording evidence is outside the supported recording layout; select the "
              "original project root");
    EXPECT_EQ(ErrorOf([&] { RunSequenceScan(frames, &admission); }),
              "Managed recording project requires export_session with outputDir: " + Utf8(project));
    // After both refusals, the admission listing remains empty.
    EXPECT_TRUE(admission.listing.frames.empty());
}

TEST_F(ExportSourcesTest, SequenceScanDescribesTheFolderAndKeepsItsListingAsEvidence) {
    // Without an admission, a missing folder is described rather than refused: it does not exist,
    // has zero frames, has a consistent aspect, and an empty groups array.
    const SequenceScanResult missing = RunSequenceScan(Folder(L"missing"), nullptr);
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.frameCount, 0u);
    EXPECT_TRUE(missing.aspectRatioConsistent);
    EXPECT_EQ(missing.aspectRatioGroupsJson, "[]");

    const Path folder = Folder(L"sequence");
    WritePngImage(folder / L"frame_000004.png", 32, 18);
    WritePngImage(folder / L"frame_000005.png", 8, 6);
    WritePngImage(folder / L"frame_000006.png", 16, 9);
    ExportAdmissionScan admission;
    // The frames start at 4, and two 16:9 sizes outnumber one 4:3, so the majority is "16:9". The
    // groups JSON lists 16:9 first, with the largest size in that group, 32x18.
    const SequenceScanResult scan = RunSequenceScan(folder, &admission);
    EXPECT_TRUE(scan.exists);
    EXPECT_EQ(scan.frameCount, 3u);
    EXPECT_EQ(scan.firstFrame.name, "frame_000004");
    EXPECT_EQ(scan.lastFrame.index, 6u);
    EXPECT_EQ(scan.frameStorageFormat, "png");
    EXPECT_FALSE(scan.aspectRatioConsistent);
    EXPECT_EQ(scan.majority.key, "16:9");
    EXPECT_EQ(scan.majority.frameCount, 2u);
    EXPECT_EQ(scan.aspectRatioGroupsJson,
              "[{\"ratio\":\"16:9\",\"frameCount\":2,\"maxWidth\":32,\"maxHeight\":18},"
              "{\"ratio\":\"4:3\",\"frameCount\":1,\"maxWidth\":8,\"maxHeight\":6}]");
    // The admission keeps one size per listed frame, in listing order, so index 1 holds the 8x6
    // frame.
    ASSERT_EQ(admission.listing.sizes.size(), 3u);
    EXPECT_EQ(admission.listing.sizes[1].width, 8u);
    EXPECT_EQ(admission.listing.groups.size(), 2u);

    // An empty folder leaves an earlier listing alone.
    std::filesystem::create_directories(Folder(L"empty"));
    // The empty folder scans as zero frames, while the three-frame listing from the previous scan
    // stays in the admission.
    EXPECT_EQ(RunSequenceScan(Folder(L"empty"), &admission).frameCount, 0u);
    EXPECT_EQ(admission.listing.frames.size(), 3u);
}

}  // namespace
}  // namespace inkreel::test
