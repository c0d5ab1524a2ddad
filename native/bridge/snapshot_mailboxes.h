#pragma once
// How state decoded on the protocol worker reaches the UI thread: five small mailboxes, each a
// concrete class behind the sink the worker publishes to. Each has its own mutex and never calls
// out while holding it, so there is no lock order between them.

#include "native/bridge/snapshot_records.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace brisel {

class BriselBrushStateSnapshotSink {
public:
    virtual void Publish(const BriselBrushStateSnapshot& snapshot) = 0;
    virtual ~BriselBrushStateSnapshotSink() = default;
};

class BriselColorStateSnapshotSink {
public:
    virtual void Publish(const BriselColorStateSnapshot& snapshot) = 0;
    virtual ~BriselColorStateSnapshotSink() = default;
};

class BriselBrushPresetSlotAssignmentSink {
public:
    // False when the assignment was refused (invalid, or no room).
    virtual bool Publish(const BriselBrushPresetSlotAssignment& assignment) = 0;
    virtual ~BriselBrushPresetSlotAssignmentSink() = default;
};

class BriselCurrentToolStateSink {
public:
    virtual void Publish(BriselPhotoshopToolSnapshot snapshot) = 0;
    virtual void Reset() = 0;
    virtual ~BriselCurrentToolStateSink() = default;
};

class BriselShortcutSuppressionSink {
public:
    virtual void SetSuppressed(bool suppressed) = 0;
    virtual void SetTextToolActive(bool active) = 0;
    virtual void Clear() = 0;
    virtual ~BriselShortcutSuppressionSink() = default;
};

// First in, first out, no limit. Snapshots with a document that carry impossible values are dropped.
class BriselBrushStateSnapshotQueue : public BriselBrushStateSnapshotSink {
public:
    void Publish(const BriselBrushStateSnapshot& snapshot) override;
    // Discards snapshots of other connections from the front until one of connectionId is found.
    bool PopForConnection(std::uint64_t connectionId, BriselBrushStateSnapshot* out);

private:
    std::mutex mutex_;
    std::deque<BriselBrushStateSnapshot> snapshots_;
};

class BriselColorStateSnapshotQueue : public BriselColorStateSnapshotSink {
public:
    void Publish(const BriselColorStateSnapshot& snapshot) override;
    bool PopForConnection(std::uint64_t connectionId, BriselColorStateSnapshot* out);

private:
    std::mutex mutex_;
    std::deque<BriselColorStateSnapshot> snapshots_;
};

inline constexpr std::size_t kBriselSlotAssignmentQueueLimit = 64;

// First in, first out, at most 64 waiting. Checks and normalises each assignment before queueing.
class BriselBrushPresetSlotAssignmentQueue : public BriselBrushPresetSlotAssignmentSink {
public:
    bool Publish(const BriselBrushPresetSlotAssignment& assignment) override;
    bool Pop(BriselBrushPresetSlotAssignment* out);

private:
    std::mutex mutex_;
    std::deque<BriselBrushPresetSlotAssignment> assignments_;
};

// The latest tool snapshot; several publishes between two takes deliver only the last.
class BriselCurrentToolState : public BriselCurrentToolStateSink {
public:
    void Publish(BriselPhotoshopToolSnapshot snapshot) override;
    void Reset() override;
    bool Take(BriselPhotoshopToolSnapshot* out);

private:
    std::mutex mutex_;
    BriselPhotoshopToolSnapshot snapshot_;
    bool changed_ = false;
};

class BriselShortcutSuppressionState : public BriselShortcutSuppressionSink {
public:
    void SetSuppressed(bool suppressed) override;
    void SetTextToolActive(bool active) override;
    void Clear() override;
    bool IsSuppressed();

private:
    std::mutex mutex_;
    bool suppressed_ = false;
    bool textToolActive_ = false;
};

}  // namespace brisel
