#pragma once
// The HUD's receiver of the workspace input channel for one Photoshop process. It watches the
// publisher's session block, turns each new handoff into a record for the run loop, and answers in
// the receiver block: acknowledged once the HUD has let go of the input and the plug-in link has
// nothing in flight, or failed with a code. UI thread only; no call waits (see README.md).

#include "native/skewline/process_identity.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brisel {

// One handoff as the publisher announced it and this receiver took it; all zero for none.
struct BriselWorkspaceInputHandoff {
    std::uint64_t photoshopPid = 0;
    std::uint64_t photoshopCreationTime = 0;
    std::uint64_t publisherPid = 0;
    std::uint64_t publisherCreationTime = 0;
    std::uint64_t serial = 0;
    std::uint64_t receiverPid = 0;
    std::uint64_t receiverCreationTime = 0;
    std::uint64_t receiverGeneration = 0;

    friend bool operator==(const BriselWorkspaceInputHandoff&, const BriselWorkspaceInputHandoff&) = default;
};
static_assert(sizeof(BriselWorkspaceInputHandoff) == 64);

class BriselWorkspaceInputSession {
public:
    // Opens nothing; the run function passes an empty test id.
    BriselWorkspaceInputSession(const BriselProcessIdentity& photoshop, const std::wstring& test_id);
    ~BriselWorkspaceInputSession();
    BriselWorkspaceInputSession(const BriselWorkspaceInputSession&) = delete;
    BriselWorkspaceInputSession& operator=(const BriselWorkspaceInputSession&) = delete;

    // 0 ok, 1 busy (try next tick), 3 failed; 2 passes through from the first read-back.
    int Poll();
    bool TakeHandoffRequest(BriselWorkspaceInputHandoff* out);
    // True while the input belongs to the workspace: before the first look, during a handoff, and
    // for good once the session failed or is ending.
    bool IsHandoffActive() const;
    void AcknowledgeHudRelease(const BriselWorkspaceInputHandoff& handoff);
    // Code 0 is the plug-in side's confirmation; any other code fails the handoff.
    void CompleteHandoff(const BriselWorkspaceInputHandoff& handoff, const BriselWorkspaceInputError& error);
    bool TakeFailure(BriselWorkspaceInputError* out);
    // 0 done (or never attached), 1 busy (call again), 3 failed.
    int Retire();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brisel
