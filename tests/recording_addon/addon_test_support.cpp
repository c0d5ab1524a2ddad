#include "tests/recording_addon/addon_test_support.h"

#include "recording_addon/addon_entry.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace inkreel::test {

const LoadedAddon& Addon() {
    // The function-local static is built on the first call and shared after that. If the lambda
    // throws because the DLL did not load, nothing is stored, so a later call tries to load it
    // again.
    static const LoadedAddon addon = [] {
        LoadedAddon loaded;
        loaded.module = ::LoadLibraryW(brisel::test::SiblingPath(L"brisel-recording.uxpaddon").c_str());
        if (loaded.module == nullptr) throw std::runtime_error("brisel-recording.uxpaddon did not load");
        // Only the module handle is checked here; the two entry points are stored exactly as
        // GetProcAddress returns them.
        loaded.init = reinterpret_cast<uxp_addon_init_function>(::GetProcAddress(loaded.module, UXP_ADDON_INIT_NAME));
        loaded.terminate =
            reinterpret_cast<uxp_addon_terminate_function>(::GetProcAddress(loaded.module, UXP_ADDON_TERMINATE_NAME));
        return loaded;
    }();
    return addon;
}

// Every field except outputDir has a fixed value, and the numbers agree with each other: 2 x 2
// pixels x 4 components x 8 bits / 8 = 16 bytes in byteLength. A jpegQuality of 0 goes with the
// lossless PNG storage.
std::vector<std::pair<std::string, ValuePtr>> ValidFrameMetadata(const std::string& output_dir) {
    return {
        {"outputDir", Host::String(output_dir)},
        {"sessionId", Host::String("Timeline")},
        {"requestId", Host::String("req-1")},
        {"capturedAt", Host::String("2025-03-07T09:05:03Z")},
        {"sourceDocumentKey", Host::String("doc-1")},
        {"explicitProjectJoin", Host::Boolean(false)},
        {"pixelFormat", Host::String("RGBA")},
        {"colorSpace", Host::String("RGB")},
        {"colorProfile", Host::String("sRGB IEC61966-2.1")},
        {"boundsJson", Host::String("{}")},
        {"frameStorageFormat", Host::String("png")},
        {"frameExtension", Host::String(".png")},
        {"frameQualityPreset", Host::String("lossless")},
        {"width", Host::Number(2)},
        {"height", Host::Number(2)},
        {"components", Host::Number(4)},
        {"componentSize", Host::Number(8)},
        {"jpegQuality", Host::Number(0)},
        {"byteLength", Host::Number(16)},
        {"hasAlpha", Host::Boolean(true)},
    };
}

// Replaces the value of the first field with this name in place, so the list keeps its order; a
// name that is not present is appended at the end. Only the first match is changed.
void SetField(std::vector<std::pair<std::string, ValuePtr>>& fields, const std::string& name, ValuePtr value) {
    for (auto& field : fields) {
        if (field.first == name) {
            field.second = std::move(value);
            return;
        }
    }
    fields.emplace_back(name, std::move(value));
}

// Unlike SetField, this drops every field with the name, so afterwards the list holds no field of
// that name at all.
void RemoveField(std::vector<std::pair<std::string, ValuePtr>>& fields, const std::string& name) {
    std::erase_if(fields, [&](const auto& field) { return field.first == name; });
}

// Must run before Call and its wrappers, because env_ and exports_ are set only here. in_process_
// is kept so that TearDown pairs the terminate function with the init that was used. A failing
// ASSERT_EQ returns from this helper only, not from the calling test.
void AddonFunctionsTest::Start(bool in_process) {
    in_process_ = in_process;
    env_ = host_.NewEnvironment();
    ASSERT_EQ(host_.Init(env_, in_process ? AddonInit : Addon().init, &exports_).exception, nullptr);
}

void AddonFunctionsTest::TearDown() {
    // Terminate is skipped when Start never created an environment, but pending host work is still
    // drained before the violations are read, so anything it reports is included.
    if (env_ != nullptr) host_.Terminate(env_, in_process_ ? AddonTerminate : Addon().terminate);
    host_.RunPending();
    EXPECT_THAT(host_.Violations(), ::testing::IsEmpty());
}

uxp_stand_in::CallResult AddonFunctionsTest::Call(const std::string& name, const std::vector<ValuePtr>& arguments) {
    // Uses the environment created by Start; the result carries either a returned value or a
    // thrown exception.
    return host_.Call(env_, exports_->Get(name), arguments);
}

ValuePtr AddonFunctionsTest::Settle(const std::string& name, const std::vector<ValuePtr>& arguments, bool* resolved) {
    using uxp_stand_in::PromiseState;
    const auto result = Call(name, arguments);
    EXPECT_EQ(result.exception, nullptr) << name << ": " << result.ExceptionMessage();
    // A thrown exception or a non-promise result yields undefined and leaves *resolved as the
    // caller set it. Resolved starts with false and Rejected with true, so both then fail their
    // own expectation.
    if (result.value == nullptr || result.value->kind != uxp_stand_in::Kind::Promise) return Host::Undefined();
    const auto promise = result.value->promise;
    // Pumps the host until the promise leaves Pending or the 20000 limit passes. On a time-out the
    // test fails, and *resolved is still written as false for the pending promise.
    EXPECT_TRUE(host_.RunUntil([&] { return promise->state != PromiseState::State::Pending; }, 20000));
    *resolved = promise->state == PromiseState::State::Resolved;
    return promise->value;
}

ValuePtr AddonFunctionsTest::Resolved(const std::string& name, const std::vector<ValuePtr>& arguments) {
    bool resolved = false;
    ValuePtr value = Settle(name, arguments, &resolved);
    // The rejection's errorMessage text, when there is one, is printed to show why a resolution
    // was expected but not seen.
    EXPECT_TRUE(resolved) << name << ": " << (value && value->errorMessage ? value->errorMessage->text : "");
    return value;
}

std::string AddonFunctionsTest::Rejected(const std::string& name, const std::vector<ValuePtr>& arguments) {
    bool resolved = true;
    ValuePtr value = Settle(name, arguments, &resolved);
    EXPECT_FALSE(resolved) << name;
    // The rejection value's message text, or an empty string when the value carries no
    // errorMessage.
    return value && value->errorMessage ? value->errorMessage->text : "";
}

std::vector<std::string> Names(const ValuePtr& object) { return object->PropertyNames(); }

std::string ReadRecordingLog(const std::wstring& local_app_data) {
    std::string text;
    // The return value of ReadFileBytes is not checked. The caller gets whatever text holds
    // afterwards, and text starts out empty.
    brisel::test::ReadFileBytes(local_app_data + L"\\Brisel\\diagnostics\\recording.log", &text);
    return text;
}

}  // namespace inkreel::test
