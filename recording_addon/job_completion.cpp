/*
 * Settles a recording job's JavaScript promise inside its own handle scope. Failures while
 * building the result become a rejection, and a failed rejection is swallowed, because the
 * function is noexcept.
 */
#include "recording_addon/job_completion.h"

#include <windows.h>

namespace inkreel {

void SettleJobPromise(addon_env env, addon_deferred deferred, const CompletionBuilder& completion,
                      const std::exception_ptr& error, const char* scope_unavailable_line) noexcept {
    addon_handle_scope scope = nullptr;
    if (TryCallHost<uxp::kOpenHandleScope>(env, &scope) != uxp::kStatusOk) {
        ::OutputDebugStringA(scope_unavailable_line);
        return;
    }
    try {
        if (error) {
            CallHost<uxp::kRejectDeferred>(env, deferred, MakeErrorFromException(env, error));
        } else {
            try {
                if (!completion) throw std::runtime_error("Recording job produced no result");
                CallHost<uxp::kResolveDeferred>(env, deferred, completion(env));
            } catch (...) {
                CallHost<uxp::kRejectDeferred>(env, deferred, MakeErrorFromCurrentException(env));
            }
        }
    } catch (...) {
        // The rejection itself failed: nothing more can reach JavaScript for this job.
    }
    // Reached on every path once the scope has opened, including when settling threw.
    TryCallHost<uxp::kCloseHandleScope>(env, scope);
}

}  // namespace inkreel
