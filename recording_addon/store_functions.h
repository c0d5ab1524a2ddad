#pragma once
// The capture store behind the JavaScript functions: the storage jobs of write_frame and
// write_step_frame, and scan_recordings, clear_recording and release_export_scan.

#include "recording_addon/frame_write.h"
#include "recording_addon/storage_worker.h"
#include "recording_addon/timeline_scan.h"
#include "recording_addon/uxp_addon_api.h"

namespace inkreel {

// The job of a checked frame or step write; its completion builds the result object.
StorageWork MakeFrameWriteWork(const FrameWriteRequest& request, PixelBytes pixels, bool step);

// The "inkreel.scan-result.v1" object of a recordings scan.
addon_value BuildScanResult(addon_env env, const RecordingsScanOutcome& outcome);

addon_value ScanRecordings(addon_env env, addon_callback_info info);
addon_value ClearRecordingFunction(addon_env env, addon_callback_info info);
addon_value ReleaseExportScan(addon_env env, addon_callback_info info);

}  // namespace inkreel
