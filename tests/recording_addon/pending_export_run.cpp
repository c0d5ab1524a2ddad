// TEMPORARY: stands in for the cancel check and the FFmpeg run until they are merged; removed then.

#include "recording_addon/ffmpeg_export.h"

#include <stdexcept>

namespace inkreel {

void ThrowIfExportCancelled(const std::atomic<bool>* cancel) {
    if (cancel != nullptr && cancel->load()) throw std::runtime_error("Export cancelled");
}

VideoExportResult RunFfmpegExport(const ExportSource&, const ExportOptions&, const std::atomic<bool>*,
                                  const ExportProgressSink&) {
    throw std::runtime_error("FFmpeg run not merged yet");
}

}  // namespace inkreel
