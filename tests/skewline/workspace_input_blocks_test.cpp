/*
 * Checks the workspace input shared blocks and identity helpers on in-memory images. Valid
 * receiver and session blocks are built, then single fields are altered, and each validator must
 * return the exact error pair, where success means code 0. Process identity is tested against this
 * process and, through a scripted opener, against each combination of open and wait results listed
 * in the decision table. The name builder is checked for the fixed object names and for where a
 * test id is inserted.
 */
#include "native/skewline/workspace_input_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace brisel {
namespace {

// The host identity every valid block is keyed to: a pid and a creation time, which name the same
// process only together.
const BriselProcessIdentity kKey{4242, 133000000000000000ull};

// Starts from Fresh, then sets each field that the cases below show must be nonzero; the sequence
// is 2 because zero and odd sequences are refused.
BriselReceiverBlockImage ValidReceiverBlock() {
    BriselReceiverBlockImage block = BriselReceiverBlockImage::Fresh();
    block[kBlockSequence] = 2;
    block[kReceiverPid] = 77;
    block[kReceiverCreationTime] = 5;
    block[kReceiverPhotoshopPid] = kKey.pid;
    block[kReceiverPhotoshopCreationTime] = kKey.creationTime;
    block[kReceiverGeneration] = 1;
    block[kReceiverState] = kReceiverListening;
    return block;
}

// Sequence 4 is even and nonzero, and the publisher pid and creation time are nonzero because a
// zero in either is refused with {1, 87}.
BriselSessionBlockImage ValidSessionBlock() {
    BriselSessionBlockImage block = BriselSessionBlockImage::Fresh();
    block[kBlockSequence] = 4;
    block[kSessionPhotoshopPid] = kKey.pid;
    block[kSessionPhotoshopCreationTime] = kKey.creationTime;
    block[kSessionPublisherPid] = 91;
    block[kSessionPublisherCreationTime] = 6;
    return block;
}

// The letters in reading order, as a writer that got the byte order wrong would leave them.
std::uint64_t MagicInReadingOrder() {
    // memcpy keeps byte order, so this integer's bytes in memory are the letters in reading order,
    // the reverse of what a fresh block's first word shows.
    std::uint64_t value = 0;
    std::memcpy(&value, "QVWISES1", 8);
    return value;
}

TEST(WorkspaceInputBlocks, MagicReadsAsTheLettersInMemory) {
    const BriselReceiverBlockImage block = BriselReceiverBlockImage::Fresh();
    // Reading the fresh block's first eight bytes as characters pins the magic constant's byte
    // layout.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.words), 8), "1SESIWVQ");
}

TEST(WorkspaceInputBlocks, NamesCarryTheKeyAndTheTestId) {
    // An empty test id gives the production names: the rendezvous, receiver block and receiver
    // lease are single shared names, while the session block and publisher lease end with the
    // key's pid and creation time.
    const BriselWorkspaceInputNames production = BriselMakeWorkspaceInputNames(kKey, L"");
    EXPECT_EQ(production.rendezvous, L"Local\\VANTRELL.QVWorkspaceInput.v1.Rendezvous");
    EXPECT_EQ(production.sessionBlock, L"Local\\VANTRELL.QVWorkspaceInput.v1.Session.4242.133000000000000000");
    EXPECT_EQ(production.receiverBlock, L"Local\\VANTRELL.QVWorkspaceInput.v1.HudReceiver");
    EXPECT_EQ(production.publisherLease, L"Local\\VANTRELL.QVWorkspaceInput.v1.PublisherLease.4242.133000000000000000");
    EXPECT_EQ(production.receiverLease, L"Local\\VANTRELL.QVWorkspaceInput.v1.ReceiverLease");
    // A test id adds a Test segment and the id before the object's own name, keeping test objects
    // apart from production ones.
    EXPECT_EQ(BriselMakeWorkspaceInputNames(kKey, L"x1").receiverBlock,
              L"Local\\VANTRELL.QVWorkspaceInput.v1.Test.x1.HudReceiver");
}

struct ReceiverCase {
    const char* name;
    std::function<void(BriselReceiverBlockImage&)> change;
    BriselWorkspaceInputError expected;
};

TEST(WorkspaceInputBlocks, ReceiverBlockValidation) {
    // Expected pairs: a layout mismatch or out-of-range field gives {2, 13}, a zero or odd
    // sequence gives {7, 13}, and a valid block gives {0, 0}. A failed reply may carry a code and
    // system error, but reply 1 with either set is refused.
    const ReceiverCase cases[] = {
        {"valid", [](auto&) {}, {0, 0}},
        {"valid failed reply", [](auto& b) { b[kReceiverReply] = 3, b[kReceiverCode] = 11, b[kReceiverSystemError] = 5; }, {0, 0}},
        {"magic in reading order", [](auto& b) { b[kBlockMagic] = MagicInReadingOrder(); }, {2, 13}},
        {"version 2", [](auto& b) { b[kBlockVersion] = 2; }, {2, 13}},
        {"session size", [](auto& b) { b[kBlockSize] = 104; }, {2, 13}},
        {"zero sequence", [](auto& b) { b[kBlockSequence] = 0; }, {7, 13}},
        {"odd sequence", [](auto& b) { b[kBlockSequence] = 5; }, {7, 13}},
        {"receiver pid 0", [](auto& b) { b[kReceiverPid] = 0; }, {2, 13}},
        {"receiver pid above 32 bits", [](auto& b) { b[kReceiverPid] = 0x100000000ull; }, {2, 13}},
        {"photoshop creation 0", [](auto& b) { b[kReceiverPhotoshopCreationTime] = 0; }, {2, 13}},
        {"generation 0", [](auto& b) { b[kReceiverGeneration] = 0; }, {2, 13}},
        {"state 3", [](auto& b) { b[kReceiverState] = 3; }, {2, 13}},
        {"reply 2", [](auto& b) { b[kReceiverReply] = 2; }, {2, 13}},
        {"code 12", [](auto& b) { b[kReceiverCode] = 12; }, {2, 13}},
        {"acknowledged with a code", [](auto& b) { b[kReceiverReply] = 1, b[kReceiverCode] = 4; }, {2, 13}},
        {"acknowledged with a system error", [](auto& b) { b[kReceiverReply] = 1, b[kReceiverSystemError] = 5; }, {2, 13}},
    };
    for (const ReceiverCase& c : cases) {
        SCOPED_TRACE(c.name);
        BriselReceiverBlockImage block = ValidReceiverBlock();
        c.change(block);
        // The error starts at {99, 99}, so success must write {0, 0} and cannot leave the error
        // untouched.
        BriselWorkspaceInputError error{99, 99};
        EXPECT_EQ(BriselValidateReceiverBlock(block, &error), c.expected.code == 0);
        EXPECT_EQ(error, c.expected);
    }
}

TEST(WorkspaceInputBlocks, ReceiverHandoffMustBeOfThisPhotoshopByAValidPublisher) {
    // With serial 0, a stray handoff pid still passes. Once a serial is set, the handoff host must
    // match the key, or the result is {1, 13}, and the publisher identity must be nonzero, or the
    // result is {1, 87}.
    const ReceiverCase cases[] = {
        {"no handoff", [](auto& b) { b[kReceiverHandoffPhotoshopPid] = 1; }, {0, 0}},
        {"handoff of this photoshop",
         [](auto& b) {
             b[kReceiverHandoffSerial] = 3, b[kReceiverHandoffPhotoshopPid] = kKey.pid,
             b[kReceiverHandoffPhotoshopCreationTime] = kKey.creationTime, b[kReceiverHandoffPublisherPid] = 9,
             b[kReceiverHandoffPublisherCreationTime] = 1;
         },
         {0, 0}},
        {"handoff of another photoshop",
         [](auto& b) {
             b[kReceiverHandoffSerial] = 3, b[kReceiverHandoffPhotoshopPid] = kKey.pid + 1,
             b[kReceiverHandoffPhotoshopCreationTime] = kKey.creationTime, b[kReceiverHandoffPublisherPid] = 9,
             b[kReceiverHandoffPublisherCreationTime] = 1;
         },
         {1, 13}},
        {"handoff without a publisher",
         [](auto& b) {
             b[kReceiverHandoffSerial] = 3, b[kReceiverHandoffPhotoshopPid] = kKey.pid,
             b[kReceiverHandoffPhotoshopCreationTime] = kKey.creationTime;
         },
         {1, 87}},
    };
    for (const ReceiverCase& c : cases) {
        SCOPED_TRACE(c.name);
        BriselReceiverBlockImage block = ValidReceiverBlock();
        c.change(block);
        BriselWorkspaceInputError error;
        EXPECT_EQ(BriselCheckReceiverHandoffIdentity(block, kKey, &error), c.expected.code == 0);
        EXPECT_EQ(error, c.expected);
    }
}

TEST(WorkspaceInputBlocks, SessionBlockValidation) {
    struct Case {
        const char* name;
        std::function<void(BriselSessionBlockImage&)> change;
        BriselWorkspaceInputError expected;
    };
    // A session for a different host pid or creation time gives {1, 13}, and a missing publisher
    // gives {1, 87}, the same pairs as the receiver handoff check; state 1 with serial 0 is
    // refused as malformed.
    const Case cases[] = {
        {"idle", [](auto&) {}, {0, 0}},
        {"handoff", [](auto& b) { b[kSessionState] = 2, b[kSessionSerial] = 1, b[kSessionPhase] = 4, b[kSessionCode] = 11; }, {0, 0}},
        {"magic in reading order", [](auto& b) { b[kBlockMagic] = MagicInReadingOrder(); }, {2, 13}},
        {"receiver size", [](auto& b) { b[kBlockSize] = 144; }, {2, 13}},
        {"odd sequence", [](auto& b) { b[kBlockSequence] = 3; }, {7, 13}},
        {"another photoshop", [](auto& b) { b[kSessionPhotoshopPid] = kKey.pid + 1; }, {1, 13}},
        {"another photoshop start", [](auto& b) { b[kSessionPhotoshopCreationTime] = 1; }, {1, 13}},
        {"publisher pid 0", [](auto& b) { b[kSessionPublisherPid] = 0; }, {1, 87}},
        {"publisher creation 0", [](auto& b) { b[kSessionPublisherCreationTime] = 0; }, {1, 87}},
        {"state 3", [](auto& b) { b[kSessionState] = 3; }, {2, 13}},
        {"phase 5", [](auto& b) { b[kSessionPhase] = 5; }, {2, 13}},
        {"code 12", [](auto& b) { b[kSessionCode] = 12; }, {2, 13}},
        {"handoff without a serial", [](auto& b) { b[kSessionState] = 1; }, {2, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BriselSessionBlockImage block = ValidSessionBlock();
        c.change(block);
        BriselWorkspaceInputError error{99, 99};
        EXPECT_EQ(BriselValidateSessionBlockFields(block, kKey, &error), c.expected.code == 0);
        EXPECT_EQ(error, c.expected);
    }
}

TEST(WorkspaceInputBlocks, ProcessIdentityOfRunningAndInvalidProcesses) {
    BriselProcessIdentity self;
    BriselWorkspaceInputError error;
    // This process must resolve to a nonzero creation time and be Running; the same pid with a
    // creation time one higher is judged to be another process.
    ASSERT_TRUE(BriselQueryProcessIdentity(::GetCurrentProcessId(), &self, &error));
    EXPECT_EQ(self.pid, ::GetCurrentProcessId());
    EXPECT_NE(self.creationTime, 0u);
    EXPECT_EQ(BriselCheckProcessIdentity(self, &error), BriselProcessFate::Running);
    EXPECT_EQ(BriselCheckProcessIdentity(BriselProcessIdentity{self.pid, self.creationTime + 1}, &error),
              BriselProcessFate::OtherCreationTime);
    // Pid 0, a pid above 32 bits and, below, a null output are all refused with {1, 87}.
    for (const std::uint64_t pid : {0ull, 0x100000000ull}) {
        EXPECT_FALSE(BriselQueryProcessIdentity(pid, &self, &error));
        EXPECT_EQ(error, (BriselWorkspaceInputError{1, 87}));
    }
    EXPECT_FALSE(BriselQueryProcessIdentity(::GetCurrentProcessId(), nullptr, &error));
    EXPECT_EQ(error, (BriselWorkspaceInputError{1, 87}));
}

// The system's answers to the waitable open and to the query-only open of one id.
class ScriptedProcessOpener final : public BriselProcessOpener {
public:
    BriselProcessLook waitable;
    BriselProcessLook queryOnly;
    mutable int queryOnlyLooks = 0;
    // The pid is ignored; each call returns the scripted answer for the kind of open requested and
    // counts query-only looks, so a test can prove the fallback open ran exactly when expected.
    BriselProcessLook Look(std::uint64_t, bool wait) const override {
        if (!wait) ++queryOnlyLooks;
        return wait ? waitable : queryOnly;
    }
};

BriselProcessLook RefusedLook(DWORD error) {
    BriselProcessLook look;
    look.openError = error;
    return look;
}

// Builds the look of a successful open that reports the given creation time and wait result.
BriselProcessLook OpenedLook(std::uint64_t creationTime, DWORD wait, DWORD waitError = 0) {
    return BriselProcessLook{true, 0, creationTime, wait, waitError};
}

TEST(WorkspaceInputBlocks, ProcessFateIsDecidedFromTheCreationTimeAccessDeniedIncluded) {
    constexpr std::uint64_t kRecorded = 1234;
    const BriselProcessIdentity recorded{42, kRecorded};
    // The waitable open decides from the creation time and wait result alone. Only
    // ERROR_ACCESS_DENIED there leads to a query-only open, which decides the same way; if that is
    // also denied, the fate is Inaccessible with the error kept. ERROR_INVALID_PARAMETER means
    // Gone, and other failures are Failed.
    const struct {
        const char* name;
        BriselProcessLook waitable;
        BriselProcessLook queryOnly;
        BriselProcessFate fate;
        BriselWorkspaceInputError error;
        bool askedQueryOnly;
    } cases[] = {
        {"the same process runs", OpenedLook(kRecorded, WAIT_TIMEOUT), {}, BriselProcessFate::Running, {0, 0}, false},
        {"the id names another process", OpenedLook(99, WAIT_TIMEOUT), {}, BriselProcessFate::OtherCreationTime, {0, 0}, false},
        {"it ended", OpenedLook(kRecorded, WAIT_OBJECT_0), {}, BriselProcessFate::Exited, {0, 0}, false},
        {"no process has the id", RefusedLook(ERROR_INVALID_PARAMETER), {}, BriselProcessFate::Gone, {0, 0}, false},
        {"the wait fails", OpenedLook(kRecorded, WAIT_FAILED, ERROR_INVALID_HANDLE), {}, BriselProcessFate::Failed,
         {1, ERROR_INVALID_HANDLE}, false},
        {"another failure to open", RefusedLook(ERROR_NOT_ENOUGH_MEMORY), {}, BriselProcessFate::Failed,
         {1, ERROR_NOT_ENOUGH_MEMORY}, false},
        {"no waiting, another process by its creation time", RefusedLook(ERROR_ACCESS_DENIED), OpenedLook(99, WAIT_TIMEOUT),
         BriselProcessFate::OtherCreationTime, {0, 0}, true},
        {"no waiting, the same process runs", RefusedLook(ERROR_ACCESS_DENIED), OpenedLook(kRecorded, WAIT_TIMEOUT),
         BriselProcessFate::Running, {0, 0}, true},
        {"no waiting, the same process ended", RefusedLook(ERROR_ACCESS_DENIED), OpenedLook(kRecorded, WAIT_OBJECT_0),
         BriselProcessFate::Exited, {0, 0}, true},
        {"no waiting, and the id vanished meanwhile", RefusedLook(ERROR_ACCESS_DENIED), RefusedLook(ERROR_INVALID_PARAMETER),
         BriselProcessFate::Gone, {0, 0}, true},
        {"not even a query: a process of another user", RefusedLook(ERROR_ACCESS_DENIED), RefusedLook(ERROR_ACCESS_DENIED),
         BriselProcessFate::Inaccessible, {1, ERROR_ACCESS_DENIED}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProcessOpener opener;
        opener.waitable = c.waitable;
        opener.queryOnly = c.queryOnly;
        BriselWorkspaceInputError error{99, 99};
        EXPECT_EQ(BriselCheckProcessIdentity(recorded, &error, opener), c.fate);
        EXPECT_EQ(error, c.error);
        // The fallback must run exactly when the waitable open was denied access, and never after
        // any other outcome.
        EXPECT_EQ(opener.queryOnlyLooks, c.askedQueryOnly ? 1 : 0);
    }
}

}  // namespace
}  // namespace brisel
