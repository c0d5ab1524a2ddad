/*
 * Holds the closure bodies and per-tick routines the run wires together, each taking a small
 * struct of references and std::function targets so that it touches only what it is handed.
 * Settings-window requests become settings patches or queued plug-in requests, and quick and
 * recording actions go into the command sink. Snapshots and slot assignments drained from their
 * queues fan out to the HUDs, and folder and Skewline requests end in the shell or a dialog.
 * Failures go to the Reporter, the log or the window's status line; only some functions also
 * return a bool or a sequence number.
 */
#include "native/app/program/run_callbacks.h"

#include "native/app/json_object_decoder.h"
#include "native/app/runtime_diagnostics_log.h"
#include "native/app/text_conversion.h"
#include "native/bridge/command_queue.h"
#include "native/bridge/plugin_request.h"
#include "native/bridge/protocol_runtime_server.h"
#include "native/bridge/snapshot_mailboxes.h"
#include "native/bridge/state_read_requests.h"
#include "native/bridge/state_read_scheduler.h"
#include "native/color_picker/color_edit_session.h"
#include "native/color_picker/color_math.h"
#include "native/palettes/command_catalog.h"
#include "native/settings/settings_patch.h"
#include "native/photoshop_icons/palette_icon_files.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cmath>
#include <limits>

namespace brisel::program {
namespace {

// The gesture's bit among the brush read channels, the same bit the loop uses for its gesture
// brush demand.
constexpr int kGestureBrushChannel = 2;
constexpr std::int32_t kPointerCancelMessage = 31;

// Reads a slot index from any scalar. Booleans give 1 or 0 and integers are cast to 32 bits.
// Floats are truncated toward zero and clamped to the int32 range. Non-finite numbers and other
// types give 0. For example, 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
std::int32_t SlotNumber(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return static_cast<std::int32_t>(value.get<std::int64_t>());
    if (value.is_number_unsigned()) return static_cast<std::int32_t>(value.get<std::uint64_t>());
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number)) return 0;
        if (number <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        if (number >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(number);
    }
    return 0;
}

}  // namespace

// The window learns the current connection before draining, even when no message arrives. A
// message without an unsigned connectionId counts as connection 0, so it reaches the window only
// while the server's connection is also 0.
void PumpReplies(BriselProtocolRuntimeServer& server, seam::SettingsWindowHud& window) {
    const std::uint64_t connection = server.ConnectionId();
    window.SetConnection(connection);
    nlohmann::json message;
    while (server.TakeRecordingMessage(&message)) {
        std::uint64_t of = 0;
        if (message.is_object() && message.contains("connectionId") && message["connectionId"].is_number_unsigned()) {
            of = message["connectionId"].get<std::uint64_t>();
        }
        if (of != connection) continue;
        window.SetConnection(of);
        window.HandleRecordingMessage(message);
    }
}

// The window is anchored to the toolbar's settings entry only when the caller asks and the toolbar
// can give an anchor. Otherwise it opens with an empty side and scale 1, whatever the query wrote.
void OpenSettingsWindow(SettingsOpener& opener, const char* page, bool anchored) {
    RECT anchor{};
    std::string side;
    double scale = 1.0;
    const bool has_anchor = anchored && opener.toolbar.SettingsEntryAnchor(&anchor, &side, &scale);
    if (!has_anchor) {
        side.clear();
        scale = 1.0;
    }
    // Pending recording replies are delivered and the current settings applied before Open, so the
    // window opens on current content.
    if (opener.replyPump) opener.replyPump();
    opener.window.ApplyProductSettings(opener.settings);
    if (!opener.window.Open(opener.hostProcessId, page, has_anchor ? &anchor : nullptr, side, scale)) {
        opener.report("Could not open Native settings.");
    }
    opener.toolbar.SetSettingsWindow(opener.window.GetVisibleWindow());
}

std::uint64_t BridgePluginRequest(PluginRequestBridge& bridge, std::string_view action, const nlohmann::json& payload) {
    if (action == "toolbar.current") {
        const std::string tool = bridge.toolbar.CurrentTool();
        std::string error;
        if (!tool.empty()) {
            // A missing slot means slot 0. With slot 3 the patch sets slot3Kind to "tool" and
            // slot3Action to the tool's name, and passes baseSequence through, or null when it is
            // absent.
            const std::int32_t slot =
                payload.is_object() && payload.contains("slot") ? SlotNumber(payload["slot"]) : 0;
            const std::string prefix = "slot" + std::to_string(slot);
            nlohmann::json toolbar = nlohmann::json::object();
            toolbar["baseSequence"] = payload.is_object() && payload.contains("baseSequence") ? payload["baseSequence"]
                                                                                              : nlohmann::json();
            toolbar[prefix + "Kind"] = "tool";
            toolbar[prefix + "Action"] = tool;
            BriselProductSettings settings;
            // The patch is applied onto default-constructed settings; an accepted one goes to the
            // applier as coming from the window. This action sends nothing to the plug-in and
            // always returns 0.
            if (BriselApplyProductSettingsPatch(nlohmann::json{{"documentToolbar", toolbar}}, &settings, &error)) {
                bridge.apply(settings, kSettingsFromWindow);
                return 0;
            }
        }
        // Reached with an empty tool or a rejected patch; the patch's own error is preferred over
        // the generic text.
        bridge.window.ShowStatusMessage(error.empty() ? std::string("Photoshop current tool is unavailable.") : error);
        return 0;
    }
    // Every other action becomes a recording action with an empty mode and zero duration. The
    // result is the queue's sequence number when accepted, else 0.
    BriselPluginRequest request = BriselMakeRecordingActionRequest(std::string(action), std::string(), 0.0);
    // A request without data (the settings read) goes without a payload: the queue sends only an object there.
    if (!payload.is_null()) request.payload = payload.dump();
    std::uint64_t seq = 0;
    return bridge.commands.Enqueue(request, &seq) == kBriselEnqueueAccepted ? seq : 0;
}

void RunPaletteIconAction(seam::SettingsWindowHud& window, const std::function<void(std::string_view)>& refreshPalette,
                          std::string_view palette, std::string_view event, std::int32_t group) {
    // The window counts groups from 1 and the icon handler from 0. The subtraction runs in 64
    // bits, so group 1 becomes 0 and even the lowest int32 cannot overflow.
    const nlohmann::json message{{"event", "palette.centerIcon." + std::string(event)},
                                 {"palette", std::string(palette)},
                                 {"group", static_cast<std::int64_t>(group) - 1}};
    std::string error;
    if (!BriselHandlePaletteIconEvent(message, &error)) {
        window.ShowStatusMessage(error);
        return;
    }
    if (event != "openFolder" && refreshPalette) refreshPalette(palette);
}

void RunUpdateAction(UpdateActionTargets& targets, std::string_view action, std::string_view version) {
    std::string diagnostic;
    // An empty code means success. Otherwise a present diagnostic is logged, and save_failed,
    // launch_failed and stale_version each get their own status text, while any other code gets a
    // generic retry text.
    const std::string code = targets.handle(std::string(action), std::string(version), &diagnostic);
    if (!code.empty()) {
        if (!diagnostic.empty()) targets.log("update.action.failed", diagnostic);
        const char* text = code == "save_failed"      ? "稍后提醒未保存，更新提醒仍保留，请重试。"
                           : code == "launch_failed"  ? "无法启动更新器，请稍后重试。"
                           : code == "stale_version"  ? "更新信息已变化，请重新打开账户页。"
                                                      : "更新操作失败，请重试。";
        targets.window.ShowStatusMessage(text);
    }
    if (targets.refreshUpdateIndicator) targets.refreshUpdateIndicator();
}

std::uint64_t DocumentIdFor(const BriselPhotoshopToolSnapshot& tool, std::uint64_t connection) {
    if (connection == 0) return 0;
    return tool.connectionId == connection ? tool.documentId : 0;
}

bool ExecuteQuickAction(QuickActionTargets& targets, std::string_view kind, std::string_view action) {
    // Colour reset and exchange never reach the plug-in. The picker first gets
    // kPointerCancelMessage with an empty point, then the colour session performs the change, and
    // its result is returned.
    if (kind == "command" && (action == "photoshop.color.reset" || action == "photoshop.color.exchange")) {
        targets.picker.HandlePointerEvent(kPointerCancelMessage, POINT{});
        return action == "photoshop.color.reset" ? targets.colorSession.ResetDefaultColors()
                                                 : targets.colorSession.ExchangeColors();
    }
    BriselPluginRequest request = BriselMakeQuickActionRequest(std::string(kind), std::string(action));
    // Only catalog commands marked requiresDocument are stamped with the connection and its
    // document id. With no document the command is dropped and false returned. Unknown commands
    // and other kinds go unstamped.
    if (kind == "command") {
        const BriselCommandCatalogEntry* command = BriselFindCommand(action);
        if (command != nullptr && command->requiresDocument) {
            request.connectionId = targets.connection();
            request.documentId = targets.documentId(request.connectionId);
            if (request.documentId == 0) return false;
        }
    }
    const int result = targets.commands.Enqueue(request, nullptr);
    if (result == kBriselEnqueueAccepted) return true;
    // A busy queue still counts as handled: the user is asked to retry and true is returned, so
    // only other refusals give false.
    if (result == kBriselEnqueueBusy) {
        targets.report("上一项 Photoshop 操作仍在进行，请稍后重新执行多图层编辑。");
        return true;
    }
    return false;
}

void RunRecordingAction(RecordingActionTargets& targets, std::string_view action, std::string_view mode,
                        double durationSeconds) {
    if (action == "recording.settings") {
        if (targets.openSettingsAnchored) targets.openSettingsAnchored();
        return;
    }
    const BriselPluginRequest request =
        BriselMakeRecordingActionRequest(std::string(action), std::string(mode), durationSeconds);
    if (targets.commands.Enqueue(request, nullptr) != kBriselEnqueueAccepted) {
        targets.report("Could not queue the recording or timer action.");
    }
}

void LogRejectedCommit(BriselRuntimeDiagnosticsLog& log, BriselCommandQueue& queue, std::string_view reason) {
    // Logs the reason with a sample of the queue's size and normal capacity; the reply overflow
    // capacity is written as the fixed figure 64.
    log.WriteEvent("color.commit.rejected", std::string(reason) + " queue_depth_sample=" + std::to_string(queue.Size()) +
                                                " queue_normal_capacity=" + std::to_string(queue.Capacity()) +
                                                " queue_reply_overflow_capacity=64");
}

void RequestSkewlineRefresh(DWORD hostProcessId, seam::SkewlineSession& skewline, const Reporter& report) {
    // Without a host (and outside run mode 0) the worker never starts: a refusal is expected then.
    if (hostProcessId != 0 && !skewline.RequestRefresh()) report("Could not request the Skewline integration state.");
}

void RequestSkewlineToggle(seam::SkewlineSession& skewline, const Reporter& report) {
    if (!skewline.RequestToggle()) report("Skewline is already processing a panel request. Try again after it completes.");
}

void HandleSkewlineToggleResult(SkewlineToggleTargets& targets, const seam::SkewlineResult& result) {
    // The toolbar takes the new installed and ready state before any dialog is shown.
    targets.toolbar.SetSkewlineState(result.state.installed, result.state.ready);
    // Status 1 gets the not-installed prompt and returns whatever result.ok says. A Yes opens the
    // compiled-in download page, and a shell refusal is reported.
    if (result.state.status == 1) {
        const int answer = targets.messageBox(L"尚未安装 Skewline，是否前往下载？\nSkewline is not installed. Open the download page?",
                                              MB_TOPMOST | MB_ICONQUESTION | MB_YESNO);
        if (answer == IDYES && !targets.openPage(kSkewlineDownloadPage)) {
            targets.report("Could not open the Skewline download page.");
        }
        return;
    }
    // A failed toggle logs its diagnostic, if any, and shows its message with an error icon when
    // Skewline is ready and an information icon when it is not.
    if (result.ok) return;
    if (!result.diagnostic.empty()) targets.log("skewline.toggle.failed", result.diagnostic);
    targets.messageBox(result.message, MB_TOPMOST | (result.state.ready ? MB_ICONERROR : MB_ICONINFORMATION));
}

void RefreshColorViews(ColorViews& views) {
    const std::uint64_t revision = views.session.Revision();
    // Nothing happens while the session's revision equals the last one seen, so repeated calls in
    // a tick cost one comparison.
    if (revision == views.seenRevision) return;
    views.seenRevision = revision;
    views.picker.SyncColorFromSession();
    const BriselRgb8 foreground = BriselPickerColorToRgb8(views.session.Current());
    const BriselRgb8& background = views.session.Background();
    // Packs a colour as 0xRRGGBB in the low 24 bits; for example, r 0x12, g 0x34, b 0x56 gives
    // 0x123456.
    const auto pack = [](const BriselRgb8& c) {
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) |
                                         static_cast<std::uint32_t>(c.b));
    };
    views.toolbar.ApplyColorState(pack(foreground), pack(background), views.session.IsColorAvailable());
    // Hidden sliders are skipped, and because the revision is already recorded, a later call does
    // not refresh them for this change.
    if (views.sliders.IsVisible()) views.sliders.RefreshColor();
}

void BroadcastBrushSnapshots(BrushSnapshotReceivers& receivers, std::uint64_t connection) {
    BriselBrushStateSnapshot snapshot;
    // Only snapshots of the given connection are drained. Each must pass the brush reads' check of
    // connection, read version and request sequence. An accepted one goes to the mode palette, the
    // toolbar and the gesture callback, in that order.
    while (receivers.snapshots.PopForConnection(connection, &snapshot)) {
        if (!receivers.brushReads.AcceptSnapshot(snapshot.connectionId, snapshot.readVersion, snapshot.requestSeq,
                                                 snapshot.documentAvailable)) {
            continue;
        }
        receivers.modePalette.ApplyBrushStateSnapshot(snapshot);
        receivers.toolbar.ApplyBrushStateSnapshot(snapshot);
        if (receivers.gesture) receivers.gesture(snapshot);
    }
}

void ReconcileBrushPresetSlots(SlotReconciliation& r) {
    BriselBrushPresetSlotAssignment assignment;
    while (r.assignments.Pop(&assignment)) {
        // An assignment without a connection is reported and skipped without touching the palette.
        if (assignment.connectionId == 0) {
            r.report("Could not apply the brush assignment: its connection is missing.");
            continue;
        }
        std::string error;
        // The palette applies the assignment even for an older connection; only the reply to the
        // plug-in is skipped then.
        const bool accepted = r.brushPalette.ApplySlotAssignment(assignment, &error);
        if (r.connection() != assignment.connectionId) continue;
        // The reply carries the asset key only when there is an asset, and the palette's error
        // only on refusal.
        BriselPluginRequest reply = BriselMakeBrushPresetSlotResultRequest(
            assignment.bindingId, accepted, assignment.hasAsset ? assignment.assetKey : std::string(),
            accepted ? std::string() : error);
        reply.connectionId = assignment.connectionId;
        if (r.commands.Enqueue(reply, nullptr) != kBriselEnqueueAccepted) {
            r.report("Could not confirm the brush assignment to Photoshop. Its generated image is retained until the "
                     "binding is reconciled.");
        }
    }
}

FolderCheck CheckFolderPath(const std::wstring& path) {
    // Checks run in order: empty, device prefix, embedded NUL, then the file system. Either slash
    // counts in the prefix, so both \\?\C:\x and //./pipe are refused before any file system call.
    if (path.empty()) return FolderCheck::Empty;
    // "\\?\" and "\\.\" reach devices and bypass the shell's own path rules.
    if (path.size() >= 4 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/') &&
        (path[2] == L'?' || path[2] == L'.') && (path[3] == L'\\' || path[3] == L'/')) {
        return FolderCheck::DevicePath;
    }
    // An embedded NUL would cut the string short at c_str(), so a different path would be checked;
    // such a path counts as missing.
    if (path.find(L'\0') != std::wstring::npos) return FolderCheck::Missing;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FolderCheck::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderCheck::NotDirectory;
    return FolderCheck::Directory;
}

bool ShowFolderInShell(const std::wstring& path) {
    PIDLIST_ABSOLUTE folder = nullptr;
    // The path is parsed into a shell item ID list; a failure or a null list gives false and
    // nothing is opened.
    if (FAILED(::SHParseDisplayName(path.c_str(), nullptr, &folder, 0, nullptr)) || folder == nullptr) return false;
    // The item is opened as a folder by its class, so no file association or verb of the path decides
    // what runs.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_IDLIST | SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI;
    info.lpClass = L"Folder";
    info.lpIDList = folder;
    info.nShow = SW_SHOWNORMAL;
    // SEE_MASK_FLAG_NO_UI keeps the shell's own error dialogs away; the list is freed after the
    // call whatever its result.
    const bool shown = ::ShellExecuteExW(&info) != FALSE;
    ::CoTaskMemFree(folder);
    return shown;
}

void OpenFolder(FolderOpener& opener, const std::wstring& path) {
    const FolderCheck check = CheckFolderPath(path);
    // Files and device paths share the folder-only text. A missing or empty path gets the same
    // text a shell refusal gets.
    if (check != FolderCheck::Directory) {
        opener.window.ShowStatusMessage(check == FolderCheck::NotDirectory || check == FolderCheck::DevicePath
                                            ? "只能打开文件夹。\nOnly a folder can be opened."
                                            : "无法打开录制目录，请检查文件是否仍存在。");
        return;
    }
    if (!opener.showFolder(path)) opener.window.ShowStatusMessage("无法打开录制目录，请检查文件是否仍存在。");
}

bool RequestGestureBrushRead(BriselStateReadRequests& brushReads, BriselStateReadScheduler& stateReads,
                             std::uint64_t* requestId) {
    *requestId = 0;
    // A refused invalidation schedules nothing and returns false with the id still 0. Otherwise
    // the pump may send the read this tick.
    if (!brushReads.Invalidate(kGestureBrushChannel, kGestureBrushChannel)) return false;
    stateReads.UpdateQueueReservation();
    stateReads.Pump();
    // A channel no longer dirty after the pump had its read issued, so its pending sequence
    // becomes the id. A still-dirty channel leaves 0 and true is still returned.
    if ((brushReads.DirtyChannels() & kGestureBrushChannel) == 0) {
        *requestId = brushReads.PendingSeq(kGestureBrushChannel);
    }
    return true;
}

}  // namespace brisel::program
