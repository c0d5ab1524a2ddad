#pragma once
// Evidence a scan gathered, registered per environment under the plug-in's identifier so the
// export that follows can reuse it instead of reading the disk again.

#include "recording_addon/capture_store.h"

#include <filesystem>
#include <string>
#include <vector>

namespace inkreel {

struct ExportAdmissionScan {
    std::string exportScanId;
    std::filesystem::path sourcePath;
    bool sequenceSource = false;
    std::vector<CommittedFrame> committedFrames;
};

}  // namespace inkreel
