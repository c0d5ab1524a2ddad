#pragma once
// Everything an export does on its thread before FFmpeg: whether the source can be exported,
// which frames go in (strict, majority or padded aspect ratios), the output size and the folders
// the export writes into. Nothing is created on disk until every check has passed.

#include "recording_addon/aspect_ratio_groups.h"
#include "recording_addon/export_model.h"
#include "recording_addon/sequence_source.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace inkreel {

// Exactly "strict", "pad" or "majority".
bool IsAspectRatioMode(const std::string& text);

// The largest frame of the group, narrowed to maxWidth (never widened), both sides even and at
// least 2; a side above the H.264 limit of 16384 throws.
ImageSize ComputeExportOutputSize(const AspectRatioGroup& group, std::uint32_t maxWidth);

// Keeps, in order, the frames whose aspect-ratio key is `key`.
void KeepMajorityAspectFrames(std::vector<CommittedFrame>& frames, const std::string& key,
                              const std::atomic<bool>* cancel);

// `evidence` is what the admitting scan read; without it the disk is read now.
ExportSource PrepareSessionExport(const ExportPreparationRequest& request, const std::atomic<bool>* cancel,
                                  std::optional<std::vector<CommittedFrame>> evidence);
ExportSource PrepareSequenceExport(const ExportPreparationRequest& request, const std::atomic<bool>* cancel,
                                   std::optional<SequenceListing> evidence);

}  // namespace inkreel
