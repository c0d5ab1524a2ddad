#pragma once
// export_session, export_sequence, cancel_export and get_export_progress: the request checks on
// the JavaScript thread, the start of the environment's export task and the objects returned.

#include "recording_addon/export_jobs.h"
#include "recording_addon/uxp_addon_api.h"

namespace inkreel {

SessionExportRequest ReadSessionExportRequest(addon_env env, addon_value value);
SequenceExportRequest ReadSequenceExportRequest(addon_env env, addon_value value);

addon_value ExportSession(addon_env env, addon_callback_info info);
addon_value ExportSequence(addon_env env, addon_callback_info info);
addon_value CancelExport(addon_env env, addon_callback_info info);
addon_value GetExportProgress(addon_env env, addon_callback_info info);

}  // namespace inkreel
