/*
 * Mediates every foreground-colour change the picker and sliders send to the host and tracks the
 * answers still outstanding. An owner opens an edit with BeginEdit, moves current_ with
 * UpdateEdit, then sends it with Commit or CommitColor, which enqueue a request on the sink and
 * remember its sequence number in pendingCommits_. Reset and exchange go through
 * RequestHostOperation into pendingHostOperations_. HandleOperationResult drops failed requests,
 * ApplyColorStateSnapshot folds host reads into confirmed_, foreground_ and background_ and
 * retires settled requests, and SetConnection clears everything for a new connection; state
 * changes bump revision_.
 */
#include "native/color_picker/color_edit_session.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace brisel {

namespace {

// One row per BriselColorEditReason, indexed by the enum value, so rows must stay in enum order.
struct ReasonRow {
    std::string_view key;
    std::string_view text;
};

// Keys go into the rejection log and texts are shown to the user; row 0 has an empty text.
constexpr ReasonRow kReasons[] = {
    {"none", ""},
    {"no_active_edit", "选色操作已经结束，请重新选色。"},
    {"wrong_owner", "另一个调色操作正在进行，请先结束该操作。"},
    {"no_command_sink", "调色命令通道尚未就绪。"},
    {"disconnected", "与 Photoshop 的连接已断开，请等待重新连接。"},
    {"color_unavailable", "尚未取得 Photoshop 的当前颜色，请稍候重试。"},
    {"host_operation_pending", "正在等待 Photoshop 完成颜色重置或交换，请稍候重试。"},
    {"allocation_failed", "内存不足，无法提交颜色。"},
    {"queue_rejected", "Photoshop 待处理命令已满，请稍候重试。"},
};

// Lets the lookups below index kReasons directly; negative values or values past the last row,
// e.g. 9, give empty views.
bool IsKnownReason(BriselColorEditReason reason) {
    return reason >= 0 && reason < static_cast<std::int32_t>(std::size(kReasons));
}

bool SameRgb(const BriselRgb8& a, const BriselColorStateRgb& b) {
    return a.r == b.red && a.g == b.green && a.b == b.blue;
}

BriselRgb8 ToRgb8(const BriselColorStateRgb& rgb) {
    return {rgb.red, rgb.green, rgb.blue};
}

}  // namespace

std::string_view BriselColorEditReasonText(BriselColorEditReason reason) {
    return IsKnownReason(reason) ? kReasons[reason].text : std::string_view();
}

std::string_view BriselColorEditReasonKey(BriselColorEditReason reason) {
    return IsKnownReason(reason) ? kReasons[reason].key : std::string_view();
}

BriselColorEditSession::BriselColorEditSession(BriselCommandSink* sink, RejectionLogger logger)
    : sink_(sink), logger_(std::move(logger)) {}

// Commits are appended in enqueue order and merges update in place, so back() is the newest colour
// still awaiting the host.
const BriselPickerColor& BriselColorEditSession::LastPendingOrConfirmed() const {
    return pendingCommits_.empty() ? confirmed_ : pendingCommits_.back().color;
}

// Treats an answer for seq as settling that commit and every earlier one.
void BriselColorEditSession::DropCommitsUpTo(std::uint64_t seq) {
    std::erase_if(pendingCommits_, [seq](const BriselPendingColorCommit& commit) { return commit.seq <= seq; });
}

// Refused while no colour is known, while disconnected, while a reset or exchange is outstanding,
// or while another owner edits; the current owner may call it again and keeps the edit.
bool BriselColorEditSession::BeginEdit(BriselColorEditOwner owner) {
    if (!colorAvailable_ || connectionId_ == 0 || !pendingHostOperations_.empty() ||
        (editActive_ && editOwner_ != owner)) {
        return false;
    }
    editActive_ = true;
    editOwner_ = owner;
    return true;
}

// Ignored for a non-owner or when no edit is open, so a late event from a view that lost the edit
// cannot move the shown colour.
void BriselColorEditSession::UpdateEdit(BriselColorEditOwner owner, const BriselPickerColor& color) {
    if (!editActive_ || editOwner_ != owner) {
        return;
    }
    current_ = color;
    ++revision_;
}

// Ending without a commit snaps the shown colour back to the newest pending or confirmed colour.
void BriselColorEditSession::EndEdit(BriselColorEditOwner owner) {
    if (!editActive_ || editOwner_ != owner) {
        return;
    }
    editActive_ = false;
    current_ = LastPendingOrConfirmed();
    ++revision_;
}

bool BriselColorEditSession::Commit(BriselColorEditOwner owner, bool keepEditing, BriselColorEditReason* reason) {
    // Copied: current_ changes while the commit is recorded.
    const BriselPickerColor color = current_;
    return CommitColor(owner, color, keepEditing, kBriselColorCommitPointer, reason);
}

// Conditions are tested from the widest to the narrowest, and the first failure is both returned
// in *reason and logged. keepEditing true lets a slider drag commit repeatedly while keeping
// ownership; false closes the edit.
bool BriselColorEditSession::CommitColor(BriselColorEditOwner owner, const BriselPickerColor& color,
                                         bool keepEditing, BriselColorCommitSource source,
                                         BriselColorEditReason* reason) {
    if (reason != nullptr) {
        *reason = kBriselColorEditReasonNone;
    }
    if (sink_ == nullptr) {
        return LogRejection(kBriselColorEditReasonNoCommandSink, owner, source, reason);
    }
    if (connectionId_ == 0) {
        return LogRejection(kBriselColorEditReasonDisconnected, owner, source, reason);
    }
    if (!colorAvailable_) {
        return LogRejection(kBriselColorEditReasonColorUnavailable, owner, source, reason);
    }
    if (!pendingHostOperations_.empty()) {
        return LogRejection(kBriselColorEditReasonHostOperationPending, owner, source, reason);
    }
    if (!editActive_) {
        return LogRejection(kBriselColorEditReasonNoActiveEdit, owner, source, reason);
    }
    if (editOwner_ != owner) {
        return LogRejection(kBriselColorEditReasonWrongOwner, owner, source, reason);
    }
    std::uint64_t seq = 0;
    int status = kBriselEnqueueAccepted;
    try {
        // Room first, so an accepted request can always be remembered.
        pendingCommits_.reserve(pendingCommits_.size() + 1);
        BriselPluginRequest request;
        request.type = kBriselRequestColorCommit;
        request.oklchL = color.oklchL;
        request.oklchC = color.oklchC;
        request.oklchH = color.oklchH;
        const BriselRgb8 rgb = BriselPickerColorToRgb8(color);
        request.rgbR = rgb.r;
        request.rgbG = rgb.g;
        request.rgbB = rgb.b;
        request.connectionId = connectionId_;
        // Only keyboard steps ask the queue to merge with a queued request; pointer commits never
        // do.
        request.mergeWithQueued = source == kBriselColorCommitKeyboardAdjustment;
        status = sink_->Enqueue(request, &seq);
    } catch (const std::bad_alloc&) {
        return LogRejection(kBriselColorEditReasonAllocationFailed, owner, source, reason);
    }
    if (status != kBriselEnqueueAccepted) {
        return LogRejection(kBriselColorEditReasonQueueRejected, owner, source, reason);
    }
    current_ = color;
    // The queue answers a merged keyboard step with the sequence number of the step it replaced.
    const auto merged = std::find_if(pendingCommits_.begin(), pendingCommits_.end(),
                                     [seq](const BriselPendingColorCommit& commit) { return commit.seq == seq; });
    // Example: a pending keyboard step with seq 7 and a merged step answered with seq 7 update the
    // stored colour instead of adding a second entry for 7.
    if (merged != pendingCommits_.end()) {
        merged->color = color;
    } else {
        pendingCommits_.push_back({seq, color});
    }
    editActive_ = keepEditing;
    ++revision_;
    return true;
}

bool BriselColorEditSession::ResetDefaultColors() {
    return RequestHostOperation(kBriselRequestColorReset);
}

bool BriselColorEditSession::ExchangeColors() {
    return RequestHostOperation(kBriselRequestColorExchange);
}

// Unlike commits, this needs no open edit or known colour and gives no reason or log line on
// refusal. On success it closes any edit and snaps the shown colour back, and BeginEdit and
// commits stay refused until the operation is settled.
bool BriselColorEditSession::RequestHostOperation(std::int32_t kind) {
    if (sink_ == nullptr || connectionId_ == 0) {
        return false;
    }
    std::uint64_t seq = 0;
    try {
        pendingHostOperations_.reserve(pendingHostOperations_.size() + 1);
        BriselPluginRequest request;
        request.type = kind;
        request.connectionId = connectionId_;
        if (sink_->Enqueue(request, &seq) != kBriselEnqueueAccepted) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    pendingHostOperations_.push_back({seq, kind});
    editActive_ = false;
    current_ = LastPendingOrConfirmed();
    ++revision_;
    return true;
}

// Always returns false so callers can return it directly. Example line: "reason=queue_rejected
// owner=picker source=pointer-commit connection=3 pending_colors=1 pending_host_operations=0".
bool BriselColorEditSession::LogRejection(BriselColorEditReason reason, BriselColorEditOwner owner,
                                          BriselColorCommitSource source, BriselColorEditReason* out) {
    if (out != nullptr) {
        *out = reason;
    }
    if (logger_) {
        try {
            std::string line = "reason=";
            line += BriselColorEditReasonKey(reason);
            line += owner == kBriselColorEditOwnerSlider ? " owner=slider" : " owner=picker";
            line += source == kBriselColorCommitKeyboardAdjustment ? " source=keyboard-adjustment"
                                                                   : " source=pointer-commit";
            line += " connection=" + std::to_string(connectionId_);
            line += " pending_colors=" + std::to_string(pendingCommits_.size());
            line += " pending_host_operations=" + std::to_string(pendingHostOperations_.size());
            logger_(line);
        } catch (const std::bad_alloc&) {
            // The refusal itself still reaches the caller through the reason.
        }
    }
    return false;
}

// Returns true only when the result matched a pending request; results for another connection, an
// unknown sequence or another kind are ignored. On success the entry stays until a snapshot
// retires it.
bool BriselColorEditSession::HandleOperationResult(const BriselOperationResult& result) {
    if (result.connectionId != connectionId_) {
        return false;
    }
    if (result.kind == kBriselRequestColorReset || result.kind == kBriselRequestColorExchange) {
        const auto it = std::find_if(pendingHostOperations_.begin(), pendingHostOperations_.end(),
                                     [&](const BriselPendingHostOperation& operation) {
                                         return operation.seq == result.seq && operation.kind == result.kind;
                                     });
        if (it == pendingHostOperations_.end()) {
            return false;
        }
        if (result.status == kBriselOperationSucceeded) {
            return true;  // the snapshot that carries it out settles it
        }
        // The host may or may not have swapped or reset: nothing is known until a newer read.
        pendingHostOperations_.erase(it);
        // Commits queued before the failed operation go with it. awaitedSeq_ keeps the highest
        // failed sequence, so the colour stays unavailable until a newer read: a failure at seq 12
        // waits for a snapshot with requestSeq 13 or more.
        DropCommitsUpTo(result.seq);
        awaitedSeq_ = std::max(awaitedSeq_, result.seq);
        colorAvailable_ = false;
        editActive_ = false;
        current_ = LastPendingOrConfirmed();
        ++revision_;
        return true;
    }
    if (result.kind == kBriselRequestColorCommit) {
        const auto it = std::find_if(pendingCommits_.begin(), pendingCommits_.end(),
                                     [&](const BriselPendingColorCommit& commit) { return commit.seq == result.seq; });
        if (it == pendingCommits_.end()) {
            return false;
        }
        if (result.status == kBriselOperationSucceeded) {
            return true;
        }
        // A failed commit is dropped alone; the shown colour snaps back only when no edit is open,
        // so an active drag keeps its own value.
        pendingCommits_.erase(it);
        if (!editActive_) {
            current_ = LastPendingOrConfirmed();
        }
        ++revision_;
        return true;
    }
    return false;
}

// With accepted false, the snapshot's colours are not adopted; only request retirement, the end of
// an awaited read and an exact commit match are applied. commitSeq is looked up in both pending
// lists.
void BriselColorEditSession::ApplyColorStateSnapshot(const BriselColorStateSnapshot& snapshot, bool accepted) {
    if (connectionId_ == 0 || snapshot.connectionId != connectionId_) {
        return;
    }
    bool hostOperationFound = false;
    bool commitFound = false;
    bool commitMatches = false;
    BriselPickerColor matchingColor;
    // A commitSeq of zero settles no request.
    if (snapshot.commitSeq != 0) {
        hostOperationFound = std::any_of(
            pendingHostOperations_.begin(), pendingHostOperations_.end(),
            [&](const BriselPendingHostOperation& operation) { return operation.seq == snapshot.commitSeq; });
        const auto commit =
            std::find_if(pendingCommits_.begin(), pendingCommits_.end(),
                         [&](const BriselPendingColorCommit& pending) { return pending.seq == snapshot.commitSeq; });
        if (commit != pendingCommits_.end()) {
            commitFound = true;
            // The host keeps 8 bits: when they are the commit's, keep its exact doubles so the views
            // do not jump by rounding.
            if (SameRgb(BriselPickerColorToRgb8(commit->color), snapshot.foreground)) {
                commitMatches = true;
                matchingColor = commit->color;
            }
        }
    }
    const bool wasAvailable = colorAvailable_;
    const bool sameForeground = SameRgb(foreground_, snapshot.foreground);
    // The matching commit's exact colour wins; otherwise the 8-bit foreground is converted, unless
    // it is unchanged and was already available, so a repeated read keeps confirmed_'s precise
    // values.
    if (accepted) {
        if (commitMatches) {
            confirmed_ = matchingColor;
        } else if (!(sameForeground && colorAvailable_)) {
            confirmed_ = BriselPickerColorFromRgb8(ToRgb8(snapshot.foreground), confirmed_);
        }
        foreground_ = ToRgb8(snapshot.foreground);
        background_ = ToRgb8(snapshot.background);
        readVersion_ = snapshot.readVersion;
        // Availability returns only when no failed operation is awaited; the check below may end
        // that wait.
        colorAvailable_ = awaitedSeq_ == 0;
    } else if (commitMatches && colorAvailable_ && sameForeground) {
        confirmed_ = matchingColor;
    }
    if (commitFound) {
        DropCommitsUpTo(snapshot.commitSeq);
    }
    // A settled host operation also retires every earlier operation and commit.
    if (hostOperationFound) {
        std::erase_if(pendingHostOperations_, [&](const BriselPendingHostOperation& operation) {
            return operation.seq <= snapshot.commitSeq;
        });
        DropCommitsUpTo(snapshot.commitSeq);
    }
    // The wait ends when the read followed the failed sequence, or settles a later host operation,
    // and is accepted or not newer than the last accepted read. Example: awaitedSeq_ 12,
    // requestSeq 13, accepted: the colour is available again.
    if (awaitedSeq_ != 0 &&
        (snapshot.requestSeq > awaitedSeq_ || (hostOperationFound && snapshot.commitSeq > awaitedSeq_)) &&
        (accepted || readVersion_ >= snapshot.readVersion)) {
        awaitedSeq_ = 0;
        colorAvailable_ = true;
    }
    if (accepted) {
        if (!editActive_) {
            current_ = LastPendingOrConfirmed();
        }
        ++revision_;
        return;
    }
    if (!editActive_ && pendingCommits_.empty()) {
        current_ = confirmed_;
    }
    // Unaccepted snapshots bump revision_ only when a request was retired or availability changed.
    if (hostOperationFound || commitFound || colorAvailable_ != wasAvailable) {
        ++revision_;
    }
}

// The same id is a no-op; any other id, including 0 for a disconnect, discards pending requests,
// edits and colours, because answers addressed to the old connection no longer match
// connectionId_.
void BriselColorEditSession::SetConnection(std::uint64_t connectionId) {
    if (connectionId == connectionId_) {
        return;
    }
    ++revision_;
    connectionId_ = connectionId;
    colorAvailable_ = false;
    editActive_ = false;
    pendingCommits_.clear();
    pendingHostOperations_.clear();
    readVersion_ = 0;
    awaitedSeq_ = 0;
    current_ = {};
    confirmed_ = {};
    foreground_ = {};
    background_ = {};
}

}  // namespace brisel
