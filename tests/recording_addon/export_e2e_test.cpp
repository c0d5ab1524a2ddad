// Exports end to end: brisel-recording.uxpaddon, loaded by the host stand-in from the folder where
// it finds the FFmpeg stand-in, writes a timeline, scans it and exports it as the plug-in would.
// The real encodes stay in export_e2e beside the layout, where check_export_videos.py judges them
// with Debian's ffprobe.

#include "native/app/scoped_win.h"
#include "recording_addon/capture_store.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"
#include "tests/recording_addon/addon_test_support.h"
#include "tests/recording_addon/ffmpeg_test_support.h"
#include "tests/recording_addon/store_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace inkreel::test {
namespace {

using uxp_stand_in::Kind;
using uxp_stand_in::PromiseState;
using Fields = std::vector<std::pair<std::string, ValuePtr>>;
using Path = std::filesystem::path;

// Starts from valid frame metadata and overrides the size so that byteLength matches tightly
// packed RGBA at four bytes a pixel: 64 by 36 gives 9216. The product is taken in double, so large
// sizes cannot wrap the 32-bit width times height.
Fields FrameFields(const std::string& out, std::uint32_t width, std::uint32_t height) {
    Fields fields = ValidFrameMetadata(out);
    SetField(fields, "width", Host::Number(width));
    SetField(fields, "height", Host::Number(height));
    SetField(fields, "byteLength", Host::Number(width * height * 4.0));
    return fields;
}

// Builds the RGBA bytes row by row with one pixel per four bytes: red is x*3 plus shift, reduced
// modulo 256 by the cast; green is y*6; blue is 200 minus shift; alpha is 255. The length is
// width*height*4, matching FrameFields' byteLength, and a different shift gives each frame
// different pixels.
std::vector<std::uint8_t> Gradient(std::uint32_t width, std::uint32_t height, std::uint8_t shift) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 3 + shift), static_cast<std::uint8_t>(y * 6),
                                         static_cast<std::uint8_t>(200 - shift), 255});
        }
    }
    return pixels;
}

// Takes the request by value, so the caller's fields stay unchanged and can be sent again for a
// second export. The export options are appended rather than set, so the source fields are
// expected not to carry them already.
Fields ExportFields(Fields source, double seconds, double fps) {
    source.emplace_back("targetDurationSeconds", Host::Number(seconds));
    source.emplace_back("outputFps", Host::Number(fps));
    source.emplace_back("maxWidth", Host::Number(1920));
    source.emplace_back("crf", Host::Number(23));
    return source;
}

// How far the fourteen digits "%Y%m%d%H%M%S", read as UTC, lie from the system clock.
double SecondsFromNowUtc(const std::string& digits) {
    // Parses the digits at a fixed offset and length: year from 0 to 4, then month, day, hour,
    // minute and second in two-digit pairs.
    const auto field = [&](std::size_t at, std::size_t length) {
        return static_cast<WORD>(std::stoi(digits.substr(at, length)));
    };
    SYSTEMTIME stamp{};
    stamp.wYear = field(0, 4);
    stamp.wMonth = field(4, 2);
    stamp.wDay = field(6, 2);
    stamp.wHour = field(8, 2);
    stamp.wMinute = field(10, 2);
    stamp.wSecond = field(12, 2);
    FILETIME stamp_time{};
    FILETIME now{};
    // Digits that do not form a valid time give 1e9, which fails the caller's under-300-seconds
    // check instead of passing it.
    if (!::SystemTimeToFileTime(&stamp, &stamp_time)) return 1e9;
    ::GetSystemTimeAsFileTime(&now);
    // A FILETIME counts 100-nanosecond ticks in two 32-bit halves, and dividing the difference by
    // 1e7 gives seconds. Both times are UTC: SystemTimeToFileTime applies no zone, and
    // GetSystemTimeAsFileTime reads UTC. A positive result means the stamp lies in the future.
    const auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (static_cast<double>(ticks(stamp_time)) - static_cast<double>(ticks(now))) / 1e7;
}

// Returns the sorted entry names, or none when the folder is absent or is not a directory. An
// IsEmpty check therefore passes whether the folder was removed or only emptied.
std::vector<std::string> EntryNames(const Path& folder) {
    std::vector<std::string> names;
    if (QueryEntryKind(folder) != EntryKind::Directory) return names;
    for (const DirectoryItem& item : ListDirectory(folder)) names.push_back(Utf8(item.path.filename()));
    std::sort(names.begin(), names.end());
    return names;
}

class ExportEndToEndTest : public AddonFunctionsTest {
protected:
    void SetUp() override { Start(false); }

    // A fresh folder under export_e2e beside the layout, left behind for the outside check.
    static Path Fresh(const std::wstring& name) {
        // Two levels above the executable's folder. Removing the tree first leaves only this run's
        // output for the outside check.
        const Path folder = Path(brisel::test::ExecutableFolder()).parent_path().parent_path() / L"export_e2e" / name;
        brisel::test::RemoveTree(folder.wstring());
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Writes each frame through write_frame and waits for it to resolve. Frame i gets a shift of
    // 40*i, so three frames use 0, 40 and 80.
    void WriteTimeline(const std::string& out, std::uint32_t frames, std::uint32_t width, std::uint32_t height) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            Resolved("write_frame", {Host::Object(FrameFields(out, width, height)),
                                     Host::ArrayBuffer(Gradient(width, height, static_cast<std::uint8_t>(40 * i)))});
        }
    }

    // Reads the phase text of a fresh get_export_progress snapshot.
    std::string Phase() { return Call("get_export_progress", {}).value->Get("phase")->text; }

    // Starts an export and follows it as the plug-in's progress poll would: every phase that
    // get_export_progress shows, including "finishing" while the completion waits for the
    // JavaScript thread, then "idle" once it has run. `on_encoding` runs once, at the first
    // "encoding" seen.
    struct Followed {
        // True only when the promise settled as resolved; a rejection or a start that returned no
        // promise leaves it false.
        bool resolved = false;
        // The promise's settled value: the result object on success, or the error object on
        // rejection.
        ValuePtr value;
        // The rejection's errorCode text, left empty on success or when no code is given.
        std::string code;
        // Distinct consecutive phases in the order seen, so a phase polled many times appears once
        // per run.
        std::vector<std::string> phases;
        // The progress snapshot taken right after the call returns, before any polling.
        ValuePtr firstProgress;
    };
    // Calls the export, then polls phases while the worker runs. The completion is queued to the
    // JavaScript thread and runs only when the host runs its queue, so "finishing" can be seen
    // before RunUntil lets it settle.
    Followed Follow(const std::string& name, const Fields& request, std::function<void()> on_encoding = {}) {
        Followed followed;
        const auto started = Call(name, {Host::Object(request)});
        EXPECT_EQ(started.exception, nullptr) << started.ExceptionMessage();
        // A thrown call or a non-promise result returns the default Followed with resolved false,
        // and the caller's assertion reports it.
        if (started.value == nullptr || started.value->kind != Kind::Promise) return followed;
        const auto promise = started.value->promise;
        followed.firstProgress = Call("get_export_progress", {}).value;
        const auto note = [&] {
            const std::string phase = Phase();
            // Only a change of phase is recorded, giving sequences such as preparing, encoding,
            // finishing, idle.
            if (followed.phases.empty() || followed.phases.back() != phase) followed.phases.push_back(phase);
            // std::exchange clears on_encoding before it is invoked, so later "encoding" polls
            // find it empty and it runs only once.
            if (phase == "encoding" && on_encoding) std::exchange(on_encoding, nullptr)();
        };
        note();
        // Up to 120 seconds for the worker to queue its completion.
        const ULONGLONG deadline = ::GetTickCount64() + 120000;
        while (host_.QueuedPosts() == 0 && ::GetTickCount64() < deadline) {
            note();
            ::Sleep(5);
        }
        note();
        // Runs the queued posts until the promise leaves Pending, for at most 10 seconds.
        host_.RunUntil([&] { return promise->state != PromiseState::State::Pending; }, 10000);
        // This last poll records the phase after the completion has run, which the tests expect to
        // be "idle".
        note();
        followed.resolved = promise->state == PromiseState::State::Resolved;
        followed.value = promise->value;
        // The code is read only from a rejection that carries an errorCode.
        if (!followed.resolved && followed.value && followed.value->errorCode) followed.code = followed.value->errorCode->text;
        return followed;
    }

    // Members are initialized in declaration order, so the scratch folder exists before
    // LOCALAPPDATA is pointed at it. The recording log lands there, where ReadRecordingLog finds
    // it.
    brisel::test::ScratchFolder local_{L"export-e2e-local"};
    brisel::test::ScopedEnvironmentVariable local_app_data_{L"LOCALAPPDATA", &local_.Path()};
};

TEST_F(ExportEndToEndTest, RecordedTimelineExportsToAnMp4InExports) {
    const Path folder = Fresh(L"session");
    const std::string out = Utf8(folder);
    // Three 64 by 36 frames.
    WriteTimeline(out, 3, 64, 36);
    const Path root = RecordingsRootPath(out);
    // The scan registers its evidence under "scan-1", and the export below claims it by the same
    // id.
    ASSERT_EQ(Resolved("scan_recordings", {Host::Object({{"outputDir", Host::String(out)},
                                                         {"exportScanId", Host::String("scan-1")}})})
                  ->Get("frameCount")
                  ->number,
              3);

    Fields request = {{"outputDir", Host::String(out)}, {"sessionId", Host::String("Timeline")},
                      {"exportScanId", Host::String("scan-1")}};
    // One second at 10 fps.
    const Followed done = Follow("export_session", ExportFields(request, 1, 10));
    ASSERT_TRUE(done.resolved) << (done.value && done.value->errorMessage ? done.value->errorMessage->text : "");
    EXPECT_EQ(done.phases, (std::vector<std::string>{"preparing", "encoding", "finishing", "idle"}));
    // Before FFmpeg has reported anything, progress is unparsed and its status is "unknown".
    EXPECT_FALSE(done.firstProgress->Get("progressParsed")->boolean);
    EXPECT_EQ(done.firstProgress->Get("progressStatus")->text, "unknown");

    const ValuePtr result = done.value;
    // Names gives the result's keys in order, so this checks both the key set and its ordering.
    EXPECT_THAT(Names(result),
                ::testing::ElementsAre(
                    "schema", "sessionId", "sourceType", "sourcePath", "ffmpegPath", "outputPath", "logPath",
                    "progressPath", "frameCount", "sourceFrameCount", "exportedFrameCount", "skippedFrameCount",
                    "samplingApplied", "holdSeconds", "exportedFrameHoldSeconds", "targetDurationSeconds", "outputFps",
                    "sourceWidth", "sourceHeight", "outputWidth", "outputHeight", "inputPixelFormat",
                    "inputFrameStorageFormat", "inputFrameExtension", "filter", "progressSchema", "progressParsed",
                    "progressStatus", "progressFrame", "progressFps", "progressOutTimeSeconds",
                    "progressTargetDurationSeconds", "progressPercent", "progressTotalSizeBytes", "progressBitrate",
                    "progressSpeed"));
    EXPECT_EQ(result->Get("schema")->text, "inkreel.export-result.v1");
    EXPECT_EQ(result->Get("sessionId")->text, "Timeline");
    EXPECT_EQ(result->Get("sourceType")->text, "timeline");
    EXPECT_EQ(result->Get("sourcePath")->text, Utf8(root));
    EXPECT_EQ(result->Get("frameCount")->number, 3);
    EXPECT_EQ(result->Get("outputFps")->number, 10);
    EXPECT_EQ(result->Get("sourceWidth")->number, 64);
    EXPECT_EQ(result->Get("outputHeight")->number, 36);
    EXPECT_EQ(result->Get("inputPixelFormat")->text, "RGBA");
    EXPECT_EQ(result->Get("inputFrameStorageFormat")->text, "png");
    EXPECT_EQ(result->Get("progressStatus")->text, "end");
    // One second at 10 fps gives 10 output frames from the 3 source frames.
    EXPECT_EQ(result->Get("progressFrame")->number, 10);

    // Brisel_timelapse_ + the UTC time + the last frame's name, in the recording's exports folder.
    const Path output = Utf8ToWide(result->Get("outputPath")->text);
    // The output sits in the exports folder under the recordings root that scan_recordings used.
    EXPECT_EQ(output.parent_path(), root / L"exports");
    std::smatch stamp;
    const std::string name = Utf8(output.filename());
    // The name ends with the last frame's number, 000003, after three frames. The group captures
    // the 14-digit stamp.
    ASSERT_TRUE(std::regex_match(name, stamp, std::regex("Brisel_timelapse_([0-9]{14})_frame_000003\\.mp4"))) << name;
    // A stamp in local time would differ from UTC by the zone offset, far beyond 300 seconds in
    // most zones.
    EXPECT_LT(std::abs(SecondsFromNowUtc(stamp[1].str())), 300) << "the stem's time is UTC: " << stamp[1].str();
    EXPECT_EQ(QueryEntryKind(output), EntryKind::RegularFile);
    // A successful export leaves nothing in exports/temp.
    EXPECT_THAT(EntryNames(root / L"exports" / L"temp"), ::testing::IsEmpty());
    // Records the relative output path, width, height and fps, "64 36 10", for
    // check_export_videos.py to compare with ffprobe.
    ASSERT_TRUE(brisel::test::WriteFileBytes(
        (folder / L"expected.txt").wstring(), Utf8(output.lexically_relative(folder).generic_wstring()) + " 64 36 10\n"));
    // The same scan id is refused because the first export consumed the registration.
    EXPECT_EQ(Call("export_session", {Host::Object(ExportFields(request, 1, 10))}).ExceptionMessage(),
              "Export source scan expired or does not match this source")
        << "the export took the scan";
}

TEST_F(ExportEndToEndTest, PlainImageFolderExportsWithExportSequence) {
    const Path folder = Fresh(L"sequence");
    const Path shots = folder / L"shots";
    // Three 48 by 32 PNGs named as frames 1 to 3, with no recording store around them.
    for (std::uint32_t i = 1; i <= 3; ++i) WritePngImage(shots / Utf8ToWide(MakeFrameName(i) + ".png"), 48, 32);
    const ValuePtr scan = Resolved("scan_sequence", {Host::Object({{"framesDir", Host::String(Utf8(shots))},
                                                                   {"exportScanId", Host::String("seq-1")}})});
    EXPECT_EQ(scan->Get("frameCount")->number, 3);

    const Fields request = {{"framesDir", Host::String(Utf8(shots))}, {"exportScanId", Host::String("seq-1")}};
    const Followed done = Follow("export_sequence", ExportFields(request, 1, 10));
    ASSERT_TRUE(done.resolved) << (done.value && done.value->errorMessage ? done.value->errorMessage->text : "");
    const ValuePtr result = done.value;
    // A folder source carries an empty sessionId.
    EXPECT_EQ(result->Get("sessionId")->text, "");
    EXPECT_EQ(result->Get("sourceType")->text, "directory");
    // The PNG files are passed as encoded images, unlike the RGBA frames of a timeline.
    EXPECT_EQ(result->Get("inputPixelFormat")->text, "encoded");
    EXPECT_EQ(result->Get("outputWidth")->number, 48);
    const Path output = Utf8ToWide(result->Get("outputPath")->text);
    EXPECT_EQ(output.parent_path(), shots / L"exports");
    EXPECT_TRUE(std::regex_match(Utf8(output.filename()), std::regex("Brisel_timelapse_[0-9]{14}_frame_000003\\.mp4")))
        << Utf8(output.filename());
    EXPECT_THAT(EntryNames(shots / L"temp"), ::testing::IsEmpty());
    // The export creates exports, logs and temp inside the shots folder, beside the frames.
    EXPECT_THAT(EntryNames(shots), ::testing::ElementsAre("exports", "frame_000001.png", "frame_000002.png",
                                                          "frame_000003.png", "logs", "temp"));
    // The outside check expects 48 by 32 at 10 fps.
    ASSERT_TRUE(brisel::test::WriteFileBytes(
        (folder / L"expected.txt").wstring(), Utf8(output.lexically_relative(folder).generic_wstring()) + " 48 32 10\n"));
}

TEST_F(ExportEndToEndTest, CancelRejectsStopsFfmpegAndLeavesNoScratch) {
    brisel::test::ScratchFolder scratch(L"export-e2e-cancel");
    // The scripted FFmpeg records its process id, reports one progress frame, creates an output
    // and then hangs, so the export stays in encoding until it is cancelled.
    ScriptedFfmpeg ffmpeg(scratch, "record-pid\nprogress frame=1\\nprogress=continue\\n\ncreate-output\nhang\n");
    const std::string out = Utf8(Path(scratch.Path()) / L"project");
    // Two 16 by 8 frames. The request below has no exportScanId.
    WriteTimeline(out, 2, 16, 8);
    const Path root = RecordingsRootPath(out);

    const Fields request = {{"outputDir", Host::String(out)}, {"sessionId", Host::String("Timeline")}};
    // This runs at the first "encoding" poll, while the export holds the running slot.
    const Followed cancelled = Follow("export_session", ExportFields(request, 1, 10), [&] {
        // A second export is refused while this one runs.
        EXPECT_EQ(Call("export_session", {Host::Object(ExportFields(request, 1, 10))}).ExceptionMessage(),
                  "An export is already running");
        // Waits up to 20 seconds for the scripted process to start, so the cancel meets a running
        // FFmpeg.
        const ULONGLONG deadline = ::GetTickCount64() + 20000;
        while (!ffmpeg.Started() && ::GetTickCount64() < deadline) ::Sleep(5);
        // cancel_export returns undefined right away; the outcome arrives through the export's
        // promise.
        EXPECT_EQ(Call("cancel_export", {}).value->kind, Kind::Undefined);
    });
    EXPECT_FALSE(cancelled.resolved);
    // A cancellation rejects with error code "-1".
    EXPECT_EQ(cancelled.code, "-1");
    ASSERT_TRUE(cancelled.value && cancelled.value->errorMessage);
    EXPECT_EQ(cancelled.value->errorMessage->text, "Export cancelled");
    EXPECT_EQ(cancelled.phases.back(), "idle");
    // The cancel ended the hanging process.
    EXPECT_TRUE(ffmpeg.ProcessHasEnded());
    EXPECT_THAT(EntryNames(root / L"exports" / L"temp"), ::testing::IsEmpty());
    // The output the script created was removed, leaving only the empty temp folder.
    EXPECT_THAT(EntryNames(root / L"exports"), ::testing::ElementsAre("temp"));
    // The log's last line is still the refusal of the second export, so the cancellation added no
    // line after it.
    EXPECT_THAT(ReadRecordingLog(local_.Path()), ::testing::EndsWith("Z An export is already running\n"))
        << "a cancelled export writes no error line";

    // The environment exports again once the cancelled one has settled (with a new last frame, so
    // that the names of a run in the same second do not meet the cancelled run's log).
    WriteTimeline(out, 1, 16, 8);
    // This script exits at once with status 3, and the rejection message reports that code.
    ScriptedFfmpeg failing(scratch, "exit 3\n");
    EXPECT_THAT(Rejected("export_session", {Host::Object(ExportFields(request, 1, 10))}),
                ::testing::StartsWith("FFmpeg export failed with exit code 3. Log: "));
}

// An add-on installed without its FFmpeg refuses the export before it stages anything, although
// the executable that loads it has an FFmpeg where it would look for one itself.
TEST_F(ExportEndToEndTest, AnAddonWithoutItsFfmpegRefusesTheExport) {
    // Three levels above the executable, outside the tested layout, so no vendor folder with
    // FFmpeg sits beside this copy.
    const Path layout = Path(brisel::test::ExecutableFolder()).parent_path().parent_path().parent_path() /
                        L"addon_without_ffmpeg";
    const Path addon = layout / L"addon" / L"x64" / L"brisel-recording.uxpaddon";
    ASSERT_FALSE(std::filesystem::exists(layout / L"vendor"));
    // Never freed (the host keeps the add-on's functions until the process ends), so a repeated run
    // of this test finds it loaded.
    HMODULE module = ::GetModuleHandleW(addon.c_str());
    // Copies and loads only when the module is not yet in the process. CopyFileW with FALSE
    // overwrites an earlier copy.
    if (module == nullptr) {
        std::filesystem::create_directories(addon.parent_path());
        ASSERT_TRUE(::CopyFileW(brisel::test::SiblingPath(L"brisel-recording.uxpaddon").c_str(), addon.c_str(), FALSE));
        module = ::LoadLibraryW(addon.c_str());
    }
    ASSERT_NE(module, nullptr);
    // Looks up the add-on's entry points by their exported names.
    const auto init = reinterpret_cast<uxp_addon_init_function>(::GetProcAddress(module, UXP_ADDON_INIT_NAME));
    const auto terminate =
        reinterpret_cast<uxp_addon_terminate_function>(::GetProcAddress(module, UXP_ADDON_TERMINATE_NAME));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(terminate, nullptr);
    // A separate environment for this module, so its exports are called apart from the fixture's.
    const addon_env env = host_.NewEnvironment();
    ValuePtr exports;
    ASSERT_EQ(host_.Init(env, init, &exports).exception, nullptr);

    brisel::test::ScratchFolder scratch(L"export-e2e-no-ffmpeg");
    const std::string out = Utf8(Path(scratch.Path()) / L"project");
    WriteTimeline(out, 2, 16, 8);
    // Staging reads every frame: with one held open without sharing, a staging before the check would
    // fail on it instead.
    const brisel::ScopedFile held(::CreateFileW((RecordingsRootPath(out) / L"frames" / L"frame_000001.png").c_str(),
                                                GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Opened with no sharing, so any read of this frame fails while the handle is held.
    ASSERT_TRUE(held);
    const Fields request = {{"outputDir", Host::String(out)}, {"sessionId", Host::String("Timeline")}};
    const auto started = host_.Call(env, exports->Get("export_session"), {Host::Object(ExportFields(request, 1, 10))});
    ASSERT_EQ(started.exception, nullptr) << started.ExceptionMessage();
    ASSERT_EQ(started.value->kind, Kind::Promise);
    const auto promise = started.value->promise;
    // Pumps queued posts until the promise settles, for up to 60 seconds.
    ASSERT_TRUE(host_.RunUntil([&] { return promise->state != PromiseState::State::Pending; }, 60000));
    EXPECT_EQ(promise->state, PromiseState::State::Rejected);
    ASSERT_TRUE(promise->value && promise->value->errorMessage);
    const std::string missing =
        "Brisel HUD recording component is incomplete: bundled FFmpeg is missing. Reinstall Brisel HUD.";
    EXPECT_EQ(promise->value->errorMessage->text, missing);
    // The refusal is also written to the recording log.
    EXPECT_THAT(ReadRecordingLog(local_.Path()), ::testing::EndsWith("Z " + missing + "\n"));
    // Ends the environment through the module's own terminate function.
    host_.Terminate(env, terminate);
}

}  // namespace
}  // namespace inkreel::test
