/*
 * Implements the mailboxes: the protocol worker validates and pushes under each mailbox's own
 * mutex, and the UI thread pops or takes under that same mutex. Brush and colour snapshots queue
 * without limit and are read per connection, discarding stale ones. Slot assignments are checked,
 * normalised and capped at 64. The tool state keeps only the latest snapshot and a changed flag,
 * and suppression is two flags read as one answer.
 */
#include "native/bridge/snapshot_mailboxes.h"

#include "native/settings/settings_validation.h"

#include <cmath>
#include <utility>

namespace brisel {
namespace {

// A second look at what the UI will draw from: the parser already refused these, but a sink may be
// fed by other code, and a NaN in a HUD's geometry would be a broken panel.
bool IsDrawableBrushSnapshot(const BriselBrushStateSnapshot& s) {
    // Without a document the record carries only defaults, which need no check.
    if (!s.documentAvailable) return true;
    if (!BriselIsPhotoshopToolId(s.toolRef)) return false;
    // All five values are checked whether or not their availability flag is set; an unavailable
    // value keeps its finite default of 0.
    for (double value : {s.sizePx, s.opacity, s.flow, s.hardness, s.angle}) {
        if (!std::isfinite(value)) return false;
    }
    return std::isfinite(s.zoom) && s.zoom > 0.0;
}

// Pops from the front until a snapshot of connectionId turns up, so everything before the match is
// lost and everything after stays queued: for [A1, B2, A3] and connectionId 2 it drops A1, returns
// B2 and leaves A3. A connectionId of 0 matches nothing and drains the whole queue.
template <typename Snapshot>
bool PopMatching(std::deque<Snapshot>& queue, std::uint64_t connectionId, Snapshot* out) {
    while (!queue.empty()) {
        Snapshot front = std::move(queue.front());
        queue.pop_front();
        if (connectionId != 0 && front.connectionId == connectionId) {
            *out = std::move(front);
            return true;
        }
    }
    return false;
}

}  // namespace

void BriselBrushStateSnapshotQueue::Publish(const BriselBrushStateSnapshot& snapshot) {
    // Checked before the lock is taken; a refused snapshot is dropped and the caller gets no
    // signal.
    if (!IsDrawableBrushSnapshot(snapshot)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    snapshots_.push_back(snapshot);
}

bool BriselBrushStateSnapshotQueue::PopForConnection(std::uint64_t connectionId, BriselBrushStateSnapshot* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return PopMatching(snapshots_, connectionId, out);
}

void BriselColorStateSnapshotQueue::Publish(const BriselColorStateSnapshot& snapshot) {
    std::lock_guard<std::mutex> lock(mutex_);
    snapshots_.push_back(snapshot);
}

bool BriselColorStateSnapshotQueue::PopForConnection(std::uint64_t connectionId, BriselColorStateSnapshot* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return PopMatching(snapshots_, connectionId, out);
}

bool BriselBrushPresetSlotAssignmentQueue::Publish(const BriselBrushPresetSlotAssignment& assignment) {
    // Works on a copy because the validators receive non-const pointers into it, while the
    // caller's assignment must stay as passed.
    BriselBrushPresetSlotAssignment copy = assignment;
    if (copy.bindingId.empty() || copy.bindingId.size() > 128) return false;
    // A thumbnail-only update names no slot, so group, slot and token are checked only for full
    // assignments.
    if (!copy.thumbnailOnly &&
        (copy.group < 0 || !BriselIsValidBrushPaletteGroup(static_cast<std::uint32_t>(copy.group)) || copy.slot < 0 ||
         !BriselIsValidBrushPaletteSlot(static_cast<std::uint32_t>(copy.slot)) || !BriselIsValidBrushToken(&copy.token))) {
        return false;
    }
    if (copy.hasAsset) {
        // The key moves into a temporary asset for validation and back again before the verdict is
        // acted on, so the copy keeps whatever key the validator left.
        BriselBrushSlotAsset asset{copy.assetKind, std::move(copy.assetKey)};
        const bool valid = BriselIsValidBrushSlotAsset(&asset);
        copy.assetKey = std::move(asset.key);
        if (!valid) return false;
    }
    if (copy.thumbnailOnly && (!copy.hasAsset || copy.assetKind != kBriselBrushSlotAssetCachedThumbnail)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // With 64 already waiting, the new assignment is refused and the queued ones are kept.
    if (assignments_.size() >= kBriselSlotAssignmentQueueLimit) return false;
    assignments_.push_back(std::move(copy));
    return true;
}

bool BriselBrushPresetSlotAssignmentQueue::Pop(BriselBrushPresetSlotAssignment* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (assignments_.empty()) return false;
    *out = std::move(assignments_.front());
    assignments_.pop_front();
    return true;
}

void BriselCurrentToolState::Publish(BriselPhotoshopToolSnapshot snapshot) {
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot_ = std::move(snapshot);
    changed_ = true;
}

// Reset marks the empty snapshot as changed, so the next Take delivers "no tool" rather than
// nothing.
void BriselCurrentToolState::Reset() { Publish(BriselPhotoshopToolSnapshot()); }

bool BriselCurrentToolState::Take(BriselPhotoshopToolSnapshot* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // One Take per publish succeeds; later takes return false until the next Publish or Reset.
    if (!changed_) return false;
    *out = snapshot_;
    changed_ = false;
    return true;
}

void BriselShortcutSuppressionState::SetSuppressed(bool suppressed) {
    std::lock_guard<std::mutex> lock(mutex_);
    suppressed_ = suppressed;
}

void BriselShortcutSuppressionState::SetTextToolActive(bool active) {
    std::lock_guard<std::mutex> lock(mutex_);
    textToolActive_ = active;
}

void BriselShortcutSuppressionState::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    suppressed_ = false;
    textToolActive_ = false;
}

bool BriselShortcutSuppressionState::IsSuppressed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return suppressed_ || textToolActive_;
}

}  // namespace brisel
