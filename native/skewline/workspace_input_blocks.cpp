/*
 * Validates images of the two shared blocks and builds the kernel object names for one host
 * process. Each validator checks the common header first, then field ranges and identities. It
 * reports the first failure through an optional out-parameter as a code plus a Win32 value, and
 * clears that out-parameter on success. The names join a fixed base, an optional test suffix and,
 * for per-host objects, the host's pid and creation time.
 */
#include "native/skewline/workspace_input_blocks.h"

namespace brisel {
namespace {

// Both helpers accept a null out-parameter; Pass writes a zeroed error so that an earlier failure
// left in the caller's variable does not linger.
bool Fail(BriselWorkspaceInputError* error, std::uint64_t code, std::uint64_t system) {
    if (error != nullptr) *error = BriselWorkspaceInputError{code, system};
    return false;
}

bool Pass(BriselWorkspaceInputError* error) {
    if (error != nullptr) *error = BriselWorkspaceInputError{};
    return true;
}

template <std::size_t Bytes>
bool ValidateHeader(const BriselWorkspaceInputBlockImage<Bytes>& block, BriselWorkspaceInputError* error) {
    // The size word must equal the image size, so a receiver image carries 144 and a session image
    // carries 104.
    if (block[kBlockMagic] != kBriselWorkspaceInputMagic || block[kBlockVersion] != kBriselWorkspaceInputVersion ||
        block[kBlockSize] != Bytes) {
        return Fail(error, kBriselWorkspaceInputBadBlock, ERROR_INVALID_DATA);
    }
    const std::uint64_t sequence = block[kBlockSequence];
    // Zero means no guarded write has completed, since Fresh leaves the word at 0; an odd value
    // means a write is in progress.
    if (sequence == 0 || (sequence & 1) != 0) return Fail(error, kBriselWorkspaceInputTornSequence, ERROR_INVALID_DATA);
    return true;
}

BriselProcessIdentity IdentityAt(const std::uint64_t* words, std::size_t pid_word) {
    return BriselProcessIdentity{words[pid_word], words[pid_word + 1]};
}

}  // namespace

BriselWorkspaceInputNames BriselMakeWorkspaceInputNames(const BriselProcessIdentity& photoshop,
                                                        const std::wstring& test_id) {
    std::wstring base = L"Local\\VANTRELL.QVWorkspaceInput.v1";
    if (!test_id.empty()) base += L".Test." + test_id;
    // Pid 1234 with creation time 5678 gives the key 1234.5678, which goes only into the session
    // block and publisher lease names. The rendezvous, receiver block and receiver lease names are
    // the same for every host process.
    const std::wstring key = std::to_wstring(photoshop.pid) + L"." + std::to_wstring(photoshop.creationTime);
    return BriselWorkspaceInputNames{base + L".Rendezvous", base + L".Session." + key, base + L".HudReceiver",
                                     base + L".PublisherLease." + key, base + L".ReceiverLease"};
}

bool BriselValidateReceiverBlock(const BriselReceiverBlockImage& block, BriselWorkspaceInputError* error) {
    if (!ValidateHeader(block, error)) return false;
    // Both identities must be valid, the generation must be non-zero, and the state must be one of
    // the three defined values.
    const bool fields_in_range = BriselIsValidProcessIdentity(IdentityAt(block.words, kReceiverPid)) &&
                                 BriselIsValidProcessIdentity(IdentityAt(block.words, kReceiverPhotoshopPid)) &&
                                 block[kReceiverGeneration] != 0 && block[kReceiverState] <= kReceiverRetired;
    const std::uint64_t reply = block[kReceiverReply];
    // Reply value 2 is undefined and is rejected. An acknowledged reply must carry no code and no
    // system error, while an empty or failed reply only needs its code in range.
    const bool reply_in_range = (reply == kReplyNone || reply == kReplyAcknowledged || reply == kReplyFailed) &&
                                block[kReceiverCode] <= kBriselWorkspaceInputMaxCode &&
                                (reply != kReplyAcknowledged ||
                                 (block[kReceiverCode] == 0 && block[kReceiverSystemError] == 0));
    if (!fields_in_range || !reply_in_range) return Fail(error, kBriselWorkspaceInputBadBlock, ERROR_INVALID_DATA);
    return Pass(error);
}

bool BriselCheckReceiverHandoffIdentity(const BriselReceiverBlockImage& block, const BriselProcessIdentity& key,
                                        BriselWorkspaceInputError* error) {
    // Serial zero means no handoff is recorded, so the handoff words are not checked.
    if (block[kReceiverHandoffSerial] == 0) return Pass(error);
    if (IdentityAt(block.words, kReceiverHandoffPhotoshopPid) != key) {
        return Fail(error, kBriselWorkspaceInputIdentity, ERROR_INVALID_DATA);
    }
    if (!BriselIsValidProcessIdentity(IdentityAt(block.words, kReceiverHandoffPublisherPid))) {
        return Fail(error, kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
    }
    return Pass(error);
}

bool BriselValidateSessionBlockFields(const BriselSessionBlockImage& block, const BriselProcessIdentity& key,
                                      BriselWorkspaceInputError* error) {
    if (!ValidateHeader(block, error)) return false;
    if (IdentityAt(block.words, kSessionPhotoshopPid) != key) {
        return Fail(error, kBriselWorkspaceInputIdentity, ERROR_INVALID_DATA);
    }
    if (!BriselIsValidProcessIdentity(IdentityAt(block.words, kSessionPublisherPid))) {
        return Fail(error, kBriselWorkspaceInputIdentity, ERROR_INVALID_PARAMETER);
    }
    // Only states 0 to 2 and phases 0 to 4 are accepted, and any non-zero state needs a non-zero
    // serial.
    if (block[kSessionState] > 2 || block[kSessionPhase] > 4 || block[kSessionCode] > kBriselWorkspaceInputMaxCode) {
        return Fail(error, kBriselWorkspaceInputBadBlock, ERROR_INVALID_DATA);
    }
    if (block[kSessionState] != 0 && block[kSessionSerial] == 0) {
        return Fail(error, kBriselWorkspaceInputBadBlock, ERROR_INVALID_DATA);
    }
    return Pass(error);
}

}  // namespace brisel
