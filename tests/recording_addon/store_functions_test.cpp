// The store's JavaScript functions end to end: the .uxpaddon loaded by the host stand-in, real
// files written. The frames of the first test are left in bin/store_e2e for the outside decoder
// check (check_store_frames.py).

#include "recording_addon/addon_entry.h"
#include "recording_addon/addon_registry.h"
#include "recording_addon/capture_store.h"
#include "recording_addon/export_admission_scan.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/addon_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace inkreel::test {
namespace {

using uxp_stand_in::Kind;
using uxp_stand_in::PromiseState;
using Fields = std::vector<std::pair<std::string, ValuePtr>>;

// RGBA cells of `cell` pixels (one per pixel for PNG, 16 for JPEG so its blocks stay flat):
// transparent, half-transparent and opaque columns the outside check computes too.
std::vector<std::uint8_t> PatternPixels(std::uint32_t width, std::uint32_t height, std::uint32_t cell = 1) {
    // Pixels are row-major RGBA, with u, v the cell column and row. Alpha is 0 in cell column 0,
    // 128 in column 1 and 255 beyond. Example, 4×3 with cell 1, pixel (2,1): R 90, G 80, B 140, A
    // 255. The sizes used keep u ≤ 3 and v ≤ 2, so every channel stays within 0..255.
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t u = x / cell;
            const std::uint32_t v = y / cell;
            const std::uint8_t alpha = u == 0 ? 0 : u == 1 ? 128 : 255;
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(40 * u + 10), static_cast<std::uint8_t>(60 * v + 20),
                                         static_cast<std::uint8_t>(200 - 30 * u), alpha});
        }
    }
    return pixels;
}

// Starts from ValidFrameMetadata and overrides the size fields. byteLength is computed in double,
// e.g. 4 × 3 × 4.0 = 48, matching the later check. Any storage other than "jpeg" keeps the
// defaults' format fields.
Fields FrameFields(const std::string& out, const std::string& storage, std::uint32_t width, std::uint32_t height) {
    Fields fields = ValidFrameMetadata(out);
    SetField(fields, "colorProfile", Host::String("Display P3"));
    SetField(fields, "width", Host::Number(width));
    SetField(fields, "height", Host::Number(height));
    SetField(fields, "byteLength", Host::Number(width * height * 4.0));
    if (storage == "jpeg") {
        SetField(fields, "frameStorageFormat", Host::String("jpeg"));
        SetField(fields, "frameExtension", Host::String(".jpg"));
        SetField(fields, "frameQualityPreset", Host::String("high"));
        SetField(fields, "jpegQuality", Host::Number(92));
    }
    return fields;
}

// Adds frame and request helpers to AddonFunctionsTest, and sends the recording log to its own
// scratch LOCALAPPDATA.
class StoreFunctionsTest : public AddonFunctionsTest {
protected:
    ValuePtr WriteFrame(const Fields& fields, std::vector<std::uint8_t> pixels) {
        return Resolved("write_frame", {Host::Object(fields), Host::ArrayBuffer(std::move(pixels))});
    }
    // A null scan_id leaves exportScanId out entirely; the scan that keeps the earlier
    // registration relies on that.
    static ValuePtr Request(const std::string& out, const char* scan_id = nullptr) {
        Fields fields = {{"outputDir", Host::String(out)}};
        if (scan_id != nullptr) fields.emplace_back("exportScanId", Host::String(scan_id));
        return Host::Object(fields);
    }

    brisel::test::ScratchFolder local_{L"store-local"};
    brisel::test::ScopedEnvironmentVariable local_app_data_{L"LOCALAPPDATA", &local_.Path()};
};

// The e2e folder is removed first so frames left by earlier runs cannot shift numbering away from
// frame_000001.
TEST_F(StoreFunctionsTest, WritesFramesAndStepsThatOutsideDecodersRead) {
    Start(false);
    // Left in the build tree for the script test that decodes them.
    const std::wstring e2e = brisel::test::SiblingPath(L"store_e2e");
    brisel::test::RemoveTree(e2e);
    const std::string png_out = WideToUtf8(e2e + L"\\png");
    const std::string jpeg_out = WideToUtf8(e2e + L"\\jpeg");

    const ValuePtr frame = WriteFrame(FrameFields(png_out, "png", 4, 3), PatternPixels(4, 3));
    EXPECT_THAT(Names(frame),
                ::testing::ElementsAre("sessionId", "sessionPath", "framesPath", "manifestPath", "frameCount",
                                       "lastCaptureAt", "frameIndex", "frameName", "framePath", "metadataPath",
                                       "rootPath", "frameStorageFormat", "frameExtension", "frameQualityPreset",
                                       "jpegQuality", "byteLength", "sourceByteLength", "encodedByteLength", "width",
                                       "height", "exportFrameMetadataConsistent", "aspectRatioConsistent",
                                       "aspectRatioGroupsJson", "majorityAspectRatioKey",
                                       "majorityAspectRatioFrameCount", "inconsistentFrameName",
                                       "inconsistentMetadataPath"));
    const std::string root = WideToUtf8(RecordingsRootPath(png_out).native());
    EXPECT_EQ(frame->Get("frameName")->text, "frame_000001");
    EXPECT_EQ(frame->Get("framePath")->text, root + "\\frames\\frame_000001.png");
    EXPECT_EQ(frame->Get("manifestPath")->text, root + "\\manifest.json");
    EXPECT_EQ(frame->Get("sessionPath")->text, root);
    EXPECT_EQ(frame->Get("byteLength")->number, 48);
    // A single 4×3 frame forms one "4:3" group with frameCount 1, and its maximum size is the
    // frame's own.
    EXPECT_EQ(frame->Get("aspectRatioGroupsJson")->text, R"([{"ratio":"4:3","frameCount":1,"maxWidth":4,"maxHeight":3}])");
    std::string sidecar;
    // The sidecar is the frame's .json next to its image in the frames folder.
    ASSERT_TRUE(brisel::test::ReadFileBytes(Utf8ToWide(root + "\\frames\\frame_000001.json"), &sidecar));
    EXPECT_THAT(sidecar, ::testing::StartsWith("{\n  \"schema\": \"inkreel.frame.v1\",\n  \"sessionId\": \"Timeline\",\n"));
    std::string manifest;
    ASSERT_TRUE(brisel::test::ReadFileBytes(Utf8ToWide(root + "\\manifest.json"), &manifest));
    EXPECT_THAT(manifest, ::testing::StartsWith("{\n  \"schema\": \"inkreel.manifest.v1\",\n"));
    // The manifest's last entry holds the sidecar's exact text under "metadata", with the closing
    // indentation and brackets right after it.
    EXPECT_THAT(manifest, ::testing::HasSubstr("      \"metadata\": " + sidecar + "\n    }\n  ]\n}\n"));

    // 48×32 with 16-pixel cells gives 3×2 flat cells, so u stays ≤ 2.
    const ValuePtr jpeg = WriteFrame(FrameFields(jpeg_out, "jpeg", 48, 32), PatternPixels(48, 32, 16));
    EXPECT_EQ(jpeg->Get("frameStorageFormat")->text, "jpeg");
    EXPECT_EQ(jpeg->Get("jpegQuality")->number, 92);

    // Step frames omit sessionId and are written straight into the given folder rather than under
    // the recordings root. Names run step_001, step_002 with each call into the same folder.
    Fields step = FrameFields(WideToUtf8(e2e + L"\\steps"), "png", 4, 3);
    RemoveField(step, "sessionId");
    const ValuePtr written = Resolved("write_step_frame", {Host::Object(step), Host::ArrayBuffer(PatternPixels(4, 3))});
    EXPECT_THAT(Names(written), ::testing::ElementsAre("schema", "rootPath", "frameCount", "capturedAt", "frameIndex",
                                                       "frameName", "framePath", "frameStorageFormat", "frameExtension",
                                                       "byteLength", "sourceByteLength", "encodedByteLength", "width",
                                                       "height"));
    EXPECT_EQ(written->Get("schema")->text, "inkreel.step-result.v1");
    EXPECT_EQ(written->Get("framePath")->text, WideToUtf8(e2e + L"\\steps\\step_001.png"));
    EXPECT_EQ(Resolved("write_step_frame", {Host::Object(step), Host::ArrayBuffer(PatternPixels(4, 3))})
                  ->Get("frameName")
                  ->text,
              "step_002");
}

// An empty folder scans as not restored with nextFrameIndex 1 and registers nothing. Two written
// frames register the scan's identifier and both committed frames. release_export_scan removes the
// registration only when given its current identifier.
TEST_F(StoreFunctionsTest, ScanRegistersEvidenceClearEmptiesAndReleaseDropsOnlyItsOwnScan) {
    Start(true);
    brisel::test::ScratchFolder out(L"store-scan");
    const std::string dir = WideToUtf8(out.Path());

    const ValuePtr empty = Resolved("scan_recordings", {Request(dir, "scan-0")});
    EXPECT_EQ(Names(empty), (std::vector<std::string>{"schema", "rootPath", "restored", "sessionCount",
                                                      "hasInvalidSessions", "invalidSessionCount", "sessions",
                                                      "invalidSessions", "frameCount", "nextFrameIndex"}));
    EXPECT_FALSE(empty->Get("restored")->boolean);
    EXPECT_EQ(empty->Get("nextFrameIndex")->number, 1);
    EXPECT_TRUE(empty->Get("sessions")->elements.empty());
    EXPECT_EQ(Registries().admissionScans.count(env_), 0u) << "no evidence, nothing registered";

    WriteFrame(ValidFrameMetadata(dir), std::vector<std::uint8_t>(16, 9));
    WriteFrame(ValidFrameMetadata(dir), std::vector<std::uint8_t>(16, 3));
    const ValuePtr scan = Resolved("scan_recordings", {Request(dir, "scan-1")});
    EXPECT_EQ(scan->Get("schema")->text, "inkreel.scan-result.v1");
    EXPECT_TRUE(scan->Get("restored")->boolean);
    EXPECT_EQ(scan->Get("frameCount")->number, 2);
    EXPECT_EQ(scan->Get("nextFrameIndex")->number, 3);
    ASSERT_EQ(scan->Get("sessions")->elements.size(), 1u);
    const ValuePtr session = scan->Get("sessions")->elements[0];
    // activeSession is the very same value as sessions[0], compared by pointer.
    EXPECT_EQ(scan->Get("activeSession"), session);
    EXPECT_THAT(Names(session),
                ::testing::ElementsAre("sessionId", "sessionPath", "framesPath", "manifestPath", "manifestExists",
                                       "frameCount", "lastFrameIndex", "nextFrameIndex", "lastFrameName",
                                       "lastFramePath", "lastMetadataPath", "firstFrameMetadataJson",
                                       "lastFrameMetadataJson", "sourceDocumentKeys", "exportFrameMetadataConsistent",
                                       "aspectRatioConsistent", "aspectRatioGroupsJson", "majorityAspectRatioKey",
                                       "majorityAspectRatioFrameCount", "inconsistentFrameName",
                                       "inconsistentMetadataPath", "contiguousFrames", "exportable",
                                       "firstMissingFrameIndex", "orphanFrameCount", "firstOrphanFramePath",
                                       "exportBlockReason"));
    EXPECT_TRUE(session->Get("manifestExists")->boolean);
    EXPECT_TRUE(session->Get("exportable")->boolean);
    ASSERT_EQ(session->Get("sourceDocumentKeys")->elements.size(), 1u);
    EXPECT_EQ(session->Get("sourceDocumentKeys")->elements[0]->text, "doc-1");
    ASSERT_EQ(Registries().admissionScans.count(env_), 1u);
    EXPECT_EQ(Registries().admissionScans[env_]->exportScanId, "scan-1");
    EXPECT_EQ(Registries().admissionScans[env_]->committedFrames.size(), 2u);

    // A scan without an identifier keeps the registration; a later one with another replaces it.
    Resolved("scan_recordings", {Request(dir)});
    EXPECT_EQ(Registries().admissionScans[env_]->exportScanId, "scan-1");
    Resolved("scan_recordings", {Request(dir, "scan-2")});
    EXPECT_EQ(Registries().admissionScans[env_]->exportScanId, "scan-2");
    // Releasing scan-1 after scan-2 replaced it is a no-op that returns undefined; the
    // registration stays.
    EXPECT_EQ(Call("release_export_scan", {Host::Object({{"exportScanId", Host::String("scan-1")}})}).value->kind,
              Kind::Undefined);
    EXPECT_EQ(Registries().admissionScans.count(env_), 1u);
    Call("release_export_scan", {Host::Object({{"exportScanId", Host::String("scan-2")}})});
    EXPECT_EQ(Registries().admissionScans.count(env_), 0u);
    // A missing argument throws synchronously rather than rejecting.
    EXPECT_EQ(Call("release_export_scan", {}).ExceptionMessage(), "release_export_scan expects a scan ID");

    const ValuePtr cleared = Resolved("clear_recording", {Request(dir)});
    EXPECT_THAT(Names(cleared), ::testing::ElementsAre("schema", "rootPath", "framesPath", "manifestPath", "frameCount"));
    EXPECT_EQ(cleared->Get("schema")->text, "inkreel.clear-recording-result.v1");
    EXPECT_EQ(cleared->Get("manifestPath")->text, WideToUtf8(RecordingsRootPath(dir).native()) + "\\manifest.json");
    EXPECT_FALSE(Resolved("scan_recordings", {Request(dir)})->Get("restored")->boolean);
    // After clear_recording, a scan shows restored false and numbering restarts at frameIndex 1.
    EXPECT_EQ(WriteFrame(ValidFrameMetadata(dir), std::vector<std::uint8_t>(16, 1))->Get("frameIndex")->number, 1);

    // An interrupted clear: one invalid session, refused writes, and a second clear completes it.
    const std::filesystem::path recovery = RecordingsRootPath(dir) / L"recovery";
    // An empty marker file in recovery stands for a clear killed midway. Scans list it as an
    // invalid session and writes reject until the next clear completes.
    ASSERT_TRUE(brisel::test::WriteFileBytes((recovery / L"clear-in-progress.txt").wstring(), ""));
    const ValuePtr interrupted = Resolved("scan_recordings", {Request(dir)});
    EXPECT_EQ(interrupted->Get("invalidSessionCount")->number, 1);
    EXPECT_THAT(interrupted->Get("invalidSessions")->elements[0]->Get("error")->text,
                ::testing::HasSubstr("Recording clear was interrupted."));
    EXPECT_THAT(Rejected("write_frame", {Host::Object(ValidFrameMetadata(dir)), Host::ArrayBuffer(std::vector<std::uint8_t>(16))}),
                ::testing::HasSubstr("Recording clear was interrupted."));
    Resolved("clear_recording", {Request(dir)});
    EXPECT_EQ(Resolved("scan_recordings", {Request(dir)})->Get("invalidSessionCount")->number, 0);

    // clear_recording reports outputDir and object errors with the scan_recordings wording, so
    // both share those checks; argument-count errors name the called function.
    const struct {
        const char* name;
        std::vector<ValuePtr> arguments;
        const char* message;
    } refusals[] = {
        {"clear_recording", {Request("")}, "scan_recordings outputDir is empty"},
        {"clear_recording", {Host::String("x")}, "scan_recordings request must be an object"},
        {"clear_recording", {}, "clear_recording({ outputDir }) expects 1 argument"},
        {"scan_recordings", {Request(dir), Request(dir)}, "scan_recordings({ outputDir }) expects 1 argument"},
        {"scan_recordings", {Host::Object()}, "Missing metadata field: outputDir"},
    };
    // Each refusal is a synchronous exception from the call, not a rejected promise.
    for (const auto& r : refusals) EXPECT_EQ(Call(r.name, r.arguments).ExceptionMessage(), r.message) << r.name;
}

}  // namespace
}  // namespace inkreel::test
