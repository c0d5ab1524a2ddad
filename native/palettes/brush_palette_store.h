#pragma once
// The brush palette's slots: seven contexts (five brush groups, the eraser and the smudge
// palette) of twenty slots, each holding a brush token, an optional image asset and the binding
// id that ties it to the plug-in's thumbnail. Plain values; every operation either succeeds
// completely or leaves the store as it was. UI thread only.

#include <array>
#include <cstdint>
#include <string>

#include "native/palettes/brush_token.h"

namespace brisel {

inline constexpr int kBriselBrushPaletteContextCount = 7;
inline constexpr int kBriselBrushPaletteEraserContext = 5;
inline constexpr int kBriselBrushPaletteSmudgeContext = 6;
inline constexpr int kBriselBrushPaletteSlotCount = 20;

struct BriselBrushPaletteSlot {
    BriselBrushToken token;  // the slot is occupied when token.tokenName is not empty
    std::int32_t assetKind = kBriselBrushSlotAssetNone;
    std::string assetKey;
    std::string bindingId;
    std::string pendingBindingId;  // sent to the plug-in, not yet answered; never persisted

    bool Occupied() const { return !token.tokenName.empty(); }
    friend bool operator==(const BriselBrushPaletteSlot&, const BriselBrushPaletteSlot&) = default;
};

struct BriselBrushPaletteStore {
    int context = 0;
    std::array<std::array<BriselBrushPaletteSlot, kBriselBrushPaletteSlotCount>, kBriselBrushPaletteContextCount> groups{};

    friend bool operator==(const BriselBrushPaletteStore&, const BriselBrushPaletteStore&) = default;
};

struct BriselBrushSlotRef {
    int group = -1;
    int slot = -1;
    bool found = false;
};

// The 8-4-4-4-12 form of a UUID in lower-case hexadecimal, without braces.
bool BriselIsValidBrushBindingId(const std::string& id);

const BriselBrushPaletteSlot* BriselFindBrushPaletteSlot(const BriselBrushPaletteStore& store, int group, int slot);
BriselBrushSlotRef BriselFindBrushPaletteBinding(const BriselBrushPaletteStore& store, const std::string& id, bool pending);
// Replaces the slot with a validated (normalised) token and asset; binding ids are cleared.
bool BriselSetBrushPaletteSlot(BriselBrushPaletteStore* store, int group, int slot, BriselBrushToken&& token,
                               const BriselBrushSlotAsset* asset);
bool BriselClearBrushPaletteSlot(BriselBrushPaletteStore* store, int group, int slot);
bool BriselSwapBrushPaletteSlots(BriselBrushPaletteStore* store, int group, int a, int b);
// Records a pending binding; the id must be valid and unused anywhere in the store.
bool BriselBeginBrushPaletteBinding(BriselBrushPaletteStore* store, int group, int slot, const std::string& id);
// Fills the slot waiting for the id and binds it.
BriselBrushSlotRef BriselCompleteBrushPaletteBinding(BriselBrushPaletteStore* store, const std::string& id,
                                                     BriselBrushToken&& token, const BriselBrushSlotAsset* asset);
// Replaces the thumbnail (cached-thumbnail assets only) of the slot bound to the id.
BriselBrushSlotRef BriselUpdateBrushPaletteSlotAsset(BriselBrushPaletteStore* store, const std::string& id,
                                                     BriselBrushSlotAsset asset);

}  // namespace brisel
