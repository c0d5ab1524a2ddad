#pragma once
// The works the export task runs for export_session and export_sequence: preparation, then the
// FFmpeg run, with the evidence of the scan that admitted the export when there was one.

#include "recording_addon/export_admission_scan.h"
#include "recording_addon/export_model.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace inkreel {

struct SessionExportRequest {
    std::string outputDir;
    std::string sessionId;
    std::string aspectRatioMode = "strict";
    double targetDurationSeconds = 10.0;
    std::uint32_t outputFps = 30;
    std::uint32_t maxWidth = 1920;
    std::uint32_t crf = 18;
};

struct SequenceExportRequest {
    std::string framesDir;
    std::string aspectRatioMode = "strict";
    double targetDurationSeconds = 10.0;
    std::uint32_t outputFps = 30;
    std::uint32_t maxWidth = 1920;
    std::uint32_t crf = 18;
};

// The evidence is moved out of `admission`: it serves this one preparation.
ExportJobOutcome RunSessionExport(const SessionExportRequest& request, const std::shared_ptr<ExportAdmissionScan>& admission,
                                  const std::atomic<bool>* cancel, const ExportProgressSink& progress);
ExportJobOutcome RunSequenceExport(const SequenceExportRequest& request,
                                   const std::shared_ptr<ExportAdmissionScan>& admission,
                                   const std::atomic<bool>* cancel, const ExportProgressSink& progress);

}  // namespace inkreel
