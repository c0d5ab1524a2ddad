/*
 * Maps a click or a release on one of the strip's special controls to a decision value. The caller
 * acts on that value, and nothing here has side effects. BriselDecideSpecialRelease first handles
 * a fired timer hold and an armed recording stop, then falls back to the click rules. Those rules
 * route settings, Skewline and the picker directly. They also gate the recording, sampling and
 * timer kinds on the handler and, for the first two, on the busy flag.
 */
#include "native/document_toolbar/toolbar_special_actions.h"

namespace brisel {
namespace {

// Builds a RecordingAction decision. Mode defaults to empty, durationSeconds keeps 0.0 and error
// stays empty.
BriselSpecialControlDecision Send(std::string action, std::string mode = {}) {
    BriselSpecialControlDecision decision;
    decision.outcome = BriselSpecialOutcome::RecordingAction;
    decision.action = std::move(action);
    decision.mode = std::move(mode);
    return decision;
}

}  // namespace

BriselSpecialControlDecision BriselDecideSpecialControl(int kind, const BriselRecordingSnapshot& recording,
                                                       bool recordingHandler) {
    BriselSpecialControlDecision decision;
    switch (kind) {
        case kBriselToolbarSettingsControl:
            // Without the handler the settings entry is skipped silently, as the popup's actions are.
            return recordingHandler ? Send("recording.settings") : decision;
        case kBriselToolbarSkewlineControl:
            decision.outcome = BriselSpecialOutcome::OpenSkewline;
            return decision;
        case kBriselToolbarPickerControl:
            decision.outcome = BriselSpecialOutcome::RequestColorPicker;
            return decision;
        default:
            break;
    }
    // Settings (2), Skewline and the picker have already returned, so only kinds 0, 1 and 3 pass
    // this range check. Any other kind, such as −1 or 6, yields Nothing.
    if (kind < kBriselToolbarRecordingControl || kind > kBriselToolbarTimerControl) return decision;
    if (!recordingHandler) {
        decision.outcome = BriselSpecialOutcome::Error;
        decision.error = "Recording action handler is unavailable.";
        return decision;
    }
    if (kind == kBriselToolbarTimerControl) {
        // The timer is not blocked by busy. A status of exactly "running" pauses it, and any other
        // status starts it, carrying the snapshot's timer mode.
        return Send(recording.timerStatus == "running" ? "timer.pause" : "timer.start", recording.timerMode);
    }
    // A busy recorder (starting, stopping, writing a step image) takes no new toggle or sample.
    if (recording.busy) return decision;
    return Send(kind == kBriselToolbarRecordingControl ? "recording.toggle" : "recording.sample");
}

BriselSpecialControlDecision BriselDecideSpecialRelease(int kind, bool recordingStopArmed, bool timerHoldFired,
                                                        const BriselRecordingSnapshot& recording,
                                                        bool recordingHandler) {
    // A timer hold that has already fired wins over everything, including an armed recording stop.
    if (timerHoldFired) return {};
    if (kind == kBriselToolbarRecordingControl && recordingStopArmed) {
        // A stop without the handler returns Nothing rather than the Error that the click path
        // reports.
        return recordingHandler ? Send("recording.stop") : BriselSpecialControlDecision{};
    }
    return BriselDecideSpecialControl(kind, recording, recordingHandler);
}

}  // namespace brisel
