// Toolbar candidates, and the window's side of Photoshop's tool catalogue.
#include "native/settings_window/settings_values.h"
#include "native/settings_window/settings_window_internal.h"

namespace brisel {

nlohmann::json BriselSettingsWindow::BuildToolbarBaseSequence() const { return BriselToolbarBaseSequence(settingsSnapshot); }

std::vector<BriselSettingsOption> BriselSettingsWindow::BuildSlotCandidates() const {
    return BriselToolbarSlotCandidates(toolChoices);
}

std::vector<BriselSettingsOption> BriselSettingsWindow::BuildAddCandidates() const {
    return BriselToolbarAddCandidates(toolChoices, BuildToolbarBaseSequence());
}

void BriselSettingsWindow::SetToolRequestSink(BriselCommandSink* sink, std::function<bool(std::uint64_t)> cancel) {
    commandSink = sink;
    cancelToolRequest = std::move(cancel);
}

void BriselSettingsWindow::EndToolCatalogWait(bool giveUp) {
    if (window != nullptr) ::KillTimer(window, kBriselToolCatalogTimer);
    const bool answered = giveUp || toolSnapshotDeadline != 0;
    toolSnapshotDeadline = 0;
    const std::uint64_t pending = toolCatalogRequest.requestId;
    bool removed = false;
    if (pending != 0 && !answered && cancelToolRequest) removed = cancelToolRequest(pending);
    if (removed || pending == 0) {
        toolCatalogRequest.Reset();
        if (pending == 0) return;
    } else {
        lastAbandonedToolRequest = std::max(lastAbandonedToolRequest, pending);
        toolCatalogRequest.Reset();
    }
    pages[5].needsSync = true;
}

void BriselSettingsWindow::SetConnection(std::uint64_t id) {
    if (id == connectionId) return;
    const bool wasPending = toolCatalogRequest.requestId != 0;
    EndToolCatalogWait(false);
    lastAbandonedToolRequest = 0;
    connectionId = id;
    if (wasPending) {
        if (currentPage == 5) statusText.clear();
        toolStatusText = "Photoshop 连接已中断，工具目录未刷新。请重新连接后重试。";
    }
    if (recordingNeedsConfirmation) DismissModalUi();
    recordingState = nlohmann::json::object();
    pendingRecordingRequest = 0;
    pendingRecordingAction.clear();
    pendingRecordingText.clear();
    restoreFocus = false;
    pages[kBriselSettingsPageRecording].needsRebuild = true;
    if (currentPage == kBriselSettingsPageRecording) {
        statusText.clear();
        BuildCurrentPage(false);
    } else {
        SyncControls(nullptr);
        RefreshStatusLine(true);
    }
}

void BriselSettingsWindow::ApplyToolCatalogue(const BriselToolCatalogRequest& tools) {
    toolChoices.clear();
    for (const BriselToolCatalogGroup& group : tools.groups) {
        for (const BriselToolCatalogTool& tool : group.tools) {
            toolChoices.emplace_back(tool.toolReference, BriselUtf8ToUtf16(tool.label));
        }
    }
    for (const BriselToolCatalogTool& tool : tools.extraTools) {
        toolChoices.emplace_back(tool.toolReference, BriselUtf8ToUtf16(tool.label));
    }
    BriselSettingsPage& page = pages[5];
    page.needsSync = true;
    const std::vector<BriselSettingsOption> candidates = BuildSlotCandidates();
    for (BriselSettingsControl& row : page.controls) {
        if (row.kind != BriselSettingsRowKind::Choice || row.section == "draft" || row.key.size() < 10 ||
            row.key.compare(row.key.size() - 10, 10, "Assignment") != 0 || row.control == nullptr) {
            continue;
        }
        row.options = candidates;
        const bool visible = ::IsWindowVisible(row.control) != FALSE;
        if (visible) ::SendMessageW(row.control, WM_SETREDRAW, FALSE, 0);
        ::SendMessageW(row.control, CB_RESETCONTENT, 0, 0);
        for (const BriselSettingsOption& option : row.options) {
            ::SendMessageW(row.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(option.label.c_str()));
        }
        if (visible) {
            ::SendMessageW(row.control, WM_SETREDRAW, TRUE, 0);
            ::RedrawWindow(row.control, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
        row.value = nullptr;
    }
    SyncControls(nullptr);
}

// The catalogue exchange with the plug-in (request, result, snapshot) is not wired yet: without a
// request of its own the window takes no answers, and a refresh says it could not be submitted.
void BriselSettingsWindow::StartToolCatalogRequest() {
    if (toolCatalogRequest.requestId != 0) return;
    statusText.clear();
    toolStatusText = connectionId == 0 ? "无法刷新工具目录：Photoshop 尚未连接。" : "无法提交工具目录刷新，请稍后重试。";
    SyncControls(nullptr);
    RefreshStatusLine(true);
}

bool BriselSettingsWindow::HandleToolbarToolsResult(const BriselOperationResult&) { return false; }

void BriselSettingsWindow::ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot&) {}

}  // namespace brisel
