/*
 * Builds the JSON recording.settings event that the settings window tests pass to the window. Only
 * the revision and the capture interval vary; every other field is fixed, with a document
 * available, an idle export and every capability on except mixedAspect.
 */
#pragma once
// The recording state the settings window tests hand to the window, as the plug-in sends it.

#include <nlohmann/json.hpp>

#include <cstdint>

namespace brisel::test {

// A full recording state as the plug-in sends it.
inline nlohmann::json RecordingState(std::uint64_t revision, int interval) {
    using json = nlohmann::json;
    // The progress field is JSON null; the steps, video and exportSource paths are empty strings,
    // and exportSourcePath repeats the frames folder.
    return json{{"event", "recording.settings"},
                {"revision", revision},
                {"settings",
                 {{"intervalSeconds", interval}, {"idleCaptureDelaySeconds", 2}, {"idleCaptureMaxWaitSeconds", 30},
                  {"paintingTimerTimeoutSeconds", 60}, {"frameQualityPreset", "default"}, {"exportMaxWidth", 1920},
                  {"exportHoldSeconds", 1}, {"exportDurationMinutes", 0}, {"exportDurationRemainder", 30}}},
                {"document",
                 {{"documentAvailable", true}, {"documentPath", "C:\\art\\sketch.psd"}, {"cloudDocument", false},
                  {"documentId", "1"}}},
                {"paths",
                 {{"output", "C:\\rec"}, {"frames", "C:\\rec\\frames"}, {"steps", ""}, {"video", ""},
                  {"exportSource", ""}, {"exportSourceKind", "current"}, {"exportSourcePath", "C:\\rec\\frames"}}},
                {"capabilities",
                 {{"settings", true}, {"quality", true}, {"resolution", true}, {"output", true}, {"clear", true},
                  {"export", true}, {"mixedAspect", false}, {"qualityUnavailableReason", ""},
                  {"exportUnavailableReason", ""}}},
                {"export", {{"status", "idle"}, {"taskId", ""}, {"message", ""}, {"outputPath", ""}, {"progress", nullptr}}}};
}

}  // namespace brisel::test
