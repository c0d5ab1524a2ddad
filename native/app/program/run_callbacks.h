#pragma once
// The bodies of the closures the run function wires its components with, and the tick routines
// that fan state out to the HUDs. Each takes what it uses, so tests drive it with fakes.

#include "native/app/program/seams/brush_mode_palette_seam.h"
#include "native/app/program/seams/brush_palette_seam.h"
#include "native/app/program/seams/color_picker_seam.h"
#include "native/app/program/seams/color_slider_seam.h"
#include "native/app/program/seams/document_toolbar_seam.h"
#include "native/app/program/seams/settings_window_seam.h"
#include "native/app/program/seams/skewline_session_seam.h"
#include "native/app/program/settings_application.h"
#include "native/bridge/snapshot_records.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brisel {
class BriselBrushGestureController;
class BriselBrushPresetSlotAssignmentQueue;
class BriselBrushStateSnapshotQueue;
class BriselColorEditSession;
class BriselCommandQueue;
class BriselCommandSink;
class BriselCurrentToolState;
class BriselProtocolRuntimeServer;
class BriselRuntimeDiagnosticsLog;
class BriselStateReadRequests;
class BriselStateReadScheduler;
}  // namespace brisel

namespace brisel::program {

using Reporter = std::function<void(std::string_view)>;

// Recording messages of the current connection go to the settings window; others are dropped.
void PumpReplies(BriselProtocolRuntimeServer& server, seam::SettingsWindowHud& window);

struct SettingsOpener {
    seam::DocumentToolbarHud& toolbar;
    seam::SettingsWindowHud& window;
    std::function<void()> replyPump;
    const BriselProductSettings& settings;
    DWORD hostProcessId = 0;
    Reporter report;
};
void OpenSettingsWindow(SettingsOpener& opener, const char* page, bool anchored);

// The settings window's requests for the plug-in. "toolbar.current" puts Photoshop's current tool
// into a toolbar slot through the settings store and sends nothing; every other action becomes a
// recording action request. Gives the queued request's sequence number, or 0.
struct PluginRequestBridge {
    seam::DocumentToolbarHud& toolbar;
    seam::SettingsWindowHud& window;
    SettingsApplier apply;
    BriselCommandSink& commands;
};
std::uint64_t BridgePluginRequest(PluginRequestBridge& bridge, std::string_view action, const nlohmann::json& payload);

void RunPaletteIconAction(seam::SettingsWindowHud& window, const std::function<void(std::string_view)>& refreshPalette,
                          std::string_view palette, std::string_view event, std::int32_t group);

struct UpdateActionTargets {
    std::function<std::string(const std::string& action, const std::string& version, std::string* diagnostic)> handle;
    std::function<void(std::string_view, std::string_view)> log;
    seam::SettingsWindowHud& window;
    std::function<void()> refreshUpdateIndicator;
};
void RunUpdateAction(UpdateActionTargets& targets, std::string_view action, std::string_view version);

// The document id of the last current-tool snapshot when it belongs to this connection (0 counts as
// none).
std::uint64_t DocumentIdFor(const BriselPhotoshopToolSnapshot& tool, std::uint64_t connection);

struct QuickActionTargets {
    seam::ColorPickerHud& picker;
    BriselColorEditSession& colorSession;
    std::function<std::uint64_t()> connection;
    std::function<std::uint64_t(std::uint64_t connection)> documentId;
    BriselCommandSink& commands;
    Reporter report;
};
bool ExecuteQuickAction(QuickActionTargets& targets, std::string_view kind, std::string_view action);

struct RecordingActionTargets {
    std::function<void()> openSettingsAnchored;
    BriselCommandSink& commands;
    Reporter report;
};
void RunRecordingAction(RecordingActionTargets& targets, std::string_view action, std::string_view mode,
                        double durationSeconds);

// "color.commit.rejected" with the queue's figures.
void LogRejectedCommit(BriselRuntimeDiagnosticsLog& log, BriselCommandQueue& queue, std::string_view reason);

void RequestSkewlineRefresh(DWORD hostProcessId, seam::SkewlineSession& skewline, const Reporter& report);
void RequestSkewlineToggle(seam::SkewlineSession& skewline, const Reporter& report);

// The page the shell opens when Skewline is missing: compiled in, never read from a file or a peer.
inline constexpr wchar_t kSkewlineDownloadPage[] = L"https://skewline.app/download";

struct SkewlineToggleTargets {
    seam::DocumentToolbarHud& toolbar;
    std::function<void(std::string_view, std::string_view)> log;
    // (text, flags) gives the answer; (address) gives whether the shell opened it.
    std::function<int(const std::wstring&, UINT)> messageBox;
    std::function<bool(const wchar_t*)> openPage;
    Reporter report;
};
void HandleSkewlineToggleResult(SkewlineToggleTargets& targets, const seam::SkewlineResult& result);

struct ColorViews {
    BriselColorEditSession& session;
    seam::ColorPickerHud& picker;
    seam::DocumentToolbarHud& toolbar;
    seam::ColorSliderHud& sliders;
    std::uint64_t& seenRevision;
};
void RefreshColorViews(ColorViews& views);

struct BrushSnapshotReceivers {
    BriselBrushStateSnapshotQueue& snapshots;
    BriselStateReadRequests& brushReads;
    seam::BrushModePaletteHud& modePalette;
    seam::DocumentToolbarHud& toolbar;
    std::function<void(const BriselBrushStateSnapshot&)> gesture;
};
void BroadcastBrushSnapshots(BrushSnapshotReceivers& receivers, std::uint64_t connection);

struct SlotReconciliation {
    BriselBrushPresetSlotAssignmentQueue& assignments;
    seam::BrushPaletteHud& brushPalette;
    std::function<std::uint64_t()> connection;
    BriselCommandSink& commands;
    Reporter report;
};
void ReconcileBrushPresetSlots(SlotReconciliation& reconciliation);

// The settings window's one way to open a folder: only an existing directory (local or a network
// share; no file, no device path) is shown in the shell's folder view; anything else is refused with
// a message on the window's status line.
enum class FolderCheck { Directory, Missing, NotDirectory, DevicePath, Empty };
FolderCheck CheckFolderPath(const std::wstring& path);
struct FolderOpener {
    std::function<bool(const std::wstring&)> showFolder;  // the shell's folder view
    seam::SettingsWindowHud& window;
};
void OpenFolder(FolderOpener& opener, const std::wstring& path);
bool ShowFolderInShell(const std::wstring& path);

// A gesture starts from a fresh reading of Photoshop's brush; its id is 0 while the read waits for
// room in the queue.
bool RequestGestureBrushRead(BriselStateReadRequests& brushReads, BriselStateReadScheduler& stateReads,
                             std::uint64_t* requestId);

}  // namespace brisel::program
