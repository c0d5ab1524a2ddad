#pragma once
// What the run function uses of the workspace input channel to the Skewline plug-in (factories in
// workspace_input_seam.cpp).

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>

namespace brisel::seam {

struct ProcessIdentity {
    std::uint64_t processId = 0;
    std::uint64_t creationTime = 0;
};

struct WorkspaceInputError {
    std::uint64_t code = 0;
    std::uint64_t systemError = 0;
};

// The 64-byte handoff record, kept by the run function and passed back; all zero means none.
struct WorkspaceInputHandoff {
    std::array<std::uint8_t, 64> bytes{};

    bool IsNone() const {
        for (std::uint8_t byte : bytes) {
            if (byte != 0) return false;
        }
        return true;
    }
};

// Poll answers.
inline constexpr int kWorkspacePollOk = 0;
inline constexpr int kWorkspacePollBusy = 1;
inline constexpr int kWorkspacePollNoPublisher = 2;
inline constexpr int kWorkspacePollFailed = 3;

// Retire answers.
inline constexpr int kWorkspaceRetireDone = 0;
inline constexpr int kWorkspaceRetireBusy = 1;
inline constexpr int kWorkspaceRetireFailed = 3;

class WorkspaceInputSession {
public:
    // Retires the receiver when attached and not yet ended.
    virtual ~WorkspaceInputSession() = default;

    virtual int Poll() = 0;
    virtual bool TakeHandoffRequest(WorkspaceInputHandoff* out) = 0;
    virtual bool IsHandoffActive() const = 0;
    virtual void AcknowledgeHudRelease(const WorkspaceInputHandoff& handoff) = 0;
    // A non-zero code publishes a failure reply; code 0 records the protocol confirmation.
    virtual void CompleteHandoff(const WorkspaceInputHandoff& handoff, WorkspaceInputError error) = 0;
    virtual bool TakeFailure(WorkspaceInputError* out) = 0;
    virtual int Retire() = 0;
};

// Opens the process, reads its creation time and requires it to be running.
bool QueryProcessIdentity(std::uint64_t processId, ProcessIdentity* identity, WorkspaceInputError* error);

std::unique_ptr<WorkspaceInputSession> MakeWorkspaceInputSession(const ProcessIdentity& host);

}  // namespace brisel::seam
