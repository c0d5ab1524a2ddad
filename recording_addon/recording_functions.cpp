/*
 * Builds the table of native callbacks the add-on exposes to JavaScript. Both frame-write entries
 * share one path: SubmitFrameWrite reads the call's metadata object and ArrayBuffer, checks the
 * buffer against the declared byte length and the encoder's layout rules, and then submits a work
 * item to this environment's storage worker. The ArrayBuffer value is passed to Submit along with
 * that work. The two exported frame-write callbacks run inside Guarded, each with its own fallback
 * message for unknown errors.
 */
#include "recording_addon/recording_functions.h"

#include "recording_addon/addon_registry.h"
#include "recording_addon/capture_requests.h"
#include "recording_addon/export_functions.h"
#include "recording_addon/export_source_functions.h"
#include "recording_addon/host_services.h"
#include "recording_addon/js_function_guard.h"
#include "recording_addon/recording_frame_encoder.h"
#include "recording_addon/store_functions.h"

#include <stdexcept>
#include <string>

namespace inkreel {
namespace {

// Any exception from reading the clock or making the number returns nullptr instead of leaving the
// native callback.
addon_value MonotonicNow(addon_env env, addon_callback_info) {
    try {
        return MakeNumber(env, MonotonicNowMilliseconds());
    } catch (...) {
        return nullptr;
    }
}

// Reads and checks the metadata and the ArrayBuffer of a frame write, then queues the write.
addon_value SubmitFrameWrite(addon_env env, addon_callback_info info, bool step) {
    const char* name = step ? "write_step_frame" : "write_frame";
    // Exactly two arguments are required, and the metadata object is parsed by the reader that
    // matches the step flag.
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
    // The buffer must be exactly the size the metadata declares, so a truncated or padded buffer
    // is refused before any work is queued.
    if (length != request.byteLength) {
        throw std::runtime_error(step ? "ArrayBuffer byteLength does not match step metadata.byteLength"
                                      : "ArrayBuffer byteLength does not match metadata.byteLength");
    }
    // This call is made only for its throw, and the returned layout is discarded. Bad dimensions
    // or byte counts therefore fail here, on the calling thread, before anything reaches the
    // worker.
    CheckEncoderInput(request, length);
    StorageWork work = MakeFrameWriteWork(request, {static_cast<const std::uint8_t*>(data), length}, step);
    // The work's span points at the ArrayBuffer's memory as passed in, and the buffer value itself
    // is also handed to Submit.
    return StorageWorkerFor(env).Submit(env, std::move(work), arguments.values[1]);
}

addon_value WriteFrame(addon_env env, addon_callback_info info) {
    return Guarded(env, "Unknown native write_frame error", [&] { return SubmitFrameWrite(env, info, false); });
}

addon_value WriteStepFrame(addon_env env, addon_callback_info info) {
    return Guarded(env, "Unknown native write_step_frame error", [&] { return SubmitFrameWrite(env, info, true); });
}

}  // namespace

// Entries are registered in this order. The array length is fixed by kRecordingFunctionCount, so
// adding an entry also means raising that count.
const RecordingFunction kRecordingFunctions[kRecordingFunctionCount] = {
    {"monotonic_now", MonotonicNow},
    {"write_frame", WriteFrame},
    {"write_step_frame", WriteStepFrame},
    {"scan_recordings", ScanRecordings},
    {"scan_sequence", ScanSequence},
    {"inspect_recording_project", InspectRecordingProjectFunction},
    {"clear_recording", ClearRecordingFunction},
    {"export_session", ExportSession},
    {"export_sequence", ExportSequence},
    {"release_export_scan", ReleaseExportScan},
    {"cancel_export", CancelExport},
    {"get_export_progress", GetExportProgress},
};

}  // namespace inkreel
