#pragma once
// The one gate through which the picker and the sliders change the host's foreground colour, and
// through which default-colour reset and exchange are requested. It keeps what the host confirmed,
// what the views show, who edits, and every colour request still waiting for the host's answer.
// UI thread only.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "native/bridge/plugin_request.h"
#include "native/bridge/snapshot_records.h"
#include "native/color_picker/color_math.h"

namespace brisel {

enum BriselColorEditOwner : std::int32_t {
    kBriselColorEditOwnerPicker = 0,
    kBriselColorEditOwnerSlider = 1,
};

enum BriselColorCommitSource : std::int32_t {
    kBriselColorCommitPointer = 0,
    kBriselColorCommitKeyboardAdjustment = 1,
};

enum BriselColorEditReason : std::int32_t {
    kBriselColorEditReasonNone = 0,
    kBriselColorEditReasonNoActiveEdit = 1,
    kBriselColorEditReasonWrongOwner = 2,
    kBriselColorEditReasonNoCommandSink = 3,
    kBriselColorEditReasonDisconnected = 4,
    kBriselColorEditReasonColorUnavailable = 5,
    kBriselColorEditReasonHostOperationPending = 6,
    kBriselColorEditReasonAllocationFailed = 7,
    kBriselColorEditReasonQueueRejected = 8,
};

// The user's text for a refusal; empty for 0 and unknown values.
std::string_view BriselColorEditReasonText(BriselColorEditReason reason);
// The log key of a refusal ("none", "no_active_edit", ...); empty for unknown values.
std::string_view BriselColorEditReasonKey(BriselColorEditReason reason);

struct BriselPendingColorCommit {
    std::uint64_t seq = 0;
    BriselPickerColor color;
};

struct BriselPendingHostOperation {
    std::uint64_t seq = 0;
    std::int32_t kind = 0;  // kBriselRequestColorReset or kBriselRequestColorExchange
};

class BriselColorEditSession {
public:
    using RejectionLogger = std::function<void(std::string_view)>;

    BriselColorEditSession(BriselCommandSink* sink, RejectionLogger logger);

    bool BeginEdit(BriselColorEditOwner owner);
    void UpdateEdit(BriselColorEditOwner owner, const BriselPickerColor& color);
    void EndEdit(BriselColorEditOwner owner);
    bool Commit(BriselColorEditOwner owner, bool keepEditing, BriselColorEditReason* reason);
    bool CommitColor(BriselColorEditOwner owner, const BriselPickerColor& color, bool keepEditing,
                     BriselColorCommitSource source, BriselColorEditReason* reason);
    bool ResetDefaultColors();
    bool ExchangeColors();
    bool HandleOperationResult(const BriselOperationResult& result);
    void ApplyColorStateSnapshot(const BriselColorStateSnapshot& snapshot, bool accepted);
    void SetConnection(std::uint64_t connectionId);

    std::uint64_t ConnectionId() const { return connectionId_; }
    std::uint64_t Revision() const { return revision_; }
    std::uint64_t ReadVersion() const { return readVersion_; }
    std::uint64_t AwaitedSequence() const { return awaitedSeq_; }
    bool IsColorAvailable() const { return colorAvailable_; }
    bool IsEditActive() const { return editActive_; }
    const BriselPickerColor& Current() const { return current_; }
    const BriselPickerColor& Confirmed() const { return confirmed_; }
    const BriselRgb8& Foreground() const { return foreground_; }
    const BriselRgb8& Background() const { return background_; }
    const std::vector<BriselPendingColorCommit>& PendingCommits() const { return pendingCommits_; }
    const std::vector<BriselPendingHostOperation>& PendingHostOperations() const { return pendingHostOperations_; }

private:
    bool RequestHostOperation(std::int32_t kind);
    bool LogRejection(BriselColorEditReason reason, BriselColorEditOwner owner, BriselColorCommitSource source,
                      BriselColorEditReason* out);
    // What the views show when nobody edits: the newest colour still on its way, else the host's.
    const BriselPickerColor& LastPendingOrConfirmed() const;
    void DropCommitsUpTo(std::uint64_t seq);

    std::uint64_t connectionId_ = 0;
    std::uint64_t revision_ = 0;
    std::uint64_t readVersion_ = 0;
    std::uint64_t awaitedSeq_ = 0;
    bool colorAvailable_ = false;
    bool editActive_ = false;
    BriselColorEditOwner editOwner_ = kBriselColorEditOwnerPicker;
    BriselCommandSink* sink_ = nullptr;
    BriselPickerColor current_;
    BriselPickerColor confirmed_;
    BriselRgb8 foreground_;
    BriselRgb8 background_;
    std::vector<BriselPendingColorCommit> pendingCommits_;
    std::vector<BriselPendingHostOperation> pendingHostOperations_;
    RejectionLogger logger_;
};

}  // namespace brisel
