/*
 * Implements the palette store operations on plain values. Every mutator checks the place with
 * ValidPlace and validates inputs on copies before writing, so a refused call leaves the store
 * unchanged. A binding runs in order: BriselBeginBrushPaletteBinding records a pending id,
 * BriselCompleteBrushPaletteBinding fills that slot and binds it, and
 * BriselUpdateBrushPaletteSlotAsset may later replace its thumbnail; ids are found by scanning all
 * 140 slots.
 */
#include "native/palettes/brush_palette_store.h"

#include <utility>

namespace brisel {
namespace {

// Negatives are refused before the cast, which would turn -1 into 4294967295.
bool ValidPlace(const BriselBrushPaletteStore* store, int group, int slot) {
    return store != nullptr && group >= 0 && BriselIsValidBrushPaletteGroup(static_cast<std::uint32_t>(group)) &&
           slot >= 0 && BriselIsValidBrushPaletteSlot(static_cast<std::uint32_t>(slot));
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

// "0123abcd-0000-4000-8000-00000000abcd" passes; upper-case hex or braces fail.
bool BriselIsValidBrushBindingId(const std::string& id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !IsLowerHex(id[i])) return false;
    }
    return true;
}

// Null both out of range and for a slot without a token name, even one holding a pending id.
const BriselBrushPaletteSlot* BriselFindBrushPaletteSlot(const BriselBrushPaletteStore& store, int group, int slot) {
    if (!ValidPlace(&store, group, slot)) return nullptr;
    const BriselBrushPaletteSlot& found = store.groups[group][slot];
    return found.Occupied() ? &found : nullptr;
}

// Checking the id first means an empty id never matches the empty ids of unbound slots.
BriselBrushSlotRef BriselFindBrushPaletteBinding(const BriselBrushPaletteStore& store, const std::string& id, bool pending) {
    if (!BriselIsValidBrushBindingId(id)) return {};
    for (int group = 0; group < kBriselBrushPaletteContextCount; ++group) {
        for (int slot = 0; slot < kBriselBrushPaletteSlotCount; ++slot) {
            const BriselBrushPaletteSlot& candidate = store.groups[group][slot];
            if ((pending ? candidate.pendingBindingId : candidate.bindingId) == id) return {group, slot, true};
        }
    }
    return {};
}

// Token and asset are validated as copies, so on refusal the caller keeps its token; the new slot
// starts from defaults, dropping any bound or pending id.
bool BriselSetBrushPaletteSlot(BriselBrushPaletteStore* store, int group, int slot, BriselBrushToken&& token,
                               const BriselBrushSlotAsset* asset) {
    if (!ValidPlace(store, group, slot)) return false;
    BriselBrushToken checked = token;
    if (!BriselIsValidBrushToken(&checked)) return false;
    BriselBrushPaletteSlot made;
    made.token = std::move(checked);
    if (asset != nullptr) {
        BriselBrushSlotAsset copy = *asset;
        if (!BriselIsValidBrushSlotAsset(&copy)) return false;
        made.assetKind = copy.kind;
        made.assetKey = std::move(copy.key);
    }
    store->groups[group][slot] = std::move(made);
    // The caller's token is emptied only once the store holds it.
    token = BriselBrushToken{};
    return true;
}

bool BriselClearBrushPaletteSlot(BriselBrushPaletteStore* store, int group, int slot) {
    if (!ValidPlace(store, group, slot)) return false;
    store->groups[group][slot] = BriselBrushPaletteSlot{};
    return true;
}

bool BriselSwapBrushPaletteSlots(BriselBrushPaletteStore* store, int group, int a, int b) {
    if (!ValidPlace(store, group, a) || !ValidPlace(store, group, b)) return false;
    if (a != b) std::swap(store->groups[group][a], store->groups[group][b]);
    return true;
}

bool BriselBeginBrushPaletteBinding(BriselBrushPaletteStore* store, int group, int slot, const std::string& id) {
    if (!ValidPlace(store, group, slot) || !BriselIsValidBrushBindingId(id)) return false;
    if (BriselFindBrushPaletteBinding(*store, id, false).found || BriselFindBrushPaletteBinding(*store, id, true).found) {
        return false;
    }
    // The slot's current content stays until completion replaces it.
    store->groups[group][slot].pendingBindingId = id;
    return true;
}

BriselBrushSlotRef BriselCompleteBrushPaletteBinding(BriselBrushPaletteStore* store, const std::string& id,
                                                     BriselBrushToken&& token, const BriselBrushSlotAsset* asset) {
    if (store == nullptr) return {};
    const BriselBrushSlotRef waiting = BriselFindBrushPaletteBinding(*store, id, true);
    if (!waiting.found) return {};
    // On refusal the pending id stays, so a later answer for it can still complete.
    if (!BriselSetBrushPaletteSlot(store, waiting.group, waiting.slot, std::move(token), asset)) return {};
    store->groups[waiting.group][waiting.slot].bindingId = id;
    return waiting;
}

BriselBrushSlotRef BriselUpdateBrushPaletteSlotAsset(BriselBrushPaletteStore* store, const std::string& id,
                                                     BriselBrushSlotAsset asset) {
    if (store == nullptr) return {};
    // Trimmed before the emptiness test; only a bound slot, never a pending one, is updated.
    BriselTrimAsciiWhitespace(&asset.key);
    if (asset.kind != kBriselBrushSlotAssetCachedThumbnail || asset.key.empty()) return {};
    const BriselBrushSlotRef bound = BriselFindBrushPaletteBinding(*store, id, false);
    if (!bound.found) return {};
    BriselBrushPaletteSlot& slot = store->groups[bound.group][bound.slot];
    slot.assetKind = kBriselBrushSlotAssetCachedThumbnail;
    slot.assetKey = std::move(asset.key);
    return bound;
}

}  // namespace brisel
