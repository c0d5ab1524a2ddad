/*
 * Builds the JavaScript-facing scan, clear, frame-write and export-scan release calls. Each
 * submitting call reads and checks its arguments on the JavaScript thread and copies plain values
 * into a StorageWork closure that runs on the storage thread. That closure returns a
 * CompletionBuilder, which builds the result object on the JavaScript thread once the worker posts
 * it back. Result fields are chained through ResultObject. An export admission scan produced by a
 * scan is kept per environment until release_export_scan drops it.
 */
#include "recording_addon/store_functions.h"

#include "recording_addon/addon_registry.h"
#include "recording_addon/clear_recording.h"
#include "recording_addon/export_admission_scan.h"
#include "recording_addon/js_function_guard.h"
#include "recording_addon/step_frames.h"
#include "recording_addon/timeline_scan.h"

#include <limits>
#include <stdexcept>

namespace inkreel {
namespace {

addon_value MakeArray(addon_env env, const std::vector<addon_value>& items) {
    addon_value array = nullptr;
    // The array is sized up front; each index narrows to uint32, the element index the host call
    // takes.
    CallHost<uxp::kCreateArray>(env, items.size(), &array);
    for (std::size_t i = 0; i < items.size(); ++i) {
        CallHost<uxp::kSetElement>(env, array, static_cast<std::uint32_t>(i), items[i]);
    }
    return array;
}

// The summary fields a frame result and a session object share, in their common order.
ResultObject& AddSummary(ResultObject& object, const SessionScan& session) {
    return object.Flag("exportFrameMetadataConsistent", session.exportFrameMetadataConsistent)
        .Flag("aspectRatioConsistent", session.aspectRatioConsistent)
        .Text("aspectRatioGroupsJson", session.aspectRatioGroupsJson)
        .Text("majorityAspectRatioKey", session.majorityAspectRatioKey)
        .Count("majorityAspectRatioFrameCount", session.majorityAspectRatioFrameCount)
        .Text("inconsistentFrameName", session.inconsistentFrameName)
        .Path("inconsistentMetadataPath", session.inconsistentMetadataPath);
}

addon_value FrameResult(addon_env env, const FrameWriteOutcome& o) {
    ResultObject result(env);
    // byteLength and sourceByteLength both carry the incoming pixel byte count, while
    // encodedByteLength is the encoded size the write returned.
    result.Text("sessionId", o.request.sessionId)
        .Path("sessionPath", o.sessionPath)
        .Path("framesPath", o.framesPath)
        .Path("manifestPath", o.manifestPath)
        .Count("frameCount", o.frameCount)
        .Text("lastCaptureAt", o.request.capturedAt)
        .Count("frameIndex", o.frameIndex)
        .Text("frameName", o.frameName)
        .Path("framePath", o.framePath)
        .Path("metadataPath", o.metadataPath)
        .Path("rootPath", o.rootPath)
        .Text("frameStorageFormat", o.storage.storageFormat)
        .Text("frameExtension", o.storage.frameExtension)
        .Text("frameQualityPreset", o.request.frameQualityPreset)
        .Count("jpegQuality", o.request.jpegQuality)
        .Count("byteLength", o.byteLength)
        .Count("sourceByteLength", o.byteLength)
        .Count("encodedByteLength", o.encodedByteLength)
        .Count("width", o.request.width)
        .Count("height", o.request.height);
    // The summary fields go last, after the write details.
    return AddSummary(result, o.session).Value();
}

addon_value StepResult(addon_env env, const StepWriteOutcome& o) {
    // Storage format and extension are fixed to PNG, the only form RunWriteStepFrame writes. Step
    // results carry no session or manifest fields.
    return ResultObject(env)
        .Text("schema", "inkreel.step-result.v1")
        .Path("rootPath", o.rootPath)
        .Count("frameCount", o.frameCount)
        .Text("capturedAt", o.request.capturedAt)
        .Count("frameIndex", o.frameIndex)
        .Text("frameName", o.frameName)
        .Path("framePath", o.framePath)
        .Text("frameStorageFormat", "png")
        .Text("frameExtension", ".png")
        .Count("byteLength", o.byteLength)
        .Count("sourceByteLength", o.byteLength)
        .Count("encodedByteLength", o.encodedByteLength)
        .Count("width", o.request.width)
        .Count("height", o.request.height)
        .Value();
}

addon_value SessionObject(addon_env env, const SessionScan& s, bool manifestExists) {
    // nextFrameIndex is computed in 64 bits below, but a last index at the uint32 maximum is
    // refused so the reported next index stays within uint32; for example, 4294967294 gives
    // 4294967295.
    if (s.lastFrameIndex == std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("Frame index overflow in scan result");
    }
    ResultObject session(env);
    session.Text("sessionId", s.sessionId)
        .Path("sessionPath", s.sessionPath)
        .Path("framesPath", s.framesPath)
        .Path("manifestPath", s.manifestPath)
        .Flag("manifestExists", manifestExists)
        .Count("frameCount", s.frameCount)
        .Count("lastFrameIndex", s.lastFrameIndex)
        .Count("nextFrameIndex", std::uint64_t{s.lastFrameIndex} + 1)
        .Text("lastFrameName", s.lastFrameName)
        .Path("lastFramePath", s.lastFramePath)
        .Path("lastMetadataPath", s.lastMetadataPath)
        .Text("firstFrameMetadataJson", s.firstFrameMetadataJson)
        .Text("lastFrameMetadataJson", s.lastFrameMetadataJson)
        .Texts("sourceDocumentKeys", s.sourceDocumentKeys);
    AddSummary(session, s)
        .Flag("contiguousFrames", s.contiguousFrames)
        .Flag("exportable", s.exportable)
        .Count("firstMissingFrameIndex", s.firstMissingFrameIndex)
        .Count("orphanFrameCount", s.orphanFrameCount)
        .Path("firstOrphanFramePath", s.firstOrphanFramePath)
        .Text("exportBlockReason", s.exportBlockReason);
    return session.Value();
}

addon_value ScanResult(addon_env env, const RecordingsScanOutcome& o) {
    const auto& sessions = o.scan.sessions;
    std::vector<addon_value> session_values;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        // manifestExists runs parallel to sessions, and a session past its end is reported as
        // having no manifest.
        session_values.push_back(SessionObject(env, sessions[i], i < o.manifestExists.size() && o.manifestExists[i]));
    }
    std::vector<addon_value> invalid_values;
    for (const InvalidSession& invalid : o.scan.invalidSessions) {
        invalid_values.push_back(ResultObject(env)
                                     .Text("sessionId", invalid.sessionId)
                                     .Path("sessionPath", invalid.sessionPath)
                                     .Path("framesPath", invalid.framesPath)
                                     .Text("error", invalid.error)
                                     .Value());
    }
    ResultObject result(env);
    result.Text("schema", "inkreel.scan-result.v1")
        .Path("rootPath", o.root)
        .Flag("restored", !sessions.empty())
        .Count("sessionCount", sessions.size())
        .Flag("hasInvalidSessions", !invalid_values.empty())
        .Count("invalidSessionCount", invalid_values.size());
    SetProperty(env, result.Value(), "sessions", MakeArray(env, session_values));
    SetProperty(env, result.Value(), "invalidSessions", MakeArray(env, invalid_values));
    // activeSession is set to the same object as the first session, so both keys show one value.
    if (!session_values.empty()) SetProperty(env, result.Value(), "activeSession", session_values.front());
    // The top-level counts mirror the first session; with no sessions they are 0 and 1.
    result.Count("frameCount", sessions.empty() ? 0 : sessions.front().frameCount)
        .Count("nextFrameIndex", sessions.empty() ? 1 : std::uint64_t{sessions.front().lastFrameIndex} + 1);
    return result.Value();
}

std::string ReadOutputDirRequest(addon_env env, addon_value value) {
    // Shared by scan and clear: outputDir must be present and non-empty before any root path is
    // derived from it.
    if (!IsObject(env, value)) throw std::runtime_error("scan_recordings request must be an object");
    std::string output_dir = GetRequiredString(env, value, "outputDir");
    if (output_dir.empty()) throw std::runtime_error("scan_recordings outputDir is empty");
    return output_dir;
}

addon_value SubmitScanRecordings(addon_env env, addon_callback_info info) {
    const CallArguments arguments = ReadArguments(env, info, 1);
    if (arguments.count != 1) throw std::runtime_error("scan_recordings({ outputDir }) expects 1 argument");
    const std::filesystem::path root = RecordingsRootPath(ReadOutputDirRequest(env, arguments.values[0]));
    // The admission scan is given the request object, so it is made here on the JavaScript thread
    // and only its pointer travels to the worker.
    auto admission = MakeExportAdmissionScan(env, arguments.values[0], root, false);
    // root and the admission pointer are copied into the closure, which outlives this call.
    StorageWork work = [root, admission]() -> CompletionBuilder {
        // The outcome lives in a shared_ptr so the copyable completion can carry it to the
        // JavaScript thread.
        auto outcome = std::make_shared<RecordingsScanOutcome>(RunScanRecordings(root, admission));
        return [outcome](addon_env js_env) {
            const addon_value result = ScanResult(js_env, *outcome);
            // Only a scan that committed frames is kept, replacing this environment's previous
            // one. The registry is updated inside the completion, on the JavaScript thread.
            if (outcome->admission && !outcome->admission->committedFrames.empty()) {
                Registries().admissionScans[js_env] = outcome->admission;
            }
            return result;
        };
    };
    // No buffer is pinned, since the scan takes no binary input.
    return StorageWorkerFor(env).Submit(env, std::move(work), nullptr);
}

addon_value SubmitClearRecording(addon_env env, addon_callback_info info) {
    const CallArguments arguments = ReadArguments(env, info, 1);
    if (arguments.count != 1) throw std::runtime_error("clear_recording({ outputDir }) expects 1 argument");
    const std::filesystem::path root = RecordingsRootPath(ReadOutputDirRequest(env, arguments.values[0]));
    // The clear runs on the worker. The result lists the paths derived from root and a frame count
    // of 0.
    StorageWork work = [root]() -> CompletionBuilder {
        ClearRecording(root);
        return [root](addon_env js_env) {
            return ResultObject(js_env)
                .Text("schema", "inkreel.clear-recording-result.v1")
                .Path("rootPath", root)
                .Path("framesPath", root / L"frames")
                .Path("manifestPath", root / L"manifest.json")
                .Count("frameCount", 0)
                .Value();
        };
    };
    return StorageWorkerFor(env).Submit(env, std::move(work), nullptr);
}

}  // namespace

// request and pixels are copied into the closure. step chooses the folder-of-steps writer over the
// session writer, and each outcome becomes its own result shape.
StorageWork MakeFrameWriteWork(const FrameWriteRequest& request, PixelBytes pixels, bool step) {
    if (step) {
        return [request, pixels]() -> CompletionBuilder {
            auto outcome = std::make_shared<StepWriteOutcome>(RunWriteStepFrame(request, pixels));
            return [outcome](addon_env env) { return StepResult(env, *outcome); };
        };
    }
    return [request, pixels]() -> CompletionBuilder {
        auto outcome = std::make_shared<FrameWriteOutcome>(RunWriteFrame(request, pixels));
        return [outcome](addon_env env) { return FrameResult(env, *outcome); };
    };
}

addon_value BuildScanResult(addon_env env, const RecordingsScanOutcome& outcome) { return ScanResult(env, outcome); }

addon_value ScanRecordings(addon_env env, addon_callback_info info) {
    // The call runs through Guarded with the text it falls back on for an unknown error.
    return Guarded(env, "Unknown native scan_recordings error", [&] { return SubmitScanRecordings(env, info); });
}

addon_value ClearRecordingFunction(addon_env env, addon_callback_info info) {
    return Guarded(env, "Unknown native clear_recording error", [&] { return SubmitClearRecording(env, info); });
}

// Runs directly on the JavaScript thread, not through the worker.
addon_value ReleaseExportScan(addon_env env, addon_callback_info info) {
    try {
        const CallArguments arguments = ReadArguments(env, info, 1);
        if (arguments.count != 1) throw std::runtime_error("release_export_scan expects a scan ID");
        const std::string id = GetRequiredString(env, arguments.values[0], "exportScanId");
        auto& scans = Registries().admissionScans;
        const auto found = scans.find(env);
        // The scan is dropped only when the stored scan has this ID. An unknown or already
        // replaced ID is a no-op and still returns undefined.
        if (found != scans.end() && found->second && found->second->exportScanId == id) scans.erase(found);
        return GetUndefined(env);
    } catch (const std::exception& error) {
        // A standard exception is handed to ReportJsFailure and the call returns null. Any other
        // exception is swallowed and also returns null.
        ReportJsFailure(env, error.what());
    } catch (...) {
    }
    return nullptr;
}

}  // namespace inkreel
