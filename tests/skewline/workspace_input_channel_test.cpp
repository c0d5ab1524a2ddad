// The workspace input channel across processes: receivers in processes of their own, the sibling
// plug-in's publisher and an independent reader of the receiver block (tests/stand_ins).

#include "native/skewline/workspace_input_endpoint.h"
#include "native/skewline/workspace_input_session.h"
#include "tests/skewline/channel_fixture.h"

#include <aclapi.h>

#include <gtest/gtest.h>

namespace brisel::test {
namespace {

using Json = nlohmann::json;

// Asks a scripted receiver for its pending failure and expects one to have been taken. The reply's
// code and system fields become an error value, with a missing field read as 0.
BriselWorkspaceInputError TakeFailureOf(ScriptedProcess& receiver) {
    const Json failure = receiver.Send("failure");
    EXPECT_TRUE(failure.value("taken", false));
    return BriselWorkspaceInputError{failure.value("code", 0ull), failure.value("system", 0ull)};
}

// The ChannelTest base supplies key_, testId_ and the process starters. This fixture only adds a
// checked read of the receiver block.
class WorkspaceInputChannel : public ChannelTest {
protected:
    // Sends "read-receiver" to whichever process serves as reader, which is the publisher in these
    // tests. A reply without "ok" is reported as a non-fatal failure with the whole reply dumped,
    // and the block is still returned so the caller's expectations run.
    Json Read(ScriptedProcess& reader) {
        const Json block = reader.Send("read-receiver");
        EXPECT_TRUE(block.value("ok", false)) << block.dump();
        return block;
    }
};

// While the first receiver lives, a second one is refused: its first poll gives 3 and error {4,
// 183}, and the block still names the first receiver.
TEST_F(WorkspaceInputChannel, SecondReceiverIsRefusedWhileTheFirstLives) {
    auto publisher = StartPublisher();
    auto first = StartReceiver();
    ASSERT_EQ(first->Send("poll"), (Json{{"result", 0}, {"active", false}}));

    // The independent reader sees the first receiver listening, written in the documented layout.
    const Json block = Read(*publisher);
    EXPECT_EQ(block["magicBytes"], "1SESIWVQ");
    EXPECT_EQ(block["version"], 1);
    EXPECT_EQ(block["size"], 144);
    // After a completed write the sequence is nonzero and even.
    // ReceiverBlockLeftHalfWrittenIsRejected makes it odd by adding one, and the next receiver is
    // then rejected.
    EXPECT_NE(block["sequence"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(block["sequence"].get<std::uint64_t>() % 2, 0u);
    EXPECT_EQ(block["receiverPid"], first->ProcessId());
    EXPECT_NE(block["receiverCreationTime"], 0);
    // The block records the identity in key_ that both sides were started with.
    EXPECT_EQ(block["photoshopPid"], key_.pid);
    EXPECT_EQ(block["photoshopCreationTime"], key_.creationTime);
    // Generation 1 is the first receiver; each takeover in the next test raises it to 2.
    EXPECT_EQ(block["generation"], 1);
    EXPECT_EQ(block["state"], 1);
    EXPECT_EQ(block["handoffSerial"], 0);
    EXPECT_EQ(block["reply"], 0);

    auto second = StartReceiver();
    EXPECT_EQ(second->Send("poll")["result"], 3);
    // The refusal is taken as a failure once. Afterwards polls keep answering 3 and report the
    // handoff active, so the refused receiver never gets the input.
    EXPECT_EQ(TakeFailureOf(*second), (BriselWorkspaceInputError{4, 183}));
    EXPECT_EQ(second->Send("poll"), (Json{{"result", 3}, {"active", true}}));
    EXPECT_EQ(Read(*publisher)["receiverPid"], first->ProcessId());
}

// How the first receiver goes, and whether the test still holds its process handle (an exited
// process that can still be opened) or not (its id names no process any more).
enum class Departure { Retired, ExitedStillOpenable, CrashedAndGone };

TEST_F(WorkspaceInputChannel, NextReceiverTakesOverWithTheNextGeneration) {
    // Each departure runs under a fresh test id. Object names come from the key and the test id,
    // so the rounds share no objects.
    for (const Departure departure : {Departure::Retired, Departure::ExitedStillOpenable, Departure::CrashedAndGone}) {
        SCOPED_TRACE(static_cast<int>(departure));
        testId_ = NewTestId();
        auto publisher = StartPublisher();
        auto first = StartReceiver();
        ASSERT_EQ(first->Send("poll")["result"], 0);
        // The publisher keeps the receiver block open, so it outlives its writer.
        ASSERT_EQ(Read(*publisher)["generation"], 1);

        if (departure == Departure::Retired) {
            // A clean exit retires the block: state 2, reply 3, code 8, no system error.
            EXPECT_EQ(first->Send("exit")["ok"], true);
            EXPECT_EQ(first->WaitForExit(), 0u);
            const Json retired = Read(*publisher);
            EXPECT_EQ(retired["state"], 2);
            EXPECT_EQ(retired["reply"], 3);
            EXPECT_EQ(retired["code"], 8);
            EXPECT_EQ(retired["systemError"], 0);
        } else {
            // A crash leaves the block in state 1. In the CrashedAndGone case, dropping first
            // releases the test's handle, so the id no longer names a process.
            first->Send("crash");
            first->WaitForExit();
            EXPECT_EQ(Read(*publisher)["state"], 1);  // nobody retired it
            if (departure == Departure::CrashedAndGone) first.reset();
        }

        // In all three cases the next receiver attaches on its first poll and writes its own id
        // with generation 2.
        auto next = StartReceiver();
        ASSERT_EQ(next->Send("poll"), (Json{{"result", 0}, {"active", false}}));
        const Json block = Read(*publisher);
        EXPECT_EQ(block["receiverPid"], next->ProcessId());
        EXPECT_EQ(block["generation"], 2);
        EXPECT_EQ(block["state"], 1);
    }
}

// Answers "access denied" for one process id, as the system does once the id names a process of
// another user; every other id is looked up in the system.
class DeniedProcessOpener final : public BriselProcessOpener {
public:
    std::uint64_t deniedPid = 0;
    BriselProcessLook queryOnly;  // what the query-only open of that id gives
    // Every id other than deniedPid goes to the system opener. For deniedPid, a waitable open
    // fails with ERROR_ACCESS_DENIED and a query-only open returns queryOnly.
    BriselProcessLook Look(std::uint64_t pid, bool waitable) const override {
        if (pid != deniedPid) return BriselSystemProcessOpener().Look(pid, waitable);
        if (waitable) return BriselProcessLook{false, ERROR_ACCESS_DENIED};
        return queryOnly;
    }
};

// A receiver that crashed leaves its block listening; its id may then name a process we may not
// open. Its recorded creation time decides: another process (or none we may even query) lets the
// next receiver take over, while the recorded one still running keeps the block.
TEST_F(WorkspaceInputChannel, ReceiverWhoseIdNowNamesAProcessWeMayNotOpen) {
    // Each case picks whether the query-only look succeeds and, if it does, whether it reports the
    // recorded creation time or one past it.
    const struct {
        const char* name;
        bool queryAllowed;
        bool sameCreationTime;
        int result;
        BriselWorkspaceInputError error;
    } cases[] = {
        {"not even a query", false, false, 0, {0, 0}},
        {"another creation time", true, false, 0, {0, 0}},
        {"the recorded receiver", true, true, 3, {4, 183}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testId_ = NewTestId();
        auto publisher = StartPublisher();
        auto first = StartReceiver();
        ASSERT_TRUE(publisher && first);
        ASSERT_EQ(first->Send("poll")["result"], 0);
        const Json before = Read(*publisher);
        first->Send("crash");
        first->WaitForExit();
        first.reset();

        DeniedProcessOpener opener;
        opener.deniedPid = before["receiverPid"].get<std::uint64_t>();
        const std::uint64_t recorded = before["receiverCreationTime"].get<std::uint64_t>();
        // Only the third case reports exactly the crashed receiver's recorded creation time. The
        // other allowed case reports recorded + 1, which names some other process.
        opener.queryOnly = c.queryAllowed
                               ? BriselProcessLook{true, 0, c.sameCreationTime ? recorded : recorded + 1, WAIT_TIMEOUT, 0}
                               : BriselProcessLook{false, ERROR_ACCESS_DENIED};
        // The endpoint is built in this test process with the denying opener. A takeover therefore
        // writes this process's id into the block.
        BriselWorkspaceInputEndpoint next(key_, BriselWorkspaceInputRole::Receiver, testId_, opener);
        EXPECT_EQ(next.Attach(), c.result);
        EXPECT_EQ(next.LastError(), c.error);
        const Json block = Read(*publisher);
        // Result 0 means the takeover happened and the generation went to 2. Otherwise the block
        // still names the denied id at generation 1.
        if (c.result == 0) {
            EXPECT_EQ(block["receiverPid"], ::GetCurrentProcessId());
            EXPECT_EQ(block["generation"], 2);
        } else {
            EXPECT_EQ(block["receiverPid"], opener.deniedPid);
            EXPECT_EQ(block["generation"], 1);
        }
    }
}

// Opens the receiver block of this test for writing, as a faulty peer could.
ScopedMappedView OpenReceiverBlockForWriting(const BriselProcessIdentity& key, const std::wstring& test_id,
                                             ScopedHandle* mapping) {
    // The names derive from the same key and test id, so this opens the mapping the receiver
    // created. If the mapping cannot be opened, an empty view is returned and the caller's
    // ASSERT_TRUE(view) stops the test.
    const BriselWorkspaceInputNames names = BriselMakeWorkspaceInputNames(key, test_id);
    mapping->Reset(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, names.receiverBlock.c_str()));
    if (!*mapping) return ScopedMappedView();
    return ScopedMappedView(::MapViewOfFile(mapping->Get(), FILE_MAP_WRITE, 0, 0, kBriselReceiverBlockSize));
}

TEST_F(WorkspaceInputChannel, ReceiverBlockLeftHalfWrittenIsRejected) {
    auto publisher = StartPublisher();
    auto first = StartReceiver();
    ASSERT_EQ(first->Send("poll")["result"], 0);
    ASSERT_EQ(Read(*publisher)["state"], 1);
    first->Send("crash");
    first->WaitForExit();

    ScopedHandle mapping;
    ScopedMappedView view = OpenReceiverBlockForWriting(key_, testId_, &mapping);
    ASSERT_TRUE(view);
    // The first receiver crashed after a completed write, so the sequence is even. Adding one
    // makes it odd, as if a writer had stopped mid-update, and the next receiver fails with {7,
    // 13}.
    static_cast<std::uint64_t*>(view.Get())[kBlockSequence] += 1;

    auto next = StartReceiver();
    EXPECT_EQ(next->Send("poll")["result"], 3);
    EXPECT_EQ(TakeFailureOf(*next), (BriselWorkspaceInputError{7, 13}));
}

struct RejectedSessionCase {
    const char* name;
    // "@poll" is not sent to the publisher; the loop below turns it into a session poll between
    // commands.
    std::vector<std::string> publisherCommands;  // after "create" and one poll of the receiver
    BriselWorkspaceInputError expected;
};

TEST_F(WorkspaceInputChannel, RejectedSessionBlocksFailTheReceiverWithTheirCodes) {
    // Written to word 0, this value puts the magic's bytes in the opposite order, which is
    // rejected with {2, 13} rather than accepted.
    const std::uint64_t magic_in_reading_order = 0x3153455349575651ull;  // "QVWISES1" byte by byte
    const RejectedSessionCase cases[] = {
        {"magic in reading order", {"poke 0=" + std::to_string(magic_in_reading_order)}, {2, 13}},
        {"torn write", {"poke 3=3"}, {7, 13}},
        {"another photoshop", {"poke 4=" + std::to_string(key_.pid + 1)}, {1, 13}},
        {"handoff without a serial", {"poke 9=1"}, {2, 13}},
        {"phase out of range", {"poke 10=5"}, {2, 13}},
        {"serial went back", {"begin", "begin", "@poll", "poke 8=1"}, {9, 0}},
        {"publisher died during a handoff", {"begin", "crash"}, {8, 0}},
    };
    // Each case uses a fresh test id, publisher and session. The session's first poll attaches
    // before the case's commands corrupt or end the session block.
    for (const RejectedSessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        testId_ = NewTestId();
        auto publisher = StartPublisher();
        BriselWorkspaceInputSession session(key_, testId_);
        ASSERT_EQ(session.Poll(), 0);
        ASSERT_FALSE(session.IsHandoffActive());
        for (const std::string& command : c.publisherCommands) {
            if (command == "@poll") {
                ASSERT_EQ(session.Poll(), 0);
            } else {
                publisher->Send(command);
            }
        }
        // The crash case waits for the publisher to be gone, so the final poll sees a dead
        // publisher instead of racing its exit.
        if (c.expected.code == 8) publisher->WaitForExit();
        // Every rejection looks the same to the caller: the poll gives 3, the handoff stays
        // active, and the failure is taken exactly once. Later polls keep answering 3.
        EXPECT_EQ(session.Poll(), 3);
        EXPECT_TRUE(session.IsHandoffActive());
        BriselWorkspaceInputError error;
        ASSERT_TRUE(session.TakeFailure(&error));
        EXPECT_EQ(error, c.expected);
        EXPECT_FALSE(session.TakeFailure(&error));
        EXPECT_EQ(session.Poll(), 3);

        // The failure is published where the plug-in reads it.
        auto reader = c.expected.code == 8 ? StartPublisher(false) : std::move(publisher);
        const Json block = Read(*reader);
        EXPECT_EQ(block["reply"], 3);
        EXPECT_EQ(block["code"], c.expected.code);
        EXPECT_EQ(block["systemError"], c.expected.system);
    }
}

// Once the publisher abandons the rendezvous, every later lock gives 3. The first lock reports
// system error 128 and the next one 735, so callers see different system values on successive
// locks.
TEST_F(WorkspaceInputChannel, AbandonedRendezvousFailsEveryLaterLock) {
    auto publisher = StartPublisher();
    BriselWorkspaceInputEndpoint endpoint(key_, BriselWorkspaceInputRole::Receiver, testId_);
    ASSERT_EQ(endpoint.LockRendezvous().Result(), 0);  // opens it, so it outlives the publisher
    publisher->Send("abandon");
    publisher->WaitForExit();

    EXPECT_EQ(endpoint.LockRendezvous().Result(), 3);
    EXPECT_EQ(endpoint.LastError(), (BriselWorkspaceInputError{6, 128}));
    EXPECT_EQ(endpoint.LockRendezvous().Result(), 3);
    EXPECT_EQ(endpoint.LastError(), (BriselWorkspaceInputError{6, 735}));
}

TEST_F(WorkspaceInputChannel, PhotoshopThatHasExitedCannotBeAttached) {
    auto ended = StartPublisher(false);
    // The host identity is taken from a publisher's greeting, so it names a process that existed
    // and has since exited.
    const BriselProcessIdentity photoshop{ended->Greeting()["pid"].get<std::uint64_t>(),
                                          ended->Greeting()["creationTime"].get<std::uint64_t>()};
    ended->Send("exit");
    ended->WaitForExit();  // the handle stays open: the process can still be looked at

    BriselWorkspaceInputSession session(photoshop, testId_);
    // Attaching to an exited host fails with {8, 0}. Retire still answers 0 after that failed
    // attach.
    EXPECT_EQ(session.Poll(), 3);
    BriselWorkspaceInputError error;
    ASSERT_TRUE(session.TakeFailure(&error));
    EXPECT_EQ(error, (BriselWorkspaceInputError{8, 0}));
    EXPECT_EQ(session.Retire(), 0);
}

// The channel's objects grant the current user, and nobody else, access.
std::vector<std::vector<unsigned char>> AllowedSids(HANDLE object) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::vector<std::vector<unsigned char>> sids;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                          &descriptor) != ERROR_SUCCESS) {
        ADD_FAILURE() << "GetSecurityInfo failed";
        return sids;
    }
    // A null DACL yields no entries, so the caller's comparison against the user's single SID
    // fails.
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        // An entry GetAce cannot fetch is skipped and so is missing from the result.
        if (!::GetAce(dacl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        EXPECT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
        // The SID is read as if from an access-allowed entry even when the type check above
        // failed; that check only reports the mismatch.
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        const auto* bytes = static_cast<const unsigned char*>(sid);
        sids.emplace_back(bytes, bytes + ::GetLengthSid(sid));
    }
    ::LocalFree(descriptor);
    return sids;
}

// Reads the user SID from this process's token into a fixed 256-byte buffer. If the query fails,
// it returns empty, which the test asserts against.
std::vector<unsigned char> CurrentUserSid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    // The token handle is owned from here on, so it is closed on every return path.
    ScopedHandle owned(token);
    unsigned char buffer[256];
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

TEST_F(WorkspaceInputChannel, ObjectsGrantOnlyTheCurrentUser) {
    BriselWorkspaceInputSession session(key_, testId_);
    // The first poll creates the channel's objects, so they exist to be opened by name.
    ASSERT_EQ(session.Poll(), 0);
    const BriselWorkspaceInputNames names = BriselMakeWorkspaceInputNames(key_, testId_);
    const std::vector<unsigned char> user = CurrentUserSid();
    ASSERT_FALSE(user.empty());
    ScopedHandle lease(::OpenMutexW(READ_CONTROL, FALSE, names.receiverLease.c_str()));
    ScopedHandle rendezvous(::OpenMutexW(READ_CONTROL, FALSE, names.rendezvous.c_str()));
    ScopedHandle block(::OpenFileMappingW(READ_CONTROL, FALSE, names.receiverBlock.c_str()));
    // Each object is opened with READ_CONTROL only, and its DACL must hold exactly one entry: the
    // current user's SID.
    for (HANDLE object : {lease.Get(), rendezvous.Get(), block.Get()}) {
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(AllowedSids(object), std::vector<std::vector<unsigned char>>{user});
    }
}

}  // namespace
}  // namespace brisel::test
