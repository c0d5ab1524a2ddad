#include "native/skewline/process_identity.h"

#include "native/app/scoped_win.h"

namespace brisel {
namespace {

std::uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void SetError(BriselWorkspaceInputError* error, std::uint64_t code, std::uint64_t system) {
    if (error != nullptr) *error = BriselWorkspaceInputError{code, system};
}

// Opens the process and reads its creation time and whether it has ended. Gives false with the
// Win32 error of the step that failed; `ended` is set when a zero-time wait finds it signalled.
struct ProcessLook {
    bool opened = false;
    DWORD openError = 0;
    std::uint64_t creationTime = 0;
    DWORD wait = WAIT_FAILED;
    DWORD waitError = 0;
};

ProcessLook LookAtProcess(std::uint64_t pid) {
    ProcessLook look;
    ScopedHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!process) {
        look.openError = ::GetLastError();
        return look;
    }
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!::GetProcessTimes(process.Get(), &creation, &exit, &kernel, &user)) {
        look.openError = ::GetLastError();
        return look;
    }
    look.opened = true;
    look.creationTime = FileTimeValue(creation);
    look.wait = ::WaitForSingleObject(process.Get(), 0);
    if (look.wait == WAIT_FAILED) look.waitError = ::GetLastError();
    return look;
}

}  // namespace

bool BriselQueryProcessIdentity(std::uint64_t pid, BriselProcessIdentity* out, BriselWorkspaceInputError* error) {
    if (out == nullptr || !BriselIsProcessIdInRange(pid)) {
        SetError(error, kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
        return false;
    }
    const ProcessLook look = LookAtProcess(pid);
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
    if (look.wait != WAIT_TIMEOUT) {
        SetError(error, kBriselWorkspaceInputIdentity, 0);
        return false;
    }
    *out = BriselProcessIdentity{pid, look.creationTime};
    SetError(error, kBriselWorkspaceInputOk, 0);
    return true;
}

BriselProcessFate BriselCheckProcessIdentity(const BriselProcessIdentity& recorded, BriselWorkspaceInputError* error) {
    SetError(error, kBriselWorkspaceInputOk, 0);
    if (!BriselIsValidProcessIdentity(recorded)) {
        SetError(error, kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
        return BriselProcessFate::Failed;
    }
    const ProcessLook look = LookAtProcess(recorded.pid);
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
    return look.creationTime == recorded.creationTime ? BriselProcessFate::Running : BriselProcessFate::OtherCreationTime;
}

}  // namespace brisel
