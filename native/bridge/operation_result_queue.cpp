/*
 * A mutex-guarded first-in, first-out list of completions. PostNotice adds a failed result of the
 * slot-assign type and flags its entry as a notice, and noticePending_ turns away further notices
 * until Pop hands that entry out or Clear empties the list.
 */
#include "native/bridge/operation_result_queue.h"

#include <utility>

namespace brisel {

void BriselOperationResultQueue::Append(BriselOperationResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(Entry{std::move(result), false});
}

void BriselOperationResultQueue::PostNotice(std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (noticePending_) return;
    BriselOperationResult notice;
    notice.kind = kBriselRequestBrushPresetSlotAssign;
    notice.status = kBriselOperationFailed;
    notice.message = std::move(message);
    entries_.push_back(Entry{std::move(notice), true});
    noticePending_ = true;
}

bool BriselOperationResultQueue::Pop(BriselOperationResult* out) {
    if (out == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.empty()) return false;
    // The flag drops only as the notice leaves the queue, so the next PostNotice is accepted once
    // the UI has taken this one.
    if (entries_.front().notice) noticePending_ = false;
    *out = std::move(entries_.front().result);
    entries_.pop_front();
    return true;
}

void BriselOperationResultQueue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    noticePending_ = false;
}

}  // namespace brisel
