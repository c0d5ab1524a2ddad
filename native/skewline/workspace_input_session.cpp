/*
 * Keeps a local copy of this receiver's shared block and its view of the publisher's session
 * block, and turns each session-block change into handoff state and a reply. Poll attaches once,
 * reads the receiver block back and marks it listening. Each later Poll, and each answer from the
 * run loop, first re-reads the session block through Refresh. Edits to the local copy only set
 * dirty, and Publish writes them when the rendezvous is free, so a busy peer just delays the
 * write. A recorded failure or a retirement stops all further reads and leaves the input with the
 * workspace.
 */
#include "native/skewline/workspace_input_session.h"

#include "native/skewline/workspace_input_endpoint.h"

namespace brisel {

struct BriselWorkspaceInputSession::Impl {
    Impl(const BriselProcessIdentity& photoshop, const std::wstring& test_id)
        : endpoint(photoshop, BriselWorkspaceInputRole::Receiver, test_id) {}

    BriselWorkspaceInputEndpoint endpoint;
    // Local copy of this receiver's shared block; edits go here first and reach the block only
    // through Publish.
    BriselReceiverBlockImage receiver = BriselReceiverBlockImage::Fresh();
    // Last session block seen, used to catch a publisher going backwards and an announcement that
    // vanished during a handoff.
    BriselSessionBlockImage snapshot = BriselSessionBlockImage::Fresh();
    BriselWorkspaceInputHandoff handoff;
    BriselWorkspaceInputError pendingFailure;
    bool attached = false;
    bool established = false;
    bool ending = false;
    bool ended = false;
    // Starts true so the input stays with the workspace until the first Refresh has seen the
    // session block.
    bool handoffActive = true;
    bool failed = false;
    // Set whenever the local copy differs from what was last written; cleared only after a
    // successful write.
    bool dirty = false;
    bool snapshotValid = false;
    bool handoffPending = false;
    bool hudReleased = false;
    bool protocolConfirmed = false;
    bool failurePending = false;

    // Only the latest failure is kept: a second offer before TakeFailure overwrites the first.
    void OfferFailure(const BriselWorkspaceInputError& error) {
        pendingFailure = error;
        failurePending = true;
    }

    // Changes only the local copy; the peer sees the reply after the next successful Publish.
    void SetReply(std::uint64_t reply, const BriselWorkspaceInputError& error) {
        receiver[kReceiverReply] = reply;
        receiver[kReceiverCode] = error.code;
        receiver[kReceiverSystemError] = error.system;
        dirty = true;
    }

    // The session stops for good; the input stays with the workspace.
    void RecordFailure(const BriselWorkspaceInputError& error) {
        // Terminal: Poll then returns 3, Refresh stops reading and Answerable rejects every
        // handoff.
        failed = true;
        OfferFailure(error);
        handoffActive = true;
        SetReply(kReplyFailed, error);
    }

    // Until Poll's read-back there is no receiver image worth writing, so nothing is published. A
    // busy or absent result keeps dirty set, and the next Publish retries the same image.
    void Publish() {
        if (!dirty || !established) return;
        const int result = endpoint.WriteReceiverBlock(receiver);
        if (result == kBriselChannelOk) {
            dirty = false;
        } else if (result == kBriselChannelFailed) {
            RecordFailure(endpoint.LastError());
        }
    }

    void ClearReceiverHandoff() {
        // Zeroes every word from kReceiverHandoffPhotoshopPid through kReceiverSystemError by
        // index, so the order of those indices in the block layout decides what is reset.
        for (std::size_t word = kReceiverHandoffPhotoshopPid; word <= kReceiverSystemError; ++word) receiver[word] = 0;
    }

    void Refresh() {
        if (!established || ending || ended || failed) return;
        BriselSessionBlockImage block = BriselSessionBlockImage::Fresh();
        const int result = endpoint.ReadSessionBlock(&block);
        // The peer holds the rendezvous; the state stays as it is and the next Poll reads again.
        if (result == kBriselChannelBusy) return;
        if (result == kBriselChannelFailed) {
            RecordFailure(endpoint.LastError());
            Publish();
            return;
        }
        if (result == kBriselChannelAbsent) {
            // The session block is gone. If the last snapshot showed a handoff under way, the
            // publisher vanished during it and the session fails; otherwise there is no publisher
            // and the input returns to the HUD.
            if (snapshotValid && snapshot[kSessionState] != 0) {
                RecordFailure(BriselWorkspaceInputError{kBriselWorkspaceInputKernel, 0});
            } else {
                handoffActive = false;
            }
            Publish();
            return;
        }
        // The same publisher, matched by pid and creation time, must never move its sequence or
        // serial backwards. For example, a snapshot at sequence 8 and a block at sequence 6 fails
        // the session. A new publisher identity skips this check.
        if (snapshotValid && block[kSessionPublisherPid] == snapshot[kSessionPublisherPid] &&
            block[kSessionPublisherCreationTime] == snapshot[kSessionPublisherCreationTime] &&
            (block[kBlockSequence] < snapshot[kBlockSequence] || block[kSessionSerial] < snapshot[kSessionSerial])) {
            RecordFailure(BriselWorkspaceInputError{kBriselWorkspaceInputBadArgument, 0});
            Publish();
            return;
        }
        // The snapshot is replaced only when the sequence changes.
        if (!snapshotValid || block[kBlockSequence] != snapshot[kBlockSequence]) {
            snapshot = block;
            snapshotValid = true;
        }
        // A nonzero state is an announced handoff. The record joins the announcement with this
        // receiver's pid, creation time and generation, so a new generation after a reattach
        // counts as a new handoff.
        if (block[kSessionState] != 0) {
            handoffActive = true;
            const BriselWorkspaceInputHandoff record{block[kSessionPhotoshopPid], block[kSessionPhotoshopCreationTime],
                                                     block[kSessionPublisherPid], block[kSessionPublisherCreationTime],
                                                     block[kSessionSerial],       receiver[kReceiverPid],
                                                     receiver[kReceiverCreationTime], receiver[kReceiverGeneration]};
            // A changed record starts over: both confirmations reset, TakeHandoffRequest hands it
            // out once, and the receiver block echoes the announced words with no reply yet.
            if (record != handoff) {
                handoff = record;
                protocolConfirmed = false;
                hudReleased = false;
                handoffPending = true;
                receiver[kReceiverHandoffPhotoshopPid] = block[kSessionPhotoshopPid];
                receiver[kReceiverHandoffPhotoshopCreationTime] = block[kSessionPhotoshopCreationTime];
                receiver[kReceiverHandoffPublisherPid] = block[kSessionPublisherPid];
                receiver[kReceiverHandoffPublisherCreationTime] = block[kSessionPublisherCreationTime];
                receiver[kReceiverHandoffSerial] = block[kSessionSerial];
                SetReply(kReplyNone, BriselWorkspaceInputError{});
            }
            // For an unchanged record this only retries a write that an earlier busy result left
            // pending.
            Publish();
            return;
        }
        // State 0 means no handoff, so the input goes back to the HUD and any half-answered
        // handoff is dropped.
        handoffActive = false;
        handoffPending = false;
        handoff = BriselWorkspaceInputHandoff{};
        protocolConfirmed = false;
        hudReleased = false;
        // Writes only when there is something to clear, so an idle session does not rewrite the
        // block on every Poll.
        if (receiver[kReceiverHandoffSerial] != 0 || receiver[kReceiverReply] != 0) {
            ClearReceiverHandoff();
            dirty = true;
        }
        Publish();
    }

    // Whether an answer for `record` may still be given.
    bool Answerable(const BriselWorkspaceInputHandoff& record) const {
        // A record from an earlier serial or generation no longer equals handoff and is ignored;
        // serial 0 is the all-zero no-handoff record.
        return !failed && !ending && !ended && record == handoff && record.serial != 0;
    }

    void AcknowledgeIfComplete() {
        // Needs both the HUD release and the plug-in confirmation, in either order. A nonzero code
        // means a failure reply already stands for this handoff, and it is not replaced.
        if (!hudReleased || !protocolConfirmed || receiver[kReceiverCode] != 0) return;
        SetReply(kReplyAcknowledged, BriselWorkspaceInputError{});
        Publish();
    }

    // Steps of the retirement after it began (and once attached).
    int RetireAttached() {
        // Attached but not yet read back, so the local copy is still Fresh. The block is read
        // first, and only its state and reply are changed.
        if (!established) {
            BriselReceiverBlockImage image;
            const int read = endpoint.ReadReceiverBlock(&image);
            if (read == kBriselChannelFailed) {
                RecordFailure(endpoint.LastError());
                return kBriselChannelFailed;
            }
            // Busy or absent goes back to Retire's caller, who calls again; ending stays set
            // meanwhile.
            if (read != kBriselChannelOk) return read;
            receiver = image;
        }
        receiver[kReceiverState] = kReceiverRetired;
        SetReply(kReplyFailed, BriselWorkspaceInputError{kBriselWorkspaceInputExited, 0});
        // Written directly rather than through Publish, which skips the write while not
        // established.
        const int written = endpoint.WriteReceiverBlock(receiver);
        if (written == kBriselChannelOk) {
            dirty = false;
            ended = true;
        } else if (written == kBriselChannelFailed) {
            RecordFailure(endpoint.LastError());
        }
        return written;
    }
};

BriselWorkspaceInputSession::BriselWorkspaceInputSession(const BriselProcessIdentity& photoshop,
                                                         const std::wstring& test_id)
    : impl_(std::make_unique<Impl>(photoshop, test_id)) {}

// Makes one attempt only; if the peer holds the rendezvous, the block is left as last written.
BriselWorkspaceInputSession::~BriselWorkspaceInputSession() {
    Impl& s = *impl_;
    if (s.attached && !s.ended) {
        s.ending = true;
        s.handoffActive = true;
        s.handoffPending = false;
        s.RetireAttached();
    }
}

int BriselWorkspaceInputSession::Poll() {
    Impl& s = *impl_;
    // After a failure or a retirement, Poll never touches the channel again.
    if (s.ending || s.ended || s.failed) return kBriselChannelFailed;
    if (s.established) {
        s.Refresh();
        return s.failed ? kBriselChannelFailed : kBriselChannelOk;
    }
    const int attached = s.endpoint.Attach();
    if (attached == kBriselChannelFailed) {
        s.RecordFailure(s.endpoint.LastError());
        return kBriselChannelFailed;
    }
    // Busy: nothing was taken, so the next Poll calls Attach again.
    if (attached != kBriselChannelOk) return attached;
    // Set before the read-back so that Retire and the destructor still mark the block retired if
    // the read-back fails.
    s.attached = true;
    BriselReceiverBlockImage image;
    const int read = s.endpoint.ReadReceiverBlock(&image);
    if (read == kBriselChannelFailed) {
        s.RecordFailure(s.endpoint.LastError());
        return kBriselChannelFailed;
    }
    if (read != kBriselChannelOk) return read;
    s.receiver = image;
    s.established = true;
    // The image read back is the one Attach wrote. Marking it listening and dirty lets the
    // following Refresh publish it together with any handoff it finds.
    s.receiver[kReceiverState] = kReceiverListening;
    s.dirty = true;
    s.Refresh();
    return s.failed ? kBriselChannelFailed : kBriselChannelOk;
}

bool BriselWorkspaceInputSession::TakeHandoffRequest(BriselWorkspaceInputHandoff* out) {
    // Each new handoff is handed out once; later calls return false until Refresh sees a different
    // record.
    if (out == nullptr || !impl_->handoffPending) return false;
    *out = impl_->handoff;
    impl_->handoffPending = false;
    return true;
}

bool BriselWorkspaceInputSession::IsHandoffActive() const { return impl_->handoffActive; }

void BriselWorkspaceInputSession::AcknowledgeHudRelease(const BriselWorkspaceInputHandoff& handoff) {
    Impl& s = *impl_;
    // Refresh runs first, so an answer for a handoff that was replaced or withdrawn in the
    // meantime is dropped by Answerable.
    s.Refresh();
    if (!s.Answerable(handoff)) return;
    s.hudReleased = true;
    s.AcknowledgeIfComplete();
}

void BriselWorkspaceInputSession::CompleteHandoff(const BriselWorkspaceInputHandoff& handoff,
                                                  const BriselWorkspaceInputError& error) {
    Impl& s = *impl_;
    s.Refresh();
    if (!s.Answerable(handoff)) return;
    if (error.code != 0) {
        // This handoff failed; the session itself goes on with the next one.
        s.OfferFailure(error);
        s.handoffActive = true;
        // The nonzero code also stops a later AcknowledgeHudRelease from turning this into an
        // acknowledgement.
        s.SetReply(kReplyFailed, error);
        s.Publish();
        return;
    }
    s.protocolConfirmed = true;
    s.AcknowledgeIfComplete();
}

bool BriselWorkspaceInputSession::TakeFailure(BriselWorkspaceInputError* out) {
    // One-shot like TakeHandoffRequest; only the latest failure is returned.
    if (out == nullptr || !impl_->failurePending) return false;
    *out = impl_->pendingFailure;
    impl_->failurePending = false;
    return true;
}

int BriselWorkspaceInputSession::Retire() {
    Impl& s = *impl_;
    // Calls after retirement succeed without touching the channel.
    if (s.ended) return kBriselChannelOk;
    // Setting ending first stops Poll and Refresh even while the write below is still busy.
    s.ending = true;
    s.handoffActive = true;
    s.handoffPending = false;
    // Never attached: there is no receiver block of ours to mark retired.
    if (!s.attached) {
        s.ended = true;
        return kBriselChannelOk;
    }
    return s.RetireAttached();
}

}  // namespace brisel
