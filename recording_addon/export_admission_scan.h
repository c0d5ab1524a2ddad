#pragma once
// Evidence a scan gathered, registered per environment under the plug-in's identifier so the
// export that follows can reuse it instead of reading the disk again.

#include "recording_addon/capture_store.h"
#include "recording_addon/sequence_source.h"
#include "recording_addon/uxp_addon_api.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace inkreel {

struct ExportAdmissionScan {
    std::string exportScanId;
    std::filesystem::path sourcePath;
    bool sequenceSource = false;
    std::vector<CommittedFrame> committedFrames;
    SequenceListing listing;
};

// JavaScript thread. A new, empty scan when the request names a non-empty "exportScanId".
std::shared_ptr<ExportAdmissionScan> MakeExportAdmissionScan(addon_env env, addon_value request,
                                                             const std::filesystem::path& sourcePath,
                                                             bool sequenceSource);

// JavaScript thread. Removes and returns the environment's scan when the request names it and it
// belongs to this source; nothing when the request names none; otherwise it throws.
std::shared_ptr<ExportAdmissionScan> TakeExportAdmissionScan(addon_env env, addon_value request,
                                                             const std::filesystem::path& sourcePath,
                                                             bool sequenceSource);

}  // namespace inkreel
