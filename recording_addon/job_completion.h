#pragma once
// What the storage worker and the export task share: posting a job's completion to the
// JavaScript thread and settling its promise there.

#include "recording_addon/host_services.h"
#include "recording_addon/uxp_addon_api.h"

#include <exception>
#include <functional>
#include <memory>

namespace inkreel {

using CompletionBuilder = std::function<addon_value(addon_env)>;

// JavaScript thread. Rejects with the stored error, or resolves with the completion's value
// (rejecting when building or resolving it fails). Without a handle scope it writes
// scope_unavailable_line to the debugger and leaves the promise pending. Never throws.
void SettleJobPromise(addon_env env, addon_deferred deferred, const CompletionBuilder& completion,
                      const std::exception_ptr& error, const char* scope_unavailable_line) noexcept;

// Worker thread. Hands `block` (a heap-held share of the job) to the host, which calls
// on_js_thread(block) later and deletes the block through the finalizer exactly once. False when
// the host refused; the block is the host's in either case.
template <typename Job>
bool PostToJsThread(addon_env env, std::shared_ptr<Job>* block, void (*on_js_thread)(void*)) noexcept {
    const addon_finalize_callback finalize = [](void* data) { delete static_cast<std::shared_ptr<Job>*>(data); };
    return TryCallHost<uxp::kRunOnJsThread>(env, on_js_thread, static_cast<void*>(block), finalize) ==
           uxp::kStatusOk;
}

}  // namespace inkreel
