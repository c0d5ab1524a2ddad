// The report launcher: its paths and command line, and whole runs with a stand-in PowerShell placed
// where the launcher looks for the system's one in the test prefix.

#include "native/app/json_object_decoder.h"
#include "native/app/text_conversion.h"
#include "report/report_launcher.h"
#include "tests/support/companion_harness.h"
#include "tests/support/https_test_server.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(ReportLauncher, PathsAndCommandLine) {
    const struct {
        std::wstring program;
        std::wstring folder;
    } folders[] = {
        {L"C:\\Program Files\\Brisel\\support\\Brisel Report.exe", L"C:\\Program Files\\Brisel\\support"},
        {L"C:/a//b.exe", L"C:/a"},
        {L"C:\\a\\/\\b.exe", L"C:\\a"},
        {L"b.exe", L""},
    };
    for (const auto& c : folders) EXPECT_EQ(BriselReportProgramFolder(c.program), c.folder);
    // A backslash is added only when the folder does not already end in a separator, and a
    // trailing forward slash is kept as it is.
    EXPECT_EQ(BriselReportJoin(L"C:\\a", L"Report.ps1"), L"C:\\a\\Report.ps1");
    EXPECT_EQ(BriselReportJoin(L"C:\\a\\", L"Report.ps1"), L"C:\\a\\Report.ps1");
    EXPECT_EQ(BriselReportJoin(L"C:/a/", L"Report.ps1"), L"C:/a/Report.ps1");
    // Both paths are quoted so spaces in them survive, followed by a fixed order of PowerShell
    // switches.
    EXPECT_EQ(BriselReportCommandLine(L"C:\\W\\ps.exe", L"D:\\my folder\\Report.ps1"),
              L"\"C:\\W\\ps.exe\" -NoProfile -STA -ExecutionPolicy Bypass -File \"D:\\my folder\\Report.ps1\"");
}

// Puts a file in place of the prefix's PowerShell for the test and restores Wine's own afterwards.
class StandInPowerShell {
public:
    StandInPowerShell() {
        wchar_t system[MAX_PATH];
        // GetSystemDirectoryW returns the number of characters copied, so assign takes exactly
        // that many; a zero return leaves the string empty.
        system_.assign(system, ::GetSystemDirectoryW(system, MAX_PATH));
        path_ = system_ + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
        backup_ = path_ + L".brisel-test-backup";
        if (test::FileExists(path_) && !test::FileExists(backup_)) ::MoveFileW(path_.c_str(), backup_.c_str());
    }
    ~StandInPowerShell() {
        ::DeleteFileW(path_.c_str());
        if (test::FileExists(backup_)) ::MoveFileW(backup_.c_str(), path_.c_str());
    }
    // Passing FALSE as the fail-if-exists flag lets the copy replace an existing file.
    bool Install(const std::wstring& source) const { return ::CopyFileW(source.c_str(), path_.c_str(), FALSE) != FALSE; }
    bool InstallBytes(const std::string& bytes) const { return test::WriteFileBytes(path_, bytes); }
    const std::wstring& System() const { return system_; }

private:
    std::wstring system_;
    std::wstring path_;
    std::wstring backup_;
};

struct ReportRun {
    // 0xFFFFFFFF marks a run whose exit code was never collected.
    DWORD exitCode = 0xFFFFFFFF;
    std::wstring message;
};

// Polls the child in 50 ms waits for up to 30 seconds until it exits or shows a Brisel HUD dialog.
// A dialog's text is captured and its OK button pressed so the launcher can go on to exit. It then
// waits up to 10 seconds more for the exit code. An empty message means no dialog appeared.
ReportRun RunReport(const std::wstring& program, const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    ReportRun run;
    test::ChildProcess child = test::ChildProcess::Start(test::Quote(program), environment);
    EXPECT_TRUE(child.Started());
    if (!child.Started()) return run;
    const ULONGLONG end = ::GetTickCount64() + 30000;
    while (!child.Wait(50).has_value() && ::GetTickCount64() < end) {
        // A timeout of 0 makes this a single check on each pass of the loop.
        if (HWND box = test::WaitForProcessDialog(child.ProcessId(), L"Brisel HUD", 0)) {
            run.message = test::DialogText(box);
            test::PressDialogButton(box, IDOK);
            break;
        }
    }
    run.exitCode = child.Wait(10000).value_or(0xFFFFFFFF);
    return run;
}

class ReportLauncherRun : public ::testing::Test {
protected:
    // The folder names contain spaces so that the quoting of the command line is exercised. The
    // copied launcher sits beside a Report.ps1 that only exits 0.
    void SetUp() override {
        folder_ = scratch_.Join(L"Brisel HUD\\support files");
        ASSERT_TRUE(::CreateDirectoryW(scratch_.Join(L"Brisel HUD").c_str(), nullptr));
        ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
        program_ = folder_ + L"\\Brisel Report.exe";
        ASSERT_TRUE(::CopyFileW(test::SiblingPath(L"Brisel Report.exe").c_str(), program_.c_str(), FALSE));
        ASSERT_TRUE(test::WriteFileBytes(folder_ + L"\\Report.ps1", "exit 0\r\n"));
        record_ = scratch_.Join(L"powershell-record.jsonl");
    }

    std::vector<std::pair<std::wstring, std::wstring>> Environment(const std::wstring& exit_code) const {
        return {{L"BRISEL_STAND_IN_RECORD", record_}, {L"BRISEL_STAND_IN_EXIT_CODE", exit_code}};
    }

    test::ScratchFolder scratch_{L"brisel-report"};
    StandInPowerShell powershell_;
    std::wstring folder_;
    std::wstring program_;
    std::wstring record_;
};

TEST_F(ReportLauncherRun, RunsTheScriptWithTheSystemsPowerShell) {
    ASSERT_TRUE(powershell_.Install(test::SiblingPath(L"brisel_argument_recorder.exe")));
    const ReportRun run = RunReport(program_, Environment(L"0"));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.message, L"");

    std::string text;
    ASSERT_TRUE(test::ReadFileBytes(record_, &text));
    nlohmann::json record;
    // Only the first line of the JSON-lines record is decoded.
    ASSERT_TRUE(BriselDecodeJsonObject(text.substr(0, text.find('\n')), &record)) << text;
    const std::wstring system = powershell_.System();
    // The expected path joins the system directory and the PowerShell subpath with mixed
    // separators, and the module path below is built the same way.
    EXPECT_EQ(BriselUtf8ToWideReplacing(record["commandLine"].get<std::string>()),
              L"\"" + system + L"\\WindowsPowerShell/v1.0/powershell.exe\" -NoProfile -STA -ExecutionPolicy Bypass -File \"" +
                  folder_ + L"\\Report.ps1\"");
    EXPECT_EQ(BriselUtf8ToWideReplacing(record["psModulePath"].get<std::string>()),
              system + L"\\WindowsPowerShell/v1.0/Modules");
    std::wstring directory = BriselUtf8ToWideReplacing(record["currentDirectory"].get<std::string>());
    // A trailing backslash is dropped and the comparison ignores case, so only the folder itself
    // has to match.
    if (!directory.empty() && directory.back() == L'\\') directory.pop_back();
    EXPECT_EQ(_wcsicmp(directory.c_str(), folder_.c_str()), 0) << directory;
}

TEST_F(ReportLauncherRun, ReportsAFailingScript) {
    ASSERT_TRUE(powershell_.Install(test::SiblingPath(L"brisel_argument_recorder.exe")));
    const ReportRun run = RunReport(program_, Environment(L"3"));
    EXPECT_EQ(run.exitCode, 3u);
    const std::string address = BRISEL_SUPPORT_EMAIL;  // the build setting the settings window shows too
    EXPECT_EQ(run.message,
              L"无法运行问题报告工具，请将此提示截图发送到" + std::wstring(address.begin(), address.end()) + L"。");
}

TEST_F(ReportLauncherRun, ReportsAPowerShellThatCannotStart) {
    ASSERT_TRUE(powershell_.InstallBytes("not a program"));
    const ReportRun run = RunReport(program_, Environment(L"0"));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.message, L"无法启动问题报告工具，请将此提示截图发送给客服。");
    EXPECT_FALSE(test::FileExists(record_));
}

}  // namespace
}  // namespace brisel
