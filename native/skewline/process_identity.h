#pragma once
// Who a process is: its id together with its creation time, so that a reused id never passes for
// the process that had it before.

#include <windows.h>

#include <cstdint>

namespace brisel {

struct BriselProcessIdentity {
    std::uint64_t pid = 0;
    std::uint64_t creationTime = 0;  // GetProcessTimes' FILETIME as one 64-bit number

    friend bool operator==(const BriselProcessIdentity&, const BriselProcessIdentity&) = default;
};

// A failure of the workspace input channel: a category code and the system error behind it.
struct BriselWorkspaceInputError {
    std::uint64_t code = 0;
    std::uint64_t system = 0;

    friend bool operator==(const BriselWorkspaceInputError&, const BriselWorkspaceInputError&) = default;
};

// Failure codes; values up to 11 may appear in the shared blocks.
enum BriselWorkspaceInputErrorCode : std::uint64_t {
    kBriselWorkspaceInputOk = 0,
    kBriselWorkspaceInputIdentity = 1,
    kBriselWorkspaceInputBadBlock = 2,
    kBriselWorkspaceInputPublisherBusy = 3,
    kBriselWorkspaceInputReceiverBusy = 4,
    kBriselWorkspaceInputKernel = 5,
    kBriselWorkspaceInputAbandoned = 6,
    kBriselWorkspaceInputTornSequence = 7,
    kBriselWorkspaceInputExited = 8,
    kBriselWorkspaceInputBadArgument = 9,
    kBriselWorkspaceInputProtocol = 11,
};
inline constexpr std::uint64_t kBriselWorkspaceInputMaxCode = 11;

inline bool BriselIsProcessIdInRange(std::uint64_t pid) { return pid >= 1 && pid <= 0xFFFFFFFFull; }
inline bool BriselIsValidProcessIdentity(const BriselProcessIdentity& identity) {
    return BriselIsProcessIdInRange(identity.pid) && identity.creationTime != 0;
}

// The identity of a running process. Fails with code 1 (87) for an id out of range or a null out,
// code 1 with the Win32 error when the process cannot be opened or queried, code 8 when it has exited.
bool BriselQueryProcessIdentity(std::uint64_t pid, BriselProcessIdentity* out, BriselWorkspaceInputError* error);

// What opening a process id answers; the identity decisions below take it from a BriselProcessOpener.
struct BriselProcessLook {
    bool opened = false;
    DWORD openError = 0;  // the Win32 error of the open or the times query that failed
    std::uint64_t creationTime = 0;
    DWORD wait = WAIT_FAILED;  // WAIT_TIMEOUT while the process runs, WAIT_OBJECT_0 once it ended
    DWORD waitError = 0;
};

class BriselProcessOpener {
public:
    virtual ~BriselProcessOpener() = default;
    // Waitable: opened with SYNCHRONIZE and query access, a zero-time wait tells whether it ended.
    // Otherwise query access only, which a process of another user or an elevated one may still
    // grant; its exit code tells whether it ended.
    virtual BriselProcessLook Look(std::uint64_t pid, bool waitable) const = 0;
};

const BriselProcessOpener& BriselSystemProcessOpener();

// What became of a recorded identity.
enum class BriselProcessFate {
    Running,           // the same process still runs
    Exited,            // it ended (its object can still be opened)
    Gone,              // no process has that id any more
    OtherCreationTime, // the id now names another process
    Inaccessible,      // the id names a process this user may not even query: not one this user runs
    Failed,            // opening or querying failed otherwise; `error` says how
};

// Looks the recorded process up again. For Failed, `error` holds code 1 with the Win32 error (or 0);
// for Inaccessible, code 1 with ERROR_ACCESS_DENIED.
BriselProcessFate BriselCheckProcessIdentity(const BriselProcessIdentity& recorded, BriselWorkspaceInputError* error,
                                             const BriselProcessOpener& opener = BriselSystemProcessOpener());

}  // namespace brisel
