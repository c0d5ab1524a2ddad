#pragma once
// scan_sequence and inspect_recording_project: what a picked folder holds, and the admission scan
// that lets the export of that folder reuse what was read.

#include "recording_addon/uxp_addon_api.h"

namespace inkreel {

addon_value ScanSequence(addon_env env, addon_callback_info info);
addon_value InspectRecordingProjectFunction(addon_env env, addon_callback_info info);

}  // namespace inkreel
