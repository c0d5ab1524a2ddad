// The export-side JavaScript functions through the host stand-in: request checks, the result
// objects of the source scans, and the admission scans that hand their evidence to an export.

#include "recording_addon/addon_registry.h"
#include "recording_addon/export_admission_scan.h"
#include "recording_addon/export_functions.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/addon_test_support.h"
#include "tests/recording_addon/store_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace inkreel::test {
namespace {

using uxp_stand_in::Kind;
using Fields = std::vector<std::pair<std::string, ValuePtr>>;
using Path = std::filesystem::path;

// A session request whose fields are all valid, with strict aspect handling, 10 seconds, 30 fps,
// 1920 wide and crf 18.
Fields SessionRequest(const std::string& out) {
    return {{"outputDir", Host::String(out)},          {"sessionId", Host::String("Timeline")},
            {"aspectRatioMode", Host::String("strict")}, {"targetDurationSeconds", Host::Number(10)},
            {"outputFps", Host::Number(30)},           {"maxWidth", Host::Number(1920)},
            {"crf", Host::Number(18)}};
}

// Reuses the session fields, dropping outputDir and sessionId and putting framesDir first, so both
// readers get the same numeric cases.
Fields SequenceRequest(const std::string& folder) {
    Fields fields = SessionRequest("");
    RemoveField(fields, "outputDir");
    RemoveField(fields, "sessionId");
    fields.insert(fields.begin(), {"framesDir", Host::String(folder)});
    return fields;
}

// Returns a copy with the field set, or removed when the value is null, which produces the
// missing-field cases.
Fields With(Fields fields, const std::string& name, ValuePtr value) {
    if (value) {
        SetField(fields, name, std::move(value));
    } else {
        RemoveField(fields, name);
    }
    return fields;
}

class ExportFunctionsTest : public AddonFunctionsTest {
protected:
    void SetUp() override { Start(true); }

    // The parser's message for a request, "<no error>" when it is accepted.
    template <typename Reader>
    std::string ParseError(Reader reader, const Fields& fields) {
        std::string message = "<no error>";
        const ValuePtr request = Host::Object(fields);
        host_.InScope(env_, [&] { message = ErrorOf([&] { reader(env_, host_.Wrap(env_, request)); }); });
        return message;
    }

    std::string Dir(const Path& path) const { return WideToUtf8(path); }
    // The map's operator[] inserts an empty pointer when the environment has no entry, so this
    // yields null when nothing is registered.
    std::shared_ptr<ExportAdmissionScan> Registered() { return Registries().admissionScans[env_]; }

    brisel::test::ScratchFolder local_{L"export-local"};
    brisel::test::ScopedEnvironmentVariable local_app_data_{L"LOCALAPPDATA", &local_.Path()};
    brisel::test::ScratchFolder out_{L"export-functions"};
};

TEST_F(ExportFunctionsTest, RequestParsersCheckEveryFieldInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* field;
        ValuePtr value;  // null removes the field
        std::string session;   // message without the function name, "" when accepted
    };
    // The duration bound is exclusive at 0 and inclusive at 3600: 0.04 and 3600 pass, while 0,
    // 3600.5, NaN and infinity fail. The bounds for fps, width and crf are inclusive at both ends,
    // and the mode is case-sensitive.
    const std::vector<Case> cases = {
        {"targetDurationSeconds", Host::Number(3600), ""},
        {"targetDurationSeconds", Host::Number(0.04), ""},
        {"targetDurationSeconds", Host::Number(0), " targetDurationSeconds must be > 0 and <= 3600"},
        {"targetDurationSeconds", Host::Number(-1), " targetDurationSeconds must be > 0 and <= 3600"},
        {"targetDurationSeconds", Host::Number(3600.5), " targetDurationSeconds must be > 0 and <= 3600"},
        {"targetDurationSeconds", Host::Number(nan), " targetDurationSeconds must be > 0 and <= 3600"},
        {"targetDurationSeconds", Host::Number(infinity), " targetDurationSeconds must be > 0 and <= 3600"},
        {"outputFps", Host::Number(1), ""},
        {"outputFps", Host::Number(120), ""},
        {"outputFps", Host::Number(0), " outputFps must be between 1 and 120"},
        {"outputFps", Host::Number(121), " outputFps must be between 1 and 120"},
        {"maxWidth", Host::Number(16), ""},
        {"maxWidth", Host::Number(16384), ""},
        {"maxWidth", Host::Number(15), " maxWidth must be between 16 and 16384"},
        {"maxWidth", Host::Number(16385), " maxWidth must be between 16 and 16384"},
        {"crf", Host::Number(0), ""},
        {"crf", Host::Number(51), ""},
        {"crf", Host::Number(52), " crf must be between 0 and 51"},
        {"aspectRatioMode", Host::String("Strict"), " aspectRatioMode must be strict, pad, or majority"},
        {"aspectRatioMode", Host::String("majority"), ""},
        {"aspectRatioMode", nullptr, ""},
        {"crf", nullptr, "Missing metadata field: crf"},
    };
    // A leading space marks a message that gets the function name as prefix, so " crf must be
    // between 0 and 51" becomes "export_session crf must be between 0 and 51". A missing-field
    // message stays as written.
    for (const Case& c : cases) {
        const std::string session_expected =
            c.session.empty() ? "<no error>" : c.session[0] == ' ' ? "export_session" + c.session : c.session;
        const std::string sequence_expected =
            c.session.empty() ? "<no error>" : c.session[0] == ' ' ? "export_sequence" + c.session : c.session;
        EXPECT_EQ(ParseError(ReadSessionExportRequest, With(SessionRequest("C:\\out"), c.field, c.value)), session_expected)
            << c.field;
        EXPECT_EQ(ParseError(ReadSequenceExportRequest, With(SequenceRequest("C:\\seq"), c.field, c.value)),
                  sequence_expected)
            << c.field;
    }

    // Cases that only the session reader checks.
    const Fields session = SessionRequest("C:\\out");
    const struct {
        Fields fields;
        const char* message;
    } session_cases[] = {
        {With(session, "outputDir", Host::String("")), "export_session outputDir is empty"},
        {With(session, "sessionId", Host::String("a b")), "export_session sessionId must contain only letters, digits, '_' or '-'"},
        {With(session, "sessionId", Host::String("timeline")), "export_session sessionId must use the recording timeline id"},
        {With(session, "sessionId", nullptr), "Missing metadata field: sessionId"},
        // An empty folder is reported before a bad mode.
        {With(With(session, "outputDir", Host::String("")), "aspectRatioMode", Host::String("x")),
         "export_session outputDir is empty"},
    };
    // Each session case is checked against the session reader alone.
    for (const auto& c : session_cases) EXPECT_EQ(ParseError(ReadSessionExportRequest, c.fields), c.message);
    // An empty framesDir is refused with the export_sequence prefix, while a missing one gets the
    // unprefixed missing-field message.
    EXPECT_EQ(ParseError(ReadSequenceExportRequest, With(SequenceRequest("C:\\seq"), "framesDir", Host::String(""))),
              "export_sequence framesDir is empty");
    EXPECT_EQ(ParseError(ReadSequenceExportRequest, With(SequenceRequest("C:\\seq"), "framesDir", nullptr)),
              "Missing metadata field: framesDir");

    // Parses a valid request without aspectRatioMode to see the values the reader produces.
    SessionExportRequest parsed;
    host_.InScope(env_, [&] {
        parsed = ReadSessionExportRequest(env_, host_.Wrap(env_, Host::Object(With(session, "aspectRatioMode", nullptr))));
    });
    // An absent mode defaults to "strict".
    EXPECT_EQ(parsed.aspectRatioMode, "strict");
    EXPECT_EQ(parsed.outputDir, "C:\\out");
    // crf comes back as an unsigned 18.
    EXPECT_EQ(parsed.crf, 18u);
    EXPECT_EQ(parsed.targetDurationSeconds, 10);
}

TEST_F(ExportFunctionsTest, RefusedCallsThrowSynchronouslyAndStartNothing) {
    const struct {
        const char* name;
        std::vector<ValuePtr> arguments;
        std::string message;
    } refusals[] = {
        {"export_session", {},
         "export_session({ outputDir, sessionId, aspectRatioMode, targetDurationSeconds, outputFps, maxWidth, crf }) "
         "expects 1 argument"},
        {"export_sequence", {Host::Object(), Host::Object()},
         "export_sequence({ framesDir, targetDurationSeconds, outputFps, maxWidth, crf }) expects 1 argument"},
        {"export_session", {Host::String("x")}, "export_session request must be an object"},
        {"export_sequence", {Host::Number(1)}, "export_sequence request must be an object"},
        {"export_session", {Host::Object(With(SessionRequest("C:\\out"), "exportScanId", Host::String("gone")))},
         "Export source scan expired or does not match this source"},
        {"scan_sequence", {}, "scan_sequence({ framesDir }) expects 1 argument"},
        {"scan_sequence", {Host::String("C:\\seq")}, "scan_sequence request must be an object"},
        {"scan_sequence", {Host::Object({{"framesDir", Host::String("")}})}, "scan_sequence framesDir is empty"},
        {"inspect_recording_project", {}, "inspect_recording_project({ selectedPath }) expects 1 argument"},
        {"inspect_recording_project", {Host::Object()}, "Missing metadata field: selectedPath"},
        {"inspect_recording_project", {Host::Object({{"selectedPath", Host::String("")}})},
         "inspect_recording_project selectedPath is empty"},
    };
    // Each refusal throws during the call with no value and writes its message as the log's last
    // line, after the timestamp ending in "Z".
    for (const auto& r : refusals) {
        const auto result = Call(r.name, r.arguments);
        EXPECT_EQ(result.value, nullptr) << r.name;
        EXPECT_EQ(result.ExceptionMessage(), r.message) << r.name;
        EXPECT_THAT(ReadRecordingLog(local_.Path()), ::testing::EndsWith("Z " + r.message + "\n")) << r.name;
    }
    // No call posted work to the JavaScript thread, so none started an export.
    EXPECT_EQ(host_.Posts(), 0u);
    EXPECT_EQ(Call("get_export_progress", {}).value->Get("phase")->text, "idle");
    // Cancelling with no export running returns undefined and leaves the phase idle.
    EXPECT_EQ(Call("cancel_export", {}).value->kind, Kind::Undefined);
    EXPECT_EQ(Call("get_export_progress", {}).value->Get("phase")->text, "idle");
}

TEST_F(ExportFunctionsTest, SequenceScanResultAndItsEvidenceServeTheExport) {
    const Path folder = Path(out_.Path()) / L"seq";
    // A 32 by 18 frame and an 8 by 6 frame, two aspect ratios, so the scan reports them as
    // inconsistent.
    WritePngImage(folder / L"frame_000001.png", 32, 18);
    WritePngImage(folder / L"frame_000002.png", 8, 6);
    const ValuePtr scan =
        Resolved("scan_sequence", {Host::Object({{"framesDir", Host::String(Dir(folder))}, {"exportScanId", Host::String("s1")}})});
    EXPECT_THAT(Names(scan),
                ::testing::ElementsAre("schema", "framesDir", "exists", "frameCount", "firstFrameIndex", "lastFrameIndex",
                                       "firstFrameName", "lastFrameName", "firstFramePath", "lastFramePath",
                                       "filenamePrefix", "indexDigits", "frameExtension", "frameStorageFormat",
                                       "aspectRatioConsistent", "aspectRatioGroupsJson", "majorityAspectRatioKey",
                                       "majorityAspectRatioFrameCount"));
    EXPECT_EQ(scan->Get("schema")->text, "inkreel.sequence-scan-result.v1");
    EXPECT_EQ(scan->Get("lastFramePath")->text, Dir(folder / L"frame_000002.png"));
    EXPECT_EQ(scan->Get("indexDigits")->number, 6);
    EXPECT_FALSE(scan->Get("aspectRatioConsistent")->boolean);
    // The scan registered its two-frame listing under this environment, marked as a sequence
    // source.
    ASSERT_TRUE(Registered());
    EXPECT_EQ(Registered()->listing.frames.size(), 2u);
    EXPECT_TRUE(Registered()->sequenceSource);

    // The same folder spelled with slashes matches; a session export of it does not.
    const std::string slashed = Dir(folder.generic_wstring());
    // A session export cannot claim a sequence scan, even for the same folder.
    EXPECT_EQ(Call("export_session", {Host::Object(With(SessionRequest(slashed), "exportScanId", Host::String("s1")))})
                  .ExceptionMessage(),
              "Export source scan expired or does not match this source");
    ASSERT_TRUE(Registered()) << "a mismatch leaves the registration";

    // The export works from the listing: with the images gone it still sees their two aspect ratios.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Strict mode refuses the mixed ratios taken from the listing.
    EXPECT_EQ(Rejected("export_sequence", {Host::Object(With(SequenceRequest(slashed), "exportScanId", Host::String("s1")))}),
              "Sequence directory contains mixed aspect ratios. Choose pad or majority export.");
    // The rejected export still consumed the registration.
    EXPECT_FALSE(Registered()) << "taken by the export";
    EXPECT_EQ(Call("export_sequence", {Host::Object(With(SequenceRequest(slashed), "exportScanId", Host::String("s1")))})
                  .ExceptionMessage(),
              "Export source scan expired or does not match this source");
    // Without a scan id the export scans the now empty folder itself.
    EXPECT_EQ(Rejected("export_sequence", {Host::Object(SequenceRequest(slashed))}),
              "Sequence directory has no exportable frames: " + slashed);

    // A folder that does not exist reports exists false and an empty group list.
    const ValuePtr missing = Resolved("scan_sequence", {Host::Object({{"framesDir", Host::String(Dir(folder / L"none"))},
                                                                       {"exportScanId", Host::String("s2")}})});
    EXPECT_FALSE(missing->Get("exists")->boolean);
    EXPECT_EQ(missing->Get("aspectRatioGroupsJson")->text, "[]");
    EXPECT_FALSE(Registered()) << "nothing found, nothing registered";
}

TEST_F(ExportFunctionsTest, InspectionResultAndItsEvidenceServeTheSessionExport) {
    const Path project = Path(out_.Path()) / L"project";
    const Path root = RecordingsRootPath(Dir(project));
    // Frames of 4 by 2 and 2 by 2, two aspect ratios.
    WriteFixtureFrame(root / L"frames", {.index = 1, .width = 4, .height = 2});
    WriteFixtureFrame(root / L"frames", {.index = 2, .width = 2, .height = 2});

    // A folder that is not inside a recordings root is "ordinary", and its result carries only
    // four keys, with no scan.
    const ValuePtr ordinary = Resolved("inspect_recording_project", {Host::Object({{"selectedPath", Host::String(Dir(out_.Path()))}})});
    EXPECT_THAT(Names(ordinary), ::testing::ElementsAre("schema", "kind", "outputDir", "reason"));
    EXPECT_EQ(ordinary->Get("kind")->text, "ordinary");

    // Selecting the frames folder resolves to the project that RecordingsRootPath was derived
    // from, and the id registers the inspection's evidence.
    const ValuePtr managed = Resolved("inspect_recording_project", {Host::Object(
        {{"selectedPath", Host::String(Dir(root / L"frames"))}, {"exportScanId", Host::String("i1")}})});
    EXPECT_EQ(managed->Get("schema")->text, "inkreel.project-inspection.v1");
    EXPECT_EQ(managed->Get("kind")->text, "managed");
    EXPECT_EQ(managed->Get("outputDir")->text, Dir(project));
    EXPECT_EQ(managed->Get("reason")->text, "");
    const ValuePtr scan = managed->Get("scan");
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->Get("schema")->text, "inkreel.scan-result.v1");
    EXPECT_EQ(scan->Get("rootPath")->text, Dir(root));
    EXPECT_EQ(scan->Get("frameCount")->number, 2);
    // These frames have no manifest and mix aspect ratios.
    EXPECT_FALSE(scan->Get("activeSession")->Get("manifestExists")->boolean);
    EXPECT_FALSE(scan->Get("activeSession")->Get("aspectRatioConsistent")->boolean);
    ASSERT_TRUE(Registered());
    // The registration keeps the recordings root and both committed frames.
    EXPECT_EQ(Registered()->sourcePath, root);
    EXPECT_EQ(Registered()->committedFrames.size(), 2u);

    // The export takes the inspected frames: with the frames folder gone they still show two shapes.
    std::filesystem::remove_all(root / L"frames");
    // Strict mode refuses the mixed shapes kept from the inspection.
    EXPECT_EQ(Rejected("export_session", {Host::Object(With(SessionRequest(Dir(project)), "exportScanId", Host::String("i1")))}),
              "Recording timeline contains mixed aspect ratios. Choose pad or majority export.");
    // The rejected export consumed the registration.
    EXPECT_FALSE(Registered());
    // Without a scan id the export rescans and finds no frames.
    EXPECT_EQ(Rejected("export_session", {Host::Object(SessionRequest(Dir(project)))}),
              "Export recording timeline has no completed frames: " + Dir(root));
    // A path that does not exist is refused as not a directory.
    EXPECT_EQ(Rejected("inspect_recording_project", {Host::Object({{"selectedPath", Host::String(Dir(project / L"x"))}})}),
                "Selected project path is not a directory: " + Dir(project / L"x"));
}

}  // namespace
}  // namespace inkreel::test
