// brisel_test_job.exe <test executable, from the launcher's folder> [arguments...]
// CTest runs every test executable through this: the test runs in a job object that ends every
// process the test started once the test has ended, or once this launcher is killed at a time-out.
// A process left behind would keep the test's output pipe open (Wine hands every program it starts
// the standard error of its parent), and CTest would wait for it.
// A GoogleTest run that did not reach its end fails whatever its exit code: under Wine a test that
// runs out of stack ends with exit code 0.

#include "native/app/scoped_win.h"
#include "tests/support/command_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Names what the test left running; closing the job ends it.
void ReportLeftRunning(HANDLE job) {
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[255];
    } ids{};
    if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof(ids), nullptr)) return;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
        const DWORD id = static_cast<DWORD>(ids.list.ProcessIdList[i]);
        brisel::ScopedHandle left(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        wchar_t image[MAX_PATH] = L"?";
        DWORD size = MAX_PATH;
        if (left) ::QueryFullProcessImageNameW(left.Get(), 0, image, &size);
        std::fprintf(stderr, "brisel_test_job: the test left process %lu running (%ls); it ends with the job\n", id,
                     image);
    }
}

// Releases every key and button the test left down. The desktop outlives each test, and with it
// the system's key state: a button left down would read as a drag to every test after this one.
void ReleaseLeftHeld() {
    for (int key = 1; key < 256; ++key) {
        if ((::GetAsyncKeyState(key) & 0x8000) == 0) continue;
        std::fprintf(stderr, "brisel_test_job: the test left virtual key 0x%02x down; it is released\n", key);
        INPUT input{};
        if (key == VK_LBUTTON || key == VK_RBUTTON || key == VK_MBUTTON || key == VK_XBUTTON1 || key == VK_XBUTTON2) {
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = key == VK_LBUTTON   ? MOUSEEVENTF_LEFTUP
                               : key == VK_RBUTTON ? MOUSEEVENTF_RIGHTUP
                               : key == VK_MBUTTON ? MOUSEEVENTF_MIDDLEUP
                                                   : MOUSEEVENTF_XUP;
            input.mi.mouseData = key == VK_XBUTTON1 ? XBUTTON1 : key == VK_XBUTTON2 ? XBUTTON2 : 0;
        } else {
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = static_cast<WORD>(key);
            input.ki.dwFlags = KEYEVENTF_KEYUP;
        }
        ::SendInput(1, &input, sizeof(input));
    }
}

// GoogleTest's premature-exit protocol: a run creates the file named by TEST_PREMATURE_EXIT_FILE
// when it starts and removes it when it ends, so a file still there after the test ended means
// the run died midway. Programs that are not GoogleTest never create it. Named after our own
// process id, unique among the launchers running at once; one left by a launcher that was killed
// at a time-out goes before the test starts.
std::wstring UnfinishedRunMarker() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    std::wstring marker = std::wstring(folder, length) + L"brisel_test_job_" +
                          std::to_wstring(::GetCurrentProcessId()) + L".running";
    ::DeleteFileW(marker.c_str());
    return marker;
}

}  // namespace

int wmain() {
    const std::wstring arguments = brisel::CommandLineAfterProgramName();
    if (arguments.empty()) {
        std::fputs("usage: brisel_test_job.exe <test executable> [arguments...]\n", stderr);
        return 2;
    }
    brisel::ScopedHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        std::fprintf(stderr, "brisel_test_job: no job object (error %lu)\n", ::GetLastError());
        return 2;
    }
    // The test's path is relative to the launcher's folder; the test gets our standard handles.
    const size_t end = arguments.find(L' ');
    std::wstring relative = arguments.substr(0, end);
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    std::wstring command = L"\"" + OwnFolder() + relative + L"\"" +
                           (end == std::wstring::npos ? std::wstring() : arguments.substr(end));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring marker = UnfinishedRunMarker();
    ::SetEnvironmentVariableW(L"TEST_PREMATURE_EXIT_FILE", marker.c_str());
    PROCESS_INFORMATION info{};
    // Suspended until it is in the job, so nothing it starts escapes.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                          &startup, &info)) {
        std::fprintf(stderr, "brisel_test_job: could not start %ls (error %lu)\n", command.c_str(), ::GetLastError());
        return 2;
    }
    brisel::ScopedHandle process(info.hProcess);
    brisel::ScopedHandle thread(info.hThread);
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
        std::fprintf(stderr, "brisel_test_job: could not put the test in the job (error %lu)\n", ::GetLastError());
        ::TerminateProcess(process.Get(), 2);
        return 2;
    }
    ::ResumeThread(thread.Get());
    ::WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 2;
    ::GetExitCodeProcess(process.Get(), &code);
    // CTest says only that a test failed; a test that ended before it printed anything (a process
    // that failed to start) would leave no trace of why.
    if (code != 0) std::fprintf(stderr, "brisel_test_job: the test ended with exit code 0x%08lx\n", code);
    const bool unfinished = ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
    ::DeleteFileW(marker.c_str());
    if (unfinished) {
        std::fputs("brisel_test_job: the test did not finish: its GoogleTest run was cut short before its summary\n",
                   stderr);
        if (code == 0) code = 1;
    }
    ReportLeftRunning(job.Get());
    ::TerminateJobObject(job.Get(), 1);
    ReleaseLeftHeld();
    return static_cast<int>(code);
}
