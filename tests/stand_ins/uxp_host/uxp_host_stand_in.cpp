/*
 * Emulates the host side of the addon C interface over an in-memory model of JavaScript values
 * held by shared pointers. The functions in the anonymous namespace fill the slot table that Init
 * hands to the addon. Each function resolves handles through the Host's weak registry, registers
 * results in the innermost handle scope, and records misuse as violations instead of failing hard.
 * Call, Init, InScope and Terminate each open a scope around addon code and collect any pending
 * exception. Post queues callbacks from any thread, and RunPending or RunUntil run them on the
 * thread that constructed the Host.
 */
#include "tests/stand_ins/uxp_host/uxp_host_stand_in.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace uxp_stand_in {
namespace {

// Status codes returned to the addon. Every successful call returns 0.
constexpr addon_status kInvalidArgument = 1;
constexpr addon_status kWrongType = 2;
constexpr addon_status kGenericFailure = 9;

using Env = Host::Environment;

ValuePtr MakeValue(Kind kind) {
    auto value = std::make_shared<Value>();
    value->kind = kind;
    return value;
}

// Only these kinds accept named properties. Strings, numbers, booleans, null and undefined make
// the property calls return kWrongType.
bool HasProperties(const Value& value) {
    return value.kind == Kind::Object || value.kind == Kind::Array || value.kind == Kind::Error ||
           value.kind == Kind::Function || value.kind == Kind::Promise || value.kind == Kind::ArrayBuffer;
}

// Every slot but 91 must run on the JavaScript thread.
Env* Enter(addon_env handle, std::size_t slot) {
    // The handle is the Environment pointer made by NewEnvironment. A call off the JavaScript
    // thread is recorded as a violation but still goes on.
    auto* env = reinterpret_cast<Env*>(handle);
    if (env == nullptr || env->host == nullptr) return nullptr;
    if (slot != uxp::kRunOnJsThread && !env->host->OnJsThread()) {
        env->host->Violation("slot " + std::to_string(slot) + " called off the JavaScript thread");
    }
    return env;
}

// Declares e and host for the slot body. A null env gives kInvalidArgument, and a slot for which
// host.SlotFails is true returns kGenericFailure after the thread check has already run.
#define ENTER(slot)                                  \
    Env* e = Enter(env, slot);                       \
    if (e == nullptr) return kInvalidArgument;       \
    Host& host = *e->host;                           \
    if (host.SlotFails(slot)) return kGenericFailure

// A null handle gives null quietly, while an unknown or expired one is also recorded as a
// violation by Resolve.
ValuePtr Need(Host& host, addon_value handle) { return host.Resolve(handle); }

// With a null out pointer the value is never registered. Otherwise it joins the innermost scope,
// and its address becomes the handle.
addon_status Out(Host& host, Env* e, const ValuePtr& value, addon_value* out) {
    if (out == nullptr) return kInvalidArgument;
    *out = host.Handle(e, value);
    return 0;
}

// count is in and out: it carries argv's capacity in and the real argument count out. With three
// arguments and capacity 2, argv gets two handles and count becomes 3. With one argument and
// capacity 3, argv[1] and argv[2] are undefined and count becomes 1. this_arg is always undefined
// and data always null.
addon_status GetCallbackInfo(addon_env env, addon_callback_info info, std::size_t* count, addon_value* argv,
                             addon_value* this_arg, void** data) {
    ENTER(uxp::kGetCallbackInfo);
    auto* frame = reinterpret_cast<Host::CallFrame*>(info);
    if (frame == nullptr || count == nullptr) return kInvalidArgument;
    const std::size_t capacity = *count;
    for (std::size_t i = 0; i < capacity && argv != nullptr; ++i) {
        argv[i] = host.Handle(e, i < frame->arguments.size() ? frame->arguments[i] : Host::Undefined());
    }
    *count = frame->arguments.size();
    if (this_arg != nullptr) *this_arg = host.Handle(e, Host::Undefined());
    if (data != nullptr) *data = nullptr;
    return 0;
}

// Only one exception may be pending: a second throw before Call, Init or InScope collects the
// first returns kGenericFailure and keeps the first.
addon_status ThrowError(addon_env env, const char* code, const char* message) {
    ENTER(uxp::kThrowError);
    if (message == nullptr) return kInvalidArgument;
    if (e->pendingException) return kGenericFailure;
    auto error = MakeValue(Kind::Error);
    if (code != nullptr) error->errorCode = Host::String(code);
    error->errorMessage = Host::String(message);
    e->pendingException = error;
    return 0;
}

// The name and length are ignored. The callback and its data are kept for Host::Call.
addon_status CreateFunction(addon_env env, const char* /*name*/, std::size_t /*length*/, addon_native_callback callback,
                            void* data, addon_value* out) {
    ENTER(uxp::kCreateFunction);
    if (callback == nullptr) return kInvalidArgument;
    auto function = MakeValue(Kind::Function);
    function->callback = callback;
    function->callbackData = data;
    return Out(host, e, function, out);
}

// An existing name is replaced in place, keeping property order. A new name is appended at the
// end.
addon_status SetNamedProperty(addon_env env, addon_value object, const char* name, addon_value value) {
    ENTER(uxp::kSetNamedProperty);
    auto target = Need(host, object);
    auto item = Need(host, value);
    if (!target || !item || name == nullptr) return kInvalidArgument;
    if (!HasProperties(*target)) return kWrongType;
    for (auto& property : target->properties) {
        if (property.first == name) {
            property.second = item;
            return 0;
        }
    }
    target->properties.emplace_back(name, item);
    return 0;
}

addon_status GetUndefined(addon_env env, addon_value* out) {
    ENTER(uxp::kGetUndefined);
    return Out(host, e, Host::Undefined(), out);
}

addon_status GetBoolean(addon_env env, bool flag, addon_value* out) {
    ENTER(uxp::kGetBoolean);
    return Out(host, e, Host::Boolean(flag), out);
}

addon_status CreateObject(addon_env env, addon_value* out) {
    ENTER(uxp::kCreateObject);
    return Out(host, e, Host::Object(), out);
}

// Each element gets its own undefined value.
addon_status CreateArray(addon_env env, std::size_t length, addon_value* out) {
    ENTER(uxp::kCreateArray);
    auto array = MakeValue(Kind::Array);
    array->elements.resize(length);
    for (auto& element : array->elements) element = Host::Undefined();
    return Out(host, e, array, out);
}

addon_status CreateNumber(addon_env env, double number, addon_value* out) {
    ENTER(uxp::kCreateNumber);
    return Out(host, e, Host::Number(number), out);
}

// Exactly length bytes are taken, embedded zero bytes included. A null text with length 0 gives
// the empty string.
addon_status CreateString(addon_env env, const char* text, std::size_t length, addon_value* out) {
    ENTER(uxp::kCreateString);
    if (text == nullptr && length != 0) return kInvalidArgument;
    return Out(host, e, Host::String(std::string(text == nullptr ? "" : text, length)), out);
}

// The message must be a string, and even an unknown handle gives kWrongType here. The code is
// optional: a null handle skips it, but a given code must also be a string.
addon_status CreateError(addon_env env, addon_value code, addon_value message, addon_value* out) {
    ENTER(uxp::kCreateError);
    auto text = Need(host, message);
    if (!text || text->kind != Kind::String) return kWrongType;
    auto error = MakeValue(Kind::Error);
    if (code != nullptr) {
        auto code_value = Need(host, code);
        if (!code_value || code_value->kind != Kind::String) return kWrongType;
        error->errorCode = code_value;
    }
    error->errorMessage = text;
    return Out(host, e, error, out);
}

// Only the listed kinds get their own numbers. Object, Array, Error, Promise and ArrayBuffer all
// report uxp::kTypeObject.
addon_status TypeOf(addon_env env, addon_value handle, int* out) {
    ENTER(uxp::kTypeOf);
    auto value = Need(host, handle);
    if (!value || out == nullptr) return kInvalidArgument;
    switch (value->kind) {
        case Kind::Undefined: *out = 0; break;
        case Kind::Null: *out = 1; break;
        case Kind::Boolean: *out = 2; break;
        case Kind::Number: *out = 3; break;
        case Kind::String: *out = 4; break;
        case Kind::Function: *out = 7; break;
        default: *out = uxp::kTypeObject; break;
    }
    return 0;
}

addon_status GetNumber(addon_env env, addon_value handle, double* out) {
    ENTER(uxp::kGetNumber);
    auto value = Need(host, handle);
    if (!value || out == nullptr) return kInvalidArgument;
    if (value->kind != Kind::Number) return kWrongType;
    *out = value->number;
    return 0;
}

addon_status GetUint32(addon_env env, addon_value handle, std::uint32_t* out) {
    ENTER(uxp::kGetUint32);
    auto value = Need(host, handle);
    if (!value || out == nullptr) return kInvalidArgument;
    if (value->kind != Kind::Number) return kWrongType;
    // JavaScript's ToUint32: non-finite gives 0, otherwise truncation modulo 2^32.
    if (!std::isfinite(value->number)) {
        *out = 0;
    } else {
        // For -1: the truncated value is -1, the floor of -1/2^32 is -1, so the wrapped value is
        // -1 + 4294967296 = 4294967295. For 4294967297.5 the result is 1.
        const double truncated = std::trunc(value->number);
        const double wrapped = truncated - 4294967296.0 * std::floor(truncated / 4294967296.0);
        *out = static_cast<std::uint32_t>(wrapped);
    }
    return 0;
}

addon_status GetBool(addon_env env, addon_value handle, bool* out) {
    ENTER(uxp::kGetBool);
    auto value = Need(host, handle);
    if (!value || out == nullptr) return kInvalidArgument;
    if (value->kind != Kind::Boolean) return kWrongType;
    *out = value->boolean;
    return 0;
}

// A null buffer asks only for the length in bytes. Otherwise at most size-1 bytes are copied and a
// terminating zero is added, and out gets the copied count. For "brush" with size 4, the buffer
// holds "bru" and out is 3.
addon_status GetString(addon_env env, addon_value handle, char* buffer, std::size_t size, std::size_t* out) {
    ENTER(uxp::kGetString);
    auto value = Need(host, handle);
    if (!value) return kInvalidArgument;
    if (value->kind != Kind::String) return kWrongType;
    if (buffer == nullptr) {
        if (out == nullptr) return kInvalidArgument;
        *out = value->text.size();
        return 0;
    }
    if (size == 0) return kInvalidArgument;
    const std::size_t copied = value->text.size() < size - 1 ? value->text.size() : size - 1;
    std::memcpy(buffer, value->text.data(), copied);
    buffer[copied] = '\0';
    if (out != nullptr) *out = copied;
    return 0;
}

// Uses Value::Get, so a property holding undefined still counts as present.
addon_status HasNamedProperty(addon_env env, addon_value object, const char* name, bool* out) {
    ENTER(uxp::kHasNamedProperty);
    auto target = Need(host, object);
    if (!target || name == nullptr || out == nullptr) return kInvalidArgument;
    if (!HasProperties(*target)) return kWrongType;
    *out = target->Get(name) != nullptr;
    return 0;
}

addon_status GetNamedProperty(addon_env env, addon_value object, const char* name, addon_value* out) {
    ENTER(uxp::kGetNamedProperty);
    auto target = Need(host, object);
    if (!target || name == nullptr) return kInvalidArgument;
    if (!HasProperties(*target)) return kWrongType;
    auto value = target->Get(name);
    return Out(host, e, value ? value : Host::Undefined(), out);
}

// Writing past the end grows the array. Index 5 on a two-element array gives length 6, with
// elements 2 to 4 sharing one undefined value.
addon_status SetElement(addon_env env, addon_value array, std::uint32_t index, addon_value value) {
    ENTER(uxp::kSetElement);
    auto target = Need(host, array);
    auto item = Need(host, value);
    if (!target || !item) return kInvalidArgument;
    if (target->kind != Kind::Array) return kWrongType;
    if (index >= target->elements.size()) target->elements.resize(std::size_t{index} + 1, Host::Undefined());
    target->elements[index] = item;
    return 0;
}

// A count other than 1 is recorded as a violation, yet the reference is still made. Reference ids
// come from a counter and are not reused.
addon_status CreateReference(addon_env env, addon_value handle, std::uint32_t count, addon_ref* out) {
    ENTER(uxp::kCreateReference);
    auto value = Need(host, handle);
    if (!value || out == nullptr) return kInvalidArgument;
    if (count != 1) host.Violation("reference created with a count other than 1");
    *out = host.AddReference(value);
    return 0;
}

// An unknown or already deleted reference returns kInvalidArgument, and DeleteReference records
// it.
addon_status DeleteReferenceSlot(addon_env env, addon_ref ref) {
    ENTER(uxp::kDeleteReference);
    return host.DeleteReference(ref) ? 0 : kInvalidArgument;
}

// The scope handle is the new stack depth, counting scopes opened by Call, Init and InScope too.
// Opening one inside a Call that already holds one scope returns 2.
addon_status OpenHandleScope(addon_env env, addon_handle_scope* out) {
    ENTER(uxp::kOpenHandleScope);
    if (out == nullptr) return kInvalidArgument;
    e->scopes.emplace_back();
    *out = reinterpret_cast<addon_handle_scope>(e->scopes.size());
    return 0;
}

// Only the innermost scope may close. Closing depth 1 while depth 2 is open is a violation, and
// both scopes stay open.
addon_status CloseHandleScope(addon_env env, addon_handle_scope scope) {
    ENTER(uxp::kCloseHandleScope);
    if (e->scopes.empty() || reinterpret_cast<std::size_t>(scope) != e->scopes.size()) {
        host.Violation("handle scope closed out of order");
        return kInvalidArgument;
    }
    e->scopes.pop_back();
    return 0;
}

addon_status IsArrayBuffer(addon_env env, addon_value handle, bool* out) {
    ENTER(uxp::kIsArrayBuffer);
    auto value = Need(host, handle);
    if (!value || out == nullptr) return kInvalidArgument;
    *out = value->kind == Kind::ArrayBuffer;
    return 0;
}

// An empty buffer reports a null data pointer and length 0. Otherwise data points into the value's
// own bytes.
addon_status GetArrayBufferInfo(addon_env env, addon_value handle, void** data, std::size_t* length) {
    ENTER(uxp::kGetArrayBufferInfo);
    auto value = Need(host, handle);
    if (!value) return kInvalidArgument;
    if (value->kind != Kind::ArrayBuffer) return kWrongType;
    if (data != nullptr) *data = value->bytes.empty() ? nullptr : value->bytes.data();
    if (length != nullptr) *length = value->bytes.size();
    return 0;
}

// The deferred handle is a counter id, not a pointer. deferreds maps it to the promise state until
// it is settled.
addon_status CreatePromise(addon_env env, addon_deferred* deferred, addon_value* promise) {
    ENTER(uxp::kCreatePromise);
    if (deferred == nullptr || promise == nullptr) return kInvalidArgument;
    auto value = MakeValue(Kind::Promise);
    value->promise = std::make_shared<PromiseState>();
    const std::uintptr_t id = e->nextDeferred++;
    e->deferreds[id] = value->promise;
    *deferred = reinterpret_cast<addon_deferred>(id);
    return Out(host, e, value, promise);
}

// The deferred is checked first, so a repeated or unknown one is reported even when the value is
// bad. A null value returns kInvalidArgument and leaves the deferred pending. Erasing it after
// settling makes any second settle a violation.
addon_status Settle(addon_env env, std::size_t slot, addon_deferred deferred, addon_value handle,
                    PromiseState::State state) {
    ENTER(slot);
    auto value = Need(host, handle);
    const auto found = e->deferreds.find(reinterpret_cast<std::uintptr_t>(deferred));
    if (found == e->deferreds.end()) {
        host.Violation("promise settled twice or with an unknown deferred");
        return kInvalidArgument;
    }
    if (!value) return kInvalidArgument;
    found->second->state = state;
    found->second->value = value;
    e->deferreds.erase(found);
    return 0;
}

addon_status ResolveDeferred(addon_env env, addon_deferred deferred, addon_value value) {
    return Settle(env, uxp::kResolveDeferred, deferred, value, PromiseState::State::Resolved);
}

addon_status RejectDeferred(addon_env env, addon_deferred deferred, addon_value value) {
    return Settle(env, uxp::kRejectDeferred, deferred, value, PromiseState::State::Rejected);
}

// The only slot exempt from the thread check in Enter. It can be called from any thread, and it
// hands the callback to Host::Post.
addon_status RunOnJsThread(addon_env env, addon_js_thread_callback callback, void* data,
                           addon_finalize_callback finalize) {
    ENTER(uxp::kRunOnJsThread);
    return host.Post(callback, data, finalize);
}

#undef ENTER

// uxp::SlotFunction<Slot> ties each function to its slot's signature at compile time. The table
// stores it as the generic addon_host_function.
template <std::size_t Slot>
void Install(std::array<addon_host_function, uxp::kUxpHostTableSize>& table, uxp::SlotFunction<Slot> function) {
    table[Slot] = reinterpret_cast<addon_host_function>(function);
}

}  // namespace

// Linear search that returns the first property with the name, or null if there is none.
ValuePtr Value::Get(const std::string& name) const {
    for (const auto& property : properties) {
        if (property.first == name) return property.second;
    }
    return nullptr;
}

std::vector<std::string> Value::PropertyNames() const {
    std::vector<std::string> names;
    for (const auto& property : properties) names.push_back(property.first);
    return names;
}

// Empty when there is no exception or the exception has no message.
std::string CallResult::ExceptionMessage() const {
    return exception && exception->errorMessage ? exception->errorMessage->text : std::string();
}

std::string CallResult::ExceptionCode() const {
    return exception && exception->errorCode ? exception->errorCode->text : std::string("<none>");
}

// The thread that builds the Host becomes the JavaScript thread for OnJsThread and RunPending.
Host::Host() : js_thread_(std::this_thread::get_id()) {
    Install<uxp::kGetCallbackInfo>(table_, GetCallbackInfo);
    Install<uxp::kThrowError>(table_, ThrowError);
    Install<uxp::kCreateFunction>(table_, CreateFunction);
    Install<uxp::kSetNamedProperty>(table_, SetNamedProperty);
    Install<uxp::kGetUndefined>(table_, GetUndefined);
    Install<uxp::kGetBoolean>(table_, GetBoolean);
    Install<uxp::kCreateObject>(table_, CreateObject);
    Install<uxp::kCreateArray>(table_, CreateArray);
    Install<uxp::kCreateNumber>(table_, CreateNumber);
    Install<uxp::kCreateString>(table_, CreateString);
    Install<uxp::kCreateError>(table_, CreateError);
    Install<uxp::kTypeOf>(table_, TypeOf);
    Install<uxp::kGetNumber>(table_, GetNumber);
    Install<uxp::kGetUint32>(table_, GetUint32);
    Install<uxp::kGetBool>(table_, GetBool);
    Install<uxp::kGetString>(table_, GetString);
    Install<uxp::kHasNamedProperty>(table_, HasNamedProperty);
    Install<uxp::kGetNamedProperty>(table_, GetNamedProperty);
    Install<uxp::kSetElement>(table_, SetElement);
    Install<uxp::kCreateReference>(table_, CreateReference);
    Install<uxp::kDeleteReference>(table_, DeleteReferenceSlot);
    Install<uxp::kOpenHandleScope>(table_, OpenHandleScope);
    Install<uxp::kCloseHandleScope>(table_, CloseHandleScope);
    Install<uxp::kIsArrayBuffer>(table_, IsArrayBuffer);
    Install<uxp::kGetArrayBufferInfo>(table_, GetArrayBufferInfo);
    Install<uxp::kCreatePromise>(table_, CreatePromise);
    Install<uxp::kResolveDeferred>(table_, ResolveDeferred);
    Install<uxp::kRejectDeferred>(table_, RejectDeferred);
    Install<uxp::kRunOnJsThread>(table_, RunOnJsThread);
}

// Calls still queued never run their callback, but each one's finalize runs and is counted. The
// queue is swapped out under the lock, so the finalizers run without holding it.
Host::~Host() {
    std::deque<PostedCall> left;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        left.swap(queue_);
    }
    for (const auto& call : left) {
        if (call.finalize != nullptr) call.finalize(call.data);
        ++finalized_;
    }
}

// Environments live as long as the Host. The unique_ptr keeps each address stable while the vector
// grows, so the handle stays valid.
addon_env Host::NewEnvironment() {
    auto env = std::make_unique<Environment>();
    env->host = this;
    environments_.push_back(std::move(env));
    return reinterpret_cast<addon_env>(environments_.back().get());
}

ValuePtr Host::Undefined() { return MakeValue(Kind::Undefined); }
ValuePtr Host::Null() { return MakeValue(Kind::Null); }

ValuePtr Host::Boolean(bool flag) {
    auto value = MakeValue(Kind::Boolean);
    value->boolean = flag;
    return value;
}

ValuePtr Host::Number(double number) {
    auto value = MakeValue(Kind::Number);
    value->number = number;
    return value;
}

ValuePtr Host::String(std::string text) {
    auto value = MakeValue(Kind::String);
    value->text = std::move(text);
    return value;
}

ValuePtr Host::Object(std::vector<std::pair<std::string, ValuePtr>> properties) {
    auto value = MakeValue(Kind::Object);
    value->properties = std::move(properties);
    return value;
}

ValuePtr Host::ArrayBuffer(std::vector<std::uint8_t> bytes) {
    auto value = MakeValue(Kind::ArrayBuffer);
    value->bytes = std::move(bytes);
    return value;
}

Host::Environment* Host::Env(addon_env env) const { return reinterpret_cast<Environment*>(env); }

// With no scope open, the value is kept in unscoped for good and a violation is recorded. The
// registry holds a weak pointer keyed by address, so the handle resolves only while a scope, a
// reference or another owner keeps the value alive.
addon_value Host::Handle(Environment* env, const ValuePtr& value) {
    if (env->scopes.empty()) {
        Violation("value handed out with no handle scope open");
        env->unscoped.push_back(value);
    } else {
        env->scopes.back().push_back(value);
    }
    std::lock_guard<std::mutex> lock(registry_mutex_);
    registry_[value.get()] = value;
    return reinterpret_cast<addon_value>(value.get());
}

// The lookup locks the registry mutex, because Post callbacks on other threads may reach it.
ValuePtr Host::Resolve(addon_value handle) const {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(registry_mutex_);
    const auto found = registry_.find(reinterpret_cast<const Value*>(handle));
    ValuePtr value = found == registry_.end() ? nullptr : found->second.lock();
    if (!value) Violation("stale or unknown value handle");
    return value;
}

// A new scope holds the arguments so their handles resolve inside the callback. The returned
// handle is resolved before the scope is popped, and the pending exception moves into the result
// and is cleared. After the pop, values made during the call expire unless something else holds
// them.
CallResult Host::Call(addon_env env, const ValuePtr& function, const std::vector<ValuePtr>& arguments) {
    CallResult result;
    Environment* e = Env(env);
    if (!function || function->kind != Kind::Function) {
        Violation("called a value that is not a function");
        return result;
    }
    e->scopes.emplace_back();
    CallFrame frame{arguments};
    for (const auto& argument : arguments) e->scopes.back().push_back(argument);
    addon_value returned = function->callback(env, reinterpret_cast<addon_callback_info>(&frame));
    result.value = returned == nullptr ? nullptr : Resolve(returned);
    result.exception = std::exchange(e->pendingException, nullptr);
    e->scopes.pop_back();
    return result;
}

// The exports object is registered in a fresh scope and passed to init together with the slot
// table. The caller's ValuePtr keeps it alive after the scope closes.
CallResult Host::Init(addon_env env, uxp_addon_init_function init, ValuePtr* exports) {
    CallResult result;
    Environment* e = Env(env);
    *exports = Object();
    e->scopes.emplace_back();
    addon_value handle = Handle(e, *exports);
    addon_value returned = init(env, handle, table_.data());
    result.value = returned == nullptr ? nullptr : Resolve(returned);
    result.exception = std::exchange(e->pendingException, nullptr);
    e->scopes.pop_back();
    return result;
}

// Runs test code as if inside a callback, so slot calls have a scope and any thrown error is
// collected.
CallResult Host::InScope(addon_env env, const std::function<void()>& body) {
    CallResult result;
    Environment* e = Env(env);
    e->scopes.emplace_back();
    body();
    result.exception = std::exchange(e->pendingException, nullptr);
    e->scopes.pop_back();
    return result;
}

// An exception thrown by terminate is recorded as a violation with its message, then cleared.
void Host::Terminate(addon_env env, uxp_addon_terminate_function terminate) {
    Environment* e = Env(env);
    e->scopes.emplace_back();
    terminate(env);
    if (e->pendingException) Violation("uxp_addon_terminate threw: " + e->pendingException->errorMessage->text);
    e->pendingException = nullptr;
    e->scopes.pop_back();
}

// Every post is counted, refused ones included. When refuse_posts_ is set or the callback is null,
// finalize runs at once and kGenericFailure is returned. Otherwise the call is queued and any
// waiting RunUntil is woken.
addon_status Host::Post(addon_js_thread_callback callback, void* data, addon_finalize_callback finalize) {
    ++posts_;
    if (refuse_posts_ || callback == nullptr) {
        if (finalize != nullptr) finalize(data);
        ++finalized_;
        return kGenericFailure;
    }
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.push_back({callback, data, finalize});
    }
    queue_signal_.notify_all();
    return 0;
}

// Pops one call at a time and releases the lock before running it. A callback may then post again,
// and that post also runs in this same drain. Returns how many calls ran.
std::size_t Host::RunPending() {
    if (!OnJsThread()) Violation("queue drained off the JavaScript thread");
    std::size_t ran = 0;
    for (;;) {
        PostedCall call{};
        {
            std::lock_guard<std::mutex> lock(queue_mutex_);
            if (queue_.empty()) return ran;
            call = queue_.front();
            queue_.pop_front();
        }
        call.callback(call.data);
        if (call.finalize != nullptr) call.finalize(call.data);
        ++finalized_;
        ++ran;
    }
}

// Drains, then checks done. At the deadline done gets one last check. A timeout of 0 gives a
// single drain and check.
bool Host::RunUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        RunPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // Short slices: what the test waits for may change without a post (a refused one).
        std::unique_lock<std::mutex> lock(queue_mutex_);
        // Wakes on a new post or after 2 ms, whichever comes first.
        queue_signal_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !queue_.empty(); });
    }
}

std::size_t Host::QueuedPosts() const {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    return queue_.size();
}

// The reference holds a strong pointer, so the value stays resolvable after its scope closes until
// DeleteReference.
addon_ref Host::AddReference(const ValuePtr& value) {
    std::lock_guard<std::mutex> lock(registry_mutex_);
    const std::uintptr_t id = next_reference_++;
    references_[id] = value;
    return reinterpret_cast<addon_ref>(id);
}

bool Host::DeleteReference(addon_ref ref) {
    std::lock_guard<std::mutex> lock(registry_mutex_);
    if (references_.erase(reinterpret_cast<std::uintptr_t>(ref)) == 1) return true;
    Violation("unknown or deleted reference");
    return false;
}

// Counts references created and not yet deleted.
std::size_t Host::LiveReferences() const {
    std::lock_guard<std::mutex> lock(registry_mutex_);
    return references_.size();
}

std::vector<std::string> Host::Violations() const {
    std::lock_guard<std::mutex> lock(violations_mutex_);
    return violations_;
}

void Host::Violation(std::string text) const {
    std::lock_guard<std::mutex> lock(violations_mutex_);
    violations_.push_back(std::move(text));
}

// Walks the PE headers of a loaded module to its export directory and lists the named exports
// only. A module with no export directory gives an empty list.
std::vector<std::string> ExportedNames(HMODULE module) {
    std::vector<std::string> names;
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* name_table = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + name_table[i]));
    }
    return names;
}

}  // namespace uxp_stand_in
