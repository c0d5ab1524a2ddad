// The two plain C names the UXP host looks up in the add-on.

#include "recording_addon/addon_entry.h"

extern "C" __declspec(dllexport) addon_value uxp_addon_init(addon_env env, addon_value exports,
                                                             const addon_host_function* host_table) {
    return inkreel::AddonInit(env, exports, host_table);
}

extern "C" __declspec(dllexport) void uxp_addon_terminate(addon_env env) {
    inkreel::AddonTerminate(env);
}
