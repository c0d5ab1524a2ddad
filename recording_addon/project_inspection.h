#pragma once
// What a folder the user picked is: the managed recording the add-on writes, an ordinary folder of
// numbered images, or something that looks like recording output in a layout no export supports.

#include "recording_addon/capture_store.h"
#include "recording_addon/timeline_scan.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace inkreel {

struct ProjectInspection {
    std::string kind;                    // "managed", "ordinary" or "ambiguous"
    std::filesystem::path outputDir;     // the folder that holds the recordings root
    std::string reason;                  // why an ambiguous source is refused
    RecordingsScan scan;                 // a managed timeline with frames: its one session
};

// Whether the folder holds something only the recorder writes: a timeline manifest (any manifest
// file in a folder named "frames"), a raw committed frame or a committed frame's sidecar. PNG and
// JPEG images named like committed frames are not evidence: an ordinary sequence may use the names.
bool HasRecordingEvidence(const std::filesystem::path& folder, const std::atomic<bool>* cancel = nullptr);

// `evidence` receives the committed frames of a managed, exportable timeline.
ProjectInspection InspectRecordingProject(const std::filesystem::path& selected,
                                          const std::atomic<bool>* cancel = nullptr,
                                          std::vector<CommittedFrame>* evidence = nullptr);

struct ExportAdmissionScan;

struct InspectionJobOutcome {
    ProjectInspection inspection;
    std::vector<bool> manifestExists;
    std::shared_ptr<ExportAdmissionScan> admission;
};

// The storage job of inspect_recording_project; a managed timeline's frames become the evidence
// of `admission` when there is one.
InspectionJobOutcome RunProjectInspection(const std::string& selectedPath,
                                          const std::shared_ptr<ExportAdmissionScan>& admission);

}  // namespace inkreel
