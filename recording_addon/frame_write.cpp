/*
 * Commits one frame to a recording directory. It reads the frames already there and checks
 * provenance and format against them. It then writes the encoded image and its sidecar through the
 * temp folder, re-reads the new sidecar as a stored frame, and republishes the manifest.
 * WriteFrameImage performs the staged image write, and DescribeFrameFormat renders a frame's
 * format for the mismatch message.
 */
#include "recording_addon/frame_write.h"

#include "recording_addon/frame_sidecar.h"
#include "recording_addon/recording_frame_encoder.h"
#include "recording_addon/recording_manifest.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"

#include <limits>
#include <stdexcept>

namespace inkreel {
namespace {

std::string Describe(std::uint32_t width, std::uint32_t height, std::uint32_t components, std::uint32_t componentSize,
                     const std::string& pixelFormat, const std::string& storage, const std::string& preset,
                     std::uint32_t jpegQuality) {
    // Produces text such as "1920x1080, components=4, componentSize=8, pixelFormat=rgba,
    // storage=jpeg, qualityPreset=high, jpegQuality=92".
    return std::to_string(width) + "x" + std::to_string(height) + ", components=" + std::to_string(components) +
           ", componentSize=" + std::to_string(componentSize) + ", pixelFormat=" + pixelFormat + ", storage=" + storage +
           ", qualityPreset=" + preset + ", jpegQuality=" + std::to_string(jpegQuality);
}

}  // namespace

std::string DescribeFrameFormat(const FrameMetadata& m) {
    return Describe(m.width, m.height, m.components, m.componentSize, m.pixelFormat, m.frameStorageFormat,
                    m.frameQualityPreset, m.jpegQuality);
}

std::string DescribeFrameFormat(const FrameWriteRequest& r) {
    return Describe(r.width, r.height, r.components, r.componentSize, r.pixelFormat, r.frameStorageFormat,
                    r.frameQualityPreset, r.jpegQuality);
}

// Both paths must be free first. The staged callback sees the encoded size before the move. An
// exception from the encoder, the callback or the move removes the staging file and rethrows the
// original error.
std::uint64_t WriteFrameImage(const std::filesystem::path& stagingPath, const std::filesystem::path& finalPath,
                              PixelBytes pixels, const FrameWriteRequest& request, const FrameStorage& storage,
                              const std::function<void(std::uint64_t)>& staged) {
    if (EntryExists(stagingPath)) throw std::runtime_error("Temp frame path already exists");
    if (EntryExists(finalPath)) throw std::runtime_error("Final frame path already exists");
    try {
        const std::wstring document = Utf8ToWide(request.sourceDocumentPath);
        EncodeRecordingFrame(stagingPath, pixels.data, pixels.size, FrameMetadataFromRequest(request), storage, document);
        const std::uint64_t size = FileSizeOf(stagingPath);
        if (staged) staged(size);
        MoveReplacing(stagingPath, finalPath, false);
        return size;
    } catch (...) {
        try {
            RemoveEntry(stagingPath);
        } catch (...) {
            // The original failure is the one to report; a leftover staging file is named by the next scan.
        }
        throw;
    }
}

// Provenance is checked before this function creates any folder, so a refused append adds nothing
// to the directory here.
FrameWriteOutcome RunWriteFrame(const FrameWriteRequest& request, PixelBytes pixels) {
    const std::filesystem::path root = RecordingsRootPath(request.outputDir);
    std::vector<CommittedFrame> frames = ReadCommittedFrames(root);
    const std::filesystem::path temp = root / L"temp";
    const std::filesystem::path frames_folder = root / L"frames";
    CheckDocumentProvenance(frames, request.sourceDocumentKey, request.explicitProjectJoin);

    FrameStorage storage;
    std::uint32_t index = 1;
    // An empty directory takes its storage from the request. Afterwards the first frame fixes
    // storage and format, and the new index is the last frame's index plus one (41 gives 42); the
    // maximum index is refused.
    if (frames.empty()) {
        storage = NormalizeFrameStorage({request.frameStorageFormat, request.frameExtension});
    } else {
        const FrameMetadata& first = frames.front().metadata;
        storage = GetFrameStorage(first);
        if (!first.IsCompatibleWithRequest(request)) {
            throw std::runtime_error("write_frame metadata is incompatible with existing timeline. expected " +
                                     DescribeFrameFormat(first) + ", got " + DescribeFrameFormat(request));
        }
        if (frames.back().index == std::numeric_limits<std::uint32_t>::max()) {
            throw std::runtime_error("Frame index overflow");
        }
        index = frames.back().index + 1;
    }
    for (const wchar_t* folder : {L"temp", L"frames", L"exports", L"logs"}) CreateDirectories(root / folder, root);

    const std::string frame_name = MakeFrameName(index);
    const std::wstring wide_name = Utf8ToWide(frame_name);
    const std::wstring extension = Utf8ToWide(storage.frameExtension);
    const std::filesystem::path frame_path = frames_folder / (wide_name + extension);
    const std::filesystem::path metadata_path = frames_folder / (wide_name + L".json");
    const std::filesystem::path manifest_path = root / L"manifest.json";

    // The image reaches its final name before the sidecar is written, so this call never publishes
    // a sidecar whose image is absent.
    const std::uint64_t encoded =
        WriteFrameImage(temp / (wide_name + extension + L".tmp"), frame_path, pixels, request, storage);
    // The sidecar's byteLength is pixels.size, not request.byteLength.
    const std::string text = FormatFrameSidecar(request, index, frame_name, frame_path, metadata_path, storage,
                                                pixels.size, encoded);
    WriteFrameSidecar(temp / (wide_name + L".json.tmp"), metadata_path, text);

    CommittedFrame frame;
    frame.index = index;
    frame.frameName = frame_name;
    frame.framePath = frame_path;
    frame.metadataPath = metadata_path;
    frame.metadataText = text;
    // The new frame passes the same ValidateCommittedFrame check as stored frames, re-parsing the
    // text just written and reading its file size from disk, before the manifest is rebuilt from
    // the full list.
    frames.push_back(ValidateCommittedFrame(std::move(frame)));
    SessionScan session = BuildSessionScan(root, frames);
    PublishManifest(temp / L"manifest.json.tmp", manifest_path,
                    FormatManifest(request.sessionId, root, frames_folder, manifest_path, frames));

    FrameWriteOutcome outcome;
    outcome.request = request;
    outcome.sessionPath = root;
    outcome.framesPath = frames_folder;
    outcome.manifestPath = manifest_path;
    // The count includes the new frame, because it was pushed into frames above.
    outcome.frameCount = frames.size();
    outcome.frameIndex = index;
    outcome.frameName = frame_name;
    outcome.framePath = frame_path;
    outcome.metadataPath = metadata_path;
    outcome.rootPath = root;
    outcome.storage = storage;
    outcome.byteLength = pixels.size;
    outcome.encodedByteLength = encoded;
    outcome.session = std::move(session);
    return outcome;
}

}  // namespace inkreel
