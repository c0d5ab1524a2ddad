#pragma once
// A small stand-in for the UXP host that loads native add-ons: a JavaScript value model, the host
// function table, handle scopes, references, promises and the run-on-JavaScript-thread queue.
// The thread that constructs the host is its JavaScript thread. Misuse that a real host would
// punish (a promise settled twice, a stale handle, a slot other than 91 called off the JavaScript
// thread, a scope closed out of order) is recorded in Violations() so a test can assert on it.

#include "recording_addon/uxp_addon_api.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace uxp_stand_in {

struct Value;
using ValuePtr = std::shared_ptr<Value>;

enum class Kind { Undefined, Null, Boolean, Number, String, Object, Array, Error, Function, ArrayBuffer, Promise };

struct PromiseState {
    enum class State { Pending, Resolved, Rejected };
    State state = State::Pending;
    ValuePtr value;
};

struct Value {
    Kind kind = Kind::Undefined;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<std::pair<std::string, ValuePtr>> properties;  // in insertion order
    std::vector<ValuePtr> elements;
    ValuePtr errorCode;  // null when the error has no code
    ValuePtr errorMessage;
    addon_native_callback callback = nullptr;
    void* callbackData = nullptr;
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<PromiseState> promise;

    ValuePtr Get(const std::string& name) const;
    std::vector<std::string> PropertyNames() const;
};

// What a call into native code gave back: its return value (null for a null handle) and the
// exception it left pending, if any.
struct CallResult {
    ValuePtr value;
    ValuePtr exception;
    std::string ExceptionMessage() const;
    std::string ExceptionCode() const;  // "<none>" without a code
};

class Host {
public:
    Host();
    ~Host();  // finalizes every post that never ran
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const addon_host_function* Table() const { return table_.data(); }
    addon_env NewEnvironment();

    // Values made by the test (kept alive by the returned pointer).
    static ValuePtr Undefined();
    static ValuePtr Null();
    static ValuePtr Boolean(bool value);
    static ValuePtr Number(double value);
    static ValuePtr String(std::string text);
    static ValuePtr Object(std::vector<std::pair<std::string, ValuePtr>> properties = {});
    static ValuePtr ArrayBuffer(std::vector<std::uint8_t> bytes);

    // Calls a native function value with the arguments inside a fresh handle scope.
    CallResult Call(addon_env env, const ValuePtr& function, const std::vector<ValuePtr>& arguments);
    // Calls the add-on's init entry point with a new exports object.
    CallResult Init(addon_env env, uxp_addon_init_function init, ValuePtr* exports);
    void Terminate(addon_env env, uxp_addon_terminate_function terminate);
    // Runs body inside a handle scope on the JavaScript thread, as a native call would; Wrap hands
    // a test value to native code as a handle of that scope.
    CallResult InScope(addon_env env, const std::function<void()>& body);
    addon_value Wrap(addon_env env, const ValuePtr& value) { return Handle(Env(env), value); }

    // The run-on-JavaScript-thread queue, drained on the JavaScript thread.
    std::size_t RunPending();
    bool RunUntil(const std::function<bool()>& done, int timeout_ms);
    void SetRefuseRunOnJsThread(bool refuse) { refuse_posts_ = refuse; }
    // Makes a slot answer with a failure status from now on (or again succeed).
    void FailSlot(std::size_t slot, bool fail = true) { failing_slots_[slot] = fail; }
    bool SlotFails(std::size_t slot) const { return failing_slots_[slot]; }
    std::size_t QueuedPosts() const;
    std::size_t Posts() const { return posts_; }
    std::size_t Finalized() const { return finalized_; }

    std::size_t LiveReferences() const;
    std::vector<std::string> Violations() const;
    void Violation(std::string text) const;

    // Host-side implementation hooks (public so the slot functions can reach them).
    struct Environment;
    struct CallFrame {
        std::vector<ValuePtr> arguments;
    };
    Environment* Env(addon_env env) const;
    addon_value Handle(Environment* env, const ValuePtr& value);
    ValuePtr Resolve(addon_value handle) const;
    bool OnJsThread() const { return std::this_thread::get_id() == js_thread_; }
    addon_status Post(addon_js_thread_callback callback, void* data, addon_finalize_callback finalize);
    addon_ref AddReference(const ValuePtr& value);
    bool DeleteReference(addon_ref ref);

private:
    struct PostedCall {
        addon_js_thread_callback callback;
        void* data;
        addon_finalize_callback finalize;
    };

    std::array<addon_host_function, uxp::kUxpHostTableSize> table_{};
    std::thread::id js_thread_;
    std::vector<std::unique_ptr<Environment>> environments_;

    mutable std::mutex registry_mutex_;
    std::unordered_map<const Value*, std::weak_ptr<Value>> registry_;
    std::map<std::uintptr_t, ValuePtr> references_;
    std::uintptr_t next_reference_ = 1;

    mutable std::mutex queue_mutex_;
    std::condition_variable queue_signal_;
    std::deque<PostedCall> queue_;
    std::atomic<bool> refuse_posts_{false};
    std::array<std::atomic<bool>, uxp::kUxpHostTableSize> failing_slots_{};
    std::atomic<std::size_t> posts_{0};
    std::atomic<std::size_t> finalized_{0};

    mutable std::mutex violations_mutex_;
    mutable std::vector<std::string> violations_;
};

struct Host::Environment {
    Host* host = nullptr;
    std::vector<std::vector<ValuePtr>> scopes;  // innermost last
    std::vector<ValuePtr> unscoped;             // values made with no scope open (a violation)
    ValuePtr pendingException;
    std::map<std::uintptr_t, std::shared_ptr<PromiseState>> deferreds;
    std::uintptr_t nextDeferred = 1;
};

// The names a loaded module exports, from its export directory.
std::vector<std::string> ExportedNames(HMODULE module);

}  // namespace uxp_stand_in
