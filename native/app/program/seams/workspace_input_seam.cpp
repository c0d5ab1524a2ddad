/*
 * Bridges the run function's seam types to the Skewline workspace input session and its
 * process-identity query. Handoff records cross the boundary as raw 64-byte copies, while error
 * pairs are rebuilt field by field. The adapter owns one session and forwards each call to it,
 * converting only at the edges.
 */
#include "native/app/program/seams/workspace_input_seam.h"

#include "native/skewline/workspace_input_session.h"

#include <cstring>

namespace brisel::seam {
namespace {

// ToSeam and FromSeam copy exactly this many bytes, so a size change on either side stops the
// build instead of truncating or overrunning the record.
static_assert(sizeof(BriselWorkspaceInputHandoff) == sizeof(WorkspaceInputHandoff::bytes));

WorkspaceInputHandoff ToSeam(const BriselWorkspaceInputHandoff& handoff) {
    WorkspaceInputHandoff out;
    std::memcpy(out.bytes.data(), &handoff, sizeof(handoff));
    return out;
}

BriselWorkspaceInputHandoff FromSeam(const WorkspaceInputHandoff& handoff) {
    BriselWorkspaceInputHandoff out;
    std::memcpy(&out, handoff.bytes.data(), sizeof(out));
    return out;
}

// The HUD's receiver of the workspace input channel.
class WorkspaceInputSessionAdapter final : public WorkspaceInputSession {
public:
    // The host identity goes to the session as pid and creation time, and the second session
    // argument is an empty wide string.
    explicit WorkspaceInputSessionAdapter(const ProcessIdentity& host)
        : session_(BriselProcessIdentity{host.processId, host.creationTime}, std::wstring()) {}

    int Poll() override { return session_.Poll(); }
    bool TakeHandoffRequest(WorkspaceInputHandoff* out) override {
        BriselWorkspaceInputHandoff handoff;
        // A null out, or no pending request, returns false and leaves *out untouched.
        if (out == nullptr || !session_.TakeHandoffRequest(&handoff)) return false;
        *out = ToSeam(handoff);
        return true;
    }
    bool IsHandoffActive() const override { return session_.IsHandoffActive(); }
    void AcknowledgeHudRelease(const WorkspaceInputHandoff& handoff) override {
        session_.AcknowledgeHudRelease(FromSeam(handoff));
    }
    void CompleteHandoff(const WorkspaceInputHandoff& handoff, WorkspaceInputError error) override {
        session_.CompleteHandoff(FromSeam(handoff), BriselWorkspaceInputError{error.code, error.systemError});
    }
    bool TakeFailure(WorkspaceInputError* out) override {
        BriselWorkspaceInputError error;
        // As with handoffs, a null out or no pending failure returns false without writing.
        if (out == nullptr || !session_.TakeFailure(&error)) return false;
        *out = WorkspaceInputError{error.code, error.system};
        return true;
    }
    int Retire() override { return session_.Retire(); }

private:
    BriselWorkspaceInputSession session_;
};

}  // namespace

// On failure only the error is written. On success the identity is filled and the error is reset
// to zero, so the caller never sees a stale code. Either pointer may be null.
bool QueryProcessIdentity(std::uint64_t processId, ProcessIdentity* identity, WorkspaceInputError* error) {
    BriselProcessIdentity found;
    BriselWorkspaceInputError failure;
    if (!BriselQueryProcessIdentity(processId, &found, &failure)) {
        if (error != nullptr) *error = WorkspaceInputError{failure.code, failure.system};
        return false;
    }
    if (identity != nullptr) *identity = ProcessIdentity{found.pid, found.creationTime};
    if (error != nullptr) *error = WorkspaceInputError{};
    return true;
}

std::unique_ptr<WorkspaceInputSession> MakeWorkspaceInputSession(const ProcessIdentity& host) {
    return std::make_unique<WorkspaceInputSessionAdapter>(host);
}

}  // namespace brisel::seam
