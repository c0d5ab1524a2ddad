#pragma once
// The error convention every guarded JavaScript function of the add-on shares.

#include "recording_addon/host_services.h"
#include "recording_addon/recording_diagnostics_log.h"
#include "recording_addon/uxp_addon_api.h"

#include <exception>
#include <string>

namespace inkreel {

inline void ReportJsFailure(addon_env env, const std::string& message) noexcept {
    WriteRecordingDiagnostic(message);
    ThrowJsError(env, message);
}

// A message becomes the JavaScript error and the diagnostics record; anything else (a failed host
// call included) becomes unknown_text.
template <typename Body>
addon_value Guarded(addon_env env, const char* unknown_text, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        try {
            ReportJsFailure(env, error.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            ReportJsFailure(env, unknown_text);
        } catch (...) {
        }
    }
    return nullptr;
}

}  // namespace inkreel
