/*
 * Writes and reads the JSON sidecar that sits beside each frame. FormatFrameSidecar builds its
 * text with SidecarWriter in a fixed key order, and WriteFrameSidecar publishes it through a
 * staging file. ParseFrameSidecar reads it back strictly through the Require and Optional field
 * helpers, filling defaults for optional fields that are absent. ValidateCommittedFrame reuses
 * that parser to tie a sidecar to its index, extension and on-disk size. CheckDocumentProvenance
 * decides whether a directory's frames may be appended to for a given document key.
 */
#include "recording_addon/frame_sidecar.h"

#include "native/app/json_object_decoder.h"
#include "recording_addon/store_file_system.h"
#include "recording_addon/text_helpers.h"

#include <limits>
#include <stdexcept>

namespace inkreel {
namespace {

// Builds a JSON object indented by two spaces, purely by appending. Each call adds one key in call
// order, so the output's key order is the order of the chained calls. Keys are written unescaped,
// so they must be plain literals; string values go through EscapeJsonString.
class SidecarWriter {
public:
    SidecarWriter& Text(const char* key, std::string_view value) {
        Key(key);
        text_ += '"';
        text_ += EscapeJsonString(value);
        text_ += '"';
        return *this;
    }
    SidecarWriter& Number(const char* key, std::uint64_t value) {
        Key(key);
        text_ += std::to_string(value);
        return *this;
    }
    SidecarWriter& Flag(const char* key, bool value) {
        Key(key);
        text_ += value ? "true" : "false";
        return *this;
    }
    // With no keys the result is "{\n}\n"; otherwise the last value is followed by a newline and
    // the closing brace.
    std::string Finish() { return text_ + "\n}\n"; }

private:
    // text_ holds only "{" before the first key, so size 1 picks the separator without a comma and
    // every later key gets ",\n" first. For Text("a","x") then Number("b",2) the text becomes {\n
    // "a": "x",\n  "b": 2.
    void Key(const char* key) {
        text_ += text_.size() == 1 ? "\n  \"" : ",\n  \"";
        text_ += key;
        text_ += "\": ";
    }
    std::string text_ = "{";
};

// A JSON whole number may be held as either signed or unsigned, so both are accepted when not
// negative; fractional values such as 3.0 and negatives are refused.
bool IsNonNegativeInteger(const nlohmann::json& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// An absent field gives the fallback, but a present field of any other type, null included, throws
// rather than falling back.
std::string OptionalString(const nlohmann::json& object, const char* name, const char* fallback = "") {
    const nlohmann::json* field = FindMetadataField(object, name);
    if (field == nullptr) return fallback;
    if (!field->is_string()) throw std::runtime_error(std::string("Frame metadata field is not a string: ") + name);
    return field->get<std::string>();
}

}  // namespace

// byteLength is recorded twice, as byteLength and sourceByteLength, and alphaMode depends only on
// whether the storage is JPEG. Paths are stored as UTF-8, and boundsJson is stored as an escaped
// string rather than as nested JSON.
std::string FormatFrameSidecar(const FrameWriteRequest& request, std::uint32_t frameIndex, const std::string& frameName,
                               const std::filesystem::path& framePath, const std::filesystem::path& metadataPath,
                               const FrameStorage& storage, std::uint64_t byteLength, std::uint64_t encodedByteLength) {
    return SidecarWriter()
        .Text("schema", kFrameSchema)
        .Text("sessionId", request.sessionId)
        .Text("requestId", request.requestId)
        .Number("frameIndex", frameIndex)
        .Text("frameName", frameName)
        .Text("capturedAt", request.capturedAt)
        .Text("sourceDocumentKey", request.sourceDocumentKey)
        .Text("framePath", WideToUtf8(framePath))
        .Text("metadataPath", WideToUtf8(metadataPath))
        .Text("frameStorageFormat", storage.storageFormat)
        .Text("frameExtension", storage.frameExtension)
        .Text("frameQualityPreset", request.frameQualityPreset)
        .Number("jpegQuality", request.jpegQuality)
        .Number("width", request.width)
        .Number("height", request.height)
        .Number("components", request.components)
        .Number("componentSize", request.componentSize)
        .Text("pixelFormat", request.pixelFormat)
        .Text("colorSpace", request.colorSpace)
        .Text("colorProfile", request.colorProfile)
        .Flag("hasAlpha", request.hasAlpha)
        .Number("byteLength", byteLength)
        .Number("sourceByteLength", byteLength)
        .Number("encodedByteLength", encodedByteLength)
        .Text("alphaMode", storage.IsJpeg() ? "flattened-on-white" : "preserved")
        .Text("boundsJson", request.boundsJson)
        .Finish();
}

// Both paths must be free before anything is written, so an existing sidecar is never overwritten
// and a leftover staging file stops the write. The text reaches its final name only through the
// move from staging.
void WriteFrameSidecar(const std::filesystem::path& stagingPath, const std::filesystem::path& finalPath,
                       const std::string& text) {
    if (EntryExists(stagingPath)) throw std::runtime_error("Temp metadata path already exists");
    if (EntryExists(finalPath)) throw std::runtime_error("Final metadata path already exists");
    WriteStagingFile(stagingPath, text, "Unable to open temp metadata for write", "Unable to write metadata");
    MoveReplacing(stagingPath, finalPath, false);
}

// A reason from the decoder, when it gives one, wins over not_object_message, so callers see the
// specific failure.
nlohmann::json DecodeStoreJsonObject(const std::string& text, const char* not_object_message) {
    nlohmann::json object;
    std::string reason;
    if (!brisel::BriselDecodeJsonObject(text, &object, &reason)) {
        throw std::runtime_error(reason.empty() ? std::string(not_object_message) : reason);
    }
    return object;
}

// Returns nullptr for a non-object as well as for a missing key. The pointer points into object
// and is valid only as long as object lives.
const nlohmann::json* FindMetadataField(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

const nlohmann::json& RequireMetadataField(const nlohmann::json& object, const char* name) {
    const nlohmann::json* field = FindMetadataField(object, name);
    if (field == nullptr) throw std::runtime_error(std::string("Frame metadata is missing field: ") + name);
    return *field;
}

std::string RequireMetadataString(const nlohmann::json& object, const char* name) {
    const nlohmann::json& field = RequireMetadataField(object, name);
    if (!field.is_string()) throw std::runtime_error(std::string("Frame metadata field is not a string: ") + name);
    return field.get<std::string>();
}

// Negatives, fractions and non-numbers throw, so the conversion to uint64 that follows loses
// nothing.
std::uint64_t RequireMetadataUnsigned(const nlohmann::json& object, const char* name) {
    const nlohmann::json& field = RequireMetadataField(object, name);
    if (!IsNonNegativeInteger(field)) {
        throw std::runtime_error(std::string("Frame metadata field is not an unsigned integer: ") + name);
    }
    return field.get<std::uint64_t>();
}

// Adds a range check on top of RequireMetadataUnsigned: 4294967295 passes and 4294967296 throws.
std::uint32_t RequireMetadataUint32(const nlohmann::json& object, const char* name) {
    const std::uint64_t value = RequireMetadataUnsigned(object, name);
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error(std::string("Frame metadata field is out of uint32 range: ") + name);
    }
    return static_cast<std::uint32_t>(value);
}

// The schema is checked before any other field, so a foreign JSON object fails with the schema
// message rather than with a missing-field one.
FrameMetadata ParseFrameSidecar(const std::string& text) {
    const nlohmann::json object = DecodeStoreJsonObject(text, "Frame metadata is not a JSON object");
    if (RequireMetadataString(object, "schema") != kFrameSchema) {
        throw std::runtime_error("Frame metadata schema is not inkreel.frame.v1");
    }
    FrameMetadata metadata;
    metadata.frameIndex = RequireMetadataUint32(object, "frameIndex");
    metadata.width = RequireMetadataUint32(object, "width");
    metadata.height = RequireMetadataUint32(object, "height");
    metadata.components = RequireMetadataUint32(object, "components");
    metadata.componentSize = RequireMetadataUint32(object, "componentSize");
    metadata.byteLength = RequireMetadataUnsigned(object, "byteLength");
    metadata.pixelFormat = RequireMetadataString(object, "pixelFormat");
    // These descriptive strings are optional and come back empty when absent.
    metadata.sessionId = OptionalString(object, "sessionId");
    metadata.capturedAt = OptionalString(object, "capturedAt");
    metadata.sourceDocumentKey = OptionalString(object, "sourceDocumentKey");
    metadata.colorSpace = OptionalString(object, "colorSpace");
    metadata.colorProfile = OptionalString(object, "colorProfile");
    // An absent half falls back to the raw pair, so only a half that is present as an empty string
    // gets derived from the other by NormalizeFrameStorage. A mismatched pair throws there.
    const FrameStorage storage = NormalizeFrameStorage(
        {OptionalString(object, "frameStorageFormat", "raw-rgba"), OptionalString(object, "frameExtension", ".rgba")});
    metadata.frameStorageFormat = storage.storageFormat;
    metadata.frameExtension = storage.frameExtension;
    // Without encodedByteLength, the encoded size is taken to equal byteLength, which is the size
    // a raw frame's file must have.
    metadata.encodedByteLength = FindMetadataField(object, "encodedByteLength") != nullptr
                                     ? RequireMetadataUnsigned(object, "encodedByteLength")
                                     : metadata.byteLength;
    metadata.frameQualityPreset = OptionalString(object, "frameQualityPreset");
    // A missing or empty preset becomes "high" for JPEG and "lossless" for PNG; raw frames keep it
    // empty.
    if (metadata.frameQualityPreset.empty()) {
        if (storage.IsJpeg()) {
            metadata.frameQualityPreset = "high";
        } else if (storage.IsPng()) {
            metadata.frameQualityPreset = "lossless";
        }
    }
    // A present jpegQuality must lie between 0 and 100. When it is absent, JPEG frames take 92 and
    // other frames take 0.
    if (FindMetadataField(object, "jpegQuality") != nullptr) {
        const std::uint64_t quality = RequireMetadataUnsigned(object, "jpegQuality");
        if (quality > 100) throw std::runtime_error("Frame metadata jpegQuality is out of range");
        metadata.jpegQuality = static_cast<std::uint32_t>(quality);
    } else {
        metadata.jpegQuality = storage.IsJpeg() ? 92 : 0;
    }
    return metadata;
}

std::string FrameMetadataToJson(const FrameMetadata& metadata) {
    // nlohmann's object keeps its keys sorted, which is the byte order the text needs.
    const nlohmann::json object = {
        {"byteLength", metadata.byteLength},
        {"capturedAt", metadata.capturedAt},
        {"colorProfile", metadata.colorProfile},
        {"colorSpace", metadata.colorSpace},
        {"componentSize", metadata.componentSize},
        {"components", metadata.components},
        {"encodedByteLength", metadata.encodedByteLength},
        {"frameExtension", metadata.frameExtension},
        {"frameIndex", metadata.frameIndex},
        {"frameQualityPreset", metadata.frameQualityPreset},
        {"frameStorageFormat", metadata.frameStorageFormat},
        {"height", metadata.height},
        {"jpegQuality", metadata.jpegQuality},
        {"pixelFormat", metadata.pixelFormat},
        {"schema", kFrameSchema},
        {"sessionId", metadata.sessionId},
        {"sourceDocumentKey", metadata.sourceDocumentKey},
        {"width", metadata.width},
    };
    // dump() with no indent writes a single line without spaces, and it throws if any string is
    // not valid UTF-8.
    return object.dump();
}

// The frame is taken by value and returned with its metadata filled in, so callers move it in and
// keep the result. Checks run in this order: index against the filename-derived index, extension
// against the path's lower-cased extension, byteLength against SourceByteLength(), then the file
// size.
CommittedFrame ValidateCommittedFrame(CommittedFrame frame, std::optional<std::uint64_t> knownSize) {
    FrameMetadata metadata = ParseFrameSidecar(frame.metadataText);
    if (metadata.frameIndex != frame.index) {
        throw std::runtime_error("Frame metadata index does not match filename: " + WideToUtf8(frame.metadataPath));
    }
    if (LowercaseExtension(frame.framePath) != metadata.frameExtension) {
        throw std::runtime_error("Frame file extension does not match metadata: " + WideToUtf8(frame.framePath));
    }
    if (metadata.SourceByteLength() != metadata.byteLength) {
        throw std::runtime_error("Frame metadata source byteLength does not match dimensions: " +
                                 WideToUtf8(frame.metadataPath));
    }
    // knownSize lets a caller that already has the size skip the file query.
    const std::uint64_t size = knownSize ? *knownSize : FileSizeOf(frame.framePath);
    // A raw frame must be exactly byteLength bytes on disk; for example, a 1920×1080 frame with
    // four 8-bit components is 8294400 bytes. An encoded frame must instead match a non-zero
    // encodedByteLength.
    if (GetFrameStorage(metadata).IsRawRgba()) {
        if (size != metadata.byteLength) {
            throw std::runtime_error("Raw frame file size does not match metadata: " + WideToUtf8(frame.framePath));
        }
    } else if (metadata.encodedByteLength == 0 || metadata.encodedByteLength != size) {
        throw std::runtime_error("Encoded frame file size does not match metadata: " + WideToUtf8(frame.framePath));
    }
    frame.metadata = std::move(metadata);
    return frame;
}

// The key is required even for an empty directory. An empty directory or an explicit join is
// accepted; otherwise one frame carrying the same key is enough, not all of them.
void CheckDocumentProvenance(const std::vector<CommittedFrame>& frames, const std::string& sourceDocumentKey,
                             bool explicitProjectJoin) {
    if (sourceDocumentKey.empty()) throw std::runtime_error("metadata.sourceDocumentKey is empty");
    if (frames.empty() || explicitProjectJoin) return;
    for (const CommittedFrame& frame : frames) {
        if (frame.metadata.sourceDocumentKey == sourceDocumentKey) return;
    }
    throw std::runtime_error(
        "此目录尚未确认属于当前文档。请在录制设置中为当前文档明确选择这个保存目录，或选择新的目录。\nSelect this "
        "recording project for the current document before appending, or choose a new output directory.");
}

}  // namespace inkreel
