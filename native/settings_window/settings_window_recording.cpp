// The recording page's requests and messages, and the palette pages' group icon preview.
#include "native/palettes/palette_center_icon.h"
#include "native/photoshop_icons/palette_icon_files.h"
#include "native/settings/settings_patch_readers.h"
#include "native/settings_window/settings_recording_traffic.h"
#include "native/settings_window/settings_values.h"
#include "native/settings_window/settings_window_internal.h"

#include <cwctype>
#include <filesystem>
#include <vector>

namespace brisel {

// Sends recording-page requests through the plugin callback and handles the replies, messages and
// failures that come back, with at most one tracked request outstanding at a time. CommitRow
// stores the edited row's key, focus and selection before calling SubmitRecordingRequest.
// HandleRecordingMessage reads those values back when the matching reply arrives, then clears the
// pending state. BriselDecideRecordingMessage decides whether the page is resynced, rebuilt or
// left marked for later. The palette pages' group centre-icon preview is also built here, cached
// under a key so that an unchanged group is not reloaded.
void BriselSettingsWindow::SubmitRecordingRequest(std::string action, nlohmann::json payload, bool tracked) {
    // A second tracked request is dropped silently while one is pending; untracked requests skip
    // this check and may overlap.
    if (tracked && pendingRecordingRequest != 0) return;
    // A sequence of 0 means there was no callback or the plugin refused the request, and both
    // cases are reported the same way.
    const std::uint64_t sequence = callbacks.requestPlugin ? callbacks.requestPlugin(action, std::move(payload)) : 0;
    if (sequence == 0) {
        statusText = "无法提交录制操作，请检查 Photoshop 连接后重试。";
        RefreshStatusLine(true);
        return;
    }
    // Untracked requests leave no pending state, so no later reply can match them.
    if (!tracked) return;
    pendingRecordingRequest = sequence;
    pendingRecordingAction = std::move(action);
    statusText.clear();
    // SyncControls disables the recording rows and actions while pendingRecordingRequest is
    // non-zero.
    SyncControls(nullptr);
    RefreshStatusLine(true);
}

nlohmann::json BriselSettingsWindow::BuildExportContext() const { return BriselBuildRecordingExportContext(recordingState); }

void BriselSettingsWindow::HandleRecordingMessage(nlohmann::json message) {
    BriselRecordingRequestState request;
    request.pendingRequest = pendingRecordingRequest;
    request.pendingAction = pendingRecordingAction;
    request.connected = connectionId != 0;
    // The decider gets a copy of the pending request, so replies to untracked or older requests do
    // not count as matches.
    BriselRecordingMessageOutcome outcome = BriselDecideRecordingMessage(recordingState, message, request);
    if (outcome.dropped) return;

    BriselSettingsPage& page = pages[kBriselSettingsPageRecording];
    const bool onPage = currentPage == kBriselSettingsPageRecording;
    std::string savedKey;
    bool focusBack = false;
    int selectionStart = 0;
    int selectionEnd = 0;
    // Pending state is cleared on any matched reply, but the saved key and selection are kept only
    // when the reply succeeded, so a refused edit gets no focus restore.
    if (outcome.matchedReply) {
        if (outcome.replyOk) {
            savedKey = pendingRecordingText;
            focusBack = restoreFocus;
            selectionStart = pendingSelectionStart;
            selectionEnd = pendingSelectionEnd;
        }
        pendingRecordingText.clear();
        restoreFocus = false;
        pendingRecordingRequest = 0;
        pendingRecordingAction.clear();
        // A null row value makes the next SyncControls see each recording row as changed, unless
        // the source value is also null, so the stored values are written back.
        for (BriselSettingsControl& row : page.controls) {
            if (row.section == "recording") row.value = nullptr;
        }
        if (onPage) statusText = outcome.replyStatus;
    }
    recordingState = std::move(outcome.state);
    if (outcome.needsSync) page.needsSync = true;

    // An open confirmation was made for the old document or settings, so it is dismissed rather
    // than left to confirm stale values.
    if (recordingNeedsConfirmation && outcome.contextChanged) {
        DismissModalUi();
        statusText = "录制文档、来源或设置已改变，请重新确认。";
    }

    // Off the recording page, only a rebuild flag is left and the controls are not touched until
    // the page is shown.
    if (!onPage) {
        if (outcome.needsRebuild) page.needsRebuild = true;
        RefreshStatusLine(true);
        return;
    }
    // A rebuild replaces the controls, so the focus restore below does not run on this path.
    if (outcome.needsRebuild) {
        InvalidateHeader();
        BuildCurrentPage(!outcome.contextChanged);
        return;
    }
    HWND savedControl = nullptr;
    // The control is looked up by key because the saved HWND from before the request may no longer
    // belong to that row.
    if (!savedKey.empty()) savedControl = FindRowControl("recording", savedKey);
    SyncControls(savedControl);
    RefreshStatusLine(true);
    // Focus is returned only if this window is still active and nothing else took focus while the
    // reply was pending.
    if (focusBack && savedControl != nullptr && window != nullptr && ::IsWindowVisible(window) &&
        ::GetActiveWindow() == window && ::GetFocus() == nullptr && ::IsWindowVisible(savedControl) &&
        ::IsWindowEnabled(savedControl)) {
        ::SetFocus(savedControl);
        ::SendMessageW(savedControl, EM_SETSEL, static_cast<WPARAM>(selectionStart), static_cast<LPARAM>(selectionEnd));
    }
}

// Returns true only when the failure belongs to the pending recording request; an id of 0 never
// matches, even when nothing is pending.
bool BriselSettingsWindow::HandleRequestFailure(std::uint64_t requestId, std::string_view message) {
    if (requestId == 0 || requestId != pendingRecordingRequest) return false;
    pendingRecordingRequest = 0;
    pendingRecordingAction.clear();
    pendingRecordingText.clear();
    restoreFocus = false;
    if (currentPage == kBriselSettingsPageRecording) {
        statusText = std::string(message);
        RefreshStatusLine(true);
    }
    BriselSettingsPage& page = pages[kBriselSettingsPageRecording];
    for (BriselSettingsControl& row : page.controls) {
        if (row.section == "recording") row.value = nullptr;
    }
    page.needsSync = true;
    if (currentPage == kBriselSettingsPageRecording) SyncControls(nullptr);
    return true;
}

// Page 1 uses the brush palette's selected group and page 2 the command palette's; any other page
// returns at once.
void BriselSettingsWindow::RefreshGroupIconPreview() {
    if (currentPage != 1 && currentPage != 2) return;
    const int group = currentPage == 1 ? selectedBrushGroup : selectedCommandGroup;
    const char* sectionName = currentPage == 1 ? "brushPalette" : "commandPalette";
    if (!settingsSnapshot.is_object() || !settingsSnapshot.contains(sectionName)) return;
    const nlohmann::json& section = settingsSnapshot[sectionName];
    if (!section.is_object()) return;
    const std::string prefix = "group" + std::to_string(group);
    // A missing colour defaults to white and a missing size to 50.
    const nlohmann::json colour = section.value(prefix + "CenterColorRgb", nlohmann::json("#ffffff"));
    const nlohmann::json size = section.value(prefix + "CenterIconSize", nlohmann::json(50));
    BriselSettingsPage& page = pages[currentPage];
    const std::string key = BriselGroupIconKey(currentPage, group, size);
    // The key is built from page, group and size, so a change to the colour alone returns here
    // without redrawing.
    if (key == page.groupIconKey) return;
    page.groupIconKey = key;
    // The cached icon is cleared before loading, so a failed load leaves no stale preview behind.
    page.groupIcon = BriselSettingsGroupIcon{};
    for (const BriselSettingsControl& row : page.controls) {
        if (!::IsRectEmpty(&row.previewRect)) InvalidateControlRow(row.control);
    }
    // An unparsable colour leaves the preview empty, after the preview rows have already been
    // invalidated.
    if (!colour.is_string() || !BriselParseRgbColor(colour.get<std::string>())) return;
    std::filesystem::path icon;
    std::wstring error;
    std::vector<std::uint8_t> pixels;
    const bool command = currentPage == 2;
    // Groups are numbered from 1 and icon files from 0, so group 3 reads icon index 2; the icon is
    // rendered at the group's size, or 50 if the size is not a number.
    if (BriselResolveCustomPaletteIcon(BriselGetPaletteIconPath(command, group - 1, L".svg"), &icon, &error) &&
        BriselPreviewCenterIcon(icon.wstring(), 0xFFFFFF, size.is_number() ? size.get<double>() : 50.0, &pixels, &error)) {
        std::wstring extension = icon.extension().wstring();
        for (wchar_t& c : extension) c = static_cast<wchar_t>(::towlower(c));
        page.groupIconWhite = extension == L".png";
        // The pixel buffer is stored as a 64 by 64 image, whatever size was passed to the preview
        // call.
        page.groupIcon.width = 64;
        page.groupIcon.height = 64;
        page.groupIcon.pixels = std::move(pixels);
        return;
    }
    // A resolve or preview failure that leaves the error empty is not reported in the status line.
    if (!error.empty()) {
        statusText = BriselUtf16ToUtf8(error);
        RefreshStatusLine(true);
    }
}

}  // namespace brisel
