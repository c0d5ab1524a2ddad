// Control sync, value commits, reverts and the edit keys of the settings window.
#include "native/settings_window/settings_values.h"
#include "native/settings_window/settings_recording_traffic.h"
#include "native/settings_window/settings_window_internal.h"

#include <commctrl.h>

#include <stdexcept>

namespace brisel {
namespace {

using json = nlohmann::json;
using Kind = BriselSettingsRowKind;

// Keeps the settings window's Win32 controls in step with the settings snapshot, the recording
// state and the update state, and turns user edits into patches. SyncControls is the central pass:
// it sets enablement and combo contents and writes a value only when the source differs from the
// row's stored value, so callers set a row's value to null to force a rewrite. CommitRow reads a
// control and builds a patch, which goes to the plugin as a tracked request for recording rows and
// to commitSettingsPatch for the rest. The edit subclass sends Enter to commit, Escape to revert
// and other keys in shortcut fields to capture. ApplySettingsSnapshot and ApplyUpdateState bring
// in new state and mark pages for sync or rebuild.
bool IsSyncTextKind(Kind kind) { return kind == Kind::Text || kind == Kind::Color || kind == Kind::Number; }

// Returns a shared static empty object when the member is missing or not an object, so callers can
// call find on the result without checks.
const json& ObjectMember(const json& object, std::string_view name) {
    static const json empty = json::object();
    if (!object.is_object()) return empty;
    const auto it = object.find(name);
    return it != object.end() && it->is_object() ? *it : empty;
}

// True only for a boolean true; a missing member, the string "true" or the number 1 all give
// false.
bool FlagMember(const json& object, std::string_view name) {
    if (!object.is_object()) return false;
    const auto it = object.find(name);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-string member gives an empty string, so callers cannot tell it apart from an
// empty value.
std::string TextMember(const json& object, std::string_view name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The option value a choice row's shown value selects.
std::string SettingsChoiceValueText(const json& value) {
    // Non-string values compare by their JSON text, so the number 5 matches an option whose value
    // is "5", and null gives an empty string.
    return value.is_string() ? value.get<std::string>() : value.is_null() ? std::string() : value.dump();
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// CB_RESETCONTENT drops the current selection, so callers set the selection again after filling.
// Redraw is paused only when the combo is visible, which avoids flicker while the items are
// re-added.
void FillCombo(HWND combo, const std::vector<BriselSettingsOption>& options) {
    const bool visible = ::IsWindowVisible(combo) != FALSE;
    if (visible) ::SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const BriselSettingsOption& option : options) {
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(option.label.c_str()));
    }
    if (visible) {
        ::SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(combo, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

}  // namespace

// Equal text returns early, which keeps repeated syncs from requesting a layout each time.
void BriselSettingsWindow::SetPanelText(HWND panel, const std::string& text) {
    if (panel == nullptr) return;
    if (BriselGetWindowTextUtf8(panel) == text) return;
    ::SetWindowTextW(panel, BriselUtf8ToUtf16(text).c_str());
    RequestLayout();
}

// committedControl is the control whose value was just committed; the focused-edit guard below
// does not skip it, so it is rewritten in its formatted form.
void BriselSettingsWindow::SyncControls(HWND committedControl) {
    BriselSettingsPage& page = pages[currentPage];
    // Returning here leaves needsSync set, so the page is still synced after the build finishes.
    if (buildingPage || page.container == nullptr) return;
    page.needsSync = false;
    if (currentPage == 1 || currentPage == 2) RefreshGroupIconPreview();

    const json& capabilities = ObjectMember(recordingState, "capabilities");
    const json& exportState = ObjectMember(recordingState, "export");
    const json& paths = ObjectMember(recordingState, "paths");
    const bool pending = pendingRecordingRequest != 0;
    const bool ready = IsRecordingReady();
    const std::string exportStatus = TextMember(exportState, "status");
    // The status panel shows a wait notice while a request is pending, nothing during an export,
    // and otherwise the reason export is unavailable.
    if (currentPage == kBriselSettingsPageRecording && page.statusPanel != nullptr) {
        SetPanelText(page.statusPanel, pending                      ? std::string("正在处理设置，请稍候。")
                                       : exportStatus == "exporting" ? std::string()
                                                                     : TextMember(capabilities, "exportUnavailableReason"));
    }
    bool addEnabled = false;
    HWND focus = ::GetFocus();
    for (BriselSettingsControl& row : page.controls) {
        if (row.control == nullptr) continue;
        // The add combo is a local draft. Its candidate list is rebuilt, and the earlier choice is
        // kept if it is still present, otherwise entry 0. With candidates [first, A, B] and value
        // B, index is 2 and addEnabled becomes true.
        if (row.section == "draft" && row.key == "toolbarAddAssignment") {
            std::vector<BriselSettingsOption> candidates = BuildAddCandidates();
            if (candidates != row.options) {
                row.options = std::move(candidates);
                FillCombo(row.control, row.options);
            }
            std::size_t index = 0;
            for (std::size_t i = 0; i < row.options.size(); ++i) {
                if (row.value.is_string() && row.options[i].value == row.value.get<std::string>()) {
                    index = i;
                    break;
                }
            }
            // With no candidates, the value becomes an empty string and selection 0 is sent to an
            // empty combo.
            row.value = row.options.empty() ? json("") : json(row.options[index].value);
            ::SendMessageW(row.control, CB_SETCURSEL, index, 0);
            addEnabled = index > 0;
            continue;
        }
        // addEnabled is set only when the loop reaches the draft combo, so this row reads the
        // right value only if it comes after that combo in page.controls.
        if (row.key == "toolbar.add") ::EnableWindow(row.control, addEnabled);
        if (row.key == "catalog.refresh") ::EnableWindow(row.control, !toolCatalog.Pending());
        if (currentPage == kBriselSettingsPageRecording && row.kind == Kind::ReadOnly && row.key == "video") {
            std::wstring folder = BriselRecordingExportFolder(recordingState);
            if (folder.empty()) folder = L"尚未导出视频";
            if (BriselGetWindowTextWide(row.control) != folder) ::SetWindowTextW(row.control, folder.c_str());
        }
        // Frame quality depends on the quality capability, export width on resolution, and other
        // recording settings on settings. The painting timer timeout needs only a ready state and
        // no pending request.
        if (row.section == "recording") {
            const char* capability = row.key == "frameQualityPreset" ? "quality"
                                     : row.key == "exportMaxWidth"   ? "resolution"
                                                                     : "settings";
            ::EnableWindow(row.control, !pending && ready &&
                                            (row.key == "paintingTimerTimeoutSeconds" || FlagMember(capabilities, capability)));
        }
        // Recording actions default to enabled whenever recording is ready. Settings read needs
        // only a connection, and every recording action is disabled while a request is pending.
        if (row.kind == Kind::Action && row.key.rfind("recording.", 0) == 0) {
            bool enabled = ready;
            if (row.key == "recording.export") {
                enabled = ready && FlagMember(capabilities, "export") && exportStatus != "exporting";
            } else if (row.key == "recording.directory.output" || row.key == "recording.useCurrentTimeline") {
                enabled = ready && FlagMember(capabilities, "output");
            } else if (row.key == "recording.directory.export") {
                enabled = ready && FlagMember(capabilities, "settings");
            } else if (row.key == "recording.export.cancel") {
                enabled = ready && exportStatus == "exporting";
            } else if (row.key.rfind("recording.folder.", 0) == 0) {
                // The key's suffix picks the path, so recording.folder.frames checks paths.frames.
                // Any other suffix checks paths.video, and a key ending in export is also enabled
                // by an export outputPath.
                const char* name = EndsWith(row.key, "frames") ? "frames" : EndsWith(row.key, "steps") ? "steps" : "video";
                enabled = ready && (!TextMember(paths, name).empty() ||
                                    (EndsWith(row.key, "export") && !TextMember(exportState, "outputPath").empty()));
            } else if (row.key == "recording.settings.read") {
                enabled = connectionId != 0;
            }
            ::EnableWindow(row.control, !pending && enabled);
        }
        if (row.kind == Kind::Action && row.key.rfind("update.", 0) == 0) {
            ::EnableWindow(row.control, FlagMember(updateState, "available") && !FlagMember(updateState, "launchStarted"));
        }
        // Actions and read-only rows hold no value, so enablement is the only thing set for them.
        if (row.kind == Kind::Action || row.kind == Kind::ReadOnly) continue;
        // View rows show the window's own selection rather than the snapshot. The indices are
        // one-based, so brush group 3 selects combo entry 2, and labels are refreshed only when a
        // group name changed.
        if (row.section == "view") {
            if (row.key == "brushGroup") {
                const json& palette = ObjectMember(settingsSnapshot, "brushPalette");
                bool changed = false;
                for (BriselSettingsOption& option : row.options) {
                    std::wstring label = L"第 " + BriselUtf8ToUtf16(option.value) + L" 组  " +
                                         BriselUtf8ToUtf16(TextMember(palette, "group" + option.value + "Name"));
                    if (label != option.label) {
                        option.label = std::move(label);
                        changed = true;
                    }
                }
                if (changed) FillCombo(row.control, row.options);
                ::SendMessageW(row.control, CB_SETCURSEL, static_cast<WPARAM>(selectedBrushGroup - 1), 0);
            } else {
                ::SendMessageW(row.control, CB_SETCURSEL, static_cast<WPARAM>(selectedToolbarSlot - 1), 0);
            }
            continue;
        }
        // A focused text field is left alone while the user may be editing it. The exception is a
        // recording row that is not composing and whose text still equals its stored value, which
        // can be refreshed without losing input.
        if (row.control == focus && row.control != committedControl && IsSyncTextKind(row.kind)) {
            const bool untouchedRecording = row.section == "recording" && !row.composing &&
                                            BriselGetWindowTextUtf8(row.control) ==
                                                BriselSettingsValueText(row.section, row.key, row.value);
            if (!untouchedRecording) continue;
        }
        // Recording rows read from the recording state's settings, and all other rows from their
        // section of the settings snapshot.
        const json& source = row.section == "recording" ? ObjectMember(recordingState, "settings")
                                                        : ObjectMember(settingsSnapshot, row.section);
        json value = BriselSettingsSourceValue(row.section, row.key, source);
        // Equal values are skipped, except quickPanels.scalePercent when it is null and its text
        // differs. That row then shows the global scale's text, which the equality check alone
        // would never rewrite.
        if (value == row.value) {
            const bool followGlobal = row.section == "quickPanels" && row.key == "scalePercent" && value.is_null() &&
                                      BriselGetWindowTextUtf8(row.control) != BriselSettingsValueText(row.section, row.key, value);
            if (!followGlobal) continue;
        }
        // The stored value is updated before the control is written, so the next sync sees them
        // equal and skips the row.
        row.value = value;
        switch (row.kind) {
            case Kind::Check:
                ::SendMessageW(row.control, BM_SETCHECK, value.is_boolean() && value.get<bool>() ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            case Kind::Shortcut:
                ::SetWindowTextW(row.control,
                                 value.is_object() ? BriselShortcutText(value).c_str() : L"未分配");
                break;
            case Kind::Choice: WriteChoice(row, value); break;
            case Kind::OrderedList: WriteOrderedList(row); break;
            default:
                BriselSetEditTextKeepingSelection(row.control, BriselSettingsValueText(row.section, row.key, value));
                break;
        }
    }
}

// For frame quality, the empty-valued option is removed once a real value arrives. It is added
// back only when the value is empty and the combo is disabled. An unknown non-empty value gets its
// own entry so that it can still be shown.
void BriselSettingsWindow::WriteChoice(BriselSettingsControl& row, const json& value) {
    const std::string t = SettingsChoiceValueText(value);
    if (row.key == "frameQualityPreset" && !t.empty()) {
        for (std::size_t i = 0; i < row.options.size(); ++i) {
            if (row.options[i].value.empty()) {
                row.options.erase(row.options.begin() + static_cast<std::ptrdiff_t>(i));
                ::SendMessageW(row.control, CB_DELETESTRING, i, 0);
                RequestLayout();
                break;
            }
        }
    }
    int index = -1;
    for (std::size_t i = 0; i < row.options.size(); ++i) {
        if (row.options[i].value == t) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0 && row.key == "frameQualityPreset" && t.empty() && !::IsWindowEnabled(row.control)) {
        row.options.push_back({"", L"旧版原始帧"});
        index = static_cast<int>(::SendMessageW(row.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"旧版原始帧")));
        RequestLayout();
    }
    // If the value is still not found, index stays -1 and CB_SETCURSEL clears the selection.
    if (index < 0 && !t.empty()) {
        row.options.push_back({t, L"当前项目（目录未加载）"});
        index = static_cast<int>(
            ::SendMessageW(row.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"当前项目（目录未加载）")));
    }
    ::SendMessageW(row.control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Rebuilds the list in the order given by BriselOrderedListItems. Each item's data holds its
// option index, so the selection follows the same option even after it has moved position.
void BriselSettingsWindow::WriteOrderedList(BriselSettingsControl& row) {
    ::SendMessageW(row.control, WM_SETREDRAW, FALSE, 0);
    const LRESULT selection = ::SendMessageW(row.control, LB_GETCURSEL, 0, 0);
    const LRESULT remembered = selection >= 0 ? ::SendMessageW(row.control, LB_GETITEMDATA, selection, 0) : 0;
    ::SendMessageW(row.control, LB_RESETCONTENT, 0, 0);
    for (const BriselOrderedListItem& item : BriselOrderedListItems(row.options, row.value)) {
        const std::wstring text = (item.enabled ? L"✓  " : L"○  ") + row.options[item.option].label;
        const LRESULT at = ::SendMessageW(row.control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ::SendMessageW(row.control, LB_SETITEMDATA, at, static_cast<LPARAM>(item.option));
        if (static_cast<LRESULT>(item.option) == remembered) ::SendMessageW(row.control, LB_SETCURSEL, at, 0);
    }
    ::SendMessageW(row.control, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(row.control, nullptr, nullptr, RDW_INVALIDATE);
}

void BriselSettingsWindow::CommitRow(int index) {
    BriselSettingsPage& page = pages[currentPage];
    // Commits are ignored while a page is being built or while programmaticChange is set. An
    // out-of-range index is also ignored.
    if (buildingPage || programmaticChange || index < 0 || index >= static_cast<int>(page.controls.size())) return;
    {
        const BriselSettingsControl& row = page.controls[index];
        // Suppressed, composing, list, action, read-only and shortcut rows never commit here;
        // lists and shortcuts are committed by OrderedListAction and CaptureShortcut.
        if (row.commitSuppressed || row.composing || row.kind == Kind::OrderedList || row.kind == Kind::Action ||
            row.kind == Kind::ReadOnly || row.kind == Kind::Shortcut) {
            return;
        }
    }
    // A std::exception thrown below, such as std::stoi on a non-numeric view value, ends in the
    // catch, which shows its message as the status.
    try {
        BriselSettingsControl& row = page.controls[index];
        json value;
        switch (row.kind) {
            case Kind::Check: value = ::SendMessageW(row.control, BM_GETCHECK, 0, 0) == BST_CHECKED; break;
            case Kind::Choice: {
                const LRESULT selection = ::SendMessageW(row.control, CB_GETCURSEL, 0, 0);
                // A combo with no valid selection, for example -1, commits nothing.
                if (selection < 0 || selection >= static_cast<LRESULT>(row.options.size())) return;
                value = BriselChoiceCommitValue(row.section, row.key, row.options[static_cast<std::size_t>(selection)].value);
                break;
            }
            case Kind::Number:
                value = BriselParseSettingsNumber(row.section, row.key, BriselGetWindowTextUtf8(row.control));
                break;
            default: value = BriselGetWindowTextUtf8(row.control); break;
        }
        // The draft row only records the choice locally, with no patch, and the sync then updates
        // the add button's enablement.
        if (row.section == "draft" && row.key == "toolbarAddAssignment") {
            row.value = value;
            SyncControls(nullptr);
            return;
        }
        // View rows change which group or slot the page shows, so the page is rebuilt instead of a
        // setting being patched.
        if (row.section == "view") {
            const int n = std::stoi(value.get<std::string>());
            if (row.key == "brushGroup") {
                selectedBrushGroup = n;
            } else {
                selectedToolbarSlot = n;
            }
            InvalidatePage(currentPage);
            return;
        }
        // An unchanged value still triggers a sync, so text such as a reformatted number goes back
        // to its stored form.
        if (value == row.value) {
            SyncControls(nullptr);
            return;
        }
        const json patch = BriselMakeRowPatch(row.section, row.key, value, settingsSnapshot);
        if (row.section == "recording") {
            // While another recording patch is pending, the edit is dropped and the control keeps
            // the typed text.
            if (pendingRecordingRequest != 0) return;
            SyncControls(nullptr);
            // The key, focus and selection are saved before submitting, because
            // HandleRecordingMessage uses them to put the caret back after the reply rebuilds or
            // resyncs the row.
            pendingRecordingText = row.key;
            restoreFocus = ::GetFocus() == row.control;
            DWORD start = 0;
            DWORD end = 0;
            ::SendMessageW(row.control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            pendingSelectionStart = static_cast<int>(start);
            pendingSelectionEnd = static_cast<int>(end);
            // The patch carries the recording revision, which lets the plugin check that it
            // applies to the current recording settings.
            SubmitRecordingRequest("recording.settings.patch",
                                   json{{"revision", BriselRecordingRevision(recordingState)}, {"patch", patch["recording"]}},
                                   true);
            // Submission failed or was not tracked, so the saved focus data would never be used
            // and is dropped; SubmitRecordingRequest has already set any failure status.
            if (pendingRecordingRequest == 0) {
                pendingRecordingText.clear();
                restoreFocus = false;
            } else {
                statusText = "正在保存…";
                RefreshStatusLine(true);
            }
            return;
        }
        std::string error;
        HWND control = row.control;
        if (callbacks.commitSettingsPatch && callbacks.commitSettingsPatch(patch, &error)) {
            // The callback may have delivered a snapshot that rebuilt the page; find the row again.
            const int again = RowOfControl(control);
            // The null value forces the committed row to be rewritten from the new snapshot.
            if (again >= 0) pages[currentPage].controls[again].value = nullptr;
            SyncControls(control);
            statusText = "已保存";
        } else {
            // A refused patch leaves the control showing the refused value and only reports the
            // error.
            statusText = error;
        }
        RefreshStatusLine(true);
    } catch (const std::exception& failure) {
        statusText = failure.what();
        RefreshStatusLine(true);
    }
}

// The selected item's data gives the option index. BriselOrderedListApply returns nothing when the
// action changes nothing, and then no patch is sent.
void BriselSettingsWindow::OrderedListAction(int index, int action) {
    BriselSettingsPage& page = pages[currentPage];
    if (index < 0 || index >= static_cast<int>(page.controls.size())) return;
    const BriselSettingsControl& row = page.controls[index];
    const LRESULT selection = ::SendMessageW(row.control, LB_GETCURSEL, 0, 0);
    if (selection < 0) return;
    const LRESULT option = ::SendMessageW(row.control, LB_GETITEMDATA, selection, 0);
    if (option < 0 || option >= static_cast<LRESULT>(row.options.size())) return;
    const std::optional<json> next = BriselOrderedListApply(row.value, row.options[static_cast<std::size_t>(option)].value, action);
    if (!next) return;
    std::string error;
    const json patch{{row.section, {{row.key, *next}}}};
    statusText = callbacks.commitSettingsPatch && callbacks.commitSettingsPatch(patch, &error) ? "已保存" : error;
    RefreshStatusLine(true);
}

// Puts each control of a page back to its stored row value without touching the snapshot. View and
// draft checks and choices are left alone, and text rows also lose their composing flag.
void BriselSettingsWindow::RevertEdits(int pageIndex) {
    for (BriselSettingsControl& row : pages[pageIndex].controls) {
        if (row.control == nullptr) continue;
        // A refused check box or choice still shows the refused value; the next sync would compare
        // the snapshot with the shown value, find them equal and leave the control wrong.
        if (row.kind == Kind::Check && row.section != "view" && row.section != "draft") {
            const WPARAM stored = row.value.is_boolean() && row.value.get<bool>() ? BST_CHECKED : BST_UNCHECKED;
            if (static_cast<WPARAM>(::SendMessageW(row.control, BM_GETCHECK, 0, 0)) != stored) {
                ::SendMessageW(row.control, BM_SETCHECK, stored, 0);
            }
            continue;
        }
        if (row.kind == Kind::Choice && row.section != "view" && row.section != "draft") {
            const LRESULT selection = ::SendMessageW(row.control, CB_GETCURSEL, 0, 0);
            const bool shown = selection >= 0 && selection < static_cast<LRESULT>(row.options.size()) &&
                               row.options[static_cast<std::size_t>(selection)].value == SettingsChoiceValueText(row.value);
            if (!shown) WriteChoice(row, row.value);
            continue;
        }
        if (!IsSyncTextKind(row.kind)) continue;
        // Only text that differs is rewritten, so an edit that already shows the stored value
        // keeps its caret.
        const std::string text = BriselSettingsValueText(row.section, row.key, row.value);
        if (BriselGetWindowTextUtf8(row.control) != text) ::SetWindowTextW(row.control, BriselUtf8ToUtf16(text).c_str());
        row.composing = false;
    }
}

// commitSuppressed makes CommitRow return while focus moves to the container, so leaving the field
// does not commit the text being reverted.
void BriselSettingsWindow::RevertRow(int index) {
    BriselSettingsPage& page = pages[currentPage];
    HWND control = page.controls[index].control;
    page.controls[index].commitSuppressed = true;
    ::SetFocus(page.container);
    // The focus change can rebuild the page, so the row is looked up again and nothing more is
    // done if it has gone.
    const int again = RowOfControl(control);
    if (again < 0) return;
    page.controls[again].commitSuppressed = false;
    // Clearing the value forces SyncControls to write the stored setting back into the control.
    page.controls[again].value = nullptr;
    SyncControls(nullptr);
}

// Modifier state comes from the high bit of GetKeyState, which is set while the key is down, and
// either Windows key counts as meta.
void BriselSettingsWindow::CaptureShortcut(int index, WPARAM key, LPARAM data) {
    BriselSettingsControl& row = pages[currentPage].controls[index];
    BriselShortcutModifiers modifiers;
    modifiers.ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    modifiers.shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    modifiers.alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    modifiers.meta = (::GetKeyState(VK_LWIN) & 0x8000) != 0 || (::GetKeyState(VK_RWIN) & 0x8000) != 0;
    const std::optional<json> binding = BriselCaptureShortcut(static_cast<int>(key), data, modifiers);
    // Keys that give no binding, and a binding equal to the current one, produce no patch.
    if (!binding || *binding == row.value) return;
    std::string error;
    HWND control = row.control;
    const json patch{{row.section, {{row.key, *binding}}}};
    if (callbacks.commitSettingsPatch && callbacks.commitSettingsPatch(patch, &error)) {
        const int again = RowOfControl(control);
        if (again >= 0) pages[currentPage].controls[again].value = nullptr;
        SyncControls(control);
        statusText = "已保存";
    } else {
        statusText = error;
    }
    RefreshStatusLine(true);
}

// The subclass id is the row index plus one. Messages for an id outside the current page, or whose
// row now holds a different HWND, go to the default handler, which covers page switches.
LRESULT CALLBACK BriselSettingsEditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                        DWORD_PTR data) {
    auto* self = reinterpret_cast<BriselSettingsWindow*>(data);
    // The subclass is removed before default handling on WM_NCDESTROY, so the window does not keep
    // a subclass pointing at this object.
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hwnd, BriselSettingsEditProc, id);
        return ::DefSubclassProc(hwnd, message, wparam, lparam);
    }
    const int index = static_cast<int>(id) - 1;
    const auto& controls = self->pages[self->currentPage].controls;
    if (index < 0 || index >= static_cast<int>(controls.size()) || controls[index].control != hwnd) {
        return ::DefSubclassProc(hwnd, message, wparam, lparam);
    }
    return self->EditMessage(hwnd, message, wparam, lparam, index);
}

LRESULT BriselSettingsWindow::EditMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, int index) {
    BriselSettingsControl& row = pages[currentPage].controls[index];
    switch (message) {
        // While composing, keys are left to the IME, and SyncControls does not overwrite the field
        // because the row no longer matches its stored text.
        case WM_IME_STARTCOMPOSITION: row.composing = true; break;
        case WM_IME_ENDCOMPOSITION: {
            row.composing = false;
            const LRESULT result = ::DefSubclassProc(hwnd, message, wparam, lparam);
            // Rebuilds or syncs put off during composition are posted now rather than run inside
            // the IME message.
            if (rebuildDeferred || pendingPage != -1 || pages[currentPage].needsSync) {
                ::PostMessageW(window, kBriselSettingsRebuildMessage, static_cast<WPARAM>(currentPage), 0);
            }
            return result;
        }
        case WM_SETFOCUS:
            ::SendMessageW(hwnd, EM_SETSEL, 0, -1);
            InvalidateControlRow(hwnd);
            break;
        case WM_KILLFOCUS: InvalidateControlRow(hwnd); break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // VK_PROCESSKEY marks keys the IME is handling, so they are neither committed nor
            // captured.
            if (row.composing || wparam == VK_PROCESSKEY) break;
            if (IsSyncTextKind(row.kind)) {
                if (wparam == VK_RETURN) {
                    CommitRow(index);
                    return 0;
                }
                if (wparam == VK_ESCAPE) {
                    RevertRow(index);
                    return 0;
                }
                break;
            }
            // In non-text rows, Tab still moves focus and Escape reverts; any other key is
            // captured as a shortcut.
            if (wparam == VK_TAB) break;
            if (wparam == VK_ESCAPE) {
                RevertRow(index);
                return 0;
            }
            CaptureShortcut(index, wparam, lparam);
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            // The key that a shortcut field captured must not reach the edit as text or a beep.
            if (row.kind == Kind::Shortcut && wparam != VK_TAB) return 0;
            break;
        case WM_GETDLGCODE: {
            // The edit's own code, plus all keys where the field keeps them; Tab always leaves.
            const LRESULT own = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            const MSG* queried = reinterpret_cast<const MSG*>(lparam);
            const WPARAM key = queried != nullptr && (queried->message == WM_KEYDOWN || queried->message == WM_SYSKEYDOWN)
                                   ? queried->wParam
                                   : 0;
            if (row.composing) return own | DLGC_WANTALLKEYS;
            if (row.kind == Kind::Shortcut) return key == VK_TAB ? own : own | DLGC_WANTALLKEYS;
            if (key == VK_RETURN || key == VK_ESCAPE) return own | DLGC_WANTALLKEYS;
            return own;
        }
        default: break;
    }
    return ::DefSubclassProc(hwnd, message, wparam, lparam);
}

// An identical snapshot does nothing. Otherwise every page is marked for sync, the current page is
// synced now, and pages whose group or slot counts changed are invalidated. Missing counts default
// to 1 group and 0 slots.
void BriselSettingsWindow::ApplySettingsSnapshot(json snapshot) {
    if (snapshot == settingsSnapshot) return;
    auto integer = [](const json& snap, const char* section, const char* key, std::int64_t fallback) {
        const json& object = ObjectMember(snap, section);
        const auto it = object.find(key);
        return it != object.end() && it->is_number() ? it->get<std::int64_t>() : fallback;
    };
    const std::int64_t oldGroups = integer(settingsSnapshot, "brushPalette", "groupCount", 1);
    const std::int64_t newGroups = integer(snapshot, "brushPalette", "groupCount", 1);
    const std::int64_t oldSlots = integer(settingsSnapshot, "documentToolbar", "slotCount", 0);
    const std::int64_t newSlots = integer(snapshot, "documentToolbar", "slotCount", 0);
    bool shortcutChanged = false;
    // The header is invalidated only on page 2, when the command palette activation shortcut
    // changes.
    if (currentPage == 2) {
        auto shortcut = [](const json& snap) {
            const json& shortcuts = ObjectMember(snap, "shortcuts");
            const auto it = shortcuts.find("commandPaletteActivationShortcut");
            return it != shortcuts.end() ? *it : json();
        };
        shortcutChanged = shortcut(settingsSnapshot) != shortcut(snapshot);
    }
    settingsSnapshot = std::move(snapshot);
    for (BriselSettingsPage& page : pages) page.needsSync = true;
    SyncControls(nullptr);
    if (shortcutChanged) InvalidateHeader();
    if (oldGroups != newGroups) InvalidatePage(1);
    if (oldSlots != newSlots) InvalidatePage(5);
}

// The new state is stored even when it is unchanged. On a change, an open notes dialog is
// dismissed and the account page is rebuilt now if shown, otherwise marked for rebuild.
void BriselSettingsWindow::ApplyUpdateState(json state) {
    const bool changed = state != updateState;
    updateState = std::move(state);
    if (!changed) return;
    if (notesDialog != nullptr) DismissModalUi();
    pages[kBriselSettingsPageAccount].needsRebuild = true;
    if (currentPage == kBriselSettingsPageAccount) {
        BuildCurrentPage(false);
    } else {
        SyncControls(nullptr);
        RefreshStatusLine(true);
    }
}

}  // namespace brisel
