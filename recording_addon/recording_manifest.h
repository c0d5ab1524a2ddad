#pragma once
// manifest.json of a recordings root: a summary for readers outside the store, rewritten after
// every frame and refreshed by scans. The store itself never reads it back as truth.

#include "recording_addon/capture_store.h"

#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

inline constexpr char kManifestSchema[] = "inkreel.manifest.v1";

std::string FormatManifest(const std::string& sessionId, const std::filesystem::path& sessionPath,
                           const std::filesystem::path& framesPath, const std::filesystem::path& manifestPath,
                           const std::vector<CommittedFrame>& frames);
void PublishManifest(const std::filesystem::path& stagingPath, const std::filesystem::path& finalPath,
                     const std::string& text);
// Rewrites <root>/manifest.json only when its bytes differ from what the frames give.
void RefreshManifest(const std::filesystem::path& root, const std::vector<CommittedFrame>& frames);
bool IsTimelineManifestText(const std::string& text);

}  // namespace inkreel
