#pragma once
// The bodies of uxp_addon_init and uxp_addon_terminate; the DLL exports them under those names.

#include "recording_addon/uxp_addon_api.h"

namespace inkreel {

// Copies the host table, registers the environment's worker and task (keeping existing ones) and
// sets the twelve functions on exports. Returns exports, or null after throwing a JavaScript error.
addon_value AddonInit(addon_env env, addon_value exports, const addon_host_function* host_table) noexcept;
// Removes the environment's export task, storage worker and admission scan, in that order.
void AddonTerminate(addon_env env) noexcept;

}  // namespace inkreel
