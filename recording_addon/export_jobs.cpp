/*
 * Runs the two kinds of export job on the export thread. Each takes the evidence an admission scan
 * left, if there is one, and prepares the export source. It builds FFmpeg options from the request
 * and the last kept frame, then runs FFmpeg and returns the source, options and result together.
 * Both preparations throw when no frame is left, so frames.back() always has an element when the
 * options are built.
 */
#include "recording_addon/export_jobs.h"

#include "recording_addon/export_preparation.h"
#include "recording_addon/ffmpeg_export.h"

#include <optional>
#include <utility>

namespace inkreel {

ExportJobOutcome RunSessionExport(const SessionExportRequest& request, const std::shared_ptr<ExportAdmissionScan>& admission,
                                  const std::atomic<bool>* cancel, const ExportProgressSink& progress) {
    std::optional<std::vector<CommittedFrame>> evidence;
    // Moving leaves the shared scan object without these frames afterwards. A null admission
    // leaves evidence empty, and preparation then reads the disk itself.
    if (admission) evidence = std::move(admission->committedFrames);
    ExportSource source =
        PrepareSessionExport({request.outputDir, request.aspectRatioMode, request.maxWidth}, cancel, std::move(evidence));
    // The last frame name is built from the index of the last kept frame. In majority mode this
    // may be earlier than the timeline's last frame.
    ExportOptions options{request.targetDurationSeconds, request.outputFps, request.crf,
                          MakeFrameName(source.frames.back().index)};
    VideoExportResult result = RunFfmpegExport(source, options, cancel, progress);
    return {request.sessionId, std::move(source), std::move(options), std::move(result)};
}

ExportJobOutcome RunSequenceExport(const SequenceExportRequest& request,
                                   const std::shared_ptr<ExportAdmissionScan>& admission,
                                   const std::atomic<bool>* cancel, const ExportProgressSink& progress) {
    std::optional<SequenceListing> evidence;
    if (admission) evidence = std::move(admission->listing);
    ExportSource source =
        PrepareSequenceExport({request.framesDir, request.aspectRatioMode, request.maxWidth}, cancel, std::move(evidence));
    ExportOptions options{request.targetDurationSeconds, request.outputFps, request.crf, source.frames.back().frameName};
    VideoExportResult result = RunFfmpegExport(source, options, cancel, progress);
    // A sequence has no session, so the outcome's sessionId stays empty.
    return {std::string(), std::move(source), std::move(options), std::move(result)};
}

}  // namespace inkreel
