#pragma once
// Reading what a recordings root holds. The store keeps no index: every write, scan and export
// lists the folder, validates each frame against its sidecar and refuses any state a crash could
// have left half-done, instead of skipping what does not fit.

#include "recording_addon/aspect_ratio_groups.h"
#include "recording_addon/capture_store.h"
#include "recording_addon/store_file_system.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace inkreel {

struct SessionScan {
    std::string sessionId;
    std::filesystem::path sessionPath;
    std::filesystem::path framesPath;
    std::filesystem::path manifestPath;
    std::uint32_t frameCount = 0;
    std::uint32_t lastFrameIndex = 0;
    std::string lastFrameName;
    std::filesystem::path lastFramePath;
    std::filesystem::path lastMetadataPath;
    std::string firstFrameMetadataJson;
    std::string lastFrameMetadataJson;
    bool exportFrameMetadataConsistent = true;
    bool aspectRatioConsistent = true;
    std::string aspectRatioGroupsJson;
    std::string majorityAspectRatioKey;
    std::uint32_t majorityAspectRatioFrameCount = 0;
    std::string inconsistentFrameName;
    std::filesystem::path inconsistentMetadataPath;
    bool contiguousFrames = true;
    bool exportable = true;
    std::uint32_t firstMissingFrameIndex = 0;
    std::uint32_t orphanFrameCount = 0;
    std::filesystem::path firstOrphanFramePath;
    std::string exportBlockReason;
    std::vector<std::string> sourceDocumentKeys;
};

struct InvalidSession {
    std::string sessionId;
    std::filesystem::path sessionPath;
    std::filesystem::path framesPath;
    std::string error;
};

struct RecordingsScan {
    std::vector<SessionScan> sessions;
    std::vector<InvalidSession> invalidSessions;
};

struct ExportAdmissionScan;

struct RecordingsScanOutcome {
    std::filesystem::path root;
    RecordingsScan scan;
    std::vector<bool> manifestExists;
    std::shared_ptr<ExportAdmissionScan> admission;
};

// Throws "Export cancelled" at each entry and frame when `cancel` is given and set.
std::vector<CommittedFrame> ReadCommittedFrames(const std::filesystem::path& root,
                                                const std::atomic<bool>* cancel = nullptr);
SessionScan BuildSessionScan(const std::filesystem::path& root, const std::vector<CommittedFrame>& frames);
// An interrupted export's scratch file or folder in <root>/temp, which a scan tolerates.
bool IsExportScratchEntry(const DirectoryItem& entry);
RecordingsScan ScanRecordingsRoot(const std::filesystem::path& root, std::vector<CommittedFrame>* frames = nullptr);
void AddInvalidSession(RecordingsScan& scan, const std::filesystem::path& root, const std::string& message);
std::vector<bool> CollectManifestExistence(const std::vector<SessionScan>& sessions);
RecordingsScanOutcome RunScanRecordings(const std::filesystem::path& root,
                                        const std::shared_ptr<ExportAdmissionScan>& admission);

}  // namespace inkreel
