/*
 * Reads a folder the user chose as a set of numbered PNG steps with optional JSON sidecars,
 * refusing leftovers, duplicates and foreign numbering, and writes the next step after the highest
 * index found. RunWriteStepFrame scans and checks provenance before it creates the folder, so a
 * refused write leaves nothing behind.
 */
#include "recording_addon/step_frames.h"

#include "recording_addon/frame_sidecar.h"
#include "recording_addon/sequence_frame_name.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"

#include <limits>
#include <map>
#include <stdexcept>

namespace inkreel {
namespace {

struct StepEntry {
    SequenceFrame image;
    std::filesystem::path sidecar;
};

[[noreturn]] void RaiseForeignStepFormat() {
    throw std::runtime_error(
        "此步骤图序列的图片格式或编号规则与当前保存格式不同。请为新步骤图选择新的保存目录；原步骤图仍可读取和导出。\nChoose "
        "a new output directory for PNG steps with the current numbering format; existing step images remain "
        "readable and exportable.");
}

}  // namespace

void RaiseIncompleteStepImage(const std::filesystem::path& path) {
    throw std::runtime_error("Incomplete or ambiguous step image is preserved: " + WideToUtf8(path));
}

std::vector<CommittedFrame> ScanStepFrames(const std::filesystem::path& folder) {
    // The user picked the folder, so it may be a link; entries inside it are classified without following.
    const EntryKind kind = QueryRootKind(folder, "status");
    if (kind == EntryKind::Missing) return {};
    if (kind != EntryKind::Directory) throw std::runtime_error("Step output path is not a directory: " + WideToUtf8(folder));

    std::map<std::uint32_t, StepEntry> entries;
    for (const DirectoryItem& item : ListDirectory(folder)) {
        SequenceFrame image;
        bool is_image = TryParseStepSequenceFrame(item.path, &image);
        const std::string extension = LowercaseExtension(item.path);
        // A .json is matched to its image by parsing its name with .png in place of .json. An
        // index of 0 then marks it as no sidecar, so it is skipped like any unrelated file.
        if (!is_image && extension == ".json" &&
            !TryParseStepSequenceFrame(std::filesystem::path(item.path).replace_extension(L".png"), &image)) {
            image.index = 0;
        }
        const bool is_sidecar = !is_image && extension == ".json" && image.index != 0;
        // A step_ name ending in .tmp is what an interrupted write leaves (the writer uses
        // .png.tmp and .json.tmp names), so it stops the scan.
        if (extension == ".tmp" && WideToUtf8(item.path.filename().native()).compare(0, 5, "step_") == 0) {
            RaiseIncompleteStepImage(item.path);
        }
        if (!is_image && !is_sidecar) continue;
        if (item.kind() != EntryKind::RegularFile) RaiseIncompleteStepImage(item.path);
        // The name must be exactly MakeStepName of its parsed index, with .png. A JPEG, or a name
        // padded differently for the same index, refuses the whole folder instead of being
        // numbered around.
        if (is_image && (image.extension != ".png" || image.name != MakeStepName(image.index))) RaiseForeignStepFormat();
        StepEntry& entry = entries[image.index];
        if (is_image) {
            // Two entries landing on one index are refused rather than one being picked.
            if (!entry.image.path.empty()) RaiseIncompleteStepImage(item.path);
            entry.image = image;
        } else {
            if (!entry.sidecar.empty()) RaiseIncompleteStepImage(item.path);
            entry.sidecar = item.path;
        }
    }

    std::vector<CommittedFrame> steps;
    for (const auto& [index, entry] : entries) {
        // A sidecar without its image is the trace of a write stopped between the two commits.
        if (entry.image.path.empty()) RaiseIncompleteStepImage(entry.sidecar);
        if (!entry.sidecar.empty() && entry.sidecar.stem() != entry.image.path.stem()) {
            RaiseIncompleteStepImage(entry.sidecar);
        }
        CommittedFrame step;
        step.index = index;
        step.frameName = entry.image.name;
        step.framePath = entry.image.path;
        // An image without a sidecar still counts as a committed step and is returned without
        // metadata.
        if (!entry.sidecar.empty()) {
            step.metadataPath = entry.sidecar;
            step.metadataText = ReadEvidenceText(entry.sidecar);
            step = ValidateCommittedFrame(std::move(step));
            if (step.metadata.sessionId != kStepSessionId || step.metadata.sourceDocumentKey.empty()) {
                throw std::runtime_error("Step sidecar has invalid document provenance: " + WideToUtf8(entry.sidecar));
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// The result is one past the largest index, not the count: steps 1, 2 and 5 give 6, and no steps
// give 1.
std::uint32_t NextStepIndex(const std::vector<CommittedFrame>& steps) {
    std::uint32_t largest = 0;
    for (const CommittedFrame& step : steps) largest = std::max(largest, step.index);
    if (largest == std::numeric_limits<std::uint32_t>::max()) throw std::runtime_error("Step frame index overflow");
    return largest + 1;
}

StepWriteOutcome RunWriteStepFrame(const FrameWriteRequest& request, PixelBytes pixels) {
    const std::filesystem::path folder = Utf8ToWide(request.outputDir);
    const std::vector<CommittedFrame> steps = ScanStepFrames(folder);
    CheckDocumentProvenance(steps, request.sourceDocumentKey, request.explicitProjectJoin);
    const std::uint32_t index = NextStepIndex(steps);
    // The folder is passed as its own chosen root, so a link the user picked as the folder is
    // followed.
    CreateDirectories(folder, folder);

    const std::string name = MakeStepName(index);
    const std::wstring wide_name = Utf8ToWide(name);
    const std::filesystem::path frame_path = folder / (wide_name + L".png");
    const std::filesystem::path metadata_path = folder / (wide_name + L".json");
    const FrameStorage storage{"png", ".png"};
    // WriteFrameImage gets the temporary and final image paths. Its callback receives the encoded
    // size, which the sidecar records; the sidecar is written through its own .json.tmp name.
    const std::uint64_t encoded = WriteFrameImage(
        folder / (wide_name + L".png.tmp"), frame_path, pixels, request, storage, [&](std::uint64_t size) {
            WriteFrameSidecar(folder / (wide_name + L".json.tmp"), metadata_path,
                              FormatFrameSidecar(request, index, name, frame_path, metadata_path, storage, pixels.size, size));
        });

    StepWriteOutcome outcome;
    outcome.request = request;
    outcome.rootPath = folder;
    // This is a count, not an index: with steps 1, 2 and 5 present, this write is index 6 and
    // frameCount 4.
    outcome.frameCount = steps.size() + 1;
    outcome.frameIndex = index;
    outcome.frameName = name;
    outcome.framePath = frame_path;
    outcome.byteLength = pixels.size;
    outcome.encodedByteLength = encoded;
    return outcome;
}

}  // namespace inkreel
