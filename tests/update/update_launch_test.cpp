// "install": the updater is copied to the local application data and started with the offer.

#include "native/app/json_object_decoder.h"
#include "native/app/text_conversion.h"
#include "tests/support/companion_harness.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Each test gets a scratch app folder holding a copy of the probe, plus an empty local data
// folder. Whether an updater is launched then depends only on what is placed beside that copy.
class UpdaterLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = scratch_.Join(L"Brisel app");
        local_ = scratch_.Join(L"local data");
        ASSERT_TRUE(::CreateDirectoryW(app_.c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(local_.c_str(), nullptr));
        probe_ = app_ + L"\\update_launch_probe.exe";
        // The probe is copied so that its own folder is app_, and the test controls exactly what
        // lies beside it.
        ASSERT_TRUE(::CopyFileW(test::SiblingPath(L"update_launch_probe.exe").c_str(), probe_.c_str(), FALSE));
    }

    // Sets LOCALAPPDATA plus the record file and exit code the recorder reads. Gives 0xFFFFFFFF if
    // the probe has not ended within 30 s.
    DWORD RunProbe(const std::wstring& local) {
        test::ChildProcess child = test::ChildProcess::Start(test::Quote(probe_),
                                                             {{L"LOCALAPPDATA", local},
                                                              {L"BRISEL_STAND_IN_RECORD", scratch_.Join(L"record.jsonl")},
                                                              {L"BRISEL_STAND_IN_EXIT_CODE", L"42"}});
        EXPECT_TRUE(child.Started());
        return child.Wait(30000).value_or(0xFFFFFFFF);
    }

    test::ScratchFolder scratch_{L"brisel-update-launch"};
    std::wstring app_;
    std::wstring local_;
    std::wstring probe_;
};

TEST_F(UpdaterLaunch, CopiesTheUpdaterAndStartsItWithTheOffer) {
    ASSERT_TRUE(::CopyFileW(test::SiblingPath(L"brisel_argument_recorder.exe").c_str(),
                            (app_ + L"\\Brisel Updater.exe").c_str(), FALSE));
    // 42 is the recorder's exit code passed back by the probe, showing the updater was started and
    // waited for.
    EXPECT_EQ(RunProbe(local_), 42u);
    const std::wstring copy = local_ + L"\\Brisel\\Updater\\Brisel Updater.exe";
    EXPECT_TRUE(test::FileExists(copy));

    std::string text;
    ASSERT_TRUE(test::ReadFileBytes(scratch_.Join(L"record.jsonl"), &text));
    nlohmann::json record;
    ASSERT_TRUE(BriselDecodeJsonObject(text.substr(0, text.find('\n')), &record)) << text;
    // Every argument is quoted, flags included, and quotes inside the URL become backslash-quote
    // inside its quoted argument.
    EXPECT_EQ(BriselUtf8ToWideReplacing(record["commandLine"].get<std::string>()),
              L"\"" + copy + L"\" \"--download-url\" \"https://download.vantrell.com/files/setup.exe?id=\\\"2\\\"\" "
                             L"\"--sha256\" \"" + std::wstring(64, L'c') + L"\" \"--version\" \"2.2 beta\" "
                             L"\"--fallback-url\" \"https://vantrell.com/release/2.2\"");
}

TEST_F(UpdaterLaunch, NothingStartsWithoutAnUpdaterOrLocalData) {
    // Nothing named "Brisel Updater.exe" lies beside the probe, so it exits with 200 and nothing
    // is copied.
    EXPECT_EQ(RunProbe(local_), 200u);
    EXPECT_FALSE(test::FileExists(local_ + L"\\Brisel\\Updater\\Brisel Updater.exe"));
    ASSERT_TRUE(::CopyFileW(test::SiblingPath(L"brisel_argument_recorder.exe").c_str(),
                            (app_ + L"\\Brisel Updater.exe").c_str(), FALSE));
    // With LOCALAPPDATA empty there is nowhere to copy the updater, so nothing starts even with
    // one beside the probe, and the recorder never writes.
    EXPECT_EQ(RunProbe(L""), 200u);
    EXPECT_FALSE(test::FileExists(scratch_.Join(L"record.jsonl")));
}

}  // namespace
}  // namespace brisel
