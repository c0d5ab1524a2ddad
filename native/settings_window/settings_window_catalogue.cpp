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

// Stores the sink that ToolCatalogPort::Submit enqueues into and the callback that its Cancel
// calls. Submit dereferences commandSink without a check, so it must only run while HasSink
// reports true.
void BriselSettingsWindow::SetToolRequestSink(BriselCommandSink* sink, std::function<bool(std::uint64_t)> cancel) {
    commandSink = sink;
    cancelToolRequest = std::move(cancel);
}

// These port methods are how toolCatalog reaches the window: the command sink, the cancel
// callback, one window timer and the tick clock.
bool BriselSettingsWindow::ToolCatalogPort::HasSink() const { return owner_.commandSink != nullptr; }

int BriselSettingsWindow::ToolCatalogPort::Submit(const BriselPluginRequest& request, std::uint64_t* requestId) {
    return owner_.commandSink->Enqueue(request, requestId);
}

bool BriselSettingsWindow::ToolCatalogPort::Cancel(std::uint64_t requestId) {
    // With no cancel callback set this returns false rather than calling an empty std::function.
    return owner_.cancelToolRequest && owner_.cancelToolRequest(requestId);
}

// Fails when there is no window handle or SetTimer returns zero. StopTimer uses the same id,
// kBriselToolCatalogTimer, and setting a timer again with that id replaces the running one.
bool BriselSettingsWindow::ToolCatalogPort::StartTimer(std::uint64_t milliseconds) {
    return owner_.window != nullptr &&
           ::SetTimer(owner_.window, kBriselToolCatalogTimer, static_cast<UINT>(milliseconds), nullptr) != 0;
}

void BriselSettingsWindow::ToolCatalogPort::StopTimer() {
    if (owner_.window != nullptr) ::KillTimer(owner_.window, kBriselToolCatalogTimer);
}

// Milliseconds since system start, the same unit StartTimer is given.
std::uint64_t BriselSettingsWindow::ToolCatalogPort::Now() { return ::GetTickCount64(); }

// The toolbar page (index 5, which holds the assignment rows) is marked for a resync only when
// EndWait reports that something changed.
void BriselSettingsWindow::EndToolCatalogWait(bool giveUp) {
    if (toolCatalog.EndWait(giveUp)) pages[5].needsSync = true;
}

// Applies what one step of the exchange asks of the window; the caller refreshes the status line.
void BriselSettingsWindow::FinishToolCatalogStep(BriselToolCatalogOutcome&& outcome) {
    // The status text is cleared only while page 5 is shown, so a message belonging to another
    // page is left alone.
    if (outcome.clearToolbarStatus && currentPage == 5) statusText.clear();
    // takeTools takes precedence over sync, because ApplyToolCatalogue already marks page 5 and
    // calls SyncControls itself.
    if (outcome.takeTools) {
        BriselToolCatalogRequest tools;
        // The lists are moved out of the outcome, which this method takes by rvalue, so the caller
        // must not read them afterwards.
        tools.groups = std::move(outcome.groups);
        tools.extraTools = std::move(outcome.extraTools);
        ApplyToolCatalogue(tools);
    } else if (outcome.sync) {
        pages[5].needsSync = true;
        SyncControls(nullptr);
    }
}

void BriselSettingsWindow::SetConnection(std::uint64_t id) {
    // Repeating the current id does nothing, so the reset below runs only on a real change of
    // connection.
    if (id == connectionId) return;
    // ChangeConnection reports whether a catalogue request was in flight. That request belonged to
    // the old connection, so page 5 is resynced and its status is dropped.
    const bool wasPending = toolCatalog.ChangeConnection();
    connectionId = id;
    if (wasPending) {
        pages[5].needsSync = true;
        if (currentPage == 5) statusText.clear();
    }
    // RunRecordingCommand sets recordingNeedsConfirmation while its dialog is open. That dialog
    // confirms state from the old connection, so it is closed before the state is discarded.
    if (recordingNeedsConfirmation) DismissModalUi();
    recordingState = nlohmann::json::object();
    // Zero means no recording request is awaited; the action and text of the dropped request go
    // with it.
    pendingRecordingRequest = 0;
    pendingRecordingAction.clear();
    pendingRecordingText.clear();
    restoreFocus = false;
    // The recording page is rebuilt at once if it is shown. Otherwise the current page is resynced
    // and needsRebuild defers the rebuild until the recording page is next built.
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
    // toolChoices is fully replaced: grouped tools come first in group order, then the extra
    // tools. An empty catalogue leaves no choices at all.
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
        // Only non-draft Choice rows with a live control and a key ending in "Assignment" get the
        // new list. Keys shorter than 10 characters are skipped before compare, so compare never
        // starts before the beginning of the key.
        if (row.kind != BriselSettingsRowKind::Choice || row.section == "draft" || row.key.size() < 10 ||
            row.key.compare(row.key.size() - 10, 10, "Assignment") != 0 || row.control == nullptr) {
            continue;
        }
        row.options = candidates;
        // Redraw is suspended only for visible combo boxes, so they do not repaint once per added
        // item; hidden ones paint when they are shown.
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
        // The old value may not exist in the new list, so it is reset to null before SyncControls
        // runs.
        row.value = nullptr;
    }
    SyncControls(nullptr);
}

void BriselSettingsWindow::StartToolCatalogRequest() {
    // Only one catalogue request runs at a time; a refresh while one is pending is ignored.
    if (toolCatalog.Pending()) return;
    // Cleared before Start, so the status line shows only what this request produces.
    statusText.clear();
    FinishToolCatalogStep(toolCatalog.Start(connectionId));
    RefreshStatusLine(true);
}

bool BriselSettingsWindow::HandleToolbarToolsResult(const BriselOperationResult& result) {
    // HandleResult decides whether the result answers this window's catalogue request for the
    // current connection. If it does not, false lets the caller route it elsewhere.
    BriselToolCatalogOutcome outcome = toolCatalog.HandleResult(result, connectionId);
    if (!outcome.mine) return false;
    FinishToolCatalogStep(std::move(outcome));
    RefreshStatusLine(true);
    return true;
}

void BriselSettingsWindow::ApplyToolbarToolsSnapshot(const BriselToolbarToolsSnapshot& snapshot) {
    BriselToolCatalogOutcome outcome = toolCatalog.HandleSnapshot(snapshot, connectionId);
    // A snapshot changes nothing, not even the status line, unless it carries tools to take.
    if (!outcome.takeTools) return;
    FinishToolCatalogStep(std::move(outcome));
    RefreshStatusLine(true);
}

}  // namespace brisel
