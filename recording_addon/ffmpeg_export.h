#pragma once
// One FFmpeg run that turns a prepared export source into an H.264 MP4.

#include "recording_addon/export_model.h"

#include <atomic>
#include <filesystem>

namespace inkreel {

VideoExportResult RunFfmpegExport(const ExportSource& source, const ExportOptions& options,
                                  const std::atomic<bool>* cancel, const ExportProgressSink& progress);

}  // namespace inkreel
