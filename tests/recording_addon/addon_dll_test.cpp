// Drives brisel-recording.uxpaddon through the host stand-in, as the UXP host would.

#include "tests/recording_addon/addon_test_support.h"

#include "recording_addon/capture_store.h"
#include "recording_addon/text_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <limits>
#include <regex>
#include <thread>

namespace inkreel::test {
namespace {

using uxp_stand_in::Kind;
using uxp_stand_in::PromiseState;

// The exports object must list exactly these names in this order, since PropertyNames is compared
// whole.
const std::vector<std::string> kFunctionNames = {
    "monotonic_now",  "write_frame",    "write_step_frame",    "scan_recordings",
    "scan_sequence",  "inspect_recording_project",             "clear_recording",
    "export_session", "export_sequence", "release_export_scan", "cancel_export",
    "get_export_progress"};

// Each test gets fresh scratch folders and one initialised environment. LOCALAPPDATA points at
// local_ so the recording log lands there. local_ must be declared before local_app_data_, which
// takes its path at construction.
class AddonDllTest : public ::testing::Test {
protected:
    // Both entry points must resolve before init runs, and init must return the very exports
    // object it was given.
    void SetUp() override {
        ASSERT_NE(Addon().init, nullptr);
        ASSERT_NE(Addon().terminate, nullptr);
        env_ = host_.NewEnvironment();
        const auto result = host_.Init(env_, Addon().init, &exports_);
        ASSERT_EQ(result.exception, nullptr) << result.ExceptionMessage();
        ASSERT_EQ(result.value, exports_);
    }

    // Terminates unless the test already did. It then runs pending host work so queued completions
    // and finalizers happen before the violation list, which must be empty, is read.
    void TearDown() override {
        if (!terminated_) host_.Terminate(env_, Addon().terminate);
        host_.RunPending();
        EXPECT_THAT(host_.Violations(), ::testing::IsEmpty());
    }

    // The flag stops TearDown from terminating the same environment twice.
    void Terminate() {
        host_.Terminate(env_, Addon().terminate);
        terminated_ = true;
    }

    uxp_stand_in::CallResult Call(const std::string& name, const std::vector<ValuePtr>& arguments) {
        return host_.Call(env_, exports_->Get(name), arguments);
    }

    // Sends the metadata plus an ArrayBuffer of buffer_bytes bytes, each 7. The default of 16 is
    // the length the valid metadata passes with, while 8 and 0 fail.
    uxp_stand_in::CallResult WriteFrame(const std::vector<std::pair<std::string, ValuePtr>>& metadata,
                                        std::size_t buffer_bytes = 16) {
        return Call("write_frame", {Host::Object(metadata), Host::ArrayBuffer(std::vector<std::uint8_t>(buffer_bytes, 7))});
    }

    // Reads the log from local_, where LOCALAPPDATA points.
    std::string LogText() const { return ReadRecordingLog(local_.Path()); }
    std::string OutputDir() const { return WideToUtf8(out_.Path()); }

    brisel::test::ScratchFolder local_{L"addon-local"};
    brisel::test::ScratchFolder out_{L"addon-out"};
    brisel::test::ScopedEnvironmentVariable local_app_data_{L"LOCALAPPDATA", &local_.Path()};
    Host host_;
    addon_env env_ = nullptr;
    ValuePtr exports_;
    bool terminated_ = false;
};

// The module exports just the two init and terminate symbols; everything else is reached through
// the exports object.
TEST_F(AddonDllTest, ExportsTwoPlainEntryPointsAndRegistersTwelveFunctionsInOrder) {
    auto names = uxp_stand_in::ExportedNames(Addon().module);
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ::testing::ElementsAre("uxp_addon_init", "uxp_addon_terminate"));
    EXPECT_EQ(exports_->PropertyNames(), kFunctionNames);
    for (const auto& name : kFunctionNames) EXPECT_EQ(exports_->Get(name)->kind, Kind::Function) << name;

    // A second init for the environment registers again on the new exports object.
    ValuePtr second;
    // Initialising the same environment again registers all twelve functions on a new object.
    const auto result = host_.Init(env_, Addon().init, &second);
    EXPECT_EQ(result.exception, nullptr);
    EXPECT_EQ(second->PropertyNames(), kFunctionNames);

    // The new exports object's functions answer like the first one's.
    const auto scan = host_.Call(env_, second->Get("scan_sequence"), {Host::Object()});
    // An empty metadata object makes scan_sequence throw at once with the first missing field.
    EXPECT_EQ(scan.value, nullptr);
    EXPECT_EQ(scan.ExceptionMessage(), "Missing metadata field: framesDir");
}

// FailSlot(slot) makes that host call fail until it is called again with false. Each failure must
// surface as the calling function's own fixed text, not as the host's error.
TEST_F(AddonDllTest, FailedHostCallsBecomeTheFunctionsOwnTexts) {
    // A refused promise is a host failure, not a message: the function's fixed text is thrown.
    host_.FailSlot(uxp::kCreatePromise);
    const auto write = WriteFrame(ValidFrameMetadata("C:\\out"));
    EXPECT_EQ(write.value, nullptr);
    EXPECT_EQ(write.ExceptionMessage(), "Unknown native write_frame error");
    // The same fixed text is also appended to the log.
    EXPECT_THAT(LogText(), ::testing::EndsWith("Z Unknown native write_frame error\n"));
    host_.FailSlot(uxp::kCreatePromise, false);

    host_.FailSlot(uxp::kCreateObject);
    EXPECT_EQ(Call("get_export_progress", {}).ExceptionMessage(), "Unable to read native export progress");
    host_.FailSlot(uxp::kCreateObject, false);

    // Every wrap fails: each registration reports it (the host keeps the first exception) and
    // init still hands back the exports object.
    host_.FailSlot(uxp::kCreateFunction);
    ValuePtr bare;
    const auto init = host_.Init(env_, Addon().init, &bare);
    EXPECT_EQ(init.ExceptionMessage(), "Unable to wrap native function");
    EXPECT_EQ(init.value, bare);
    EXPECT_TRUE(bare->PropertyNames().empty());
    host_.FailSlot(uxp::kCreateFunction, false);
    host_.FailSlot(uxp::kSetNamedProperty);
    EXPECT_EQ(host_.Init(env_, Addon().init, &bare).ExceptionMessage(), "Unable to export native function");
    host_.FailSlot(uxp::kSetNamedProperty, false);
}

// Each case changes one field of valid metadata and expects a synchronous throw with no error
// code. The regex must match the whole text ReadRecordingLog returns, so after every case that
// text must be a single error record with the same message.
TEST_F(AddonDllTest, FrameArgumentErrorsThrowSynchronouslyAndAreLogged) {
    const std::string dir = "C:\\out";
    struct Case {
        const char* label;
        std::function<void(std::vector<std::pair<std::string, ValuePtr>>&)> change;
        std::size_t buffer_bytes;
        std::string message;
    };
    // NaN, infinity and 2^64, one past the largest 64-bit unsigned, must be rejected like a
    // negative byteLength.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Preset names are case-sensitive: "High" fails where "high" passes. The preset, storage
    // format, extension and jpegQuality must all agree. componentSize must be a whole number of
    // bytes, and byteLength must match the dimensions and the buffer.
    const std::vector<Case> cases = {
        {"missing hasAlpha", [](auto& m) { RemoveField(m, "hasAlpha"); }, 16, "Missing metadata field: hasAlpha"},
        {"negative byteLength", [](auto& m) { SetField(m, "byteLength", Host::Number(-1)); }, 16,
         "Invalid numeric metadata field: byteLength"},
        {"NaN byteLength", [&](auto& m) { SetField(m, "byteLength", Host::Number(nan)); }, 16,
         "Invalid numeric metadata field: byteLength"},
        {"infinite byteLength", [&](auto& m) { SetField(m, "byteLength", Host::Number(infinity)); }, 16,
         "Invalid numeric metadata field: byteLength"},
        {"2^64 byteLength", [](auto& m) { SetField(m, "byteLength", Host::Number(18446744073709551616.0)); }, 16,
         "Invalid numeric metadata field: byteLength"},
        {"empty document key", [](auto& m) { SetField(m, "sourceDocumentKey", Host::String("")); }, 16,
         "metadata.sourceDocumentKey is empty"},
        {"empty outputDir", [](auto& m) { SetField(m, "outputDir", Host::String("")); }, 16, "metadata.outputDir is empty"},
        {"bad session id", [](auto& m) { SetField(m, "sessionId", Host::String("a b")); }, 16,
         "metadata.sessionId must contain only letters, digits, '_' or '-'"},
        {"other session", [](auto& m) { SetField(m, "sessionId", Host::String("Other")); }, 16,
         "metadata.sessionId must use the recording timeline id"},
        {"bad request id", [](auto& m) { SetField(m, "requestId", Host::String("r/1")); }, 16,
         "metadata.requestId must contain only letters, digits, '_' or '-'"},
        {"preset case", [](auto& m) { SetField(m, "frameQualityPreset", Host::String("High")); }, 16,
         "Unsupported frame quality preset: High"},
        {"default with 92",
         [](auto& m) {
             SetField(m, "frameQualityPreset", Host::String("default"));
             SetField(m, "frameStorageFormat", Host::String("jpeg"));
             SetField(m, "frameExtension", Host::String(".jpg"));
             SetField(m, "jpegQuality", Host::Number(92));
         },
         16, "metadata.jpegQuality does not match frameQualityPreset"},
        {"lossless as JPEG",
         [](auto& m) {
             SetField(m, "frameStorageFormat", Host::String("jpeg"));
             SetField(m, "frameExtension", Host::String(""));
         },
         16, "Lossless frame quality preset must use PNG frame storage"},
        {"raw storage", [](auto& m) {
             SetField(m, "frameStorageFormat", Host::String("raw-rgba"));
             SetField(m, "frameExtension", Host::String(".rgba"));
             SetField(m, "frameQualityPreset", Host::String("high"));
             SetField(m, "jpegQuality", Host::Number(92));
         },
         16, "JPEG frame quality presets must use JPEG frame storage"},
        {"storage pair", [](auto& m) { SetField(m, "frameExtension", Host::String(".jpg")); }, 16,
         "PNG frame storage must use .png extension"},
        {"unaligned", [](auto& m) { SetField(m, "componentSize", Host::Number(12)); }, 16,
         "Frame metadata componentSize is not byte aligned"},
        {"byteLength vs dimensions", [](auto& m) { SetField(m, "byteLength", Host::Number(12)); }, 12,
         "metadata.byteLength does not match frame dimensions"},
        {"empty buffer", [](auto&) {}, 0, "ArrayBuffer is empty"},
        {"short buffer", [](auto&) {}, 8, "ArrayBuffer byteLength does not match metadata.byteLength"},
    };
    // The year must have four digits; the other date and time fields may have one or two.
    const std::regex record(
        "recording\\.error utc=[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}T[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}Z ([^\n]*)\n");
    for (const auto& c : cases) {
        auto metadata = ValidFrameMetadata(dir);
        c.change(metadata);
        const auto result = WriteFrame(metadata, c.buffer_bytes);
        EXPECT_EQ(result.value, nullptr) << c.label;
        EXPECT_EQ(result.ExceptionMessage(), c.message) << c.label;
        // Synchronous errors carry no code, unlike the "-1" on rejected jobs.
        EXPECT_EQ(result.ExceptionCode(), "<none>") << c.label;
        std::smatch match;
        const std::string log = LogText();
        ASSERT_TRUE(std::regex_match(log, match, record)) << c.label << ": " << log;
        EXPECT_EQ(match[1].str(), c.message) << c.label;
    }

    // Exactly two arguments are required: a trailing undefined still counts as a third.
    const auto three = Call("write_frame", {Host::Object(ValidFrameMetadata(dir)),
                                            Host::ArrayBuffer(std::vector<std::uint8_t>(16)), Host::Undefined()});
    EXPECT_EQ(three.ExceptionMessage(), "write_frame(metadata, arrayBuffer) expects 2 arguments");
    const auto not_object = Call("write_frame", {Host::String("x"), Host::ArrayBuffer(std::vector<std::uint8_t>(16))});
    EXPECT_EQ(not_object.ExceptionMessage(), "write_frame metadata must be an object");
    const auto not_buffer = Call("write_frame", {Host::Object(ValidFrameMetadata(dir)), Host::Object()});
    EXPECT_EQ(not_buffer.ExceptionMessage(), "write_frame second argument must be an ArrayBuffer");
    const auto step_one = Call("write_step_frame", {Host::Object(ValidFrameMetadata(dir))});
    EXPECT_EQ(step_one.ExceptionMessage(), "write_step_frame(metadata, arrayBuffer) expects 2 arguments");
    // write_step_frame has its own texts, such as the "step" prefix on outputDir.
    auto step = ValidFrameMetadata("");
    const auto step_empty = Call("write_step_frame", {Host::Object(step), Host::ArrayBuffer(std::vector<std::uint8_t>(16))});
    EXPECT_EQ(step_empty.ExceptionMessage(), "step metadata.outputDir is empty");
    // No posted job proves that validation finishes before any job is created.
    EXPECT_EQ(host_.Posts(), 0u) << "no job may exist after a synchronous failure";
}

// A plain file where the recordings root belongs passes argument checks but makes the background
// job fail. The rejection carries code "-1" and the full path in its message, and the same message
// is logged.
TEST_F(AddonDllTest, StorageJobRejectsThroughTheJsThreadQueueAndReleasesItsBuffer) {
    // A file where the recordings root belongs makes the job itself fail.
    const std::filesystem::path root = RecordingsRootPath(OutputDir());
    ASSERT_TRUE(brisel::test::WriteFileBytes(root.wstring(), "x"));
    auto metadata = ValidFrameMetadata(OutputDir());
    RemoveField(metadata, "sourceDocumentPath");  // optional
    const auto result = WriteFrame(metadata);
    ASSERT_EQ(result.exception, nullptr) << result.ExceptionMessage();
    ASSERT_EQ(result.value->kind, Kind::Promise);
    const auto promise = result.value->promise;
    // One live host reference is held while the job is pending; it must drop to zero once the
    // promise is rejected.
    EXPECT_EQ(host_.LiveReferences(), 1u);
    // The promise settles only while the host runs its queue, so the loop drives that queue until
    // the promise leaves Pending.
    ASSERT_TRUE(host_.RunUntil([&] { return promise->state != PromiseState::State::Pending; }, 10000));
    EXPECT_EQ(promise->state, PromiseState::State::Rejected);
    ASSERT_EQ(promise->value->kind, Kind::Error);
    EXPECT_EQ(promise->value->errorCode->text, "-1");
    const std::string message = "Recording timeline is not a directory: " + WideToUtf8(root);
    EXPECT_EQ(promise->value->errorMessage->text, message);
    EXPECT_EQ(host_.LiveReferences(), 0u);
    EXPECT_THAT(LogText(), ::testing::EndsWith("Z " + message + "\n"));
}

// Three jobs are queued and then the environment is terminated. None of their promises may settle,
// no references or queued posts may remain, and every post must be finalized.
TEST_F(AddonDllTest, TerminateAbandonsQueuedJobsAndLaterCallsFindNoWorker) {
    std::vector<std::shared_ptr<PromiseState>> promises;
    for (int i = 0; i < 3; ++i) {
        const auto result = WriteFrame(ValidFrameMetadata(OutputDir()));
        ASSERT_EQ(result.exception, nullptr) << result.ExceptionMessage();
        promises.push_back(result.value->promise);
    }
    Terminate();
    host_.RunPending();
    for (const auto& promise : promises) EXPECT_EQ(promise->state, PromiseState::State::Pending);
    EXPECT_EQ(host_.LiveReferences(), 0u);
    EXPECT_EQ(host_.QueuedPosts(), 0u);
    EXPECT_EQ(host_.Posts(), host_.Finalized());

    // The text is std::map::at's message: the terminated environment no longer has an entry.
    // Progress falls back to its fixed error text, while cancel_export quietly returns undefined.
    EXPECT_EQ(WriteFrame(ValidFrameMetadata(OutputDir())).ExceptionMessage(), "invalid map<K, T> key");
    EXPECT_EQ(Call("get_export_progress", {}).ExceptionMessage(), "Unable to read native export progress");
    const auto cancel = Call("cancel_export", {});
    EXPECT_EQ(cancel.exception, nullptr);
    EXPECT_EQ(cancel.value->kind, Kind::Undefined);
}

// While idle, progress reports twelve fields in fixed order, with phase idle, status unknown and
// parsed false. monotonic_now must be positive and must never go backwards.
TEST_F(AddonDllTest, IdleProgressClockAndSecondEnvironment) {
    const auto progress = Call("get_export_progress", {});
    ASSERT_EQ(progress.exception, nullptr);
    EXPECT_THAT(progress.value->PropertyNames(),
                ::testing::ElementsAre("phase", "progressSchema", "progressParsed", "progressStatus", "progressFrame",
                                       "progressFps", "progressOutTimeSeconds", "progressTargetDurationSeconds",
                                       "progressPercent", "progressTotalSizeBytes", "progressBitrate", "progressSpeed"));
    EXPECT_EQ(progress.value->Get("phase")->text, "idle");
    EXPECT_EQ(progress.value->Get("progressStatus")->text, "unknown");
    EXPECT_FALSE(progress.value->Get("progressParsed")->boolean);

    const double first = Call("monotonic_now", {}).value->number;
    const double second = Call("monotonic_now", {}).value->number;
    EXPECT_GE(second, first);
    EXPECT_GT(first, 0);

    // A second environment keeps its own worker when the first one goes away.
    const addon_env other = host_.NewEnvironment();
    ValuePtr other_exports;
    ASSERT_EQ(host_.Init(other, Addon().init, &other_exports).exception, nullptr);
    // Terminating the first environment must leave the second one able to start a write job.
    Terminate();
    const auto result = host_.Call(other, other_exports->Get("write_frame"),
                                   {Host::Object(ValidFrameMetadata(OutputDir())),
                                    Host::ArrayBuffer(std::vector<std::uint8_t>(16))});
    EXPECT_EQ(result.exception, nullptr) << result.ExceptionMessage();
    // Terminated here because TearDown only knows about env_.
    host_.Terminate(other, Addon().terminate);
}

// A host that unloads the add-on without terminate: the unload must not wait for the add-on's threads
// under the loader lock (their exit needs that lock), and their code must stay mapped.
TEST(AddonUnload, UnloadWithoutTerminateNeitherHangsNorUnmapsRunningThreads) {
    brisel::test::ScratchFolder folder(L"addon-unload");
    const std::filesystem::path copy = std::filesystem::path(folder.Path()) / L"unload-copy.uxpaddon";
    // Loading a copy under a new path gives a separate module instance, not shared with the one
    // the fixture tests use.
    std::filesystem::copy_file(brisel::test::SiblingPath(L"brisel-recording.uxpaddon"), copy);
    HMODULE module = ::LoadLibraryW(copy.c_str());
    ASSERT_NE(module, nullptr);
    const auto init = reinterpret_cast<uxp_addon_init_function>(::GetProcAddress(module, UXP_ADDON_INIT_NAME));
    ASSERT_NE(init, nullptr);
    // static so that the host outlives the test.
    static Host host;  // outlives the test: the add-on keeps its environment
    const addon_env env = host.NewEnvironment();
    ValuePtr exports;
    ASSERT_EQ(host.Init(env, init, &exports).exception, nullptr);
    // A started write job makes sure the add-on's threads are running when the module is freed.
    const auto started = host.Call(env, exports->Get("write_frame"),
                                   {Host::Object(ValidFrameMetadata(WideToUtf8(folder.Path()))),
                                    Host::ArrayBuffer(std::vector<std::uint8_t>(16, 7))});
    ASSERT_EQ(started.exception, nullptr) << started.ExceptionMessage();

    auto unloaded = std::make_shared<std::promise<void>>();
    std::future<void> done = unloaded->get_future();
    // FreeLibrary runs on a detached thread so a hang shows up as the 60-second timeout instead of
    // blocking the test run.
    std::thread([module, unloaded] {
        ::FreeLibrary(module);
        unloaded->set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "FreeLibrary hangs";
    EXPECT_NE(::GetModuleHandleW(copy.c_str()), nullptr);  // still held by its environment
}

}  // namespace
}  // namespace inkreel::test
