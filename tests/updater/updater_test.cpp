// The updater program: arguments, file name, digest, and whole runs against the loopback server.

#include "native/update/update_file_helpers.h"
#include "tests/support/companion_harness.h"
#include "tests/support/https_test_server.h"
#include "tests/support/test_support.h"
#include "updater/updater_program.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// A well-formed 64-digit lowercase hex digest, used wherever only the shape of the digest matters.
const std::wstring kDigest(64, L'a');

// Accepted runs need a non-empty download URL and a 64-digit hex digest. Option names are matched
// case-sensitively, and unknown options or an option with no value are refused. An upper-case
// digest is accepted and stored in lower case, which is why both accepted cases compare against
// kDigest.
TEST(UpdaterArguments, Parsing) {
    struct Case {
        std::vector<std::wstring> arguments;  // after the program name
        bool accepted;
    };
    const std::wstring upper(64, L'A');
    const std::vector<Case> cases = {
        {{L"--download-url", L"https://h/x", L"--sha256", kDigest}, true},
        {{L"--download-url", L"https://h/x", L"--sha256", upper, L"--version", L"2.2", L"--fallback-url", L"f"}, true},
        {{L"--download-url", L"https://h/x", L"--sha256", std::wstring(63, L'a')}, false},
        {{L"--download-url", L"https://h/x", L"--sha256", std::wstring(63, L'a') + L"g"}, false},
        {{L"--download-url", L"https://h/x", L"--sha256"}, false},
        {{L"--download-url", L"https://h/x", L"--sha256", kDigest, L"--verbose", L"1"}, false},
        {{L"--Download-url", L"https://h/x", L"--sha256", kDigest}, false},
        {{L"--sha256", kDigest}, false},
        {{L"--download-url", L"", L"--sha256", kDigest}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        // The parser gets a full argv, so the program name sits at index 0 as in a real command
        // line.
        std::vector<const wchar_t*> argv = {L"Brisel Updater.exe"};
        for (const std::wstring& argument : c.arguments) argv.push_back(argument.c_str());
        BriselUpdaterOptions options;
        // The argument count in the failure message tells which case went wrong.
        EXPECT_EQ(BriselParseUpdaterArguments(static_cast<int>(argv.size()), argv.data(), &options), c.accepted)
            << c.arguments.size();
        if (c.accepted) {
            EXPECT_EQ(options.sha256, kDigest);
        }
    }
    // A later occurrence replaces an earlier one.
    const wchar_t* argv[] = {L"u", L"--version", L"1", L"--download-url", L"https://h/x", L"--sha256", kDigest.c_str(),
                             L"--version", L"2"};
    BriselUpdaterOptions options;
    // Nine entries: the program name plus eight arguments, with --version given twice.
    ASSERT_TRUE(BriselParseUpdaterArguments(9, argv, &options));
    // The second --version, "2", wins over the first.
    EXPECT_EQ(options.version, L"2");
    EXPECT_EQ(options.downloadUrl, L"https://h/x");
}

// Versions are made safe for file names. Characters other than ASCII letters, digits, '.', '-' and
// '_' become '_', and each non-ASCII character counts as one. An empty version becomes "latest".
// The result is cut to 48 characters, so 60 nines keep 48.
TEST(UpdaterArguments, InstallerFileName) {
    const struct {
        std::wstring version;
        std::wstring safe;
    } cases[] = {
        {L"2.1.3 beta/1", L"2.1.3_beta_1"},
        {L"", L"latest"},
        {L"v2.2-rc_1", L"v2.2-rc_1"},
        {L"..\\..\\evil", L".._.._evil"},
        {L"\u00e9t\u00e9", L"_t_"},
        {std::wstring(60, L'9'), std::wstring(48, L'9')},
    };
    for (const auto& c : cases) EXPECT_EQ(BriselSanitizeInstallerVersion(c.version), c.safe);

    test::ScratchFolder scratch(L"brisel-updater-target");
    const std::wstring local = scratch.Path();
    // LOCALAPPDATA points at a fresh scratch folder, so the target path is predictable and the
    // Updates folder can be checked.
    test::ScopedEnvironmentVariable variable(L"LOCALAPPDATA", &local);
    // The target is <LOCALAPPDATA>\Brisel\Updates\Brisel-HUD-<version>.exe.
    EXPECT_EQ(BriselInstallerTargetPath(L"2.2"), scratch.Join(L"Brisel\\Updates\\Brisel-HUD-2.2.exe"));
    // The scratch folder starts empty, so an existing Updates folder here means computing the
    // target path created it.
    EXPECT_TRUE(BriselIsExistingDirectory(scratch.Join(L"Brisel\\Updates")));
    // The Chinese text and the English text are joined with a blank line between them.
    EXPECT_EQ(BriselJoinBilingualMessage(L"中", L"en"), L"中\n\nen");
}

TEST(UpdaterDigest, Sha256OfFiles) {
    test::ScratchFolder scratch(L"brisel-updater-digest");
    const struct {
        std::string content;
        std::wstring digest;
    } cases[] = {
        {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // Crosses the 64 KiB read size.
        {std::string(65537, 'a'), L""},
    };
    BriselUpdaterProgress progress;
    for (const auto& c : cases) {
        // The same file is rewritten for each case.
        const std::wstring path = scratch.Join(L"file");
        ASSERT_TRUE(test::WriteFileBytes(path, c.content));
        std::wstring hex;
        ASSERT_TRUE(BriselComputeFileSha256(path, &hex, progress));
        // For the 65537-byte file, two reads feed the hash: 65536 bytes, then 1 byte. Its digest
        // is not pinned; only the length is checked.
        EXPECT_EQ(hex.size(), 64u);
        if (!c.digest.empty()) {
            EXPECT_EQ(hex, c.digest);
        }
    }
    // Pre-filled so the checks below show that a failed call clears the output rather than leaving
    // old text in it.
    std::wstring hex = L"stale";
    EXPECT_FALSE(BriselComputeFileSha256(scratch.Join(L"missing"), &hex, progress));
    EXPECT_EQ(hex, L"");
}

TEST(UpdaterDownloadRedirect, ResolvesTheLocationAgainstTheAnsweringAddress) {
    const std::wstring from = L"https://localhost:8443/to-host/files/a.exe?x=1";
    const struct {
        const char* name;
        std::wstring location;
        std::wstring resolved;
    } cases[] = {
        {"absolute address", L"https://other.test/b.exe", L"https://other.test/b.exe"},
        {"path on the same origin", L"/files/b.exe?y=2", L"https://localhost:8443/files/b.exe?y=2"},
        // Given as it stands: without a scheme the download-host check refuses it.
        {"protocol-relative address", L"//localhost:8443/b.exe", L"//localhost:8443/b.exe"},
        {"empty", L"", L""},
    };
    // The case name is printed on failure.
    for (const auto& c : cases) EXPECT_EQ(BriselResolveRedirect(from, c.location), c.resolved) << c.name;
}

// Updater runs started together (each Wine start costs seconds); when a run shows a message box,
// its text is kept and the given button pressed.
struct UpdaterRun {
    // Command-line text placed after the quoted program path.
    std::wstring arguments;
    // Variables set for this child only.
    std::vector<std::pair<std::wstring, std::wstring>> environment;
    // The button pressed on the first message box this run shows.
    int button = IDOK;
    // Keeps the 0xFFFFFFFF sentinel when the child reports no exit within the final wait.
    DWORD exitCode = 0xFFFFFFFF;
    // Text of the first message box; empty if none appeared.
    std::wstring message;
};

// Starts every run at once, then polls every 50 ms for up to 60 s. Each child that is still
// running and has no captured message is checked, without waiting, for a box with the updater's
// title. The box's text is saved before the chosen button is pressed. Polling stops when no child
// is running or the minute is over, and each child then gets 5 s more to exit.
void RunUpdaters(const std::wstring& program, std::vector<UpdaterRun>* runs) {
    std::vector<test::ChildProcess> children;
    for (const UpdaterRun& run : *runs) {
        children.push_back(test::ChildProcess::Start(test::Quote(program) + L" " + run.arguments, run.environment));
        EXPECT_TRUE(children.back().Started());
    }
    const ULONGLONG end = ::GetTickCount64() + 60000;
    // open starts at the run count so the body runs at least once. Each pass recounts the children
    // still running.
    for (size_t open = runs->size(); open > 0 && ::GetTickCount64() < end;) {
        open = 0;
        for (size_t i = 0; i < runs->size(); ++i) {
            UpdaterRun& run = (*runs)[i];
            // Children that never started, or that have already exited, are not counted as open.
            if (!children[i].Started() || children[i].Wait(0).has_value()) continue;
            ++open;
            // Only the first box of each run is captured. A run that already answered one is just
            // left to finish.
            if (!run.message.empty()) continue;
            if (HWND box = test::WaitForProcessDialog(children[i].ProcessId(), L"Brisel HUD Updater", 0)) {
                run.message = test::DialogText(box);
                test::PressDialogButton(box, run.button);
            }
        }
        ::Sleep(50);
    }
    for (size_t i = 0; i < runs->size(); ++i) {
        // A child still running after the extra 5 s fails this check and keeps the 0xFFFFFFFF
        // sentinel.
        const std::optional<DWORD> exit_code = children[i].Wait(5000);
        EXPECT_TRUE(exit_code.has_value());
        (*runs)[i].exitCode = exit_code.value_or(0xFFFFFFFF);
    }
}

// Reads the updater's version resource and checks each string in the 040904B0 table, the US
// English Unicode block.
TEST(UpdaterProgram, VersionBlock) {
    const std::wstring program = test::SiblingPath(L"Brisel Updater.exe");
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), nullptr);
    // A size of zero means the program has no version resource.
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"FileDescription", L"Brisel HUD updater"}, {L"InternalName", L"brisel_updater"},
        {L"OriginalFilename", L"Brisel Updater.exe"}, {L"CompanyName", L"VANTRELL"},
        {L"ProductName", L"Brisel HUD"},          {L"FileVersion", L"2.0.8.0"},
        {L"ProductVersion", L"2.0.8"},
    };
    for (const auto& [name, expected] : strings) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        // The entry name is streamed so that a missing entry can be identified.
        ASSERT_TRUE(::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << name;
        EXPECT_STREQ(value, expected);
    }
}

// Runs the shipped updater with addresses that must never be downloaded from. These are another
// host, plain http, an explicit non-default port, user info before the host, and two addresses
// whose '#' or '?' part looks like another host after '@'. A short digest and a missing digest are
// added. Each run must exit with 2 and show the invalid-metadata message.
TEST(UpdaterProgram, RefusesDownloadsOffTheDownloadHost) {
    const std::wstring program = test::SiblingPath(L"Brisel Updater.exe");
    test::ScratchFolder scratch(L"brisel-updater-refuse");
    const std::wstring digest = L" --sha256 " + kDigest;
    const std::wstring cases[] = {
        L"--download-url https://other.example/setup.exe" + digest,
        L"--download-url http://download.vantrell.com/setup.exe" + digest,
        L"--download-url https://download.vantrell.com:8443/setup.exe" + digest,
        L"--download-url https://user@download.vantrell.com/setup.exe" + digest,
        L"--download-url https://download.vantrell.com#@other.example/x" + digest,
        L"--download-url https://download.vantrell.com?@other.example:8443/x" + digest,
        L"--download-url https://download.vantrell.com/setup.exe --sha256 " + std::wstring(63, L'a'),
        L"--download-url https://download.vantrell.com/setup.exe",
    };
    std::vector<UpdaterRun> runs;
    // All runs share one scratch LOCALAPPDATA, so the single check after the runs covers every
    // case.
    for (const std::wstring& arguments : cases) runs.push_back({arguments, {{L"LOCALAPPDATA", scratch.Path()}}});
    RunUpdaters(program, &runs);
    for (const UpdaterRun& run : runs) {
        // Narrowing each wide character to char is enough here because the arguments are ASCII.
        SCOPED_TRACE(std::string(run.arguments.begin(), run.arguments.end()));
        EXPECT_EQ(run.exitCode, 2u);
        EXPECT_EQ(run.message, L"更新器收到的下载信息无效。\n\nUpdater received invalid download metadata.");
    }
    // Refused before anything was prepared.
    EXPECT_FALSE(test::FileExists(scratch.Join(L"Brisel")));
}

// Runs the loopback build of the updater against the local HTTPS server, which serves the argument
// recorder as the installer.
class UpdaterDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips rather than fails when the server details are absent or port 443 is unavailable,
        // since the download URLs carry no port.
        if (!test::ReadHttpsTestServer(&server_)) GTEST_SKIP() << "no loopback HTTPS server (run through CTest)";
        if (!server_.port443) GTEST_SKIP() << "the loopback HTTPS server could not listen on port 443";
        program_ = test::SiblingPath(L"brisel_updater_loopback.exe");
        BriselUpdaterProgress progress;
        // Verified cases pass the recorder's digest as --sha256.
        ASSERT_TRUE(BriselComputeFileSha256(test::SiblingPath(L"brisel_argument_recorder.exe"), &installerDigest_, progress));
    }

    // The download host is "localhost" on port 443, where the server also listens.
    // Each run gets a local application data folder of its own.
    std::vector<std::pair<std::wstring, std::wstring>> Environment(const std::wstring& local,
                                                                   const std::wstring& exit_code = L"0") const {
        // The web host only decides whether a fallback address may be offered. The recorder gets a
        // record path inside the run's own folder and the exit code it should return.
        return {{L"LOCALAPPDATA", local},
                {L"BRISEL_TEST_WEB_HOST", L"vantrell.test"},
                {L"BRISEL_TEST_DOWNLOAD_HOST", L"localhost"},
                {L"BRISEL_STAND_IN_RECORD", local + L"\\installer-record.jsonl"},
                {L"BRISEL_STAND_IN_EXIT_CODE", exit_code}};
    }

    std::wstring Arguments(const std::wstring& path, const std::wstring& digest, const std::wstring& extra = L"") const {
        // The URL carries no port, so HTTPS uses 443. --version 2.2 fixes the installer name as
        // Brisel-HUD-2.2.exe.
        return L"--download-url https://localhost" + path + L" --sha256 " + digest + L" --version 2.2" + extra;
    }

    std::wstring Local(const std::wstring& name) const {
        // CreateDirectoryW fails if the folder already exists; that failure is ignored and the
        // path is returned either way.
        const std::wstring local = scratch_.Join(name);
        ::CreateDirectoryW(local.c_str(), nullptr);
        return local;
    }

    test::HttpsTestServer server_;
    test::ScratchFolder scratch_{L"brisel-updater-download"};
    std::wstring program_;
    std::wstring installerDigest_;
};

// One batch: the verified installer runs and its exit code is returned; every failure leaves
// neither the installer nor a partial download behind.
TEST_F(UpdaterDownload, RunsTheVerifiedInstallerAndRefusesEverythingElse) {
    struct Case {
        const char* name;
        std::wstring path;
        std::wstring digest;
        std::wstring fallback;
        DWORD exitCode;
        std::wstring message;
    };
    std::wstring upper = installerDigest_;
    // The upper-case digest must still verify, which depends on the parser lower-casing it.
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    const std::wstring failed = L"安装包下载失败。\n\nThe installer download failed.";
    // The offer appears only when the fallback address is on the web host.
    const std::wstring offer = L"安装包下载失败。\n\n是否改为打开 VANTRELL 下载页面？\n\nThe installer download failed."
                               L"\n\nOpen the VANTRELL download page instead?";
    const std::wstring mismatch = L"安装包校验失败，请重新下载。\n\nInstaller verification failed. Please download it again.";
    const std::wstring installer = L"/files/brisel_argument_recorder.exe";
    const Case cases[] = {
        {"verified", installer, upper, L"", 3010, L""},
        {"wrong digest", installer, std::wstring(64, L'0'), L"https://vantrell.test/r", 4, mismatch},
        {"not found", L"/status/404", installerDigest_, L"", 3, failed},
        {"not found, fallback offered", L"/status/404", installerDigest_, L"https://vantrell.test/r", 3, offer},
        {"fallback off the web host", L"/status/404", installerDigest_, L"https://other.test/r", 3, failed},
        {"redirect to http", L"/to-http/brisel_argument_recorder.exe", installerDigest_, L"", 3, failed},
        {"redirect on the download host", L"/to-host/localhost" + installer, installerDigest_, L"", 3010, L""},
        {"redirect to another host", L"/to-host/127.0.0.1" + installer, installerDigest_, L"", 3, failed},
    };
    std::vector<UpdaterRun> runs;
    std::vector<std::wstring> locals;
    for (const Case& c : cases) {
        // The case name doubles as a folder name, so each run has its own LOCALAPPDATA and record
        // file.
        locals.push_back(Local(std::wstring(c.name, c.name + strlen(c.name))));
        const std::wstring extra = c.fallback.empty() ? L"" : L" --fallback-url " + c.fallback;
        // IDNO declines the fallback offer, so the offer case still ends with exit 3.
        runs.push_back({Arguments(c.path, c.digest, extra), Environment(locals.back(), L"3010"), IDNO});
    }
    RunUpdaters(program_, &runs);
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runs[i].exitCode, c.exitCode);
        EXPECT_EQ(runs[i].message, c.message);
        const std::wstring installed = locals[i] + L"\\Brisel\\Updates\\Brisel-HUD-2.2.exe";
        // The installer stays only after a run that ran it; every failure removes it, including a
        // download whose digest mismatched.
        EXPECT_EQ(test::FileExists(installed), c.exitCode == 3010);
        // No case may leave a ".download" file behind.
        EXPECT_FALSE(test::FileExists(installed + L".download"));
        std::string record;
        // The record file exists only when the installer actually ran.
        EXPECT_EQ(test::ReadFileBytes(locals[i] + L"\\installer-record.jsonl", &record), c.exitCode == 3010);
        if (c.exitCode == 3010) {
            EXPECT_NE(record.find("Brisel-HUD-2.2.exe"), std::string::npos) << record;
        }
    }
}

// A verified download that Windows cannot start ends with 21 and names the error of the start
// itself, and the installer stays for a manual retry.
TEST_F(UpdaterDownload, AnInstallerThatCannotStartReportsItsOwnError) {
    std::wstring digest;
    BriselUpdaterProgress progress;
    // The script's digest is correct, so verification passes and only starting the file fails.
    ASSERT_TRUE(BriselComputeFileSha256(test::SiblingPath(L"Report.ps1"), &digest, progress));
    const std::wstring local = Local(L"not an installer");
    std::vector<UpdaterRun> runs{{Arguments(L"/files/Report.ps1", digest), Environment(local), IDOK}};
    RunUpdaters(program_, &runs);
    EXPECT_EQ(runs[0].exitCode, 21u);
    const std::wstring installed = local + L"\\Brisel\\Updates\\Brisel-HUD-2.2.exe";
    EXPECT_TRUE(test::FileExists(installed));
    const std::wstring& message = runs[0].message;
    const size_t at = message.find(L"Windows error: ");
    ASSERT_NE(at, std::wstring::npos) << message;
    // 15 is the length of "Windows error: ", so the decimal number right after that text is read.
    const unsigned long error = wcstoul(message.c_str() + at + 15, nullptr, 10);
    // A stale number would be 0 or one of the download's own calls; a start of a file that is no
    // program fails for its format.
    EXPECT_TRUE(error == ERROR_BAD_EXE_FORMAT || error == ERROR_BAD_FORMAT || error == ERROR_EXE_MACHINE_TYPE_MISMATCH)
        << message;
    // The message also names the path of the kept installer.
    EXPECT_NE(message.find(installed), std::wstring::npos) << message;
}

// Pressing Cancel on the progress dialog, whose title carries the version, ends the run with 1223
// (ERROR_CANCELLED) and shows no message box.
TEST_F(UpdaterDownload, ProgressDialogCancelEndsWithoutMessage) {
    const std::wstring local = Local(L"cancel");
    test::ChildProcess child = test::ChildProcess::Start(
        test::Quote(program_) + L" " + Arguments(L"/slow/3", installerDigest_), Environment(local));
    ASSERT_TRUE(child.Started());
    HWND dialog = test::WaitForProcessDialog(child.ProcessId(), L"Brisel HUD 2.2", 10000);
    ASSERT_NE(dialog, nullptr);
    test::PressDialogButton(dialog, IDCANCEL);
    EXPECT_EQ(child.Wait(30000), std::optional<DWORD>(1223));
    // Cancelling leaves no partial download behind.
    EXPECT_FALSE(test::FileExists(local + L"\\Brisel\\Updates\\Brisel-HUD-2.2.exe.download"));
}

}  // namespace
}  // namespace brisel
