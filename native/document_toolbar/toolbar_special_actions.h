#pragma once
// What a click on one of the strip's special controls (or its more-menu entry) does, decided from
// the recording snapshot alone: the recording and timer actions sent to the plug-in, the settings,
// Skewline and colour picker requests, and the Shift+Alt stop of the recording control.

#include "native/bridge/snapshot_records.h"

#include <string>

namespace brisel {

// Special controls by index; the settings' special control order names them by key.
inline constexpr int kBriselToolbarRecordingControl = 0;
inline constexpr int kBriselToolbarSamplingControl = 1;
inline constexpr int kBriselToolbarSettingsControl = 2;
inline constexpr int kBriselToolbarTimerControl = 3;
inline constexpr int kBriselToolbarSkewlineControl = 4;
inline constexpr int kBriselToolbarPickerControl = 5;

enum class BriselSpecialOutcome {
    Nothing,
    RecordingAction,  // action, mode and durationSeconds go to the recording action handler
    OpenSkewline,
    RequestColorPicker,
    Error,  // error names the operation error text
};

struct BriselSpecialControlDecision {
    BriselSpecialOutcome outcome = BriselSpecialOutcome::Nothing;
    std::string action;
    std::string mode;
    double durationSeconds = 0.0;
    std::string error;

    friend bool operator==(const BriselSpecialControlDecision&, const BriselSpecialControlDecision&) = default;
};

// A click on a special control (kinds 0 recording, 1 step image, 2 settings, 3 timer, 4 Skewline,
// 5 colour picker). recordingHandler: the run function installed the recording action handler.
BriselSpecialControlDecision BriselDecideSpecialControl(int kind, const BriselRecordingSnapshot& recording,
                                                       bool recordingHandler);

// The release of a left press on a special control, over that same control. A recording control
// pressed with Shift and Alt stops the recording whatever the snapshot says (a busy recorder still
// takes a stop); a timer whose hold already opened the popup does nothing.
BriselSpecialControlDecision BriselDecideSpecialRelease(int kind, bool recordingStopArmed, bool timerHoldFired,
                                                        const BriselRecordingSnapshot& recording,
                                                        bool recordingHandler);

}  // namespace brisel
