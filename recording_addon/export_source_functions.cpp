/*
 * Serves two JavaScript calls that look at a folder the user picked. Each checks its request on
 * the JavaScript thread and creates an admission scan. It then submits the disk work to the
 * environment's storage worker, whose builder runs back on the JavaScript thread. The builder
 * turns the outcome into a result object. When the scan found frames, it also records the scan for
 * this environment so that a later export can reuse what was read. Both entry points run through
 * Guarded with a message for errors of unknown type.
 */
#include "recording_addon/export_source_functions.h"

#include "recording_addon/addon_registry.h"
#include "recording_addon/export_admission_scan.h"
#include "recording_addon/js_function_guard.h"
#include "recording_addon/project_inspection.h"
#include "recording_addon/sequence_source.h"
#include "recording_addon/store_functions.h"
#include "recording_addon/text_helpers.h"

#include <memory>
#include <stdexcept>

namespace inkreel {
namespace {

// The prefix, digit count and extension are taken from the first frame only. The groups travel as
// a JSON string rather than as an array.
addon_value SequenceScanResultObject(addon_env env, const SequenceScanResult& r) {
    return ResultObject(env)
        .Text("schema", "inkreel.sequence-scan-result.v1")
        .Path("framesDir", r.framesDir)
        .Flag("exists", r.exists)
        .Count("frameCount", r.frameCount)
        .Count("firstFrameIndex", r.firstFrame.index)
        .Count("lastFrameIndex", r.lastFrame.index)
        .Text("firstFrameName", r.firstFrame.name)
        .Text("lastFrameName", r.lastFrame.name)
        .Path("firstFramePath", r.firstFrame.path)
        .Path("lastFramePath", r.lastFrame.path)
        .Text("filenamePrefix", r.firstFrame.filenamePrefix)
        .Count("indexDigits", r.firstFrame.indexDigits)
        .Text("frameExtension", r.firstFrame.extension)
        .Text("frameStorageFormat", r.frameStorageFormat)
        .Flag("aspectRatioConsistent", r.aspectRatioConsistent)
        .Text("aspectRatioGroupsJson", r.aspectRatioGroupsJson)
        .Text("majorityAspectRatioKey", r.majority.key)
        .Count("majorityAspectRatioFrameCount", r.majority.frameCount)
        .Value();
}

addon_value InspectionResultObject(addon_env env, const InspectionJobOutcome& o) {
    const ProjectInspection& inspection = o.inspection;
    ResultObject result(env);
    result.Text("schema", "inkreel.project-inspection.v1")
        .Text("kind", inspection.kind)
        .Path("outputDir", inspection.outputDir)
        .Text("reason", inspection.reason);
    // Only a managed project gets a nested scan object. Its root is derived from outputDir with
    // RecordingsRootPath, as PrepareSessionExport does, so both name the same timeline root.
    if (inspection.kind == "managed") {
        RecordingsScanOutcome scan;
        scan.root = RecordingsRootPath(WideToUtf8(inspection.outputDir));
        scan.scan = inspection.scan;
        scan.manifestExists = o.manifestExists;
        SetProperty(env, result.Value(), "scan", BuildScanResult(env, scan));
    }
    return result.Value();
}

addon_value SubmitScanSequence(addon_env env, addon_callback_info info) {
    const CallArguments arguments = ReadArguments(env, info, 1);
    // Exactly one argument is accepted; none or extras throw before anything is queued.
    if (arguments.count != 1) throw std::runtime_error("scan_sequence({ framesDir }) expects 1 argument");
    const addon_value request = arguments.values[0];
    if (!IsObject(env, request)) throw std::runtime_error("scan_sequence request must be an object");
    const std::string frames_dir = GetRequiredString(env, request, "framesDir");
    // An empty framesDir is refused before any work is queued.
    if (frames_dir.empty()) throw std::runtime_error("scan_sequence framesDir is empty");
    const std::filesystem::path folder = Utf8ToWide(frames_dir);
    // The scan object is created on the JavaScript thread and shared with the worker, which
    // receives it while scanning. Here the folder is known, so it is passed with true.
    auto admission = MakeExportAdmissionScan(env, request, folder, true);
    // The worker part returns a builder, so JavaScript values are made only later, by the builder,
    // on the JavaScript thread.
    StorageWork work = [folder, admission]() -> CompletionBuilder {
        auto result = std::make_shared<SequenceScanResult>(RunSequenceScan(folder, admission.get()));
        return [result, admission](addon_env js_env) {
            const addon_value value = SequenceScanResultObject(js_env, *result);
            // The scan is registered only when it found frames. Assigning replaces any earlier
            // entry for this environment, so the latest such scan is the one kept.
            if (admission && result->frameCount > 0) Registries().admissionScans[js_env] = admission;
            return value;
        };
    };
    return StorageWorkerFor(env).Submit(env, std::move(work), nullptr);
}

addon_value SubmitInspection(addon_env env, addon_callback_info info) {
    const CallArguments arguments = ReadArguments(env, info, 1);
    if (arguments.count != 1) {
        throw std::runtime_error("inspect_recording_project({ selectedPath }) expects 1 argument");
    }
    const addon_value request = arguments.values[0];
    const std::string selected = GetRequiredString(env, request, "selectedPath");
    if (selected.empty()) throw std::runtime_error("inspect_recording_project selectedPath is empty");
    // No folder is known yet, because the inspection finds it from selectedPath; an empty path and
    // false are passed.
    auto admission = MakeExportAdmissionScan(env, request, {}, false);
    StorageWork work = [selected, admission]() -> CompletionBuilder {
        // The shared scan goes into the inspection and comes back in the outcome as admission,
        // which the builder reads.
        auto outcome = std::make_shared<InspectionJobOutcome>(RunProjectInspection(selected, admission));
        return [outcome](addon_env js_env) {
            const addon_value value = InspectionResultObject(js_env, *outcome);
            const auto& scan = outcome->admission;
            if (scan && !scan->committedFrames.empty()) {
                // The sourcePath is set here, on the JavaScript thread, before registering. It is
                // set to the timeline root that a session export of this outputDir will compute.
                scan->sourcePath = RecordingsRootPath(WideToUtf8(outcome->inspection.outputDir));
                Registries().admissionScans[js_env] = scan;
            }
            return value;
        };
    };
    return StorageWorkerFor(env).Submit(env, std::move(work), nullptr);
}

}  // namespace

addon_value ScanSequence(addon_env env, addon_callback_info info) {
    return Guarded(env, "Unknown native scan_sequence error", [&] { return SubmitScanSequence(env, info); });
}

addon_value InspectRecordingProjectFunction(addon_env env, addon_callback_info info) {
    return Guarded(env, "Unknown native inspect_recording_project error", [&] { return SubmitInspection(env, info); });
}

}  // namespace inkreel
