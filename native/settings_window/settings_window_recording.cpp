// The recording page's requests and messages, and the palette pages' group icon preview.
#include "native/settings_window/settings_window_internal.h"

namespace brisel {

void BriselSettingsWindow::SubmitRecordingRequest(std::string action, nlohmann::json payload, bool tracked) {
    if (tracked && pendingRecordingRequest != 0) return;
    const std::uint64_t sequence = callbacks.requestPlugin ? callbacks.requestPlugin(action, std::move(payload)) : 0;
    if (sequence == 0) {
        statusText = "无法提交录制操作，请检查 Photoshop 连接后重试。";
        RefreshStatusLine(true);
        return;
    }
    if (!tracked) return;
    pendingRecordingRequest = sequence;
    pendingRecordingAction = std::move(action);
    statusText.clear();
    SyncControls(nullptr);
    RefreshStatusLine(true);
}

// Until the recording traffic is wired, a full state replaces the held one and rebuilds the page.
void BriselSettingsWindow::HandleRecordingMessage(nlohmann::json message) {
    if (!message.is_object() || !message.contains("settings")) return;
    if (message == recordingState) return;
    recordingState = std::move(message);
    InvalidatePage(kBriselSettingsPageRecording);
}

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

// The group icon preview is drawn once the palette icon renderer is wired; until then the colour
// rows show their swatch only.
void BriselSettingsWindow::RefreshGroupIconPreview() {}

}  // namespace brisel
