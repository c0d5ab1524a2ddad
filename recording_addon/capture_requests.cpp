/*
 * Turns the metadata object passed to write_frame or write_step_frame into a FrameWriteRequest and
 * rejects bad input before any job exists. Both readers fill the same struct and end with
 * CheckRequestTail. That step checks the request id, normalises the storage pair against the
 * preset table, and compares byteLength with the size the dimensions imply. The step reader sets
 * the session, storage and preset itself instead of reading them. The file also supplies the
 * millisecond monotonic clock built on the performance counter.
 */
#include "recording_addon/capture_requests.h"

#include "recording_addon/host_services.h"

#include <windows.h>

#include <stdexcept>

namespace inkreel {
namespace {

struct QualityPreset {
    const char* name;
    std::uint32_t jpegQuality;
    bool png;
};

// jpegQuality here is the exact value a request must carry for each preset. Lossless carries 0 and
// is the only preset that needs PNG storage.
constexpr QualityPreset kPresets[] = {
    {"low", 60, false}, {"default", 80, false}, {"high", 92, false}, {"lossless", 0, true}};

// width, height, components and componentSize, in that order.
void ReadDimensions(addon_env env, addon_value value, FrameWriteRequest& request) {
    request.width = GetRequiredUint32(env, value, "width");
    request.height = GetRequiredUint32(env, value, "height");
    request.components = GetRequiredUint32(env, value, "components");
    request.componentSize = GetRequiredUint32(env, value, "componentSize");
}

// The checks both writers end with: request id, preset and the byte length of the dimensions.
void CheckRequestTail(FrameWriteRequest& request, const char* request_id_message, const char* byte_length_message) {
    if (!IsIdentifier(request.requestId)) throw std::runtime_error(request_id_message);
    CheckFrameQualityPreset(request);
    if (request.byteLength !=
        ComputeSourceByteLength(request.width, request.height, request.components, request.componentSize)) {
        throw std::runtime_error(byte_length_message);
    }
}

}  // namespace

void CheckFrameQualityPreset(FrameWriteRequest& request) {
    // The normalised pair is written back into the request, so later stages see the normalised
    // format and extension rather than the caller's spelling.
    const FrameStorage storage = NormalizeFrameStorage({request.frameStorageFormat, request.frameExtension});
    request.frameStorageFormat = storage.storageFormat;
    request.frameExtension = storage.frameExtension;
    const QualityPreset* preset = nullptr;
    // The name must match exactly and case-sensitively; "High" is not found and throws the
    // unsupported-preset error.
    for (const auto& candidate : kPresets) {
        if (request.frameQualityPreset == candidate.name) preset = &candidate;
    }
    if (preset == nullptr) throw std::runtime_error("Unsupported frame quality preset: " + request.frameQualityPreset);
    // For example, "high" needs jpegQuality 92 and "lossless" needs 0. Any other number fails even
    // when the storage itself is valid.
    if (request.jpegQuality != preset->jpegQuality) {
        throw std::runtime_error("metadata.jpegQuality does not match frameQualityPreset");
    }
    // The storage checks use the normalised pair, not the text the caller sent.
    if (preset->png && !storage.IsPng()) {
        throw std::runtime_error("Lossless frame quality preset must use PNG frame storage");
    }
    if (!preset->png && !storage.IsJpeg()) {
        throw std::runtime_error("JPEG frame quality presets must use JPEG frame storage");
    }
}

FrameWriteRequest ReadFrameWriteRequest(addon_env env, addon_value value) {
    if (!IsObject(env, value)) throw std::runtime_error("write_frame metadata must be an object");
    FrameWriteRequest request;
    request.outputDir = GetRequiredString(env, value, "outputDir");
    request.sessionId = GetRequiredString(env, value, "sessionId");
    request.requestId = GetRequiredString(env, value, "requestId");
    request.capturedAt = GetRequiredString(env, value, "capturedAt");
    request.sourceDocumentKey = GetRequiredString(env, value, "sourceDocumentKey");
    // Checked as soon as it is read, before the remaining fields are read.
    if (request.sourceDocumentKey.empty()) throw std::runtime_error("metadata.sourceDocumentKey is empty");
    request.explicitProjectJoin = GetRequiredBool(env, value, "explicitProjectJoin");
    request.pixelFormat = GetRequiredString(env, value, "pixelFormat");
    request.colorSpace = GetRequiredString(env, value, "colorSpace");
    request.colorProfile = GetRequiredString(env, value, "colorProfile");
    ReadOptionalString(env, value, "sourceDocumentPath", &request.sourceDocumentPath);
    request.boundsJson = GetRequiredString(env, value, "boundsJson");
    request.frameStorageFormat = GetRequiredString(env, value, "frameStorageFormat");
    request.frameExtension = GetRequiredString(env, value, "frameExtension");
    request.frameQualityPreset = GetRequiredString(env, value, "frameQualityPreset");
    ReadDimensions(env, value, request);
    request.jpegQuality = GetRequiredUint32(env, value, "jpegQuality");
    request.byteLength = GetRequiredUint64(env, value, "byteLength");
    request.hasAlpha = GetRequiredBool(env, value, "hasAlpha");

    // These content checks run only after every field has been read.
    if (request.outputDir.empty()) throw std::runtime_error("metadata.outputDir is empty");
    if (!IsIdentifier(request.sessionId)) {
        throw std::runtime_error("metadata.sessionId must contain only letters, digits, '_' or '-'");
    }
    // Only the timeline session is accepted. The identifier check before it decides which message
    // a malformed id gets.
    if (request.sessionId != "Timeline") throw std::runtime_error("metadata.sessionId must use the recording timeline id");
    CheckRequestTail(request, "metadata.requestId must contain only letters, digits, '_' or '-'",
                     "metadata.byteLength does not match frame dimensions");
    return request;
}

FrameWriteRequest ReadStepFrameRequest(addon_env env, addon_value value) {
    if (!IsObject(env, value)) throw std::runtime_error("write_step_frame metadata must be an object");
    FrameWriteRequest request;
    request.outputDir = GetRequiredString(env, value, "outputDir");
    // The session id is set here, not read from the request, so step frames never share the
    // timeline session.
    request.sessionId = "step_frames";
    request.sourceDocumentKey = GetRequiredString(env, value, "sourceDocumentKey");
    if (request.sourceDocumentKey.empty()) throw std::runtime_error("metadata.sourceDocumentKey is empty");
    request.explicitProjectJoin = GetRequiredBool(env, value, "explicitProjectJoin");
    request.requestId = GetRequiredString(env, value, "requestId");
    request.capturedAt = GetRequiredString(env, value, "capturedAt");
    request.pixelFormat = GetRequiredString(env, value, "pixelFormat");
    request.colorSpace = GetRequiredString(env, value, "colorSpace");
    request.colorProfile = GetRequiredString(env, value, "colorProfile");
    ReadOptionalString(env, value, "sourceDocumentPath", &request.sourceDocumentPath);
    request.boundsJson = GetRequiredString(env, value, "boundsJson");
    // Format, extension, preset and jpegQuality 0 form the lossless PNG combination that
    // CheckFrameQualityPreset requires.
    request.frameStorageFormat = "png";
    request.frameExtension = ".png";
    request.frameQualityPreset = "lossless";
    ReadDimensions(env, value, request);
    request.jpegQuality = 0;
    request.byteLength = GetRequiredUint64(env, value, "byteLength");
    request.hasAlpha = GetRequiredBool(env, value, "hasAlpha");

    if (request.outputDir.empty()) throw std::runtime_error("step metadata.outputDir is empty");
    // Step requests skip the session checks, since their id was set above.
    CheckRequestTail(request, "step metadata.requestId must contain only letters, digits, '_' or '-'",
                     "step metadata.byteLength does not match frame dimensions");
    return request;
}

std::uint64_t PerformanceCountToNanoseconds(std::uint64_t count, std::uint64_t frequency) {
    // At 10 MHz one tick is exactly 100 ns, so a single multiply suffices.
    if (frequency == 10000000) return count * 100;
    // Splitting into whole seconds and a remainder avoids forming count times 1e9. For example,
    // count 25 at frequency 3 gives 8 * 1e9 + 1 * 1e9 / 3 = 8333333333 ns.
    return (count / frequency) * 1000000000ULL + (count % frequency) * 1000000000ULL / frequency;
}

double MonotonicNowMilliseconds() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    // The frequency is read on every call, not cached.
    const std::uint64_t nanoseconds = PerformanceCountToNanoseconds(static_cast<std::uint64_t>(counter.QuadPart),
                                                                     static_cast<std::uint64_t>(frequency.QuadPart));
    // Dividing by 1e6 as a double keeps sub-millisecond fractions.
    return static_cast<double>(nanoseconds) / 1000000.0;
}

}  // namespace inkreel
