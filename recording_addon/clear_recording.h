#pragma once
// Emptying a timeline so recording starts again at frame 1. A marker on disk, flushed before the
// first removal and deleted after the last, makes an interrupted clear visible to every scan.

#include <filesystem>

namespace inkreel {

inline constexpr char kClearMarkerText[] = "inkreel.clear-in-progress.v1\n";

void ClearRecording(const std::filesystem::path& root);
void WriteClearMarker(const std::filesystem::path& markerPath);
void ThrowIfClearInterrupted(const std::filesystem::path& root);

}  // namespace inkreel
