/*
 * Sets up and tears down the add-on for one host environment. Init copies the host's function
 * table and registers the environment. It then wraps each kRecordingFunctions entry with the
 * host's create-function call and sets it on exports under its name. A failure for one entry calls
 * ThrowJsError and moves on to the next. Both entry points are noexcept, so every exception is
 * caught and passed on through ThrowJsError instead.
 */
#include "recording_addon/addon_entry.h"

#include "recording_addon/addon_registry.h"
#include "recording_addon/host_services.h"
#include "recording_addon/recording_functions.h"

#include <string>

namespace {

// Rethrows the exception in flight to read its text. It is valid only inside a catch handler,
// which is how both callers use it.
std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

namespace inkreel {

addon_value AddonInit(addon_env env, addon_value exports, const addon_host_function* host_table) noexcept {
    try {
        CopyHostTable(host_table);
        RegisterEnvironment(env);
        for (const RecordingFunction& function : kRecordingFunctions) {
            addon_value wrapped = nullptr;
            if (TryCallHost<uxp::kCreateFunction>(env, static_cast<const char*>(nullptr), std::size_t{0},
                                                  function.callback, static_cast<void*>(nullptr),
                                                  &wrapped) != uxp::kStatusOk) {
                ThrowJsError(env, "Unable to wrap native function");
                // Without a wrapped function there is nothing to export for this entry, so the
                // loop skips to the next.
                continue;
            }
            if (TryCallHost<uxp::kSetNamedProperty>(env, exports, function.name, wrapped) != uxp::kStatusOk) {
                ThrowJsError(env, "Unable to export native function");
            }
        }
        return exports;
    } catch (...) {
        try {
            // ThrowJsError can itself throw. The inner catch keeps that from leaving a noexcept
            // function, which would terminate the process.
            ThrowJsError(env, "Error occured while addon initialize : " + CurrentExceptionText());
        } catch (...) {
        }
        // After a failure the host gets null instead of exports.
        return nullptr;
    }
}

void AddonTerminate(addon_env env) noexcept {
    try {
        UnregisterEnvironment(env);
    } catch (...) {
        try {
            ThrowJsError(env, "Error occured while addon terminate : " + CurrentExceptionText());
        } catch (...) {
        }
    }
}

}  // namespace inkreel
