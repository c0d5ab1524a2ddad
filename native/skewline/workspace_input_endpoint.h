#pragma once
// One side of the workspace input channel: the named rendezvous mutex that serialises every access,
// the side's lease mutex and the two shared blocks. Every call tries the rendezvous with a zero
// time-out, so a busy peer only postpones the work (result 1). The HUD is the receiver; a publisher
// endpoint only reads the receiver block. Owned by one thread, which must also destroy it (that
// thread owns the lease mutex).

#include "native/app/scoped_win.h"
#include "native/skewline/current_user_security.h"
#include "native/skewline/process_identity.h"
#include "native/skewline/scoped_mapped_view.h"
#include "native/skewline/workspace_input_blocks.h"

#include <string>

namespace brisel {

// Results of the endpoint's operations.
enum BriselWorkspaceInputResult : int {
    kBriselChannelOk = 0,
    kBriselChannelBusy = 1,
    kBriselChannelAbsent = 2,  // the peer's block does not exist yet
    kBriselChannelFailed = 3,  // LastError() says why
};

enum class BriselWorkspaceInputRole { Publisher = 0, Receiver = 1 };

// Holds the rendezvous mutex for a scope when Result() is 0 (or when it was found abandoned).
class BriselRendezvousLock {
public:
    BriselRendezvousLock() = default;
    BriselRendezvousLock(HANDLE mutex, int result) : mutex_(mutex), result_(result) {}
    ~BriselRendezvousLock();
    BriselRendezvousLock(BriselRendezvousLock&& other) noexcept;
    BriselRendezvousLock& operator=(BriselRendezvousLock&&) = delete;
    BriselRendezvousLock(const BriselRendezvousLock&) = delete;
    BriselRendezvousLock& operator=(const BriselRendezvousLock&) = delete;

    int Result() const { return result_; }

private:
    HANDLE mutex_ = nullptr;  // owned mutex to release, or null
    int result_ = kBriselChannelFailed;
};

class BriselWorkspaceInputEndpoint {
public:
    // Builds the names and reads this process's identity; opens nothing. Other processes (Photoshop,
    // the publisher, an earlier receiver) are looked up through `opener`, which must outlive it.
    BriselWorkspaceInputEndpoint(const BriselProcessIdentity& photoshop, BriselWorkspaceInputRole role,
                                 std::wstring test_id, const BriselProcessOpener& opener = BriselSystemProcessOpener());
    ~BriselWorkspaceInputEndpoint();
    BriselWorkspaceInputEndpoint(const BriselWorkspaceInputEndpoint&) = delete;
    BriselWorkspaceInputEndpoint& operator=(const BriselWorkspaceInputEndpoint&) = delete;

    BriselRendezvousLock LockRendezvous();
    // Receiver: takes the lease and writes the receiver block once (state 0, next generation).
    int Attach();
    int ReadReceiverBlock(BriselReceiverBlockImage* image);
    int ReadSessionBlock(BriselSessionBlockImage* image);
    int WriteReceiverBlock(const BriselReceiverBlockImage& image);

    const BriselWorkspaceInputError& LastError() const { return error_; }
    const BriselProcessIdentity& Key() const { return key_; }

private:
    int Fail(std::uint64_t code, std::uint64_t system);
    bool EnsureSecurity();
    // Sequence-guarded copy of `words` into the mapped block: odd while written, +2 when done.
    template <std::size_t Bytes>
    bool GuardedWrite(void* view, BriselWorkspaceInputBlockImage<Bytes> image);
    int CheckPhotoshopRunning();
    int TakeOverReceiverBlock(bool created, std::uint64_t* generation);

    BriselProcessIdentity key_;
    const BriselProcessOpener& opener_;
    BriselProcessIdentity self_;
    BriselWorkspaceInputRole role_;
    std::wstring testId_;
    BriselWorkspaceInputNames names_;
    BriselWorkspaceInputError identityError_;
    BriselWorkspaceInputError error_;
    BriselCurrentUserSecurity security_;

    ScopedHandle rendezvous_;
    ScopedHandle lease_;  // owned by the attaching thread until destruction
    ScopedHandle sessionMapping_;
    ScopedMappedView sessionView_;
    ScopedHandle receiverMapping_;
    ScopedMappedView receiverView_;
    bool receiverBlockCreated_ = false;  // this endpoint made the receiver block (no earlier receiver)
    bool attached_ = false;
    bool abandoned_ = false;
};

}  // namespace brisel
