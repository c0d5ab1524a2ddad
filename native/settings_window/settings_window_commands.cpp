// The commands behind the settings window's action buttons.
#include "native/palettes/palette_center_icon.h"
#include "native/photoshop_icons/palette_icon_files.h"
#include "native/settings_window/settings_recording_traffic.h"
#include "native/settings_window/settings_values.h"
#include "native/settings_window/settings_window_internal.h"
#include "native/update/release_notes_dialog.h"

#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <filesystem>
#include <stdexcept>

namespace brisel {
namespace {

using json = nlohmann::json;

// substr clamps to the text length, so a text shorter than head compares short and fails; for
// example "icon" does not start with "icon.".
bool StartsWith(const std::string& text, std::string_view head) { return std::string_view(text).substr(0, head.size()) == head; }

}  // namespace

// A state that is not an object, a missing key, or a value that is not boolean all read as false.
static bool UpdateFlag(const json& state, const char* name) {
    if (!state.is_object()) return false;
    const auto found = state.find(name);
    return found != state.end() && found->is_boolean() && found->get<bool>();
}

// As UpdateFlag: any missing or non-string value reads as an empty string.
static std::string UpdateText(const json& state, const char* name) {
    if (!state.is_object()) return std::string();
    const auto found = state.find(name);
    return found != state.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool BriselSettingsWindow::IsRecordingReady() const { return BriselIsRecordingReady(connectionId != 0, recordingState); }

// closing is checked before and after the modal loop. If the window began closing while the box
// was up, it is hidden, a quit is posted and IDCANCEL is returned, so callers treat the box as
// declined. modalActive tells DismissModalUi and the update commands that a box is open.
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

// Closes the open modal UI, checking in this order: the file dialog, the release-notes dialog,
// then any dialog owned on this thread, found through BriselCloseOwnedDialogs.
void BriselSettingsWindow::DismissModalUi() {
    if (openFileDialog != nullptr) {
        openFileDialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
    } else if (notesDialog != nullptr) {
        ::SendMessageW(notesDialog, WM_CLOSE, 0, 0);
    } else if (modalActive) {
        ::EnumThreadWindows(::GetCurrentThreadId(), BriselCloseOwnedDialogs, reinterpret_cast<LPARAM>(this));
    }
}

// Returns the chosen path as UTF-8, or an empty string on cancel or while closing. Other failures
// throw, and HandleCommand shows them as status text. folder picks directories; iconTypes limits
// the choice to SVG and PNG.
std::string BriselSettingsWindow::PickLocation(bool folder, bool iconTypes) {
    if (closing.load()) return std::string();
    Microsoft::WRL::ComPtr<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        throw std::runtime_error("Could not open the Windows file dialog.");
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The dialog's default options are kept; the chosen item must be a real file-system path that
    // exists.
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | (folder ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST);
    dialog->SetOptions(options);
    if (iconTypes) {
        const COMDLG_FILTERSPEC types[] = {{L"SVG 或 PNG 图标", L"*.svg;*.png"}};
        if (FAILED(dialog->SetFileTypes(1, types))) {
            throw std::runtime_error("无法设置图标文件类型。 / Could not set icon file types.");
        }
    }
    // The pointer is held only while Show runs, so DismissModalUi can cancel the dialog. It is
    // cleared before any path that returns.
    openFileDialog = dialog.Get();
    const HRESULT shown = dialog->Show(window);
    openFileDialog = nullptr;
    if (closing.load()) {
        Hide();
        ::PostQuitMessage(0);
        return std::string();
    }
    // A cancel by the user is an empty result, not an error.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
    if (FAILED(shown)) throw std::runtime_error("Windows could not select this location.");
    Microsoft::WRL::ComPtr<IShellItem> item;
    PWSTR path = nullptr;
    if (FAILED(dialog->GetResult(&item)) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
        throw std::runtime_error("Could not read the selected location.");
    }
    // GetDisplayName allocates the string, so it is freed with CoTaskMemFree after conversion.
    std::string chosen = BriselUtf16ToUtf8(path);
    ::CoTaskMemFree(path);
    return chosen;
}

// After a modal step the command goes on only for the state the user confirmed.
bool BriselSettingsWindow::ExportContextStillCurrent(const json& context) {
    // The context is rebuilt and compared with the one taken before the modal step. Any change, or
    // recording no longer being ready, stops the command and asks the user to confirm again.
    if (IsRecordingReady() && BuildExportContext() == context) return true;
    statusText = "录制文档、来源或设置已改变，请重新确认。";
    RefreshStatusLine(true);
    return false;
}

void BriselSettingsWindow::RunRecordingCommand(const std::string& key) {
    // Reading settings needs no context and no confirmation.
    if (key == "recording.settings.read") {
        SubmitRecordingRequest(key, nullptr, false);
        return;
    }
    const json context = BuildExportContext();
    // ConfirmationScope sets recordingNeedsConfirmation for directory and export commands. Its
    // destructor clears the flag on every exit from this method, including exceptions.
    struct ConfirmationScope {
        explicit ConfirmationScope(bool& flag, bool set) : flag(flag) { flag = set; }
        ~ConfirmationScope() { flag = false; }
        bool& flag;
    } scope(recordingNeedsConfirmation, StartsWith(key, "recording.directory.") || key == "recording.export");

    if (StartsWith(key, "recording.directory.")) {
        const std::string path = PickLocation(true, false);
        if (path.empty() || !ExportContextStillCurrent(context)) return;
        // substr(20) strips "recording.directory.", so "recording.directory.x" gives kind "x".
        // Revision and document come from the context captured before the dialog.
        SubmitRecordingRequest("recording.directory",
                               json{{"kind", key.substr(20)}, {"path", path}, {"revision", context["revision"]},
                                    {"document", context["document"]}},
                               true);
        return;
    }
    if (key == "recording.useCurrentTimeline") {
        SubmitRecordingRequest(key, json{{"revision", context["revision"]}, {"document", context["document"]}}, true);
        // A non-zero pendingRecordingRequest means the submission was accepted; only then is the
        // reading status shown.
        if (pendingRecordingRequest != 0) {
            statusText = "正在读取当前录制时间线…";
            RefreshStatusLine(true);
        }
        return;
    }
    if (StartsWith(key, "recording.folder.")) {
        // substr(17) strips "recording.folder.". With no folder known, a status message is shown;
        // otherwise the folder opens only if the openFolder callback is set.
        const std::wstring folder = BriselRecordingFolderFor(recordingState, std::string_view(key).substr(17));
        if (folder.empty()) {
            statusText = "尚无可打开的录制目录。";
            RefreshStatusLine(true);
        } else if (callbacks.openFolder) {
            callbacks.openFolder(folder);
        }
        return;
    }
    if (key == "recording.export.cancel") {
        // A missing or non-object export entry becomes an empty object, and an absent or
        // non-string taskId is sent as "".
        const json exportState = recordingState.is_object() && recordingState.contains("export") &&
                                         recordingState["export"].is_object()
                                     ? recordingState["export"]
                                     : json::object();
        const auto task = exportState.find("taskId");
        SubmitRecordingRequest(key, json{{"taskId", task != exportState.end() && task->is_string() ? *task : json("")}},
                               true);
        return;
    }
    if (key == "recording.export") {
        // mixed is true only when capabilities.mixedAspect is the boolean true. It adds the third
        // button to the confirmation box.
        const bool mixed = recordingState.is_object() && recordingState.contains("capabilities") &&
                           recordingState["capabilities"].is_object() &&
                           recordingState["capabilities"].value("mixedAspect", false) == true;
        const int answer = ShowMessageBox(BriselUtf8ToUtf16(BriselExportConfirmationText(context, mixed)),
                                          L"Brisel HUD · 确认视频导出 / Confirm export",
                                          (mixed ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION);
        // An empty aspect from the answer means the export is not started.
        const std::string aspect = BriselExportAspectForAnswer(
            mixed, answer == IDYES ? BriselConfirmAnswer::Yes : answer == IDNO ? BriselConfirmAnswer::No : BriselConfirmAnswer::Other);
        // The context is checked again because the recording state can change while the box is
        // open.
        if (aspect.empty() || !ExportContextStillCurrent(context)) return;
        SubmitRecordingRequest("recording.export.start",
                               json{{"aspect", aspect}, {"revision", context["revision"]}, {"document", context["document"]},
                                    {"source", context["source"]}},
                               true);
    }
}

void BriselSettingsWindow::RunIconCommand(const std::string& key) {
    // "icon." palette "." action "." n
    const std::size_t first = key.find('.', 5);
    const std::size_t second = first == std::string::npos ? std::string::npos : key.find('.', first + 1);
    if (second == std::string::npos) throw std::invalid_argument("stoi");
    const std::string palette = key.substr(5, first - 5);
    const std::string action = key.substr(first + 1, second - first - 1);
    const int group = std::stoi(key.substr(second + 1));
    const bool brush = palette == "brush";
    // Clearing groupIconKey makes RefreshGroupIconPreview reload the preview instead of keeping
    // the cached one.
    const auto refreshPreview = [this] {
        pages[currentPage].groupIconKey.clear();
        RefreshGroupIconPreview();
        InvalidatePage(currentPage);
    };
    if (action != "select") {
        if (callbacks.paletteIconAction) callbacks.paletteIconAction(palette, action, group);
        // openFolder changes nothing on screen, so only the other delegated actions refresh the
        // preview.
        if (action != "openFolder") refreshPreview();
        return;
    }
    const std::string chosen = PickLocation(false, true);
    if (chosen.empty()) return;
    BriselIconImportPlan plan;
    std::wstring message;
    // Keys number groups from 1, and the import is given group - 1. The first argument is true for
    // every palette except "brush".
    if (!BriselPreparePaletteIconImport(!brush, group - 1, std::filesystem::path(BriselUtf8ToUtf16(chosen)), &plan,
                                        &message)) {
        statusText = BriselUtf16ToUtf8(message);
        RefreshStatusLine(true);
        return;
    }
    // When custom icons already exist, they are listed, and the import goes on only on Yes.
    if (!plan.existing.empty()) {
        std::wstring text = L"替换此分组现有的自定义图标？ / Replace the existing custom icon for this group?";
        for (const BriselIconFileIdentity& file : plan.existing) text += L"\n" + file.path.wstring();
        if (ShowMessageBox(text, L"Brisel HUD", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    // The user may have closed the window or moved to another group while a dialog was up.
    if (closing.load() || currentPage != (brush ? 1 : 2) || group != (brush ? selectedBrushGroup : selectedCommandGroup)) {
        return;
    }
    message.clear();
    // Execute checks each copied file with BriselValidateCenterIcon. message may hold text even
    // when the import succeeds, so it is shown whenever it is non-empty.
    const bool imported = plan.Execute(
        [](const std::filesystem::path& copy, std::wstring* error) { return BriselValidateCenterIcon(copy.wstring(), error); },
        &message);
    if (imported) {
        if (callbacks.paletteIconAction) callbacks.paletteIconAction(palette, "reload", group);
        refreshPreview();
    }
    if (!imported || !message.empty()) {
        statusText = BriselUtf16ToUtf8(message);
        RefreshStatusLine(true);
    }
}

void BriselSettingsWindow::OpenHelp(bool report) {
    // The buffer holds 32768 wide characters. A failure (0) or truncation (length equal to the
    // buffer size) empties the path, so only the relative target remains.
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    // The module directory, including its trailing slash, is kept; then the report tool or the
    // user guide is appended.
    const std::size_t slash = path.find_last_of(L"\\/");
    path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) +
           (report ? L"support\\Brisel Report.exe" : L"docs\\user-guide.zh-CN.html");
    const HINSTANCE result = ::ShellExecuteW(window, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW signals success with a value greater than 32.
    if (reinterpret_cast<INT_PTR>(result) <= 32) {
        statusText = "无法打开帮助工具，请联系 " + std::string(kBriselSupportContact) + "。";
        RefreshStatusLine(true);
    }
}

int BriselSettingsWindow::ShowUpdateNotes() {
    // Refused while closing or while another modal is open, and when no update is available or its
    // launch has started.
    if (closing.load() || modalActive || openFileDialog != nullptr) return kBriselReleaseNotesClosed;
    if (!UpdateFlag(updateState, "available") || UpdateFlag(updateState, "launchStarted")) return kBriselReleaseNotesClosed;
    // The offer is copied so it can be compared after the dialog closes.
    const json offered = updateState;
    const std::wstring heading = L"Brisel HUD v" + BriselUtf8ToUtf16(UpdateText(offered, "version"));
    std::string notes = UpdateText(offered, "releaseNotes");
    if (notes.empty()) notes = "新版本已就绪。下载完成后，请按安装程序的提示操作。";
    modalActive = true;
    // The dialog stores its handle in notesDialog so DismissModalUi can close it; the handle is
    // cleared as soon as the dialog returns.
    const int result = BriselShowReleaseNotesDialog(window, heading, BriselUtf8ToUtf16(notes), &notesDialog);
    notesDialog = nullptr;
    modalActive = false;
    if (closing.load()) {
        Hide();
        ::PostQuitMessage(0);
        return kBriselReleaseNotesClosed;
    }
    // -1 means the notes dialog could not be shown.
    if (result == -1) {
        statusText = "无法打开更新说明，请重试。";
        RefreshStatusLine(true);
        return kBriselReleaseNotesClosed;
    }
    // The offer changed while the user read the notes: what was chosen is no longer what is offered.
    return updateState == offered ? result : kBriselReleaseNotesClosed;
}

void BriselSettingsWindow::RunUpdateCommand(std::string action) {
    // Ignored while any modal is open.
    if (modalActive || openFileDialog != nullptr) return;
    if (!UpdateFlag(updateState, "available") || UpdateFlag(updateState, "launchStarted")) return;
    const std::string version = UpdateText(updateState, "version");
    // "install" goes through the notes first: closing them aborts, and "later" turns the action
    // into "defer".
    if (action == "install") {
        const int choice = ShowUpdateNotes();
        if (choice == kBriselReleaseNotesClosed) return;
        if (choice == kBriselReleaseNotesLater) action = "defer";
    }
    statusText.clear();
    // The version was read before the notes. ShowUpdateNotes returns closed if the offer changed
    // meanwhile, so the version still matches what was offered.
    if (callbacks.updateAction) callbacks.updateAction(action, version);
}

// On success a positive newSlot becomes the selected toolbar slot. On failure the callback's error
// text is shown, which is empty when no callback is set.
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
            // MB_DEFBUTTON2 makes No the default, so pressing Enter does not reset everything.
            if (ShowMessageBox(text, L"恢复初始设置 · Brisel HUD", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
                return;
            }
            std::string error;
            if (callbacks.restoreDefaults && callbacks.restoreDefaults(&error)) {
                // The page is rebuilt so its controls show the restored values.
                BuildCurrentPage(false);
                statusText = "已恢复初始设置";
            } else {
                statusText = error;
            }
            RefreshStatusLine(true);
            return;
        }
        if (StartsWith(key, "view.commandGroup.")) {
            // substr(18) strips "view.commandGroup.". The rebuild is posted so it runs from the
            // message loop after this handler returns. needsRebuild covers the case where page 2
            // is not shown.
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
            // The shown export task is recorded as acknowledged, or "" when there is none, and the
            // page is rebuilt.
            acknowledgedExportTask = task != exportState.end() && task->is_string() ? task->get<std::string>() : "";
            BuildCurrentPage(false);
            return;
        }
        if (StartsWith(key, "update.")) {
            // substr(7) strips "update."; the rest is the action name.
            RunUpdateCommand(key.substr(7));
            return;
        }
        if (StartsWith(key, "recording.")) {
            RunRecordingCommand(key);
            return;
        }
        if (StartsWith(key, "icon.")) {
            RunIconCommand(key);
            return;
        }
        if (StartsWith(key, "help.")) {
            OpenHelp(key == "help.report");
            return;
        }
        if (key == "catalog.refresh") {
            StartToolCatalogRequest();
            return;
        }
        if (StartsWith(key, "toolbar.current.")) {
            // substr(16) strips "toolbar.current."; the request also carries the base sequence.
            const int n = std::stoi(key.substr(16));
            if (callbacks.requestPlugin) {
                callbacks.requestPlugin("toolbar.current", json{{"slot", n}, {"baseSequence", BuildToolbarBaseSequence()}});
            }
            return;
        }
        if (key == "toolbar.add") {
            const BriselSettingsPage& page = pages[currentPage];
            const BriselSettingsControl* add = nullptr;
            // The whole current page is searched, and the last row keyed "toolbarAddAssignment"
            // wins.
            for (const BriselSettingsControl& row : page.controls) {
                if (row.key == "toolbarAddAssignment") add = &row;
            }
            if (add == nullptr || !add->value.is_string() || add->value.get<std::string>().empty()) {
                statusText = "请先选择要添加的工具或命令。";
                RefreshStatusLine(true);
                return;
            }
            std::int64_t slot = 0;
            // The patch builder reports the new slot, so a successful commit selects it.
            const json patch = BriselMakeToolbarAddPatch(add->value.get<std::string>(), settingsSnapshot, &slot);
            CommitCommandPatch(patch, slot);
            return;
        }
        // Any other key goes to the generic builder; a null patch means the key is no settings
        // command and is ignored.
        const json patch = BriselMakeCommandPatch(key);
        if (!patch.is_null()) CommitCommandPatch(patch, 0);
    } catch (const std::exception& failure) {
        // Every exception thrown above, such as from stoi, the file dialog or a bad icon key, ends
        // up as status text.
        statusText = failure.what();
        RefreshStatusLine(true);
    }
}

}  // namespace brisel
