#pragma once
// References to every component of one run, handed by the run function to its services. Only the
// run function creates and destroys what they refer to.

#include "native/app/program/seams/brush_gesture_seam.h"
#include "native/app/program/seams/brush_mode_palette_seam.h"
#include "native/app/program/seams/brush_palette_seam.h"
#include "native/app/program/seams/color_picker_seam.h"
#include "native/app/program/seams/color_slider_seam.h"
#include "native/app/program/seams/command_palette_seam.h"
#include "native/app/program/seams/document_toolbar_seam.h"
#include "native/app/program/seams/input_controller_seam.h"
#include "native/app/program/seams/protocol_server_seam.h"
#include "native/app/program/seams/settings_window_seam.h"
#include "native/app/program/seams/skewline_session_seam.h"
#include "native/app/program/seams/workspace_input_seam.h"
#include "native/bridge/snapshot_records.h"
#include "native/bridge/state_read_requests.h"
#include "native/settings/product_settings.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brisel {
class BriselBrushPresetSlotAssignmentQueue;
class BriselBrushStateSnapshotQueue;
class BriselColorEditSession;
class BriselColorStateSnapshotQueue;
class BriselCommandQueue;
class BriselCurrentToolState;
class BriselOperationErrorPresenter;
class BriselOperationErrorWindow;
class BriselRuntimeDiagnosticsLog;
class BriselShortcutSuppressionState;
class BriselStateReadRequests;
class BriselStateReadScheduler;
class BriselUpdateChecker;
class BriselUpdateManager;
}  // namespace brisel

namespace brisel::program {

// The connection marks each colour view last asked a read for; 0 forces a new read.
struct ColorReadMarks {
    std::uint64_t picker = 0;
    std::uint64_t slider = 0;
    std::uint64_t toolbar = 0;
};

// Palette activations kept across ticks (session keys of the input controller; 0 is none).
struct ActivationState {
    std::uint64_t brushPending = 0;
    std::int32_t brushPendingVariant = 0;
    POINT brushPendingCursor{};
    bool brushPendingOtherButton = false;
    std::uint64_t brushOwner = 0;
    POINT brushLastPointer{};
    std::uint64_t modePending = 0;
    POINT modePendingPoint{};
    bool modePendingOtherButton = false;
    std::uint64_t modeOwner = 0;
    std::uint64_t sliderOwner = 0;
};

// What the loop keeps from one tick to the next.
struct LoopState {
    std::uint64_t brushConnectionMark = 0;
    std::uint64_t colorConnectionMark = 0;
    bool colorKnown = false;
    bool pickerShownBefore = false;
    ColorReadMarks colorReads;
    bool toolbarWantedColorBefore = false;
    bool toolbarWantedBrushBefore = false;
    bool modePaletteVisibleBefore = false;
    std::uint64_t toolbarBrushReadMark = 0;
    std::string toolbarBrushTool;
    std::uint64_t modePaletteReadMark = 0;
    seam::WorkspaceInputHandoff handoff;
    bool handoffHeld = false;
    bool hudReleased = false;
    bool handoffCompleted = false;
    std::uint64_t handoffCounter = 0;
    ActivationState activations;
    // Raised by every HUD's presentation-change handler.
    std::uint64_t presentationChanges = 0;
    // The connection the completion routing saw last.
    std::uint64_t routedConnection = 0;
    // The last current-tool snapshot the tick took (its document id stamps document commands).
    BriselPhotoshopToolSnapshot currentTool;
    // The colour edit session's change counter the colour view refresh saw last.
    std::uint64_t colorViewRevision = 0;

    // Per tick only.
    bool pickerPresentedNow = false;
    std::uint64_t connection = 0;
    bool pickerNewlyShown = false;
    bool pickerNeedsRead = false;
    bool sliderNeedsRead = false;
    bool sliderOpened = false;
    BriselStateReadResult brushResult;
    BriselStateReadResult colorResult;
};

// The closures other services call back into (bodies in run_callbacks.cpp and
// settings_application.cpp), held by the run function.
struct RunCallbacks {
    std::function<void(std::string_view)> report;
    std::function<void()> replyPump;
    // (page key or null, anchored to the toolbar)
    std::function<void(const char*, bool)> openSettingsWindow;
    std::function<void()> refreshUpdateIndicator;
    std::function<void()> requestSkewlineRefresh;
    std::function<void(const seam::SkewlineResult&)> handleSkewlineToggle;
    std::function<bool(seam::PickerPresentation, std::int32_t, std::int32_t)> commitPickerPosition;
};

struct RunComponents {
    HANDLE host = nullptr;
    DWORD hostProcessId = 0;
    BriselRuntimeDiagnosticsLog& log;
    seam::WorkspaceInputSession* workspace = nullptr;  // none outside run mode 0 or without a host
    BriselCommandQueue& commands;
    BriselColorEditSession& colorSession;
    BriselStateReadRequests& brushReads;
    BriselStateReadRequests& colorReads;
    BriselStateReadScheduler& stateReads;
    BriselProductSettings& settings;  // as applied to the HUDs; replaced only by the settings application
    BriselBrushStateSnapshotQueue& brushSnapshots;
    BriselColorStateSnapshotQueue& colorSnapshots;
    BriselBrushPresetSlotAssignmentQueue& slotAssignments;
    BriselCurrentToolState& currentTool;
    BriselShortcutSuppressionState& suppression;
    BriselUpdateChecker& updateChecker;
    seam::SkewlineSession& skewline;
    BriselUpdateManager& updateManager;
    BriselOperationErrorWindow& errorWindow;
    BriselOperationErrorPresenter& presenter;
    seam::DocumentToolbarHud& toolbar;
    seam::ProtocolServer& server;
    seam::SettingsWindowHud& settingsWindow;
    seam::ColorPickerHud& picker;
    seam::ColorSliderHud& sliders;
    seam::BrushParameterDisplay& brushHud;
    seam::BrushPaletteHud& brushPalette;
    seam::CommandPaletteHud& commandPalette;
    seam::BrushModePaletteHud& modePalette;
    seam::InputController& input;
    seam::BrushGestures& gestures;
    RunCallbacks& callbacks;
    LoopState& state;
};

// The workspace input is not handed to Skewline and the plug-in is connected.
bool HudInputAllowed(const RunComponents& run);

}  // namespace brisel::program
