/*
 * Lists a folder of numbered image frames and measures them for export. ListSequenceFrames
 * collects names that parse as "frame_" or "step_" frames, sorts them, and requires one naming
 * pattern with contiguous indices. ListSequenceSource can first classify the folder as a project,
 * then reads each frame's size through WIC and groups the aspect ratios. RunSequenceScan
 * summarises that listing and, when given an admission scan, moves the listing into it. The loops
 * check the cancel flag, and RunSequenceScan passes none.
 */
#include "recording_addon/sequence_source.h"

#include "native/app/scoped_win.h"
#include "recording_addon/export_admission_scan.h"
#include "recording_addon/export_model.h"
#include "recording_addon/project_inspection.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"
#include "recording_addon/wic_declarations.h"
#include "recording_addon/wic_support.h"

#include <algorithm>
#include <stdexcept>

namespace inkreel {

using brisel::ComPtr;

std::vector<SequenceFrame> ListSequenceFrames(const std::filesystem::path& folder, const std::atomic<bool>* cancel) {
    const EntryKind kind = QueryEntryKind(folder, "status");
    // A missing folder is an empty sequence, not an error, but an existing path that is not a
    // directory throws.
    if (kind == EntryKind::Missing) return {};
    if (!IsDirectoryFollowingLinks(folder)) {
        throw std::runtime_error("Sequence path is not a directory: " + WideToUtf8(folder));
    }
    std::vector<SequenceFrame> frames;
    for (const DirectoryItem& item : ListDirectory(folder)) {
        ThrowIfExportCancelled(cancel);
        // A link to a file counts as the file: a user's folder may link images in from elsewhere.
        const bool file = item.kind() == EntryKind::RegularFile ||
                          (item.kind() == EntryKind::Link && (item.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
        if (!file) continue;
        SequenceFrame frame;
        // "frame_" names need at least six digits and "step_" names at least three.
        if (TryParseSequenceFrame(item.path, "frame_", 6, &frame) || TryParseStepSequenceFrame(item.path, &frame)) {
            frames.push_back(std::move(frame));
        }
    }
    // The name breaks ties so that two spellings of one index fail the same way on every run.
    std::sort(frames.begin(), frames.end(), [](const SequenceFrame& a, const SequenceFrame& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    if (frames.empty()) return frames;

    const SequenceFrame& pattern = frames.front();
    // The first sorted frame sets both the pattern and the start index, so a sequence may begin at
    // any index, not only 1.
    std::uint64_t expected = pattern.index;
    for (const SequenceFrame& frame : frames) {
        ThrowIfExportCancelled(cancel);
        // Padding must equal the first frame's width unless the number needs more digits. For
        // example, with frame_000001 the width is 6, so frame_1000000 (7 digits) is accepted, but
        // frame_0000002 (7 digits for a 1-digit number) is refused.
        const std::size_t digits = std::max(pattern.indexDigits, std::to_string(frame.index).size());
        if (frame.filenamePrefix != pattern.filenamePrefix || frame.extension != pattern.extension ||
            frame.indexDigits != digits) {
            throw std::runtime_error("Sequence directory contains mixed frame naming or image formats: " +
                                     WideToUtf8(folder));
        }
        // A repeated index also fails here, because the second copy no longer equals the expected
        // value.
        if (frame.index != expected) throw std::runtime_error("Sequence frame numbers are not contiguous at: " + frame.name);
        ++expected;
    }
    return frames;
}

ImageSize ReadImageDimensions(const std::filesystem::path& image) {
    ComInitScope com;
    // Declared after the scope so every interface is released before COM is left.
    ComPtr<IWICImagingFactory> factory;
    ThrowIfFailed(::CoCreateInstance(kWicImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)),
                  "Unable to create WIC imaging factory");
    ComPtr<IWICBitmapDecoder> decoder;
    ThrowIfFailed(factory->CreateDecoderFromFilename(image.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder),
                  "Unable to open sequence frame for dimension read");
    ComPtr<IWICBitmapFrameDecode> frame;
    ThrowIfFailed(decoder->GetFrame(0, &frame), "Unable to read first image frame");
    UINT width = 0;
    UINT height = 0;
    ThrowIfFailed(frame->GetSize(&width, &height), "Unable to read image dimensions");
    GUID container{};
    ThrowIfFailed(decoder->GetContainerFormat(&container), "Unable to identify sequence image format");
    // Only JPEG frames consult the orientation; other formats keep the size as stored.
    if (container == GUID_ContainerFormatJpeg) {
        // Rotate90 and Rotate270 (EXIF orientations 5 to 8) share the low bit.
        if ((ReadJpegOrientation(frame.Get(), image) & WICBitmapTransformRotate90) != 0) std::swap(width, height);
    }
    return {width, height};
}

SequenceListing ListSequenceSource(const std::filesystem::path& folder, const std::atomic<bool>* cancel, bool classify) {
    if (classify) {
        // Classification throws for a managed or ambiguous project, and any other kind falls
        // through to the listing.
        const ProjectInspection inspection = InspectRecordingProject(folder, cancel);
        ThrowIfExportCancelled(cancel);
        if (inspection.kind == "managed") {
            throw std::runtime_error("Managed recording project requires export_session with outputDir: " +
                                     WideToUtf8(inspection.outputDir));
        }
        if (inspection.kind == "ambiguous") {
            throw std::runtime_error("Recording source is ambiguous: " + inspection.reason);
        }
    }
    SequenceListing listing;
    listing.frames = ListSequenceFrames(folder, cancel);
    listing.sizes.reserve(listing.frames.size());
    for (const SequenceFrame& frame : listing.frames) {
        ThrowIfExportCancelled(cancel);
        const ImageSize size = ReadImageDimensions(frame.path);
        // A zero width or height is refused because aspect-ratio grouping needs both values.
        if (size.width == 0 || size.height == 0) {
            throw std::runtime_error("Unable to read sequence frame dimensions: " + WideToUtf8(frame.path));
        }
        listing.sizes.push_back(size);
        AddAspectRatioSample(listing.groups, size.width, size.height);
    }
    return listing;
}

SequenceScanResult RunSequenceScan(const std::filesystem::path& framesDir, ExportAdmissionScan* admission) {
    SequenceScanResult result;
    result.framesDir = framesDir;
    result.exists = EntryExists(framesDir, "exists");
    if (!result.exists) return result;
    // Classification runs only when an admission scan is supplied.
    SequenceListing listing = ListSequenceSource(framesDir, nullptr, admission != nullptr);
    result.frameCount = listing.frames.size();
    if (result.frameCount == 0) return result;
    result.firstFrame = listing.frames.front();
    result.lastFrame = listing.frames.back();
    result.frameStorageFormat = SequenceFrameStorage(result.firstFrame).storageFormat;
    // Fewer than two aspect-ratio groups, including none, counts as consistent.
    result.aspectRatioConsistent = listing.groups.size() < 2;
    result.aspectRatioGroupsJson = FormatAspectRatioGroupsJson(listing.groups);
    result.majority = SelectMajorityAspectRatioGroup(listing.groups);
    // The listing is moved out last, after every summary field has been taken from it.
    if (admission != nullptr) admission->listing = std::move(listing);
    return result;
}

}  // namespace inkreel
