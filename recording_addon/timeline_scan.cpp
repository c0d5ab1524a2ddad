/*
 * Turns a recordings root into an index-ordered list of committed frames and a summary of that
 * timeline for export. ReadCommittedFrames checks the root, allows only export scratch in temp,
 * and pairs each frame image with its JSON sidecar by index, refusing leftovers, duplicates and
 * unpaired halves. BuildSessionScan then works out contiguity, metadata and aspect-ratio
 * consistency and the export verdict from that list. ScanRecordingsRoot runs both and refreshes
 * the manifest, recording any failure after the root check as an invalid session.
 * RunScanRecordings adds manifest flags and can pass the frames on to an admission scan.
 */
#include "recording_addon/timeline_scan.h"

#include "recording_addon/clear_recording.h"
#include "recording_addon/export_admission_scan.h"
#include "recording_addon/frame_sidecar.h"
#include "recording_addon/recording_manifest.h"
#include "recording_addon/text_helpers.h"

#include <algorithm>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

namespace inkreel {
namespace {

// A null flag means the caller cannot cancel, so the check never throws.
void CheckCancel(const std::atomic<bool>* cancel) {
    if (cancel != nullptr && cancel->load()) throw std::runtime_error("Export cancelled");
}

// Gathers the image and sidecar found for one frame index during the listing. The case flags
// record whether each extension was already lower-case.
struct FrameSlot {
    std::filesystem::path image;
    std::filesystem::path sidecar;
    bool imageLowerCase = false;
    bool sidecarLowerCase = false;
    std::uint64_t imageSize = 0;
};

// True when the extension has no ASCII upper-case letters: ".png" and "" give true, ".PNG" gives
// false.
bool HasLowerCaseExtension(const std::filesystem::path& path) {
    const std::string extension = WideToUtf8(path.extension().native());
    return extension == LowercaseExtension(path);
}

// On a case-insensitive volume the lower-case name is the same file; elsewhere a sidecar or image
// whose extension differs only in case would not be found by readers that build the name.
bool IsRegularFile(const std::filesystem::path& path) { return QueryEntryKind(path, "status") == EntryKind::RegularFile; }

}  // namespace

// The frame part of the name is checked again with the frame-name parser under an ".rgba"
// extension, so a stamp-shaped name with an invalid frame part is refused. The suffix decides the
// entry kind that is needed: "_frames" must be a directory and ".mp4.tmp" a regular file.
bool IsExportScratchEntry(const DirectoryItem& entry) {
    static const std::regex kScratch("^Brisel_timelapse_[0-9]{14}_(frame_[0-9]{6,10})(\\.mp4\\.tmp|_frames)$",
                                     std::regex::ECMAScript);
    const std::string name = WideToUtf8(entry.path.filename().native());
    std::smatch match;
    if (!std::regex_match(name, match, kScratch)) return false;
    if (!TryParseFrameFileName(Utf8ToWide(match[1].str() + ".rgba"))) return false;
    return match[2].str() == "_frames" ? entry.kind() == EntryKind::Directory : entry.kind() == EntryKind::RegularFile;
}

std::vector<CommittedFrame> ReadCommittedFrames(const std::filesystem::path& root, const std::atomic<bool>* cancel) {
    CheckCancel(cancel);
    // An interrupted clear is reported before anything else is read, so a half-cleared timeline is
    // never returned as frames.
    ThrowIfClearInterrupted(root);
    const EntryKind root_kind = QueryRootKind(root, "status");
    // A missing root is an empty timeline, not an error.
    if (root_kind == EntryKind::Missing) return {};
    if (root_kind != EntryKind::Directory) {
        throw std::runtime_error("Recording timeline is not a directory: " + WideToUtf8(root));
    }

    const std::filesystem::path temp = root / L"temp";
    const EntryKind temp_kind = QueryEntryKind(temp, "status");
    // Any temp entry other than export scratch, or a temp that is not a directory, stops the read.
    if (temp_kind != EntryKind::Missing) {
        if (temp_kind != EntryKind::Directory) ThrowUnfinishedFilePreserved(temp);
        for (const DirectoryItem& entry : ListDirectory(temp)) {
            CheckCancel(cancel);
            if (!IsExportScratchEntry(entry)) ThrowUnfinishedFilePreserved(entry.path);
        }
    }

    const std::filesystem::path frames_folder = root / L"frames";
    const EntryKind frames_kind = QueryEntryKind(frames_folder, "exists");
    // A root without a frames folder also yields no frames.
    if (frames_kind == EntryKind::Missing) return {};
    if (frames_kind != EntryKind::Directory) ThrowUnfinishedFilePreserved(frames_folder);

    std::map<std::uint32_t, FrameSlot> slots;
    for (const DirectoryItem& entry : ListDirectory(frames_folder)) {
        CheckCancel(cancel);
        const std::string extension = LowercaseExtension(entry.path);
        // A ".tmp" file in frames is a write that never finished, so it throws before any name
        // parsing.
        if (extension == ".tmp") ThrowUnfinishedFilePreserved(entry.path);
        bool is_image = false;
        std::optional<std::uint32_t> index = TryParseFrameFileName(entry.path);
        if (index) {
            is_image = true;
        } else if (extension == ".json") {
            index = TryParseFrameFileName(std::filesystem::path(entry.path).replace_extension(L".jpg"));
        }
        // Entries that neither parse as a frame image nor map to a frame index as JSON are
        // ignored.
        if (!index) continue;
        if (entry.kind() != EntryKind::RegularFile) ThrowUnfinishedFilePreserved(entry.path);
        FrameSlot& slot = slots[*index];
        std::filesystem::path& kept = is_image ? slot.image : slot.sidecar;
        // Two images, or two sidecars, that parse to one index make the timeline ambiguous, so the
        // read throws instead of choosing one.
        if (!kept.empty()) {
            throw std::runtime_error("Duplicate committed frame index: " + WideToUtf8(entry.path.stem().native()));
        }
        kept = entry.path;
        if (is_image) {
            slot.imageLowerCase = HasLowerCaseExtension(entry.path);
            slot.imageSize = entry.size;
        } else {
            slot.sidecarLowerCase = HasLowerCaseExtension(entry.path);
        }
    }

    std::vector<CommittedFrame> frames;
    frames.reserve(slots.size());
    for (const auto& [index, slot] : slots) {
        CheckCancel(cancel);
        // Each index needs both halves; an image without a sidecar, or a sidecar without an image,
        // is reported as unfinished.
        if (slot.image.empty()) ThrowUnfinishedFilePreserved(slot.sidecar);
        if (slot.sidecar.empty()) ThrowUnfinishedFilePreserved(slot.image);
        const std::string name = MakeFrameName(index);
        if (!slot.sidecarLowerCase && !IsRegularFile(frames_folder / Utf8ToWide(name + ".json"))) {
            ThrowUnfinishedFilePreserved(slot.image);
        }
        // With a mixed-case image extension, any one of the four lower-case names existing as a
        // regular file is accepted.
        if (!slot.imageLowerCase) {
            bool found = false;
            for (const char* candidate : {".rgba", ".jpg", ".jpeg", ".png"}) {
                if (IsRegularFile(frames_folder / Utf8ToWide(name + candidate))) {
                    found = true;
                    break;
                }
            }
            if (!found) ThrowUnfinishedFilePreserved(slot.sidecar);
        }
        CommittedFrame frame;
        frame.index = index;
        // The name comes from the image actually listed, not from MakeFrameName.
        frame.frameName = WideToUtf8(slot.image.stem().native());
        frame.framePath = slot.image;
        frame.metadataPath = slot.sidecar;
        frame.metadataText = ReadTextFile(slot.sidecar);
        // Validation gets the image size recorded from the directory listing, so the image is not
        // queried again.
        frames.push_back(ValidateCommittedFrame(std::move(frame), slot.imageSize));
    }
    // The map already walks the indexes in ascending order.
    return frames;
}

SessionScan BuildSessionScan(const std::filesystem::path& root, const std::vector<CommittedFrame>& frames) {
    // An empty list throws, so front() and back() below always exist.
    if (frames.empty() || frames.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("Recording timeline has invalid frame count: " + WideToUtf8(root));
    }
    SessionScan scan;
    scan.sessionId = kTimelineSessionId;
    scan.sessionPath = root;
    scan.framesPath = root / L"frames";
    scan.manifestPath = root / L"manifest.json";
    scan.frameCount = static_cast<std::uint32_t>(frames.size());
    const CommittedFrame& first = frames.front();
    const CommittedFrame& last = frames.back();
    scan.lastFrameIndex = last.index;
    scan.lastFrameName = last.frameName;
    scan.lastFramePath = last.framePath;
    scan.lastMetadataPath = last.metadataPath;
    scan.firstFrameMetadataJson = FrameMetadataToJson(first.metadata);
    scan.lastFrameMetadataJson = FrameMetadataToJson(last.metadata);

    // Only the first frame whose metadata differs from the first frame's, or whose real extension
    // differs from its recorded one, is kept.
    for (const CommittedFrame& frame : frames) {
        if (!first.metadata.IsExportConsistentWith(frame.metadata) ||
            LowercaseExtension(frame.framePath) != frame.metadata.frameExtension) {
            scan.exportFrameMetadataConsistent = false;
            scan.inconsistentFrameName = frame.frameName;
            scan.inconsistentMetadataPath = frame.metadataPath;
            break;
        }
    }

    std::vector<AspectRatioGroup> groups;
    for (const CommittedFrame& frame : frames) AddAspectRatioSample(groups, frame.metadata.width, frame.metadata.height);
    const AspectRatioGroup majority = SelectMajorityAspectRatioGroup(groups);
    // Frames of more than one aspect ratio clear the flag but do not block export.
    scan.aspectRatioConsistent = groups.size() <= 1;
    scan.aspectRatioGroupsJson = FormatAspectRatioGroupsJson(groups);
    scan.majorityAspectRatioKey = majority.key;
    scan.majorityAspectRatioFrameCount = majority.frameCount;

    // Walks from the first index. For indexes 5, 6 and 8, expected goes 5, 6, 7, then 8 differs
    // from 7, so 7 is the first missing index.
    std::uint32_t expected = first.index;
    for (const CommittedFrame& frame : frames) {
        if (frame.index != expected) {
            scan.contiguousFrames = false;
            scan.firstMissingFrameIndex = expected;
            break;
        }
        // Expected stops at the uint32 maximum instead of wrapping to zero.
        if (expected != std::numeric_limits<std::uint32_t>::max()) ++expected;
    }
    scan.exportable = scan.contiguousFrames && scan.exportFrameMetadataConsistent;
    // A gap takes precedence over inconsistent metadata when the block reason is chosen.
    if (!scan.contiguousFrames) {
        scan.exportBlockReason =
            "Frame sequence is not contiguous at expected frame index: " + std::to_string(scan.firstMissingFrameIndex);
    } else if (!scan.exportFrameMetadataConsistent) {
        scan.exportBlockReason = "Export frame metadata is inconsistent at: " + scan.inconsistentFrameName;
    }

    // The set removes duplicate keys and sorts them; frames without a key add nothing.
    std::set<std::string> keys;
    for (const CommittedFrame& frame : frames) {
        if (!frame.metadata.sourceDocumentKey.empty()) keys.insert(frame.metadata.sourceDocumentKey);
    }
    scan.sourceDocumentKeys.assign(keys.begin(), keys.end());
    return scan;
}

void AddInvalidSession(RecordingsScan& scan, const std::filesystem::path& root, const std::string& message) {
    scan.invalidSessions.push_back({kTimelineSessionId, root, root / L"frames", message});
}

// Only a root that exists but is not a directory throws to the caller. Failures after that,
// including the manifest refresh, become a single invalid session.
RecordingsScan ScanRecordingsRoot(const std::filesystem::path& root, std::vector<CommittedFrame>* frames_out) {
    RecordingsScan result;
    const EntryKind kind = QueryRootKind(root, "exists");
    if (kind == EntryKind::Missing) return result;
    if (kind != EntryKind::Directory) throw std::runtime_error("Recordings root is not a directory: " + WideToUtf8(root));
    try {
        // No cancel flag is passed, so this scan cannot be cancelled.
        std::vector<CommittedFrame> frames = ReadCommittedFrames(root);
        if (frames.empty()) return result;
        SessionScan session = BuildSessionScan(root, frames);
        RefreshManifest(root, frames);
        result.sessions.push_back(std::move(session));
        // The frames are handed out only when the whole scan succeeded.
        if (frames_out != nullptr) *frames_out = std::move(frames);
    } catch (const std::exception& error) {
        AddInvalidSession(result, root, error.what());
    }
    return result;
}

// One flag per session, in session order, read after the scan's manifest refresh.
std::vector<bool> CollectManifestExistence(const std::vector<SessionScan>& sessions) {
    std::vector<bool> flags;
    for (const SessionScan& session : sessions) flags.push_back(EntryExists(session.manifestPath, "exists"));
    return flags;
}

RecordingsScanOutcome RunScanRecordings(const std::filesystem::path& root,
                                        const std::shared_ptr<ExportAdmissionScan>& admission) {
    RecordingsScanOutcome outcome;
    outcome.root = root;
    // When an admission scan is given, the committed frames are written into it for the later
    // export.
    outcome.scan = ScanRecordingsRoot(root, admission ? &admission->committedFrames : nullptr);
    outcome.manifestExists = CollectManifestExistence(outcome.scan.sessions);
    outcome.admission = admission;
    return outcome;
}

}  // namespace inkreel
