/*
 * Checks the companion's start-up helpers against fixed inputs. It covers parsing the host process
 * id and standalone switches from a command line, and the rules that decide when a host is
 * unavailable. It also covers recognising the host's executable by file name, the named-mutex
 * single-instance guard with its per-mode names, and the DPI-awareness fallback through an
 * injected setter. A few process helpers are checked last. Only host resolution and the guard
 * touch real system objects.
 */
#include "native/app/photoshop_host_process.h"

#include "native/app/program/brisel_run.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisel {
namespace {

TEST(HostCommandLine, ProcessIdAndStandaloneSwitches) {
    struct Case {
        const wchar_t* line;
        bool id_given;
        std::uint32_t id;
        bool standalone;
    };
    // A switch counts only at the start of the line or after whitespace. A malformed, zero, empty
    // or out-of-range value still marks the switch as given, with id 0, while 4294967295 is
    // accepted. --standalone must be a whole word and is ignored once an id switch appears.
    const Case cases[] = {
        {L"", false, 0, false},
        {L"--photoshop-process-id=1234", true, 1234, false},
        {L"Brisel.exe --photoshop-process-id=1234 --other", true, 1234, false},
        {L"x\t--photoshop-process-id=77", true, 77, false},
        {L"x--photoshop-process-id=1234", false, 0, false},  // inside a longer word: not the switch
        {L"x--photoshop-process-id=1 --photoshop-process-id=9", true, 9, false},
        {L"--photoshop-process-id=12a4", true, 0, false},
        {L"--photoshop-process-id=0", true, 0, false},
        {L"--photoshop-process-id=", true, 0, false},
        {L"--photoshop-process-id= 5", true, 0, false},
        {L"--photoshop-process-id=4294967295", true, 4294967295u, false},
        {L"--photoshop-process-id=4294967296", true, 0, false},
        {L"--photoshop-process-id=99999999999999999999", true, 0, false},
        {L"--photoshop-process-id=0 --standalone", true, 0, false},  // an id switch ends resolution
        {L"--standalone", false, 0, true},
        {L"a --standalone", false, 0, true},
        {L"--standalone b", false, 0, true},
        {L"--standalonex", false, 0, false},
        {L"x--standalone", false, 0, false},
        {L"--standalonex --standalone", false, 0, true},
    };
    for (const Case& c : cases) {
        const BriselHostCommandLine parsed = BriselParseHostCommandLine(c.line);
        EXPECT_EQ(parsed.processIdGiven, c.id_given) << c.line;
        EXPECT_EQ(parsed.processId, c.id) << c.line;
        EXPECT_EQ(parsed.standalone, c.standalone) << c.line;
    }
}

TEST(HostCommandLine, UnavailableHostRules) {
    BriselPhotoshopHostProcess host;
    // With no switches and no qualifying parent, the host is unavailable.
    EXPECT_TRUE(host.IsUnavailable());  // nothing given, no parent
    host.standaloneRequested = true;
    // A standalone request makes it available unless an id was bound but could not be opened.
    EXPECT_FALSE(host.IsUnavailable());
    host.bound = true;  // an id was given but could not be opened
    EXPECT_TRUE(host.IsUnavailable());
    // A malformed id still marks the host as bound, and the standalone switch does not make it
    // available.
    const BriselPhotoshopHostProcess bad_id = BriselResolvePhotoshopHostProcess(L"--photoshop-process-id=abc --standalone");
    EXPECT_TRUE(bad_id.bound);
    EXPECT_TRUE(bad_id.IsUnavailable());
    const BriselPhotoshopHostProcess own =
        BriselResolvePhotoshopHostProcess((L"--photoshop-process-id=" + std::to_wstring(::GetCurrentProcessId())).c_str());
    EXPECT_FALSE(own.IsUnavailable());
    // The test executable's parent is not the host application.
    EXPECT_TRUE(BriselResolvePhotoshopHostProcess(nullptr).IsUnavailable());
    EXPECT_FALSE(BriselResolvePhotoshopHostProcess(L"--standalone").IsUnavailable());
}

TEST(HostCommandLine, PhotoshopImagePath) {
    // Matching is case-insensitive on the last path component, with either kind of separator. A
    // longer name or an extra extension does not match.
    EXPECT_TRUE(BriselIsPhotoshopImagePath(L"C:\\Program Files\\Adobe\\Photoshop.exe"));
    EXPECT_TRUE(BriselIsPhotoshopImagePath(L"C:/x/PHOTOSHOP.EXE"));
    EXPECT_TRUE(BriselIsPhotoshopImagePath(L"photoshop.exe"));
    EXPECT_FALSE(BriselIsPhotoshopImagePath(L"C:\\x\\Photoshop.exe.bak"));
    EXPECT_FALSE(BriselIsPhotoshopImagePath(L"C:\\x\\MyPhotoshop.exe"));
    EXPECT_FALSE(BriselIsPhotoshopImagePath(L""));
}

TEST(SingleInstanceGuard, SecondGuardFindsTheMutexAndEmptyNameFails) {
    // The process id in the name keeps concurrent test processes from sharing one mutex.
    const std::wstring name = L"Local\\Brisel.Test.Guard." + std::to_wstring(::GetCurrentProcessId());
    {
        BriselSingleInstanceGuard first(name);
        EXPECT_TRUE(first.IsOwner());
        BriselSingleInstanceGuard second(name);
        EXPECT_FALSE(second.IsOwner());
        EXPECT_TRUE(second.AlreadyExists());
    }
    // Once both guards have left scope the mutex is gone, so a new guard owns it again.
    BriselSingleInstanceGuard again(name);
    EXPECT_TRUE(again.IsOwner());
    // An empty name gives no owner and records ERROR_INVALID_PARAMETER.
    BriselSingleInstanceGuard empty(L"");
    EXPECT_FALSE(empty.IsOwner());
    EXPECT_EQ(empty.LastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(SingleInstanceGuard, MutexNamePerRunMode) {
    // Normal mode uses one fixed name whatever the id; NoHooks and an unknown mode value both
    // append the id.
    EXPECT_EQ(BriselSingleInstanceMutexName(BriselRunModeNormal, 42), L"Local\\Vantrell.Brisel.Companion.SingleInstance");
    EXPECT_EQ(BriselSingleInstanceMutexName(BriselRunModeNoHooks, 42), L"Local\\Brisel.DesktopSmoke.42");
    EXPECT_EQ(BriselSingleInstanceMutexName(static_cast<BriselRunMode>(7), 1007), L"Local\\Brisel.DesktopSmoke.1007");
}

TEST(DpiAwareness, VersionOneOnlyWhenVersionTwoFailsOtherwiseThanAccessDenied) {
    struct Case {
        bool v2_succeeds;
        DWORD v2_error;
        size_t expected_calls;
    };
    // The cases are: version 2 succeeds; version 2 fails with access denied, which means awareness
    // was already set and is not retried; version 2 fails with another error, which is retried
    // with version 1.
    for (const Case& c : {Case{true, 0, 1}, Case{false, ERROR_ACCESS_DENIED, 1}, Case{false, ERROR_INVALID_PARAMETER, 2}}) {
        std::vector<DPI_AWARENESS_CONTEXT> calls;
        // The injected setter records each context and, on the first call only, fails with the
        // case's error when the case says so.
        BriselEnablePerMonitorDpiAwareness([&](DPI_AWARENESS_CONTEXT context, DWORD* error) {
            calls.push_back(context);
            if (calls.size() == 1 && !c.v2_succeeds) {
                *error = c.v2_error;
                return false;
            }
            return true;
        });
        ASSERT_EQ(calls.size(), c.expected_calls);
        EXPECT_EQ(calls[0], DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        if (calls.size() == 2) EXPECT_EQ(calls[1], DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
}

TEST(ProcessHelpers, BlankCursorAndComApartment) {
    ScopedCursor cursor(BriselCreateBlankCursor(::GetModuleHandleW(nullptr)));
    // A blank cursor must be created, the COM apartment must start successfully, and a null window
    // must not count as the host's window.
    EXPECT_NE(cursor.Get(), nullptr);
    BriselComApartment apartment;
    EXPECT_TRUE(SUCCEEDED(apartment.Result()));
    EXPECT_FALSE(BriselIsPhotoshopWindow(nullptr));
}

}  // namespace
}  // namespace brisel
