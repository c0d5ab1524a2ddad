/*
 * Classifies a folder the user picked by locating the recordings root relative to it: the
 * selection may be the root's frames folder, the root itself, or the folder holding the root.
 * Without a root, it looks for loose recorder evidence. With a root, it refuses the nested session
 * layout, reads the committed frames, requires every frame to belong to the timeline session, and
 * requires the session scan to find consistent, contiguous frames. Cancellation is checked through
 * ThrowIfExportCancelled between file-system steps.
 */
#include "recording_addon/project_inspection.h"

#include "recording_addon/export_admission_scan.h"
#include "recording_addon/export_model.h"
#include "recording_addon/recording_manifest.h"
#include "recording_addon/sequence_frame_name.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"

#include <stdexcept>
#include <system_error>

namespace inkreel {
namespace {

// Built once from an empty output folder and compared below against single path components taken
// with filename().
const std::wstring& RootFolderName() {
    static const std::wstring name = RecordingsRootPath({}).native();
    return name;
}

// A manifest counts only when it is a regular file and its text is a timeline manifest.
bool IsTimelineManifestFile(const std::filesystem::path& manifest) {
    return QueryEntryKind(manifest, "status") == EntryKind::RegularFile &&
           IsTimelineManifestText(ReadEvidenceText(manifest));
}

// Absolute, lexically normal, without a trailing separator ("C:\" keeps its own).
std::filesystem::path NormaliseSelection(const std::filesystem::path& selected) {
    // absolute resolves against the current directory, and lexically_normal removes "." and ".."
    // by text alone, without asking the disk about links.
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(selected, error);
    if (error) throw std::filesystem::filesystem_error("absolute", selected, error);
    path = path.lexically_normal();
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    return path;
}

// rfind starting at position 0 can match only at the start of the text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

ProjectInspection Result(const char* kind, std::filesystem::path outputDir, std::string reason) {
    ProjectInspection inspection;
    inspection.kind = kind;
    inspection.outputDir = std::move(outputDir);
    inspection.reason = std::move(reason);
    return inspection;
}

// A folder without a recordings root: evidence in it (or in its "frames" folder) means recorder
// output moved out of its layout; a project-named folder without structure is refused as well.
ProjectInspection InspectFolderWithoutRoot(const std::filesystem::path& folder, const std::atomic<bool>* cancel) {
    // Checked before the project-name rule, so misplaced recorder output gets its own reason and
    // no output folder.
    if (HasRecordingEvidence(folder, cancel) || HasRecordingEvidence(folder / L"frames", cancel)) {
        return Result("ambiguous", {},
                      "Recording evidence is outside the supported recording layout; select the original project root");
    }
    const std::string name = WideToUtf8(folder.filename().native());
    if (StartsWith(name, "Brisel_") || StartsWith(name, "Inkreel_")) {
        return Result("ambiguous", folder, "Project-named folder has no recording structure");
    }
    // No evidence and no project-like name: the folder is reported as ordinary, with no output
    // folder.
    return Result("ordinary", {}, {});
}

}  // namespace

bool HasRecordingEvidence(const std::filesystem::path& folder, const std::atomic<bool>* cancel) {
    ThrowIfExportCancelled(cancel);
    // A missing path or a non-directory is never evidence.
    if (!IsDirectoryFollowingLinks(folder)) return false;
    const std::filesystem::path manifest = folder / L"manifest.json";
    if (QueryEntryKind(manifest, "status") == EntryKind::RegularFile) {
        // In a folder named frames, any manifest file counts without being read; elsewhere its
        // text must be a timeline manifest.
        if (folder.filename().native() == L"frames") return true;
        if (IsTimelineManifestText(ReadEvidenceText(manifest))) return true;
    }
    for (const DirectoryItem& item : ListDirectory(folder)) {
        ThrowIfExportCancelled(cancel);
        const std::string extension = LowercaseExtension(item.path);
        // A sidecar is recognised when its stem with a .jpg extension parses as a frame name;
        // whether that image exists is not checked.
        if (extension == ".rgba" && TryParseFrameFileName(item.path)) return true;
        if (extension == ".json" && TryParseFrameFileName(std::filesystem::path(item.path).replace_extension(L".jpg"))) {
            return true;
        }
    }
    return false;
}

ProjectInspection InspectRecordingProject(const std::filesystem::path& selected, const std::atomic<bool>* cancel,
                                          std::vector<CommittedFrame>* evidence) {
    ThrowIfExportCancelled(cancel);
    // Checked before normalising, so a path that is not a directory fails with this message rather
    // than a later file-system error.
    if (!IsDirectoryFollowingLinks(selected)) {
        throw std::runtime_error("Selected project path is not a directory: " + WideToUtf8(selected));
    }
    const std::filesystem::path folder = NormaliseSelection(selected);
    const std::filesystem::path parent = folder.parent_path();
    std::filesystem::path outputDir;
    // For an output folder P, three selections are supported: P\<root>\frames, P\<root>, or P
    // itself when it contains <root>.
    if (folder.filename().native() == L"frames" && parent.filename().native() == RootFolderName()) {
        outputDir = parent.parent_path();
    } else if (folder.filename().native() == RootFolderName()) {
        outputDir = parent;
    } else if (EntryExists(folder / RootFolderName(), "exists")) {
        outputDir = folder;
    } else {
        return InspectFolderWithoutRoot(folder, cancel);
    }

    // Re-derived from outputDir, so all three selections read the same root.
    const std::filesystem::path root = RecordingsRootPath(WideToUtf8(outputDir));
    // The nested layout is refused before the timeline is read, whatever else the root holds.
    if (HasRecordingEvidence(root / L"Timeline" / L"frames", cancel)) {
        return Result("ambiguous", outputDir,
                      "Nested recording session layout is not supported; select the original supported project root");
    }
    std::vector<CommittedFrame> frames = ReadCommittedFrames(root, cancel);
    if (frames.empty()) {
        // A timeline with no frames but a valid manifest is still managed; its scan then holds no
        // session.
        if (IsTimelineManifestFile(root / L"manifest.json")) return Result("managed", outputDir, {});
        return Result("ambiguous", outputDir, "Recording structure has no valid manifest or frame sidecar");
    }
    for (const CommittedFrame& frame : frames) {
        ThrowIfExportCancelled(cancel);
        const std::string& session = frame.metadata.sessionId;
        // An empty sessionId is accepted as belonging to the timeline.
        if (!session.empty() && session != kTimelineSessionId) {
            return Result("ambiguous", outputDir, "Frame sidecar sessionId does not match the recording timeline");
        }
    }
    SessionScan session = BuildSessionScan(root, frames);
    ThrowIfExportCancelled(cancel);
    // The scan's own block reason is passed through as the refusal reason.
    if (!session.exportFrameMetadataConsistent || !session.contiguousFrames) {
        return Result("ambiguous", outputDir, session.exportBlockReason);
    }
    ProjectInspection inspection = Result("managed", outputDir, {});
    inspection.scan.sessions.push_back(std::move(session));
    // Frames are handed out only for an exportable managed timeline; every earlier return leaves
    // *evidence untouched.
    if (evidence != nullptr) *evidence = std::move(frames);
    return inspection;
}

InspectionJobOutcome RunProjectInspection(const std::string& selectedPath,
                                          const std::shared_ptr<ExportAdmissionScan>& admission) {
    InspectionJobOutcome outcome;
    // Passes no cancel flag; the committed frames go straight into the admission scan when one is
    // given.
    outcome.inspection = InspectRecordingProject(Utf8ToWide(selectedPath), nullptr,
                                                 admission ? &admission->committedFrames : nullptr);
    // Computed from the scan's sessions, which are empty for every result except a managed
    // timeline with frames.
    outcome.manifestExists = CollectManifestExistence(outcome.inspection.scan.sessions);
    outcome.admission = admission;
    return outcome;
}

}  // namespace inkreel
