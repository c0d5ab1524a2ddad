#include "recording_addon/recording_functions.h"

#include "recording_addon/addon_registry.h"
#include "recording_addon/capture_requests.h"
#include "recording_addon/host_services.h"
#include "recording_addon/recording_diagnostics_log.h"

#include <stdexcept>
#include <string>

namespace inkreel {
namespace {

void Report(addon_env env, const std::string& message) noexcept {
    WriteRecordingDiagnostic(message);
    ThrowJsError(env, message);
}

// The error convention of every guarded function: a message becomes the JavaScript error and the
// diagnostics record; anything else (a failed host call included) becomes unknown_text.
template <typename Body>
addon_value Guarded(addon_env env, const char* unknown_text, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        try {
            Report(env, error.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            Report(env, unknown_text);
        } catch (...) {
        }
    }
    return nullptr;
}

// The functions whose bodies belong to the capture store and export work not built yet.
addon_value NotAvailable(addon_env env, const char* name, const char* unknown_text) {
    return Guarded(env, unknown_text,
                   [&]() -> addon_value { throw std::runtime_error(std::string(name) + " is not available in this build"); });
}

addon_value MonotonicNow(addon_env env, addon_callback_info) {
    try {
        return MakeNumber(env, MonotonicNowMilliseconds());
    } catch (...) {
        return nullptr;
    }
}

// Reads the metadata and the ArrayBuffer of a frame write. The storage job that encodes the frame
// arrives with the capture store; until then the job rejects.
addon_value SubmitFrameWrite(addon_env env, addon_callback_info info, bool step) {
    const char* name = step ? "write_step_frame" : "write_frame";
    const CallArguments arguments = ReadArguments(env, info, 2);
    if (arguments.count != 2) throw std::runtime_error(std::string(name) + "(metadata, arrayBuffer) expects 2 arguments");
    const FrameWriteRequest request =
        step ? ReadStepFrameRequest(env, arguments.values[0]) : ReadFrameWriteRequest(env, arguments.values[0]);
    bool is_buffer = false;
    CallHost<uxp::kIsArrayBuffer>(env, arguments.values[1], &is_buffer);
    if (!is_buffer) throw std::runtime_error(std::string(name) + " second argument must be an ArrayBuffer");
    void* data = nullptr;
    std::size_t length = 0;
    CallHost<uxp::kGetArrayBufferInfo>(env, arguments.values[1], &data, &length);
    if (data == nullptr || length == 0) throw std::runtime_error("ArrayBuffer is empty");
    if (length != request.byteLength) {
        throw std::runtime_error(step ? "ArrayBuffer byteLength does not match step metadata.byteLength"
                                      : "ArrayBuffer byteLength does not match metadata.byteLength");
    }
    StorageWork work = [name]() -> CompletionBuilder {
        throw std::runtime_error(std::string(name) + " is not available in this build");
    };
    return StorageWorkerFor(env).Submit(env, std::move(work), arguments.values[1]);
}

addon_value WriteFrame(addon_env env, addon_callback_info info) {
    return Guarded(env, "Unknown native write_frame error", [&] { return SubmitFrameWrite(env, info, false); });
}

addon_value WriteStepFrame(addon_env env, addon_callback_info info) {
    return Guarded(env, "Unknown native write_step_frame error", [&] { return SubmitFrameWrite(env, info, true); });
}

addon_value ScanRecordings(addon_env env, addon_callback_info) {
    return NotAvailable(env, "scan_recordings", "Unknown native scan_recordings error");
}

addon_value ScanSequence(addon_env env, addon_callback_info) {
    return NotAvailable(env, "scan_sequence", "Unknown native scan_sequence error");
}

addon_value InspectRecordingProject(addon_env env, addon_callback_info) {
    return NotAvailable(env, "inspect_recording_project", "Unknown native inspect_recording_project error");
}

addon_value ClearRecording(addon_env env, addon_callback_info) {
    return NotAvailable(env, "clear_recording", "Unknown native clear_recording error");
}

addon_value ExportSession(addon_env env, addon_callback_info) {
    return NotAvailable(env, "export_session", "Unknown native export_session error");
}

addon_value ExportSequence(addon_env env, addon_callback_info) {
    return NotAvailable(env, "export_sequence", "Unknown native export_sequence error");
}

addon_value ReleaseExportScan(addon_env env, addon_callback_info) {
    return NotAvailable(env, "release_export_scan", "Unknown native release_export_scan error");
}

addon_value CancelExport(addon_env env, addon_callback_info) {
    try {
        const auto found = Registries().exportTasks.find(env);
        if (found != Registries().exportTasks.end()) found->second->Cancel();
        return GetUndefined(env);
    } catch (...) {
        return nullptr;
    }
}

const char* PhaseText(std::int32_t phase) {
    switch (phase) {
        case 1: return "preparing";
        case 2: return "encoding";
        case 3: return "finishing";
        default: return "idle";
    }
}

addon_value GetExportProgress(addon_env env, addon_callback_info) {
    constexpr const char* kFailure = "Unable to read native export progress";
    try {
        const ExportProgress progress = ExportTaskFor(env).GetProgress();
        const FfmpegProgress& ffmpeg = progress.ffmpeg;
        return ResultObject(env)
            .Text("phase", PhaseText(progress.phase))
            .Text("progressSchema", "inkreel.export-progress.v1")
            .Flag("progressParsed", ffmpeg.parsed)
            .Text("progressStatus", ffmpeg.status)
            .Count("progressFrame", ffmpeg.frame)
            .Number("progressFps", ffmpeg.fps)
            .Number("progressOutTimeSeconds", ffmpeg.outTimeSeconds)
            .Number("progressTargetDurationSeconds", ffmpeg.targetDurationSeconds)
            .Number("progressPercent", ffmpeg.percent)
            .Count("progressTotalSizeBytes", ffmpeg.totalSizeBytes)
            .Text("progressBitrate", ffmpeg.bitrate)
            .Text("progressSpeed", ffmpeg.speed)
            .Value();
    } catch (...) {
        Report(env, kFailure);
        return nullptr;
    }
}

}  // namespace

const RecordingFunction kRecordingFunctions[kRecordingFunctionCount] = {
    {"monotonic_now", MonotonicNow},
    {"write_frame", WriteFrame},
    {"write_step_frame", WriteStepFrame},
    {"scan_recordings", ScanRecordings},
    {"scan_sequence", ScanSequence},
    {"inspect_recording_project", InspectRecordingProject},
    {"clear_recording", ClearRecording},
    {"export_session", ExportSession},
    {"export_sequence", ExportSequence},
    {"release_export_scan", ReleaseExportScan},
    {"cancel_export", CancelExport},
    {"get_export_progress", GetExportProgress},
};

}  // namespace inkreel
