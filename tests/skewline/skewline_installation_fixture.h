#pragma once
// A Photoshop installation of its own for one discovery case: a copy of the simulated host in a
// scratch folder, optionally a Skewline folder with chosen stand-in files, and stand-in panels
// started from wherever the case wants them.

#include "tests/support/companion_harness.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel::test {

// Files built by tests/stand_ins/skewline_installation.
inline std::wstring GenuineBridge() { return SiblingPath(L"Plug-ins\\Skewline\\SkewlineBridge.8li"); }
inline std::wstring GenuineCompanion() { return SiblingPath(L"Plug-ins\\Skewline\\companion\\Skewline.exe"); }
inline std::wstring Variant(const std::wstring& name) { return SiblingPath(L"skewline_variants\\" + name); }

class SkewlineInstallation {
public:
    // Copies the host; with `skewline_folder`, creates Plug-ins\Skewline holding the given files
    // (an empty source leaves that file out).
    SkewlineInstallation(bool skewline_folder, const std::wstring& bridge_source, const std::wstring& companion_source) {
        EXPECT_TRUE(::CopyFileW(SiblingPath(L"Photoshop.exe").c_str(), folder_.Join(L"Photoshop.exe").c_str(), FALSE));
        if (skewline_folder) {
            ::CreateDirectoryW(folder_.Join(L"Plug-ins").c_str(), nullptr);
            ::CreateDirectoryW(SkewlineFolder().c_str(), nullptr);
            ::CreateDirectoryW((SkewlineFolder() + L"\\companion").c_str(), nullptr);
            if (!bridge_source.empty()) {
                EXPECT_TRUE(::CopyFileW(bridge_source.c_str(), (SkewlineFolder() + L"\\SkewlineBridge.8li").c_str(), FALSE));
            }
            if (!companion_source.empty()) {
                EXPECT_TRUE(::CopyFileW(companion_source.c_str(), CompanionPath().c_str(), FALSE));
            }
        }
        host_ = ChildProcess::Start(Quote(folder_.Join(L"Photoshop.exe")));
        EXPECT_TRUE(host_.Started()) << "the host did not start: error " << host_.StartError();
    }

    std::wstring SkewlineFolder() const { return folder_.Join(L"Plug-ins\\Skewline"); }
    std::wstring CompanionPath() const { return SkewlineFolder() + L"\\companion\\Skewline.exe"; }
    unsigned long HostPid() const { return host_.ProcessId(); }
    std::wstring ReportPath() const { return folder_.Join(L"panel.jsonl"); }

    // Starts a panel from `program` (the installed companion by default) with extra arguments and
    // waits until its windows exist.
    ChildProcess StartPanel(const std::wstring& arguments, std::wstring program = {}) {
        if (program.empty()) program = CompanionPath();
        const std::wstring event_name = L"Local\\BriselTestSkewlinePanel." + std::to_wstring(::GetCurrentProcessId()) +
                                        L"." + std::to_wstring(++panels_);
        ScopedHandle ready(::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
        ChildProcess panel = ChildProcess::Start(Quote(program) + L" --photoshop-pid=" + std::to_wstring(HostPid()) +
                                                 L" --ready-event=" + event_name + L" --report=" + Quote(ReportPath()) +
                                                 L" " + arguments);
        EXPECT_TRUE(panel.Started()) << "the panel did not start: error " << panel.StartError();
        const HANDLE waits[] = {ready.Get(), panel.Handle()};
        EXPECT_EQ(::WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0) << "the panel did not get ready";
        return panel;
    }

private:
    ScratchFolder folder_{L"brisel-skewline"};
    ChildProcess host_;
    int panels_ = 0;
};

}  // namespace brisel::test
