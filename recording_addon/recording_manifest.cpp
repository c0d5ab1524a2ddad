/*
 * Writes the manifest JSON by hand from committed frames and publishes it through a staging file.
 * FormatManifest builds the text with Member and JoinMembers. It takes the shared frame format
 * from the first frame and the summary fields from the last, and embeds each frame's sidecar text
 * without parsing it. PublishManifest and RefreshManifest both write a staging file and move it
 * over the final path, and RefreshManifest skips the write when the existing file already holds
 * identical bytes. IsTimelineManifestText recognises a manifest by its schema and session id.
 */
#include "recording_addon/recording_manifest.h"

#include "native/app/json_object_decoder.h"
#include "recording_addon/frame_sidecar.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"

#include <stdexcept>

namespace inkreel {
namespace {

// One member per line; the caller adds the comma and line feed between members.
std::string Member(int depth, const char* key, const std::string& raw_value) {
    // Indentation is two spaces per depth level, so depth 2 puts four spaces before the quoted
    // key.
    return std::string(static_cast<std::size_t>(depth) * 2, ' ') + "\"" + key + "\": " + raw_value;
}

std::string Quoted(std::string_view text) { return "\"" + EscapeJsonString(text) + "\""; }
std::string QuotedPath(const std::filesystem::path& path) { return Quoted(WideToUtf8(path)); }

std::string JoinMembers(const std::vector<std::string>& members) {
    std::string text;
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += members[i];
        // The last member ends with a plain line feed, so no trailing comma comes before the
        // closing brace; for example, three members give "a,\nb,\nc\n".
        text += i + 1 < members.size() ? ",\n" : "\n";
    }
    return text;
}

}  // namespace

std::string FormatManifest(const std::string& sessionId, const std::filesystem::path& sessionPath,
                           const std::filesystem::path& framesPath, const std::filesystem::path& manifestPath,
                           const std::vector<CommittedFrame>& frames) {
    // An empty list throws because both the format block and the summary fields need a first and a
    // last frame.
    if (frames.empty()) {
        throw std::runtime_error("Cannot rebuild manifest without committed frames: " + WideToUtf8(sessionPath));
    }
    const FrameMetadata& first = frames.front().metadata;
    // The whole manifest takes its frame format from the first frame, and the storage fields of
    // later frames are not compared.
    const FrameStorage storage = NormalizeFrameStorage({first.frameStorageFormat, first.frameExtension});
    for (const CommittedFrame& frame : frames) {
        // A frame with an empty sessionId passes this check; only a non-empty id that differs is
        // refused.
        if (!frame.metadata.sessionId.empty() && frame.metadata.sessionId != sessionId) {
            throw std::runtime_error("Frame metadata sessionId does not match recording timeline: " +
                                     WideToUtf8(frame.metadataPath));
        }
    }
    const CommittedFrame& last = frames.back();

    // The format block is a member at depth 1, so its own members sit at depth 2 and its closing
    // brace is indented two spaces.
    const std::string frame_format =
        "{\n" +
        JoinMembers({Member(2, "storageFormat", Quoted(storage.storageFormat)),
                     Member(2, "frameExtension", Quoted(storage.frameExtension)),
                     Member(2, "frameQualityPreset", Quoted(first.frameQualityPreset)),
                     Member(2, "jpegQuality", std::to_string(first.jpegQuality)),
                     Member(2, "metadataExtension", Quoted(".json")), Member(2, "pixelFormat", Quoted(first.pixelFormat)),
                     Member(2, "colorSpace", Quoted(first.colorSpace)),
                     Member(2, "colorProfile", Quoted(first.colorProfile)),
                     Member(2, "components", std::to_string(first.components)),
                     Member(2, "componentSize", std::to_string(first.componentSize))}) +
        "  }";
    std::string frame_list = "[\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const CommittedFrame& frame = frames[i];
        // The sidecar goes in verbatim: it ends with its own line feed, and one more follows.
        frame_list += "    {\n" +
                      JoinMembers({Member(3, "frameIndex", std::to_string(frame.index)),
                                   Member(3, "frameName", Quoted(frame.frameName)),
                                   Member(3, "framePath", QuotedPath(frame.framePath)),
                                   Member(3, "metadataPath", QuotedPath(frame.metadataPath)),
                                   Member(3, "metadata", frame.metadataText)}) +
                      (i + 1 < frames.size() ? "    },\n" : "    }\n");
    }
    frame_list += "  ]";
    // updatedAt and lastCaptureAt both take the last frame's capturedAt, and state is always
    // written as "Idle".
    return "{\n" +
           JoinMembers({Member(1, "schema", Quoted(kManifestSchema)), Member(1, "sessionId", Quoted(sessionId)),
                        Member(1, "updatedAt", Quoted(last.metadata.capturedAt)), Member(1, "state", Quoted("Idle")),
                        Member(1, "sessionPath", QuotedPath(sessionPath)),
                        Member(1, "manifestPath", QuotedPath(manifestPath)),
                        Member(1, "framesPath", QuotedPath(framesPath)),
                        Member(1, "frameCount", std::to_string(frames.size())),
                        Member(1, "lastFrameIndex", std::to_string(last.index)),
                        Member(1, "lastFrameName", Quoted(last.frameName)),
                        Member(1, "lastCaptureAt", Quoted(last.metadata.capturedAt)),
                        Member(1, "metadataSidecarsAreAuthority", "true"), Member(1, "frameFormat", frame_format),
                        Member(1, "frames", frame_list)}) +
           "}\n";
}

void PublishManifest(const std::filesystem::path& stagingPath, const std::filesystem::path& finalPath,
                     const std::string& text) {
    // A staging file that already exists is refused here rather than overwritten, whereas
    // RefreshManifest removes one first.
    if (EntryExists(stagingPath)) throw std::runtime_error("Temp manifest path already exists");
    WriteStagingFile(stagingPath, text, "Unable to open temp manifest for write", "Unable to write manifest");
    try {
        // Only filesystem_error from the move is turned into the publish error; any other
        // exception passes through unchanged.
        MoveReplacing(stagingPath, finalPath, true);
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error("Unable to publish manifest");
    }
}

void RefreshManifest(const std::filesystem::path& root, const std::vector<CommittedFrame>& frames) {
    if (frames.empty()) return;
    const std::filesystem::path manifest = root / L"manifest.json";
    // The root is always labelled with the timeline session id, with its frames folder at
    // root/frames.
    const std::string text = FormatManifest(kTimelineSessionId, root, root / L"frames", manifest, frames);
    // The size is compared first, so a file of a different size is caught without reading it; when
    // the sizes are equal, the full text compare still decides.
    if (QueryEntryKind(manifest, "status") == EntryKind::RegularFile && FileSizeOf(manifest) == text.size() &&
        ReadTextFile(manifest) == text) {
        return;
    }
    CreateDirectories(root / L"temp", root);
    const std::filesystem::path staging = root / L"temp" / L"manifest.json.rebuild.tmp";
    // A leftover staging file is removed first, so the new write starts from nothing.
    if (EntryExists(staging)) RemoveEntry(staging);
    WriteStagingFile(staging, text, "Unable to open temp manifest for rebuild: " + WideToUtf8(staging),
                     "Unable to write rebuilt manifest: " + WideToUtf8(staging));
    try {
        MoveReplacing(staging, manifest, true);
    } catch (const std::filesystem::filesystem_error&) {
        throw std::runtime_error("Unable to replace rebuilt manifest: " + WideToUtf8(manifest));
    }
}

bool IsTimelineManifestText(const std::string& text) {
    nlohmann::json object;
    std::string reason;
    // A decode failure that comes with a reason is raised as an error; a failure without one just
    // means the text is not a timeline manifest.
    if (!brisel::BriselDecodeJsonObject(text, &object, &reason)) {
        if (!reason.empty()) throw std::runtime_error(reason);
        return false;
    }
    // Both schema and sessionId must match, and no other field is checked.
    return brisel::BriselJsonStringEquals(object, "schema", kManifestSchema) &&
           brisel::BriselJsonStringEquals(object, "sessionId", kTimelineSessionId);
}

}  // namespace inkreel
