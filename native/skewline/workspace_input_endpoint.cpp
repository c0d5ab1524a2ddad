/*
 * Connects one process to the shared receiver and session blocks of a host process through named
 * kernel objects. Every read and write first tries the rendezvous mutex without waiting, so a busy
 * peer gives a busy result rather than a stall, and an abandoned mutex disables the endpoint for
 * good. A receiver attaches by creating its lease, creating or opening the receiver block, taking
 * it over from a retired or dead predecessor with the next generation, and writing a fresh block.
 * Later writes must keep those identities and that generation. Writes bracket their copy with odd
 * and even sequence values, and each read validates a full copy before returning it. Failures
 * record a code and a Win32 value in error_.
 */
#include "native/skewline/workspace_input_endpoint.h"

#include <cstring>
#include <utility>

namespace brisel {
namespace {

// The sequence is the fourth 64-bit word of the view, and the interlocked 64-bit exchanges on it
// rely on the 8-byte alignment that a view's start provides.
volatile LONG64* SequenceWord(void* view) {
    return reinterpret_cast<volatile LONG64*>(static_cast<std::uint64_t*>(view) + kBlockSequence);
}

template <std::size_t Bytes>
void CopyFromView(const void* view, BriselWorkspaceInputBlockImage<Bytes>* image) {
    // A plain copy of all Bytes; a copy caught mid-write shows an odd sequence and fails
    // validation afterwards.
    std::memcpy(image->words, view, Bytes);
}

}  // namespace

// Releases only when a handle is held: busy and failed locks are built with null, while an
// abandoned wait passes the handle so that the ownership it gained is still given back.
BriselRendezvousLock::~BriselRendezvousLock() {
    if (mutex_ != nullptr) ::ReleaseMutex(mutex_);
}

BriselRendezvousLock::BriselRendezvousLock(BriselRendezvousLock&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)), result_(other.result_) {}

BriselWorkspaceInputEndpoint::BriselWorkspaceInputEndpoint(const BriselProcessIdentity& photoshop,
                                                           BriselWorkspaceInputRole role, std::wstring test_id,
                                                           const BriselProcessOpener& opener)
    : key_(photoshop),
      opener_(opener),
      role_(role),
      testId_(std::move(test_id)),
      names_(BriselMakeWorkspaceInputNames(photoshop, testId_)) {
    // A failed lookup of this process's identity is stored, and every Attach then fails with that
    // error.
    BriselQueryProcessIdentity(::GetCurrentProcessId(), &self_, &identityError_);
}

BriselWorkspaceInputEndpoint::~BriselWorkspaceInputEndpoint() {
    // Ownership of the lease taken in Attach is given up while the handle member still exists.
    if (lease_) ::ReleaseMutex(lease_.Get());
}

int BriselWorkspaceInputEndpoint::Fail(std::uint64_t code, std::uint64_t system) {
    error_ = BriselWorkspaceInputError{code, system};
    return kBriselChannelFailed;
}

bool BriselWorkspaceInputEndpoint::EnsureSecurity() {
    // Without attributes no named object can be created, so the channel fails with the error that
    // security_ reports.
    if (security_.Attributes() != nullptr) return true;
    Fail(kBriselWorkspaceInputKernel, security_.Error());
    return false;
}

BriselRendezvousLock BriselWorkspaceInputEndpoint::LockRendezvous() {
    // Once an abandoned wait has been seen, every later lock attempt fails without touching the
    // mutex.
    if (abandoned_) {
        Fail(kBriselWorkspaceInputAbandoned, ERROR_ABANDONED_WAIT_0);
        return BriselRendezvousLock(nullptr, kBriselChannelFailed);
    }
    if (!rendezvous_) {
        if (!EnsureSecurity()) return BriselRendezvousLock(nullptr, kBriselChannelFailed);
        rendezvous_.Reset(::CreateMutexW(security_.Attributes(), FALSE, names_.rendezvous.c_str()));
        if (!rendezvous_) {
            Fail(kBriselWorkspaceInputKernel, ::GetLastError());
            return BriselRendezvousLock(nullptr, kBriselChannelFailed);
        }
    }
    // A zero timeout tries the lock once and never waits.
    const DWORD waited = ::WaitForSingleObject(rendezvous_.Get(), 0);
    switch (waited) {
        case WAIT_OBJECT_0:
            return BriselRendezvousLock(rendezvous_.Get(), kBriselChannelOk);
        case WAIT_TIMEOUT:
            return BriselRendezvousLock(nullptr, kBriselChannelBusy);
        case WAIT_ABANDONED:
            // A peer died holding it: what it was writing cannot be trusted, now or later.
            abandoned_ = true;
            Fail(kBriselWorkspaceInputAbandoned, WAIT_ABANDONED);
            return BriselRendezvousLock(rendezvous_.Get(), kBriselChannelFailed);
        case WAIT_FAILED:
            Fail(kBriselWorkspaceInputKernel, ::GetLastError());
            return BriselRendezvousLock(nullptr, kBriselChannelFailed);
        default:
            Fail(kBriselWorkspaceInputKernel, waited);
            return BriselRendezvousLock(nullptr, kBriselChannelFailed);
    }
}

template <std::size_t Bytes>
bool BriselWorkspaceInputEndpoint::GuardedWrite(void* view, BriselWorkspaceInputBlockImage<Bytes> image) {
    volatile LONG64* sequence_word = SequenceWord(view);
    const std::uint64_t sequence = static_cast<std::uint64_t>(*sequence_word);
    if ((sequence & 1) != 0 || sequence > kBriselWorkspaceInputMaxSequence) {
        Fail(kBriselWorkspaceInputTornSequence, ERROR_INVALID_DATA);
        return false;
    }
    image[kBlockSequence] = sequence + 1;
    ::InterlockedExchange64(sequence_word, static_cast<LONG64>(sequence + 1));
    auto* words = static_cast<std::uint64_t*>(view);
    for (std::size_t i = 0; i < image.kWords; ++i) {
        if (i != kBlockSequence) words[i] = image[i];
    }
    ::InterlockedExchange64(sequence_word, static_cast<LONG64>(sequence + 2));
    return true;
}

int BriselWorkspaceInputEndpoint::CheckPhotoshopRunning() {
    // An invalid key fails before any process is opened. Each process fate maps to a code, and
    // inaccessible or failed checks pass through the error the check reported.
    if (!BriselIsValidProcessIdentity(key_)) return Fail(kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
    BriselWorkspaceInputError error;
    switch (BriselCheckProcessIdentity(key_, &error, opener_)) {
        case BriselProcessFate::Running:
            return kBriselChannelOk;
        case BriselProcessFate::Exited:
            return Fail(kBriselWorkspaceInputExited, 0);
        case BriselProcessFate::Gone:
            return Fail(kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
        case BriselProcessFate::OtherCreationTime:
            return Fail(kBriselWorkspaceInputIdentity, ERROR_INVALID_DATA);
        case BriselProcessFate::Inaccessible:
        case BriselProcessFate::Failed:
        default:
            return Fail(error.code, error.system);
    }
}

// The generation this receiver takes: 1 for a new block; the next one when the block's receiver
// retired or is no longer alive. A live earlier receiver keeps the block.
int BriselWorkspaceInputEndpoint::TakeOverReceiverBlock(bool created, std::uint64_t* generation) {
    if (created) {
        *generation = 1;
        return kBriselChannelOk;
    }
    BriselReceiverBlockImage existing;
    CopyFromView(receiverView_.Get(), &existing);
    BriselWorkspaceInputError error;
    if (!BriselValidateReceiverBlock(existing, &error)) return Fail(error.code, error.system);
    // A retired receiver gives up the block without a process check.
    if (existing[kReceiverState] != kReceiverRetired) {
        const BriselProcessIdentity previous{existing[kReceiverPid], existing[kReceiverCreationTime]};
        switch (BriselCheckProcessIdentity(previous, &error, opener_)) {
            case BriselProcessFate::Running:
                return Fail(kBriselWorkspaceInputReceiverBusy, ERROR_ALREADY_EXISTS);
            case BriselProcessFate::Failed:
                return Fail(error.code, error.system);
            case BriselProcessFate::Exited:
            case BriselProcessFate::Gone:
            case BriselProcessFate::OtherCreationTime:
            case BriselProcessFate::Inaccessible:
                // We hold a lease we created ourselves, so no receiver is alive: a crashed or
                // vanished receiver, or one whose id now names a process of another user, must not
                // keep the input handed over for good.
                break;
        }
    }
    // Generation ~0 cannot advance; otherwise generation 4, for example, gives 5.
    if (existing[kReceiverGeneration] == ~0ull) return Fail(kBriselWorkspaceInputBadArgument, ERROR_ARITHMETIC_OVERFLOW);
    *generation = existing[kReceiverGeneration] + 1;
    return kBriselChannelOk;
}

int BriselWorkspaceInputEndpoint::Attach() {
    // Success is final and repeats return at once. The lease and view kept from a failed attempt
    // are reused, so a retry resumes at the takeover.
    if (attached_) return kBriselChannelOk;
    if (identityError_.code != 0) return Fail(identityError_.code, identityError_.system);
    if (role_ != BriselWorkspaceInputRole::Receiver) return Fail(kBriselWorkspaceInputBadArgument, ERROR_INVALID_PARAMETER);
    // Only the receiver role attaches, and only while the host still runs under the same identity.
    if (CheckPhotoshopRunning() != kBriselChannelOk) return kBriselChannelFailed;

    BriselRendezvousLock lock = LockRendezvous();
    // A busy result is returned without calling Fail; failed results have already recorded their
    // error.
    if (lock.Result() != kBriselChannelOk) return lock.Result();

    if (!lease_) {
        // The mutex is requested already owned. ERROR_ALREADY_EXISTS after a successful create
        // means another receiver made the lease, so this one is refused as busy.
        ScopedHandle lease(::CreateMutexW(security_.Attributes(), TRUE, names_.receiverLease.c_str()));
        if (!lease) return Fail(kBriselWorkspaceInputReceiverBusy, ::GetLastError());
        if (::GetLastError() == ERROR_ALREADY_EXISTS) return Fail(kBriselWorkspaceInputReceiverBusy, ERROR_ALREADY_EXISTS);
        lease_ = std::move(lease);
    }
    if (!receiverView_) {
        // A page-file-backed mapping of exactly the receiver block size. Whether this call created
        // it decides whether the old contents must be taken over.
        ScopedHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, security_.Attributes(), PAGE_READWRITE, 0,
                                                  static_cast<DWORD>(kBriselReceiverBlockSize),
                                                  names_.receiverBlock.c_str()));
        if (!mapping) return Fail(kBriselWorkspaceInputKernel, ::GetLastError());
        // Read straight after CreateFileMappingW, before another call can replace the last error.
        const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
        ScopedMappedView view(::MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, kBriselReceiverBlockSize));
        if (!view) return Fail(kBriselWorkspaceInputKernel, ::GetLastError());
        receiverMapping_ = std::move(mapping);
        receiverView_ = std::move(view);
        // Kept across retries, so a failed takeover is retried with the same created flag.
        receiverBlockCreated_ = created;
    }
    std::uint64_t generation = 0;
    if (TakeOverReceiverBlock(receiverBlockCreated_, &generation) != kBriselChannelOk) return kBriselChannelFailed;

    // Fresh zeroes reply, code, system error and all handoff words, so an attached receiver starts
    // with no handoff and no reply.
    BriselReceiverBlockImage image = BriselReceiverBlockImage::Fresh();
    image[kReceiverPid] = self_.pid;
    image[kReceiverCreationTime] = self_.creationTime;
    image[kReceiverPhotoshopPid] = key_.pid;
    image[kReceiverPhotoshopCreationTime] = key_.creationTime;
    image[kReceiverGeneration] = generation;
    image[kReceiverState] = kReceiverAttached;
    // The sequence comes from the view, not from the image: a newly created, zero-filled block
    // goes 0, then 1, then 2.
    if (!GuardedWrite(receiverView_.Get(), image)) return kBriselChannelFailed;
    attached_ = true;
    return kBriselChannelOk;
}

int BriselWorkspaceInputEndpoint::ReadReceiverBlock(BriselReceiverBlockImage* image) {
    if (image == nullptr) return Fail(kBriselWorkspaceInputBadArgument, ERROR_INVALID_PARAMETER);
    // A receiver reads only the view it mapped in Attach; other roles open the block read-only on
    // first use.
    if (role_ == BriselWorkspaceInputRole::Receiver && !receiverView_) {
        return Fail(kBriselWorkspaceInputBadArgument, ERROR_INVALID_PARAMETER);
    }
    BriselRendezvousLock lock = LockRendezvous();
    if (lock.Result() != kBriselChannelOk) return lock.Result();
    if (!receiverView_) {
        ScopedHandle mapping(::OpenFileMappingW(FILE_MAP_READ, FALSE, names_.receiverBlock.c_str()));
        if (!mapping) {
            const DWORD error = ::GetLastError();
            // A receiver block that does not exist yet reports absent without recording a failure.
            if (error == ERROR_FILE_NOT_FOUND) return kBriselChannelAbsent;
            return Fail(kBriselWorkspaceInputKernel, error);
        }
        ScopedMappedView view(::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, kBriselReceiverBlockSize));
        if (!view) return Fail(kBriselWorkspaceInputKernel, ::GetLastError());
        receiverMapping_ = std::move(mapping);
        receiverView_ = std::move(view);
    }
    BriselReceiverBlockImage copy;
    CopyFromView(receiverView_.Get(), &copy);
    BriselWorkspaceInputError error;
    // The copy is validated before the caller sees it; on failure the caller's image is left
    // untouched.
    if (!BriselValidateReceiverBlock(copy, &error)) return Fail(error.code, error.system);
    *image = copy;
    return kBriselChannelOk;
}

int BriselWorkspaceInputEndpoint::ReadSessionBlock(BriselSessionBlockImage* image) {
    // Only the receiver reads the session block, which the publisher writes.
    if (image == nullptr || role_ != BriselWorkspaceInputRole::Receiver) {
        return Fail(kBriselWorkspaceInputBadArgument, ERROR_INVALID_PARAMETER);
    }
    BriselRendezvousLock lock = LockRendezvous();
    if (lock.Result() != kBriselChannelOk) return lock.Result();
    if (!sessionView_) {
        ScopedHandle mapping(::OpenFileMappingW(FILE_MAP_READ, FALSE, names_.sessionBlock.c_str()));
        if (!mapping) {
            const DWORD error = ::GetLastError();
            // A session block not published yet reports absent without recording a failure.
            if (error == ERROR_FILE_NOT_FOUND) return kBriselChannelAbsent;
            return Fail(kBriselWorkspaceInputKernel, error);
        }
        ScopedMappedView view(::MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, kBriselSessionBlockSize));
        if (!view) return Fail(kBriselWorkspaceInputKernel, ::GetLastError());
        sessionMapping_ = std::move(mapping);
        sessionView_ = std::move(view);
    }
    BriselSessionBlockImage copy;
    CopyFromView(sessionView_.Get(), &copy);
    BriselWorkspaceInputError error;
    if (!BriselValidateSessionBlockFields(copy, key_, &error)) return Fail(error.code, error.system);
    // With state 0 the publisher's identity is not checked.
    if (copy[kSessionState] != 0) {
        // A handoff is only real while the publisher that started it lives.
        const BriselProcessIdentity publisher{copy[kSessionPublisherPid], copy[kSessionPublisherCreationTime]};
        switch (BriselCheckProcessIdentity(publisher, &error, opener_)) {
            case BriselProcessFate::Running:
                break;
            case BriselProcessFate::Exited:
                return Fail(kBriselWorkspaceInputExited, 0);
            case BriselProcessFate::Gone:
                return Fail(kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
            case BriselProcessFate::OtherCreationTime:
                return Fail(kBriselWorkspaceInputIdentity, ERROR_INVALID_DATA);
            case BriselProcessFate::Inaccessible:
            case BriselProcessFate::Failed:
                return Fail(error.code, error.system);
        }
    }
    *image = copy;
    return kBriselChannelOk;
}

int BriselWorkspaceInputEndpoint::WriteReceiverBlock(const BriselReceiverBlockImage& image) {
    // The image must keep this receiver's identity, this host's identity and the generation now in
    // the view, so a write can never change who owns the block.
    if (role_ != BriselWorkspaceInputRole::Receiver || !attached_ || !receiverView_ ||
        image[kReceiverPid] != self_.pid || image[kReceiverCreationTime] != self_.creationTime ||
        image[kReceiverPhotoshopPid] != key_.pid || image[kReceiverPhotoshopCreationTime] != key_.creationTime ||
        image[kReceiverGeneration] != static_cast<const std::uint64_t*>(receiverView_.Get())[kReceiverGeneration]) {
        return Fail(kBriselWorkspaceInputBadArgument, ERROR_INVALID_PARAMETER);
    }
    BriselRendezvousLock lock = LockRendezvous();
    if (lock.Result() != kBriselChannelOk) return lock.Result();
    BriselReceiverBlockImage copy = image;
    // The caller's sequence is replaced by the view's, so validation judges the stored value, and
    // GuardedWrite then advances it by two.
    copy[kBlockSequence] = static_cast<const std::uint64_t*>(receiverView_.Get())[kBlockSequence];
    BriselWorkspaceInputError error;
    // A reply, code or handoff that breaks the block rules is rejected before anything is written.
    if (!BriselValidateReceiverBlock(copy, &error) || !BriselCheckReceiverHandoffIdentity(copy, key_, &error)) {
        return Fail(error.code, error.system);
    }
    if (!GuardedWrite(receiverView_.Get(), copy)) return kBriselChannelFailed;
    return kBriselChannelOk;
}

}  // namespace brisel
