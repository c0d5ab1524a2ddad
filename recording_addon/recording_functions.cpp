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

// Registered now so the plug-in sees all twelve names; each throws until its body exists.
constexpr const char* kNotYetBuilt[] = {"scan_recordings", "scan_sequence", "inspect_recording_project", "clear_recording",
                                        "export_session",  "export_sequence", "release_export_scan"};

template <std::size_t Index>
addon_value NotYetBuilt(addon_env env, addon_callback_info) {
    // The body only raises a message, so the guard never needs an unknown-failure text of its own.
    return Guarded(env, "Unknown native error", []() -> addon_value {
        throw std::runtime_error(std::string(kNotYetBuilt[Index]) + " is not available in this build");
    });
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
    {kNotYetBuilt[0], NotYetBuilt<0>},
    {kNotYetBuilt[1], NotYetBuilt<1>},
    {kNotYetBuilt[2], NotYetBuilt<2>},
    {kNotYetBuilt[3], NotYetBuilt<3>},
    {kNotYetBuilt[4], NotYetBuilt<4>},
    {kNotYetBuilt[5], NotYetBuilt<5>},
    {kNotYetBuilt[6], NotYetBuilt<6>},
    {"cancel_export", CancelExport},
    {"get_export_progress", GetExportProgress},
};

}  // namespace inkreel
