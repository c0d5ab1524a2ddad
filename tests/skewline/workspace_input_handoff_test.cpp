// The HUD's receiver session answering the sibling plug-in's handoffs, read back through the
// independent reader of the receiver block.

#include "native/skewline/workspace_input_session.h"
#include "tests/skewline/channel_fixture.h"

#include <gtest/gtest.h>

namespace brisel::test {
namespace {

using Json = nlohmann::json;

// Members initialize in declaration order after the base, so the publisher is running before the
// session is constructed with key_ and testId_.
class WorkspaceInputHandoff : public ChannelTest {
protected:
    Json Read() {
        const Json block = publisher_->Send("read-receiver");
        EXPECT_TRUE(block.value("ok", false)) << block.dump();
        return block;
    }
    // Reads only the block's reply word, which is 0 while unanswered, 1 once acknowledged and 3 on
    // failure.
    std::uint64_t Reply() { return Read()["reply"].get<std::uint64_t>(); }

    // Publishes a new handoff and lets the session take it.
    BriselWorkspaceInputHandoff Begin() {
        publisher_->Send("begin");
        // Callers poll once before Begin, so this poll takes the newly published handoff rather
        // than attaching.
        EXPECT_EQ(session_->Poll(), 0);
        EXPECT_TRUE(session_->IsHandoffActive());
        BriselWorkspaceInputHandoff handoff;
        EXPECT_TRUE(session_->TakeHandoffRequest(&handoff));
        return handoff;
    }

    std::unique_ptr<ScriptedProcess> publisher_ = StartPublisher();
    std::unique_ptr<BriselWorkspaceInputSession> session_ = std::make_unique<BriselWorkspaceInputSession>(key_, testId_);
};

// A session starts with the handoff active. Its first successful poll clears it, whether or not a
// publisher exists.
TEST_F(WorkspaceInputHandoff, InputBelongsToTheWorkspaceUntilTheFirstLook) {
    EXPECT_TRUE(session_->IsHandoffActive());
    EXPECT_EQ(session_->Poll(), 0);
    EXPECT_FALSE(session_->IsHandoffActive());

    // Without any publisher at all the HUD keeps its input as well.
    testId_ = NewTestId();
    BriselWorkspaceInputSession alone(key_, testId_);
    EXPECT_TRUE(alone.IsHandoffActive());
    EXPECT_EQ(alone.Poll(), 0);
    EXPECT_FALSE(alone.IsHandoffActive());
}

TEST_F(WorkspaceInputHandoff, AcknowledgedOnlyAfterBothReleaseAndConfirmation) {
    // Both rounds share one session and publisher. The second round relies on the "end" at the
    // bottom of the first to return the input.
    for (const bool release_first : {true, false}) {
        SCOPED_TRACE(release_first ? "release first" : "confirmation first");
        ASSERT_EQ(session_->Poll(), 0);
        const BriselWorkspaceInputHandoff handoff = Begin();
        EXPECT_EQ(handoff.photoshopPid, key_.pid);
        EXPECT_EQ(handoff.photoshopCreationTime, key_.creationTime);
        EXPECT_EQ(handoff.publisherPid, publisher_->ProcessId());
        EXPECT_NE(handoff.serial, 0u);
        EXPECT_EQ(handoff.receiverPid, ::GetCurrentProcessId());
        EXPECT_EQ(handoff.receiverGeneration, 1u);
        BriselWorkspaceInputHandoff again;
        // A handoff request can be taken only once.
        EXPECT_FALSE(session_->TakeHandoffRequest(&again));

        Json block = Read();
        EXPECT_EQ(block["handoffSerial"], handoff.serial);
        EXPECT_EQ(block["handoffPublisherPid"], handoff.publisherPid);
        EXPECT_EQ(block["handoffPhotoshopPid"], key_.pid);
        EXPECT_EQ(block["reply"], 0);

        if (release_first) {
            session_->AcknowledgeHudRelease(handoff);
        } else {
            session_->CompleteHandoff(handoff, BriselWorkspaceInputError{});
        }
        // After only one of the two calls, the reply stays 0. Only the second call makes it 1.
        EXPECT_EQ(Reply(), 0u);
        if (release_first) {
            session_->CompleteHandoff(handoff, BriselWorkspaceInputError{});
        } else {
            session_->AcknowledgeHudRelease(handoff);
        }
        block = Read();
        EXPECT_EQ(block["reply"], 1);
        EXPECT_EQ(block["code"], 0);

        // A phase change of the same handoff is no new handoff and keeps the answer.
        publisher_->Send("phase 3");
        EXPECT_EQ(session_->Poll(), 0);
        EXPECT_FALSE(session_->TakeHandoffRequest(&again));
        EXPECT_EQ(Reply(), 1u);

        // The plug-in ends the handoff: the answer is cleared and the input comes back.
        publisher_->Send("end");
        EXPECT_EQ(session_->Poll(), 0);
        EXPECT_FALSE(session_->IsHandoffActive());
        block = Read();
        EXPECT_EQ(block["handoffSerial"], 0);
        EXPECT_EQ(block["reply"], 0);
        EXPECT_EQ(block["state"], 1);
    }
}

// Acknowledgements for another generation, or for a default handoff, do not count. After
// completion the reply stays 0 until the matching acknowledgement arrives.
TEST_F(WorkspaceInputHandoff, AnswersForAnotherHandoffAreIgnored) {
    ASSERT_EQ(session_->Poll(), 0);
    const BriselWorkspaceInputHandoff handoff = Begin();
    BriselWorkspaceInputHandoff other_generation = handoff;
    other_generation.receiverGeneration += 1;
    BriselWorkspaceInputHandoff none;
    session_->AcknowledgeHudRelease(other_generation);
    session_->AcknowledgeHudRelease(none);
    session_->CompleteHandoff(handoff, BriselWorkspaceInputError{});
    EXPECT_EQ(Reply(), 0u);
    session_->AcknowledgeHudRelease(handoff);
    EXPECT_EQ(Reply(), 1u);
}

TEST_F(WorkspaceInputHandoff, ProtocolFailureFailsThatHandoffOnly) {
    ASSERT_EQ(session_->Poll(), 0);
    const BriselWorkspaceInputHandoff first = Begin();
    session_->AcknowledgeHudRelease(first);
    // Completing with an error answers 3 with that code, even though the release was acknowledged.
    session_->CompleteHandoff(first, BriselWorkspaceInputError{11, 0});
    Json block = Read();
    EXPECT_EQ(block["reply"], 3);
    EXPECT_EQ(block["code"], 11);
    BriselWorkspaceInputError failure;
    ASSERT_TRUE(session_->TakeFailure(&failure));
    EXPECT_EQ(failure, (BriselWorkspaceInputError{11, 0}));
    EXPECT_FALSE(session_->TakeFailure(&failure));
    // A failed handoff keeps the input away from the workspace until the publisher ends it.
    EXPECT_TRUE(session_->IsHandoffActive());

    publisher_->Send("end");
    EXPECT_EQ(session_->Poll(), 0);
    EXPECT_FALSE(session_->IsHandoffActive());
    // The next handoff has a higher serial and a cleared reply, and it succeeds with the calls in
    // the other order.
    const BriselWorkspaceInputHandoff second = Begin();
    EXPECT_GT(second.serial, first.serial);
    EXPECT_EQ(Reply(), 0u);
    session_->CompleteHandoff(second, BriselWorkspaceInputError{});
    session_->AcknowledgeHudRelease(second);
    block = Read();
    EXPECT_EQ(block["reply"], 1);
    EXPECT_EQ(block["code"], 0);
}

TEST_F(WorkspaceInputHandoff, BusyRendezvousPostponesAttachAndRetirement) {
    // While the publisher holds the rendezvous lock, Poll and Retire answer 1 and change nothing.
    // Once it is unlocked they proceed.
    ASSERT_EQ(publisher_->Send("lock")["ok"], true);
    EXPECT_EQ(session_->Poll(), 1);
    EXPECT_TRUE(session_->IsHandoffActive());
    publisher_->Send("unlock");
    ASSERT_EQ(session_->Poll(), 0);

    publisher_->Send("lock");
    EXPECT_EQ(session_->Retire(), 1);
    EXPECT_TRUE(session_->IsHandoffActive());
    publisher_->Send("unlock");
    EXPECT_EQ(session_->Retire(), 0);
    // A second Retire also answers 0. A poll after retirement answers 3.
    EXPECT_EQ(session_->Retire(), 0);
    EXPECT_EQ(session_->Poll(), 3);

    // Retirement leaves the same record as a receiver that exits cleanly: state 2, reply 3, code
    // 8.
    const Json block = Read();
    EXPECT_EQ(block["state"], 2);
    EXPECT_EQ(block["reply"], 3);
    EXPECT_EQ(block["code"], 8);
    EXPECT_EQ(block["systemError"], 0);
}

TEST_F(WorkspaceInputHandoff, RetirementDuringAHandoffKeepsItsRecord) {
    ASSERT_EQ(session_->Poll(), 0);
    const BriselWorkspaceInputHandoff handoff = Begin();
    ASSERT_EQ(Read()["state"], 1);  // the reader keeps the block open once it has read it
    session_.reset();               // the destructor retires
    const Json block = Read();
    EXPECT_EQ(block["state"], 2);
    EXPECT_EQ(block["reply"], 3);
    EXPECT_EQ(block["code"], 8);
    // Retirement in the middle of a handoff keeps the handoff's serial in the block.
    EXPECT_EQ(block["handoffSerial"], handoff.serial);
}

TEST_F(WorkspaceInputHandoff, RetireWithoutAttachWritesNothing) {
    // A session that never polled has nothing to retire. Retire answers 0, the handoff stays
    // active, and no receiver block exists.
    EXPECT_EQ(session_->Retire(), 0);
    EXPECT_TRUE(session_->IsHandoffActive());
    EXPECT_EQ(publisher_->Send("read-receiver")["absent"], true);
}

}  // namespace
}  // namespace brisel::test
