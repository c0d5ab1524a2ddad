/*
 * Tests the snapshot mailboxes: queues filtered by connection, the bounded preset-slot queue, the
 * latest-value tool holder and the shortcut suppression flags. Each test publishes values and then
 * pops or takes them, so the assertions pin which values a mailbox keeps, rejects on Publish,
 * normalises or drops. Most table cases build a fresh queue, so no case sees another's leftovers.
 */
#include "native/bridge/snapshot_mailboxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisel {
namespace {

// Only connection and readVersion are set; the distinct readVersion values show which snapshot
// came out of a queue.
BriselBrushStateSnapshot Brush(std::uint64_t connection, std::uint64_t readVersion) {
    BriselBrushStateSnapshot s;
    s.connectionId = connection;
    s.readVersion = readVersion;
    return s;
}

// A document-backed snapshot that passes the queue's own check, on connection 1 to match the pop
// in the table test.
BriselBrushStateSnapshot BrushWithDocument() {
    BriselBrushStateSnapshot s = Brush(1, 1);
    s.documentAvailable = true;
    s.toolRef = "paintbrushTool";
    s.sizePx = 10;
    return s;
}

TEST(BrushStateSnapshotQueue, PopsOnlyTheConnectionAsked) {
    BriselBrushStateSnapshotQueue queue;
    queue.Publish(Brush(1, 10));
    queue.Publish(Brush(2, 20));
    queue.Publish(Brush(1, 30));
    BriselBrushStateSnapshot out;
    ASSERT_TRUE(queue.PopForConnection(1, &out));
    EXPECT_EQ(out.readVersion, 10u);
    ASSERT_TRUE(queue.PopForConnection(1, &out));
    EXPECT_EQ(out.readVersion, 30u);  // the other connection's snapshot was discarded on the way
    // The second pop for connection 1 passed over readVersion 20, so connection 2 now finds
    // nothing.
    EXPECT_FALSE(queue.PopForConnection(2, &out));
    queue.Publish(Brush(2, 40));
    EXPECT_FALSE(queue.PopForConnection(2, nullptr));  // a null out leaves the queue alone
    // The snapshot published at 40 survived the null-out call and is still delivered.
    ASSERT_TRUE(queue.PopForConnection(2, &out));
    EXPECT_EQ(out.readVersion, 40u);
}

// Publish rechecks snapshots that have a document: zoom must be finite and nonzero, angle and
// opacity finite, and a tool present; the last case shows none of this is checked once
// documentAvailable is false.
TEST(BrushStateSnapshotQueue, SecondCheckOfSnapshotsWithADocument) {
    struct Case {
        const char* what;
        void (*change)(BriselBrushStateSnapshot&);
        bool queued;
    };
    const Case cases[] = {
        {"valid", [](BriselBrushStateSnapshot&) {}, true},
        {"zoom 0", [](BriselBrushStateSnapshot& s) { s.zoom = 0; }, false},
        {"zoom infinite", [](BriselBrushStateSnapshot& s) { s.zoom = std::numeric_limits<double>::infinity(); }, false},
        {"angle NaN", [](BriselBrushStateSnapshot& s) { s.angle = std::nan(""); }, false},
        {"opacity infinite", [](BriselBrushStateSnapshot& s) { s.opacity = -std::numeric_limits<double>::infinity(); }, false},
        {"no tool", [](BriselBrushStateSnapshot& s) { s.toolRef.clear(); }, false},
        {"no document, no tool, NaN size", [](BriselBrushStateSnapshot& s) {
             s.documentAvailable = false;
             s.toolRef.clear();
             s.sizePx = std::nan("");
         }, true},
    };
    for (const Case& c : cases) {
        BriselBrushStateSnapshotQueue queue;
        BriselBrushStateSnapshot s = BrushWithDocument();
        c.change(s);
        queue.Publish(s);
        BriselBrushStateSnapshot out;
        // Publish returns nothing here, so a rejected snapshot shows up only as a failed pop.
        EXPECT_EQ(queue.PopForConnection(1, &out), c.queued) << c.what;
    }
}

TEST(ColorStateSnapshotQueue, ConnectionZeroEmptiesTheQueue) {
    BriselColorStateSnapshotQueue queue;
    BriselColorStateSnapshot s;
    s.connectionId = 3;
    queue.Publish(s);
    queue.Publish(s);
    BriselColorStateSnapshot out;
    // Popping for connection 0 finds nothing yet still discards both queued snapshots, which is
    // why the pop for connection 3 then fails.
    EXPECT_FALSE(queue.PopForConnection(0, &out));
    EXPECT_FALSE(queue.PopForConnection(3, &out));
}

// The token JSON is compact with sorted keys and its name matches tokenName; the "token of another
// name" case shows a mismatch between the two is rejected.
BriselBrushPresetSlotAssignment Assignment(int group, int slot) {
    BriselBrushPresetSlotAssignment a;
    a.group = group;
    a.slot = slot;
    a.bindingId = "binding";
    a.token.tokenJson = R"({"kind":"photoshop.brush.name.select","name":"Hard","version":1})";
    a.token.tokenName = "Hard";
    return a;
}

// Leaves group and slot unset; hasAsset is true for every kind except none.
BriselBrushPresetSlotAssignment Thumbnail(int kind, const char* key) {
    BriselBrushPresetSlotAssignment a;
    a.bindingId = "binding";
    a.thumbnailOnly = true;
    a.hasAsset = kind != kBriselBrushSlotAssetNone;
    a.assetKind = kind;
    a.assetKey = key;
    return a;
}

// Publish validates each assignment: group 0 to 6 and slot 0 to 19, a nonempty binding id (129
// bytes is refused), a token whose name agrees with its JSON, and a non-blank key for a cached
// thumbnail, while a placeholder needs none. Thumbnail-only assignments skip the group and slot
// check but need a cached-thumbnail asset.
TEST(BrushPresetSlotAssignmentQueue, ChecksEachAssignment) {
    auto withAsset = [](BriselBrushPresetSlotAssignment a, int kind, const char* key) {
        a.hasAsset = true;
        a.assetKind = kind;
        a.assetKey = key;
        return a;
    };
    auto withBinding = [](BriselBrushPresetSlotAssignment a, std::string id) {
        a.bindingId = std::move(id);
        return a;
    };
    auto withToken = [](BriselBrushPresetSlotAssignment a, const char* name) {
        a.token.tokenName = name;
        return a;
    };
    struct Case {
        const char* what;
        BriselBrushPresetSlotAssignment assignment;
        bool accepted;
    };
    const Case cases[] = {
        {"assignment", Assignment(6, 19), true},
        {"group 7", Assignment(7, 0), false},
        {"slot 20", Assignment(0, 20), false},
        {"group -1", Assignment(-1, 0), false},
        {"token of another name", withToken(Assignment(0, 0), "Soft"), false},
        {"binding id of 129 bytes", withBinding(Assignment(0, 0), std::string(129, 'b')), false},
        {"no binding id", withBinding(Assignment(0, 0), ""), false},
        {"blank cached thumbnail", withAsset(Assignment(0, 0), kBriselBrushSlotAssetCachedThumbnail, " "), false},
        {"placeholder", withAsset(Assignment(0, 0), kBriselBrushSlotAssetPlaceholder, ""), true},
        {"thumbnail only, no group or slot", Thumbnail(kBriselBrushSlotAssetCachedThumbnail, "k"), true},
        {"thumbnail only with a placeholder", Thumbnail(kBriselBrushSlotAssetPlaceholder, "k"), false},
        {"thumbnail only without an asset", Thumbnail(kBriselBrushSlotAssetNone, ""), false},
    };
    for (const Case& c : cases) {
        BriselBrushPresetSlotAssignmentQueue queue;
        EXPECT_EQ(queue.Publish(c.assignment), c.accepted) << c.what;
    }
}

// Publish refuses the 65th assignment; Pop returns the first one published, with its asset key
// trimmed, its token JSON rewritten compact with sorted keys, and its source filled in.
TEST(BrushPresetSlotAssignmentQueue, NormalisesAndHoldsAtMost64) {
    BriselBrushPresetSlotAssignmentQueue queue;
    BriselBrushPresetSlotAssignment first = Assignment(0, 0);
    first.hasAsset = true;
    first.assetKind = kBriselBrushSlotAssetCachedThumbnail;
    first.assetKey = "  C:\\thumbs\\a.png ";
    first.token.tokenJson = R"({ "version": 1, "kind": "photoshop.brush.name.select", "name": "Hard" })";
    ASSERT_TRUE(queue.Publish(first));
    // i % 20 keeps every slot in 0 to 19, so only the capacity limit can refuse these.
    for (int i = 1; i < 64; ++i) ASSERT_TRUE(queue.Publish(Assignment(0, i % 20))) << i;
    EXPECT_FALSE(queue.Publish(Assignment(0, 0)));

    BriselBrushPresetSlotAssignment out;
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(out.assetKey, "C:\\thumbs\\a.png");
    EXPECT_EQ(out.token.tokenJson, R"({"kind":"photoshop.brush.name.select","name":"Hard","version":1})");
    EXPECT_EQ(out.token.source, "photoshop.brush.select");
    // One pop frees one place, so a publish fits again.
    EXPECT_TRUE(queue.Publish(Assignment(0, 0)));
    // The queue holds 64 assignments here, so false from a null out does not mean the queue is
    // empty.
    EXPECT_FALSE(queue.Pop(nullptr));
}

// Only the last published tool is kept; Take consumes it, and a null out returns false without
// consuming.
TEST(CurrentToolState, DeliversOnlyTheLatestChange) {
    BriselCurrentToolState state;
    BriselPhotoshopToolSnapshot out;
    EXPECT_FALSE(state.Take(&out));
    BriselPhotoshopToolSnapshot tool;
    tool.toolRef = "moveTool";
    tool.connectionId = 1;
    state.Publish(tool);
    tool.toolRef = "handTool";
    state.Publish(tool);
    EXPECT_FALSE(state.Take(nullptr));
    ASSERT_TRUE(state.Take(&out));
    EXPECT_EQ(out.toolRef, "handTool");
    EXPECT_FALSE(state.Take(&out));
    // Reset leaves a default-constructed snapshot pending, so the next Take delivers that cleared
    // state once.
    state.Reset();
    ASSERT_TRUE(state.Take(&out));
    EXPECT_EQ(out, BriselPhotoshopToolSnapshot());
    EXPECT_FALSE(state.Take(&out));
}

// IsSuppressed is true while either the text-tool flag or the explicit flag is set; Clear turns
// the text-tool flag off.
TEST(ShortcutSuppressionState, EitherFlagSuppresses) {
    BriselShortcutSuppressionState state;
    EXPECT_FALSE(state.IsSuppressed());
    state.SetTextToolActive(true);
    EXPECT_TRUE(state.IsSuppressed());
    state.Clear();
    EXPECT_FALSE(state.IsSuppressed());
    state.SetSuppressed(true);
    EXPECT_TRUE(state.IsSuppressed());
    state.SetSuppressed(false);
    EXPECT_FALSE(state.IsSuppressed());
}

}  // namespace
}  // namespace brisel
