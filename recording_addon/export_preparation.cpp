/*
 * Turns a recording timeline or a folder of images into an ExportSource. It reads or reuses the
 * frame list, checks it and groups frames by aspect ratio. It then applies the strict, majority or
 * pad rule and computes the even output size from the majority group. Only after that does it
 * create the scratch, exports and logs folders. Cancellation is checked between steps and in every
 * per-frame loop, so a cancelled export stops before any folder is made. Both paths set the
 * reference metadata from the first kept frame and record where the frames came from.
 */
#include "recording_addon/export_preparation.h"

#include "recording_addon/frame_sidecar.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"
#include "recording_addon/timeline_scan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace inkreel {
namespace {

// This is the largest side ComputeExportOutputSize lets through; anything above it throws.
constexpr std::uint32_t kH264MaxSide = 16384;
// Both paths use this message when the majority filter leaves no frame.
constexpr const char* kMajorityEmpty = "Majority aspect-ratio export has no frames";

// The exports and logs folders sit side by side in the folder the user picked (or its project).
void CreateExportFolders(const ExportSource& source) {
    // The parent of exportsDir is passed as the root for all three folders. Both callers put
    // exports and logs directly under one base. Temp goes under exports for a timeline and beside
    // them for a sequence.
    const std::filesystem::path root = source.exportsDir.parent_path();
    CreateDirectories(source.scratchDir, root);
    CreateDirectories(source.exportsDir, root);
    CreateDirectories(source.logsDir, root);
}

// The step sidecar stands for the image only when it describes this very image.
CommittedFrame SequenceInputFrame(const SequenceFrame& frame, const ImageSize& size) {
    // The bare frame carries only index, name and path. It is what comes back whenever the sidecar
    // cannot be matched.
    CommittedFrame bare;
    bare.index = frame.index;
    bare.frameName = frame.name;
    bare.framePath = frame.path;
    // Only images named with the step_ prefix are looked at for a sidecar; any other image is used
    // bare.
    if (frame.filenamePrefix != "step_") return bare;
    // The sidecar path is the image path with its extension replaced, e.g. step_0007.png pairs
    // with step_0007.json.
    const std::filesystem::path sidecar = std::filesystem::path(frame.path).replace_extension(L".json");
    // If the sidecar is missing, or a folder or other entry stands in its place, the frame stays
    // bare.
    if (QueryEntryKind(sidecar, "status") != EntryKind::RegularFile) return bare;
    CommittedFrame candidate = bare;
    candidate.metadataPath = sidecar;
    candidate.metadataText = ReadEvidenceText(sidecar);
    CommittedFrame validated = ValidateCommittedFrame(std::move(candidate));
    // The validated metadata is kept only if it names the step session and its width and height
    // equal the size measured from the image. A sidecar that describes another size is ignored.
    if (validated.metadata.sessionId == kStepSessionId && validated.metadata.width == size.width &&
        validated.metadata.height == size.height) {
        return validated;
    }
    return bare;
}

}  // namespace

// The comparison is exact and case-sensitive, so "Pad" is not a mode.
bool IsAspectRatioMode(const std::string& text) { return text == "strict" || text == "pad" || text == "majority"; }

ImageSize ComputeExportOutputSize(const AspectRatioGroup& group, std::uint32_t maxWidth) {
    std::uint32_t width = group.maxWidth;
    std::uint32_t height = group.maxHeight;
    // Example: a 3840 x 2161 group with maxWidth 1920 gives height nearbyint(1920/3840*2161) =
    // nearbyint(1080.5) = 1080, so the output is 1920 x 1080.
    if (maxWidth < width) {
        // nearbyint under the default rounding mode rounds ties to even.
        height = static_cast<std::uint32_t>(std::nearbyint(static_cast<double>(maxWidth) / width * height));
        width = maxWidth;
    }
    // Each side is made even by rounding down, with 2 as the floor. For example, 1081 becomes
    // 1080, and 1 or 0 become 2.
    for (std::uint32_t* side : {&width, &height}) {
        if (*side <= 2) {
            *side = 2;
        } else if (*side % 2 != 0) {
            --*side;
        }
    }
    // This is checked after narrowing and rounding. When maxWidth is at most 16384 the width
    // cannot go over the limit, but the height of a tall group still can.
    if (width > kH264MaxSide || height > kH264MaxSide) {
        throw std::runtime_error("导出尺寸 " + std::to_string(width) + " x " + std::to_string(height) +
                                 " 超过 H.264 编码器单边 16384 像素的上限。请使用等比缩小的素材副本导出。\n"
                                 "H.264 output exceeds 16384 pixels on one side. Export proportionally resized "
                                 "copies of the source images.");
    }
    return {width, height};
}

void KeepMajorityAspectFrames(std::vector<CommittedFrame>& frames, const std::string& key,
                              const std::atomic<bool>* cancel) {
    std::vector<CommittedFrame> kept;
    // A new vector is built and moved in, so the kept frames keep their order and the originals
    // are dropped together.
    kept.reserve(frames.size());
    for (CommittedFrame& frame : frames) {
        ThrowIfExportCancelled(cancel);
        if (AspectRatioKey(frame.metadata.width, frame.metadata.height) == key) kept.push_back(std::move(frame));
    }
    frames = std::move(kept);
}

ExportSource PrepareSessionExport(const ExportPreparationRequest& request, const std::atomic<bool>* cancel,
                                  std::optional<std::vector<CommittedFrame>> evidence) {
    ThrowIfExportCancelled(cancel);
    // The root comes from the user's directory; exports, temp and logs all hang off it.
    const std::filesystem::path root = RecordingsRootPath(request.directory);
    ExportSource source;
    source.exportsDir = root / L"exports";
    source.scratchDir = source.exportsDir / L"temp";
    source.logsDir = root / L"logs";
    // Either way, the directory check below still applies. Reused evidence therefore cannot stand
    // for a root that is no longer a directory.
    std::vector<CommittedFrame> frames = evidence ? std::move(*evidence) : ReadCommittedFrames(root, cancel);
    if (QueryRootKind(root, "status") != EntryKind::Directory) {
        throw std::runtime_error("Export recording timeline directory does not exist: " + WideToUtf8(root));
    }
    ThrowIfExportCancelled(cancel);
    if (frames.empty()) throw std::runtime_error("Export recording timeline has no completed frames: " + WideToUtf8(root));
    // The first frame is the reference. Its format decides the storage format and extension, and
    // every other frame must be export-consistent with it.
    const FrameMetadata& first = frames.front().metadata;
    if (!first.IsEightBitRgbOrRgba()) {
        throw std::runtime_error("Current export only supports frames captured from 8-bit RGB or RGBA source pixels");
    }
    const FrameStorage storage = GetFrameStorage(first);
    source.inputFrameStorageFormat = storage.storageFormat;
    source.inputFrameExtension = storage.frameExtension;

    std::vector<AspectRatioGroup> groups;
    // Indices must run without gaps from the first frame's index. For example, 5, 6, 7 passes,
    // while 5, 6, 8 fails at index 8; this relies on frames arriving in ascending order.
    std::uint64_t expected = frames.front().index;
    for (const CommittedFrame& frame : frames) {
        ThrowIfExportCancelled(cancel);
        if (frame.index != expected) throw std::runtime_error("Frame sequence is not contiguous at: " + frame.frameName);
        if (!frame.metadata.IsExportConsistentWith(first)) {
            throw std::runtime_error("Export frame metadata is inconsistent: " + WideToUtf8(frame.metadataPath));
        }
        // Each frame's size is counted into its aspect-ratio group, which the majority selection
        // uses.
        AddAspectRatioSample(groups, frame.metadata.width, frame.metadata.height);
        ++expected;
    }
    const AspectRatioGroup majority = SelectMajorityAspectRatioGroup(groups);
    // Strict mode refuses more than one group. Pad keeps every frame, and majority keeps only the
    // majority group's frames.
    if (groups.size() > 1 && request.aspectRatioMode == "strict") {
        throw std::runtime_error("Recording timeline contains mixed aspect ratios. Choose pad or majority export.");
    }
    if (request.aspectRatioMode == "majority") {
        KeepMajorityAspectFrames(frames, majority.key, cancel);
        if (frames.empty()) throw std::runtime_error(kMajorityEmpty);
    }
    // The reference is taken after filtering, so in majority mode it is the first kept frame,
    // which is not necessarily the timeline's first frame.
    source.referenceMetadata = frames.front().metadata;
    // The output size always comes from the majority group, in pad mode too.
    const ImageSize output = ComputeExportOutputSize(majority, request.maxWidth);
    source.outputWidth = output.width;
    source.outputHeight = output.height;
    ThrowIfExportCancelled(cancel);
    // Padding is requested only when ratios really are mixed; a pad export of a single-ratio
    // timeline runs unpadded.
    source.padToOutput = groups.size() > 1 && request.aspectRatioMode == "pad";
    source.frames = std::move(frames);
    CreateExportFolders(source);
    source.sourceType = "timeline";
    source.sourcePath = root;
    return source;
}

ExportSource PrepareSequenceExport(const ExportPreparationRequest& request, const std::atomic<bool>* cancel,
                                   std::optional<SequenceListing> evidence) {
    ThrowIfExportCancelled(cancel);
    const std::filesystem::path folder = Utf8ToWide(request.directory);
    // Without evidence the folder is listed now. The listing holds the frames, their measured
    // sizes in the same order, and the aspect-ratio groups.
    const SequenceListing listing = evidence ? std::move(*evidence) : ListSequenceSource(folder, cancel, true);
    if (listing.frames.empty()) {
        throw std::runtime_error("Sequence directory has no exportable frames: " + WideToUtf8(folder));
    }
    const AspectRatioGroup majority = SelectMajorityAspectRatioGroup(listing.groups);
    if (listing.groups.size() > 1 && request.aspectRatioMode == "strict") {
        throw std::runtime_error("Sequence directory contains mixed aspect ratios. Choose pad or majority export.");
    }
    // A folder named "frames" is taken as the image folder of a project beside it.
    const bool inside_project = folder.filename().native() == L"frames" && folder.has_parent_path();
    // For example, picking proj/frames writes to proj/exports, while picking shots writes to
    // shots/exports.
    const std::filesystem::path base = inside_project ? folder.parent_path() : folder;
    ExportSource source;
    source.scratchDir = base / L"temp";
    source.exportsDir = base / L"exports";
    source.logsDir = base / L"logs";
    // As for a timeline, the output size is computed from the majority group before any filtering.
    const ImageSize output = ComputeExportOutputSize(majority, request.maxWidth);
    source.outputWidth = output.width;
    source.outputHeight = output.height;

    std::optional<ImageSize> reference;
    for (std::size_t i = 0; i < listing.frames.size(); ++i) {
        ThrowIfExportCancelled(cancel);
        // at() keeps sizes and frames in step: a listing with fewer sizes than frames throws
        // out_of_range.
        const ImageSize size = listing.sizes.at(i);
        if (request.aspectRatioMode == "majority" && AspectRatioKey(size.width, size.height) != majority.key) continue;
        // The first kept size becomes the reference width and height. It always holds a value once
        // the empty check below has passed.
        if (!reference) reference = size;
        source.frames.push_back(SequenceInputFrame(listing.frames[i], size));
    }
    if (source.frames.empty()) throw std::runtime_error(kMajorityEmpty);
    ThrowIfExportCancelled(cancel);
    source.padToOutput = listing.groups.size() > 1 && request.aspectRatioMode == "pad";

    // The storage format and the reference extension come from the first listed frame of the
    // folder.
    const FrameStorage storage = SequenceFrameStorage(listing.frames.front());
    FrameMetadata& metadata = source.referenceMetadata;
    metadata.width = reference->width;
    metadata.height = reference->height;
    // An encoded image has fixed values here: 4 components of 8 bits each, with the pixel format
    // marked as encoded.
    metadata.components = 4;
    metadata.componentSize = 8;
    metadata.pixelFormat = "encoded";
    metadata.frameStorageFormat = storage.storageFormat;
    metadata.frameExtension = listing.frames.front().extension;
    source.inputFrameStorageFormat = storage.storageFormat;
    source.inputFrameExtension = storage.frameExtension;
    CreateExportFolders(source);
    source.sourceType = "directory";
    source.sourcePath = folder;
    return source;
}

}  // namespace inkreel
