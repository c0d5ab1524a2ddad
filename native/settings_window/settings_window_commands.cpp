// The commands behind the settings window's action buttons.
#include "native/settings_window/settings_values.h"
#include "native/settings_window/settings_window_internal.h"

#include <shobjidl.h>

#include <stdexcept>

namespace brisel {
namespace {

using json = nlohmann::json;

bool StartsWith(const std::string& text, std::string_view head) { return std::string_view(text).substr(0, head.size()) == head; }

}  // namespace

bool BriselSettingsWindow::IsRecordingReady() const { return BriselIsRecordingReady(connectionId != 0, recordingState); }

int BriselSettingsWindow::ShowMessageBox(const std::wstring& text, const std::wstring& caption, UINT type) {
    if (closing.load()) return IDCANCEL;
    modalActive = true;
    const int result = ::MessageBoxW(window, text.c_str(), caption.c_str(), type);
    modalActive = false;
    if (closing.load()) {
        Hide();
        ::PostQuitMessage(0);
        return IDCANCEL;
    }
    return result;
}

void BriselSettingsWindow::DismissModalUi() {
    if (openFileDialog != nullptr) {
        openFileDialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    } else if (notesDialog != nullptr) {
        ::SendMessageW(notesDialog, WM_CLOSE, 0, 0);
    } else if (modalActive) {
        ::EnumThreadWindows(::GetCurrentThreadId(), BriselCloseOwnedDialogs, reinterpret_cast<LPARAM>(this));
    }
}

void BriselSettingsWindow::CommitCommandPatch(const json& patch, std::int64_t newSlot) {
    std::string error;
    if (callbacks.commitSettingsPatch && callbacks.commitSettingsPatch(patch, &error)) {
        statusText = "已保存";
        if (newSlot > 0) selectedToolbarSlot = static_cast<int>(newSlot);
    } else {
        statusText = error;
    }
    RefreshStatusLine(true);
}

void BriselSettingsWindow::HandleCommand(std::string key) {
    try {
        if (key == "palette.guide.brush" || key == "palette.guide.command") {
            const bool brush = key == "palette.guide.brush";
            std::wstring text = brush ? L"打开笔刷、橡皮或涂抹面板后，在目标槽位操作：" : L"打开命令面板后，在目标槽位操作：";
            text += brush ? L"\n\nShift + 中键：收藏当前 Photoshop 笔刷。" : L"\n\nShift + 中键：选择工具或命令。";
            text += L"\nShift + Alt + 中键：清空槽位。\n在槽位上按住中键片刻，再拖到另一槽位：交换位置；移出槽位松开可取消。";
            if (!closing.load()) ShowMessageBox(text, L"槽位操作说明 · Brisel HUD", MB_ICONINFORMATION);
            return;
        }
        if (key == "settings.restoreDefaults") {
            if (closing.load()) return;
            const std::wstring text =
                L"恢复整个产品的界面偏好、快捷键和槽位配置？\n\n所有笔刷收藏和工具/命令槽位将恢复初始状态，更新提醒偏好也会重置。"
                L"\n作品、录制项目和自定义图标文件会保留。";
            if (ShowMessageBox(text, L"恢复初始设置 · Brisel HUD", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
                return;
            }
            std::string error;
            if (callbacks.restoreDefaults && callbacks.restoreDefaults(&error)) {
                BuildCurrentPage(false);
                statusText = "已恢复初始设置";
            } else {
                statusText = error;
            }
            RefreshStatusLine(true);
            return;
        }
        if (StartsWith(key, "view.commandGroup.")) {
            const int n = std::stoi(key.substr(18));
            if (n == selectedCommandGroup) return;
            selectedCommandGroup = n;
            pages[2].needsRebuild = true;
            if (window != nullptr && currentPage == 2) ::PostMessageW(window, kBriselSettingsRebuildMessage, 2, 0);
            return;
        }
        if (key == "export.notice.close") {
            const json& exportState = recordingState.is_object() && recordingState.contains("export") &&
                                              recordingState["export"].is_object()
                                          ? recordingState["export"]
                                          : json::object();
            const auto task = exportState.find("taskId");
            acknowledgedExportTask = task != exportState.end() && task->is_string() ? task->get<std::string>() : "";
            BuildCurrentPage(false);
            return;
        }
        if (StartsWith(key, "update.")) return;
        if (StartsWith(key, "recording.")) {
            if (key == "recording.settings.read") SubmitRecordingRequest(key, nullptr, false);
            return;
        }
        if (StartsWith(key, "icon.") || StartsWith(key, "help.")) return;
        if (key == "catalog.refresh") {
            StartToolCatalogRequest();
            return;
        }
        if (StartsWith(key, "toolbar.current.")) {
            const int n = std::stoi(key.substr(16));
            if (callbacks.requestPlugin) {
                callbacks.requestPlugin("toolbar.current", json{{"slot", n}, {"baseSequence", BuildToolbarBaseSequence()}});
            }
            return;
        }
        if (key == "toolbar.add") {
            const BriselSettingsPage& page = pages[currentPage];
            const BriselSettingsControl* add = nullptr;
            for (const BriselSettingsControl& row : page.controls) {
                if (row.key == "toolbarAddAssignment") add = &row;
            }
            if (add == nullptr || !add->value.is_string() || add->value.get<std::string>().empty()) {
                statusText = "请先选择要添加的工具或命令。";
                RefreshStatusLine(true);
                return;
            }
            std::int64_t slot = 0;
            const json patch = BriselMakeToolbarAddPatch(add->value.get<std::string>(), settingsSnapshot, &slot);
            CommitCommandPatch(patch, slot);
            return;
        }
        const json patch = BriselMakeCommandPatch(key);
        if (!patch.is_null()) CommitCommandPatch(patch, 0);
    } catch (const std::exception& failure) {
        statusText = failure.what();
        RefreshStatusLine(true);
    }
}

}  // namespace brisel
