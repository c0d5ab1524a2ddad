/*
 * Runs one tool-catalogue refresh at a time against the port. Start submits the request;
 * HandleResult (the acknowledgement) and HandleSnapshot (the tool list) accept their answers in
 * whichever order they arrive, and Finish hands the lists over once both are in. When a successful
 * result comes first, a deadline is recorded and the port's timer started, and HandleTimer ends
 * the wait once Now passes it. EndWait and ChangeConnection end a request: one never answered is
 * cancelled in the queue, otherwise its sequence number is raised into lastAbandonedToolRequest so
 * its late answers are dropped. Each step returns an outcome telling the window what to redraw or
 * take.
 */
#include "native/settings_window/settings_tool_catalog_exchange.h"

#include <algorithm>
#include <utility>

namespace brisel {
namespace {

// Status text shared by two paths: HandleResult when the result reports a closed connection, and
// ChangeConnection when a request was pending.
constexpr const char* kInterruptedText = "Photoshop 连接已中断，工具目录未刷新。请重新连接后重试。";

// Converts labels one for one, in order, keeping only toolRef and label.
std::vector<BriselToolCatalogTool> CatalogTools(const std::vector<BriselToolLabel>& labels) {
    std::vector<BriselToolCatalogTool> tools;
    tools.reserve(labels.size());
    for (const BriselToolLabel& label : labels) tools.push_back({label.toolRef, label.label});
    return tools;
}

// One catalogue group per snapshot group, in snapshot order: its representative plus its tools
// converted by CatalogTools.
std::vector<BriselToolCatalogGroup> CatalogGroups(const BriselToolbarToolsSnapshot& snapshot) {
    std::vector<BriselToolCatalogGroup> groups;
    groups.reserve(snapshot.groups.size());
    for (const BriselToolbarToolGroup& group : snapshot.groups) {
        groups.push_back({group.representative, CatalogTools(group.tools)});
    }
    return groups;
}

}  // namespace

// A call while a request is pending returns an empty outcome and leaves that request untouched.
// Every other path sets sync so the window shows the new status text.
BriselToolCatalogOutcome BriselToolCatalogExchange::Start(std::uint64_t connectionId) {
    BriselToolCatalogOutcome out;
    if (Pending()) return out;
    out.sync = true;
    // A connection id of 0 means no connection: only the text changes and nothing is submitted.
    if (connectionId == 0) {
        toolStatusText = "无法刷新工具目录：Photoshop 尚未连接。";
        return out;
    }
    // Starts from an empty record, so no received flag or stored lists from an earlier request
    // carry into this one.
    toolCatalogRequest.Reset();
    if (!port_.HasSink()) {
        toolStatusText = "无法提交工具目录刷新，请稍后重试。";
        return out;
    }
    BriselPluginRequest request;
    request.type = kBriselRequestToolbarTools;
    request.connectionId = connectionId;
    // Both an accepted submit (0) and a nonzero sequence are required. On any failure requestId is
    // forced back to 0, because a nonzero id is what makes Pending true.
    if (port_.Submit(request, &toolCatalogRequest.requestId) == 0 && toolCatalogRequest.requestId != 0) {
        toolStatusText = "正在刷新 Photoshop 工具目录…";
    } else {
        toolCatalogRequest.requestId = 0;
        toolStatusText = "无法提交工具目录刷新，请稍后重试。";
    }
    return out;
}

// Drops results of another kind or connection, sequence 0, any sequence at or below
// lastAbandonedToolRequest, and any sequence other than the current request's. Example: with 7
// abandoned, a late result with seq 7 is ignored while the new request's seq 8 passes. Dropped
// results return with mine false.
BriselToolCatalogOutcome BriselToolCatalogExchange::HandleResult(const BriselOperationResult& result,
                                                                 std::uint64_t connectionId) {
    BriselToolCatalogOutcome out;
    if (result.kind != kBriselRequestToolbarTools || result.connectionId != connectionId ||
        result.seq <= lastAbandonedToolRequest || result.seq == 0 || result.seq != toolCatalogRequest.requestId) {
        return out;
    }
    // Recorded before branching so Finish, reached now or from HandleSnapshot later, can see
    // whether the result succeeded.
    toolCatalogRequest.succeeded = result.status == kBriselOperationSucceeded;
    if (result.connectionClosed) {
        // The server fails the request in flight and the queued ones before it publishes the closed
        // connection, so this result and the connection change reach the window in either order:
        // both end the request with the same text.
        EndWait(true);
        toolStatusText = kInterruptedText;
        out.clearToolbarStatus = true;
        out.sync = true;
    } else if (!toolCatalogRequest.succeeded) {
        EndWait(true);
        const std::string& reason = result.userMessage.empty() ? result.message : result.userMessage;
        toolStatusText = "工具目录刷新失败" + (reason.empty() ? std::string("。") : "：" + reason);
        out.clearToolbarStatus = true;
        out.sync = true;
    } else if (toolCatalogRequest.received) {
        out = Finish();
    } else if (const std::uint64_t deadline = port_.Now() + kBriselToolSnapshotWaitMs;
               port_.StartTimer(kBriselToolSnapshotWaitMs)) {
        // Read before the timer runs: a deadline read after it could lie past the timer's one
        // firing, and the wait would end only on the next, 5000 ms later.
        toolSnapshotDeadline = deadline;
    } else {
        // With no timer the snapshot could be awaited forever, so the request is given up and its
        // late answers ignored.
        EndWait(true);
        toolStatusText = "无法等待 Photoshop 工具目录，请重试。";
        out.clearToolbarStatus = true;
        out.sync = true;
    }
    // Set for every accepted result, including the waiting case, where the outcome carries nothing
    // else.
    out.mine = true;
    return out;
}

// Ignores snapshots when there is no connection, from another connection, with sequence 0, or with
// a sequence at or below the last abandoned request.
BriselToolCatalogOutcome BriselToolCatalogExchange::HandleSnapshot(const BriselToolbarToolsSnapshot& snapshot,
                                                                   std::uint64_t connectionId) {
    BriselToolCatalogOutcome out;
    if (connectionId == 0 || snapshot.connectionId != connectionId || snapshot.requestSeq == 0 ||
        snapshot.requestSeq <= lastAbandonedToolRequest) {
        return out;
    }
    // A tool list nobody here asked for (another HUD's read) still brings the lists up to date.
    if (!Pending()) {
        out.takeTools = true;
        out.groups = CatalogGroups(snapshot);
        out.extraTools = CatalogTools(snapshot.extraTools);
        return out;
    }
    // While pending, only the first snapshot carrying this request's sequence is kept. Later
    // duplicates, and other requests' lists, are ignored.
    if (toolCatalogRequest.received || snapshot.requestSeq != toolCatalogRequest.requestId) return out;
    toolCatalogRequest.groups = CatalogGroups(snapshot);
    toolCatalogRequest.extraTools = CatalogTools(snapshot.extraTools);
    toolCatalogRequest.received = true;
    // Finish completes only if the result has already marked success. Otherwise the lists stay
    // stored here until HandleResult calls Finish.
    return Finish();
}

// Completes only when both the snapshot and a successful result are in. It stops the timer, moves
// the stored lists into the outcome and resets the record, so Pending becomes false.
BriselToolCatalogOutcome BriselToolCatalogExchange::Finish() {
    BriselToolCatalogOutcome out;
    if (!toolCatalogRequest.received || !toolCatalogRequest.succeeded) return out;
    port_.StopTimer();
    toolSnapshotDeadline = 0;
    out.groups = std::move(toolCatalogRequest.groups);
    out.extraTools = std::move(toolCatalogRequest.extraTools);
    toolCatalogRequest.Reset();
    out.clearToolbarStatus = true;
    toolStatusText = "Photoshop 工具目录已刷新。";
    out.takeTools = true;
    return out;
}

// Ignores firings with nothing pending, no deadline set, or the clock still short of the deadline.
BriselToolCatalogOutcome BriselToolCatalogExchange::HandleTimer() {
    BriselToolCatalogOutcome out;
    if (!Pending() || toolSnapshotDeadline == 0 || port_.Now() < toolSnapshotDeadline) return out;
    // The deadline is nonzero here, so EndWait treats the request as answered and abandons it
    // rather than cancelling it in the queue.
    EndWait(false);
    toolStatusText = "Photoshop 未返回工具目录，请重试。";
    out.clearToolbarStatus = true;
    out.sync = true;
    return out;
}

// Example: pending seq 5, no deadline, giveUp false: Cancel(5) is tried. If it is removed,
// lastAbandonedToolRequest is unchanged; if it was already sent, it becomes at least 5. With
// giveUp true or a deadline set, 5 is abandoned without a cancel. Returns whether anything was
// pending.
bool BriselToolCatalogExchange::EndWait(bool giveUp) {
    port_.StopTimer();
    const bool answered = giveUp || toolSnapshotDeadline != 0;
    toolSnapshotDeadline = 0;
    const std::uint64_t pending = toolCatalogRequest.requestId;
    const bool removed = pending != 0 && !answered && port_.Cancel(pending);
    if (!removed && pending != 0) lastAbandonedToolRequest = std::max(lastAbandonedToolRequest, pending);
    toolCatalogRequest.Reset();
    return pending != 0;
}

bool BriselToolCatalogExchange::ChangeConnection() {
    // Captured before EndWait, which clears requestId.
    const bool wasPending = Pending();
    // The old request is ended under the old connection's numbering before that numbering is reset
    // below.
    EndWait(false);
    // Sequence numbers of the old connection say nothing about the new one's.
    lastAbandonedToolRequest = 0;
    if (wasPending) toolStatusText = kInterruptedText;
    return wasPending;
}

}  // namespace brisel
