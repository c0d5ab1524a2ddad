/*
 * Pins a process down as its id plus creation time and later checks a recorded pair against
 * whatever now holds that id. The system opener opens the process, reads its creation time, and
 * reports whether it still runs, either by a zero-time wait or by its exit code. Querying always
 * goes through the system opener, while checking takes any opener and can fall back from waitable
 * to query-only access. Outcomes are reported through an optional error pointer.
 */
#include "native/skewline/process_identity.h"

#include "native/app/scoped_win.h"

namespace brisel {
namespace {

std::uint64_t FileTimeValue(const FILETIME& time) {
    // High word shifted above the low word, e.g. high 1 and low 2 give 0x100000002.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void SetError(BriselWorkspaceInputError* error, std::uint64_t code, std::uint64_t system) {
    // A null `error` lets callers skip error reporting.
    if (error != nullptr) *error = BriselWorkspaceInputError{code, system};
}

class SystemProcessOpener final : public BriselProcessOpener {
public:
    BriselProcessLook Look(std::uint64_t pid, bool waitable) const override {
        BriselProcessLook look;
        // SYNCHRONIZE is requested only for a waitable look, so the query-only look asks for the
        // least access.
        const DWORD access = waitable ? SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION : PROCESS_QUERY_LIMITED_INFORMATION;
        ScopedHandle process(::OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
        if (!process) {
            look.openError = ::GetLastError();
            return look;
        }
        FILETIME creation{}, exit{}, kernel{}, user{};
        // A failed times query is reported like a failed open, leaving `opened` false.
        if (!::GetProcessTimes(process.Get(), &creation, &exit, &kernel, &user)) {
            look.openError = ::GetLastError();
            return look;
        }
        look.opened = true;
        look.creationTime = FileTimeValue(creation);
        if (waitable) {
            // A zero timeout never blocks: WAIT_TIMEOUT means still running, WAIT_OBJECT_0 means
            // ended.
            look.wait = ::WaitForSingleObject(process.Get(), 0);
            if (look.wait == WAIT_FAILED) look.waitError = ::GetLastError();
            return look;
        }
        DWORD code = 0;
        // On failure `wait` keeps its WAIT_FAILED default and `waitError` holds the cause.
        if (!::GetExitCodeProcess(process.Get(), &code)) {
            look.waitError = ::GetLastError();
        } else {
            // STILL_ACTIVE maps to WAIT_TIMEOUT so both paths yield the same wait values.
            look.wait = code == STILL_ACTIVE ? WAIT_TIMEOUT : WAIT_OBJECT_0;
        }
        return look;
    }
};

}  // namespace

const BriselProcessOpener& BriselSystemProcessOpener() {
    // Built once on first call and shared by every caller.
    static const SystemProcessOpener opener;
    return opener;
}

bool BriselQueryProcessIdentity(std::uint64_t pid, BriselProcessIdentity* out, BriselWorkspaceInputError* error) {
    // Accepts ids 1 through 0xFFFFFFFF, which is what makes the DWORD cast in `Look` lossless.
    if (out == nullptr || !BriselIsProcessIdInRange(pid)) {
        SetError(error, kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
        return false;
    }
    const BriselProcessLook look = BriselSystemProcessOpener().Look(pid, true);
    if (!look.opened) {
        SetError(error, kBriselWorkspaceInputIdentity, look.openError);
        return false;
    }
    if (look.wait == WAIT_OBJECT_0) {
        SetError(error, kBriselWorkspaceInputExited, 0);
        return false;
    }
    if (look.wait == WAIT_FAILED) {
        SetError(error, kBriselWorkspaceInputIdentity, look.waitError);
        return false;
    }
    // Any other wait result, such as WAIT_ABANDONED, fails with no system error.
    if (look.wait != WAIT_TIMEOUT) {
        SetError(error, kBriselWorkspaceInputIdentity, 0);
        return false;
    }
    *out = BriselProcessIdentity{pid, look.creationTime};
    SetError(error, kBriselWorkspaceInputOk, 0);
    return true;
}

BriselProcessFate BriselCheckProcessIdentity(const BriselProcessIdentity& recorded, BriselWorkspaceInputError* error,
                                             const BriselProcessOpener& opener) {
    // Reset first so that Running, Exited, Gone and OtherCreationTime all leave the error at Ok.
    SetError(error, kBriselWorkspaceInputOk, 0);
    if (!BriselIsValidProcessIdentity(recorded)) {
        SetError(error, kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
        return BriselProcessFate::Failed;
    }
    BriselProcessLook look = opener.Look(recorded.pid, true);
    // A process that refuses waiting may still tell its creation time, which decides who it is.
    if (!look.opened && look.openError == ERROR_ACCESS_DENIED) {
        look = opener.Look(recorded.pid, false);
        if (!look.opened && look.openError == ERROR_ACCESS_DENIED) {
            // Every process of this user grants the query, so the recorded one no longer has the id.
            SetError(error, kBriselWorkspaceInputIdentity, ERROR_ACCESS_DENIED);
            return BriselProcessFate::Inaccessible;
        }
    }
    if (!look.opened) {
        // OpenProcess answers ERROR_INVALID_PARAMETER for an id no process has.
        if (look.openError == ERROR_INVALID_PARAMETER) return BriselProcessFate::Gone;
        SetError(error, kBriselWorkspaceInputIdentity, look.openError);
        return BriselProcessFate::Failed;
    }
    if (look.wait == WAIT_OBJECT_0) return BriselProcessFate::Exited;
    if (look.wait != WAIT_TIMEOUT) {
        SetError(error, kBriselWorkspaceInputIdentity, look.wait == WAIT_FAILED ? look.waitError : 0);
        return BriselProcessFate::Failed;
    }
    // Same id but a different creation time means the id was reused by another process.
    return look.creationTime == recorded.creationTime ? BriselProcessFate::Running : BriselProcessFate::OtherCreationTime;
}

}  // namespace brisel
