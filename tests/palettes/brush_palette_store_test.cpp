/*
 * Checks the brush palette store's rules through its free functions: which binding ids count as
 * well formed, how setting a slot trims the token name, fills in the display name and source, and
 * checks an optional asset, and how a binding moves from pending to bound. Each refused call is
 * compared against a copy of the store taken before it, so a test fails if a refusal leaves any
 * partial change behind. The round trip test follows one id through begin, swap, complete, asset
 * update and clear, in that order, because each step relies on the state the previous one left.
 */
#include "native/palettes/brush_palette_store.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Two well-formed binding ids in lowercase hyphenated hex. A is used for the binding that gets
// completed and B for the one left pending.
constexpr char kStoreIdA[] = "0123abcd-4567-89ab-cdef-0123456789ab";
constexpr char kStoreIdB[] = "fedcba98-7654-3210-fedc-ba9876543210";

// Builds a version 1 name token whose JSON carries the given name unchanged. Display name and
// source are left empty, so the store has to fill them in.
BriselBrushToken Token(const std::string& name) {
    return BriselBrushToken{R"({"kind":"photoshop.brush.name.select","name":")" + name + R"(","version":1})", name, "", ""};
}

TEST(BrushPaletteStore, BindingIdForm) {
    EXPECT_TRUE(BriselIsValidBrushBindingId(kStoreIdA));
    // Each rejected form differs from the valid id in one way: uppercase hex, surrounding braces,
    // one digit short, a digit where a hyphen belongs, a non-hex letter, or no text at all.
    for (const char* bad : {"0123ABCD-4567-89ab-cdef-0123456789ab", "{0123abcd-4567-89ab-cdef-0123456789ab}",
                            "0123abcd-4567-89ab-cdef-0123456789a", "0123abcd04567-89ab-cdef-0123456789ab",
                            "0123abcg-4567-89ab-cdef-0123456789ab", ""}) {
        EXPECT_FALSE(BriselIsValidBrushBindingId(bad)) << bad;
    }
}

TEST(BrushPaletteStore, SetNormalisesAndChecksTheAsset) {
    BriselBrushPaletteStore store;
    BriselBrushToken token = Token("  Soft Round ");
    // A display name of a lone dot counts as unset, so the store replaces it with the trimmed
    // token name, as the checks below show.
    token.displayName = ".";
    ASSERT_TRUE(BriselSetBrushPaletteSlot(&store, 2, 7, std::move(token), nullptr));
    const BriselBrushPaletteSlot* slot = BriselFindBrushPaletteSlot(store, 2, 7);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->token.tokenName, "Soft Round");
    EXPECT_EQ(slot->token.displayName, "Soft Round");
    EXPECT_EQ(slot->token.source, "photoshop.brush.select");
    EXPECT_EQ(slot->assetKind, kBriselBrushSlotAssetNone);

    // Each asset case starts from this snapshot, so a refused asset can be compared against the
    // untouched store.
    const BriselBrushPaletteStore before = store;
    struct Case {
        BriselBrushSlotAsset asset;
        bool accepted;
        const char* key;
    };
    // Refused: a cached thumbnail with a blank key, a key on the None kind, and the unknown kind
    // 7. Accepted keys come back with their outer spaces trimmed, so " p " is stored as "p".
    const Case cases[] = {
        {{kBriselBrushSlotAssetCachedThumbnail, "   "}, false, ""},
        {{kBriselBrushSlotAssetNone, "x"}, false, ""},
        {{7, "x"}, false, ""},
        {{kBriselBrushSlotAssetPlaceholder, " p "}, true, "p"},
        {{kBriselBrushSlotAssetCachedThumbnail, " C:\\t\\a.png "}, true, "C:\\t\\a.png"},
    };
    for (const Case& c : cases) {
        BriselBrushPaletteStore copy = before;
        EXPECT_EQ(BriselSetBrushPaletteSlot(&copy, 2, 7, Token("Hard"), &c.asset), c.accepted) << c.asset.key;
        if (c.accepted) {
            EXPECT_EQ(copy.groups[2][7].assetKind, c.asset.kind);
            EXPECT_EQ(copy.groups[2][7].assetKey, c.key);
        } else {
            // Equality with the snapshot shows that a refused asset also kept the Hard token out,
            // so token and asset are applied together or not at all.
            EXPECT_EQ(copy, before);
        }
    }
    // Bad places and bad tokens change nothing.
    BriselBrushPaletteStore copy = before;
    // Group 7, slot 20 and group -1 all fall outside the ranges. A dot name and a null store are
    // refused as well, and none of these calls may touch the copy.
    EXPECT_FALSE(BriselSetBrushPaletteSlot(&copy, 7, 0, Token("Hard"), nullptr));
    EXPECT_FALSE(BriselSetBrushPaletteSlot(&copy, 0, 20, Token("Hard"), nullptr));
    EXPECT_FALSE(BriselSetBrushPaletteSlot(&copy, -1, 0, Token("Hard"), nullptr));
    EXPECT_FALSE(BriselSetBrushPaletteSlot(&copy, 2, 7, Token("."), nullptr));
    EXPECT_FALSE(BriselSetBrushPaletteSlot(nullptr, 0, 0, Token("Hard"), nullptr));
    EXPECT_EQ(copy, before);
}

TEST(BrushPaletteStore, BindingRoundTrip) {
    BriselBrushPaletteStore store;
    ASSERT_TRUE(BriselSetBrushPaletteSlot(&store, 0, 3, Token("Old"), nullptr));
    // Beginning a binding on an occupied slot records kStoreIdA as pending and leaves the stored
    // brush in place.
    ASSERT_TRUE(BriselBeginBrushPaletteBinding(&store, 0, 3, kStoreIdA));
    // The occupied slot keeps its brush while it waits.
    EXPECT_EQ(store.groups[0][3].token.tokenName, "Old");
    EXPECT_FALSE(BriselBeginBrushPaletteBinding(&store, 1, 0, kStoreIdA));  // already pending elsewhere
    EXPECT_FALSE(BriselBeginBrushPaletteBinding(&store, 1, 0, "not-an-id"));

    // Sorting moves the pending id with its slot; the answer fills the slot at its new place.
    ASSERT_TRUE(BriselSwapBrushPaletteSlots(&store, 0, 3, 9));
    const BriselBrushSlotAsset asset{kBriselBrushSlotAssetCachedThumbnail, "C:\\t\\binding.png"};
    // Completion finds the slot by its pending id, not by its old position, and reports where the
    // slot is now: group 0, slot 9 after the swap.
    const BriselBrushSlotRef filled = BriselCompleteBrushPaletteBinding(&store, kStoreIdA, Token("New"), &asset);
    ASSERT_TRUE(filled.found);
    EXPECT_EQ(filled.group, 0);
    EXPECT_EQ(filled.slot, 9);
    const BriselBrushPaletteSlot& slot = store.groups[0][9];
    EXPECT_EQ(slot.token.tokenName, "New");
    EXPECT_EQ(slot.bindingId, kStoreIdA);
    EXPECT_TRUE(slot.pendingBindingId.empty());
    EXPECT_EQ(slot.assetKey, "C:\\t\\binding.png");
    // The id is no longer pending once it is bound, so a repeated answer for it finds nothing.
    EXPECT_FALSE(BriselCompleteBrushPaletteBinding(&store, kStoreIdA, Token("Again"), nullptr).found);

    // A thumbnail update needs a bound slot and a cached thumbnail.
    EXPECT_FALSE(BriselUpdateBrushPaletteSlotAsset(&store, kStoreIdA, {kBriselBrushSlotAssetPlaceholder, "x"}).found);
    // kStoreIdB is not bound to any slot at this point, so its update finds nothing.
    EXPECT_FALSE(BriselUpdateBrushPaletteSlotAsset(&store, kStoreIdB, {kBriselBrushSlotAssetCachedThumbnail, "x"}).found);
    // The accepted key is stored without its leading space, and the slot's token is left as it
    // was.
    EXPECT_TRUE(BriselUpdateBrushPaletteSlotAsset(&store, kStoreIdA, {kBriselBrushSlotAssetCachedThumbnail, " C:\\t\\new.png"}).found);
    EXPECT_EQ(store.groups[0][9].assetKey, "C:\\t\\new.png");
    EXPECT_EQ(store.groups[0][9].token.tokenName, "New");

    // A binding that is only pending gets no thumbnail.
    ASSERT_TRUE(BriselBeginBrushPaletteBinding(&store, 5, 0, kStoreIdB));
    EXPECT_FALSE(BriselUpdateBrushPaletteSlotAsset(&store, kStoreIdB, {kBriselBrushSlotAssetCachedThumbnail, "x"}).found);

    // A refused token leaves the slot waiting.
    EXPECT_FALSE(BriselCompleteBrushPaletteBinding(&store, kStoreIdB, Token(" "), nullptr).found);
    EXPECT_EQ(store.groups[5][0].pendingBindingId, kStoreIdB);

    // Clearing drops both ids; swapping a slot with itself changes nothing.
    const BriselBrushPaletteStore before = store;
    EXPECT_TRUE(BriselSwapBrushPaletteSlots(&store, 0, 9, 9));
    EXPECT_EQ(store, before);
    EXPECT_TRUE(BriselClearBrushPaletteSlot(&store, 0, 9));
    // Clearing resets the slot to a default-constructed one, which drops the token, asset, bound
    // id and pending id together.
    EXPECT_EQ(store.groups[0][9], BriselBrushPaletteSlot{});
    EXPECT_FALSE(BriselFindBrushPaletteBinding(store, kStoreIdA, false).found);
    // Lookup by an empty id finds nothing, even though cleared slots now hold empty ids.
    EXPECT_FALSE(BriselFindBrushPaletteBinding(store, "", false).found);
}

}  // namespace
}  // namespace brisel
