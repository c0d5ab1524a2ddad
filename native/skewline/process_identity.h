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

// What became of a recorded identity.
enum class BriselProcessFate {
    Running,           // the same process still runs
    Exited,            // it ended (its object can still be opened)
    Gone,              // no process has that id any more
    OtherCreationTime, // the id now names another process
    Failed,            // opening or querying failed otherwise; `error` says how
};

// Looks the recorded process up again. For Failed, `error` holds code 1 with the Win32 error (or 0).
BriselProcessFate BriselCheckProcessIdentity(const BriselProcessIdentity& recorded, BriselWorkspaceInputError* error);

}  // namespace brisel
