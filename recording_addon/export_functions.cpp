/*
 * The JavaScript entry points for exporting a timeline or a folder of frames, cancelling, and
 * polling progress. Each export call reads and checks its single request object on the JavaScript
 * thread and claims any matching admission scan. It then hands the environment's ExportTask a
 * closure that runs the export with a cancel flag and a progress sink. The outcome becomes a
 * JavaScript result object only when the returned completion builder is called with an
 * environment. Cancel and progress look up the same per-environment task.
 */
#include "recording_addon/export_functions.h"

#include "recording_addon/addon_registry.h"
#include "recording_addon/export_admission_scan.h"
#include "recording_addon/export_preparation.h"
#include "recording_addon/js_function_guard.h"
#include "recording_addon/text_helpers.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace inkreel {
namespace {

// The encoding fields both requests share, read in request order.
struct EncodingFields {
    // Used when the request has no aspectRatioMode.
    std::string aspectRatioMode = "strict";
    double targetDurationSeconds = 0;
    std::uint32_t outputFps = 0;
    std::uint32_t maxWidth = 0;
    std::uint32_t crf = 0;
};

EncodingFields ReadEncodingFields(addon_env env, addon_value value) {
    EncodingFields fields;
    ReadOptionalString(env, value, "aspectRatioMode", &fields.aspectRatioMode);
    fields.targetDurationSeconds = GetRequiredNumber(env, value, "targetDurationSeconds");
    fields.outputFps = GetRequiredUint32(env, value, "outputFps");
    fields.maxWidth = GetRequiredUint32(env, value, "maxWidth");
    fields.crf = GetRequiredUint32(env, value, "crf");
    return fields;
}

void CheckEncodingFields(const EncodingFields& f, const std::string& function) {
    // fail always throws, with the function name plus the rule, e.g. "export_session outputFps
    // must be between 1 and 120".
    const auto fail = [&function](const char* rest) { throw std::runtime_error(function + rest); };
    if (!IsAspectRatioMode(f.aspectRatioMode)) fail(" aspectRatioMode must be strict, pad, or majority");
    const double seconds = f.targetDurationSeconds;
    // NaN compares false with both bounds, so isfinite is what rejects it. The accepted range is
    // above 0 up to 3600 inclusive.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 3600) fail(" targetDurationSeconds must be > 0 and <= 3600");
    if (f.outputFps < 1 || f.outputFps > 120) fail(" outputFps must be between 1 and 120");
    if (f.maxWidth < 16 || f.maxWidth > 16384) fail(" maxWidth must be between 16 and 16384");
    // crf is unsigned, so only the upper bound needs checking.
    if (f.crf > 51) fail(" crf must be between 0 and 51");
}

template <typename Request>
Request WithEncodingFields(Request request, const EncodingFields& f) {
    request.aspectRatioMode = f.aspectRatioMode;
    request.targetDurationSeconds = f.targetDurationSeconds;
    request.outputFps = f.outputFps;
    request.maxWidth = f.maxWidth;
    request.crf = f.crf;
    return request;
}

ResultObject& AddProgressProperties(ResultObject& object, const FfmpegProgress& p) {
    // Returns the same object so the caller can keep chaining or take its value.
    return object.Text("progressSchema", "inkreel.export-progress.v1")
        .Flag("progressParsed", p.parsed)
        .Text("progressStatus", p.status)
        .Count("progressFrame", p.frame)
        .Number("progressFps", p.fps)
        .Number("progressOutTimeSeconds", p.outTimeSeconds)
        .Number("progressTargetDurationSeconds", p.targetDurationSeconds)
        .Number("progressPercent", p.percent)
        .Count("progressTotalSizeBytes", p.totalSizeBytes)
        .Text("progressBitrate", p.bitrate)
        .Text("progressSpeed", p.speed);
}

addon_value ExportResultObject(addon_env env, const ExportJobOutcome& o) {
    const ExportSource& s = o.source;
    const VideoExportResult& r = o.result;
    ResultObject result(env);
    // frameCount and sourceFrameCount both report r.frameCount, and holdSeconds and
    // exportedFrameHoldSeconds both report r.holdSeconds.
    result.Text("schema", "inkreel.export-result.v1")
        .Text("sessionId", o.sessionId)
        .Text("sourceType", s.sourceType)
        .Path("sourcePath", s.sourcePath)
        .Path("ffmpegPath", r.ffmpegPath)
        .Path("outputPath", r.outputPath)
        .Path("logPath", r.logPath)
        .Path("progressPath", r.progressPath)
        .Count("frameCount", r.frameCount)
        .Count("sourceFrameCount", r.frameCount)
        .Count("exportedFrameCount", r.exportedFrameCount)
        .Count("skippedFrameCount", r.skippedFrameCount)
        .Flag("samplingApplied", r.samplingApplied)
        .Number("holdSeconds", r.holdSeconds)
        .Number("exportedFrameHoldSeconds", r.holdSeconds)
        .Number("targetDurationSeconds", r.targetDurationSeconds)
        .Count("outputFps", o.options.outputFps)
        .Count("sourceWidth", s.referenceMetadata.width)
        .Count("sourceHeight", s.referenceMetadata.height)
        .Count("outputWidth", s.outputWidth)
        .Count("outputHeight", s.outputHeight)
        .Text("inputPixelFormat", s.referenceMetadata.pixelFormat)
        .Text("inputFrameStorageFormat", s.inputFrameStorageFormat)
        .Text("inputFrameExtension", s.inputFrameExtension)
        .Text("filter", r.filter);
    return AddProgressProperties(result, r.progress).Value();
}

// The admission scan is taken before the task is asked, so a refused start has used it up.
template <typename Request, typename Run>
addon_value StartExport(addon_env env, addon_value value, const Request& request, const std::filesystem::path& source,
                        bool sequence, Run run) {
    std::shared_ptr<ExportAdmissionScan> admission = TakeExportAdmissionScan(env, value, source, sequence);
    // ExportTaskFor throws for an unregistered environment, and by then the scan has already been
    // removed.
    ExportTask& task = ExportTaskFor(env);
    // Request, scan and run function are captured by value, so the work keeps its own copies when
    // it runs after this call returns.
    ExportWork work = [request, admission, run](std::atomic<bool>& cancel,
                                                const ExportProgressSink& progress) -> CompletionBuilder {
        // The outcome sits in a shared pointer captured by the builder, so building the result
        // later does not copy it.
        auto outcome = std::make_shared<ExportJobOutcome>(run(request, admission, &cancel, progress));
        // JavaScript values are made only when the builder is called with an environment, never
        // inside the work itself.
        return [outcome](addon_env js_env) { return ExportResultObject(js_env, *outcome); };
    };
    return task.Start(env, std::move(work));
}

addon_value SubmitSessionExport(addon_env env, addon_callback_info info) {
    const CallArguments arguments = ReadArguments(env, info, 1);
    // Exactly one argument is accepted; any other count throws with the expected call shape.
    if (arguments.count != 1) {
        throw std::runtime_error(
            "export_session({ outputDir, sessionId, aspectRatioMode, targetDurationSeconds, outputFps, maxWidth, crf }) "
            "expects 1 argument");
    }
    const SessionExportRequest request = ReadSessionExportRequest(env, arguments.values[0]);
    // The session source is the recordings root of outputDir, the path a matching admission scan
    // must carry.
    return StartExport(env, arguments.values[0], request, RecordingsRootPath(request.outputDir), false,
                       RunSessionExport);
}

addon_value SubmitSequenceExport(addon_env env, addon_callback_info info) {
    const CallArguments arguments = ReadArguments(env, info, 1);
    if (arguments.count != 1) {
        throw std::runtime_error(
            "export_sequence({ framesDir, targetDurationSeconds, outputFps, maxWidth, crf }) expects 1 argument");
    }
    const SequenceExportRequest request = ReadSequenceExportRequest(env, arguments.values[0]);
    // framesDir is converted to a wide path as given. Path equality in TakeExportAdmissionScan
    // then decides whether an earlier scan applies.
    return StartExport(env, arguments.values[0], request, Utf8ToWide(request.framesDir), true, RunSequenceExport);
}

const char* PhaseText(std::int32_t phase) {
    // Phase 0 and any unknown value read as "idle".
    switch (phase) {
        case 1: return "preparing";
        case 2: return "encoding";
        case 3: return "finishing";
        default: return "idle";
    }
}

}  // namespace

SessionExportRequest ReadSessionExportRequest(addon_env env, addon_value value) {
    if (!IsObject(env, value)) throw std::runtime_error("export_session request must be an object");
    SessionExportRequest request;
    request.outputDir = GetRequiredString(env, value, "outputDir");
    request.sessionId = GetRequiredString(env, value, "sessionId");
    const EncodingFields fields = ReadEncodingFields(env, value);
    // The content checks run only after every field has been read.
    if (request.outputDir.empty()) throw std::runtime_error("export_session outputDir is empty");
    if (!IsIdentifier(request.sessionId)) {
        throw std::runtime_error("export_session sessionId must contain only letters, digits, '_' or '-'");
    }
    // Only the timeline session can be exported through this call.
    if (request.sessionId != kTimelineSessionId) {
        throw std::runtime_error("export_session sessionId must use the recording timeline id");
    }
    CheckEncodingFields(fields, "export_session");
    return WithEncodingFields(request, fields);
}

SequenceExportRequest ReadSequenceExportRequest(addon_env env, addon_value value) {
    if (!IsObject(env, value)) throw std::runtime_error("export_sequence request must be an object");
    SequenceExportRequest request;
    request.framesDir = GetRequiredString(env, value, "framesDir");
    const EncodingFields fields = ReadEncodingFields(env, value);
    // Here framesDir is checked only for being non-empty.
    if (request.framesDir.empty()) throw std::runtime_error("export_sequence framesDir is empty");
    CheckEncodingFields(fields, "export_sequence");
    return WithEncodingFields(request, fields);
}

addon_value ExportSession(addon_env env, addon_callback_info info) {
    // Exceptions from reading the request or starting the task go through Guarded, together with
    // this function's fallback text.
    return Guarded(env, "Unknown native export_session error", [&] { return SubmitSessionExport(env, info); });
}

addon_value ExportSequence(addon_env env, addon_callback_info info) {
    return Guarded(env, "Unknown native export_sequence error", [&] { return SubmitSequenceExport(env, info); });
}

addon_value CancelExport(addon_env env, addon_callback_info) {
    try {
        // Uses find rather than ExportTaskFor, so cancelling for an unregistered environment does
        // nothing and returns undefined.
        const auto found = Registries().exportTasks.find(env);
        if (found != Registries().exportTasks.end()) found->second->Cancel();
        return GetUndefined(env);
    } catch (...) {
        // Any exception returns null without reporting anything, unlike GetExportProgress.
        return nullptr;
    }
}

addon_value GetExportProgress(addon_env env, addon_callback_info) {
    constexpr const char* kFailure = "Unable to read native export progress";
    try {
        // ExportTaskFor throws for an unregistered environment, and the catch below reports that
        // as a failure.
        const ExportProgress progress = ExportTaskFor(env).GetProgress();
        ResultObject result(env);
        result.Text("phase", PhaseText(progress.phase));
        return AddProgressProperties(result, progress.ffmpeg).Value();
    } catch (...) {
        ReportJsFailure(env, kFailure);
        return nullptr;
    }
}

}  // namespace inkreel
