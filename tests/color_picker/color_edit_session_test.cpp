/*
 * Exercises the colour edit session: which owner may hold an edit, how commits and host operations
 * become requests to a command sink, and how operation results and host colour snapshots settle or
 * drop what is pending. A fake sink numbers requests and merges mergeable keyboard commits, and
 * SessionRig wires a session to that sink and collects its log lines. Most tests call Connect
 * first, so the session has a connection and a known foreground. After that they check Revision,
 * Current, Confirmed and the pending lists against sequence numbers the fake sink hands out from
 * 1.
 */
#include "native/color_picker/color_edit_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

// A command queue in miniature: numbers requests and merges keyboard steps into the last queued
// step of the same connection while it has not been taken for sending.
class FakeCommandSink : public BriselCommandSink {
public:
    // A nonzero refuseWith is returned as is, before any queue is touched, so a refused request
    // never appears in queued or sent.
    int Enqueue(const BriselPluginRequest& request, std::uint64_t* seqOut) override {
        if (refuseWith != 0) {
            return refuseWith;
        }
        // Merging needs the incoming and the last queued request to both be mergeable colour
        // commits of the same nonzero connection. The last one's colour is then overwritten in
        // place and its seq returned. Nothing is added to sent, so a merged step keeps the seq of
        // the first.
        if (request.type == kBriselRequestColorCommit && request.mergeWithQueued && request.connectionId != 0 &&
            !queued.empty()) {
            BriselPluginRequest& last = queued.back();
            if (last.type == kBriselRequestColorCommit && last.mergeWithQueued &&
                last.connectionId == request.connectionId) {
                last.oklchL = request.oklchL;
                last.oklchC = request.oklchC;
                last.oklchH = request.oklchH;
                last.rgbR = request.rgbR;
                last.rgbG = request.rgbG;
                last.rgbB = request.rgbB;
                *seqOut = last.seq;
                return kBriselEnqueueAccepted;
            }
        }
        // A request that is not merged gets the next number, starting at 1. queued holds what the
        // worker has not taken yet, while sent keeps every distinct request ever accepted.
        BriselPluginRequest copy = request;
        copy.seq = nextSeq++;
        queued.push_back(copy);
        sent.push_back(copy);
        if (seqOut != nullptr) {
            *seqOut = copy.seq;
        }
        return kBriselEnqueueAccepted;
    }
    // The worker takes everything queued so far.
    void TakeAll() { queued.clear(); }

    // Tests may set this to test sequence tracking with numbers other than 1.
    std::uint64_t nextSeq = 1;
    int refuseWith = 0;
    std::vector<BriselPluginRequest> queued;
    std::vector<BriselPluginRequest> sent;
};

// 8 is used throughout as a different connection, whose results and snapshots must be ignored.
constexpr std::uint64_t kConnection = 7;

BriselPickerColor Colour(double l, double c, double h) {
    return BriselPickerColorFromOklch({l, c, h}, {});
}

// The background is always white. The three counters are passed through as given, and the
// connection defaults to kConnection.
BriselColorStateSnapshot Snapshot(BriselRgb8 fg, std::uint64_t readVersion, std::uint64_t requestSeq,
                                  std::uint64_t commitSeq, std::uint64_t connection = kConnection) {
    BriselColorStateSnapshot snapshot;
    snapshot.foreground = {fg.r, fg.g, fg.b};
    snapshot.background = {255, 255, 255};
    snapshot.connectionId = connection;
    snapshot.readVersion = readVersion;
    snapshot.requestSeq = requestSeq;
    snapshot.commitSeq = commitSeq;
    return snapshot;
}

BriselOperationResult Result(std::uint64_t seq, std::int32_t kind, std::int32_t status,
                             std::uint64_t connection = kConnection) {
    BriselOperationResult result;
    result.seq = seq;
    result.kind = kind;
    result.status = status;
    result.connectionId = connection;
    return result;
}

struct SessionRig {
    // The sink and log are declared before the session, so they exist when the session is built
    // with &sink and a logger that captures this.
    SessionRig() : session(&sink, [this](std::string_view line) { log.emplace_back(line); }) {}
    // Copying is deleted because the logger captures this: a copy's session would write into the
    // original rig's log.
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    // Connected, with the host's foreground known.
    void Connect() {
        session.SetConnection(kConnection);
        // readVersion 1, requestSeq 1, commitSeq 0, accepted, with foreground 10, 20, 30. A
        // failing ASSERT here returns only from Connect, not from the calling test.
        session.ApplyColorStateSnapshot(Snapshot({10, 20, 30}, 1, 1, 0), true);
        ASSERT_TRUE(session.IsColorAvailable());
    }

    FakeCommandSink sink;
    std::vector<std::string> log;
    BriselColorEditSession session;
};

class ColorEditSessionTest : public ::testing::Test, public SessionRig {};

TEST_F(ColorEditSessionTest, RefusalsComeInOrderWithReasonAndOneLogLine) {
    // line is the exact expected log text, or nullptr when only the count of one line is checked.
    struct Case {
        const char* name;
        void (*setup)(SessionRig&);
        BriselColorEditOwner owner;
        BriselColorEditReason reason;
        const char* line;
    };
    const Case cases[] = {
        {"disconnected", [](SessionRig&) {}, kBriselColorEditOwnerPicker,
         kBriselColorEditReasonDisconnected,
         "reason=disconnected owner=picker source=pointer-commit connection=0 pending_colors=0 "
         "pending_host_operations=0"},
        {"unavailable", [](SessionRig& t) { t.session.SetConnection(kConnection); },
         kBriselColorEditOwnerSlider, kBriselColorEditReasonColorUnavailable, nullptr},
        {"reset pending after begin",
         [](SessionRig& t) {
             // A colour reset issued during an edit ends that edit and stays a pending host
             // operation, so the next commit is refused for it.
             t.Connect();
             ASSERT_TRUE(t.session.BeginEdit(kBriselColorEditOwnerPicker));
             ASSERT_TRUE(t.session.ResetDefaultColors());
         },
         kBriselColorEditOwnerPicker, kBriselColorEditReasonHostOperationPending,
         "reason=host_operation_pending owner=picker source=pointer-commit connection=7 pending_colors=0 "
         "pending_host_operations=1"},
        {"no edit", [](SessionRig& t) { t.Connect(); }, kBriselColorEditOwnerPicker,
         kBriselColorEditReasonNoActiveEdit, nullptr},
        {"wrong owner",
         [](SessionRig& t) {
             // The picker holds the edit, so the slider's BeginEdit is refused and its commit
             // counts as the wrong owner.
             t.Connect();
             ASSERT_TRUE(t.session.BeginEdit(kBriselColorEditOwnerPicker));
             ASSERT_FALSE(t.session.BeginEdit(kBriselColorEditOwnerSlider));
         },
         kBriselColorEditOwnerSlider, kBriselColorEditReasonWrongOwner,
         "reason=wrong_owner owner=slider source=pointer-commit connection=7 pending_colors=0 "
         "pending_host_operations=0"},
        {"queue full",
         [](SessionRig& t) {
             t.Connect();
             ASSERT_TRUE(t.session.BeginEdit(kBriselColorEditOwnerPicker));
             // The edit is valid, so the refusal comes only from the sink reporting no room.
             t.sink.refuseWith = kBriselEnqueueNoRoom;
         },
         kBriselColorEditOwnerPicker, kBriselColorEditReasonQueueRejected, nullptr},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh rig. The log is cleared after setup, so only the line written by
        // the refused commit is counted.
        SessionRig fixture;
        c.setup(fixture);
        fixture.log.clear();
        const std::uint64_t revision = fixture.session.Revision();
        const size_t sent = fixture.sink.sent.size();
        BriselColorEditReason reason = kBriselColorEditReasonNone;
        EXPECT_FALSE(fixture.session.Commit(c.owner, false, &reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        ASSERT_EQ(fixture.log.size(), 1u) << c.name;
        if (c.line != nullptr) {
            EXPECT_EQ(fixture.log[0], c.line) << c.name;
        }
        // A refusal must leave the revision unchanged and add nothing to sent.
        EXPECT_EQ(fixture.session.Revision(), revision) << c.name;
        EXPECT_EQ(fixture.sink.sent.size(), sent) << c.name;
    }

    // With no sink, the commit reports NoCommandSink and a reset also fails.
    BriselColorEditSession without_sink(nullptr, {});
    BriselColorEditReason reason = kBriselColorEditReasonNone;
    EXPECT_FALSE(without_sink.CommitColor(kBriselColorEditOwnerPicker, {}, false, kBriselColorCommitKeyboardAdjustment,
                                          &reason));
    EXPECT_EQ(reason, kBriselColorEditReasonNoCommandSink);
    EXPECT_FALSE(without_sink.ResetDefaultColors());
}

// Reasons with no text, such as None and values outside the enum (9, -1), map to an empty string.
// Key gives the snake-case name used in log lines.
TEST(ColorEditReasonText, TableAndOutOfRange) {
    EXPECT_EQ(BriselColorEditReasonText(kBriselColorEditReasonNone), "");
    EXPECT_EQ(BriselColorEditReasonText(kBriselColorEditReasonWrongOwner), "另一个调色操作正在进行，请先结束该操作。");
    EXPECT_EQ(BriselColorEditReasonText(kBriselColorEditReasonQueueRejected), "Photoshop 待处理命令已满，请稍候重试。");
    EXPECT_EQ(BriselColorEditReasonText(static_cast<BriselColorEditReason>(9)), "");
    EXPECT_EQ(BriselColorEditReasonText(static_cast<BriselColorEditReason>(-1)), "");
    EXPECT_EQ(BriselColorEditReasonKey(kBriselColorEditReasonAllocationFailed), "allocation_failed");
}

// A pointer commit that does not keep editing carries the exact OKLCH doubles, their 8-bit RGB and
// the connection. It is not mergeable, it ends the edit, and it stays pending under the sink's
// seq.
TEST_F(ColorEditSessionTest, CommitCarriesOklchRgbAndConnection) {
    Connect();
    const BriselPickerColor colour = Colour(0.62, 0.2, 30.0);
    ASSERT_TRUE(session.BeginEdit(kBriselColorEditOwnerPicker));
    session.UpdateEdit(kBriselColorEditOwnerPicker, colour);
    ASSERT_TRUE(session.Commit(kBriselColorEditOwnerPicker, false, nullptr));
    ASSERT_EQ(sink.sent.size(), 1u);
    const BriselPluginRequest& request = sink.sent[0];
    EXPECT_EQ(request.type, kBriselRequestColorCommit);
    EXPECT_EQ(request.oklchL, colour.oklchL);
    EXPECT_EQ(request.oklchC, colour.oklchC);
    EXPECT_EQ(request.oklchH, colour.oklchH);
    const BriselRgb8 rgb = BriselPickerColorToRgb8(colour);
    EXPECT_EQ(request.rgbR, rgb.r);
    EXPECT_EQ(request.rgbG, rgb.g);
    EXPECT_EQ(request.rgbB, rgb.b);
    EXPECT_EQ(request.connectionId, kConnection);
    EXPECT_FALSE(request.mergeWithQueued);
    EXPECT_FALSE(session.IsEditActive());
    EXPECT_EQ(session.Current(), colour);
    ASSERT_EQ(session.PendingCommits().size(), 1u);
    EXPECT_EQ(session.PendingCommits()[0].seq, request.seq);
}

TEST_F(ColorEditSessionTest, KeyboardStepsMergeIntoTheQueuedStep) {
    Connect();
    const BriselPickerColor first = Colour(0.5, 0.1, 100.0);
    const BriselPickerColor second = Colour(0.55, 0.1, 100.0);
    const BriselPickerColor third = Colour(0.6, 0.1, 100.0);
    // Two keyboard commits in a row: the second merges into the still-queued first, so both share
    // seq 1 and the pending entry holds the second colour.
    for (const BriselPickerColor& colour : {first, second}) {
        ASSERT_TRUE(session.BeginEdit(kBriselColorEditOwnerPicker));
        ASSERT_TRUE(session.CommitColor(kBriselColorEditOwnerPicker, colour, false,
                                        kBriselColorCommitKeyboardAdjustment, nullptr));
    }
    ASSERT_EQ(session.PendingCommits().size(), 1u);
    EXPECT_EQ(session.PendingCommits()[0].seq, 1u);
    EXPECT_EQ(session.PendingCommits()[0].color, second);
    ASSERT_EQ(sink.queued.size(), 1u);
    EXPECT_TRUE(sink.queued[0].mergeWithQueued);
    EXPECT_EQ(sink.queued[0].oklchL, second.oklchL);

    // Once the step is on its way, the next one is a request of its own.
    sink.TakeAll();
    ASSERT_TRUE(session.BeginEdit(kBriselColorEditOwnerPicker));
    ASSERT_TRUE(session.CommitColor(kBriselColorEditOwnerPicker, third, true, kBriselColorCommitKeyboardAdjustment,
                                    nullptr));
    ASSERT_EQ(session.PendingCommits().size(), 2u);
    EXPECT_EQ(session.PendingCommits()[1].seq, 2u);
    EXPECT_TRUE(session.IsEditActive());  // keepEditing
    EXPECT_EQ(session.Current(), third);
}

TEST_F(ColorEditSessionTest, FailedCommitFallsBackOnlyWhenNobodyEdits) {
    Connect();
    const BriselPickerColor confirmed = session.Confirmed();
    const BriselPickerColor committed = Colour(0.4, 0.1, 200.0);
    const BriselPickerColor dragging = Colour(0.45, 0.12, 210.0);
    ASSERT_TRUE(session.BeginEdit(kBriselColorEditOwnerPicker));
    // keepEditing true keeps the edit open, so the drag preview that follows is still owned by the
    // picker.
    ASSERT_TRUE(session.CommitColor(kBriselColorEditOwnerPicker, committed, true, kBriselColorCommitPointer, nullptr));
    session.UpdateEdit(kBriselColorEditOwnerPicker, dragging);
    const std::uint64_t revision = session.Revision();
    // The failed result removes the pending commit and bumps the revision once. Current keeps the
    // live drag until the edit ends, and only then falls back to the confirmed colour.
    EXPECT_TRUE(session.HandleOperationResult(Result(1, kBriselRequestColorCommit, kBriselOperationFailed)));
    EXPECT_EQ(session.Revision(), revision + 1);
    EXPECT_EQ(session.Current(), dragging);
    EXPECT_TRUE(session.PendingCommits().empty());
    session.EndEdit(kBriselColorEditOwnerPicker);
    EXPECT_EQ(session.Current(), confirmed);
}

TEST_F(ColorEditSessionTest, ResultsAreMatchedByConnectionSequenceAndKind) {
    Connect();
    ASSERT_TRUE(session.BeginEdit(kBriselColorEditOwnerSlider));
    ASSERT_TRUE(session.CommitColor(kBriselColorEditOwnerSlider, Colour(0.3, 0.05, 10.0), false,
                                    kBriselColorCommitPointer, nullptr));
    ASSERT_TRUE(session.ExchangeColors());  // seq 2
    struct Case {
        BriselOperationResult result;
        bool handled;
    };
    // The cases are: a result from connection 8; seq 9, which was never issued; seq 2 reported as
    // a reset although it was an exchange; seq 1 with a brush kind. Successes are handled but
    // leave the commit pending until a snapshot settles it.
    const Case cases[] = {
        {Result(1, kBriselRequestColorCommit, kBriselOperationFailed, 8), false},  // other connection
        {Result(9, kBriselRequestColorCommit, kBriselOperationFailed), false},     // unknown seq
        {Result(2, kBriselRequestColorReset, kBriselOperationFailed), false},      // wrong kind
        {Result(1, kBriselRequestBrushSizeCommit, kBriselOperationFailed), false},
        {Result(1, kBriselRequestColorCommit, kBriselOperationSucceeded), true},   // stays pending
        {Result(2, kBriselRequestColorExchange, kBriselOperationSucceeded), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.HandleOperationResult(c.result), c.handled) << c.result.seq << ' ' << c.result.kind;
    }
    EXPECT_EQ(session.PendingCommits().size(), 1u);
    EXPECT_EQ(session.PendingHostOperations().size(), 1u);
    // A pending exchange blocks new edits.
    EXPECT_FALSE(session.BeginEdit(kBriselColorEditOwnerPicker));

    // The snapshot carrying out the exchange settles it and every earlier commit.
    session.ApplyColorStateSnapshot(Snapshot({1, 2, 3}, 2, 0, 2), true);
    EXPECT_TRUE(session.PendingCommits().empty());
    EXPECT_TRUE(session.PendingHostOperations().empty());
    EXPECT_EQ(session.Foreground(), (BriselRgb8{1, 2, 3}));
    EXPECT_TRUE(session.BeginEdit(kBriselColorEditOwnerPicker));
}

TEST_F(ColorEditSessionTest, HostOperationEndsTheEditAndNeedsAConnection) {
    // Without a connection the exchange is refused.
    BriselColorEditSession unconnected(&sink, {});
    EXPECT_FALSE(unconnected.ExchangeColors());
    Connect();
    sink.refuseWith = kBriselEnqueueNoRoom;
    log.clear();
    // A refused host operation returns false and, unlike refused commits, writes no log line.
    EXPECT_FALSE(session.ResetDefaultColors());
    EXPECT_TRUE(log.empty());
    sink.refuseWith = 0;
    const BriselPickerColor preview = Colour(0.8, 0.05, 50.0);
    ASSERT_TRUE(session.BeginEdit(kBriselColorEditOwnerPicker));
    session.UpdateEdit(kBriselColorEditOwnerPicker, preview);
    // The reset is sent on the current connection, ends the preview edit and returns Current to
    // Confirmed.
    ASSERT_TRUE(session.ResetDefaultColors());
    EXPECT_EQ(sink.sent.back().type, kBriselRequestColorReset);
    EXPECT_EQ(sink.sent.back().connectionId, kConnection);
    EXPECT_FALSE(session.IsEditActive());
    EXPECT_EQ(session.Current(), session.Confirmed());
}

TEST_F(ColorEditSessionTest, SnapshotAnsweringTheSecondOfThreeCommitsKeepsTheThird) {
    Connect();
    const BriselPickerColor colours[] = {Colour(0.3, 0.1, 10.0), Colour(0.5, 0.1, 140.0), Colour(0.7, 0.1, 250.0)};
    for (const BriselPickerColor& colour : colours) {
        ASSERT_TRUE(session.BeginEdit(kBriselColorEditOwnerPicker));
        ASSERT_TRUE(session.CommitColor(kBriselColorEditOwnerPicker, colour, false, kBriselColorCommitPointer, nullptr));
    }
    // commitSeq 2 settles seqs 1 and 2 but leaves seq 3 pending, so Current stays at the last
    // committed colour.
    session.ApplyColorStateSnapshot(Snapshot(BriselPickerColorToRgb8(colours[1]), 2, 0, 2), true);
    ASSERT_EQ(session.PendingCommits().size(), 1u);
    EXPECT_EQ(session.PendingCommits()[0].seq, 3u);
    EXPECT_EQ(session.Current(), colours[2]);
    // The host's 8 bits were the commit's: its exact doubles become the confirmed colour.
    EXPECT_EQ(session.Confirmed(), colours[1]);
}

TEST_F(ColorEditSessionTest, ConfirmedColourFromSnapshots) {
    const BriselPickerColor committed = Colour(0.6, 0.15, 320.0);
    const BriselRgb8 committedRgb = BriselPickerColorToRgb8(committed);
    struct Case {
        const char* name;
        BriselRgb8 foreground;
        bool accepted;
        bool exactDoubles;  // confirmed is the commit's colour rather than one rebuilt from 8 bits
    };
    // commitSeq 1 settles the only commit in every case. Exact doubles are kept only when the
    // snapshot is accepted and its 8 bits equal the commit's RGB; otherwise Confirmed is rebuilt
    // from the foreground.
    const Case cases[] = {
        {"accepted, same 8 bits", committedRgb, true, true},
        {"accepted, host changed it", {200, 0, 0}, true, false},
        {"not accepted, foreground moved", committedRgb, false, false},
    };
    for (const Case& c : cases) {
        SessionRig t;
        t.Connect();
        ASSERT_TRUE(t.session.BeginEdit(kBriselColorEditOwnerPicker));
        ASSERT_TRUE(t.session.CommitColor(kBriselColorEditOwnerPicker, committed, false, kBriselColorCommitPointer,
                                          nullptr));
        t.session.ApplyColorStateSnapshot(Snapshot(c.foreground, 2, 0, 1), c.accepted);
        EXPECT_EQ(t.session.Confirmed() == committed, c.exactDoubles) << c.name;
        EXPECT_TRUE(t.session.PendingCommits().empty()) << c.name;
        if (c.accepted) {
            EXPECT_EQ(BriselPickerColorToRgb8(t.session.Confirmed()), c.foreground) << c.name;
            EXPECT_EQ(t.session.Current(), t.session.Confirmed()) << c.name;
        }
    }
}

TEST_F(ColorEditSessionTest, NotAcceptedSnapshotWithoutNewsKeepsTheRevision) {
    Connect();
    const std::uint64_t revision = session.Revision();
    // A snapshot that is not accepted and carries no commit or request news changes neither the
    // revision nor the foreground.
    session.ApplyColorStateSnapshot(Snapshot({99, 99, 99}, 5, 0, 0), false);
    EXPECT_EQ(session.Revision(), revision);
    EXPECT_EQ(session.Foreground(), (BriselRgb8{10, 20, 30}));
    // Snapshots of another connection are ignored even when accepted. The accepted one on this
    // connection bumps the revision once and takes its foreground and read version 5.
    session.ApplyColorStateSnapshot(Snapshot({99, 99, 99}, 5, 0, 0, 8), true);  // other connection
    EXPECT_EQ(session.Revision(), revision);
    session.ApplyColorStateSnapshot(Snapshot({99, 99, 99}, 5, 0, 0), true);
    EXPECT_EQ(session.Revision(), revision + 1);
    EXPECT_EQ(session.Foreground(), (BriselRgb8{99, 99, 99}));
    EXPECT_EQ(session.ReadVersion(), 5u);
}

TEST_F(ColorEditSessionTest, FailedExchangeWaitsForANewerRead) {
    Connect();
    sink.nextSeq = 40;
    ASSERT_TRUE(session.ExchangeColors());
    // The failed exchange makes colour unavailable and awaits seq 40. The operation leaves the
    // pending list, but edits stay refused.
    EXPECT_TRUE(session.HandleOperationResult(Result(40, kBriselRequestColorExchange, kBriselOperationFailed)));
    EXPECT_FALSE(session.IsColorAvailable());
    EXPECT_EQ(session.AwaitedSequence(), 40u);
    EXPECT_TRUE(session.PendingHostOperations().empty());
    EXPECT_FALSE(session.BeginEdit(kBriselColorEditOwnerPicker));

    // requestSeq 40 is not enough. Only a read whose requestSeq is past the failed seq, here 41,
    // restores availability and clears the awaited sequence.
    session.ApplyColorStateSnapshot(Snapshot({5, 5, 5}, 3, 40, 0), true);
    EXPECT_FALSE(session.IsColorAvailable());
    session.ApplyColorStateSnapshot(Snapshot({5, 5, 5}, 4, 41, 0), true);
    EXPECT_TRUE(session.IsColorAvailable());
    EXPECT_EQ(session.AwaitedSequence(), 0u);
    EXPECT_EQ(BriselPickerColorToRgb8(session.Current()), (BriselRgb8{5, 5, 5}));
}

TEST_F(ColorEditSessionTest, ConnectionChangeForgetsEverything) {
    Connect();
    ASSERT_TRUE(session.BeginEdit(kBriselColorEditOwnerPicker));
    ASSERT_TRUE(session.CommitColor(kBriselColorEditOwnerPicker, Colour(0.5, 0.1, 30.0), true,
                                    kBriselColorCommitPointer, nullptr));
    const std::uint64_t revision = session.Revision();
    // Setting the same connection again changes nothing, not even the revision.
    session.SetConnection(kConnection);
    EXPECT_EQ(session.Revision(), revision);
    EXPECT_TRUE(session.IsEditActive());

    // A different connection resets everything in one revision step: colour state, edit, pending
    // commits, foreground and read version.
    session.SetConnection(8);
    EXPECT_EQ(session.Revision(), revision + 1);
    EXPECT_FALSE(session.IsColorAvailable());
    EXPECT_FALSE(session.IsEditActive());
    EXPECT_TRUE(session.PendingCommits().empty());
    EXPECT_EQ(session.Current(), BriselPickerColor{});
    EXPECT_EQ(session.Foreground(), (BriselRgb8{0, 0, 0}));
    EXPECT_EQ(session.ReadVersion(), 0u);
    // A late completion of the old connection is not this session's any more.
    EXPECT_FALSE(session.HandleOperationResult(Result(1, kBriselRequestColorCommit, kBriselOperationFailed)));
}

}  // namespace
}  // namespace brisel
