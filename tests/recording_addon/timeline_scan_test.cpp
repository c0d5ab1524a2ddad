// The timeline scan on fixture trees: every state a crash, a clear or a foreign program can leave
// is refused with the file it concerns, and the summary reports gaps and mixed formats.

#include "recording_addon/clear_recording.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/timeline_scan.h"
#include "tests/recording_addon/store_test_support.h"
#include "tests/support/test_support.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace inkreel::test {
namespace {

// Prefix of the refusal for a leftover or half-written entry; each expected message appends the
// full path of that entry.
const std::string kUnfinished = "未完成的录制文件已保留。请选择新的保存目录，或从备份恢复画面及其配套数据。 Unfinished "
                                "recording file is preserved. Choose a new recording output folder or restore the frame "
                                "and its sidecar from backup: ";
// Prefix of the refusal while a clear marker exists; the tests append the marker path.
const std::string kInterrupted = "上次清空录制时发生中断。请在录制设置中选择新的保存目录，或从备份恢复完整工程。 Recording "
                                 "clear was interrupted. Choose a new recording output folder or restore the complete "
                                 "recording from backup: ";

// The frames are discarded. A scan that wrongly succeeds shows up as "<no error>" in the failed
// comparison instead of as a bare exception.
std::string ScanError(const std::filesystem::path& root) {
    return ErrorOf([&] { ReadCommittedFrames(root); });
}

class TimelineScanTest : public ::testing::Test {
protected:
    // Root sits one level below the scratch folder and is never created here, so every test starts
    // from a missing root.
    std::filesystem::path Root() const { return std::filesystem::path(scratch_.Path()) / L"root"; }
    std::filesystem::path Frames() const { return Root() / L"frames"; }
    std::filesystem::path Temp() const { return Root() / L"temp"; }
    void MakeDirectory(const std::filesystem::path& path) const { std::filesystem::create_directories(path); }

    brisel::test::ScratchFolder scratch_{L"timeline"};
};

// A missing root and a root whose frames folder is empty both give no frames, no sessions and no
// invalid sessions. A regular file used as the root is an error naming its path.
TEST_F(TimelineScanTest, EmptyAndMissingRootsHaveNoFrames) {
    EXPECT_TRUE(ReadCommittedFrames(Root()).empty());
    const RecordingsScan missing = ScanRecordingsRoot(Root());
    EXPECT_TRUE(missing.sessions.empty());
    EXPECT_TRUE(missing.invalidSessions.empty());
    MakeDirectory(Frames());
    EXPECT_TRUE(ScanRecordingsRoot(Root()).sessions.empty());
    EXPECT_TRUE(ScanRecordingsRoot(Root()).invalidSessions.empty());
    WriteFile(Root().parent_path() / L"file-root", "");
    EXPECT_EQ(ScanError(Root().parent_path() / L"file-root"), "Recording timeline is not a directory: " +
                                                                   Utf8(Root().parent_path() / L"file-root"));
}

// A temp folder ending in _frames and a matching .mp4.tmp file are tolerated beside a valid frame.
// The refused table then reverses their kinds, uses frame index zero, shortens a numeric field by
// one digit, and adds other staging names, so both name and shape must match.
TEST_F(TimelineScanTest, ExportScratchIsToleratedAndEveryOtherTempEntryRefused) {
    WriteFixtureFrame(Frames(), {.index = 1});
    MakeDirectory(Temp() / L"Brisel_timelapse_20240102030405_frame_000120_frames");
    WriteFile(Temp() / L"Brisel_timelapse_20240102030405_frame_000120.mp4.tmp", "");
    EXPECT_EQ(ReadCommittedFrames(Root()).size(), 1u);

    const struct {
        const wchar_t* name;
        bool folder;
    } refused[] = {
        {L"Brisel_timelapse_20240102030405_frame_000120_frames", false},
        {L"Brisel_timelapse_20240102030405_frame_000120.mp4.tmp", true},
        {L"Brisel_timelapse_20240102030405_frame_000000.mp4.tmp", false},
        {L"Brisel_timelapse_2024010203040_frame_000120.mp4.tmp", false},
        {L"manifest.json.tmp", false},
        {L"manifest.json.rebuild.tmp", false},
        {L"frame_000003.png.tmp", false},
    };
    // Each refused case gets its own root named after the entry, so no case sees another case's
    // files.
    brisel::test::ScratchFolder other(L"timeline-temp");
    for (const auto& c : refused) {
        const std::filesystem::path root = std::filesystem::path(other.Path()) / c.name;
        // One valid frame is written first, so the refusal can only come from the temp entry.
        WriteFixtureFrame(root / L"frames", {.index = 1});
        const std::filesystem::path entry = root / L"temp" / c.name;
        if (c.folder) {
            MakeDirectory(entry);
        } else {
            WriteFile(entry, "");
        }
        EXPECT_EQ(ScanError(root), kUnfinished + Utf8(entry));
        // The recordings scan reports the same refusal as an invalid session and never rebuilds the manifest.
        const RecordingsScan scan = ScanRecordingsRoot(root);
        ASSERT_EQ(scan.invalidSessions.size(), 1u);
        EXPECT_EQ(scan.invalidSessions[0].error, kUnfinished + Utf8(entry));
        // A refused root gets no manifest written, not even a rebuilt one.
        EXPECT_FALSE(brisel::test::FileExists(root / L"manifest.json"));
    }
}

// Table-driven. Each case builds its frames folder in a fresh scratch root. A null error means the
// scan must succeed with `frames` committed frames; otherwise the scan must fail with exactly that
// message.
TEST_F(TimelineScanTest, FrameFolderRules) {
    struct Case {
        const char* label;
        std::function<void(const std::filesystem::path& frames)> build;
        std::function<std::string(const std::filesystem::path& frames)> error;  // empty: scans
        // Only read when error is null.
        std::size_t frames = 0;
    };
    const std::vector<Case> cases = {
        {"other entries are ignored",
         [](const auto& f) {
             WriteFixtureFrame(f, {.index = 1});
             WriteFile(f / L"notes.txt", "n");
             std::filesystem::create_directories(f / L"thumbs");
             // Names without the six-digit index are not frame names, so they, the text file and
             // the subfolder are all skipped.
             WriteFile(f / L"frame_1.png", "x");
             WriteFile(f / L"frame_1.json", "{}");
         },
         nullptr, 1},
        {"duplicate image",
         [](const auto& f) {
             WriteFixtureFrame(f, {.index = 2});
             // The same index as .png and .jpg is a duplicate, reported by base name without
             // extension.
             WriteFile(f / L"frame_000002.jpg", "x");
         },
         [](const auto&) { return std::string("Duplicate committed frame index: frame_000002"); }},
        {"staging file among frames", [](const auto& f) { WriteFile(f / L"frame_000003.png.tmp", "x"); },
         [](const auto& f) { return kUnfinished + Utf8(f / L"frame_000003.png.tmp"); }},
        {"image without sidecar",
         [](const auto& f) {
             WriteFixtureFrame(f, {.index = 4});
             // An image with no sidecar is treated as an unfinished write and named by its image
             // path.
             WriteFile(f / L"frame_000005.png", "x");
         },
         [](const auto& f) { return kUnfinished + Utf8(f / L"frame_000005.png"); }},
        {"sidecar without image",
         [](const auto& f) {
             WriteFixtureFrame(f, {.index = 6});
             // With the image removed, the refusal names the orphaned sidecar instead.
             std::filesystem::remove(f / L"frame_000006.png");
         },
         [](const auto& f) { return kUnfinished + Utf8(f / L"frame_000006.json"); }},
        {"frame name that is a folder", [](const auto& f) { std::filesystem::create_directories(f / L"frame_000007.png"); },
         [](const auto& f) { return kUnfinished + Utf8(f / L"frame_000007.png"); }},
        {"sidecar that does not parse",
         [](const auto& f) {
             WriteFixtureFrame(f, {.index = 7});
             // Truncated JSON with no closing brace; this message does not name the file.
             WriteFile(f / L"frame_000007.json", "{\"schema\":\"inkreel.frame.v1\"");
         },
         [](const auto&) { return std::string("Frame metadata is not a JSON object"); }},
        {"size that does not match", [](const auto& f) {
             WriteFixtureFrame(f, {.index = 8});
             // "shorter" is 7 bytes while the sidecar records imageBytes 10.
             WriteFile(f / L"frame_000008.png", "shorter");
         },
         [](const auto& f) { return "Encoded frame file size does not match metadata: " + Utf8(f / L"frame_000008.png"); }},
    };
    for (const auto& c : cases) {
        brisel::test::ScratchFolder folder(L"timeline-case");
        const std::filesystem::path root = folder.Path();
        c.build(root / L"frames");
        if (c.error) {
            // The label identifies which table row failed.
            EXPECT_EQ(ScanError(root), c.error(root / L"frames")) << c.label;
        } else {
            EXPECT_EQ(ReadCommittedFrames(root).size(), c.frames) << c.label;
        }
    }
}

// Frames 1 and 4 are 2 x 2 JPEGs and frame 2 is a 4 x 2 PNG. That gives a gap at 3, mixed formats,
// and aspect ratios of 1:1 twice and 2:1 once.
TEST_F(TimelineScanTest, SessionSummaryReportsGapsMixedFormatsAndAspectRatios) {
    WriteFixtureFrame(Frames(), {.index = 1, .extension = ".jpg", .storage = "jpeg", .documentKey = "doc-b"});
    WriteFixtureFrame(Frames(), {.index = 2, .width = 4, .height = 2});
    WriteFixtureFrame(Frames(), {.index = 4, .extension = ".jpg", .storage = "jpeg", .documentKey = "doc-a"});
    const std::vector<CommittedFrame> frames = ReadCommittedFrames(Root());
    ASSERT_EQ(frames.size(), 3u);
    const SessionScan scan = BuildSessionScan(Root(), frames);
    EXPECT_EQ(scan.frameCount, 3u);
    EXPECT_EQ(scan.lastFrameIndex, 4u);
    EXPECT_EQ(scan.lastFrameName, "frame_000004");
    EXPECT_FALSE(scan.contiguousFrames);
    EXPECT_EQ(scan.firstMissingFrameIndex, 3u);
    EXPECT_FALSE(scan.exportable);
    // When both a gap and a metadata mismatch exist, the gap is the reason reported.
    EXPECT_EQ(scan.exportBlockReason, "Frame sequence is not contiguous at expected frame index: 3");
    EXPECT_FALSE(scan.exportFrameMetadataConsistent);
    // The first frame whose metadata differs from frame 1 is frame 2, the PNG among JPEGs.
    EXPECT_EQ(scan.inconsistentFrameName, "frame_000002");
    EXPECT_EQ(scan.inconsistentMetadataPath, Frames() / L"frame_000002.json");
    EXPECT_FALSE(scan.aspectRatioConsistent);
    EXPECT_EQ(scan.majorityAspectRatioKey, "1:1");
    EXPECT_EQ(scan.majorityAspectRatioFrameCount, 2u);
    // Keys come back sorted rather than in frame order: frame 1's doc-b comes last.
    EXPECT_EQ(scan.sourceDocumentKeys, (std::vector<std::string>{"doc-1", "doc-a", "doc-b"}));
    // Frame 1 is a 2 x 2 JPEG with 3 components, so its byte length is 2*2*3 = 12.
    EXPECT_EQ(scan.firstFrameMetadataJson.find("{\"byteLength\":12,"), 0u);

    // Contiguous but mixed: the block reason names the first frame that differs.
    std::filesystem::remove(Frames() / L"frame_000004.jpg");
    // Removing frame 4 leaves frames 1 and 2. They are contiguous, so the mismatch becomes the
    // block reason.
    std::filesystem::remove(Frames() / L"frame_000004.json");
    const SessionScan mixed = BuildSessionScan(Root(), ReadCommittedFrames(Root()));
    EXPECT_TRUE(mixed.contiguousFrames);
    EXPECT_EQ(mixed.exportBlockReason, "Export frame metadata is inconsistent at: frame_000002");

    // A timeline may start anywhere.
    brisel::test::ScratchFolder later(L"timeline-late");
    // Frames 5 and 6 are contiguous PNGs with the same metadata, so the session is exportable
    // without frames 1 to 4.
    WriteFixtureFrame(std::filesystem::path(later.Path()) / L"frames", {.index = 5});
    WriteFixtureFrame(std::filesystem::path(later.Path()) / L"frames", {.index = 6});
    const SessionScan late = BuildSessionScan(later.Path(), ReadCommittedFrames(later.Path()));
    EXPECT_TRUE(late.exportable);
    EXPECT_EQ(late.exportBlockReason, "");
}

TEST_F(TimelineScanTest, RecordingsScanRefreshesTheManifestAndReportsBadSidecarsAsInvalidSessions) {
    WriteFixtureFrame(Frames(), {.index = 1});
    std::vector<CommittedFrame> evidence;
    // The out parameter receives the committed frames read during the scan; the session then
    // reports its manifest as existing.
    const RecordingsScan scan = ScanRecordingsRoot(Root(), &evidence);
    ASSERT_EQ(scan.sessions.size(), 1u);
    EXPECT_EQ(evidence.size(), 1u);
    EXPECT_EQ(CollectManifestExistence(scan.sessions), std::vector<bool>{true});

    WriteFixtureFrame(Frames(), {.index = 7});
    // Overwrites frame 7's sidecar. The whole session moves to invalidSessions, and the evidence
    // vector stays empty.
    WriteFile(Frames() / L"frame_000007.json", "not json");
    std::vector<CommittedFrame> none;
    const RecordingsScan bad = ScanRecordingsRoot(Root(), &none);
    EXPECT_TRUE(bad.sessions.empty());
    ASSERT_EQ(bad.invalidSessions.size(), 1u);
    EXPECT_EQ(bad.invalidSessions[0].error, "Frame metadata is not a JSON object");
    EXPECT_EQ(bad.invalidSessions[0].sessionId, "Timeline");
    EXPECT_TRUE(none.empty());

    WriteFile(Root().parent_path() / L"not-a-root", "");
    // A root that is not a directory throws, unlike a bad session, which is reported in the
    // result.
    EXPECT_THROW(ScanRecordingsRoot(Root().parent_path() / L"not-a-root"), std::runtime_error);
}

// Clear removes the manifest and empties frames, temp and recovery, but leaves exports and logs
// untouched.
TEST_F(TimelineScanTest, ClearKeepsExportsAndLogsAndGuardsItselfWithAMarker) {
    WriteFixtureFrame(Frames(), {.index = 1});
    WriteFixtureFrame(Frames(), {.index = 2});
    WriteFile(Root() / L"manifest.json", "m");
    WriteFile(Root() / L"exports" / L"video.mp4", "v");
    WriteFile(Root() / L"logs" / L"ffmpeg.log", "l");
    // Export scratch in temp is removed like any other temp entry.
    MakeDirectory(Temp() / L"Brisel_timelapse_20240102030405_frame_000002_frames");
    ClearRecording(Root());
    EXPECT_TRUE(brisel::test::FileExists(Root() / L"exports" / L"video.mp4"));
    EXPECT_TRUE(brisel::test::FileExists(Root() / L"logs" / L"ffmpeg.log"));
    EXPECT_FALSE(brisel::test::FileExists(Root() / L"manifest.json"));
    EXPECT_TRUE(std::filesystem::is_empty(Frames()));
    EXPECT_TRUE(std::filesystem::is_empty(Temp()));
    EXPECT_TRUE(std::filesystem::is_empty(Root() / L"recovery"));
    EXPECT_TRUE(ReadCommittedFrames(Root()).empty());

    // A clear of a folder without a root creates the layout and leaves no marker.
    const std::filesystem::path fresh = std::filesystem::path(scratch_.Path()) / L"fresh";
    // The fresh path does not exist yet; clearing it creates all five folders and leaves recovery
    // empty.
    ClearRecording(fresh);
    for (const wchar_t* folder : {L"recovery", L"frames", L"temp", L"exports", L"logs"}) {
        EXPECT_TRUE(std::filesystem::is_directory(fresh / folder)) << Utf8(fresh / folder);
    }
    EXPECT_TRUE(std::filesystem::is_empty(fresh / L"recovery"));

    // An interrupted clear refuses every scan until a clear completes it; the stale name counts too.
    const std::filesystem::path marker = Root() / L"recovery" / L"clear-in-progress.txt";
    // Both marker names are tested. The error always names the final marker path, even when only
    // the .tmp name exists.
    for (const wchar_t* name : {L"clear-in-progress.txt", L"clear-in-progress.txt.tmp"}) {
        WriteFixtureFrame(Frames(), {.index = 1});
        WriteFile(Root() / L"recovery" / name, "");
        EXPECT_EQ(ScanError(Root()), kInterrupted + Utf8(marker));
        EXPECT_EQ(ScanRecordingsRoot(Root()).invalidSessions.at(0).error, kInterrupted + Utf8(marker));
        // A completed clear removes the marker and the frame written before it.
        ClearRecording(Root());
        EXPECT_TRUE(std::filesystem::is_empty(Root() / L"recovery")) << Utf8(name);
        EXPECT_TRUE(ReadCommittedFrames(Root()).empty());
    }

    // A folder where the marker belongs makes the clear throw, and the scan keeps refusing
    // afterwards.
    MakeDirectory(marker);
    try {
        ClearRecording(Root());
        // Reached only if ClearRecording returns instead of throwing.
        ADD_FAILURE() << "a folder marker must stop the clear";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), "Clear recording marker is not a regular file: " + Utf8(marker));
    }
    EXPECT_EQ(ScanError(Root()), kInterrupted + Utf8(marker));
}

TEST_F(TimelineScanTest, WrittenMarkerHasItsExactText) {
    MakeDirectory(Root() / L"recovery");
    const std::filesystem::path marker = Root() / L"recovery" / L"clear-in-progress.txt";
    // The first write into an empty recovery folder produces the exact marker text.
    WriteClearMarker(marker);
    std::string text;
    ASSERT_TRUE(brisel::test::ReadFileBytes(marker, &text));
    EXPECT_EQ(text, "inkreel.clear-in-progress.v1\n");
    WriteFile(marker, "older");
    WriteClearMarker(marker);  // an existing marker is kept as it is
    ASSERT_TRUE(brisel::test::ReadFileBytes(marker, &text));
    // The second WriteClearMarker left the existing content alone.
    EXPECT_EQ(text, "older");
}

TEST(StoreFileSystem, LinksAreNeverDescendedInto) {
    constexpr DWORD kCloudPlaceholder = 0x9000601A;  // IO_REPARSE_TAG_CLOUD_6: not a name surrogate
    constexpr DWORD kDeduplicated = 0x80000013;      // IO_REPARSE_TAG_DEDUP
    const struct {
        DWORD attributes;
        DWORD tag;
        EntryKind kind;
    } cases[] = {
        {FILE_ATTRIBUTE_NORMAL, 0, EntryKind::RegularFile},
        {FILE_ATTRIBUTE_ARCHIVE, 0, EntryKind::RegularFile},
        {FILE_ATTRIBUTE_DIRECTORY, 0, EntryKind::Directory},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_MOUNT_POINT, EntryKind::Link},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, EntryKind::Link},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, EntryKind::Link},
        // A cloud-synced recordings folder: its placeholders are the files and folders they stand for.
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, kCloudPlaceholder, EntryKind::Directory},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, kCloudPlaceholder, EntryKind::RegularFile},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, kDeduplicated, EntryKind::RegularFile},
        {INVALID_FILE_ATTRIBUTES, 0, EntryKind::Missing},
    };
    for (const auto& c : cases) {
        // The raw attributes and tag are streamed so a failing row can be identified.
        EXPECT_EQ(ClassifyAttributes(c.attributes, c.tag), c.kind) << c.attributes << " " << c.tag;
    }
}

}  // namespace
}  // namespace inkreel::test

namespace inkreel::test {
namespace {

// A directory junction made the documented way: a mount-point reparse buffer on an empty folder.
bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target) {
    // The link folder must exist and be empty. Backup semantics are needed to open a directory
    // handle, and the reparse flag makes the handle refer to the folder itself.
    std::filesystem::create_directories(link);
    HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A false return makes callers skip rather than fail.
    if (handle == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    // Both names are stored with terminating nulls. For target C:\t the substitute has 8
    // characters, so path_bytes = (8+1+4+1)*2 = 28.
    const std::size_t path_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // 8 header bytes (tag, data length, reserved) plus 8 bytes of name offsets and lengths, then
    // the names.
    std::vector<std::uint8_t> buffer(8 + 8 + path_bytes);
    // Writes a 16-bit value low byte first.
    auto put16 = [&](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<std::uint8_t>(value);
        buffer[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The data length covers everything after the 8-byte header: the offset block and the names.
    put16(4, 8 + path_bytes);
    // The substitute starts at offset 0 of the name area and the print name follows its null. The
    // stored lengths exclude the nulls.
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const BOOL ok = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    ::CloseHandle(handle);
    // Success also requires the folder to carry the reparse attribute afterwards.
    return ok && (::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(StoreFileSystem, ClearRemovesAJunctionButNeverWhatItPointsAt) {
    brisel::test::ScratchFolder scratch(L"junction");
    const std::filesystem::path outside = std::filesystem::path(scratch.Path()) / L"outside";
    WriteFile(outside / L"keep.txt", "precious");
    const std::filesystem::path root = std::filesystem::path(scratch.Path()) / L"root";
    // Without junction support the test is skipped rather than failed.
    if (!MakeJunction(root / L"frames" / L"linked", outside) || !MakeJunction(root / L"temp", outside)) {
        GTEST_SKIP() << "this system cannot create directory junctions";
    }
    EXPECT_EQ(QueryEntryKind(root / L"temp"), EntryKind::Link);
    // A root that is itself a link is followed; the links below it are not.
    const std::filesystem::path linked_root = std::filesystem::path(scratch.Path()) / L"linked-root";
    ASSERT_TRUE(MakeJunction(linked_root, root));
    EXPECT_EQ(QueryEntryKind(linked_root), EntryKind::Link);
    // The root resolves through its link to a directory, while entries below it are still
    // classified as links.
    EXPECT_EQ(QueryRootKind(linked_root), EntryKind::Directory);
    EXPECT_EQ(QueryEntryKind(linked_root / L"temp"), EntryKind::Link);
    // Clearing must remove the junctions inside frames and temp without deleting outside\keep.txt.
    ClearRecording(root);
    EXPECT_TRUE(brisel::test::FileExists(outside / L"keep.txt"));
    EXPECT_TRUE(std::filesystem::is_empty(root / L"frames"));
}

}  // namespace
}  // namespace inkreel::test
