#pragma once
// The two shared blocks of the workspace input channel, as plain images, and the rules that make a
// block valid. Every field is a little-endian unsigned 64-bit word; a word's index is its byte
// offset divided by 8.

#include "native/skewline/process_identity.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace brisel {

// "QVWISES1" read as a big-endian number; in memory the bytes read "1SESIWVQ".
inline constexpr std::uint64_t kBriselWorkspaceInputMagic = 0x5156574953455331ull;
inline constexpr std::uint64_t kBriselWorkspaceInputVersion = 1;
inline constexpr std::size_t kBriselSessionBlockSize = 104;
inline constexpr std::size_t kBriselReceiverBlockSize = 144;
// The largest sequence a write can still advance by two.
inline constexpr std::uint64_t kBriselWorkspaceInputMaxSequence = 0xFFFFFFFFFFFFFFFDull;

// Word indexes shared by both blocks.
enum BriselWorkspaceInputHeaderWord : std::size_t {
    kBlockMagic = 0,
    kBlockVersion = 1,
    kBlockSize = 2,
    kBlockSequence = 3,
};

// Word indexes of the session block (written by the publisher).
enum BriselSessionBlockWord : std::size_t {
    kSessionPhotoshopPid = 4,
    kSessionPhotoshopCreationTime = 5,
    kSessionPublisherPid = 6,
    kSessionPublisherCreationTime = 7,
    kSessionSerial = 8,
    kSessionState = 9,
    kSessionPhase = 10,
    kSessionCode = 11,
    kSessionSystemError = 12,
};

// Word indexes of the receiver block (written by the HUD).
enum BriselReceiverBlockWord : std::size_t {
    kReceiverPid = 4,
    kReceiverCreationTime = 5,
    kReceiverPhotoshopPid = 6,
    kReceiverPhotoshopCreationTime = 7,
    kReceiverGeneration = 8,
    kReceiverState = 9,
    kReceiverHandoffPhotoshopPid = 10,
    kReceiverHandoffPhotoshopCreationTime = 11,
    kReceiverHandoffPublisherPid = 12,
    kReceiverHandoffPublisherCreationTime = 13,
    kReceiverHandoffSerial = 14,
    kReceiverReply = 15,
    kReceiverCode = 16,
    kReceiverSystemError = 17,
};

enum BriselReceiverState : std::uint64_t { kReceiverAttached = 0, kReceiverListening = 1, kReceiverRetired = 2 };
enum BriselReceiverReply : std::uint64_t { kReplyNone = 0, kReplyAcknowledged = 1, kReplyFailed = 3 };

template <std::size_t Bytes>
struct BriselWorkspaceInputBlockImage {
    static constexpr std::size_t kWords = Bytes / 8;
    std::uint64_t words[kWords] = {};

    // A block with its header preset (magic, version, size) and every other word zero.
    static BriselWorkspaceInputBlockImage Fresh() {
        BriselWorkspaceInputBlockImage image;
        image.words[kBlockMagic] = kBriselWorkspaceInputMagic;
        image.words[kBlockVersion] = kBriselWorkspaceInputVersion;
        image.words[kBlockSize] = Bytes;
        return image;
    }
    std::uint64_t& operator[](std::size_t word) { return words[word]; }
    std::uint64_t operator[](std::size_t word) const { return words[word]; }
    friend bool operator==(const BriselWorkspaceInputBlockImage&, const BriselWorkspaceInputBlockImage&) = default;
};
using BriselSessionBlockImage = BriselWorkspaceInputBlockImage<kBriselSessionBlockSize>;
using BriselReceiverBlockImage = BriselWorkspaceInputBlockImage<kBriselReceiverBlockSize>;
static_assert(sizeof(BriselSessionBlockImage) == kBriselSessionBlockSize);
static_assert(sizeof(BriselReceiverBlockImage) == kBriselReceiverBlockSize);

// The five kernel object names. A test id (never in production) keeps a test's objects apart.
struct BriselWorkspaceInputNames {
    std::wstring rendezvous;
    std::wstring sessionBlock;
    std::wstring receiverBlock;
    std::wstring publisherLease;
    std::wstring receiverLease;
};
BriselWorkspaceInputNames BriselMakeWorkspaceInputNames(const BriselProcessIdentity& photoshop,
                                                        const std::wstring& test_id);

// Header, sequence and field ranges of a receiver block (codes 2 and 7).
bool BriselValidateReceiverBlock(const BriselReceiverBlockImage& block, BriselWorkspaceInputError* error);
// While a handoff is recorded, it must be one of this Photoshop process, by a valid publisher (code 1).
bool BriselCheckReceiverHandoffIdentity(const BriselReceiverBlockImage& block, const BriselProcessIdentity& key,
                                        BriselWorkspaceInputError* error);
// Everything of a session block that needs no look at the publisher process (codes 1, 2 and 7).
bool BriselValidateSessionBlockFields(const BriselSessionBlockImage& block, const BriselProcessIdentity& key,
                                      BriselWorkspaceInputError* error);

}  // namespace brisel
